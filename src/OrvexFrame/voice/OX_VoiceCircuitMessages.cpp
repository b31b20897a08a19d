// The voice circuit outside the note path: its messages, its reset when the
// engine's state is ready, the voice-activity announcements, its modulation
// source names, the controller reset and the note-end bookkeeping.
#include <algorithm>
#include <cstdio>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/voice/OX_VoiceCircuit.h"
#include "OrvexFrame/voice/note_scheduler.h"

namespace {

struct SourceName {
    const char* text;
    int32_t descriptor;
};

constexpr SourceName kSourceNames[8] = {
    {"Gate", 0x410002},      {"Velocity", 0x30000}, {"Pressure", 0x40006}, {"KeyFollow", 0x20005},
    {"KeyFollow2", 0x5},     {"Alternate", 0x1},    {"Random", 0xA0002},   {"StackVoice", 0x1},
};

// The last patch revision whose fine tune was stored at half its value.
constexpr int32_t kLastHalfFineTuneRevision = 2405;

}  // namespace

intptr_t OX_VoiceCircuit::receive(OX_Object* sender, int32_t message, int32_t argument, void* payload) {
    const intptr_t result = OX_CircuitObject::receive(sender, message, argument, payload);
    if (sender == this) return result;
    switch (message) {
        case kMsgVoiceActivityOff:
            voiceActivityFromPeer = 0;
            break;
        case kMsgVoiceActivityOn:
            voiceActivityFromPeer = 1;
            break;
        case kMsgReset:
            clearControllerState();
            break;
        case kMsgPatchRead: {
            if (argument <= 0) break;
            OX_VoiceParameters* p = getVoiceParameters();
            if (!p) break;
            if (argument <= kLastHalfFineTuneRevision && engine) {
                const ParamInfo* info = engine->findParameter(objectId, "FTun");
                if (info && !(info->flags & ParamInfo::kFlagLocked))
                    setOwnParameter(baseParameterCount + kFineTune, false, 2.0f * p->fineTuneCents);
            }
            // A stack wider than the voice limit gets more voices.
            const int32_t top = voiceCountFromTable ? 7 : 2;
            const int32_t stack = std::clamp(p->voicing, 1, 8);
            auto limitOf = [&](int32_t voices) {
                static const int32_t kTable[8] = {2, 3, 4, 5, 6, 8, 12, 16};
                if (voiceCountFromTable) return kTable[std::clamp(voices, 0, 7)];
                return maxVoices >> (2 - std::clamp(voices, 0, 2));
            };
            const int32_t budget = std::min(maxVoices, std::max(2, limitOf(p->voices)));
            const int32_t wanted = std::min(stack, budget);
            int32_t voices = std::clamp(p->voices, 0, top);
            bool raised = false;
            while (limitOf(voices) < wanted && voices < top) {
                ++voices;
                raised = true;
            }
            if (raised) {
                p->voices = voices;
                setOwnParameter(baseParameterCount + kVoices, false, static_cast<float>(voices));
            }
            break;
        }
        default:
            break;
    }
    return result;
}

void OX_VoiceCircuit::stateReady() { resetVoices(true); }

void OX_VoiceCircuit::resetVoices(bool asNew) {
    OX_VoiceParameters* p = getVoiceParameters();
    if (!p || !stateBlock || !voiceDataArray) return;
    // 1.
    for (int32_t c = 0; c < kMidiChannels; ++c)
        for (int32_t k = 0; k < 128; ++k) {
            while (sustainedKeys[c][k] > 0) {
                releaseHeldNote(static_cast<float>(k), c);
                --sustainedKeys[c][k];
            }
            keysDown[c][k] = 0;
        }
    // 2. A reset from the preset fade keeps the voices sounding; the engine
    // does not report that kind of reset yet, so every reset is a full one.

    // 3.
    clearControllerState();
    noteScheduler->reset();
    p->mpePitchBendRange = 2.0f;
    stateBlock->alternate = 1.0f;
    for (int32_t v = 0; v < kMaxVoices; ++v) {
        voiceData& d = voiceDataArray[v];
        // After an engine reset each voice is as a new engine has it: what
        // an earlier note left (its key, pitch, glide, controller values,
        // the values of its sources) does not reach the voices' modules.
        if (asNew) startVoiceRecord(d, v);
        d.playing = 0;
        d.current().velocity = 0;
        d.chunksTillNextEvent = voiceData::kAfterReset;
        d.triggered = 0;
        d.index = v;
        d.age = 0;
        d.state = voiceData::idle;
        d.legatoHold = 0;
        d.deferredRelease = 0;
        d.deferredReleaseChunks = 0;
    }
    noteHistoryHead = 0;
    std::memset(noteHistory, 0, sizeof noteHistory);
    p->externalValue = externalValue ? *externalValue : nullptr;
    p->externalValueCount = externalValue && *externalValue ? externalValueCount : 0;
    // The current voice renders even while silent, so it carries on what its
    // modules hold: a reset starts from voice 0, as a new engine does, and a
    // reset engine plays as a new one whatever it played before.
    if (OX_Globals* globals = asNew && engine ? engine->getGlobals() : nullptr) globals->currentVoice = 0;
    // The glide origin too: the first note after a reset (a preset or a
    // state loaded, a program change, the host's reset) glides from where a
    // new engine's first note glides from, not from the last note played.
    if (asNew)
        for (int32_t c = 0; c < kMidiChannels; ++c) {
            channelLastVoice[c] = 0;
            channelGlidePitch[c] = 60.0f;
            channelGlidePitch2[c] = 60.0f;
        }
    send(0, kMsgVoicesReset, 0, nullptr);
    stateBlock->voiceActivityReported = 0;
    if (p->modWheelSource == 0) {
        const int32_t source = findModSourceIndex("ModWheel");
        p->modWheelSource = source != 0 ? source : 1;
    }
}

void OX_VoiceCircuit::clearControllerState() {
    for (int32_t c = 0; c < kMidiChannels; ++c) {
        std::memset(channelKeyPressure[c], 0, sizeof channelKeyPressure[c]);
        sustainOn[c] = false;
        channelModWheel[c] = channelPitchWheel[c] = channelControlA[c] = channelControlB[c] = 0.0f;
    }
    for (int32_t v = 0; v < kMaxVoices; ++v) voiceControlA[v] = voiceControlB[v] = voiceControlC[v] = voiceControlD[v] = 0.0f;
    const OX_VoiceParameters* p = getVoiceParameters();
    if (!p) return;
    auto clearSources = [p](OX_Globals* globals) {
        if (!globals) return;
        for (int32_t k = 0; k < 4; ++k) {
            const int32_t source = p->modWheelSource + k;
            if (source >= 0 && source < 128) globals->modSourceValues[source] = 0.0f;
        }
        const int32_t pressure = p->firstVoiceOutput + 2;
        if (pressure >= 0 && pressure < 128) globals->modSourceValues[pressure] = 0.0f;
    };
    clearSources(engine ? engine->getGlobals() : nullptr);
    for (VoiceAsyncData& job : asyncData) clearSources(&job.context);
}

void OX_VoiceCircuit::reportVoiceActivity(bool on) {
    if (voiceActivityFromPeer || !stateBlock || !voiceDataArray) return;
    if (on) {
        if (stateBlock->voiceActivityReported == 0) {
            send(0, kMsgVoiceActivityOn, 0, nullptr);
            stateBlock->voiceActivityReported = 1;
        }
        return;
    }
    for (int32_t v = 0; v < maxVoices; ++v)
        if (voiceDataArray[v].playing != 0 && voiceDataArray[v].current().velocity != 0) return;
    if (stateBlock->voiceActivityReported == 1) {
        send(0, kMsgVoiceActivityOff, 0, nullptr);
        stateBlock->voiceActivityReported = 0;
    }
}

void OX_VoiceCircuit::receiveGateFields(int32_t* voice, int32_t* gateType, float*, float*, OX_Globals*) {
    const OX_VoiceParameters* p = getVoiceParameters();
    if (!voice || !gateType || !p) return;
    if (!duoMode && p->voiceMode == kArpeggiator) return;
    const uint32_t bit = 1u << (static_cast<uint32_t>(*voice) & 31u);
    if (*gateType == OX_GateEvent::kNoteOn || *gateType == OX_GateEvent::kNoteOnContinue) {
        reportVoiceActivity(true);
        gateChannelMask |= bit;
    } else {
        gateChannelMask &= ~bit;
        reportVoiceActivity(false);
    }
}

void OX_VoiceCircuit::getModSourceName(int32_t output, OX_ModSourceName* record) {
    if (!record) return;
    std::memset(record->name, 0, sizeof record->name);
    record->outputCount = 1;
    if (output >= 0 && output < 8) {
        if (output == 7 && reducedLayout) {
            std::snprintf(record->name, sizeof record->name, "Constant");
            record->flags = 0xA0000;
        } else {
            std::snprintf(record->name, sizeof record->name, "%s", kSourceNames[output].text);
            record->flags = kSourceNames[output].descriptor;
        }
        return;
    }
    // The whole object name and the number, cut to the 23 characters a
    // source name holds.
    char text[64];
    std::snprintf(text, sizeof text, "%s %d", name, static_cast<int>(output));
    size_t length = 0;
    while (length + 1 < sizeof record->name && text[length]) ++length;
    std::memcpy(record->name, text, length);
    record->name[length] = 0;
    record->flags = 0xA0000;
}

void OX_VoiceCircuit::printDataDiagnostics() {
    OX_CircuitObject::printDataDiagnostics();
    if (!voiceDataArray) return;
    for (int32_t v = 0; v < maxVoices; ++v) {
        const voiceData& d = voiceDataArray[v];
        std::printf("voice %d: state %d playing %d key %d channel %d age %u next %d\n", static_cast<int>(v),
                    static_cast<int>(d.state), static_cast<int>(d.playing), static_cast<int>(d.key),
                    static_cast<int>(d.channel), static_cast<unsigned>(d.age), static_cast<int>(d.chunksTillNextEvent));
    }
}

void OX_VoiceCircuit::updateNoteActivity() { noteCountOps.updateNoteActivity(engine); }

void OX_VoiceCircuit::logOnce(uint32_t bit, const char* text, int32_t a, int32_t b) {
    if (loggedOnce.fetch_or(bit, std::memory_order_relaxed) & bit) return;
    renderLog.post(text, a, b);
}

void OX_VoiceCircuit::sendGate(int32_t voice, int32_t type, float velocity, int32_t key, int32_t channel,
                               float pitch, int32_t noteId) {
    OX_Globals* globals = engine ? engine->getGlobals() : nullptr;
    if (!globals || !globals->gateChainHead) return;
    OX_GateEvent gate;
    gate.voice = voice;
    gate.gateType = type;
    gate.velocity = velocity;
    gate.key = key;
    gate.channel = channel;
    gate.noteId = noteId;
    gate.pitch = pitch;
    gate.spare = 0;
    globals->gateChainHead->processGate(&gate, globals);
}

// --- note-end bookkeeping --------------------------------------------------------------------

OX_MultiChannelMIDI_NoteCount::OX_MultiChannelMIDI_NoteCount() = default;

int32_t OX_MultiChannelMIDI_NoteCount::getVoiceCount(int32_t channel, int32_t key) {
    return noteOperator ? noteOperator->getVoiceCount(channel, key) : 0;
}

void OX_MultiChannelMIDI_NoteCount::noteEnded(int32_t channel, int32_t key) {
    if (noteOperator) noteOperator->noteEnded(channel, key);
}

void OX_MultiChannelMIDI_NoteCount::setup(iNoteCountOperator* newOperator, int32_t count) {
    noteOperator = newOperator;
    channelCount = std::clamp(count, 0, kMaxChannels);
    std::memset(&table, 0, sizeof table);
    for (int32_t c = 0; c < channelCount; ++c) table.channels[c].allReleased = 1;
}

namespace {

constexpr int32_t kKeysPerGroup = 8;

// Whether any of the eight counters from `counts` is non-zero.
inline bool anyOfEight(const uint16_t* counts) {
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(counts));
    return _mm_movemask_epi8(_mm_cmpeq_epi16(v, _mm_setzero_si128())) != 0xFFFF;
#else
    uint16_t any = 0;
    for (int32_t i = 0; i < kKeysPerGroup; ++i) any |= counts[i];
    return any != 0;
#endif
}

// Whether any of the 128 counters is non-zero.
inline bool anyOfKeys(const uint16_t* counts) {
#if defined(__SSE2__)
    __m128i any = _mm_setzero_si128();
    for (int32_t key = 0; key < 128; key += kKeysPerGroup)
        any = _mm_or_si128(any, _mm_loadu_si128(reinterpret_cast<const __m128i*>(counts + key)));
    return _mm_movemask_epi8(_mm_cmpeq_epi16(any, _mm_setzero_si128())) != 0xFFFF;
#else
    uint16_t any = 0;
    for (int32_t key = 0; key < 128; ++key) any |= counts[key];
    return any != 0;
#endif
}

}  // namespace

void OX_MultiChannelMIDI_NoteCount::reconcile(int32_t channel) {
    if (channel < 0 || channel >= channelCount) return;
    OX_NoteActivityRecord& record = table.channels[channel];
    if (!record.noteOffSeen || record.hold) return;
    // Every pass while a released key's voices sound runs this: the keys go
    // by eight at a time, and a group's keys are looked at one by one only
    // when one of them has a note-off counted. A group is read when the walk
    // reaches it, after the calls for the keys before it, as the walk key by
    // key reads each key.
    for (int32_t group = 0; group < 128; group += kKeysPerGroup) {
        if (!anyOfEight(record.noteOffCount + group)) continue;
        for (int32_t key = group; key < group + kKeysPerGroup; ++key) {
            if (record.noteOffCount[key] == 0) continue;
            const int32_t sounding = getVoiceCount(channel, key);
            while (record.noteOnCount[key] > sounding && record.noteOffCount[key] > 0) {
                --record.noteOnCount[key];
                --record.noteOffCount[key];
            }
            if (sounding == 0) noteEnded(channel, key);
        }
    }
    if (!anyOfKeys(record.noteOffCount)) record.noteOffSeen = 0;
    if (anyOfKeys(record.noteOnCount)) record.allReleased = 0;
    record.noteOnSeen = 0;
}

void OX_MultiChannelMIDI_NoteCount::reconcileAll() {
    // After every pass: most channels have nothing to reconcile.
    for (int32_t c = 0; c < channelCount; ++c) {
        const OX_NoteActivityRecord& record = table.channels[c];
        if (record.noteOffSeen && !record.hold) reconcile(c);
    }
}

int32_t VoiceCircuit_NoteCountOps::getVoiceCount(int32_t channel, int32_t key) {
    if (!owner) return 0;
    if (!groupedEndsA && !groupedEndsB) return owner->countVoicesOfKey(channel, key);
    // Grouped ends: nothing ends while any key is held (the count holds every
    // pending end back); then the ends go out as the last voices fall silent.
    OX_NoteActivityTable* table = noteCount.getTable();
    for (int32_t c = 0; c < noteCount.getChannelCount(); ++c)
        if (table->channels[c].activeNotes != 0) return INT32_MAX;
    return owner->countVoicesOfKey(-1, -1);
}

void VoiceCircuit_NoteCountOps::noteEnded(int32_t channel, int32_t key) {
    if (engine) engine->callHost(OX_VoiceCircuit::kHostNoteEnded, channel * 65536 + key);
}

void VoiceCircuit_NoteCountOps::updateNoteActivity(OX_EngineServices* engineManager) {
    if (engineManager && engineManager->getNoteActivityTable() == noteCount.getTable()) noteCount.reconcileAll();
}

void VoiceCircuit_NoteCountOps::setGroupedEnds(int32_t which, bool value) {
    if (which == 0) groupedEndsA = value ? 1 : 0;
    if (which == 1) groupedEndsB = value ? 1 : 0;
}
