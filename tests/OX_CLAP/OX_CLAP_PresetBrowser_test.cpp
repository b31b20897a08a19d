// The preset browser of the product skin, used as a person uses it through
// the test host's editor hook, on a machine data folder with the factory
// presets and a user data folder that starts empty: opening it from the
// header, the database's first scan, loading a factory preset from
// "Local", a text search, saving a patch, RESTORE, and reopening.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ClapTestKit.h"
#include "GoldenImage.h"
#include "OX_CLAP/OX_CLAP_TestEditor.h"
#include "OX_CLAP/OX_CLAP_View_Interface.h"
#include "OX_View/Controls/OX_StateButton.h"
#include "OX_View/Controls/PresetViews/OX_View_PresetBrowser.h"
#include "OX_View/Controls/PresetViews/OX_View_PresetManager.h"
#include "OX_View/Controls/PresetViews/OX_View_PresetSelector.h"
#include "OX_View/OX_GuiObject.h"
#include "OX_View/OX_ViewControl.h"
#include "TestEnv.h"
#include "platform/cocoa/view/OX_Cocoa_ViewMan.h"
#include "platform/coregraphics/PngCodec.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetDatabase.h"
#include "presets/OX_PresetListItem.h"
#include "presets/OX_ViewPresetLists.h"

namespace {

namespace fs = boost::filesystem;
using clap_test::MachineFolder;
using clap_test::Rig;

constexpr double kTick = 1.0 / 60.0;

// A user data folder of its own (the first start of the product) for the
// life of a test; the machine folder holds the skin and the factory presets.
struct FreshUser {
    FreshUser() {
        if (const char* old = std::getenv("XDG_DATA_HOME")) saved = old;
        home = velorin::test::makeTempDir("browser-user");
        setenv("XDG_DATA_HOME", home.c_str(), 1);
    }
    ~FreshUser() {
        if (saved.empty())
            unsetenv("XDG_DATA_HOME");
        else
            setenv("XDG_DATA_HOME", saved.c_str(), 1);
    }
    std::string userPresets() const { return home + "/Audio/Presets/z-ka/Velorin"; }
    std::string home, saved;
};

struct Machine {
    Machine() {
        const fs::path local = fs::path(machine.root) / "Audio" / "Presets" / "z-ka" / "Velorin";
        fs::create_directories(local);
        for (fs::directory_iterator it(VELORIN_PRESETS_STAGE), end; it != end; ++it)
            fs::copy_file(it->path(), local / it->path().filename());
    }
    MachineFolder machine;
};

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
    OX_Cocoa_ViewMan* vm() const { return rig->plugin->getEditorViewMan(); }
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
    void click(const char* name) {
        const OX_Rect& r = *control(name)->getRect();
        clickAt(r.x + r.w / 2, r.y + r.h / 2);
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
    CG::RGBAImage picture() const {
        const std::string png = velorin::test::makeTempDir("browser-png") + "/editor.png";
        CG::RGBAImage image;
        EXPECT_TRUE(editor->write_png(p, png.c_str()));
        EXPECT_TRUE(CG::readPngFile(png, image));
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

::testing::AssertionResult matches(const CG::RGBAImage& picture, const std::string& golden) {
    CG::RGBAImage image = picture;
    CG::premultiplyPixels(image.pixels.data(), image.pixels.size() / 4);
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
        SCOPED_TRACE(scale);
        Machine machine;
        FreshUser user;
        Editor ed(scale);
        ASSERT_TRUE(ed.opened);
        auto* indicator = ed.control<OX_StateButton::Control>("_DatabaseUpdateIndicator");
        ASSERT_NE(indicator, nullptr);
        // The first scan of twelve files may be over before the first look;
        // while it runs the indicator reads "scan" (the browser's own tests
        // step through the states).
        EXPECT_TRUE(indicator->text == "scan" || indicator->text == "ready") << indicator->text;
        ed.finishScan();
        EXPECT_EQ(indicator->text, "ready");
        EXPECT_TRUE(fs::is_directory(user.userPresets())) << "the user's preset folder is made at first start";

        // The pictures show the folder tree or tag filter and the presets; the
        // info column (content of its own) stays closed.
        if (ed.list()->isPresetInspectorShown()) ed.list()->togglePresetInspector();
        ed.click("PresetsButton");
        ASSERT_TRUE(ed.control("PresetBrowserOVL")->isShown(true));
        ASSERT_TRUE(ed.clickFolder("/Local"));
        ed.advance(0.2);
        EXPECT_EQ(ed.rowNames().size(), 12u) << "the factory presets";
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
