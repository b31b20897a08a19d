// A dropped wave file on its way into curves: the bytes are read as a wave
// file, then normalised, turned into a point list and fitted, or, when long,
// cut into periods by the wave analysis and fitted one by one, with the
// import settings taken from the first bytes. Seeds: the wave files of
// tests/fixtures/fuzz/wavefile.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "OrvexFrame/script/OX_WavFile.h"
#include "OrvexFrame/std/OX_STD.h"
#include "spline/editor/UNO_CurveImport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > (1u << 20)) return 0;
    OX_STD::logMuted = 1;
    UNO_CurveImport::Settings settings;
    settings.tolerance = data[0] % 16 - 2;
    settings.reticulator = data[1] % 4;
    settings.optimizeEnds = data[2] & 1;
    settings.optimizePhase = data[2] & 2;
    settings.maxFrames = data[3] % 20;
    settings.precision = data[2] >> 4;
    auto wav = std::make_unique<OX_WavData>();
    if (!readWavBytes(*wav, data, size)) return 0;
    const int64_t n = wav->samples.getNumFrames();
    float* samples = n > 0 ? wav->samples.getChannel(0) : nullptr;
    if (!samples || !UNO_CurveImport::normalise(samples, n) || n < 2) return 0;
    if (n > UNO_CurveImport::kSingleFitLimit) {
        const auto set = UNO_CurveImport::waveToCurveSet(samples, n, wav->samples.getSampleRate(), settings);
        for (const auto& c : set.curves)
            if (c.numPoints < 2 || c.morphPosition < 0 || c.morphPosition > 100) std::abort();
        return 0;
    }
    auto curve = std::make_unique<UnoSpline::Array>();
    if (UNO_CurveImport::fit(UNO_CurveImport::pointList(samples, n, settings), settings, *curve) &&
        curve->numPoints < 2)
        std::abort();
    return 0;
}
