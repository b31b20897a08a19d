// The render of one voice over a range of 16-sample chunks: controller lanes,
// the voice's own modulation outputs (gate, velocity, pressure, key follows
// with glide and pitch bend, alternate, random, stack position), the per-voice
// modulation matrix, the module runs on the voice's slice and the end of the
// voice's sound.
//
// A render touches only its own render globals (a job context in the voice's
// buffer slice), its voice record, its slice of the modules' static state and
// its own ramp steps. Modulated parameters and matrix targets are written
// into per-render copies of the parameter blocks, never into the shared
// blocks, so renders of different voices may run at the same time and give
// the same result as one after the other.
//
// The sources' current values (the render globals' modSourceValues) leave a
// render only through the current voice: the pass copies that voice's to the
// engine and drops every other voice's render globals unread. So only the
// current voice's render writes them; another voice's keep what its render
// globals were made with.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

#include "OrvexFrame/dsp/OX_Vec4.h"
#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/engine/OX_ModulationProcessor.h"
#include "OrvexFrame/std/OX_HotPath.h"
#include "OrvexFrame/voice/OX_VoiceCircuit.h"

namespace {

constexpr float kEpsilon = 6.103888e-5f;  // 2^-14 + 2^-28
constexpr float kPressureStepLimit[3] = {0.01f, 0.0015f, 0.0004f};
constexpr int32_t kMaxParameterCopy = OX_CircuitObject::kMaxModulatedBlock;
constexpr int32_t kMaxCircuitCopy = 16384;

enum : uint32_t { kOnceNoActivity = 0x100, kOnceCircuitCopy = 0x200, kOnceModuleCopy = 0x400 };

float bendRange(int32_t index, float mpeRange) {
    if (index <= 24) return static_cast<float>(std::max(index, 0));
    if (index == 25) return 36.0f;
    if (index == 26) return 48.0f;
    return mpeRange;
}

bool sameBits(float a, float b) {
    uint32_t x;
    uint32_t y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

// How many whole chunks [first, last] covers from a chunk's start, as a
// render's range does; 0 for any other range (a rest's last values).
inline int32_t wholeChunks(int32_t first, int32_t last) {
    const int32_t span = last - first + 1;
    return span > 0 && ((first | span) & 3) == 0 ? span >> 2 : 0;
}

// out[first .. last] = value; a chunk's values come in whole groups of four
// (the tail covers a start inside a group). `chunks` is wholeChunks(first,
// last), worked out once by the caller for all its fills: a render's range
// is one store a chunk, with no loop to run (a short host block's passes
// have one or two chunks).
[[gnu::always_inline]] inline void fillLane(float* out, int32_t first, int32_t last, float value, int32_t chunks) {
    const OX_Vec4::F4 v = OX_Vec4::splat(value);
    if (chunks == 4) {
        // A whole pass, the common case.
        OX_Vec4::store(out, v);
        OX_Vec4::store(out + 4, v);
        OX_Vec4::store(out + 8, v);
        OX_Vec4::store(out + 12, v);
        return;
    }
    if (chunks > 0) {
        float* const at = out + first;
        OX_Vec4::store(at, v);
        if (chunks > 1) OX_Vec4::store(at + 4, v);
        if (chunks > 2) OX_Vec4::store(at + 8, v);
        return;
    }
    if (first == last) {
        // A rest's moving source: its call's last value alone.
        out[last] = value;
        return;
    }
    int32_t i = first;
    for (; i + 3 <= last; i += 4) OX_Vec4::store(out + i, v);
    for (; i <= last; ++i) out[i] = value;
}

}  // namespace

void OX_VoiceCircuit::renderVoice(int32_t* chunkStartPtr, int32_t* chunkCountPtr, OX_ModuleEntry* entry,
                                  OX_Globals* g, bool idleVoice, bool isCurrentVoice) {
    alignas(16) uint8_t circuitCopy[kMaxCircuitCopy];
    VoiceRender r;
    if (!beginVoiceRender(r, chunkStartPtr, chunkCountPtr, entry, g, idleVoice, isCurrentVoice, circuitCopy)) return;
    if (OX_CircuitHeader* header = getHeader(); header && header->entries && header->runOrder) {
        for (int32_t position = 0; position < header->runCount; ++position) {
            const int32_t index = header->runOrder[position];
            if (index < 0 || index >= 128) break;
            OX_ModuleEntry copy;
            if (!prepareVoiceModule(r, index, copy)) continue;
            runVoiceModule(chunkStartPtr, chunkCountPtr, &copy, g, r.writes, r.writeCount, r.isCurrentVoice);
            finishVoiceModule(r, index, copy);
        }
    }
    endVoiceRender(r);
}

void OX_VoiceCircuit::renderVoiceGroup(const int32_t* voices, int32_t count) {
    // Only the records the group uses are made (a record is over a KB, and
    // a group is mostly smaller than the largest).
    static_assert(std::is_trivially_destructible_v<VoiceRender>);
    alignas(VoiceRender) unsigned char storage[kMaxVoiceGroup][sizeof(VoiceRender)];
    VoiceRender* const r = reinterpret_cast<VoiceRender*>(storage);
    for (int32_t i = 0; i < count && i < kMaxVoiceGroup; ++i) ::new (static_cast<void*>(storage[i])) VoiceRender;
    int32_t started = 0;
    for (int32_t i = 0; i < count && i < kMaxVoiceGroup; ++i) {
        VoiceAsyncData& job = asyncData[voices[i]];
        if (!job.contextReady) beginVoiceContext(voices[i]);
        // A voice that modulates the circuit's own parameters needs a copy of
        // them for the whole render: it renders alone.
        if (beginVoiceRender(r[started], &job.chunkStart, &job.chunkCount, &job.entry, &job.context, job.renderIdle,
                             job.renderCurrent, nullptr))
            ++started;
        else if (r[started].needsCircuitCopy)
            renderOnThisThread(voices[i], job.chunkStart, job.chunkCount, job.renderIdle, job.renderCurrent);
    }
    OX_CircuitHeader* header = getHeader();
    if (started > 0 && header && header->entries && header->runOrder)
        runGroupModules(r, started, header);
    for (int32_t i = 0; i < started; ++i) endVoiceRender(r[i]);
}

void OX_VoiceCircuit::runGroupModules(VoiceRender* r, int32_t started, const OX_CircuitHeader* header) {
    // The voices' entry copies of a module, packed in the order of the
    // voices that run it; the list of them and the voices' globals in that
    // order are what a group procedure takes. With no idle voice (always,
    // for a group of the pass) every module runs every voice, so the lists
    // are made once for the whole run order.
    OX_ModuleEntry copies[kMaxVoiceGroup];
    OX_ModuleEntry* entries[kMaxVoiceGroup];
    OX_Globals* globals[kMaxVoiceGroup];
    int32_t who[kMaxVoiceGroup];
    // What voiceEntry and finishVoiceModule take from and give to each
    // voice's render, side by side for the module loop: the voice's slice,
    // its number, and its state bits (the carried end of sound and the idle
    // mark), handed back to the renders at the end.
    int32_t slice[kMaxVoiceGroup];
    uint8_t tag[kMaxVoiceGroup];
    int32_t bits[kMaxVoiceGroup];
    int32_t idleBit[kMaxVoiceGroup];
    bool anyIdle = false;
    // Whether a voice has matrix writes at all: without, no module of the
    // group is a matrix target for any voice.
    bool anyWrites = false;
    // The group's current voice (-1: it renders elsewhere): the one whose
    // source values are published and whose entry states are kept.
    int32_t current = -1;
    for (int32_t i = 0; i < started; ++i) {
        entries[i] = &copies[i];
        globals[i] = r[i].g;
        who[i] = i;
        slice[i] = r[i].sliceWords;
        tag[i] = static_cast<uint8_t>(r[i].v);
        idleBit[i] = r[i].idleVoice ? OX_ModuleEntry::kIdleVoice : 0;
        bits[i] = r[i].carried | idleBit[i];
        anyIdle |= r[i].idleVoice;
        anyWrites |= r[i].writeCount > 0;
        if (r[i].isCurrentVoice) current = i;
        // Without idle voices a voice's copy carries its end of sound from
        // module to module, starting with what the render carried in.
        copies[i].state = r[i].carried;
    }
    OX_Globals* const currentGlobals = current >= 0 ? r[current].g : nullptr;
    // The voices of a group render the same range.
    const int32_t lastValue = 4 * (*r[0].chunkStart + *r[0].chunkCount) - 1;
    for (int32_t position = 0; position < header->runCount; ++position) {
        const int32_t index = header->runOrder[position];
        if (index < 0 || index >= 128) break;
        // prepareVoiceModule for each voice, with what holds for the
        // whole group (the entry, its module, whether it has modulation
        // outputs) looked at once.
        if (index >= header->entryCount) continue;
        const OX_ModuleEntry& shared = header->entries[index];
        OX_AudioObject* const module = shared.module;
        if (!module) continue;
        // Whether an entry runs, its crossfade and its process function
        // come from the shared entry: the same for every voice.
        const bool crossfading = shared.crossfading;
        const bool runs = (shared.state & OX_ModuleEntry::kRun) != 0;
        if (!runs && !crossfading) continue;
        // voiceEntry, with the shared entry's part of it worked out once.
        auto* const staticRecord = static_cast<int32_t*>(shared.staticRecord);
        const int32_t sharedState = shared.state & ~(OX_ModuleEntry::kEndOfSound | OX_ModuleEntry::kIdleVoice);
        auto copyFor = [&](int32_t i, OX_ModuleEntry& copy) {
            copy = shared;
            if (staticRecord) copy.staticRecord = staticRecord + slice[i];
            copy.modulationTag = tag[i];
            copy.sliceOffset = slice[i];
            copy.state = sharedState | bits[i];
        };
        // The current voice's entry state, from its copy `at` (-1: the
        // current voice did not run the module).
        auto keepCurrentEntry = [&](int32_t at) {
            if (at < 0 || index >= kMaxEntryStates) return;
            const OX_ModuleEntry& copy = copies[at];
            currentEntryStates[index] = copy.state & ~OX_ModuleEntry::kIdleVoice;
            currentEntryFades[index] = copy.fadePosition;
            currentEntryCrossfading[index] = copy.crossfading;
            currentEntryWritten[index] = 1;
        };
        // What runVoiceModule asks of the module holds for every voice of
        // the group: asked once here.
        const bool nested = module->isCircuit();
        const bool modulated = !nested && module->isModulated();
        // Every voice runs a module with modulation outputs, idle or not, so
        // the current voice is among the runners when it is in the group.
        const bool publishes = currentGlobals && !nested && module->getNumModOutputs() > 0;
        const int32_t firstSource = module->getFirstModSource();
        const int32_t publishFrom = std::max(firstSource, 0);
        const int32_t publishEnd = std::min(firstSource + module->getNumModOutputs(), 128);
        // One call for the voices where the module has a group procedure
        // and each voice would call it plainly: no crossfade, no copy of
        // its parameters, the same process function. Asked once: the
        // answer holds for the module's turn.
        const OX_ProcessFunction single = shared.processFunction;
        const bool plain = single && !nested && !modulated && runs && !crossfading;
        const OX_GroupProcessFunction groupFunction =
            plain && started >= 2 ? module->getGroupProcessFunction(single) : nullptr;
        // Each voice on its own (copies[j] is the entry of voice voiceAt(j)):
        // a voice whose matrix writes a parameter of the module, or any voice
        // of a modulated module, runs it on its own copy of the parameters;
        // the others run the plain entry on the shared ones.
        auto runEachAlone = [&](int32_t count, auto voiceAt, int32_t currentAt) __attribute__((always_inline)) {
            for (int32_t j = 0; j < count; ++j) {
                VoiceRender& voice = r[voiceAt(j)];
                OX_ModuleEntry& e = copies[j];
                if (modulated || (voice.writeCount > 0 && !nested && targetsModule(e, voice.writes, voice.writeCount))) {
                    runVoiceModule(voice.chunkStart, voice.chunkCount, &e, voice.g, voice.writes, voice.writeCount,
                                   j == currentAt);
                    continue;
                }
                runEntry(voice.chunkStart, voice.chunkCount, &e, voice.g);
                if (publishes && j == currentAt)
                    OX_CircuitObject::publishSourceRange(module, publishFrom, publishEnd, lastValue, voice.g);
            }
        };
        if (!anyIdle) {
            // Every voice runs every module, each on its own copy, which
            // carries the voice's end of sound on to its copy of the next
            // module: no list of runners, no state bits to hand back.
            auto copyOwn = [&](int32_t j) {
                OX_ModuleEntry& copy = copies[j];
                const int32_t carried = copy.state & OX_ModuleEntry::kEndOfSound;
                copy = shared;
                if (staticRecord) copy.staticRecord = staticRecord + slice[j];
                copy.modulationTag = tag[j];
                copy.sliceOffset = slice[j];
                copy.state = sharedState | carried;
            };
            if (plain && !anyWrites && !groupFunction) {
                // Every voice calls the module's own process function on the
                // shared parameters (no matrix write anywhere in the group):
                // each voice's entry is made and run in one turn. The entries
                // come from the circuit's table, which no module's run
                // writes, so each is what the copies made before the runs
                // would be.
                for (int32_t j = 0; j < started; ++j) {
                    copyOwn(j);
                    single(r[j].chunkStart, r[j].chunkCount, &copies[j], r[j].g);
                }
                if (publishes)
                    OX_CircuitObject::publishSourceRange(module, publishFrom, publishEnd, lastValue, currentGlobals);
                keepCurrentEntry(current);
                continue;
            }
            // A voice whose matrix writes a parameter of the module runs it
            // on its own copy of them: the group call is off. (What the
            // check reads of an entry, its parameters and module, is the
            // shared entry's.)
            OX_GroupProcessFunction group = groupFunction;
            for (int32_t j = 0; j < started && group && anyWrites; ++j)
                if (r[j].writeCount > 0 && targetsModule(shared, r[j].writes, r[j].writeCount)) group = nullptr;
            for (int32_t j = 0; j < started; ++j) copyOwn(j);
            if (group) {
                group(r[0].chunkStart, r[0].chunkCount, entries, globals, started);
                if (publishes)
                    OX_CircuitObject::publishSourceRange(module, publishFrom, publishEnd, lastValue, currentGlobals);
            } else {
                runEachAlone(started, [](int32_t j) { return j; }, current);
            }
            keepCurrentEntry(current);
            continue;
        }
        // Some voice of the group is idle: only the modules with modulation
        // outputs run it, and the voices that run a module are listed.
        int32_t running = 0;
        // The current voice's place among the voices that run the module.
        int32_t currentAt = -1;
        const bool idleSkips = module->getNumModOutputs() <= 0;
        for (int32_t i = 0; i < started; ++i) {
            if (idleBit[i] && idleSkips) continue;
            copyFor(i, copies[running]);
            globals[running] = r[i].g;
            if (i == current) currentAt = running;
            who[running++] = i;
        }
        if (running == 0) continue;
        OX_GroupProcessFunction group = running >= 2 ? groupFunction : nullptr;
        for (int32_t j = 0; j < running && group && anyWrites; ++j) {
            const VoiceRender& voice = r[who[j]];
            if (voice.writeCount > 0 && targetsModule(copies[j], voice.writes, voice.writeCount)) group = nullptr;
        }
        if (group) {
            group(r[who[0]].chunkStart, r[who[0]].chunkCount, entries, globals, running);
            if (publishes)
                OX_CircuitObject::publishSourceRange(module, publishFrom, publishEnd, lastValue, currentGlobals);
        } else {
            runEachAlone(running, [&](int32_t j) { return who[j]; }, currentAt);
        }
        // finishVoiceModule for each voice: the end of sound carries on to
        // the voice's next module; the current voice's entry state is kept.
        for (int32_t j = 0; j < running; ++j) {
            const int32_t i = who[j];
            bits[i] = (copies[j].state & OX_ModuleEntry::kEndOfSound) | idleBit[i];
        }
        keepCurrentEntry(currentAt);
    }
    for (int32_t i = 0; i < started; ++i)
        r[i].carried = (anyIdle ? bits[i] : copies[i].state) & OX_ModuleEntry::kEndOfSound;
}

bool OX_VoiceCircuit::beginVoiceRender(VoiceRender& r, int32_t* chunkStartPtr, int32_t* chunkCountPtr,
                                       OX_ModuleEntry* entry, OX_Globals* g, bool idleVoice, bool isCurrentVoice,
                                       uint8_t* circuitCopy) {
    r.needsCircuitCopy = false;
    if (!chunkStartPtr || !chunkCountPtr || !entry || !g || !voiceDataArray || !entry->parameters) return false;
    const int32_t v = entry->modulationTag;
    const int32_t first = *chunkStartPtr;
    const int32_t n = *chunkCountPtr;
    if (v >= maxVoices || n <= 0 || first < 0 || first + n > 4) return false;
    voiceData& V = voiceDataArray[v];
    const int32_t i0 = 4 * first;
    const int32_t iL = 4 * (first + n) - 1;
    const int32_t values = 4 * n;
    const bool wholePass = i0 == 0 && iL == 15;
    const int32_t chunks = wholePass ? 4 : wholeChunks(i0, iL);
    const int32_t lanes = std::min(g->numSecondOutputs, 128);
    float* const laneBase = g->secondOutputBuffers;
    // Without buffers there is no lane to give: a count of 0 says so, so
    // that each lookup asks one question.
    const uint32_t laneCount = laneBase ? static_cast<uint32_t>(std::max(lanes, 0)) : 0u;
    auto lane = [laneBase, laneCount](int32_t k) -> float* {
        return static_cast<uint32_t>(k) < laneCount ? laneBase + 16 * k : nullptr;
    };

    // The circuit's own parameters: the shared block, or a copy of it when
    // this voice modulates them.
    auto* sharedBlock = static_cast<uint8_t*>(entry->parameters);
    const int32_t blockSize = getInstanceStateSize();
    const OX_CircuitHeader* header = getHeader();
    const int32_t circuitIndexNow = header ? header->circuitIndex : circuitIndex;
    MatrixWrite* const writes = r.writes;
    int32_t& writeCount = r.writeCount;
    writeCount = 0;
    bool matrixOnCircuit = false;
    const bool matrix = g->numControlEntries > 0 && g->controlEntryBuffers && g->circuitValuesA &&
                        g->circuitEntryValuesA && circuitIndexNow >= 0 && circuitIndexNow < g->numCircuits;
    if (matrix) {
        const int32_t count = std::min(g->circuitValuesA[circuitIndexNow], g->numControlEntries);
        const int32_t* list = g->circuitEntryValuesA + static_cast<ptrdiff_t>(circuitIndexNow) * g->numControlEntries;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t e = list[i];
            if (e < 0 || e >= g->numControlEntries) continue;
            const OX_ControlEntry& slot = g->controlEntryBuffers[e];
            if (!slot.target) continue;
            auto* target = reinterpret_cast<uint8_t*>(slot.target);
            if (target >= sharedBlock && target < sharedBlock + blockSize) matrixOnCircuit = true;
        }
    }
    const bool wantCopy = isModulated() || matrixOnCircuit;
    if (wantCopy && !circuitCopy) {
        r.needsCircuitCopy = true;
        return false;
    }
    r.chunkStart = chunkStartPtr;
    r.chunkCount = chunkCountPtr;
    r.g = g;
    r.v = v;
    r.idleVoice = idleVoice;
    r.isCurrentVoice = isCurrentVoice;
    r.carried = 0;
    // The voice's own entry matters only with a copy of the circuit's
    // parameters, which its modulation writes; without, the render reads
    // the shared block.
    OX_ModuleEntry& ownEntry = r.ownEntry;
    void* parameters = sharedBlock;
    if (wantCopy) {
        ownEntry = *entry;
        if (blockSize <= kMaxCircuitCopy) {
            std::memcpy(circuitCopy, sharedBlock, static_cast<size_t>(blockSize));
            ownEntry.parameters = circuitCopy;
            parameters = circuitCopy;
        } else {
            logOnce(kOnceCircuitCopy, "ALERT! OX_VoiceCircuit: parameters of %d bytes are too large to modulate", blockSize);
        }
    }
    auto* P = reinterpret_cast<OX_VoiceParameters*>(static_cast<uint8_t*>(parameters) + recordOffset);
    r.P = P;
    const int32_t f = P->firstVoiceOutput;
    const int32_t m = numModOutputs;
    const int32_t channel = channelSlotOf(V.channel);
    const int32_t mode = P->voiceMode;
    const int32_t ordinal = V.ordinal & 7;

    // 1. Duo: the lowest and highest held keys are the two pitches.
    if (mode == kDuo && !idleVoice) {
        int32_t lowest = 0;
        int32_t highest = 0;
        bool changed1 = false;
        bool changed2 = false;
        if (getHeldKeyRange(channel, &lowest, &highest)) {
            if (lowest != V.glideFromPitch) {
                V.glideFromPitch = lowest;
                changed1 = true;
            }
            if (highest != V.glideFromPitch2) {
                V.glideFromPitch2 = highest;
                changed2 = true;
            }
        }
        const int32_t eventChannel = V.current().channel;
        V.pitch = tunedPitch(V.glideFromPitch, eventChannel, v, P) + 12.0f;
        V.pitch2 = tunedPitch(V.glideFromPitch2, eventChannel, v, P) + 12.0f;
        const float keep = 1.0f - P->glideRange * 0.01f;
        if (changed1) {
            const float origin = channelGlidePitch[channel];
            V.glideStart = origin + (V.pitch - origin) * keep;
            V.glideProgress = 0.0f;
        }
        if (changed2) {
            const float origin = channelGlidePitch2[channel];
            V.glideStart2 = origin + (V.pitch2 - origin) * keep;
            V.glideProgress2 = 0.0f;
        }
    }

    // 2. The four channel controllers, smoothed into their lanes.
    const float* targets[4] = {channelModWheel, channelPitchWheel, channelControlA, channelControlB};
    float* ramps[4] = {voiceControlA, voiceControlB, voiceControlC, voiceControlD};
    for (int32_t k = 0; k < 4; ++k) {
        const float T = targets[k][channel];
        float C = V.channelValues[k];
        const float lo = k == 1 ? -1.0f : 0.0f;
        float q = ramps[k][v];
        const float d = T - C;
        float step = 0.0f;
        if (d == 0.0f || std::fabs(d) < kEpsilon) {
            C = T;
        } else if (g->renderOption == 1) {
            step = static_cast<float>(0.3 * static_cast<double>(d) / static_cast<double>(values));
        } else if (g->renderOption == 2) {
            const float s2 = (1.05f - std::fabs(d)) * 0.5f;
            const float s1 = 12.0f * g->samplePeriod * d / (s2 * s2);
            step = std::fabs(q) < std::fabs(s1) ? s1 : q;
            const float reached = C + static_cast<float>(values) * step;
            if ((step > 0.0f && reached > T) || (step < 0.0f && reached < T) || (step > 0.0f) != (d > 0.0f))
                step = d / static_cast<float>(values);
        } else {
            step = d / static_cast<float>(values);
        }
        float* out = lane(P->modWheelSource + k);
        if (step != 0.0f) {
            for (int32_t group = 0; group < n * 4; group += 4) {
                if (C + 4.0f * step > 1.0f) {
                    C = 1.0f;
                    step = 0.0f;
                }
                if (C + 4.0f * step < lo) {
                    C = lo;
                    step = 0.0f;
                }
                if (out)
                    for (int32_t j = 0; j < 4; ++j) out[i0 + group + j] = C + static_cast<float>(j + 1) * step;
                C = std::clamp(C + 4.0f * step, lo, 1.0f);
            }
            if (std::fabs(T - C) < kEpsilon) {
                C = T;
                step = 0.0f;
            }
        } else if (out) {
            fillLane(out, i0, iL, C, chunks);
        }
        V.channelValues[k] = C;
        ramps[k][v] = step;
        const int32_t source = P->modWheelSource + k;
        if (isCurrentVoice && source >= 0 && source < 128) g->modSourceValues[source] = C;
    }

    // 3. The voice's own outputs.
    const float detune = m > 5 ? P->voiceDetune[ordinal] : 0.0f;
    const float fine = P->fineTuneCents * 0.01f / 64.0f;
    float kf1 = (V.pitch + detune - 64.0f) / 64.0f;
    float kf2 = (V.pitch2 + detune - 64.0f) / 64.0f;
    const float* pitchLane = lane(P->modWheelSource + 1);
    const float pw = pitchLane ? pitchLane[i0] : V.channelValues[1];
    const float bend = bendRange(pw < 0.0f ? std::clamp(P->pitchBendDown, 0, 27) : std::clamp(P->pitchBendUp, 0, 27),
                                 P->mpePitchBendRange) /
                       64.0f;
    if (m > 5) {
        const float constants[3] = {V.alternate, V.random, V.stackSpread};
        for (int32_t j = 0; j < 3 && j + 5 < m; ++j)
            if (float* out = lane(f + 5 + j)) fillLane(out, i0, iL, constants[j], chunks);
    }

    // 4. The other per-voice sources carry the voice's last values.
    carrySources(V, g, std::max(f + m, 0), std::min(lanes, voiceData::kModValues), i0, iL, wholePass, ~uint64_t(0),
                 isCurrentVoice);

    // 5. The circuit's own modulated parameters (into the copy).
    if (wantCopy && parameters == circuitCopy && isModulated())
        processVoiceModulation(&ownEntry, iL, g);

    // 6. The matrix slots of this circuit, as values for copies.
    if (matrix) {
        const int32_t count = std::min(g->circuitValuesA[circuitIndexNow], g->numControlEntries);
        const int32_t* list = g->circuitEntryValuesA + static_cast<ptrdiff_t>(circuitIndexNow) * g->numControlEntries;
        for (int32_t i = 0; i < count && writeCount < kMaxMatrixWrites; ++i) {
            const int32_t e = list[i];
            if (e < 0 || e >= g->numControlEntries) continue;
            const OX_ControlEntry& slot = g->controlEntryBuffers[e];
            if (!slot.target) continue;
            // A second slot on the same target builds on the first.
            float base = *slot.target;
            auto* target = reinterpret_cast<uint8_t*>(slot.target);
            const bool onCircuit = target >= sharedBlock && target < sharedBlock + blockSize;
            if (onCircuit && parameters == circuitCopy)
                base = *reinterpret_cast<float*>(circuitCopy + (target - sharedBlock));
            for (int32_t w = 0; w < writeCount; ++w)
                if (writes[w].target == slot.target) base = writes[w].value;
            const float via = slot.viaSource != 0 ? slot.viaAmount * 0.01f : 0.0f;
            const float* viaLane = lane(slot.viaSource);
            const float* sourceLane = lane(slot.source);
            const float value = base + slot.scale * slot.depth * (via * (viaLane ? viaLane[iL] : 0.0f) + (1.0f - via)) *
                                           (sourceLane ? sourceLane[iL] : 0.0f);
            const float clamped = std::max(slot.minimum, std::min(slot.maximum, value));
            if (onCircuit) {
                if (parameters == circuitCopy)
                    *reinterpret_cast<float*>(circuitCopy + (target - sharedBlock)) = clamped;
                continue;
            }
            writes[writeCount++] = {slot.target, clamped};
        }
    }

    // 7. Pressure.
    const float pressureTarget = channelKeyPressure[channel][V.current().key & 127];
    float pressure = V.voiceKeyPressure;
    const float limit = kPressureStepLimit[std::clamp(g->renderOption, 0, 2)];
    const float pressureStep = std::clamp((pressureTarget - pressure) / static_cast<float>(values), -limit, limit);

    // 8. Glide.
    float slope1 = 0.0f;
    float slope2 = 0.0f;
    if (!idleVoice) {
        float u = 1.0f;
        if (P->externalValue && P->externalValueCount > 0)
            u = 1.0f + 0.9f * P->externalValue[v % P->externalValueCount];
        const bool latest = channelLastVoice[channel] == v;
        const float glideDetune = P->voiceDetune[ordinal];
        auto glide = [&](float g0, float& progress, float start, float pitch, float& kf, float& slope, uint8_t bit,
                         float& out) {
            if (progress >= 1.0f) return;
            if (g0 == 0.0f) {
                progress = 1.0f;
                out = pitch;
                V.pendingUpdates |= bit;
                return;
            }
            const float a = (glideDetune + start - 64.0f) / 64.0f;
            const float delta = kf - a;
            float rate = 4.0f * g->samplePeriod / (g0 * g0 * g0);
            if (P->glideMode == 1 && delta != 0.0f) rate /= std::fabs(delta) * 5.3333335f;
            const float startValue = progress * delta + a;
            progress = std::min(1.0f, progress + static_cast<float>(n) * rate);
            slope = (delta * progress + a - startValue) / static_cast<float>(values);
            kf = startValue;
            if (latest) {
                out = progress * (pitch - start) + start;
                V.pendingUpdates |= bit;
            }
        };
        glide(P->glide * 0.01f * u, V.glideProgress, V.glideStart, V.pitch, kf1, slope1, voiceData::kGlideOut,
              V.glidePitchOut);
        const float g2 = std::max(0.0f, u * (P->glide + P->glide2) * 0.01f);
        glide(g2, V.glideProgress2, V.glideStart2, V.pitch2, kf2, slope2, voiceData::kGlideOut2, V.glidePitchOut2);
    }

    // 9. The voice's lanes.
    float* gateLane = m > 0 ? lane(f) : nullptr;
    float* velocityLane = m > 1 ? lane(f + 1) : nullptr;
    float* pressureLane = m > 2 ? lane(f + 2) : nullptr;
    float* keyLane = m > 3 ? lane(f + 3) : nullptr;
    float* keyLane2 = m > 4 ? lane(f + 4) : nullptr;
    float level = V.level;
    const float fadeStep = V.fadeStep;
    const float velocity = V.velocity;
    for (int32_t i = i0; i <= iL; ++i) {
        const float levelBefore = level;
        const float pressureBefore = pressure;
        const float kf1Before = kf1;
        const float kf2Before = kf2;
        const float gate = level * level;
        const float key1 = pw * bend + kf1 + fine;
        const float key2 = pw * bend + kf2 + fine;
        if (gateLane) gateLane[i] = gate;
        level = std::max(0.0f, level - fadeStep);
        if (velocityLane) velocityLane[i] = velocity;
        pressure += pressureStep;
        if (pressureLane) pressureLane[i] = pressure;
        if (keyLane) keyLane[i] = key1;
        if (keyLane2) keyLane2[i] = key2;
        kf1 += slope1;
        kf2 += slope2;
        // Each value is a function of these four running values alone: once
        // a step leaves all four with their bits, every later step writes
        // what this one wrote (a held voice with no fade, pressure move or
        // glide, and an idle voice). This step's values are those values
        // too, so the fills start at it: from the first step they cover
        // whole chunks.
        if (i < iL && sameBits(level, levelBefore) && sameBits(pressure, pressureBefore) && sameBits(kf1, kf1Before) &&
            sameBits(kf2, kf2Before)) {
            const int32_t left = wholeChunks(i, iL);
            if (gateLane) fillLane(gateLane, i, iL, gate, left);
            if (velocityLane) fillLane(velocityLane, i, iL, velocity, left);
            if (pressureLane) fillLane(pressureLane, i, iL, pressure, left);
            if (keyLane) fillLane(keyLane, i, iL, key1, left);
            if (keyLane2) fillLane(keyLane2, i, iL, key2, left);
            break;
        }
    }

    // 10. (The voice record carries the sources after the voice's own
    // alone.)
    if (const float* buffers = g->secondOutputBuffers; buffers && isCurrentVoice) {
        const int32_t end = std::min({f + m, lanes, voiceData::kModValues});
        for (int32_t k = std::max(f, 0); k < end; ++k) g->modSourceValues[k] = buffers[16 * k + iL];
    }
    V.voiceKeyPressure = pressure;
    if (g->secondOutputValues && f >= 0 && f < lanes) g->secondOutputValues[f] = 1;

    // 11. The running fade.
    if (V.fadeLength < 1024) {
        if (V.fadeLength <= n) {
            V.fadeStep = 0.0f;
            if (g->secondOutputValues && f >= 0 && f < lanes) g->secondOutputValues[f] = 0;
            level = 0.0f;
            V.fadeLength = 0;
            if (V.playing == 2) V.playing = 0;
        } else {
            V.fadeLength -= n;
        }
    }
    V.level = level;

    r.sliceWords = v * (P->voiceStateSize / 4);
    return true;
}

uint64_t OX_VoiceCircuit::lanesWrittenAtStart(const OX_Globals& g, const OX_ModuleEntry& entry) const {
    if (!entry.parameters || !g.secondOutputBuffers) return 0;
    const auto* P =
        reinterpret_cast<const OX_VoiceParameters*>(static_cast<const uint8_t*>(entry.parameters) + recordOffset);
    const int32_t lanes = std::clamp(g.numSecondOutputs, 0, 64);
    // Lanes [from, to) of the render's lanes.
    auto range = [lanes](int32_t from, int32_t to) -> uint64_t {
        from = std::max(from, 0);
        to = std::min(to, lanes);
        return from < to ? (~uint64_t(0) >> (64 - (to - from))) << from : 0;
    };
    const int32_t f = P->firstVoiceOutput;
    const int32_t m = numModOutputs;
    // 4. The carried sources the matrix reads (1-46, bit k - 1 for source k
    // of the usage words), as carrySources picks them.
    const uint64_t inUse = (g.modUsageWord(0) & 0x7FFFFFu) | uint64_t(g.modUsageWord(1) & 0x7FFFFFu) << 23;
    // 2. The four controllers; 3 and 9. gate, velocity, pressure, the two
    // key follows, then the alternate, random and stack values.
    return range(P->modWheelSource, P->modWheelSource + 4) | range(f, f + std::min(m, 8)) |
           (range(std::max(f + m, 1), 47) & inUse << 1);
}

OX_RESTING_PATH void OX_VoiceCircuit::carrySources(const voiceData& V, OX_Globals* g, int32_t start, int32_t end, int32_t i0,
                                   int32_t iL, bool wholePass, uint64_t fill, bool values) {
    if (start >= end) return;
    float* const buffers = g->secondOutputBuffers;
    // The matrix's usage, read once for the call: bit k - 1 for source k
    // (1-46).
    const uint64_t inUse =
        ((g->modUsageWord(0) & 0x7FFFFFu) | uint64_t(g->modUsageWord(1) & 0x7FFFFFu) << 23) & fill;
    // Every source carries its value; only those the matrix reads (1-46,
    // their bits in the usage mask) get their lanes filled.
    if (values) std::memcpy(g->modSourceValues + start, V.modOutputs + start, sizeof(float) * size_t(end - start));
    if (end - 1 > OX_AudioObject::kMaxModSources)
        logOnce(kOnceNoActivity, "Oi, no activity status for ModBuffer %d\n",
                std::max(start, OX_AudioObject::kMaxModSources + 1));
    const int32_t low = std::max(start, 1);
    const int32_t high = std::min(end - 1, 46);
    if (buffers && low <= high) {
        uint64_t pending = (inUse >> (low - 1)) & ((uint64_t(1) << (high - low + 1)) - 1);
        // The chunk count is the same for every lane: each case's loop has
        // its stores laid out, with no choice left inside it.
        // Lanes and values are found from the lowest pending source on, by
        // offsets that need no widening.
        float* const lanesFrom = buffers + 16 * low;
        const float* const valuesFrom = V.modOutputs + low;
        auto fillPending = [&](auto chunks) {
            while (pending) {
                const auto k = static_cast<size_t>(std::countr_zero(pending));
                pending &= pending - 1;
                fillLane(lanesFrom + 16 * k, i0, iL, valuesFrom[k], decltype(chunks)::value);
            }
        };
        switch (wholePass ? 4 : wholeChunks(i0, iL)) {
            case 4: fillPending(std::integral_constant<int32_t, 4>{}); break;
            case 3: fillPending(std::integral_constant<int32_t, 3>{}); break;
            case 2: fillPending(std::integral_constant<int32_t, 2>{}); break;
            case 1: fillPending(std::integral_constant<int32_t, 1>{}); break;
            default: fillPending(std::integral_constant<int32_t, 0>{}); break;
        }
    }
}

bool OX_VoiceCircuit::prepareVoiceModule(VoiceRender& r, int32_t index, OX_ModuleEntry& copy) {
    // 12. The modules, on the voice's slice, in run order.
    const OX_CircuitHeader* header = getHeader();
    if (index >= header->entryCount) return false;
    // An idle voice runs only the modules that produce modulation outputs:
    // the others are turned away before their entry is copied.
    OX_AudioObject* const module = header->entries[index].module;
    if (!module || (r.idleVoice && module->getNumModOutputs() <= 0)) return false;
    return voiceEntry(r, header->entries[index], copy);
}

bool OX_VoiceCircuit::voiceEntry(const VoiceRender& r, const OX_ModuleEntry& shared, OX_ModuleEntry& copy) {
    copy = shared;
    if (copy.staticRecord) copy.staticRecord = static_cast<int32_t*>(copy.staticRecord) + r.sliceWords;
    copy.modulationTag = static_cast<uint8_t>(r.v);
    copy.sliceOffset = r.sliceWords;
    copy.state = (copy.state & ~(OX_ModuleEntry::kEndOfSound | OX_ModuleEntry::kIdleVoice)) | r.carried |
                 (r.idleVoice ? OX_ModuleEntry::kIdleVoice : 0);
    return (copy.state & OX_ModuleEntry::kRun) || copy.crossfading;
}

void OX_VoiceCircuit::runEntry(int32_t* chunkStart, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) {
    if (entry->crossfading)
        crossfade(chunkStart, chunkCount, entry, globals);
    else if ((entry->state & OX_ModuleEntry::kRun) && entry->processFunction)
        entry->processFunction(chunkStart, chunkCount, entry, globals);
}

void OX_VoiceCircuit::finishVoiceModule(VoiceRender& r, int32_t index, const OX_ModuleEntry& copy) {
    r.carried = copy.state & OX_ModuleEntry::kEndOfSound;
    if (r.isCurrentVoice && index < kMaxEntryStates) {
        currentEntryStates[index] = copy.state & ~OX_ModuleEntry::kIdleVoice;
        currentEntryFades[index] = copy.fadePosition;
        currentEntryCrossfading[index] = copy.crossfading;
        currentEntryWritten[index] = 1;
    }
}

void OX_VoiceCircuit::endVoiceRender(VoiceRender& r) {
    voiceData& V = voiceDataArray[r.v];
    OX_Globals* const g = r.g;
    const int32_t lanes = std::min(g->numSecondOutputs, 128);
    const int32_t iL = 4 * (*r.chunkStart + *r.chunkCount) - 1;
    const int32_t carried = r.carried;
    // 13. A module reported the end of the voice's sound; the state advance
    // stamps from the circuit's event counter, so the pass applies it.
    if (carried) {
        V.playing = 0;
        V.pendingUpdates |= voiceData::kSoundEnded;
    }

    // 16. The last value of every source after the voice's own, for the
    // voice's next range.
    if (const float* buffers = g->secondOutputBuffers) {
        const int32_t end = std::min(lanes, voiceData::kModValues);
        int32_t k = std::max(r.P->firstVoiceOutput + numModOutputs, 0);
        const float* last = buffers + 16 * k + iL;
        for (; k + 4 <= end; k += 4, last += 64) {
            V.modOutputs[k] = last[0];
            V.modOutputs[k + 1] = last[16];
            V.modOutputs[k + 2] = last[32];
            V.modOutputs[k + 3] = last[48];
        }
        for (; k < end; ++k, last += 16) V.modOutputs[k] = *last;
    }
    V.freshStart = 0;
    V.previousState = V.state;
}

bool OX_VoiceCircuit::targetsModule(const OX_ModuleEntry& entry, const MatrixWrite* writes, int32_t writeCount) {
    if (writeCount <= 0) return false;
    auto* block = static_cast<uint8_t*>(entry.parameters);
    const int32_t size = block ? entry.module->getInstanceStateSize() : 0;
    for (int32_t w = 0; w < writeCount && block; ++w) {
        auto* target = reinterpret_cast<uint8_t*>(writes[w].target);
        if (target >= block && target + sizeof(float) <= block + size) return true;
    }
    return false;
}


void OX_VoiceCircuit::runVoiceModule(int32_t* chunkStart, int32_t* chunkCount, OX_ModuleEntry* entry,
                                     OX_Globals* globals, const MatrixWrite* writes, int32_t writeCount,
                                     bool publish) {
    OX_AudioObject* module = entry->module;
    const bool isNested = module->isCircuit();
    const bool modulated = !isNested && module->isModulated();
    auto* block = static_cast<uint8_t*>(entry->parameters);
    const bool targeted = !isNested && writeCount > 0 && targetsModule(*entry, writes, writeCount);
    alignas(16) uint8_t copy[kMaxParameterCopy];
    if (modulated || targeted) {
        const int32_t size = block ? module->getInstanceStateSize() : 0;
        if (size > 0 && size <= kMaxParameterCopy) {
            std::memcpy(copy, block, static_cast<size_t>(size));
            for (int32_t w = 0; w < writeCount; ++w) {
                auto* target = reinterpret_cast<uint8_t*>(writes[w].target);
                if (target >= block && target + sizeof(float) <= block + size)
                    std::memcpy(copy + (target - block), &writes[w].value, sizeof(float));
            }
            entry->parameters = copy;
            if (modulated) {
                module->preProcess();
                buildModulatedParameters(*chunkStart, *chunkCount, module, copy, entry->modulationTag, globals);
            }
        } else {
            logOnce(kOnceModuleCopy, "ALERT! OX_VoiceCircuit: a module's parameters of %d bytes are too large to modulate",
                    size);
        }
    }
    runEntry(chunkStart, chunkCount, entry, globals);
    if (publish && !isNested && module->getNumModOutputs() > 0)
        publishModOutputs(module, *chunkStart, *chunkCount, globals);
    entry->parameters = block;
}

bool OX_VoiceCircuit::processVoiceModulation(OX_ModuleEntry* entry, int32_t valueIndex, OX_Globals* globals) {
    if (!entry || !isModulated()) return false;
    bool wrote = false;
    OX_ModulationLink* link = getFirstModulation();
    for (int32_t i = 0; link && i < kMaxModulationRecords; ++i, link = link->nextLink)
        if (link->owner && link->owner->applyModulation(link, 0, valueIndex, globals, entry->parameters)) wrote = true;
    return wrote;
}

void OX_VoiceCircuit::restoreVoiceModulation(OX_ModuleEntry*, OX_Globals*) {
    if (!isModulated() || !modulationProcessor) return;
    // Back to the first processor of the chain, then forward to the last.
    OX_ModulationProcessor* chain[256];
    int32_t count = 0;
    for (OX_ModulationProcessor* p = modulationProcessor; p && count < 256; p = p->getPreviousProcessor())
        chain[count++] = p;
    for (int32_t i = count - 1; i >= 0; --i) chain[i]->restoreValues(this);
}
