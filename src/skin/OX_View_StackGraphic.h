#pragma once
// Graphic stacks: a graphic whose picture is composed at draw time from a tree
// of layers. Folders own an off-screen surface and composite their children
// into it; images draw another graphic with an opacity and a blend mode. An
// image may show a filter stage (OX_View_StackBlur, OX_View_StackHSV) that
// works on whatever the layers below it painted into the same folder.
//
// Sibling order is layer order: a folder's first child is its top layer. A
// chain paints from its last element to its first, so the first ends on top.
// Every folder covers the whole stack and sits at its origin (prepare).
//
// The GUI script carries the tree as GR_PROPERTY lines whose id numbers the
// elements in pre-order (1 is the root): a creation line ("Folder"/"Image"),
// "Parent" (by name), "Bounds", then the element's descriptor lines.
//
// Ownership: the stack owns its root; an element owns its first child and its
// next sibling. Images do not own their graphics (the view manager does).
// Threads: the thread that drives the view manager; nothing is locked.
// Painting allocates nothing once the folders are prepared.
#include <cstdint>
#include <cstdio>

#include "OX_View/OX_GuiObject.h"
#include "OX_View/OX_ViewNode.h"
#include "OX_View/graphics/OX_Graphic.h"

class OX_Context;

class OX_View_StackElement : public OX_ViewNode {
public:
    static constexpr int32_t kNameBytes = 32;

    ~OX_View_StackElement() override;

    const char* getName() override { return name; }
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;

    bool isSelected() override { return selected; }
    // Selecting deselects every ancestor and descendant first.
    void setSelected(bool selected) override;
    // Deselects this element, its following siblings and all their subtrees.
    void deselectTree() override;
    bool isHidden() override { return hidden; }
    void setHidden(bool value) override;
    OX_Rect* getBounds() override { return &bounds; }
    void notifyChanged() override;
    // At most 31 characters.
    void setName(const char* text) override;
    void moveBy(float dx, float dy) override;
    // Width and height stay at least 1.
    void resizeBy(float dw, float dh) override;
    // The following siblings from the last to the first, then this one.
    void paint(OX_Context* target, float value) override;
    void setController(iView_StackController* value) override { controller = value; }
    // This element's own layer; the base paints nothing.
    virtual void paintSelf(OX_Context* target, float value);

    OX_Rect bounds{0, 0, 100, 100};
    iView_StackController* controller = nullptr;
    float opacity = 100.0f;
    int32_t blendMode = 1;  // "normal"
    int32_t createID = 0;
    bool selected = false;
    bool hidden = false;
    char name[kNameBytes] = {};

protected:
    // Named "Element <n>" from one counter for all elements.
    OX_View_StackElement();
    // The creation, Parent, Bounds and descriptor lines with `kind`
    // ("Folder"/"Image") and the name given.
    void writeElementLines(FILE* file, OX_Graphic* graphic, int32_t id, const char* kind, const char* shownName);
    void paintFollowing(OX_Context* target, float value);
};

class OX_View_StackImage : public OX_View_StackElement {
public:
    OX_View_StackImage() = default;

    bool isImage() override { return true; }
    // The element's three, then those of its graphic.
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    // Draws the graphic at the bounds with the opacity, in the blend mode.
    void paintSelf(OX_Context* target, float value) override;
    void writeProperties(FILE* file, OX_Graphic* graphic, int32_t id) override;

    // Shows `graphic`; with `fitInto` the image takes the graphic's size,
    // centred in fitInto's width and height. The image takes the graphic's
    // name. No notification.
    void setGraphic(OX_Graphic* value, const OX_Rect* fitInto);
    OX_Graphic* getGraphic() const { return graphic; }

private:
    OX_Graphic* graphic = nullptr;
};

class OX_View_StackFolder : public OX_View_StackElement {
public:
    OX_View_StackFolder() = default;
    ~OX_View_StackFolder() override;

    bool isFolder() override { return true; }
    bool isCollapsed() override { return collapsed; }
    void setCollapsed(bool value) override { collapsed = value; }
    bool isRenamable() override { return true; }
    // Both go to the direct children; the folder's own bounds stay.
    void moveBy(float dx, float dy) override;
    void resizeBy(float dw, float dh) override;
    // Clears the surface and lets the children paint into it; with a target,
    // draws the surface (faded by the opacity) at the bounds.
    void paintSelf(OX_Context* target, float value) override;
    // Makes or resizes the paint surface to scale x rect and covers the rect
    // from the stack's origin.
    void prepare(OX_ViewMan* viewMan, const OX_Rect& rect) override;
    void writeProperties(FILE* file, OX_Graphic* graphic, int32_t id) override;

    OX_Context* getSurface() const { return surface; }

    bool collapsed = false;

private:
    OX_Context* surface = nullptr;
};

class OX_View_StackGraphic : public OX_Graphic {
public:
    // Nested stacks are drawn at most this deep.
    static constexpr int32_t kMaxDrawDepth = 8;

    // Named "Stack 1", or "Stack <n>" with the smallest n from 2 on that the
    // view manager has no graphic of.
    OX_View_StackGraphic(OX_ViewMan* viewMan, int32_t theme);
    ~OX_View_StackGraphic() override;

    const char* getTypeName() override { return "stack"; }
    void draw(OX_Context* context, OX_Rect rect, int32_t a, int32_t b, float value, float rotation,
              float alpha) override;
    // The element lines, after every graphic's own block is written (so the
    // graphics that images show are read before them).
    void endWriteGraphic(FILE* file) override;
    // The graphic's own lines (id 0), then the element lines.
    void setProperty(const char* name, int32_t id, const char* value) override;

    // The root paints; its surface goes into the context at `rect`.
    virtual void drawStack(OX_Context* context, const OX_Rect& rect, float value);
    // frame = {0, 0, w, h}; every element in pre-order gets prepare.
    virtual void setBounds(const OX_Rect& rect);
    // The one selected element of the tree, null for none or several.
    virtual OX_View_StackElement* getSelectedElement();
    // Directly above the selected element (or the root's first child); as
    // the root's first child when the root itself is selected.
    virtual void insertElement(OX_View_StackElement* element);
    virtual void setNumFrames();
    virtual void bake();

    // Whether an image of this stack may show `graphic`: not this stack, and
    // no stack that shows this one, directly or through further stacks.
    bool canShow(OX_Graphic* graphic);
    // Whether `stack` appears among the graphics this stack's images show,
    // at any nesting depth.
    bool shows(const OX_View_StackGraphic* stack, int32_t depth = 0) const;

    OX_View_StackElement* getRoot() const { return root; }
    // Takes ownership; the previous tree is destroyed.
    void setRoot(OX_View_StackElement* element);
    const OX_Rect& getFrame() const { return frame; }

private:
    OX_View_StackElement* root = nullptr;
    OX_Rect frame{0, 0, 0, 0};
    int32_t lastCreateID = 0;
    OX_View_StackElement* creating = nullptr;
    bool creatingHasParent = false;
};

// A filter stage: blurs whatever is painted below it in the same folder.
class OX_View_StackBlur : public OX_Graphic {
public:
    OX_View_StackBlur(OX_ViewMan* viewMan, int32_t theme);

    const char* getTypeName() override { return "blur"; }
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    // The whole surface, in all four directions by amount / 100; rect,
    // value and alpha are not used.
    void draw(OX_Context* context, OX_Rect rect, int32_t a, int32_t b, float value, float rotation,
              float alpha) override;

    float amount = 0.0f;
};

// A filter stage: shifts hue, saturation and value of what is below it.
class OX_View_StackHSV : public OX_Graphic {
public:
    OX_View_StackHSV(OX_ViewMan* viewMan, int32_t theme);

    const char* getTypeName() override { return "hsv"; }
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    void draw(OX_Context* context, OX_Rect rect, int32_t a, int32_t b, float value, float rotation,
              float alpha) override;

    float hue = 0.0f;
    float saturation = 0.0f;
    float value = 0.0f;
};
