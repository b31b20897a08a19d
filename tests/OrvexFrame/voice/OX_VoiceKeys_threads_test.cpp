// The editor's keyboard polls the pressed-key bitmap while the render
// presses and releases keys: the render publishes the bitmap, the editor
// reads a whole copy through the engine, and the two share no plain memory.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <latch>
#include <thread>

#include "VoiceTestKit.h"

using voicetest::VoiceRig;

TEST(VoiceKeysThreads, TheEditorReadsThePublishedBitmap) {
    VoiceRig rig;
    const ParamInfo* info = rig.engine.findParameter("VCC", "KeyP");
    ASSERT_NE(info, nullptr);
    const int32_t keyPressed = info->ParamID;
    std::atomic<bool> done{false};
    std::latch rendering(1);
    std::thread audio([&] {
        // Two keys at a time, one in the first and one in the last word of
        // the bitmap, moving up a semitone every span.
        for (int32_t span = 0; span < 600; ++span) {
            const int32_t low = 10 + span % 20;
            if (span > 0) {
                rig.noteOff(low - 1 + (span % 20 == 0 ? 20 : 0));
                rig.noteOff(low + 95 + (span % 20 == 0 ? 20 : 0));
            }
            rig.noteOn(low);
            rig.noteOn(low + 96);
            rig.span();
            if (span == 0) rendering.count_down();
        }
        done.store(true);
    });
    rendering.wait();
    do {
        uint32_t bits[4] = {};
        ASSERT_TRUE(rig.engine.readParameterData(keyPressed, bits, sizeof bits));
        // Only the two played ranges ever show.
        ASSERT_EQ(bits[0] & ~(((1u << 20) - 1) << 10), 0u);
        ASSERT_EQ(bits[1] | bits[2], 0u);
    } while (!done.load());
    audio.join();

    // The last span pressed keys 29 and 125.
    uint32_t bits[4] = {};
    ASSERT_TRUE(rig.engine.readParameterData(keyPressed, bits, sizeof bits));
    EXPECT_EQ(bits[0], 1u << 29);
    EXPECT_EQ(bits[3], 1u << (125 - 96));
    // A block larger than the parameter's 16 bytes is refused.
    uint32_t wide[5] = {};
    EXPECT_FALSE(rig.engine.readParameterData(keyPressed, wide, sizeof wide));
}
