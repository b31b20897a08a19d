/*
 * Writes, tests and copies stretches of the render buffers, locates a module's state records, and
 * cleans samples of non-finite values. The buffer functions return early on a chunk range outside
 * the call's four chunks, and the modulation ones also on a source the buffer does not hold.
 * markUnwritten and isUnwritten work in order: the marker goes in before a source runs, and the
 * test follows it. Nothing is remembered here between calls.
 */
#include "ObjectLibrary/OX_ModuleKit.h"

#include <bit>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace OX_ModuleKit {

void writeSilentModulation(OX_Globals* globals, int32_t source, int32_t firstChunk, int32_t chunkCount) {
    if (!globals || source < 0 || source >= globals->numSecondOutputs || !validChunkRange(firstChunk, chunkCount))
        return;
    std::memset(modulationChunk(globals, source, firstChunk), 0,
                sizeof(float) * static_cast<size_t>(kModValuesPerChunk * chunkCount));
    // There is one word per source, not per chunk, so it drops to 0 even for a partial range or a
    // chunkCount of 0.
    activityWord(globals, source) = 0;
}

void markUnwritten(OX_Globals* globals, int32_t source, int32_t firstChunk, int32_t chunkCount) {
    if (!globals || source < 0 || source >= globals->numSecondOutputs || !validChunkRange(firstChunk, chunkCount))
        return;
    float* values = modulationChunk(globals, source, firstChunk);
    for (int32_t i = 0; i < kModValuesPerChunk * chunkCount; ++i) values[i] = kUnwrittenMarker;
}

bool isUnwritten(OX_Globals* globals, int32_t source, int32_t firstChunk, int32_t chunkCount) {
    // A count of 0 is a valid range, but the index below would then be -1, just before the
    // section.
    if (!globals || source < 0 || source >= globals->numSecondOutputs || chunkCount <= 0 ||
        !validChunkRange(firstChunk, chunkCount))
        return false;
    // Only the last value is tested, so a source that wrote just the early values still reads as
    // unwritten. For 2 chunks that is index 7.
    return modulationChunk(globals, source, firstChunk)[kModValuesPerChunk * chunkCount - 1] == kUnwrittenMarker;
}

void passThrough(OX_Globals* globals, const OX_ModuleEntry* entry, int32_t firstChunk, int32_t chunkCount) {
    if (!globals || !entry || entry->inputChannel == entry->outputChannel || !validChunkRange(firstChunk, chunkCount))
        return;
    const size_t bytes = sizeof(float) * static_cast<size_t>(kChunkSamples * chunkCount);
    for (int32_t c = 0; c < 2; ++c)
        std::memmove(audioChunk(globals, entry->outputChannel + c, firstChunk),
                     audioChunk(globals, entry->inputChannel + c, firstChunk), bytes);
}

float absoluteSum(const float* left, const float* right, int32_t count) {
    float sum = 0.0f;
    for (int32_t i = 0; i < count; ++i) sum += std::fabs(left[i]) + std::fabs(right[i]);
    return sum;
}

int32_t recordCount(const OX_AudioObject* module) {
    // A count of 0 makes recordAt return null for every r.
    if (!module || !module->getStaticState()) return 0;
    const int32_t voices = module->getVoiceCount() > 0 ? module->getVoiceCount() : 1;
    const int32_t instances = module->getInstanceCount() > 0 ? module->getInstanceCount() : 1;
    return voices * instances;
}

void* recordAt(const OX_AudioObject* module, int32_t r) {
    if (r < 0 || r >= recordCount(module)) return nullptr;
    const int32_t instances = module->getInstanceCount() > 0 ? module->getInstanceCount() : 1;
    const int64_t voice = r / instances;
    const int64_t instance = r % instances;
    // The voice stride is rounded down to a multiple of 4 bytes, and the instances share the
    // static words by integer division. With 16 words and 3 instances they start at words 0, 5 and
    // 10, which is bytes 0, 20 and 40.
    return static_cast<uint8_t*>(module->getStaticState()) + voice * (module->getVoiceStride() & ~3) +
           4 * ((instance * module->getStaticWords()) / instances);
}

void screenNonFinite(float* samples, int32_t count) { screenSilent(samples, count); }

bool screenSilent(float* samples, int32_t count) {
    // On the bits: a float is not finite when its exponent is all ones, and
    // zero (of either sign) when all but its sign bit are clear. Branch-free,
    // so a silent call costs a few instructions per four samples.
    constexpr uint32_t kExponent = 0x7F800000u;
    constexpr uint32_t kMagnitude = 0x7FFFFFFFu;
    int32_t i = 0;
    uint32_t any = 0;
#if defined(__SSE2__)
    const __m128i exponent = _mm_set1_epi32(int32_t(kExponent));
    const __m128i magnitude = _mm_set1_epi32(int32_t(kMagnitude));
    __m128i anyLanes = _mm_setzero_si128();
    for (; i + 4 <= count; i += 4) {
        const __m128i bits = _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i));
        const __m128i bad = _mm_cmpeq_epi32(_mm_and_si128(bits, exponent), exponent);
        // Bad lanes are all ones in the mask, so they become +0; other lanes keep their bits,
        // including the sign of -0.
        const __m128i kept = _mm_andnot_si128(bad, bits);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(samples + i), kept);
        anyLanes = _mm_or_si128(anyLanes, _mm_and_si128(kept, magnitude));
    }
    // The mask is 0xFFFF only when all four lanes stayed zero throughout.
    any = _mm_movemask_epi8(_mm_cmpeq_epi32(anyLanes, _mm_setzero_si128())) != 0xFFFF ? 1u : 0u;
#endif
    // Takes the 0 to 3 samples left over, or all of them without SSE2.
    for (; i < count; ++i) {
        uint32_t bits = std::bit_cast<uint32_t>(samples[i]);
        if ((bits & kExponent) == kExponent) {
            bits = 0;
            samples[i] = 0.0f;
        }
        any |= bits & kMagnitude;
    }
    return any == 0;
}

int32_t lastDigitOf(const char* name) {
    int32_t digit = 0;
    // Each digit replaces the one before, so a text ending in 12 gives 2.
    for (const char* p = name; p && *p; ++p)
        if (*p >= '0' && *p <= '9') digit = *p - '0';
    return digit;
}

// The label arrives as a pointer, so the sizes come from the type, not from sizeof(label).
void formatLabel(OX_String32 label, const char* format, int32_t number) {
    // The whole field is saved with the patch: nothing of the heap may
    // follow the text there.
    std::memset(label, 0, sizeof(OX_String32));
    OX_STD::snprintf(label, sizeof(OX_String32), format, number);
}

}  // namespace OX_ModuleKit
