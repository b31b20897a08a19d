// A VST 2 effect whose editor the host never opens: hosts idle only an open
// editor, so the instance's own beat runs the engine's idle tick. A program
// change sent in a block sounds without any main-thread call; what the host
// is to hear of it comes at its next main-thread call, on that thread.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "OX_VST/common/OX_VST_base.h"
#include "OrvexFrame/files/OX_ProductFolders.h"
#include "OrvexFrame/manager/OX_AudioMan.h"
#include "TestEnv.h"

namespace {

using namespace vst2;

struct HostCall {
    int32_t opcode;
    std::thread::id thread;
};

// The host: records every call and the thread it came on.
struct Host {
    std::mutex mutex;
    std::vector<HostCall> calls;
    std::thread::id mainThread = std::this_thread::get_id();

    int32_t count(int32_t opcode) {
        const std::lock_guard<std::mutex> guard(mutex);
        int32_t n = 0;
        for (const HostCall& c : calls) n += c.opcode == opcode;
        return n;
    }
    // Calls from neither the main thread nor the audio thread, which asks
    // for the time and the process level.
    int32_t offMainThread() {
        const std::lock_guard<std::mutex> guard(mutex);
        int32_t n = 0;
        for (const HostCall& c : calls)
            n += c.thread != mainThread && c.opcode != audioMasterGetTime &&
                 c.opcode != audioMasterGetCurrentProcessLevel;
        return n;
    }
};

Host* gHost = nullptr;

intptr_t hostCallback(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    if (!gHost) return 0;
    {
        const std::lock_guard<std::mutex> guard(gHost->mutex);
        gHost->calls.push_back({opcode, std::this_thread::get_id()});
    }
    if (opcode == audioMasterVersion) return 2400;
    if (opcode == audioMasterGetCurrentProcessLevel) return kVstProcessLevelRealtime;
    return 0;
}

// The process's threads of the beat's name.
int32_t beatThreads() {
    int32_t n = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        n += velorin::test::readFile(task.path().string() + "/comm") == std::string(OX_VST_base::kBeatThreadName) + "\n";
    return n;
}

struct Effect {
    Host host;
    AEffect* record = nullptr;
    OX_VST_base* effect = nullptr;
    std::vector<std::vector<float>> buffers{4, std::vector<float>(256)};
    float* in[2] = {buffers[0].data(), buffers[1].data()};
    float* out[2] = {buffers[2].data(), buffers[3].data()};

    Effect() {
        gHost = &host;
        record = OX_VST_pluginMain(&hostCallback);
        if (record) effect = static_cast<OX_VST_base*>(record->object);
    }
    ~Effect() {
        if (record) dispatch(effClose);
        gHost = nullptr;
    }
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) {
        return record->dispatcher(record, opcode, index, value, ptr, opt);
    }
    OX_AudioMan& engine() { return *effect->getEngine(); }
    void block(uint8_t program = 0xFF) {
        struct {
            int32_t numEvents = 0;
            intptr_t reserved = 0;
            VstEvent* events[2] = {};
        } list;
        VstMidiEvent change{};
        if (program != 0xFF) {
            change.type = kVstMidiType;
            change.byteSize = sizeof change;
            change.midiData[0] = static_cast<char>(0xC0);
            change.midiData[1] = static_cast<char>(program);
            list.events[list.numEvents++] = reinterpret_cast<VstEvent*>(&change);
            dispatch(effProcessEvents, 0, 0, &list);
        }
        record->processReplacing(record, in, out, 256);
    }
};

// A published continuous parameter with a range.
int32_t continuousParameter(OX_AudioMan& engine) {
    for (int32_t i = 0; i < engine.getNumParameters(true); ++i)
        if (const ParamInfo* p = engine.getParamInfo(i, true);
            p && p->baseKind() == ParamInfo::kContinuous && p->minValue < p->maxValue)
            return i;
    return -1;
}

// Two programs in the machine's "MIDI Programs" folder (under the test's
// home), each with the parameter at its own value; the engine scans them.
void writePrograms(OX_AudioMan& engine, int32_t parameter, const float (&values)[2]) {
    const OX_ProductInfo info = engine.getProductInfo();
    const std::string folder = SFindDirectoryForProduct(OX_FolderKind::MIDIPrograms, OX_FolderDomain::Local, &info,
                                                        OX_FolderCreate::CreateMissing)
                                   ->string();
    const float old = engine.getParameterValue(parameter, true);
    const char* names[2] = {"/A.vxp", "/B.vxp"};
    for (int i = 0; i < 2; ++i) {
        engine.setParameterValue(parameter, true, values[i]);
        int32_t length = 0;
        const char* text = engine.getStateInfo(&length, 0, nullptr);
        ASSERT_TRUE(text && length > 0);
        ASSERT_TRUE(velorin::test::writeFile(folder + names[i], std::string(text, static_cast<size_t>(length))));
    }
    engine.setParameterValue(parameter, true, old);
    engine.createMidiPrograms();
}

// The host plays blocks and sends a program change in one; its editor stays
// closed and it makes no main-thread call. The program sounds within a few
// beats, and the beat called the host for nothing. The host's next
// main-thread call brings the program's name and the display update, on that
// thread. A suspended effect's beat sleeps; a closed effect leaves no thread.
TEST(Vst2Beat, AProgramChangeWithTheEditorClosedSounds) {
    ASSERT_EQ(beatThreads(), 0);
    {
        Effect fx;
        ASSERT_NE(fx.effect, nullptr);
        const int32_t parameter = continuousParameter(fx.engine());
        ASSERT_GE(parameter, 0);
        const ParamInfo* info = fx.engine().getParamInfo(parameter, true);
        const float range = info->maxValue - info->minValue;
        const float values[2] = {info->minValue + 0.25f * range, info->minValue + 0.75f * range};
        writePrograms(fx.engine(), parameter, values);
        if (::testing::Test::HasFatalFailure()) return;

        fx.dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
        fx.dispatch(effSetBlockSize, 0, 256);
        fx.dispatch(effMainsChanged, 0, 1);
        for (int i = 0; i < 4; ++i) fx.block();
        const int32_t displays = fx.host.count(audioMasterUpdateDisplay);

        // The host's audio thread: the change to "B", then blocks about
        // 5 ms apart for up to two seconds; its main thread waits.
        std::thread audio([&] {
            fx.block(1);
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while ((fx.engine().hasPendingMidiProgram() || fx.effect->getBeatTicks() == 0) &&
                   std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                fx.block();
            }
        });
        audio.join();
        EXPECT_EQ(fx.engine().getCurrentMidiProgram(), 1);
        EXPECT_FALSE(fx.engine().hasPendingMidiProgram()) << "the program change waits for an editor";
        EXPECT_NEAR(fx.engine().getParameterValue(parameter, true), values[1], 0.01f * range);
        EXPECT_EQ(fx.host.offMainThread(), 0) << "the beat called the host";
        EXPECT_EQ(fx.host.count(audioMasterUpdateDisplay), displays) << "the host hears it on its own thread";

        char name[kVstMaxProgNameLen + 8] = {};
        fx.dispatch(effGetProgramName, 0, 0, name);
        EXPECT_STREQ(name, "0:1 B");
        EXPECT_GT(fx.host.count(audioMasterUpdateDisplay), displays);
        EXPECT_EQ(fx.host.offMainThread(), 0);

        // A suspended effect gets no blocks: once the last blocks' work is
        // done its beat looks no more.
        fx.dispatch(effMainsChanged, 0, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * OX_VST_base::kBeatPeriodMs));
        const int32_t ticks = fx.effect->getBeatTicks();
        std::this_thread::sleep_for(std::chrono::milliseconds(3 * OX_VST_base::kBeatPeriodMs));
        EXPECT_EQ(fx.effect->getBeatTicks(), ticks);
        EXPECT_EQ(beatThreads(), 1);
    }
    EXPECT_EQ(beatThreads(), 0) << "the closed effect left its beat running";
}

}  // namespace
