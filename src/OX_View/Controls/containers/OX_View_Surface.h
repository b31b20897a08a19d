#pragma once
// OX_View_Surface ("Surface"): a child of a pane that changes how the pane
// composites the children after it when the pane draws through its
// offscreen buffer: it switches the blend mode (mode 0), opens a private
// buffer that is blended into the pane's image as one layer (mode 1), or
// ends the cached part of the pane so that what follows is drawn live
// (mode 2). A surface always covers its parent and may draw one background
// graphic. The compositing itself runs in OX_View_Pane::drawTree.
//
// Threads: GUI thread.
#include "OX_View/OX_ViewControl.h"

class OX_View_Surface : public OX_ViewControl {
public:
    enum Compositing : int32_t { kSwitchBlendMode = 0, kOffscreenBuffer = 1, kLiveDrawing = 2 };

    OX_View_Surface(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~OX_View_Surface() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return "Surface"; }
    // The parent's rectangle (the surface's own without a parent).
    OX_Rect* getBounds() override;
    void draw(OX_Context* context) override;
    void boundsChanged() override;
    // The private buffer, where image filters inside the surface work.
    OX_Context* getContentContext() override { return offscreen; }
    virtual OX_Context* getOffScreenContext() { return offscreen; }
    // A buffer of the parent's rectangle, owned by the surface; none without
    // a parent or when the view manager makes none.
    virtual void addOffScreenContext();

    int32_t getCompositing() const { return compositing; }
    int32_t getSurfaceBlendMode() const { return blendMode; }
    bool isCached() const { return cached; }
    void setCached(bool on) { cached = on; }
    bool keepsCache() const { return keepOffscreenCached != 0; }
    void setCompositing(int32_t mode, int32_t blend) {
        compositing = mode;
        blendMode = blend;
    }
    // Mode 1 without a buffer is drawn as mode 0; said once per surface.
    bool noteMissingBuffer();

private:
    OX_Context* offscreen = nullptr;  // owned
    int32_t compositing = kSwitchBlendMode;
    int32_t blendMode = 0;
    bool cached = false;
    uint8_t keepOffscreenCached = 1;
    bool missingBufferLogged = false;
};
