// Event intake: raw MIDI and event fields from the host's threads, stamped
// and queued into the double event buffer, and the render thread's dispatch
// down the MIDI event chain.
#include <atomic>
#include <cmath>

#include "OrvexFrame/engine/OX_ThreadCheck.h"
#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/manager/OX_BlockThread.h"
#include "OrvexFrame/engine/OX_ParameterInterface.h"
#include "OrvexFrame/std/OX_HotPath.h"

namespace {

// The activity value is a plain float that event threads write, so the store goes through
// atomic_ref. Relaxed order is enough for an indicator that guards no other data.
void flagMidiActivity(float& activity) { std::atomic_ref<float>(activity).store(1.0f, std::memory_order_relaxed); }

// floor(value + 0.5) as an int; -1 for values outside the int range.
int32_t roundedNote(float value) {
    // Halves round upward: 60.5 gives 61 and -0.5 gives 0. The bounds are checked before the cast
    // because converting an out-of-range float to int is undefined; NaN fails the comparison as
    // well and gives -1.
    const float rounded = std::floor(value + 0.5f);
    if (!(rounded > -2147483520.0f && rounded < 2147483520.0f)) return -1;
    return static_cast<int32_t>(rounded);
}

// The integer part as an int; 0 for values outside the int range.
int32_t truncatedInt(float value) {
    // Cuts toward zero, so 7.9 gives 7. The negated test also catches NaN, which would otherwise
    // reach the cast.
    if (!(value > -2147483520.0f && value < 2147483520.0f)) return 0;
    return static_cast<int32_t>(value);
}

// Lists the types that may enter the queue. OXET_ParameterChange is absent because
// processMidiEvent applies it before asking here. A new event type has to be added to this list or
// it is refused.
bool isAcceptedType(int32_t type) {
    switch (type) {
        case OXET_Note:
        case OXET_NoteOff:
        case OXET_Controller:
        case OXET_PitchBend:
        case OXET_ModWheel:
        case OXET_Pressure:
        case OXET_AllNotesOff:
        case OXET_Sustain:
        case OXET_ControlA:
        case OXET_ControlB:
        case OXET_NoteExpression_Volume:
        case OXET_NoteExpression_Pan:
        case OXET_NoteExpression_Tuning:
        case OXET_NoteExpression_Expression:
        case OXET_NoteExpression_Brightness:
            return true;
        default:
            return false;
    }
}

bool isNoteInRange(float field1) { return field1 >= -0.5f && field1 < 127.5f; }

}  // namespace

// The id is the channel for every type that gets this far. A pressure event with field1 exactly -1
// addresses the whole channel and so skips the note check.
bool OX_AudioMan::eventInRange(const OX_MidiEvent& event) {
    if (event.id < 0 || event.id >= OX_NoteActivityTable::kChannels) return false;
    if (event.type == OXET_Note || event.type == OXET_NoteOff) return isNoteInRange(event.field1);
    if (event.type == OXET_Pressure && event.field1 != -1.0f) return isNoteInRange(event.field1);
    return true;
}

// True for the thread that prepareBlockEvents recorded, until finishBlockEvents or carryOverEvents
// clears it, and for the one held in blockThread. The cleared value is a default thread id, which
// matches no running thread.
bool OX_AudioMan::isRenderThread() const {
    const std::thread::id self = OX_BlockThread::word();
    return renderThread.load(std::memory_order_relaxed) == self || blockThread.load(std::memory_order_relaxed) == self;
}

OX_RESTING_PATH void OX_AudioMan::setExternalEventQueue(iOX_ExternalEventQueue* queue) { eventBuffers.externalQueue = queue; }

void OX_AudioMan::setNoteActivityTable(OX_NoteActivityTable* table) { eventBuffers.noteActivityTable = table; }

OX_NoteActivityTable* OX_AudioMan::getNoteActivityTable() { return eventBuffers.noteActivityTable; }

// Length of the current sub-block in samples, from chunks of 16: four chunks give 64. It is 0
// without globals and after chunksInStep has been zeroed, which processMidiEvent then reads as
// "nothing can be dispatched now".
int32_t OX_AudioMan::getNumSamplesInNextRenderBlock() { return globals ? globals->chunksInStep * 16 : 0; }

// The delay added to events that are queued rather than dispatched. With base latency on, it
// shrinks as output is pending: 5 pending gives 18. A nonzero preference 6 turns the delay off
// altogether.
int32_t OX_AudioMan::getEventTimeOffset() {
    if (getPreferenceValue(6) != 0) return 0;
    if (isBaseLatencyOn()) return 23 - pendingOutputCount.load(std::memory_order_relaxed);
    return 7;
}

// Activity is flagged only for an event the buffer took; false tells the caller that it was not
// stored.
bool OX_AudioMan::queueStamped(const OX_MidiEvent& event, int32_t stamp) {
    const bool stored = eventBuffers.append(event, stamp);
    if (stored) flagMidiActivity(displayValues.midiActivity);
    return stored;
}

// Routes one event to one of three ends: applied at once, dispatched down the chain, or queued.
// True means it was accepted, not that a module has already seen it.
bool OX_AudioMan::processMidiEvent(OX_MidiEvent* event, const int32_t* time) {
    if (!event) return false;
    // Whatever the event does, a resting block wakes up.
    wakeFromRest();
    const int32_t type = event->type;
    if (type < 0 || type > OXET_NoteExpression_Brightness) return false;
    // Parameter changes bypass the queue and take effect on the calling thread, with id as the
    // parameter and field1 as the value. They also skip the channel check below, since their id is
    // not a channel.
    if (type == OXET_ParameterChange) {
        if (activeParameterCore)
            activeParameterCore->setParameterValue(event->id, false, event->field1, globals ? globals->sampleRate : 0.0f);
        return true;
    }
    if (!isAcceptedType(type)) return false;
    // The note activity table and the modules index by channel and note:
    // anything outside them stops here.
    if (!eventInRange(*event)) {
        rejectedEvents.fetch_add(1, std::memory_order_relaxed);
        return false;
    }
    // With no chain member there is nobody to deliver to, so the event is shown as activity and
    // reported as accepted without taking up buffer space.
    if (!getNextMidiMember()) {
        flagMidiActivity(displayValues.midiActivity);
        return true;
    }
    // Only the render thread looks at the adapter's queue and the sub-block.
    if (isRenderThread() && eventBuffers.externalQueue) {
        // The adapter's queue delivers during the render: events inside the
        // current sub-block go down the chain now, later ones wait.
        const int32_t limit = getNumSamplesInNextRenderBlock();
        const int32_t offset = time ? *time : event->timestamp;
        if (offset < limit) {
            // dispatchMidiEvent takes a mutable event, so the chain works on a copy and the
            // caller's event stays unchanged.
            OX_MidiEvent copy(*event);
            dispatchMidiEvent(&copy, event->timestamp);
            flagMidiActivity(displayValues.midiActivity);
            return true;
        }
        // Rebased to the end of this sub-block: with a limit of 64, a timestamp of 100 is queued
        // as 36. When the limit is 0, the timestamp is kept in full.
        return queueStamped(*event, event->timestamp - limit);
    }
    // Any other thread, or no adapter queue: the event waits for the next
    // block, never dispatched on the calling thread.
    return queueStamped(*event, event->timestamp + getEventTimeOffset());
}

// Builds a full event from the bare fields. Note, note id, channel and controller start at neutral
// values, and only the types that carry them fill them in.
bool OX_AudioMan::queueEvent(int32_t type, int32_t id, int32_t time, float field1, float field2) {
    OX_MidiEvent event;
    event.type = type;
    event.id = id;
    event.field1 = field1;
    event.field2 = field2;
    event.timestamp = time;
    event.note = -1;
    event.noteId = -1;
    event.channel = -1;
    event.controller = 0;
    event.preciseValue = field2;
    switch (type) {
        case OXET_Note:
        case OXET_NoteOff:
        case OXET_Pressure:
            // Channel-wide pressure arrives with field1 = -1, which rounds to -1 and so keeps the
            // "no note" value.
            event.note = roundedNote(field1);
            event.channel = id;
            break;
        case OXET_Controller:
            event.controller = truncatedInt(field1);
            event.channel = id;
            break;
        case OXET_PitchBend:
        case OXET_ModWheel:
        case OXET_AllNotesOff:
        case OXET_Sustain:
        case OXET_ControlA:
        case OXET_ControlB:
            event.channel = id;
            break;
        default:
            break;
    }
    return processMidiEvent(&event, &time);
}

// Returns the number of bytes the message occupies, or 0 for null, for a leading data byte (no
// running status) and for system messages from 0xF0 up. The count says nothing about whether the
// event was accepted. The caller must supply all bytes the status calls for; the overload with a
// length checks that.
int32_t OX_AudioMan::processMidiBytes(const uint8_t* bytes, int32_t time) {
    if (!bytes) return 0;
    const uint8_t status = bytes[0];
    if (status < 0x80 || status >= 0xF0) return 0;
    const int32_t channel = status & 15;
    switch (status & 0xF0) {
        case 0x80:
            // A note-off is sent as a note with velocity 0, which dispatchMidiEvent counts as a
            // release; the release velocity in the third byte is not passed on.
            queueEvent(OXET_Note, channel, time, bytes[1], 0.0f);
            return 3;
        case 0x90:
            queueEvent(OXET_Note, channel, time, bytes[1], bytes[2]);
            return 3;
        case 0xA0:
            // Pressure is scaled to 0..1, so 127 becomes 1.0, whereas note velocity above is
            // passed on as the raw 0..127 value.
            queueEvent(OXET_Pressure, channel, time, bytes[1], bytes[2] / 127.0f);
            return 3;
        case 0xB0:
            processController(channel, bytes[1], bytes[2], time);
            return 3;
        case 0xC0:
            // The program change is made right here instead of being queued, and the host is told
            // only when setMidiProgram reports success.
            if (setMidiProgram(bytes[1], nullptr)) callHost(OX_HostCode::kProgramChanged, 0);
            return 2;
        case 0xD0:
            queueEvent(OXET_Pressure, channel, time, -1.0f, bytes[1] / 127.0f);
            return 2;
        default:  // 0xE0
            // The two 7-bit halves, low one first, form 0..16383 with the centre at 8192: bytes 0
            // and 64 give 0.0, 0 and 0 give -1.0, and 127 and 127 give 8191/8192, just under 1.
            queueEvent(OXET_PitchBend, channel, time, 0.0f,
                       static_cast<float>(((bytes[2] << 7) | bytes[1]) - 8192) / 8192.0f);
            return 3;
    }
}

int32_t OX_AudioMan::processMidiBytes(const uint8_t* bytes, int32_t length, int32_t time) {
    if (!bytes || length < 1) return 0;
    const uint8_t status = bytes[0];
    if (status < 0x80 || status >= 0xF0) return 0;
    const int32_t kind = status & 0xF0;
    // Program change and channel pressure have one data byte, the other channel messages two. A
    // truncated message is refused before its data bytes are read.
    const int32_t needed = kind == 0xC0 || kind == 0xD0 ? 2 : 3;
    if (length < needed) return 0;
    uint8_t message[3] = {status, bytes[1], needed == 3 ? bytes[2] : uint8_t{0}};
    return processMidiBytes(message, time);
}

bool OX_AudioMan::receiveEvent(OX_MidiEvent* event, int32_t time) { return processMidiEvent(event, &time); }

void OX_AudioMan::receiveEventFields(int32_t type, int32_t id, int32_t time, float field1, float field2) {
    queueEvent(type, id, time, field1, field2);
}

// Delivers one event at an offset inside the current sub-block, updating the note activity table
// before the chain runs, so modules that consult the table find this event already counted.
void OX_AudioMan::dispatchMidiEvent(OX_MidiEvent* event, int32_t offset) {
    if (!event) return;
    wakeFromRest();
    // The unsigned cast turns a negative offset into a huge number, so one comparison catches both
    // ends. Here and in the next check a bad offset moves the event to the start of the sub-block
    // instead of dropping it, which would leave a note hanging if it were a release.
    if (static_cast<uint32_t>(offset) > 1000000u) {
        OX_STD::print("timeStamp > 1000000");
        offset = 0;
    }
    if (offset >= getNumSamplesInNextRenderBlock()) {
        OX_STD::print("timeStamp >= getNumSamplesInNextRenderBlock()");
        offset = 0;
    }
    OX_NoteActivityTable* table = eventBuffers.noteActivityTable;
    if (table && (event->type == OXET_Note || event->type == OXET_NoteOff) && event->id >= 0 &&
        event->id < OX_NoteActivityTable::kChannels && isNoteInRange(event->field1)) {
        const int32_t note = roundedNote(event->field1);
        OX_NoteActivityRecord& record = table->channels[event->id];
        const bool noteOff = event->type == OXET_NoteOff || event->field2 == 0.0f;
        if (noteOff) {
            // A release counts only against an outstanding note-on, so a stray one cannot push
            // activeNotes below zero. After two note-ons and one release of the same note the
            // counts are 2 and 1, and one note is still active.
            if (record.noteOnCount[note] > record.noteOffCount[note]) {
                ++record.noteOffCount[note];
                record.noteOffSeen = 1;
                // allReleased is raised only by the release that ends the channel's last active
                // note, and not while hold is set.
                if (--record.activeNotes == 0 && !record.hold) record.allReleased = 1;
            }
        } else {
            ++record.noteOnCount[note];
            ++record.activeNotes;
            record.noteOnSeen = 1;
        }
    }
    OX_MidiEventChain* first = getNextMidiMember();
    if (!first) return;
    // The chain's head is offered the whole event first; if it declines by returning false, it
    // gets the plain fields instead.
    if (!first->processEvent(event, offset))
        first->processEventFields(event->type, event->id, offset, event->field1, event->field2);
}

OX_RESTING_PATH void OX_AudioMan::prepareBlockEvents() {
    // From here until the block ends, isRenderThread recognises this thread, which lets events
    // from the external queue be dispatched directly. Every call must be paired with
    // finishBlockEvents or carryOverEvents.
    renderThread.store(OX_BlockThread::word(), std::memory_order_relaxed);
    eventBuffers.swap();
    // Most blocks bring no event (every resting one).
    if (eventBuffers.blockCount() == 0) return;
    eventBuffers.sort();
    eventBuffers.removeDuplicateNotes();
}

void OX_AudioMan::finishBlockEvents() {
    OX_ASSERT_RENDER_THREAD(this);
    renderThread.store(std::thread::id(), std::memory_order_relaxed);
}

// Sends the buffered events of the half-open range [start, end) and then lets the external queue
// deliver its own. Successive calls should cover adjoining ranges, or an event is skipped or sent
// twice.
OX_RESTING_PATH void OX_AudioMan::dispatchEventsInRange(int32_t start, int32_t end) {
    OX_ASSERT_RENDER_THREAD(this);
    for (OX_MidiEvent* e = eventBuffers.begin(); e < eventBuffers.end() && getNextMidiMember(); ++e) {
        if (e->timestamp < start || e->timestamp >= end) continue;
        OX_MidiEvent copy(*e);
        // Offsets are relative to the sub-block: with start at 64, an event stamped 70 is
        // delivered at 6.
        dispatchMidiEvent(&copy, e->timestamp - start);
    }
    if (eventBuffers.externalQueue) eventBuffers.externalQueue->deliverEvents(start, end);
}

void OX_AudioMan::deferExternalEvents() {
    OX_ASSERT_RENDER_THREAD(this);
    if (!eventBuffers.externalQueue) return;
    // A sub-block length of zero makes processMidiEvent queue whatever the external queue now
    // delivers, because no offset from 0 upward is below the limit.
    if (globals) globals->chunksInStep = 0;
    eventBuffers.externalQueue->deliverEvents(0, 0);
}

// Ends a block early at sample "from": buffered events at or after it are queued again, counted
// from that point, so with from = 128 a timestamp of 150 becomes 22. Earlier events are not queued
// again.
OX_RESTING_PATH void OX_AudioMan::carryOverEvents(int32_t from) {
    OX_ASSERT_RENDER_THREAD(this);
    for (OX_MidiEvent* e = eventBuffers.begin(); e < eventBuffers.end(); ++e)
        if (e->timestamp >= from) queueStamped(*e, e->timestamp - from);
    // Must precede deliverEvents, so that the external events are queued too instead of being sent
    // into a block that renders no further.
    if (globals) globals->chunksInStep = 0;
    if (eventBuffers.externalQueue) eventBuffers.externalQueue->deliverEvents(from, 0);
    // Ends the block as finishBlockEvents does (checked once, above).
    renderThread.store(std::thread::id(), std::memory_order_relaxed);
}
