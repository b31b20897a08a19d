#pragma once
// OX_View_ShapeView ("ShapeEditView"): the shape lab of the skin edit mode.
// It shows one vector shape of the view manager's graphic list three times
// (at value 0, at the current value and preview size, at value 1) above a
// strip of parameter cells and a strip of colour-slot cells. The designer
// picks, steps through and creates shapes from its menu, edits parameters by
// dragging or wheeling over their cells (one step per pixel) and assigns
// colours to slots from the slot menus or through the pane's colour views.
// It is also the bench of the software renderer: it can draw through its own
// surface or straight into the window context, choose the path tolerance,
// double its pane and measure one render.
//
// The lab never owns a shape. It keeps the selected shape and the background
// square by instance id and looks them up on every use, so a graphic deleted
// by other code simply stops being shown.
//
// Threads: GUI thread only (the shapes' parameter cache is unsynchronised).
#include <cstdint>

#include "OX_View/OX_ViewControl.h"

class OX_Shape;
class OX_Graphic;
class OX_Context;
struct OX_PropertyDescriptor;

class OX_View_ShapeView : public OX_ViewControl {
public:
    static const char kTypeName[];
    enum : int32_t {
        kMsgAddColourItems = 58,
        kMsgAddShapeItem = 59,
        kMsgBindColourView = 108,
    };
    // Menu item kinds (low 16 bits of an item id).
    enum : int32_t { kKindCommand = 5, kKindSelectShape = 17, kKindSlotColour = 18 };
    // Commands of kind 5.
    enum : int32_t {
        kCmdPreferNative = 100,
        kCmdSupersize = 101,
        kCmdBenchmark = 102,
        kCmdToleranceFirst = 110,
        kCmdBackground = 200,
    };
    static constexpr int32_t kColourViews = 16;
    static constexpr int32_t kToleranceCount = 5;

    // Nanoseconds of a monotonic clock.
    using Clock = uint64_t (*)();

    // What the last benchmarked draw measured.
    struct Statistics {
        uint32_t micros = 0;
        int32_t points = 0;
        int32_t removed = 0;
        float tolerance = 0;
        int32_t covered = 0;
        int32_t raster = 0;
    };

    OX_View_ShapeView(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~OX_View_ShapeView() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    const char* getTypeName() override { return kTypeName; }
    void listenerValueChanged(int32_t slot, const void* value) override;
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    void mouseWheel(int32_t amount, uint32_t modifiers) override;
    bool wantsMouseMoved() override { return true; }
    void mouseMoved(const vec2* previous, const vec2* current) override;
    void mouseExited() override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    void boundsChanged() override;
    void applyColourChange(OX_Colour* colour, int32_t slot) override;
    bool performEditMenu(const vec2* point, bool standalone) override;

    // Tells the pane's colour views ("*i*Col_Co1".."*i*Col_Co16") which
    // colours the selected shape uses (message 108).
    virtual void updateColourViews();

    void selectShape(OX_Shape* shape);
    void selectNextShape();
    void selectPreviousShape();
    // Kinds 1..10 of the "Create new" menu; another kind does nothing.
    void createShape(int32_t kind);
    void showShapeLabMenu(const vec2& point);
    void runColourMenu(const vec2& point, int32_t slot);

    // The value text of a descriptor (float "%f", integer "%d", text, "Yes"
    // or "No"), at most size - 1 characters; another type leaves the buffer.
    static void descriptorValueText(const OX_PropertyDescriptor& descriptor, char* buffer, int32_t size);
    // The cell of a strip of n cells under the point, or -1.
    static int32_t cellIndex(const OX_Rect& strip, int32_t n, vec2 point);
    static float toleranceFor(int32_t index);

    // The selected shape, looked up by id (null when none or deleted).
    OX_Shape* getShape() const;
    OX_Graphic* getBackground() const;
    const OX_Rect& getLeftPreview() const { return leftPreview; }
    const OX_Rect& getCentrePreview() const { return centrePreview; }
    const OX_Rect& getRightPreview() const { return rightPreview; }
    const OX_Rect& getParameterStrip() const { return parameterStrip; }
    const OX_Rect& getColourStrip() const { return colourStrip; }
    // The rectangle of the last centre render.
    const OX_Rect& getCentreRect() const { return centreRect; }
    int32_t getHoverColour() const { return hoverColour; }
    int32_t getActiveParameter() const { return activeParameter; }
    int32_t getToleranceIndex() const { return toleranceIndex; }
    bool isPreferNativeDrawing() const { return preferNativeDrawing; }
    bool isSupersize() const { return supersize; }
    bool isBenchmark() const { return benchmark; }
    OX_Context* getOffscreen() const { return offscreen; }
    const Statistics& getStatistics() const { return statistics; }
    int32_t getDrawCount() const { return drawCount; }
    void setClock(Clock value) { clock = value ? value : &monotonicNanos; }
    static uint64_t monotonicNanos();

private:
    OX_Graphic* graphicById(int32_t id) const;
    // The shapes the lab steps through, sorted by name.
    int32_t collectShapes(OX_Shape** out, int32_t capacity, bool descending) const;
    void stepShape(bool next);
    void takeShape(OX_Shape* shape);
    void setPreviewSize(int32_t listener, float v);
    void drawStatistics(OX_Context* dc, OX_Shape* shape, int32_t points0, int32_t removed0, uint64_t start);
    void drawStrips(OX_Context* context, OX_Shape* shape);

    int32_t shapeId = -1;
    int32_t backgroundId = -1;
    OX_Rect leftPreview{};
    OX_Rect centrePreview{};
    OX_Rect rightPreview{};
    OX_Rect parameterStrip{};
    OX_Rect colourStrip{};
    OX_Rect centreRect{};
    float value = 0;
    float previewWidth = 0;
    float previewHeight = 0;
    int32_t hoverColour = -1;
    int32_t parameterCount = 0;
    int32_t activeParameter = -1;
    vec2 lastPoint{0, 0};
    OX_Context* offscreen = nullptr;
    bool preferNativeDrawing = false;
    bool supersize = false;
    bool benchmark = false;
    int32_t toleranceIndex = 2;
    Statistics statistics;
    int32_t drawCount = 0;
    Clock clock = &monotonicNanos;
};
