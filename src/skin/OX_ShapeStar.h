#pragma once
// OX_ShapeStar ("star shape"): a regular polygon with rounded corners whose
// edges can bow inwards into a star, turning between two angles with the
// value (angles from three o'clock, clockwise on the screen); filled with
// slot 0 and outlined with slot 1. Its parameters are its own operations and
// always-written lines.
//
// OX_CellShape ("Cell Shape"): a 256 x 256 grid of grey cells that evolves
// like a cellular texture: each cell compares a weighted sum over a disc and
// a ring of neighbours with the mean and steps up or down. Drawing is its
// clock: one step every sixth draw. Each cell shape keeps its own noise
// generator and step countdown, so one shape's texture does not depend on
// what others drew before it.
//
// Threads: GUI thread.
#include <cstdint>
#include <vector>

#include "OX_View/graphics/OX_Shape.h"

class OX_ShapeStar : public OX_Shape {
public:
    static constexpr int32_t kMinEdges = 3;
    static constexpr int32_t kMaxEdges = 23;
    // Corners have at most 10 points and bowed edges as many again.
    static constexpr int32_t kMaxStarPoints = kMaxEdges * 2 * 10;

    OX_ShapeStar(OX_ViewMan* viewMan, int32_t scriptIndex);

    const char* getTypeName() override { return "star shape"; }
    int32_t colourCount() override { return 2; }
    int32_t parameterCount() override { return 6; }
    // "minAngle", "maxAngle", "numEdges", "cornerRadius", "edgeBow",
    // "outline"; else "huh?".
    const char* parameterName(int32_t index) override;
    // Moves a parameter by `delta` within its range; record 1 of the status
    // display shows it and the shape's users redraw.
    void editParameter(int32_t index, float delta) override;
    // The six script names (the outline's is "outlineWidth"); numEdges is
    // kept within 3..23.
    void setProperty(const char* name, int32_t id, const char* value) override;
    void writeGraphic(FILE* file) override;
    // The star, or its plain polygon when the star has too many points;
    // nothing when numEdges exceeds maxPoints.
    int32_t getOutline(vec2* points, const OX_Rect& bounds, int32_t maxPoints, float value, float extra) override;
    void drawShape(OX_Context* context, const OX_Rect& bounds, OX_Colour* colour0, OX_Colour* colour1, float value,
                   float extra, float alpha) override;

    // The star polygon of `edges` corners (3..23) around (cx, cy): corner
    // radius `cornerRadius`, bow `bow` (1: straight edges), rotation in
    // radians. `points` has room for kMaxStarPoints. Returns the count.
    static int32_t buildStar(vec2* points, int32_t edges, float cx, float cy, float radius, float cornerRadius,
                             float bow, float rotation);

    float minAngle = 0.0f;
    float maxAngle = 0.0f;
    float numEdges = 5.0f;
    float cornerRadius = 0.0f;
    float edgeBow = 0.0f;
    float outlineWidth = 0.0f;

private:
    // numEdges as a whole number within 3..23.
    int32_t edgeCount() const;
    // Builds the star for the bounds and value; returns the count.
    int32_t buildFor(vec2* points, const OX_Rect& bounds, float value) const;
};

class OX_CellShape : public OX_Shape {
public:
    static constexpr int32_t kSide = 256;

    OX_CellShape(OX_ViewMan* viewMan, int32_t scriptIndex);

    const char* getTypeName() override { return "Cell Shape"; }
    int32_t colourCount() override { return 1; }
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    // The radii are kept within 1..50.
    void setProperty(const char* name, int32_t id, const char* value) override;
    // Steps the texture every sixth call and paints the grid in grey; the
    // colours, value and alpha are not used.
    void drawShape(OX_Context* context, const OX_Rect& bounds, OX_Colour* colour0, OX_Colour* colour1, float value,
                   float extra, float alpha) override;

    // One generation of the texture.
    void step();
    float cell(int32_t row, int32_t column) const { return grid[static_cast<size_t>(row * kSide + column)]; }
    void setCell(int32_t row, int32_t column, float v) { grid[static_cast<size_t>(row * kSide + column)] = v; }

    float radius1 = 10.0f;
    float radius2 = 20.0f;
    float weight1 = 1.0f;
    float weight2 = 1.0f;
    float offset = 0.0f;
    float resetValue = 0.0f;
    float restart = 1.0f;

private:
    float nextNoise();
    void randomise();

    std::vector<float> grid;
    std::vector<float> previous;
    std::vector<double> totals;
    uint32_t noiseA = 0;
    uint32_t noiseB = 0;
    int32_t countdown = 0;
};
