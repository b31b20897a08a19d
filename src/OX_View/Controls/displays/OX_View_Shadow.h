#pragma once
// OX_View_Shadow ("Shadow"): an image filter (see OX_View_ImageFilter.h) that
// derives from the alpha of the pixels already drawn a bevel highlight along
// the edges facing the light, a bevel shade along the edges facing away, and
// a soft drop shadow under the whole layer, in that order.
//
// Threads: GUI thread; the masks belong to the control.
#include <cstdint>
#include <vector>

#include "OX_View/OX_ViewControl.h"

class OX_View_Shadow : public OX_ViewControl {
public:
    static const char kTypeName[];

    OX_View_Shadow(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~OX_View_Shadow() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    OX_Rect* getBounds() override;
    void drawTree(OX_Context* context, const OX_Rect& dirty, bool drawSelf, bool drawOverlay,
                  bool withSiblings) override;

    // Fills the light mask from the context's alpha and lets it lag behind
    // the alpha along the direction `turn` (a fraction of a full circle).
    virtual void buildLightMask(OX_Context* context, float turn);
    // Four recursive passes (rows both ways, then columns both ways) with
    // coefficient k; each pass stores its running value times `scale`.
    virtual void smoothMask(float k, float scale);
    // The three effects on the context's pixels.
    virtual void paintShadow(OX_Context* context);

    // Where the drop shadow's source pixel lies relative to a pixel: the
    // layer moved by `distance` in the direction of `angle` (0 degrees down,
    // 90 to the right), each truncated toward zero.
    static void shadowOffset(float angle, float distance, int32_t* dx, int32_t* dy);

    const std::vector<uint8_t>& getLightMask() const { return lightMask; }

    float angle = 45;
    float distance = 3;
    float blur = 0.5f;
    float alpha = 0.8f;
    uint8_t inside = 0;  // described and saved, read by no step
    uint8_t parentBounds = 1;
    float highLight = 0;
    float shade = 0;
    float depth = 0;
    float softness = 0;

private:
    int32_t maskWidth = 0;
    int32_t maskHeight = 0;
    std::vector<uint8_t> secondMask;  // taken with the light mask, filled by no step
    std::vector<uint8_t> lightMask;
};
