// The install worker run on the test thread (installThreadMain does not start
// a thread of its own); the question to the user is covered by the threads test.
#include "archives/OX_InstallWorker.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <string>

#include "ArchiveTestKit.h"
#include "archives/OX_ArchiveConfig.h"

using namespace archivetest;

namespace {

// A ".zka-soundset" of sub-product `sub` titled `title` (each test its own
// sub-product, so their folders never meet).
std::string makeSet(const std::string& sub, const std::string& title,
                    const std::vector<std::pair<std::string, std::string>>& members) {
    const std::string zip = makeTempDir("set") + "/" + title + ".zka-soundset";
    RawZip raw;
    raw.add("config.json", R"({"type": "zka-soundset", "title": ")" + title + R"(", "sub_product": [")" + sub +
                               R"("], "revision": 3, "min_product_version": "1.2.0"})");
    for (const auto& [name, data] : members) raw.add(name, data);
    raw.write(zip);
    return zip;
}

struct InstallRun {
    Progress progress = newProgress();
    std::shared_ptr<fa::InstallThreadContext> context = std::make_shared<fa::InstallThreadContext>();
    int finished = 0;

    explicit InstallRun(int mode = fa::Backup) {
        context->mode = mode;
        context->productInfo = {"z-ka", "Velorin", "Velorin", true};
    }
    void operator()(const std::vector<std::string>& paths) {
        fa::installThreadMain(paths, fa::Quiet, progress, context,
                              [this](fa::InstallThreadContext* c, OX_DisplayInfo::Progress* p) {
                                  EXPECT_EQ(c, context.get());
                                  EXPECT_EQ(p->getTotal(), 0);  // reset before the finish step
                                  ++finished;
                              });
        EXPECT_TRUE(progress->isDone());
        EXPECT_EQ(context->getState(), fa::ThreadContext::Finished);
    }
};

class InstallWorker : public AnyFreeSpace {
protected:
    LogCapture log_;
};

}  // namespace

TEST_F(InstallWorker, InstallsWritesTheReceiptAndKnowsASecondInstall) {
    const std::string zip = makeSet("IwFirst", "First", {{"Presets/IwFirst/Pads/Warm.vxp", "#OX warm"},
                                                         {"Modules/LFO/Slow.vxm", "#OX slow"}});
    InstallRun first;
    first({zip});
    EXPECT_EQ(texts(first.progress),
              (std::vector<std::string>{"preparing installation", "installing 'First'", "'First' installed",
                                        "soundsets installed"}));
    EXPECT_EQ(first.finished, 1);
    EXPECT_EQ(first.context->errorCount, 0) << first.context->firstError;
    EXPECT_EQ(first.context->installedTitles, (std::vector<std::string>{"First"}));
    EXPECT_EQ(first.context->moduleNames.count("LFO"), 1u);
    const std::string warm = presetFolder("IwFirst") + "/Pads/Warm.vxp";
    EXPECT_EQ(readFile(warm), "#OX warm");
    EXPECT_EQ(first.context->addedPresetPaths, (std::vector<std::string>{warm}));
    const auto receipt = fa::readReceipt("z-ka", "Velorin", "First");
    ASSERT_TRUE(receipt);
    EXPECT_NE(fa::lastInstallWindow(receipt).first, 0u);
    EXPECT_NE(receipt->dump().find("\"revision\""), std::string::npos) << receipt->dump();

    InstallRun second;
    second({zip});
    EXPECT_EQ(texts(second.progress).back(), fa::kAlreadyInstalled);
    EXPECT_FALSE(second.context->conflictsFound);
}

TEST_F(InstallWorker, OutcomeWithoutAnythingToInstall) {
    {
        InstallRun empty;
        empty({});
        EXPECT_EQ(texts(empty.progress), (std::vector<std::string>{"preparing installation", fa::kInstallFailed}));
        EXPECT_EQ(empty.finished, 1);
    }
    // A path that cannot be opened ends the job (the main thread would
    // otherwise wait for it) without the finish step.
    const std::string dir = makeTempDir("bad");
    writeFile(dir + "/notes.txt", "x");
    writeFile(dir + "/Broken.zka-soundset", "not a zip");
    const std::pair<std::string, std::string> cases[] = {
        {dir + "/notes.txt", "ERROR: install failed, archive path '" + dir + "/notes.txt' has no reader."},
        {dir + "/Broken.zka-soundset",
         "ERROR: install failed to load archive at path '" + dir + "/Broken.zka-soundset'."},
    };
    for (const auto& [path, line] : cases) {
        InstallRun run;
        run({path});
        EXPECT_EQ(texts(run.progress), (std::vector<std::string>{fa::kInstallFailed})) << path;
        EXPECT_EQ(run.finished, 0);
        EXPECT_TRUE(log_.has(line)) << line;
    }
}

TEST_F(InstallWorker, ExistingEditedFilesFollowTheMode) {
    struct Case {
        int mode;
        std::string after;        // the file's text after the second install
        bool backedUp;
        std::string outcome;
    };
    const Case cases[] = {
        {fa::Backup, "#OX v2", true, fa::kInstallDone},
        {fa::Skip, "edited", false, fa::kInstallDone},
        // Stop ends before anything is touched, without an outcome text.
        {fa::Stop, "edited", false, "preparing installation"},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string sub = "IwMode" + std::to_string(n);
        const std::string title = "Mode" + std::to_string(n++);
        InstallRun first;
        first({makeSet(sub, title, {{"Presets/" + sub + "/P/Bass.vxp", "#OX v1"}})});
        const std::string bass = presetFolder(sub) + "/P/Bass.vxp";
        writeFile(bass, "edited");
        // Edited after the install window (which the test would else share).
        bfs::last_write_time(bass, std::time(nullptr) + 3600);
        const std::string v2 =
            makeSet(sub, title, {{"Presets/" + sub + "/P/Bass.vxp", "#OX v2"}, {"Presets/" + sub + "/P/New.vxp", "n"}});
        InstallRun second(c.mode);
        second({v2});
        EXPECT_TRUE(second.context->conflictsFound);
        EXPECT_EQ(readFile(bass), c.after) << c.mode;
        const auto backups = SFindDirectory(OX_FolderKind::Backups, OX_FolderDomain::User, "z-ka", "Velorin", "",
                                            OX_FolderCreate::PathOnly);
        std::vector<std::string> kept;
        boost::system::error_code ec;
        for (bfs::directory_iterator it(*backups, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.size() > title.size() + 9 && name.compare(name.size() - title.size() - 9, std::string::npos,
                                                               "-install-" + title) == 0)
                kept.push_back(readFile(it->path().string() + "/Presets/" + sub + "/P/Bass.vxp"));
        }
        EXPECT_EQ(kept, c.backedUp ? std::vector<std::string>{"edited"} : std::vector<std::string>{}) << c.mode;
        EXPECT_EQ(texts(second.progress).back(), c.outcome) << c.mode;
        // Stop touches nothing: no new file, no finish step.
        EXPECT_EQ(bfs::exists(presetFolder(sub) + "/P/New.vxp"), c.mode != fa::Stop);
        EXPECT_EQ(second.finished, c.mode == fa::Stop ? 0 : 1);
    }
}

// Members that cannot be installed (a name with a control byte, a CRC or a
// size that lies) are counted: the outcome says how many, never success.
TEST_F(InstallWorker, FailedMembersAreCountedInTheOutcome) {
    struct Case {
        const char* sub;
        std::vector<RawZip::Member> members;
        std::string outcome;
    };
    const auto p = [](const std::string& sub, const std::string& name) { return "Presets/" + sub + "/P/" + name; };
    const std::vector<Case> cases = {
        {"IwFailSome",
         {{p("IwFailSome", "One.vxp"), "#OX 1", {}, {}},
          {p("IwFailSome", "Two.vxp"), "#OX 2", {}, {}},
          {p("IwFailSome", "ctl\x01name.vxp"), "#OX c", {}, {}},
          {p("IwFailSome", "Crc.vxp"), "#OX crc", {}, 0x12345678u},
          {p("IwFailSome", "Long.vxp"), "#OX long", 5000, {}}},
         "3 of 5 files could not be installed"},
        {"IwFailAll",
         {{p("IwFailAll", "Crc.vxp"), "#OX crc", {}, 0x12345678u}, {p("IwFailAll", "Long.vxp"), "#OX long", 5000, {}}},
         "2 of 2 files could not be installed"},
    };
    for (const Case& c : cases) {
        const std::string zip = makeTempDir("fails") + "/Fails.zka-soundset";
        RawZip raw;
        raw.add("config.json", std::string(R"({"type": "zka-soundset", "title": "Fails", "sub_product": [")") + c.sub +
                                   R"("], "revision": 1})");
        for (const RawZip::Member& m : c.members) raw.add(m);
        ASSERT_TRUE(raw.write(zip));
        InstallRun run;
        run({zip});
        const std::vector<std::string> shown = texts(run.progress);
        ASSERT_GE(shown.size(), 2u);
        EXPECT_EQ(shown.back(), c.outcome) << c.sub;
        EXPECT_EQ(shown[shown.size() - 2], "'Fails': " + c.outcome) << c.sub;
        EXPECT_GE(run.context->errorCount, 1);  // the receiver's error box follows
        // Only the sound members arrived; nothing half-written, nothing
        // under a converted name.
        std::vector<std::string> arrived;
        for (bfs::directory_iterator it(presetFolder(c.sub) + "/P"), end; it != end; ++it)
            arrived.push_back(it->path().filename().string());
        std::sort(arrived.begin(), arrived.end());
        const std::vector<std::string> sound =
            c.members.size() == 5 ? std::vector<std::string>{"One.vxp", "Two.vxp"} : std::vector<std::string>{};
        EXPECT_EQ(arrived, sound) << c.sub;
    }
    EXPECT_TRUE(log_.hasPart("ERROR: unsafe archive entry 'Presets/IwFailSome/P/ctl\\x01name.vxp'"));
}

// The members of one batch go to deep folders, leave a folder and come back
// to it, share folders with members further on, and two of them need a
// folder where the user keeps a file of that name: each member lands under
// its own path, the two fail without touching the user's file, and no
// temporary file stays behind.
TEST_F(InstallWorker, MembersLandInDeepAndSharedFoldersAndAFileInAFoldersPlaceIsKept) {
    const std::string root = presetFolder("IwDeep");
    bfs::create_directories(root);
    writeFile(root + "/Blocked", "the user's file");
    const std::vector<std::pair<std::string, std::string>> landing = {
        {"A/B/C/D/E/One.vxp", "#OX 1"}, {"A/Two.vxp", "#OX 2"},  {"A/B/C/D/E/Three.vxp", "#OX 3"},
        {"A/B/Five.vxp", "#OX 5"},      {"Seven.vxp", "#OX 7"},  {"A/B/C/D/E/Eight.vxp", "#OX 8"},
        {"F/Nine.vxp", "#OX 9"},        {"A/Ten.vxp", "#OX 10"},
    };
    std::vector<std::pair<std::string, std::string>> members;
    for (const auto& [path, bytes] : landing) members.emplace_back("Presets/IwDeep/" + path, bytes);
    members.insert(members.begin() + 3, {"Presets/IwDeep/Blocked/Four.vxp", "#OX 4"});
    members.insert(members.begin() + 6, {"Presets/IwDeep/Blocked/Deeper/Six.vxp", "#OX 6"});

    InstallRun run;
    run({makeSet("IwDeep", "Deep", members)});
    EXPECT_EQ(texts(run.progress).back(), "2 of 10 files could not be installed");
    EXPECT_EQ(readFile(root + "/Blocked"), "the user's file");
    for (const auto& [path, bytes] : landing) EXPECT_EQ(readFile(root + "/" + path), bytes) << path;
    size_t files = 0;
    for (bfs::recursive_directory_iterator it(root), end; it != end; ++it) {
        EXPECT_NE(it->path().filename().string().rfind(".vlr-extract-", 0), 0u) << it->path();
        files += bfs::is_regular_file(it->path());
    }
    EXPECT_EQ(files, landing.size() + 1);
    EXPECT_EQ(run.context->addedPresetPaths.size(), landing.size());
}

// A killed install leaves its hidden temporary file; the next install into
// that folder removes it, but not one that another extraction holds.
TEST_F(InstallWorker, LeftoversOfAKilledInstallAreRemoved) {
    const std::string folder = presetFolder("IwLeft") + "/P";
    bfs::create_directories(folder);
    const std::string leftover = folder + "/.vlr-extract-0badf00d0001.part";
    const std::string running = folder + "/.vlr-extract-0badf00d0002.part";
    const std::string look = folder + "/.vlr-extract-notes.txt";
    writeFile(leftover, std::string(70000, 'l'));
    writeFile(running, "being written");
    writeFile(look, "not ours");
    const int held = ::open(running.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);

    InstallRun run;
    run({makeSet("IwLeft", "Left", {{"Presets/IwLeft/P/Pad.vxp", "#OX pad"}})});
    ::close(held);
    EXPECT_EQ(texts(run.progress).back(), fa::kInstallDone);
    EXPECT_FALSE(bfs::exists(leftover));
    EXPECT_TRUE(bfs::exists(running));
    EXPECT_TRUE(bfs::exists(look));
    EXPECT_EQ(readFile(folder + "/Pad.vxp"), "#OX pad");
    EXPECT_TRUE(log_.has("removed the leftover of an interrupted extraction '" + folder +
                         "/.vlr-extract-0badf00d0001.part' (70000 bytes)."));
}

TEST_F(InstallWorker, BackupFolderNames) {
    const std::string parent = makeTempDir("backups");
    std::tm when{};
    when.tm_year = 2024 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 7;
    when.tm_hour = 9;
    when.tm_min = 5;
    when.tm_sec = 2;
    when.tm_isdst = -1;
    const std::time_t t = std::mktime(&when);
    EXPECT_EQ(fa::makeBackupFolder(parent, "install", "Pads", t), parent + "/Y2024M3D7h9m5s2-install-Pads");
    EXPECT_EQ(fa::makeBackupFolder(parent, "install", "Pads", t), parent + "/Y2024M3D7h9m5s2-install-Pads 2");
    EXPECT_EQ(fa::makeBackupFolder(parent, "install", "Pads", t), parent + "/Y2024M3D7h9m5s2-install-Pads 3");
    // A title is one name: it cannot lead out of the Backups folder.
    const auto escaped = fa::makeBackupFolder(parent, "install", "../../x", t);
    ASSERT_TRUE(escaped);
    EXPECT_EQ(bfs::path(*escaped).parent_path().string(), parent);
    writeFile(parent + "/file/in/the/way", "");
    EXPECT_EQ(fa::makeBackupFolder(parent + "/file/in/the/way", "install", "Pads", t), std::nullopt);
}

// A file the install writes between the window's start and end has its
// modification time inside the window, around second boundaries too: file
// times can be finer than the coarse clock, so a file written just before
// a new second begins on that clock may already be stamped in it (seen as
// an unedited file taken for the user's and backed up). The walk writes
// files for a little over a second, so it crosses a boundary, and looks at
// each file's time after its first write has been read, as the install's
// own checks read them.
TEST_F(InstallWorker, TheInstallWindowHoldsTheTimesOfTheFilesWrittenInIt) {
    const std::string file = makeTempDir("window") + "/f";
    writeFile(file, "0");
    const std::time_t until = std::time(nullptr) + 2;
    int outside = 0, files = 0;
    while (std::time(nullptr) < until) {
        const uint64_t start = fa::installWindowStart();
        struct stat before {};
        ::stat(file.c_str(), &before);
        writeFile(file, std::to_string(files));
        const uint64_t end = fa::installWindowEnd();
        struct stat after {};
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        const auto written = static_cast<uint64_t>(after.st_mtime);
        if (written < start || written > end) ++outside;
        ++files;
    }
    EXPECT_EQ(outside, 0) << "of " << files << " files";
}

// A set refused whole is told as such, per set and in the outcome; it gets no
// receipt and is never reported installed. A set beside it still installs,
// and the outcome says how many of them did.
TEST_F(InstallWorker, RefusedSetsAreToldAndNeverReportedInstalled) {
    const std::string dir = makeTempDir("refused");
    // Keys read before the bad one stay, as the check at the drag saw them.
    RawZip broken;
    broken.add("config.json", R"({"type": "zka-soundset", "title": "Broken", "main_product": "Velorin",
                                 "sub_product": ["IwRefused", 3]})");
    broken.add("Presets/IwRefused/P/a.vxp", "#OX a");
    ASSERT_TRUE(broken.write(dir + "/Broken.zka-soundset"));
    const std::string big = makeSet("IwRefused", "Big", {{"Presets/IwRefused/P/big.vxp", std::string(3000, 'b')}});
    const std::string small = makeSet("IwRefused", "Small", {{"Presets/IwRefused/P/small.vxp", "#OX s"}});

    struct Case {
        std::vector<std::string> paths;
        fa::Limits limits;
        std::vector<std::string> shown;  // after "preparing installation"
        const char* error;               // the start of the first error
    };
    fa::Limits tooLarge;
    tooLarge.installBytes = 1000;
    tooLarge.freeSpaceReserve = 0;
    fa::Limits noSpace;
    noSpace.freeSpaceReserve = uint64_t(1) << 62;
    fa::Limits any;
    any.freeSpaceReserve = 0;
    // One member larger than a file may be: the set as a whole is too
    // large (installed without it, it would be incomplete).
    fa::Limits bigMember = any;
    bigMember.memberBytes = 1000;
    const Case cases[] = {
        {{big}, bigMember, {"'Big' not installed: too large", fa::kInstallFailed},
         "'Big' holds a file larger than the 1000 bytes one file may have."},
        // Its title is not read: the set is named by its file.
        {{dir + "/Broken.zka-soundset"}, any, {"'Broken.zka-soundset' not installed: damaged", fa::kInstallFailed},
         "'Broken.zka-soundset' is damaged: its config.json cannot be read."},
        {{big}, tooLarge, {"'Big' not installed: too large", fa::kInstallFailed}, "Installing 'Big' needs 2.9 KiB, more"},
        {{big}, noSpace, {"'Big' not installed: not enough free space", fa::kInstallFailed}, "Installing 'Big' needs"},
        {{big, small},
         tooLarge,
         {"'Big' not installed: too large", "installing 'Small'", "'Small' installed", "1 of 2 soundsets installed"},
         "Installing 'Big' needs"},
    };
    for (const Case& c : cases) {
        fa::ScopedArchiveLimits limits(c.limits);
        InstallRun run;
        run(c.paths);
        const std::vector<std::string> shown = texts(run.progress);
        ASSERT_FALSE(shown.empty());
        EXPECT_EQ(std::vector<std::string>(shown.begin() + 1, shown.end()), c.shown) << c.shown.front();
        EXPECT_EQ(run.context->firstError.rfind(c.error, 0), 0u) << run.context->firstError;
        EXPECT_GE(run.context->errorCount, 1);
        for (const char* refused : {"Broken.zka-soundset", "Big"})
            EXPECT_FALSE(fa::readReceipt("z-ka", "Velorin", refused)) << refused;
        EXPECT_FALSE(bfs::exists(presetFolder("IwRefused") + "/P/a.vxp"));
        EXPECT_FALSE(bfs::exists(presetFolder("IwRefused") + "/P/big.vxp"));
    }
    EXPECT_EQ(readFile(presetFolder("IwRefused") + "/P/small.vxp"), "#OX s");
    EXPECT_TRUE(fa::readReceipt("z-ka", "Velorin", "Small"));
}

// A set's title may hold any byte: the progress shows a line break, an
// escape or a zero as "\xNN" (never raw into the editor's text), while the
// receipt keeps the title as it is.
TEST_F(InstallWorker, ATitleWithControlBytesIsShownPrintable) {
    const std::string zip = makeSet("IwTitle", "Pads", {{"Presets/IwTitle/P/a.vxp", "#OX a"}});
    {
        // The title as JSON escapes it: a line feed, an escape and a zero.
        RawZip raw;
        raw.add("config.json", R"({"type": "zka-soundset", "title": "Li\nne\u001b[31m\u0000x", "sub_product": ["IwTitle"]})");
        raw.add("Presets/IwTitle/P/a.vxp", "#OX a");
        ASSERT_TRUE(raw.write(zip));
    }
    InstallRun run;
    run({zip});
    const std::vector<std::string> shown = texts(run.progress);
    const std::string printable = "'Li\\x0ane\\x1b[31m\\x00x'";
    EXPECT_NE(std::find(shown.begin(), shown.end(), "installing " + printable), shown.end())
        << testing::PrintToString(shown);
    EXPECT_NE(std::find(shown.begin(), shown.end(), printable + " installed"), shown.end());
    for (const std::string& text : shown)
        EXPECT_EQ(text.find_first_of(std::string("\n\x1b\0", 3)), std::string::npos) << text;
    EXPECT_EQ(readFile(presetFolder("IwTitle") + "/P/a.vxp"), "#OX a");
}

// Receipts and backups live in the user's folders; a receipt the machine's
// administrator left in the machine's folder is still read.
TEST_F(InstallWorker, ReceiptsAreTheUsersAndTheMachinesAreRead) {
    InstallRun run;
    run({makeSet("IwReceipt", "Receipt", {{"Presets/IwReceipt/P/r.vxp", "#OX r"}})});
    const auto user = SFindDirectory(OX_FolderKind::Receipts, OX_FolderDomain::User, "z-ka", "Velorin", "",
                                     OX_FolderCreate::PathOnly);
    const auto machine = SFindDirectory(OX_FolderKind::Receipts, OX_FolderDomain::Local, "z-ka", "Velorin", "",
                                        OX_FolderCreate::PathOnly);
    ASSERT_TRUE(user && machine);
    EXPECT_TRUE(bfs::is_regular_file(*user / "Receipt.json"));
    EXPECT_FALSE(bfs::exists(*machine / "Receipt.json"));
    EXPECT_EQ(fa::receiptPath("z-ka", "Velorin", "Receipt"), (*user / "Receipt.json").string());

    writeFile((*machine / "Admin.json").string(), R"({"LastInstallDateStarted": 100, "LastInstallDateFinished": 200})");
    EXPECT_EQ(fa::lastInstallWindow(fa::readReceipt("z-ka", "Velorin", "Admin")), (std::pair<uint64_t, uint64_t>{100, 200}));
    bfs::remove(*machine / "Admin.json");
}
