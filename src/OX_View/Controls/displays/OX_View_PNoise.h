#pragma once
// OX_View_PNoise ("PNoise"): an image filter (see OX_View_ImageFilter.h) that
// paints fractal gradient noise into the shape already drawn in its parent's
// content context: every pixel keeps its alpha and its colour becomes the
// noise value, as a grey level or through the "NoiseGradient" colour.
//
// The noise is the classic two-dimensional gradient noise (B = 256,
// N = 4096). Its tables are built once per process from our own generator
// with a fixed seed, so the pattern is the same in every run; they are
// immutable afterwards and safe to read from any thread.
//
// Threads: GUI thread for the control; the noise functions from any thread.
#include <cstdint>

#include "OX_View/OX_ViewControl.h"

class OX_Colour;

class OX_View_PNoise : public OX_ViewControl {
public:
    static const char kTypeName[];

    OX_View_PNoise(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    OX_Rect* getBounds() override;
    void drawTree(OX_Context* context, const OX_Rect& dirty, bool drawSelf, bool drawOverlay,
                  bool withSiblings) override;

    int32_t octaves = 8;
    float alpha = 2;
    uint8_t parentBounds = 1;
    float beta = 2;
    float zoomX = 1;
    float zoomY = 1;
};

// Builds the noise tables (once per process; later calls do nothing).
void initGradientNoiseTables();
// One octave of the noise at (x, y); 0 at every integer point.
double gradientNoise2(double x, double y);
// The fractal sum of `octaves` octaves at pixel (column, row) of a w x h
// surface: frequencies grow by `beta`, amplitudes shrink by `alpha` (an
// alpha of 0 counts as 1).
double fractalNoiseAt(int32_t column, int32_t row, int32_t w, int32_t h, int32_t octaves, float zoomX, float zoomY,
                      float alpha, float beta);
// Paint the noise normalised to 0..1 over the surface's own range into the
// context's pixels: grey scaled by each pixel's alpha, or the gradient
// sampled at the value.
void fillNoiseGrey(OX_Context* context, int32_t octaves, float zoomX, float zoomY, float alpha, float beta);
void fillNoiseGradient(OX_Context* context, int32_t octaves, OX_Colour* gradient, float zoomX, float zoomY,
                       float alpha, float beta);
