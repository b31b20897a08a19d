// The module selector: sections from the section text and the display
// groups, one item per module short name, item states from the grid blob,
// presses in the two modes, the drag source and the slide animations.
#include <gtest/gtest.h>

#include "OX_View/Controls/grid/GridTestKit.h"
#include "OX_View/Controls/buttons/OX_StateButton.h"
#include "OX_View/Controls/displays/OX_View_Header.h"
#include "OX_View/OX_Animation.h"
#include "OX_View/OX_LayoutStack.h"

using namespace gridtest;
using viewtest::Quiet;

namespace {

struct Chooser : OX_View_ModuleSelector::Delegate {
    void moduleSelectorDelegate_selectModule(int32_t id) override { chosen.push_back(id); }
    std::vector<int32_t> chosen;
};

struct ModuleSelectorBench : GridBench {
    ModuleSelectorBench() {
        holder = add<viewtest::TestControl>(OX_Rect{100, 0, 100, 120}, "Holder");
        selector = new OX_View_ModuleSelector(&vm, OX_Rect{100, 0, 100, 120});
        holder->addSubControl(selector, OX_ViewControl::kAllLayers, false);
        bind(selector, 0, vi.grid);
        bind(selector, 1, vi.sections);
        selector->setDelegate(&chooser);
        vm.getAnimations().setClock([this] { return now; });
    }
    void setSections(const char* text) {
        vi.texts[vi.sections] = text;
        vi.extern_setParameter(vi.sections, vi.getParameterValue(vi.sections), 0);
    }
    void advance(int ms) {
        now += std::chrono::milliseconds(ms);
        vm.getAnimations().tick();
    }
    std::vector<std::string> sectionList() {
        std::vector<std::string> out;
        for (const auto& s : selector->getSections()) {
            std::string line = s.name + ":";
            for (const OX_ModuleTableEntry* m : s.modules) line += std::string(" ") + m->shortId;
            out.push_back(line);
        }
        return out;
    }

    viewtest::TestControl* holder = nullptr;
    OX_View_ModuleSelector* selector = nullptr;
    Chooser chooser;
    OX::Animation::TimePoint now{};
};

// Osc1 active, Filt1 twice (one shown, one hidden), Osc2 in row 3 of 3 rows,
// Env1 hidden, Dly1 in a display group the text does not name.
GridStructure selectorGrid() {
    return makeGrid(2, 3,
                    {{0, 0, "Osc1", plain(0)},
                     {1, 1, "Filt1", OX_Grid_Hidden},
                     {2, 0, "Filt1", plain(0)},
                     {3, 0, "Osc2", plain(0)},
                     {4, 1, "Env1", OX_Grid_Hidden},
                     {5, 1, "Dly1", OX_Grid_Hidden}});
}

}  // namespace

TEST(ModuleSelector, SectionsFollowTheTextAndTheDisplayGroups) {
    ModuleSelectorBench b;
    b.sendGrid(selectorGrid());
    b.setSections("Osc,Filter");
    EXPECT_EQ(b.sectionList(), (std::vector<std::string>{"Osc: Osc1 Osc2", "Filter: Filt1 Filt1", "Other: Env1"}));
    b.selector->buildContent();
    std::vector<std::string> headers;
    auto* stack = dynamic_cast<OX_Layout::Stack*>(b.selector->getFirstChildControl());
    ASSERT_NE(stack, nullptr);
    for (OX_ViewControl* c = stack->getFirstChildControl(); c; c = c->getNextControl())
        headers.push_back(dynamic_cast<OX_View_Header*>(c)->getText());
    EXPECT_EQ(headers, (std::vector<std::string>{"OSC", "FILTER", "OTHER"}));
    // One item per short name, with its module id and hint.
    EXPECT_EQ(b.selector->getItems().size(), 4u);
    OX_StateButton::Control* filter = b.selector->findItem("Filt1");
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->getUserData<int32_t>("ModuleID"), b.vi.moduleIds["Filt1"]);
    EXPECT_EQ(filter->getString(), "Install Module Filter 1");
    // The sections stay; a later grid changes only the states.
    b.setSections("Filter");
    b.sendGrid(makeGrid(2, 3, {}));
    b.selector->updateLayout();
    EXPECT_EQ(b.selector->getItems().size(), 4u);
}

TEST(ModuleSelector, ItemStatesComeFromTheUsedAreaAndHiddenFlags) {
    ModuleSelectorBench b;
    b.sendGrid(selectorGrid());
    b.setSections("Osc,Filter");
    b.selector->buildContent();
    b.selector->updateItemStates();
    const auto state = [&](const char* n) { return b.selector->findItem(n)->getState(); };
    EXPECT_EQ(state("Osc1"), OX_View_ModuleSelector::kItemInGrid);
    EXPECT_EQ(state("Filt1"), OX_View_ModuleSelector::kItemInGrid) << "shown in one of its cells";
    EXPECT_EQ(state("Osc2"), OX_View_ModuleSelector::kItemAvailable) << "row 3 of 3 rows";
    EXPECT_EQ(state("Env1"), OX_View_ModuleSelector::kItemAvailable);
    // A new blob reaches the items on the next drawing pass.
    GridStructure next = selectorGrid();
    next.at(0, 0).flags |= OX_Grid_Hidden;
    b.sendGrid(next);
    EXPECT_EQ(state("Osc1"), OX_View_ModuleSelector::kItemInGrid);
    b.selector->updateLayout();
    EXPECT_EQ(state("Osc1"), OX_View_ModuleSelector::kItemAvailable);
    // Without the tag the copy and the states stay.
    Quiet quiet;
    GridStructure wrong = next;
    wrong.tag = 0;
    b.selector->setParameterValue(0, &wrong);
    EXPECT_NE(Quiet::take().find("encountered non-Grid parameter structure"), std::string::npos);
    EXPECT_EQ(b.selector->getGridCopy().tag, GridStructure::kTag);
}

TEST(ModuleSelector, PressesReportChoicesByMode) {
    ModuleSelectorBench b;
    b.sendGrid(selectorGrid());
    b.setSections("Osc,Filter");
    b.selector->buildContent();
    b.selector->updateItemStates();
    OX_StateButton::Control* env = b.selector->findItem("Env1");
    OX_StateButton::Control* osc = b.selector->findItem("Osc1");
    const vec2 p{0, 0};
    // Install mode: the release reports the module.
    b.selector->setMode(OX_View_ModuleSelector::kInstall);
    EXPECT_FALSE(b.selector->mouseDelegate_mouseDown(osc, p, 0)) << "in the grid: ignored";
    EXPECT_TRUE(b.selector->mouseDelegate_mouseDown(env, p, 0));
    b.selector->mouseDelegate_mouseUp(env, p);
    // Without presets a right click is not taken.
    EXPECT_FALSE(b.selector->mouseDelegate_mouseDown(env, p, 2));
    // Drag mode: a click without a drag reports nothing.
    b.selector->setMode(OX_View_ModuleSelector::kDrag);
    EXPECT_TRUE(b.selector->mouseDelegate_mouseDown(env, p, 0));
    b.selector->mouseDelegate_mouseUp(env, p);
    EXPECT_EQ(b.selector->getDragLabel(), "") << "the release forgets the item";
    // A press beside the items dismisses.
    b.selector->mouseDown(&p, 0);
    EXPECT_EQ(b.chooser.chosen, (std::vector<int32_t>{b.vi.moduleIds["Env1"], -1}));
    // The drag source writes the module name and its type, and the drop facts.
    b.selector->mouseDelegate_mouseDown(env, vec2{3, 4}, 0);
    OX_Clipboard::Clipboard clipboard;
    b.selector->writeItems(clipboard);
    ASSERT_EQ(clipboard.items().size(), 1u);
    const OX_Clipboard::Item& item = clipboard.items()[0];
    EXPECT_EQ(item.getUserData<int>(OX_Clipboard::kDropSource), 2);
    EXPECT_EQ(item.getUserData<std::string>(OX_Clipboard::kDropName), "Env1");
    EXPECT_EQ(b.selector->dragOperations(), 5);
}

TEST(ModuleSelector, SlidesInAndOutOfItsHolder) {
    ModuleSelectorBench b;
    b.selector->setMode(OX_View_ModuleSelector::kInstall);
    b.selector->showAnimated();
    EXPECT_TRUE(b.holder->isShown(false));
    EXPECT_FLOAT_EQ(b.selector->getRect()->x, 200);
    b.advance(200);
    EXPECT_FLOAT_EQ(b.selector->getRect()->x, 100);
    b.selector->hideAnimated();
    b.advance(200);
    EXPECT_FLOAT_EQ(b.selector->getRect()->x, 200);
    EXPECT_EQ(b.selector->getMode(), OX_View_ModuleSelector::kInstall) << "the end runs in the next tick";
    b.advance(1);
    EXPECT_EQ(b.selector->getMode(), OX_View_ModuleSelector::kHidden);
    EXPECT_FALSE(b.holder->isShown(false));
    // Hidden, show requests are ignored; without a holder nothing happens.
    b.selector->setShown(true, OX_ViewControl::kAllLayers, false);
    EXPECT_FALSE(b.selector->isShown(false));
    auto* loose = new OX_View_ModuleSelector(&b.vm, OX_Rect{0, 0, 50, 50});
    loose->setMode(OX_View_ModuleSelector::kDrag);
    loose->hideAnimated();
    b.advance(300);
    b.advance(1);
    EXPECT_EQ(loose->getMode(), OX_View_ModuleSelector::kDrag);
    delete loose;
}
