#include "ObjectLibrary/OX_ModuleKit.h"

#include <cmath>
#include <cstring>

namespace OX_ModuleKit {

void writeSilentModulation(OX_Globals* globals, int32_t source, int32_t firstChunk, int32_t chunkCount) {
    if (!globals || source < 0 || source >= globals->numSecondOutputs || !validChunkRange(firstChunk, chunkCount))
        return;
    std::memset(modulationChunk(globals, source, firstChunk), 0,
                sizeof(float) * static_cast<size_t>(kModValuesPerChunk * chunkCount));
    activityWord(globals, source) = 0;
}

void markUnwritten(OX_Globals* globals, int32_t source, int32_t firstChunk, int32_t chunkCount) {
    if (!globals || source < 0 || source >= globals->numSecondOutputs || !validChunkRange(firstChunk, chunkCount))
        return;
    float* values = modulationChunk(globals, source, firstChunk);
    for (int32_t i = 0; i < kModValuesPerChunk * chunkCount; ++i) values[i] = kUnwrittenMarker;
}

bool isUnwritten(OX_Globals* globals, int32_t source, int32_t firstChunk, int32_t chunkCount) {
    if (!globals || source < 0 || source >= globals->numSecondOutputs || chunkCount <= 0 ||
        !validChunkRange(firstChunk, chunkCount))
        return false;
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
    return static_cast<uint8_t*>(module->getStaticState()) + voice * (module->getVoiceStride() & ~3) +
           4 * ((instance * module->getStaticWords()) / instances);
}

void screenNonFinite(float* samples, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (!std::isfinite(samples[i])) samples[i] = 0.0f;
}

int32_t lastDigitOf(const char* name) {
    int32_t digit = 0;
    for (const char* p = name; p && *p; ++p)
        if (*p >= '0' && *p <= '9') digit = *p - '0';
    return digit;
}

void formatLabel(OX_String32 label, const char* format, int32_t number) {
    OX_STD::snprintf(label, sizeof(OX_String32), format, number);
}

}  // namespace OX_ModuleKit
