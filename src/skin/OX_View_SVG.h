#pragma once
// OX_View_SVG: a vector graphic read from SVG text. Each parsed shape joins
// a named layer (shapes of one group styled alike share a layer) with a fill
// and a stroke colour, a stroke width and cubic Bezier paths. Drawing fits
// the picture into the bounds (aspect kept or not, with borders and shifts)
// and fills and strokes every layer's outline. A layer whose name contains
// "morph" holds key frames of one shape; the drawing value selects and
// mixes two of them. The image adjustments act on the layer colours.
//
// Colour slots: slot 2k replaces the stroke of layer k, slot 2k + 1 its
// fill. Placement parameters: "borderX", "borderY", "shiftX", "shiftY",
// "flexRatio".
//
// Threads: GUI thread.
#include <cstdint>
#include <string>
#include <vector>

#include "OrvexFrame/files/OX_Geometry.h"
#include "OX_View/graphics/OX_Shape.h"
#include "skin/OX_SvgDocument.h"

class OX_View_SVG : public OX_Shape {
public:
    struct Path {
        std::vector<vec2> points;  // a start point, then three per cubic segment, image pixels
        bool closed = false;
        bool positiveSum = false;  // the orientation sum of the anchors is above 0
    };
    struct Layer {
        std::string name;  // at most 63 characters
        OX_Colour* fill = nullptr;          // owned: as adjusted for drawing
        OX_Colour* stroke = nullptr;        // owned
        OX_Colour* fillParsed = nullptr;    // owned: as parsed
        OX_Colour* strokeParsed = nullptr;  // owned
        float strokeWidth = 1.0f;
        float opacity = 1.0f;
        bool hasFill = false;
        bool hasStroke = false;
        bool evenOdd = false;
        bool morph = false;
        int32_t morphPointCount = 0;
        std::vector<Path> paths;
    };
    enum Placement : int32_t { kBorderX = 0, kBorderY, kShiftX, kShiftY, kFlexRatio, kPlacementCount };

    // Reads the file; named after the path's last component.
    OX_View_SVG(OX_ViewMan* viewMan, int32_t index, const std::string& path);
    // Reads the text; named "tmp", without view manager.
    explicit OX_View_SVG(const std::string& svgText);
    ~OX_View_SVG() override;

    // Replaces the picture; parameters, colour overrides and the layer to
    // draw alone stay.
    void reloadFromText(const std::string& svgText);

    const char* getTypeName() override { return "scalable vector graphic"; }
    bool purgeCached(bool withSiblings) override;
    // The shape's lines, then all five placement lines.
    void writeGraphic(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    void drawShape(OX_Context* context, const OX_Rect& bounds, OX_Colour* colour0, OX_Colour* colour1, float value,
                   float extra, float alpha) override;
    int32_t colourCount() override;
    bool hasOwnColour(int32_t index) override;
    // "<layer> stroke" or "<layer> fill", with a trailing "*" when the layer
    // has that paint of its own.
    void colourName(int32_t index, char* buffer, int32_t size) override;
    int32_t parameterCount() override;
    const char* parameterName(int32_t index) override;
    // Steps of 0.01 within 0..1, shown in status record 1.
    void editParameter(int32_t index, float delta) override;

    // Recomputes the drawing colours from the parsed ones and the effective
    // image adjustments.
    virtual void refreshColours();
    // Draws only that layer; a negative index draws all.
    virtual void setDrawOnePath(int32_t index);

    const std::vector<Layer>& getLayers() const { return layers; }
    float getParameter(int32_t index) const;
    float getImageWidth() const { return imageWidth; }
    float getImageHeight() const { return imageHeight; }

private:
    void loadFile(const std::string& path);
    // `source` names the file in the reader's log line (null: text).
    void buildFromText(const std::string& text, const char* source = nullptr);
    void buildLayers(const OX_Svg::Image& image);
    void clearLayers();
    void checkMorphLayers();
    void addParameters();

    std::vector<std::string> parameterNames;
    std::vector<float> parameterValues;
    std::vector<Layer> layers;
    float imageWidth = 0.0f;
    float imageHeight = 0.0f;
    OX_Svg::DrawCost drawCost;  // of the picture at its own size
    bool tooLargeLogged = false;
    bool coloursDirty = true;
    bool adjustmentsWereActive = false;
    float appliedAlpha = 1.0f;
    int32_t drawOnePath = -1;
};
