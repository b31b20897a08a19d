// The preset browser of the product skin, used as a person uses it through
// the test host's editor hook, on a machine data folder with the factory
// presets and a user data folder that starts empty: opening it from the
// header, the database's first scan, loading a factory preset from
// "Local", a text search, the tag filter, saving a patch, tagging it,
// RESTORE, and reopening.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ClapTestKit.h"
#include "GoldenImage.h"
#include "OX_CLAP/OX_CLAP_TestEditor.h"
#include "OX_CLAP/OX_CLAP_View_Interface.h"
#include "OX_View/Controls/buttons/OX_StateButton.h"
#include "OX_View/Controls/grid/OX_View_Wires.h"
#include "OX_View/Controls/value/OX_View_ModClient.h"
#include "OX_View/Controls/PresetViews/OX_View_PresetBrowser.h"
#include "OX_View/Controls/PresetViews/OX_View_PresetManager.h"
#include "OX_View/Controls/PresetViews/OX_View_PresetSelector.h"
#include "OX_View/Controls/PresetViews/OX_View_PresetTagger.h"
#include "OX_View/Controls/PresetViews/OX_View_TagFilter.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_GuiObject.h"
#include "OX_View/OX_ViewControl.h"
#include "TestEnv.h"
#include "platform/x11/view/OX_X11EditorView.h"
#include "platform/x11/view/OX_X11ViewMan.h"
#include "platform/cairo/PngCodec.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetDatabase.h"
#include "presets/OX_PresetListItem.h"
#include "presets/OX_PresetMeta.h"
#include "presets/tags/OX_Tags.h"
#include "OX_View/Controls/PresetViews/OX_ViewPresetLists.h"
#include "ObjectLibrary/OX_PreferencesView.h"

namespace {

namespace fs = boost::filesystem;
using clap_test::Rig;

constexpr double kTick = 1.0 / 60.0;

using clap_test::FreshUser;
using Machine = clap_test::FactoryMachine;

// One instance with its headless editor open on the product skin.
struct Editor {
    explicit Editor(double scale = 1.0) : scale(scale) {
        rig = std::make_unique<Rig>();
        if (!rig->plugin) return;
        if (!rig->host->activate(48000, 1, 256)) return;
        rig->host->setBuffers(2, 0, 256);
        editor = rig->ext<velorin_test_editor_t>(VELORIN_EXT_TEST_EDITOR);
        p = rig->host->plugin();
        opened = editor && editor->open(p, scale, &width, &height);
    }
    ~Editor() { rig.reset(); }

    void advance(double seconds) {
        for (double left = seconds; left > 1e-9; left -= kTick) {
            editor->advance(p, std::min(left, kTick));
            rig->host->pumpOnce();
        }
    }
    OX_X11ViewMan* vm() const { return rig->plugin->getEditorViewMan(); }
    template <class T = OX_ViewControl>
    T* control(const char* name) const {
        return dynamic_cast<T*>(OX_GuiObject::findSiblingByName(vm()->getRootControl(), name));
    }
    ModulePresetList* list() const {
        auto* wrapped = dynamic_cast<OX_ViewModulePresetList*>(
            rig->plugin->getEditorBridge()->getModulePresetList("Presets"));
        return wrapped ? &wrapped->getList() : nullptr;
    }
    // Clicks at a point of the editor in points.
    void clickAt(double x, double y, uint32_t button = 1) {
        editor->mouse(p, VELORIN_TEST_EDITOR_PRESS, x * scale, y * scale, button, 0);
        editor->mouse(p, VELORIN_TEST_EDITOR_RELEASE, x * scale, y * scale, button, 0);

        advance(2 * kTick);
    }
    // Clicks the middle of a control as it lies on screen.
    void clickOn(OX_ViewControl* target, uint32_t button = 1) {
        const OX_Rect r = *target->getRect();
        clickAt(r.x + r.w / 2, r.y + r.h / 2, button);
    }
    void click(const char* name, uint32_t button = 1) { clickOn(control(name), button); }
    // The shown button of that kind and text among those the tag filter
    // made; none when it has no such button.
    OX_StateButton::Control* tagButton(const std::string& text, OX_View_TagFilter::ItemType type) const {
        auto* filter = control<OX_View_TagFilter>("_TagFilterView");
        if (!filter || !filter->getFirstChildControl()) return nullptr;
        OX_StateButton::Control* found = nullptr;
        forEachViewControl(filter->getFirstChildControl(), [&](OX_ViewControl* c) {
            auto* button = dynamic_cast<OX_StateButton::Control*>(c);
            const int32_t* kind = button ? button->findUserData<int32_t>(OX_View_TagFilter::kTypeKey) : nullptr;
            if (!found && kind && *kind == type && button->text == text && button->isShown(true)) found = button;
        });
        return found;
    }
    // The database indicator's text once it reads `wanted`, or what it reads
    // after five seconds of the editor's clock.
    std::string indicatorOnceItReads(const std::string& wanted) {
        auto* indicator = control<OX_StateButton::Control>("_DatabaseUpdateIndicator");
        if (!indicator) return "";
        for (int tick = 0; tick < 300 && indicator->text != wanted; ++tick) advance(kTick);
        return indicator->text;
    }
    // The first scan of the database, finished and reported on the main thread.
    // A change the folder observer reports while the scan runs (a busy
    // machine) asks for a rescan: the user's Refresh, as from the tree's menu.
    void finishScan() {
        for (int attempt = 0; attempt < 3; ++attempt) {
            ModulePresetList* l = list();
            if (!l || !l->getSharedDatabase()) return;
            l->getSharedDatabase()->waitForScan();
            advance(0.2);
            if (l->getDatabase(1) && l->isDatabaseIdle()) return;
            l->updateFolderList();
        }
    }
    // Clicks the folder row of that database path in the folder tree.
    bool clickFolder(const std::string& path) {
        paint();
        auto* view = control<OX_View_PresetManager>("_PresetManagerView");
        ModulePresetList* l = list();
        if (!view || !l) return false;
        const auto rows = l->collectDisplayedFolders(false);
        for (size_t i = 0; i < rows.size(); ++i) {
            if (rows[i].folder->getDBPath() != path) continue;
            const OX_Rect& r = *view->getRect();
            clickAt(r.x + 60, r.y + (static_cast<double>(i) - view->getFirstRow()) * 16 + 8);
            return true;
        }
        return false;
    }
    // Clicks the preset row of that name in the preset list.
    bool clickPreset(const std::string& name) {
        paint();
        auto* view = control<OX_View_PresetSelector>("_PresetSelectorView");
        if (!view) return false;
        const OX_Rect r = *view->getRect();
        for (float y = r.y + 4; y < r.y + r.h; y += 8)
            for (float x = r.x + 8; x < r.x + r.w; x += 32)
                if (const PresetListItem* row = view->presetAtPoint({x, y}); row && row->getName() == name) {
                    clickAt(x, y);
                    return true;
                }
        return false;
    }
    std::vector<std::string> rowNames() const {
        std::vector<std::string> names;
        if (ModulePresetList* l = list())
            for (const PresetListItem& row : l->getItems()) names.push_back(row.getName());
        return names;
    }
    std::string presetFile() const {
        ModulePresetList* l = list();
        return l && l->getHost() ? l->getHost()->getCoreStringParameter("PFile").value_or("") : "";
    }
    // The browser lays its columns out when it draws, at the next ticks.
    void paint() { advance(0.1); }
    // Longer than a double click lasts.
    void pause() { advance(0.5); }
    platform::cairo::RGBAImage picture() const {
        const std::string png = velorin::test::makeTempDir("browser-png") + "/editor.png";
        platform::cairo::RGBAImage image;
        EXPECT_TRUE(editor->write_png(p, png.c_str()));
        EXPECT_TRUE(platform::cairo::readPngFile(png, image));
        return image;
    }
    // One note rendered for a while; the left channel.
    std::vector<float> play() {
        std::vector<float> left;
        claphost::EventList first;
        first.addNote(CLAP_EVENT_NOTE_ON, 0, 0, 48, 1.0);
        claphost::EventList none;
        for (int b = 0; b < 40; ++b) {
            rig->host->process(256, b == 0 ? first : none);
            left.insert(left.end(), rig->host->output(0), rig->host->output(0) + 256);
        }
        claphost::EventList off;
        off.addNote(CLAP_EVENT_NOTE_OFF, 0, 0, 48, 0.0);
        for (int b = 0; b < 200; ++b) rig->host->process(256, b == 0 ? off : none);
        return left;
    }

    double scale;
    std::unique_ptr<Rig> rig;
    const velorin_test_editor_t* editor = nullptr;
    const clap_plugin_t* p = nullptr;
    bool opened = false;
    uint32_t width = 0, height = 0;
};

::testing::AssertionResult matches(const platform::cairo::RGBAImage& picture, const std::string& golden) {
    platform::cairo::RGBAImage image = picture;
    platform::cairo::premultiplyPixels(image.pixels.data(), image.pixels.size() / 4);
    return velorin::test::matchesGolden({image.pixels.data(), image.width, image.height, image.width}, golden, 1);
}

double difference(const std::vector<float>& a, const std::vector<float>& b) {
    double d = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) d = std::max(d, std::fabs(double(a[i]) - b[i]));
    return d;
}

}  // namespace

TEST(ClapPresetBrowser, OpensFromTheHeaderInDirectoryAndSearchMode) {
    for (const double scale : {1.0, 1.5}) {
        // The sanitizer trees take the fractional scale, whose rounding
        // reaches the most pixel edges; the optimised tree takes both.
        if (velorin::test::kSanitizerTree && scale == 1.0) continue;
        SCOPED_TRACE(scale);
        Machine machine;
        FreshUser user;
        Editor ed(scale);
        ASSERT_TRUE(ed.opened);
        auto* indicator = ed.control<OX_StateButton::Control>("_DatabaseUpdateIndicator");
        ASSERT_NE(indicator, nullptr);
        // The first scan of the factory files may be over before the first look;
        // while it runs the indicator reads "scan", or "refresh" while the
        // new database still owes the rows it is writing (the browser's own
        // tests step through the states).
        EXPECT_TRUE(indicator->text == "scan" || indicator->text == "ready" || indicator->text == "refresh")
            << indicator->text;
        ed.finishScan();
        EXPECT_EQ(ed.indicatorOnceItReads("ready"), "ready");
        EXPECT_TRUE(fs::is_directory(user.userPresets())) << "the user's preset folder is made at first start";

        // The pictures show the folder tree or tag filter and the presets; the
        // info column (content of its own) stays closed.
        if (ed.list()->isPresetInspectorShown()) ed.list()->togglePresetInspector();
        ed.click("PresetsButton");
        ASSERT_TRUE(ed.control("PresetBrowserOVL")->isShown(true));
        ASSERT_TRUE(ed.clickFolder("/Local"));
        ed.advance(0.2);
        EXPECT_EQ(ed.rowNames().size(), 17u) << "the factory presets";
        EXPECT_TRUE(matches(ed.picture(), scale == 1.0 ? "editor/browser_directory_1x.png"
                                                       : "editor/browser_directory_1_5x.png"));

        ed.click("_SearchButton");
        ed.advance(0.2);
        auto* browser = ed.control<OX_View_PresetBrowser>("PresetBrowser");
        ASSERT_NE(browser, nullptr);
        EXPECT_TRUE(browser->isSearchMode());
        EXPECT_TRUE(matches(ed.picture(),
                            scale == 1.0 ? "editor/browser_search_1x.png" : "editor/browser_search_1_5x.png"));
    }
}

TEST(ClapPresetBrowser, AFactoryPresetLoadsAndATextSearchNarrowsTheRows) {
    Machine machine;
    FreshUser user;
    Editor ed;
    ASSERT_TRUE(ed.opened);
    ed.finishScan();
    const std::vector<float> before = ed.play();

    ed.click("PresetsButton");
    ASSERT_TRUE(ed.clickFolder("/Local"));

    ASSERT_TRUE(ed.clickPreset("Acid Bass Line"));
    EXPECT_EQ(ed.presetFile(), "Acid Bass Line.vxp");
    EXPECT_GT(difference(before, ed.play()), 0.01) << "the preset changed nothing audible";

    // "bass" typed into the search field and committed with Return.
    ASSERT_TRUE(ed.editor->answer(ed.p, VELORIN_TEST_EDITOR_TEXT, "bass"));
    ed.click("_SearchTextInput");
    ed.advance(0.2);
    const std::vector<std::string> rows = ed.rowNames();
    EXPECT_EQ(rows.size(), 3u);
    for (const std::string& name : rows) EXPECT_NE(name.find("Bass"), std::string::npos) << name;

    // RESTORE goes back to the preset loaded when the browser opened (none yet).
    auto* browser = ed.control<OX_View_PresetBrowser>("PresetBrowser");
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(ed.list()->hasStateSnapshot());
    const std::string atOpening = ed.list()->getStateSnapshot()->name;
    ed.click("_RestoreButton");
    EXPECT_EQ(ed.list()->getCurrentPresetName(), atOpening);
    EXPECT_EQ(ed.presetFile(), atOpening + ed.list()->getStateSnapshot()->extension);
}

TEST(ClapPresetBrowser, ReopeningKeepsTheFolderAndTheDisplayedRoot) {
    Machine machine;
    FreshUser user;
    std::vector<uint8_t> state;
    {
        Editor ed;
        ASSERT_TRUE(ed.opened);
        ed.finishScan();
        ed.click("PresetsButton");
        ASSERT_TRUE(ed.clickFolder("/Local"));
        ed.list()->setDisplayRootFolderByPath("/Local", true);
        // A preset loaded from the folder: the instance keeps its folder.
        ASSERT_TRUE(ed.clickPreset("Warm Pad"));
        ed.advance(0.2);
        EXPECT_EQ(ed.list()->getSelectedFolderPath(), "/Local");
        // The editor closes; the instance keeps the folders in its state.
        const auto* gui = ed.rig->ext<clap_plugin_gui_t>(CLAP_EXT_GUI);
        ASSERT_NE(gui, nullptr);
        gui->destroy(ed.p);
        ASSERT_TRUE(ed.editor->open(ed.p, 1.0, nullptr, nullptr));
        ed.finishScan();
        EXPECT_EQ(ed.list()->getSelectedFolderPath(), "/Local");
        EXPECT_EQ(ed.list()->getDisplayRootPath(), "/Local");
    }
}

namespace {

std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The meta block at the head of a preset file ("" without one), and the
// engine state that follows it ("" without one).
std::string metaBlock(const std::string& path) {
    const std::string text = fileText(path);
    if (text.rfind("/*@Meta", 0) != 0) return "";
    return text.substr(0, text.find("*/"));
}
std::string stateText(const std::string& path) {
    const std::string text = fileText(path);
    const size_t start = text.find("#OX=");
    return start == std::string::npos ? "" : text.substr(start);
}

// The factory presets, sorted.
const std::vector<std::string> kAllFactory = {
    "Acid Bass Line", "Bell Keys", "Deep Sub Bass", "Drawbar Organ", "Electric Keys", "Evolving Drift",
    "Fat Synth Bass", "Glass Pad", "Noise Riser",   "Nylon Pluck",   "Poly Brass",    "Pulse Arp",
    "Solo Lead",      "Sync Lead", "Trance Gate",   "Warm Pad",      "Wind"};

}  // namespace

TEST(ClapPresetBrowser, TagFilterClicksNarrowTheRowsToThePresetsThatCarryTheTags) {
    Machine machine;
    FreshUser user;
    Editor ed;
    ASSERT_TRUE(ed.opened);
    ed.finishScan();
    ed.click("PresetsButton");
    ed.paint();  // the browser lays its columns out when it is first drawn
    ed.click("_SearchButton");
    ed.paint();
    auto* browser = ed.control<OX_View_PresetBrowser>("PresetBrowser");
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(browser->isSearchMode());
    EXPECT_EQ(sorted(ed.rowNames()), kAllFactory) << "an empty search over the whole tree";

    using Kind = OX_View_TagFilter::ItemType;
    // One user's clicks in a row, each with the rows it leaves.
    const struct {
        const char* button;
        Kind kind;
        std::vector<std::string> rows;
    } steps[] = {
        {"Bass", Kind::Category, {"Acid Bass Line", "Deep Sub Bass", "Fat Synth Bass"}},  // the whole category
        {"Acid", Kind::SubCategoryTag, {"Acid Bass Line"}},                              // one tag of it
        {"Acid", Kind::SubCategoryTag, {"Acid Bass Line", "Deep Sub Bass", "Fat Synth Bass"}},  // whole again
        {"Bass", Kind::Category, kAllFactory},                                           // the category let go
        {"Pad", Kind::Category, {"Evolving Drift", "Glass Pad", "Warm Pad"}},
        {"Pad", Kind::Category, kAllFactory},
        {"Dirty", Kind::Tag, {"Acid Bass Line", "Fat Synth Bass", "Noise Riser", "Sync Lead"}},  // a character tag
        {"Dirty", Kind::Tag, kAllFactory},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.button);
        // The user reads the rows before the next click, so two clicks on
        // one button are two clicks, not a double click; the rows the last
        // click asked for have been laid out meanwhile.
        ed.pause();
        OX_StateButton::Control* button = ed.tagButton(step.button, step.kind);
        ASSERT_NE(button, nullptr);
        ed.clickOn(button);
        ed.paint();
        EXPECT_EQ(sorted(ed.rowNames()), step.rows);
    }
}

TEST(ClapPresetBrowser, ASavedPatchLandsInTheUserFolderAndATaggerClickTagsItsFileAndTheDatabase) {
    Machine machine;
    FreshUser user;
    Editor ed;
    ASSERT_TRUE(ed.opened);
    ed.finishScan();
    ed.click("PresetsButton");
    ASSERT_TRUE(ed.clickFolder("/User"));
    EXPECT_TRUE(ed.rowNames().empty()) << "the user's folder starts empty";

    // SAVE in the header; the user types the name into the patch dialog and
    // presses Save.
    auto* dialogs = dynamic_cast<OX_ScriptedDialogPresenter*>(ed.vm()->getDialogPresenter());
    ASSERT_NE(dialogs, nullptr);
    dialogs->answer("Save", {{"NameText", "My Patch"}});
    ed.click("PatchSaver");
    EXPECT_EQ(dialogs->lastDialog(), "OX_View_PresetSaver.saveVXPPatch");
    ed.paint();
    const std::string file = user.userPresets() + "/My Patch.vxp";
    ASSERT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(ed.rowNames(), std::vector<std::string>{"My Patch"}) << "the shown folder follows the save";
    ModulePresetList* list = ed.list();
    const std::optional<int64_t> id = list->getCurrentPresetID();
    ASSERT_TRUE(id.has_value()) << "the saved patch is the current preset, with its database row";
    OX_Presets::Database* db = list->getDatabase(1);
    ASSERT_NE(db, nullptr);
    const auto info = db->getPresetInfo(*id);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->name, "My Patch");
    EXPECT_EQ(info->dbPath, "/User");

    const std::string savedState = stateText(file);
    EXPECT_EQ(savedState.rfind("#OX=Velorin", 0), 0u);

    // The saver's context menu opens the tag pane; the category tagger's
    // cells are clicked where they are drawn.
    ASSERT_TRUE(ed.editor->answer(ed.p, VELORIN_TEST_EDITOR_MENU, "Tag this Patch"));
    ed.click("PatchSaver", 2);
    ASSERT_TRUE(ed.control("TagPane")->isShown(true));
    auto* tagger = ed.control<OX_View_PresetTagger>("CategoryTagger");
    ASSERT_NE(tagger, nullptr);
    ed.paint();
    int32_t pad = -1;
    for (int32_t i = 0; i < tagger->cellCount(); ++i)
        if (tagger->tagText(i) == "Pad") pad = i;
    ASSERT_GE(pad, 0);
    const auto clickCell = [&](int32_t column, int32_t index) {
        const OX_View_PresetTagger::CellRect r = tagger->tagCellRect(column, index);
        ed.pause();
        ed.clickAt(r.x + r.w / 2, r.y + r.h / 2);
        ed.paint();
    };
    const OX_Tags::Description* tags = list->getTagDescription();
    ASSERT_NE(tags, nullptr);
    const OX_Tags::Group* categories = tags->findGroupByName("Categories", std::strcmp);
    ASSERT_NE(categories, nullptr);
    const std::vector<long long> parsed = tags->parseTagNames("Pad:Warm", *categories);
    ASSERT_EQ(parsed.size(), 1u);
    const std::vector<int64_t> padWarm(parsed.begin(), parsed.end());
    if (tagger->isTwoColumn()) {
        clickCell(0, pad);  // the category's row becomes the chosen one
        clickCell(0, pad);  // the category itself
        clickCell(1, 0);    // its first sub-category, "Warm", in place of it
    } else {
        // Without the two columns every tag has a cell of its own.
        int32_t warm = -1;
        for (int32_t i = 0; i < tagger->cellCount(); ++i)
            if (tagger->cellTag(i) == padWarm.front()) warm = i;
        ASSERT_GE(warm, 0);
        clickCell(0, warm);
    }
    EXPECT_EQ(tagger->getSelectedTags(), padWarm);

    const auto meta = db->getMetaData(*id);
    ASSERT_NE(meta, nullptr);
    std::vector<int64_t> stored;
    for (const auto& [group, ids] : meta->tags) stored.insert(stored.end(), ids.begin(), ids.end());
    EXPECT_EQ(stored, padWarm) << "the database holds the tag";
    const std::string block = metaBlock(file);
    EXPECT_NE(block.find("Categories:\n'Pad:Warm'"), std::string::npos) << block;
    EXPECT_TRUE(stateText(file) == savedState) << "only the meta block is rewritten";
    EXPECT_EQ(list->getCurrentPresetName(), "My Patch") << "tagging keeps the preset";
}

// PRESETS pressed in MIDI learn mode ends learning: the browser opens over
// the panels, not under the learn cover, and a click on a preset loads it.
TEST(ClapPresetBrowser, OpenedInLearnModeItEndsLearningAndAPresetClickLoads) {
    Machine machine;
    FreshUser user;
    Editor ed;
    ASSERT_TRUE(ed.opened);
    ed.finishScan();
    ed.click("LearnButton");
    ASSERT_TRUE(ed.control("MidiLearnPane")->isShown(true));
    ed.click("PresetsButton");
    EXPECT_TRUE(ed.control("PresetBrowserOVL")->isShown(true));
    EXPECT_FALSE(ed.control("MidiLearnPane")->isShown(true));
    ASSERT_TRUE(ed.clickFolder("/Local"));
    ASSERT_TRUE(ed.clickPreset("Acid Bass Line"));
    EXPECT_EQ(ed.presetFile(), "Acid Bass Line.vxp");
}

TEST(ClapPresetBrowser, AnEditedFactoryPresetIsSavedAsTheUsersAndTheFactoryFileStays) {
    Machine machine;
    FreshUser user;
    Editor ed;
    ASSERT_TRUE(ed.opened);
    ed.finishScan();
    // The name the user gave as author once, kept with the preferences.
    const std::string before = OX_PreferencesView::authorText;
    OX_PreferencesView::setAuthor("Ann Example");

    ed.click("PresetsButton");
    ASSERT_TRUE(ed.clickFolder("/Local"));
    ASSERT_TRUE(ed.clickPreset("Warm Pad"));
    const std::string factory = machine.machine.root + "/Audio/Presets/z-ka/Velorin/Warm Pad.vxp";
    const std::string factoryText = fileText(factory);
    ASSERT_NE(metaBlock(factory).find("Bank:\n'Factory'"), std::string::npos);

    // An edit, then SAVE: the dialog offers the preset's name, the user
    // presses Save.
    ed.rig->engine().setParameterValue(ed.rig->engine().findParameterIndex("Filt1", "Cutoff"), false, 70.0f);
    auto* dialogs = dynamic_cast<OX_ScriptedDialogPresenter*>(ed.vm()->getDialogPresenter());
    ASSERT_NE(dialogs, nullptr);
    dialogs->answer("Save", {});
    ed.click("PatchSaver");
    ed.paint();
    OX_PreferencesView::setAuthor(before.c_str());

    const std::string file = user.userPresets() + "/Warm Pad.vxp";
    ASSERT_TRUE(fs::is_regular_file(file)) << "into the user's folder";
    const std::string block = metaBlock(file);
    EXPECT_NE(block.find("Bank:\n'User'"), std::string::npos) << block;
    EXPECT_NE(block.find("Author:\n'Ann Example'"), std::string::npos) << block;
    EXPECT_NE(block.find("Categories:\n'Pad:Warm'"), std::string::npos) << "the tags stay: " << block;
    EXPECT_NE(stateText(file).find("Cutoff=70.00"), std::string::npos) << "the edit is saved";
    EXPECT_TRUE(fileText(factory) == factoryText) << "the factory file is unchanged";

    OX_Presets::Database* db = ed.list()->getDatabase(1);
    ASSERT_NE(db, nullptr);
    const OX_Presets::FoundID id = db->findPresetIDForFile(file);
    ASSERT_TRUE(id.second);
    const auto meta = db->getMetaData(id.first);
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->bank, "User") << "filed under the user's bank, not \"Factory\"";
    EXPECT_EQ(meta->author, "Ann Example");
}

// The header's arrow steps through the factory presets. Each load asks
// once for the controls to take the new values, and what the editor shows
// right after it (the controls and cords it painted again, the rest kept)
// is what a whole repaint shows: no cord left where it was, none missing,
// none drawn twice over itself. The header (the preset's name) and the
// scope are left out; a cord's kept picture copied into part of a paint may
// differ from one stroked whole by a few levels at its edges.
TEST(ClapPresetBrowser, EachPresetTheArrowLoadsShowsAsAWholeRepaintShowsIt) {
    Machine machine;
    FreshUser user;
    Editor ed;
    ASSERT_TRUE(ed.opened);
    ed.finishScan();
    ed.advance(0.5);
    OX_ViewControl* next = ed.control("NextPresetButton");
    ASSERT_NE(next, nullptr);
    const OX_Rect arrow = *next->getRect();
    std::vector<OX_Rect> skipped;
    for (const char* name : {"Header", "Scope"})
        if (OX_ViewControl* c = ed.control(name)) skipped.push_back(*c->getRect());
    const auto differing = [&](const platform::cairo::RGBAImage& x, const platform::cairo::RGBAImage& y) {
        if (x.width != y.width || x.height != y.height) return int64_t(-1);
        int64_t count = 0;
        for (int32_t row = 0; row < x.height; ++row)
            for (int32_t column = 0; column < x.width; ++column) {
                const float px = float(column) / float(ed.scale), py = float(row) / float(ed.scale);
                bool skip = false;
                for (const OX_Rect& r : skipped)
                    skip = skip || (px >= r.x && px < r.x + r.w && py >= r.y && py < r.y + r.h);
                if (skip) continue;
                const size_t at = (size_t(row) * x.width + column) * 4;
                int32_t most = 0;
                for (size_t k = 0; k < 4; ++k)
                    most = std::max(most, std::abs(int32_t(x.pixels[at + k]) - int32_t(y.pixels[at + k])));
                if (most > 6) ++count;
            }
        return count;
    };
    std::vector<std::string> loaded;
    for (int load = 0; load < 4; ++load) {
        const double x = (arrow.x + arrow.w / 2) * ed.scale, y = (arrow.y + arrow.h / 2) * ed.scale;
        ed.editor->mouse(ed.p, VELORIN_TEST_EDITOR_PRESS, x, y, 1, 0);
        ed.editor->mouse(ed.p, VELORIN_TEST_EDITOR_RELEASE, x, y, 1, 0);
        int refreshes = 0;
        for (int tick = 0; tick < 20; ++tick) {
            if (ed.vm()->isFullRefreshRequested()) ++refreshes;
            ed.advance(kTick);
        }
        loaded.push_back(ed.presetFile());
        SCOPED_TRACE(loaded.back());
        EXPECT_EQ(refreshes, 1) << "the controls took the loaded values more than once";
        // Every cord runs between the sockets the loaded patch connects.
        int cords = 0;
        forEachViewControl(ed.vm()->getRootControl(), [&](OX_ViewControl* c) {
            auto* in = dynamic_cast<OX_View_WireIn*>(c);
            if (!in || !in->getSource()) return;
            ++cords;
            OX_ViewControl* from = in->getStackedOn() ? static_cast<OX_ViewControl*>(in->getStackedOn()) : in->getSource();
            const auto centre = [](OX_ViewControl* s) {
                const OX_Rect& r = *s->getRect();
                return vec2{r.x + r.w / 2, r.y + r.h / 2};
            };
            int32_t n = 0;
            const vec2* path = in->getCordPath(&n);
            ASSERT_GE(n, 2) << in->getName();
            const vec2 a = centre(from), b = centre(in);
            const auto near = [](vec2 p, vec2 q) { return std::fabs(p.x - q.x) < 1 && std::fabs(p.y - q.y) < 1; };
            EXPECT_TRUE((near(path[0], a) && near(path[n - 1], b)) || (near(path[0], b) && near(path[n - 1], a)))
                << in->getName() << " from " << from->getName();
        });
        EXPECT_GT(cords, 0);
        const platform::cairo::RGBAImage shown = ed.picture();
        ed.vm()->invalidateAll();
        ed.advance(2 * kTick);
        EXPECT_EQ(differing(shown, ed.picture()), 0);
    }
    std::sort(loaded.begin(), loaded.end());
    EXPECT_EQ(std::unique(loaded.begin(), loaded.end()), loaded.end()) << "the arrow loaded a preset twice";
}

// A save names the patch and files it: what the editor shows changes in the
// header's name display and the rows that show presets (the list, the folder
// tree's counts, the inspector of the current preset) and nowhere else, so
// the paints after it cover those and not the whole editor (every control
// refreshed from the engine and the cords stroked again came to 0.96 of
// the editor), and the picture is what a whole repaint draws. An edit comes
// first, so the name's edited mark goes with the save too. Host scales 1
// and 2, the browser closed and open; the save is the one the patch
// dialog's Save makes.
TEST(ClapPresetBrowser, ASaveRepaintsTheNameAndThePresetRowsAsAWholeRepaintDrawsThem) {
    for (const double scale : {1.0, 2.0})
        for (const bool browser : {false, true}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << (browser ? ", browser open" : ", browser closed"));
            Machine machine;
            FreshUser user;
            Editor ed(scale);
            ASSERT_TRUE(ed.opened);
            ed.finishScan();
            if (browser) {
                ed.click("PresetsButton");
                ASSERT_TRUE(ed.clickFolder("/User"));
            }
            // A knob turned: the value through the editor, the name marked.
            const int32_t cutoff = ed.rig->engine().findParameterIndex("Filt1", "Cutoff");
            const float turned = 70.0f;
            ed.vm()->getViewInterface()->view_setParameter(cutoff, &turned);
            ed.vm()->setPatchEdited(true);
            ed.advance(0.5);
            OX_X11EditorView* view = ed.rig->plugin->getEditorView();
            ASSERT_NE(view, nullptr);

            // What the save may repaint: the name, and with the browser open
            // its lists (rows, folder counts, the current preset's details);
            // the view paints what is marked in one rectangle around it all.
            OX_Rect allowed = *ed.control("InfoWell")->getRect();
            if (browser)
                for (const char* name : {"_PresetSelectorView", "_PresetManagerView", "_PresetInspectorView"})
                    allowed.unite(*ed.control(name)->getRect());
            const auto within = [&](const OX_Rect& r) {
                const OX_Rect& a = allowed;
                return r.x >= a.x - 1 && r.y >= a.y - 1 && r.x + r.w <= a.x + a.w + 1 && r.y + r.h <= a.y + a.h + 1;
            };
            // Whatever opening the browser left to paint is painted first,
            // and the whole editor once, so that what the save leaves is
            // compared with a picture a whole repaint made.
            const auto settle = [&] {
                for (int tick = 0; tick < 120; ++tick) {
                    ed.advance(kTick);
                    if (view->takePaintedRegions().empty()) return true;
                }
                return false;
            };
            ASSERT_TRUE(settle());
            ed.vm()->invalidateAll();
            ASSERT_TRUE(settle());
            for (int save = 0; save < 2; ++save) {
                const std::string name = "Saved " + std::to_string(save);
                // What the patch dialog's Save does (SAVE itself, pressed
                // with the browser open, closes it).
                ASSERT_TRUE(ed.list()->saveNativePreset(name, false, false, nullptr));
                EXPECT_FALSE(ed.vm()->isFullRefreshRequested()) << "the controls show the engine's values already";
                ed.advance(0.5);
                ASSERT_TRUE(fs::is_regular_file(user.userPresets() + "/" + name + ".vxp")) << name;
                double painted = 0;
                for (const OX_Rect& r : view->takePaintedRegions()) {
                    painted += double(r.w) * r.h;
                    EXPECT_TRUE(within(r)) << name << ": painted " << r.x << " " << r.y << " " << r.w << " " << r.h;
                }
                // With the browser open its folder counts come in over as
                // many ticks as their time budget takes, each painting the
                // rectangle again: only where it lies is checked there.
                const double editor = double(view->getWidth()) * view->getHeight();
                if (!browser) {
                    EXPECT_LT(painted / editor, 0.02) << name;
                }

                const platform::cairo::RGBAImage shown = ed.picture();
                ed.vm()->invalidateAll();
                ed.advance(2 * kTick);
                const platform::cairo::RGBAImage whole = ed.picture();
                ASSERT_EQ(shown.width, whole.width);
                ASSERT_EQ(shown.height, whole.height);
                // With the browser open the paint's one rectangle runs from
                // the header's logo to the pane's close box, and where its
                // edge crosses them a few edge pixels come out a level or few
                // off (the close box is drawn in the pane's pass and again in
                // its top layer; the logo is scaled): any paint whose edge
                // lies there does it. Elsewhere, and with the browser closed
                // everywhere, the pictures are the same to the bit.
                const int32_t tolerance = browser ? 6 : 0;
                int64_t differing = 0;
                for (size_t i = 0; i < shown.pixels.size(); i += 4) {
                    int32_t most = 0;
                    for (size_t k = 0; k < 4; ++k)
                        most = std::max(most, std::abs(int32_t(shown.pixels[i + k]) - int32_t(whole.pixels[i + k])));
                    differing += most > tolerance;
                }
                EXPECT_EQ(differing, 0) << name;
                if (std::getenv("VELORIN_SAVE_PNG")) {
                    const std::string stem = std::string(std::getenv("VELORIN_SAVE_PNG")) + "/save-" +
                                             std::to_string(int(scale)) + (browser ? "-open-" : "-closed-") +
                                             std::to_string(save);
                    platform::cairo::writePngFile(stem + "-shown.png", shown);
                    platform::cairo::writePngFile(stem + "-whole.png", whole);
                }
                ASSERT_TRUE(settle());
            }
        }
}
