#pragma once
// An engaged engine with a plug-in ID and product of its own, for the tests
// of preset files and MIDI programs: one module "Osc" with the parameters
// Tune and Wave, patch texts of chosen values, and host blocks rendered on
// the calling thread.
#include <memory>
#include <string>
#include <vector>

#include "EngagedEngineKit.h"
#include "OrvexFrame/manager/OX_PluginRegistry.h"
#include "OrvexFrame/files/OX_ProductFolders.h"

namespace programtest {

using enginetest::EngagedEngine;

constexpr int32_t fourCC(const char (&code)[5]) {
    return (code[0] << 24) | (code[1] << 16) | (code[2] << 8) | code[3];
}

inline void buildModules(EngagedEngine& e) {
    e.add(new enginetest::RecordingModule(
        &e, "Osc: Oscillator",
        {enginetest::floatParam("Tune", "Tune", -24, 24, 0), enginetest::intParam("Wave", "Wave", 0, 5, 1)}));
}

// An engaged engine of its own product and plug-in ID (instance records
// live for the whole process, so each test takes a new ID).
struct ProgramRig {
    ProgramRig(const char (&id)[5], const char* product) {
        engine = std::make_unique<EngagedEngine>(buildModules);
        engine->setProductName(product);
        OX_PluginDefinition definition{};
        definition.kind = 0;
        definition.plugInID = fourCC(id);
        definition.productName = product;
        definition.makerName = "z-ka";
        definition.numOutputBuses = 1;
        definition.maxChannelsPerBus = 2;
        definition.minChannelsPerBus = 2;
        OX_PluginRegistry::registerPluginDefinition(definition);
        engine->setPlugInID(fourCC(id));
        engine->engage();
        enginetest::setSampleRate(engine->getGlobals(), 48000.0f);
        tune = engine->index("Osc", "Tune");
        wave = engine->index("Osc", "Wave");
    }

    // The patch text of the engine with Tune and Wave set, the engine put
    // back as it was.
    std::string patch(float tuneValue, float waveValue) {
        const float oldTune = engine->getParameterValue(tune, false);
        const float oldWave = engine->getParameterValue(wave, false);
        engine->setParameterValue(tune, false, tuneValue);
        engine->setParameterValue(wave, false, waveValue);
        int32_t length = 0;
        const char* text = engine->getStateInfo(&length, 0, nullptr);
        std::string state(text ? text : "", static_cast<size_t>(length));
        engine->setParameterValue(tune, false, oldTune);
        engine->setParameterValue(wave, false, oldWave);
        return state;
    }
    static std::string fxp(const std::string& state) { return std::string(60, 'H') + state; }
    static std::string aupreset(const std::string& stateBase64, const char* key = "OX_STATE") {
        return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n") +
               "\t<key>name</key>\n\t<string>A preset</string>\n\t<key>" + key + "</key>\n\t<data>\n\t" +
               stateBase64 + "\n\t</data>\n</dict>\n</plist>\n";
    }
    std::string programsFolder() {
        const OX_ProductInfo info = engine->getProductInfo();
        return SFindDirectoryForProduct(OX_FolderKind::MIDIPrograms, OX_FolderDomain::Local, &info,
                                        OX_FolderCreate::CreateMissing)
            ->string();
    }
    float tuneValue() { return engine->getParameterValue(tune, false); }
    float waveValue() { return engine->getParameterValue(wave, false); }

    // One host block of n samples (at most 4096) on the calling thread,
    // into the rig's own output buffers.
    void render(int32_t n) {
        OX_Globals* g = engine->getGlobals();
        for (int32_t c = 0; c < 16; ++c) g->inputs[c] = g->outputs[c] = nullptr;
        g->outputs[0] = out[0].data();
        g->outputs[1] = out[1].data();
        g->blockLength = n;
        engine->render();
    }

    std::unique_ptr<EngagedEngine> engine;
    int32_t tune = -1;
    int32_t wave = -1;
    std::vector<float> out[2] = {std::vector<float>(4096), std::vector<float>(4096)};
};

}  // namespace programtest
