/*
 * Drives an OX_View_EditMenus field with simulated clicks, drags and wheel turns, and checks the
 * bound value, the text shown and what the client was told. Each test builds its own FieldBench
 * and binds a field with one of the set...Target calls. Menu choices and dialog answers are queued
 * before the input that opens the menu or dialog, because they are consumed while that input is
 * handled. Rebinding the same field replaces its former target, and several tests rely on that to
 * check more than one mode. The drawing test compares a panel of differently bound fields with a
 * stored image.
 */
#include "OX_View/Controls/skinedit/OX_View_EditMenus.h"

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/skinedit/OX_Colour_ChangeUndo.h"
#include "OX_View/OX_DialogTestKit.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/graphics/OX_Colour.h"
#include "clipboard/OX_Clipboard.h"
#include "clipboard/OX_CopyPaste.h"

using controltest::Bench;
using dialogtest::Log;

namespace {

// A bound control that records the fields' messages and has two items.
class Client : public viewtest::TestControl {
public:
    Client(OX_ViewMan* vm, const OX_Rect& rect) : viewtest::TestControl(vm, rect) {}
    // Keeps the data pointer of value-changed messages only, then passes every message on so the
    // base control still reacts as usual.
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override {
        if (message == OX_View_EditMenus::kMsgValueChanged) messages.push_back(data);
        return viewtest::TestControl::receive(sender, message, argument, data);
    }
    int32_t getNumItems() override { return 2; }
    // Indexes other than 0 and 1 give nullptr, in line with getNumItems().
    const char* getItemName(int32_t i) override { return i == 0 ? "Front" : i == 1 ? "Back" : nullptr; }
    int32_t getCurrentItem() override { return current; }
    void selectItem(int32_t i) override { current = i; }
    void propertyChanged(const char* n) override { changedProperty = n; }
    // Raw addresses in order of arrival, so a test can check both how often the field reported and
    // which variable it reported.
    std::vector<void*> messages;
    int32_t current = 0;
    std::string changedProperty;
};

// A name's index is added to the target's minimum: with a minimum of 10, "low" is 10, "mid" 11 and
// "high" 12. The last entry must not turn up in a menu.
const OX_String32 kNames[] = {"low", "mid", "high", "", "never read"};

struct FieldBench : Bench {
    FieldBench() : Bench(240, 120) {
        // A module without integer parameters, for the parameter menu.
        emptyModule = vi.addModule("Empty", "Empty");
        vm.setDialogPresenter(&dialogs);
        // Placed in the far corner so that the clicks at (20, 16) land on the field, which spans x
        // 10 to 110 and y 10 to 22.
        client = add<Client>(OX_Rect{200, 100, 20, 10}, "Client");
        field = add<OX_View_EditMenus>(OX_Rect{10, 10, 100, 12}, "Field");
        field->createNameLabel(0x1100);
    }
    // Press and release share one point, so no drag step can mix with the click. The modifiers go
    // with the press only.
    void click(uint32_t modifiers = 0) {
        press(20, 16, modifiers);
        release(20, 16);
    }
    // rgba is read as 0xRRGGBBAA, so 0xff000080 is red at about half alpha. The colour is added to
    // the manager before it is returned, which lets menus list it by name; no test deletes the
    // pointer.
    OX_Colour* colour(const char* n, uint32_t rgba) {
        auto* c = new OX_Colour(&vm, n, rgba);
        vm.addColour(c);
        return c;
    }
    OX_ScriptedDialogPresenter dialogs;
    Client* client = nullptr;
    OX_View_EditMenus* field = nullptr;
    int32_t emptyModule = -1;
};

}  // namespace

// ---------------------------------------------------------------------------
// Integers

TEST(EditMenusInt, ARangeOfZeroToOneTogglesEvenWithNames) {
    FieldBench b;
    int32_t v = 0;
    // Names are passed on purpose: the 0 to 1 range takes precedence, so the click flips the value
    // and the menu count below stays at 0.
    b.field->setIntTarget(b.client, "show Grid", &v, kNames, 0, 1);
    b.click();
    EXPECT_EQ(v, 1);
    b.click();
    EXPECT_EQ(v, 0);
    EXPECT_EQ(b.menus.shownCount(), 0);
    // Two clicks give two messages, both carrying the address of the bound variable.
    EXPECT_EQ(b.client->messages, (std::vector<void*>{&v, &v}));
    EXPECT_STREQ(b.field->getLabelText(), "show Grid");
}

TEST(EditMenusInt, NamesMenuSetsMinimumPlusTheChosenIndex) {
    FieldBench b;
    int32_t v = 11;
    // Range 10..14 with three names: the list ends at the empty name.
    b.field->setIntTarget(b.client, nullptr, &v, kNames, 10, 14);
    EXPECT_EQ(b.field->displayedText(), "mid");
    // Index 2 on top of the minimum 10 gives the 12 expected below.
    b.menus.choose("high");
    b.click();
    EXPECT_EQ(b.menus.lastMenuText(), "low\nmid [x]\nhigh\n");
    EXPECT_EQ(v, 12);
    EXPECT_EQ(b.field->displayedText(), "high");
    // A value without a name shows its number.
    v = 14;
    // The variable was changed behind the field's back, so a timer tick comes first to let the
    // field pick up the new value.
    b.field->timer();
    EXPECT_EQ(b.field->displayedText(), "14");
}

TEST(EditMenusInt, DragStepsEveryFivePixelsAndTheWheelClamps) {
    FieldBench b;
    int32_t v = 16;
    b.field->setIntTarget(b.client, "Grid px", &v, nullptr, 8, 32);
    b.press(20, 16);
    // Four pixels up is short of a step. At y 11 the distance is five and the value becomes 17; at
    // y 1 it is fifteen, three steps in all, hence 19.
    b.drag(20, 12);
    EXPECT_EQ(v, 16);
    b.drag(20, 11);
    EXPECT_EQ(v, 17);
    b.drag(20, 1);  // two more steps
    EXPECT_EQ(v, 19);
    b.release(20, 1);
    // 19 plus 100 would pass the maximum, so the value stops at 32.
    b.field->mouseWheel(100, 0);
    EXPECT_EQ(v, 32);
    EXPECT_EQ(b.field->displayedText(), "32");
}

// ---------------------------------------------------------------------------
// Colour components

TEST(EditMenusColour, ComponentsWriteTheirScaleAndRecordUndo) {
    FieldBench b;
    OX_Colour* c = b.colour("Accent", 0xff000080u);
    // Fills in hue and saturation from the RGB values, so that the hue field starts from a known
    // 0.
    c->updateHSV();
    // Component 5 is the hue, held in degrees and shown without scaling, hence the maximum of 360.
    b.field->setColourComponentTarget(b.client, c, 5);
    EXPECT_EQ(b.field->getMaximum(), 360);
    EXPECT_EQ(b.field->getFieldValue(), 0);
    b.press(20, 16);
    // The drag runs from x 20 to x 140, which is 120 pixels and so 120 degrees, pure green. It
    // ends outside the field and must still count.
    b.drag(140, 16);  // one unit per pixel: 120 degrees
    b.release(140, 16);
    EXPECT_FLOAT_EQ(c->getHue(), 120.0f);
    EXPECT_NEAR(c->green, 1.0f, 1e-5f);
    EXPECT_NEAR(c->red, 0.0f, 1e-5f);
    // The pending change has to be committed before its name shows up in the undo list and undo()
    // can take it back.
    b.vm.commitUndo();
    EXPECT_EQ(b.undoNames().back(), "Change Colour Component");
    b.vm.undo();
    EXPECT_NEAR(c->red, 1.0f, 1e-5f);
    // Undo has to bring back the hue as well as the RGB values, or the field would show a stale
    // angle.
    EXPECT_FLOAT_EQ(c->getHue(), 0.0f);
    b.vm.redo();
    EXPECT_NEAR(c->green, 1.0f, 1e-5f);

    // Component 6 is the saturation, stored as 0 to 1 but edited as 0 to 255. Turning by -255
    // reaches 0 from any start, and 51 more units store 51/255, or 0.2.
    b.field->setColourComponentTarget(b.client, c, 6);
    EXPECT_EQ(b.field->getMaximum(), 255);
    b.field->mouseWheel(-255, 0);
    EXPECT_FLOAT_EQ(c->getSaturation(), 0.0f);
    b.field->mouseWheel(51, 0);
    EXPECT_FLOAT_EQ(c->getSaturation(), 51.0f / 255.0f);
}

TEST(EditMenusColour, UndoIgnoresHueOnlyChangesButKeepsLocationEdits) {
    FieldBench b;
    OX_Colour* c = b.colour("Plain", 0x336699ffu);
    // The constructor takes the "before" state, so it must run ahead of the edits.
    // captureAfterState() then tells whether the colour differs from that state.
    OX_Colour_ChangeUndo record(&b.vm, c, "Change Colour Component");
    *c->componentPointer(5) = 200;
    *c->componentPointer(6) = 0.5f;
    // Writing through componentPointer() leaves RGB untouched, so the colour looks the same and
    // there is nothing worth an undo step.
    EXPECT_FALSE(record.captureAfterState());
    // A moved gradient stop alone, or the element flag alone, is a change.
    c->setLocation(0.5f);
    EXPECT_TRUE(record.captureAfterState());
    // Puts the location back first, so the element flag is the only difference left to detect.
    c->setLocation(0.0f);
    c->setElement(true);
    EXPECT_TRUE(record.captureAfterState());
    c->setElement(false);
    c->setLocation(0.5f);
    c->setName("Renamed");
    EXPECT_TRUE(record.captureAfterState());
    // Goes back to the state taken at construction: both the new name and the moved location are
    // reverted.
    record.undo(true);
    EXPECT_STREQ(c->getName(), "Plain");
    EXPECT_FLOAT_EQ(c->getLocation(), 0.0f);
    // A colour gone by then is left alone.
    OX_Colour_ChangeUndo orphan(&b.vm, nullptr, "x");
    orphan.undo(true);
}

TEST(EditMenusColour, CopyAndPasteAsHexText) {
    FieldBench b;
    OX_Colour* c = b.colour("Paint", 0x11223344u);
    // Component 0 is bound, yet copy and paste below work on the whole colour and not just on red.
    b.field->setColourComponentTarget(b.client, c, 0);
    // Ctrl-click: "paste" only once something was copied.
    if (!OX_View_EditMenus::hasCopiedColour()) {
        // The copied colour is shared by all fields and outlives a test, so the menu without
        // "paste" can be checked only if nothing was copied earlier in this process. Dismissing
        // closes the menu without a choice.
        b.menus.dismiss();
        b.click(2);
        EXPECT_EQ(b.menus.lastMenuText(), "copy\n");
    }
    b.menus.choose("copy");
    // This sets two things: the clipboard text checked next, and the copied colour 11223344 that
    // the last two cases fall back to.
    b.click(2);
    EXPECT_EQ(b.vm.getClipboard().getText(OX_Clipboard::Type::Text).value_or(""), "11223344");
    // Six digits get full alpha, so FF8000 becomes ff8000ff. Eight digits set alpha too, in either
    // letter case and with a trailing newline.
    struct Case {
        const char* text;
        uint32_t expected;
    } cases[] = {
        {"FF8000", 0xff8000ffu},
        {"ff800080\n", 0xff800080u},
        {"FF80", 0x11223344u},    // too short: the copied colour
        {"GG8000", 0x11223344u},  // not hexadecimal: the copied colour
    };
    for (const Case& k : cases) {
        {
            // The inner block ends the copy object's life before the paste is tried.
            OX::Copy copy = b.vm.beginCopy();
            OX_Clipboard::Item item;
            item.addText(k.text, OX_Clipboard::Type::Text);
            copy.clipboard().addItem(std::move(item));
        }
        // Resets to a colour that no case expects, so a paste that does nothing fails the test.
        c->setRGBAHex(0x000000ffu);
        b.menus.choose("paste");
        b.click(2);
        EXPECT_EQ(c->toHexString(), [&] {
            char hex[9];
            std::snprintf(hex, sizeof hex, "%08X", k.expected);
            return std::string(hex);
        }()) << k.text;
    }
}

TEST(EditMenusColour, SlotMenuDropsAndLabels) {
    FieldBench b;
    OX_Colour* red = b.colour("Red One", 0xff0000ffu);
    b.field->setColourTarget(nullptr, 0);
    EXPECT_STREQ(b.field->getLabelText(), "no colour object");
    b.field->setColourTarget(b.client, 7);
    EXPECT_STREQ(b.field->getLabelText(), "n/a");
    b.click();
    EXPECT_EQ(b.menus.shownCount(), 0) << "no slot 7: no menu";
    b.field->setColourTarget(b.client, 0);
    EXPECT_EQ(b.field->displayedText(), " . ");
    b.menus.choose("Red One");
    b.click();
    EXPECT_EQ(b.client->getColour(0), red);
    // A choice from the menu fills the client's slot and is also remembered by the manager as the
    // last chosen colour.
    EXPECT_EQ(b.vm.getLastChosenColour(), red);
    EXPECT_EQ(b.field->displayedText(), "Red One");
    // Palette drags: only "Colour", only in colour mode.
    OX_Colour* blue = b.colour("Blue One", 0x0000ffffu);
    EXPECT_FALSE(b.field->canAcceptPaletteDrag("Shape", {20, 16}));
    EXPECT_TRUE(b.field->canAcceptPaletteDrag("Colour", {20, 16}));
    b.field->acceptPaletteDrop(blue, "Colour", {20, 16});
    EXPECT_EQ(b.client->getColour(0), blue);
    int32_t v = 0;
    // Same field, same drag type: only the switch to an integer target makes the field refuse it.
    b.field->setIntTarget(b.client, nullptr, &v, nullptr, 0, 5);
    EXPECT_FALSE(b.field->canAcceptPaletteDrag("Colour", {20, 16}));
    // The bound control going unbinds the field.
    b.field->setColourTarget(b.client, 0);
    // The client pointer must not be used after this. The timer tick and the click only have to
    // return without touching the destroyed control.
    b.client->destroyControl();
    b.field->timer();
    b.click();
}

// ---------------------------------------------------------------------------
// Properties, texts and items

TEST(EditMenusProperty, BoolsFlipFloatsStepAndRestore) {
    FieldBench b;
    uint8_t flag = 1;
    float fine = 0.25f, coarse = 2.0f;
    b.field->setPropertyTarget(b.client, OX_PropertyRows::boolRow("Show", &flag, true));
    EXPECT_EQ(b.field->displayedText(), "YES");
    b.click();
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(b.field->displayedText(), "NO");
    EXPECT_EQ(b.client->changedProperty, "Show");
    // The numbers are minimum, maximum, default and step. Three wheel units of 0.001 take 0.25 to
    // 0.253, and the fine row shows four decimals where the coarse one shows two.
    b.field->setPropertyTarget(b.client, OX_PropertyRows::floatRow("Fine", &fine, 0, 1, 0.5f, 0.001f));
    EXPECT_EQ(b.field->displayedText(), "0.2500");
    b.field->mouseWheel(3, 0);
    EXPECT_FLOAT_EQ(fine, 0.253f);
    b.field->setPropertyTarget(b.client, OX_PropertyRows::floatRow("Coarse", &coarse, 0, 3, 1, 0.5f));
    EXPECT_EQ(b.field->displayedText(), "2.00");
    // Ten units of 0.5 would give 7, so the value stops at the maximum of 3. The double click then
    // restores the default of 1.
    b.field->mouseWheel(10, 0);
    EXPECT_FLOAT_EQ(coarse, 3.0f);
    b.doubleClick(20, 16);
    EXPECT_FLOAT_EQ(coarse, 1.0f);
}

TEST(EditMenusText, TheEntryNeverWritesPastTheBoundBuffer) {
    FieldBench b;
    char buffer[8] = "abc";
    b.field->setTextTarget(b.client, buffer, sizeof buffer, "Control");
    EXPECT_EQ(b.field->displayedText(), "abc");
    // The scripted answer is longer than the buffer, so the field itself has to cut it: seven
    // characters plus the terminator fill the eight bytes, leaving "a much " with its trailing
    // space.
    b.dialogs.answer("OK", {{"NameText", "a much longer name"}});
    b.field->doubleClick(nullptr, 0);
    EXPECT_EQ(b.dialogs.lastValues().at("NameSize"), "8");
    EXPECT_STREQ(buffer, "a much ");
    EXPECT_EQ(b.field->displayedText(), "a much ");
}

TEST(EditMenusItem, ShowsAndSelectsTheBoundItem) {
    FieldBench b;
    b.field->setItemTarget(b.client, 1);
    EXPECT_EQ(b.field->displayedText(), "Back");
    // Item 0 is current at first, so "Back" shows without a mark; selecting item 1 adds the star.
    b.click();
    EXPECT_EQ(b.client->current, 1);
    EXPECT_EQ(b.field->displayedText(), "* Back");
}

TEST(EditMenusScript, IterateSurvivesTheScriptAndTheMenuToggles) {
    FieldBench b;
    b.field->setProperty("iterate", 1, "no");
    EXPECT_TRUE(b.field->iterate);
    const std::string script = b.writePanel();
    EXPECT_NE(script.find("PROPERTY control='Field' name='iterate' id='1' value='yes'"), std::string::npos);
    b.field->setEditMode(true);
    // The flag is on at this point, so choosing the entry once switches it off.
    b.menus.choose("iterate");
    const vec2 at{20, 16};
    b.field->performEditMenu(&at, true);
    EXPECT_FALSE(b.field->iterate);
    auto* other = b.add<OX_View_EditMenus>(OX_Rect{10, 40, 50, 12}, "Other");
    b.field->fontSize = 11;
    b.field->copyStyleTo(other);
    EXPECT_EQ(other->fontSize, 11);
}

// ---------------------------------------------------------------------------
// Drawing

TEST(EditMenusDrawing, IntColourComponentAndPropertyFields) {
    FieldBench b;
    const std::pair<const char*, uint32_t> look[] = {{"Background", 0x2a2f36ff}, {"Border", 0x59626eff},
                                                     {"Text", 0xe8ecf0ff}};
    auto style = [&](OX_View_EditMenus* f) {
        for (const auto& [n, rgba] : look) {
            // The field's name is part of the colour's name, so the styled fields do not share or
            // mix up colours.
            auto* c = b.colour((std::string("em ") + n + f->getName()).c_str(), rgba);
            f->setColourByName(c, n);
        }
    };
    int32_t v = 12;
    style(b.field);
    b.field->setIntTarget(b.client, nullptr, &v, nullptr, 8, 32);
    // The hue field below reads the HSV values, so they must be derived before it is drawn.
    OX_Colour* swatch = b.colour("Swatch", 0xd07020ffu);
    swatch->updateHSV();
    b.client->setColour(swatch, 0);
    // Below the first field's name label.
    auto* colourField = b.add<OX_View_EditMenus>(OX_Rect{10, 40, 100, 12}, "ColourField");
    style(colourField);
    colourField->setColourTarget(b.client, 0);
    auto* hue = b.add<OX_View_EditMenus>(OX_Rect{10, 58, 100, 12}, "Hue");
    hue->setColourComponentTarget(b.client, swatch, 5);
    auto* red = b.add<OX_View_EditMenus>(OX_Rect{10, 74, 100, 12}, "Red");
    red->setColourComponentTarget(b.client, swatch, 0);
    auto* alpha = b.add<OX_View_EditMenus>(OX_Rect{10, 90, 100, 12}, "Alpha");
    style(alpha);
    alpha->setColourComponentTarget(b.client, swatch, 3);
    uint8_t flag = 1;
    auto* prop = b.add<OX_View_EditMenus>(OX_Rect{120, 10, 100, 12}, "Prop");
    style(prop);
    prop->setPropertyTarget(b.client, OX_PropertyRows::boolRow("Show", &flag, true));
    auto* one = b.add<OX_View_EditMenus>(OX_Rect{120, 40, 3, 12}, "One");
    one->setColourComponentTarget(b.client, swatch, 1);  // one pixel of bar
    // One image covers all the fields, so moving, restyling or rebinding any of them changes the
    // expected picture.
    EXPECT_TRUE(b.golden("edit_menus_fields.png"));
}

TEST(EditMenusParameter, TheMenuChoosesAModuleThenAParameterForThePort) {
    FieldBench b;
    b.field->setParameterTarget(nullptr, 0);
    EXPECT_STREQ(b.field->getLabelText(), "no parameters");
    b.field->setParameterTarget(b.client, 9);
    EXPECT_STREQ(b.field->getLabelText(), "n/a");
    b.field->setParameterTarget(b.client, 2);
    EXPECT_STREQ(b.field->getLabelText(), "Int");
    EXPECT_EQ(b.field->displayedText(), " . ");
    // Starts the menu on the empty module. The first click only switches the menu to module 1, and
    // it takes a second click to pick a parameter from it.
    b.client->setParameterMenuModule(b.emptyModule);
    b.menus.choose("Module: Empty/Oscillator 1");
    b.click();
    // That module has no integer parameter: the port's name stands disabled.
    EXPECT_NE(b.menus.lastMenuText().find("\nInt\n"), std::string::npos);
    EXPECT_EQ(b.client->getParameterMenuModule(), 1);
    b.menus.choose("Source Select");
    b.click();
    const std::string menu = b.menus.lastMenuText();
    EXPECT_NE(menu.find("Source Select"), std::string::npos) << menu;
    EXPECT_EQ(menu.find("Level"), std::string::npos) << "a float is no choice for an integer port";
    // Asserted rather than expected, because the next line dereferences the pointer.
    ASSERT_NE(b.client->getPort(2)->parameter, nullptr);
    EXPECT_EQ(b.client->getPort(2)->parameter->ParamID, b.vi.select);
    b.field->timer();
    // Searches for the end of the text only, so the part before the colon is left open.
    EXPECT_NE(b.field->displayedText().find(": Source Select"), std::string::npos) << b.field->displayedText();
}
