#pragma once
// Image filter controls: controls that draw nothing of their own. A filter is
// a child of a control whose content is an off-screen context (a surface);
// when the tree is drawn it processes the pixels already drawn there (the
// surface's background and every control drawn before it) and then lets its
// own children draw on top. This header holds what the four filter types
// share and the standard and bump filters; the shadow and the noise filter
// are in OX_View_Shadow.h and OX_View_PNoise.h.
//
// A filter runs when it is shown, outside edit mode, and its area touches
// the dirty rectangle. Its target is the context being drawn into when that
// has pixels of exactly the parent's size (standard and shadow filters), and
// otherwise the parent's content context (getContentContext). Each filter
// works on the whole pixel buffer of its target.
//
// Threads: GUI thread (inside the drawing of the control tree).
#include <cstdint>

#include "OX_View/OX_ViewControl.h"
#include "OrvexFrame/std/OX_STD.h"

namespace OX_ImageFilter {

constexpr float kDefaultWidth = 128.0f;
constexpr float kDefaultHeight = 32.0f;

// Shown, outside edit mode, and `area` touches `dirty` (shared edges count;
// any NaN makes them not touch).
bool shouldRun(OX_ViewControl* filter, const OX_Rect& area, const OX_Rect& dirty);
// The context to filter: `drawing` when `mayUseDrawing` and it has pixels of
// exactly the parent's size, else the parent's content context; null
// without a parent or a content context.
OX_Context* pickTarget(OX_ViewControl* filter, OX_Context* drawing, bool mayUseDrawing);
// The parent's rectangle when `useParent` and there is a parent, else the
// filter's own.
OX_Rect* boundsOf(OX_ViewControl* filter, bool useParent);
bool hasPixels(OX_Context* context);

// The filter step before a filter's children are drawn: when the filter
// runs and has a target, `apply(target)`; a target without pixels only logs
// `withoutPixels` (when given) and changes nothing.
template <class Apply>
void filterStep(OX_ViewControl* filter, const OX_Rect& area, const OX_Rect& dirty, OX_Context* drawing,
                bool mayUseDrawing, const char* withoutPixels, Apply&& apply) {
    if (!shouldRun(filter, area, dirty)) return;
    OX_Context* target = pickTarget(filter, drawing, mayUseDrawing);
    if (!target) return;
    if (hasPixels(target) || !withoutPixels)
        apply(target);
    else
        OX_STD::print("%s", withoutPixels);
}

}  // namespace OX_ImageFilter

// Brightness and contrast, gamma, blur, noise, hue/saturation/value shift,
// a colour overlay in a blend mode and overall opacity; each step only when
// its parameters are not neutral.
class OX_View_StandardFilter : public OX_ViewControl {
public:
    static const char kTypeName[];

    OX_View_StandardFilter(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    OX_Rect* getBounds() override;
    void drawTree(OX_Context* context, const OX_Rect& dirty, bool drawSelf, bool drawOverlay,
                  bool withSiblings) override;
    // The filter steps on `target`, which has pixels.
    void applyFilter(OX_Context* target);

    float brightness = 0;
    float contrast = 0;
    float gamma = 1;
    float noise = 0;
    float gauss = 1;
    float hue = 0;
    float saturation = 0;
    float value = 0;
    float alpha = 1;
    int32_t blendMode = 4;  // "overlay"
};

// Relief shading: the alpha channel is the height, lit from the upper left.
class OX_View_BumpFilter : public OX_ViewControl {
public:
    static const char kTypeName[];

    OX_View_BumpFilter(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    OX_Rect* getBounds() override;
    void drawTree(OX_Context* context, const OX_Rect& dirty, bool drawSelf, bool drawOverlay,
                  bool withSiblings) override;
    // Shades the context's pixels row by row from the top, each written back
    // at once (neighbours above and to the left count with their new alpha).
    virtual void applyBump(OX_Context* context);

    float highLight = 1;
    float shade = 1;
};
