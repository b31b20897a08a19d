// Wave, Spectrum and Phase: frames, magnitudes or phases computed from a
// formula, with variables the generator updates before every evaluation and
// closures for envelopes, resonant filters, table lookups and a curve.
#include <algorithm>
#include <cmath>

#include "OrvexFrame/dsp/OX_math.h"
#include "OrvexFrame/script/OX_Expr.h"
#include "OrvexFrame/script/OX_WavLoader.h"
#include "OrvexFrame/std/OX_STD.h"

// Computes frames, magnitudes or phases by evaluating one compiled formula at each position of
// each chosen frame. The formula's variables are bound to this struct's fields by address, so
// storing a field is enough to change what the next evaluation reads, and its functions get the
// struct as context to reach the loader's tables, filters, envelope and curves. Results collect in
// the scratch row and are blended in only when the frame is complete; spectral modes transform the
// frame before and back after. Filter states and the last results carry on from frame to frame
// within one command.
struct OX_WavLoader::Generator {
    OX_WavLoader* loader = nullptr;
    // Bound variables (all doubles, read by the tree at every evaluation).
    double phase = 0, table = 0, input = 0, value = 0, x = 0, y = 0, yz = 0, index = 0, frame = 0;
    double aux1 = 0, aux2 = 0, main = 0, rand = 0, randf = 0, rands = 0;
    // While a Spectrum or Phase frame is built, the target table's frame
    // lives in the loader's work row; lookups of that frame read it there.
    const float* targetFrameTable = nullptr;
    int32_t currentFrame = -1;
    bool spectral = false;

    // Sample `position` of frame `f` of a table as it stands at this moment.
    float sample(const float* tablePtr, int32_t f, int32_t position) const {
        // The work row holds magnitudes from 0 and phases from 1024, so a lookup of the frame
        // being built returns spectrum values, while other frames and tables still return samples.
        // Positions are not checked here; the caller keeps them within 0..2047.
        if (spectral && f == currentFrame && tablePtr == targetFrameTable) return loader->workRow_[position];
        return tablePtr[f * kSamplesPerFrame + position];
    }

    // The table value at (frame, index) truncated; 0 outside the table.
    float lookup(uint32_t code, double f, double i) const {
        const double tf = std::trunc(f);
        const double ti = std::trunc(i);
        // Written as a negated range test so NaN also ends in 0 before the casts to int.
        // Truncation comes first, so -0.5 still reads entry 0, while -1 is outside.
        if (!(tf >= 0.0 && tf <= 255.0 && tf < loader->frameCapacity && ti >= 0.0 && ti <= 2047.0)) return 0.0f;
        return sample(loader->tableFor(code), int32_t(tf), int32_t(ti));
    }
};

namespace {

using Generator = OX_WavLoader::Generator;

double envClosure(void* c, double t) { return static_cast<Generator*>(c)->loader->envelopeAt(t); }

enum FilterKind { kLowpass, kBandpass, kHighpass };

// Each filter call in the formula takes the next slot in evaluation order. The count restarts
// before every evaluation, so the same call finds its own state again at the next position; calls
// beyond the sixteenth return 0.
template <FilterKind kind>
double filterClosure(void* c, double xd, double cutoff, double resonance) {
    OX_WavLoader& L = *static_cast<Generator*>(c)->loader;
    if (L.filterCalls > 15) return 0.0;
    OX_WavLoader::FilterSlot& s = L.filterSlots[L.filterCalls++];
    // Cutoff 0..1 maps to notes 20..120, so 0.5 gives 70. With the offset of 12, u stays within
    // 0.32..1.32, below the approximation's first pole at 1.526.
    const float note = std::fmin(120.0f, std::fmax(20.0f, static_cast<float>(cutoff * 100.0 + 20.0)));
    const float u = (note + s.pitchOffset) * 0.01f;
    // A rational approximation of tan(pi f / 44100) for the note's frequency.
    s.g = (u * u + 0.8280682254f * u + 0.2399075636f) * (u * u + 0.2226353671f * u + 0.671130368f) *
          0.04281190807f / ((u - 1.52631795f) * (u - 6.812407585f) * (u * u - 2.694492594f * u + 2.276450852f));
    const float r = static_cast<float>(resonance);
    // Damping, the inverse of the resonance: 0 gives about 1.414 and 1 gives about 0.093.
    s.k = 1.0f / std::fmax(0.707f, 10.0f * r * r + 0.707f);
    s.a1 = 1.0f / ((s.k + s.g) * s.g + 1.0f);
    s.a2 = s.a1 * s.g;
    s.a3 = s.a2 * s.g;
    const float x = static_cast<float>(xd);
    const float d = x - s.ic2eq;
    const float b = s.a2 * d + s.a1 * s.ic1eq;
    const float l = s.a3 * d + s.a2 * s.ic1eq + s.ic2eq;
    // The integrator states advance only after both outputs are computed, since b and l need the
    // old values of each.
    s.ic1eq = 2.0f * b - s.ic1eq;
    s.ic2eq = 2.0f * l - s.ic2eq;
    if (kind == kLowpass) return l;
    if (kind == kBandpass) return b;
    return x - s.k * b - l;
}

template <uint32_t code>
double indexLookup(void* c, double f, double i) {
    return static_cast<Generator*>(c)->lookup(code, f, i);
}

// Linear interpolation between two neighbouring entries: position 10.25 takes three quarters of
// entry 10 and one quarter of entry 11. Beyond 2047 the second entry lies outside the table and
// counts as 0.
template <uint32_t code>
double positionLookup(void* c, double f, double p) {
    const Generator& g = *static_cast<Generator*>(c);
    const double ti = std::trunc(p);
    const float v0 = g.lookup(code, f, ti);
    const float v1 = g.lookup(code, f, ti + 1.0);
    const float fraction = static_cast<float>(p - ti);
    return v0 + fraction * (v1 - v0);
}

double curveClosure(void* c, double, double x) {
    const OX_WavLoader& L = *static_cast<Generator*>(c)->loader;
    // Gives a value only while exactly one curve exists; the formula's first argument has no
    // influence on the choice.
    if (L.curves.size() != 1) return 0.0;
    return L.curves.front()->evaluate(true, static_cast<float>(x));
}

using OX_Expr::functionAddress;

// Releases the tree on every way out of the generator, including the early returns for NaN and
// infinite results.
struct TreeOwner {
    OX_Expr::Node* tree;
    ~TreeOwner() { OX_Expr::release(tree); }
};

}  // namespace

int32_t OX_WavLoader::generateFromExpression(const char* expression, int32_t mode) {
    // Cleared once per command, not per frame, so a filter's ringing continues from one frame into
    // the next.
    for (FilterSlot& s : filterSlots) {
        s.ic1eq = s.ic2eq = 0.0f;
        s.pitchOffset = 12.0f;
    }
    filterCalls = 0;
    float* const target = tableFor(targetTable);
    if (!target) return kExpressionError;

    // Must stay in place while the tree lives, because the bindings hold addresses of its fields;
    // being declared before the tree's owner, it is also destroyed after it.
    Generator gen;
    gen.loader = this;
    gen.targetFrameTable = target;
    constexpr int32_t kVar = OX_Expr::kVariable;
    // The number added is the count of arguments after the context pointer. It has to match each
    // function's signature, as the address itself carries no type.
    constexpr int32_t kC1 = OX_Expr::kClosure0 + 1, kC2 = OX_Expr::kClosure0 + 2, kC3 = OX_Expr::kClosure0 + 3;
    const OX_Expr::Binding bindings[] = {
        {"phase", &gen.phase, kVar, nullptr},
        {"table", &gen.table, kVar, nullptr},
        {"input", &gen.input, kVar, nullptr},
        {"value", &gen.value, kVar, nullptr},
        {"x", &gen.x, kVar, nullptr},
        {"y", &gen.y, kVar, nullptr},
        {"yz", &gen.yz, kVar, nullptr},
        {"index", &gen.index, kVar, nullptr},
        {"frame", &gen.frame, kVar, nullptr},
        {"aux1", &gen.aux1, kVar, nullptr},
        {"aux2", &gen.aux2, kVar, nullptr},
        {"main", &gen.main, kVar, nullptr},
        {"rand", &gen.rand, kVar, nullptr},
        {"randf", &gen.randf, kVar, nullptr},
        {"rands", &gen.rands, kVar, nullptr},
        {"env", functionAddress(envClosure), kC1, &gen},
        {"lowpass", functionAddress(filterClosure<kLowpass>), kC3, &gen},
        {"bandpass", functionAddress(filterClosure<kBandpass>), kC3, &gen},
        {"highpass", functionAddress(filterClosure<kHighpass>), kC3, &gen},
        {"aux1_fi", functionAddress(indexLookup<kTableAux1>), kC2, &gen},
        {"aux2_fi", functionAddress(indexLookup<kTableAux2>), kC2, &gen},
        {"main_fi", functionAddress(indexLookup<kTableMain>), kC2, &gen},
        {"aux1_fp", functionAddress(positionLookup<kTableAux1>), kC2, &gen},
        {"aux2_fp", functionAddress(positionLookup<kTableAux2>), kC2, &gen},
        {"main_fp", functionAddress(positionLookup<kTableMain>), kC2, &gen},
        {"curve", functionAddress(curveClosure), kC2, &gen},
    };
    int32_t errorPosition = 0;
    TreeOwner owner{OX_Expr::compile(expression, bindings, int32_t(sizeof bindings / sizeof bindings[0]),
                                     &errorPosition)};
    if (!owner.tree) {
        OX_STD::print("parse error while compiling at %d", errorPosition);
        return kExpressionError;
    }

    int32_t count = kSamplesPerFrame, first = 0, offset = 0;
    if (mode != 0) {
        // The limited bins are stored back into the loader's fields. Limiting comes before the
        // empty check, so Lowest=2000 Highest=1500 becomes the single bin 1023, while Lowest=5
        // Highest=3 is refused.
        highestBin = std::min(1023, std::max(0, highestBin));
        lowestBin = std::min(1023, std::max(0, lowestBin));
        // Phase values are addressed from slot 1025, so bin 1022 reaches slot 2047, the last one
        // of the work row.
        if (mode == 2) {
            highestBin = std::min(highestBin, 1022);
            lowestBin = std::min(lowestBin, 1022);
            offset = 1025;
        }
        if (highestBin < lowestBin) {
            OX_STD::print("Error: highestBin %d < lowestBin %d", highestBin, lowestBin);
            return kExpressionError;
        }
        count = highestBin - lowestBin + 1;
        first = lowestBin;
    }

    // The limit is the capacity of the tables, not frameCount, so frames not yet in use can be
    // generated too.
    const int32_t last = frameCapacity - 1;
    const int32_t from = std::min(last, std::max(0, startFrame));
    const int32_t to = std::min(last, std::max(0, endFrame));
    const int32_t step = to >= from ? 1 : -1;
    const int32_t frames = std::abs(to - from) + 1;
    const bool spectral = mode != 0;

    for (int32_t k = 0, f = from; k < frames; ++k, f += step) {
        float* const frame = target + f * kSamplesPerFrame;
        // Spectrum and Phase work on [magnitudes | phases] in the work row and
        // write the frame back only when every evaluation succeeded.
        float* const row = spectral ? workRow_ : frame;
        if (spectral) {
            fft.FFT(11, frame, spectrumRow_);
            OX_math::magnitudePhaseSpectrum(workRow_, workRow_ + 1024, spectrumRow_, kSamplesPerFrame);
        }
        gen.spectral = spectral;
        gen.currentFrame = f;
        gen.frame = f;
        // Counts frames in the order they are visited and stays below 1: Start=5 End=2 visits 5,
        // 4, 3, 2 with table at 0, 0.25, 0.5, 0.75.
        gen.table = double(k) / double(frames);
        gen.randf = frameRandom[f];

        const auto pass = [&](bool output) -> int32_t {
            for (int32_t i = 0; i < count; ++i) {
                // Direction 1 walks the range from its top down. index follows the position, but
                // phase follows the evaluation count, so a full cycle then starts at index 2047
                // with phase 0.
                const int32_t position = direction == 1 ? first + count - 1 - i : first + i;
                gen.index = position;
                gen.phase = double(i) / double(count);
                // The row stays unchanged until the blend after the pass, so input is the old
                // content at every position, even when the formula refers to its own results.
                gen.input = gen.x = row[offset + position];
                // Read without the phase offset: in Phase mode, when this table is the target, the
                // variable holds the magnitude at the bin, while input holds the phase value.
                gen.main = gen.sample(mainTable, f, position);
                gen.aux1 = gen.sample(aux1Table, f, position);
                gen.aux2 = gen.sample(aux2Table, f, position);
                gen.rands = sampleRandom[position];
                gen.rand = nextRandom();
                filterCalls = 0;
                double r = OX_Expr::evaluate(owner.tree);
                // Both checks must precede the limiting below, which would turn infinite or NaN
                // results into ordinary numbers. Stopping here leaves the current frame as it was,
                // but frames finished earlier keep their new content.
                if (std::isnan(r)) return kExpressionNaN;
                if (std::isinf(r)) return kExpressionInfinite;
                if (output) {
                    r = std::min(16.0, std::max(-16.0, r));
                    scratchRow_[position] = static_cast<float>(r);
                }
                // The order matters: yz takes the previous result before value and y are
                // overwritten. After results 1 and then 2, the next evaluation sees y = 2 and yz =
                // 1.
                gen.yz = gen.value;
                gen.value = gen.y = r;
            }
            return kOk;
        };
        // A Wave frame runs once without keeping anything, so recursive
        // formulas start the written cycle in the state a whole cycle left.
        if (!spectral) {
            // This pass also advances the random generator, so the written cycle gets different
            // rand values; randf and rands repeat.
            if (const int32_t code = pass(false)) return code;
        }
        if (const int32_t code = pass(true)) return code;

        // Only the chosen bins are blended; the rest of the row keeps the values the transform
        // gave.
        blendWave(row + offset + first, scratchRow_ + first, count, blendMode);
        if (spectral) {
            // Rebuilt from both halves of the row, so a magnitude change keeps the frame's phases
            // and a phase change keeps its magnitudes.
            OX_math::polarToSpectrum(spectrumRow_, workRow_, workRow_ + 1024, kSamplesPerFrame);
            fft.inverseFFT(11, spectrumRow_, frame);
        }
    }
    return kOk;
}
