// Surfaces inside a cached pane: which children draw into which buffer, in
// which blend mode, what a second pass redraws, and a surface without a
// buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/containers/OX_View_Pane.h"
#include "OX_View/Controls/containers/OX_View_Surface.h"
#include "OX_View/Controls/displays/OX_ViewLight.h"
#include "OX_View/Controls/displays/OX_ViewPrimitive.h"

// Named, not anonymous: the test program is built in unity batches.
namespace view_surface_test {

using namespace controltest;
using controltest::Quiet;

namespace {

// Fills its rectangle in its colour and notes where it drew.
class Marker : public OX_ViewControl {
public:
    struct Drawn {
        std::string name;
        OX_Context* context;
        int32_t blendMode;
    };
    Marker(OX_ViewMan* vm, const OX_Rect& r, uint32_t rgba, std::vector<Drawn>* log)
        : OX_ViewControl(vm, r), colour(rgba), drawn(log) {}
    const char* getTypeName() override { return "Marker"; }
    void draw(OX_Context* context) override {
        drawn->push_back({name, context, context->getBlendMode()});
        context->setColourComponents(colour);
        context->fillRect(bounds);
    }
    uint32_t colour;
    std::vector<Drawn>* drawn;
};

struct SurfaceBench {
    explicit SurfaceBench(viewtest::TestViewMan& vm, float w = 100, float h = 60) : target() {
        root = viewtest::makeRoot(vm, w, h);
        pane = static_cast<OX_View_Pane*>(OX_View_Pane::create(&vm, OX_Rect{0, 0, w, h}));
        root->addSubControl(pane, OX_ViewControl::kAllLayers, false);
        pane->setEditMode(false);
        pane->setProperty("useOffscreen", 0, "YES");
        target.setSurfaceSize(static_cast<int32_t>(w), static_cast<int32_t>(h));
    }
    template <class T>
    T* child(T* c, const char* childName) {
        c->setName(childName);
        pane->addSubControl(c, OX_ViewControl::kAllLayers, false);
        c->setEditMode(false);
        return c;
    }
    Marker* marker(const char* n, OX_Rect r, uint32_t rgba) {
        return child(new Marker(pane->getViewMan(), r, rgba, &log), n);
    }
    OX_View_Surface* surface(const char* n, int32_t mode, int32_t blend) {
        auto* s = child(new OX_View_Surface(pane->getViewMan(), OX_Rect{0, 0, 32, 32}), n);
        s->setCompositing(mode, blend);
        return s;
    }
    void pass() {
        log.clear();
        pane->setShown(true, OX_ViewControl::kAllLayers, false);
        pane->drawTree(&target, *pane->getRect(), true, false, false);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& d : log) out.push_back(d.name);
        return out;
    }
    OX_PackedColour at(int x, int y) { return target.getPixels()[y * target.getRowLength() + x]; }

    OX_SoftwareContext target;
    viewtest::TestControl* root = nullptr;
    OX_View_Pane* pane = nullptr;
    std::vector<Marker::Drawn> log;
};

// A lit sphere, then a surface that multiplies an orange band over it.
void addLitMultiplyScene(Bench& b, SurfaceBench& s) {
    s.pane->setColour(b.vm.findColour("grey"), 0);
    auto* sphere = s.child(new OX_ViewPrimitive(&b.vm, OX_Rect{8, 8, 48, 48}), "Ball");
    sphere->baseShape = OX_ViewPrimitive::kSphere;
    sphere->radius = 0.4f;
    sphere->extrusion = 12;
    sphere->diffuse = 1;
    sphere->ambient = 0.3f;
    auto* light = s.child(new OX_ViewLight(&b.vm, OX_Rect{0, 0, 16, 16}), "Sun");
    light->z = 8;
    s.surface("tint", OX_View_Surface::kOffscreenBuffer, 2);
    s.marker("band", OX_Rect{0, 24, 64, 16}, 0xffaa40ffu);
}

using S = std::vector<std::string>;

}  // namespace

TEST(Surface, CompositesTheChildrenAfterIt) {
    Quiet quiet;
    Bench b;
    SurfaceBench s(b.vm);
    // knob, Surface (buffer, multiply), label, Surface (live), button.
    s.marker("knob", OX_Rect{0, 0, 40, 40}, 0xff0000ffu);
    OX_View_Surface* layer = s.surface("layer", OX_View_Surface::kOffscreenBuffer, 2);
    s.marker("label", OX_Rect{20, 20, 40, 30}, 0x808080ffu);
    OX_View_Surface* live = s.surface("live", OX_View_Surface::kLiveDrawing, 1);
    s.marker("button", OX_Rect{30, 30, 20, 20}, 0x0000ffffu);
    s.pass();
    ASSERT_EQ(s.names(), (S{"knob", "label", "button"}));
    OX_Context* buffer = s.pane->getOffScreenContext();
    ASSERT_TRUE(buffer && layer->getOffScreenContext());
    EXPECT_EQ(s.log[0].context, buffer);
    EXPECT_EQ(s.log[1].context, layer->getOffScreenContext());
    EXPECT_EQ(s.log[2].context, &s.target);
    // The label was multiplied into the knob; the button lies over both.
    const OX_PackedColour mixed = s.at(25, 25);
    EXPECT_NEAR(mixed.r, 128, 2);
    EXPECT_EQ(mixed.g, 0);
    EXPECT_EQ(s.at(35, 35), (OX_PackedColour{0, 0, 255, 255}));
    EXPECT_EQ(s.at(5, 5), (OX_PackedColour{255, 0, 0, 255}));
    EXPECT_TRUE(layer->isCached());
    EXPECT_EQ(live->getBounds(), s.pane->getRect()) << "a surface covers its parent";

    // Cached: only what follows the live surface is drawn again; the
    // picture is the same.
    s.target.clearSurface();
    s.pass();
    EXPECT_EQ(s.names(), (S{"button"}));
    EXPECT_NEAR(s.at(25, 25).r, 128, 2);
    EXPECT_EQ(s.at(5, 5), (OX_PackedColour{255, 0, 0, 255}));
    // "un-cache" draws everything again.
    s.pane->invalidateOffscreen();
    s.pass();
    EXPECT_EQ(s.names(), (S{"knob", "label", "button"}));
}

TEST(Surface, SwitchingTheBlendModeAndASurfaceWithoutBuffer) {
    Quiet quiet;
    {
        Bench b;
        SurfaceBench s(b.vm);
        s.surface("screen", OX_View_Surface::kSwitchBlendMode, 3);
        s.marker("a", OX_Rect{0, 0, 10, 10}, 0xffffffffu);
        s.marker("b", OX_Rect{0, 0, 10, 10}, 0xffffffffu);
        s.pass();
        ASSERT_EQ(s.names(), (S{"a", "b"}));
        for (const auto& d : s.log) {
            EXPECT_EQ(d.context, s.pane->getOffScreenContext());
            EXPECT_EQ(d.blendMode, 3) << d.name;
        }
    }
    {
        // A view manager that makes no buffers: the surface draws as a
        // blend-mode switch and says so once.
        struct NoBuffers : viewtest::TestViewMan {
            OX_Context* createContext(const OX_Rect&) override { return nullptr; }
        } vm;
        SurfaceBench s(vm);
        s.marker("before", OX_Rect{0, 0, 10, 10}, 0xffffffffu);
        s.surface("layer", OX_View_Surface::kOffscreenBuffer, 2);
        s.marker("after", OX_Rect{0, 0, 10, 10}, 0xffffffffu);
        Quiet::take();
        s.pass();
        s.pane->invalidateOffscreen();
        s.pass();
        EXPECT_EQ(s.names(), (S{"before", "after"}));
        EXPECT_EQ(s.log[1].context, s.pane->getOffScreenContext());
        EXPECT_EQ(s.log[1].blendMode, 2);
        const std::string log = Quiet::take();
        const std::string line = "layer has no offscreen buffer";
        ASSERT_NE(log.find(line), std::string::npos);
        EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << "said once";
    }
}

TEST(Surface, CachedLitPanelWithMultiplyLayerGolden) {
    // A cached panel: a lit sphere, then a surface that multiplies an orange
    // band over it. The second, cached pass gives the same picture.
    Quiet quiet;
    Bench b(64, 64);
    SurfaceBench s(b.vm, 64, 64);
    addLitMultiplyScene(b, s);
    s.pass();
    const velorin::test::SurfaceView first{reinterpret_cast<const uint8_t*>(s.target.getPixels()), 64, 64, 64};
    EXPECT_TRUE(velorin::test::matchesGolden(first, "view/controls/cached_lit_multiply.png"));
    s.target.clearSurface();
    s.pass();
    EXPECT_TRUE(s.names().empty()) << "all of it came from the caches";
    EXPECT_TRUE(velorin::test::matchesGolden(first, "view/controls/cached_lit_multiply.png"));
}

TEST(Surface, CachedPanesDrawAtTheTargetsScale) {
    // At 1.5 a cached pane gives the picture the live pane gives: drawn with
    // 1.5 pixels per unit, not at 1 and stretched.
    Quiet quiet;
    std::vector<OX_PackedColour> pictures[2];
    for (int cached = 0; cached < 2; ++cached) {
        Bench b(64, 64);
        SurfaceBench s(b.vm, 64, 64);
        if (!cached) s.pane->setProperty("useOffscreen", 0, "NO");
        s.pane->setColour(b.vm.findColour("grey"), 0);
        s.marker("a", OX_Rect{10, 10, 21, 13}, 0xff2020ffu);
        s.marker("b", OX_Rect{33, 41, 20, 7}, 0x2040ffffu);
        s.target.setScale(1.5f);
        s.target.setSurfaceSize(96, 96);
        s.target.clearSurface();
        s.pass();
        pictures[cached].assign(s.target.getPixels(), s.target.getPixels() + 96 * 96);
        if (cached) {
            // The cached second pass gives the same picture again.
            s.target.clearSurface();
            s.pass();
            EXPECT_TRUE(s.names().empty());
            EXPECT_TRUE(std::equal(pictures[1].begin(), pictures[1].end(), s.target.getPixels()));
        }
    }
    int differing = 0;
    for (size_t i = 0; i < pictures[0].size(); ++i) {
        const OX_PackedColour a = pictures[0][i], c = pictures[1][i];
        if (std::abs(a.r - c.r) > 2 || std::abs(a.g - c.g) > 2 || std::abs(a.b - c.b) > 2 || std::abs(a.a - c.a) > 2)
            ++differing;
    }
    EXPECT_EQ(differing, 0);
    // The marker's edge lies where 1.5 units put it: x 10 -> pixel 15.
    EXPECT_EQ(pictures[1][20 * 96 + 14].r, pictures[1][5 * 96 + 5].r) << "background left of the marker";
    EXPECT_EQ(pictures[1][20 * 96 + 15].g, 0x20);
}

TEST(Surface, CachedLitPanelWithMultiplyLayerAtOneAndAHalf) {
    Quiet quiet;
    Bench b(64, 64);
    SurfaceBench s(b.vm, 64, 64);
    addLitMultiplyScene(b, s);
    s.target.setScale(1.5f);
    s.target.setSurfaceSize(96, 96);
    s.target.clearSurface();
    s.pass();
    const velorin::test::SurfaceView view{reinterpret_cast<const uint8_t*>(s.target.getPixels()), 96, 96, 96};
    EXPECT_TRUE(velorin::test::matchesGolden(view, "view/controls/cached_lit_multiply_150.png"));
}

}  // namespace view_surface_test
