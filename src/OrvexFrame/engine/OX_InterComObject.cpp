/*
 * Passes short texts between the engine and its editor. Texts for the editor are formatted into a
 * ring of fixed slots, from which takeMessage hands them out in order; the render thread writes to
 * a second, lock-free ring that sendPostedMessages empties into the first. In the other direction
 * deliverMessage parses a text and calls the addressees directly. The two ring cursors and the
 * queued count belong together and change under the process mutex, which takeMessage expects its
 * caller to hold already. Formatting and parsing share the same markers and name limits, so a
 * change to one side needs the same change to the other.
 */
#include "OrvexFrame/engine/OX_InterComObject.h"

#include <algorithm>
#include <cstring>

#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/engine/OX_EngineMemory.h"

// The order matters: deliverMessage turns the position of a matching name into a bit of the
// broadcast mask, so moving an entry sends its messages to another kind.
const char* const OX_ObjectKindNames[kNumObjectKindNames] = {
    "AudioMan",   "AudioObject", "AudioCircuit", "AudioMetaProcess", "AudioModulator", "AudioMixer",
    "AudioEffect", "AudioProxy",  "ViewMan",      "ViewObject",       "ViewControl",    "ViewGraphic",
    "ViewColour", "ViewSurface", "ViewFilter",   "ViewSceneObject"};

namespace {

constexpr int32_t kTextKind = 1540;  // complex text
// 31 characters, which leaves one byte of a name field for the terminator.
constexpr int32_t kNameLimit = OX_InterComObject::kNameBytes - 1;

// What a formatting had to cut.
enum : uint32_t {
    kCutAddressee = 0x1,
    kTooManyAddressees = 0x2,
    kCutSubject = 0x4,
    kCutText = 0x8,
};

// A bounded writer: keeps room for the terminating zero and remembers
// whether anything did not fit.
struct TextWriter {
    char* out;
    int32_t capacity;  // bytes, terminator included
    int32_t length = 0;
    bool cut = false;

    // The text is terminated after each call, so it can be read at any point. With a capacity of
    // 16 at most 15 characters are stored, and cut is set only when a further character really had
    // to be left out. A capacity of 0 or less writes nothing.
    void put(const char* text, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            if (length + 1 >= capacity) {
                cut = true;
                break;
            }
            out[length++] = text[i];
        }
        if (capacity > 0) out[length] = 0;
    }
    void put(const char* text) { put(text, std::strlen(text)); }
};

// Writes the addressee list: at most 8 names of at most 31 characters.
void putAddressees(TextWriter& w, const char* list, uint32_t* problems) {
    int32_t names = 0;
    const char* at = list;
    for (;;) {
        const char* comma = std::strchr(at, ',');
        const size_t length = comma ? static_cast<size_t>(comma - at) : std::strlen(at);
        // Tested before writing, so the flag is raised only when a ninth name exists; a list of
        // exactly eight leaves through the missing comma below.
        if (names == OX_InterComObject::kMaxAddressees) {
            *problems |= kTooManyAddressees;
            break;
        }
        if (names > 0) w.put(",", 1);
        if (length > static_cast<size_t>(kNameLimit)) *problems |= kCutAddressee;
        w.put(at, std::min(length, static_cast<size_t>(kNameLimit)));
        ++names;
        if (!comma) break;
        at = comma + 1;
    }
}

// The message text; never more than size - 1 characters.
int32_t formatInto(char* buffer, int32_t size, const char* addressee, const char* subject, const char* payload,
                   uint32_t* problems) {
    *problems = 0;
    if (!buffer || size <= 0) return 0;
    TextWriter w{buffer, size};
    buffer[0] = 0;
    w.put("\\@", 2);
    putAddressees(w, addressee ? addressee : "", problems);
    w.put("\\#", 2);
    const char* s = subject ? subject : "";
    const size_t subjectLength = std::strlen(s);
    if (subjectLength > static_cast<size_t>(kNameLimit)) *problems |= kCutSubject;
    w.put(s, std::min(subjectLength, static_cast<size_t>(kNameLimit)));
    w.put("\\+", 2);
    w.put(payload ? payload : "");
    if (w.cut) *problems |= kCutText;
    return w.length;
}

// Kept apart from the formatting so that callers can choose when to log, or not to log at all.
void logFormatProblems(uint32_t problems, const char* subject) {
    const char* s = subject ? subject : "";
    if (problems & kTooManyAddressees)
        OX_STD::print("ERROR: intercom message \"%s\" has more than 8 addressees; the others are dropped", s);
    if (problems & kCutAddressee) OX_STD::print("ERROR: intercom addressee of \"%s\" cut to 31 characters", s);
    if (problems & kCutSubject) OX_STD::print("ERROR: intercom subject \"%s\" cut to 31 characters", s);
    if (problems & kCutText) OX_STD::print("ERROR: intercom message \"%s\" cut to fit its slot", s);
}

// One field of a parse: restarted empty, written with a terminator after
// every character, cut (once, logged) at its capacity.
struct ParseField {
    char* out = nullptr;
    int32_t capacity = 0;
    int32_t length = 0;
    bool cut = false;
    const char* label = "";

    // Restarting empties the target, so when a marker occurs twice in a text the later field
    // replaces the earlier one. A null target or a capacity of 0 makes put discard its characters,
    // which is how unwanted fields are skipped.
    void start(char* target, int32_t bytes, const char* name) {
        out = target;
        capacity = bytes;
        length = 0;
        cut = false;
        label = name;
        if (out && capacity > 0) out[0] = 0;
    }
    void put(char c) {
        if (!out || capacity <= 0) return;
        if (length + 1 >= capacity) {
            if (!cut) OX_STD::print("ERROR: intercom %s cut to %d characters", label, capacity - 1);
            cut = true;
            return;
        }
        out[length++] = c;
        out[length] = 0;
    }
};

}  // namespace

// Both rings use the same slot size, so a posted text fits its slot in the main ring without being
// cut again.
OX_InterComObject::OX_InterComObject(OX_EngineServices* owner, const char* text, int32_t count, int32_t size)
    : OX_AudioObject(owner, text) {
    // At most slotCount - 1 messages can wait, so a ring of one slot could hold none; two is the
    // smallest that works.
    if (count < 2 || size < 16) {
        OX_STD::print("ERROR: OX_InterComObject with %d slots of %d bytes; using at least 2 of 16", count, size);
        count = std::max(count, 2);
        size = std::max(size, 16);
    }
    slotCount = count;
    slotSize = size;
    slots = static_cast<char*>(OX_ENGINE_ALLOC(static_cast<size_t>(slotCount) * static_cast<size_t>(slotSize), 16));
    posted = static_cast<char*>(OX_ENGINE_ALLOC(static_cast<size_t>(kPostedSlots) * static_cast<size_t>(slotSize), 16));
    setLayout(AudioMetaProcess | parametersInParent, kNumParameters, 0, 0, 0);

    infos[kParamMessage] = ParamInfo("iMSG", "intercom MSG", kTextKind, kConvGeneric, 0.0f, 0.0f, 1.0f)
                               .withFlags(0x8001180u);
    infos[kParamTransmit] = ParamInfo("iMSGt", "MSG transmit", kTextKind, kConvGeneric, 0.0f, 0.0f, 1.0f)
                                .withFlags(0x8000180u);
    infos[kParamQueued] = ParamInfo("MSGqd", "messages queued", ParamInfo::kMeter, kConvGeneric, 0.0f, 0.0f, 0.0f);
}

// The object owns both buffers. Pointers handed out by takeMessage point into the first one and
// end with it.
OX_InterComObject::~OX_InterComObject() {
    if (slots) OX_ENGINE_FREE(slots);
    if (posted) OX_ENGINE_FREE(posted);
    slots = nullptr;
    posted = nullptr;
}

// One mutex serves all instances, so a thread that queues in one engine briefly holds up
// collection in another. The static is initialised once even when several threads arrive together.
std::mutex& OX_InterComObject::processMutex() {
    // Lives for the whole process: editors may still collect while engines go.
    static std::mutex* const mutex = new std::mutex;
    return *mutex;
}

// The count stays a plain float because getParameterPointer hands out its address; the atomic_ref
// makes the accesses here atomic without changing its type. The order is relaxed, so the count
// alone does not make the slot texts visible to another thread: the mutex does that.
void OX_InterComObject::setQueued(float value) {
    std::atomic_ref<float>(messagesQueued).store(value, std::memory_order_relaxed);
}

float OX_InterComObject::queued() const {
    return std::atomic_ref<float>(const_cast<float&>(messagesQueued)).load(std::memory_order_relaxed);
}

// Rounds to the nearest whole number, as the count is kept as a float.
int32_t OX_InterComObject::getMessagesQueued() const { return static_cast<int32_t>(queued() + 0.5f); }

// --- parameters ------------------------------------------------------------------

const ParamInfo* OX_InterComObject::getParameterInfo(int32_t localIndex) {
    switch (localIndex) {
        case kParamMessage:
        case kParamTransmit:
            infos[localIndex].maxValue = static_cast<float>(slotSize - 1);
            return &infos[localIndex];
        case kParamQueued:
            infos[localIndex].maxValue = static_cast<float>(slotCount);
            return &infos[localIndex];
        default:
            return nullptr;
    }
}

void* OX_InterComObject::getParameterPointer(int32_t localIndex) {
    return localIndex == kParamQueued ? &messagesQueued : nullptr;
}

// Reading this parameter has a side effect: each call removes one message, so asking twice gives
// two different texts.
void* OX_InterComObject::getParameterData(int32_t localIndex) {
    return localIndex == kParamTransmit ? const_cast<char*>(takeMessage()) : nullptr;
}

void OX_InterComObject::setParameterComplex(int32_t* localIndex, const void* data, int32_t length) {
    if (!localIndex || *localIndex != kParamMessage) return;
    deliverMessage(static_cast<const char*>(data), length);
}

// --- the ring towards the editor -----------------------------------------------------

void OX_InterComObject::queueMessage(const char* addressee, const char* subject, const char* payload) {
    uint32_t problems = 0;
    {
        std::lock_guard<std::mutex> lock(processMutex());
        writeSlot = (writeSlot + 1) % slotCount;
        const float waiting = queued();
        if (waiting >= static_cast<float>(slotCount - 1)) readSlot = (readSlot + 1) % slotCount;
        formatInto(slotText(writeSlot), slotSize, addressee, subject, payload, &problems);
        if (waiting < static_cast<float>(slotCount - 1))
            setQueued(waiting + 1.0f);
        else
            OX_STD::print("Too many messages queued");
    }
    // Cuts are logged after the lock is released, so this logging does not hold up other users of
    // the mutex.
    if (problems) logFormatProblems(problems, subject);
}

// readSlot names the slot read last, so it moves on before the text is returned. The pointer leads
// into the ring itself, and later messages can overwrite that slot, so the text must be used or
// copied while the mutex is still held.
const char* OX_InterComObject::takeMessage() {
    const float waiting = queued();
    if (waiting <= 0.5f) return nullptr;
    readSlot = (readSlot + 1) % slotCount;
    setQueued(std::max(0.0f, waiting - 1.0f));
    return slotText(readSlot);
}

bool OX_InterComObject::postMessage(const char* addressee, const char* subject, const char* payload) {
    // Both counters run freely and are taken modulo the slot count only for addressing. The
    // unsigned difference stays right when head wraps past 2^32, and since 8 divides 2^32 the slot
    // order continues without a jump.
    const uint32_t head = postHead.load(std::memory_order_relaxed);
    // Pairs with the release store at the end of sendPostedMessages: a slot is reused only after
    // its text has been copied out.
    const uint32_t tail = postTail.load(std::memory_order_acquire);
    if (head - tail >= static_cast<uint32_t>(kPostedSlots)) {
        postsDropped.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    uint32_t problems = 0;
    char* slot = posted + static_cast<ptrdiff_t>(head % kPostedSlots) * slotSize;
    // The cut flags are dropped here, since the render thread must not log.
    formatInto(slot, slotSize, addressee, subject, payload, &problems);
    // Published last, so a reader that sees the new head also sees the finished text.
    postHead.store(head + 1, std::memory_order_release);
    return true;
}

int32_t OX_InterComObject::sendPostedMessages() {
    uint32_t tail = postTail.load(std::memory_order_relaxed);
    // The head is read once, so messages posted during the loop wait for the next call and the
    // loop has a fixed end.
    const uint32_t head = postHead.load(std::memory_order_acquire);
    int32_t sent = 0;
    for (; tail != head; ++tail, ++sent) {
        const char* text = posted + static_cast<ptrdiff_t>(tail % kPostedSlots) * slotSize;
        // Locked for each message rather than for the whole batch, so the editor can collect in
        // between. The slot steps below must match those in queueMessage.
        std::lock_guard<std::mutex> lock(processMutex());
        writeSlot = (writeSlot + 1) % slotCount;
        const float waiting = queued();
        if (waiting >= static_cast<float>(slotCount - 1)) readSlot = (readSlot + 1) % slotCount;
        // Both slots have the same size and the posted text is terminated.
        std::memcpy(slotText(writeSlot), text, strnlen(text, static_cast<size_t>(slotSize - 1)) + 1);
        slotText(writeSlot)[slotSize - 1] = 0;
        if (waiting < static_cast<float>(slotCount - 1))
            setQueued(waiting + 1.0f);
        else
            OX_STD::print("Too many messages queued");
    }
    // The slots are given back together after the last copy, so until then the render thread still
    // counts all of them as taken.
    postTail.store(tail, std::memory_order_release);
    // The exchange reads and clears in one step, so a drop counted at the same moment is reported
    // now or next time, but not lost.
    if (const uint32_t dropped = postsDropped.exchange(0, std::memory_order_relaxed))
        OX_STD::print("ALERT! %d intercom messages of the render were dropped", static_cast<int32_t>(dropped));
    return sent;
}

// --- delivery towards the engine --------------------------------------------------------

void OX_InterComObject::deliverMessage(const char* text, int32_t length) {
    if (!text || slotSize <= 0) return;
    OX_String32 addressees[kMaxAddressees];
    OX_String32 subject;
    char payload[kPayloadBytes];
    const int32_t maxLength = length > 0 ? std::min(length, slotSize) : slotSize;
    const int32_t count = parseMessage(addressees, subject, payload, kPayloadBytes, text, maxLength);

    // Set before anything is sent, because the broadcast below carries no payload and its
    // receivers can get the text only through getSubject and getPayload. Both point to buffers on
    // this stack and are cleared at the end.
    currentSubject = subject;
    currentPayload = payload;

    bool served[kMaxAddressees] = {};
    uint32_t kinds = 0;
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t k = 0; k < kNumObjectKindNames; ++k) {
            if (std::strcmp(addressees[i], OX_ObjectKindNames[k]) == 0) {
                // Kinds are gathered in a mask, so one broadcast serves them all:
                // "AudioMan,ViewMan" gives bits 0 and 8, or 0x101. Naming a kind twice changes
                // nothing.
                kinds |= 1u << k;
                served[i] = true;
                break;
            }
        }
    }
    if (kinds) send(kinds, kMsgInterCom, 0, nullptr);

    for (int32_t i = 0; i < count; ++i) {
        if (served[i]) continue;
        // An object name is looked up first, so an object called "Preferences" would take the
        // message before the engine's preferences do. An object listed twice receives the message
        // twice.
        OX_AudioObject* object = engine && addressees[i][0] ? engine->findObjectByName(addressees[i]) : nullptr;
        if (object) {
            object->receiveInterComMessage(subject, payload);
        } else if (std::strcmp(addressees[i], OX_InterCom::kPreferences) == 0) {
            if (!engine || !engine->deliverToPreferences(subject, payload, this))
                OX_STD::print("OX_InterComObject::setParameterComplex no preferences for \"%s\"", subject);
        } else {
            OX_STD::print("OX_InterComObject::setParameterComplex addressee not found for name: \"%s\"",
                          addressees[i]);
        }
    }
    currentSubject = nullptr;
    currentPayload = nullptr;
}

// --- the text form ------------------------------------------------------------------------

int32_t OX_InterComObject::formatMessage(char* buffer, int32_t size, const char* addressee, const char* subject,
                                         const char* payload) {
    uint32_t problems = 0;
    const int32_t length = formatInto(buffer, size, addressee, subject, payload, &problems);
    if (problems) logFormatProblems(problems, subject);
    return length;
}

// Scans once and switches the target field at each marker. Example: "\@A,B\#S\+x,y" gives the
// addressees A and B, the subject S and the payload "x,y", because a comma separates only while
// addressees are read. Any output pointer may be null; that part is then read and discarded.
int32_t OX_InterComObject::parseMessage(OX_String32* addressees, OX_String32 subject, char* payload,
                                        int32_t payloadSize, const char* text, int32_t maxLength) {
    for (int32_t i = 0; addressees && i < kMaxAddressees; ++i) addressees[i][0] = 0;
    if (subject) subject[0] = 0;
    if (payload && payloadSize > 0) payload[0] = 0;
    if (!text) return 0;

    ParseField field;
    field.start(payload, payload ? payloadSize : 0, "payload");
    bool addresseeMode = false;
    int32_t count = 0;
    bool overflowLogged = false;
    // Keeps counting past the eighth name, but points the field at nothing so that the surplus
    // characters vanish instead of running into the previous name.
    auto beginAddressee = [&]() {
        ++count;
        if (count <= kMaxAddressees && addressees) {
            field.start(addressees[count - 1], kNameBytes, "addressee");
        } else {
            if (!overflowLogged) OX_STD::print("ERROR: intercom message with more than 8 addressees");
            overflowLogged = true;
            field.start(nullptr, 0, "addressee");
        }
        addresseeMode = true;
    };

    for (int32_t i = 0; i < maxLength;) {
        const char c = text[i];
        if (c == 0) break;
        // A backslash before any other character, or at the last readable position, is ordinary
        // text and stays in the field.
        if (c == '\\' && i + 1 < maxLength) {
            const char marker = text[i + 1];
            if (marker == '#') {
                field.start(subject, subject ? kNameBytes : 0, "subject");
                addresseeMode = false;
                i += 2;
                continue;
            }
            if (marker == '+') {
                field.start(payload, payload ? payloadSize : 0, "payload");
                addresseeMode = false;
                i += 2;
                continue;
            }
            if (marker == '@') {
                beginAddressee();
                i += 2;
                continue;
            }
        }
        if (addresseeMode && c == ',') {
            beginAddressee();
            ++i;
            continue;
        }
        field.put(c);
        ++i;
    }
    // count includes the surplus names, so it is limited to the fields really stored.
    return std::min(count, static_cast<int32_t>(kMaxAddressees));
}
