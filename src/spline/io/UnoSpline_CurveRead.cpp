/*
 * Runs a curve script and returns the last curve it made, or an empty array with the reason in
 * message when the run fails, makes no curve or makes one that sanitize refuses.
 */
#include "spline/io/UnoSpline_CurveRead.h"

#include <memory>

#include "OrvexFrame/script/OX_WavLoader.h"
#include "OrvexFrame/std/OX_STD.h"

namespace UnoSpline {

Array readCurveText(const char* text, std::string& message) {
    Array result;
    // The loader holds its tables and curves and frees them with itself.
    auto loader = std::make_unique<OX_WavLoader>();
    loader->allowFileWriting = false;
    if (loader->runWaveScript(1, OX_WavLoader::kSamplesPerFrame, text ? text : "", nullptr) != 0) {
        message = loader->message;
        return result;
    }
    OX_STD::print("SUCCESS!");
    if (loader->curves.empty()) {
        message = "No Curve to deZkmify";
        return result;
    }
    // Copied, because the loader's curves end with this function.
    Array read = *loader->curves.back();
    if (!sanitize(read)) {
        message = "No Curve to deZkmify";
        return result;
    }
    message = "SUCCESS";
    return read;
}

}  // namespace UnoSpline
