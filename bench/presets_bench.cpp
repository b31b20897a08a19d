// The preset database: a full scan of 10,000 generated presets in 20
// folders (each with a meta block of author, bank and two category tags),
// warm file cache: walk, parse, one write transaction, reported as presets
// per second; a three-term search with one tag over 20,000 rows; the main
// list's rebuild of tree and rows when a scan of 20,000 presets is ready;
// a batch of 1,000 new preset files applied by the database; and opening a
// database of 20,000 rows, with the check of its pages.
#include <benchmark/benchmark.h>

#include <boost/filesystem.hpp>

#include <fstream>
#include <string>

#include "OrvexFrame/files/OX_FilesystemObserver.h"
#include "OrvexFrame/std/OX_STD.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetDatabase.h"
#include "presets/OX_PresetListHost.h"
#include "presets/OX_PresetSearch.h"
#include "presets/OX_Sqlite.h"

namespace {

namespace fs = boost::filesystem;

// Spread over 20 folders this is 500 presets in each; the benchmark that doubles it gets 1,000 in
// each.
constexpr int kPresets = 10000;

// The folder must exist already, since a stream that fails to open reports nothing here. The
// temporary stream closes at the end of the statement, so the file is complete on return. Preset
// 15, for example, gets 'Bank 2' (15 % 13) and 'Author 1' (15 % 7).
void writePreset(const fs::path& path, int i) {
    std::ofstream(path) << "/*@Meta\n\nBank:\n'Bank " << i % 13 << "'\n\nAuthor:\n'Author " << i % 7
                        << "'\n\nCategories:\n'Bass:Sub, Pads:Warm'\n\nFeatures:\n'Mono'\n\n*/\n#OX=Velorin\n#Vers=1\n"
                        << "#cm=main\n";
}

struct Library {
    // The random part of the name keeps runs at the same time out of each other's folders.
    fs::path root = fs::temp_directory_path() / fs::unique_path("velorin-presets-bench-%%%%%%");
    // With 0 presets only the two root folders and the two definition files are made; the
    // benchmarks that insert their own rows or write their own files start from that.
    explicit Library(int presets) {
        fs::create_directories(root / "Local");
        fs::create_directories(root / "User");
        std::ofstream(root / "Bench_Presets.tags")
            << "Favourites: 98\n\nCategories:\n'Bass:Sub, Synth, Pads:Warm, Cold'\n\nFeatures:\n'Mono, Poly'\n";
        std::ofstream(root / "Bench_Presets.nksmap") << "Synth\nNKSVersion=1.5\n";
        for (int i = 0; i < presets; ++i) {
            const fs::path folder = root / "Local" / ("Folder" + std::to_string(i % 20));
            // The first 20 presets meet each folder number once, so every folder is there before
            // its first file: preset 23 goes into Folder3, which preset 3 made.
            if (i < 20) fs::create_directories(folder);
            writePreset(folder / ("Preset " + std::to_string(i) + ".vxp"), i);
        }
    }
    ~Library() {
        // The overload with an error code does not throw when a file cannot be removed, as a
        // destructor must not.
        boost::system::error_code ec;
        fs::remove_all(root, ec);
    }
};

void BM_FullScan(benchmark::State& state) {
    OX_STD::logMuted = 1;
    Library lib(kPresets);
    // The database file lies inside the library's folder. Declared after lib, the database is
    // destroyed first, so its file is closed before the folder is removed.
    OX_Presets::Database db((lib.root / "Bench_Presets.presetsdb").string());
    db.addPresetRoot("/Local", (lib.root / "Local").string());
    db.addPresetRoot("/User", (lib.root / "User").string());
    db.initialize((lib.root / "Bench_Presets.tags").string(), (lib.root / "Bench_Presets.nksmap").string(), false,
                  false, false);
    db.waitForScan();  // the first scan warms the file cache
    db.timerCallback();
    // Each iteration goes through the whole cycle of starting the scan, waiting for its end and
    // running the timer callback, so the callback's work is part of the time.
    for (auto _ : state) {
        if (!db.startScan(false, false, false)) state.SkipWithError("scan did not start");
        db.waitForScan();
        db.timerCallback();
    }
    // The counter is the total number of presets scanned divided by the elapsed time: 3 iterations
    // make 30,000 presets. UseRealTime below makes that wall-clock time, which includes what this
    // thread spends waiting in waitForScan and not just its own CPU time.
    state.counters["presets/s"] =
        benchmark::Counter(static_cast<double>(kPresets) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FullScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A three-term search with one tag over 20,000 rows: the listing and the
// counting statement, as a search folder runs them.
void BM_Search(benchmark::State& state) {
    OX_STD::logMuted = 1;
    // No preset files are written: the scan finds none, and the rows are inserted straight into
    // the tables below.
    Library lib(0);
    OX_Presets::Database db((lib.root / "Bench_Presets.presetsdb").string());
    db.addPresetRoot("/Local", (lib.root / "Local").string());
    db.initialize((lib.root / "Bench_Presets.tags").string(), (lib.root / "Bench_Presets.nksmap").string(), false,
                  false, false);
    db.waitForScan();
    db.timerCallback();
    {
        const OX_Sqlite::Database& sql = db.getSqlite();
        // One transaction holds all 40,000 inserts. Without it SQLite would commit each insert on
        // its own, and the set-up would take far longer.
        OX_Sqlite::Transaction transaction(sql);
        // The bind numbers count the question marks and not the columns, because the literals take
        // a column but no number. The path is therefore bind 3 although it is the fourth column.
        OX_Sqlite::Statement row(sql, "INSERT INTO main.presets VALUES(?, ?, 1, ?, 0, ?, ?, '', ?);");
        OX_Sqlite::Statement tag(sql, "INSERT INTO main.tagMap VALUES(?, ?);");
        static const char* const kWords[] = {"warm", "bass", "lead", "pad", "dark", "bright", "soft", "deep"};
        for (int64_t i = 0; i < 20000; ++i) {
            // The two words of the name and the one of the author are the base-8 digits of i, so
            // all combinations occur. Row 264, for example, is "warm bass 264" by "Author dark"
            // with tag 20000, and carries all three words of the search below.
            const std::string name = std::string(kWords[i % 8]) + " " + kWords[(i / 8) % 8] + " " + std::to_string(i);
            row.bind(1, i).bind(2, name).bind(3, "/Local/Folder" + std::to_string(i % 20));
            row.bind(4, std::string("Author ") + kWords[(i / 64) % 8]).bind(5, kWords[(i / 3) % 8]);
            row.bind(6, "Bank " + std::to_string(i % 13)).run();
            // SQLite takes new values for a statement that has run only after a reset, so both
            // statements are reset in every round.
            row.reset();
            tag.bind(1, i).bind(2, int64_t{20000 + i % 3}).run();
            tag.reset();
        }
        transaction.commit();
    }
    OX_Presets::SearchItem item;
    // The tag term is resolved against the tags description, so this has to come after initialize,
    // which is given the .tags file.
    OX_Presets::SearchItem::assign(item, "warm name:bass author:dark #Bass:Sub", {}, {}, db.getTagsDescription());
    // Both statements are built once from the same criteria, outside the loop, so the time covers
    // running them and collecting the results but not parsing the search text or composing the
    // SQL.
    const auto select = OX_Presets::SearchQuery::selectResults(item.criteria, db.getTagsDescription(), 0, false,
                                                               std::string("/"), false);
    const auto count = OX_Presets::SearchQuery::countResults(item.criteria, db.getTagsDescription(), 0, false,
                                                             std::string("/"), false);
    for (auto _ : state) {
        benchmark::DoNotOptimize(db.queryPresets(select).size());
        benchmark::DoNotOptimize(db.countPresets(count));
    }
}
// Five repetitions are run, and only their aggregates, such as mean, median and deviation, are
// printed.
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// Opening a database of 20,000 rows with tags: the connection, its settings
// and the check of its pages that every opening makes.
void BM_OpenAndCheck(benchmark::State& state) {
    OX_STD::logMuted = 1;
    Library lib(0);
    const std::string path = (lib.root / "Bench_Presets.presetsdb").string();
    {
        // The inner block ends the life of this database before the timing starts, so the loop
        // opens a file that no other connection holds.
        OX_Presets::Database db(path);
        db.addPresetRoot("/Local", (lib.root / "Local").string());
        db.initialize((lib.root / "Bench_Presets.tags").string(), (lib.root / "Bench_Presets.nksmap").string(), false,
                      false, false);
        db.waitForScan();
        const OX_Sqlite::Database& sql = db.getSqlite();
        OX_Sqlite::Transaction transaction(sql);
        // Author and description are the same text in every row here, so only four values are
        // bound: id, name, path and bank.
        OX_Sqlite::Statement row(sql, "INSERT INTO main.presets VALUES(?, ?, 1, ?, 0, 'Author', 'a description', '', "
                                      "?);");
        OX_Sqlite::Statement tag(sql, "INSERT INTO main.tagMap VALUES(?, ?);");
        for (int64_t i = 0; i < 20000; ++i) {
            row.bind(1, i).bind(2, "Preset " + std::to_string(i)).bind(3, "/Local/Folder" + std::to_string(i % 20));
            row.bind(4, "Bank " + std::to_string(i % 13)).run();
            row.reset();
            // Every preset gets two tags from ranges that do not overlap, 20000 to 20002 and 20010
            // to 20014, so no pair of preset and tag occurs twice. Row 7 gets 20001 and 20012. The
            // table ends up with 40,000 pairs.
            for (int64_t t : {int64_t{20000 + i % 3}, int64_t{20010 + i % 5}}) {
                tag.bind(1, i).bind(2, t).run();
                tag.reset();
            }
        }
        transaction.commit();
    }
    for (auto _ : state) {
        // Only the constructor runs, without roots, initialize or a scan. The object is destroyed
        // at the end of each iteration, so closing the connection is timed too.
        OX_Presets::Database db(path);
        // A path here means the file was judged damaged, and the time would no longer be that of
        // opening an intact database.
        if (db.damagedCopyPath()) state.SkipWithError("the file was taken for damaged");
    }
    state.counters["bytes"] = static_cast<double>(fs::file_size(path));
}
BENCHMARK(BM_OpenAndCheck)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// An editor that answers nothing: the list's work alone is measured.
class QuietHost : public OX_PresetListHost {
public:
    std::string translate(const std::string& text) override { return text; }
    std::string showMessageBoxWithButtons(const std::string&, const std::string&, const std::vector<std::string>&,
                                          int) override {
        // An empty answer names none of the buttons offered.
        return {};
    }
    OX_ProductInfo getProcessDescription() override { return makeProductInfo("Bench", "z-ka", "Bench", "Bench"); }
    std::optional<std::string> getPath(int) override { return std::nullopt; }
    OX_PreferencesView* getPreferenceStore() override { return nullptr; }
    void sendToControls(int32_t, int32_t, const void*) override {}
    // Tasks are dropped and not run, so work the list hands over here is not in the measured time.
    void enqueueTask(std::function<void()>, const void*, int32_t) override {}
    void setDatabaseReady(bool) override {}
    // Timer clients are not kept, so nothing registered through this host gets a timer call.
    void addTimerClient(OX_Presets::TimerClient*) override {}
    void removeTimerClient(OX_Presets::TimerClient*) override {}
    std::optional<double> getCoreParameterValue(const char*) override { return std::nullopt; }
    std::optional<std::string> getCoreStringParameter(const char*) override { return std::nullopt; }
    void setCoreStringParameter(const char*, const std::string&) override {}
    void setInstanceParameter(bool) override {}
    OX_Graphic* findGraphic(const std::string&) override { return nullptr; }
    void setStateInfo(const uint8_t*, size_t, const std::string&) override {}
    void addStateUndoRecord(const char*) override {}
    void sendInterComMessage(const char*, const char*, const std::string&) override {}
    bool refreshModuleControls(const std::string&) override { return true; }
    void setParameterArray(int32_t, const float*, int32_t) override {}
    void setStringParameterById(int32_t, const std::string&) override {}
    int32_t getPlugInID() override { return 0; }
    void presetChangedByHost() override {}
    std::vector<uint8_t> getStateInfo(const std::string&) override { return {}; }
    int32_t getSaveFormat() override { return 1; }
    // The same extension as the files the library writes.
    std::string getPresetFileExtension() override { return "vxp"; }
    std::vector<uint8_t> getNativePresetData(const std::string&) override { return {}; }
    bool isInstrument() override { return true; }
};

// Returns a database whose first scan has finished and whose timer callback has run, so callers
// start from a settled state. The file lies in the library's folder, so lib must outlive the
// result; callers declare lib first.
std::unique_ptr<OX_Presets::Database> openLibrary(const Library& lib) {
    auto db = std::make_unique<OX_Presets::Database>((lib.root / "Bench_Presets.presetsdb").string());
    db->addPresetRoot("/Local", (lib.root / "Local").string());
    db->addPresetRoot("/User", (lib.root / "User").string());
    db->initialize((lib.root / "Bench_Presets.tags").string(), (lib.root / "Bench_Presets.nksmap").string(), false,
                   false, false);
    db->waitForScan();
    db->timerCallback();
    return db;
}

// The ready report after a scan of 20,000 presets: the main list rebuilds
// its folder tree from the folder cache and lists the selected folder's
// 1,000 rows again.
void BM_ReadyRebuildsTreeAndRows(benchmark::State& state) {
    OX_STD::logMuted = 1;
    // 20,000 presets over 20 folders put 1,000 into each; the row check below relies on it.
    Library lib(2 * kPresets);
    std::shared_ptr<OX_Presets::Database> db = openLibrary(lib);
    // The list works with a pointer to the host, so the host is declared first and destroyed after
    // it.
    QuietHost host;
    ModulePresetList list(&host, "Bench", "Presets", "main", 0);
    PresetRootFolder* root = list.createRootFolder();
    // The folder names repeat the roots openLibrary registered, "/Local" and "/User", so the tree
    // and the database speak of the same paths.
    root->addChild(std::make_unique<PresetDBFolder>("Local", lib.root / "Local"));
    root->addChild(std::make_unique<PresetDBFolder>("User", lib.root / "User"));
    list.setDatabase(db);
    // Folder3 holds presets 3, 23, 43 and so on up to 19983. The selection is made before the loop
    // so that each ready report has rows to list again.
    list.setSelectedFolder(list.findFolderByDBPath("/Local/Folder3"), false);
    if (list.getItems().size() != 1000) state.SkipWithError("the folder's rows are missing");
    for (auto _ : state) {
        // No scan runs here. The list is only told of a start and an end, in the order a real scan
        // would report them, so the time is that of its own reaction.
        list.handleDatabaseState(db.get(), OX_Presets::Database::kScanStarted, false);
        list.handleDatabaseState(db.get(), OX_Presets::Database::kReady, false);
    }
}
BENCHMARK(BM_ReadyRebuildsTreeAndRows)->Unit(benchmark::kMillisecond)->Iterations(10);

// One batch of 1,000 creation events for new presets in one folder.
void BM_BatchOfNewFiles(benchmark::State& state) {
    OX_STD::logMuted = 1;
    Library lib(0);
    const fs::path folder = lib.root / "Local" / "New";
    fs::create_directories(folder);
    // The files are written once, before the database opens, and stay on disk for all iterations.
    for (int i = 0; i < 1000; ++i) writePreset(folder / ("New " + std::to_string(i) + ".vxp"), i);
    auto db = openLibrary(lib);
    // The opening scan ran with these files in place. Taking the folder out of the database lets
    // the first iteration start without them, like the later ones.
    db->deletePresetsInFolder("/Local/New");
    OX_FilesystemObserver::Listener& events = db->fileEventListener();
    for (auto _ : state) {
        // The events are bracketed as one batch, so the time includes whatever the database does
        // at its end.
        events.eventBatchBegin();
        for (int i = 0; i < 1000; ++i) events.pathCreated(folder / ("New " + std::to_string(i) + ".vxp"), false);
        events.eventBatchEnd(false);
        // Clearing the folder again is kept out of the time. Without it the second iteration would
        // report presets the database already has, which is different work from adding new ones.
        state.PauseTiming();
        db->deletePresetsInFolder("/Local/New");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BatchOfNewFiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
