#pragma once
// Velorin_Sequencer: the step sequencer "Seq1" as the engine, the host and
// the editor see it. It publishes 171 parameters whose values all live in
// the oscillator block: the settings ("Time", "Div", "gate", "Mul1".."Mul4",
// "SnMo", "SnMS", "SnMD") in its parameter block, the snapshot meter
// ("SnpM"), the step-value meters ("SVM1".."SVM16"), the step lights
// ("SRL1".."SRL16") and the 8 x 16 step values ("V1_1".."V8_16"). The block's
// voice rendering plays the rows; this module runs in the main circuit and
// keeps the display values moving from the snapshot morph while no voice
// renders.
#include <cstdint>
#include <vector>

#include "product/Velorin_OscView.h"

class Velorin_Osc;

class Velorin_Sequencer : public Velorin_OscView {
public:
    enum Parameter : int32_t {
        kTime = 0,
        kDivide,
        kGate,
        kMultiply1,
        kMultiply4 = kMultiply1 + 3,
        kSnapshotMorph,
        kSnapshotModSource,
        kSnapshotModDepth,
        kSnapshotMeter,
        kFirstStepMeter,                     // 11: "SVM1"
        kFirstStepLight = kFirstStepMeter + 16,  // 27: "SRL1"
        kFirstStepValue = kFirstStepLight + 16,  // 43: "V1_1"
        kParameterCount = kFirstStepValue + 128  // 171
    };

    // The parameter block: the controller (the oscillator block), stored by
    // stateReady.
    struct Parameters {
        Velorin_Osc* controller;
    };

    // [engaging thread]
    Velorin_Sequencer(OX_EngineServices* engine, const char* name, Velorin_Osc* block, int32_t index);

    int32_t getInstanceStateSize() override { return int32_t(sizeof(Parameters)); }
    int32_t getValueNames(int32_t index, const OX_String32** names) override;
    void* getParameterPointer(int32_t index) override;
    void stateReady() override;
    OX_ProcessFunction getProcessFunction(OX_Globals* globals) override;

    // The snapshot display procedure. [audio thread]
    static void showSnapshot(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* globals);
    // The procedure only shows the snapshot: a resting engine goes on
    // showing it while it changes.
    RestKind restKind(OX_ModuleEntry* entry, OX_Globals* globals) override;
    void rest(int32_t firstChunk, int32_t chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) override {
        showSnapshot(&firstChunk, &chunkCount, entry, globals);
    }

private:
    Velorin_Osc* block;
};
