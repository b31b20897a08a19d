#pragma once
// OX_InterComObject "iCom": the short text messages between the components
// of one engine instance (the engine manager, its modules, the engine-side
// preferences and the editor). A message is one text
//
//     \@<addressees>\#<subject>\+<payload>
//
// with at most 8 comma-separated addressees of at most 31 characters each, a
// subject of at most 31 characters and a payload without markers. Addressees
// are object-kind names (OX_ObjectKindNames), engine object names or
// "Preferences".
//
// Towards the engine a message is delivered at once on the caller's thread:
// the editor sets the text on the parameter "iMSG" (local index 0). Towards
// the editor messages wait in a ring of fixed slots: the editor's timer locks
// processMutex(), reads "MSGqd" (index 2) once and takes that many texts from
// "iMSGt" (index 1), oldest first. One slot always holds the text read last,
// so at most slotCount - 1 messages wait; a message that arrives when the
// ring is full replaces the oldest waiting one.
//
// Threads: queueMessage on any thread but the audio thread (it takes the
// process-wide mutex); postMessage on the render thread only (lock-free, one
// producer), sendPostedMessages on the engine's idle tick; delivery on the
// thread that sets "iMSG", one delivery at a time per object.
#include <atomic>
#include <cstdint>
#include <mutex>

#include "OrvexFrame/engine/OX_AudioObject.h"

// The 16 object-kind names; a name's position is the bit it stands for in an
// object's message mask (0 "AudioMan", 1 "AudioObject", ... 8 "ViewMan").
constexpr int32_t kNumObjectKindNames = 16;
extern const char* const OX_ObjectKindNames[kNumObjectKindNames];

// The addressees and subjects the system's components exchange.
namespace OX_InterCom {

// Addressees beyond the kind names.
inline constexpr const char* kPreferences = "Preferences";
inline constexpr const char* kAudioMan = "AudioMan";
inline constexpr const char* kViewMan = "ViewMan";
inline constexpr const char* kParameterCore = "PCore";
inline constexpr const char* kMidiLearnPane = "MidiLearnPane";
inline constexpr const char* kMidiAssignMenu = "MidiAssignMenu";

// Editor to engine.
inline constexpr const char* COM_VIEW_INITIALIZED = "COM_VIEW_INITIALIZED";
inline constexpr const char* COM_SET_AUDIO_PREF = "COM_SET_AUDIO_PREF";          // "name:value"
inline constexpr const char* COM_REQUEST_AUDIO_PREF = "COM_REQUEST_AUDIO_PREF";  // preference name
inline constexpr const char* PRESET_CHANGED_VIA_GUI = "PRESET_CHANGED_VIA_GUI";
inline constexpr const char* SET_PLUGIN_INIT_STATE = "SET_PLUGIN_INIT_STATE";    // a state text
inline constexpr const char* LOCK_PARAMETER = "lock Parameter";                   // decimal index
inline constexpr const char* UNLOCK_PARAMETER = "unlock Parameter";
inline constexpr const char* SINGLE_MIDI_ASSIGN_CHANGED = "SINGLE_MIDI_ASSIGN_CHANGED";  // "%d->%s"
inline constexpr const char* ADD_MIDI_ASSIGN = "ADD_MIDI_ASSIGN";
inline constexpr const char* SINGLE_MIDI_ASSIGN_DELETED = "SINGLE_MIDI_ASSIGN_DELETED";  // "%d"

// Engine to editor.
inline constexpr const char* COM_LATENCY_EMERGENCY = "COM_LATENCY_EMERGENCY";  // "reset"
inline constexpr const char* COM_AUDIO_PREF_STATE_REPORT = "COM_AUDIO_PREF_STATE_REPORT";
inline constexpr const char* COM_WARNING_DIALOG = "COM_WARNING_DIALOG";
inline constexpr const char* COM_WAVETABLE_MISSING = "COM_WAVETABLE_MISSING";
inline constexpr const char* MIDI_ASSIGN_MAP_CHANGED = "MIDI_ASSIGN_MAP_CHANGED";  // revision "%d"

}  // namespace OX_InterCom

class OX_InterComObject : public OX_AudioObject, public OX_InterComMessageSource {
public:
    static constexpr int32_t kDefaultSlotCount = 64;
    static constexpr int32_t kDefaultSlotSize = 512;
    static constexpr int32_t kMaxAddressees = 8;
    static constexpr int32_t kNameBytes = 32;      // an addressee or the subject
    static constexpr int32_t kPayloadBytes = 1024;  // a delivered payload, terminator included
    static constexpr int32_t kCollectLength = 1024;  // the editor's parse limit
    // Messages the render thread can post between two idle ticks.
    static constexpr int32_t kPostedSlots = 8;

    // Local parameter indexes.
    enum : int32_t { kParamMessage = 0, kParamTransmit = 1, kParamQueued = 2, kNumParameters = 3 };

    // [engaging thread] The engine passes "iCom", 64 and 512. A slot count
    // below 2 or a slot size below 16 is raised to that minimum (logged).
    OX_InterComObject(OX_EngineServices* engine, const char* name, int32_t slotCount, int32_t slotSize);
    // Frees the slot buffer.
    ~OX_InterComObject() override;

    // --- OX_AudioObject ---------------------------------------------------

    int32_t getStaticStateSize() override { return 0; }
    int32_t getInstanceStateSize() override { return 0; }
    void initState(OX_Globals*) override {}
    // "iMSG", "iMSGt", "MSGqd"; null from index 3 on.
    const ParamInfo* getParameterInfo(int32_t localIndex) override;
    // The address of the queued count for "MSGqd", else null.
    void* getParameterPointer(int32_t localIndex) override;
    // "iMSGt": takes the oldest waiting text (takeMessage); null otherwise.
    // [caller holds processMutex()]
    void* getParameterData(int32_t localIndex) override;
    // "iMSG": delivers the text (deliverMessage); other indexes are ignored.
    void setParameterComplex(int32_t* localIndex, const void* data, int32_t length) override;

    // --- OX_InterComMessageSource: valid only during a delivery -------------

    const char* getSubject() override { return currentSubject; }
    const char* getPayload() override { return currentPayload; }

    // --- queueing for the editor ---------------------------------------------

    // Queues one message (addressee may be a comma-separated list). Fields
    // longer than their limits are cut with a log line; the text never
    // exceeds one slot. [any thread except audio; process mutex]
    virtual void queueMessage(const char* addressee, const char* subject, const char* payload);
    // The render thread's form: formats into a lock-free slot that the next
    // sendPostedMessages queues. False (and counted) when those slots are
    // full. [audio thread; no lock, no allocation, no log]
    bool postMessage(const char* addressee, const char* subject, const char* payload);
    // Queues every posted message, oldest first, and logs the posts that
    // were dropped since the last call. Answers how many were queued.
    // [idle tick]
    int32_t sendPostedMessages();
    // Whether a posted message waits for sendPostedMessages. [any thread]
    bool hasPostedMessages() const {
        return postHead.load(std::memory_order_acquire) != postTail.load(std::memory_order_acquire) ||
               postsDropped.load(std::memory_order_relaxed) != 0;
    }

    // Takes the oldest waiting text, or null when none waits.
    // [caller holds processMutex()]
    const char* takeMessage();
    // The number of waiting messages (the value of "MSGqd"). [any thread]
    int32_t getMessagesQueued() const;
    int32_t getSlotCount() const { return slotCount; }
    int32_t getSlotSize() const { return slotSize; }

    // --- delivery ----------------------------------------------------------

    // Parses the text (at most slotSize characters read) and delivers it:
    // one broadcast of object message 8 to the kinds named, then each other
    // addressee by object name, then "Preferences" through the engine.
    // Unknown addressees are logged. A null text delivers nothing.
    void deliverMessage(const char* text, int32_t length);

    // --- the text form -------------------------------------------------------

    // Writes "\@addressee\#subject\+payload" into `buffer` of `size` bytes,
    // cutting each field to its limit (addressee list kMaxAddressees names of
    // 31 characters, subject 31 characters) and the whole to size - 1 with a
    // log line. Answers the length written. A size of 0 writes nothing.
    static int32_t formatMessage(char* buffer, int32_t size, const char* addressee, const char* subject,
                                 const char* payload);
    // Splits a message text into at most kMaxAddressees addressee fields, a
    // subject field and a payload of `payloadSize` bytes, reading at most
    // `maxLength` characters. Overlong fields are cut with one log line each;
    // addressees beyond kMaxAddressees are dropped with a log line. Text
    // before the first marker goes to the payload. Answers the number of
    // addressees stored.
    static int32_t parseMessage(OX_String32* addressees, OX_String32 subject, char* payload, int32_t payloadSize,
                                const char* text, int32_t maxLength);

    // The one mutex of every intercom of the process: queueing and the
    // editor's collection hold it.
    static std::mutex& processMutex();

private:
    char* slotText(int32_t slot) const { return slots + static_cast<ptrdiff_t>(slot) * slotSize; }
    void setQueued(float value);
    float queued() const;

    // In the order the parameter core and the editor see them.
    float messagesQueued = 0.0f;  // value of "MSGqd"
    int32_t readSlot = 0;
    int32_t writeSlot = 0;
    int32_t slotCount = 0;
    int32_t slotSize = 0;
    char* slots = nullptr;  // slotCount x slotSize, 16-byte aligned
    const char* currentSubject = nullptr;
    const char* currentPayload = nullptr;
    ParamInfo infos[kNumParameters];

    // The render thread's posts: a single-producer ring of formatted texts.
    char* posted = nullptr;  // kPostedSlots x slotSize
    std::atomic<uint32_t> postHead{0};  // written by the render thread
    std::atomic<uint32_t> postTail{0};  // written by the idle tick
    std::atomic<uint32_t> postsDropped{0};
};
