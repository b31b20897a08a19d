/*
 * Builds and frees what the transforms need: two zeroed work buffers and four set-ups, of which
 * setupFor picks one by log2 size. A set-up that could not be made is logged and stays null, so a
 * transform must test both the pointer from setupFor and the set-up behind it. getBuffers lends
 * out the work buffers, which the object goes on owning.
 */
#include "OrvexFrame/dsp/OX_FFT.h"

#include <cstring>

#include "OrvexFrame/dsp/OX_DspMemory.h"
#include "OrvexFrame/dsp/OX_math.h"
#include "OrvexFrame/std/OX_STD.h"

using namespace platform::vecmath;

OX_FFT::OX_FFT() {
    // The windows are checked once per process, when the analysis code is
    // first used rather than while the program loads.
    OX_math::windowSelfTestOnce();

    const size_t bytes = kWorkFloats * sizeof(float);
    mBuffer1 = static_cast<float*>(OX_DspMemory::allocate(bytes, 16, "OrvexFrame/OX_FFT", 23));
    mBuffer2 = static_cast<float*>(OX_DspMemory::allocate(bytes, 16, "OrvexFrame/OX_FFT", 24));
    OX_ASSERT(mBuffer1 && mBuffer2, "OX_FFT: out of memory");
    std::memset(mBuffer1, 0, bytes);
    std::memset(mBuffer2, 0, bytes);
    mSetup11 = vDSP_create_fftsetup(11, kFFTRadix2);
    mSetup12 = vDSP_create_fftsetup(12, kFFTRadix2);
    mSetup13 = vDSP_create_fftsetup(13, kFFTRadix2);
    mSetup14 = vDSP_create_fftsetup(14, kFFTRadix2);
    if (!mSetup11 || !mSetup12 || !mSetup13 || !mSetup14)
        OX_STD::print("ERROR: OX_FFT: could not create the transform set-ups");
    // The split view covers the second buffer alone: real parts in floats 0..1023, imaginary parts
    // from 1024 on.
    mSplit2.realp = mBuffer2;
    mSplit2.imagp = mBuffer2 + kWorkFloats / 2;
}

OX_FFT::~OX_FFT() {
    vDSP_destroy_fftsetup(mSetup11);
    vDSP_destroy_fftsetup(mSetup12);
    vDSP_destroy_fftsetup(mSetup13);
    vDSP_destroy_fftsetup(mSetup14);
    mSetup11 = mSetup12 = mSetup13 = mSetup14 = nullptr;
    // Last allocated first: the tagged allocator's backward search then
    // finds each block at once.
    OX_DspMemory::deallocate(mBuffer2, "OrvexFrame/OX_FFT", 41);
    OX_DspMemory::deallocate(mBuffer1, "OrvexFrame/OX_FFT", 37);
    mBuffer1 = mBuffer2 = nullptr;
    mSplit2 = DSPSplitComplex{nullptr, nullptr};
}

// Pass null for a pointer that is not wanted.
void OX_FFT::getBuffers(float** first, float** second, float** secondImag) const {
    if (first) *first = mBuffer1;
    if (second) *second = mBuffer2;
    if (secondImag) *secondImag = mSplit2.imagp;
}

// k = 5 gets the size 11 set-up, k = 12 its own; k = 1 or 15 gives null.
const FFTSetup* OX_FFT::setupFor(int k) const {
    if (k >= kMinLog2 && k <= 11) return &mSetup11;
    if (k == 12) return &mSetup12;
    if (k == 13) return &mSetup13;
    if (k == 14) return &mSetup14;
    return nullptr;
}
