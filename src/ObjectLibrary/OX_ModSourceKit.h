#pragma once
// What the modulation sources (envelopes, LFOs, ramps, mod mappers) share
// beyond the module conventions: reading other sources' lanes so that a bad
// value cannot poison a running state, a base-2 power that stays meaningful
// for any argument, the voice being rendered and the voice records of a
// module, and the engine's usage and polarity marks of a source.
#include <cmath>
#include <cstdint>

#include "OrvexFrame/dsp/OX_FastMath.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/engine/OX_Globals.h"
#include "ObjectLibrary/OX_ModuleKit.h"

namespace OX_ModSourceKit {

// The largest magnitude a source value read by another module keeps: real
// sources stay within a few units, and anything beyond only overflows.
constexpr float kSourceLimit = 1.0e4f;

// v, or `fallback` when v is NaN or infinite.
inline float finiteOr(float v, float fallback) { return std::isfinite(v) ? v : fallback; }
inline double finiteOr(double v, double fallback) { return std::isfinite(v) ? v : fallback; }

// v limited to lo..hi; NaN gives lo.
inline float limit(float v, float lo, float hi) { return v >= lo ? (v <= hi ? v : hi) : lo; }

// The value at `position` (0..15) of source `source`'s 16 values in the
// render call: 0 for source 0 ("none"), for a source the buffer does not
// hold and for a value that is not finite; otherwise limited to
// +-kSourceLimit. [audio thread]
inline float sourceValue(const OX_Globals* g, int32_t source, int32_t position) {
    if (source <= 0 || !g->secondOutputBuffers || source >= g->numSecondOutputs || position < 0 || position > 15)
        return 0.0f;
    return limit(finiteOr(g->secondOutputBuffers[16 * source + position], 0.0f), -kSourceLimit, kSourceLimit);
}

// 2^x by the framework's fast power, with x limited to the range where the
// power is meaningful (+-126); NaN gives 1.
inline float safeExp2(float x) { return OX_FastMath::fastExp2(limit(finiteOr(x, 0.0f), -126.0f, 126.0f)); }

// The voice a procedure call renders (the entry's voice byte).
inline int32_t voiceOf(const OX_ModuleEntry* entry) { return entry->modulationTag; }

// The record of voice `voice` of a module that keeps one record per voice,
// or null outside the module's voices.
inline void* recordOfVoice(const OX_AudioObject* module, int32_t voice) {
    const int32_t instances = module->getInstanceCount() > 0 ? module->getInstanceCount() : 1;
    return OX_ModuleKit::recordAt(module, voice * instances);
}

// Number of voice records of a module.
inline int32_t voiceRecordCount(const OX_AudioObject* module) {
    const int32_t instances = module->getInstanceCount() > 0 ? module->getInstanceCount() : 1;
    return OX_ModuleKit::recordCount(module) / instances;
}

// Whether the matrix uses source `source` (1-23 in the first usage word,
// 24-46 in the second).
inline bool sourceInUse(const OX_Globals* g, int32_t source) { return g->modSourceInUse(source); }

// Whether source `source` swings around 0 (-1..1) rather than from 0 up:
// the low bit of its descriptor word in the engine's source list (the LFOs,
// key follows, alternate and mod mappers carry it). Without a list every
// source counts as unipolar.
inline bool sourceIsBipolar(const OX_Globals* g, int32_t source) {
    if (!g->modSourceNames || source <= 0 || source >= g->numModSources) return false;
    return (g->modSourceNames[source].flags & 1) != 0;
}

// The render step: 16-sample chunks rendered before the current render call.
inline uint64_t renderStep(const OX_Globals* g) { return static_cast<uint64_t>(g->chunkCounter); }

}  // namespace OX_ModSourceKit
