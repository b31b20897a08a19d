// Where the first note of a take glides from: a new engine's first note
// glides from the engagement's origin (pitch 60), and so does the first note
// after a preset file, a host's state or a MIDI program is loaded, whatever
// an earlier take played last; in legato mode the first note starts at its
// own pitch.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "OrvexFrame/engine/OX_Globals.h"
#include "OrvexFrame/files/OX_ProductFolders.h"
#include "OrvexFrame/voice/OX_VoiceCircuit.h"
#include "OrvexFrame/voice/OX_VoiceData.h"
#include "TestEnv.h"
#include "product/Velorin_AudioMan.h"

namespace glide_origin {
namespace {

constexpr int32_t kRate = 48000;
constexpr int32_t kBlock = 256;
// The voice circuit's pitch is the key plus 12; the engagement's origin.
constexpr float kEngagedOrigin = 60.0f;

class Engine {
public:
    Engine() : engine(std::make_unique<Velorin_AudioMan>(Velorin_AudioMan::kPlugInID)) {
        engine->engage();
        g = engine->getGlobals();
        g->setSampleRate(kRate);
        left.resize(kBlock);
        right.resize(kBlock);
    }
    ~Engine() { engine->disengage(); }
    Velorin_AudioMan& get() { return *engine; }

    void set(const char* module, const char* name, float value) {
        engine->setParameterValue(engine->findParameterIndex(module, name), false, value);
    }
    void render(int32_t blocks) {
        for (int32_t b = 0; b < blocks; ++b) {
            for (int32_t c = 0; c < 16; ++c) g->inputs[c] = g->outputs[c] = g->sideChain[c] = nullptr;
            g->outputs[0] = left.data();
            g->outputs[1] = right.data();
            g->blockLength = kBlock;
            engine->render();
        }
    }
    void midi(uint8_t status, uint8_t data1, uint8_t data2) {
        const uint8_t bytes[3] = {status, data1, data2};
        engine->processMidiBytes(bytes, (status & 0xF0) == 0xC0 ? 2 : 3, 0);
    }
    // A note held for a while and let go: what a take leaves behind.
    void playAndRelease(uint8_t key) {
        midi(0x90, key, 100);
        render(20);
        midi(0x80, key, 0);
        render(40);
    }
    std::string state() {
        int32_t length = 0;
        const char* text = engine->getStateInfo(&length, 0, nullptr);
        return std::string(text ? text : "", static_cast<size_t>(length));
    }
    // Where the voice that plays `key` started its glide (NaN: none plays it).
    float glideStartOf(uint8_t key) {
        OX_VoiceCircuit* circuit = engine->getVoiceCircuit();
        for (int32_t v = 0; v < circuit->getMaxVoices(); ++v) {
            const voiceData* d = circuit->getVoiceData(v);
            if (d && d->playing == 1 && d->key == key) return d->glideStart;
        }
        return std::numeric_limits<float>::quiet_NaN();
    }

private:
    std::unique_ptr<Velorin_AudioMan> engine;
    OX_Globals* g = nullptr;
    std::vector<float> left, right;
};

// The default patch in a voice mode (0 poly, 1 mono, 2 legato) with a glide.
std::string glidePatch(int32_t mode) {
    Engine e;
    e.set("VCC", "Mode", static_cast<float>(mode));
    e.set("VCC", "Porta", 40.0f);
    return e.state();
}

TEST(GlideOrigin, TheFirstNoteOfATakeGlidesFromTheEngagementsOriginOrStartsAtItsOwnPitch) {
    namespace fs = boost::filesystem;
    const std::string folder = velorin::test::makeTempDir("glide");
    constexpr uint8_t kEarlier = 96, kFirst = 40;
    const struct {
        const char* name;
        int32_t mode;
    } modes[] = {{"poly", 0}, {"mono", 1}, {"legato", 2}};
    for (const auto& m : modes) {
        SCOPED_TRACE(m.name);
        const std::string patch = glidePatch(m.mode);
        const std::string file = folder + "/" + m.name + ".vxp";
        ASSERT_TRUE(velorin::test::writeFile(file, patch));
        // Glides from the origin in poly and mono; legato's first note
        // (no key held) starts where it plays.
        const float expected = m.mode == 2 ? float(kFirst) + 12.0f : kEngagedOrigin;

        const struct {
            const char* name;
            // Brings a fresh engine to the take with the patch loaded.
            void (*load)(Engine&, const std::string& patch, const std::string& file);
        } situations[] = {
            {"a new engine", [](Engine& e, const std::string& patch, const std::string&) {
                 e.get().setStateInfo(patch.data(), static_cast<int32_t>(patch.size()), 0);
                 e.render(4);
             }},
            {"a preset file loaded after a take", [](Engine& e, const std::string&, const std::string& file) {
                 e.playAndRelease(kEarlier);
                 ASSERT_TRUE(e.get().loadPreset(file.c_str()));
                 e.render(4);
             }},
            {"a host's state loaded after a take", [](Engine& e, const std::string& patch, const std::string&) {
                 e.playAndRelease(kEarlier);
                 e.get().setStateInfo(patch.data(), static_cast<int32_t>(patch.size()), 0);
                 e.render(4);
             }},
            {"a MIDI program change after a take", [](Engine& e, const std::string& patch, const std::string&) {
                 // Two programs (a folder of one file has none): the glide
                 // patch is program 1.
                 const OX_ProductInfo info = e.get().getProductInfo();
                 const fs::path programs = *SFindDirectoryForProduct(OX_FolderKind::MIDIPrograms, OX_FolderDomain::Local,
                                                                     &info, OX_FolderCreate::CreateMissing);
                 ASSERT_TRUE(velorin::test::writeFile((programs / "1 Default.vxp").string(), e.state()));
                 ASSERT_TRUE(velorin::test::writeFile((programs / "2 Glide.vxp").string(), patch));
                 e.get().createMidiPrograms();
                 e.render(4);
                 e.playAndRelease(kEarlier);
                 e.midi(0xC0, 1, 0);
                 e.get().processIdleTick();
                 e.render(4);
                 ASSERT_EQ(e.get().getParameterValue(e.get().findParameterIndex("VCC", "Porta"), false), 40.0f)
                     << "the program did not load";
                 fs::remove_all(programs);
             }},
        };
        for (const auto& s : situations) {
            SCOPED_TRACE(s.name);
            Engine e;
            s.load(e, patch, file);
            e.midi(0x90, kFirst, 100);
            e.render(1);
            EXPECT_EQ(e.glideStartOf(kFirst), expected);
        }
    }
}

}  // namespace
}  // namespace glide_origin
