// The archive receiver in an editor: drags of sound sets from outside, the
// drop-receiver slot, installs with their completion, unpack and verify
// drops, and "Install Soundset...". The preset system is a recording stand-in.
#include "OX_View/OX_ArchiveReceiver.h"

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <sys/stat.h>

#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/buttons/OX_View_Button.h"
#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/files/LogCapture.h"
#include "OrvexFrame/files/OX_ArchiveLimits.h"
#include "OrvexFrame/files/OX_ProductFolders.h"
#include "RawZip.h"
#include "TestEnv.h"
#include "clipboard/OX_ClipboardTypes.h"
#include "guihost/AlertPresenter.h"
#include "guihost/FileChooserPresenter.h"
#include "platform/os/Workspace.h"

using namespace controltest;
namespace bfs = boost::filesystem;
namespace fa = OX_FileArchive;
using velorin::test::LogCapture;
using velorin::test::makeTempDir;
using velorin::test::RawZip;
using velorin::test::readFile;
using velorin::test::writeFile;

namespace {

// Records the module names of message 74.
class Listener : public viewtest::TestControl {
public:
    using TestControl::TestControl;
    // Every message still goes on to the base class, so recording does not change what the control
    // does. The argument is not looked at, and a message 74 without data leaves no entry.
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override {
        if (message == 74 && data) modules.push_back(static_cast<const char*>(data));
        return TestControl::receive(sender, message, argument, data);
    }
    std::vector<std::string> modules;
};

// Just enough of a preset list to be found: every text getter returns the one string "Presets",
// the kind is 0, and the setters do nothing. The getters hand out references to the member, so the
// list must outlive whoever keeps them.
class NoList : public OX_ViewPresetList {
public:
    const std::string& getModuleName() const override { return name; }
    const std::string& getPresetType() const override { return name; }
    int32_t getPresetKind() const override { return 0; }
    const std::string& getCurrentPresetName() const override { return name; }
    const std::string& getCurrentPresetExtension() const override { return name; }
    void setPendingPresetFromHost(const std::string&, const std::string&) override {}
    void refreshFolderListEntry() override {}
    void bindParameter(int32_t) override {}
    std::string name = "Presets";
};

class ReceiverInterface : public ControlInterface {
public:
    // Null for any module but "Presets", and for that one too once hasList is off. The help menu
    // test uses this to take the list away while the database stays ready.
    OX_ViewPresetList* getModulePresetList(const std::string& module) override {
        return module == "Presets" && hasList ? &list : nullptr;
    }
    NoList list;
    bool hasList = true;
};

// What the receiver asked of the preset system, in order.
struct FakeSide : OX_ArchiveReceiver::PresetSide {
    // Noted in the calls, so a test can see that the scan flag was raised before the database was
    // finished.
    void markScanRequired() override { calls.push_back("mark"); }
    // Reports the way a database run would: the first number is the last index, not the count. Two
    // files give (1, 0) and (1, 1), a single file gives (0, 0), and with none the total is -1 and
    // nothing is reported. It leaves no entry in the calls, so the expected lists go from "mark"
    // straight to "finish".
    void updatePresetFiles(const std::vector<std::string>& updated, const std::vector<std::string>& added,
                           const std::function<void(int, int)>& report) override {
        // [worker] Only the test thread reads these, after the join.
        updatedFiles = updated;
        addedFiles = added;
        const int total = static_cast<int>(updated.size() + added.size()) - 1;
        for (int i = 0; i <= total; ++i) report(total, i);
    }
    void finishDatabase() override {
        // The thread id is kept beside the entry because tests demand that this runs on another
        // thread than their own.
        calls.push_back("finish");
        finishThread = std::this_thread::get_id();
    }
    void refreshLists(OX_ViewMan&, const std::string& title) override { calls.push_back("refresh:" + title); }
    // Fixed answers: each product has kind 0, each scan returns 0 with an empty list, and author
    // and bank are constant. A problem reported by a verify drop therefore comes from the archive
    // code's own checks, such as the one for repeated preset names.
    fa::VerifyServices verifyServices() override {
        fa::VerifyServices s;
        s.productKind = [](const std::string&) { return std::optional<int>(0); };
        s.scan = [](const std::string&, std::string_view, const std::string&, const std::string&, bool) {
            return fa::VerifyServices::Scan{0, {}};
        };
        s.authorAndBank = [](std::string_view) { return std::make_pair(std::string("A"), std::string("B")); };
        return s;
    }
    std::vector<std::string> calls;
    std::vector<std::string> updatedFiles, addedFiles;
    std::thread::id finishThread;
};

// The factory is a free function without captures, so the fake it hands out and the readiness it
// reports are kept in globals. The bench sets both anew for each test.
std::shared_ptr<FakeSide> gSide;
bool gDatabaseReady = true;

// A null result stands for a preset database that is not ready, and drops are then expected to be
// blocked.
std::shared_ptr<OX_ArchiveReceiver::PresetSide> fakeSide(OX_ViewMan&) {
    return gDatabaseReady ? gSide : nullptr;
}

// Where installed presets are looked for. The "Presets/Velorin/" part of a member name falls away
// on install: "Presets/Velorin/Pads/Warm.vxp" is expected at "Pads/Warm.vxp" below this folder.
std::string presetFolder() {
    return SFindDirectory(OX_FolderKind::AudioPresets, OX_FolderDomain::User, "z-ka", "Velorin", "Velorin",
                          OX_FolderCreate::PathOnly)
        ->string();
}

// Writes an archive named after its title and returns the path. The title and the main product go
// into the JSON unescaped, so they must hold no quotes or backslashes, and subs is the JSON text
// of a whole array, brackets included.
std::string soundSet(const std::string& title, const std::vector<std::pair<std::string, std::string>>& members,
                     const std::string& main = "Velorin", const std::string& subs = R"(["Velorin"])") {
    const std::string zip = makeTempDir("sets") + "/" + title + ".zka-soundset";
    RawZip raw;
    // The required version 1.2.0 equals the one the bench reports, so these sets pass the version
    // check exactly at its limit.
    raw.add("config.json", R"({"type": "zka-soundset", "title": ")" + title + R"(", "main_product": ")" + main +
                               R"(", "sub_product": )" + subs + R"(, "min_product_version": "1.2.0"})");
    for (const auto& [name, data] : members) raw.add(name, data);
    raw.write(zip);
    return zip;
}

// Stands in for an editor of the product "Velorin" with its alerts, launches and preset side
// recorded. A test calls enter, then usually drop and end, and after a successful drop finish,
// which lets the work complete. Part of the setup is process-wide, so the destructor has to take
// it back.
struct ReceiverBench : BenchOf<ReceiverInterface> {
    ReceiverBench() {
        OX_ProcessDescription d{};
        // The structure is zeroed and one byte less than the field is copied, so the name stays
        // terminated whatever its length.
        std::strncpy(d.productName, "Velorin", sizeof d.productName - 1);
        std::strncpy(d.makerName, "z-ka", sizeof d.makerName - 1);
        // One byte for each part of the version: 1.2.0 is 1 * 65536 + 2 * 256 + 0 = 66048, the
        // number that appears in the log lines of the compatibility test.
        d.versionNumber = 0x010200;
        d.isInstrument = 1;
        vm.setProcessDescription(&d);
        vm.setAlertPresenter(&alerts);
        gSide = std::make_shared<FakeSide>();
        gDatabaseReady = true;
        OX_ArchiveReceiver::setPresetSideFactory(&fakeSide);
        setenv("DISPLAY", ":99", 1);
        // Nothing is really started: the command line is kept and success reported. The lambda
        // holds this bench's address, so the launcher must be taken out again before the bench is
        // gone.
        platform::os::setLauncherForTesting([this](const std::vector<std::string>& argv) {
            launched.push_back(argv);
            return true;
        });
    }
    ~ReceiverBench() {
        // The receiver is let go first, while the alert presenter, the launcher and the fake
        // preset side are still there for whatever it does on its way out.
        vm.releaseDropReceiver();
        OX_ArchiveReceiver::setPresetSideFactory(nullptr);
        platform::os::setLauncherForTesting(nullptr);
        unsetenv("DISPLAY");
        gSide.reset();
    }

    // A drag from outside of these files (type by extension: archives and folders).
    OX_DragDrop::Session& enter(const std::vector<std::string>& paths, int modifiers = 0) {
        // Each call stands for a new drag with its own core and session. Modifiers of 0 make it an
        // install; the Shift tests pass 1 for unpack and pack.
        core = std::make_unique<OX_DragDrop::SessionCore>();
        core->state = 2;
        core->modifierFlags = modifiers;
        for (const std::string& p : paths) {
            OX_Clipboard::Item item;
            // The type comes from what is on the disk: a directory is a folder, and anything else
            // is offered as a sound set, damaged files included. That is how the refusal tests get
            // random bytes as far as the archive check.
            item.addFile(p, bfs::is_directory(p) ? OX_Clipboard::Folder : OX_Clipboard::Soundset);
            core->clipboard.addItem(std::move(item));
        }
        // The session works on a plain pointer to the core. As the core is declared before the
        // session, it is destroyed after it.
        session = std::make_unique<OX_DragDrop::Session>(core.get());
        vm.setDragSession(session.get());
        // The update is what makes the view manager look at the items, so the receiver and the
        // status text exist once this returns.
        vm.dragUpdated(*session);
        return *session;
    }
    std::string status() { return session->getString(); }
    bool drop() { return vm.performDrop(*session); }
    void end() { vm.dragExited(*session); }
    OX_ArchiveReceiver* receiver() { return dynamic_cast<OX_ArchiveReceiver*>(vm.getDropReceiver()); }
    // Ticks the view timer until the receiver has finished its worker and
    // gone; the text its progress ended with.
    std::string finish() {
        // The progress is fetched before the first tick because the receiver is gone when the loop
        // ends; the shared pointer keeps the last text readable. The loop has no time limit, so
        // the answer to a question must be given before this is called.
        std::shared_ptr<OX_DisplayInfo::Progress> progress = receiver() ? receiver()->getProgress() : nullptr;
        while (vm.getDropReceiver()) tick();
        return progress ? progress->getText() : "<none>";
    }

    // Answers are given ahead of the alerts they are meant for, and shown() keeps growing through
    // a test. Checks therefore use an index or compare with an earlier size.
    platform::x11::HeadlessAlertPresenter alerts;
    std::unique_ptr<OX_DragDrop::SessionCore> core;
    std::unique_ptr<OX_DragDrop::Session> session;
    std::vector<std::vector<std::string>> launched;
    LogCapture log;
    // Without the reserve, the installs do not depend on how much disk space is left beyond what
    // they need. A test that sets limits of its own starts from the defaults again, not from
    // these.
    fa::ScopedArchiveLimits limits{[] {
        fa::Limits l;
        l.freeSpaceReserve = 0;
        return l;
    }()};
};

}  // namespace

// Three rounds on one title: a first install, the same archive again, then a changed archive over
// an edited file. Each round builds on the files and the receipt the one before left behind.
TEST(ArchiveReceiver, InstallDropThenAlreadyInstalledThenReplaceWithBackup) {
    Quiet quiet;
    ReceiverBench b;
    const std::string set = soundSet("Title", {{"Presets/Velorin/Pads/Warm.vxp", "#OX=Velorin v1"},
                                               {"Modules/LFO/Slow.vxm", "slow"}});
    auto* listener = b.add<Listener>(OX_Rect{0, 0, 10, 10}, "Listener");
    b.enter({set});
    EXPECT_EQ(b.status(), "install 'Title'");
    ASSERT_TRUE(b.drop());
    b.end();
    // Checked before the first tick: the end of the drag does not end the work, and the preset
    // system counts as busy for as long as it runs.
    EXPECT_TRUE(b.vm.isArchiveOperationRunning());
    EXPECT_TRUE(b.vm.isPresetSystemBusy());
    EXPECT_EQ(b.finish(), "soundsets installed");
    // The name is the folder below "Modules": "Modules/LFO/Slow.vxm" gives "LFO". The preset in
    // the same set sends no such message.
    EXPECT_EQ(listener->modules, (std::vector<std::string>{"LFO"}));
    const std::string warm = presetFolder() + "/Pads/Warm.vxp";
    EXPECT_EQ(readFile(warm), "#OX=Velorin v1");
    EXPECT_TRUE(fa::readReceipt("z-ka", "Velorin", "Title"));
    // The database is brought back in step on the worker (its commits wait
    // for the disk), the lists refresh once on the main thread.
    EXPECT_EQ(gSide->calls, (std::vector<std::string>{"mark", "finish", "refresh:Title"}));
    EXPECT_NE(gSide->finishThread, std::this_thread::get_id());
    // Only the preset is handed to the database; the module file of the same set is not in the
    // list.
    EXPECT_EQ(gSide->addedFiles, (std::vector<std::string>{warm}));
    EXPECT_TRUE(b.alerts.shown().empty());

    // The same set again: nothing differs.
    b.enter({set});
    ASSERT_TRUE(b.drop());
    b.end();
    EXPECT_EQ(b.finish(), "soundset already installed");
    EXPECT_TRUE(b.alerts.shown().empty());

    // After an edit the user is asked once; "Replace" keeps the edit in a backup.
    writeFile(warm, "edited");
    // The edit comes right after the install, so its natural time could not be told from the
    // install's own writes. An hour ahead makes it clearly later.
    bfs::last_write_time(warm, std::time(nullptr) + 3600);  // after the install window
    const std::string v2 = soundSet("Title", {{"Presets/Velorin/Pads/Warm.vxp", "#OX=Velorin v2"}});
    // Both answers are laid down before the drop: the first is for the question about the edited
    // file, the second for the alert at the end.
    b.alerts.answer("Replace");
    b.alerts.answer("Show Backups...");
    b.enter({v2});
    ASSERT_TRUE(b.drop());
    b.end();
    b.finish();
    EXPECT_EQ(readFile(warm), "#OX=Velorin v2");
    ASSERT_EQ(b.alerts.shown().size(), 2u);
    EXPECT_EQ(b.alerts.shown()[0].title, "Items already exist in the location. Do you want to replace them?");
    EXPECT_EQ(b.alerts.shown()[0].buttons, (std::vector<std::string>{"Replace", "Skip", "Stop"}));
    EXPECT_EQ(b.alerts.shown()[1].title, "Installation completed");
    const auto backups = SFindDirectory(OX_FolderKind::Backups, OX_FolderDomain::User, "z-ka", "Velorin", "",
                                        OX_FolderCreate::PathOnly);
    // The full name of the backup is not known here, so it is found by its first letter and its
    // title. "-install-Title" has 14 characters, so a longer name has something in front of it.
    // One match is expected, since the two earlier rounds replaced nothing.
    int kept = 0;
    for (bfs::directory_iterator it(*backups), end; it != end; ++it) {
        const std::string name = it->path().filename().string();
        if (name.size() > 14 && name[0] == 'Y' && name.find("-install-Title") != std::string::npos) {
            // The backup keeps the path the file has inside the archive, not the one it has in the
            // preset folder.
            EXPECT_EQ(readFile(it->path().string() + "/Presets/Velorin/Pads/Warm.vxp"), "edited");
            ++kept;
        }
    }
    EXPECT_EQ(kept, 1);
    // "Show Backups..." opens the folder that holds the backups, not the single backup just made.
    EXPECT_EQ(b.launched, (std::vector<std::vector<std::string>>{{"xdg-open", backups->string()}}));
}

TEST(ArchiveReceiver, IncompatibleDragsInstallNothingAndLeaveTheSlot) {
    Quiet quiet;
    ReceiverBench b;
    const std::string good = soundSet("Good", {{"Presets/Velorin/P/a.vxp", "a"}});
    const std::string other = soundSet("T", {{"Presets/Velorin/P/b.vxp", "b"}}, "Strion2", R"(["Strion2"])");
    // One unsuitable set refuses the whole drag: the status names the offender, and the good set
    // beside it must not be installed either.
    b.enter({good, other});
    EXPECT_EQ(b.status(), "'T' not compatible");
    EXPECT_FALSE(b.drop());
    EXPECT_TRUE(b.log.has("ERROR: on drop archive rejected."));
    b.end();
    // No worker started: the slot is free, later drags reach the controls.
    EXPECT_EQ(b.vm.getDropReceiver(), nullptr);
    EXPECT_FALSE(bfs::exists(presetFolder() + "/P/a.vxp"));

    // Something that is no sound set makes no receiver at all.
    const std::string plain = makeTempDir("plain");
    // An empty folder has no "config.json", so it is not taken for a sound set, and the slot stays
    // empty instead of holding a refusing receiver.
    b.enter({plain});
    EXPECT_EQ(b.vm.getDropReceiver(), nullptr);
    b.end();

    // What cannot be installed is told apart: a damaged file (refused under
    // its file's name) or a damaged "config.json", a set beyond the limits,
    // and one made for another product.
    const std::string dir = makeTempDir("refusals");
    // The explicit length is needed because the bytes contain a zero, at which a plain literal
    // would end. The 17 bytes are the 16 written ones and the literal's closing zero.
    writeFile(dir + "/Random.zka-soundset", std::string("\x93\x11random bytes\x00\xff", 17));
    RawZip badConfig;
    // The JSON itself is well formed, but the number 7 in a list of product names makes it
    // unreadable as a config. The title "Bad" differs from the file name, so the status
    // 'BadConfig' shows which of the two is used.
    badConfig.add("config.json", R"({"type": "zka-soundset", "title": "Bad", "main_product": "Velorin",
                                    "sub_product": ["Velorin", 7]})");
    badConfig.write(dir + "/BadConfig.zka-soundset");
    RawZip truncated;
    truncated.add("config.json", R"({"type": "zka-soundset", "title": "Cut", "main_product": "Velorin", "sub_product": ["Velorin"]})");
    truncated.add("Presets/Velorin/P/c.vxp", std::string(3000, 'c'));
    const std::string whole = truncated.bytes();
    // A zip keeps its central directory at the end, so the first half of the file has lost it,
    // although the archive begins correctly.
    writeFile(dir + "/Cut.zka-soundset", whole.substr(0, whole.size() / 2));
    RawZip many;
    many.add("config.json", R"({"type": "zka-soundset", "title": "Many", "main_product": "Velorin", "sub_product": ["Velorin"]})");
    // Twelve presets and the config make 13 entries, above the limit of 10 set below. The other
    // archives in the table have at most two, so the limit does not decide their cases.
    for (int i = 0; i < 12; ++i) many.add("Presets/Velorin/P/" + std::to_string(i) + ".vxp", "x");
    many.write(dir + "/Many.zka-soundset");
    fa::Limits fewMembers;
    fewMembers.maxEntries = 10;
    const std::pair<std::string, std::string> refusals[] = {
        {dir + "/Random.zka-soundset", "'Random' damaged"},
        {dir + "/Cut.zka-soundset", "'Cut' damaged"},
        {dir + "/BadConfig.zka-soundset", "'BadConfig' damaged"},
        {dir + "/Many.zka-soundset", "'Many' too large"},
        {other, "'T' not compatible"},
    };
    for (const auto& [path, status] : refusals) {
        // Lives until the end of the round, so the drag entry and the drop are both judged by the
        // same limits.
        fa::ScopedArchiveLimits limits(fewMembers);
        b.enter({path});
        EXPECT_EQ(b.status(), status) << path;
        EXPECT_FALSE(b.drop()) << path;
        b.end();
    }
    EXPECT_TRUE(b.log.has("ERROR: archive '" + dir + "/BadConfig.zka-soundset' is damaged: its config.json cannot be read."));
}

TEST(ArchiveReceiver, CompatibilityRules) {
    Quiet quiet;
    ReceiverBench b;
    // Made directly, without a drag or the drop-receiver slot, so that the check of the folders
    // can be called on its own.
    OX_ArchiveReceiver r(&b.vm);
    struct Case {
        std::string config;
        bool passes;
        std::string line;  // expected in the log
    };
    // The version is compared as one number: 1.2.0 is 66048 and passes when equal, while 1.2.1 is
    // 66049 and is refused. An empty sub-product list and a missing key are told apart by their
    // log lines.
    const Case cases[] = {
        {R"("main_product": "Velorin", "sub_product": ["Velorin"], "min_product_version": "1.2.0")", true, ""},
        {R"("main_product": "Velorin", "sub_product": ["Velorin"], "min_product_version": "1.2.1")", false,
         "ERROR: product version 66048 is smaller than required value 66049 in soundset 'S' key 'min_product_version'."},
        {R"("main_product": "Velorin", "sub_product": [])", false,
         "ERROR: subproduct Velorin not compatible with soundset 'S' subproducts ''."},
        {R"("main_product": "Velorin")", false, "ERROR: soundset 'S' hasn't required key 'sub_product'."},
        {R"("sub_product": ["Velorin"])", false, "ERROR: soundset 'S' hasn't required key 'main_product'."},
        {R"("main_product": "Strion2", "sub_product": ["Strion2"])", false,
         "ERROR: soundset 'S' product Strion2 not compatible with product Velorin."},
    };
    for (const Case& c : cases) {
        const std::string dir = makeTempDir("compat") + "/S";
        writeFile(dir + "/config.json", R"({"type": "zka-soundset", "title": "S", )" + c.config + "}");
        // The log is emptied for each case, so a line from an earlier case cannot satisfy this
        // one.
        b.log.clear();
        EXPECT_EQ(r.checkFolders({dir}), c.passes) << c.config;
        if (!c.line.empty()) {
            EXPECT_TRUE(b.log.has(c.line)) << c.line;
        }
        // The title is read even when the set is refused, as the refusal has to name it.
        EXPECT_EQ(r.getTitle(), "S");
    }

    // The edition that plays the other product's sets: only sets of that product alone.
    OX_ProcessDescription d{};
    std::strncpy(d.productName, "StrionDK", sizeof d.productName - 1);
    d.versionNumber = 0x010000;
    // The receiver was made while the product was still "Velorin", so this also shows that the
    // description is read at each check and not kept from the start.
    b.vm.setProcessDescription(&d);
    // Neither config names a minimum version, and the first still passes: a missing
    // "min_product_version" sets no lower bound.
    const std::pair<std::string, bool> editions[] = {{R"(["Strion2"])", true}, {R"(["Strion2", "Strion3"])", false}};
    for (const auto& [subs, passes] : editions) {
        const std::string dir = makeTempDir("edition") + "/E";
        writeFile(dir + "/config.json",
                  R"({"type": "zka-soundset", "title": "E", "main_product": "Strion2", "sub_product": )" + subs + "}");
        b.log.clear();
        EXPECT_EQ(r.checkFolders({dir}), passes) << subs;
        // Expected in both cases: the set is first recognised by its main product, and only then
        // do its sub-products decide.
        EXPECT_TRUE(b.log.has("NOTE: found StrionDK compatible soundset"));
        if (!passes) {
            EXPECT_TRUE(b.log.has("ERROR: can only install Strion2 only soundsets in StrionDK. Soundset 'E' has "
                                  "subproduts 'Strion2, Strion3'."));
        }
    }
}

TEST(ArchiveReceiver, ShiftDropsUnpackArchivesAndVerifyFolders) {
    Quiet quiet;
    ReceiverBench b;
    const std::string set = soundSet("Pads", {{"Documentation/read.txt", "r"}});
    b.enter({set}, 1);
    EXPECT_EQ(b.status(), "unpack 'Pads'");
    ASSERT_TRUE(b.drop());
    b.end();
    b.finish();
    // The archive is unpacked beside itself, into a folder with its name less the extension.
    EXPECT_EQ(readFile(bfs::path(set).parent_path().string() + "/Pads/Documentation/read.txt"), "r");

    // A folder: verified, its log written beside it, packed when clean.
    const std::string folder = makeTempDir("verify") + "/Warm Pads";
    writeFile(folder + "/config.json", R"({"type": "zka-soundset", "manufacturer": "z-ka", "main_product": "Velorin",
        "sub_product": ["Velorin"], "min_product_version": "1.0.0", "title": "Warm Pads", "revision": 1})");
    writeFile(folder + "/Presets/Velorin/Pads/Warm.vxp", "w");
    b.enter({folder}, 1);
    EXPECT_EQ(b.status(), "pack 'Warm Pads'");
    ASSERT_TRUE(b.drop());
    b.end();
    b.finish();
    // Searching backwards from position 0 can only match at the very start, so this demands that
    // the log begins with the sentence.
    EXPECT_EQ(readFile(folder + ".zka-soundset-log.txt").rfind("verify for path " + folder + " passed.", 0), 0u);
    EXPECT_TRUE(bfs::exists(folder + ".zka-soundset"));
    EXPECT_TRUE(b.launched.empty());  // a clean log is not shown

    // Two presets of one name: the log lists the problem, is shown, nothing is packed.
    writeFile(folder + "/Presets/Velorin/Leads/Warm.vxp", "w");
    // The first run left this archive behind. It has to go, or the check that nothing was packed
    // would find the old one.
    bfs::remove(folder + ".zka-soundset");
    b.enter({folder}, 1);
    ASSERT_TRUE(b.drop());
    b.end();
    b.finish();
    EXPECT_NE(readFile(folder + ".zka-soundset-log.txt").find("preset name 'Warm' is not unique, appears 2 times."),
              std::string::npos);
    EXPECT_FALSE(bfs::exists(folder + ".zka-soundset"));
    // The count covers the whole test, so the one launch belongs to this second run; the run
    // before it started nothing.
    ASSERT_EQ(b.launched.size(), 1u);
    EXPECT_EQ(b.launched[0], (std::vector<std::string>{"xdg-open", folder + ".zka-soundset-log.txt"}));
}

TEST(ArchiveReceiver, BusyRules) {
    Quiet quiet;
    ReceiverBench b;
    const std::string set = soundSet("Busy", {{"Presets/Velorin/Busy/a.vxp", "a"}});
    // A database that is not ready blocks the drop.
    gDatabaseReady = false;
    // Readiness is looked at when the drag enters, so the status already tells of the block before
    // anything is dropped.
    b.enter({set});
    EXPECT_EQ(b.status(), "blocked during preset scan");
    EXPECT_FALSE(b.drop());
    EXPECT_TRUE(b.log.has("ERROR: on drop blocked."));
    b.end();
    gDatabaseReady = true;

    // While a worker waits for its question, a new outside drag keeps the busy
    // receiver and is told so; its end does not let the receiver go.
    writeFile(presetFolder() + "/Busy/a.vxp", "mine");
    // The preset folder already holds a file of this name with other content, so the install has
    // to ask before it can go on.
    b.enter({set});
    ASSERT_TRUE(b.drop());
    b.end();
    OX_ArchiveReceiver* busy = b.receiver();
    ASSERT_TRUE(busy);
    // The set has only its config, which is enough for a drag: the busy receiver answers before
    // the contents could matter.
    b.enter({soundSet("Other", {})});
    EXPECT_EQ(b.receiver(), busy);
    EXPECT_EQ(b.status(), "operation in progress");
    b.end();
    EXPECT_EQ(b.receiver(), busy);
    // Given only now, so the operation stays open during the second drag. The ticks in finish()
    // then bring up the question and take this answer.
    b.alerts.answer("Stop");
    EXPECT_EQ(b.finish(), "preparing installation");
    EXPECT_EQ(b.alerts.shown().size(), 1u);  // the question; nothing was backed up
    EXPECT_EQ(readFile(presetFolder() + "/Busy/a.vxp"), "mine");
    // Stopping does not skip the clean-up: the lists are refreshed even though no file was
    // changed.
    EXPECT_EQ(gSide->calls.back(), "refresh:Busy");
}

TEST(ArchiveReceiver, InstallSoundsetFromTheHelpMenu) {
    Quiet quiet;
    ReceiverBench b;
    platform::x11::HeadlessFileChooserPresenter chooser;
    // The presenter is set for the whole process and points to a local of this test, so it is
    // taken out again at the end.
    platform::x11::setFileChooserPresenter(&chooser);
    auto* help = b.add<OX_View_Button>(OX_Rect{10, 10, 26, 12}, "Help");
    help->setAction(0x5F776562u, "", false);
    // The menu entry is chosen before the click that needs it. One call is one complete use of the
    // menu, from press to release.
    const auto choose = [&] {
        b.menus.choose("Install Soundset...");
        b.press(20, 15);
        b.release(20, 15);
    };

    // Without the list or a ready database no file is asked for: the user is told.
    for (const bool listMissing : {true, false}) {
        SCOPED_TRACE(listMissing);
        // One condition fails in each round: first the list is missing with the database ready,
        // then the list is back and the database is not ready.
        b.vi.hasList = !listMissing;
        gDatabaseReady = listMissing;
        const size_t before = b.alerts.shown().size();
        choose();
        ASSERT_EQ(b.alerts.shown().size(), before + 1);
        EXPECT_EQ(b.alerts.shown().back().message, "ERROR: on drop blocked.");
        EXPECT_EQ(b.vm.getDropReceiver(), nullptr);
        EXPECT_TRUE(gSide->calls.empty());
        EXPECT_TRUE(chooser.shown().empty());
    }
    b.vi.hasList = true;
    gDatabaseReady = true;

    const std::string wrong = soundSet("Wrong", {}, "Strion2", R"(["Strion2"])");
    chooser.choose(wrong);
    choose();
    // Two alerts came from the rounds above, so this one is the third, at index 2.
    ASSERT_EQ(b.alerts.shown().size(), 3u);
    EXPECT_EQ(b.alerts.shown()[2].message, "Soundarchive 'Wrong' not compatible");
    EXPECT_EQ(b.vm.getDropReceiver(), nullptr);
    const std::string damaged = makeTempDir("menu") + "/Damaged.zka-soundset";
    // It starts with the signature of a zip entry, so it looks like an archive at first and fails
    // only when more is read.
    writeFile(damaged, "PK\x03\x04 and then nothing");
    chooser.choose(damaged);
    choose();
    ASSERT_EQ(b.alerts.shown().size(), 4u);
    EXPECT_EQ(b.alerts.shown()[3].message, "Soundarchive 'Damaged' damaged");
    EXPECT_EQ(b.vm.getDropReceiver(), nullptr);

    const std::string good = soundSet("Menu", {{"Presets/Velorin/Menu/m.vxp", "m"}});
    chooser.choose(good);
    choose();
    ASSERT_NE(b.receiver(), nullptr);
    // Kept here as well, because finish() returns only the text and the receiver is gone by the
    // time the percentage is checked.
    const std::shared_ptr<OX_DisplayInfo::Progress> progress = b.receiver()->getProgress();
    EXPECT_EQ(b.finish(), "soundsets installed");
    EXPECT_EQ(readFile(presetFolder() + "/Menu/m.vxp"), "m");
    // One preset file: the database reports (0, 0), which is all of it.
    EXPECT_EQ(progress->getProgress(), 100.0f);
    platform::x11::setFileChooserPresenter(nullptr);
}

TEST(ArchiveReceiver, ClosingTheEditorDuringAnInstallEndsItCleanly) {
    Quiet quiet;
    ReceiverBench b;
    writeFile(presetFolder() + "/Close/a.vxp", "mine");
    b.enter({soundSet("Close", {{"Presets/Velorin/Close/a.vxp", "theirs"}, {"Presets/Velorin/Close/b.vxp", "b"}})});
    ASSERT_TRUE(b.drop());
    b.end();
    // The worker waits for its question (edited file): nobody answers it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // No tick runs in this loop, so the question is waiting but has not been shown, which is why
    // the alerts are still empty at the end. The loop can also end on the time limit, so the state
    // is asserted once more after it.
    while (!b.receiver()->isWaitingForAnswer() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(b.receiver()->isWaitingForAnswer());
    // Closing has to release the waiting worker without an answer. That counts as a refusal: the
    // edited file stays, and "b.vxp", which was in nobody's way, is not written either.
    b.vm.beforeDelete();
    EXPECT_EQ(b.vm.getDropReceiver(), nullptr);
    EXPECT_EQ(readFile(presetFolder() + "/Close/a.vxp"), "mine");
    EXPECT_FALSE(bfs::exists(presetFolder() + "/Close/b.vxp"));
    // The database is brought back in step (on the worker, before the join);
    // the views are left alone.
    EXPECT_EQ(gSide->calls, (std::vector<std::string>{"mark", "finish"}));
    EXPECT_NE(gSide->finishThread, std::this_thread::get_id());
    EXPECT_TRUE(b.alerts.shown().empty());
}

TEST(ArchiveReceiver, ADropInstallsOnlyWhatTheDragEntryChecked) {
    Quiet quiet;
    ReceiverBench b;
    const std::string set = soundSet("Arch", {{"Presets/Velorin/Arch/a.vxp", "a"}});
    // A folder of another product beside the archive: the entry checks the
    // archives only, so the folder must not ride along unchecked.
    const std::string folder = makeTempDir("mixed") + "/Fold";
    writeFile(folder + "/config.json", R"({"type": "zka-soundset", "title": "Fold", "main_product": "Strion2",
        "sub_product": ["Strion2"]})");
    // The preset lies under "Velorin" although the set is for another product. If the folder were
    // installed after all, the file would land where the checks below look.
    writeFile(folder + "/Presets/Velorin/Fold/f.vxp", "f");
    b.enter({set, folder});
    EXPECT_EQ(b.status(), "install 'Arch'");
    ASSERT_TRUE(b.drop());
    b.end();
    EXPECT_EQ(b.finish(), "soundsets installed");
    EXPECT_EQ(readFile(presetFolder() + "/Arch/a.vxp"), "a");
    EXPECT_FALSE(bfs::exists(presetFolder() + "/Fold"));
    EXPECT_FALSE(fa::readReceipt("z-ka", "Velorin", "Fold"));
}

TEST(ArchiveReceiver, AFolderDragReadsOnlyItsConfigWithinTheCap) {
    Quiet quiet;
    ReceiverBench b;
    const std::string folder = makeTempDir("cap") + "/Capped";
    const std::string config = R"({"type": "zka-soundset", "title": "Capped", "main_product": "Velorin",
        "sub_product": ["Velorin"]})";
    writeFile(folder + "/config.json", config);
    // A member that is no regular file: a reader walking the folder would
    // stop on it; the entry check never opens it.
    bfs::create_directories(folder + "/Presets/Velorin/P");
    // Opening a pipe for reading waits until someone writes to it, and nobody does here, so a
    // check that opened it would hang the test.
    ASSERT_EQ(::mkfifo((folder + "/Presets/Velorin/P/pipe.vxp").c_str(), 0600), 0);
    b.enter({folder});
    EXPECT_EQ(b.status(), "install 'Capped'");
    b.end();

    fa::Limits small;
    // One byte less than the file has: the same folder that was accepted above is now just over
    // the cap.
    small.configBytes = config.size() - 1;
    fa::ScopedArchiveLimits capped(small);
    b.enter({folder});
    // Unlike a folder without a config, this one does get a receiver, which then refuses the drop.
    ASSERT_NE(b.receiver(), nullptr);
    EXPECT_TRUE(b.receiver()->isIncompatible());
    EXPECT_TRUE(b.log.has("ERROR: could not load archive '" + folder + "'."));
    b.end();
}

TEST(ArchiveReceiver, NoThreadForTheWorkerAlertsAndLeavesNothingRunning) {
    Quiet quiet;
    ReceiverBench b;
    // Throws what the constructor of std::thread throws when the system has no thread to give, at
    // the point where the worker would be started.
    OX_ArchiveReceiver::setBeforeThreadStartForTesting([] {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "thread constructor failed");
    });
    const std::string set = soundSet("NoThread", {{"Presets/Velorin/NoThread/a.vxp", "a"}});
    struct Case {
        int modifiers;
        std::vector<std::string> sideCalls;  // what the preset side was asked
    };
    // An install has already raised the scan flag when the thread fails, so the database must
    // still be finished. An unpack never touches the preset side, and its list stays empty.
    const Case cases[] = {{0, {"mark", "finish"}}, {1, {}}};  // install, unpack
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modifiers);
        // Both rounds share one fake side, so the entries of the install must not count for the
        // unpack.
        gSide->calls.clear();
        const size_t alertsBefore = b.alerts.shown().size();
        b.enter({set}, c.modifiers);
        // The failure is told by the drop itself, and no tick is needed: the alert is there and
        // nothing is running as soon as it returns.
        EXPECT_FALSE(b.drop());
        EXPECT_FALSE(b.vm.isArchiveOperationRunning());
        ASSERT_EQ(b.alerts.shown().size(), alertsBefore + 1);
        EXPECT_EQ(b.alerts.shown().back().title, "Error During Installation!");
        EXPECT_NE(b.alerts.shown().back().message.find("thread constructor failed"), std::string::npos);
        EXPECT_EQ(gSide->calls, c.sideCalls) << "a raised scan flag is lowered again";
        b.end();
        EXPECT_EQ(b.vm.getDropReceiver(), nullptr);
    }
    // The hook is static and would otherwise make the workers of later tests fail as well.
    OX_ArchiveReceiver::setBeforeThreadStartForTesting(nullptr);
    EXPECT_FALSE(bfs::exists(presetFolder() + "/NoThread"));
}
