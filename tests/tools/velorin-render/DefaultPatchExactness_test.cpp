// The default patch through the whole engine, rendered by the oscillator
// block and by the reference render (the block's voice procedure as it was
// before its kernels were rewritten): after the first 100 ms the two agree
// within 1e-4 (-80 dBFS) at both qualities on every kernel build the
// processor runs. (They differ at all only where the voice that takes the
// first note idled before it: an idle voice no longer draws its noise.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>

#include "OrvexFrame/dsp/OX_FastMath.h"
#include "RenderHost.h"
#include "Velorin_OscReference.h"

namespace {

constexpr int32_t kRate = 48000;

velorin_render::Result renderDefault(int32_t quality, bool reference) {
    std::optional<oscreference::ScopedReference> useReference;
    if (reference) useReference.emplace();
    OX_FastMath::setQuickRandomState(0, 0);
    velorin_render::Settings s;
    s.sampleRate = kRate;
    s.blockSize = 256;
    s.quality = quality;
    // Four notes with the bend and the wheel sweep (the sanitizer build
    // renders about a second of sixteen voices per minute).
    return velorin_render::render(s, velorin_render::heldNotesPhrase(kRate, 4, 0.7));
}

}  // namespace

TEST(WholeEngineExactness, DefaultPatchAgreesWithTheReferenceAtBothQualitiesOnEveryKernelBuild) {
    for (int32_t quality : {0, 1}) {
        const velorin_render::Result expected = renderDefault(quality, true);
        ASSERT_TRUE(expected.ok) << expected.error;
        const size_t from = kRate / 10;
        ASSERT_GT(velorin_render::measure(expected, int64_t(from)).rms, 0.01) << quality;
        for (Velorin_OscVoice::KernelPath path : Velorin_OscVoice::availableKernelPaths()) {
            oscreference::ScopedKernelPath use(path);
            ASSERT_TRUE(use.ok);
            const velorin_render::Result actual = renderDefault(quality, false);
            ASSERT_TRUE(actual.ok) << actual.error;
            EXPECT_LE(oscreference::peakDifference(actual.left, expected.left, from), 1e-4)
                << quality << ", kernel build " << int(path);
            EXPECT_LE(oscreference::peakDifference(actual.right, expected.right, from), 1e-4)
                << quality << ", kernel build " << int(path);
        }
    }
}
