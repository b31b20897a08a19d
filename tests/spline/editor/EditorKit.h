#pragma once
// A headless controller for the tool and controller tests: one view of the
// curve at (0, 0) 400 x 100 pixels, zoom 0..1, and tool chains set by the
// test; presses, drags and releases go in as screen positions.
#include <memory>

#include "spline/editor/UNO_EditController.h"

namespace editorkit {

inline UnoSpline::Point at(float x, float y) {
    UnoSpline::Point p = UnoSpline::Point::makeDefault();
    p.XY = {x, y};
    return p;
}

// Points at x 0, 1/(n-1), ... 1 on the given ys.
inline std::unique_ptr<UnoSpline::Array> curveOf(std::initializer_list<float> ys) {
    auto a = std::make_unique<UnoSpline::Array>();
    const float n = float(ys.size());
    int i = 0;
    for (float y : ys) a->insertPoint(at(float(i++) / (n - 1.0f), y), -1);
    return a;
}

class TestController : public UNO_Curve_BaseController {
public:
    explicit TestController(UNO_SharedTools* shared) : UNO_Curve_BaseController(shared) {
        view.area = OX_Rect{0, 0, 400, 100};
    }

    void setupColours(OX_ViewMan*, OX_ViewControl*) override {}
    void setLayout(const OX_Rect& area, UnoSpline::Array* editCurve, UnoSpline::Array*, float zoomStart,
                   float zoomEnd) override {
        view.area = area;
        view.curve = editCurve;
        view.zoomStart = zoomStart;
        view.zoomEnd = zoomEnd;
    }
    UNO_EditArea* getViewAt(vec2, UNO_ToolSet& out) override {
        out = chain;
        return &view;
    }
    void draw(OX_Context*) override {}
    UnoSpline::Array* getCurrentEditCurve() override { return view.curve; }
    UnoSpline::Array* getCurrentAudibleCurve() override { return view.curve; }
    void showSelectedPointValue() override {}

    // Curve position to screen and back through the view.
    vec2 screen(vec2 c) const { return toScreen(view, c); }
    void chooseChain(int32_t code, const UNO_ToolSet& c) {
        toolChains[code] = c;
        chain = c;
        currentCode = code;
    }
    void addCommand(int32_t code, std::unique_ptr<UNO_Function_Tool> tool) { commandTools[code] = std::move(tool); }

    // A whole gesture: press, the drag steps (travel = pixels / 100), release.
    bool gesture(vec2 press, std::initializer_list<vec2> drags, int32_t modifiers = 0) {
        const bool handled = mouseDown(press, modifiers & 1, modifiers & 2, modifiers & 4);
        vec2 last = press;
        for (vec2 d : drags) {
            mouseDrag(d, (d.x - press.x) / 100.0f, (press.y - d.y) / 100.0f);
            last = d;
        }
        mouseUp(last, drags.size() != 0);
        return handled;
    }

    UNO_EditArea view;
    UNO_ToolSet chain;
};

}  // namespace editorkit
