#pragma once
// Analysis windows and conversions between the packed spectrum of OX_FFT and
// magnitude and phase arrays. All functions are pure and may run on any thread.
//
// Magnitude and phase arrays hold N/2 values indexed by harmonic (0 = DC) and
// follow the sum-of-sines convention: harmonic j contributes
// mag[j] sin(2 pi j n / N + phase[j]), so its cosine amplitude is
// mag sin(phase) and its sine amplitude mag cos(phase). Harmonic 0 keeps the
// packed spectrum's scale: mag[0] sin(phase[0]) is twice the mean.

namespace OX_math {

// Windows over the relative position x in 0..1 (ends included), symmetric
// about 0.5 where they are 1; computed in double precision.
double window_hann(double x);
double window_hamming(double x);
double window_blackman(double x);
double window_nuttall(double x);
double window_blackmann_nuttall(double x);
double window_blackmann_harris(double x);
double window_flatTop(double x);

// Checks the seven windows (centre 1, expected end value, symmetry) on 201
// points; logs the first broken window and answers 0, else answers 1.
int windowSelfTest();

// Runs windowSelfTest once per process (thread-safe) and answers its result.
int windowSelfTestOnce();

// Forwards a suspicious-float report of the text kit's float formatting to
// the log: `format` takes the one text argument.
void floatReport(const char* format, const char* text);

// In place: the magnitudes of harmonics 0 .. N/2 - 1 replace the first half
// of the packed spectrum s; s[N/2] becomes 0, the rest of the second half is
// left as it was. N must be even.
void magnitudeSpectrum(float* s, int N);

// Magnitudes and phases (N/2 each) of the packed spectrum s (read only).
// The DC phase is +pi/2 for s[0] >= 0 and -pi/2 otherwise (NaN included); a
// harmonic of magnitude exactly 0 has phase 0.
void magnitudePhaseSpectrum(float* mag, float* phase, const float* s, int N);

// The packed spectrum (N floats) of the given magnitudes and phases, ready for
// OX_FFT::inverseFFT; the Nyquist slot s[N/2] is 0.
void polarToSpectrum(float* s, const float* mag, const float* phase, int N);

}  // namespace OX_math
