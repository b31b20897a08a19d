#pragma once
// Helpers of the meter and keyboard tests: a graphic drawn as a box (its
// position as the filled share, its alpha as the box's), a context that
// records the rectangles it fills, and a control wrapper counting redraws.
#include <vector>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"

namespace leveltest {

class BoxGraphic : public OX_Graphic {
public:
    struct Drawn {
        OX_Rect rect;
        float position, alpha;
    };
    BoxGraphic(OX_ViewMan* vm, const char* graphicName, float w, float h, uint32_t rgba, bool share = false)
        : OX_Graphic(vm, 0), colour(rgba), fillShare(share) {
        setName(graphicName);
        width = w;
        height = h;
    }
    void draw(OX_Context* context, OX_Rect rect, int32_t, int32_t, float position, float, float alpha) override {
        drawn.push_back({rect, position, alpha});
        if (fillShare) rect.w *= position;
        context->setColourRGBA(static_cast<float>(colour >> 24) / 255.0f,
                               static_cast<float>((colour >> 16) & 0xff) / 255.0f,
                               static_cast<float>((colour >> 8) & 0xff) / 255.0f,
                               static_cast<float>(colour & 0xff) / 255.0f * alpha);
        context->fillRect(rect);
    }
    // Gives the graphic `n` frames (children), as a multi-frame image has.
    void addFrames(OX_ViewMan* vm, int32_t n) {
        for (int32_t i = 0; i < n; ++i) addChild(new BoxGraphic(vm, "frame", width, height, colour));
    }
    uint32_t colour;
    bool fillShare;
    std::vector<Drawn> drawn;
};

// A box graphic owned by the bench's view manager.
inline BoxGraphic* box(controltest::Bench& b, const char* graphicName, float w, float h, uint32_t rgba,
                       bool share = false) {
    auto* g = new BoxGraphic(&b.vm, graphicName, w, h, rgba, share);
    b.vm.addGraphic(g);
    return g;
}

class RectContext : public OX_SoftwareContext {
public:
    void fillRect(const OX_Rect& rect) override {
        filled.push_back(rect);
        OX_SoftwareContext::fillRect(rect);
    }
    std::vector<OX_Rect> filled;
};

template <class T>
class Counting : public T {
public:
    Counting(OX_ViewMan* vm, const OX_Rect& r) : T(vm, r) {}
    void redraw() override {
        ++redraws;
        T::redraw();
    }
    int32_t redraws = 0;
};

}  // namespace leveltest
