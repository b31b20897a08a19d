#include "OX_View/Controls/displays/OX_View_PNoise.h"

#include <cmath>

#include "OX_View/Controls/displays/OX_View_ImageFilter.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_PixelBlend.h"

namespace {

constexpr int32_t kB = 256;
constexpr int32_t kMask = 255;
constexpr double kN = 4096.0;
constexpr int32_t kTableSize = kB + kB + 2;

struct NoiseTables {
    int32_t p[kTableSize];
    double g1[kTableSize];
    double g2[kTableSize][2];
    double g3[kTableSize][3];
};

// A small fixed-seed generator standing in for the C library's random():
// non-negative 31-bit numbers, the same sequence on every machine.
class Generator {
public:
    int32_t next() {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<int32_t>(state >> 33);
    }

private:
    uint64_t state = 0x5eed5eedull;
};

void normalise(double* v, int32_t n) {
    double length = 0;
    for (int32_t i = 0; i < n; ++i) length += v[i] * v[i];
    length = std::sqrt(length);
    // A zero vector stays zero (its gradient contributes nothing).
    if (length > 0)
        for (int32_t i = 0; i < n; ++i) v[i] /= length;
}

NoiseTables buildNoiseTables() {
    NoiseTables t{};
    Generator random;
    auto d = [&random] { return static_cast<double>((random.next() % (kB + kB)) - kB) / kB; };
    for (int32_t i = 0; i < kB; ++i) {
        t.p[i] = i;
        t.g1[i] = d();
        t.g2[i][0] = d();
        t.g2[i][1] = d();
        normalise(t.g2[i], 2);
        for (int32_t j = 0; j < 3; ++j) t.g3[i][j] = d();
        normalise(t.g3[i], 3);
    }
    for (int32_t i = kB - 1; i > 0; --i) {
        const int32_t j = random.next() % kB;
        const int32_t k = t.p[i];
        t.p[i] = t.p[j];
        t.p[j] = k;
    }
    for (int32_t i = 0; i < kB + 2; ++i) {
        t.p[kB + i] = t.p[i];
        t.g1[kB + i] = t.g1[i];
        t.g2[kB + i][0] = t.g2[i][0];
        t.g2[kB + i][1] = t.g2[i][1];
        for (int32_t j = 0; j < 3; ++j) t.g3[kB + i][j] = t.g3[i][j];
    }
    return t;
}

const NoiseTables& noiseTables() {
    // Built once, on first use, by the thread that gets there first.
    static const NoiseTables built = buildNoiseTables();
    return built;
}

// The lattice cell of a coordinate: b0, b1 and the fractions r0, r1.
struct Cell {
    int32_t b0, b1;
    double r0, r1;
};

Cell cellOf(double c) {
    const double s = c + kN;
    const double whole = std::trunc(s);
    // Far-out coordinates lose their precision but never overflow an int.
    const int32_t b = std::fabs(whole) < 9.0e15 ? static_cast<int32_t>(static_cast<int64_t>(whole) & kMask)
                                                : static_cast<int32_t>(std::fmod(std::fabs(whole), 256.0));
    return Cell{b, (b + 1) & kMask, s - whole, s - whole - 1.0};
}

double lerp(double w, double a, double b) { return a + w * (b - a); }

// The normalised noise of every pixel in turn: a first pass finds the
// range (lo starts at 1, hi at 0), the second hands each value in 0..1 to
// `paint`.
template <class Paint>
void fillNormalised(OX_Context* context, int32_t octaves, float zoomX, float zoomY, float alpha, float beta,
                    Paint&& paint) {
    OX_PackedColour* pixels = context ? context->getPixels() : nullptr;
    if (!pixels) return;
    const int32_t w = context->getPixelWidth(), h = context->getPixelHeight(), row = context->getPixelRowLength();
    double lo = 1, hi = 0;
    for (int32_t i = 0; i < h; ++i)
        for (int32_t j = 0; j < w; ++j) {
            const double v = fractalNoiseAt(j, i, w, h, octaves, zoomX, zoomY, alpha, beta);
            if (v < lo) lo = v;
            if (v > hi) hi = v;
        }
    // Every value alike (hi = lo): all pixels take the low end.
    const double range = hi - lo;
    const double scale = range > 0 ? 1.0 / range : 0.0;
    for (int32_t i = 0; i < h; ++i)
        for (int32_t j = 0; j < w; ++j) {
            double t = (fractalNoiseAt(j, i, w, h, octaves, zoomX, zoomY, alpha, beta) - lo) * scale;
            t = t > 0 ? (t < 1 ? t : 1) : 0;  // NaN as 0
            paint(pixels[i * row + j], t);
        }
}

// A float colour channel in 0..1 as a byte factor, truncated and clamped.
int32_t channelByte(float v, int32_t scale) {
    const float b = v * static_cast<float>(scale);
    return b > 0.0f ? (b < 255.0f ? static_cast<int32_t>(b) : 255) : 0;
}

}  // namespace

void initGradientNoiseTables() { (void)noiseTables(); }

double gradientNoise2(double x, double y) {
    const NoiseTables& t = noiseTables();
    const Cell cx = cellOf(x), cy = cellOf(y);
    const int32_t i = t.p[cx.b0], j = t.p[cx.b1];
    const int32_t b00 = t.p[i + cy.b0], b10 = t.p[j + cy.b0], b01 = t.p[i + cy.b1], b11 = t.p[j + cy.b1];
    const double sx = cx.r0 * cx.r0 * (3.0 - 2.0 * cx.r0);
    const double sy = cy.r0 * cy.r0 * (3.0 - 2.0 * cy.r0);
    auto dot = [&t](int32_t k, double rx, double ry) { return t.g2[k][0] * rx + t.g2[k][1] * ry; };
    const double a = lerp(sx, dot(b00, cx.r0, cy.r0), dot(b10, cx.r1, cy.r0));
    const double b = lerp(sx, dot(b01, cx.r0, cy.r1), dot(b11, cx.r1, cy.r1));
    return lerp(sy, a, b);
}

double fractalNoiseAt(int32_t column, int32_t row, int32_t w, int32_t h, int32_t octaves, float zoomX, float zoomY,
                      float alpha, float beta) {
    const float step = 1.0f / static_cast<float>(w > h ? w : h);
    // Alpha 0 would divide by zero from the second octave on: it counts as 1.
    const double amplitudeDivisor = alpha == 0.0f ? 1.0 : static_cast<double>(alpha);
    double x = static_cast<double>(step) * column * zoomX;
    double y = static_cast<double>(step) * row * zoomY;
    double sum = 0, divisor = 1;
    for (int32_t k = 0; k < octaves; ++k) {
        sum += gradientNoise2(x, y) / divisor;
        divisor *= amplitudeDivisor;
        x *= beta;
        y *= beta;
    }
    return sum;
}

void fillNoiseGrey(OX_Context* context, int32_t octaves, float zoomX, float zoomY, float alpha, float beta) {
    fillNormalised(context, octaves, zoomX, zoomY, alpha, beta, [](OX_PackedColour& p, double t) {
        const auto g = static_cast<uint8_t>(static_cast<double>(p.a) * t);
        p.r = p.g = p.b = g;
    });
}

void fillNoiseGradient(OX_Context* context, int32_t octaves, OX_Colour* gradient, float zoomX, float zoomY,
                       float alpha, float beta) {
    if (!gradient) return;
    OX_Colour sample;
    fillNormalised(context, octaves, zoomX, zoomY, alpha, beta, [&](OX_PackedColour& p, double t) {
        sample.sampleGradient(gradient, static_cast<float>(t), 1.0f);
        // Bytes are clamped (not wrapped) and multiplied by the pixel's alpha
        // with exact division, so an opaque gradient keeps a shape opaque.
        const int32_t a8 = channelByte(sample.getAlpha(), 255);
        const int32_t a = p.a;
        p.r = static_cast<uint8_t>(div255Rounded(channelByte(sample.getRed(), a8) * a));
        p.g = static_cast<uint8_t>(div255Rounded(channelByte(sample.getGreen(), a8) * a));
        p.b = static_cast<uint8_t>(div255Rounded(channelByte(sample.getBlue(), a8) * a));
        p.a = static_cast<uint8_t>(div255Rounded(a8 * a));
    });
}

// ---------------------------------------------------------------------------
// The control

namespace {
const OX_String32 kGradientColour[] = {"NoiseGradient"};
constexpr int32_t kMaxOctaves = 9;
}  // namespace

const char OX_View_PNoise::kTypeName[] = "PNoise";

OX_View_PNoise::OX_View_PNoise(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_PNoise::create;
    initControl(kClassFilter, 0, nullptr, 0, nullptr, 1, kGradientColour, 0, nullptr, false);
}

OX_ViewControl* OX_View_PNoise::create(OX_ViewMan* owner, const OX_Rect& rect) { return new OX_View_PNoise(owner, rect); }

int32_t OX_View_PNoise::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    out[0] = intRow("Octaves", &octaves, nullptr, 1, kMaxOctaves, 8, 1);
    out[1] = floatRow("Alpha", &alpha, 0, 9, 2, 0.1f);
    out[2] = floatRow("Beta", &beta, 0, 9, 2, 0.1f);
    out[3] = floatRow("zoomX", &zoomX, 0, 100, 1, 0.1f);
    out[4] = floatRow("zoomY", &zoomY, 0, 100, 1, 0.1f);
    out[5] = boolRow("ParentBounds", &parentBounds, true);
    return 6;
}

OX_Rect* OX_View_PNoise::getBounds() { return OX_ImageFilter::boundsOf(this, parentBounds != 0); }

void OX_View_PNoise::drawTree(OX_Context* context, const OX_Rect& dirty, bool drawSelf, bool drawOverlay,
                              bool withSiblings) {
    // A script may name any count; every pixel costs two sums of it.
    const int32_t count = octaves < 1 ? 1 : octaves > kMaxOctaves ? kMaxOctaves : octaves;
    OX_ImageFilter::filterStep(this, *getBounds(), dirty, context, false, "Perlin on NULL", [&](OX_Context* target) {
        if (OX_Colour* gradient = getColour(0))
            fillNoiseGradient(target, count, gradient, zoomX, zoomY, alpha, beta);
        else
            fillNoiseGrey(target, count, zoomX, zoomY, alpha, beta);
    });
    OX_ViewControl::drawTree(context, dirty, drawSelf, drawOverlay, withSiblings);
}
