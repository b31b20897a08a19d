// Sound sets dragged onto the product's editor from another application, as
// a person does it, through the test host's headless editor with its real
// "Presets" list and preset database, on a machine folder and a user folder
// of their own: the status the drag shows, the install with its receipt,
// database rows and folder notices, a second drop of the same set, an edited
// preset replaced with a backup, an incompatible set, a drag that leaves the
// editor and comes back, preset drags inside the editor after such drags,
// and closing the editor while the install waits for an answer.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ClapTestKit.h"
#include "OX_CLAP/OX_CLAP_TestEditor.h"
#include "OX_CLAP/OX_CLAP_View_Interface.h"
#include "OX_View/Controls/PresetViews/OX_View_PresetManager.h"
#include "OX_View/Controls/PresetViews/OX_View_PresetSelector.h"
#include "OX_View/Controls/displays/OX_View_InfoDisplay.h"
#include "OX_View/OX_ArchiveReceiver.h"
#include "OX_View/OX_GuiObject.h"
#include "OX_View/OX_ViewControl.h"
#include "OrvexFrame/files/OX_ProductFolders.h"
#include "RawZip.h"
#include "TestEnv.h"
#include "archives/OX_ArchiveConfig.h"
#include "clipboard/OX_DragDrop.h"
#include "guihost/AlertPresenter.h"
#include "platform/x11/Pasteboard.h"
#include "platform/x11/view/OX_X11ViewMan.h"
#include "platform/x11/view/OX_X11EditorView.h"
#include "platform/os/FileURL.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetDatabase.h"
#include "presets/OX_PresetListItem.h"
#include "presets/OX_Sqlite.h"
#include "OX_View/Controls/PresetViews/OX_ViewPresetLists.h"

// Named, not anonymous: the test program is built in unity batches.
namespace clap_soundset_drop_test {

namespace {

namespace fs = boost::filesystem;
using clap_test::Rig;
using velorin::test::readFile;
using velorin::test::writeFile;
using View = OX_X11EditorView;

constexpr double kTick = 1.0 / 60.0;

using clap_test::FreshUser;

using Machine = clap_test::FactoryMachine;

// Where an install keeps the files it replaced: the user's Backups folder.
std::string userBackups() {
    return SFindDirectory(OX_FolderKind::Backups, OX_FolderDomain::User, "z-ka", "Velorin", "",
                          OX_FolderCreate::PathOnly)
        ->string();
}

// Hears what the editor's root broadcasts: the drag's status texts (62) and
// the modules whose preset folders changed (74).
class Listener : public OX_ViewControl {
public:
    explicit Listener(OX_ViewMan* vm) : OX_ViewControl(vm, OX_Rect{0, 0, 0, 0}) {}
    const char* getTypeName() override { return "Listener"; }
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override {
        if (message == 62 && data) statusTexts.push_back(static_cast<OX_DragDrop::Session*>(data)->getString());
        if (message == 74 && data) modules.emplace_back(static_cast<const char*>(data));
        return OX_ViewControl::receive(sender, message, argument, data);
    }
    std::vector<std::string> statusTexts, modules;
};

// A factory preset as the product saves it, under another bank.
std::string presetText(const std::string& bank) {
    std::string text = readFile(std::string(VELORIN_PRESETS_STAGE) + "/Acid Bass Line.vxp");
    const std::string factory = "'Factory'";
    const size_t at = text.find(factory);
    if (at != std::string::npos) text.replace(at, factory.size(), "'" + bank + "'");
    return text;
}

// A ".zka-soundset" whose presets lie in a folder named like its title.
std::string soundSet(const std::string& title, const std::vector<std::pair<std::string, std::string>>& members,
                     const std::string& main = "Velorin", const std::string& subs = R"(["Velorin"])") {
    const std::string zip = velorin::test::makeTempDir("sets") + "/" + title + ".zka-soundset";
    velorin::test::RawZip raw;
    raw.add("config.json", R"({"type": "zka-soundset", "title": ")" + title + R"(", "main_product": ")" + main +
                               R"(", "sub_product": )" + subs + "}");
    for (const auto& [name, data] : members) raw.add(name, data);
    raw.write(zip);
    return zip;
}

// One instance with its headless editor open; the database has finished
// its first scan.
struct Editor {
    Editor() {
        rig = std::make_unique<Rig>();
        if (!rig->plugin || !rig->host->activate(48000, 1, 256)) return;
        rig->host->setBuffers(2, 0, 256);
        editor = rig->ext<velorin_test_editor_t>(VELORIN_EXT_TEST_EDITOR);
        p = rig->host->plugin();
        opened = editor && editor->open(p, 1.0, nullptr, nullptr);
        if (!opened) return;
        finishScan();
        listener = new Listener(vm());
        vm()->getRootControl()->addSubControl(listener, OX_ViewControl::kAllLayers, false);
    }
    ~Editor() { rig.reset(); }

    void advance(double seconds) {
        for (double left = seconds; left > 1e-9; left -= kTick) {
            editor->advance(p, std::min(left, kTick));
            rig->host->pumpOnce();
        }
    }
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
    // Lets a scan the last step started (the refresh after an install
    // rescans) run to its end.
    void settle() {
        database().waitForScan();
        advance(0.2);
    }
    OX_X11ViewMan* vm() const { return rig->plugin->getEditorViewMan(); }
    View* view() const { return rig->plugin->getEditorView(); }
    platform::x11::HeadlessAlertPresenter& alerts() const { return *rig->plugin->getEditorAlertPresenter(); }
    ModulePresetList* list() const {
        auto* wrapped =
            dynamic_cast<OX_ViewModulePresetList*>(rig->plugin->getEditorBridge()->getModulePresetList("Presets"));
        return wrapped ? &wrapped->getList() : nullptr;
    }
    OX_Presets::Database& database() const { return *list()->getSharedDatabase(); }
    int64_t scanFlag() const { return OX_Sqlite::queryInt64(database().getSqlite(), "SELECT scan FROM main.globals;"); }
    // The scan flag once the scans the install's refresh and the folder
    // observer started have run out. A flag the install left raised stays
    // raised: no scan starts over it.
    int64_t settledScanFlag() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            settle();
            if (scanFlag() == 0 && database().isScanIdle()) return 0;
        } while (std::chrono::steady_clock::now() < until);
        return scanFlag();
    }
    // Waits until the database has taken in what the test itself wrote into
    // the preset folders: the folder events arrive from another thread, at
    // their own pace on a busy machine, and each folder created starts a
    // rescan. Done when the folders are in the tree, the preset files have
    // their rows, and the rescans they started are over.
    bool absorbed(const std::vector<std::string>& folders, const std::vector<std::string>& files) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        do {
            settle();
            bool seen = list()->getDatabase(1) && database().isScanIdle() && scanFlag() == 0;
            for (const std::string& file : files) seen = seen && database().findPresetIDForFile(file).second;
            if (seen) {
                const auto rows = list()->collectDisplayedFolders(true);
                for (const std::string& folder : folders)
                    seen = seen && std::any_of(rows.begin(), rows.end(), [&](const auto& row) {
                               return row.folder->getDBPath() == folder;
                           });
            }
            if (seen) return true;
        } while (std::chrono::steady_clock::now() < until);
        return false;
    }
    OX_ArchiveReceiver* receiver() const { return dynamic_cast<OX_ArchiveReceiver*>(vm()->getDropReceiver()); }
    // Ticks the view timer until the receiver has finished its worker and
    // gone; the text its progress ended with.
    std::string finishInstall() {
        std::shared_ptr<OX_DisplayInfo::Progress> progress = receiver() ? receiver()->getProgress() : nullptr;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (vm()->getDropReceiver() && std::chrono::steady_clock::now() < until) {
            advance(kTick);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(vm()->getDropReceiver(), nullptr) << "the receiver outlived its worker";
        return progress ? progress->getText() : "<none>";
    }
    std::vector<std::string> rowNames() const {
        std::vector<std::string> names;
        for (const PresetListItem& row : list()->getItems()) names.push_back(row.getName());
        return names;
    }
    template <class T = OX_ViewControl>
    T* control(const char* name) const {
        return dynamic_cast<T*>(OX_GuiObject::findSiblingByName(vm()->getRootControl(), name));
    }
    // The drag's text in the header ("" when it shows the preset's name).
    std::string headerDragText() const {
        auto* header = control<OX_View_InfoDisplay>("InfoDisplay");
        return header ? header->getDragStatusText() : "<no header>";
    }
    void clickAt(double x, double y) {
        editor->mouse(p, VELORIN_TEST_EDITOR_PRESS, x, y, 1, 0);
        editor->mouse(p, VELORIN_TEST_EDITOR_RELEASE, x, y, 1, 0);
        advance(2 * kTick);
    }
    void click(const char* name) {
        const OX_Rect& r = *control(name)->getRect();
        clickAt(r.x + r.w / 2, r.y + r.h / 2);
    }
    // Where the folder tree shows the row of that database path.
    std::optional<vec2> folderRow(const std::string& path) {
        advance(0.1);  // the browser lays its rows out when it draws
        auto* view = control<OX_View_PresetManager>("_PresetManagerView");
        if (!view) return std::nullopt;
        const auto rows = list()->collectDisplayedFolders(false);
        for (size_t i = 0; i < rows.size(); ++i)
            if (rows[i].folder->getDBPath() == path) {
                const OX_Rect& r = *view->getRect();
                return vec2{r.x + 60, r.y + (static_cast<float>(i) - view->getFirstRow()) * 16 + 8};
            }
        return std::nullopt;
    }
    bool clickFolder(const std::string& path) {
        const std::optional<vec2> at = folderRow(path);
        if (at) clickAt(at->x, at->y);
        return at.has_value();
    }

    std::unique_ptr<Rig> rig;
    const velorin_test_editor_t* editor = nullptr;
    const clap_plugin_t* p = nullptr;
    bool opened = false;
    Listener* listener = nullptr;  // owned by the root control
};

// Files dragged from another application over the editor's view, step by
// step as the desktop reports them (positions in points).
struct OutsideDrag {
    OutsideDrag(View& view, const std::vector<std::string>& paths, uint32_t modifiers = 0) : view(view) {
        std::vector<std::shared_ptr<platform::x11::PasteboardItem>> items;
        for (const std::string& path : paths) {
            auto item = std::make_shared<platform::x11::PasteboardItem>();
            item->setString(platform::os::fileURLFromPath(path).absoluteString,
                            platform::x11::PasteboardType::kFileURL);
            items.push_back(std::move(item));
        }
        pasteboard.writeObjects(items);
        info.pasteboard = &pasteboard;
        info.sourceOperationMask = DragOperationMask::kCopy | DragOperationMask::kGeneric;
        view.flagsChanged(modifiers);
    }
    void enter() {
        info.location = vec2{20, 20};
        view.draggingEntered(info);
        view.draggingUpdated(info);
    }
    void leave() {
        info.location = vec2{-50, 20};
        view.draggingExited(info);
    }
    // Released over the editor: true when the drop was performed; the drag ends.
    bool drop() {
        bool performed = false;
        if (view.prepareForDragOperation(info)) {
            performed = view.performDragOperation(info);
            if (performed) view.concludeDragOperation(info);
        }
        view.draggingEnded(info);
        return performed;
    }

    View& view;
    platform::x11::Pasteboard pasteboard;
    View::DraggingInfo info;
};

}  // namespace

TEST(ClapSoundsetDrop, InstallThenAlreadyInstalledThenReplaceAnEditWithABackup) {
    Machine machine;
    FreshUser user;
    Editor ed;
    ASSERT_TRUE(ed.opened);
    ASSERT_NE(ed.list()->getDatabase(1), nullptr) << "the first scan is over";
    const std::string set =
        soundSet("Title", {{"Presets/Velorin/Title/Warm.vxp", presetText("Warm")},
                           {"Presets/Velorin/Title/Cold.vxp", presetText("Cold")},
                           {"Modules/SetLFO/Slow.vxm", "slow"}});

    OutsideDrag first(*ed.view(), {set});
    first.enter();
    ASSERT_FALSE(ed.listener->statusTexts.empty());
    EXPECT_EQ(ed.listener->statusTexts.back(), "install 'Title'");
    EXPECT_EQ(ed.headerDragText(), "install 'Title'");
    ASSERT_TRUE(first.drop());
    EXPECT_EQ(ed.headerDragText(), "") << "the header shows the preset's name again";
    EXPECT_TRUE(ed.vm()->isArchiveOperationRunning()) << "the busy receiver stays after the drag";
    EXPECT_EQ(ed.finishInstall(), "soundsets installed");
    ed.settle();

    const std::string warm = user.userPresets() + "/Title/Warm.vxp";
    EXPECT_EQ(readFile(warm), presetText("Warm"));
    EXPECT_TRUE(OX_FileArchive::readReceipt("z-ka", "Velorin", "Title"));
    EXPECT_TRUE(ed.database().findPresetIDForFile(warm).second);
    EXPECT_EQ(ed.settledScanFlag(), 0) << "the flag raised before the install is cleared";
    EXPECT_NE(ed.list()->getDatabase(1), nullptr);
    EXPECT_EQ(ed.list()->getSelectedFolderPath(), "/User/Title");
    std::vector<std::string> rows = ed.rowNames();
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<std::string>{"Cold", "Warm"}));
    EXPECT_EQ(ed.listener->modules, (std::vector<std::string>{"SetLFO"}));
    EXPECT_TRUE(ed.alerts().shown().empty()) << "no errors, no conflicts: no alert";

    // The same set again: nothing differs, nothing is asked.
    ASSERT_TRUE(ed.editor->drop_files(ed.p, std::vector<const char*>{set.c_str()}.data(), 1, 20, 20, 0, 1));
    EXPECT_EQ(ed.finishInstall(), "soundset already installed");
    EXPECT_TRUE(ed.alerts().shown().empty());
    ed.settle();

    // The user edits a preset; a new revision of the set asks once, and
    // "Replace" keeps the edit in the backup folder of this install.
    writeFile(warm, presetText("Edited"));
    fs::last_write_time(warm, std::time(nullptr) + 3600);  // after the last install
    ed.settle();
    const std::string v2 = soundSet("Title", {{"Presets/Velorin/Title/Warm.vxp", presetText("Warm v2")},
                                              {"Presets/Velorin/Title/Cold.vxp", presetText("Cold")}});
    ASSERT_TRUE(ed.editor->answer(ed.p, VELORIN_TEST_EDITOR_ALERT, "Replace"));
    ASSERT_TRUE(ed.editor->answer(ed.p, VELORIN_TEST_EDITOR_ALERT, "OK"));
    ASSERT_TRUE(ed.editor->drop_files(ed.p, std::vector<const char*>{v2.c_str()}.data(), 1, 20, 20, 0, 1));
    EXPECT_EQ(ed.finishInstall(), "soundsets installed");
    EXPECT_EQ(readFile(warm), presetText("Warm v2"));
    ASSERT_EQ(ed.alerts().shown().size(), 2u);
    EXPECT_EQ(ed.alerts().shown()[0].title, "Items already exist in the location. Do you want to replace them?");
    EXPECT_EQ(ed.alerts().shown()[1].title, "Installation completed");
    std::vector<std::string> kept;
    for (fs::directory_iterator it(userBackups()), end; it != end; ++it) {
        const std::string name = it->path().filename().string();
        if (name[0] == 'Y' && name.size() > 14 && name.substr(name.size() - 14) == "-install-Title")
            kept.push_back(readFile(it->path().string() + "/Presets/Velorin/Title/Warm.vxp"));
    }
    EXPECT_EQ(kept, (std::vector<std::string>{presetText("Edited")}));
    ed.settle();
    EXPECT_TRUE(ed.database().findPresetIDForFile(warm).second);
    EXPECT_EQ(ed.settledScanFlag(), 0);
}

TEST(ClapSoundsetDrop, AnIncompatibleSetInstallsNothingAndPresetDragsStillReachFolders) {
    Machine machine;
    FreshUser user;
    Editor ed;
    ASSERT_TRUE(ed.opened);
    const std::string good = soundSet("Good", {{"Presets/Velorin/Good/a.vxp", presetText("A")}});
    const std::string other = soundSet("T", {{"Presets/Velorin/T/b.vxp", presetText("B")}}, "Strion2", R"(["Strion2"])");

    OutsideDrag drag(*ed.view(), {good, other});
    drag.enter();
    ASSERT_FALSE(ed.listener->statusTexts.empty());
    EXPECT_EQ(ed.listener->statusTexts.back(), "'T' not compatible");
    EXPECT_FALSE(drag.drop());
    EXPECT_EQ(ed.headerDragText(), "") << "a refused drop leaves no status behind";
    EXPECT_EQ(ed.vm()->getDropReceiver(), nullptr) << "a drag that started no worker leaves the slot free";
    ed.advance(0.2);
    EXPECT_FALSE(fs::exists(user.userPresets() + "/Good"));
    EXPECT_FALSE(OX_FileArchive::readReceipt("z-ka", "Velorin", "Good"));
    EXPECT_EQ(ed.settledScanFlag(), 0);

    // A folder of the preset tree dragged onto another one still lands there.
    fs::create_directories(user.userPresets() + "/Dest");
    writeFile(user.userPresets() + "/Src/s.vxp", presetText("S"));
    ed.list()->updateFolderList();
    ASSERT_TRUE(ed.absorbed({"/User/Src", "/User/Dest"}, {user.userPresets() + "/Src/s.vxp"}))
        << "the database takes in the new folders";
    ed.click("PresetsButton");
    const std::optional<vec2> from = ed.folderRow("/User/Src");
    const std::optional<vec2> to = ed.folderRow("/User/Dest");
    ASSERT_TRUE(from && to) << "both folder rows are shown";
    ASSERT_NE(ed.list()->getDatabase(1), nullptr);
    ed.editor->mouse(ed.p, VELORIN_TEST_EDITOR_PRESS, from->x, from->y, 1, 0);
    ed.advance(0.5);
    for (int step = 1; step <= 8; ++step)
        ed.editor->mouse(ed.p, VELORIN_TEST_EDITOR_DRAG, from->x + (to->x - from->x) * step / 8,
                         from->y + (to->y - from->y) * step / 8, 1, 0);
    EXPECT_TRUE(ed.view()->isSystemDragActive()) << "the tree offers the folder to drag";
    EXPECT_EQ(ed.vm()->getDropReceiver(), nullptr);
    ed.editor->mouse(ed.p, VELORIN_TEST_EDITOR_RELEASE, to->x, to->y, 1, 0);
    ed.advance(0.2);
    EXPECT_TRUE(fs::exists(user.userPresets() + "/Dest/Src/s.vxp"));
    EXPECT_EQ(ed.headerDragText(), "") << "the editor's own drags end the same";

    // A preset row of the list dragged onto a folder of the tree lands there too.
    ASSERT_TRUE(ed.absorbed({"/User/Dest/Src"}, {user.userPresets() + "/Dest/Src/s.vxp"}));
    ASSERT_TRUE(ed.clickFolder("/User/Dest/Src"));
    ed.advance(0.2);
    auto* rows = ed.control<OX_View_PresetSelector>("_PresetSelectorView");
    ASSERT_NE(rows, nullptr);
    std::optional<vec2> row;
    const OX_Rect area = *rows->getRect();
    for (float y = area.y + 4; y < area.y + area.h && !row; y += 8)
        if (const PresetListItem* item = rows->presetAtPoint({area.x + 20, y}); item && item->getName() == "s")
            row = vec2{area.x + 20, y};
    ASSERT_TRUE(row) << "the preset row is shown";
    const std::optional<vec2> userRow = ed.folderRow("/User");
    ASSERT_TRUE(userRow);
    ed.editor->mouse(ed.p, VELORIN_TEST_EDITOR_PRESS, row->x, row->y, 1, 0);
    ed.advance(0.5);
    for (int step = 1; step <= 8; ++step)
        ed.editor->mouse(ed.p, VELORIN_TEST_EDITOR_DRAG, row->x + (userRow->x - row->x) * step / 8,
                         row->y + (userRow->y - row->y) * step / 8, 1, 0);
    EXPECT_TRUE(ed.view()->isSystemDragActive()) << "the list offers the preset to drag";
    ed.editor->mouse(ed.p, VELORIN_TEST_EDITOR_RELEASE, userRow->x, userRow->y, 1, 0);
    ed.advance(0.2);
    EXPECT_TRUE(fs::exists(user.userPresets() + "/s.vxp")) << "moved or copied into the folder";
}

TEST(ClapSoundsetDrop, ADragThatLeavesTheEditorAndComesBackStillInstalls) {
    Machine machine;
    FreshUser user;
    Editor ed;
    ASSERT_TRUE(ed.opened);
    const std::string set = soundSet("Back", {{"Presets/Velorin/Back/a.vxp", presetText("A")}});

    OutsideDrag drag(*ed.view(), {set});
    drag.enter();
    EXPECT_NE(ed.receiver(), nullptr);
    drag.leave();
    EXPECT_EQ(ed.vm()->getDropReceiver(), nullptr) << "leaving lets the idle receiver go";
    drag.enter();
    ASSERT_NE(ed.receiver(), nullptr) << "coming back sets the receiver up again";
    EXPECT_EQ(ed.listener->statusTexts.back(), "install 'Back'");
    ASSERT_TRUE(drag.drop());
    EXPECT_EQ(ed.finishInstall(), "soundsets installed");
    EXPECT_TRUE(fs::exists(user.userPresets() + "/Back/a.vxp"));
    ed.settle();

    // A busy receiver is kept through another drag that leaves and comes back.
    writeFile(user.userPresets() + "/Back/a.vxp", presetText("Mine"));
    fs::last_write_time(user.userPresets() + "/Back/a.vxp", std::time(nullptr) + 3600);
    ed.settle();
    const std::string v2 = soundSet("Back", {{"Presets/Velorin/Back/a.vxp", presetText("A2")}});
    ASSERT_TRUE(ed.editor->drop_files(ed.p, std::vector<const char*>{v2.c_str()}.data(), 1, 20, 20, 0, 1));
    OX_ArchiveReceiver* busy = ed.receiver();
    ASSERT_NE(busy, nullptr);
    OutsideDrag another(*ed.view(), {soundSet("Other", {})});
    another.enter();
    another.leave();
    another.enter();
    EXPECT_EQ(ed.receiver(), busy);
    EXPECT_EQ(ed.listener->statusTexts.back(), "operation in progress");
    EXPECT_FALSE(another.drop());
    EXPECT_EQ(ed.receiver(), busy);
    ASSERT_TRUE(ed.editor->answer(ed.p, VELORIN_TEST_EDITOR_ALERT, "Stop"));
    EXPECT_EQ(ed.finishInstall(), "preparing installation");
    EXPECT_EQ(readFile(user.userPresets() + "/Back/a.vxp"), presetText("Mine"));
    ed.settle();
    EXPECT_EQ(ed.settledScanFlag(), 0);
}

// A set whose name's extension is in capitals is the same set: the drag
// offers to install it and the install reads it.
TEST(ClapSoundsetDrop, ASetNamedInCapitalsIsOfferedAndInstalls) {
    Machine machine;
    FreshUser user;
    Editor ed;
    ASSERT_TRUE(ed.opened);
    for (const std::string title : {"Upper", "Mixed"}) {
        SCOPED_TRACE(title);
        const std::string made = soundSet(title, {{"Presets/Velorin/" + title + "/a.vxp", presetText(title)}});
        const std::string set = fs::path(made).replace_extension(title == "Upper" ? ".ZKA-SOUNDSET" : ".Zka-Soundset")
                                    .string();
        fs::rename(made, set);
        OutsideDrag drag(*ed.view(), {set});
        drag.enter();
        ASSERT_FALSE(ed.listener->statusTexts.empty());
        EXPECT_EQ(ed.listener->statusTexts.back(), "install '" + title + "'");
        ASSERT_TRUE(drag.drop());
        EXPECT_EQ(ed.finishInstall(), "soundsets installed");
        EXPECT_EQ(readFile(user.userPresets() + "/" + title + "/a.vxp"), presetText(title));
        ed.settle();
    }
}

TEST(ClapSoundsetDrop, ClosingTheEditorWhileTheInstallAsksEndsCleanly) {
    Machine machine;
    FreshUser user;
    Editor ed;
    ASSERT_TRUE(ed.opened);
    const std::string mine = user.userPresets() + "/Close/a.vxp";
    writeFile(mine, presetText("Mine"));
    fs::last_write_time(mine, std::time(nullptr) + 3600);
    ed.list()->updateFolderList();
    ed.settle();
    const std::string set = soundSet("Close", {{"Presets/Velorin/Close/a.vxp", presetText("Theirs")},
                                               {"Presets/Velorin/Close/b.vxp", presetText("B")}});
    ASSERT_TRUE(ed.editor->drop_files(ed.p, std::vector<const char*>{set.c_str()}.data(), 1, 20, 20, 0, 1));
    ASSERT_NE(ed.receiver(), nullptr);
    // The worker waits for the question; the editor closes before it is shown.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ed.receiver()->isWaitingForAnswer() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(ed.receiver()->isWaitingForAnswer());
    const std::shared_ptr<OX_Presets::Database> database = ed.list()->getSharedDatabase();
    const auto* gui = ed.rig->ext<clap_plugin_gui_t>(CLAP_EXT_GUI);
    ASSERT_NE(gui, nullptr);
    gui->destroy(ed.p);
    EXPECT_EQ(ed.rig->plugin->getEditorViewMan(), nullptr);
    EXPECT_EQ(readFile(mine), presetText("Mine"));
    EXPECT_FALSE(fs::exists(user.userPresets() + "/Close/b.vxp"));
    EXPECT_TRUE(ed.rig->plugin->getEditorAlertPresenter() == nullptr ||
                ed.rig->plugin->getEditorAlertPresenter()->shown().empty());
    // The database is back in step for the next editor.
    int64_t flag = -1;
    for (int attempt = 0; attempt < 200 && flag != 0; ++attempt) {
        database->waitForScan();
        flag = OX_Sqlite::queryInt64(database->getSqlite(), "SELECT scan FROM main.globals;");
        if (flag != 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(flag, 0);
}

}  // namespace clap_soundset_drop_test
