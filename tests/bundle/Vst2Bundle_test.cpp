// The VST 2 plug-in the user gets, loaded as a Linux VST 2 host loads it:
// both exported entries, an effect with its record, a rendered block and a
// chunk saved and restored.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "platform/vst2/Vst2Abi.h"

namespace {

using namespace vst2;
using MainProc = AEffect* (*)(HostCallback);

// Filled by the test before the first block and handed out by address from the host callback,
// which is a plain function with no state of its own, so the time has to live at file scope.
VstTimeInfo gTime{};

// Answers three questions: the host's version as 2400 (VST 2.4), the address of gTime, and a
// realtime process level. Other opcodes get 0, the usual reply for something a host doesn't
// support.
intptr_t host(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    switch (opcode) {
        case audioMasterVersion: return 2400;
        case audioMasterGetTime: return reinterpret_cast<intptr_t>(&gTime);
        case audioMasterGetCurrentProcessLevel: return kVstProcessLevelRealtime;
        default: return 0;
    }
}

TEST(Vst2Bundle, AHostLoadsRendersAndRestoresAnEffect) {
    // Kept mapped after close, as hosts keep modules.
    void* module = dlopen(VELORIN_VST2_MODULE, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    ASSERT_NE(module, nullptr) << dlerror();
    auto entry = reinterpret_cast<MainProc>(dlsym(module, "VSTPluginMain"));
    // Hosts differ in the entry name they look up, so both must resolve and both must build an
    // effect. The second one's effect is checked and closed before the first entry is called, and
    // its pointer is not used again.
    auto second = reinterpret_cast<MainProc>(dlsym(module, "VSTPluginMain16518"));
    ASSERT_NE(entry, nullptr);
    ASSERT_NE(second, nullptr);

    AEffect* effect = second(&host);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->magic, kEffectMagic);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);

    effect = entry(&host);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->uniqueID, fourCharCode('R', 't', '5', 'm'));
    ASSERT_GT(effect->numParams, 0);
    ASSERT_EQ(effect->numOutputs, 2);
    effect->dispatcher(effect, effOpen, 0, 0, nullptr, 0.0f);
    // Sample rate and block size are set while the effect is still switched off; effMainsChanged
    // with value 1 then starts it. The 256 frames announced here match the buffers and the count
    // given to processReplacing.
    effect->dispatcher(effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    effect->dispatcher(effect, effSetBlockSize, 0, 256, nullptr, 0.0f);
    effect->dispatcher(effect, effMainsChanged, 0, 1, nullptr, 0.0f);

    gTime.tempo = 120.0;
    gTime.timeSigNumerator = 4;
    gTime.timeSigDenominator = 4;
    gTime.flags = kVstTransportPlaying;
    VstMidiEvent note{};
    note.type = kVstMidiType;
    note.byteSize = sizeof note;
    // A note-on on the first MIDI channel, key 60, velocity 100. The status byte 0x90 is 144,
    // beyond a signed char, hence the cast.
    note.midiData[0] = static_cast<char>(0x90);
    note.midiData[1] = 60;
    note.midiData[2] = 100;
    VstEvents events{};
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<VstEvent*>(&note);
    EXPECT_EQ(effect->dispatcher(effect, effProcessEvents, 0, 0, &events, 0.0f), 1);
    std::vector<float> left(256), right(256);
    float* outputs[2] = {left.data(), right.data()};
    float peak = 0.0f;
    // The note goes in once, ahead of the loop. 16 blocks of 256 frames are 4096 frames, about 85
    // ms at 48 kHz, so the sound must begin within that time.
    for (int block = 0; block < 16; ++block) {
        effect->processReplacing(effect, nullptr, outputs, 256);
        for (float s : left) peak = std::max(peak, std::fabs(s));
    }
    EXPECT_GT(peak, 0.0f);

    // A bank chunk restores the patch and the program name.
    const std::string name = "Bundle Pad";
    effect->dispatcher(effect, effSetProgramName, 0, 0, const_cast<char*>(name.c_str()), 0.0f);
    void* data = nullptr;
    const intptr_t size = effect->dispatcher(effect, effGetChunk, 0, 0, &data, 0.0f);
    ASSERT_GT(size, 0);
    // Copied at once, because the effect owns the memory that data points to and the calls that
    // follow may change it.
    const std::string saved(static_cast<const char*>(data), static_cast<size_t>(size));
    // Without this second name the check below would pass even if the chunk restored nothing.
    effect->dispatcher(effect, effSetProgramName, 0, 0, const_cast<char*>("Other"), 0.0f);
    EXPECT_EQ(effect->dispatcher(effect, effSetChunk, 0, size, const_cast<char*>(saved.data()), 0.0f), 1);
    char shown[kVstMaxProgNameLen] = {};
    effect->dispatcher(effect, effGetProgramName, 0, 0, shown, 0.0f);
    EXPECT_EQ(std::string(shown), name);

    effect->dispatcher(effect, effMainsChanged, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f), 1);
    dlclose(module);
}

}  // namespace
