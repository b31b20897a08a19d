// How controls draw: the tree over a dirty rectangle, edit frames and
// handles, the keyboard frame, the lock marker and the MIDI-learn marker,
// compared with golden PNGs.
#include <gtest/gtest.h>

#include "GoldenImage.h"
#include "TestEnv.h"
#include "ViewTestKit.h"
#include "platform/cairo/PngCodec.h"

using namespace viewtest;

namespace {

struct Quiet {
    Quiet() { ::testing::internal::CaptureStderr(); }
    ~Quiet() { ::testing::internal::GetCapturedStderr(); }
};

// The "Lock" graphic from the fixture image, drawn pixel by pixel.
class FixtureGraphic : public OX_Graphic {
public:
    FixtureGraphic(OX_ViewMan* vm, const char* graphicName, const std::string& fixture) : OX_Graphic(vm, 0) {
        setName(graphicName);
        platform::cairo::readPngFile(velorin::test::fixturePath(fixture), image);
        width = static_cast<float>(image.width);
        height = static_cast<float>(image.height);
    }
    void draw(OX_Context* c, OX_Rect r, int32_t, int32_t, float, float, float) override {
        drawnInto.push_back(r);
        if (image.width == 0) return;
        const float sx = r.w / static_cast<float>(image.width), sy = r.h / static_cast<float>(image.height);
        for (int32_t y = 0; y < image.height; ++y)
            for (int32_t x = 0; x < image.width; ++x) {
                const uint8_t* p = &image.pixels[static_cast<size_t>((y * image.width + x) * 4)];
                if (p[3] == 0) continue;
                c->setColourComponents((uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]);
                c->fillRect(OX_Rect{r.x + static_cast<float>(x) * sx, r.y + static_cast<float>(y) * sy, sx, sy});
            }
    }
    platform::cairo::RGBAImage image;
    std::vector<OX_Rect> drawnInto;
};

velorin::test::SurfaceView viewOf(OX_Context& c) {
    return {reinterpret_cast<const uint8_t*>(c.getPixels()), c.getWidth(), c.getHeight(), c.getRowLength()};
}

// A small panel: a background, three controls, one of them bound to a
// locked parameter.
struct Scene {
    TestViewInterface vi;
    TestViewMan* vm;
    TestControl* root;
    TestControl* selected;
    TestControl* inside;
    TestControl* locked;
    int32_t lockedId;
    int32_t valueId;

    Scene() {
        lockedId = vi.addParameter(1, "Cut", "Cutoff", 1, 0, 1, 0.5f);
        valueId = vi.addParameter(1, "Res", "Resonance", 1, 0, 1, 0.5f);
        vi.param(lockedId)->flags |= ParamInfo::kFlagLocked;
        vm = new TestViewMan(&vi, 120, 80);
        vm->addColour(new OX_Colour(vm, "defaultBackground", 0x2a2f38ffu));
        vm->addColour(new OX_Colour(vm, "panel", 0x3b4250ffu));
        vm->addColour(new OX_Colour(vm, "CC unset", 0x00ff003fu));
        vm->addColour(new OX_Colour(vm, "CC set", 0x00ff005fu));
        vm->addColour(new OX_Colour(vm, "CC select", 0x00ff00ffu));
        vm->addGraphic(new FixtureGraphic(vm, "Lock", "view/lock.png"));
        root = makeRoot(*vm, 120, 80);
        selected = addChildControl(root, OX_Rect{8, 8, 48, 32});
        selected->setColour(vm->findColour("panel"), 0);
        inside = addChildControl(selected, OX_Rect{16, 16, 24, 16});
        locked = addChildControl(root, OX_Rect{70, 40, 40, 20});
        locked->connectParameterPort(0, vi.getParamInfo(lockedId, false));
        selected->connectParameterPort(0, vi.getParamInfo(valueId, false));
    }
    ~Scene() { delete vm; }
};

}  // namespace

TEST(OX_ViewControlDrawing, EditModeFramesHandlesAndLock) {
    Quiet quiet;
    Scene s;
    s.root->setEditMode(true);
    s.root->setEditFlags(s.root->getEditFlags() & ~OX_ViewControl::kEditMode);  // the root stays a plain background
    s.selected->setEditFlags(s.selected->getEditFlags() | OX_ViewControl::kEditSelected);
    s.inside->setEditFlags(s.inside->getEditFlags() | OX_ViewControl::kEditHighlighted);
    s.vm->drawRegion(s.root->getRect());
    EXPECT_TRUE(velorin::test::matchesGolden(viewOf(s.vm->context), "view/edit_mode.png"));
    // The lock rests on the bottom edge, centred, as tall as the control.
    auto* lock = static_cast<FixtureGraphic*>(s.vm->findGraphic("Lock"));
    ASSERT_FALSE(lock->drawnInto.empty());
    const OX_Rect r = lock->drawnInto.back();
    EXPECT_EQ(r.w, 20.0f);
    EXPECT_EQ(r.h, 20.0f);
    EXPECT_EQ(r.x, 80.0f);
    EXPECT_EQ(r.y, 40.0f);
}

TEST(OX_ViewControlDrawing, KeyFrameAndMidiLearnMarkerOutsideEditMode) {
    Quiet quiet;
    Scene s;
    s.vm->setPreference("AllViews", "KeyControl", "YES", 0, 1, false);
    s.vm->setKeyFocusControlField(s.selected);
    s.vm->drawRegion(s.root->getRect());
    EXPECT_TRUE(s.selected->hasDrawnKeyFrame());
    s.vm->context.beginDraw(nullptr);
    s.locked->drawMidiCCOverlay(&s.vm->context);
    s.vm->context.endDraw(nullptr);
    EXPECT_TRUE(velorin::test::matchesGolden(viewOf(s.vm->context), "view/key_frame.png"));
}

TEST(OX_ViewControlDrawing, DirtyRectangleContainersAndHiddenControls) {
    Quiet quiet;
    TestViewMan vm(nullptr, 100, 100);
    TestControl* root = makeRoot(vm, 100, 100);
    TestControl* box = addChildControl(root, OX_Rect{0, 0, 20, 20});
    TestControl* child = addChildControl(box, OX_Rect{60, 60, 10, 10});
    TestControl* hidden = addChildControl(root, OX_Rect{60, 60, 10, 10});
    TestControl* after = addChildControl(root, OX_Rect{60, 60, 10, 10});
    hidden->setShown(false, -1, false);
    const OX_Rect dirty{55, 55, 20, 20};
    auto counts = [&] { return std::vector<int>{box->draws, child->draws, hidden->draws, after->draws}; };
    const std::vector<int> before = counts();
    root->drawTree(&vm.context, dirty, true, true, true);
    // The box misses the rectangle, its child is drawn; the hidden control
    // is skipped and its sibling still visited.
    EXPECT_EQ(counts(), (std::vector<int>{before[0], before[1] + 1, before[2], before[3] + 1}));
    box->setContainer(true);
    root->drawTree(&vm.context, dirty, true, true, true);
    EXPECT_EQ(child->draws, before[1] + 1);  // a container outside edit mode clips its children
    // A control wholly outside its container parent gets no visible area.
    const OX_Rect visible = child->getVisibleRect();
    EXPECT_EQ(visible.w, 0.0f);
    EXPECT_EQ(visible.h, 0.0f);
}

// Only what a paint would draw marks the panel dirty: a control in a pane
// that is not shown (a closed browser whose lists change as presets come)
// asks for no repaint of the panel under it; shown again, it does.
TEST(OX_ViewControlDrawing, AControlInAPaneNotShownMarksNothingToRepaint) {
    Quiet quiet;
    TestViewMan vm(nullptr, 100, 100);
    TestControl* root = makeRoot(vm, 100, 100);
    TestControl* pane = addChildControl(root, OX_Rect{0, 0, 60, 60});
    TestControl* inside = addChildControl(pane, OX_Rect{30, 30, 10, 10});
    TestControl* beside = addChildControl(root, OX_Rect{70, 70, 10, 10});
    auto dirtyArea = [&] {
        float area = 0;
        for (int32_t i = 0; i < OX_ViewMan::kDirtyRegions; ++i) {
            const OX_Rect& r = vm.getDirtyRegion(i);
            area += r.w * r.h;
        }
        return area;
    };
    pane->setShown(false, -1, false);
    vm.drawRegion(nullptr);
    ASSERT_EQ(dirtyArea(), 0.0f);
    inside->redraw();
    EXPECT_EQ(dirtyArea(), 0.0f) << "nothing of it is drawn";
    beside->redraw();
    EXPECT_EQ(dirtyArea(), 100.0f);
    vm.drawRegion(nullptr);
    pane->setShown(true, -1, false);
    vm.drawRegion(nullptr);
    inside->redraw();
    EXPECT_EQ(dirtyArea(), 100.0f);
}
