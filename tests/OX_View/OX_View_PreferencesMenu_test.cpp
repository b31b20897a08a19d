// The preferences pane: sections built from the preference store and the
// pane's script, the value popup and what a choice does, scrolling, the
// script round trip and the drawing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "InitTestKit.h"
#include "ObjectLibrary/OX_Preferences.h"
#include "ObjectLibrary/OX_PreferencesView.h"
#include "OX_View/Controls/tables/OX_View_PreferencesMenu.h"
#include "OX_View/OX_ViewMenu.h"
#include "OrvexFrame/object/OX_SharedTables.h"

// Named, not anonymous: the test program is built in unity batches.
namespace view_preferences_menu_test {

using namespace viewtest;
using viewtest::Quiet;

namespace {

const OX_String32 kThreads[] = {"1", "2", "4"};
const OX_String32 kLatency[] = {"off", "16 samples", "32 samples"};
const OX_String32 kOnOff[] = {"off", "on"};
const OX_String32 kWire[] = {"off", "thin", "thick"};

// Records the texts drawn, which the software context does not draw.
class TextRecordingContext : public OX_SoftwareContext {
public:
    void drawText(const char* text, const OX_Rect& rect, int32_t alignment, int32_t vertical) override {
        texts.push_back(text);
        boxes.push_back(rect);
        OX_SoftwareContext::drawText(text, rect, alignment, vertical);
    }
    bool drew(const std::string& text) const {
        for (const std::string& t : texts)
            if (t == text) return true;
        return false;
    }
    std::vector<std::string> texts;
    std::vector<OX_Rect> boxes;
};

class EngineInterface : public RecordingInterface {
public:
    OX_AudioMan* getAudioMan() override { return engine; }
    OX_AudioMan* engine = nullptr;
};

bool refusePool(void*, int32_t) { return false; }

// An editor with the pane's script and a preference store to list.
struct PaneBench {
    explicit PaneBench(const char* maker, bool hostPool = false) : vm(&vi, maker) {
        if (hostPool) {
            engine = std::make_unique<OX_AudioMan>(nullptr, 2, 0);
            engine->setHostPoolRequest(&refusePool, nullptr);
            vi.engine = engine.get();
        }
        vm.registerControls();
        vm.setMenuPresenter(&menus);
        root = makeRoot(vm, 360, 220);
        addPreference("AllViews", "DefaultUISize", "100%", uiScaleNames, kUiScaleCount);
        addPreference("AllViews", "Graphics Gamma", "neutral", graphicsGammaNames, 5);
        addPreference("AllViews", "WireWeight", "thin", kWire, 3);
        addPreference("AllViews", "KeyControl", "NO", kOnOff, 2);          // always left out
        addPreference("AllViews", "DebugOverlay", "off", kOnOff, 2);       // the ignore list's prefix
        addPreference("AllViews", "Plain Text", "x", nullptr, 0);          // no values to choose
        addPreference("AudioPrefs", "Number Of Threads", "3", kThreads, 3);  // not among its values
        addPreference("AudioPrefs", "BaseLatencyBuffer16", "16 samples", kLatency, 3);
        addPreference("HiddenStuff", "Secret", "off", kOnOff, 2);          // an ignored group
        addPreference("Tuning", "Use Scale", "off", kOnOff, 2);            // a group of no section
        vm.setPath(8, velorin::test::fixturePath("view/prefs/PreferencesMenu.txt"));
    }
    void addPreference(const char* group, const char* name, const char* value, const OX_String32* names,
                       int32_t count) {
        vm.setPreference(group, name, value, 0, 0, false);
        if (!names) return;
        OX_PreferenceDescriptor d{};
        OX_STD::Strcpy32(d.group, group);
        OX_STD::Strcpy32(d.name, name);
        d.valueNames = names;
        d.valueNameCount = count;
        vm.setPreferenceGUIInfo(group, name, 0, &d);
    }
    OX_View_PreferencesMenu* show() {
        EXPECT_TRUE(vm.showPreferencesPane());
        return dynamic_cast<OX_View_PreferencesMenu*>(OX_GuiObject::findSiblingByName(vm.getRootControl(), "Prefs"));
    }
    std::vector<std::string> sectionNames(OX_View_PreferencesMenu* menu) {
        std::vector<std::string> out;
        for (const auto& s : menu->getSections()) {
            std::string line = s->name + ":";
            for (OX_PreferenceEntry* p : s->preferences) line += std::string(" ") + (p->menuTitle ? p->menuTitle : p->name);
            out.push_back(line);
        }
        return out;
    }
    // Draws the pane into the recording context (the menu lays itself out).
    void draw(OX_View_PreferencesMenu* menu) {
        context.setSurfaceSize(340, 200);
        context.clearSurface();
        context.texts.clear();
        context.beginDraw(nullptr);
        menu->getParentControl()->drawWithChildren(&context, false);
        context.endDraw(nullptr);
    }
    // Clicks the value cell of the preference.
    bool clickCell(OX_View_PreferencesMenu* menu, const char* preference) {
        for (const auto& cell : menu->getValueCells())
            if (std::strcmp(cell.preference->name, preference) == 0) {
                const OX_Rect& b = *menu->getRect();
                const vec2 p{b.x + cell.rect.x + cell.rect.w / 2, b.y + cell.rect.y + cell.rect.h / 2};
                return menu->mouseDown(&p, 0);
            }
        ADD_FAILURE() << "no cell for " << preference;
        return false;
    }
    const char* value(const char* group, const char* name) { return vm.getPreferenceValue(group, name, 0); }

    EngineInterface vi;
    std::unique_ptr<OX_AudioMan> engine;
    InitViewMan vm;
    OX_ScriptedMenuPresenter menus;
    TestControl* root = nullptr;
    TextRecordingContext context;
};

}  // namespace

TEST(OX_View_PreferencesMenu, SectionsFollowTheScriptAndTheStore) {
    Quiet quiet;
    PaneBench b("prefs-sections");
    OX_View_PreferencesMenu* menu = b.show();
    ASSERT_NE(menu, nullptr);
    const std::string log = Quiet::take();
    EXPECT_NE(log.find("no delimiter '->' found, will ignore: no delimiter here"), std::string::npos);
    EXPECT_NE(log.find("preference Plain Text for control AllViews will not be shown in menu because there are no "
                       "values defined"),
              std::string::npos);
    // Defined sections first (also the one nothing fills), then a section per
    // left-over group; within a section by shown name.
    EXPECT_EQ(b.sectionNames(menu),
              (std::vector<std::string>{"Display: Graphics Gamma Interface Size WireWeight",
                                        "Audio: BaseLatencyBuffer16 Number Of Threads", "Nothing Here:",
                                        "Tuning: Use Scale"}));
    EXPECT_EQ(menu->getRect()->w, 321.0f);  // 2 x padding + offset + column + scroll bar

    // Shown names of values: the preference's own record first, then "All".
    const auto& audio = menu->getSections()[1]->preferences;
    EXPECT_EQ(menu->cellText(*audio[1]), "-select-");
    EXPECT_EQ(menu->cellText(*audio[0]), "16 samples");
    OX_PreferenceEntry* wire = menu->getSections()[0]->preferences[2];
    EXPECT_EQ(menu->valueText(*wire, "off"), "No Cords");
    EXPECT_EQ(menu->valueText(*audio[0], "off"), "Off");
    EXPECT_EQ(menu->valueText(*audio[0], "32 samples"), "32 samples");
}

TEST(OX_View_PreferencesMenu, ThreadCountAndPresetBrowserSettingsAreLeftOut) {
    Quiet quiet;
    for (bool pool : {false, true}) {
        PaneBench b(pool ? "prefs-pool" : "prefs-nopool", pool);
        OX_View_PreferencesMenu* menu = b.show();
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(b.sectionNames(menu)[1], pool ? "Audio: BaseLatencyBuffer16"
                                                : "Audio: BaseLatencyBuffer16 Number Of Threads");
    }
    // The preset browser's menu settings are its own.
    static OX_PreferenceDescriptor wire{};
    OX_STD::Strcpy32(wire.name, "WireWeight");
    OX_View_PreferencesMenu::setMenuPreferenceKeysSource(
        [] { return std::vector<const OX_PreferenceDescriptor*>{&wire}; });
    PaneBench b("prefs-keys");
    OX_View_PreferencesMenu* menu = b.show();
    OX_View_PreferencesMenu::setMenuPreferenceKeysSource(nullptr);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(b.sectionNames(menu)[0], "Display: Graphics Gamma Interface Size");
}

TEST(OX_View_PreferencesMenu, ChoosingAValue) {
    Quiet quiet;
    PaneBench b("prefs-choose");
    OX_View_PreferencesMenu* menu = b.show();
    ASSERT_NE(menu, nullptr);
    b.draw(menu);

    // The popup lists the values by shown name, the current one checked.
    b.menus.choose("150%");
    Quiet::take();
    EXPECT_TRUE(b.clickCell(menu, "DefaultUISize"));
    EXPECT_NE(b.menus.lastMenuText().find("90%\n100% [x]\n110%\n"), std::string::npos) << b.menus.lastMenuText();
    EXPECT_FLOAT_EQ(b.vm.getScale(), 1.5f);
    EXPECT_STREQ(b.value("AllViews", "DefaultUISize"), "150%");
    // A handled choice is no refusal.
    EXPECT_EQ(Quiet::take().find("doesn't want to handle"), std::string::npos);

    // An unknown current value: the first value is checked.
    b.menus.dismiss();
    b.clickCell(menu, "Number Of Threads");
    EXPECT_EQ(b.menus.lastMenuText(), "1 [x]\n2\n4\n");
    EXPECT_STREQ(b.value("AudioPrefs", "Number Of Threads"), "3");

    b.menus.choose("dark");
    b.clickCell(menu, "Graphics Gamma");
    EXPECT_EQ(b.vm.getGraphicsGamma(), 3);

    // Cords hear of a new weight.
    struct Listener : OX_Object {
        int32_t heard = 0;
        intptr_t receive(OX_Object* s, int32_t message, int32_t a, void* d) override {
            if (message == OX_View_PreferencesMenu::kWireLookMessage) ++heard;
            return OX_Object::receive(s, message, a, d);
        }
    } cords;
    cords.messageMask = OX_View_PreferencesMenu::kWireLookMask;
    cords.setHost(b.vm.getObjectHost());
    b.menus.choose("No Cords");
    b.clickCell(menu, "WireWeight");
    EXPECT_STREQ(b.value("AllViews", "WireWeight"), "off");
    EXPECT_EQ(cords.heard, 1);

    // A choice with no preference open is logged and dropped.
    OX_ViewMan::MenuEntry stray{};
    stray.id = OX_View_PreferencesMenu::kValueItemId;
    stray.userData = const_cast<char*>("on");
    const vec2 at{};
    const vec2 outside{0, 0};
    menu->mouseDown(&outside, 0);
    Quiet::take();
    EXPECT_TRUE(menu->handleMenuItem(&at, 0, 1, &stray));
    EXPECT_NE(Quiet::take().find("ERROR!! Well, currentEditPref should not be null at this point.."),
              std::string::npos);

    // Clicking a name does nothing.
    const int32_t shown = b.menus.shownCount();
    const OX_Rect& r = *menu->getRect();
    const vec2 name{r.x + 20, menu->getValueCells()[0].rect.y + r.y + 4};
    EXPECT_FALSE(menu->mouseDown(&name, 0));
    EXPECT_EQ(b.menus.shownCount(), shown);
}

TEST(OX_View_PreferencesMenu, ScrollingByWheelTrackAndButtons) {
    Quiet quiet;
    PaneBench b("prefs-scroll");
    OX_View_PreferencesMenu* menu = b.show();
    ASSERT_NE(menu, nullptr);
    menu->getRect()->h = 120;  // less than the content
    b.draw(menu);
    // Content: 4 sections x (2 + 20) + 6 rows x 15.8, truncated per section.
    EXPECT_EQ(menu->contentHeight(), 22 + 47 + 22 + 31 + 22 + 0 + 22 + 15);
    EXPECT_EQ(menu->scrollRange(), 5 + menu->contentHeight() - 118);
    const float range = static_cast<float>(menu->scrollRange());

    struct WheelCase {
        int32_t amount;
        float before, after;
    };
    const WheelCase wheel[] = {
        {0, 0, 0},                // step 0
        {-1, 0, -10},             // 10 units down
        {-100, -10, -range},      // clamped at the range
        {100, -range, 0},         // and at the top
    };
    for (const WheelCase& w : wheel) {
        menu->setScrollOffset(w.before);
        menu->mouseWheel(w.amount, 0);
        EXPECT_FLOAT_EQ(menu->getScrollOffset(), w.after) << w.amount;
    }

    // Buttons step by at least 10; the track grabs the handle's middle.
    const OX_Rect& r = *menu->getRect();
    const float barX = r.x + 2 + 300 + 4 + 7;
    menu->setScrollOffset(0);
    b.draw(menu);
    const vec2 down{barX, r.y + r.h - 5};
    EXPECT_FALSE(menu->mouseDown(&down, 0));
    EXPECT_FLOAT_EQ(menu->getScrollOffset(), -std::min(range, 10.0f));
    const vec2 up{barX, r.y + 5};
    menu->mouseDown(&up, 0);
    EXPECT_FLOAT_EQ(menu->getScrollOffset(), 0);
    b.draw(menu);
    const vec2 track{barX, r.y + r.h - 20};  // below the handle
    EXPECT_TRUE(menu->mouseDown(&track, 0));
    EXPECT_TRUE(menu->isDraggingHandle());
    const float grab = menu->getGrabOffset();
    EXPECT_GT(grab, 0.0f);
    menu->mouseUp(&track);
    EXPECT_FALSE(menu->isDraggingHandle());

    // With content that fits, the wheel goes back to the top.
    menu->getRect()->h = 400;
    b.draw(menu);
    menu->setScrollOffset(-30);
    menu->mouseWheel(0, 0);
    EXPECT_FLOAT_EQ(menu->getScrollOffset(), 0);
}

TEST(OX_View_PreferencesMenu, ScriptLinesRoundTrip) {
    Quiet quiet;
    PaneBench b("prefs-script");
    OX_View_PreferencesMenu* menu = b.show();
    ASSERT_NE(menu, nullptr);
    menu->setProperty("nameTextAlignment", 0, "7");  // above 2: 2
    menu->setProperty("ValueDisplayName", 0, "Broken->x");
    EXPECT_NE(Quiet::take().find("no delimiter ':' found, will ignore: Broken->x"), std::string::npos);
    menu->setProperty("AddToPreferenceIgnoreList", 0, "Debug");  // already listed
    const std::string path = velorin::test::makeTempDir("prefs-out") + "/out.txt";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    menu->outputProperties(f);
    std::fclose(f);
    const std::string text = velorin::test::readFile(path);
    for (const char* line : {
             "PROPERTY control='Prefs' name='nameTextAlignment' id='0' value='2'",
             "PROPERTY control='Prefs' name='AddToGroup' id='0' value='AllViews->Display'",
             "PROPERTY control='Prefs' name='AddToGroup' id='0' value='Nowhere->Nothing Here'",
             "PROPERTY control='Prefs' name='PreferenceDisplayName' id='0' value='DefaultUISize->Interface Size'",
             "PROPERTY control='Prefs' name='ValueDisplayName' id='0' value='WireWeight:off->No Cords'",
             "PROPERTY control='Prefs' name='AddToGroupIgnoreList' id='0' value='Hidden'",
             "PROPERTY control='Prefs' name='headerWidth' id='0' value='300",
         })
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // One ignore entry, however often given.
    const std::string debug = "name='AddToPreferenceIgnoreList' id='0' value='Debug'";
    EXPECT_EQ(text.find(debug), text.rfind(debug));
}

TEST(OX_View_PreferencesMenu, DrawsToItsGolden) {
    Quiet quiet;
    PaneBench b("prefs-draw");
    auto* info = new OX_View_Label(&b.vm, OX_Rect{0, 0, 10, 10});
    info->setName("PreferencesMenuInfo");
    b.root->addSubControl(info, OX_ViewControl::kAllLayers, false);
    OX_View_PreferencesMenu* menu = b.show();
    ASSERT_NE(menu, nullptr);
    menu->setEditMode(false);
    b.draw(menu);
    EXPECT_TRUE(velorin::test::matchesGolden(
        {reinterpret_cast<const uint8_t*>(b.context.getPixels()), b.context.getWidth(), b.context.getHeight(),
         b.context.getRowLength()},
        "view/preferences_menu.png"));
    // Titles, names and the cells' texts; the latency remark goes to the label.
    for (const char* text : {"Display", "Audio", "Tuning", "Interface Size", "* BaseLatencyBuffer16", "-select-",
                             "16 samples", "150%"})
        EXPECT_EQ(b.context.drew(text), std::string(text) != "150%") << text;
    EXPECT_FALSE(b.context.drew("Nothing Here"));  // a section without preferences is not drawn
    EXPECT_NE(std::string(info->getText()).find("* We recommend leaving the 'Base Latency'"), std::string::npos);
}

TEST(OX_View_PreferencesMenu, ExpandButtonsCollapseSectionsAndTheHandleDrags) {
    Quiet quiet;
    PaneBench b("prefs-expand");
    OX_View_PreferencesMenu* menu = b.show();
    ASSERT_NE(menu, nullptr);
    b.draw(menu);
    // Without expand buttons no section can be collapsed.
    for (const auto& s : menu->getSections()) EXPECT_EQ(s->toggleRect.w, 0.0f) << s->name;

    menu->setProperty("showExpandButtons", 0, "1");
    b.draw(menu);
    const auto& display = *menu->getSections()[0];
    ASSERT_GT(display.toggleRect.w, 0.0f);
    const size_t cells = menu->getValueCells().size();
    const vec2 toggle{display.toggleRect.x + 1, display.toggleRect.y + 1};
    EXPECT_FALSE(menu->mouseDown(&toggle, 0));
    EXPECT_FALSE(display.expanded);
    b.draw(menu);
    // The collapsed section shows its header only: its three cells are gone.
    EXPECT_EQ(menu->getValueCells().size(), cells - 3);
    menu->mouseDown(&toggle, 0);
    EXPECT_TRUE(display.expanded);

    // Dragging the handle moves the content by the pointer's travel.
    menu->getRect()->h = 120;
    b.draw(menu);
    const OX_Rect& r = *menu->getRect();
    const float barX = r.x + 2 + 300 + 4 + 7;
    const vec2 grab{barX, r.y + 30};  // on the handle, near its top
    ASSERT_TRUE(menu->mouseDown(&grab, 0));
    const vec2 moved{barX, r.y + 40};
    menu->mouseDrag(&moved);
    EXPECT_FLOAT_EQ(menu->getScrollOffset(), -10.0f);
    menu->mouseUp(&moved);
    menu->mouseDrag(&grab);  // no longer dragging
    EXPECT_FLOAT_EQ(menu->getScrollOffset(), -10.0f);
}

}  // namespace view_preferences_menu_test
