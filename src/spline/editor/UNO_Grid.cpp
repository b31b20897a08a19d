/*
 * Computes line positions, labels, snapping and status units for two grids. The regular grid
 * derives everything from its division counts and needs no preparation. The harmonic grid reads
 * its x lines from a table that prepare rebuilds, so prepare must run before its x methods are of
 * use; it inherits the y side, including snapY, from the regular grid.
 */
#include "spline/editor/UNO_Grid.h"

#include <cmath>
#include <cstdio>

#include "OrvexFrame/std/OX_STD.h"

// --- regular grid ---

void UNO_Grid_NormalizedAdjustable::prepare(float, float) {}

int32_t UNO_Grid_NormalizedAdjustable::getNumLinesX(float curveWidth) {
    // The extra one is the line at 0: 4 divisions give 5 lines for width 1 and 11 for width 2.5.
    return int32_t(float(divisionsX) * curveWidth + 1.0f);
}

float UNO_Grid_NormalizedAdjustable::xOfLine(int32_t i) { return float(i) / float(divisionsX); }

const char* UNO_Grid_NormalizedAdjustable::getLabelX(int32_t i, char* buffer, size_t size) {
    if (plainLabels)
        std::snprintf(buffer, size, "%d", i + 1);
    else
        std::snprintf(buffer, size, "%d.%d", i / divisionsX + 1, i % divisionsX + 1);
    return buffer;
}

bool UNO_Grid_NormalizedAdjustable::isMajorLineX(int32_t i) { return i % divisionsX == 0; }

int32_t UNO_Grid_NormalizedAdjustable::getNumLinesY() { return divisionsY + 1; }

float UNO_Grid_NormalizedAdjustable::yOfLine(int32_t i) { return float(i) / float(divisionsY); }

const char* UNO_Grid_NormalizedAdjustable::getLabelY(int32_t i, char* buffer, size_t size) {
    // Labels count against y: the line at y = 0 reads 1.00.
    std::snprintf(buffer, size, "%.2f", double(1.0f - yOfLine(i)));
    return buffer;
}

float UNO_Grid_NormalizedAdjustable::snapY(float y) {
    const int32_t c = getNumLinesY();
    if (c < 0) return 0.0f;
    float best = 100000.0f, result = y;
    for (int32_t k = 0; k < c; ++k) {
        const float d = std::fabs(y - yOfLine(k));
        if (d < best) {
            best = d;
            result = yOfLine(k);
        }
    }
    return result;
}

vec2 UNO_Grid_NormalizedAdjustable::snap(bool snapX, bool snapYToo, vec2 p) {
    vec2 r = p;
    if (snapX) {
        // The line count up to p.x is also the index of the first line beyond it, so the two
        // candidates are that line and the one before. For 0.3 with 4 divisions these are 0.5 and
        // 0.25, and 0.25 wins. Positions left of 0 snap to 0.
        const int32_t n = getNumLinesX(p.x);
        const int32_t i = n > 0 ? n : 0;
        const float v = xOfLine(i);
        const int32_t j = (n > 0 && p.x <= v) ? i - 1 : i + 1;
        const float w = xOfLine(j);
        r.x = std::fabs(p.x - v) < std::fabs(p.x - w) ? v : w;
    }
    if (snapYToo) r.y = snapY(p.y);
    return r;
}

vec2 UNO_Grid_NormalizedAdjustable::toGridUnits(int32_t* unitOut, vec2 p) {
    const float sx = float(divisionsX) * p.x, sy = float(divisionsY) * p.y;
    if (!unitOut || plainLabels) return {sx + 1.0f, sy};
    // With 4 divisions, x = 1.3 gives sx = 5.2 and u = 1, so the unit is 2 and the position in it
    // 2.2, both counted from 1.
    const int32_t u = int32_t(std::floor(sx)) / divisionsX;
    if (u < 0) return {sx + 1.0f, sy};
    *unitOut = u + 1;
    return {sx - float(u * divisionsX) + 1.0f, sy};
}

// --- harmonic grid ---

void UNO_Grid_LogarithmicX::prepare(float minSpacing, float curveWidth) {
    harmonicLines.clear();
    if (curveWidth != 1.0f) OX_STD::print("UNO_Grid_LogarithmicX expects noramlized Curvewoidth of 1.0");
    harmonicLines.push_back(0.0f);
    int32_t step = 1;
    // Each pass covers one octave, h from 2^k up to 2^(k+1) - 1, with harmonic h at log2(h) / 10.
    // Starting at 2^k keeps the powers of two whatever the step.
    for (int32_t k = 1; k <= 9; ++k) {
        for (int32_t h = 1 << k; h < (1 << (k + 1)); h += step)
            harmonicLines.push_back(float(std::log(double(h)) * 0.1 / std::log(2.0)));
        const size_t n = harmonicLines.size();
        // At the same step the next octave's gaps would be half as wide, hence the factor 2. With
        // minSpacing 0.01, the gap from 14 to 15 is about 0.00995, so from 16 on every second
        // harmonic is taken.
        if (n >= 2 && 2.0f * minSpacing >= harmonicLines[n - 1] - harmonicLines[n - 2]) step *= 2;
    }
    harmonicLines.push_back(1.0f);
}

int32_t UNO_Grid_LogarithmicX::getNumLinesX(float) { return int32_t(harmonicLines.size()); }

float UNO_Grid_LogarithmicX::xOfLine(int32_t i) {
    // Values outside the curve's 0..1 let a search that walks the index come to an end.
    if (i < 0) return -1.0f;
    if (size_t(i) >= harmonicLines.size()) return 1000.0f;
    return harmonicLines[size_t(i)];
}

const char* UNO_Grid_LogarithmicX::getLabelX(int32_t i, char* buffer, size_t size) {
    if (i < 0 || size_t(i) >= harmonicLines.size())
        std::snprintf(buffer, size, "n/a");
    else
        std::snprintf(buffer, size, "%d", int32_t(std::floor(std::pow(2.0, 10.0 * harmonicLines[size_t(i)]) + 0.5)));
    return buffer;
}

bool UNO_Grid_LogarithmicX::isMajorLineX(int32_t i) {
    if (i < 0 || size_t(i) >= harmonicLines.size()) return false;
    const float x = harmonicLines[size_t(i)];
    // Powers of two lie at multiples of 0.1; the tolerance absorbs float rounding.
    return std::fabs(10.0f * x - std::floor(10.0f * x + 0.5f)) < 0.0001f;
}

vec2 UNO_Grid_LogarithmicX::snap(bool snapX, bool snapYToo, vec2 p) {
    vec2 r = p;
    if (snapX) {
        // Starting from the distance to 0 makes 0 the answer unless another line is nearer, also
        // for negative x.
        float best = p.x, result = 0.0f;
        for (const float line : harmonicLines) {
            const float d = std::fabs(p.x - line);
            if (d < best) {
                best = d;
                result = line;
            }
        }
        r.x = result;
    }
    if (snapYToo) r.y = snapY(p.y);
    return r;
}

vec2 UNO_Grid_LogarithmicX::toGridUnits(int32_t*, vec2 p) {
    // Keeps the harmonic number within 1..1024.
    const float x = std::min(std::max(p.x, 0.0f), 1.0f);
    return {float(std::pow(2.0, 10.0 * x)), float(divisionsY) * p.y};
}
