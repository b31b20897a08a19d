// Band-shape frames of the generic EQ from skin graphics: the input is SVG
// text read into a curve; three frames made from it (as read, shifted,
// squeezed) go into every band-shape source, and the bands are made at a
// gain and Q taken from the input's first bytes. Seeds:
// tests/fixtures/fuzz/eqframes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "OX_View/Controls/eq/OX_View_GenericEQ_View.h"
#include "OX_View/OX_ViewMan.h"
#include "OrvexFrame/std/OX_STD.h"
#include "spline/io/UnoSpline_SVGRead.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OX_STD::logMuted = 1;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const UnoSpline::Array read = UnoSpline::fromSVGText(text);
    std::vector<UnoSpline::Array> frames(3, read);
    for (int32_t i = 0; i < frames[1].pointsInUse(); ++i) frames[1].points[i].XY.x += 0.25f;
    for (int32_t i = 0; i < frames[2].pointsInUse(); ++i) frames[2].points[i].XY.y *= 0.5f;

    static OX_ViewMan vm;
    OX_View_GenericEQ_View eq(&vm, OX_Rect{0, 0, 221, 117});
    for (int32_t source = OX_View_GenericEQ_View::kPeaking; source <= OX_View_GenericEQ_View::kHighpassSource;
         ++source)
        eq.setSourceFrames(source, frames);
    const float gain = size > 0 ? static_cast<float>(data[0]) / 255.0f * 48.0f - 24.0f : 6.0f;
    const float q = size > 1 ? static_cast<float>(data[1]) / 255.0f * 100.0f : 50.0f;
    for (int32_t band = 0; band < 6; ++band) {
        eq.setParameterValue(OX_View_GenericEQ_View::kPortGain + band, &gain);
        eq.setParameterValue(OX_View_GenericEQ_View::kPortQ + band, &q);
    }
    // The six-band fallback layout: low shelf, peaks and high shelf, static
    // and meter values.
    for (int32_t band = 0; band < 6; ++band) eq.makeSpline(band, band % 2 == 1);
    return 0;
}
