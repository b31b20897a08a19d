#pragma once
// Layout containers: controls that place their children instead of keeping
// the absolute positions written in the GUI script. This header holds what
// the containers share: the interface of everything that lays out its
// children (ILayouter), the resize policy that tells a stack how to size a
// control (ResizePolicy/ResizeSetable), the container base (Base), the spacer
// control and the column distribution of the preset browser. The line flow
// and the stack are in OX_LayoutLineFlow.h and OX_LayoutStack.h.
//
// When layout runs: a container lays itself out when it is drawn and either
// needs layout (it was invalidated) or is in edit mode, where controls move
// under the author's hands. Children are laid out before their parent, so a
// nested container knows its size when its parent places it. A child's own
// change of size does not reach its container: code that resizes children
// invalidates the container (invalidateLayoutTree).
//
// Threads: GUI thread only.
#include <cstdint>
#include <utility>
#include <vector>

#include "OX_View/OX_ViewControl.h"

namespace OX_Layout {

// Anything that arranges its children: containers, and headers that open
// and close.
class ILayouter {
public:
    // Lays out the subtree; true when it ran.
    virtual bool layout(OX_Context* context, const OX_Rect& clip) = 0;
    // The object itself was moved: bring the children to their places in the
    // new bounds.
    virtual void reposition() = 0;

protected:
    ~ILayouter() = default;
};

// How a stack sizes a control: 0 "Fixed" or 1 "Flexible" per direction, and
// the share of the free room among flexible siblings.
class ResizePolicy {
public:
    virtual int32_t getResizeTypeH() = 0;
    virtual int32_t getResizeTypeV() = 0;
    virtual float getWeightH() = 0;
    virtual float getWeightV() = 0;

protected:
    ~ResizePolicy() = default;
};

class ResizeSetable : public ResizePolicy {
public:
    static constexpr int32_t kFixed = 0;
    static constexpr int32_t kFlexible = 1;
    static constexpr int32_t kNumResizeProperties = 4;

    int32_t getResizeTypeH() override { return resizeTypeH; }
    int32_t getResizeTypeV() override { return resizeTypeV; }
    float getWeightH() override { return weightH; }
    float getWeightV() override { return weightV; }
    // Values outside the property ranges are used as they are.
    virtual void setResizeTypeH(int32_t type) { resizeTypeH = type; }
    virtual void setResizeTypeV(int32_t type) { resizeTypeV = type; }
    virtual void setWeightH(float weight) { weightH = weight; }
    virtual void setWeightV(float weight) { weightV = weight; }

    // The four resize descriptors ("Resize Type H", "Resize Type V",
    // "Weight H", "Weight V") pointing into this policy; returns 4.
    int32_t getResizeProperties(OX_PropertyDescriptor* out);
    // Copies the class's own descriptors to out[start..], appends the four
    // and returns start + ownCount + 4.
    int32_t appendResizeProperties(OX_PropertyDescriptor* out, int32_t start, const OX_PropertyDescriptor* own,
                                   int32_t ownCount);

protected:
    ~ResizeSetable() = default;

    int32_t resizeTypeH = kFixed;
    int32_t resizeTypeV = kFixed;
    float weightH = 100.0f;
    float weightV = 100.0f;
};

// The resize policy a control carries, null when none.
ResizePolicy* resizePolicyOf(OX_ViewControl* control);

// The container base. Abstract: the line flow and the stack give arrange().
class Base : public OX_ViewControl, public ILayouter {
public:
    ~Base() override;

    // A new child means new places: the container lays out again.
    void addChild(OX_Tree* node) override;
    // The edit menu's "create control" on a container invalidates it first.
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    // Lays the container out when needed, then draws it as any control.
    void drawTree(OX_Context* context, const OX_Rect& dirty, bool drawSelf, bool drawOverlay,
                  bool withSiblings) override;
    // False while the container is switched out of layout (layoutVisible).
    bool isShown(bool respectHidden) override;
    // Moving, resizing or deleting in edit mode invalidates first.
    void pushEditUndo(const char* name, int32_t kind, bool withChildren, bool withSiblings) override;

    // Lays out the children that lay out themselves, then arranges this
    // container; clears needsLayout. Returns true.
    bool layout(OX_Context* context, const OX_Rect& clip) override;
    virtual void arrange(OX_Context* context, const OX_Rect& clip) = 0;
    // The direct children that are controls, in order.
    virtual std::vector<OX_ViewControl*> collectChildren();

    // Marks this container and the containers nested directly in it (not
    // those inside plain controls).
    void invalidateLayoutTree();
    // Direct children that are controls and shown (hidden flag respected).
    int32_t countVisibleChildren();

    bool isLayoutVisible() const { return layoutVisible; }
    void setLayoutVisible(bool visible) { layoutVisible = visible; }
    bool getNeedsLayout() const { return needsLayout; }
    bool getSizeToContent() const { return sizeToContent; }
    void setSizeToContent(bool on) { sizeToContent = on; }

protected:
    Base(OX_ViewMan* viewMan, const OX_Rect& bounds);
    // Outside edit mode the container is transparent to the mouse; its
    // children are hit as usual.
    OX_ViewControl* hitSelf(const vec2* point, bool relative, OX_ViewControl* best) override;
    // Slot 0 "Background" graphic scaled into the bounds, slot 0
    // "Background" colour filled, slot 1 "Border" colour stroked 2 wide.
    void drawBackgroundAndBorder(OX_Context* context);

    bool layoutVisible = true;
    bool needsLayout = true;
    bool sizeToContent = false;
};

// The next sibling that is a control (null at the end or at a node that is
// not a control); the child walks of the containers use it.
OX_ViewControl* nextControlOf(OX_Tree* node);
OX_ViewControl* firstControlOf(OX_ViewControl* parent);

// A control that takes room in a stack or a line flow and may draw a
// background and one straight line (a divider).
class Spacer : public OX_ViewControl, public ResizeSetable {
public:
    static const char kTypeName[];
    enum : int32_t { kAlignMin = 0, kAlignCenter = 1, kAlignMax = 2 };

    Spacer(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~Spacer() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    void draw(OX_Context* context) override;

    float getLineSize() const { return lineSize; }
    void setLineSize(float size) { lineSize = size; }
    int32_t getLineAlign() const { return lineAlign; }
    void setLineAlign(int32_t align) { lineAlign = align; }

protected:
    OX_ViewControl* hitSelf(const vec2* point, bool relative, OX_ViewControl* best) override;

private:
    float lineSize = 1.0f;
    int32_t lineAlign = kAlignCenter;
};

// Column distribution of the preset browser: spans in grid units share the
// rectangle's width; a span of 0 switches its container out of layout.
struct ColumnSettings {
    float spacing = 0;
    float marginH = 0;
    float marginV = 0;
};
void distributeColumns(const ColumnSettings& settings, const std::vector<std::pair<int32_t, Base*>>& columns,
                       const OX_Rect& rect);

// The value names shared by the containers' alignment properties.
extern const OX_String32 kAlignNames[4];
extern const OX_String32 kResizeTypeNames[3];
// The slots of the line flow and the stack: colours "Background" and
// "Border", graphic "Background".
extern const OX_String32 kContainerColours[2];
extern const OX_String32 kContainerGraphics[1];

}  // namespace OX_Layout
