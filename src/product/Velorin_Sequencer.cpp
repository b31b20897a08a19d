/*
 * Publishes the sequencer's parameter table and resolves each index to storage owned by the
 * oscillator block, so the module itself holds no values. stateReady puts the block into the
 * module's own parameter record, and the static display procedure finds it there again on the
 * audio thread. The procedure and restKind share one calculation, snapshotMeters: the first stores
 * its results in the block's meters, the second compares them with what is stored to tell whether
 * a resting engine still has something to show.
 */
#include "product/Velorin_Sequencer.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>

#include "OrvexFrame/engine/OX_Globals.h"
#include "ObjectLibrary/OX_ModuleKit.h"
#include "product/Velorin_Osc.h"

namespace {

using namespace OX_ModuleKit;

const OX_String32 kTimeNames[] = {"1/16", "1/1", "1s"};
const OX_String32 kGateNames[] = {"free", "sync", "gate"};

ParamInfo meter(const char* shortName, const char* longName, float minimum, float maximum) {
    return ParamInfo(shortName, longName, ParamInfo::kMeter, kConvGeneric, minimum, maximum, 0.0f);
}

// Rows 0..10, then the three generated families.
std::vector<ParamInfo> sequencerTable() {
    // The push order is the index order of the Parameter enum: 0..10 here, step meters from 11,
    // lights from 27, step values from 43. getParameterPointer relies on the same places, so a row
    // inserted here must be matched there and in the enum.
    std::vector<ParamInfo> t;
    t.reserve(Velorin_Sequencer::kParameterCount);
    t.push_back(intParameter("Time", "Time", 0, 2, 0, 0x4));
    t.push_back(floatParameter("Div", "Divide", 1.0f, 16.0f, 1.0f, 0x7));
    t.push_back(intParameter("gate", "Gate/Trigger", 0, 2, 2, 0x4));
    for (int32_t m = 1; m <= 4; ++m) {
        char shortName[8], longName[16];
        OX_STD::snprintf(shortName, sizeof shortName, "Mul%d", m);
        OX_STD::snprintf(longName, sizeof longName, "Multiply%d", m);
        t.push_back(intParameter(shortName, longName, 1, 16, 1, 0x4));
    }
    t.push_back(floatParameter("SnMo", "Snapshot Morph", 0.0f, 8.0f, 0.0f, 0x207));
    t.push_back(intParameter("SnMS", "Mod: Snapshot S", 0, 0, 0, 0x4));
    t.push_back(floatParameter("SnMD", "Mod: Snapshot D", -8.0f, 8.0f, 0.0f, 0x7));
    t.push_back(meter("SnpM", "Snapshot Meter", 0.0f, 8.0f));
    char name[16];
    for (int32_t n = 1; n <= 16; ++n) {
        OX_STD::snprintf(name, sizeof name, "SVM%d", n);
        t.push_back(meter(name, name, -1.0f, 1.0f));
    }
    for (int32_t n = 1; n <= 16; ++n) {
        OX_STD::snprintf(name, sizeof name, "SRL%d", n);
        t.push_back(meter(name, name, 0.0f, 1.0f));
    }
    // The snapshot is the outer loop, so the values of one snapshot lie side by side: V1_1..V1_16,
    // then V2_1. snapshotMeters reads them as 16 * snapshot + step.
    for (int32_t s = 1; s <= 8; ++s)
        for (int32_t step = 1; step <= 16; ++step) {
            OX_STD::snprintf(name, sizeof name, "V%d_%d", s, step);
            ParamInfo value = ParamInfo::ParamInfoKind2(name, name, kConvGeneric);
            t.push_back(value.withFloatRange(-100.0f, 100.0f, 0.0f));
        }
    return t;
}

// One flag for the whole process, so the message appears once however many sequencers lack a
// controller.
std::atomic<bool> gNoControllerLogged{false};

}  // namespace

Velorin_Sequencer::Velorin_Sequencer(OX_EngineServices* engine, const char* name, Velorin_Osc* block, int32_t index)
    : Velorin_OscView(engine, name, block, index), block(block) {
    setLayout(parametersInParent, kParameterCount, 2, 0, 0);
    const std::vector<ParamInfo> table = sequencerTable();
    const int32_t selectors[] = {kSnapshotModSource};
    buildInfos(table.data(), kParameterCount, selectors, 1);
    for (int32_t i = 0; i < kParameterCount; ++i) infos[size_t(i)].ParamID = i;
    formatLabel(label, "Sequencer %d", index + 1);
}

int32_t Velorin_Sequencer::getValueNames(int32_t i, const OX_String32** names) {
    if (!names) return 0;
    switch (i) {
        case kTime: *names = kTimeNames; return 3;
        case kGate: *names = kGateNames; return 3;
        case kSnapshotModSource: return sourceNames(names);
        default: return 0;
    }
}

void* Velorin_Sequencer::getParameterPointer(int32_t i) {
    if (!block || i < 0 || i >= kParameterCount) return nullptr;
    // The meters, lights and step values come from the block's sequencer values and need no
    // instance state; only the settings further down do.
    Velorin_Osc::SequencerValues& values = block->sequencer();
    if (i == kSnapshotMeter) return &values.snapshotMeter;
    // The families are tested from the highest start down, so each test needs only a lower bound.
    // Index 80 gives stepValues[37], which is 16 * 2 + 5 and so the value named V3_6.
    if (i >= kFirstStepValue) return &values.stepValues[i - kFirstStepValue];
    if (i >= kFirstStepLight) return &values.stepLights[i - kFirstStepLight];
    if (i >= kFirstStepMeter) return &values.stepMeters[i - kFirstStepMeter];
    Velorin_OscParams* p = block->getInstanceState() ? block->params() : nullptr;
    if (!p) return nullptr;
    switch (i) {
        case kTime: return &p->seqTime;
        case kDivide: return &p->seqDivide;
        case kGate: return &p->seqGate;
        case kSnapshotMorph: return &p->snapshotMorph;
        case kSnapshotModSource: return &p->snapshotModSource;
        case kSnapshotModDepth: return &p->snapshotModDepth;
        // What is left is 3..6, the four multipliers, giving seqMultiply[0] to seqMultiply[3].
        default: return &p->seqMultiply[i - kMultiply1];
    }
}

void Velorin_Sequencer::stateReady() {
    // The process function is static and sees only its entry, so this pointer is its one way to
    // the block.
    if (auto* p = static_cast<Parameters*>(getInstanceState())) p->controller = block;
}

OX_ProcessFunction Velorin_Sequencer::getProcessFunction(OX_Globals*) { return &showSnapshot; }

namespace {

// The meters the display shows: each step morphed between two snapshots,
// and the morph position.
void snapshotMeters(const Velorin_OscParams& p, const Velorin_Osc::SequencerValues& values,
                    float (&meters)[Velorin_Osc::kSteps], float& snapshot) {
    // A value that is not finite counts as 0, and the clamp keeps the conversion to int32_t within
    // range, where it would otherwise be undefined.
    const float x = std::isfinite(p.snapshotMorph) ? std::fmax(std::fmin(p.snapshotMorph, 1.0e6f), -1.0e6f) : 0.0f;
    const int32_t i = int32_t(x);
    const float f = x - float(i);
    // The mask wraps the eight snapshots into a ring: a morph of 7.25 blends snapshot 7 with
    // snapshot 0 at weight 0.25, and 8.0 shows snapshot 0 again.
    const int32_t a = i & 7, b = (i + 1) & 7;
    for (int32_t step = 0; step < Velorin_Osc::kSteps; ++step) {
        const float A = values.stepValues[16 * a + step], B = values.stepValues[16 * b + step];
        // Step values run from -100 to 100 and the meters from -1 to 1. With A = 20, B = 60 and f
        // = 0.25 the blend is 30 and the meter 0.3.
        meters[step] = (A + (B - A) * f) * 0.01f;
    }
    snapshot = float(a) + f;
}

}  // namespace

OX_AudioObject::RestKind Velorin_Sequencer::restKind(OX_ModuleEntry* entry, OX_Globals*) {
    const auto* own = entry ? static_cast<const Parameters*>(entry->parameters) : nullptr;
    Velorin_Osc* controller = own ? own->controller : nullptr;
    const Velorin_OscParams* p = controller && controller->getInstanceState() ? controller->params() : nullptr;
    if (!p) return kStill;  // a call shows nothing
    const Velorin_Osc::SequencerValues& values = controller->sequencer();
    float meters[Velorin_Osc::kSteps];
    float snapshot = 0.0f;
    snapshotMeters(*p, values, meters, snapshot);
    // Comparing bits rather than floats lets a NaN equal itself; a float comparison would report
    // movement for ever. Once showSnapshot has stored these results, unchanged inputs answer
    // kStill.
    for (int32_t step = 0; step < Velorin_Osc::kSteps; ++step)
        if (std::bit_cast<uint32_t>(meters[step]) != std::bit_cast<uint32_t>(values.stepMeters[step])) return kMoving;
    return std::bit_cast<uint32_t>(snapshot) == std::bit_cast<uint32_t>(values.snapshotMeter) ? kStill : kMoving;
}

void Velorin_Sequencer::showSnapshot(int32_t* firstChunk, int32_t*, OX_ModuleEntry* entry, OX_Globals* globals) {
    const auto* own = entry ? static_cast<const Parameters*>(entry->parameters) : nullptr;
    Velorin_Osc* controller = own ? own->controller : nullptr;
    if (!controller || !globals || !firstChunk) {
        // Once is enough to tell; a render that repeats it every call would
        // only flood the log from the audio thread.
        if (!gNoControllerLogged.exchange(true, std::memory_order_relaxed)) OX_STD::print("no controller...");
        return;
    }
    const Velorin_OscParams* p = controller->getInstanceState() ? controller->params() : nullptr;
    if (!p) return;
    Velorin_Osc::SequencerValues& values = controller->sequencer();
    const int64_t counter = globals->chunkCounter;
    // The mark lies 8 chunks behind the current position: counter 100 and first chunk 2 give 94. A
    // stamp of 94 or later means the display was written recently enough, and this call leaves it
    // alone.
    const int64_t mark = counter > 8 ? counter + *firstChunk - 8 : 0;
    std::atomic_ref<int64_t> stamp(values.displayStamp);
    if (stamp.load(std::memory_order_relaxed) >= mark) return;
    // Storing the trailing mark instead of the current position lets this module's next call
    // through: one chunk later the mark is 95, above the stored 94.
    stamp.store(mark, std::memory_order_relaxed);
    float meters[Velorin_Osc::kSteps];
    float snapshot = 0.0f;
    snapshotMeters(*p, values, meters, snapshot);
    // Each float is stored whole, but relaxed stores give no order between them, so a reader may
    // briefly see steps from two different updates.
    for (int32_t step = 0; step < Velorin_Osc::kSteps; ++step)
        std::atomic_ref<float>(values.stepMeters[step]).store(meters[step], std::memory_order_relaxed);
    std::atomic_ref<float>(values.snapshotMeter).store(snapshot, std::memory_order_relaxed);
}
