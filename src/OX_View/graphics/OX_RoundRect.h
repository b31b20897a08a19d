#pragma once
// The rectangle shapes: OX_RoundRect ("rounded rect", a filled rectangle with
// an outline and rounded corners), OX_ColourSwatch (a square colour sample
// over a checkerboard for the colour editor) and OX_CaptionRect ("captioned
// rect", a rounded rectangle with its own caption band and an outline in one
// or two colours); and roundRectPolygon, the rounded outline they and the
// pane frame share.
//
// Border and radius are stored normalised: border pixels = border x 25,
// radius pixels = radius x 100. They serve their parameters through their own
// operations (not property descriptors) and always write their lines.
//
// Threads: GUI thread.
#include <cstdint>

#include "OX_View/graphics/OX_Shape.h"

// Writes the outline of `bounds` with corner radius `radius` into `points`
// (room for 252 points): the 4 corners when radius is below 2, else 4m
// points, m = whole radius limited to 2..63, clockwise on a y-down screen.
// Returns the point count.
int32_t roundRectPolygon(vec2* points, const OX_Rect& bounds, float radius);

class OX_RoundRect : public OX_Shape {
public:
    static constexpr int32_t kMaxPolygonPoints = 252;

    OX_RoundRect(OX_ViewMan* viewMan, int32_t scriptIndex);

    const char* getTypeName() override { return "rounded rect"; }
    int32_t colourCount() override { return 2; }
    int32_t parameterCount() override { return 2; }
    const char* parameterName(int32_t index) override;
    // Border and radius by delta x 0.01, kept within 0..1; the status
    // display's record 1 shows the result and the shape's users redraw.
    void editParameter(int32_t index, float delta) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    void writeGraphic(FILE* file) override;
    void drawShape(OX_Context* context, const OX_Rect& bounds, OX_Colour* colour0, OX_Colour* colour1, float value,
                   float extra, float alpha) override;

    float border = 0.1f;
    float radius = 0.1f;
};

class OX_ColourSwatch : public OX_RoundRect {
public:
    // A swatch of the colour editor has no view manager; one read from a
    // script gets the reader's, so its colour lines find their colours.
    explicit OX_ColourSwatch(OX_ViewMan* viewMan = nullptr);

    const char* getTypeName() override { return "colour swatch"; }
    // Border and radius from pixel sizes.
    void setPixelSizes(float borderPixels, float radiusPixels);
    // The swatch square (size percent of the smaller side, top percent of
    // the height down) with a two-by-two checkerboard under slot 0's colour
    // and slot 1 as its outline; the colour arguments, value and alpha are
    // not used.
    void drawShape(OX_Context* context, const OX_Rect& bounds, OX_Colour* colour0, OX_Colour* colour1, float value,
                   float extra, float alpha) override;

    float size = 70.0f;
    float top = 5.0f;
};

class OX_CaptionRect : public OX_Shape {
public:
    OX_CaptionRect(OX_ViewMan* viewMan, int32_t scriptIndex);

    const char* getTypeName() override { return "captioned rect"; }
    int32_t colourCount() override { return 4; }
    int32_t parameterCount() override { return 3; }
    const char* parameterName(int32_t index) override;
    // As the rounded rectangle's; the caption moves by whole pixels within
    // 5..100.
    void editParameter(int32_t index, float delta) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    void writeGraphic(FILE* file) override;
    // Slot 0 the body, slot 1 the caption band, slot 2 the outline (its
    // upper-left half when slot 3 holds the lower-right half's colour). Value,
    // extra and alpha are not used.
    void drawShape(OX_Context* context, const OX_Rect& bounds, OX_Colour* colour0, OX_Colour* colour1, float value,
                   float extra, float alpha) override;

    float border = 0.1f;
    float radius = 0.1f;
    float caption = 12.0f;
};
