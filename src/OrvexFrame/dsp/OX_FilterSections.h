#pragma once
// Two small filter building blocks, plain records that effects embed by value
// and step one sample at a time in single precision:
// SvfSection, a trapezoidal state-variable section with five responses, and
// OnePoleLowpass, a one-pole smoother whose corner is limited to the rate.
//
// Designing never touches the integrator states, so coefficients may change
// between steps without a click or a reset.

struct SvfSection {
    enum Response { lowPass = 0, highPass = 1, lowShelf = 2, highShelf = 3, bell = 4 };

    float ic1 = 0.0f, ic2 = 0.0f;         // integrator states
    float g = 0.0f;                       // prewarped frequency
    float a1 = 1.0f, a2 = 0.0f, a3 = 0.0f;  // solver coefficients
    float k = 0.0f;                       // damping
    float m0 = 1.0f, m1 = 0.0f, m2 = 0.0f;  // output mix: input, band, low

    // Designs for a frequency in Hz, a Q (a width value for the bell) and a
    // gain in dB at `rate`. A shelf's gain at its far side is the given dB; a
    // bell of width q has k = 0.30559716 q / A. The frequency is limited to
    // 0 .. 0.4999 of the rate (the rate to at least 1 Hz), so no frequency
    // makes the section unstable. [any thread]
    void design(Response response, float f, float q, float gainDb, float rate);

    // Sets the mix from a prewarped frequency g, a Q and a linear gain c for
    // every response but the bell (shelves also move g), then the solver.
    void setCoefficients(Response response, float g, float q, float c);

    // One sample. NaN input makes the states NaN until they are cleared.
    float step(float s) {
        const float d = s - ic2;
        const float band = a1 * ic1 + a2 * d;
        const float low = ic2 + a2 * ic1 + a3 * d;
        ic1 = float(2.0 * double(band) - double(ic1));
        ic2 = float(2.0 * double(low) - double(ic2));
        return m0 * s + m1 * band + m2 * low;
    }

    void clearState() { ic1 = ic2 = 0.0f; }

private:
    void updateSolver();
};

// c = 1 - e^(-2 pi f / r), with the rate r limited to 1..384000 and the corner
// f to 0.0001..r/2. A NaN argument gives a NaN coefficient.
float onePoleCoefficient(float f, float rate);

struct OnePoleLowpass {
    float y = 0.0f;  // filter value
    float c = 0.0f;  // coefficient (each record holds its own)

    void setCorner(float f, float rate) { c = onePoleCoefficient(f, rate); }

    // y += (u - y) c; returns the new y. u minus the result is the high-pass.
    float step(float u) {
        y = y + (u - y) * c;
        return y;
    }
};
