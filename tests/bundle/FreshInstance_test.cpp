// The instance a host inserts is the default patch: in each format a fresh
// instance of the bundle the user gets saves the state and plays the sound
// of an instance that loaded data/Default.vxp as a preset, byte for byte and
// bit for bit (the name the state carries aside: the fresh one is the
// engine's initial patch, "initialize", the loaded one takes its file's). Each instance runs
// in a process of its own, as in a host that just started, so that the
// generators the whole process shares start from the same draws.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "PatchRecords.h"
#include "TestEnv.h"
#include "Vst3TestHost.h"
#include "platform/vst2/Vst2Abi.h"

namespace fresh_instance {
namespace {

constexpr int32_t kBlock = 256;
constexpr int32_t kBlocks = 400;  // a little over two seconds at 48 kHz

// What an instance leaves: its saved state and what it played.
struct Take {
    bool ok = false;
    std::string state;
    std::vector<float> left, right;
};

// Runs `play` in a child process and reads its take back through a pipe.
Take inChild(const std::function<Take()>& play) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const Take t = play();
        const auto put = [&](const void* data, size_t bytes) {
            const char* at = static_cast<const char*>(data);
            while (bytes > 0) {
                const ssize_t n = write(fds[1], at, bytes);
                if (n <= 0) _exit(3);
                at += n;
                bytes -= static_cast<size_t>(n);
            }
        };
        const uint64_t sizes[3] = {t.state.size(), t.left.size(), t.right.size()};
        const uint8_t ok = t.ok ? 1 : 0;
        put(&ok, 1);
        put(sizes, sizeof sizes);
        put(t.state.data(), t.state.size());
        put(t.left.data(), t.left.size() * sizeof(float));
        put(t.right.data(), t.right.size() * sizeof(float));
        close(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    Take t;
    const auto get = [&](void* data, size_t bytes) {
        char* at = static_cast<char*>(data);
        while (bytes > 0) {
            const ssize_t n = read(fds[0], at, bytes);
            if (n <= 0) return false;
            at += n;
            bytes -= static_cast<size_t>(n);
        }
        return true;
    };
    uint8_t ok = 0;
    uint64_t sizes[3] = {};
    bool read = get(&ok, 1) && get(sizes, sizeof sizes);
    if (read) {
        t.state.resize(sizes[0]);
        t.left.resize(sizes[1]);
        t.right.resize(sizes[2]);
        read = get(t.state.data(), t.state.size()) && get(t.left.data(), t.left.size() * sizeof(float)) &&
               get(t.right.data(), t.right.size() * sizeof(float));
    }
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    t.ok = read && ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return t;
}

// The RMS level of the side signal (left - right) / 2 in dBFS.
double sideDB(const Take& t) {
    double sum = 0.0;
    for (size_t i = 0; i < t.left.size(); ++i) sum += std::pow(0.5 * (double(t.left[i]) - t.right[i]), 2);
    return 10.0 * std::log10(sum / double(std::max<size_t>(t.left.size(), 1)) + 1e-30);
}

// The chord each instance plays: three notes from the start, let go after
// a second.
struct Note {
    int32_t block;
    uint8_t key;
    bool on;
};
const Note kNotes[] = {{0, 48, true}, {0, 55, true}, {0, 64, true}, {190, 48, false}, {190, 55, false}, {190, 64, false}};

std::string defaultPatchCopy() {
    const std::string path = velorin::test::makeTempDir("fresh") + "/Default.vxp";
    EXPECT_TRUE(velorin::test::writeFile(path, velorin::test::readFile(velorin::test::dataPath("Default.vxp"))));
    return path;
}

// ---- VST 3 ----------------------------------------------------------------------------------

Take vst3Take(const std::string& presetFile) {
    using namespace vst3host;
    Take t;
    Module module;
    if (!module.open(VELORIN_VST3_MODULE) || !module.entry(module.handle)) return t;
    IPluginFactory* factory = module.getFactory();
    HostApplication app("Velorin Test Host");
    {
        Instance instance(factory, &app);
        if (!instance.ok() || instance.initialize() != kResultOk) return t;
        if (!presetFile.empty()) {
            // A host loading a preset file: its state with the file's path.
            MemoryStream preset(velorin::test::readFile(presetFile));
            preset.offerAttributes = true;
            preset.attributes.setText("StateType", "Default");
            preset.attributes.setText("FilePathString", presetFile);
            if (instance.loadState(preset) != kResultOk) return t;
        }
        t.state = instance.saveState();
        if (instance.activate(48000.0, kBlock) != kResultOk) return t;
        ProcessContext context{};
        context.state = ProcessContext::kPlaying;
        context.tempo = 120.0;
        context.timeSigNumerator = 4;
        context.timeSigDenominator = 4;
        for (int32_t b = 0; b < kBlocks; ++b) {
            EventList events;
            for (const Note& n : kNotes)
                if (n.block == b) {
                    if (n.on)
                        events.noteOn(0, 0, n.key, 100.0f / 127.0f);
                    else
                        events.noteOff(0, 0, n.key);
                }
            ParameterChanges in, out;
            if (instance.process(kBlock, &in, &events, &context, &out) != kResultOk) return t;
            t.left.insert(t.left.end(), instance.left.begin(), instance.left.begin() + kBlock);
            t.right.insert(t.right.end(), instance.right.begin(), instance.right.begin() + kBlock);
            app.pump();
        }
        instance.deactivate();
        instance.terminate();
    }
    factory->release();
    module.exit();
    t.ok = true;
    return t;
}

// ---- VST 2 ----------------------------------------------------------------------------------

vst2::VstTimeInfo gTime{};

intptr_t vst2Host(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    switch (opcode) {
        case vst2::audioMasterVersion: return 2400;
        case vst2::audioMasterGetTime: return reinterpret_cast<intptr_t>(&gTime);
        case vst2::audioMasterGetCurrentProcessLevel: return vst2::kVstProcessLevelRealtime;
        default: return 0;
    }
}

Take vst2Take(const std::string& presetFile) {
    using namespace vst2;
    Take t;
    void* module = dlopen(VELORIN_VST2_MODULE, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module) return t;
    auto entry = reinterpret_cast<AEffect* (*)(HostCallback)>(dlsym(module, "VSTPluginMain"));
    AEffect* effect = entry ? entry(&vst2Host) : nullptr;
    if (!effect) return t;
    const auto call = [&](int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    };
    call(effOpen, 0, 0, nullptr, 0.0f);
    if (!presetFile.empty()) {
        // A host loading a preset (a program chunk).
        std::string preset = velorin::test::readFile(presetFile);
        if (call(effSetChunk, 1, static_cast<intptr_t>(preset.size()), preset.data(), 0.0f) != 1) return t;
    }
    void* data = nullptr;
    const intptr_t size = call(effGetChunk, 0, 0, &data, 0.0f);
    if (size > 0 && data) t.state.assign(static_cast<const char*>(data), static_cast<size_t>(size));
    call(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    call(effSetBlockSize, 0, kBlock, nullptr, 0.0f);
    call(effMainsChanged, 0, 1, nullptr, 0.0f);
    gTime.tempo = 120.0;
    gTime.timeSigNumerator = 4;
    gTime.timeSigDenominator = 4;
    gTime.flags = kVstTransportPlaying;
    std::vector<float> left(kBlock), right(kBlock);
    float* outputs[2] = {left.data(), right.data()};
    for (int32_t b = 0; b < kBlocks; ++b) {
        std::vector<VstMidiEvent> notes;
        for (const Note& n : kNotes)
            if (n.block == b) {
                VstMidiEvent e{};
                e.type = kVstMidiType;
                e.byteSize = sizeof e;
                e.midiData[0] = static_cast<char>(n.on ? 0x90 : 0x80);
                e.midiData[1] = static_cast<char>(n.key);
                e.midiData[2] = static_cast<char>(n.on ? 100 : 0);
                notes.push_back(e);
            }
        if (!notes.empty()) {
            std::vector<char> storage(sizeof(VstEvents) + notes.size() * sizeof(VstEvent*));
            auto* events = reinterpret_cast<VstEvents*>(storage.data());
            events->numEvents = static_cast<int32_t>(notes.size());
            VstEvent** list = events->events;  // as long as the storage, past the declared two
            for (size_t i = 0; i < notes.size(); ++i) list[i] = reinterpret_cast<VstEvent*>(&notes[i]);
            call(effProcessEvents, 0, 0, events, 0.0f);
        }
        effect->processReplacing(effect, nullptr, outputs, kBlock);
        t.left.insert(t.left.end(), left.begin(), left.end());
        t.right.insert(t.right.end(), right.begin(), right.end());
    }
    call(effMainsChanged, 0, 0, nullptr, 0.0f);
    call(effClose, 0, 0, nullptr, 0.0f);
    t.ok = true;
    return t;
}

TEST(FreshInstance, EveryFormatStartsAsTheDefaultPatchLoadedAsAPreset) {
    const std::string preset = defaultPatchCopy();
    const struct {
        const char* format;
        Take (*take)(const std::string&);
    } formats[] = {{"VST 3", &vst3Take}, {"VST 2", &vst2Take}};
    for (const auto& f : formats) {
        SCOPED_TRACE(f.format);
        const Take fresh = inChild([&] { return f.take(""); });
        const Take loaded = inChild([&] { return f.take(preset); });
        ASSERT_TRUE(fresh.ok && loaded.ok);
        ASSERT_FALSE(fresh.state.empty());
        EXPECT_TRUE(velorin::test::withoutPresetName(fresh.state) == velorin::test::withoutPresetName(loaded.state))
            << "the fresh instance's state differs from the default patch's";
        ASSERT_EQ(fresh.left.size(), loaded.left.size());
        EXPECT_TRUE(fresh.left == loaded.left && fresh.right == loaded.right)
            << "the fresh instance plays another sound than the default patch";
        // The default patch's reverb and delay make it stereo.
        EXPECT_GT(sideDB(fresh), -50.0);
        std::printf("%s: side signal %.1f dBFS fresh, %.1f dBFS with the default patch loaded\n", f.format,
                    sideDB(fresh), sideDB(loaded));
    }
}

}  // namespace
}  // namespace fresh_instance
