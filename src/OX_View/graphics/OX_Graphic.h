#pragma once
// OX_Graphic: a named, drawable GUI object that controls refer to by name (a
// bitmap, a filmstrip of bitmaps, a vector shape or a stack). The graphics of
// an editor are a sibling chain without parent held by the view manager;
// children of a graphic are graphics (frames, layers). A graphic counts its
// users: a control that takes it calls acquire, and only used graphics are
// loaded.
//
// Threads: GUI thread; bitmap graphics load their pixels on the image-loader
// thread (message 128).
#include <cstdint>

#include "OX_View/OX_GuiObject.h"

class OX_Context;

class OX_Graphic : public OX_GuiObject {
public:
    enum : int32_t { kKindPlain = 0, kKindBitmap = 1, kKindShape = 2, kKindStack = 3 };

    // Sets the graphic bit and the default name "Shape <n>" (a process-wide
    // counter).
    OX_Graphic(OX_ViewMan* viewMan, int32_t setupIndex);
    ~OX_Graphic() override;

    // A child that is not a graphic is refused with a log line.
    void addChild(OX_Tree* node) override;

    virtual bool hasTransparency() { return transparent; }
    // Counts a user; the first use acquires every child.
    virtual void acquire();
    virtual void setPathIndex(int32_t index) { pathIndex = index; }
    virtual int32_t getPathIndex() { return pathIndex; }
    // Depth first: this graphic, its subtree, then the following siblings.
    virtual OX_Graphic* findGraphic(const char* name, int32_t setupIndex);
    virtual const char* getTypeName() { return "no type"; }
    virtual int32_t getGraphicKind() { return kind; }
    virtual float getWidth() { return width; }
    virtual float getHeight() { return height; }
    virtual void setWidth(float value) { width = value; }
    virtual void setHeight(float value) { height = value; }
    virtual bool isScalable() { return scalable; }
    virtual void setScalable(bool value) { scalable = value; }
    // Both reach the first child (with its siblings) and, with
    // `withSiblings`, the next sibling; the OR of what they did.
    virtual bool purgeCached(bool withSiblings);
    virtual bool releaseCached(bool withSiblings);
    virtual void setLevel(float level);
    virtual void draw(OX_Context* context, OX_Rect rect, int32_t a, int32_t b, float position, float rotation,
                      float alpha) = 0;
    virtual void drawScaled(OX_Context* context, OX_Rect rect, float position);
    // One GR_PROPERTY line: "width" and "height" (numbers above 0),
    // "scalable" ("yes"), then the property descriptors of that name.
    virtual void setProperty(const char* name, int32_t id, const char* value);

    int32_t getSetupIndex() const { return setupIndex; }
    int32_t getUseCount() const { return useCount; }

    static int32_t getGraphicCounter();

protected:
    bool transparent = false;
    int32_t pathIndex = 0;
    int32_t kind = kKindPlain;
    float height = 256.0f;
    float width = 256.0f;
    bool scalable = true;
    int32_t setupIndex = 0;
    int32_t useCount = 0;
    float adjustments[6] = {};
};
