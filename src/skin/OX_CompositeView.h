#pragma once
// OX_CompositeView ("CompositeView"): a skin-editing inspector that shows one
// skin graphic at a time, large, over a grey background. The author steps
// through the graphics, zooms (in quarter octaves) and pans, reads the colour
// under the pointer as hexadecimal text (and copies it), shows one layer of
// an SVG graphic alone, and adjusts the graphic's six image adjustments
// through linked sliders. The graphic is drawn into a surface of its own
// (size times the interface scale) that the sampling reads, so samples are
// the graphic as drawn over transparency, never the background.
//
// The shown graphic belongs to the view manager: the view keeps its instance
// id and looks it up on use.
//
// Threads: GUI thread. The copied adjustments are process-wide and used only
// there.
#include <cstdint>
#include <string>

#include "OX_View/OX_ViewControl.h"

class OX_Graphic;

class OX_CompositeView : public OX_ViewControl {
public:
    static const char kTypeName[];
    static constexpr int32_t kListenerCount = 10;
    static constexpr float kMaxZoomSteps = 10.0f;
    enum : int32_t {
        kCmdSampleHex = 0,
        kCmdCopyAdjustments = 2,
        kCmdPasteAdjustments = 3,
        kCmdResetAdjustments = 4,
        kCmdEditGraphic = 6,
        kCmdSampleSizeBase = 1000,
    };

    OX_CompositeView(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~OX_CompositeView() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    const char* getTypeName() override { return kTypeName; }
    void listenerValueChanged(int32_t slot, const void* value) override;
    bool acceptsDoubleClick(const vec2*, uint32_t) override { return true; }
    void doubleClick(const vec2* point, uint32_t modifiers) override;
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2*) override {}
    void mouseWheel(int32_t amount, uint32_t modifiers) override;
    bool wantsMouseMoved() override { return true; }
    void mouseMoved(const vec2* previous, const vec2* current) override;
    void mouseExited() override { sampleText.clear(); }
    bool handleKeyEvent(int32_t key, uint32_t modifiers) override;
    void timer() override {}
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    void boundsChanged() override;

    void nextGraphic();
    void previousGraphic();
    // Shows the graphic (null: none) from its default zoom and pan.
    void showGraphic(OX_Graphic* graphic);
    // Gives the linked adjustment controls their ranges and the shown
    // graphic's effective adjustments.
    void synchroniseAdjustmentControls();
    // Reads the offscreen pixels in a disc around the point into sampleText.
    void sampleColour(vec2 point);

    using OX_ViewControl::getGraphic;
    OX_Graphic* getGraphic() const;
    float getZoomSteps() const { return zoomSteps; }
    float getZoom() const { return zoom; }
    vec2 getPan() const { return vec2{panX, panY}; }
    const std::string& getSampleText() const { return sampleText; }
    int32_t getSampleSize() const { return sampleSize; }
    int32_t getLastSampleCount() const { return lastSampleCount; }
    int32_t getDrawOnePath() const { return drawOnePath; }
    OX_Context* getOffscreen() const { return offscreen; }
    static bool haveCopiedAdjustments();
    static float getCopiedAdjustment(int32_t type);

private:
    void stepGraphic(bool next);
    bool showContextMenu(const vec2& point);

    OX_Context* offscreen = nullptr;
    int32_t graphicId = -1;
    float value = 0;
    float background = 0;
    float zoomSteps = 0;
    float panX = 0, panY = 0;
    float zoom = 1;
    vec2 lastPoint{0, 0};
    std::string sampleText;
    int32_t sampleSize = 1;
    int32_t drawOnePath = -1;
    int32_t lastSampleCount = 0;
    bool synchronising = false;
};
