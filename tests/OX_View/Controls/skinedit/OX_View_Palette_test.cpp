#include "OX_View/Controls/skinedit/OX_View_Palette.h"

#include <tuple>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/OX_DialogTestKit.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OX_View/graphics/OX_Colour.h"

// Named, not anonymous: the test program is built in unity batches.
namespace view_palette_test {

using controltest::Bench;
using dialogtest::Log;

namespace {

struct Choice {
    int32_t id, value;
    uint32_t modifiers;
    bool operator==(const Choice&) const = default;
};

class FakeClient : public iPaletteClient {
public:
    void updatePaletteEntries() override { ++updates; }
    void onPaletteEntryChosen(int32_t id, int32_t value, uint32_t modifiers) override {
        chosen.push_back({id, value, modifiers});
    }
    bool handlePaletteKeyEvent(uint32_t key, uint32_t) override { return key == 'k'; }

    PaletteItem& add(int32_t id, int32_t group, const char* entryName, int32_t type) {
        PaletteItem e;
        e.id = id;
        e.group = group;
        e.setName(entryName);
        e.type = type;
        e.visible = e.enabled = 1;
        entries.push_back(e);
        return entries.back();
    }
    std::vector<Choice> chosen;
    int32_t updates = 0;
};

// A control that is a palette client, as the colour and curve editors are.
class ClientControl : public viewtest::TestControl, public FakeClient {
public:
    ClientControl(OX_ViewMan* vm, const OX_Rect& rect) : viewtest::TestControl(vm, rect) {}
};

const PaletteItem::Name kModes[] = {"Sine", "Saw", "Square", ""};

// Two groups: "Tools" (a button, a switch, an integer, a two-member stack)
// and "Shapes" (a choice and a momentary button).
void fillTwoGroups(FakeClient& c) {
    c.groupNames = {"Tools", "Shapes"};
    c.add(1, 0, "Pen", PaletteItem::Button);
    c.add(2, 0, "Snap", PaletteItem::Switch).on = 1;
    PaletteItem& steps = c.add(3, 0, "Steps", PaletteItem::Integer);
    steps.minValue = 0;
    steps.maxValue = 16;
    steps.value = 4;
    PaletteItem& a = c.add(4, 0, "Line", PaletteItem::Button);
    a.stackStart = 1;
    a.stackShown = 1;
    c.add(5, 0, "Curve", PaletteItem::Button).stacked = 1;
    PaletteItem& wave = c.add(6, 1, "Wave", PaletteItem::Choice);
    wave.valueNames = kModes;
    wave.maxValue = 2;
    wave.value = 1;
    c.add(7, 1, "Go", PaletteItem::Momentary);
}

struct PaletteBench : Bench {
    PaletteBench() : Bench(240, 160) {}
    OX_View_Palette* palette(OX_Rect rect = {10, 10, 200, 140}, const char* n = "Pal") {
        return add<OX_View_Palette>(rect, n);
    }
    // A palette showing the two groups of `c`, settled.
    OX_View_Palette* showing(FakeClient& c) {
        OX_View_Palette* p = palette();
        fillTwoGroups(c);
        p->connectClient(&c, true);
        settle();
        return p;
    }
    void settle() {
        vm.requestTimerChainUpdate();
        tick(60);
    }
    PaletteItem* entry(OX_View_Palette* p, int32_t id) {
        for (PaletteItem* i : p->getItems())
            if (i->type != PaletteItem::GroupHead && i->id == id) return i;
        return nullptr;
    }
    vec2 centre(const PaletteItem* i) { return {i->x + i->width / 2, i->y + i->height / 2}; }
    void click(const PaletteItem* i, uint32_t modifiers = 0) {
        const vec2 c = centre(i);
        press(c.x, c.y, modifiers);
        release(c.x, c.y);
    }
};

}  // namespace

// ---------------------------------------------------------------------------
// Entries and clients

TEST(PaletteItem, WordsParseAndPrintBothWays) {
    for (int32_t d = 0; d <= 8; ++d) EXPECT_EQ(PaletteItem::parseDimension(PaletteItem::dimensionWord(d)), d);
    for (const char* bad : {"Nine", "one", "", "2"}) EXPECT_EQ(PaletteItem::parseDimension(bad), -1) << bad;
    EXPECT_EQ(PaletteItem::parseShowLabel("Bottom"), 3);
    EXPECT_EQ(PaletteItem::parseValueAlign("Center"), 2);
    EXPECT_STREQ(PaletteItem::dimensionWord(9), "");
    PaletteItem fresh;
    EXPECT_EQ(fresh.hoverPhase, 1.0f);
    EXPECT_EQ(fresh.fade, 0.0f);
    fresh.setName("a name that is much longer than thirty-one characters");
    EXPECT_EQ(std::strlen(fresh.name), 31u);
}

TEST(PaletteClients, ConnectAndDisconnectFollowTheSlotRules) {
    PaletteBench b;
    OX_View_Palette* p = b.palette();
    OX_View_Palette* other = b.palette({10, 10, 50, 50}, "Other");
    FakeClient c[9];
    for (FakeClient& client : c) client.groupNames = {"G"};
    {
        Log log;
        p->connectClient(&c[0], true);
        EXPECT_TRUE(log.has("inConnect nullptr"));
    }
    p->connectClient(&c[1], true);
    EXPECT_EQ(p->getClient(1), &c[1]);
    // Reconnecting takes the first free slot after leaving its own.
    {
        Log log;
        p->connectClient(&c[1], true);
        EXPECT_TRUE(log.has("disConnect!"));
        EXPECT_TRUE(log.has("Palette Pal -> NULL"));
    }
    EXPECT_EQ(p->getClient(1), &c[1]);
    // A client moving to another palette leaves every slot of the first.
    {
        Log log;
        other->connectClient(&c[1], true);
        EXPECT_TRUE(log.has("inConnect! Other"));
        EXPECT_TRUE(log.has("disconnecting Pal"));
    }
    EXPECT_EQ(p->getClient(1), nullptr);
    EXPECT_EQ(c[1].palette, other);
    // Disconnecting a client that is not there says and changes nothing.
    {
        Log log;
        p->connectClient(&c[1], false);
        EXPECT_FALSE(log.has("disConnect!"));
    }
    EXPECT_EQ(c[1].palette, other);
    // Eight slots; a ninth client stays unconnected.
    for (int i = 2; i < 9; ++i) p->connectClient(&c[i], true);
    EXPECT_EQ(p->getClient(7), &c[8]);
    FakeClient ninth;
    p->connectClient(&ninth, true);
    EXPECT_EQ(ninth.palette, nullptr);
    EXPECT_FALSE(p->holdsClient(&ninth));
    // refreshPalette lays out only while connected.
    const int32_t before = c[0].updates;
    c[0].refreshPalette();
    EXPECT_GT(c[0].updates, before);
    ninth.refreshPalette();
}

TEST(PaletteClients, ADestroyedClientLeavesNoEntriesBehind) {
    PaletteBench b;
    OX_View_Palette* p = b.palette();
    // A plain client, then a client control deleted from the tree.
    auto plain = std::make_unique<FakeClient>();
    fillTwoGroups(*plain);
    p->connectClient(plain.get(), true);
    b.settle();
    ASSERT_FALSE(p->getItems().empty());
    plain.reset();
    EXPECT_EQ(p->getClient(0), nullptr);
    EXPECT_TRUE(p->getItems().empty());

    auto* control = b.add<ClientControl>(OX_Rect{0, 0, 4, 4}, "Editor");
    fillTwoGroups(*control);
    p->connectClient(control, true);
    b.settle();
    const vec2 at = b.centre(b.entry(p, 1));
    p->mouseMoved(&at, &at);
    ASSERT_NE(p->hoverItem, nullptr);
    control->destroyControl();
    EXPECT_EQ(p->getClient(0), nullptr);
    EXPECT_EQ(p->hoverItem, nullptr);
    // Clicks, the wheel and drawing touch nothing of the gone client.
    b.press(at.x, at.y);
    b.release(at.x, at.y);
    b.wheel(at.x, at.y, 1);
    b.settle();
    b.vm.drawRegion(p->getRect());
}

TEST(PaletteClients, ASecondClientTakesOverTheFirstSlotWhenTheFirstLeaves) {
    PaletteBench b;
    OX_View_Palette* p = b.palette();
    FakeClient first, second;
    fillTwoGroups(first);
    second.groupNames = {"Only"};
    second.add(40, 0, "Solo", PaletteItem::Button);
    p->connectClient(&first, true);
    p->connectClient(&second, true);
    p->connectClient(&first, false);
    // Slot 0 is empty now: nothing is shown, nothing answers.
    EXPECT_TRUE(p->getItems().empty());
    p->connectClient(&second, true);
    ASSERT_EQ(p->getItems().size(), 2u);
    EXPECT_STREQ(p->getItems()[1]->name, "Solo");
}

// ---------------------------------------------------------------------------
// Layout

TEST(PaletteLayout, GroupGridPlacesBlocksInBandsAndFreeCells) {
    // Column 0 of the first `usedRows` rows is taken.
    struct Case {
        int32_t columns, usedRows, defaultSpanY, spanX, spanY;
        int32_t c, r;
    } cases[] = {
        {4, 3, 2, 1, 1, 0, 3},  // 3 mod 2 = 1: the next row of the band, though row 0 has room
        {4, 2, 2, 1, 1, 1, 0},  // a full band: the free cells beside the used rows
        {4, 2, 2, 1, 2, 1, 0},  // as tall as the used rows: the first free block row by row
        {3, 0, 1, 8, 1, 0, 0},  // a span wider than the grid is cut to it
    };
    for (const Case& k : cases) {
        GroupGrid grid(k.columns);
        for (int32_t r = 0; r < k.usedRows; ++r) {
            grid.ensureCell(r * k.columns);
            grid.cells[static_cast<size_t>(r * k.columns)] = 1;
        }
        const auto [c, r] = grid.place(k.spanX, k.spanY, k.defaultSpanY);
        EXPECT_EQ(c, k.c) << k.columns << " " << k.usedRows << " " << k.spanY;
        EXPECT_EQ(r, k.r) << k.columns << " " << k.usedRows << " " << k.spanY;
    }
    GroupGrid wide(3);
    wide.place(8, 1, 1);
    EXPECT_EQ(wide.leadingColumns(), 3);
    EXPECT_EQ(wide.lastSpanX, 3);
    EXPECT_FALSE(wide.occupied(0, 5));  // beyond the end reads as free
}

TEST(PaletteLayout, GroupsSitSideBySideAndHiddenEntriesSinkAndFade) {
    PaletteBench b;
    OX_View_Palette* p = b.palette({10, 10, 200, 140});
    FakeClient c;
    fillTwoGroups(c);
    c.groupNames.push_back("Empty");
    c.add(9, 2, "Ghost", PaletteItem::Button).visible = 0;
    c.add(10, 0, "Off", PaletteItem::Button).enabled = 0;
    c.add(11, 7, "Stray", PaletteItem::Button);  // no such group: skipped
    {
        Log log;
        p->connectClient(&c, true);
        EXPECT_TRUE(log.has("Stray : g < 0 || g >= counts.size() - 7"));
    }
    b.settle();
    const auto& items = p->getItems();
    ASSERT_EQ(items.size(), 3u + c.entries.size());
    // pitch 22 x 21, 9 columns; Tools uses 6 cells (the stack is one).
    EXPECT_TRUE(items[0]->visible);
    EXPECT_FLOAT_EQ(items[0]->x, 10);
    EXPECT_FLOAT_EQ(b.entry(p, 1)->y, 10 + 21);
    EXPECT_FLOAT_EQ(items[1]->x, 10 + 5 * 22);  // Shapes right after Tools' five columns
    EXPECT_FLOAT_EQ(items[0]->width, 5 * 22);   // heading stretched to the next group
    EXPECT_FLOAT_EQ(items[1]->width, 200 - 5 * 22);
    EXPECT_FALSE(items[2]->visible);             // the empty group's heading
    // The stack's hidden member shares the shown member's cell.
    EXPECT_FLOAT_EQ(b.entry(p, 5)->x, b.entry(p, 4)->x);
    // Disabled entries settle at a quarter; hidden ones sink to the bottom.
    EXPECT_FLOAT_EQ(b.entry(p, 10)->fade, 0.25f);
    EXPECT_FLOAT_EQ(b.entry(p, 9)->fade, 0.0f);
    EXPECT_FLOAT_EQ(b.entry(p, 9)->targetY, 10 + 140 - 20);
    // Hiding an entry: it fades 0.1 per tick.
    c.entries[0].visible = 0;
    c.refreshPalette();
    b.tick();
    EXPECT_FLOAT_EQ(b.entry(p, 1)->fade, 0.9f);
}

TEST(PaletteLayout, NarrowPalettesWrapGroupsAndClampTheRowBand) {
    PaletteBench b;
    OX_View_Palette* p = b.palette({0, 0, 80, 150});
    p->setProperty("Default Cell Span Y", 0, "40");
    FakeClient c;
    fillTwoGroups(c);
    c.entries[0].column = PaletteItem::Eight;
    p->connectClient(&c, true);
    b.settle();
    // 3 columns: the 8-wide entry spans all of them; Shapes goes below.
    EXPECT_FLOAT_EQ(b.entry(p, 1)->width, 3 * 22 - 2);
    EXPECT_FLOAT_EQ(p->getItems()[1]->x, 0);
    EXPECT_GT(p->getItems()[1]->y, p->getItems()[0]->y);
    // The band is at most eight rows high whatever the script says.
    EXPECT_FLOAT_EQ(b.entry(p, 1)->height, 8 * 21 - 1);
}

// ---------------------------------------------------------------------------
// Interaction

TEST(PaletteMouse, ClicksReportPerType) {
    PaletteBench b;
    FakeClient c;
    OX_View_Palette* p = b.showing(c);
    // A double click arrives as two presses: two toggles.
    const vec2 pen = b.centre(b.entry(p, 1));
    EXPECT_FALSE(b.vm.acceptsDoubleClick(&pen, 0));
    b.click(b.entry(p, 1), 1);
    b.click(b.entry(p, 1), 1);
    b.click(b.entry(p, 2));
    EXPECT_EQ(c.chosen, (std::vector<Choice>{{1, 1, 1}, {1, 1, 1}, {2, 0, 0}}));
    c.chosen.clear();
    // Momentary: only the press is reported; a drag while held does nothing.
    const vec2 go = b.centre(b.entry(p, 7));
    b.press(go.x, go.y);
    EXPECT_EQ(p->pressedId, 7);
    b.drag(go.x, go.y - 40);
    b.release(go.x, go.y);
    EXPECT_EQ(p->pressedId, -1);
    EXPECT_EQ(c.chosen, (std::vector<Choice>{{7, 1, 0}}));
    // A disabled entry answers nothing.
    c.chosen.clear();
    c.entries[0].enabled = 0;
    Log log;
    b.click(b.entry(p, 1));
    EXPECT_TRUE(log.has("Click, but item not available: Pen"));
    EXPECT_TRUE(c.chosen.empty());
}

TEST(PaletteMouse, IntegerDragStepsEveryTenPixelsAndCarriesTheRest) {
    PaletteBench b;
    FakeClient c;
    OX_View_Palette* p = b.showing(c);
    const vec2 at = b.centre(b.entry(p, 3));
    b.press(at.x, at.y);
    b.drag(at.x, at.y - 25);
    EXPECT_EQ(c.chosen, (std::vector<Choice>{{3, 6, 0}}));
    b.drag(at.x, at.y - 31);  // 5 carried + 6: one more step
    EXPECT_EQ(c.entries[2].value, 7);
    b.drag(at.x, at.y + 400);  // clamped at the minimum
    EXPECT_EQ(c.entries[2].value, 0);
    b.release(at.x, at.y + 400);
    EXPECT_EQ(p->activeIndex, -1);
}

TEST(PaletteMouse, StacksPopUpOnTheArrowOrAContextClick) {
    PaletteBench b;
    FakeClient c;
    OX_View_Palette* p = b.showing(c);
    PaletteItem* line = b.entry(p, 4);
    // A plain click away from the arrow is a button click.
    b.press(line->x + 2, line->y + 2);
    b.release(line->x + 2, line->y + 2);
    EXPECT_EQ(b.menus.shownCount(), 0);
    // A context click anywhere opens the members; the choice reports 1.
    b.menus.choose("Curve");
    b.press(line->x + 2, line->y + 2, 2);
    EXPECT_EQ(b.menus.lastMenuText(), "Line\nCurve\n");
    EXPECT_TRUE(c.entries[4].stackShown);
    EXPECT_FALSE(c.entries[3].stackShown);
    EXPECT_EQ(c.chosen.back(), (Choice{5, 1, 0}));
    // Plain click inside the arrow square of the now shown member.
    PaletteItem* curve = b.entry(p, 5);
    b.menus.dismiss();
    b.press(curve->x + curve->width - 1, curve->y + curve->height - 1);
    EXPECT_EQ(b.menus.shownCount(), 2);
    // Code switches members the same way.
    p->chooseStackMember(line, false);
    EXPECT_EQ(c.chosen.back(), (Choice{4, 0, 0}));
}

TEST(PaletteMouse, ChoiceMenuAndWheelStayWithinTheNames) {
    PaletteBench b;
    OX_View_Palette* p = b.palette();
    FakeClient c;
    fillTwoGroups(c);
    c.entries[5].maxValue = 9;  // more values than names
    p->connectClient(&c, true);
    b.settle();
    b.menus.choose("Square");
    b.click(b.entry(p, 6));
    EXPECT_EQ(b.menus.lastMenuText(), "Sine\nSaw [x]\nSquare\n");
    EXPECT_EQ(c.entries[5].value, 2);
    const vec2 at = b.centre(b.entry(p, 6));
    b.wheel(at.x, at.y, 1);
    EXPECT_EQ(c.entries[5].value, 2);
    b.wheel(at.x, at.y, -5);
    EXPECT_EQ(c.entries[5].value, 0);
    // Integer wheel steps clamp at the range.
    const vec2 steps = b.centre(b.entry(p, 3));
    b.wheel(steps.x, steps.y, 30);
    EXPECT_EQ(c.entries[2].value, 16);
    // Keys go to the first client.
    EXPECT_TRUE(p->handleKeyEvent('k', 0));
    EXPECT_FALSE(p->handleKeyEvent('x', 0));
}

TEST(PaletteMouse, HoverFillsTheStatusLine) {
    PaletteBench b;
    FakeClient c;
    OX_View_Palette* p = b.showing(c);
    const vec2 at = b.centre(b.entry(p, 6));
    p->mouseMoved(&at, &at);
    EXPECT_EQ(p->hoverItem, b.entry(p, 6));
    EXPECT_EQ(b.entry(p, 6)->hoverPhase, 0.0f);
    EXPECT_EQ(b.vm.getStatusInfo(0)->getLabel(), "Shapes");
    EXPECT_EQ(b.vm.getStatusInfo(0)->getText(), "Wave");
    b.tick();
    EXPECT_FLOAT_EQ(b.entry(p, 6)->hoverPhase, 0.04f);
}

namespace {
class DropTarget : public viewtest::TestControl, public iInternalPaletteDrag {
public:
    DropTarget(OX_ViewMan* vm, const OX_Rect& rect) : viewtest::TestControl(vm, rect) {}
    bool canAcceptPaletteDrag(const char* kind, vec2) override { return kind && std::strcmp(kind, "Colour") == 0; }
    void acceptPaletteDrop(void* object, const char*, vec2) override { dropped = object; }
    void* dropped = nullptr;
};
}  // namespace

TEST(PaletteMouse, DraggableEntriesDropOnTargetsThatTakeTheirKind) {
    PaletteBench b;
    OX_View_Palette* p = b.palette({10, 10, 150, 140});
    auto* target = b.add<DropTarget>(OX_Rect{170, 10, 60, 60}, "Target");
    FakeClient c;
    fillTwoGroups(c);
    int payload = 0;
    c.entries[0].draggable = 1;
    c.entries[0].dragKind = "Colour";
    c.entries[0].dragObject = &payload;
    c.entries[1].draggable = 1;
    c.entries[1].dragKind = "Shape";
    p->connectClient(&c, true);
    b.settle();
    const vec2 at = b.centre(b.entry(p, 2));
    {
        Log log;
        b.press(at.x, at.y);
        b.drag(200, 40);
        b.release(200, 40);
        EXPECT_TRUE(log.has("Nay..."));
    }
    EXPECT_EQ(target->dropped, nullptr);
    const vec2 pen = b.centre(b.entry(p, 1));
    b.press(pen.x, pen.y);
    b.drag(200, 40);
    EXPECT_TRUE(p->topLayerShown);
    EXPECT_FLOAT_EQ(p->dragRect.w, 40);
    b.release(200, 40);
    EXPECT_EQ(target->dropped, &payload);
    EXPECT_FALSE(p->topLayerShown);
}

// ---------------------------------------------------------------------------
// Satellites

TEST(PaletteSatellites, ShowOneGroupAndForwardToTheHomeClient) {
    PaletteBench b;
    OX_View_Palette* home = b.palette({10, 10, 200, 70}, "Home");
    OX_View_Palette* away = b.palette({10, 90, 200, 60}, "Away");
    FakeClient c;
    fillTwoGroups(c);
    c.entries[5].column = PaletteItem::Three;
    home->connectClient(&c, true);
    {
        Log log;
        home->addSatellite(5, away);
        home->addSatellite(0, home);
    }
    EXPECT_TRUE(home->getSatellites().empty());
    home->addSatellite(1, away);
    ASSERT_EQ(home->getSatellites().size(), 1u);
    {
        Log log;
        home->addSatellite(1, away);
        EXPECT_TRUE(log.has("Group already satellited"));
    }
    b.settle();
    // The satellite palette: one heading and the group's two entries.
    ASSERT_EQ(away->getItems().size(), 3u);
    EXPECT_STREQ(away->getItems()[0]->name, "Shapes");
    EXPECT_FLOAT_EQ(away->getItems()[1]->width, 3 * 22 - 2);
    b.click(away->getItems()[2], 1);
    EXPECT_EQ(c.chosen.back(), (Choice{7, 1, 1}));
    // Flags follow the home palette at the satellite's next layout.
    c.entries[6].enabled = 0;
    home->getClient(0)->refreshPalette();
    away->layoutEntries();
    EXPECT_FALSE(away->getItems()[2]->enabled);
    // The satellite is not saved as a client of its palette.
    const std::string script = b.writePanel();
    EXPECT_NE(script.find("name='satellite' id='1' value='Away'"), std::string::npos);
    EXPECT_EQ(script.find("control='Away' name='client'"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Edit menu and script

TEST(PaletteEditMenu, OffersGroupsLabelsSpansAndClients) {
    PaletteBench b;
    OX_View_Palette* p = b.palette();
    b.palette({0, 0, 5, 5}, "Spare");
    auto* control = b.add<ClientControl>(OX_Rect{0, 150, 4, 4}, "Editor");
    fillTwoGroups(*control);
    p->connectClient(control, true);
    p->setEditMode(true);
    b.settle();
    const vec2 steps = b.centre(b.entry(p, 3));
    b.menus.choose("Span Columns/Two");
    p->performEditMenu(&steps, true);
    const std::string menu = b.menus.lastMenuText();
    for (const char* part : {"Show Groups\n  Tools [x]\n  Shapes [x]", "Steps\n", "Label\n", "Span Rows\n",
                             "Palette Clients\n  Editor [x]"})
        EXPECT_NE(menu.find(part), std::string::npos) << part;
    EXPECT_EQ(menu.find("Move Group"), std::string::npos);
    EXPECT_EQ(control->entries[2].column, 2);
    // No "Label" for a momentary entry; a heading offers the empty palette.
    const vec2 go = b.centre(b.entry(p, 7));
    b.menus.dismiss();
    p->performEditMenu(&go, true);
    EXPECT_EQ(b.menus.lastMenuText().find("Label"), std::string::npos);
    const PaletteItem* head = p->getItems()[1];
    const vec2 h{head->x + 4, head->y + 4};
    b.menus.choose("Move Group To Empty Palette:/Spare");
    p->performEditMenu(&h, true);
    EXPECT_EQ(p->getSatellites().size(), 1u);
    b.menus.choose("Show Groups/Tools");
    p->performEditMenu(&h, true);
    EXPECT_EQ(p->shownGroups & 1u, 0u);
    b.menus.choose("Palette Clients/Editor");
    p->performEditMenu(&h, true);
    EXPECT_FALSE(p->holdsClient(control));
}

TEST(PaletteScript, LinesRoundTripThroughANewPalette) {
    std::string script;
    {
        PaletteBench b;
        OX_View_Palette* p = b.palette();
        auto* control = b.add<ClientControl>(OX_Rect{0, 150, 4, 4}, "Editor");
        fillTwoGroups(*control);
        p->setProperty("Cell Width", 0, "24");
        p->setProperty("column", 3, "Two");
        p->setProperty("row", 3, "Three");
        p->setProperty("showLabel", 3, "Top");
        p->setProperty("valueAlign", 6, "Right");
        p->setProperty("row", 6, "Nine");  // not a word: ignored
        p->setProperty("client", 0, "Editor");
        EXPECT_EQ(p->getClient(0), control);
        b.settle();
        script = b.writePanel();
    }
    for (const char* line : {"name='client' id='0' value='Editor'", "name='column' id='3' value='Two'",
                             "name='row' id='3' value='Three'", "name='showLabel' id='3' value='Top'",
                             "name='valueAlign' id='6' value='Right'", "name='Cell Width' id='0' value='24"})
        EXPECT_NE(script.find(line), std::string::npos) << line;
    EXPECT_EQ(script.find("name='row' id='6'"), std::string::npos);

    PaletteBench b;
    OX_View_Palette* p = b.palette();
    auto* control = b.add<ClientControl>(OX_Rect{0, 150, 4, 4}, "Editor");
    fillTwoGroups(*control);
    // Customisation lines may come before the client line.
    p->setProperty("column", 3, "Two");
    p->setProperty("client", 0, "Editor");
    EXPECT_EQ(control->entries[2].column, 2);
    Log log;
    p->setProperty("client", 0, "Pal");  // a control that is no client
    EXPECT_TRUE(log.has("NULL -> iPaletteClient*"));
}

// ---------------------------------------------------------------------------
// Drawing

TEST(PaletteDrawing, EditModeWithTwoGroupsChoiceIntegerAndStack) {
    PaletteBench b;
    OX_View_Palette* p = b.palette({10, 10, 220, 140});
    const std::pair<const char*, uint32_t> colours[] = {
        {"Background", 0x20242aff}, {"Border", 0x5a6270ff},   {"HeaderBack", 0x2f3742ff}, {"CellBack", 0x3a4350ff},
        {"CellBackSelect", 0xe08a2eff}, {"HeaderText", 0xd8dde5ff}, {"CellTextSelect", 0x1a1a1aff},
    };
    for (const auto& [n, rgba] : colours) {
        auto* colour = new OX_Colour(&b.vm, (std::string("pal ") + n).c_str(), rgba);
        b.vm.addColour(colour);
        p->setColourByName(colour, n);
    }
    p->setProperty("Cell Width", 0, "40");
    p->setProperty("Cell Height", 0, "24");
    FakeClient c;
    fillTwoGroups(c);
    c.entries[2].showLabel = PaletteItem::Top;
    c.entries[2].row = PaletteItem::Two;
    c.entries[5].column = PaletteItem::Two;
    p->connectClient(&c, true);
    p->setEditMode(true);
    b.settle();
    // A two-row cell keeps the next group's heading below it.
    const PaletteItem* steps = b.entry(p, 3);
    EXPECT_GE(p->getItems()[1]->y, steps->y + steps->height);
    EXPECT_TRUE(b.golden("palette_edit_two_groups.png"));
    p->setEditMode(false);
}

TEST(PaletteDrawing, IconsAreFoundOnceAndChoiceFramesStayInRange) {
    PaletteBench b;
    auto* icon = new controltest::DiscGraphic(&b.vm, "Palette_Pen.svg", 0xff8800ffu);
    b.vm.addGraphic(icon);
    auto* waveIcon = new controltest::DiscGraphic(&b.vm, "Palette_Wave", 0x2080ffffu);
    b.vm.addGraphic(waveIcon);
    FakeClient c;
    OX_View_Palette* p = b.showing(c);
    c.entries[5].maxValue = c.entries[5].minValue = 0;  // no span: frame 0
    b.vm.drawRegion(p->getRect());
    EXPECT_EQ(b.entry(p, 1)->icon, icon);
    EXPECT_EQ(b.entry(p, 6)->icon, waveIcon);
    ASSERT_FALSE(waveIcon->positions.empty());
    EXPECT_EQ(waveIcon->positions.back(), 0.0f);
    c.entries[5].maxValue = 2;
    c.entries[5].value = 1;
    b.vm.drawRegion(p->getRect());
    EXPECT_EQ(waveIcon->positions.back(), 0.5f);
}

}  // namespace view_palette_test
