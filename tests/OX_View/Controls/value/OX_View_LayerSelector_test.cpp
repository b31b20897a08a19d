// The layer selector: cells, the value rule on bound parameters, skipping
// the current layer, the wheel, attaching panes, the default view in the
// preference file, its script lines and what it drops.
#include <gtest/gtest.h>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/value/OX_View_LayerSelector.h"
#include "OX_View/Controls/containers/OX_View_Pane.h"
#include "OrvexFrame/engine/OX_EngineServices.h"

using namespace controltest;

namespace {

// A selector at (10, 10), 120 x 16, and panes of four layers.
struct SelectorBench : Bench {
    // The editor's preference file (under the test's own home folder).
    SelectorBench() : Bench(200, 100) {
        OX_ProcessDescription d{};
        std::snprintf(d.productTitle, sizeof d.productTitle, "SelectorTest");
        std::snprintf(d.makerName, sizeof d.makerName, "TestMaker");
        std::snprintf(d.productName, sizeof d.productName, "SelectorTest");
        vm.setProcessDescription(&d);
        vm.loadPreferences();
    }
    OX_View_Pane* pane(const char* paneName, int32_t layers = 4) {
        auto* p = static_cast<OX_View_Pane*>(OX_View_Pane::create(&vm, OX_Rect{0, 40, 50, 50}));
        p->setName(paneName);
        root->addSubControl(p, OX_ViewControl::kAllLayers, false);
        p->setEditMode(false);
        const char* names[] = {"Osc", "Filter", "Env", "LFO"};
        for (int32_t i = 0; i < layers; ++i) p->setProperty("layer", i, names[i % 4]);
        return p;
    }
    OX_View_LayerSelector* selector(const char* selectorName = "Pages") {
        return add<OX_View_LayerSelector>(OX_Rect{10, 10, 120, 16}, selectorName);
    }
    // A press in the middle of cell `i` of `n` along the strip.
    void pressCell(OX_View_LayerSelector* s, int32_t i, int32_t n, uint32_t modifiers = 0) {
        const vec2 p{11 + (static_cast<float>(i) + 0.5f) * 118.0f / static_cast<float>(n), 18};
        s->mouseDown(&p, modifiers);
    }
};

}  // namespace

TEST(LayerSelector, BoundValueFollowsFirstValuePlusLayer) {
    Quiet quiet;
    SelectorBench b;
    OX_View_Pane* pane = b.pane("Page");
    auto* s = b.selector();
    s->attachPane(pane, 0);
    b.bind(s, 0, b.vi.fromTwo);  // 2..5
    b.pressCell(s, 2, 4);
    EXPECT_EQ(b.value(b.vi.fromTwo), 4);
    EXPECT_EQ(pane->getCurrentItem(), 2);
    const float engine = 3;
    s->setParameterValue(0, &engine);
    EXPECT_EQ(pane->getCurrentItem(), 1);
    // A context click on a selector bound to a real parameter is a press.
    b.pressCell(s, 3, 4, 2);
    EXPECT_EQ(pane->getCurrentItem(), 3);
    EXPECT_EQ(b.menus.shownCount(), 0);
}

TEST(LayerSelector, CellsSkippingAndWheel) {
    Quiet quiet;
    SelectorBench b;
    OX_View_Pane* pane = b.pane("Page");
    OX_View_Pane* second = b.pane("Second");
    auto* s = b.selector();
    s->setProperty("skipselected", 1, "yes");
    s->attachPane(pane, 0);
    s->attachPane(second, -1);
    pane->selectItem(1);
    // Three cells: the second is the layer after the gap.
    b.pressCell(s, 1, 3);
    EXPECT_EQ(pane->getCurrentItem(), 2);
    EXPECT_EQ(second->getCurrentItem(), 2) << "every client pane follows";
    // The wheel wraps both ways, and only with scrolling on.
    s->mouseWheel(1, 0);
    EXPECT_EQ(pane->getCurrentItem(), 2);
    s->setProperty("scrolling", 1, "yes");
    pane->selectItem(3);
    s->mouseWheel(1, 0);
    EXPECT_EQ(pane->getCurrentItem(), 0);
    s->mouseWheel(-1, 0);
    EXPECT_EQ(pane->getCurrentItem(), 3);

    // A single layer with skipping: no cell, presses do nothing.
    SelectorBench one;
    OX_View_Pane* lone = one.pane("Lone", 1);
    auto* t = one.selector();
    t->setProperty("skipselected", 1, "yes");
    t->attachPane(lone, 0);
    one.pressCell(t, 0, 1);
    EXPECT_EQ(lone->getCurrentItem(), 0);
}

TEST(LayerSelector, AttachingAndLayerRange) {
    Quiet quiet;
    SelectorBench b;
    OX_View_Pane* pane = b.pane("Page");
    auto* s = b.selector();
    b.bind(s, 0, b.vi.layerIndex);  // -1 .. 7, -1 meaning none chosen
    EXPECT_TRUE(s->isLayerRange());
    pane->selectItem(2);
    const float none = -1;
    s->setParameterValue(0, &none);
    s->attachPane(pane, -1);
    EXPECT_EQ(pane->getCurrentItem(), 0) << "(int)(-1 + 0.5) is 0";
    pane->selectItem(2);
    s->setParameterValue(0, &none);
    EXPECT_EQ(pane->getCurrentItem(), 2) << "-1 through the port switches nothing";
    // Attaching an attached pane detaches it; eight at most.
    s->attachPane(pane, -1);
    EXPECT_EQ(s->getClientPane(0), nullptr);
    std::vector<OX_View_Pane*> many;
    for (int i = 0; i < 9; ++i) {
        many.push_back(b.pane(("P" + std::to_string(i)).c_str()));
        s->attachPane(many.back(), -1);
    }
    EXPECT_EQ(s->getClientPane(7), many[7]);
    for (int32_t k = 0; k < 8; ++k) EXPECT_NE(s->getClientPane(k), many[8]);
    // A deleted pane leaves its position.
    many[3]->destroyControl();
    EXPECT_EQ(s->getClientPane(3), nullptr);
}

TEST(LayerSelector, DefaultViewInThePreferenceFile) {
    Quiet quiet;
    {
        SelectorBench b;
        OX_View_Pane* pane = b.pane("Page");
        auto* s = b.selector("Remembered");
        s->attachPane(pane, 0);
        pane->selectItem(2);
        b.menus.choose("Set as Default View");
        b.pressCell(s, 0, 4, 2);
        EXPECT_EQ(pane->getCurrentItem(), 2) << "the context click only opened the menu";
        ASSERT_NE(b.vm.getPreferenceValue("Remembered", "default", 0), nullptr);
        EXPECT_STREQ(b.vm.getPreferenceValue("Remembered", "default", 0), "Env");
    }
    {
        // The next opening of an editor restores it; later openings only
        // with alwaysSyncToPrefs.
        SelectorBench b;
        OX_View_Pane* pane = b.pane("Page");
        auto* s = b.selector("Remembered");
        s->attachPane(pane, 0);
        int32_t openings = 1;
        s->receive(nullptr, 75, 0, &openings);
        EXPECT_EQ(pane->getCurrentItem(), 0);
        openings = 0;
        s->receive(nullptr, 75, 0, &openings);
        EXPECT_EQ(pane->getCurrentItem(), 2);
        // With alwaysSyncToPrefs every press is stored.
        s->setProperty("alwaysSyncToPrefs", 0, "YES");
        b.pressCell(s, 1, 4);
        EXPECT_STREQ(b.vm.getPreferenceValue("Remembered", "default", 0), "Filter");
        pane->selectItem(0);
        openings = 3;
        s->receive(nullptr, 75, 0, &openings);
        EXPECT_EQ(pane->getCurrentItem(), 1);
    }
}

TEST(LayerSelector, ValueCellsNamesAndScript) {
    Quiet quiet;
    SelectorBench b;
    auto* s = b.selector();
    b.bind(s, 0, b.vi.select);  // "none", "LFO1", "LFO2", "#hidden"
    ASSERT_EQ(s->getValueNames().size(), 4u);
    EXPECT_STREQ(s->getValueNames()[1].data(), "LFO1");
    b.pressCell(s, 2, 4);
    EXPECT_EQ(b.value(b.vi.select), 2);
    const vec2 beyond{500, 18};
    s->mouseDown(&beyond, 0);
    EXPECT_EQ(b.value(b.vi.select), 3) << "outside the cells: the last value";

    // A huge range lists only the first 1024 names.
    auto* big = b.selector("Big");
    Quiet::take();
    b.bind(big, 0, b.vi.huge);
    EXPECT_EQ(big->getValueNames().size(), 1024u);
    EXPECT_NE(Quiet::take().find("only the first 1024 are named"), std::string::npos);

    // throughMidiLearn: "YES" alone clears it; the pair the selector writes
    // sets it.
    s->setProperty("throughMidiLearn", 0, "YES");
    EXPECT_FALSE(s->isThroughMidiLearn());
    s->setProperty("throughMidiLearn", 0, "yes");
    s->setProperty("vertical", 1, "yes");
    const std::string text = b.writePanel();
    const size_t upper = text.find("name='throughMidiLearn' id='0' value='YES'");
    const size_t lower = text.find("name='throughMidiLearn' id='0' value='yes'");
    ASSERT_NE(upper, std::string::npos);
    ASSERT_NE(lower, std::string::npos);
    EXPECT_LT(upper, lower);
    EXPECT_NE(text.find("name='vertical' id='1' value='yes'"), std::string::npos);
    // A client pane that does not exist.
    Quiet::take();
    s->setProperty("clientpane", 0, "Ghost");
    EXPECT_NE(Quiet::take().find("WOOOPS... Pages wants clientpane Ghost, but it doesn't exist..."),
              std::string::npos);
}
