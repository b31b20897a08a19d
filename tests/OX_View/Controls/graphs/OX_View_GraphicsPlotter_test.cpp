// The graphics plotter: the changed byte's redraw and clearing, placing and
// scaling the entries, skipped graphics, and scene blocks that claim more
// entries or graphics than there are.
#include <gtest/gtest.h>

#include <cstring>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/displays/LevelTestKit.h"
#include "OX_View/Controls/graphs/OX_View_GraphicsPlotter.h"

using namespace controltest;

namespace {

using Plotter = leveltest::Counting<OX_View_GraphicsPlotter>;
using Entry = OX_View_GraphicsPlotter::Entry;

// Publishes one scene parameter whose block the tests fill by hand. Its 336 bytes are 16 entries
// of 20 bytes, a 64-bit count at 320 and the changed byte at 328.
class SceneInterface : public ControlInterface {
public:
    SceneInterface() {
        scene = addParameter(1, "Scn", "Scene", ParamInfo::kComplex, 0, 336, 0);
        blocks[scene].assign(336, 0);
    }
    int32_t scene;
};

// Records where it was drawn and with which opacity.
class RecordingGraphic : public OX_Graphic {
public:
    RecordingGraphic(OX_ViewMan* vm, float w, float h) : OX_Graphic(vm, 0) {
        setWidth(w);
        setHeight(h);
    }
    // Paints nothing; the tests read the recorded calls back, in drawing order.
    void draw(OX_Context*, OX_Rect rect, int32_t, int32_t, float position, float, float alpha) override {
        drawn.push_back({rect, position, alpha});
    }
    struct Drawn {
        OX_Rect rect;
        float position, alpha;
    };
    std::vector<Drawn> drawn;
};

struct PlotterFixture : ::testing::Test {
    PlotterFixture() {
        // The control spans x 10 to 110 and y 20 to 70, which the expected positions below build
        // on.
        plotter = b.add<Plotter>({10, 20, 100, 50});
        b.bind(plotter, 0, b.vi.scene);
        for (int i = 0; i < 2; ++i) {
            graphics[i] = new RecordingGraphic(&b.vm, 20, 10);
            plotter->setGraphic(graphics[i], i * 3);  // "Graphic 1" and "Graphic 4"
        }
    }
    ~PlotterFixture() override {
        // The fixture owns the graphics, while the bench and its controls outlive this destructor
        // body. Each control lets go of its graphics first, so none is left holding a deleted
        // pointer.
        for (OX_ViewControl* c = b.root->getFirstChildControl(); c; c = c->getNextControl())
            for (int32_t g = 0; g < c->getNumGraphics(); ++g) c->setGraphic(nullptr, g);
        for (auto* g : graphics) delete g;
    }
    // Rewrites the whole block. The count is written as given, whatever the list holds, so a test
    // can claim more entries than exist. A list may have 16 entries at most, since a 17th would
    // start at byte 320 and run past the end.
    void scene(std::initializer_list<Entry> entries, uint64_t count, uint8_t changed) {
        std::vector<uint8_t>& block = b.vi.blocks[b.vi.scene];
        std::fill(block.begin(), block.end(), 0);
        size_t at = 0;
        for (const Entry& e : entries) std::memcpy(block.data() + 20 * at++, &e, sizeof e);
        std::memcpy(block.data() + 320, &count, sizeof count);
        block[328] = changed;
    }
    void draw() { plotter->draw(&b.vm.context); }
    Quiet quiet;
    BenchOf<SceneInterface> b{200, 100};
    Plotter* plotter = nullptr;
    RecordingGraphic* graphics[2] = {};
};

TEST_F(PlotterFixture, ChangedByteRedrawsOnceAndIsCleared) {
    EXPECT_STREQ(plotter->getGraphicName(19), "Graphic 20");
    scene({}, 0, 1);
    // Drops redraws counted during setup, so the 1 expected below belongs to the tick alone.
    plotter->redraws = 0;
    b.tick();
    EXPECT_EQ(plotter->redraws, 1);
    EXPECT_EQ(b.vi.blocks[b.vi.scene][328], 0);
    b.tick(3);
    EXPECT_EQ(plotter->redraws, 1);
    draw();
    EXPECT_TRUE(graphics[0]->drawn.empty());
}

TEST_F(PlotterFixture, EntriesAreCentredScaledAndSkippedWhenUnset) {
    // An entry holds x, y, graphic index, opacity and scale. The second names index 1, which the
    // fixture leaves unset between 0 and 3.
    scene({{0.5f, 0.5f, 0, 0.7f, 1}, {0.5f, 0.5f, 1, 1, 1}, {0.5f, 0.5f, 0, 1, 0.5f}, {0, 1, 3, 0.25f, 2}}, 4, 0);
    draw();
    ASSERT_EQ(graphics[0]->drawn.size(), 2u);  // the entry naming "Graphic 2" is skipped
    const OX_Rect full = graphics[0]->drawn[0].rect;
    // The centre is 10 + 0.5 * 100 = 60, and half the graphic's width of 20 comes off.
    EXPECT_FLOAT_EQ(full.x, 10 + 50 - 10);
    EXPECT_FLOAT_EQ(full.y, 20 + 25 - 5);
    EXPECT_FLOAT_EQ(full.w, 20);
    EXPECT_FLOAT_EQ(graphics[0]->drawn[0].alpha, 0.7f);
    EXPECT_FLOAT_EQ(graphics[0]->drawn[0].position, 1.0f);
    const OX_Rect half = graphics[0]->drawn[1].rect;
    EXPECT_FLOAT_EQ(half.x + half.w / 2, full.x + full.w / 2);
    EXPECT_FLOAT_EQ(half.w, 10);
    ASSERT_EQ(graphics[1]->drawn.size(), 1u);
    // Scale 2 makes the graphic 40 by 20 around the corner (10, 70), so it begins at -10: entries
    // are not clamped to the control.
    EXPECT_FLOAT_EQ(graphics[1]->drawn[0].rect.x, 10 - 20);
    EXPECT_FLOAT_EQ(graphics[1]->drawn[0].rect.y, 70 - 10);
}

TEST_F(PlotterFixture, HostileCountsIndexesAndShortBlocksStayInBounds) {
    // A count far past 16 draws the 16 entries there are; graphic index 20
    // and above name nothing.
    std::vector<Entry> many(16, Entry{0.5f, 0.5f, 0, 1, 1});
    many[3].graphic = 20;
    many[4].graphic = 0xffffffffu;
    scene({}, ~0ull, 0);
    // Copied after scene(), which zeroes the block.
    std::memcpy(b.vi.blocks[b.vi.scene].data(), many.data(), 16 * sizeof(Entry));
    draw();
    EXPECT_EQ(graphics[0]->drawn.size(), 14u);

    // A parameter smaller than a scene is not read at all.
    graphics[0]->drawn.clear();
    b.vi.blocks[b.vi.scene].assign(100, 0xff);
    // For a complex parameter maxValue holds the size in bytes, so it has to shrink along with the
    // block.
    b.vi.param(b.vi.scene)->maxValue = 100;
    draw();
    b.tick();
    EXPECT_TRUE(graphics[0]->drawn.empty());
}

}  // namespace
