#pragma once
// An engine with a grid circuit built as the product builds its effect grid
// (two channels per lane, channel base 0, one lane, four rows, off requests
// honoured) and four stereo effects that log each run: which module, from
// which channel to which.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EngineTestKit.h"
#include "OrvexFrame/engine/OX_GridCircuit.h"
#include "OrvexFrame/params/OX_ParaMan.h"

namespace gridtest {

struct GridRun {
    std::string module;
    int32_t input;
    int32_t output;
};

class LoggingEffect : public OX_AudioObject {
public:
    LoggingEffect(OX_AudioMan* engine, const char* name, std::vector<GridRun>* runs, uint32_t flags = 0,
                  int32_t inputMode = 0, int32_t outputMode = 0)
        : OX_AudioObject(engine, name), runs(runs), inputMode(inputMode), outputMode(outputMode) {
        setLayout(perChannelInstances | switchable | flags, 0, 2, 0, 0);
    }
    int32_t getStaticStateSize() override { return 16; }
    int32_t getInstanceStateSize() override { return 0; }
    int32_t getGridInputMode() override { return inputMode; }
    int32_t getGridOutputMode() override { return outputMode; }
    void setSideChainBuffer(int32_t channel) override { sideChain = channel; }
    void stateReady() override { ++resets; }
    void process(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) override {
        if (runs) runs->push_back({getShortId(), entry->inputChannel, entry->outputChannel});
        // Output = input + 1 on both channels, so the order shows in the signal.
        for (int32_t c = 0; c < 2; ++c) {
            const float* in = globals->channelWorkBuffers + 64 * (entry->inputChannel + c);
            float* out = globals->channelWorkBuffers + 64 * (entry->outputChannel + c);
            for (int32_t i = 16 * *firstChunk; i < 16 * (*firstChunk + *chunkCount); ++i) out[i] = in[i] + 1.0f;
        }
    }

    std::vector<GridRun>* runs;
    int32_t inputMode;
    int32_t outputMode;
    int32_t sideChain = -1;
    int32_t resets = 0;
};

// `Core` is the parameter core: the real OX_ParaMan, or the engine tests' own.
template <typename Core>
class GridRig {
public:
    explicit GridRig(const std::vector<const char*>& names = {"SpRev1: Spring Reverb", "Dist1: Distortion",
                                                              "Phase1: Phaser", "Delay1: Delay"},
                     int32_t lanes = 1, int32_t rows = 4)
        : engine(8, 0) {
        core = makeCore();
        engine.setParameterCore(core);
        grid = new OX_GridCircuit(&engine, "FXGrid: FXGrid", 2, 0, lanes, rows);
        engine.buildMainCircuit(grid);
        grid->enableCellOffRequests();
        for (const char* name : names) {
            auto* effect = new LoggingEffect(&engine, name, &runs);
            effects.push_back(effect);
            grid->add(effect);
        }
        engine.layoutObjectTree();
        buildCore();
        globals = engine.getGlobals();
        enginetest::setSampleRate(globals, 48000.0f);
        root = engine.getRootCircuit();
        root->prepareTree();
        root->resetTree();
        entry = enginetest::mainEntry(root, globals);
        root->buildRunList(&entry, 1);
        engine.setEngaged();
    }

    // Module table index of an effect.
    int32_t indexOf(int32_t effect) const { return effects[static_cast<size_t>(effect)]->getObjectId(); }
    // Internal index of a grid parameter (0 "Grid", 1 "GByp", 2 "GStore", 3 + n meters).
    int32_t gridParameter(int32_t k) const {
        return grid->getParameterOffset() + grid->getNumParameters() - grid->getExtraParameterCount() + k;
    }

    // One 64-sample span of the main circuit; answers the modules that ran.
    std::vector<GridRun> render(float fill = 0.0f) {
        runs.clear();
        for (int32_t i = 0; i < 64 * globals->numChannelWorkBuffers; ++i) globals->channelWorkBuffers[i] = fill;
        int32_t first = 0;
        int32_t count = 4;
        entry.processFunction(&first, &count, &entry, globals);
        globals->chunkCounter += 4;
        return runs;
    }
    std::vector<std::string> ranModules() {
        std::vector<std::string> names;
        for (const GridRun& r : render()) names.push_back(r.module);
        return names;
    }

    enginetest::TestEngine engine;
    Core* core = nullptr;
    OX_GridCircuit* grid = nullptr;
    std::vector<LoggingEffect*> effects;
    std::vector<GridRun> runs;
    OX_MainLoopCircuit* root = nullptr;
    OX_Globals* globals = nullptr;
    OX_ModuleEntry entry{};

private:
    Core* makeCore();
    void buildCore();
};

template <>
inline enginetest::TestParamCore* GridRig<enginetest::TestParamCore>::makeCore() {
    return new enginetest::TestParamCore(&engine);
}
template <>
inline void GridRig<enginetest::TestParamCore>::buildCore() {
    core->build();
}

template <>
inline OX_ParaMan* GridRig<OX_ParaMan>::makeCore() {
    return new OX_ParaMan(&engine, 0, 0, 0);
}
template <>
inline void GridRig<OX_ParaMan>::buildCore() {
    core->buildParameterTable(engine.getGlobals());
}

// The names of the cells, row by row, "." for an empty cell.
inline std::vector<std::string> cellNames(const GridStructure& s, int32_t rows = 4, int32_t lanes = 4) {
    std::vector<std::string> out;
    for (int32_t r = 0; r < rows; ++r) {
        std::string row;
        for (int32_t c = 0; c < lanes; ++c) {
            if (c) row += " ";
            const GridCell& cell = s.at(r, c);
            row += cell.isEmpty() ? std::string(".") : std::string(cell.name, strnlen(cell.name, 8));
        }
        out.push_back(row);
    }
    return out;
}

}  // namespace gridtest
