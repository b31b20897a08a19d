// The whole engine through its offline host: the default patch plays, and
// neither the host's block size nor the voices' worker threads change a bit
// of what it plays.
#include "RenderHost.h"
#include "WaveStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "AllocationCounter.h"
#include "OrvexFrame/voice/OX_VoiceCircuit.h"
#include "MidiBytes.h"
#include "OrvexFrame/script/OX_WavFile.h"
#include "TestEnv.h"

namespace {

using velorin_render::Phrase;
using velorin_render::Result;
using velorin_render::Settings;

constexpr int32_t kHostRenderRate = 48000;

// The first frame where two renders differ from `from` on (-1: none), the
// second one read `delay` frames later.
int64_t firstDifference(const Result& a, const Result& b, int64_t from, int64_t delay = 0) {
    const int64_t end = std::min(a.frames(), b.frames() - delay);
    for (int64_t i = from; i < end; ++i) {
        const size_t ia = static_cast<size_t>(i), ib = static_cast<size_t>(i + delay);
        if (std::memcmp(&a.left[ia], &b.left[ib], sizeof(float)) != 0 ||
            std::memcmp(&a.right[ia], &b.right[ib], sizeof(float)) != 0)
            return i;
    }
    return -1;
}

// `notes` held notes with (or without) the pitch bend and the wheel sweep.
Phrase heldPhrase(int32_t notes, double seconds, bool controllers) {
    Phrase phrase = velorin_render::heldNotesPhrase(kHostRenderRate, notes, seconds);
    if (!controllers)
        std::erase_if(phrase.events, [](const velorin_render::TimedMidi& m) {
            return (m.bytes[0] & 0xF0) == 0xB0 || (m.bytes[0] & 0xF0) == 0xE0;
        });
    return phrase;
}

Result renderHeld(const Phrase& phrase, int32_t block, int32_t baseLatency = 0, int32_t multiCore = -1) {
    Settings s;
    s.sampleRate = kHostRenderRate;
    s.blockSize = block;
    s.baseLatency = baseLatency;
    s.multiCore = multiCore;
    return velorin_render::render(s, phrase);
}

double largestDifference(const Result& a, const Result& b, int64_t from, int64_t delay) {
    double largest = 0.0;
    for (int64_t i = from; i < std::min(a.frames(), b.frames() - delay); ++i)
        largest = std::max(largest, static_cast<double>(std::fabs(a.left[size_t(i)] - b.left[size_t(i + delay)])));
    return largest;
}

// The 60-second render of the acceptance list takes minutes under the
// sanitizers (the engine renders about a second of 16 voices per minute
// there); 2.5 seconds hold every note, the bend and the wheel sweep.
TEST(WholeEngine, DefaultPatchWithSixteenHeldNotesIsFiniteAndAudible) {
    Settings s;
    s.sampleRate = kHostRenderRate;
    s.blockSize = 512;
    long allocations = 0;
    std::unique_ptr<velorin::test::AllocationProbe> probe;
    s.beforeRender = [&] { probe = std::make_unique<velorin::test::AllocationProbe>(); };
    s.afterRender = [&] { allocations += probe->count(); };
    const Phrase phrase = velorin_render::heldNotesPhrase(kHostRenderRate, 16, 2.5);
    const Result r = velorin_render::render(s, phrase);
    ASSERT_TRUE(r.ok) << r.error;
    ASSERT_EQ(r.frames(), int64_t{120000});
    const auto held = velorin_render::measure(r, kHostRenderRate / 2);
    EXPECT_TRUE(held.finite);
    EXPECT_GT(held.rms, 0.02);
    EXPECT_GT(held.peak, 0.1f);
    EXPECT_EQ(allocations, 0) << "the render allocated";
    // Nothing sounds before the first note (the spring reverb keeps its
    // states off zero with values near 1e-10, some 200 dB down).
    Result start;
    start.left.assign(r.left.begin(), r.left.begin() + kHostRenderRate / 4);
    start.right.assign(r.right.begin(), r.right.begin() + kHostRenderRate / 4);
    const auto before = velorin_render::measure(start);
    EXPECT_LT(before.peak, 1e-9f);
}

// The patch load fades in per host block during the first blocks; after
// that the sound is the same whatever the host's block size, as long as the
// engine renders the same 64-sample sub-blocks.
TEST(WholeEngine, BlockSizeChangesNoBitAfterTheFirstSecond) {
    const Phrase phrase = heldPhrase(3, 1.6, true);
    const Result reference = renderHeld(phrase, 512);
    ASSERT_TRUE(reference.ok);
    ASSERT_GT(velorin_render::measure(reference, kHostRenderRate).rms, 0.01);
    for (int32_t block : {64, 4096}) {
        const Result other = renderHeld(phrase, block);
        ASSERT_TRUE(other.ok);
        EXPECT_EQ(firstDifference(reference, other, kHostRenderRate), -1) << "block " << block;
    }
}

// A block that is no multiple of 16 goes through the 16-sample base latency
// buffer, whose sub-blocks end where the host block ends. Modules sample
// their modulation and ramp their levels once per call, so the other
// partition costs small differences (the spring reverb of the default patch
// sets its followers once per call: some -70 dBFS), and controller moves
// (applied per sub-block and smoothed over it) land on other sub-blocks: the
// held notes alone are compared.
TEST(WholeEngine, BlockOf100IsTheSameSoundSixteenSamplesLater) {
    const Phrase phrase = heldPhrase(3, 1.6, false);
    const Result reference = renderHeld(phrase, 512);
    const Result odd = renderHeld(phrase, 100);
    ASSERT_TRUE(reference.ok && odd.ok);
    ASSERT_GT(velorin_render::measure(reference, kHostRenderRate).rms, 0.01);
    EXPECT_LT(largestDifference(reference, odd, kHostRenderRate, 16), 1e-3);
    EXPECT_GT(largestDifference(reference, odd, kHostRenderRate, 0), 1e-3) << "the delay is really there";

    // With the buffer on for every block (the default preference) all block
    // sizes share its partition, and block 100 matches bit for bit.
    const Result buffered = renderHeld(phrase, 512, 1);
    const Result bufferedOdd = renderHeld(phrase, 100, 1);
    EXPECT_EQ(firstDifference(buffered, bufferedOdd, kHostRenderRate), -1);
}

TEST(WholeEngine, MultiCoreRendersTheSameBits) {
    const Phrase phrase = heldPhrase(6, 1.2, true);
    const Result single = renderHeld(phrase, 256, 0, 0);
    const Result multi = renderHeld(phrase, 256, 0, 1);
    ASSERT_TRUE(single.ok && multi.ok);
    ASSERT_GT(velorin_render::measure(single, kHostRenderRate / 2).rms, 0.01);
    EXPECT_EQ(firstDifference(single, multi, 0), -1);
}

// Voices that share a chunk range render in groups (module by module, the
// oscillator block's filters in one vector): each voice plays the bits it
// plays alone, on one core and on several.
TEST(WholeEngine, VoicesRenderedInGroupsPlayTheSameBitsAsOneByOne) {
    // Twelve voices: one core renders them as one group larger than eight.
    const Phrase phrase = heldPhrase(12, 1.2, true);
    OX_VoiceCircuit::setVoiceGroupLimit(1);
    const Result alone = renderHeld(phrase, 256, 0, 0);
    OX_VoiceCircuit::setVoiceGroupLimit(std::numeric_limits<int32_t>::max());  // back to the largest groups
    ASSERT_TRUE(alone.ok);
    ASSERT_GT(velorin_render::measure(alone, kHostRenderRate / 2).rms, 0.01);
    for (int32_t multiCore : {0, 1}) {
        const Result grouped = renderHeld(phrase, 256, 0, multiCore);
        ASSERT_TRUE(grouped.ok);
        EXPECT_EQ(firstDifference(alone, grouped, 0), -1) << "MultiCore " << multiCore;
    }
}

TEST(WholeEngine, RefusesSettingsItCannotRender) {
    const Phrase phrase = velorin_render::builtInPhrase(kHostRenderRate);
    for (const auto& [rate, block, seconds] : std::vector<std::tuple<int32_t, int32_t, double>>{
             {0, 512, 1.0}, {48000, 0, 1.0}, {48000, 9000, 1.0}, {48000, 512, 1e9}}) {
        Settings s;
        s.sampleRate = rate;
        s.blockSize = block;
        s.seconds = seconds;
        const Result r = velorin_render::render(s, phrase);
        EXPECT_FALSE(r.ok);
        EXPECT_FALSE(r.error.empty());
    }
    for (const double warmup : {-1.0, 1e9, std::nan("")}) {
        Settings s;
        s.warmupSeconds = warmup;
        const Result r = velorin_render::render(s, phrase);
        EXPECT_FALSE(r.ok);
        EXPECT_NE(r.error.find("warm-up"), std::string::npos) << r.error;
    }
    // A text in which no section names a module is no patch: nothing plays
    // instead of the default sound.
    for (const char* text : {"hello world", "\x01\x02\xFF\xFE", "#OX=Velorin\nCutoff=10\n#cm=Nothing\nA=1\n"}) {
        Settings s;
        s.patchText = text;
        s.seconds = 0.1;
        const Result r = velorin_render::render(s, phrase);
        EXPECT_FALSE(r.ok) << text;
        EXPECT_NE(r.error.find("not a patch"), std::string::npos) << r.error;
        EXPECT_TRUE(r.left.empty());
    }
}

// A warm-up renders silence before the phrase: the phrase then plays as it
// would have played that much later, and the warm-up is neither kept nor
// timed.
TEST(WholeEngine, AWarmUpIsThePhrasePlayedThatMuchLater) {
    constexpr double kWarmup = 0.5;  // whole blocks of 200 frames and whole idle-tick periods
    const Phrase phrase = heldPhrase(3, 1.2, true);
    Phrase later = phrase;
    for (velorin_render::TimedMidi& m : later.events) m.frame += static_cast<int64_t>(kWarmup * kHostRenderRate);
    later.seconds += kWarmup;

    Settings s;
    s.sampleRate = kHostRenderRate;
    s.blockSize = 200;
    s.baseLatency = 0;
    const Result shifted = velorin_render::render(s, later);
    s.warmupSeconds = kWarmup;
    const Result warmed = velorin_render::render(s, phrase);
    ASSERT_TRUE(shifted.ok && warmed.ok);
    ASSERT_EQ(warmed.frames() + static_cast<int64_t>(kWarmup * kHostRenderRate), shifted.frames());
    EXPECT_EQ(firstDifference(warmed, shifted, 0, static_cast<int64_t>(kWarmup * kHostRenderRate)), -1);
    EXPECT_GT(velorin_render::measure(warmed).peak, 0.01f);
}

// The default patch's sound: sixteen voices at full velocity keep 1 dB of
// headroom (the attack of a chord is its loudest moment), and the effect
// grid gives it a stereo image.
TEST(WholeEngine, TheDefaultPatchLeavesHeadroomAndSoundsInStereo) {
    Settings s;
    s.sampleRate = kHostRenderRate;
    s.seconds = 0.8;  // the chord starts at 0.4 s
    const Result chord =
        velorin_render::render(s, velorin_render::heldNotesPhrase(kHostRenderRate, velorin_render::heldKeys(16), 127, 1.6));
    ASSERT_TRUE(chord.ok) << chord.error;
    const velorin_render::Levels levels = velorin_render::measure(chord);
    EXPECT_TRUE(levels.finite);
    EXPECT_GT(levels.peak, 0.3f) << "clearly audible";
    EXPECT_LE(levels.peak, 0.891f) << "-1 dBFS";
    EXPECT_GT(velorin_render::measureSide(chord).rms, 0.1 * levels.rms) << "left and right differ";
}

// After its length a render goes on while the sound rings, for at most the
// tail: silence ends it at once, a sound that still rings at the limit is
// cut there and said to be cut.
TEST(WholeEngine, TheTailEndsInSilenceOrAtItsLimit) {
    Settings s;
    s.sampleRate = kHostRenderRate;
    s.blockSize = 256;
    s.seconds = 0.2;
    s.tailSeconds = 5.0;
    Phrase silent;
    silent.seconds = 0.2;
    const Result quiet = velorin_render::render(s, silent);
    ASSERT_TRUE(quiet.ok) << quiet.error;
    EXPECT_EQ(quiet.frames(), 9728) << "0.2 s in whole blocks, then nothing rang";
    EXPECT_FALSE(quiet.tailCut);

    s.tailSeconds = 0.1;
    const Phrase ringing = velorin_render::heldNotesPhrase(kHostRenderRate, std::vector<uint8_t>{60}, 127, 0.2);
    const Result cut = velorin_render::render(s, ringing);
    ASSERT_TRUE(cut.ok) << cut.error;
    EXPECT_EQ(cut.frames(), 9728 + kHostRenderRate / 10);
    EXPECT_TRUE(cut.tailCut);
    EXPECT_GT(velorin_render::measure(cut, cut.frames() - 256).peak, velorin_render::kSilence);
}

// With a sink the output goes out as it comes, the result keeps none of it,
// and what the sink gets is exactly the whole result's frames, up to where
// the tail ends (frames the tail's end drops are held back, never handed
// over), with the same levels. The streamed file has the bytes of the
// one-shot writer's.
TEST(WholeEngine, ASinkGetsTheFramesAsTheyComeAndTheFileIsTheSame) {
    Settings s;
    s.sampleRate = kHostRenderRate;
    s.blockSize = 256;
    s.seconds = 4.0;
    s.tailSeconds = 6.0;
    const Phrase phrase = velorin_render::heldNotesPhrase(kHostRenderRate, std::vector<uint8_t>{48, 60, 67}, 110, 4.0);
    const Result whole = velorin_render::render(s, phrase);
    ASSERT_TRUE(whole.ok) << whole.error;
    ASSERT_FALSE(whole.tailCut);
    ASSERT_GT(whole.frames(), int64_t{4} * kHostRenderRate);

    std::vector<float> left, right;
    size_t largestHandOver = 0;
    const std::string folder = velorin::test::makeTempDir("sink");
    velorin_render::WaveStream wave;
    ASSERT_TRUE(wave.open(folder + "/streamed.wav", kHostRenderRate));
    s.sink = [&](const float* l, const float* r, int64_t n) {
        left.insert(left.end(), l, l + n);
        right.insert(right.end(), r, r + n);
        largestHandOver = std::max(largestHandOver, static_cast<size_t>(n));
        return wave.write(l, r, n);
    };
    const Result streamed = velorin_render::render(s, phrase);
    ASSERT_TRUE(streamed.ok) << streamed.error;
    ASSERT_TRUE(wave.finish());
    EXPECT_TRUE(streamed.left.empty());
    EXPECT_EQ(streamed.frames(), whole.frames());
    EXPECT_TRUE(left == whole.left && right == whole.right) << "the same frames";
    EXPECT_LT(largestHandOver, static_cast<size_t>(kHostRenderRate) * 4) << "handed over along the way, not at the end";
    const velorin_render::Levels levels = velorin_render::measure(whole), side = velorin_render::measureSide(whole);
    EXPECT_EQ(streamed.levels.peak, levels.peak);
    EXPECT_NEAR(streamed.levels.rms, levels.rms, 1e-9 * levels.rms);
    EXPECT_EQ(streamed.side.peak, side.peak);
    EXPECT_NEAR(streamed.side.rms, side.rms, 1e-9 * side.rms + 1e-15);

    std::vector<float> interleaved;
    for (size_t i = 0; i < whole.left.size(); ++i) interleaved.insert(interleaved.end(), {whole.left[i], whole.right[i]});
    ASSERT_TRUE(writeAudioWavFile((folder + "/whole.wav").c_str(), interleaved.data(), whole.left.size(), 2, kHostRenderRate));
    EXPECT_TRUE(velorin::test::readFile(folder + "/streamed.wav") == velorin::test::readFile(folder + "/whole.wav"));

    // A sink that stops taking frames fails the render.
    s.sink = [](const float*, const float*, int64_t) { return false; };
    s.tailSeconds = 0.0;
    const Result refused = velorin_render::render(s, phrase);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.error, "the output could not be written");
}

// Held notes: the keys and velocity asked for, released a second before the
// end of the piece.
TEST(WholeEngine, HeldNotesAreTheKeysAskedFor) {
    const Phrase p = velorin_render::heldNotesPhrase(kHostRenderRate, std::vector<uint8_t>{48, 52, 55}, 127, 4.0);
    std::vector<std::pair<int, int>> ons, offs;
    for (const velorin_render::TimedMidi& m : p.events) {
        if (m.bytes[0] == 0x90) ons.emplace_back(m.bytes[1], m.bytes[2]);
        if (m.bytes[0] == 0x80) {
            offs.emplace_back(m.bytes[1], 0);
            EXPECT_EQ(m.frame, 3 * kHostRenderRate);
        }
    }
    EXPECT_EQ(ons, (std::vector<std::pair<int, int>>{{48, 127}, {52, 127}, {55, 127}}));
    EXPECT_EQ(offs.size(), 3u);
    EXPECT_EQ(velorin_render::heldKeys(3), (std::vector<uint8_t>{36, 40, 43}));
}

// --- the first note of a file ------------------------------------------------------

// The first frame above -80 dBFS on either channel (-1: none).
int64_t onsetFrame(const Result& r) {
    for (int64_t i = 0; i < r.frames(); ++i)
        if (std::fabs(r.left[size_t(i)]) > 1e-4f || std::fabs(r.right[size_t(i)]) > 1e-4f) return i;
    return -1;
}

// Most files start playing at tick 0, right as the engine has loaded its
// patch: that note is heard from its first frames, whatever precedes it at
// the same tick and however the host cuts its blocks.
TEST(WholeEngine, TheFirstNoteOfAFileSounds) {
    using miditest::Track;
    const Track note = Track().at(0, {0x90, 60, 100}).at(192, {0x80, 60, 0}).end();
    const struct {
        const char* what;
        std::string bytes;
        int64_t frame;  // where the note starts
        int32_t block;
        int32_t baseLatency;
    } cases[] = {
        {"format 0", miditest::file(note), 0, 512, -1},
        {"format 0, tempo and controllers first, velocity 127, ended by controller 123",
         miditest::file(Track()
                            .tempo(0, 600000)
                            .at(0, {0xB0, 7, 100})
                            .at(0, {0xB0, 1, 0})
                            .at(0, {0x90, 60, 127})
                            .at(192, {0xB0, 123, 0})
                            .end()),
         0, 512, -1},
        {"format 1 with a tempo track", miditest::file(1, 96, {Track().tempo(0, 500000).end(), note}), 0, 512, -1},
        {"blocks of 64 without the base latency buffer", miditest::file(note), 0, 64, 0},
        {"blocks of 100", miditest::file(note), 0, 100, -1},
        {"a sixteen-note chord", velorin::test::readFile(velorin::test::fixturePath("midi/chord-16-at-tick-0.mid")), 0,
         512, -1},
        {"tick 1", miditest::file(Track().at(1, {0x90, 60, 100}).at(192, {0x80, 60, 0}).end()), kHostRenderRate / 192, 512, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Phrase phrase;
        std::string error;
        ASSERT_TRUE(velorin_render::readMidiBytes(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), kHostRenderRate,
                                                  &phrase, &error))
            << error;
        Settings s;
        s.sampleRate = kHostRenderRate;
        s.blockSize = c.block;
        s.baseLatency = c.baseLatency;
        s.seconds = 0.15;
        const Result r = velorin_render::render(s, phrase);
        ASSERT_TRUE(r.ok) << r.error;
        const int64_t onset = onsetFrame(r);
        EXPECT_GE(onset, c.frame);
        EXPECT_LT(onset, c.frame + 128);
        EXPECT_GT(velorin_render::measure(r).peak, 0.05f);
    }
}

}  // namespace
