#pragma once
// A second-order section in transposed direct form II, designed from the
// usual bilinear prototypes. Its feedback products and state sums are formed
// in double precision and stored as floats, which keeps long all-pass
// cascades quiet. Used by the spring reverb.
#include <cstdint>

struct BiquadSection {
    enum Type : int32_t { lowPass = 0, bandPass = 1, allPass = 7 };

    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;  // normalised by a0
    int32_t type = lowPass;
    float frequency = 1000.0f;  // Hz
    float q = 1.0f;
    float rate = 44100.0f;
    float inverseRate = 1.0f / 44100.0f;
    float s1 = 0.0f, s2 = 0.0f;

    // Sets type, frequency, Q and rate and designs. The rate is limited to
    // 11025..384000 Hz, the frequency to 0.000001..0.4999999 of that rate and
    // Q to at least 0.00001, so no setting makes the section unstable. A call
    // with the values the section already has changes nothing.
    void set(Type newType, float newFrequency, float newQ, float newRate);
    // Computes the coefficients from the stored type, frequency, Q and rate.
    void design();

    float step(float x) {
        const float y = b0 * x + s1;
        s1 = float(double(s2) + (double(b1 * x) - double(a1) * double(y)));
        s2 = float(double(b2 * x) - double(a2) * double(y));
        return y;
    }

    void clearState() { s1 = s2 = 0.0f; }
};
