#pragma once
// The value-driven dial shapes: OX_ShapeCirc ("circ", a ring segment whose
// angles and radii move between a Min and a Max set with the value, coloured
// along three colours with an optional pip; or, in its capsule style, a thick
// round-capped arc that grows from a start angle), OX_ShapeTickRing ("tick
// ring", a scale of bars or dots with optional subdivisions, coloured along
// a gradient) and OX_ShapeRotateTri ("rotate tri", a pointer triangle that
// turns with the value).
//
// Angles are degrees from twelve o'clock, clockwise on the screen: the point
// at angle a and distance r from (cx, cy) is (cx + r sin a, cy - r cos a).
// Their parameters are property descriptors, served by the shape base.
//
// Threads: GUI thread.
#include <cstdint>
#include <vector>

#include "OX_View/graphics/OX_Shape.h"
#include "OX_View/graphics/OX_SplineArray.h"

class OX_ShapeCirc : public OX_Shape {
public:
    enum : int32_t { kRing = 0, kCapsule = 1 };

    // Slots 0..8 take the view manager's colours "defaultCirc1".."defaultCirc9"
    // (only 0..3 are used).
    OX_ShapeCirc(OX_ViewMan* viewMan, int32_t scriptIndex);

    const char* getTypeName() override { return "circ"; }
    int32_t colourCount() override { return 4; }
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    // Shape Option 0: "Start", "Mid", "End", "Pip"; 1: "Outer", "Inner",
    // "none", "none"; else "Colour <n>". Slots from 4 on leave the buffer.
    void colourName(int32_t index, char* buffer, int32_t size) override;
    // Also "angles" and "radius" by id 0..3.
    void setProperty(const char* name, int32_t id, const char* value) override;
    // The descriptor lines, colours, then the eight "angles"/"radius" lines.
    void writeGraphic(FILE* file) override;
    void drawShape(OX_Context* context, const OX_Rect& bounds, OX_Colour* colour0, OX_Colour* colour1, float value,
                   float extra, float alpha) override;
    // A segment that starts at a fixed angle (both rotations equal) grows
    // with the value: the span is the band between the ends it reaches at
    // `from` and at `to`, in the radii and colour of `to`.
    bool drawSpan(OX_Context* context, OX_Rect rect, float from, float to) override;

    // Fills a band of `thickness` on the circle of `radius` from angle
    // `start` to `end`, with round caps.
    void fillCapsuleArc(OX_Context* context, vec2 centre, float start, float end, float radius, float thickness);

    float rotateMin = -135.0f;
    float angleMin = 1.0f;
    float innerMin = 0.4f;
    float outerMin = 0.4f;
    float rotateMax = -135.0f;
    float angleMax = 270.0f;
    float innerMax = 0.45f;
    float outerMax = 0.45f;
    float optionSize = 50.0f;
    int32_t shapeOption = kRing;
    float centreX = 0.5f;
    float centreY = 0.5f;

private:
    void drawCapsuleStyle(OX_Context* context, const OX_Rect& bounds, float value);
    // The ring's colour at a value, with `alpha` over the colours' own.
    void setRingColour(OX_Context* context, float value, float alpha);

    std::vector<BezierSegment> capsule;
};

class OX_ShapeTickRing : public OX_Shape {
public:
    static constexpr int32_t kMaxTickPoints = 50;

    OX_ShapeTickRing(OX_ViewMan* viewMan, int32_t scriptIndex);

    const char* getTypeName() override { return "tick ring"; }
    int32_t colourCount() override { return 1; }
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    // Tick and subdivision counts are kept within their ranges.
    void setProperty(const char* name, int32_t id, const char* value) override;
    void drawShape(OX_Context* context, const OX_Rect& bounds, OX_Colour* colour0, OX_Colour* colour1, float value,
                   float extra, float alpha) override;

    // One tick at `angle` from radius b out to radius a: kind 0 a bar of
    // `width` (4 points), kind 1 a dot of radius a around the point at
    // radius b (5..30 points), any other kind nothing. Returns the count.
    static int32_t buildTick(vec2* points, int32_t kind, vec2 centre, float angle, float a, float b, float width);

    float minAngle = -150.0f;
    float maxAngle = 150.0f;
    float numTicks = 5.0f;
    float numDivs = 0.0f;
    float innerRadius = 50.0f;
    float outerRadius = 70.0f;
    float tickWidth = 2.0f;
    float divWidth = 1.0f;
    float divLen = 0.0f;
    float shape = 0.0f;
};

class OX_ShapeRotateTri : public OX_Shape {
public:
    OX_ShapeRotateTri(OX_ViewMan* viewMan, int32_t scriptIndex);

    const char* getTypeName() override { return "rotate tri"; }
    int32_t colourCount() override { return 1; }
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    // The three points: back corner, tip, back corner (room for 3 needed).
    int32_t getOutline(vec2* points, const OX_Rect& bounds, int32_t maxPoints, float value, float extra) override;
    void drawShape(OX_Context* context, const OX_Rect& bounds, OX_Colour* colour0, OX_Colour* colour1, float value,
                   float extra, float alpha) override;

    float minAngle = -150.0f;
    float maxAngle = 150.0f;
    float innerRadius = 50.0f;
    float outerRadius = 70.0f;
    float arrowAngle = 60.0f;
};
