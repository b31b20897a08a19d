// The modulation table over fake modulation-source selectors: rows that
// follow the watched source, the add menu and its undo step, depth drags,
// delete, the watched-source property and periodic syncing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/tables/OX_View_ModulationTable.h"
#include "OX_View/graphics/OX_Colour.h"

using viewtest::Quiet;

namespace {

// Two shown modules with selectors, one hidden from the add menu.
class ModInterface : public controltest::ControlInterface {
public:
    ModInterface() {
        osc = addModule("Osc2", "Oscillator 2");
        filt = addModule("Filt", "Filter");
        hidden = addModule("Hid", "Hidden");
        // Only these two modules get bit 0x100. "Hid" stays without it, and the add menu is later
        // expected to show "Filter" but not "Hidden".
        for (int32_t m : {osc, filt}) modules[static_cast<size_t>(m)].inheritedId |= 0x100;
        // The depth ranges differ on purpose: -1..1 and -100..100 have their zero in the middle,
        // 0..1 and 0..4 start at it, and "RSrc" has no depth parameter at all.
        pitch = selector(osc, "PSrc", "Pitch Mod Src", "PDep", -1, 1);
        amp = selector(osc, "ASrc", "Amp Mod Src", "ADep", 0, 1);
        fine = selector(osc, "FSrc", "Fine Mod Src", "FDep", 0, 4);
        cut = selector(filt, "CSrc", "Cutoff Mod Src", "CDep", -100, 100);
        res = selector(filt, "RSrc", "Res Mod Src", "", 0, 0);
        selector(hidden, "XSrc", "Hidden Src", "", 0, 0);
    }
    // Adds a selector with the values 0..5, named "none" to "Velo", and links it to its depth
    // parameter by putting that parameter's short name into partnerName. An empty depth name adds
    // no depth parameter.
    int32_t selector(int32_t module, const char* shortName, const char* longName, const char* depth, float lo,
                     float hi) {
        const int32_t id = addParameter(module, shortName, longName, ParamInfo::kInteger, 0, 5, 0);
        param(id)->flags |= ParamInfo::kFlagModSource;
        std::strncpy(param(id)->partnerName, depth, sizeof param(id)->partnerName);
        names[id] = {"none", "Env1", "LFO1", "LFO2", "ModWhl", "Velo"};
        if (depth[0]) depths[id] = addParameter(module, depth, "Depth", ParamInfo::kContinuous, lo, hi, 0);
        return id;
    }
    int32_t osc, filt, hidden, pitch, amp, fine, cut, res;
    // Selector id to depth parameter id. Selectors without depth have no entry, and operator[] on
    // one of those would insert a 0 that looks like a parameter id.
    std::map<int32_t, int32_t> depths;
};

// Puts one table at (10, 10) in a bench. The row and column helpers below add that same 10, so
// moving the table means changing them too.
struct ModBench {
    ModBench() : b(460, 260) {
        table = static_cast<OX_View_ModulationTable*>(OX_View_ModulationTable::create(&b.vm, OX_Rect{10, 10, 430, 12}));
        table->setName("ModTable");
        b.root->addSubControl(table, OX_ViewControl::kAllLayers, false);
        table->setEditMode(false);
        table->setShown(true, OX_ViewControl::kAllLayers, false);
        table->setProperty("maxDisplayedRows", 0, "5");
        table->setProperty("FontSize", 0, "11");
        table->setProperty("headerOffsetY", 0, "18");
        table->setProperty("offsetXRowIndex", 0, "48");
        table->setProperty("gapYRow", 0, "4");
        table->setProperty("valueBarHeightShrink", 0, "1.5");
        table->setProperty("widthParameter", 0, "150");
        table->setProperty("widthMod Depth", 0, "90");
        table->setProperty("widthMod Depth 2", 0, "80");
    }
    // Writes straight into the fake engine's values without telling the table. Its rows follow
    // only after syncRows, a change of the watched source or enough timer ticks.
    void set(int32_t id, float v) { b.vi.values[static_cast<size_t>(id)] = v; }
    float value(int32_t id) { return b.vi.values[static_cast<size_t>(id)]; }
    std::vector<std::string> rowNames() {
        std::vector<std::string> out;
        for (int32_t r = 0; r < table->getNumRows(); ++r) out.emplace_back(table->rowAt(r)->selector->longName);
        return out;
    }
    // A point 3 pixels inside the row, in panel coordinates. With a header offset of 18, row 0
    // gives 10 + 18 + 0 + 3 = 31.
    float rowY(int32_t row) { return 10 + table->getHeaderOffsetY() + table->getRowPitch() * static_cast<float>(row) + 3; }
    // Column indices as the tests use them: 0 is the parameter, 1 "Mod Depth", 2 "Mod Depth 2" and
    // 3 the delete cell.
    float columnX(int32_t c) { return 10 + table->getColumns()[static_cast<size_t>(c)]->getOffsetX() + 3; }

    Quiet quiet;
    controltest::BenchOf<ModInterface> b;
    OX_View_ModulationTable* table = nullptr;
};

}  // namespace

TEST(ModulationTable, ListsTheSelectorsOfTheWatchedSource) {
    ModBench m;
    // Nothing watched: nothing matches, even selectors at 0.
    EXPECT_EQ(m.table->getWatchedSource(), -1);
    // Synced by hand, so that the empty table is the result of matching and not of rows that were
    // not collected yet.
    m.table->syncRows();
    EXPECT_EQ(m.table->getNumRows(), 0);

    // Value 2 is "LFO1" in the selectors' name list. "Amp Mod Src" gets 1, "Env1", and must
    // therefore be missing from the rows below.
    m.set(m.b.vi.pitch, 2);
    m.set(m.b.vi.cut, 2);
    m.set(m.b.vi.res, 2);
    m.set(m.b.vi.amp, 1);
    // Depths are set before the picture is taken: -0.5 lies a quarter of the way into -1..1, and
    // 100 is the upper end of -100..100.
    m.set(m.b.vi.depths[m.b.vi.pitch], -0.5f);
    m.set(m.b.vi.depths[m.b.vi.cut], 100);
    // Setting the property also collects the rows, so no syncRows is needed before they are read.
    // They come in the order in which the selectors were added.
    m.table->setProperty("watchedModSource", 0, "LFO1");
    EXPECT_EQ(m.table->getWatchedSource(), 2);
    EXPECT_EQ(m.rowNames(), (std::vector<std::string>{"Pitch Mod Src", "Cutoff Mod Src", "Res Mod Src"}));

    auto* bg = new OX_Colour(&m.b.vm, "ModBg", 0x202428ff);
    auto* frame = new OX_Colour(&m.b.vm, "ModFrame", 0x8090a0ff);
    auto* meter = new OX_Colour(&m.b.vm, "ModMeter", 0x40a0e0ff);
    for (OX_Colour* c : {bg, frame, meter}) m.b.vm.addColour(c);
    m.table->setColourByName(bg, "Background");
    m.table->setColourByName(frame, "Border");
    m.table->setColourByName(meter, "ValueMeter");
    m.b.root->setColour(m.b.vm.findColour("grey20"), 0);
    EXPECT_TRUE(m.b.golden("modulation_table.png"));
}

TEST(ModulationTable, WatchedSourcePropertyMenuAndScript) {
    ModBench m;
    // The widest selector's last value cannot be chosen.
    m.table->setProperty("watchedModSource", 0, "Velo");
    // "Velo" is value 5, the selectors' maximum. The refused text leaves the watched source as it
    // was, here still -1.
    EXPECT_EQ(m.table->getWatchedSource(), -1);
    m.table->setProperty("watchedModSource", 0, "LFO2");
    EXPECT_EQ(m.table->getWatchedSource(), 3);
    EXPECT_NE(m.b.writePanel().find("name='watchedModSource' id='1' value='LFO2'"), std::string::npos);

    // The choice is prepared first, because the menu is answered while performEditMenu runs.
    m.b.menus.choose("Mod Source/Env1");
    m.table->performEditMenu(nullptr, true);
    EXPECT_EQ(m.table->getWatchedSource(), 1);
    const std::string& menu = m.b.menus.lastMenuText();
    EXPECT_NE(menu.find("ModWhl"), std::string::npos);
    EXPECT_EQ(menu.find("Velo"), std::string::npos);

    // Source 0 ("none") is not written.
    m.table->setProperty("watchedModSource", 0, "none");
    // 0 and -1 are different states: "none" can be watched as source 0, while -1 means that no
    // source has been set.
    EXPECT_EQ(m.table->getWatchedSource(), 0);
    EXPECT_EQ(m.b.writePanel().find("watchedModSource"), std::string::npos);
}

TEST(ModulationTable, AddingChoosesAFreeSelectorInOneUndoStep) {
    ModBench m;
    // An occupied selector, so that the menu has a case where the present source is shown behind
    // the name, as "(Env1)".
    m.set(m.b.vi.amp, 1);
    m.table->setProperty("watchedModSource", 0, "LFO1");
    TableToolbarButton* add = m.table->getButtons()[0];
    // The button's position is relative to the table's header offset, so the table's 10 and that
    // offset are added to reach panel coordinates.
    m.b.press(10 + add->getX() + 2, 10 + m.table->getHeaderOffsetY() + add->getY() + 2);
    m.b.release(10 + add->getX() + 2, 10 + m.table->getHeaderOffsetY() + add->getY() + 2);
    ASSERT_TRUE(m.table->hasExtraRow());

    m.b.menus.choose("Oscillator 2/Fine Mod Src");
    // No selector has the value 2 yet, so there are no data rows and the extra row sits at row 0.
    m.b.press(m.columnX(0), m.rowY(0));
    m.b.release(m.columnX(0), m.rowY(0));
    const std::string& menu = m.b.menus.lastMenuText();
    EXPECT_NE(menu.find("Amp Mod Src (Env1)"), std::string::npos) << menu;
    EXPECT_NE(menu.find("Filter"), std::string::npos);
    EXPECT_EQ(menu.find("Hidden"), std::string::npos);
    // Choosing a selector writes the watched source into it: "LFO1" is 2. The extra row goes away
    // and the new data row appears without a syncRows.
    EXPECT_EQ(m.value(m.b.vi.fine), 2.0f);
    EXPECT_FALSE(m.table->hasExtraRow());
    EXPECT_EQ(m.rowNames(), std::vector<std::string>{"Fine Mod Src"});
    EXPECT_EQ(m.b.undoNames(), std::vector<std::string>{"Change Parameter"});
    m.b.vm.undo();
    EXPECT_EQ(m.value(m.b.vi.fine), 0.0f);

    // A click on the parameter of a data row opens nothing.
    m.b.vm.redo();
    m.table->syncRows();
    const int32_t shown = m.b.menus.shownCount();
    m.b.press(m.columnX(0), m.rowY(0));
    EXPECT_EQ(m.b.menus.shownCount(), shown);
}

TEST(ModulationTable, DepthDragIsOneUndoStepAndDeleteClearsTheSelector) {
    ModBench m;
    m.set(m.b.vi.pitch, 2);
    m.set(m.b.vi.res, 2);
    m.table->setProperty("watchedModSource", 0, "LFO1");
    ASSERT_EQ(m.table->getNumRows(), 2);
    const int32_t depth = m.b.vi.depths[m.b.vi.pitch];
    // 100 pixels right: a quarter of the range -1..1.
    m.b.press(m.columnX(1), m.rowY(0));
    // Four moves of 25 pixels. The whole range takes 400 pixels, so 100 pixels add 100 / 400 * 2 =
    // 0.5 to the starting 0, and all four moves share one undo step.
    for (int i = 1; i <= 4; ++i) m.b.drag(m.columnX(1) + 25.0f * static_cast<float>(i), m.rowY(0));
    m.b.release(m.columnX(1) + 100, m.rowY(0));
    EXPECT_FLOAT_EQ(m.value(depth), 0.5f);
    EXPECT_EQ(m.b.undoNames().size(), 1u);
    // "Mod Depth 2" drags vertically; a row without depth cannot be dragged.
    m.b.press(m.columnX(2), m.rowY(0));
    // 40 pixels up add 40 / 400 * 2 = 0.2 to the 0.5 left by the first drag, which gives 0.7 and a
    // second undo step.
    m.b.drag(m.columnX(2), m.rowY(0) - 40);
    m.b.release(m.columnX(2), m.rowY(0) - 40);
    EXPECT_FLOAT_EQ(m.value(depth), 0.7f);
    // Row 1 is "Res Mod Src", which has no depth parameter. The undo count staying at 2 shows that
    // the drag changed nothing.
    m.b.press(m.columnX(1), m.rowY(1));
    m.b.drag(m.columnX(1) + 50, m.rowY(1));
    m.b.release(m.columnX(1) + 50, m.rowY(1));
    EXPECT_EQ(m.b.undoNames().size(), 2u);

    // Delete the first row.
    m.b.press(m.columnX(3), m.rowY(0));
    m.b.release(m.columnX(3), m.rowY(0));
    // Deleting a row means setting its selector back to 0, "none". The row list is refreshed at
    // once and the change is one more undo step.
    EXPECT_EQ(m.value(m.b.vi.pitch), 0.0f);
    EXPECT_EQ(m.rowNames(), std::vector<std::string>{"Res Mod Src"});
    EXPECT_EQ(m.b.undoNames().size(), 3u);
}

TEST(ModulationTable, ChangesMadeElsewhereArriveWithinSixteenTicks) {
    ModBench m;
    m.table->setProperty("watchedModSource", 0, "LFO2");
    m.set(m.b.vi.cut, 3);
    // The value was changed behind the table's back, so only the periodic sync can find it: not
    // yet after 15 ticks, but on the 16th.
    m.b.tick(15);
    EXPECT_EQ(m.table->getNumRows(), 0);
    m.b.tick(1);
    EXPECT_EQ(m.rowNames(), std::vector<std::string>{"Cutoff Mod Src"});
    // A continuation lists the same rows with the master's source.
    auto* next = static_cast<OX_View_ModulationTable*>(OX_View_ModulationTable::create(&m.b.vm, OX_Rect{10, 200, 430, 12}));
    next->setName("ModTable2");
    m.b.root->addSubControl(next, OX_ViewControl::kAllLayers, false);
    // The master is looked up by its name, which is why the bench names its table "ModTable". The
    // continuation then reports the master's source, 3 for "LFO2".
    next->setProperty("masterTable", 0, "ModTable");
    EXPECT_EQ(next->getWatchedSource(), 3);
    next->syncRows();
    EXPECT_EQ(next->getNumRows(), 1);
}

TEST(ModulationTable, DeletingTheOnlyRowOfTheLastPageMovesTheChainBack) {
    ModBench m;
    for (int32_t id : {m.b.vi.pitch, m.b.vi.amp, m.b.vi.fine, m.b.vi.cut, m.b.vi.res}) m.set(id, 2);
    m.table->setProperty("maxDisplayedRows", 0, "2");
    m.table->setProperty("watchedModSource", 0, "LFO1");
    auto* next = static_cast<OX_View_ModulationTable*>(OX_View_ModulationTable::create(&m.b.vm, OX_Rect{10, 200, 430, 12}));
    next->setName("ModTable2");
    m.b.root->addSubControl(next, OX_ViewControl::kAllLayers, false);
    next->setProperty("masterTable", 0, "ModTable");
    next->setProperty("maxDisplayedRows", 0, "2");
    // Both tables are synced after the link and the page sizes are set, since the last page
    // depends on the row count and on the slots of the whole chain.
    m.table->syncRows();
    next->syncRows();
    // Five rows over 2 + 2 slots: page 1 shows rows 2..3 and 4.
    ASSERT_EQ(next->getLastPage(), 1);
    // The page belongs to the chain, so setting it on the continuation moves the master too. Page
    // 1 skips two rows and the master shows two more, so the continuation starts at 2 + 2 = 4.
    next->setPage(1);
    EXPECT_EQ(m.table->getPage(), 1);
    EXPECT_EQ(next->dataIndexOfRow(0), 4);
    // deleteRow takes the index in the whole list, not the visible row: the continuation's visible
    // row 0 is data row 4, "Res Mod Src".
    next->deleteRow(4);
    EXPECT_EQ(m.value(m.b.vi.res), 0.0f);
    // The four rows left fit the 2 + 2 slots, so page 0 is the last page and the master has to
    // follow back to it.
    EXPECT_EQ(m.table->getPage(), 0);
}
