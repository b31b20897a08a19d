// The mod mappers' tap maps across a preset load through the engine's state
// path: the oscillator block plays maps equal to those built from the loaded
// table and step count, each mapper builds at most once per load, and an
// edit after the load reaches the maps.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "ModSourceRack.h"
#include "ObjectLibrary/OX_ModMapper.h"
#include "product/Velorin_AudioMan.h"

namespace {

std::string mapperPresetText(const std::string& name) {
    std::ifstream in(std::string(VELORIN_FACTORY_DATA) + "/Presets/" + name + ".vxp", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct MapperEngine {
    MapperEngine() : engine(std::make_unique<Velorin_AudioMan>(Velorin_AudioMan::kPlugInID)) {
        engine->engage();
        for (int32_t n = 0; n < 2; ++n) {
            const std::string id = "MMap" + std::to_string(n + 1);
            mappers[n] = dynamic_cast<OX_ModMapper*>(engine->getModuleObject(engine->findModuleIndex(id.c_str())));
        }
    }
    ~MapperEngine() { engine->disengage(); }
    std::unique_ptr<Velorin_AudioMan> engine;
    OX_ModMapper* mappers[2] = {};
};

// Whether the mapper's published maps equal those a fresh mapper builds
// from its table and step count.
::testing::AssertionResult playsItsSettings(OX_ModMapper* mapper) {
    producttest::ModSourceRack rack;
    auto* fresh = rack.add(new OX_ModMapper(nullptr, "MMap1: MMap1"));
    fresh->allocateTapMaps();
    std::memcpy(fresh->params()->steps, mapper->params()->steps, sizeof fresh->params()->steps);
    int32_t index = OX_ModMapper::kSteps;
    float value = 0.0f, context = 0.0f;
    fresh->parameterChanged(&index, &value, &context);
    rack.set(fresh, OX_ModMapper::kNumber, float(mapper->params()->number));
    OX_TapMapSlot::Reader played(mapper->getTapMaps()), built(fresh->getTapMaps());
    if (!played.data() || !built.data()) return ::testing::AssertionFailure() << "no maps";
    for (int32_t i = 0; i < OX_TapMapSlot::kFloats; ++i)
        if (std::memcmp(played.data() + i, built.data() + i, sizeof(float)) != 0)
            return ::testing::AssertionFailure() << "value " << i << ": " << played.data()[i] << " played, "
                                                 << built.data()[i] << " built";
    return ::testing::AssertionSuccess();
}

TEST(VelorinMapperLoad, LoadedPresetsPlayMapsOfTheirFinalSettings) {
    MapperEngine e;
    ASSERT_TRUE(e.mappers[0] && e.mappers[1]);
    // Presets that set both mappers' tables, one after another and back, so
    // that each load changes what the last left.
    for (const char* name : {"Pulse Arp", "Evolving Drift", "Pulse Arp", "Warm Pad"}) {
        const std::string text = mapperPresetText(name);
        ASSERT_FALSE(text.empty()) << name;
        uint32_t generations[2];
        for (int32_t n = 0; n < 2; ++n) generations[n] = e.mappers[n]->getTapMaps()->getGeneration();
        e.engine->setStateInfo(text.data(), int32_t(text.size()), 0);
        for (int32_t n = 0; n < 2; ++n) {
            OX_ModMapper* mapper = e.mappers[n];
            EXPECT_FALSE(mapper->needsTapMapUpdate()) << name << " " << n;
            EXPECT_LE(mapper->getTapMaps()->getGeneration(), generations[n] + 1) << name << " " << n;
            EXPECT_TRUE(playsItsSettings(mapper)) << name << " " << n;
        }
    }

    // An edit after the load, through the engine's parameters.
    Velorin_AudioMan& engine = *e.engine;
    OX_ModMapper* mapper = e.mappers[1];
    const uint32_t generation = mapper->getTapMaps()->getGeneration();
    const int32_t number = engine.findParameterIndex("MMap2", "Num");
    ASSERT_GE(number, 0);
    const float was = engine.getParameterValue(number, false);
    engine.setParameterValue(number, false, was == 3.0f ? 4.0f : 3.0f);
    EXPECT_EQ(mapper->getTapMaps()->getGeneration(), generation + 1);
    EXPECT_TRUE(playsItsSettings(mapper));
}

}  // namespace
