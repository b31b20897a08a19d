// The multi-order strip: layout and gliding, the client link by property
// and edit menu, reordering, range morphs, copies and the entry menu, the
// marker walk, preview refresh, dropping pointers when either side is
// deleted, and a golden of the strip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "OX_View/Controls/editors/MultipointTestKit.h"

using namespace controltest;

namespace {

constexpr uint32_t kControl = 2, kOption = 4, kCommand = 8;
using MO = OX_View_MultiOrder;
using MP = OX_View_Multipoint;

// A strip 200 x 16 at (10, 120) under the editor, linked to it, in the
// wave-table mode; wave w is a ramp up to a plateau of w * w / 256, so
// blends and moves show in the plateaus (the tags) and in the previews' ends.
struct StripBench : WaveBench {
    StripBench() {
        for (int w = 0; w < 16; ++w)
            for (int k = 0; k < 128; ++k)
                vi.waves().values[w][k] = static_cast<float>(w * w) / 256 * std::min(1.0f, static_cast<float>(k) / 120);
        client = editor();
        vi.set(vi.modeId, 2);
        strip = add<MO>(OX_Rect{10, 120, 200, 16}, "Order");
        strip->setProperty("clientmultipoint", 1, "Waves");
        settle();
    }
    // Glides to rest and fetches every preview.
    void settle() { tick(80); }
    float tag(int w) { return vi.waves().values[w][127] * 256; }
    static float preview(float tag) { return 0.5f - 0.4f * tag / 256; }
    vec2 centre(int i) {
        const OX_Rect& r = strip->entryRect(i);
        return vec2{r.x + r.w / 2, r.y + r.h / 2};
    }
    MP* client = nullptr;
    MO* strip = nullptr;
};

TEST(MultiOrder, BoxesOfAStripTwoHundredWide) {
    StripBench b;
    EXPECT_STREQ(b.strip->getTypeName(), "MultiOrder");
    EXPECT_EQ(b.strip->getNumPorts(), 4);
    EXPECT_EQ(b.strip->getNumColours(), 7);
    for (int i = 0; i < 16; ++i) {
        const OX_Rect& r = b.strip->entryRect(i);
        EXPECT_FLOAT_EQ(r.w, 10.25f) << i;
        EXPECT_FLOAT_EQ(r.x, 10 + 3.5f + 12.125f * static_cast<float>(i)) << i;
        EXPECT_FLOAT_EQ(r.y, 120.5f);
        EXPECT_FLOAT_EQ(r.h, 15);
    }
    // Shown again, the boxes start from the middle and glide apart.
    b.strip->setShown(true, OX_ViewControl::kAllLayers, false);
    EXPECT_FLOAT_EQ(b.strip->getPosition(0), 8.0f / 17.0f);
    b.tick();
    EXPECT_LT(b.strip->getPosition(0), 8.0f / 17.0f);
    EXPECT_GT(b.strip->getPosition(0), 0);
    b.settle();
    EXPECT_EQ(b.strip->getPosition(0), 0);
    EXPECT_EQ(b.strip->getPosition(15), 15.0f / 16.0f);
    OX_ViewControl* made = b.vm.createControl("MultiOrder", nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->getRect()->h, 16);
    delete made;
}

TEST(MultiOrder, ClientLinkByPropertyAndEditMenu) {
    StripBench b;
    EXPECT_EQ(b.strip->getClient(), b.client);
    EXPECT_EQ(b.client->getMultiOrder(), b.strip);
    EXPECT_NE(b.writePanel().find("PROPERTY control='Order' name='clientmultipoint' id='1' value='Waves'"),
              std::string::npos);
    // Previews come from the client's thumbnails: 0.5 - 0.4 x peak.
    EXPECT_FLOAT_EQ(b.strip->getPreview(8)[19], StripBench::preview(64));
    EXPECT_FLOAT_EQ(b.strip->getPreview(0)[19], 0.5f);
    // A name that no editor has: logged, no client.
    testing::internal::CaptureStderr();
    b.strip->setProperty("clientmultipoint", 1, "Nowhere");
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("WOOOPS... Order wants clientpane Nowhere, but it doesn't exist..."), std::string::npos);
    EXPECT_EQ(b.strip->getClient(), nullptr);
    EXPECT_EQ(b.client->getMultiOrder(), nullptr);
    EXPECT_EQ(b.writePanel().find("clientmultipoint"), std::string::npos);
    // Without a client, selecting changes only the strip and no preview is fetched.
    b.strip->markEntryChanged(4);
    vec2 p = b.centre(5);
    b.press(p.x, p.y);
    b.release(p.x, p.y);
    b.tick(3);
    EXPECT_EQ(b.strip->getSelected(), 5);
    EXPECT_EQ(b.client->getSelectedWave(), 0);
    EXPECT_TRUE(b.strip->isChanged(4));
    // The edit menu lists every editor, the current one checked.
    auto* second = b.editor("Other");
    b.menus.choose("Attach MultiPoint/Other");
    b.strip->performEditMenu(&p, true);
    const std::string menu = b.menus.lastMenuText();
    EXPECT_NE(menu.find("Waves"), std::string::npos);
    EXPECT_EQ(b.strip->getClient(), second);
    EXPECT_EQ(second->getMultiOrder(), b.strip);
    EXPECT_EQ(second->getSelectedWave(), b.strip->getSelected());
}

TEST(MultiOrder, OptionDragReordersTheWaves) {
    StripBench b;
    const vec2 from = b.centre(3), to = b.centre(7);
    b.press(from.x, from.y, kOption);
    EXPECT_EQ(b.strip->getDragMode(), MO::kReorder);
    b.drag((from.x + to.x) / 2, from.y);
    b.drag(to.x, to.y);
    EXPECT_EQ(b.strip->getDropIndex(), 7);
    // A gap opens at place 7: entries 4..7 target one place to the left.
    EXPECT_FLOAT_EQ(b.strip->getTarget(4), 3.0f / 16);
    EXPECT_FLOAT_EQ(b.strip->getTarget(7), 6.0f / 16);
    EXPECT_FLOAT_EQ(b.strip->getTarget(8), 8.0f / 16);
    b.release(to.x, to.y);
    // The client moved wave 3 to place 7: old waves 4..7 are now 3..6.
    EXPECT_FLOAT_EQ(b.tag(7), 9);
    EXPECT_FLOAT_EQ(b.tag(3), 16);
    EXPECT_FLOAT_EQ(b.tag(6), 49);
    EXPECT_EQ(b.strip->getSelected(), 7);
    EXPECT_EQ(b.client->getSelectedWave(), 7);
    EXPECT_EQ(b.strip->getDragMode(), MO::kSelect);
    // The previews travelled with their waves.
    EXPECT_FLOAT_EQ(b.strip->getPreview(7)[19], StripBench::preview(9));
    EXPECT_FLOAT_EQ(b.strip->getPreview(3)[19], StripBench::preview(16));
    b.settle();
    EXPECT_FLOAT_EQ(b.strip->entryRect(4).x, 10 + 3.5f + 12.125f * 4);
}

TEST(MultiOrder, CommandPressMorphsTheRange) {
    StripBench b;
    vec2 p = b.centre(2);
    b.press(p.x, p.y);
    b.release(p.x, p.y);
    ASSERT_EQ(b.strip->getSelected(), 2);
    p = b.centre(9);
    b.press(p.x, p.y, kCommand);
    EXPECT_EQ(b.strip->getDragMode(), MO::kRange);
    EXPECT_EQ(b.strip->getMarker(), 2);
    b.release(p.x, p.y);
    // Waves 3..8 became blends of waves 2 and 9.
    for (int w = 3; w <= 8; ++w) EXPECT_NEAR(b.tag(w), 4 + (81.0f - 4) * static_cast<float>(w - 2) / 7, 1e-4f) << w;
    for (int w = 0; w < 16; ++w) EXPECT_EQ(b.strip->isChanged(w), w >= 3 && w <= 8) << w;
    EXPECT_EQ(b.strip->getChangedCount(), 6);
    b.settle();
    EXPECT_EQ(b.strip->getChangedCount(), 0);
    EXPECT_NEAR(b.strip->getPreview(5)[19], StripBench::preview(b.tag(5)), 1e-5f);
    // The highlighted range walks back to the selection.
    EXPECT_EQ(b.strip->getMarker(), 9);
}

TEST(MultiOrder, MarkerWalkSlowsDownAtTheEnd) {
    StripBench b;
    b.strip->setSelectedEntry(0);
    const vec2 p = b.centre(12);
    b.menus.choose("Morph");
    b.press(p.x, p.y, kControl);  // morph 12 .. 0: the marker jumps to 12
    EXPECT_EQ(b.strip->getMarker(), 12);
    EXPECT_EQ(b.strip->getChangedCount(), 11);
    EXPECT_NEAR(b.tag(6), 144.0f / 2, 1e-4f);
    std::vector<int> marks;
    for (int i = 0; i < 30 && b.strip->getMarker() != 0; ++i) {
        b.tick();
        marks.push_back(b.strip->getMarker());
    }
    // One step per tick while the range is long, then every tick or two.
    ASSERT_GE(marks.size(), 12u);
    EXPECT_EQ(marks.back(), 0);
    EXPECT_LT(marks.size(), 20u);
}

TEST(MultiOrder, CopiesAndTheEntryMenu) {
    StripBench b;
    vec2 p = b.centre(9);
    b.press(p.x, p.y);
    b.release(p.x, p.y);
    // Option-Command copies the selected wave onto the pressed one.
    p = b.centre(4);
    b.press(p.x, p.y, kOption | kCommand);
    b.release(p.x, p.y);
    EXPECT_FLOAT_EQ(b.tag(4), 81);
    EXPECT_TRUE(b.strip->isChanged(4));
    EXPECT_EQ(b.strip->getSelected(), 9);
    // "Duplicate" copies the selected onto the clicked one.
    p = b.centre(11);
    b.menus.choose("Duplicate");
    b.press(p.x, p.y, kControl);
    EXPECT_FLOAT_EQ(b.tag(11), 81);
    // "Exchange" moves the selected to the clicked place; all the waves
    // between shift and get new previews.
    b.settle();
    p = b.centre(13);
    b.menus.choose("Exchange");
    b.press(p.x, p.y, kControl);
    EXPECT_FLOAT_EQ(b.tag(13), 81);
    EXPECT_FLOAT_EQ(b.tag(9), 100);
    for (int w = 9; w <= 13; ++w) EXPECT_TRUE(b.strip->isChanged(w)) << w;
    // A Control-click on the selected entry opens no menu and selects.
    p = b.centre(9);
    b.menus.choose("Morph");
    b.press(p.x, p.y, kControl);
    b.release(p.x, p.y);
    EXPECT_EQ(b.strip->getSelected(), 9);
    EXPECT_FLOAT_EQ(b.tag(10), 81);
    EXPECT_FLOAT_EQ(b.tag(11), 144);
}

TEST(MultiOrder, DeletingEitherSideDropsThePointers) {
    {
        StripBench b;
        b.client->destroyControl();
        EXPECT_EQ(b.strip->getClient(), nullptr);
        // Timer, presses, menus and drawing work on alone (ASan).
        b.strip->markEntryChanged(3);
        b.settle();
        const vec2 p = b.centre(6);
        b.press(p.x, p.y, kOption);
        b.drag(p.x + 30, p.y);
        b.release(p.x + 30, p.y);
        b.menus.choose("Morph");
        b.press(b.centre(1).x, p.y, kControl);
        b.vm.drawRegion(b.root->getRect());
    }
    StripBench b;
    b.strip->destroyControl();
    EXPECT_EQ(b.client->getMultiOrder(), nullptr);
    b.vi.set(b.vi.selectId, 5);
    b.vi.publish(b.vi.curveId);
    b.press(WaveBench::px(0.5f), WaveBench::py(0));
    b.drag(WaveBench::px(0.6f), WaveBench::py(0.5f));
    b.release(WaveBench::px(0.6f), WaveBench::py(0.5f));
    EXPECT_EQ(b.client->getSelectedWave(), 5);
}

TEST(MultiOrder, GoldenStrip) {
    StripBench b;
    b.colour(b.strip, "Background", 0x1c2026ffu);
    b.colour(b.strip, "Border", 0x607080ffu);
    b.colour(b.strip, "SelectBorder", 0xffb020ffu);
    b.colour(b.strip, "TweenBorder", 0x40c0ffffu);
    // A sine of rising strength per wave; wave 5 selected, 2..5 highlighted.
    for (int w = 0; w < 16; ++w)
        for (int k = 0; k < 128; ++k)
            b.vi.waves().values[w][k] =
                std::sin(static_cast<float>(k) * 6.2831853f / 128) * static_cast<float>(w + 1) / 16;
    b.vi.publish(b.vi.waveId);
    b.settle();
    b.client->setShown(false, OX_ViewControl::kAllLayers, false);  // the strip alone
    vec2 p = b.centre(2);
    b.press(p.x, p.y);
    b.release(p.x, p.y);
    p = b.centre(5);
    b.press(p.x, p.y, kCommand);
    EXPECT_TRUE(b.golden("multiorder_strip.png"));
    b.release(p.x, p.y);
}

}  // namespace
