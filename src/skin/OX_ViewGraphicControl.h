#pragma once
// OX_ViewGraphicControl ("GraphicControl"): the skin editor's workbench for
// graphic stacks. It shows one stack at its own size over a background,
// creates stacks, folders, images and filter stages from its context menu,
// moves and resizes the selected elements with the mouse (Alt resizes about
// the centre, Alt+Shift uniformly) and edits properties in two strips of
// cells: the selection's bounds and the stack value along the top, the
// selected element's descriptors along the bottom. A node view attached as
// its client shows the edited stack's tree.
//
// The edited stack and the client node view belong to others: the control
// keeps their instance ids and looks them up on use.
//
// Threads: the thread that drives the view manager; nothing is locked.
#include <cstdint>

#include "OX_View/OX_GuiObject.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewNode.h"

class OX_View_StackGraphic;
class OX_View_StackElement;
class OX_View_NodeView;

class OX_ViewGraphicControl : public OX_ViewControl, public iView_StackController {
public:
    static const char kTypeName[];
    enum DragMode : int32_t { kDragElement = 0, kDragMove = 1, kDragResize = 2, kDragUniform = 3, kDragControl = 4 };
    enum : int32_t {
        kCmdNewStack = 500,
        kCmdNewFolder = 501,
        kCmdChooseStack = 502,
        kCmdAddStage = 503,
        kKindCommand = 5,
        kKindGraphic = 4,
        kKindNodeView = 16,
    };
    static constexpr int32_t kStripHeight = 40;
    static constexpr int32_t kControlCells = 5;
    static constexpr int32_t kSmallestSide = 10;
    // Microseconds of a monotonic clock.
    using Clock = uint64_t (*)();

    OX_ViewGraphicControl(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~OX_ViewGraphicControl() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    const char* getTypeName() override { return kTypeName; }
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2*) override {}
    void mouseWheel(int32_t amount, uint32_t modifiers) override;
    void draw(OX_Context* context) override;
    void boundsChanged() override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    bool performEditMenu(const vec2* point, bool standalone) override;
    void writeControl(FILE* file) override;
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;

    // Recomputes the selection bounds and the five control descriptors.
    virtual void refreshControlProperties();
    virtual void drawControlStrip(OX_Context* context);
    virtual void drawElementStrip(OX_Context* context);
    // The stack or one of its elements changed: the element table is
    // refilled before its next use and the control redraws.
    void StackHasChanged() override;

    // Builds and shows the context menu (tag 0); answers the popup's result.
    bool showContextMenu(const vec2& point);

    OX_View_StackGraphic* getStack() const;
    void setStack(OX_View_StackGraphic* stack);
    OX_View_NodeView* getClientNodeView() const;
    int32_t getBlendMode() const { return blendMode; }
    using OX_ViewControl::getValue;
    float getValue() const { return value; }
    int32_t getDragMode() const { return dragMode; }
    const OX_Rect& getSelectionBounds() const { return selectionBounds; }
    int32_t getElementDescriptorCount();
    const OX_PropertyDescriptor& getControlDescriptor(int32_t i) const { return controlDescriptors[i]; }
    void setClock(Clock value) { clock = value ? value : &monotonicMicros; }
    static uint64_t monotonicMicros();
    // The value text of a strip cell: float "%f", enumeration its name (or
    // "%d"), text, "On"/"Off", else "n/a".
    static void cellValueText(const OX_PropertyDescriptor& d, char* buffer, int32_t size);
    // Cell i of n across the control's width whose strip starts at `top`, or -1.
    int32_t stripCell(vec2 point, int32_t n, float top) const;

private:
    OX_View_StackElement* selectedElement() const;
    // Refills the element table when the stack changed or the selection did.
    void refreshElementDescriptors();
    void resizeSelection(float dw, float dh, bool centred);
    void moveSelection(float dx, float dy);
    void insertElement(OX_View_StackElement* element);
    OX_Rect localRect() const;

    int32_t stackId = -1;
    int32_t clientNodeViewId = -1;
    vec2 lastPoint{0, 0};
    int32_t dragMode = kDragMove;
    int32_t blendMode = 1;
    OX_Context* surface = nullptr;
    int32_t elementPropertyIndex = -1;
    OX_PropertyDescriptor elementDescriptors[iView_PropertyInterface::kMaxDescriptors] = {};
    int32_t elementCount = 0;
    const OX_View_StackElement* elementsFilledFor = nullptr;
    bool elementsStale = true;
    int32_t controlPropertyIndex = -1;
    OX_PropertyDescriptor controlDescriptors[kControlCells] = {};
    OX_Rect selectionBounds{0, 0, 0, 0};
    float value = 0;
    Clock clock = &monotonicMicros;
};
