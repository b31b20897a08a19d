#pragma once
// Two test figures of the shape lab that exercise the renderer's stroking:
// OX_MiterTest ("miter test") strokes a five-point polyline with mitred
// joins and then outlines that outline in orange, so the join geometry shows;
// OX_RingTest ("ring test") strokes one circle around the third point. The
// five points are placed in percent of the bounds; slot 0 is the colour.
//
// Threads: GUI thread.
#include <cstdint>
#include <vector>

#include "OX_View/graphics/OX_LineOutliner.h"
#include "OX_View/graphics/OX_Shape.h"

class OX_StrokeTestShape : public OX_Shape {
public:
    int32_t colourCount() override { return 2; }
    // x1, y1, ... x5, y5, "Line Width" (and the ring test's "Radius").
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;

    float x[5] = {0, 25, 50, 75, 100};
    float y[5] = {0, 25, 50, 75, 100};
    float lineWidth;

protected:
    OX_StrokeTestShape(OX_ViewMan* viewMan, int32_t scriptIndex, float width, float widthDefault, float widthStep);
    // Point k (0..4) inside `bounds`.
    vec2 point(const OX_Rect& bounds, int32_t k) const;

private:
    float widthDefault;
    float widthStep;
};

class OX_MiterTest : public OX_StrokeTestShape {
public:
    OX_MiterTest(OX_ViewMan* viewMan, int32_t scriptIndex);

    const char* getTypeName() override { return "miter test"; }
    void drawShape(OX_Context* context, const OX_Rect& bounds, OX_Colour* colour0, OX_Colour* colour1, float value,
                   float extra, float alpha) override;

private:
    OX_LineOutliner outliner{OX_LineOutliner::kButtCap, OX_LineOutliner::kMiterJoin, 3.0f};
    std::vector<vec2> outline;
    std::vector<vec2> outlineOfOutline;
};

class OX_RingTest : public OX_StrokeTestShape {
public:
    OX_RingTest(OX_ViewMan* viewMan, int32_t scriptIndex);

    const char* getTypeName() override { return "ring test"; }
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    void drawShape(OX_Context* context, const OX_Rect& bounds, OX_Colour* colour0, OX_Colour* colour1, float value,
                   float extra, float alpha) override;

    float radius = 1.0f;
};
