/*
 * Renders curves into consecutive frames of samples, morphing between neighbours. buildFrames
 * first repeats the front curve up to its own frame, then walks the curves pair by pair, and
 * finally repeats the back curve to the end. For each pair the matches are created once, and every
 * frame in between is then morphed into a reused curve and sampled by renderFrame. The caller
 * supplies room for all frames.
 */
#include "spline/editor/UNO_WavetableExport.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "ObjectLibrary/OX_UnorderedSpline_Morphing.h"
#include "OrvexFrame/std/OX_STD.h"

namespace UNO_WavetableExport {

namespace {

int32_t frameOf(float position) {
    // NaN and infinity have no int32_t value to convert to, so they go to frame 0.
    if (!std::isfinite(position)) return 0;
    return std::clamp(int32_t(std::trunc(position)), 0, kFrames - 1);
}

float* frameAt(float* frames, int32_t frame) { return frames + size_t(frame) * kSamplesPerFrame; }

}  // namespace

void renderFrame(const UnoSpline::Array& curve, float* out) {
    for (int32_t k = 0; k < kSamplesPerFrame; ++k)
        out[k] = 2.0f * curve.evaluate(true, float(k) / float(kSamplesPerFrame - 1)) - 1.0f;
}

void buildFrames(const std::vector<Curve>& curves, float* frames) {
    if (curves.empty()) {
        std::fill(frames, frames + size_t(kFrames) * kSamplesPerFrame, 0.0f);
        return;
    }
    const int32_t first = frameOf(curves.front().position);
    for (int32_t f = 0; f < first; ++f) renderFrame(*curves.front().curve, frameAt(frames, f));
    // Written here because a single curve never enters the pair loop.
    renderFrame(*curves.front().curve, frameAt(frames, first));
    auto data = std::make_unique<UnoSpline::UNO_MorphLogic::morphData>();
    auto between = std::make_unique<UnoSpline::Array>();
    for (size_t i = 1; i < curves.size(); ++i) {
        const Curve& a = curves[i - 1];
        const Curve& b = curves[i];
        OX_STD::print("Curve %d at %f", int(i), double(b.position));
        const int32_t fa = frameOf(a.position), fb = frameOf(b.position);
        OX_STD::print("filling frames %d to %d", fa, fb);
        data->setCurves(*a.curve, *b.curve);
        UnoSpline::MorphLogics logics(data.get());
        UnoSpline::UNO_MorphLogic* logic = logics.get(uint32_t(a.curve->morphType));
        if (logic) {
            logic->setMorphData(data.get());
            logic->createMatches();
        }
        const int32_t d = fb - fa;
        // Both ends are included: positions 10 and 14 fill frames 10 to 14 with t 0, 0.25, 0.5,
        // 0.75 and 1. The next pair writes frame 14 again as its own start.
        for (int32_t k = 0; k <= d; ++k) {
            // Two curves on one frame: the later one shows there.
            const float t = d > 0 ? float(k) / float(d) : 1.0f;
            if (!logic) {
                renderFrame(k == d && d > 0 ? *b.curve : *a.curve, frameAt(frames, fa + k));
                continue;
            }
            *between = UnoSpline::Array();
            logic->morphEased(*between, t);
            logic->morphLoopX(t, between->loopStartX, between->loopEndX);
            renderFrame(*between, frameAt(frames, fa + k));
        }
    }
    const int32_t last = frameOf(curves.back().position);
    // Starts one past the last curve's frame, which is already filled.
    for (int32_t f = last + 1; f < kFrames; ++f) renderFrame(*curves.back().curve, frameAt(frames, f));
}

std::string fileName(std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char stamp[64];
    std::strftime(stamp, sizeof stamp, "%d-%m-%Y %H-%M-%S", &local);
    return std::string("CurveWavetable ") + stamp + ".wav";
}

}  // namespace UNO_WavetableExport
