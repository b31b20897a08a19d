// The voice circuit's render pass and its renderers. The pass first handles
// every voice's note event of the span in a fixed voice order on the audio
// thread (starting and ending notes, rendering a voice up to its event),
// then renders what is left of each voice: on the audio thread, on the
// renderer workers (one per core; the audio thread takes jobs too) or as
// host thread-pool jobs. Every voice renders
// into its own render globals and buffer slice, and the pass adds the
// voices into the circuit's output in the voice order once all are done, so
// the output does not depend on where, or in which order, the voices ran.
#include <algorithm>
#include <bit>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif
#include <pthread.h>
#include <sched.h>

#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/engine/OX_DenormalFlushing.h"
#include "OrvexFrame/dsp/OX_CpuFeatures.h"
#include "OrvexFrame/dsp/OX_Vec4.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_HotPath.h"
#include "OrvexFrame/voice/OX_FastRandom.h"
#include "OrvexFrame/voice/OX_VoiceCircuit.h"

namespace {

enum : uint32_t { kOnceBadSpan = 0x10, kOnceNoCurrent = 0x20, kOnceNegativeWait = 0x40, kOnceIdlePlaying = 0x80 };

bool isMarker(int32_t value) { return value > voiceData::kMarkerFloor; }

// A voice's copy of the render globals, less the host's buffers (48
// pointers): only the engine's block loop uses them, never a module, so a
// voice's copy of them is never read. The parameter core rewrites the
// modulation usage words off the render thread (an edit, an effect switched
// while playing): they are loaded as atomics, as every reader of them does;
// the rest of the record is the render's own. The sources' current values
// are only written by a render, and read only from the current voice's
// globals (the pass copies them to the engine): every other voice's copy
// leaves them out (a fifth of the record).
void copyRenderGlobals(OX_Globals* to, const OX_Globals* from, bool withValues) {
    constexpr size_t hostBuffers = offsetof(OX_Globals, outputs);
    constexpr size_t afterHost = offsetof(OX_Globals, channelWorkBuffers);
    constexpr size_t values = offsetof(OX_Globals, modSourceValues);
    constexpr size_t afterValues = offsetof(OX_Globals, objectTable);
    constexpr size_t usage = offsetof(OX_Globals, modUsageMask);
    constexpr size_t after = usage + sizeof(OX_ModUsageWords);
    static_assert(hostBuffers < afterHost && afterHost <= values && values < afterValues && afterValues <= usage);
    auto* out = reinterpret_cast<unsigned char*>(to);
    const auto* in = reinterpret_cast<const unsigned char*>(from);
    std::memcpy(out, in, hostBuffers);
    std::memcpy(out + afterHost, in + afterHost, values - afterHost);
    if (withValues) std::memcpy(out + values, in + values, afterValues - values);
    std::memcpy(out + afterValues, in + afterValues, usage - afterValues);
    to->modUsageMask.words[0] = from->modUsageWord(0);
    to->modUsageMask.words[1] = from->modUsageWord(1);
    std::memcpy(out + after, in + after, sizeof(OX_Globals) - after);
}

// The same, for a resting voice's globals, less what no module reads and
// nothing reads there before the next render pass makes the voice's globals
// anew (beginVoiceContext): the host's buffers, as above, and the sources'
// current values (a render copies the voice's back to the engine's; a rest
// never does). Nor are the voice's own buffers, lanes and their counts
// copied: beginVoiceContext set them, and the rest keeps them (the line
// that holds the first two is left alone, and nothing is saved and put
// back). Two thirds of the record, and the cache lines that hold them, at
// every call of a rest.
void copyRestGlobals(OX_Globals* to, const OX_Globals* from) {
    constexpr size_t hostBuffers = offsetof(OX_Globals, outputs);
    constexpr size_t table = offsetof(OX_Globals, channelPositionTable);
    constexpr size_t objects = offsetof(OX_Globals, objectTable);
    constexpr size_t laneCount = offsetof(OX_Globals, numSecondOutputs);
    constexpr size_t afterLaneCount = offsetof(OX_Globals, numChannels);
    constexpr size_t laneValues = offsetof(OX_Globals, secondOutputValues);
    constexpr size_t usage = offsetof(OX_Globals, modUsageMask);
    constexpr size_t afterUsage = usage + sizeof(OX_ModUsageWords);
    constexpr size_t capacities = offsetof(OX_Globals, numChannelWorkBuffers);
    constexpr size_t afterCapacities = offsetof(OX_Globals, validTempo);
    // The voice's own fields lie where the ranges skip them: the two buffer
    // pointers before the table, the lane pointer after it, the lane count
    // and the lane values' pointer in the object block, the two capacities
    // before the last fields.
    static_assert(offsetof(OX_Globals, channelWorkBuffers) + 2 * sizeof(float*) == table &&
                  table + sizeof(float*) == offsetof(OX_Globals, secondOutputBuffers));
    static_assert(laneCount + sizeof(int32_t) == afterLaneCount && laneValues + sizeof(int32_t*) == usage);
    static_assert(capacities + 2 * sizeof(int32_t) == afterCapacities);
    auto* out = reinterpret_cast<unsigned char*>(to);
    const auto* in = reinterpret_cast<const unsigned char*>(from);
    std::memcpy(out, in, hostBuffers);
    to->channelPositionTable = from->channelPositionTable;
    std::memcpy(out + objects, in + objects, laneCount - objects);
    std::memcpy(out + afterLaneCount, in + afterLaneCount, laneValues - afterLaneCount);
    to->modUsageMask.words[0] = from->modUsageWord(0);
    to->modUsageMask.words[1] = from->modUsageWord(1);
    std::memcpy(out + afterUsage, in + afterUsage, capacities - afterUsage);
    std::memcpy(out + afterCapacities, in + afterCapacities, sizeof(OX_Globals) - afterCapacities);
}

// Every voice renders under the engine's flush mode whether it runs on the
// audio thread, a renderer worker or a host job, so their output is the same
// bit for bit; the thread's previous mode comes back afterwards.
class DenormalFlushScope {
public:
    DenormalFlushScope() : saved(enableDenormalFlushing()) {}
    ~DenormalFlushScope() { restoreFloatingPointMode(saved); }
    DenormalFlushScope(const DenormalFlushScope&) = delete;
    DenormalFlushScope& operator=(const DenormalFlushScope&) = delete;

private:
    uint32_t saved;
};

void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

#if defined(__x86_64__)
const bool kPassHasAvx = OX_CpuFeatures::hasAvx();

// The voices' rows added into the circuit's, sixteen samples a turn in two
// eight-lane sums (AVX alone, no FMA): each sample adds the voices in the
// order given, as the four-lane loop does, so the same bits. Returns how
// many samples it took (whole turns).
__attribute__((target("avx"))) int32_t addVoicesAvx(float* out, const float* const* voices, int32_t voiceCount,
                                                    int32_t row, int32_t samples) {
    int32_t s = 0;
    for (; s + 16 <= samples; s += 16) {
        __m256 a = _mm256_loadu_ps(out + s);
        __m256 b = _mm256_loadu_ps(out + s + 8);
        for (int32_t j = 0; j < voiceCount; ++j) {
            const float* in = voices[j] + row + s;
            a = _mm256_add_ps(a, _mm256_loadu_ps(in));
            b = _mm256_add_ps(b, _mm256_loadu_ps(in + 8));
        }
        _mm256_storeu_ps(out + s, a);
        _mm256_storeu_ps(out + s + 8, b);
    }
    return s;
}
#endif

}  // namespace

OX_ProcessFunction OX_VoiceCircuit::getProcessFunction(OX_Globals*) { return &renderPass; }

void OX_VoiceCircuit::renderPass(int32_t* chunkStart, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) {
    if (!chunkStart || !chunkCount || !entry || !entry->module || !globals) return;
    static_cast<OX_VoiceCircuit*>(entry->module)->runPass(*chunkStart, *chunkCount, entry, globals);
}



void OX_VoiceCircuit::advanceState(voiceData& v) {
    stampVoice(v);
    switch (v.state) {
        case voiceData::scheduleNoteOn:
            v.state = voiceData::active;
            v.channel = v.current().channel;
            v.ordinal = v.current().ordinal;
            break;
        case voiceData::scheduleRelease: v.state = voiceData::releasing; break;
        case voiceData::releasing:
        case voiceData::fastReleasing: v.state = voiceData::idle; break;
        case voiceData::scheduleFastRelease: v.state = voiceData::fastReleasing; break;
        default: break;
    }
}

void OX_VoiceCircuit::runPass(int32_t chunkStart, int32_t chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) {
    DenormalFlushScope flush;
    if (auto* record = static_cast<OX_CircuitStatic*>(entry->staticRecord)) {
        record->chunkCount = chunkCount;
        record->firstChunk = chunkStart;
    }
    if (chunkCount < 1 || chunkStart < 0 || chunkStart + chunkCount > 4) {
        logOnce(kOnceBadSpan, "ALERT! OX_VoiceCircuit skipped a pass of %d chunks from chunk %d", chunkCount, chunkStart);
        return;
    }
    applyPendingVoiceSettings();
    takePendingSwitches(false);
    OX_VoiceParameters* P = getVoiceParameters();
    if (!P || !voiceDataArray || !voiceBuffers || !stateBlock) return;
    settleRestedChunks();

    // 1.
    jobVoices.clear();
    passStart = chunkStart;
    passCount = chunkCount;
    passEntry = entry;
    passGlobals = globals;
    const int32_t n = std::clamp(P->voiceRecordCount, 0, maxVoices);
    int32_t cv = globals->currentVoice;
    if (n < 1 || cv < 0 || cv >= n) {
        // No voice can be the current one: nothing sensible renders.
        logOnce(kOnceNoCurrent, "ALERT! somehow no current voice available (%d of %d voices)", cv, n);
        globals->currentVoice = 0;
        if (n < 1 && stateBlock->playingVoiceCount != 0) {
            send(0, kMsgNoVoiceSounds, 0, nullptr);
            stateBlock->playingVoiceCount = 0;
        }
        return;
    }
    int32_t newCurrent = cv;
    passCurrent = cv;

    // 2.
    const bool hostPool = engine && engine->hasHostPool();
    // A module whose voices share one state (an LFO in single mode) makes
    // the voices render one after the other, here.
    const bool threaded = P->multiCore != 0 && (appliedVoicing >= 3 || isPolyMode()) && (hostPool || workerCount > 0) &&
                          !hasSingleInstanceModule();
    for (int32_t v = 0; v < kMaxVoices; ++v) {
        asyncData[v].contextReady = 0;
        asyncData[v].renderPending = 0;
    }
    std::memset(currentEntryWritten, 0, sizeof currentEntryWritten);

    // 3.
    if (threaded) runSharedModules(cv);

    // 4. The voice order.
    // One walk over the voices: the sounding ones (but the current voice),
    // in voice order, then the current voice, then the silent ones whose
    // event falls in the span, in voice order, the latest starter last.
    int32_t latestStarter = -1;
    int32_t order[kMaxVoices];
    int32_t orderCount = 0;
    int32_t waiting[kMaxVoices];
    int32_t waitingCount = 0;
    for (int32_t z = 0; z < n; ++z) {
        voiceData& d = voiceDataArray[z];
        if (d.chunksTillNextEvent < 0) {
            logOnce(kOnceNegativeWait, "ALERT! voice %d waited %d chunks for its event", z, d.chunksTillNextEvent);
            d.chunksTillNextEvent = 0;
        }
        if (d.playing > 0 || z == cv) {
            if (z != cv) order[orderCount++] = z;
        } else if (d.chunksTillNextEvent < chunkCount) {
            waiting[waitingCount++] = z;
            if (d.current().velocity > 0 &&
                (latestStarter < 0 || d.chunksTillNextEvent >= voiceDataArray[latestStarter].chunksTillNextEvent))
                latestStarter = z;
        }
    }
    order[orderCount++] = cv;
    for (int32_t i = 0; i < waitingCount; ++i)
        if (waiting[i] != latestStarter) order[orderCount++] = waiting[i];
    if (latestStarter >= 0) order[orderCount++] = latestStarter;

    // 5. Every voice's event, on this thread, in the voice order.
    bool handled[kMaxVoices] = {};
    for (int32_t i = 0; i < orderCount; ++i) {
        handleVoiceEvent(order[i], cv, &newCurrent);
        handled[order[i]] = true;
    }

    // Then what is left of each voice: jobs, or here. With renderer workers
    // the current voice renders here once the others are handed out.
    int32_t dispatched[kMaxVoices];
    int32_t dispatchedCount = 0;
    int32_t currentLeft = -1;
    int32_t here[kMaxVoices];
    int32_t hereCount = 0;
    for (int32_t i = 0; i < orderCount; ++i) {
        const int32_t e = order[i];
        VoiceAsyncData& job = asyncData[e];
        if (!job.renderPending) continue;
        if (threaded && e != cv) {
            dispatchVoiceJob(hostPool, e);
            dispatched[dispatchedCount++] = e;
        } else if (threaded && !hostPool) {
            currentLeft = e;
        } else {
            here[hereCount++] = e;
        }
    }
    renderVoicesHere(here, hereCount);

    // 6.
    if (threaded && hostPool)
        collectHostJobs();
    else if (threaded)
        runWorkerJobs(dispatched, dispatchedCount, currentLeft);
    for (int32_t i = 0; i < orderCount; ++i) applyRenderResults(order[i]);
    if (OX_CircuitHeader* header = getHeader()) {
        for (int32_t index = 0; index < std::min(header->entryCount, static_cast<int32_t>(kMaxEntryStates)); ++index) {
            if (!currentEntryWritten[index]) continue;
            header->entries[index].storeState(currentEntryStates[index]);
            header->entries[index].fadePosition = currentEntryFades[index];
            header->entries[index].crossfading = currentEntryCrossfading[index];
        }
    }
    mixBackVoices(order, orderCount, cv);

    // 7. (and the count of 8)
    int32_t playingCount = 0;
    for (int32_t v = 0; v < n; ++v) {
        voiceData& d = voiceDataArray[v];
        if (d.triggered)
            d.chunksSinceRelease = 0;
        else
            d.chunksSinceRelease += chunkCount;
        // The voices of the order counted their wait down already.
        if (!handled[v] && d.playing == 0 && d.chunksTillNextEvent < voiceData::kMarkerFloor + 1)
            d.chunksTillNextEvent -= chunkCount;
        if (d.playing > 0) ++playingCount;
    }

    // 8.
    globals->currentVoice = newCurrent;
    for (int32_t c = 0; c < std::min(n, static_cast<int32_t>(kMidiChannels)); ++c) monoVoice[c] = -1;
    if (playingCount != stateBlock->playingVoiceCount && playingCount == 0) send(0, kMsgNoVoiceSounds, 0, nullptr);
    stateBlock->playingVoiceCount = playingCount;

    // 9.
    updateNoteActivity();
    passEntry = nullptr;
    passGlobals = nullptr;
}

bool OX_VoiceCircuit::hasSingleInstanceModule() {
    const OX_CircuitHeader* header = getHeader();
    if (!header) return false;
    for (int32_t index = 0; index < header->entryCount; ++index)
        if (OX_AudioObject* module = header->entries[index].module)
            if (module->runsAsSingleInstance()) return true;
    return false;
}

void OX_VoiceCircuit::runSharedModules(int32_t currentVoice) {
    OX_CircuitHeader* header = getHeader();
    const OX_VoiceParameters* P = getVoiceParameters();
    if (!header || !P) return;
    int32_t start = passStart;
    int32_t count = passCount;
    for (int32_t position = 0; position < header->runCount; ++position) {
        const int32_t index = header->runOrder[position];
        if (index < 0 || index >= header->entryCount) continue;
        OX_ModuleEntry copy = header->entries[index];
        if (!copy.module || !copy.processFunction || !copy.module->isSharedByVoices()) continue;
        if (!(copy.state & OX_ModuleEntry::kRun) || copy.crossfading) continue;
        if (copy.staticRecord)
            copy.staticRecord = static_cast<uint8_t*>(copy.staticRecord) + currentVoice * P->voiceStateSize;
        copy.modulationTag = static_cast<uint8_t>(currentVoice);
        copy.processFunction(&start, &count, &copy, passGlobals);
    }
}

// --- the event of one voice (audio thread) ---------------------------------------------------------

void OX_VoiceCircuit::handleVoiceEvent(int32_t E, int32_t cv, int32_t* newCurrent) {
    voiceData& V = voiceDataArray[E];
    VoiceAsyncData& job = asyncData[E];
    OX_VoiceParameters* P = getVoiceParameters();
    const int32_t chunkCount = passCount;

    // 1. A stolen voice fades out.
    if (V.state == voiceData::scheduleFastRelease) {
        if (V.playing == 2)
            renderLog.post("ALERT:  myVoiceData[ voice ].state == voiceData::scheduleFastRelease while myVoiceData[ voice ].playing == 2");
        else if (V.playing == 0)
            renderLog.post("ALERT:  myVoiceData[ voice ].state == voiceData::scheduleFastRelease while myVoiceData[ voice ].playing == 0");
        V.playing = 2;
        V.fadeStep = 1.0f / 112.0f;
        V.fadeLength = 28;
        sendGate(E, OX_GateEvent::kFastRelease, 0.0f, 0, V.channel, 0.0f, V.noteId);
        V.chunksTillNextEvent = voiceData::kAfterFastRelease;
        V.triggered = 0;
        advanceState(V);
    } else if (V.state == voiceData::fastReleasing && V.playing == 0) {
        stampVoice(V);
        V.state = voiceData::idle;
    }

    // 2.
    int32_t start = passStart;
    int32_t remaining = chunkCount;
    int32_t waited = std::max(0, V.chunksTillNextEvent);
    bool keepWait = false;

    if (waited < remaining) {
        // 3. The event falls in the span. A note-on that waits for the voice's
        // running fade comes round again here when the fade ends inside this
        // span, so that it starts at its chunk and not a span late.
        for (bool again = true; again;) {
            again = false;
            const int32_t ahead = waited - (start - passStart);
            if (ahead > 0) {
                // a. Up to the event, here and now.
                if (V.playing != 0)
                    renderOnThisThread(E, start, ahead, false, E == cv);
                else if (E == cv)
                    renderOnThisThread(E, start, ahead, true, true);
                applyRenderResults(E);
                start += ahead;
                remaining -= ahead;
            }
            // b.
            advanceState(V);
            if (V.state == voiceData::idle) {
                V.playing = 0;
                V.current().velocity = 0;
            }
            OX_VoiceEvent& r = V.current();
            if (r.velocity < 1) {
                // c. Note-off.
                if (V.playing == 1) {
                    V.fadeStep = 1.0f / 448.0f;
                    V.fadeLength = 111;
                    sendGate(E, OX_GateEvent::kNoteOff, 0.0f, V.key, V.channel, 0.0f, V.noteId);
                    V.triggered = 0;
                    V.chunksSinceRelease = 1;
                }
                waited = voiceData::kAfterNoteOff;
            } else {
                // d. Note-on.
                const float pitch = tunedPitch(r.key, r.channel, E, P) + 12.0f;
                const float pitch2 = tunedPitch(r.key2, r.channel, E, P) + 12.0f;
                const float velocity = static_cast<float>(r.velocity) / 127.0f;
                const bool mustFade =
                    ((V.playing == 1 && !P->continuousEnv) || (V.playing == 2 && V.fadeLength > 2)) && !V.legatoHold;
                if (mustFade) {
                    // e. The voice fades out first; the note waits for it.
                    V.restartPosition = passStart + static_cast<int32_t>(passGlobals->chunkCounter) + waited;
                    if (V.playing == 2) {
                        waited += V.fadeLength;
                        again = waited < chunkCount;
                    } else {
                        V.playing = 2;
                        V.fadeStep = 1.0f / 112.0f;
                        V.fadeLength = 28;
                        sendGate(E, OX_GateEvent::kFastRelease, velocity, r.key, r.channel, pitch, r.noteId);
                        waited += 28;
                        V.triggered = 0;
                    }
                } else {
                    // f. The note starts.
                    V.restartPosition = 0;
                    V.channel = r.channel & (kMidiChannels - 1);
                    const int32_t ch = V.channel;
                    const float origin = channelGlidePitch[ch];
                    const float origin2 = channelGlidePitch2[ch];
                    int32_t gateType = OX_GateEvent::kNoteOn;
                    bool reset = true;
                    if (P->continuousEnv == 1 && V.playing == 1) {
                        gateType = OX_GateEvent::kNoteOnContinue;
                        reset = V.fullRetrigger != 0;
                    }
                    V.fullRetrigger = 0;
                    V.key = r.key;
                    V.key2 = r.key2;
                    V.pitch = pitch;
                    V.pitch2 = pitch2;
                    V.noteId = r.noteId;
                    if (!V.legatoHold) {
                        V.velocity = velocity;
                        voiceControlA[E] = voiceControlB[E] = voiceControlC[E] = voiceControlD[E] = 0.0f;
                        V.channelValues[0] = channelModWheel[ch];
                        V.channelValues[1] = channelPitchWheel[ch];
                        V.channelValues[2] = channelControlA[ch];
                        V.channelValues[3] = channelControlB[ch];
                        if (reset) {
                            const int32_t from = numModOutputs + P->firstVoiceOutput;
                            const int32_t to = std::min(passGlobals->numSecondOutputs, voiceData::kModValues);
                            for (int32_t k = std::max(from, 0); k < to; ++k) V.modOutputs[k] = 0.0f;
                            V.freshStart = 1;
                        }
                    }
                    V.voiceKeyPressure = channelKeyPressure[ch][(appliedPriority == 2 ? V.key2 : V.key) & 127];
                    V.level = 1.0f;
                    V.fadeStep = 0.0f;
                    V.fadeLength = 1024;
                    V.playing = 1;
                    if (V.ordinal == 0 || isMonoMode()) stateBlock->alternate = -stateBlock->alternate;
                    V.alternate = stateBlock->alternate;
                    V.random = 2.0f * fastRandom() - 1.0f;
                    const int32_t voicing = std::max(appliedVoicing, 1);
                    V.stackSpread = voicing == 1 ? 1.0f
                                                 : 1.0f - 2.0f * static_cast<float>(V.ordinal) / static_cast<float>(voicing - 1);
                    if (P->voiceMode != kLegato || V.legatoHold) {
                        const float keep = 1.0f - P->glideRange / 100.0f;
                        V.glideStart = origin + (pitch - origin) * keep;
                        V.glideStart2 = origin2 + (pitch2 - origin2) * keep;
                        V.glideProgress = V.glideProgress2 = 0.0f;
                    } else {
                        V.glideStart = pitch;
                        V.glideStart2 = pitch2;
                        V.glideProgress = V.glideProgress2 = 1.0f;
                        channelGlidePitch[ch] = pitch;
                        channelGlidePitch2[ch] = pitch2;
                    }
                    if (!V.legatoHold) {
                        V.glideFromPitch = static_cast<int32_t>(V.glideStart);
                        V.glideFromPitch2 = static_cast<int32_t>(V.glideStart2);
                        sendGate(E, gateType, velocity, V.key, ch, pitch, V.noteId);
                    } else {
                        sendGate(E, OX_GateEvent::kLegatoMove, velocity, V.key, ch, pitch, V.noteId);
                    }
                    waited = voiceData::kAfterNoteStart;
                    if (V.ordinal == 0 || isPolyMode()) *newCurrent = E;
                    V.triggered = 1;
                    V.chunksSinceRelease = 0;
                    channelLastVoice[ch] = E;
                    if (V.deferredRelease) {
                        const int32_t d = V.deferredReleaseChunks;
                        V.state = voiceData::scheduleRelease;
                        V.age = 0;
                        r.velocity = 0;
                        V.chunksTillNextEvent = d;
                        waited = d + chunkCount;
                        V.deferredRelease = 0;
                        V.deferredReleaseChunks = 0;
                    }
                }
            }
        }
        // g. The rest of the span.
        if (remaining > 0) {
            job.renderPending = 1;
            job.chunkStart = start;
            job.chunkCount = remaining;
            job.renderIdle = V.state == voiceData::idle;
            job.renderCurrent = E == cv;
        }
        V.legatoHold = 0;
    } else if (V.playing != 0) {
        // 4. No event: a voice whose key went up is released; its release is
        // due at the start of the next span.
        releaseIfKeyUp(E);
        keepWait = V.chunksTillNextEvent != waited;
        if (V.state == voiceData::idle) logOnce(kOnceIdlePlaying, "ALERT! Playing is 1 but voice %d is idle", E);
        job.renderPending = 1;
        job.chunkStart = start;
        job.chunkCount = remaining;
        job.renderIdle = V.state == voiceData::idle;
        job.renderCurrent = E == cv;
    } else if (E == cv) {
        job.renderPending = 1;
        job.chunkStart = start;
        job.chunkCount = remaining;
        job.renderIdle = true;
        job.renderCurrent = true;
    }

    // 5. A marker stays as it is.
    if (keepWait) return;
    V.chunksTillNextEvent = isMarker(waited) ? waited : waited - chunkCount;
}

// --- rest -----------------------------------------------------------------------------------------------

bool OX_VoiceCircuit::idleVoiceEntry(int32_t voice, int32_t index, OX_ModuleEntry& copy) const {
    const OX_CircuitHeader* header = getHeader();
    const OX_VoiceParameters* P = getVoiceParameters();
    if (!header || !P || index < 0 || index >= header->entryCount) return false;
    const OX_ModuleEntry& shared = header->entries[index];
    // As prepareVoiceModule and voiceEntry build it for an idle voice.
    if (!shared.module || shared.module->getNumModOutputs() <= 0) return false;
    const int32_t sliceWords = voice * (P->voiceStateSize / 4);
    copy = shared;
    if (copy.staticRecord) copy.staticRecord = static_cast<int32_t*>(copy.staticRecord) + sliceWords;
    copy.modulationTag = static_cast<uint8_t>(voice);
    copy.sliceOffset = sliceWords;
    copy.state = (copy.state & ~OX_ModuleEntry::kEndOfSound) | OX_ModuleEntry::kIdleVoice;
    return (copy.state & OX_ModuleEntry::kRun) || copy.crossfading;
}

OX_AudioObject::RestKind OX_VoiceCircuit::restKind(OX_ModuleEntry* entry, OX_Globals* globals) {
    OX_CircuitHeader* header = getHeader();
    const OX_VoiceParameters* P = getVoiceParameters();
    restMovingCount = 0;
    restVoiceCount = 0;
    restEntryCount = 0;
    restMovingSources = 0;
    restCarriedValues = 0;
    restLastValue = -1;
    restValuesMirrored = false;
    if (!header || !P || !voiceDataArray || !voiceBuffers || !stateBlock) return kAwake;
    if (voiceSettingsPending.load(std::memory_order_acquire) || hasPendingSwitches() || isModulated() ||
        hasMatrixSlots(header->circuitIndex, globals))
        return kAwake;
    // A pass has rendered the current voice, on its own render globals (a
    // rest stands for calls of any range: each does what its call would).
    const auto* record = static_cast<const OX_CircuitStatic*>(entry->staticRecord);
    const int32_t n = std::clamp(P->voiceRecordCount, 0, maxVoices);
    const int32_t cv = globals->currentVoice;
    if (!record || record->chunkCount < 1 || n < 1 || cv < 0 || cv >= n ||
        !asyncData[cv].contextReady || stateBlock->playingVoiceCount != 0)
        return kAwake;
    for (int32_t z = 0; z < n; ++z) {
        const voiceData& d = voiceDataArray[z];
        if (d.playing != 0 || d.state != voiceData::idle || !isMarker(d.chunksTillNextEvent) || d.triggered ||
            d.pendingUpdates)
            return kAwake;
    }
    // The current voice's own lanes hold: its controllers and pressure have
    // reached their targets and its level does not fade (a running fade
    // that ended leaves no step and no level).
    const voiceData& V = voiceDataArray[cv];
    const int32_t channel = channelSlotOf(V.channel);
    const float* targets[4] = {channelModWheel, channelPitchWheel, channelControlA, channelControlB};
    const float* ramps[4] = {voiceControlA, voiceControlB, voiceControlC, voiceControlD};
    for (int32_t k = 0; k < 4; ++k)
        if (V.channelValues[k] != targets[k][channel] || ramps[k][cv] != 0.0f) return kAwake;
    if (V.voiceKeyPressure != channelKeyPressure[channel][V.current().key & 127]) return kAwake;
    if (V.fadeLength < 1024 ? V.fadeLength > 0 || V.fadeStep != 0.0f || V.level != 0.0f
                            : V.level != 0.0f && V.fadeStep != 0.0f)
        return kAwake;
    // A threaded pass runs the modules shared by the voices on its own.
    const bool threaded = P->multiCore != 0 && (appliedVoicing >= 3 || isPolyMode()) &&
                          ((engine && engine->hasHostPool()) || workerCount > 0);
    OX_Globals* context = &asyncData[cv].context;
    for (int32_t position = 0; position < header->runCount; ++position) {
        const int32_t index = header->runOrder[position];
        if (index < 0 || index >= header->entryCount) continue;
        OX_AudioObject* module = header->entries[index].module;
        if (threaded && module && module->isSharedByVoices() && (header->entries[index].state & OX_ModuleEntry::kRun))
            return kAwake;
        OX_ModuleEntry copy;
        if (!idleVoiceEntry(cv, index, copy)) continue;
        if (copy.crossfading || module->isCircuit() || module->isModulated() || !copy.processFunction) return kAwake;
        const RestKind kind = module->restKind(&copy, context);
        if (kind == kAwake) return kAwake;
        if (kind == kMoving) {
            if (restMovingCount == kMaxRestMoving) return kAwake;
            restEntries[restMovingCount++] = copy;
        }
    }
    // Where every module that moves reads its sources only at a call's last
    // value, nothing reads their outputs' other values during the rest.
    bool lastValues = true;
    for (int32_t i = 0; i < restMovingCount && lastValues; ++i)
        lastValues = restEntries[i].module->restReadsLastValues(&restEntries[i]);
    if (lastValues)
        for (int32_t i = 0; i < restMovingCount; ++i) restEntries[i].state |= OX_ModuleEntry::kRestLastValues;
    // What each rest call hands on of a module's outputs (as rest works it
    // out from the context, whose lanes the refresh keeps).
    const int32_t lanes = std::min({context->numSecondOutputs, 128, voiceData::kModValues});
    for (int32_t i = 0; i < restMovingCount; ++i) {
        const OX_AudioObject* module = restEntries[i].module;
        const int32_t from = std::max(module->getFirstModSource(), 1);
        const int32_t end = std::min(module->getFirstModSource() + module->getNumModOutputs(), 47);
        for (int32_t k = from; k < end; ++k) restMovingSources |= uint64_t(1) << (k - 1);
        const int32_t outputs = module->getNumModOutputs();
        RestOutputs& o = restOutputs[i];
        o = {};
        if (outputs <= 0) continue;
        const int32_t first = module->getFirstModSource();
        o.from = std::max(first, 0);
        o.published = std::min({first + outputs, 128, context->numSecondOutputs});
        o.kept = std::min(o.from + outputs, lanes);
        o.both = std::max(std::min(o.published, o.kept), o.from);
        o.published = std::max(o.published, o.both);
        o.kept = std::max(o.kept, o.both);
    }
    // The record alone takes [both, kept) and the context alone [both,
    // published), which lies past the record's lanes or is empty.
    restValuesMirrored = true;
    for (int32_t i = 0; i < restMovingCount; ++i) {
        const RestOutputs& o = restOutputs[i];
        if (o.kept != o.both || (o.published != o.both && o.both < lanes)) restValuesMirrored = false;
    }
    restVoiceCount = n;
    restCarriedLanes = std::max(P->firstVoiceOutput + numModOutputs, 0);
    restEntryCount = restMovingCount;
    // The voices' release counts move on.
    return kMoving;
}

OX_RESTING_PATH void OX_VoiceCircuit::rest(int32_t firstChunk, int32_t chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) {
    recordRestCall(entry, firstChunk, chunkCount);
    // The plan's header, parameters and records stand (restKind found them
    // all and had records to rest), as does their count: only the plan's
    // copies are read.
    if (restVoiceCount == 0) return;
    // The voices' release counts move on when the rest ends.
    restedChunks += chunkCount;
    const int32_t cv = globals->currentVoice;
    if (cv < 0 || cv >= restVoiceCount) return;
    // The current voice's idle render, of the modules that move.
    const int32_t movingCount = restEntryCount;
    if (movingCount == 0) return;
    OX_Globals* context = &asyncData[cv].context;
    refreshVoiceContext(cv, globals);
    // The refresh keeps the context's own lanes.
    const int32_t lanes = std::min({context->numSecondOutputs, 128, voiceData::kModValues});
    const int32_t carried = restCarriedLanes;
    voiceData& V = voiceDataArray[cv];
    const int32_t last = 4 * (firstChunk + chunkCount) - 1;
    // What the render's start leaves for the modules: a source that moves
    // reads, before its module wrote it anew, as the value it ended with.
    // The still sources' lanes keep what an earlier call of the rest filled
    // in: only values beyond those are filled again.
    const int32_t i0 = 4 * firstChunk;
    const uint32_t values = i0 >= 0 && i0 <= last && last < 32 ? uint32_t(uint64_t(2) << last) - (1u << i0) : 0u;
    const bool stillCarried = values != 0 && (restCarriedValues & values) == values;
    // Where the modules that move read their sources only at a call's last
    // value, the moving sources' lanes need only that value carried (an
    // earlier module reads it before the source's module writes it anew).
    const bool lastOnly = stillCarried && (restEntries[0].state & OX_ModuleEntry::kRestLastValues);
    // A call ending where the previous one ended finds that value of the
    // moving sources' lanes carried already: the previous call left there
    // what the voice carries (below), and nothing wrote it since.
    const uint64_t moving = lastOnly && last == restLastValue ? 0 : restMovingSources;
    // With no lane to fill, the carry would only copy the record's values of
    // the carried sources into the context, which holds them already: the
    // call before copied them, and its moving entries wrote what they
    // changed of them to both (restValuesMirrored). Every call of a rest in
    // blocks of one length but the first.
    if (!stillCarried || moving != 0 || !restValuesMirrored)
        carrySources(V, context, carried, lanes, lastOnly ? last : i0, last,
                     !lastOnly && firstChunk == 0 && chunkCount == 4, stillCarried ? moving : ~uint64_t(0));
    restCarriedValues |= values;
    restLastValue = last;
    for (int32_t i = 0; i < movingCount; ++i) {
        // A rest leaves its entry as it found it: the circuit's own copy,
        // made when it asked, goes in place (no copy of 80 bytes a call).
        OX_AudioObject* module = restEntries[i].module;
        module->rest(firstChunk, chunkCount, &restEntries[i], context);
        const float* const buffers = context->secondOutputBuffers;
        if (!buffers) continue;
        // The module's outputs published to the context (publishModOutputs)
        // and what the render leaves in the voice record for its next range,
        // from one read of each lane's last value. The published range ends
        // at the context's lanes, the record's at `lanes` (no further).
        const RestOutputs& o = restOutputs[i];
        const int32_t from = o.from, both = o.both, published = o.published, kept = o.kept;
        bool mismatch = false;
        int32_t k = from;
        for (; k < both; ++k) {
            const float value = buffers[16 * k + last];
            mismatch |= std::bit_cast<uint32_t>(value) == 0xC0A00000u;
            context->modSourceValues[k] = value;
            V.modOutputs[k] = value;
        }
        for (int32_t p = k; p < published; ++p) {
            const float value = buffers[16 * p + last];
            mismatch |= std::bit_cast<uint32_t>(value) == 0xC0A00000u;
            context->modSourceValues[p] = value;
        }
        for (int32_t r = k; r < kept; ++r) V.modOutputs[r] = buffers[16 * r + last];
        if (mismatch) [[unlikely]]
            reportSectionMismatch(module, from, published, last, context);
    }
}

void OX_VoiceCircuit::settleRestedChunks() {
    if (restedChunks == 0) return;
    const OX_VoiceParameters* P = getVoiceParameters();
    if (P && voiceDataArray) {
        const int32_t n = std::clamp(P->voiceRecordCount, 0, maxVoices);
        for (int32_t v = 0; v < n; ++v) voiceDataArray[v].chunksSinceRelease += restedChunks;
    }
    restedChunks = 0;
}

OX_RESTING_PATH void OX_VoiceCircuit::refreshVoiceContext(int32_t voice, const OX_Globals* globals) {
    copyRestGlobals(&asyncData[voice].context, globals);
}

// --- the voices' render globals ---------------------------------------------------------------------

void OX_VoiceCircuit::beginVoiceContext(int32_t voice) {
    VoiceAsyncData& job = asyncData[voice];
    OX_Globals* globals = passGlobals;
    copyRenderGlobals(&job.context, globals, voice == passCurrent);
    job.entry = *passEntry;
    job.entry.modulationTag = static_cast<uint8_t>(voice);
    const int32_t rows = numChannels + extraChannels;
    float* slice = getVoiceBuffer(voice);
    const int32_t laneRoom = (voiceBufferStride - 2 * rows * 64) / 17;
    const int32_t lanes = std::min({std::max(globals->numSecondOutputs, globals->numModSources), laneRoom, 128});
    job.context.channelWorkBuffers = slice;
    job.context.numChannelWorkBuffers = rows;
    job.context.busBuffers = slice + rows * 64;
    job.context.numBusBuffers = rows;
    job.context.secondOutputBuffers = slice + 2 * rows * 64;
    job.context.numSecondOutputs = std::min(globals->numSecondOutputs, lanes);
    if (const float* engineLanes = globals->secondOutputBuffers) {
        float* const voiceLanes = job.context.secondOutputBuffers;
        if (passCount == 4 && lanes > 0 && lanes <= 64) {
            // A whole pass: the render's start writes every value of most of
            // the voice's lanes before anything reads them; the others come
            // from the engine, lane by lane.
            const uint64_t all = ~uint64_t(0) >> (64 - lanes);
            for (uint64_t left = all & ~lanesWrittenAtStart(job.context, job.entry); left; left &= left - 1) {
                const int32_t k = std::countr_zero(left);
                const float* from = engineLanes + 16 * k;
                float* to = voiceLanes + 16 * k;
                OX_Vec4::store(to, OX_Vec4::load(from));
                OX_Vec4::store(to + 4, OX_Vec4::load(from + 4));
                OX_Vec4::store(to + 8, OX_Vec4::load(from + 8));
                OX_Vec4::store(to + 12, OX_Vec4::load(from + 12));
            }
        } else {
            std::memcpy(voiceLanes, engineLanes, sizeof(float) * 16 * static_cast<size_t>(lanes));
        }
    }
    job.context.secondOutputValues = reinterpret_cast<int32_t*>(job.context.secondOutputBuffers + 16 * lanes);
    if (globals->secondOutputValues)
        std::memcpy(job.context.secondOutputValues, globals->secondOutputValues, sizeof(int32_t) * static_cast<size_t>(lanes));
    else
        std::memset(job.context.secondOutputValues, 0, sizeof(int32_t) * static_cast<size_t>(lanes));
    const int32_t from = 16 * passStart;
    const int32_t samples = 16 * passCount;
    // The pass's chunks of each row. A whole pass clears the rows, which
    // lie one after the other, in one call; a shorter one (small host
    // blocks) stores its chunks inline, as a call per row costs more than
    // the row's few stores.
    if (samples == 64) {
        std::memset(slice, 0, sizeof(float) * 64 * static_cast<size_t>(rows));
    } else {
        for (int32_t r = 0; r < rows; ++r) OX_Vec4::clearSixteens(slice + 64 * r + from, samples);
    }
    job.contextReady = 1;
}

void OX_VoiceCircuit::renderOnThisThread(int32_t voice, int32_t start, int32_t count, bool idle, bool current) {
    VoiceAsyncData& job = asyncData[voice];
    if (!job.contextReady) beginVoiceContext(voice);
    renderVoice(&start, &count, &job.entry, &job.context, idle, current);
}

namespace {
std::atomic<int32_t> gVoiceGroupLimit{16};  // kMaxVoiceGroup
}  // namespace

void OX_VoiceCircuit::setVoiceGroupLimit(int32_t voices) {
    gVoiceGroupLimit.store(std::clamp(voices, 1, static_cast<int32_t>(kMaxVoiceGroup)), std::memory_order_relaxed);
}

void OX_VoiceCircuit::renderVoicesHere(const int32_t* voices, int32_t count) {
    // A group runs its voices module by module, each module's voices in
    // voice order: a module whose voices share one state (an LFO in single
    // mode) is called in the order the voices alone would call it, and no
    // other module reads or writes that state.
    const bool groups = count > 1;
    const int32_t largest = gVoiceGroupLimit.load(std::memory_order_relaxed);
    for (int32_t i = 0; i < count;) {
        const VoiceAsyncData& first = asyncData[voices[i]];
        int32_t size = 1;
        if (groups && !first.renderIdle)
            while (i + size < count && size < largest) {
                const VoiceAsyncData& next = asyncData[voices[i + size]];
                if (next.renderIdle || next.chunkStart != first.chunkStart || next.chunkCount != first.chunkCount) break;
                ++size;
            }
        if (size > 1)
            renderVoiceGroup(voices + i, size);
        else
            renderOnThisThread(voices[i], first.chunkStart, first.chunkCount, first.renderIdle, first.renderCurrent);
        i += size;
    }
}

void OX_VoiceCircuit::applyRenderResults(int32_t voice) {
    voiceData& d = voiceDataArray[voice];
    if (!d.pendingUpdates) return;
    const int32_t ch = channelSlotOf(d.channel);
    if (d.pendingUpdates & voiceData::kGlideOut) channelGlidePitch[ch] = d.glidePitchOut;
    if (d.pendingUpdates & voiceData::kGlideOut2) channelGlidePitch2[ch] = d.glidePitchOut2;
    if (d.pendingUpdates & voiceData::kSoundEnded) {
        advanceState(d);
        d.previousState = d.state;
    }
    d.pendingUpdates = 0;
}

void OX_VoiceCircuit::mixBackVoices(const int32_t* order, int32_t orderCount, int32_t cv) {
    OX_Globals* globals = passGlobals;
    const int32_t rows = std::min(globals->numChannels, numChannels + extraChannels);
    const int32_t from = 16 * passStart;
    const int32_t samples = 16 * passCount;
    const int32_t base = passEntry->outputChannel;
    if (globals->channelWorkBuffers) {
        const float* voices[kMaxVoices];
        int32_t voiceCount = 0;
        for (int32_t i = 0; i < orderCount; ++i) {
            const VoiceAsyncData& job = asyncData[order[i]];
            if (job.contextReady) voices[voiceCount++] = job.context.channelWorkBuffers + from;
        }
        for (int32_t r = 0; r < rows && base + r < globals->numChannelWorkBuffers && voiceCount > 0; ++r) {
            float* out = globals->channelWorkBuffers + 64 * (base + r) + from;
            const int32_t row = 64 * r;
            // Each sample adds the voices in the voice order, as one voice
            // after the other would: the sum of a chunk stays in registers
            // until the last voice is in. The voices' buffers never overlap
            // the circuit's.
            int32_t s = 0;
#if defined(__x86_64__)
            if (kPassHasAvx) s = addVoicesAvx(out, voices, voiceCount, row, samples);
#endif
            for (; s + 16 <= samples; s += 16) {
                OX_Vec4::F4 a = OX_Vec4::load(out + s);
                OX_Vec4::F4 b = OX_Vec4::load(out + s + 4);
                OX_Vec4::F4 c = OX_Vec4::load(out + s + 8);
                OX_Vec4::F4 d = OX_Vec4::load(out + s + 12);
                for (int32_t j = 0; j < voiceCount; ++j) {
                    const float* in = voices[j] + row + s;
                    a += OX_Vec4::load(in);
                    b += OX_Vec4::load(in + 4);
                    c += OX_Vec4::load(in + 8);
                    d += OX_Vec4::load(in + 12);
                }
                OX_Vec4::store(out + s, a);
                OX_Vec4::store(out + s + 4, b);
                OX_Vec4::store(out + s + 8, c);
                OX_Vec4::store(out + s + 12, d);
            }
            for (; s < samples; ++s)
                for (int32_t j = 0; j < voiceCount; ++j) out[s] += voices[j][row + s];
        }
    }
    // The modules after this circuit see the current voice's sources.
    const VoiceAsyncData& current = asyncData[cv];
    const OX_VoiceParameters* P = getVoiceParameters();
    if (!current.contextReady || !P || !globals->secondOutputBuffers) return;
    const int32_t lanes = std::min(current.context.numSecondOutputs, globals->numSecondOutputs);
    const int32_t first4 = 4 * passStart, count4 = 4 * passCount;
    // Sources [begin, end): their lanes over the pass's chunks and their
    // last values.
    auto copySources = [&](int32_t begin, int32_t end) {
        begin = std::max(begin, 0);
        end = std::min(end, lanes);
        if (begin >= end) return;
        if (count4 == 16) {
            // A whole pass: the lanes lie one after the other.
            std::memcpy(globals->secondOutputBuffers + 16 * begin, current.context.secondOutputBuffers + 16 * begin,
                        sizeof(float) * 16 * static_cast<size_t>(end - begin));
        } else {
            // A shorter pass (small host blocks): its chunks of each lane, as
            // many stores a lane as the pass has chunks, chosen once.
            float* to = globals->secondOutputBuffers + 16 * begin + first4;
            const float* from = current.context.secondOutputBuffers + 16 * begin + first4;
            auto copyChunks = [&](auto chunks) {
                for (int32_t k = begin; k < end; ++k, to += 16, from += 16)
                    for (int32_t c = 0; c < decltype(chunks)::value; ++c)
                        OX_Vec4::store(to + 4 * c, OX_Vec4::load(from + 4 * c));
            };
            if (count4 == 4)
                copyChunks(std::integral_constant<int32_t, 1>{});
            else if (count4 == 8)
                copyChunks(std::integral_constant<int32_t, 2>{});
            else
                copyChunks(std::integral_constant<int32_t, 3>{});
        }
        const int32_t valuesEnd = std::min(end, 128);
        if (begin < valuesEnd)
            std::memcpy(globals->modSourceValues + begin, current.context.modSourceValues + begin,
                        sizeof(globals->modSourceValues[0]) * static_cast<size_t>(valuesEnd - begin));
        if (globals->secondOutputValues)
            std::memcpy(globals->secondOutputValues + begin, current.context.secondOutputValues + begin,
                        sizeof(int32_t) * static_cast<size_t>(end - begin));
    };
    copySources(P->modWheelSource, P->modWheelSource + 4);
    copySources(P->firstVoiceOutput, lanes);
}

// --- jobs -------------------------------------------------------------------------------------------

void OX_VoiceCircuit::dispatchVoiceJob(bool hostPool, int32_t voice) {
    VoiceAsyncData& job = asyncData[voice];
    // A renderer worker sets up the voice's context itself, so that the
    // context and the voice's buffers are written in the cache of the core
    // that renders the voice, and the jobs go out sooner.
    if (!job.contextReady && hostPool) beginVoiceContext(voice);
    job.workerState = VoiceAsyncData::kRequested;
    if (hostPool) jobVoices.push_back(voice);  // the capacity holds every voice
}

void OX_VoiceCircuit::collectHostJobs() {
    const int32_t count = static_cast<int32_t>(jobVoices.size());
    if (count > 0 && !engine->requestHostPoolJobs(count))
        for (int32_t i = 0; i < count; ++i) renderHostJob(i);
    for (int32_t voice : jobVoices) asyncData[voice].workerState = VoiceAsyncData::kIdle;
}

void OX_VoiceCircuit::runWorkerJobs(const int32_t* voices, int32_t count, int32_t currentVoice) {
    const int32_t threads = workerCount + 1;
    const int32_t limit = gVoiceGroupLimit.load(std::memory_order_relaxed);
    // The current voice renders on this thread. A voice group costs little
    // more than one voice of it, so the current voice takes this thread's
    // share of the others into its group; alone, it would leave this thread
    // a whole job after it and every worker waiting for that.
    int32_t own[kMaxVoiceGroup];
    int32_t ownCount = 0;
    if (currentVoice >= 0) own[ownCount++] = currentVoice;
    int32_t jobCount = 0;
    if (currentVoice >= 0 && !asyncData[currentVoice].renderIdle) {
        const VoiceAsyncData& mine = asyncData[currentVoice];
        const int32_t share = std::clamp((count + 1 + threads - 1) / threads, 1, limit);
        for (int32_t i = count - 1; i >= 0; --i) {
            const VoiceAsyncData& other = asyncData[voices[i]];
            if (ownCount < share && !other.renderIdle && other.chunkStart == mine.chunkStart &&
                other.chunkCount == mine.chunkCount)
                own[ownCount++] = voices[i];
            else
                workerJobs[count - 1 - jobCount++] = voices[i];
        }
        // The others keep their order, at the front of the list.
        std::memmove(workerJobs, workerJobs + count - jobCount, sizeof(int32_t) * static_cast<size_t>(jobCount));
    } else {
        for (int32_t i = 0; i < count; ++i) workerJobs[jobCount++] = voices[i];
    }

    int32_t jobs = 0;
    if (jobCount > 0) {
        // A job renders a group of voices that share a chunk range and sound,
        // no larger than gives every thread a job (every worker, when this
        // thread has a group of its own).
        const int32_t takers = ownCount > 1 ? std::max(workerCount, 1) : threads;
        const int32_t largest = std::clamp((jobCount + takers - 1) / takers, 1, limit);
        for (int32_t i = 0; i < jobCount;) {
            const VoiceAsyncData& first = asyncData[workerJobs[i]];
            int32_t size = 1;
            if (!first.renderIdle)
                while (i + size < jobCount && size < largest) {
                    const VoiceAsyncData& next = asyncData[workerJobs[i + size]];
                    if (next.renderIdle || next.chunkStart != first.chunkStart || next.chunkCount != first.chunkCount)
                        break;
                    ++size;
                }
            workerGroupStart[jobs] = i;
            workerGroupSize[jobs++] = size;
            i += size;
        }
        servedThread.store(pthread_self(), std::memory_order_relaxed);
        jobsFinished.store(0, std::memory_order_relaxed);
        ++claimPass;
        jobPass.store(claimPass << 8 | static_cast<uint64_t>(jobs), std::memory_order_release);
        workerPass = (workerPass + 1) & 0xFFFFu;
        jobTicket.store(workerPass << 16 | static_cast<uint32_t>(jobs) << 8, std::memory_order_seq_cst);
        // A worker that sleeps has counted itself first, so one of the two
        // sees the other: no pass is missed, and no call is made while every
        // worker is still spinning.
        if (sleepingWorkers.load(std::memory_order_seq_cst) > 0) jobTicket.notify_all();
    }
    if (ownCount > 1) {
        renderVoiceGroup(own, ownCount);
    } else if (ownCount == 1) {
        const VoiceAsyncData& job = asyncData[currentVoice];
        renderOnThisThread(currentVoice, job.chunkStart, job.chunkCount, job.renderIdle, job.renderCurrent);
    }
    if (jobs > 0) {
        takeWorkerJobs(workerPass, -1);
        while (jobsFinished.load(std::memory_order_acquire) < jobs) cpuRelax();
    }
    for (int32_t i = 0; i < count; ++i) asyncData[voices[i]].workerState = VoiceAsyncData::kIdle;
}

void OX_VoiceCircuit::takeWorkerJobs(uint32_t pass, int32_t worker) {
    const uint64_t published = jobPass.load(std::memory_order_acquire);
    const uint64_t number = published >> 8;
    const int32_t count = static_cast<int32_t>(published & 0xFFu);
    // A worker late from an earlier pass finds a newer number here and
    // leaves; it comes back for the new pass through its ticket.
    if ((number & 0xFFFFu) != pass) return;
    for (int32_t k = 0; k < count; ++k) {
        // Worker w tries job w first: the same voices fall to the same worker
        // pass after pass and their state stays in that core's cache. This
        // thread takes what is left, from the end.
        const int32_t next = worker >= 0 ? (worker + k) % count : count - 1 - k;
        // Claimed jobs hold the number of the pass that took them: every
        // number below this pass's is free, and a late worker never matches.
        uint64_t claim = jobClaims[next].load(std::memory_order_relaxed);
        if (claim >= number ||
            !jobClaims[next].compare_exchange_strong(claim, number, std::memory_order_acq_rel, std::memory_order_relaxed))
            continue;
        const int32_t* voices = workerJobs + workerGroupStart[next];
        const int32_t size = workerGroupSize[next];
        for (int32_t i = 0; i < size; ++i) asyncData[voices[i]].workerState = VoiceAsyncData::kRunning;
        if (size == 1) {
            VoiceAsyncData& job = asyncData[voices[0]];
            if (!job.contextReady) beginVoiceContext(voices[0]);
            renderVoice(&job.chunkStart, &job.chunkCount, &job.entry, &job.context, job.renderIdle, false);
        } else {
            renderVoiceGroup(voices, size);
        }
        for (int32_t i = 0; i < size; ++i) asyncData[voices[i]].workerState = VoiceAsyncData::kDone;
        jobsFinished.fetch_add(1, std::memory_order_release);
    }
}

void OX_VoiceCircuit::renderHostJob(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(jobVoices.size())) return;
    VoiceAsyncData& job = asyncData[jobVoices[static_cast<size_t>(index)]];
    job.workerState = VoiceAsyncData::kRunning;
    {
        DenormalFlushScope flush;
        renderVoice(&job.chunkStart, &job.chunkCount, &job.entry, &job.context, job.renderIdle, false);
    }
    job.workerState = VoiceAsyncData::kDone;
}

void OX_VoiceCircuit::hostPoolJob(void* context, int32_t jobIndex) {
    if (context) static_cast<OX_VoiceCircuit*>(context)->renderHostJob(jobIndex);
}

// --- renderer workers -------------------------------------------------------------------------------

void OX_VoiceCircuit::startWorkers() {
    quitWorkers.store(false, std::memory_order_relaxed);
    for (VoiceAsyncData& job : asyncData) job.workerState = VoiceAsyncData::kIdle;
    // One worker per core the process may use besides the audio thread's,
    // which renders jobs too; more would only take turns on the same cores.
    int32_t cores = static_cast<int32_t>(std::thread::hardware_concurrency());
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) cores = CPU_COUNT(&allowed);
    const int32_t wanted = std::min({std::max(cores - 1, 1), maxVoices - 1, static_cast<int32_t>(kMaxWorkers)});
    workerCount = 0;
    for (int32_t k = 0; k < wanted; ++k) {
        try {
            workerThreads[k] = std::thread(&OX_VoiceCircuit::voiceRendererThread, this, k);
            ++workerCount;
        } catch (const std::system_error& error) {
            // Fewer workers only share the jobs among fewer threads.
            OX_STD::print("ERROR: OX_VoiceCircuit could not start voice renderer %d: %s", k, error.what());
            break;
        }
    }
}

void OX_VoiceCircuit::stopWorkers() {
    quitWorkers.store(true, std::memory_order_seq_cst);
    jobTicket.store(((workerPass + 1) & 0xFFFFu) << 16, std::memory_order_seq_cst);
    jobTicket.notify_all();
    for (std::thread& thread : workerThreads)
        if (thread.joinable()) thread.join();
    workerCount = 0;
}

void OX_VoiceCircuit::voiceRendererThread(OX_VoiceCircuit* circuit, int32_t worker) {
    // Linux keeps 15 characters of a thread name.
    char threadName[16];
    std::snprintf(threadName, sizeof threadName, "vlr-voice-%d", static_cast<int>(worker));
    OX_STD::setThreadName(threadName);
    // Every voice renders under the engine's flush mode, wherever it runs.
    (void)enableDenormalFlushing();

    // The passes of a block follow each other closely: a worker spins for
    // the next one a little while (the clock is read without a system call)
    // and sleeps only when none came.
    std::atomic<uint32_t>& ticket = circuit->jobTicket;
    uint32_t seen = ticket.load(std::memory_order_acquire) >> 16;
    pthread_t matchedThread = pthread_self();
    for (;;) {
        uint32_t now = 0;
        auto spinStart = std::chrono::steady_clock::now();
        for (int32_t spins = 0;;) {
            if (circuit->quitWorkers.load(std::memory_order_acquire)) return;
            now = ticket.load(std::memory_order_acquire);
            if ((now >> 16) != seen) break;
            cpuRelax();
            if ((++spins & 63) != 0 ||
                std::chrono::steady_clock::now() - spinStart <
                    std::chrono::microseconds(circuit->rendererSpinTime.load(std::memory_order_relaxed)))
                continue;
            circuit->sleepingWorkers.fetch_add(1, std::memory_order_seq_cst);
            if (!circuit->quitWorkers.load(std::memory_order_seq_cst)) ticket.wait(now, std::memory_order_seq_cst);
            circuit->sleepingWorkers.fetch_sub(1, std::memory_order_seq_cst);
            spinStart = std::chrono::steady_clock::now();
        }
        seen = now >> 16;
        // A worker renders at the scheduling class and priority of the thread
        // it serves: above it, a spinning worker would keep that thread from
        // its own core; below it, the thread would wait on preempted jobs.
        const pthread_t served = circuit->servedThread.load(std::memory_order_acquire);
        if (served != matchedThread) {
            matchedThread = served;
            int policy = SCHED_OTHER;
            sched_param parameter{};
            if (pthread_getschedparam(served, &policy, &parameter) == 0)
                (void)pthread_setschedparam(pthread_self(), policy, &parameter);
        }
        circuit->takeWorkerJobs(seen, worker);
    }
}

int32_t OX_VoiceCircuit::getWorkerState(int32_t voice) const {
    if (voice < 0 || voice >= kMaxVoices) return 0;
    return asyncData[voice].workerState;
}

const float* OX_VoiceCircuit::getVoiceLane(int32_t voice, int32_t source) const {
    if (voice < 0 || voice >= maxVoices) return nullptr;
    const VoiceAsyncData& job = asyncData[voice];
    if (!job.context.secondOutputBuffers || source < 0 || source >= job.context.numSecondOutputs) return nullptr;
    return job.context.secondOutputBuffers + 16 * source;
}
