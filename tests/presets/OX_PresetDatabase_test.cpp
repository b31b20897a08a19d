// The preset database: opening a new and an old file, the scan's rules for
// which files are presets, IDs, marks across rescans, failures that keep the
// rows, two instances on one file, rows and tags.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "OrvexFrame/files/LogCapture.h"
#include "OrvexFrame/files/OX_FileLock.h"
#include "PresetDatabaseTestKit.h"
#include "presets/OX_SearchLists.h"
#include "presets/OX_Sqlite.h"
#include "presets/tags/OX_Tags.h"

using velorin::test::PresetLibrary;
using velorin::test::RecordingDelegate;
using velorin::test::patchText;
using OX_Presets::Database;

namespace {

std::vector<std::pair<int64_t, std::string>> rows(const std::string& dbPath) {
    OX_Sqlite::Database db(dbPath);
    OX_Sqlite::Statement s(db, "SELECT presetID, path || '/' || name FROM main.presets ORDER BY presetID;");
    std::vector<std::pair<int64_t, std::string>> out;
    while (s.step()) out.emplace_back(s.columnInt64(0), s.columnText(1));
    return out;
}

// Opens, lets the first scan finish and delivers the resulting state.
std::unique_ptr<Database> openScanned(const PresetLibrary& lib, RecordingDelegate* delegate = nullptr) {
    auto db = lib.make();
    if (delegate) db->addDelegate(delegate);
    lib.open(*db);
    db->waitForScan();
    db->timerCallback();
    return db;
}

}  // namespace

TEST(PresetDatabase, NewFileIsCreatedAndScanned) {
    velorin::test::LogCapture log;
    PresetLibrary lib;
    lib.add("Local/A.vxp");
    std::vector<int64_t> globalsDuringScan;
    auto db = lib.make();
    RecordingDelegate early;
    db->addDelegate(&early);
    EXPECT_EQ(early.states, std::vector<int32_t>{5});
    db->setScanFaultHook([&](const char* phase) {
        if (std::string(phase) != "walk") return;
        OX_Sqlite::Database other(lib.dbPath);
        OX_Sqlite::Statement s(other, "SELECT version, count, dbcc, scan, tagCreate, creation = lastUp, product "
                                      "FROM main.globals;");
        ASSERT_TRUE(s.step());
        for (int c = 0; c < 6; ++c) globalsDuringScan.push_back(s.columnInt64(c));
        EXPECT_EQ(s.columnText(6), lib.dbPath);
    });
    EXPECT_TRUE(lib.open(*db));
    db->waitForScan();
    EXPECT_EQ(globalsDuringScan, (std::vector<int64_t>{9, 1, 0, 1, 0, 1}));
    // Its first scan is no recovery: a host forwards "ALERT" lines to its user.
    EXPECT_TRUE(log.has("Preset database is new: scanning the presets..."));
    EXPECT_FALSE(log.hasPart("ALERT"));
    db->timerCallback();
    EXPECT_EQ(early.states, (std::vector<int32_t>{5, 6}));
    RecordingDelegate late;
    db->addDelegate(&late);
    EXPECT_EQ(late.states, std::vector<int32_t>{6});
    const OX_Sqlite::Database& sql = db->getSqlite();
    for (const char* index : {"idi", "idb", "idx", "idp", "idt"}) EXPECT_TRUE(sql.objectExists(index, "index")) << index;
    OX_Sqlite::Statement mode(sql, "PRAGMA journal_mode;");
    ASSERT_TRUE(mode.step());
    EXPECT_EQ(mode.columnText(0), "wal");
    EXPECT_EQ(velorin::test::globalsValue(lib.dbPath, "scan"), 0);
    EXPECT_EQ(rows(lib.dbPath), (std::vector<std::pair<int64_t, std::string>>{{0, "/Local/A"}}));
    ASSERT_TRUE(db->hasCachedFolderTree());
    EXPECT_NE(OX_Presets::FolderCache::findFolder(db->getCachedFolderTree()->top, "User"), nullptr);
    db->removeDelegate(&late);
    db->removeDelegate(&early);

    // A scan that never finished (the host crashed) is a recovery.
    db.reset();
    {
        OX_Sqlite::Database raw(lib.dbPath);
        raw.exec("UPDATE main.globals SET scan=2;");
    }
    log.clear();
    auto reopened = lib.make();
    EXPECT_TRUE(lib.open(*reopened));
    reopened->waitForScan();
    EXPECT_TRUE(log.has("ALERT! Recovering database from crash or misbehaving host..."));
}

TEST(PresetDatabase, WhichFilesArePresetsAndTheirIDs) {
    velorin::test::LogCapture log;
    PresetLibrary lib;
    for (const char* f : {"Local/._Bass.vxp", "Local/default.vxp", "Local/Lead.VXP", "Local/Pad.nksf", "Local/B.vxp",
                          "Local/Pad.old.vxp", "Local/Bass/Deep/Low.vxp", "User/A.fxp"})
        lib.add(f);
    lib.add("Local/Empty.vxp", "");
    // Files of a preset kind that hold no patch are no presets.
    lib.add("Local/Noise.vxp", std::string("\x01\x02\xff#cm=main\nrandom", 18));
    lib.add("User/Junk.fxp", std::string(60, 'h') + "no patch here\n");
    lib.add("User/Meta.vxp", "/*@Meta\n\nAuthor:\n'Jo'\n\n*/\n");
    auto db = openScanned(lib);
    EXPECT_EQ(rows(lib.dbPath), (std::vector<std::pair<int64_t, std::string>>{
                                    {0, "/Local/B"}, {1, "/Local/Bass/Deep/Low"}, {2, "/Local/Pad.old"}, {3, "/User/A"}}));
    EXPECT_TRUE(log.has("skipping scanning file " + lib.local + "/Pad.nksf"));
    EXPECT_TRUE(log.has("scanPresetFile: skipping preset file " + lib.local + "/Empty.vxp with byte size 0."));
    for (const std::string& junk : {lib.local + "/Noise.vxp", lib.user + "/Junk.fxp", lib.user + "/Meta.vxp"})
        EXPECT_TRUE(log.has("skipping preset file '" + junk + "': it holds no patch header.")) << junk;
    // The single-file insert (a save, a paste, a file event) follows the same rule.
    EXPECT_FALSE(db->addPresetFile(lib.local + "/Noise.vxp", 0, false).second);
    // An incremental scan gives a new file the largest ID plus one.
    lib.add("Local/0First.vxp");
    EXPECT_TRUE(db->startScan(false, false, true));
    db->waitForScan();
    db->timerCallback();
    EXPECT_EQ(rows(lib.dbPath).back(), (std::pair<int64_t, std::string>{4, "/Local/0First"}));
    EXPECT_EQ(rows(lib.dbPath).size(), 5u);
}

// A meta block larger than the first MiB that the scan reads pushes the
// patch header beyond it: the file is read whole (up to the size the preset
// loader accepts) and indexed with its meta texts; a file larger than that
// whose head holds no header is skipped, saying why.
TEST(PresetDatabase, AMetaBlockLargerThanTheHeadIsIndexed) {
    velorin::test::LogCapture log;
    PresetLibrary lib;
    const std::string description((1u << 20) + 5000, 'd');
    lib.add("Local/Big.vxp", patchText("Author:\n'Jo'\n\nDescription:\n'" + description + "'\n"));
    lib.add("Local/Huge.vxp", "/*@Meta\n\nDescription:\n'");
    boost::filesystem::resize_file(lib.local + "/Huge.vxp", (65u << 20));  // sparse
    auto db = openScanned(lib);
    const auto big = db->findPresetIDForFile(lib.local + "/Big.vxp");
    ASSERT_TRUE(big.second) << testing::PrintToString(log.lines());
    EXPECT_EQ(db->getMetaData(big.first)->author, "Jo");
    EXPECT_EQ(db->getMetaData(big.first)->description.size(), description.size());
    EXPECT_FALSE(log.hasPart("'" + lib.local + "/Big.vxp': it holds no patch header"));
    EXPECT_FALSE(db->findPresetIDForFile(lib.local + "/Huge.vxp").second);
    EXPECT_TRUE(log.has("skipping preset file '" + lib.local + "/Huge.vxp': its patch header is not within its first 64 MB."));
    // The single-file insert after a save follows the same rule.
    EXPECT_TRUE(db->addPresetFile(lib.local + "/Big.vxp", big.first, true).second);
}

TEST(PresetDatabase, MarksSurviveAFullScanAndFailedWritesKeepEverything) {
    velorin::test::LogCapture log;
    PresetLibrary lib;
    lib.add("Local/B.vxp");
    lib.add("Local/C.vxp");
    auto db = openScanned(lib);
    const auto b = db->findPresetIDForFile(lib.local + "/B.vxp");
    ASSERT_TRUE(b.second);
    EXPECT_EQ(b.first, 0);
    EXPECT_TRUE(db->setFavourite(b.first, 3));
    EXPECT_FALSE(db->setFavourite(b.first, 98));  // no such mark
    // A new file that sorts first moves B to another ID.
    lib.add("Local/A.vxp");
    ASSERT_TRUE(db->startScan(false, false, false));
    db->waitForScan();
    db->timerCallback();
    const auto moved = db->findPresetIDForFile(lib.local + "/B.vxp");
    ASSERT_TRUE(moved.second);
    EXPECT_EQ(moved.first, 1);
    EXPECT_EQ(db->getFavourite(moved.first), (OX_Presets::FoundID{3, true}));
    EXPECT_EQ(OX_Sqlite::queryInt64(db->getSqlite(), "SELECT count(*) FROM main.favDump;"), 0);

    // A failure in the write phase rolls everything back.
    const auto before = rows(lib.dbPath);
    lib.add("Local/0New.vxp");
    db->setScanFaultHook([](const char* phase) {
        if (std::string(phase) == "write") throw std::runtime_error("injected");
    });
    ASSERT_TRUE(db->startScan(false, false, false));
    db->waitForScan();
    db->timerCallback();
    EXPECT_EQ(rows(lib.dbPath), before);
    EXPECT_EQ(db->getFavourite(moved.first), (OX_Presets::FoundID{3, true}));
    EXPECT_EQ(velorin::test::globalsValue(lib.dbPath, "scan"), 3);
    EXPECT_EQ(db->getState(), Database::kReady);
    EXPECT_TRUE(log.hasPart("ERROR: the preset scan failed: injected"));
    // The interrupted scan resumes and completes.
    db->setScanFaultHook(nullptr);
    EXPECT_TRUE(db->resumeInterruptedScan(false, false));
    db->waitForScan();
    EXPECT_EQ(velorin::test::globalsValue(lib.dbPath, "scan"), 0);
    EXPECT_EQ(rows(lib.dbPath).size(), 4u);
}

TEST(PresetDatabase, OldVersionKeepsItsMarksAndIndexesAreRepaired) {
    velorin::test::LogCapture log;
    PresetLibrary lib;
    lib.add("Local/B.vxp");
    {
        // A version 8 file with a row of B holding mark 2.
        OX_Sqlite::Database old(lib.dbPath);
        old.exec(
            "CREATE TABLE main.globals(version INT,product TEXT,creation INT,lastUp INT,count INT,dbcc INT,scan INT,"
            "tagCreate INT);INSERT INTO main.globals VALUES(8,'x',1,1,1,0,0,0);"
            "CREATE TABLE main.presets(presetID INTEGER PRIMARY KEY NOT NULL,name TEXT NOT NULL,format INT NOT NULL,"
            "path TEXT NOT NULL,last INT NOT NULL,author TEXT,desc TEXT,use TEXT,bank TEXT);"
            "CREATE TABLE main.tagMap(presetID INTEGER NOT NULL,tagID INTEGER NOT NULL);"
            "INSERT INTO main.presets VALUES(7,'B',1,'/Local',0,'','','','');INSERT INTO main.tagMap VALUES(7,2);");
    }
    {
        auto db = openScanned(lib);
        EXPECT_EQ(velorin::test::globalsValue(lib.dbPath, "version"), 9);
        const auto b = db->findPresetIDForFile(lib.local + "/B.vxp");
        ASSERT_TRUE(b.second);
        EXPECT_EQ(db->getFavourite(b.first), (OX_Presets::FoundID{2, true}));
    }
    {
        OX_Sqlite::Database raw(lib.dbPath);
        raw.exec("DROP INDEX idt; DROP INDEX idb;");
    }
    auto db = lib.make();
    EXPECT_TRUE(lib.open(*db));
    EXPECT_EQ(db->getState(), Database::kReady);  // nothing to scan
    EXPECT_TRUE(log.has("WARNING: index idt didn't exist. Trying to create."));
    EXPECT_TRUE(db->getSqlite().objectExists("idt", "index"));
    EXPECT_FALSE(db->getSqlite().objectExists("idb", "index"));
    EXPECT_EQ(velorin::test::globalsValue(lib.dbPath, "count"), 2);
}

namespace {

// Overwrites `count` pages of the file from page `first` (1-based) with junk.
void damagePages(const std::string& path, int64_t first, int count, int64_t pageSize) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    ASSERT_TRUE(f.is_open()) << path;
    f.seekp((first - 1) * pageSize);
    const std::string junk(static_cast<size_t>(pageSize * count), '\x5a');
    f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
}

}  // namespace

// A damaged file (damaged pages with the header intact, a damaged header, a
// file cut short) is moved aside and rebuilt from the preset files on the
// first opening; the favourite marks and saved searches that can still be
// read from it are kept. A 0-byte file and a garbage log are no damage.
TEST(PresetDatabase, DamagedFileIsMovedAsideAndRebuilt) {
    struct Case {
        const char* what;
        bool damaged;
        bool marksKept;  // the marks and the saved search
    };
    const Case cases[] = {
        {"three pages past the header", true, false},
        {"index pages", true, true},
        {"header", true, false},
        {"cut short", true, false},
        {"empty file", false, false},
        {"garbage log", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        velorin::test::LogCapture log;
        PresetLibrary lib;
        for (int i = 0; i < 40; ++i) lib.add("Local/Bank/P" + std::to_string(i) + ".vxp");
        int64_t pageSize = 0;
        std::vector<int64_t> indexPages;
        {
            auto db = openScanned(lib);
            ASSERT_TRUE(db->setFavourite(db->findPresetIDForFile(lib.local + "/Bank/P7.vxp").first, 2));
            ASSERT_TRUE(db->setFavourite(db->findPresetIDForFile(lib.local + "/Bank/P8.vxp").first, 0));
            db->getSavedSearches()->addItem("warm", {}, {}, std::string("Warm Things"));
            pageSize = OX_Sqlite::queryInt64(db->getSqlite(), "PRAGMA page_size;");
            OX_Sqlite::Statement roots(db->getSqlite(),
                                       "SELECT rootpage FROM sqlite_master WHERE name IN ('idb', 'idx', 'idt');");
            while (roots.step()) indexPages.push_back(roots.columnInt64(0));
        }
        ASSERT_EQ(indexPages.size(), 3u);
        const std::string what = c.what;
        if (what == "three pages past the header") damagePages(lib.dbPath, 2, 3, pageSize);
        if (what == "index pages")
            for (int64_t page : indexPages) damagePages(lib.dbPath, page, 1, pageSize);
        if (what == "header") damagePages(lib.dbPath, 1, 1, 100);
        if (what == "cut short") boost::filesystem::resize_file(lib.dbPath, boost::filesystem::file_size(lib.dbPath) / 2);
        if (what == "empty file") boost::filesystem::resize_file(lib.dbPath, 0);
        if (what == "garbage log") velorin::test::writeFile(lib.dbPath + "-wal", std::string(5000, 'w'));

        auto db = openScanned(lib);
        EXPECT_EQ(db->damagedCopyPath().has_value(), c.damaged);
        EXPECT_EQ(log.hasPart("ERROR: the preset database '" + lib.dbPath + "' is damaged"), c.damaged);
        if (const auto aside = db->damagedCopyPath()) {
            EXPECT_EQ(aside->rfind(lib.dbPath + ".damaged-", 0), 0u) << *aside;
            EXPECT_TRUE(boost::filesystem::exists(*aside));
        }
        // Every preset is back; the marks and the search where they could be read.
        EXPECT_EQ(rows(lib.dbPath).size(), 40u);
        const auto p7 = db->findPresetIDForFile(lib.local + "/Bank/P7.vxp");
        const auto p8 = db->findPresetIDForFile(lib.local + "/Bank/P8.vxp");
        ASSERT_TRUE(p7.second && p8.second);
        if (c.marksKept) {
            EXPECT_EQ(db->getFavourite(p7.first), (OX_Presets::FoundID{2, true}));
            EXPECT_EQ(db->getFavourite(p8.first), (OX_Presets::FoundID{0, true}));
            const auto& saved = db->getSavedSearches()->items();
            EXPECT_TRUE(std::any_of(saved.begin(), saved.end(), [](const auto& i) { return i->name == "Warm Things"; }));
        }
        db.reset();
        // Repaired for good: the next opening finds a sound file.
        EXPECT_FALSE(openScanned(lib)->damagedCopyPath());
    }
}

// The marks taken from a damaged file wait for the scan that brings the rows
// back, even when the first one is interrupted.
TEST(PresetDatabase, RecoveredMarksSurviveAnInterruptedRebuild) {
    velorin::test::LogCapture log;
    PresetLibrary lib;
    for (int i = 0; i < 10; ++i) lib.add("Local/P" + std::to_string(i) + ".vxp");
    int64_t pageSize = 0, indexPage = 0;
    {
        auto db = openScanned(lib);
        ASSERT_TRUE(db->setFavourite(db->findPresetIDForFile(lib.local + "/P3.vxp").first, 4));
        pageSize = OX_Sqlite::queryInt64(db->getSqlite(), "PRAGMA page_size;");
        indexPage = OX_Sqlite::queryInt64(db->getSqlite(), "SELECT rootpage FROM sqlite_master WHERE name = 'idx';");
    }
    damagePages(lib.dbPath, indexPage, 1, pageSize);
    {
        auto db = lib.make();
        ASSERT_TRUE(db->damagedCopyPath());
        lib.open(*db, false, true);  // a slow scan, stopped at once
        db->abortScan();
        EXPECT_EQ(velorin::test::globalsValue(lib.dbPath, "scan"), 3);
    }
    auto db = openScanned(lib);
    const auto p3 = db->findPresetIDForFile(lib.local + "/P3.vxp");
    ASSERT_TRUE(p3.second);
    EXPECT_EQ(db->getFavourite(p3.first), (OX_Presets::FoundID{4, true}));
}

// While another process holds the damaged file, it is left alone.
TEST(PresetDatabase, DamagedFileInUseElsewhereIsLeftAlone) {
    velorin::test::LogCapture log;
    PresetLibrary lib;
    lib.add("Local/A.vxp");
    openScanned(lib).reset();
    damagePages(lib.dbPath, 1, 1, 100);
    const std::string before = velorin::test::readFile(lib.dbPath);
    OX_FileLock other(lib.dbPath + ".lock");
    ASSERT_TRUE(other.tryLock());
    EXPECT_THROW(lib.make(), OX_Presets::DamagedDatabase);
    EXPECT_EQ(velorin::test::readFile(lib.dbPath), before);
    other.unlock();
    auto db = lib.make();
    EXPECT_TRUE(db->damagedCopyPath());
}

TEST(PresetDatabase, SecondInstanceFollowsTheScanFlagAndTheChangeCounter) {
    velorin::test::LogCapture log;
    PresetLibrary lib;
    lib.add("Local/B.vxp");
    auto first = openScanned(lib);
    ASSERT_TRUE(first->holdsLock());
    {
        OX_Sqlite::Database raw(lib.dbPath);
        raw.exec("UPDATE main.globals SET scan=2;");
    }
    {
        auto second = lib.make();
        RecordingDelegate d;
        EXPECT_FALSE(lib.open(*second));
        EXPECT_EQ(second->getState(), Database::kOtherProcessScans);
        second->addDelegate(&d);
        second->timerCallback();
        EXPECT_FALSE(second->waitForScan());  // no scan of its own
        EXPECT_EQ(second->getState(), Database::kOtherProcessScans);
        EXPECT_FALSE(second->startScan(false, false, false));
        second->removeDelegate(&d);
    }
    {
        OX_Sqlite::Database raw(lib.dbPath);
        raw.exec("UPDATE main.globals SET scan=0;");
    }
    auto second = lib.make();
    EXPECT_FALSE(lib.open(*second));
    EXPECT_EQ(second->getState(), Database::kOtherProcessScans);
    second->timerCallback();
    EXPECT_EQ(second->getState(), Database::kReady);

    EXPECT_FALSE(second->syncChangeCounter());
    const auto b = first->findPresetIDForFile(lib.local + "/B.vxp");
    ASSERT_TRUE(first->setFavourite(b.first, 1));
    EXPECT_TRUE(second->syncChangeCounter());
    EXPECT_FALSE(second->syncChangeCounter());
    EXPECT_TRUE(second->addTag(b.first, 20001));
    EXPECT_FALSE(second->syncChangeCounter());  // its own change
    EXPECT_TRUE(first->syncChangeCounter());
    EXPECT_FALSE(second->acquireLock());
    first.reset();  // the holder goes away
    EXPECT_TRUE(second->acquireLock());
}

// The view timer ticks 60 times a second: a tick asks the database nothing
// while nothing of this instance changed; another process's scan is seen
// within a second, this instance's own at the first tick after it ended.
TEST(PresetDatabase, TimerReadsTheScanFlagOnceASecondOrAfterItsOwnScan) {
    velorin::test::LogCapture log;
    PresetLibrary lib;
    lib.add("Local/B.vxp");
    auto first = openScanned(lib);
    ASSERT_TRUE(first->holdsLock());
    auto second = lib.make();
    EXPECT_FALSE(lib.open(*second));
    double now = 100.0;
    int statements = 0;
    int flagReads = 0;
    for (Database* db : {first.get(), second.get()}) {
        db->setPollClock([&] { return now; });
        db->timerCallback();  // the first tick reads
        db->setStatementHook([&](const char* sql) {
            ++statements;
            flagReads += std::string(sql).find("SELECT scan FROM") != std::string::npos;
        });
    }
    ASSERT_EQ(second->getState(), Database::kReady);

    {
        OX_Sqlite::Database raw(lib.dbPath);
        raw.exec("UPDATE main.globals SET scan=2;");  // another process scans
    }
    for (int tick = 0; tick < 59; ++tick) {
        now += 1.0 / 60.0;
        second->timerCallback();
        first->timerCallback();
    }
    EXPECT_EQ(statements, 0);
    EXPECT_EQ(second->getState(), Database::kReady);
    now += 0.02;
    second->timerCallback();
    EXPECT_EQ(statements, 1);
    EXPECT_EQ(second->getState(), Database::kOtherProcessScans);
    {
        OX_Sqlite::Database raw(lib.dbPath);
        raw.exec("UPDATE main.globals SET scan=0;");
    }

    // Its own scan: read at the first tick after the scan, within the second.
    now += 1.0;
    first->timerCallback();
    second->timerCallback();
    ASSERT_TRUE(first->startScan(false, false, true));
    first->waitForScan();
    flagReads = 0;
    now += 0.1;
    first->timerCallback();
    EXPECT_EQ(flagReads, 1);
    EXPECT_EQ(first->getState(), Database::kReady);
    statements = 0;
    now += 0.1;
    first->timerCallback();
    EXPECT_EQ(statements, 0);
    for (Database* db : {first.get(), second.get()}) db->setStatementHook(nullptr);
}

TEST(PresetDatabase, LegacyHeaderTextsAreDecoded) {
    velorin::test::LogCapture log;
    PresetLibrary lib;
    lib.add("Local/Old.vxp", "/*@meta\nAuthor:\n'caf\x8e'\nDescription:\n'a\\nb'\nBank:\n'[no Bank]'\n"
                             "Categories:\n'Bass:Sub, Bass:Sub, Bass:Nope'\n*/\n#OX=Velorin\n");
    lib.add("Local/New.vxp", patchText("Author:\n'caf\x8e'\n"));
    auto db = openScanned(lib);
    const auto old = db->findPresetIDForFile(lib.local + "/Old.vxp");
    const auto now = db->findPresetIDForFile(lib.local + "/New.vxp");
    ASSERT_TRUE(old.second && now.second);
    auto meta = db->getMetaData(old.first);
    EXPECT_EQ(meta->author, "caf\xC3\xA9");
    EXPECT_EQ(meta->description, "a\rb");
    EXPECT_EQ(meta->bank, "");
    EXPECT_EQ(meta->tags, (std::map<int64_t, std::vector<int64_t>>{{2, {20001}}}));
    EXPECT_EQ(db->getMetaData(now.first)->author, "caf\x8e");
    EXPECT_TRUE(log.has("[no bank] bank name found."));
    EXPECT_TRUE(log.hasPart("Tag 'Categories:Bass:Sub' found twice in meta data of '/Local/Old.vxp'."));
    EXPECT_TRUE(log.has("Dropping tag 'Categories:Bass:Nope' 1 times."));
}

TEST(PresetDatabase, RowsAndTags) {
    velorin::test::LogCapture log;
    PresetLibrary lib;
    lib.add("Local/Lead.vxp");
    auto db = openScanned(lib);
    RecordingDelegate d;
    db->addDelegate(&d);
    // Whole path components: a folder beside the root is no part of it.
    lib.add("Local2/X.vxp");
    EXPECT_FALSE(db->addPresetFile(lib.folder + "/Local2/X.vxp", 0, false).second);
    EXPECT_TRUE(log.hasPart("lies outside every preset folder"));
    EXPECT_EQ(db->toDatabasePath(lib.folder + "/Local2"), "");
    EXPECT_EQ(db->toDatabasePath(lib.local + "/Bass"), "/Local/Bass");
    lib.add("Local/._Lead.vxp");
    EXPECT_EQ(db->addPresetFile(lib.local + "/._Lead.vxp", 0, false), (OX_Presets::FoundID{0, false}));
    lib.add("Local/Pads/Warm.vxp");
    const auto warm = db->addPresetFile(lib.local + "/Pads/Warm.vxp", 0, false);
    EXPECT_EQ(warm, (OX_Presets::FoundID{1, true}));
    EXPECT_EQ(d.listChanges, 1);
    EXPECT_EQ(db->findPresetID("warm", ".vxp", "/Local/Pads"), (OX_Presets::FoundID{1, true}));
    EXPECT_FALSE(db->findPresetID("warm", ".vxp", "/Local").second);
    // Sub-category tags: at most ten.
    for (int64_t t = 20001; t <= 20003; ++t) EXPECT_TRUE(db->addTag(1, t));
    for (int64_t t = 30001; t <= 30002; ++t) EXPECT_TRUE(db->addTag(1, t));
    EXPECT_TRUE(db->addTag(1, 20001));  // present already: no second row
    EXPECT_EQ(db->countCategoryTags(1), 5);
    EXPECT_TRUE(db->addTag(1, 40000));  // a top-level group: no limit
    EXPECT_TRUE(db->setFavourite(1, 1));
    EXPECT_TRUE(db->setFavourite(1, 2));
    EXPECT_EQ(db->getFavourite(1), (OX_Presets::FoundID{2, true}));
    // Reinsert keeps the mark and takes fresh tags from the file.
    const auto again = db->reinsertPreset(1, lib.local + "/Pads/Warm.vxp", true);
    EXPECT_EQ(again, (OX_Presets::FoundID{1, true}));
    EXPECT_EQ(db->getFavourite(1), (OX_Presets::FoundID{2, true}));
    EXPECT_EQ(db->countCategoryTags(1), 0);
    // Renaming a bank compares whole texts.
    {
        OX_Sqlite::Statement s(db->getSqlite(), "UPDATE main.presets SET bank=? WHERE presetID=?;");
        s.bind(1, "A2").bind(2, int64_t{0}).run();
    }
    db->updateBankName(kPresetMetaBank, "A", "B");
    EXPECT_EQ(db->getMetaData(0)->bank, "A2");
    db->deleteTags(std::nullopt);
    EXPECT_FALSE(db->getFavourite(1).second);
    db->removeDelegate(&d);
}

TEST(PresetDatabase, BatchUpdateReportsProgressAndRollsBack) {
    velorin::test::LogCapture log;
    PresetLibrary lib;
    lib.add("Local/A.vxp");
    auto db = openScanned(lib);
    lib.add("Local/New.vxp");
    std::vector<std::pair<int, int>> calls;
    db->updatePresetFiles({lib.local + "/unknown.vxp"}, {lib.local + "/New.vxp"},
                          [&](int total, int count) { calls.emplace_back(total, count); });
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{1, 0}}));
    EXPECT_TRUE(db->findPresetIDForFile(lib.local + "/New.vxp").second);
}

TEST(PresetDatabase, RemovingTheLastDelegateStopsASlowScanAtOnce) {
    velorin::test::LogCapture log;
    PresetLibrary lib;
    lib.add("Local/A.vxp");
    auto db = lib.make();
    RecordingDelegate d;
    db->addDelegate(&d);
    lib.open(*db, false, true);  // slow scan: would hold for a minute
    db->removeDelegate(&d);      // aborts and joins
    EXPECT_TRUE(log.has("waiting for preset scan to abort..."));
    EXPECT_FALSE(db->waitForScan());
    EXPECT_EQ(velorin::test::globalsValue(lib.dbPath, "scan"), 3);
}

TEST(FolderCacheTable, RoundTripAndClampedLevels) {
    OX_Sqlite::Database db(velorin::test::makeTempDir("dircache") + "/d.db");
    OX_Presets::FolderCache tree;
    tree.top.children = {{"/f/Local", "/Local", "", {{"/f/Local/Bass", "/Local/Bass", "", {}}}},
                         {"/f/User", "/User", "", {}}};
    OX_Presets::storeFolderCache(tree, db);
    OX_Presets::FolderCache back;
    ASSERT_TRUE(OX_Presets::restoreFolderCache(back, db));
    ASSERT_EQ(back.top.children.size(), 2u);
    EXPECT_EQ(back.top.children[0].children.at(0).dbPath, "/Local/Bass");
    EXPECT_EQ(OX_Presets::FolderCache::findFolder(back.top, "User")->fsPath, "/f/User");
    EXPECT_EQ(OX_Presets::FolderCache::findFolder(back.top, "user"), nullptr);
    EXPECT_TRUE(back.containsFileSystemPath("/f/Local/Bass/"));
    // A foreign table jumping from level 1 to 3 puts the record one level down.
    db.exec("DELETE FROM dirCache; INSERT INTO dirCache VALUES(0,'/','/'),(1,'/a','/A'),(3,'/a/b/c','/A/B/C'),"
            "(1,'/u','/U');");
    ASSERT_TRUE(OX_Presets::restoreFolderCache(back, db));
    ASSERT_EQ(back.top.children.size(), 2u);
    EXPECT_EQ(back.top.children[0].children.at(0).dbPath, "/A/B/C");
}

TEST(PresetDatabase, OldFavouritesFilesAreReadOnceWhenTheDatabaseIsNew) {
    velorin::test::LogCapture log;
    PresetLibrary lib;
    for (const char* f : {"Local/Pad.vxp", "Local/Bass/Deep.fxp", "User/Bass/Only.vxp", "Local/Loose.vxp"}) lib.add(f);
    // Folder entries end in '/'; bytes outside printable ASCII split entries.
    lib.add("Local/Junk.db.txt", "Loose.vxp\n/\nPad.vxp\n/Bass/\nDeep.fxp\xE9Only.vxp");
    lib.add("Local/Favourites.db.txt", "/\r\nPad.vxp");
    auto db = openScanned(lib);
    auto mark = [&](const char* file) { return db->getFavourite(db->findPresetIDForFile(lib.folder + file).first); };
    EXPECT_EQ(mark("/Local/Pad.vxp"), (OX_Presets::FoundID{1, true}));  // favourites read after junk
    EXPECT_EQ(mark("/Local/Bass/Deep.fxp"), (OX_Presets::FoundID{0, true}));
    EXPECT_EQ(mark("/User/Bass/Only.vxp"), (OX_Presets::FoundID{0, true}));  // the second candidate root
    EXPECT_FALSE(mark("/Local/Loose.vxp").second);  // before the first folder entry
}

// A real second process: it cannot take the lock while this one holds it,
// and its write reaches this process through the change counter.
TEST(PresetDatabase, ChildProcessFollowsAndItsWritesAreSeen) {
    velorin::test::LogCapture quiet;
    PresetLibrary lib;
    lib.add("Local/B.vxp");
    auto db = openScanned(lib);
    ASSERT_TRUE(db->holdsLock());
    const auto b = db->findPresetIDForFile(lib.local + "/B.vxp");
    ASSERT_TRUE(b.second);
    EXPECT_FALSE(db->syncChangeCounter());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only objects made here are used; _exit skips the parent's destructors.
        int code = 0;
        try {
            auto other = lib.make();
            if (lib.open(*other)) code |= 1;                    // took the lock: wrong
            if (other->getState() != Database::kOtherProcessScans) code |= 2;
            other->timerCallback();
            if (other->getState() != Database::kReady) code |= 4;
            if (!other->setFavourite(b.first, 5)) code |= 8;
        } catch (...) {
            code |= 16;
        }
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(db->syncChangeCounter());
    EXPECT_EQ(db->getFavourite(b.first), (OX_Presets::FoundID{5, true}));
}
