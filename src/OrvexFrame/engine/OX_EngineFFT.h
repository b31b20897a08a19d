#pragma once
// The FFT work area every engine carries: two 8192-byte, 16-byte aligned work
// buffers. The transforms themselves live in the DSP area's FFT object, which
// takes this member's place once it is linked into the engine.
#include <cstdint>

class OX_EngineFFT {
public:
    static constexpr int32_t kWorkBufferBytes = 8192;

    OX_EngineFFT();
    ~OX_EngineFFT();
    OX_EngineFFT(const OX_EngineFFT&) = delete;
    OX_EngineFFT& operator=(const OX_EngineFFT&) = delete;

    // The first buffer, the second buffer and the upper half of the second.
    void getWorkBuffers(float** first, float** second, float** secondUpperHalf);

private:
    float* bufferA = nullptr;
    float* bufferB = nullptr;
};
