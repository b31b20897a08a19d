// Lights and shaded primitives: the ray geometry of the three shapes, the
// light's position and its hard and soft shadows, shading, the pixel write
// and the rectangle the pixel loop is kept to; a pane's offscreen pass that
// hands its lights and primitives to its buffer (golden).
#include <gtest/gtest.h>

#include <cmath>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/common/OX_CapsuleRect.h"
#include "OX_View/Controls/displays/OX_ViewLight.h"
#include "OX_View/Controls/displays/OX_ViewPrimitive.h"
#include "OX_View/Controls/containers/OX_View_Pane.h"

using namespace controltest;

namespace {

constexpr vec3 kDown{0, 0, -1};

void expectVec(vec3 a, vec3 b, const char* what) {
    EXPECT_NEAR(a.x, b.x, 1e-4f) << what;
    EXPECT_NEAR(a.y, b.y, 1e-4f) << what;
    EXPECT_NEAR(a.z, b.z, 1e-4f) << what;
}

// A primitive over (0, 0, 64, 64), prepared as the context does it.
struct ShapeBench : Bench {
    ShapeBench() : Bench(64, 64) {}
    OX_ViewPrimitive* shape(int32_t base, int32_t cap = OX_ViewPrimitive::kFlat) {
        auto* p = add<OX_ViewPrimitive>(OX_Rect{0, 0, 64, 64});
        p->baseShape = base;
        p->capStyle = cap;
        p->preparePrimitive(nullptr, 0);
        return p;
    }
};

}  // namespace

TEST(Primitive, ShapesAnswerStraightDownRays) {
    ShapeBench b;
    {
        // Sphere of radius 16 centred at height 10.
        OX_ViewPrimitive* s = b.shape(OX_ViewPrimitive::kSphere);
        s->radius = 0.25f;
        vec3 n{}, h{};
        float t = 0;
        ASSERT_TRUE(s->intersect(&n, &h, &t, vec3{32, 32, 1000}, kDown));
        EXPECT_FLOAT_EQ(h.z, 26.0f);
        expectVec(n, vec3{0, 0, 1}, "sphere top");
        EXPECT_FALSE(s->intersect(&n, &h, &t, vec3{32 + 17, 32, 1000}, kDown));
        EXPECT_NEAR(t, 1.0f, 1e-4f);
    }
    {
        // Cylinder of radius 0.375 x 64 = 24, top at 10.
        OX_ViewPrimitive* c = b.shape(OX_ViewPrimitive::kCylinder);
        c->extent2 = 0.375f;
        vec3 n{}, h{};
        float t = 0;
        ASSERT_TRUE(c->intersect(&n, &h, &t, vec3{32 + 12, 32, 1000}, kDown));
        EXPECT_FLOAT_EQ(h.z, 10.0f);
        expectVec(n, vec3{0, 0, 1}, "flat cap");
        EXPECT_FALSE(c->intersect(&n, &h, &t, vec3{32 + 24, 32, 1000}, kDown));
        EXPECT_EQ(t, 10000.0f);
    }
    {
        // Box with a bevel of 0.2 x 64 x 0.5 = 6.4.
        OX_ViewPrimitive* box = b.shape(OX_ViewPrimitive::kBox);
        box->bevel = 0.5f;
        box->extent2 = 0.5f;
        box->preparePrimitive(nullptr, 0);
        vec3 n{}, h{};
        float t = 7;
        ASSERT_TRUE(box->intersect(&n, &h, &t, vec3{3.2f, 32, 1000}, kDown));
        const float k = 1.0f / std::sqrt(0.5f);
        expectVec(n, vec3{-0.5f * k, 0, 0.5f * k}, "bevelled edge");
        EXPECT_EQ(t, 7.0f) << "a straight-down hit leaves the distance";
        EXPECT_FALSE(box->intersect(&n, &h, &t, vec3{0, 32, 1000}, kDown));
        // Oblique rays: hit -100, miss 100.
        const vec3 slanted{0.6f, 0, -0.8f};
        EXPECT_TRUE(box->intersect(nullptr, &h, &t, vec3{32 - 7.5f * 6, 32, 60}, slanted));
        EXPECT_EQ(t, -100.0f);
        EXPECT_FALSE(box->intersect(nullptr, &h, &t, vec3{-400, 32, 60}, slanted));
        EXPECT_EQ(t, 100.0f);
    }
}

TEST(Primitive, CapNormals) {
    ShapeBench b;
    OX_ViewPrimitive* p = b.shape(OX_ViewPrimitive::kCylinder, OX_ViewPrimitive::kDome);
    p->radius = 0.25f;  // dome radius 16
    const vec3 c = p->getCentre();
    expectVec(p->capNormal(c, c), vec3{0, 0, 1}, "dome centre");
    expectVec(p->capNormal(c, vec3{c.x + 20, c.y, c.z}), vec3{0, 0, 1}, "beyond the dome");
    expectVec(p->capNormal(c, vec3{c.x + 16, c.y, c.z}), vec3{-1, 0, 0}, "dome rim");
    // Ripples whose normal vanishes count as flat (height 0 at the centre).
    p->capStyle = OX_ViewPrimitive::kRipples;
    p->anisotropyHeight = 0;
    const vec3 n = p->capNormal(c, c);
    expectVec(n, vec3{0, 0, 1}, "vanishing ripple");
}

TEST(Primitive, ObliqueCylinderSideHitsGiveTheClosestPoint) {
    ShapeBench b;
    OX_ViewPrimitive* c = b.shape(OX_ViewPrimitive::kCylinder);
    // A ray from the left, slightly down, through the side of the cylinder.
    const vec3 from{-100, 32, 6};
    const float l = std::sqrt(132.0f * 132.0f + 1.0f);
    const vec3 dir{132.0f / l, 0, -1.0f / l};
    vec3 h{-1, -1, -1};
    float t = 0;
    ASSERT_TRUE(c->intersect(nullptr, &h, &t, from, dir));
    EXPECT_LT(t, 0);
    EXPECT_NEAR(h.x, 32.0f, 0.5f);  // the ray's point nearest the axis
    EXPECT_NEAR(h.y, 32.0f, 1e-3f);
}

TEST(Light, PositionIntensityAndShadows) {
    Bench b(200, 100);
    auto* light = b.add<OX_ViewLight>(OX_Rect{0, 0, 100, 100});
    light->x = 10;
    EXPECT_FLOAT_EQ(light->computePosition().x, 150.0f);
    light->x = -10;
    EXPECT_FLOAT_EQ(light->computePosition().x, -50.0f);
    light->x = 0;
    light->z = 10;  // (50, 50, 100)

    OX_SoftwareContext context;
    vec3 dir{};
    float intensity = 0;
    struct Case {
        float size, brightness, expected;
    } cases[] = {{2, 1, 1.0f}, {50, 1, 0.7f}, {50, 2, 1.4f}};
    for (const Case& c : cases) {
        light->size = c.size;
        light->brightness = c.brightness;
        ASSERT_TRUE(light->illuminate(&context, nullptr, &dir, &intensity, vec3{50, 50, 0}));
        EXPECT_NEAR(intensity, c.expected, 1e-5f) << c.size;
        expectVec(dir, vec3{0, 0, -1}, "straight down");
    }
    // A point at the light itself still has a direction.
    light->size = 1;
    light->brightness = 1;
    ASSERT_TRUE(light->illuminate(&context, nullptr, &dir, &intensity, vec3{50, 50, 100}));
    EXPECT_FALSE(std::isnan(dir.x) || std::isnan(dir.z));

    // A sphere between the light and the point shadows it; beside it, not.
    auto* sphere = b.add<OX_ViewPrimitive>(OX_Rect{40, 40, 20, 20});
    sphere->baseShape = OX_ViewPrimitive::kSphere;
    sphere->extrusion = 50;
    context.addObserver(sphere);
    EXPECT_FALSE(light->illuminate(&context, nullptr, &dir, &intensity, vec3{50, 50, 0}));
    const vec2 beside{140, 40}, between{40, 40};
    sphere->moveTo(&beside, false);
    sphere->preparePrimitive(&context, 0);
    intensity = 0;
    EXPECT_TRUE(light->illuminate(&context, nullptr, &dir, &intensity, vec3{50, 50, 0}));
    EXPECT_FLOAT_EQ(intensity, 1.0f);
    // The asking primitive is never its own occluder.
    sphere->moveTo(&between, false);
    sphere->preparePrimitive(&context, 0);
    EXPECT_TRUE(light->illuminate(&context, sphere, &dir, &intensity, vec3{50, 50, 0}));
}

TEST(Light, PreparedByTheContext) {
    Bench b;
    auto* light = b.add<OX_ViewLight>(OX_Rect{0, 0, 10, 10});
    OX_SoftwareContext context;
    light->softness = 0;
    context.addOverlay(light);
    EXPECT_FLOAT_EQ(light->getSoftnessScale(), 1.0f);
    EXPECT_EQ(light->getLightColour(), b.vm.findColour("white"));
    light->softness = 1;
    light->setColour(b.vm.findColour("orange"), 0);
    light->prepareLight(&context, 0);
    EXPECT_FLOAT_EQ(light->getSoftnessScale(), 0.5f);
    EXPECT_EQ(light->getLightColour(), b.vm.findColour("orange"));
}

TEST(Primitive, ShadesAndWritesPixels) {
    Bench b(64, 64);
    OX_Colour diffuse;
    diffuse.setRGBA(0.2f, 0.4f, 0.1f, 1.0f);
    auto* p = b.add<OX_ViewPrimitive>(OX_Rect{0, 0, 64, 64});
    p->setColour(&diffuse, 0);  // specular and ambient fall back to it
    auto* light = b.add<OX_ViewLight>(OX_Rect{22, 22, 20, 20});
    light->z = 10;  // straight above the centre at 100
    light->specularity = 0.5f;

    OX_SoftwareContext context;
    context.setSurfaceSize(64, 64);
    context.setColourComponents(0x102030ffu);
    context.fillRect(OX_Rect{0, 0, 64, 64});
    Quiet quiet;
    context.addOverlay(light);
    context.addObserver(p);
    p->render(&context);
    // 0.1 ambient + 0.36 diffuse + 0.5 specular, all of the diffuse colour.
    const OX_PackedColour centre = context.getPixels()[32 * 64 + 32];
    EXPECT_EQ(centre.r, 49);
    EXPECT_EQ(centre.g, 98);
    EXPECT_EQ(centre.b, 24);
    EXPECT_EQ(centre.a, 255);
    // Outside the cylinder (radius 25.6) the pixel is unchanged.
    const OX_PackedColour corner = context.getPixels()[1 * 64 + 1];
    EXPECT_EQ(corner, (OX_PackedColour{0x10, 0x20, 0x30, 0xff}));

    // Without a pixel buffer nothing is drawn.
    OX_SoftwareContext noPixels;
    Quiet::take();
    p->render(&noPixels);
    EXPECT_NE(Quiet::take().find("but not offscreen..."), std::string::npos);
}

TEST(Primitive, OriginMapsPixelsAndTheLoopKeepsToTheFootprint) {
    Bench b(200, 100);
    auto* p = b.add<OX_ViewPrimitive>(OX_Rect{95, 45, 10, 10});
    p->baseShape = OX_ViewPrimitive::kSphere;
    p->radius = 0.3f;
    OX_SoftwareContext context;
    context.setSurfaceSize(16, 16);
    context.setOrigin(-100, -50);
    context.addObserver(p);
    p->render(&context);
    EXPECT_EQ(context.getPixels()[0].a, 255) << "pixel (0, 0) is view point (100, 50)";
    EXPECT_EQ(context.getPixels()[5 * 16 + 5].a, 0);

    // Every pixel outside the rectangle the loop visits misses the shape,
    // for each shape and a moved origin.
    for (int32_t shape : {0, 1, 2}) {
        p->baseShape = shape;
        p->preparePrimitive(&context, 0);
        int32_t x0, y0, x1, y1;
        p->renderArea(&context, x0, y0, x1, y1);
        for (int32_t j = 0; j < 16; ++j)
            for (int32_t i = 0; i < 16; ++i) {
                if (i >= x0 && i < x1 && j >= y0 && j < y1) continue;
                vec3 h{}, n{};
                float t = 0;
                EXPECT_FALSE(p->intersect(&n, &h, &t, vec3{i + 100.0f, j + 50.0f, 1000}, kDown))
                    << shape << " " << i << "," << j;
            }
    }
}

TEST(Primitive, ScriptKeepsConstructionValues) {
    Bench b;
    auto* p = b.add<OX_ViewPrimitive>(OX_Rect{0, 0, 64, 64}, "Prim");
    const std::string fresh = b.writePanel();
    for (const char* key : {"specular", "ambient", "diffuse", "baseShape", "capStyle", "radius", "extrusion"})
        EXPECT_EQ(fresh.find(std::string("name='") + key + "'"), std::string::npos) << key;
    p->ambient = 0.5f;
    EXPECT_NE(b.writePanel().find("name='ambient'"), std::string::npos);
}

TEST(Capsule, RoundedEndsStopShortOfTheFarEdge) {
    OX_SoftwareContext context;
    context.setSurfaceSize(40, 40);
    OX_Colour white;
    white.setRGBA(1, 1, 1, 1);
    // A vertical thumb 10 wide, 30 high at (10, 5): the lower cap ends at 31.
    fillCapsuleRect(&context, &white, OX_Rect{10, 5, 10, 30}, true, false);
    auto alpha = [&](int x, int y) { return context.getPixels()[y * 40 + x].a; };
    EXPECT_EQ(alpha(15, 20), 255);
    EXPECT_EQ(alpha(15, 33), 0) << "4 units short of the bottom";
    EXPECT_EQ(alpha(10, 5), 0) << "round top corner";
    EXPECT_EQ(alpha(15, 6), 255);
    // Horizontal and unrounded.
    context.clearSurface();
    fillCapsuleRect(&context, &white, OX_Rect{2, 2, 30, 10}, true, true);
    EXPECT_EQ(alpha(2, 2), 0);
    EXPECT_EQ(alpha(3, 7), 255);
    EXPECT_EQ(alpha(30, 7), 0);
    context.clearSurface();
    fillCapsuleRect(&context, &white, OX_Rect{2, 2, 30, 10}, false, true);
    EXPECT_EQ(alpha(2, 2), 255);
}

TEST(Primitive, LitPanesGolden) {
    // Two 64 x 64 cached panes, each with a sphere, a cylinder and a low
    // light at the upper left, so the sphere shadows the cylinder's top:
    // hard shadows on the left, soft on the right.
    Bench b(128, 64);
    Quiet quiet;
    OX_Colour blue, sand;
    blue.setRGBA(0.25f, 0.45f, 0.85f, 1);
    sand.setRGBA(0.85f, 0.75f, 0.55f, 1);
    for (int32_t k = 0; k < 2; ++k) {
        auto* pane = static_cast<OX_View_Pane*>(OX_View_Pane::create(&b.vm, OX_Rect{64.0f * k, 0, 64, 64}));
        b.root->addSubControl(pane, OX_ViewControl::kAllLayers, false);
        pane->setEditMode(false);
        pane->setColour(b.vm.findColour("grey"), 0);
        pane->setProperty("useOffscreen", 0, "YES");
        pane->setShown(true, OX_ViewControl::kAllLayers, false);
        auto* sphere = new OX_ViewPrimitive(&b.vm, OX_Rect{64.0f * k + 16, 2, 28, 28});
        sphere->baseShape = OX_ViewPrimitive::kSphere;
        sphere->radius = 0.3f;
        sphere->diffuse = 1;
        sphere->ambient = 0.25f;
        sphere->extrusion = 20;
        sphere->setColour(&blue, 0);
        auto* cylinder = new OX_ViewPrimitive(&b.vm, OX_Rect{64.0f * k + 30, 30, 28, 28});
        cylinder->setColour(&sand, 0);
        cylinder->extrusion = 8;
        cylinder->diffuse = 1;
        cylinder->ambient = 0.25f;
        auto* light = new OX_ViewLight(&b.vm, OX_Rect{64.0f * k, 0, 16, 16});
        light->x = light->y = -4;
        light->z = 6.8f;
        light->size = k == 0 ? 1.0f : 12.0f;
        for (OX_ViewControl* c : {static_cast<OX_ViewControl*>(sphere), static_cast<OX_ViewControl*>(cylinder),
                                  static_cast<OX_ViewControl*>(light)}) {
            pane->addSubControl(c, OX_ViewControl::kAllLayers, false);
            c->setEditMode(false);
            c->setShown(true, OX_ViewControl::kAllLayers, false);
        }
    }
    EXPECT_TRUE(b.golden("lit_panes.png"));
    const std::string log = Quiet::take();
    EXPECT_NE(log.find("adds Light ViewLight"), std::string::npos);
    EXPECT_NE(log.find("adds Primitive ViewPrimitive"), std::string::npos);
}
