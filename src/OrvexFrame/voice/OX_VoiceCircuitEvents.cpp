// The voice circuit's note events and voice settings: notes, wheels,
// pressure, sustain, all notes off and the held-note bookkeeping, and the
// changes of "Voices", "Voicing", "Mode" and "Prior", which the render
// applies at the start of its next pass.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/voice/OX_VoiceCircuit.h"
#include "OrvexFrame/voice/note_scheduler.h"

namespace {

// floor(value + 0.5) inside the key range, or -1 for anything else.
int32_t keyOf(float value) {
    // NaN and infinity leave here, since converting them to an integer is undefined. Callers treat
    // -1 as "no key".
    if (!std::isfinite(value)) return -1;
    const float rounded = std::floor(value + 0.5f);
    // The test is on the rounded value: 127.4 becomes 127 and passes, 127.5 becomes 128 and is
    // refused, and -0.5 still becomes key 0.
    if (rounded < 0.0f || rounded > 127.0f) return -1;
    return static_cast<int32_t>(rounded);
}

// One bit per problem that is reported once per circuit.
enum : uint32_t { kOnceBadChannel = 0x1, kOnceBadKey = 0x2, kOnceBadValue = 0x4 };

}  // namespace

// First half of a pair with receiveEventFields, which must come next to pick up the stored note
// id. Any other event, or a null one, wipes the three fields so that an old id can't attach itself
// to a later note.
bool OX_VoiceCircuit::receiveEvent(OX_MidiEvent* event, int32_t) {
    // The field entry that follows carries no note id: remember it here.
    if (event && (event->type == OXET_Note || event->type == OXET_NoteOff)) {
        stashedKey = keyOf(event->field1);
        stashedChannel = event->id;
        stashedNoteId = event->noteId;
    } else {
        stashedKey = stashedChannel = stashedNoteId = -1;
    }
    return false;
}

void OX_VoiceCircuit::receiveEventFields(int32_t type, int32_t id, int32_t time, float field1, float field2) {
    int32_t noteId = -1;
    // The id is used only if key and channel both match the stored ones. The test for stashedKey
    // >= 0 matters because an unusable field1 also gives -1 and would otherwise match an empty
    // stash.
    if ((type == OXET_Note || type == OXET_NoteOff) && stashedKey >= 0 && stashedKey == keyOf(field1) &&
        stashedChannel == id)
        noteId = stashedNoteId;
    // The stash serves one entry only, whether or not it matched.
    stashedKey = stashedChannel = stashedNoteId = -1;
    // A note off travels on as a note with velocity 0, so processEvent has a single path for both.
    if (type == OXET_NoteOff) {
        type = OXET_Note;
        field2 = 0.0f;
    }
    processEvent(type, id, time, field1, field2, noteId);
}

void OX_VoiceCircuit::relayEvent(int32_t type, int32_t channel, int32_t time, float value1, float value2) {
    processEvent(type, channel, time, value1, value2);
}

// Central entry for events, and it calls itself: all notes off, the pedal and the mono modes send
// their releases back through here as notes with velocity 0. A loop around such a call must
// therefore expect the voices, the history and the counts to change under it.
void OX_VoiceCircuit::processEvent(int32_t type, int32_t channel, int32_t time, float value1, float value2,
                                   int32_t noteId) {
    OX_VoiceParameters* p = getVoiceParameters();
    if (!p || !stateBlock) return;
    applyPendingVoiceSettings();
    // The tables below are indexed by channel and key: nothing outside them
    // gets further.
    if (channel < 0 || channel >= kMidiChannels) {
        logOnce(kOnceBadChannel, "ERROR: OX_VoiceCircuit dropped an event for channel %d", channel);
        return;
    }
    // A note with a non-finite value1 is let through here, because keyOf turns it into -1 and it
    // is then reported as a bad key.
    if (!std::isfinite(value2) || (!std::isfinite(value1) && type != OXET_Note)) {
        logOnce(kOnceBadValue, "ERROR: OX_VoiceCircuit dropped an event of type %d with a value that is not a number",
                type);
        return;
    }

    switch (type) {
        case OXET_Note: {
            const int32_t key = keyOf(value1);
            if (key < 0) {
                logOnce(kOnceBadKey, "ERROR: OX_VoiceCircuit dropped a note outside the key range on channel %d",
                        channel);
                return;
            }
            // Key 0 is dropped without a report, on and off alike, so this path never counts it as
            // held.
            if (key == 0) return;
            // The fraction is cut off, not rounded: 0.9 becomes velocity 0 and so acts as a
            // release, while 300 becomes 127.
            const int32_t velocity = std::clamp(static_cast<int32_t>(std::clamp(value2, 0.0f, 127.0f)), 0, 127);
            const float note = static_cast<float>(key);
            if (velocity > 0) {
                pushHeldNote(note, static_cast<float>(velocity), channel);
            } else {
                if (sustainOn[channel]) {
                    int32_t down = 0;
                    // The key being released is still in this sum, because releaseHeldNote has not
                    // run yet. A sum above 1 therefore means that another press remains.
                    for (int32_t k = 0; k < 128; ++k) down += keysDown[channel][k];
                    const bool monoLine = p->voiceMode == kMono || p->voiceMode == kLegato;
                    // With the pedal down a release is normally put off. In mono and legato it
                    // goes through at once while another press is counted, so the line can move
                    // on.
                    if (!(monoLine && down > 1)) {
                        // This is a count, not a flag: a key struck three times under the pedal
                        // needs three releases later. The early return leaves keysDown and the
                        // history untouched, so the key still counts as held.
                        if (sustainedKeys[channel][key] < INT16_MAX) ++sustainedKeys[channel][key];
                        return;
                    }
                }
                releaseHeldNote(note, channel);
            }
            // Runs after either change of the counts and before the voices are told.
            publishPressedKeys();
            if (isPolyMode() || isMonoMode()) {
                noteOnOff(channel, time, note, static_cast<float>(velocity), noteId);
            } else {
                renderLog.post("neither mono nor poly %d", p->voiceMode);
                noteScheduler->putEvent(key, velocity, time, -1, -1, -1);
            }
            // A new mono or legato note ends the notes that only the pedal was holding. Example:
            // 60 is let go under the pedal and stays counted, then 64 is struck. The sum is now 2,
            // so the release of 60 passes the pedal test above instead of being put off again.
            if (velocity > 0 && (p->voiceMode == kMono || p->voiceMode == kLegato) && sustainOn[channel]) {
                for (int32_t k = 0; k < 128; ++k) {
                    const int32_t held = sustainedKeys[channel][k];
                    for (int32_t i = 0; i < held; ++i) processEvent(OXET_Note, channel, time, static_cast<float>(k), 0.0f);
                    sustainedKeys[channel][k] = 0;
                }
            }
            compactNoteHistory();
            break;
        }
        case OXET_PitchBend:
            channelPitchWheel[channel] = value2;
            pitchWheelMeter = value2 * 100.0f;
            break;
        case OXET_ModWheel:
            channelModWheel[channel] = value2;
            modWheelMeter = value2 * 100.0f;
            break;
        case OXET_Pressure: {
            stateBlock->channelPressure = value2;
            // A negative value1 means the whole channel: all 128 keys get the value. Otherwise
            // value1 is a key, cut down rather than rounded, so 60.9 addresses key 60.
            if (value1 < 0.0f) {
                for (int32_t k = 0; k < 128; ++k) {
                    stateBlock->keyPressure[k] = value2;
                    channelKeyPressure[channel][k] = value2;
                }
            } else {
                const int32_t k = std::isfinite(value1) ? static_cast<int32_t>(std::clamp(value1, 0.0f, 127.0f)) : 0;
                // keyPressure is shared by all channels, so the last writer wins;
                // channelKeyPressure keeps the channels apart.
                stateBlock->keyPressure[k] = value2;
                channelKeyPressure[channel][k] = value2;
            }
            break;
        }
        case OXET_AllNotesOff: {
            // 1. The notes of the voices on the channel.
            for (int32_t v = 0; v < maxVoices; ++v) {
                voiceData& d = voiceDataArray[v];
                if (d.current().channel != channel) continue;
                // Evaluated anew at each call, because the releases sent below can change the
                // voice record that d refers to.
                auto gated = [&d] { return d.triggered != 0 && d.current().velocity > 0 && d.playing == 1; };
                if (gated()) {
                    // Both keys are copied before the first release, which may rewrite the record.
                    // The second release is sent only for a different key, so one press isn't
                    // released twice.
                    const int32_t key = d.key;
                    const int32_t key2 = d.key2;
                    processEvent(OXET_Note, channel, time, static_cast<float>(key), 0.0f);
                    if (key2 != key) processEvent(OXET_Note, channel, time, static_cast<float>(key2), 0.0f);
                }
                // Catches a voice whose note on is still scheduled, and one that the releases by
                // key left gated. These are released by the pitch in the current entry instead.
                if (d.state == voiceData::scheduleNoteOn || gated()) {
                    const float pitch = d.current().pitch;
                    const float pitch2 = d.current().pitch2;
                    processEvent(OXET_Note, channel, time, pitch, 0.0f);
                    if (pitch2 != pitch) processEvent(OXET_Note, channel, time, pitch2, 0.0f);
                }
            }
            // 2. The held history entries; taken first, as the releases
            // rearrange the history.
            float held[kHistorySize];
            int32_t heldCount = 0;
            for (const NoteHistoryEntry& e : noteHistory)
                if (e.channel == channel && e.velocity > 0.0f) held[heldCount++] = e.note;
            for (int32_t i = 0; i < heldCount; ++i) processEvent(OXET_Note, channel, time, held[i], 0.0f);
            // 3. The scheduler's held keys, after a sustain-off.
            uint8_t counts[128];
            // The counts are copied before the pedal goes up, since the releases that follow may
            // alter the scheduler's own table.
            std::memcpy(counts, noteScheduler->keyOnCount, sizeof counts);
            // With the pedal down, releases from steps 1 and 2 may only have been added to
            // sustainedKeys. This sends them, and it keeps the releases below from being put off
            // as well.
            processEvent(OXET_Sustain, channel, time, 0.0f, 0.0f);
            for (int32_t k = 0; k < 127; ++k)
                for (int32_t i = 0; i < counts[k]; ++i)
                    processEvent(OXET_Note, channel, time, static_cast<float>(k), 0.0f);
            // 4.
            stateBlock->sustainState = 0;
            std::memset(stateBlock->heldKeyCount, 0, sizeof stateBlock->heldKeyCount);
            std::memset(keysDown, 0, sizeof keysDown);
            publishPressedKeys();
            break;
        }
        case OXET_Sustain: {
            // The pedal is down from 64 upwards; 63.9 counts as up.
            const bool on = value2 >= 64.0f;
            noteScheduler->setPedal(on);
            stateBlock->sustainState = on ? 1 : 0;
            if (on) {
                sustainOn[channel] = true;
            } else {
                // The flag must fall before the releases are sent. Were it still set, processEvent
                // would put them straight back into sustainedKeys.
                sustainOn[channel] = false;
                sendNoteOffsOfSustained(channel, time);
            }
            break;
        }
        case OXET_ControlA:
            channelControlA[channel] = value2;
            break;
        case OXET_ControlB:
            channelControlB[channel] = value2;
            break;
        case OXET_NoteExpression_Tuning:
            renderLog.post("OX_VoiceCircuit::processEvent OXET_NoteExpression_Tuning %X",
                           static_cast<int32_t>(reinterpret_cast<uintptr_t>(getNextMidiMember())));
            break;
        case OXET_PitchBendRange:
            // The range is taken from channel 0 alone; on other channels the event has no effect.
            if (channel == 0) {
                p->mpePitchBendRange = value1;
                renderLog.postFloat("Voice Circuit sets MPE Pitchbend to %f semitones", value1);
            }
            break;
        default:
            break;
    }
}

void OX_VoiceCircuit::sendNoteOffsOfSustained(int32_t channel, int32_t time) {
    for (int32_t k = 0; k < 128; ++k) {
        const int32_t held = sustainedKeys[channel][k];
        // Cleared before sending, so that nested calls find the key already settled.
        sustainedKeys[channel][k] = 0;
        for (int32_t i = 0; i < held; ++i) processEvent(OXET_Note, channel, time, static_cast<float>(k), 0.0f);
    }
}

// --- held notes ------------------------------------------------------------------------------

void OX_VoiceCircuit::pushHeldNote(float note, float velocity, int32_t channel) {
    if (!stateBlock || channel < 0 || channel >= kMidiChannels) return;
    // The history is a ring with the newest entry at the head. The mask works as a wrap only while
    // kHistorySize is a power of two. A new entry overwrites whatever is in its slot.
    noteHistoryHead = (noteHistoryHead + 1) & (kHistorySize - 1);
    noteHistory[noteHistoryHead] = {channel, note, velocity};
    const int32_t key = keyOf(note);
    if (key < 0) return;
    // heldKeyCount adds up the presses of a key over all channels, keysDown keeps them per
    // channel. Both stop at their limit instead of wrapping to a value that reads as released.
    if (stateBlock->heldKeyCount[key] < 255) ++stateBlock->heldKeyCount[key];
    if (keysDown[channel][key] < INT16_MAX) ++keysDown[channel][key];
}

// Takes one press off the counts and, once the channel has no press of the key left, silences the
// newest live history entry for it. Entries are not removed: velocity 0 marks one as released.
void OX_VoiceCircuit::releaseHeldNote(float note, int32_t channel) {
    if (!stateBlock || channel < 0 || channel >= kMidiChannels) return;
    const int32_t key = keyOf(note);
    if (key < 0) return;
    if (keysDown[channel][key] > 0) --keysDown[channel][key];
    // Walks backwards from the head, so the newest matching entry is found first.
    for (int32_t i = 0, at = noteHistoryHead; i < kHistorySize; ++i, at = (at - 1) & (kHistorySize - 1)) {
        NoteHistoryEntry& e = noteHistory[at];
        if (e.note == note && e.channel == channel && e.velocity > 0.0f) {
            if (keysDown[channel][key] == 0) e.velocity = 0.0f;
            break;
        }
    }
    if (stateBlock->heldKeyCount[key] > 0) --stateBlock->heldKeyCount[key];
}

// Releases a given history entry directly, without a search, and takes its one press off both
// counts. The checks against 0 keep a repeated call from wrapping them.
void OX_VoiceCircuit::clearHeldNoteEntry(NoteHistoryEntry* entry) {
    if (!entry || !stateBlock) return;
    entry->velocity = 0.0f;
    const int32_t key = keyOf(entry->note);
    if (key < 0) return;
    if (stateBlock->heldKeyCount[key] > 0) --stateBlock->heldKeyCount[key];
    if (entry->channel >= 0 && entry->channel < kMidiChannels && keysDown[entry->channel][key] > 0)
        --keysDown[entry->channel][key];
}

void OX_VoiceCircuit::publishPressedKeys() {
    if (!stateBlock) return;
    // One bit per key in four words: key 60 is bit 28 of word 1.
    uint32_t bits[4] = {0, 0, 0, 0};
    for (int32_t k = 0; k < 128; ++k)
        if (stateBlock->heldKeyCount[k] != 0) bits[k >> 5] |= 1u << (k & 31);
    // The editor reads the published copy; the parameter block's field is
    // never written, so no reader races this block.
    pressedKeys.publish(bits, sizeof bits);
}

// Closes a gap near the head by moving one live entry forward; at most one entry moves per call.
// If the head is released and any live entry exists, the newest live one lands at the head.
// Velocities 0, 90, 80 from the head back become 90, 0, 80.
void OX_VoiceCircuit::compactNoteHistory() {
    int32_t target = noteHistoryHead;
    int32_t source = noteHistoryHead;
    for (int32_t step = 0; step < kHistorySize; ++step) {
        NoteHistoryEntry& t = noteHistory[target];
        NoteHistoryEntry& s = noteHistory[source];
        if (t.velocity <= 0.0f && s.velocity > 0.0f) {
            t = s;
            s.velocity = 0.0f;
            return;
        }
        // The target waits at the first released entry while the source goes on to look for a live
        // one behind it.
        if (t.velocity > 0.0f) target = (target - 1) & (kHistorySize - 1);
        source = (source - 1) & (kHistorySize - 1);
    }
}

// --- voice settings ----------------------------------------------------------------------------

void OX_VoiceCircuit::parameterChanged(int32_t* index, float* value, float* context) {
    if (!index) return;
    const int32_t n = *index;
    if (n < baseParameterCount) {
        OX_CircuitObject::parameterChanged(index, value, context);
        return;
    }
    const int32_t k = n - baseParameterCount;
    if (k >= ownParameterCount) {
        // Indices past this circuit's own block are passed on as if that block did not exist: with
        // 4 base and 10 own parameters, 15 goes on as 5. A local copy is used so the caller's
        // index stays as it was.
        int32_t local = n - ownParameterCount;
        OX_CircuitObject::parameterChanged(&local, value, context);
        return;
    }
    OX_VoiceParameters* p = getVoiceParameters();
    switch (k) {
        case kVoices:
        case kVoicing:
        case kMode:
        case kPriority:
            // They rewrite voice records and send gates: the render does that
            // at the start of its next pass.
            voiceSettingsPending.store(true, std::memory_order_release);
            break;
        case kInternalVelocity:
            // Queued as an ordinary note on channel 0, so a velocity of 0 arrives as a release.
            if (engine && p)
                engine->queueEvent(OXET_Note, 0, 0, static_cast<float>(p->internalNote),
                                   static_cast<float>(p->internalVelocity));
            break;
        case kInternalModWheel:
            // The setting is in hundredths, the event in units: 50 is sent as 0.5. The meters in
            // processEvent multiply by 100 again.
            if (engine) engine->queueEvent(OXET_ModWheel, 0, 0, 1.0f, internalModWheel / 100.0f);
            break;
        case kInternalPitchWheel:
            if (engine) engine->queueEvent(OXET_PitchBend, 0, 0, 0.0f, internalPitchWheel / 100.0f);
            break;
        default:
            break;
    }
}

void OX_VoiceCircuit::applyVoiceSettings() {
    OX_VoiceParameters* p = getVoiceParameters();
    if (!p || !voiceDataArray) return;
    const int32_t voices = std::clamp(p->voices, 0, voiceCountFromTable ? 7 : 2);
    // The lower limit of 1 is needed by the remainder taken with voicing in step 6.
    const int32_t voicing = std::clamp(p->voicing, 1, 8);
    const int32_t selection = p->modeSelection;
    const int32_t priority = std::clamp(p->notePriority, 0, 2);
    // Nothing below may run without a real change, since it releases the sounding voices and
    // resets the scheduler. Three of the values are compared after clamping, so a move between two
    // out-of-range values on the same side counts as no change.
    if (voices == lastVoices && voicing == lastVoicing && selection == lastMode && priority == lastPriority) return;

    // 1.
    lastVoices = voices;
    lastVoicing = voicing;
    lastMode = selection;
    lastPriority = priority;

    // 2.
    if (customModeNames) {
        // A selection outside the list, or a name that matches none of the known ones, leaves
        // voiceMode as it was.
        if (selection >= 0 && selection < customModeCount) {
            static const struct {
                const char* text;
                int32_t mode;
            } kNamed[] = {{"Poly", kPoly},  {"poly", kPoly},        {"mono", kMono},       {"legato", kLegato},
                          {"arpeggiator", kArpeggiator}, {"duo", kDuo}, {"unison", kUnison}, {"poly2", kPoly2}};
            for (const auto& named : kNamed)
                if (std::strncmp(customModeNames[selection], named.text, sizeof(OX_String32)) == 0) {
                    p->voiceMode = named.mode;
                    break;
                }
        }
    } else {
        // Without names the selection is itself the mode number, limited to 0 to 6, except that 3
        // selects duo when duoMode is set.
        p->voiceMode = selection == 3 && duoMode ? kDuo : std::clamp(selection, 0, 6);
    }

    // 3.
    appliedVoices = voices;
    appliedVoicing = voicing;
    appliedPriority = priority;

    // 4.
    const int32_t clusters = getActiveVoiceClusters();
    // Two numbers share one argument: maxVoices in the upper 16 bits, the cluster count in the
    // lower. 32 voices and 8 clusters give 0x200008.
    if (engine) engine->callHost(kHostVoiceSettings, (maxVoices << 16) | clusters);

    // 5.
    switch (p->voiceMode) {
        case kPoly:
        case kMono:
        case kLegato:
        case kDuo:
        case kPoly2:
            activeClusterCount = clusters;
            break;
        case kArpeggiator:
            // Anything outside 1 to 24 becomes 24, so both 0 and 32 ask for 24 voices.
            if (duoMode) noteScheduler->setVoiceLimit(maxVoices >= 1 && maxVoices <= 24 ? maxVoices : 24, 1);
            break;
        default:
            break;
    }
    noteScheduler->reset();

    // 6.
    for (int32_t v = 0; v < maxVoices; ++v) {
        voiceData& d = voiceDataArray[v];
        d.triggered = 0;
        // Numbers the voices within their groups: with a voicing of 4, voices 0 to 7 get 0, 1, 2,
        // 3, 0, 1, 2, 3.
        d.ordinal = v % voicing;
        d.legatoHold = 0;
        // Only a voice with playing at 1 is faded and sent a fast release; the others just have
        // their fields reset.
        if (d.playing == 1) {
            d.playing = 2;
            d.fadeStep = 1.0f / 127.0f;
            d.fadeLength = 31;
            sendGate(v, OX_GateEvent::kFastRelease, 0.0f, d.key, d.channel, 0.0f, d.noteId);
        }
    }

    // 7.
    std::memset(stateBlock->heldKeyCount, 0, sizeof stateBlock->heldKeyCount);
    // The voices keep their renumbered places: not a reset to a new engine.
    resetVoices(false);
}
