/*
 * Ties two scratch buffers to the object's lifetime and lends out raw pointers that dangle once it
 * is destroyed.
 */
#include "OrvexFrame/engine/OX_EngineFFT.h"

#include "OrvexFrame/engine/OX_EngineMemory.h"

OX_EngineFFT::OX_EngineFFT() {
    bufferA = static_cast<float*>(OX_ENGINE_ALLOC(kWorkBufferBytes, 16));
    bufferB = static_cast<float*>(OX_ENGINE_ALLOC(kWorkBufferBytes, 16));
}

OX_EngineFFT::~OX_EngineFFT() {
    OX_ENGINE_FREE(bufferA);
    OX_ENGINE_FREE(bufferB);
}

void OX_EngineFFT::getWorkBuffers(float** first, float** second, float** secondUpperHalf) {
    if (first) *first = bufferA;
    if (second) *second = bufferB;
    // 8192 / 4 / 2 = 1024 floats in, so writes here change the second buffer.
    if (secondUpperHalf) *secondUpperHalf = bufferB + kWorkBufferBytes / sizeof(float) / 2;
}
