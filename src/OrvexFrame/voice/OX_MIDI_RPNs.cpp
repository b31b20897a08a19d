/*
 * Collects the two halves of a parameter number and of its value from controller events, one
 * channel at a time, and announces a pitch-bend range as soon as either value half arrives.
 * receiveEvent stores the halves, checkChannel drops them when another channel takes over, and
 * sendPitchBendRange builds the outgoing event from what is stored. The selection has to come
 * before data entry, which is judged by the selection held at that moment.
 */
#include "OrvexFrame/voice/OX_MIDI_RPNs.h"

#include <cmath>

OX_MIDI_RPNs::OX_MIDI_RPNs(OX_EngineServices* owner, const char* text) : OX_AudioObject(owner, text) {
    setLayout(takesMidiEvents | perChannelInstances, 0, 1, 0, 0);
}

OX_MIDI_RPNs::~OX_MIDI_RPNs() = default;

void OX_MIDI_RPNs::checkChannel(int32_t channel) {
    if (channel == rpnChannel) return;
    if (rpnMsb != kNull && rpnLsb != kNull)
        log.post("Warning: MIDI RPN sequence started on channel %d but wasn't yet finished on channel %d", channel,
                 rpnChannel);
    rpnLsb = rpnMsb = valueLsb = valueMsb = kUnset;
    rpnChannel = channel;
}

bool OX_MIDI_RPNs::receiveEvent(OX_MidiEvent* event, int32_t) {
    if (!event || event->type != OXET_Controller) return false;
    const int32_t controller = event->controller;
    if (controller != kRpnMsb && controller != kRpnLsb && controller != kDataMsb && controller != kDataLsb)
        return false;
    // The controller value 0..1 back to 0..127; anything else is no controller value.
    const double scaled = std::floor(event->preciseValue * 127.0 + 0.5);
    // Written as a negation so that NaN, which fails both comparisons, is turned away before the
    // integer cast.
    if (!(scaled >= 0.0 && scaled <= 127.0)) return false;
    const int32_t v = static_cast<int32_t>(scaled);
    switch (controller) {
        case kRpnMsb:
            checkChannel(event->channel);
            rpnMsb = v;
            log.post("RPN_MSB %d", v);
            break;
        case kRpnLsb:
            checkChannel(event->channel);
            rpnLsb = v;
            log.post("RPN_LSB %d", v);
            break;
        default:
            // Tested before checkChannel, so data entry with nothing selected leaves the followed
            // channel as it is.
            if (rpnMsb == kNull && rpnLsb == kNull) break;
            checkChannel(event->channel);
            if (controller == kDataMsb) {
                valueMsb = v;
                log.post("Value_MSB %d", v);
            } else {
                valueLsb = v;
                log.post("Value_LSB %d", v);
            }
            sendPitchBendRange();
            break;
    }
    return false;
}

void OX_MIDI_RPNs::sendPitchBendRange() {
    // A half still at kUnset cannot make this sum 0: MSB 0 with LSB -1 gives -1.
    if (rpnMsb * 128 + rpnLsb != 0) return;
    double range = 0.0;
    // The LSB counts in hundredths: value MSB 12 alone sends 12.0, and a following LSB of 50 sends
    // 12.5.
    if (valueMsb != kUnset)
        range = valueMsb + (valueLsb != kUnset ? valueLsb * 0.01 : 0.0);
    else if (valueLsb != kUnset)
        range = valueLsb * 0.01;
    else
        return;
    OX_MidiEvent event;
    event.type = OXET_PitchBendRange;
    event.id = rpnChannel;
    event.channel = rpnChannel;
    event.field1 = static_cast<float>(range);
    event.field2 = 0.0f;
    event.preciseValue = range;
    event.note = -1;
    event.noteId = -1;
    log.postFloat("OX_MIDI_RPNs sends Pitch Bend Range %f on channel %d", range, rpnChannel);
    if (!forwardEvent(&event, 0)) forwardEventFields(OXET_PitchBendRange, rpnChannel, 0, event.field1, 0.0f);
}
