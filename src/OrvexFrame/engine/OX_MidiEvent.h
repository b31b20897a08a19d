#pragma once
// The engine's event record and the two event chains.
//
// OX_MidiEvent        one note, controller, pressure, bend, expression or
//                     parameter-change event with its sample stamp.
// OX_MidiEventChain   a linked list of the members that take MIDI events;
//                     the engine heads it, modules follow in tree order.
// OX_GateEventChain   the same for the voices' gate events.
// iOX_ExternalEventQueue  an adapter's own queue that delivers host events
//                     per render sub-block.
#include <cstdint>
#include <iosfwd>

struct OX_Globals;

// A record that writes itself to and reads itself from a byte stream.
class OX_Serializable {
public:
    virtual ~OX_Serializable() = default;
    // The number of bytes write() produces.
    virtual int32_t getSerializedSize();
    virtual void write(std::ostream& out) = 0;
    virtual void read(std::istream& in) = 0;

protected:
    OX_Serializable() = default;
    OX_Serializable(const OX_Serializable&) = default;
    OX_Serializable& operator=(const OX_Serializable&) = default;
};

// Event type codes. Codes 7 and 11 to 17 carry no meaning.
enum OX_EventType : int32_t {
    OXET_Note = 0,            // note on; field2 (velocity 0..127) 0 is a note off
    OXET_NoteOff = 1,
    OXET_NoteChoke = 2,       // stop a note at once; not accepted from outside
    OXET_Controller = 3,      // field1 controller, field2 value / 127
    OXET_PitchBend = 4,       // field2 -1..+1
    OXET_ModWheel = 5,        // field2 value / 127
    OXET_Pressure = 6,        // field1 note, or -1 for channel pressure
    OXET_AllNotesOff = 8,
    OXET_ParameterChange = 9, // id parameter index, field1 value
    OXET_Sustain = 10,        // field2 raw 0..127
    OXET_ControlA = 18,
    OXET_ControlB = 19,
    OXET_NoteExpression_Volume = 20,
    OXET_NoteExpression_Pan = 21,
    OXET_NoteExpression_Tuning = 22,
    OXET_NoteExpression_Expression = 23,
    OXET_NoteExpression_Brightness = 24,
    OXET_NoteExpression_Vibrato = 25,
    OXET_NotePitchBend = 26,
    OXET_NotePressure = 27,
    OXET_NoteControlA = 28,
    OXET_PitchBendRange = 29,
    OXET_Removed = 30,        // discarded by the duplicate filter
};

// 56 bytes: the virtual table pointer, nine 32-bit fields and the precise
// value. Copying a record copies the fields, never the table pointer.
class OX_MidiEvent : public OX_Serializable {
public:
    static constexpr int32_t kSerialTag = 999;
    static constexpr int32_t kSerializedBytes = 40;

    int32_t type = OXET_Note;
    int32_t id = 0;          // channel 0..15, or the parameter index of type 9
    float field1 = 0.0f;
    float field2 = 0.0f;
    int32_t timestamp = 0;   // sample offset; sorted as unsigned
    int32_t note = -1;       // floor(field1 + 0.5) for types 0, 1 and 6
    int32_t channel = -1;
    int32_t noteId = -1;
    int32_t controller = 0;
    double preciseValue = 0.0;

    OX_MidiEvent() = default;
    OX_MidiEvent(const OX_MidiEvent&) = default;
    OX_MidiEvent& operator=(const OX_MidiEvent&) = default;
    ~OX_MidiEvent() override = default;

    // Ten 4-byte values in host byte order: the tag 999, then type, id,
    // field1, field2, timestamp, note, channel, noteId, controller.
    void write(std::ostream& out) override;
    // Reads the tag first; any other tag leaves the record as it was.
    void read(std::istream& in) override;
};

// The gate record sent to the voices' gate-driven modules.
struct OX_GateEvent {
    enum : int32_t { kNoteOff = 0, kNoteOn = 1, kFastRelease = 2, kNoteOnContinue = 3, kLegatoMove = 4 };
    int32_t voice = 0;
    int32_t gateType = kNoteOff;
    float velocity = 0.0f;  // velocity / 127
    int32_t key = 0;
    int32_t channel = 0;
    int32_t noteId = -1;
    float pitch = 0.0f;     // semitones
    int32_t spare = 0;
};

// A member of the MIDI event chain. [audio thread] for every operation.
class OX_MidiEventChain {
public:
    OX_MidiEventChain() = default;
    OX_MidiEventChain(const OX_MidiEventChain&) = delete;
    OX_MidiEventChain& operator=(const OX_MidiEventChain&) = delete;
    virtual ~OX_MidiEventChain() = default;

    // Offers a record to this member; true when it used it. Base: false.
    virtual bool receiveEvent(OX_MidiEvent* event, int32_t time);
    // receiveEvent, then forwardEvent in every case; the two answers OR-ed.
    virtual bool processEvent(OX_MidiEvent* event, int32_t time);
    // Offers the event as separate values. Base: nothing.
    virtual void receiveEventFields(int32_t type, int32_t id, int32_t time, float field1, float field2);
    virtual void processEventFields(int32_t type, int32_t id, int32_t time, float field1, float field2);
    // processEvent of the next member; false without one.
    virtual bool forwardEvent(OX_MidiEvent* event, int32_t time);
    virtual void forwardEventFields(int32_t type, int32_t id, int32_t time, float field1, float field2);

    OX_MidiEventChain* getNextMidiMember() const { return nextMember; }
    void setNextMidiMember(OX_MidiEventChain* member) { nextMember = member; }

private:
    OX_MidiEventChain* nextMember = nullptr;
};

// A member of the gate event chain. [audio thread] for every operation.
class OX_GateEventChain {
public:
    OX_GateEventChain() = default;
    OX_GateEventChain(const OX_GateEventChain&) = delete;
    OX_GateEventChain& operator=(const OX_GateEventChain&) = delete;
    virtual ~OX_GateEventChain() = default;

    // Base: false.
    virtual bool receiveGate(OX_GateEvent* gate, OX_Globals* globals);
    // receiveGate; only when that answers false, receiveGateFields with
    // copies of voice, gate type, velocity and pitch; then forwardGate.
    virtual bool processGate(OX_GateEvent* gate, OX_Globals* globals);
    // Base: nothing.
    virtual void receiveGateFields(int32_t* voice, int32_t* gateType, float* velocity, float* pitch,
                                   OX_Globals* globals);
    virtual void processGateFields(int32_t* voice, int32_t* gateType, float* velocity, float* pitch,
                                   OX_Globals* globals);
    virtual bool forwardGate(OX_GateEvent* gate, OX_Globals* globals);
    virtual void forwardGateFields(int32_t* voice, int32_t* gateType, float* velocity, float* pitch,
                                   OX_Globals* globals);

    OX_GateEventChain* getNextGateMember() const { return nextMember; }
    void setNextGateMember(OX_GateEventChain* member) { nextMember = member; }

private:
    OX_GateEventChain* nextMember = nullptr;
};

// An adapter's queue of host events for the current host block.
class iOX_ExternalEventQueue {
public:
    // Turns the host events in [start, end) of the host block (end 0: to the
    // end of the block) into processMidiEvent / queueEvent calls.
    // [audio thread]
    virtual void deliverEvents(int32_t start, int32_t end) = 0;
    // Whether a host event of the block may still wait for a delivery: a
    // resting block that finds none may leave the deliveries out. Base:
    // true (the queue cannot tell). [audio thread]
    virtual bool mayDeliver() const { return true; }

protected:
    ~iOX_ExternalEventQueue() = default;
};

// Note activity of one MIDI channel, counted at dispatch.
struct OX_NoteActivityRecord {
    uint16_t noteOnCount[128];
    uint16_t noteOffCount[128];
    int32_t activeNotes;
    uint8_t noteOffSeen;
    uint8_t noteOnSeen;
    uint8_t allReleased;
    uint8_t hold;  // while set, allReleased is not raised
};

// One record per MIDI channel.
struct OX_NoteActivityTable {
    static constexpr int32_t kChannels = 16;
    OX_NoteActivityRecord channels[kChannels];
};
