// Morph mode: the layout of the three areas, the morph settings as palette
// codes, the canvas drag, morph vectors, the match lines and Copy of the
// preview.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EditorKit.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Context.h"
#include "clipboard/OX_Clipboard.h"
#include "spline/editor/UNO_MorphController.h"

namespace {

using editorkit::curveOf;
using UnoSpline::Array;
using UnoSpline::PF_MORPH_VECTOR;

// Source (0, 0.5, 1 at y 0, 1, 0) above, target (y 1, 0, 1) below; each
// area 400 x 100 with the 10-unit gap between them.
struct MorphRig {
    std::unique_ptr<UNO_SharedTools> shared = std::make_unique<UNO_SharedTools>();
    std::unique_ptr<UNO_Curve_MorphController> ctl = std::make_unique<UNO_Curve_MorphController>(shared.get());
    std::unique_ptr<OX_ViewMan> vm = std::make_unique<OX_ViewMan>();
    std::unique_ptr<Array> source = curveOf({0, 1, 0});
    std::unique_ptr<Array> target = curveOf({1, 0, 1});

    MorphRig() {
        vm->registerControls();
        ctl->snapX = ctl->snapY = false;
        ctl->setupColours(vm.get(), nullptr);
        layout();
    }
    void layout() { ctl->setLayout(OX_Rect{0, 0, 400, 210}, source.get(), target.get(), 0, 1); }
    void gesture(vec2 press, std::initializer_list<vec2> drags, bool control = false) {
        ctl->mouseDown(press, false, control, false);
        vec2 last = press;
        for (vec2 d : drags) {
            ctl->mouseDrag(d, (d.x - press.x) / 100.0f, (press.y - d.y) / 100.0f);
            last = d;
        }
        ctl->mouseUp(last, drags.size() != 0);
    }
};

TEST(MorphController, LayoutAndSettings) {
    MorphRig rig;
    EXPECT_EQ(rig.ctl->getCurrentToolCode(), ToolCode::MorphVector);
    const OX_Rect& a1 = rig.ctl->sourceArea().area;
    const OX_Rect& a2 = rig.ctl->targetArea().area;
    EXPECT_EQ(a1.y, 0.0f);
    EXPECT_EQ(a1.h, 100.0f);
    EXPECT_EQ(a2.y, 110.0f);
    EXPECT_EQ(a2.w, 400.0f);

    // A narrower target shares the x scale.
    rig.target = curveOf({1, 0});
    rig.target->points[1].XY.x = 0.5f;
    rig.layout();
    EXPECT_EQ(rig.ctl->targetArea().area.w, 200.0f);

    struct Row {
        int32_t code, value;
        uint32_t type;
    };
    // Only 0..4 are morph types: the rest leave the type as it was.
    const Row rows[] = {{ToolCode::MorphType, 0, 0}, {ToolCode::MorphType, 5, 0}, {ToolCode::MorphType, -1, 0},
                        {ToolCode::MorphType, 2, 2}};
    for (const Row& r : rows) {
        rig.ctl->handleToolCode(r.code, r.value);
        EXPECT_EQ(rig.source->morphType, r.type) << r.value;
    }
    rig.ctl->handleToolCode(ToolCode::MorphType, 0);
    OX_SoftwareContext c;
    c.setSurfaceSize(400, 210);
    rig.ctl->draw(&c);
    EXPECT_NE(dynamic_cast<UnoSpline::Crossfade_Morph*>(rig.ctl->currentLogic()), nullptr);

    rig.ctl->handleToolCode(ToolCode::MorphEaseOut, 25);
    rig.ctl->handleToolCode(ToolCode::MorphEaseIn, 7);
    EXPECT_FLOAT_EQ(rig.source->morphEaseOut, 0.25f);
    std::vector<PaletteItem> entries(4);
    entries[0].id = ToolCode::MorphEaseOut;
    entries[1].id = ToolCode::MorphEaseIn;
    entries[2].id = ToolCode::MorphType;
    entries[3].id = ToolCode::GX;
    entries[3].visible = 1;
    rig.ctl->updateToolCodeStates(entries);
    EXPECT_EQ(entries[0].value, 25);
    EXPECT_EQ(entries[1].value, 7);
    EXPECT_EQ(entries[2].value, 0);
    EXPECT_FALSE(entries[3].visible);
}

TEST(MorphController, CanvasDragSetsThePositionWithinZeroToOne) {
    MorphRig rig;
    // Off every point: no tool, the drag moves the preview.
    rig.gesture({100, 5}, {{100, 55}});
    EXPECT_FLOAT_EQ(rig.ctl->getMorphPosition(), 0.5f);
    rig.gesture({100, 5}, {{100, 400}});
    EXPECT_EQ(rig.ctl->getMorphPosition(), 1.0f);
    rig.gesture({100, 90}, {{100, -300}});
    EXPECT_EQ(rig.ctl->getMorphPosition(), 0.0f);
    // The preview area travels with it.
    rig.gesture({100, 5}, {{100, 55}});
    rig.layout();
    EXPECT_FLOAT_EQ(rig.ctl->previewArea().area.y, 55.0f);
}

TEST(MorphController, MorphVectors) {
    MorphRig rig;
    const vec2 middle{200, 0};  // the source's middle point (0.5, 1)
    // A click adds nothing.
    rig.gesture(middle, {});
    EXPECT_FALSE(rig.source->points[1].flags & PF_MORPH_VECTOR);
    // A drag sets one; its end stays inside the curve's box.
    rig.gesture(middle, {{300, 50}, {500, -40}});
    ASSERT_TRUE(rig.source->points[1].flags & PF_MORPH_VECTOR);
    EXPECT_EQ(rig.source->points[1].MV.x, 1.0f);
    EXPECT_EQ(rig.source->points[1].MV.y, 1.0f);
    // A click on the point removes it again.
    rig.gesture(middle, {});
    EXPECT_FALSE(rig.source->points[1].flags & PF_MORPH_VECTOR);
    // A drag back onto the point itself leaves no vector.
    rig.gesture(middle, {{300, 50}, {200, 0}});
    EXPECT_FALSE(rig.source->points[1].flags & PF_MORPH_VECTOR);
    // End points take none.
    rig.gesture({0, 100}, {{50, 50}});
    EXPECT_FALSE(rig.source->points[0].flags & PF_MORPH_VECTOR);
    // A target point is moved, never given a vector.
    rig.gesture({200, 210}, {{200, 160}});
    EXPECT_FALSE(rig.target->points[1].flags & PF_MORPH_VECTOR);
    EXPECT_NEAR(rig.target->points[1].XY.y, 0.5f, 1e-4f);
}

// Records lines and paths.
class MorphRecorder : public OX_SoftwareContext {
public:
    int lines = 0, paths = 0;
    std::vector<float> widths;
    bool matching = false;
    void setColourComponents(uint32_t rgba) override { matching = rgba == 0x00FFFF80u; }
    void setColour(OX_Colour*) override { matching = false; }
    void drawLine(vec2, vec2, float w) override {
        if (!matching) return;
        ++lines;
        widths.push_back(w);
    }
    void strokePath(const vec2*, int32_t, bool, float w) override {
        if (!matching) return;
        ++paths;
        widths.push_back(w);
    }
};

TEST(MorphController, MatchLinesAreStraightUnlessEased) {
    MorphRig rig;
    rig.ctl->handleToolCode(ToolCode::MorphType, 1);  // point by point: 3 pairs at equal x
    {
        MorphRecorder r;
        rig.ctl->draw(&r);
        EXPECT_EQ(r.lines, 3);
        EXPECT_EQ(r.paths, 0);
    }
    {
        // Eased: pairs of equal x stay straight, the others curve.
        rig.target->points[1].XY.x = 0.25f;
        rig.ctl->handleToolCode(ToolCode::MorphEaseOut, 50);
        rig.layout();
        MorphRecorder r;
        rig.ctl->draw(&r);
        EXPECT_EQ(r.lines, 2);
        EXPECT_EQ(r.paths, 1);
    }
}

TEST(MorphController, CopyTakesThePreviewAndTheMenuOffersCopies) {
    MorphRig rig;
    rig.gesture({100, 5}, {{100, 105}});  // position 1: the preview is the target
    OX_SoftwareContext c;
    c.setSurfaceSize(400, 210);
    rig.ctl->draw(&c);
    std::vector<int32_t> codes;
    std::map<int32_t, std::string> titles;
    EXPECT_TRUE(rig.ctl->getContextMenuCodes({100, 5}, codes, titles));
    EXPECT_EQ(codes, (std::vector<int32_t>{ToolCode::Copy, ToolCode::CopySVG}));
    rig.ctl->handleToolCode(ToolCode::Copy, 1);
    const std::string text = rig.vm->getClipboard().getText(OX_Clipboard::Type::Text).value_or("");
    // The target's middle point (0.5, 0) is in the copied curve, the
    // source's (0.5, 1) is not.
    EXPECT_NE(text.find("PX XY = '3F000000/0'"), std::string::npos) << text;
    EXPECT_EQ(text.find("PX XY = '3F000000/3F800000'"), std::string::npos) << text;
}

}  // namespace
