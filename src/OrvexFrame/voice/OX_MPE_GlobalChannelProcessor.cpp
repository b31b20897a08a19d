/*
 * Rewrites channel events into per-note events or per-channel copies while "Status" is on, and
 * otherwise hands them along the chain. Setter threads leave only a pending status or reset in
 * atomics; applyPending takes these up on the render thread, from process, before each event, or
 * at once if the setter is already there. Both live events and the neutral events of a reset go
 * through convertMpeEvent, so they reach the later links in the same form.
 */
#include "OrvexFrame/voice/OX_MPE_GlobalChannelProcessor.h"

#include <atomic>
#include <cmath>

#include "OrvexFrame/engine/OX_EngineServices.h"

namespace {

const OX_String32* statusNames() {
    static const OX_String32 names[2] = {"Off", "On"};
    return names;
}

// A channel-wide event with neutral values.
OX_MidiEvent neutralEvent(int32_t type, int32_t channel) {
    OX_MidiEvent event;
    event.type = type;
    event.id = channel;
    event.channel = channel;
    event.timestamp = 0;
    event.noteId = -1;
    event.preciseValue = 0.0;
    // Pressure without a key is channel pressure.
    event.field1 = type == OXET_Pressure ? -1.0f : 0.0f;
    event.note = -1;
    return event;
}

}  // namespace

OX_MPE_GlobalChannelProcessor::OX_MPE_GlobalChannelProcessor(OX_EngineServices* owner, const char* text)
    : OX_AudioObject(owner, text) {
    setLayout(takesMidiEvents | perChannelInstances, 1, 1, 0, 0);
    statusInfo = ParamInfo("Status", "Status", ParamInfo::kInteger, kConvGeneric, 0.0f, 1.0f, 0.0f).withFlags(0x8080);
}

OX_MPE_GlobalChannelProcessor::~OX_MPE_GlobalChannelProcessor() = default;

const ParamInfo* OX_MPE_GlobalChannelProcessor::getParameterInfo(int32_t index) {
    return index == 0 ? &statusInfo : nullptr;
}

int32_t OX_MPE_GlobalChannelProcessor::getValueNames(int32_t index, const OX_String32** names) {
    if (names) *names = index == 0 ? statusNames() : nullptr;
    return index == 0 ? 2 : 0;
}

void* OX_MPE_GlobalChannelProcessor::getParameterPointer(int32_t index) {
    return index == 0 ? instanceState : nullptr;
}

int32_t OX_MPE_GlobalChannelProcessor::getStatus() const {
    if (!instanceState) return 0;
    // The parameter's memory may be written by another thread, hence the atomic read; relaxed is
    // enough because no other data is published through it.
    return std::atomic_ref<int32_t>(*static_cast<int32_t*>(instanceState)).load(std::memory_order_relaxed);
}

// Without an engine the caller counts as the render thread, so changes are applied at once.
bool OX_MPE_GlobalChannelProcessor::onRenderThread() const { return !engine || engine->isRenderThread(); }

void OX_MPE_GlobalChannelProcessor::parameterChanged(int32_t* index, float* value, float*) {
    if (!index || *index != 0 || !value) return;
    // Anything but exactly 0 or 1 is ignored, NaN included.
    if (*value != 0.0f && *value != 1.0f) return;
    // Only the latest switch is kept: on followed by off before the next applyPending arrives as a
    // single off.
    pendingStatus.store(*value == 1.0f ? 1 : 0, std::memory_order_release);
    if (onRenderThread()) applyPending();
}

void OX_MPE_GlobalChannelProcessor::stateReady() {
    pendingReset.store(true, std::memory_order_release);
    if (onRenderThread()) applyPending();
}

void OX_MPE_GlobalChannelProcessor::process(int32_t*, int32_t*, OX_ModuleEntry*, OX_Globals*) { applyPending(); }

OX_AudioObject::RestKind OX_MPE_GlobalChannelProcessor::restKind(OX_ModuleEntry*, OX_Globals*) {
    return pendingStatus.load(std::memory_order_acquire) < 0 && !pendingReset.load(std::memory_order_acquire) ? kStill
                                                                                                               : kAwake;
}

void OX_MPE_GlobalChannelProcessor::applyPending() {
    const int32_t status = pendingStatus.exchange(-1, std::memory_order_acq_rel);
    // Compared with the mode in force, so setting the same value again sends no reset and asks for
    // no update.
    if (status >= 0 && (status == 1) != (converting != 0)) {
        resetMemberChannels();
        converting = status == 1 ? 1 : 0;
        requestUpdate();
    }
    // The exchange stands first so that the request is used up even when MPE is off.
    if (pendingReset.exchange(false, std::memory_order_acq_rel) && converting) resetMemberChannels();
}

void OX_MPE_GlobalChannelProcessor::requestUpdate() { send(0, kMsgReset, 0, nullptr); }

void OX_MPE_GlobalChannelProcessor::passOn(OX_MidiEvent* event, int32_t time) {
    // When no link takes the whole event, its plain fields are offered instead; they carry the id
    // but no separate channel.
    if (!forwardEvent(event, time)) forwardEventFields(event->type, event->id, time, event->field1, event->field2);
}

bool OX_MPE_GlobalChannelProcessor::processEvent(OX_MidiEvent* event, int32_t time) {
    if (!event) return false;
    // Runs first so that the neutral values of a waiting switch go out ahead of this event.
    applyPending();
    // The range is followed even while "Status" is off, so it already holds when MPE is switched
    // on. The event itself still travels on.
    if (event->type == OXET_PitchBendRange && event->channel > 0 && std::isfinite(event->preciseValue)) {
        memberBendRange = static_cast<float>(event->preciseValue);
        log.postFloat("OX_MPE_GlobalChannelProcessor MPE Member Channel Pitchbend set to %f semitones",
                      memberBendRange);
    }
    if (getStatus() == 1) {
        // A "Status" that is already 1 without a pending switch takes effect here; marking it lets
        // a later switch to off be seen as a change.
        converting = 1;
        if (convertMpeEvent(event, time)) return true;
        if (event->channel > 0) {
            switch (event->type) {
                case OXET_Controller:
                case OXET_ModWheel:
                case OXET_Pressure:
                case OXET_Sustain:
                case OXET_ControlB: return true;
                default: break;
            }
        }
    }
    // Both calls are made before the results are combined, so an event used here still reaches the
    // later links.
    const bool used = receiveEvent(event, time);
    const bool usedLater = forwardEvent(event, time);
    return used || usedLater;
}

bool OX_MPE_GlobalChannelProcessor::convertMpeEvent(OX_MidiEvent* event, int32_t time) {
    const int32_t channel = event->channel;
    const int32_t type = event->type;
    if (channel >= 1 && channel <= kMemberChannels &&
        (type == OXET_PitchBend || type == OXET_Pressure || type == OXET_ControlA)) {
        OX_MidiEvent note(*event);
        note.note = -1;
        note.noteId = -1;
        if (type == OXET_PitchBend) {
            // The bend in key-follow units of 64 semitones.
            const float unit = memberBendRange * 0.015625f;
            note.type = OXET_NotePitchBend;
            // With the range at 48 the unit is 0.75, so a bend of 1.0 becomes 0.75 and 0.5 becomes
            // 0.375; 0.75 of 64 semitones is 48 again.
            note.preciseValue = static_cast<double>(unit) * event->preciseValue;
        } else {
            note.type = type == OXET_Pressure ? OXET_NotePressure : OXET_NoteControlA;
        }
        passOn(&note, time);
        return true;
    }
    // Pressure with a key belongs to one note and is not copied to the member channels.
    const bool channelWide = type == OXET_Controller || type == OXET_PitchBend || type == OXET_ModWheel ||
                             type == OXET_AllNotesOff || type == OXET_Sustain || type == OXET_ControlA ||
                             type == OXET_ControlB || (type == OXET_Pressure && event->note == -1);
    if (channel == 0 && channelWide) {
        for (int32_t member = 1; member <= kMemberChannels; ++member) {
            OX_MidiEvent copy(*event);
            copy.id = member;
            copy.channel = member;
            // The copies go straight to the later links without being converted again, so a global
            // bend stays a channel bend on each member channel.
            passOn(&copy, time);
        }
    }
    // False lets the caller send the original on for channel 0 as well.
    return false;
}

// Calls convertMpeEvent directly, which does not look at the mode, so a reset works the same for
// switching on and off. The first loop yields 6 x 15 = 90 channel-wide copies and the second 15 x
// 3 = 45 per-note events. Channel 0 itself gets nothing, since the answer that would send the
// original on is dropped.
void OX_MPE_GlobalChannelProcessor::resetMemberChannels() {
    static const int32_t kGlobal[] = {OXET_Pressure, OXET_ControlA, OXET_PitchBend,
                                      OXET_ControlB, OXET_Sustain,  OXET_ModWheel};
    for (int32_t type : kGlobal) {
        OX_MidiEvent event = neutralEvent(type, 0);
        convertMpeEvent(&event, 0);
    }
    static const int32_t kMember[] = {OXET_Pressure, OXET_ControlA, OXET_PitchBend};
    for (int32_t member = 1; member <= kMemberChannels; ++member)
        for (int32_t type : kMember) {
            OX_MidiEvent event = neutralEvent(type, member);
            convertMpeEvent(&event, 0);
        }
}
