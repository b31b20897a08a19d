/*
 * Implements the byte form of an event record and the default behaviour of the two event chains. A
 * record goes out as ten four-byte values behind a tag, and reading accepts the stream only if
 * that tag comes first. In both chains a process call offers the event to the member itself and
 * then forwards it to the next member, whose process call does the same, so one call on the head
 * walks the list until a member has no successor.
 */
#include "OrvexFrame/engine/OX_MidiEvent.h"

#include <cstring>
#include <istream>
#include <ostream>
#include <sstream>

static_assert(sizeof(OX_MidiEvent) == 56, "an event record is 56 bytes");

// Measures by writing the whole object into a temporary string stream, so a call costs a full
// write() plus allocations. An OX_MidiEvent gives 10 * 4 = 40.
int32_t OX_Serializable::getSerializedSize() {
    std::ostringstream out;
    write(out);
    return static_cast<int32_t>(out.str().size());
}

namespace {

template <typename T>
void put(std::ostream& out, T value) {
    static_assert(sizeof(T) == 4, "four-byte values");
    char bytes[4];
    std::memcpy(bytes, &value, 4);
    out.write(bytes, 4);
}

// A short read answers false before the copy, so *value keeps what it held.
template <typename T>
bool take(std::istream& in, T* value) {
    static_assert(sizeof(T) == 4, "four-byte values");
    char bytes[4];
    if (!in.read(bytes, 4)) return false;
    std::memcpy(value, bytes, 4);
    return true;
}

}  // namespace

// The order here must match read() exactly, since nothing but the leading tag marks a field.
// preciseValue is not part of the stream.
void OX_MidiEvent::write(std::ostream& out) {
    put(out, kSerialTag);
    put(out, type);
    put(out, id);
    put(out, field1);
    put(out, field2);
    put(out, timestamp);
    put(out, note);
    put(out, channel);
    put(out, noteId);
    put(out, controller);
}

void OX_MidiEvent::read(std::istream& in) {
    int32_t tag = 0;
    // The four tag bytes stay consumed even when the tag does not match.
    if (!take(in, &tag) || tag != kSerialTag) return;
    // Read into a copy so that a short stream leaves the record untouched.
    OX_MidiEvent r(*this);
    int32_t newType = 0;
    // The chain stops at the first value that cannot be read. preciseValue keeps the record's
    // present value, as the copy started from it.
    if (!take(in, &newType) || !take(in, &r.id) || !take(in, &r.field1) || !take(in, &r.field2) ||
        !take(in, &r.timestamp) || !take(in, &r.note) || !take(in, &r.channel) || !take(in, &r.noteId) ||
        !take(in, &r.controller))
        return;
    r.type = newType;
    *this = r;
}

// --- MIDI event chain --------------------------------------------------------

bool OX_MidiEventChain::receiveEvent(OX_MidiEvent*, int32_t) { return false; }

// Both answers are taken before they are combined; a direct || of the two calls would stop the
// walk at the first member that used the event.
bool OX_MidiEventChain::processEvent(OX_MidiEvent* event, int32_t time) {
    const bool used = receiveEvent(event, time);
    const bool usedLater = forwardEvent(event, time);
    return used || usedLater;
}

void OX_MidiEventChain::receiveEventFields(int32_t, int32_t, int32_t, float, float) {}

void OX_MidiEventChain::processEventFields(int32_t type, int32_t id, int32_t time, float field1, float field2) {
    receiveEventFields(type, id, time, field1, field2);
    forwardEventFields(type, id, time, field1, field2);
}

bool OX_MidiEventChain::forwardEvent(OX_MidiEvent* event, int32_t time) {
    return nextMember ? nextMember->processEvent(event, time) : false;
}

void OX_MidiEventChain::forwardEventFields(int32_t type, int32_t id, int32_t time, float field1, float field2) {
    if (nextMember) nextMember->processEventFields(type, id, time, field1, field2);
}

// --- gate event chain --------------------------------------------------------

bool OX_GateEventChain::receiveGate(OX_GateEvent*, OX_Globals*) { return false; }

// A null gate skips the separate values but is still forwarded.
bool OX_GateEventChain::processGate(OX_GateEvent* gate, OX_Globals* globals) {
    const bool used = receiveGate(gate, globals);
    if (!used && gate) {
        // The receiver gets copies: what it changes does not travel on.
        int32_t voice = gate->voice;
        int32_t gateType = gate->gateType;
        float velocity = gate->velocity;
        float pitch = gate->pitch;
        receiveGateFields(&voice, &gateType, &velocity, &pitch, globals);
    }
    const bool usedLater = forwardGate(gate, globals);
    return used || usedLater;
}

void OX_GateEventChain::receiveGateFields(int32_t*, int32_t*, float*, float*, OX_Globals*) {}

// Unlike processGate, this hands the same pointers on, so a value changed by one member is what
// the next one sees.
void OX_GateEventChain::processGateFields(int32_t* voice, int32_t* gateType, float* velocity, float* pitch,
                                          OX_Globals* globals) {
    receiveGateFields(voice, gateType, velocity, pitch, globals);
    forwardGateFields(voice, gateType, velocity, pitch, globals);
}

bool OX_GateEventChain::forwardGate(OX_GateEvent* gate, OX_Globals* globals) {
    return nextMember ? nextMember->processGate(gate, globals) : false;
}

void OX_GateEventChain::forwardGateFields(int32_t* voice, int32_t* gateType, float* velocity, float* pitch,
                                          OX_Globals* globals) {
    if (nextMember) nextMember->processGateFields(voice, gateType, velocity, pitch, globals);
}
