#include "OrvexFrame/engine/OX_Transport.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "OrvexFrame/engine/OX_Globals.h"
#include "OrvexFrame/engine/OX_ImmediateConstant.h"
#include "OrvexFrame/std/OX_HotPath.h"

namespace OX_Transport {

namespace {

constexpr double kSwingGrid[kSwingGridCount] = {
    16.0,       8.0,        4.0,        2.0,        1.0,        0.5,        0.25,        16.0 / 3.0,
    8.0 / 3.0,  4.0 / 3.0,  2.0 / 3.0,  1.0 / 3.0,  6.0,        3.0,        1.5,         0.75,
    0.375,      0.125,      1.0 / 12.0, 1.0 / 16.0, 1.0 / 20.0, 1.0 / 24.0, 1.0 / 28.0, 1.0 / 32.0,
};

// std::floor on the bits, with integer immediates: every resting block's
// host position goes through it (and the finiteness tests of
// OX_Immediate), and the library's forms read their magnitudes and masks
// from four lines (two pages) of the constant pool nothing else in that
// block reads. The results are the same.
double floorBits(double x) {
    const uint64_t bits = std::bit_cast<uint64_t>(x);
    constexpr uint64_t kSign = 0x8000000000000000ull;
    // From 2^52 up every double is whole; infinities and NaN stay as they are.
    if ((bits & ~kSign) >= std::bit_cast<uint64_t>(0x1p52)) return x;
    double whole = static_cast<double>(static_cast<int64_t>(x));  // toward zero, exact
    if (whole > x) whole -= OX_Immediate::f64(1.0);
    // A zero keeps x's sign (floor(-0.0) and floor(-0.5) are -0.0 and -1).
    return std::bit_cast<double>(std::bit_cast<uint64_t>(whole) | (bits & kSign));
}

// A bar length the clock can divide by: a non-finite one takes the last
// valid length (4 when there was none), one of 0 or below becomes 4.
void repairBarLength(OX_Globals* g) {
    if (!OX_Immediate::isFinite(g->quartersPerBar))
        g->quartersPerBar = g->validQuartersPerBar > 0.0f ? g->validQuartersPerBar : OX_Immediate::f32(4.0f);
    if (g->quartersPerBar <= 0.0f) g->quartersPerBar = OX_Immediate::f32(4.0f);
    g->validQuartersPerBar = g->quartersPerBar;
}

// The tempo the step uses: the host's when it is finite and not negative,
// else the last one that was.
double stepTempo(OX_Globals* g) {
    if (OX_Immediate::isFinite(g->tempo) && g->tempo >= 0.0) {
        g->validTempo = g->tempo;
        return g->tempo;
    }
    return g->validTempo;
}

double floorToMicro(double value) { return std::floor(value * 1000000.0) / 1000000.0; }

void flagRestart(OX_Globals* g, double at) {
    if (!g->transportRestarted) g->barRestarted = 1;
    g->restartBarQuarter = at;
}

// Whether this step begins a bar: a step that crosses the next bar line, or a
// host whose bar start moved on (or jumped back, as a loop does). Only while
// the host plays; out of line, as the swing's steps are: a stopped
// transport's steps (every resting block's) keep to a few lines of code.
[[gnu::noinline]] void checkBarRestart(OX_Globals* g, double q, double d) {
    const double barLength = g->quartersPerBar;
    double next = g->barStartQuarter + barLength;
    if (next < q) next += barLength;
    const double b = floorToMicro(g->barStartQuarter);
    const double p = floorToMicro(g->previousBarStartQuarter);
    const bool wentBack = p > b;
    const bool stalled = g->hostQuarter <= g->previousHostQuarter;
    const bool jumped =
        wentBack && std::fabs(q - g->barStartQuarter) < 0.01 && (g->chunkCounter - g->lastRestartChunk) > 100;
    bool reached;
    if (wentBack && stalled) {
        reached = q >= 0.0 && p >= g->restartBarQuarter;
        g->restartBarQuarter = 0.0;
    } else {
        reached = q >= g->restartBarQuarter && b > g->restartBarQuarter;
    }
    if (q + d >= next)
        flagRestart(g, next);
    else if (jumped || (b != p && (!wentBack || stalled) && reached))
        flagRestart(g, g->barStartQuarter);
    if (g->barRestarted) g->lastRestartChunk = g->chunkCounter;
}

// The swing clock of a step with swing.
[[gnu::noinline]] void advanceSwing(OX_Globals* g, double tempo, double d, uint32_t samples) {
    const double r = swingStepsPerQuarter(g->swingGrid) * 0.5;  // swing periods per quarter
    double x = g->currentQuarter;
    if (g->swingSync) {
        if (g->swingOrigin > x) {
            // Back by whole periods until the origin is not above x; computed
            // rather than stepped, so a far origin costs no more than a near one.
            g->swingOrigin -= std::ceil((g->swingOrigin - x) * r) / r;
            if (g->swingOrigin > x) g->swingOrigin -= 1.0 / r;
            g->swingPosition = x;
        }
        x -= g->swingOrigin;
    }
    const double y = (x + d) * r;
    const double whole = std::floor(y);
    double phase = y - whole;
    if (phase < 0.0) phase += 1.0;
    g->swingPhase = phase;
    const double amount = g->swingAmount;
    const double k = -4.0 * ((0.5 - 0.005 * amount) * 0.5 + 0.25 - 0.5);  // amount / 100
    const double warped = (k * phase + (1.0 - k)) * phase;
    g->swingSecondHalf = warped > 0.5 ? 1.0f : 0.0f;
    if (whole > g->swingPosition) g->swingPosition = whole;
    g->swungPhase = warped;
    g->stepQuarters = whole + warped - g->swingPosition;
    const double seconds = r * static_cast<double>(samples) * g->samplePeriodD;
    g->swingTempo = seconds > 0.0 ? std::max(1.0, g->stepQuarters * 60.0 / seconds) : tempo;
}

}  // namespace

double swingStepsPerQuarter(int32_t grid) { return kSwingGrid[std::clamp(grid, 0, kSwingGridCount - 1)]; }

OX_RESTING_PATH void setCurrentQuarter(OX_Globals* g, bool playing, double q, double barStart) {
    if (!g) return;
    repairBarLength(g);
    // A host that sends no usable position must not poison musical time.
    if (!OX_Immediate::isFinite(q) || !OX_Immediate::isFinite(barStart)) return;

    g->previousHostQuarter = g->hostQuarter;
    g->hostQuarter = q;
    g->previousBarStartQuarter = g->barStartQuarter;
    g->barStartQuarter = barStart;

    // The render thread neither logs nor writes: the start of playback only
    // marks the transport restart, which the next steps act on.
    const bool wasPlaying = g->hostPlaying != 0;
    if (playing && !wasPlaying) g->transportRestarted = 1;
    if (playing != wasPlaying) {
        g->restartBarQuarter = barStart;
        g->previousBarStartQuarter = barStart;
        g->previousHostQuarter = q;
    }
    g->hostPlaying = playing ? 1 : 0;

    const double barLength = g->quartersPerBar;
    if (q != g->lastHostQuarter || g->transportRestarted) {
        g->lastHostQuarter = q;
        g->currentQuarter = q;
        // Back to the bar that holds q; a bar start far ahead gives up after
        // kMaxBarSearch bars with the start reached so far.
        for (int32_t n = 0; g->barStartQuarter > q && n < kMaxBarSearch; ++n) g->barStartQuarter -= barLength;
    } else {
        // The host did not move: the bar start follows the running clock.
        g->barStartQuarter = floorBits(g->currentQuarter / barLength) * barLength;
    }
}

OX_RESTING_PATH void beginRenderBlock(OX_Globals* g, uint32_t samples) {
    if (!g) return;
    g->chunksRemaining = static_cast<int32_t>(samples / 16);
    g->inRenderStep = 1;
}

OX_RESTING_PATH void advanceRenderStep(OX_Globals* g, uint32_t samples) {
    if (!g) return;
    const auto chunks = static_cast<int32_t>(samples / 16);
    g->chunksInStep = chunks;
    g->chunksRemaining = std::max(0, g->chunksRemaining - chunks);
    repairBarLength(g);
    const double tempo = stepTempo(g);
    // The seconds per minute from the instructions (OX_Immediate): every
    // resting step divides by it.
    const double d = tempo / OX_Immediate::f64(60.0) * (g->samplePeriodD * static_cast<double>(samples));
    if (g->hostPlaying) checkBarRestart(g, g->currentQuarter, d);
    g->stepQuarters = d;
    if (g->swingAmount > 0.0f) {
        advanceSwing(g, tempo, d, samples);
    } else {
        g->swingTempo = tempo;
        g->swingPosition = g->currentQuarter;
        g->swingSecondHalf = 1.0f;
        // A half from the instructions: a resting block reads no other value
        // of the pool's line that holds it (OX_Immediate).
        const double half = OX_Immediate::f64(0.5);
        g->swingPhase = half;
        g->swungPhase = half;
    }
    g->nextQuarter = g->currentQuarter + d;
}

OX_RESTING_PATH void endRenderStep(OX_Globals* g) {
    if (!g) return;
    g->currentQuarter = g->nextQuarter;
    g->swingPosition += g->stepQuarters;
    g->advanceChunkCounter(g->chunksInStep);
    g->inRenderStep = 0;
    g->previousBarStartQuarter = g->barStartQuarter;
    g->transportRestarted = 0;
    g->barRestarted = 0;
}

bool barRestartedSince(const OX_Globals* g, uint64_t chunk) {
    return g && static_cast<uint64_t>(g->chunkCounter) - chunk >= 4 && g->barRestarted != 0;
}

bool setSampleRate(OX_Globals* g, double rate) {
    if (!g || !std::isfinite(rate) || rate <= 0.0 || rate > 2147483647.0) return false;
    g->setSampleRate(rate);
    return true;
}

}  // namespace OX_Transport
