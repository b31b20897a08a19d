/*
 * Drives the colour field and main colour editor through messages, simulated presses, palette
 * entries and scripted menu choices, then checks colours, slider rows, status text, clipboard,
 * undo names and reference pictures. Apart from one swatch test that draws straight into a
 * software context, each test builds its own ColourBench, so colours and history do not carry
 * over. The bench registers colours with its view manager, and the field under test finds them
 * there for its wheel, menus and palette. Order matters in three places: a menu answer is queued
 * before the menu opens, stop points are read after the pointer has moved over the view, and
 * palette entries are refreshed before they are read.
 */
#include "OX_View/Controls/skinedit/OX_View_ColourView.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/skinedit/OX_View_EditMenus.h"
#include "OX_View/Controls/skinedit/OX_View_Palette.h"
#include "OX_View/OX_DialogTestKit.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_RoundRect.h"
#include "clipboard/OX_Clipboard.h"
#include "clipboard/OX_CopyPaste.h"

using controltest::Bench;
using dialogtest::Log;
using viewtest::Quiet;
using viewtest::TestControl;

namespace {

// Modifier value of a context click. With it a palette cell's mousing claims the press and opens a
// menu; with 0 it declines, and the press chooses the colour instead.
constexpr uint32_t kContext = 2;

// Colours and controls are created with new and handed to the view manager or a parent control;
// the tests do not delete them themselves.
struct ColourBench : Bench {
    explicit ColourBench(float w = 900, float h = 560) : Bench(w, h) {}

    // Registers a top-level colour. Registration is what lets findColour(), the palette and the
    // wheel reach it, and the wheel steps through colours in the order they were added.
    OX_Colour* colour(const char* colourName, uint32_t rgba) {
        auto* c = new OX_Colour(&vm, colourName, rgba);
        vm.addColour(c);
        return c;
    }
    // A gradient of `n` elements from the gradient colour at 0 to the last
    // element at 1.
    OX_Colour* gradient(const char* colourName, int32_t n, uint32_t first = 0xFF0000FFu) {
        OX_Colour* g = colour(colourName, first);
        // Starts at 1 because element 0 is the gradient colour itself, so n elements need n - 1
        // children. With n = 3 this gives green at 1/2 = 0.5 and blue at 2/2 = 1. With n = 1 the
        // loop does not run, so there is no division by zero.
        for (int32_t i = 1; i < n; ++i) {
            auto* e = new OX_Colour(&vm, nullptr, i == n - 1 ? 0x0000FFFFu : 0x00FF00FFu);
            g->addChild(e);
            e->setElement(true);
            e->setLocation(static_cast<float>(i) / static_cast<float>(n - 1));
        }
        return g;
    }
    // The default rectangle contains (20, 20), the pointer position choose() uses when none is
    // given.
    OX_View_ColourView* view(OX_Rect rect = {10, 10, 100, 100}) { return add<OX_View_ColourView>(rect, "Col"); }

    // A pane at the origin holding a main-editor view at (0, y) and the
    // slider template the rows are cloned from.
    struct MainEditor {
        TestControl* pane;
        OX_View_ColourView* view;
        // Named for row 1, column 1, so it is the first slider as well as the template. Three rows
        // of five therefore need 14 clones, not 15.
        OX_View_EditMenus* model;
    };
    // Only the view moves with `y`; the slider template stays at the top of the pane, and the rows
    // are placed relative to the template.
    MainEditor mainEditor(float y = 0) {
        auto* pane = add<TestControl>({0, 0, 200, 200}, "Pane");
        auto* v = new OX_View_ColourView(&vm, {0, y, 100, 100});
        v->setName("Col");
        pane->addSubControl(v, OX_ViewControl::kAllLayers, true);
        auto* model = new OX_View_EditMenus(&vm, {112, 0, 120, 14});
        // The name is the link: slider() looks the rows up by this pattern, with the row first and
        // the column second, both counted from 1.
        model->setName("*i*ColSlider_1_1");
        pane->addSubControl(model, OX_ViewControl::kAllLayers, true);
        pane->setEditMode(false);
        pane->setShown(true, OX_ViewControl::kAllLayers, false);
        // Comes after both controls are in the pane, so that the layout following setEditColour()
        // finds a parent to resize and a template to clone.
        v->setMainEditor(true);
        return {pane, v, model};
    }
    // Returns null both when no control has the name and when the one found is not a slider,
    // because dynamic_cast passes null through and rejects other types.
    OX_View_EditMenus* slider(int row, int column) {
        const std::string n = "*i*ColSlider_" + std::to_string(row) + "_" + std::to_string(column);
        return dynamic_cast<OX_View_EditMenus*>(OX_GuiObject::findSiblingByName(vm.getRootControl(), n.c_str()));
    }
    // Puts one text item on the clipboard, the source for "Paste Hex", "Paste Element" and the
    // colour of "New Colour".
    void putText(const std::string& text) {
        OX::Copy copy = vm.beginCopy();
        OX_Clipboard::Item item;
        item.addText(text, OX_Clipboard::Type::Text);
        copy.clipboard().addItem(std::move(item));
    }
    // A clipboard without text reads as an empty string, so callers can compare without testing
    // for a missing value.
    std::string clipboardText() { return vm.getClipboard().getText(OX_Clipboard::Type::Text).value_or(""); }
    // The view's menu as text (dismissed).
    std::string menuOf(OX_View_ColourView* v, vec2 at, uint32_t modifiers = kContext) {
        // Set before the menu opens, because the menu is answered within performContextMenu(); its
        // text can be read as soon as that call returns.
        menus.dismiss();
        v->performContextMenu(&at, modifiers);
        return menus.lastMenuText();
    }
    // Queues the answer, opens the menu and then closes the undo step. Without the commit,
    // consecutive choices would not be separate steps for undoNames() and undo().
    void choose(OX_View_ColourView* v, const std::string& path, vec2 at = {20, 20}) {
        menus.choose(path);
        v->performContextMenu(&at, kContext);
        vm.commitUndo();
    }
    // Entries 0 to 7 precede the colour cells (6 and 7 are "Mini" and "Labels"), so cell 0 is
    // entry 8. The entries must have been filled, and `i` must be below the number of cells.
    PaletteItem& cell(OX_View_ColourView* v, int32_t i) { return v->entries[static_cast<size_t>(8 + i)]; }
    // The names in the visible cells, in order.
    std::vector<std::string> cellNames(OX_View_ColourView* v) {
        // Refreshes first, so that the names reflect filters and colours changed since the last
        // call.
        v->updatePaletteEntries();
        std::vector<std::string> out;
        for (const PaletteItem& e : v->entries)
            if (e.id >= OX_View_ColourView::kFirstCell && e.visible) out.push_back(e.name);
        return out;
    }
};

// A provider control that records the values shown on it.
struct Provider : TestControl {
    Provider(OX_ViewMan* vm, const OX_Rect& rect) : TestControl(vm, rect) {}
    void setParameterValue(int32_t port, const void* value) override {
        // A null value is recorded as -1, which no channel in these tests has, so it cannot pass
        // for a real reading.
        shown.emplace_back(port, value ? *static_cast<const float*>(value) : -1.0f);
    }
    // Port and value pairs, oldest first. Tests look at back(), since one change may be reported
    // more than once.
    std::vector<std::pair<int32_t, float>> shown;
};

// Packs the channels as 0xRRGGBBAA, the order the colour constants here use. The casts come before
// the shifts because 255 moved up 24 bits does not fit a signed int.
uint32_t rgba8(OX_Colour* c) {
    return (uint32_t(colourChannelByte(c->red)) << 24) | (uint32_t(colourChannelByte(c->green)) << 16) |
           (uint32_t(colourChannelByte(c->blue)) << 8) | colourChannelByte(c->alpha);
}

bool contains(const std::vector<std::string>& names, const std::string& n) {
    return std::find(names.begin(), names.end(), n) != names.end();
}

}  // namespace

// ---------------------------------------------------------------------------
// Main editor

TEST(ColourViewMainEditor, ThreeElementGradientSizesPanePaletteAndSliderRows) {
    Quiet quiet;
    ColourBench b;
    auto [pane, v, model] = b.mainEditor();
    OX_Colour* g = b.gradient("Sky", 3);
    v->setEditColour(g);

    // The view's width is the side of one element's square: three elements of 100 make it 300
    // high.
    EXPECT_EQ(v->getRect()->w, 100.0f);
    EXPECT_EQ(v->getRect()->h, 300.0f);
    // The pane ends 12 pixels right of the palette (256 + 445 + 12 = 713) and takes the palette's
    // height of 530, although the view is only 300 high.
    EXPECT_EQ(pane->getRect()->w, 713.0f);
    EXPECT_EQ(pane->getRect()->h, 530.0f);
    auto* palette = dynamic_cast<OX_View_Palette*>(v->getPaletteControl());
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ(palette->getParentControl(), pane);
    const OX_Rect p = *palette->getRect();
    EXPECT_EQ(p.x, 256.0f);
    EXPECT_EQ(p.y, 0.0f);
    EXPECT_EQ(p.w, 445.0f);
    EXPECT_EQ(p.h, 530.0f);
    EXPECT_FALSE(palette->isStateBitBClear()) << "kept out of the saved script";
    EXPECT_EQ(palette->cellWidth, 18.0f);
    EXPECT_STREQ(palette->graphicsPrefix, "iColPal_");

    // Five sliders per element, 18 apart, one element's square (100) per row.
    for (int row = 1; row <= 3; ++row) {
        for (int column = 1; column <= 5; ++column) {
            OX_View_EditMenus* s = b.slider(row, column);
            ASSERT_NE(s, nullptr) << row << "," << column;
            // Row 2, column 2 lies 18 + 100 = 118 below the template. Five sliders take 5 x 18 =
            // 90, so a row fits beside its 100-pixel square.
            EXPECT_EQ(s->getRect()->y, model->getRect()->y + (column - 1) * 18.0f + (row - 1) * 100.0f);
            EXPECT_EQ(s->getMode(), OX_View_EditMenus::k_EditmenuMode_ColourComponent);
            EXPECT_EQ(s->getLayerMask(), 1);
        }
    }
    // Row 2 edits element 1 (green): its green slider shows 255.
    EXPECT_EQ(b.slider(2, 2)->getFieldValue(), 255);
    // Columns 1 to 3 are red, green and blue. Row 3 belongs to the last element, which is pure
    // blue.
    EXPECT_EQ(b.slider(3, 3)->getFieldValue(), 255);
    EXPECT_EQ(b.slider(4, 1), nullptr);

    // A second refresh makes neither a second palette nor more sliders.
    v->refreshColourEditors();
    int palettes = 0, controls = 0;
    // Walks the direct children of the pane, counting all of them in `controls` and the palettes
    // separately, so a duplicate of either kind shows up.
    for (OX_ViewControl* c = pane->getFirstChildControl(); c; c = c->getNextControl(), ++controls)
        if (dynamic_cast<OX_View_Palette*>(c)) ++palettes;
    EXPECT_EQ(palettes, 1);
    EXPECT_EQ(controls, 1 + 1 + 15);  // view, palette, template and 14 clones

    // A plain colour: one square, row 1 bound, rows 2 and 3 unbound on layer 4.
    v->setEditColour(b.colour("Plain", 0x123456FFu));
    EXPECT_EQ(v->getRect()->h, 100.0f);
    EXPECT_EQ(b.slider(1, 1)->getLayerMask(), 1);
    // Rows without an element are moved to another layer, not removed: slider() must still find
    // them by name here.
    for (int row = 2; row <= 3; ++row)
        for (int column = 1; column <= 5; ++column) EXPECT_EQ(b.slider(row, column)->getLayerMask(), 4);
    // The palette still decides the pane's height, so going from three squares to one does not
    // shrink it.
    EXPECT_EQ(pane->getRect()->h, 530.0f);
}

// The HSV switch is seen through column 1's maximum, which is 360 for hue and 255 for red. The
// second half gives the main-editor role to a view with no parent, so there is no pane to resize
// and nowhere to put a palette.
TEST(ColourViewMainEditor, PlainClicksToggleHsvColumnsAndAViewWithoutPaneStillLaysOut) {
    Quiet quiet;
    ColourBench b;
    auto [pane, v, model] = b.mainEditor();
    OX_Colour* g = b.gradient("Sky", 3);
    v->setEditColour(g);
    // Column 1 edits hue (0..360) in HSV mode, red (0..255) otherwise.
    EXPECT_EQ(b.slider(2, 1)->getMaximum(), 255);
    // Press and release happen at one point with no drag between. The click falls in the second
    // square, yet the mode changes for all three rows.
    b.press(50, 150);
    b.release(50, 150);
    EXPECT_TRUE(v->isHSVMode());
    for (int row = 1; row <= 3; ++row) EXPECT_EQ(b.slider(row, 1)->getMaximum(), 360);
    // Column 2 is green in RGB mode and saturation in HSV mode. Pure green has both at full, so
    // 255 reads the same either way; the hue maximum above is what proves the switch.
    EXPECT_EQ(b.slider(2, 2)->getFieldValue(), 255) << "saturation of pure green";
    b.press(50, 150);
    b.release(50, 150);
    EXPECT_FALSE(v->isHSVMode());
    EXPECT_EQ(b.slider(2, 1)->getMaximum(), 255);

    // A main editor with no parent: the view is sized, nothing else is touched.
    auto* loose = new OX_View_ColourView(&b.vm, {300, 300, 40, 40});
    b.vm.addControl(loose, nullptr);
    loose->setMainEditor(true);
    loose->setEditColour(g);
    // The side comes from this view's own width: 3 x 40 = 120.
    EXPECT_EQ(loose->getRect()->h, 120.0f);
    EXPECT_EQ(loose->getPaletteControl(), nullptr);
}

// A palette with the reserved name that exists before the layout keeps the view from making its
// own. The view does not adopt it by name either: getPaletteControl() stays null until the palette
// connects to the view as its client.
TEST(ColourViewMainEditor, ASkinPaletteIsUsedInsteadOfANewOne) {
    Quiet quiet;
    ColourBench b;
    auto* skinPalette = b.add<OX_View_Palette>({500, 0, 100, 100}, "*i*ColPalette");
    auto [pane, v, model] = b.mainEditor();
    v->setEditColour(b.colour("Plain", 0x123456FFu));
    EXPECT_EQ(v->getPaletteControl(), nullptr);
    skinPalette->connectClient(v, true);
    EXPECT_EQ(v->getPaletteControl(), skinPalette);
}

// ---------------------------------------------------------------------------
// Status, listeners and messages

TEST(ColourViewRefresh, StatusShowsPackedChannelsAndListenersFollow) {
    Quiet quiet;
    ColourBench b;
    OX_View_ColourView* v = b.view();
    struct Case {
        uint32_t rgba;
        const char* text;
    } cases[] = {
        {0x00FF00FFu, "RGBA: FF00FF"},  // no leading zeros
        {0xFFFFFFFFu, "RGBA: FFFFFFFF"},
        {0x00000000u, "RGBA: 0"},
    };
    for (const Case& k : cases) {
        // The three colours share one name but are passed by pointer, so the name only matters for
        // the label.
        OX_Colour* c = b.colour("Probe", k.rgba);
        v->setEditColour(c);
        const OX_ViewStatusInfo* status = b.vm.getStatusInfo(1);
        EXPECT_EQ(status->getText(), k.text);
        EXPECT_EQ(status->getLabel(), "Probe");
        EXPECT_EQ(status->owner, v);
    }

    // Linked providers show the channels; their values come back unclamped.
    auto* red = b.add<Provider>({200, 10, 20, 20}, "RedKnob");
    auto* alpha = b.add<Provider>({230, 10, 20, 20}, "AlphaKnob");
    // Red goes to port 0 and alpha to port 1, so a mix-up of channel slot and provider port would
    // show in the recorded pairs.
    v->connectListener(OX_View_ColourView::kRed, red->getPort(0));
    v->connectListener(OX_View_ColourView::kAlpha, alpha->getPort(1));
    OX_Colour* c = b.colour("Half", 0x80402010u);
    v->setEditColour(c);
    ASSERT_FALSE(red->shown.empty());
    EXPECT_EQ(red->shown.back(), std::make_pair(0, c->red));
    EXPECT_EQ(alpha->shown.back(), std::make_pair(1, c->alpha));
    const float over = 1.5f;
    v->listenerValueChanged(OX_View_ColourView::kRed, &over);
    // The colour keeps the value above 1; only the status text loses part of it. 382 is 17E in
    // hexadecimal, so 7E remains in front of the unchanged 402010.
    EXPECT_FLOAT_EQ(c->red, 1.5f);
    // 1.5 x 255 truncates to 382; its top bit falls off the 32-bit value.
    EXPECT_EQ(b.vm.getStatusInfo(1)->getText(), "RGBA: 7E402010");
}

// The message's value decides its meaning: 0 or more is a request for that colour slot of the
// sender, -1 announces a selection. The steps share one view, and each relies on the edit colour
// and requester left by the step before.
TEST(ColourViewMessages, RequestsSelectionsAndDeletedRequesters) {
    Quiet quiet;
    ColourBench b;
    OX_View_ColourView* v = b.view();
    OX_Colour* blue = b.colour("Blue", 0x0000FFFFu);
    OX_Colour* red = b.colour("Red", 0xFF0000FFu);
    auto* client = b.add<TestControl>({200, 10, 20, 20}, "Client");

    // A request (value >= 0) records the requester; a choice goes back to it.
    v->receive(client, OX_View_ColourView::kMsgColourSelect, 1, blue);
    EXPECT_EQ(v->getEditColour(), blue);
    EXPECT_EQ(v->getRequester(), client);
    v->setEditColour(red);
    // The slot is the value sent with the request, 1, not a fixed one.
    EXPECT_EQ(client->getColour(1), red);

    // A selection broadcast (-1) is ignored by a plain field without Red link.
    v->receive(client, OX_View_ColourView::kMsgColourSelect, -1, blue);
    EXPECT_EQ(v->getEditColour(), red);
    // No object and value 1: no colour.
    v->receive(client, OX_View_ColourView::kMsgColourSelect, 1, nullptr);
    EXPECT_EQ(v->getEditColour(), nullptr);

    // The requester goes away: the next choice reaches nobody.
    client->destroyControl();
    EXPECT_EQ(v->getRequester(), nullptr);
    // Choosing a colour must still work for the view itself once there is no requester to send it
    // to.
    v->setEditColour(blue);
    EXPECT_EQ(v->getEditColour(), blue);

    // An edit colour that announces its end is let go of as well.
    v->receive(blue, OX_ViewControl::kMsgControlDeleted, 0, nullptr);
    EXPECT_EQ(v->getEditColour(), nullptr);

    // Colours offer themselves for a menu being built; deleted ones do not.
    OX_Colour* gone = b.colour("Gone", 0x000000FFu);
    // Marks the colour deleted while it stays registered, so its offer has to be refused because
    // of its state.
    gone->setStateBits(false, true, false);
    // Offers add entries to the menu under construction, so they have to arrive between
    // beginMenu() and endMenu().
    b.vm.beginMenu(v, {0, 0}, 0);
    int32_t menuId = 0;
    v->receive(red, OX_View_ColourView::kMsgColourOffer, 0, &menuId);
    v->receive(gone, OX_View_ColourView::kMsgColourOffer, 0, &menuId);
    ASSERT_EQ(b.vm.getMenuItemCount(), 1);
    const OX_ViewMan::MenuEntry* offered = b.vm.getMenuEntry(1);
    vec2 at{0, 0};
    // Handled before endMenu(), while the entry still belongs to the open menu.
    EXPECT_TRUE(v->handleMenuItem(&at, 0, 1, const_cast<OX_ViewMan::MenuEntry*>(offered)));
    b.vm.endMenu();
    EXPECT_EQ(v->getEditColour(), red);

    // Another field's choice is followed by a field whose Red slot is linked.
    OX_View_ColourView* follower = b.view({10, 200, 50, 50});
    auto* knob = b.add<TestControl>({200, 200, 20, 20}, "Knob");
    // The link alone makes the field follow announcements; the knob never sends a value here.
    follower->connectListener(OX_View_ColourView::kRed, knob->getPort(0));
    // `v` already edits red, so this also shows that setting the same colour again is still
    // announced.
    v->setEditColour(red);
    EXPECT_EQ(follower->getEditColour(), red);
}

// ---------------------------------------------------------------------------
// Stops, wheel

TEST(ColourViewStops, HitWithinTenPixelsAndDragClampsTheLocation) {
    Quiet quiet;
    ColourBench b;
    auto [pane, v, model] = b.mainEditor();
    OX_Colour* g = b.gradient("Sky", 3);
    v->setEditColour(g);  // 100 x 300 at the origin
    vec2 at{50, 150};
    // Moving the pointer over the view starts the hover and fills the stop points read below.
    v->mouseMoved(&at, &at);
    ASSERT_TRUE(v->isHovering());
    ASSERT_EQ(v->getStopPoints().size(), 3u);
    // r = 6, s = 1.5: left 6, step (100 - 12 - 4.5) / 2, top 8, height 284.
    const vec2 s1 = v->getStopPoints()[1];
    // Gives x = 47.75 and y = 150 for the middle stop at location 0.5.
    EXPECT_FLOAT_EQ(s1.x, 6.0f + 83.5f / 2.0f);
    EXPECT_FLOAT_EQ(s1.y, 8.0f + 0.5f * 284.0f);
    // The limit is exclusive: 9.9 pixels away is a hit, exactly 10 is not.
    EXPECT_EQ(v->hitStop({s1.x + 9.9f, s1.y}), 1);
    EXPECT_EQ(v->hitStop({s1.x + 10.0f, s1.y}), -1);

    // Drag stop 1 above the view, then below it; no undo record is made.
    b.press(s1.x, s1.y);
    EXPECT_EQ(v->getDragStop(), 1);
    // On the stops' scale (top 8, height 284), y = -40 is about -0.17 and y = 400 about 1.38. Both
    // lie outside 0 to 1 and must be clamped.
    b.drag(s1.x, -40);
    EXPECT_EQ(g->getElement(1)->getLocation(), 0.0f);
    b.drag(s1.x, 400);
    EXPECT_EQ(g->getElement(1)->getLocation(), 1.0f);
    b.release(s1.x, 400);
    EXPECT_EQ(v->getDragStop(), -1);
    // The release at y = 400 is below the 300-pixel view, so the hover ends together with the
    // drag.
    EXPECT_FALSE(v->isHovering());
    EXPECT_TRUE(b.undoNames().empty());
}

// A step forward from the last colour wraps to the first, a step back from the first stays there,
// and a wheel movement of 0 changes nothing.
TEST(ColourViewWheel, StepsThroughTopLevelColoursWrappingForwardOnly) {
    Quiet quiet;
    ColourBench b;
    OX_View_ColourView* v = b.view();
    // The bench already holds colours before the test adds its own, so the wrap ends at one of
    // those and not at "A".
    OX_Colour* first = b.vm.getFirstColour();
    ASSERT_NE(first, nullptr);
    OX_Colour* a = b.colour("A", 0x111111FFu);
    OX_Colour* deleted = b.colour("B", 0x222222FFu);
    OX_Colour* last = b.colour("C", 0x333333FFu);
    v->setEditColour(last);
    v->mouseWheel(1, 0);
    EXPECT_EQ(v->getEditColour(), first);
    v->mouseWheel(-1, 0);
    EXPECT_EQ(v->getEditColour(), first);
    v->mouseWheel(0, 0);
    EXPECT_EQ(v->getEditColour(), first);

    // The main editor passes over deleted colours.
    deleted->setStateBits(false, true, false);
    // The same view is tried in both roles. As a plain field it steps from A onto the deleted
    // colour; as main editor it goes from A straight to C.
    v->setEditColour(a);
    v->mouseWheel(1, 0);
    EXPECT_EQ(v->getEditColour(), deleted);
    v->setMainEditor(true);
    v->setEditColour(a);
    v->mouseWheel(1, 0);
    EXPECT_EQ(v->getEditColour(), last);
}

// ---------------------------------------------------------------------------
// Palette entries

TEST(ColourViewPalette, FiltersSortingAndCellLayout) {
    Quiet quiet;
    ColourBench b;
    OX_View_ColourView* v = b.view();
    b.colour("banana", 0xFFFF00FFu);
    OX_Colour* apple = b.colour("Apple", 0xFF0000FFu);
    b.colour("apple2", 0x00FF0080u);
    b.colour("defaultText", 0x000000FFu);
    OX_Colour* gone = b.colour("Gone", 0x123456FFu);
    gone->setStateBits(true, true, false);  // deleted
    b.gradient("Sky", 3);
    // Each of these two gradients has one half-transparent element, at index 1 in HalfEnd and at
    // index 2 in FarHalf, and is opaque elsewhere. The transparent filter below can only tell them
    // apart by which index it looks at.
    OX_Colour* halfEnd = b.gradient("HalfEnd", 2);
    halfEnd->getElement(1)->alpha = 0.5f;
    OX_Colour* farHalf = b.gradient("FarHalf", 3);
    farHalf->getElement(2)->alpha = 0.5f;

    std::vector<std::string> all = b.cellNames(v);
    // Case ignored: Apple, apple2, banana.
    const auto at = [&](const std::string& n) { return std::find(all.begin(), all.end(), n) - all.begin(); };
    EXPECT_LT(at("Apple"), at("apple2"));
    EXPECT_LT(at("apple2"), at("banana"));
    for (const char* n : {"Gone", "defaultText", "WireC1", "black"}) EXPECT_TRUE(contains(all, n)) << n;

    // "Editable" hides deleted colours and the default groups.
    v->onPaletteEntryChosen(OX_View_ColourView::kShowEditable, 1, 0);
    std::vector<std::string> editable = b.cellNames(v);
    for (const char* n : {"Gone", "defaultText", "WireC1"}) EXPECT_FALSE(contains(editable, n)) << n;
    EXPECT_TRUE(contains(editable, "Apple"));
    // Switched off again, so that the filters tested next start from the full list.
    v->onPaletteEntryChosen(OX_View_ColourView::kShowEditable, 0, 0);

    // "Full" and "Alpha", "Single" and "Gradient" exclude each other.
    v->onPaletteEntryChosen(OX_View_ColourView::kShowTransparent, 1, 0);
    v->onPaletteEntryChosen(OX_View_ColourView::kShowOpaque, 1, 0);
    EXPECT_FALSE(v->getFilter(OX_View_ColourView::kShowTransparent));
    v->onPaletteEntryChosen(OX_View_ColourView::kShowTransparent, 1, 0);
    EXPECT_FALSE(v->getFilter(OX_View_ColourView::kShowOpaque));
    v->onPaletteEntryChosen(OX_View_ColourView::kShowGradient, 1, 0);
    // Transparent gradients: element 1 counts, element 2 alone does not.
    EXPECT_EQ(b.cellNames(v), (std::vector<std::string>{"HalfEnd"}));
    // "Single" replaces "Gradient" while "Alpha" stays on: apple2 is listed for its alpha of 0x80,
    // and the opaque Apple is not.
    v->onPaletteEntryChosen(OX_View_ColourView::kShowSingle, 1, 0);
    EXPECT_FALSE(v->getFilter(OX_View_ColourView::kShowGradient));
    EXPECT_TRUE(contains(b.cellNames(v), "apple2"));
    EXPECT_FALSE(contains(b.cellNames(v), "Apple"));

    // Toggle states and cell sizes follow "Mini" and "Labels".
    struct Layout {
        int32_t mini, labels;
        int32_t columns, rows, labelPosition;
        float size;
    } layouts[] = {
        {0, 1, 4, 4, PaletteItem::Bottom, 70}, {1, 1, 3, 2, PaletteItem::Bottom, 60},
        {0, 0, 3, 3, PaletteItem::LabelDefault, 95}, {1, 0, 2, 2, PaletteItem::LabelDefault, 95},
    };
    for (const Layout& k : layouts) {
        v->onPaletteEntryChosen(6, k.mini, 0);
        v->onPaletteEntryChosen(7, k.labels, 0);
        // Runs after both toggles, so that the toggle states and cell layout read below are up to
        // date.
        v->updatePaletteEntries();
        EXPECT_EQ(v->entries[6].on, k.mini);
        EXPECT_EQ(v->entries[7].on, k.labels);
        PaletteItem& first = b.cell(v, 0);
        EXPECT_EQ(first.column, k.columns);
        EXPECT_EQ(first.row, k.rows);
        EXPECT_EQ(first.showLabel, k.labelPosition);
        EXPECT_FLOAT_EQ(static_cast<OX_ColourSwatch*>(first.icon)->size, k.size);
    }

    // The edit colour's cell is checked with a white frame; choosing a cell
    // moves the check; a checked cell reports 0 and changes nothing.
    v->setEditColour(apple);
    // "Alpha" and "Single" are still on and hide the opaque Apple, so its cell is searched for by
    // colour object and not through cellNames(), which skips invisible cells.
    v->updatePaletteEntries();
    PaletteItem* appleCell = nullptr;
    for (PaletteItem& e : v->entries)
        if (e.dragObject == apple) appleCell = &e;
    ASSERT_NE(appleCell, nullptr);
    EXPECT_EQ(appleCell->on, 1);
    auto* swatch = static_cast<OX_ColourSwatch*>(appleCell->icon);
    EXPECT_EQ(swatch->getColour(1), b.vm.findColour("white"));
    // The border is stored as a fraction, not in pixels: the expected value is 2 / 25 = 0.08.
    EXPECT_FLOAT_EQ(swatch->border * 25.0f, 2.0f);
    EXPECT_STREQ(appleCell->dragKind, "Colour");
    EXPECT_EQ(appleCell->mouseHandler, v->getPaletteMousing());
    // Picks a cell that is certainly not Apple's, since choosing Apple again would not move the
    // check.
    PaletteItem& other = b.cell(v, 0) .dragObject == apple ? b.cell(v, 1) : b.cell(v, 0);
    v->onPaletteEntryChosen(other.id, 1, 0);
    EXPECT_EQ(v->getEditColour(), other.dragObject);
    v->updatePaletteEntries();
    // `swatch` still points at Apple's icon after the refresh; its frame goes back to black
    // because the check has moved.
    EXPECT_EQ(swatch->getColour(1), b.vm.findColour("black"));
    v->onPaletteEntryChosen(other.id, 0, 0);
    EXPECT_EQ(v->getEditColour(), other.dragObject);
}

// Goes through the real palette with presses at cell positions, where the previous test calls the
// view's handlers directly. It covers a context click, a plain click and a drag in turn on the
// same cell.
TEST(ColourViewPalette, CellsChooseOpenTheirMenuAndDragOntoColourFields) {
    Quiet quiet;
    ColourBench b;
    auto [pane, v, model] = b.mainEditor();
    OX_Colour* apple = b.colour("Apple", 0xD03030FFu);
    v->setEditColour(b.colour("Sea", 0x2060C0FFu));
    // Lets the palette take up the view's entries before their positions are read.
    b.tick(60);
    auto* palette = dynamic_cast<OX_View_Palette*>(v->getPaletteControl());
    ASSERT_NE(palette, nullptr);
    const PaletteItem* cell = nullptr;
    for (const PaletteItem* item : palette->getItems())
        if (item->dragObject == apple) cell = item;
    ASSERT_NE(cell, nullptr);
    // The cell's middle can serve as a press position because the pane sits at the origin.
    const vec2 c{cell->x + cell->width / 2, cell->y + cell->height / 2};

    // A context click opens the cell's menu and chooses nothing.
    b.menus.dismiss();
    b.press(c.x, c.y, kContext);
    b.release(c.x, c.y);
    // Searching backwards from position 0 and expecting 0 tests that the menu starts with this
    // text; what follows is left open.
    EXPECT_EQ(b.menus.lastMenuText().rfind("Copy Hex\nPaste Hex\n", 0), 0u) << b.menus.lastMenuText();
    EXPECT_NE(v->getEditColour(), apple);

    // A click chooses the colour; dragging on drops it into a colour field.
    auto* target = b.add<TestControl>({760, 60, 20, 20}, "Target");
    auto* field = b.add<OX_View_EditMenus>({750, 20, 100, 14}, "Field");
    // The field stands for colour slot 0 of `target`, so a colour dropped on the field must arrive
    // there.
    field->setColourTarget(target, 0);
    b.press(c.x, c.y);
    // The choice is made on the press, before it is known whether a drag will follow.
    EXPECT_EQ(v->getEditColour(), apple);
    // (780, 25) lies inside the field, which spans x 750 to 850 and y 20 to 34.
    b.drag(780, 25);
    b.release(780, 25);
    EXPECT_EQ(target->getColour(0), apple);
}

// Draws a swatch alone, without view or palette, and probes single pixels: one in the middle, one
// below the square, one to its left and one at its upper edge. The space under the square must
// stay transparent.
TEST(ColourViewPalette, SwatchSquareInAnEighteenPixelCell) {
    OX_SoftwareContext context;
    context.setSurfaceSize(18, 18);
    context.clearSurface();
    OX_Colour red(nullptr, "r", 0xFF0000FFu);
    OX_ColourSwatch swatch;
    swatch.setColour(0, &red);
    swatch.setPixelSizes(0.0f, 2.0f);
    swatch.draw(&context, OX_Rect{0, 0, 18, 18}, 0, 0, 0, 0, 1);
    // 12.6 wide, 0.9 from the top, centred: x 2.7 .. 15.3, y 0.9 .. 13.5.
    const auto* px = reinterpret_cast<const OX_PackedColour*>(context.getPixels());
    // Rows are stepped by the context's row length, which need not equal the 18-pixel width.
    const auto at = [&](int x, int y) { return px[y * context.getRowLength() + x]; };
    EXPECT_EQ(at(9, 7).r, 255);
    EXPECT_EQ(at(9, 15).a, 0);
    EXPECT_EQ(at(1, 7).a, 0);
    // Row 1 lies just under the top edge at 0.9, so only some coverage is asked for, not the fill
    // colour.
    EXPECT_GT(at(9, 1).a, 0);
}

// ---------------------------------------------------------------------------
// Menus

TEST(ColourViewMenus, ViewMenuFollowsTheEditColourAndPointer) {
    Quiet quiet;
    ColourBench b;
    auto [pane, v, model] = b.mainEditor();
    OX_Colour* plain = b.colour("Plain", 0x123456FFu);
    b.colour("defaultBack", 0x000000FFu);
    v->setEditColour(plain);
    std::string text = b.menuOf(v, {20, 20});
    EXPECT_NE(text.find("Duplicate Plain\nRename Plain\nDelete Plain\n-\nCopy Hex\nPaste Hex\n-\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Add Gradient Element"), std::string::npos);
    EXPECT_NE(text.find("Default\n  defaultBack\n"), std::string::npos) << text;

    // A gradient: element entries; "Paste Hex" only with a stop under the pointer.
    OX_Colour* g = b.gradient("Sky", 3);
    v->setEditColour(g);
    b.vm.setLastChosenColour(plain);  // as after a choice in another colour field
    // The expected text has no "Paste Hex" although the middle stop would lie close to (50, 150):
    // the pointer has not been moved over the view first, so there is no stop to hit.
    text = b.menuOf(v, {50, 150});
    EXPECT_NE(text.find("Add Gradient Element\nSort Gradient Elements\n-\nCopy Hex\n-\n"), std::string::npos)
        << text;
    // The previous colour is offered by name.
    EXPECT_NE(text.find("Plain\n-\nDefault"), std::string::npos) << text;

    // With no edit colour only creation and the colours remain.
    OX_View_ColourView* empty = b.view({400, 400, 20, 20});
    // This field has no edit colour, so the menu must begin with the creation entries, with
    // nothing to duplicate, rename or delete before them.
    text = b.menuOf(empty, {405, 405});
    EXPECT_EQ(text.rfind("New Colour\nNew Gradient\n-\n", 0), 0u) << text;
    EXPECT_EQ(text.find("Copy Hex"), std::string::npos);
}

// Calls the cell mousing with a hand-made item, so no palette is needed. The menu offers one paste
// entry per element, where element 0 is the gradient colour itself.
TEST(ColourViewMenus, CellMenuListsElementsAndRefusesEmptyCells) {
    ColourBench b;
    OX_View_ColourView* v = b.view();
    OX_Colour* g = b.gradient("Sky", 3);
    PaletteItem item;
    item.id = OX_View_ColourView::kFirstCell;
    item.dragObject = g;
    OX_View_ColourView::ColourPaletteMousing* mouse = v->getPaletteMousing();
    EXPECT_FALSE(mouse->wantsMouseDown(0, &item, {0, 0}));
    EXPECT_TRUE(mouse->wantsMouseDown(kContext, &item, {0, 0}));
    b.menus.dismiss();
    // The call returns false although the menu was shown, so the return value does not tell
    // whether a menu opened.
    EXPECT_FALSE(mouse->handleMouseDown({0, 0}, kContext, &item));
    EXPECT_EQ(b.menus.lastMenuText(), "Copy Hex\nPaste Element 0\nPaste Element 1\nPaste Element 2\n-\nDelete\n");

    // A pasted element takes the text.
    b.putText("00FF00FF");
    b.menus.choose("Paste Element 2");
    mouse->handleMouseDown({0, 0}, kContext, &item);
    // Element 2 was blue before, so green proves that the text reached the chosen element.
    EXPECT_EQ(rgba8(g->getElement(2)), 0x00FF00FFu);

    item.dragObject = nullptr;
    // Counted beforehand, to show that a cell without a colour logs its message and opens no menu.
    const int shown = b.menus.shownCount();
    Log log;
    EXPECT_FALSE(mouse->handleMouseDown({0, 0}, kContext, &item));
    EXPECT_TRUE(log.has("ugh, colour object not defined"));
    EXPECT_EQ(b.menus.shownCount(), shown);
}

// ---------------------------------------------------------------------------
// Hexadecimal text

TEST(ColourViewHex, CopyAndPasteThroughTheClipboard) {
    Quiet quiet;
    ColourBench b;
    OX_View_ColourView* v = b.view();
    OX_Colour* c = b.colour("Paint", 0xFFFFFF80u);
    // White at half alpha tells straight bytes from premultiplied ones, which would read 7F in all
    // channels. 0.5 x 255 = 127.5 is cut to 127, so the alpha is copied as 7F, not 80.
    c->alpha = 0.5f;
    v->setEditColour(c);
    b.choose(v, "Copy Hex");
    // Straight bytes, so the colour pastes back unchanged.
    EXPECT_EQ(b.clipboardText(), "FFFFFF7F");

    struct Case {
        const char* text;
        uint32_t expected;
    } cases[] = {
        {"ABC", 0xAABBCCFFu},       // one digit d is the byte d x 17
        {"12345678", 0x12345678u},
        {"12345", 0x01020304u},     // five digits: unchanged
        {"#FF0000", 0x01020304u},  // must begin with a digit: unchanged
    };
    for (const Case& k : cases) {
        // Resets to a value that none of the valid texts produces, so a refused paste is
        // recognised by its staying the same.
        c->setRGBAHex(0x01020304u);
        b.putText(k.text);
        b.choose(v, "Paste Hex");
        EXPECT_EQ(rgba8(c), k.expected) << k.text;
    }
    // Only the pastes that changed something stay in the history.
    const std::vector<std::string> history = b.undoNames();
    // The two are "ABC" and "12345678"; the refused texts leave no record.
    EXPECT_EQ(std::count(history.begin(), history.end(), "Paste Hex Colour"), 2);

    // A gradient copies the element under the pointer's stop, else the
    // colour sampled under the pointer.
    auto [pane, editor, model] = b.mainEditor();
    OX_Colour* g = b.gradient("Sky", 3);
    editor->setEditColour(g);
    // The first stop sits at (6, 8), 44 pixels to the left, so no stop is hit here. The copied
    // colour is the one sampled at location 0, pure red.
    vec2 top{50, 8};
    editor->mouseMoved(&top, &top);
    b.choose(editor, "Copy Hex", top);
    EXPECT_EQ(b.clipboardText(), "FF0000FF");
    // Copied by value, because the next pointer movement may compute the stops anew.
    const vec2 mid = editor->getStopPoints()[1];
    editor->mouseMoved(&mid, &mid);
    b.choose(editor, "Copy Hex", {mid.x + 1, mid.y});
    EXPECT_EQ(b.clipboardText(), "00FF00FF");
    // "Paste Hex" on a gradient goes into the element whose stop is under the pointer.
    b.putText("FFFF00");
    b.choose(editor, "Paste Hex", {mid.x + 1, mid.y});
    EXPECT_EQ(rgba8(g->getElement(1)), 0xFFFF00FFu);
    // The gradient colour is element 0, so this checks that the paste did not fall back to it.
    EXPECT_EQ(rgba8(g), 0xFF0000FFu);
}

// ---------------------------------------------------------------------------
// Colour actions

TEST(ColourViewActions, DeleteThenUndoRestoresNameValuesAndBits) {
    Quiet quiet;
    ColourBench b;
    OX_View_ColourView* v = b.view();
    OX_Colour* g = b.gradient("Sky", 3);
    v->setEditColour(g);
    // Held across the deletion: deleting marks and zeroes the colours but keeps the objects, and
    // the view goes on editing the same one.
    OX_Colour* e1 = g->getElement(1);
    const std::string e1Name = e1->getName();
    b.choose(v, "Delete Sky");

    EXPECT_EQ(v->getEditColour(), g);
    EXPECT_STREQ(g->getName(), "- deleted -");
    EXPECT_EQ(rgba8(g), 0u);
    EXPECT_FALSE(g->isStateBitBClear());
    EXPECT_FALSE(g->getStateBitA());
    EXPECT_EQ(rgba8(e1), 0u);
    EXPECT_FALSE(e1->isStateBitBClear());
    // Only the gradient itself is renamed; its elements lose their values but keep their names.
    EXPECT_EQ(e1->getName(), e1Name);
    // Still the edit colour, but no longer listed for picking.
    const std::string menu = b.menuOf(v, {20, 20});
    EXPECT_NE(menu.find("Duplicate - deleted -"), std::string::npos) << menu;
    // The line breaks on both sides matter: "Duplicate - deleted -" contains the name too, and
    // only an entry made of the name alone would be a colour to pick.
    EXPECT_EQ(menu.find("\n- deleted -\n"), std::string::npos) << menu;
    v->onPaletteEntryChosen(OX_View_ColourView::kShowEditable, 1, 0);
    EXPECT_FALSE(contains(b.cellNames(v), "- deleted -"));
    // The gradient and its elements are deleted as one step, so a single undo brings them all
    // back.
    ASSERT_EQ(b.undoNames(), (std::vector<std::string>{"Delete Colour"}));

    b.vm.undo();
    EXPECT_STREQ(g->getName(), "Sky");
    EXPECT_EQ(rgba8(g), 0xFF0000FFu);
    EXPECT_TRUE(g->isStateBitBClear());
    EXPECT_TRUE(g->getStateBitA());
    EXPECT_EQ(rgba8(e1), 0x00FF00FFu);
    EXPECT_TRUE(e1->isStateBitBClear());
    EXPECT_TRUE(e1->getStateBitA());
    // "Editable" is still on, so Sky is listed again only because it no longer counts as deleted.
    EXPECT_TRUE(contains(b.cellNames(v), "Sky"));
}

// Follows one field through creating, duplicating and renaming a colour, then building a gradient.
// Later steps depend on the edit colour left by earlier ones, and on the client registered as
// requester at the start, which must receive the duplicate as well.
TEST(ColourViewActions, NewDuplicateRenameAndGradientElements) {
    Quiet quiet;
    ColourBench b;
    OX_ScriptedDialogPresenter dialogs;
    b.vm.setDialogPresenter(&dialogs);
    OX_View_ColourView* v = b.view();
    auto* client = b.add<TestControl>({200, 10, 20, 20}, "Client");
    v->receive(client, OX_View_ColourView::kMsgColourSelect, 0, b.colour("Start", 0x000000FFu));

    b.putText("FF8000");
    b.choose(v, "New Colour");
    OX_Colour* made = v->getEditColour();
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(std::string(made->getName()).rfind("Colour ", 0), 0u);
    // The new colour takes the clipboard's text; six digits give full alpha.
    EXPECT_EQ(rgba8(made), 0xFF8000FFu);
    EXPECT_EQ(b.vm.findColour(made->getName()), made);

    // The menu entry contains the colour's current name, so the path has to be built from it.
    b.choose(v, "Duplicate " + std::string(made->getName()));
    OX_Colour* copy = v->getEditColour();
    EXPECT_EQ(std::string(copy->getName()), "Copy of " + std::string(made->getName()));
    EXPECT_EQ(client->getColour(0), copy);

    // Renaming keeps at most 31 bytes and never half a character.
    const std::string longName = std::string(30, 'x') + "\xC3\xA9";  // 32 bytes, ending in e-acute
    dialogs.answer("OK", {{"NameText", longName}});
    b.choose(v, "Rename " + std::string(copy->getName()));
    // Cutting the 32 bytes at 31 would leave the lead byte C3 alone, so the whole last character
    // goes and 30 bytes remain.
    EXPECT_EQ(std::string(copy->getName()), std::string(30, 'x'));
    EXPECT_EQ(b.undoNames().back(), "Rename Colour");
    b.vm.undo();
    EXPECT_EQ(std::string(copy->getName()), "Copy of " + std::string(made->getName()));
    dialogs.answer("Cancel", {});
    b.choose(v, "Rename " + std::string(copy->getName()));
    EXPECT_EQ(std::string(copy->getName()), "Copy of " + std::string(made->getName()));

    // A new gradient runs from white to black.
    b.choose(v, "New Gradient");
    OX_Colour* g = v->getEditColour();
    ASSERT_TRUE(g->isGradient());
    EXPECT_EQ(std::string(g->getName()).rfind("Gradient ", 0), 0u);
    EXPECT_EQ(rgba8(g), 0xFFFFFFFFu);
    EXPECT_EQ(rgba8(g->getElement(1)), 0x000000FFu);
    EXPECT_EQ(g->getElement(1)->getLocation(), 1.0f);
    EXPECT_TRUE(g->getElement(1)->isElementColour());

    // Elements added from a menu at the view's top and below its bottom.
    b.vm.getClipboard().clear();
    // The clipboard has to be empty here, because its FF8000 would colour the new elements;
    // without text they are black. The view spans y 10 to 110, so the first position gives
    // location 0 and the second is clamped to 1.
    b.choose(v, "Add Gradient Element", {20, 10});
    b.choose(v, "Add Gradient Element", {20, 500});
    ASSERT_EQ(g->getElementCount(), 4);
    // Elements are appended whatever their location: index 2 is at 0 although index 1 is at 1.
    EXPECT_EQ(g->getElement(2)->getLocation(), 0.0f);
    EXPECT_EQ(g->getElement(3)->getLocation(), 1.0f);
    EXPECT_EQ(rgba8(g->getElement(2)), 0x000000FFu);
}

// The two locations are swapped first, leaving green at 1 and blue at 0.5. Sorting moves colour
// and location between the elements but leaves the elements in place, which the unchanged name of
// element 1 shows.
TEST(ColourViewActions, SortMovesValuesBetweenElements) {
    Quiet quiet;
    ColourBench b;
    OX_View_ColourView* v = b.view();
    OX_Colour* g = b.gradient("Sky", 3);  // red 0, green 0.5, blue 1
    g->getElement(1)->setLocation(1.0f);
    g->getElement(2)->setLocation(0.5f);
    const std::string names[] = {g->getElement(1)->getName(), g->getElement(2)->getName()};
    v->setEditColour(g);
    b.choose(v, "Sort Gradient Elements");
    EXPECT_EQ(rgba8(g->getElement(1)), 0x0000FFFFu);
    EXPECT_EQ(g->getElement(1)->getLocation(), 0.5f);
    EXPECT_EQ(rgba8(g->getElement(2)), 0x00FF00FFu);
    EXPECT_EQ(g->getElement(2)->getLocation(), 1.0f);
    EXPECT_EQ(g->getElement(1)->getName(), names[0]);
}

// ---------------------------------------------------------------------------
// Script and drawing

TEST(ColourViewScript, PropertiesReadAndWrite) {
    Quiet quiet;
    ColourBench b;
    OX_View_ColourView* v = b.view();
    b.colour("Ink", 0x102030FFu);
    // Writing this property switches the role on even with the value "NO", as the check below
    // expects; the saved script then says "YES".
    v->setProperty("MainEditor", 0, "NO");
    v->setProperty("editColour", 0, "Ink");
    EXPECT_TRUE(v->isMainEditor());
    ASSERT_NE(v->getEditColour(), nullptr);
    const std::string text = b.writePanel();
    EXPECT_NE(text.find("PROPERTY control='Col' name='editColour' id='0' value='Ink'"), std::string::npos) << text;
    EXPECT_NE(text.find("PROPERTY control='Col' name='MainEditor' id='0' value='YES'"), std::string::npos);
    // The colour is looked up by name, and an unknown name clears the edit colour instead of
    // keeping the old one.
    v->setProperty("editColour", 0, "Nowhere");
    EXPECT_EQ(v->getEditColour(), nullptr);

    // The edit menu shows the role checked; choosing it switches it off.
    b.menus.choose("MainEditor");
    vec2 at{20, 20};
    v->performEditMenu(&at, true);
    // The text is that of the menu as it opened, hence still checked, while isMainEditor() below
    // already shows the effect of the choice.
    EXPECT_NE(b.menus.lastMenuText().find("MainEditor [x]"), std::string::npos) << b.menus.lastMenuText();
    EXPECT_FALSE(v->isMainEditor());
}

// Compares three fields with one stored picture. The gradient's stops are drawn only while
// hovered, so the pointer has to be brought onto the middle stop before the drawing.
TEST(ColourViewGolden, FieldsAndGradientStops) {
    Quiet quiet;
    // A translucent colour over the checkerboard, an empty field, and a
    // main-editor gradient with its stops (stop 1 under the pointer).
    ColourBench b(300, 270);
    b.root->setColour(b.vm.findColour("grey40"), 0);
    OX_View_ColourView* plain = b.view({20, 20, 60, 60});
    plain->setEditColour(b.colour("HalfOrange", 0xFF800080u));
    b.view({100, 20, 60, 60});
    auto* pane = b.add<TestControl>({180, 10, 100, 100}, "Pane");
    auto* editor = new OX_View_ColourView(&b.vm, {0, 0, 80, 80});
    pane->addSubControl(editor, OX_ViewControl::kAllLayers, true);
    editor->setEditMode(false);
    pane->setShown(true, OX_ViewControl::kAllLayers, false);
    editor->setMainEditor(true);
    editor->setEditColour(b.gradient("Sky", 3));
    // There may be no stops until the pointer has entered, so the first move can fall back to a
    // fixed point over the editor.
    vec2 over = editor->getStopPoints().empty() ? vec2{240, 100} : editor->getStopPoints()[1];
    editor->mouseMoved(&over, &over);
    // Read again after the first move, which has filled the stops; the second move then lands
    // exactly on stop 1.
    over = editor->getStopPoints()[1];
    editor->mouseMoved(&over, &over);
    EXPECT_TRUE(b.golden("colour_view.png"));
}

// Draws the complete editor: gradient, slider rows and palette. The view is placed 10 pixels down
// while the template stays at 0, and the translucent Mist adds a cell with alpha to the opaque
// ones.
TEST(ColourViewGolden, MainEditorWithPalette) {
    Quiet quiet;
    ColourBench b;
    b.root->setColour(b.vm.findColour("grey20"), 0);
    auto [pane, v, model] = b.mainEditor(10);
    b.colour("Apple", 0xD03030FFu);
    b.colour("banana", 0xF0D040FFu);
    b.colour("Sea", 0x2060C0FFu);
    b.colour("Mist", 0xFFFFFF60u);
    OX_Colour* g = b.gradient("Sky", 3);
    v->setEditColour(g);
    // Lets the palette fill and place its cells before the picture is taken.
    b.tick(60);
    EXPECT_TRUE(b.golden("colour_view_main_editor.png"));
}
