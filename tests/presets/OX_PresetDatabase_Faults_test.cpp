// The preset database when the process dies, two processes write at once,
// or the file is not what it should be: a first start killed at each of its
// writes, tables missing or of another shape, a write-ahead log of another
// database or of an older state, favourite marks set by two processes at
// once or killed halfway, a busy database and a read-only one.
//
// Children are forked while this process has no connection open (SQLite's
// state of an open connection must not be carried across a fork).
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/filesystem.hpp>

#include <map>
#include <set>

#include "KillPoints.h"
#include "OrvexFrame/files/LogCapture.h"
#include "PresetDatabaseTestKit.h"
#include "PresetListTestKit.h"
#include "SqliteFaults.h"
#include "presets/OX_SearchLists.h"
#include "presets/OX_Sqlite.h"

namespace fs = boost::filesystem;
namespace kp = velorin::test::killpoints;
namespace sf = velorin::test::sqlitefaults;
using OX_Presets::Database;
using velorin::test::PresetLibrary;

namespace {

// A library on a memory file system where there is one (fast flushes).
struct FastLibrary : PresetLibrary {
    FastLibrary() : PresetLibrary(kp::memoryTempDir("library")) {}
};

std::unique_ptr<Database> openAndScan(const PresetLibrary& lib) {
    auto db = lib.make();
    lib.open(*db);
    db->waitForScan();
    db->timerCallback();
    return db;
}

std::vector<std::string> presetRowNames(const std::string& dbPath) {
    OX_Sqlite::Database db(dbPath);
    OX_Sqlite::Statement s(db, "SELECT path || '/' || name FROM main.presets ORDER BY 1;");
    std::vector<std::string> out;
    while (s.step()) out.push_back(s.columnText(0));
    return out;
}

// Every preset's favourite and junk marks (tag IDs below 100), by name.
std::map<std::string, std::vector<int64_t>> favouriteMarks(const std::string& dbPath) {
    OX_Sqlite::Database db(dbPath);
    OX_Sqlite::Statement s(db, "SELECT p.name, m.tagID FROM main.presets p JOIN main.tagMap m USING(presetID) "
                               "WHERE m.tagID < 100 ORDER BY p.name, m.tagID;");
    std::map<std::string, std::vector<int64_t>> out;
    while (s.step()) out[s.columnText(0)].push_back(s.columnInt64(1));
    return out;
}

// The preset database's files; the tags database (built from the tag list,
// not the subject here) stays.
void wipeDatabaseFiles(const PresetLibrary& lib) {
    for (const char* suffix : {"", "-wal", "-shm", ".lock"}) fs::remove(lib.dbPath + suffix);
}

}  // namespace

// The first start of the preset database (new file, first scan) killed
// before each write SQLite makes to the database or its log: the next start
// finds either no database or a whole one, never a version row without its
// tables, and ends with every preset shown. (Kills between the same two
// commits leave the same file: the next start is tried once per outcome.)
TEST(PresetDatabaseFaults, AFirstStartKilledAtAnyWriteIsCompletedByTheNextStart) {
    velorin::test::LogCapture quiet;
    FastLibrary lib;
    lib.add("Local/A.vxp");
    lib.add("User/B.vxp");
    const auto firstStart = [&] {
        auto db = lib.make();
        lib.open(*db);
        db->waitForScan();
        db->timerCallback();
        return db->getState() == Database::kReady ? 0 : 1;
    };
    const auto watch = [&] { sf::countWrites(lib.dbPath); };
    // Every kill below finds the tags database a first start builds beside
    // it (it is not wiped), so the writes are counted with it in place.
    ASSERT_EQ(kp::runChild(0, firstStart, watch).code, 0);
    wipeDatabaseFiles(lib);
    const kp::Outcome whole = kp::runChild(0, firstStart, watch);
    ASSERT_EQ(whole.code, 0);
    ASSERT_GE(whole.steps, 10);
    std::set<std::string> outcomes;
    for (int at = 1; at <= whole.steps; ++at) {
        SCOPED_TRACE("killed before write " + std::to_string(at) + " of " + std::to_string(whole.steps));
        wipeDatabaseFiles(lib);
        ASSERT_TRUE(kp::runChild(at, firstStart, watch).killed);
        std::string outcome;
        {
            OX_Sqlite::Database raw(lib.dbPath);
            const bool globals = raw.objectExists("main.globals", "table");
            EXPECT_EQ(raw.objectExists("main.presets", "table"), globals) << "the version row without its tables";
            EXPECT_EQ(raw.objectExists("main.tagMap", "table"), globals);
            OX_Sqlite::Statement tables(raw, "SELECT group_concat(name) FROM (SELECT name FROM sqlite_master ORDER BY 1);");
            if (tables.step()) outcome = tables.columnText(0);
            if (globals) {
                OX_Sqlite::Statement state(raw, "SELECT scan, dbcc FROM main.globals;");
                if (state.step()) outcome += " " + std::to_string(state.columnInt64(0)) + " " + std::to_string(state.columnInt64(1));
            }
            if (raw.objectExists("main.presets", "table"))
                outcome += " " + std::to_string(OX_Sqlite::queryInt64(raw, "SELECT count(*) FROM main.presets;"));
        }
        if (!outcomes.insert(outcome).second) continue;
        auto db = openAndScan(lib);
        EXPECT_FALSE(db->damagedCopyPath()) << outcome;
        EXPECT_EQ(db->getState(), Database::kReady);
        EXPECT_EQ(presetRowNames(lib.dbPath), (std::vector<std::string>{"/Local/A", "/User/B"})) << outcome;
    }
    EXPECT_GE(outcomes.size(), 3u) << "nothing, the tables, the rows";
}

// Tables that are missing or of another shape, a globals table without its
// row, and write-ahead logs that do not belong to the file are damage: the
// file is moved aside and rebuilt, with what can be read of its marks and
// searches, and the report says how much that was.
TEST(PresetDatabaseFaults, DamagedShapesAndForeignLogsAreRepaired) {
    struct Case {
        const char* what;
        const char* reason;  // part of the logged damage
        bool marksKept;
        bool complete;  // every read of the damaged file reached its end
    };
    const Case cases[] = {
        {"presets missing", "the table presets is missing", false, false},
        {"tagMap missing", "the table tagMap is missing", false, true},
        {"presets without a column", "the table presets has no column bank", true, true},
        {"globals without its row", "the table globals holds no row", true, true},
        {"dirCache of another shape", "the table dirCache has no column level", true, true},
        {"savedSearches of another shape", "the table savedSearches has no column userInput", true, false},
        {"log of another database", "its write-ahead log belongs to another database", true, true},
        {"log older than the file", "its write-ahead log is older than the file", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        velorin::test::LogCapture log;
        FastLibrary lib;
        for (int i = 0; i < 10; ++i) lib.add("Local/P" + std::to_string(i) + ".vxp");
        const std::string what = c.what;
        std::string staleLog;
        {
            auto db = openAndScan(lib);
            ASSERT_TRUE(db->setFavourite(db->findPresetIDForFile(lib.local + "/P7.vxp").first, 2));
            if (what == "log older than the file") {
                // The log as it is now, put back after later writes went
                // into the file.
                staleLog = velorin::test::readFile(lib.dbPath + "-wal");
                ASSERT_FALSE(staleLog.empty());
            }
            ASSERT_TRUE(db->setFavourite(db->findPresetIDForFile(lib.local + "/P8.vxp").first, 0));
            db->getSavedSearches()->addItem("warm", {}, {}, std::string("Warm Things"));
        }
        std::optional<FastLibrary> other;
        std::unique_ptr<Database> otherDb;
        {
            OX_Sqlite::Database raw(lib.dbPath);
            if (what == "presets missing") raw.exec("DROP TABLE main.presets;");
            if (what == "tagMap missing") raw.exec("DROP TABLE main.tagMap;");
            if (what == "presets without a column")
                raw.exec("ALTER TABLE main.presets RENAME COLUMN bank TO shelf;");
            if (what == "globals without its row") raw.exec("DELETE FROM main.globals;");
            if (what == "dirCache of another shape") raw.exec("DROP TABLE main.dirCache; CREATE TABLE main.dirCache(x);");
            if (what == "savedSearches of another shape")
                raw.exec("ALTER TABLE main.savedSearches DROP COLUMN userInput;");
        }
        if (what == "log of another database") {
            // Another library's database with a write in its log, left open
            // while its log is copied beside this file.
            other.emplace();
            other->add("Local/Q.vxp");
            otherDb = openAndScan(*other);
            ASSERT_TRUE(otherDb->setFavourite(otherDb->findPresetIDForFile(other->local + "/Q.vxp").first, 5));
            const std::string foreign = velorin::test::readFile(other->dbPath + "-wal");
            ASSERT_FALSE(foreign.empty());
            velorin::test::writeFile(lib.dbPath + "-wal", foreign);
        }
        if (what == "log older than the file") velorin::test::writeFile(lib.dbPath + "-wal", staleLog);

        auto db = openAndScan(lib);
        ASSERT_TRUE(db->damagedCopyPath());
        EXPECT_TRUE(log.hasPart(c.reason)) << testing::PrintToString(log.lines());
        const auto report = db->repairReport();
        ASSERT_TRUE(report);
        EXPECT_EQ(report->complete, c.complete);
        EXPECT_EQ(report->searches, what == "savedSearches of another shape" ? 0 : 1);
        EXPECT_EQ(presetRowNames(lib.dbPath).size(), 10u) << "every preset back";
        const auto now = favouriteMarks(lib.dbPath);
        if (c.marksKept) {
            EXPECT_EQ(now, (std::map<std::string, std::vector<int64_t>>{{"P7", {2}}, {"P8", {0}}}));
            EXPECT_EQ(report->marks, 2);
        } else {
            EXPECT_TRUE(now.empty());
            EXPECT_EQ(report->marks, 0);
        }
        if (what == "log of another database") {
            EXPECT_TRUE(fs::exists(*db->damagedCopyPath() + ".foreign-wal")) << "kept apart, never applied";
            EXPECT_FALSE(fs::exists(*db->damagedCopyPath() + "-wal"));
        }
        db.reset();
        EXPECT_FALSE(openAndScan(lib)->damagedCopyPath()) << "repaired for good";
    }
}

// Two processes marking the same preset at once: the second one comes while
// the first is midway (its old mark taken off, the new one not yet given).
// It waits for the first to finish and then gives its own; the preset ends
// with the second one's mark alone, and neither mark is refused.
TEST(PresetDatabaseFaults, TwoProcessesMarkingAtOnceLeaveOneMark) {
    velorin::test::LogCapture quiet;
    FastLibrary lib;
    lib.add("Local/P.vxp");
    int64_t id = 0;
    {
        auto db = openAndScan(lib);
        id = db->findPresetIDForFile(lib.local + "/P.vxp").first;
        ASSERT_TRUE(db->setFavourite(id, 1));
    }
    struct Pipe {
        int fd[2];
        Pipe() { EXPECT_EQ(::pipe(fd), 0); }
        void send() const { EXPECT_EQ(::write(fd[1], "x", 1), 1); }
        bool receive(int timeoutMs = -1) const {
            pollfd p{fd[0], POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) != 1) return false;
            char c;
            return ::read(fd[0], &c, 1) == 1;
        }
    };
    static Pipe paused, resume, go, done;
    const auto marker = [&](int mark, bool first) {
        const pid_t child = ::fork();
        if (child != 0) return child;
        int code = 0;
        try {
            auto db = lib.make();
            lib.open(*db);
            db->timerCallback();
            if (first)
                db->setScanFaultHook([](const char* phase) {
                    if (std::string(phase) != "mark") return;
                    paused.send();
                    resume.receive();
                });
            else
                go.receive();
            if (!db->setFavourite(id, mark)) code = 1;
            if (!first) done.send();
        } catch (...) {
            code = 2;
        }
        ::_exit(code);
    };
    const pid_t second = marker(3, false);
    const pid_t first = marker(2, true);
    ASSERT_TRUE(paused.receive(10000));
    go.send();
    // The second marker cannot finish while the first holds its transaction;
    // were the two interleaved, it would be done at once.
    EXPECT_FALSE(done.receive(300)) << "the second mark went in midway through the first";
    resume.send();
    for (const pid_t child : {first, second}) {
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "a mark refused";
    }
    EXPECT_EQ(favouriteMarks(lib.dbPath), (std::map<std::string, std::vector<int64_t>>{{"P", {3}}}));
}

// Marking several presets, killed before each write to the database or its
// log: all of them have the old mark or all the new one, one mark each.
TEST(PresetDatabaseFaults, MarkingKilledAtAnyWriteKeepsOneMarkEach) {
    velorin::test::LogCapture quiet;
    FastLibrary lib;
    for (int i = 0; i < 3; ++i) lib.add("Local/P" + std::to_string(i) + ".vxp");
    std::vector<int64_t> ids;
    const auto markAll = [&](int mark) {
        auto db = openAndScan(lib);
        if (ids.empty())
            for (int i = 0; i < 3; ++i)
                ids.push_back(db->findPresetIDForFile(lib.local + "/P" + std::to_string(i) + ".vxp").first);
        EXPECT_TRUE(db->setFavourites(ids, mark));
    };
    markAll(1);
    std::unique_ptr<Database> child;
    const auto open = [&] {
        child = openAndScan(lib);
        sf::countWrites(lib.dbPath);
    };
    const auto mark = [&] { return child->setFavourites(ids, 3) ? 0 : 1; };
    const kp::Outcome whole = kp::runChild(0, mark, open);
    ASSERT_EQ(whole.code, 0);
    ASSERT_GE(whole.steps, 2);
    for (int at = 1; at <= whole.steps; ++at) {
        SCOPED_TRACE("killed before write " + std::to_string(at));
        markAll(1);
        EXPECT_TRUE(kp::runChild(at, mark, open).killed);
        const auto now = favouriteMarks(lib.dbPath);
        ASSERT_EQ(now.size(), 3u);
        const int64_t first = now.begin()->second.at(0);
        EXPECT_TRUE(first == 1 || first == 3);
        for (const auto& [name, tagIDs] : now) EXPECT_EQ(tagIDs, std::vector<int64_t>{first}) << name;
    }
}

// A mark that cannot be stored is told to the user, with the reason: here
// another connection keeps the database busy beyond every retry.
TEST(PresetDatabaseFaults, AMarkThatCannotBeStoredIsTold) {
    velorin::test::LogCapture quiet;
    velorin::test::MainList m({"Local/Bass/Bass.vxp", "Local/Bass/Sub.vxp"});
    m.select("/Local/Bass");
    const PresetListItem* bass = velorin::test::row(*m.list, "Bass");
    ASSERT_NE(bass, nullptr);
    const int64_t id = bass->getPresetID();
    sqlite3_busy_timeout(m.db->getSqlite().get(), 5);  // no long waits in a test
    {
        OX_Sqlite::Database other(m.lib.dbPath);
        other.exec("BEGIN IMMEDIATE;");
        m.list->setFavouriteMark({bass}, 4);
        other.exec("ROLLBACK;");
    }
    ASSERT_EQ(m.host.alerts.size(), 1u);
    EXPECT_EQ(m.host.alerts[0].title, "Marking presets failed!");
    EXPECT_EQ(m.host.alerts[0].message, "The favourite marks could not be stored: database is locked");
    EXPECT_EQ(bass->getFavouriteMark(), -1) << "the row shows what the database holds";
    EXPECT_FALSE(m.db->getFavourite(id).second);
    m.list->setFavouriteMark({bass}, 4);
    EXPECT_EQ(m.db->getFavourite(id), (OX_Presets::FoundID{4, true}));
    EXPECT_EQ(m.host.alerts.size(), 1u);
}

// A database file the process may only read: shown as it is, never scanned,
// and a mark that cannot be stored says so once.
TEST(PresetDatabaseFaults, AReadOnlyDatabaseSaysSoOnce) {
    velorin::test::LogCapture log;
    sf::Restore restore;
    std::optional<velorin::test::MainList> m;
    m.emplace(std::vector<const char*>{"Local/Bass/Bass.vxp"});
    const std::string dbPath = m->lib.dbPath;
    m->list.reset();
    m->db.reset();
    sf::readOnly(dbPath);
    auto db = m->lib.make();
    ASSERT_TRUE(db->isReadOnly());
    EXPECT_FALSE(m->lib.open(*db)) << "no lock, no scan";
    EXPECT_EQ(db->getState(), Database::kReady);
    EXPECT_TRUE(log.hasPart("is read-only"));
    const auto bass = db->findPresetIDForFile(m->lib.local + "/Bass/Bass.vxp");
    ASSERT_TRUE(bass.second) << "the rows are there to browse";
    EXPECT_FALSE(db->setFavourite(bass.first, 1));
    EXPECT_TRUE(db->takeReadOnlyNotice());
    EXPECT_FALSE(db->takeReadOnlyNotice()) << "told once";
    // A read-only file that is not a sound one of today's version cannot be
    // used at all.
    sf::restore();
    wipeDatabaseFiles(m->lib);
    OX_Sqlite::Database(dbPath).exec("CREATE TABLE x(y);");
    sf::readOnly(dbPath);
    EXPECT_THROW(m->lib.make(), OX_Sqlite::exceptions::readonly);
}

// Two processes starting on a new user folder at the same moment (hosts
// that run each plug-in in a process of its own, two hosts opened together):
// whichever makes the tables, the other finds them made and follows its
// scan. Both end with the database open and every preset listed, at every
// offset between their starts; neither says the database is inaccessible.
TEST(PresetDatabaseFaults, TwoProcessesStartingTogetherBothGetThePresetList) {
    velorin::test::LogCapture quiet;
    constexpr int kRounds = 40;
    int failures = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        FastLibrary lib;
        lib.add("Local/A.vxp");
        lib.add("Local/B.vxp");
        lib.add("User/C.vxp");
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        // The second child starts 0 to 3.5 ms after the first: both before,
        // during and after the other's first transaction.
        const auto start = [&](int delayMicroseconds) {
            const pid_t child = ::fork();
            if (child != 0) return child;
            ::close(go[1]);
            char c;
            if (::read(go[0], &c, 1) != 1) ::_exit(90);
            if (delayMicroseconds > 0) ::usleep(static_cast<useconds_t>(delayMicroseconds));
            int code = 0;
            try {
                auto db = lib.make();
                // Every tick reads the scan flag (not once a second).
                db->setPollClock([t = 0.0]() mutable { return t += 2.0; });
                lib.open(*db);
                code = 1;
                for (int tick = 0; tick < 4000; ++tick) {
                    db->waitForScan();
                    db->timerCallback();
                    if (db->getState() == Database::kReady &&
                        OX_Sqlite::queryInt64(db->getSqlite(), "SELECT count(*) FROM main.presets;") == 3) {
                        code = 0;
                        break;
                    }
                    ::usleep(5000);
                }
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s\n", e.what());
                code = 2;
            }
            ::_exit(code);
        };
        const pid_t first = start(0);
        const pid_t second = start((round % 8) * 500);
        ::close(go[0]);
        ASSERT_EQ(::write(go[1], "xx", 2), 2);
        ::close(go[1]);
        for (const pid_t child : {first, second}) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            const bool ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            EXPECT_TRUE(ok) << "exit " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
            if (!ok) ++failures;
        }
    }
    EXPECT_EQ(failures, 0) << "of " << 2 * kRounds << " starts";
}

// A repair killed before any of its steps (the note of the copy, the move
// aside, each write to the new file and its log, the first scan after it):
// the next start carries the favourite marks and the saved search over from
// the moved-aside copy, whichever step the kill came at, tells where the
// copy is when the repair was not through, and leaves no note behind.
TEST(PresetDatabaseFaults, ARepairKilledAtAnyStepIsFinishedByTheNextStart) {
    velorin::test::LogCapture quiet;
    FastLibrary lib;
    for (int i = 0; i < 4; ++i) lib.add("Local/P" + std::to_string(i) + ".vxp");
    {
        auto db = openAndScan(lib);
        ASSERT_TRUE(db->setFavourite(db->findPresetIDForFile(lib.local + "/P1.vxp").first, 2));
        ASSERT_TRUE(db->setFavourite(db->findPresetIDForFile(lib.local + "/P3.vxp").first, 0));
        db->getSavedSearches()->addItem("warm", {}, {}, std::string("Warm Things"));
    }
    // A column renamed: the pages are sound, the shape is not (a repair
    // that can read every mark).
    OX_Sqlite::Database(lib.dbPath).exec("ALTER TABLE main.presets RENAME COLUMN bank TO shelf;");
    ASSERT_FALSE(fs::exists(lib.dbPath + "-wal") && fs::file_size(lib.dbPath + "-wal") > 0);
    const std::string damaged = velorin::test::readFile(lib.dbPath);
    const std::string note = lib.dbPath + ".repairing";
    const auto reset = [&] {
        for (fs::directory_iterator it(lib.folder), end; it != end; ++it)
            if (it->path().filename().string().rfind("Velorin_Presets.presetsdb", 0) == 0) fs::remove(it->path());
        velorin::test::writeFile(lib.dbPath, damaged);
    };
    const auto start = [&] {
        auto db = lib.make();
        lib.open(*db);
        db->waitForScan();
        db->timerCallback();
        return db->getState() == Database::kReady ? 0 : 1;
    };
    const auto watch = [&] { sf::countWrites(lib.dbPath); };
    const auto savedNames = [](const Database& db) {
        std::vector<std::string> names;
        for (const auto& item : db.getSavedSearches()->items()) names.push_back(item->name);
        return names;
    };
    const std::map<std::string, std::vector<int64_t>> marks{{"P1", {2}}, {"P3", {0}}};
    // The repair is the opening of the file (before the first scan).
    reset();
    const kp::Outcome repair = kp::runChild(0, [&] { return lib.make() ? 0 : 1; }, watch);
    ASSERT_EQ(repair.code, 0);
    ASSERT_GE(repair.steps, 8);
    reset();
    const kp::Outcome whole = kp::runChild(0, start, watch);
    ASSERT_EQ(whole.code, 0);
    EXPECT_EQ(favouriteMarks(lib.dbPath), marks) << "the repair run through";
    // Every step of the repair and the first steps of the scan after it;
    // the rest of the scan at every fifth step (the first start's test
    // kills the scan at each of its writes).
    for (int at = 1; at <= whole.steps; at += at <= repair.steps + 8 ? 1 : 5) {
        SCOPED_TRACE("killed before step " + std::to_string(at) + " of " + std::to_string(whole.steps));
        reset();
        ASSERT_TRUE(kp::runChild(at, start, watch).killed);
        // Not through: the file is still the damaged one, or a copy is noted.
        const bool unfinished = fs::exists(note) || velorin::test::readFile(lib.dbPath) == damaged;
        auto db = openAndScan(lib);
        EXPECT_EQ(favouriteMarks(lib.dbPath), marks);
        EXPECT_EQ(savedNames(*db), std::vector<std::string>{"Warm Things"});
        EXPECT_EQ(presetRowNames(lib.dbPath).size(), 4u);
        EXPECT_FALSE(fs::exists(note));
        if (unfinished) {
            const auto report = db->repairReport();
            ASSERT_TRUE(report);
            EXPECT_EQ(report->marks, 2);
            EXPECT_EQ(report->searches, 1);
            EXPECT_TRUE(fs::exists(report->damagedCopy));
        }
    }
}
