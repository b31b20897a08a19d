/*
 * Holds the audio engine's preferences for each product and applies MIDI assignment edits that
 * arrive as text messages. Each preference is a class with a fixed set of shared choice objects,
 * linked so that one choice can find the others by name. A current setting is just a pointer to
 * one choice in a list, and changing it swaps that pointer. Product objects come from a fixed
 * table under a mutex. An assignment edit is parsed, applied under the map's own mutex, then
 * written to file and announced on the intercom channel.
 */
#include "ObjectLibrary/OX_PreferencesAudio.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "ObjectLibrary/OX_MIDIAssign.h"
#include "OrvexFrame/engine/OX_InterComObject.h"
#include "OrvexFrame/params/OX_MidiControllerNames.h"
#include "OrvexFrame/object/OX_Messages.h"

// --- the preference classes ---------------------------------------------------------

// Defines a preference class whose choices are static objects.
#define OX_AUDIO_PREFERENCE_CHOICES(Class, key, code, ...)                            \
    namespace {                                                                       \
    Class Class##Choices[] = {__VA_ARGS__};                                           \
    }                                                                                 \
    void Class::populate() {                                                          \
        for (Class& choice : Class##Choices) addMember(&choice);                      \
    }                                                                                 \
    std::string Class::getKey() const { return key; }                                 \
    int32_t Class::getCode() const { return code; }                                   \
    AudioPrefEnum* Class::first() { return &Class##Choices[0]; }

// The key and the choice names are the texts that settings are looked up by, so changing one
// orphans values stored under the old text. The number beside a name need not be its position: the
// thread counts start at 2. populate() links a choice to all choices of its class, itself
// included, and first() gives the leftmost.
OX_AUDIO_PREFERENCE_CHOICES(MidiControlSmoothing, "SmoothMidiCtrls", 4, {"OFF", 0}, {"LIGHT", 1}, {"SMOOTH", 2})
OX_AUDIO_PREFERENCE_CHOICES(BaseLatency, "BaseLatencyBuffer16", 1, {"NO", 0}, {"YES", 1})
OX_AUDIO_PREFERENCE_CHOICES(RT_LatencyCompensation, "RT Latency Compensation", -1, {"NO", 0}, {"YES", 1})
OX_AUDIO_PREFERENCE_CHOICES(PrefixParameterWithModuleName, "PrefixParamNamesWithModule", -1, {"NO", 0}, {"YES", 1})
OX_AUDIO_PREFERENCE_CHOICES(ShortModuleName, "ShortModuleName", -1, {"NO", 0}, {"YES", 1})
OX_AUDIO_PREFERENCE_CHOICES(ShowAlternativeParameterValueStrings, "Convert Units", -1, {"off", 0},
                            {"display both", 1}, {"converted only", 2})
OX_AUDIO_PREFERENCE_CHOICES(OutputClipperThreshold, "Output Clipper Threshold", -1, {"-6 dB", 0}, {"0 dB", 1},
                            {"6 dB", 2}, {"12 dB", 3})
OX_AUDIO_PREFERENCE_CHOICES(OutputClipperAlgorithm, "Output Clipper Algorithm", -1, {"Bypass", 0}, {"Hard", 1},
                            {"Medium", 2}, {"Soft", 3})
OX_AUDIO_PREFERENCE_CHOICES(XY_AutoSetup, "XY Auto Setup", -1, {"never", 0}, {"on load", 1}, {"if empty", 2})
OX_AUDIO_PREFERENCE_CHOICES(NKS_AutoMap, "NKS Auto Map", -1, {"NO", 0}, {"YES", 1})
OX_AUDIO_PREFERENCE_CHOICES(NKS_ColourFit, "NKS Colour Fit", -1, {"NO", 0}, {"YES", 1})
OX_AUDIO_PREFERENCE_CHOICES(AutoTag_Features, "Auto Tag Features", -1, {"never", 0}, {"on load", 1},
                            {"if empty", 2})
OX_AUDIO_PREFERENCE_CHOICES(Sequencer_AutoRootNote, "SequencerAutoRoot", -1, {"NO", 0}, {"YES", 1})
OX_AUDIO_PREFERENCE_CHOICES(HQ_On_By_Default, "HQ Default", -1, {"NO", 0}, {"YES", 1})
OX_AUDIO_PREFERENCE_CHOICES(Sleepy_On_By_Default, "Sleepy Default", -1, {"NO", 0}, {"YES", 1})
OX_AUDIO_PREFERENCE_CHOICES(Multicore_NumberOfThreads, "Number Of Threads", -1, {"2", 2}, {"3", 3}, {"4", 4},
                            {"5", 5}, {"6", 6}, {"7", 7}, {"8", 8})

#undef OX_AUDIO_PREFERENCE_CHOICES

namespace {

// The choices of one control-default class: "none", then one per MIDI
// controller name. Built once per process; a finished array never changes,
// so pointers to its choices stay valid.
template <class Choice>
struct ControlDefaults {
    // Threads that ask while the array is being built wait in call_once until it is complete.
    std::once_flag once;
    // Each choice has its own allocation, so its address holds while the vector grows.
    std::vector<std::unique_ptr<Choice>> owned;
    // Plain pointers to the objects in `owned`, in the same order.
    std::vector<AudioPrefEnum*> choices;

    const std::vector<AudioPrefEnum*>& get() {
        std::call_once(once, [this] {
            // "none" takes index 0, so the controller names begin at index 1.
            owned.push_back(std::make_unique<Choice>("none", 0));
            for (const MidiControllerName& c : getMidiControllerNames())
                owned.push_back(std::make_unique<Choice>(c.name.c_str(), c.number));
            // All pointers are collected before any linking, since every choice needs the full set
            // as members. Three choices make nine addMember calls, and find() can then start from
            // any of them.
            for (const auto& choice : owned) choices.push_back(choice.get());
            for (const auto& choice : owned)
                for (AudioPrefEnum* member : choices) choice->addMember(member);
        });
        return choices;
    }
};

ControlDefaults<ControlADefaultCC>& controlADefaults() {
    static ControlDefaults<ControlADefaultCC> defaults;
    return defaults;
}
ControlDefaults<ControlBDefaultCC>& controlBDefaults() {
    static ControlDefaults<ControlBDefaultCC> defaults;
    return defaults;
}

}  // namespace

// The control-default choices get their members when the array is built.
void ControlADefaultCC::populate() {}
std::string ControlADefaultCC::getKey() const { return "Control A Default"; }
int32_t ControlADefaultCC::getCode() const { return -1; }
// The first call builds the array. front() is valid even with no controller names, because "none"
// is put in before them.
AudioPrefEnum* ControlADefaultCC::first() { return controlADefaults().get().front(); }
void ControlBDefaultCC::populate() {}
std::string ControlBDefaultCC::getKey() const { return "Control B Default"; }
int32_t ControlBDefaultCC::getCode() const { return -1; }
AudioPrefEnum* ControlBDefaultCC::first() { return controlBDefaults().get().front(); }

// The returned vector lives as long as the process. Index 0 is "none" and index n is the nth
// controller name.
const std::vector<AudioPrefEnum*>& OX_PreferencesAudio::controlDefaultChoices(bool controlB) {
    return controlB ? controlBDefaults().get() : controlADefaults().get();
}

// --- AudioPreferenceExtractor ----------------------------------------------------------

void AudioPreferenceExtractor::setPreference(const char*, const char* name, const char* value, int32_t, int32_t kind,
                                             bool) {
    // The file reader delivers every preference line here, so those of other kinds are passed over
    // without a warning.
    if (kind != OX_PreferenceKind::Audio || !list || !name || !value) return;
    for (int32_t i = 0; i < list->size(); ++i) {
        AudioPrefEnum* current = list->get(i);
        if (!current || current->getKey() != name) continue;
        // The replacement is found through the current choice, so it belongs to the same
        // preference and the list entry keeps its key.
        if (AudioPrefEnum* choice = current->find(value)) {
            list->set(i, choice);
            return;
        }
        // An unknown value leaves the entry as it was, and the loop goes on to the entries after
        // it.
        OX_STD::print("Warning! AudioPreferenceExtractor::setPreference didn't find matching preference value for \"%s\"",
                      value);
    }
    OX_STD::print("Warning! AudioPreferenceExtractor::setPreference didn't find matching preference for \"%s\"", name);
}

// --- OX_PreferencesAudio ------------------------------------------------------------------

namespace {

std::mutex& instancesMutex() {
    static std::mutex mutex;
    return mutex;
}

// Owned by the table; the objects live until destroy or process exit.
std::unique_ptr<OX_PreferencesAudio>& slot(int32_t i) {
    // Built on the first call; a null slot is a free one.
    static std::unique_ptr<OX_PreferencesAudio> slots[OX_PreferencesAudio::kMaxInstances];
    return slots[i];
}

int32_t gInstanceCount = 0;
std::atomic<int32_t> gSerial{0};

// A decimal index at the start of `text` (after blanks), -1 when there is none.
int32_t readIndex(const char* text, size_t length) {
    size_t i = 0;
    while (i < length && text[i] == ' ') ++i;
    const bool negative = i < length && text[i] == '-';
    if (negative) ++i;
    if (i >= length || text[i] < '0' || text[i] > '9') return -1;
    int64_t value = 0;
    // Digits past the limit are still consumed but no longer added. The largest value multiplied
    // is 2147483647, giving at most 21474836479, which fits in 64 bits and is then refused below.
    // Text after the digits is ignored, so " 12x" gives 12, while "-3" and even "-0" give -1.
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i)
        if (value <= INT32_MAX) value = value * 10 + (text[i] - '0');
    if (negative || value > INT32_MAX) return -1;
    return static_cast<int32_t>(value);
}

// `length` excludes the terminator. "abcdef" into 4 bytes becomes "abc" and a zero. A null target
// or zero capacity writes nothing, so a caller may leave out a part it doesn't want.
void copyCut(const char* from, size_t length, char* to, size_t capacity) {
    if (!to || capacity == 0) return;
    if (length > capacity - 1) length = capacity - 1;
    std::memcpy(to, from, length);
    to[length] = 0;
}

// Splits at the first colon only, so "a:b:c" gives key "a" and value "b:c". Without a colon
// neither output is touched. Parts too long for their buffers are cut, and the result is still
// true.
bool decode(const char* text, char* key, size_t keyCapacity, char* value, size_t valueCapacity, const char* failure) {
    const char* colon = text ? std::strchr(text, ':') : nullptr;
    if (!colon) {
        OX_STD::print("%s", failure);
        return false;
    }
    copyCut(text, static_cast<size_t>(colon - text), key, keyCapacity);
    copyCut(colon + 1, std::strlen(colon + 1), value, valueCapacity);
    return true;
}

}  // namespace

// Returns the product's one object, making it on first request. Only subProduct identifies it, and
// the two flags count only when the object is created; later calls get the existing object
// whatever they pass.
OX_PreferencesAudio* OX_PreferencesAudio::getInstance(const OX_ProductInfo* info, bool offerControlDefaults,
                                                      bool omitLatencyCompensation) {
    OX_String32 key = {};
    // The constructor shortens subProduct with the same copy, so long names are compared in equal
    // form.
    OX_STD::Strcpy32(key, info ? info->subProduct : "");
    // Held through search and creation, so two threads asking for the same product can't both make
    // one.
    std::lock_guard<std::mutex> lock(instancesMutex());
    for (int32_t i = 0; i < kMaxInstances; ++i)
        if (slot(i) && std::strcmp(slot(i)->subProduct, key) == 0) return slot(i).get();
    // A second pass, because destroy leaves gaps: a free slot may come before the one that
    // matches, and the whole table has to be searched first.
    for (int32_t i = 0; i < kMaxInstances; ++i) {
        if (slot(i)) continue;
        slot(i).reset(new OX_PreferencesAudio(info, offerControlDefaults, omitLatencyCompensation));
        return slot(i).get();
    }
    OX_STD::print("ERROR more than %d %s OX_PreferencesAudio instances!", kMaxInstances, key);
    // A full table gives null, so callers must check the result.
    return nullptr;
}

// The pointer is only compared until it is found in the table, so one that isn't there is ignored
// without being followed.
void OX_PreferencesAudio::destroy(OX_PreferencesAudio* object) {
    if (!object) return;
    // Takes the object out of its slot under the lock but outlives that block, so the host call
    // and the destructor run with the mutex free and may themselves lead back to getInstance.
    std::unique_ptr<OX_PreferencesAudio> doomed;
    {
        std::lock_guard<std::mutex> lock(instancesMutex());
        for (int32_t i = 0; i < kMaxInstances; ++i) {
            if (slot(i).get() != object) continue;
            OX_STD::print("OX_PreferencesAudio::destroy instance destroyed");
            doomed = std::move(slot(i));
            break;
        }
    }
    // The host is detached while the object is still whole; destruction follows as `doomed` leaves
    // scope.
    if (doomed && doomed->getHost()) doomed->setHost(nullptr);
}

OX_PreferencesAudio::OX_PreferencesAudio(const OX_ProductInfo* info, bool offerControlDefaults,
                                         bool omitLatencyCompensation)
    : serial(gSerial.fetch_add(1) + 1) {
    if (info) {
        OX_STD::Strcpy32(product, info->product);
        OX_STD::Strcpy32(maker, info->maker);
        OX_STD::Strcpy32(subProduct, info->subProduct);
    }
    ++gInstanceCount;
    OX_STD::print("new instance of  OX_PreferencesAudio created for %s # %d", subProduct, gInstanceCount);

    // Defaults are picked by name, and each text must match one in the choice tables exactly.
    preferences.append(MidiControlSmoothing::first()->find("LIGHT"));
    preferences.append(BaseLatency::first()->find("YES"));
    if (offerControlDefaults) {
        // With "none" at index 0, these are the second controller name for A and the eleventh for
        // B, so the controller name list needs at least eleven entries, and its order matters.
        preferences.append(controlDefaultChoices(false)[2]);
        preferences.append(controlDefaultChoices(true)[11]);
    }
    // When omitted, the key is absent from the list altogether: findPreference gives null for it,
    // and setPreference changes nothing.
    if (!omitLatencyCompensation) preferences.append(RT_LatencyCompensation::first()->find("NO"));
    preferences.append(PrefixParameterWithModuleName::first()->find("NO"));
    preferences.append(ShortModuleName::first()->find("YES"));
    preferences.append(ShowAlternativeParameterValueStrings::first()->find("off"));
    // The editor keeps these two with the audio preferences: the audio side
    // knows them, so reading the preference file finds every audio line.
    preferences.append(NKS_AutoMap::first()->find("NO"));
    preferences.append(NKS_ColourFit::first()->find("NO"));
}

OX_PreferencesAudio::~OX_PreferencesAudio() {
    --gInstanceCount;
    OX_STD::print("OX_PreferencesAudio::~OX_PreferencesAudio(), instanceCount after destruction: %d", gInstanceCount);
}

intptr_t OX_PreferencesAudio::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    // This message ends here with 0; the others go on to the base class.
    if (message == 192) {
        OX_STD::print("got the message! Host= %s", host ? host->getName() : "");
        return 0;
    }
    return OX_Object::receive(sender, message, argument, data);
}

// Returns the choice currently set, not a fixed object for the key. After setPreference swaps it,
// a pointer kept from before still names the old value.
AudioPrefEnum* OX_PreferencesAudio::findPreference(const char* key) {
    if (!key) return nullptr;
    for (int32_t i = 0; i < preferences.size(); ++i) {
        AudioPrefEnum* current = preferences.get(i);
        if (current && current->getKey() == key) return current;
    }
    return nullptr;
}

// Returns the choice now in force, or null with the list unchanged when the key or the choice name
// is unknown. Only the first entry with the key is considered.
AudioPrefEnum* OX_PreferencesAudio::setPreference(const char* key, const char* choiceName) {
    if (!key) return nullptr;
    for (int32_t i = 0; i < preferences.size(); ++i) {
        AudioPrefEnum* current = preferences.get(i);
        if (!current || current->getKey() != key) continue;
        AudioPrefEnum* choice = current->find(choiceName);
        if (!choice) {
            OX_STD::print("OX_AudioMan::setPreference called but didn't find matching preference value for \"%s\"",
                          choiceName ? choiceName : "");
            return nullptr;
        }
        preferences.set(i, choice);
        return choice;
    }
    return nullptr;
}

bool OX_PreferencesAudio::getPreferenceState(const char* key, char* buffer, size_t capacity) {
    AudioPrefEnum* current = findPreference(key);
    if (!current) return false;
    // The form that decode splits again, for example "SmoothMidiCtrls:LIGHT". That is 21
    // characters and needs a buffer of 22; a smaller one gets a cut text, yet the result is still
    // true.
    const std::string state = current->getKey() + ":" + current->getName();
    copyCut(state.data(), state.size(), buffer, capacity);
    return true;
}

bool OX_PreferencesAudio::decodeIntercomMessage(const char* text, char* key, size_t keyCapacity, char* value,
                                                size_t valueCapacity) {
    // Shares its splitting with the state variant below; the two differ only in the message logged
    // on failure.
    return decode(text, key, keyCapacity, value, valueCapacity,
                  "error: OX_PreferencesAudio::decodeIntercomMessage no delimiter ':' found");
}

bool OX_PreferencesAudio::decodeAudioPreferenceStateIntercomMessage(const char* text, char* key, size_t keyCapacity,
                                                                    char* value, size_t valueCapacity) {
    return decode(text, key, keyCapacity, value, valueCapacity,
                  "error: OX_PreferencesAudio::decodeAudioPreferenceStateIntercomMessage no delimiter ':' found");
}

MidiAssignMap* OX_PreferencesAudio::getMidiAssignMap() {
    // Made on first need. receiveCom looks at the member directly instead, so that an edit to a
    // map that doesn't exist won't create one.
    if (!midiAssignMap) midiAssignMap = std::make_unique<MidiAssignMap>();
    return midiAssignMap.get();
}

bool OX_PreferencesAudio::readMidiAssignFile(const char* path, OX_IParameterProvider* provider) {
    if (!path) return false;
    return MidiAssignMap::readFile(path, getMidiAssignMap(), provider);
}

void OX_PreferencesAudio::receiveCom(const char* subject, const char* payload, OX_InterComObject* channel,
                                     OX_IParameterProvider* provider) {
    if (!subject) return;
    // A missing payload is treated as empty text, so the string searches below need no null
    // checks.
    if (!payload) payload = "";
    OX_STD::print("OX_PreferencesAudio::receiveCom %d, %s %s", serial, subject, payload);
    constexpr const char* kNoProvider =
        "ERROR: OX_PreferencesAudio::receiveCom -> no parameter provider set, can't update midi assign";
    char line[MidiAssignMap::kEditLineChars + 1];

    if (std::strcmp(subject, OX_InterCom::SINGLE_MIDI_ASSIGN_CHANGED) == 0) {
        // The payload reads "<index>-><assignment line>": "3->..." replaces entry 3 with what
        // follows the arrow.
        const char* arrow = std::strstr(payload, "->");
        if (!arrow) {
            OX_STD::print("ERROR: OX_PreferencesAudio::receiveCom no delimiter '->' found");
            return;
        }
        const int32_t index = readIndex(payload, static_cast<size_t>(arrow - payload));
        copyCut(arrow + 2, std::strlen(arrow + 2), line, sizeof line);
        if (!provider) {
            OX_STD::print(kNoProvider);
            return;
        }
        MidiAssignEntry record{};
        // Parsed before the lock is taken, so the map is held only for the copy.
        const bool accepted = MidiAssignMap::parseAssignmentLine(line, &record, provider);
        MidiAssignMap* map = midiAssignMap.get();
        bool inRange = false;
        if (map) {
            std::lock_guard<std::mutex> lock(map->getMutex());
            // Tested under the same lock as the copy, since the count may change until then. The
            // -1 that readIndex gives for text without a number fails here.
            inRange = index >= 0 && index < map->getNumberOfMIDIassigns();
            if (inRange && accepted) {
                MidiAssignEntry& target = map->getAssignments()[index];
                // Copied field by field: a field added to MidiAssignEntry is not carried over
                // until it is listed here.
                target.channel = record.channel;
                target.controller = record.controller;
                target.parameter = record.parameter;
                target.mode = record.mode;
                target.page = record.page;
                target.type = record.type;
                target.parsed = record.parsed;
                target.pageOnly = record.pageOnly;
            }
        }
        // Covers a missing map as well as a bad index, and nothing is written. A valid index with
        // a line that didn't parse passes this test: the entry stays as it was, and the file is
        // still written and announced.
        if (!inRange) {
            OX_STD::print("ERROR: OX_PreferencesAudio::receiveCom -> wtf are you sending me?");
            return;
        }
        // The map's mutex was released at the end of its block. It must not be held here, since
        // locking it again further down on this thread would block.
        writeAndAnnounce(channel, provider, "ERROR: Can't write MIDI Assign file. (1)");
    } else if (std::strcmp(subject, OX_InterCom::ADD_MIDI_ASSIGN) == 0) {
        copyCut(payload, std::strlen(payload), line, sizeof line);
        if (!provider) {
            OX_STD::print(kNoProvider);
            return;
        }
        MidiAssignMap* map = midiAssignMap.get();
        if (!map) return;
        MidiAssignEntry record{};
        // A line that doesn't parse adds nothing, but the write and the announcement still follow.
        if (MidiAssignMap::parseAssignmentLine(line, &record, provider)) {
            std::lock_guard<std::mutex> lock(map->getMutex());
            map->addAssignment(record);
        }
        writeAndAnnounce(channel, provider, "ERROR: Can't write MIDI Assign file. (2)");
    } else if (std::strcmp(subject, OX_InterCom::SINGLE_MIDI_ASSIGN_DELETED) == 0) {
        MidiAssignMap* map = midiAssignMap.get();
        if (!provider || !map) return;
        // The whole payload is the index here, with no arrow and no assignment line.
        const int32_t index = readIndex(payload, std::strlen(payload));
        bool removed = false;
        {
            std::lock_guard<std::mutex> lock(map->getMutex());
            // Must run with the map's mutex held, as here. A false result means nothing was
            // removed, so the file and the listeners are left alone.
            removed = map->removeAssignmentAtLocked(index);
        }
        if (!removed) return;
        writeAndAnnounce(channel, provider, "ERROR: Can't write MIDI Assign file. (3)");
    }
}

// Called after an edit has been made in memory. Without a path only the failure text is logged,
// whose number tells which kind of edit it was; the announcement goes out either way, as the map
// in memory is what changed.
void OX_PreferencesAudio::writeAndAnnounce(OX_InterComObject* channel, OX_IParameterProvider* provider,
                                           const char* failure) {
    const auto path = MidiAssignMap::getFilePath(maker, product, subProduct);
    if (path)
        MidiAssignMap::writeFile(*path, getMidiAssignMap(), provider);
    else
        OX_STD::print("%s", failure);
    sendUpdateMessage(channel);
}

void OX_PreferencesAudio::sendUpdateMessage(OX_InterComObject* channel) {
    // Sixteen bytes hold the longest 32-bit number, "-2147483648", with its terminator.
    char revision[16];
    OX_STD::snprintf(revision, sizeof revision, "%d", MidiAssignMap::getGlobalRevision());
    // By now the edit and any file write are done; without a channel only the announcement is
    // lost.
    if (!channel) {
        OX_STD::print("OX_PreferencesAudio::sendUpdateMessage: can't send message because intercom pointer is NULL!");
        return;
    }
    // The same revision text is queued for all three addressees first, and the one send after the
    // loop comes once the queue is filled.
    for (const char* addressee : {OX_InterCom::kPreferences, OX_InterCom::kMidiLearnPane, OX_InterCom::kMidiAssignMenu})
        channel->queueMessage(addressee, OX_InterCom::MIDI_ASSIGN_MAP_CHANGED, revision);
    channel->send(1, OX_EngineMessage::kHostMessage, 0, nullptr);
}
