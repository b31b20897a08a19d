// The preset scan: walks the preset roots on its own thread and connection,
// collects one entry per preset file, parses their meta blocks and replaces
// the rows in one transaction; the single-file insert shares its rules.
//
// Failure: any exception of the scan body takes the abort path (scan flag
// 3, scanning cleared, state 6); the rows stay as they were, because the
// write phase is one transaction that is rolled back as a whole.
#include <boost/filesystem.hpp>

#include <algorithm>

#include "presets/OX_ForeignPresets.h"
#include "presets/OX_PresetDatabaseImpl.h"
#include "presets/OX_PresetFileType.h"
#include "presets/OX_PresetFileRead.h"
#include "presets/OX_PresetParseDelegate.h"
#include "presets/OX_PresetsLog.h"

namespace OX_Presets {

namespace fs = boost::filesystem;

namespace {

// Only the meta block at the head of a file is read (the patch header
// follows it), unless the block is larger.
constexpr size_t kMetaHeadCap = 1u << 20;
constexpr int32_t kAuPresetFormat = 3;

// The steady clock is used because it never jumps when the system time is changed, so no timing
// can come out negative.
double scanSecondsSince(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

// The column order is fixed by bindEntry, which fills the nine placeholders by number. A column
// added here needs its bind there; insertPresets and insertPresetRow both use this text.
const char* kInsertPreset =
    "INSERT INTO main.presets (presetID, name, format, path, last, author, desc, use, bank) VALUES(?, ?, ?, ?, ?,  "
    "?, ?, ?, ?);";

// The ID and name are passed separately because the entry holds neither: callers take the name
// from the file's stem. This only binds, so a caller that reuses the statement has to step it,
// reset it and clear the bindings itself.
void bindEntry(OX_Sqlite::Statement& s, int64_t presetID, const std::string& name,
               const Database::Impl::PresetEntry& e) {
    s.bind(1, presetID).bind(2, name).bind(3, int64_t{e.format}).bind(4, e.dbPath).bind(5, e.last);
    s.bind(6, e.author).bind(7, e.desc).bind(8, e.use).bind(9, e.bank);
}

// Expects minimum and maximum to be seeded with a first sample; the else relies on minimum not
// being above maximum. With minimum 0.2 and maximum 0.5, a value of 0.7 moves only the maximum,
// and 0.3 moves neither; the total grows in both cases.
void updateMinMax(double value, double& minimum, double& maximum, double& total) {
    if (value < minimum) minimum = value;
    else if (value > maximum) maximum = value;
    total += value;
}

// The bytes of a preset file that the scan judges and parses: those of an
// Audio Unit preset whole (its patch is encoded in a property list), of the
// other kinds the head, where the meta block and the patch header are. A
// meta block larger than the head pushes the header beyond it: such a file
// is read whole, up to the size the preset loader accepts. False, logged,
// for a file that holds no patch header (or none within that size); throws
// when the file cannot be read.
bool readPatchForScan(const std::string& path, int32_t format, std::string& bytes) {
    const size_t bound = OX_ForeignPresets::kMaxPresetFileBytes;
    const std::string extension = presetFormatExtension(format);
    if (format == kAuPresetFormat) {
        if (!OX_PresetFiles::readWhole(path, bound, bytes)) throw std::runtime_error("the file cannot be read");
    } else {
        if (!OX_PresetFiles::readHead(path, kMetaHeadCap, bytes)) throw std::runtime_error("the file cannot be read");
        // A head shorter than the cap is already the whole file, so reading more could not reveal
        // a header. Only a full head of 1,048,576 bytes without a header leads to a second read: a
        // 3 MB file with a 1.5 MB meta block ends up here.
        if (bytes.size() == kMetaHeadCap && !OX_Parser::presetFileHoldsPatch(extension, bytes)) {
            boost::system::error_code ec;
            const uintmax_t size = fs::file_size(path, ec);
            // The size is tested before the second read so that an oversized file is logged and
            // skipped instead of raising an exception. If the size cannot be determined, the
            // decision is left to readWhole. The shift by 20 turns bytes into whole MB for the
            // message.
            if (!ec && size > bound) {
                OX_PresetsLog::format("skipping preset file '{}': its patch header is not within its first {} MB.",
                                      path, bound >> 20);
                return false;
            }
            if (!OX_PresetFiles::readWhole(path, bound, bytes)) throw std::runtime_error("the file cannot be read");
        }
    }
    // Judges whichever bytes were read last, so Audio Unit files and files read a second time pass
    // the same test as a plain head.
    if (OX_Parser::presetFileHoldsPatch(extension, bytes)) return true;
    OX_PresetsLog::format("skipping preset file '{}': it holds no patch header.", path);
    return false;
}

}  // namespace

// Called at the phase boundaries "start", "walk", "parse" and "write" with the phase name. A hook
// that throws a std::exception sends the scan down its abort path at that point; at "write" the
// row transaction is still open, so it is rolled back.
void Database::Impl::faultPoint(const char* phase) const {
    if (faultHook) faultHook(phase);
}

// Returns true only when scanBody ran to its end, in which case scanBody has already set the final
// state. An exception and a false return, as after an abort request, both fall through to the
// cleanup below the try block.
bool Database::Impl::scanThreadMain(int32_t importFlag, bool verbose, bool hold, int32_t mode) {
    // Held for the whole scan, cleanup included, so a second call waits until the first has left
    // its state and flags settled.
    std::lock_guard<std::mutex> guard(scanMutex);
    std::unique_ptr<OX_Sqlite::Database> own;
    try {
        // Declared outside the try block so that the abort path can still use the connection. When
        // there is no worker connection, because none was returned or opening it threw, the shared
        // one takes its place.
        own = openWorkerConnection();
        if (scanBody(own ? *own : *connection, importFlag, verbose, hold, mode)) return true;
    } catch (const std::exception& e) {
        OX_PresetsLog::printf("ERROR: the preset scan failed: %s", e.what());
        OX_PresetsLog::printf("       preset browser content might not be correct.");
    }
    // The abort path: the next opening scans again.
    scanYetToWalk.store(false);
    // Has its own try block because the database may be the very thing that failed: an error here
    // must not keep the state and scanRunning from being reset below.
    try {
        (own ? *own : *connection).exec("UPDATE main.globals SET scan=3;");
    } catch (const std::exception& e) {
        OX_PresetsLog::sqliteError(e);
    }
    setState(kReady);
    scanRunning.store(false);
    return false;
}

// Runs the phases in a fixed order: walk, store the folder cache, parse, optional hold, write, old
// favourites, final flags. Abort requests are honoured up to the end of the hold; once the write
// starts, the scan is carried through. False means it stopped early, and scanThreadMain then does
// the cleanup.
bool Database::Impl::scanBody(const OX_Sqlite::Database& db, int32_t importFlag, bool verbose, bool hold,
                              int32_t mode) {
    faultPoint("start");
    if (verbose) {
        logLibraryStats(db);
        OX_PresetsLog::printf("scanning presets:");
    }
    statistics = ScanStatistics();
    scanProgress.store(0.0f);
    const auto t0 = std::chrono::steady_clock::now();
    // The previous tree is withdrawn first and the new one is built privately. It is published
    // only after all roots are walked, so an abort during the walk leaves no half-filled tree
    // visible.
    publishScannedTree(nullptr);
    auto tree = std::make_shared<FolderCache>();
    std::vector<PresetEntry> entries;
    // A starting capacity that saves reallocations, not a limit.
    entries.reserve(30000);

    // From here on a change may come after the walk passed its folder.
    scanYetToWalk.store(false);
    for (const auto& root : roots) {
        const fs::path absolute = fs::absolute(root.second);
        boost::system::error_code ec;
        // A root that is missing or not a folder is passed over without failing the scan. The
        // absolute path and the root's name start out as a pair: the first is used to open files,
        // the second begins the path kept in the database.
        if (fs::is_directory(absolute, ec))
            scanDirectory(tree->top, verbose, absolute.string(), root.first, absolute.string(), root.first, true,
                          tree->top, &entries);
        OX_PresetsLog::printf("%.2f:scan directory '%s' in %.4f sec.", scanSeconds(),
                              fs::path(root.first).filename().string().c_str(), scanSecondsSince(t0));
        if (abortRequested.load()) return false;
    }
    faultPoint("walk");
    publishScannedTree(tree);
    {
        const auto t = std::chrono::steady_clock::now();
        // Written before insertPresets opens its transaction, so a later abort does not take the
        // folder cache back along with the rows.
        storeFolderCache(*tree, db);
        if (verbose) logTiming("update directory cache", scanSecondsSince(t));
    }
    // A state that already reports missing rows is kept during parsing, since parsing does not add
    // any.
    if (state.load() != kRowsMissing) setState(kScanParsing);
    // Mode 1 only adds: files that already have a row get format 0, the mark that makes both
    // parsePresetForScan and insertPresets pass over an entry. Their existing rows and tags stay
    // untouched.
    if (mode == 1)
        for (PresetEntry& e : entries)
            if (findPresetIDForFile(db, e.filePath).second) e.format = 0;

    parsePresetForScan(db, entries, verbose);
    faultPoint("parse");
    if (abortRequested.load()) return false;

    if (hold) {
        // A slow scan lasts at least a minute; an abort wakes it at once.
        const auto passed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - t0);
        // The cast drops fractions, so the wait errs on the long side: after 12.9 seconds passed
        // is 12, the wait is 48, and the scan lasts 60.9 seconds. The predicate makes spurious
        // wake-ups harmless and also catches an abort requested before the wait began.
        if (passed < std::chrono::seconds(60)) {
            std::unique_lock<std::mutex> wait(holdMutex);
            holdWake.wait_for(wait, std::chrono::seconds(60) - passed, [this] { return abortRequested.load(); });
        }
        if (abortRequested.load()) return false;
    }

    setState(kRowsMissing);
    insertPresets(db, entries, verbose, mode);
    entries.clear();
    entries.shrink_to_fit();

    // Old favourites are looked for in the folder of the first root only. The rows are committed
    // by now, so a failure is logged and swallowed here instead of marking the finished scan as
    // failed.
    if (importFlag == 0 && !roots.empty()) {
        try {
            restoreOldFavourites(db, (fs::path(roots.front().second) / "Junk.db.txt").string(), 0, verbose);
            restoreOldFavourites(db, (fs::path(roots.front().second) / "Favourites.db.txt").string(), 1, verbose);
        } catch (const std::exception& e) {
            OX_PresetsLog::printf("ERROR: old favourites could not be read: %s", e.what());
        }
    }
    const double total = scanSecondsSince(t0);
    OX_PresetsLog::printf("preset scan completed in %.3f seconds.", total);
    // Without a parsed file the averages would divide by zero, so the block needs a count above 0.
    // The figures in brackets are shares of the total scan time in percent.
    if (verbose && statistics.count > 0) {
        const ScanStatistics& s = statistics;
        const double n = static_cast<double>(s.count);
        OX_PresetsLog::printf("  scan   time min %.6f avg %.6f max %.6f total %.4f", s.minScan, s.totalScan / n,
                              s.maxScan, s.totalScan);
        OX_PresetsLog::printf("  load   time min %.6f avg %.6f max %.6f total %.4f(%.1f)", s.minLoad, s.totalLoad / n,
                              s.maxLoad, s.totalLoad, s.totalScan > 0 ? 100.0 * s.totalLoad / s.totalScan : 0.0);
        OX_PresetsLog::printf("  parse  time min %.6f avg %.6f max %.6f total %.4f(%.1f)", s.minParse,
                              s.totalParse / n, s.maxParse, s.totalParse,
                              s.totalScan > 0 ? 100.0 * s.totalParse / s.totalScan : 0.0);
    }
    db.exec("UPDATE main.globals SET tagCreate = (SELECT creation FROM tagsDB.tagGlobals);");
    bumpChangeCounter(db);
    scanProgress.store(100.0f);
    // Comes after the other database updates, so the flag becomes 0 only when the rows, tagCreate
    // and the change counter have gone through. An exception before this point lets scanThreadMain
    // write 3 instead.
    db.exec("UPDATE main.globals SET scan=0;");
    setState(kReady);
    scanRunning.store(false);
    return true;
}

// Walks depth first, adding a record for each folder under parent and, if wanted, its preset files
// to entries. With collectFiles false or entries null it builds the folder tree alone. Two paths
// grow in step: below a root named "Factory", the subfolder "Bass" gets the dbPath "Factory/Bass",
// while folder stays the real path.
bool Database::Impl::scanDirectory(FolderCache::Folder& parent, bool verbose, const std::string& folder,
                                   const std::string& dbPath, const std::string& rootAbsolute,
                                   const std::string& rootName, bool collectFiles, const FolderCache::Folder& top,
                                   std::vector<PresetEntry>* entries) {
    try {
        boost::system::error_code ec;
        const std::string canonical = fs::canonical(folder, ec).string();
        if (ec) return false;
        // A linked folder whose target is in the tree already is walked once:
        // this also ends link loops.
        if (fs::is_symlink(folder, ec) && FolderCache::containsCanonical(top, canonical)) return true;
        const fs::file_status st = fs::status(folder, ec);
        if (ec || !(st.permissions() & fs::owner_read)) return false;
        // The record is added before the folder's contents are visited, so a link further down
        // that points back to this folder finds its canonical path in the tree.
        parent.children.push_back({folder, dbPath, canonical, {}});
        // This reference stays valid during the recursion: nested calls append to record.children,
        // and parent.children grows again only after this call has returned. Adding siblings while
        // record is in use could reallocate the vector and leave it dangling.
        FolderCache::Folder& record = parent.children.back();

        // Sorted, so scans and IDs do not depend on the file system's order.
        std::vector<fs::path> names;
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            names.push_back(it->path());
        std::sort(names.begin(), names.end());
        for (const fs::path& path : names) {
            // Follows links, so a linked file or folder is treated as what it points to, and a
            // broken link matches neither branch.
            const fs::file_status entry = fs::status(path, ec);
            if (!ec && fs::is_regular_file(entry)) {
                if (collectFiles && entries && isPresetFileForKind(0, path.string()) &&
                    isNotResourceForkFile(path.string()))
                    collectPresetFile(verbose, path.string(), rootName, rootAbsolute, *entries);
            } else if (!ec && fs::is_directory(entry)) {
                // The result is ignored on purpose of the walk: an unreadable subfolder costs only
                // its own contents and its siblings are still visited. An abort is noticed by the
                // check after each name.
                scanDirectory(record, verbose, path.string(), dbPath + "/" + path.filename().string(), rootAbsolute,
                              rootName, collectFiles, top, entries);
            }
            if (abortRequested.load()) return false;
        }
        return true;
    } catch (const std::exception& e) {
        OX_PresetsLog::format("ERROR: during directory scan '{}' - {}", folder, e.what());
        return false;
    }
}

// Adds at most one entry, holding format, paths and time stamp; author, tags and the rest are
// filled in later by parsePresetForScan. Exceptions end here, so one bad file does not stop the
// walk of its folder.
void Database::Impl::collectPresetFile(bool, const std::string& filePath, const std::string& rootName,
                                       const std::string& rootAbsolute, std::vector<PresetEntry>& entries) {
    try {
        const fs::path p(filePath);
        boost::system::error_code ec;
        // The trailing test of ec is needed because file_size reports an error through ec and
        // returns a huge value, which would pass as a non-empty file.
        if (!fs::is_regular_file(p, ec) || fs::file_size(p, ec) == 0 || ec) {
            OX_PresetsLog::printf("scanPresetFile: skipping preset file %s with byte size 0.", filePath.c_str());
            return;
        }
        if (p.filename() == "default.vxp") return;
        const int32_t format = presetFormatOfPath(filePath);
        // A row keeps the format, not how the extension is spelled, and
        // reopens the file by the format's own extension: "Pad.VXP" opens
        // as a preset but is not indexed.
        if (format == 0 || p.extension().string() != presetFormatExtension(format)) {
            OX_PresetsLog::printf("skipping scanning file %s", filePath.c_str());
            return;
        }
        // A folder that cannot be expressed as a database path yields no value, and the file is
        // left out. scanPresetFile differs here: it falls back to the folder's real path.
        const auto dbPath = databaseFolderPath(rootName, rootAbsolute, p.parent_path().string());
        if (!dbPath) return;
        PresetEntry e;
        e.format = format;
        e.filePath = filePath;
        e.dbPath = *dbPath;
        // This overload throws on failure. As the entry is appended only afterwards, a file that
        // vanishes in the meantime is logged and leaves no incomplete entry behind.
        e.last = static_cast<int64_t>(fs::last_write_time(p));
        entries.push_back(std::move(e));
    } catch (const std::exception& e) {
        OX_PresetsLog::format("ERROR: during preset scan of '{}' - {}", filePath, e.what());
    }
}

// The delegate receives the entry to fill and, for a scan, the map that counts dropped tags.
// Outside a scan it gets null, so a single-file insert does not alter the scan's statistics.
bool Database::Impl::parseEntry(const OX_Sqlite::Database& db, PresetEntry& entry, std::string_view head,
                                bool forScan) {
    PresetParseDelegate delegate(db, tagsDescription, &entry, forScan ? &statistics.droppedTags : nullptr);
    return OX_Parser::parseMeta(head, delegate);
}

// Fills the collected entries in place and measures loading and parsing separately. Entries are
// never removed, only marked with format 0, so the vector keeps the order in which insertPresets
// numbers the rows.
void Database::Impl::parsePresetForScan(const OX_Sqlite::Database& db, std::vector<PresetEntry>& entries,
                                        bool verbose) {
    statistics.droppedTags.clear();
    const double count = entries.empty() ? 1.0 : static_cast<double>(entries.size());
    int64_t parsed = 0;
    for (PresetEntry& e : entries) {
        if (e.format == 0) continue;
        const auto start = std::chrono::steady_clock::now();
        double load = 0, parse = 0;
        try {
            std::string head;
            if (!readPatchForScan(e.filePath, e.format, head)) {
                e.format = 0;  // no row
                continue;
            }
            load = scanSecondsSince(start);
            const auto parseStart = std::chrono::steady_clock::now();
            PresetParseDelegate delegate(db, tagsDescription, &e, &statistics.droppedTags);
            OX_Parser::parseMeta(head, delegate);
            parse = scanSecondsSince(parseStart);
        } catch (const std::exception& ex) {
            OX_PresetsLog::format("ERROR: file not found during scan '{}' - {}", e.filePath, ex.what());
            // The format is left as it is, so a file that failed here still gets a row, with its
            // path, its time and whatever was parsed before the exception. It is not counted in
            // the timing statistics.
            continue;
        }
        const double scan = scanSecondsSince(start);
        if (verbose)
            OX_PresetsLog::printf("%.2f:%s in %.4f sec. l:%.6f p:%.6f", scanSeconds(),
                                  ("scan vxp preset '" + e.filePath + "'").c_str(), scan, load, parse);
        ScanStatistics& s = statistics;
        // A negative minimum means that there is no sample yet. The first file seeds all the
        // values, which updateMinMax depends on.
        if (s.minScan < 0) {
            s.minScan = s.maxScan = s.totalScan = scan;
            s.minLoad = s.maxLoad = s.totalLoad = load;
            s.minParse = s.maxParse = s.totalParse = parse;
            s.count = 1;
        } else {
            updateMinMax(scan, s.minScan, s.maxScan, s.totalScan);
            updateMinMax(load, s.minLoad, s.maxLoad, s.totalLoad);
            updateMinMax(parse, s.minParse, s.maxParse, s.totalParse);
            ++s.count;
        }
        scanProgress.store(static_cast<float>(static_cast<double>(++parsed) / count));
        // Returning early is enough: scanBody tests the same flag after this call and stops before
        // any row is written.
        if (abortRequested.load()) {
            OX_PresetsLog::printf("terminate during scan presets detected.");
            return;
        }
    }
    for (const auto& [text, times] : statistics.droppedTags)
        OX_PresetsLog::printf("Dropping tag '%s' %d times.\n", text.c_str(), times);
}

// Mode 0 replaces all rows and numbers them from 0; other modes append after the highest existing
// ID. With 41 as the highest ID and three entries, the first marked with format 0, the other two
// get 42 and 43, and nextPresetID becomes 44.
void Database::Impl::insertPresets(const OX_Sqlite::Database& db, std::vector<PresetEntry>& entries, bool verbose,
                                   int32_t mode) {
    const auto t0 = std::chrono::steady_clock::now();
    // All or nothing: a failure anywhere rolls back to the old rows and marks.
    OX_Sqlite::Transaction transaction(db);
    int64_t first = 0;
    if (mode == 0) db.exec("DELETE FROM presets; DELETE FROM tagMap;");
    else first = OX_Sqlite::queryInt64(db, "SELECT MAX(presetID) FROM main.presets;") + 1;
    int64_t id = first;
    {
        OX_Sqlite::Statement insert(db, kInsertPreset);
        for (const PresetEntry& e : entries) {
            if (e.format == 0) continue;
            bindEntry(insert, id++, fs::path(e.filePath).stem().string(), e);
            insert.run();
            insert.reset();
            insert.clearBindings();
        }
    }
    faultPoint("write");
    if (verbose) OX_PresetsLog::printf("%.2f:preset inserted in: %.6f", scanSeconds(), scanSecondsSince(t0));
    if (db.objectExists("idt", "index")) db.exec("ANALYZE idt;");
    else OX_PresetsLog::printf("Performane Warning: index 'idt' does not exist. Operations might be slow.");
    {
        OX_Sqlite::Statement tag(db, "INSERT INTO main.tagMap(presetID,tagID) VALUES(?,?);");
        // The second pass repeats the numbering of the first instead of storing IDs. Both must
        // skip the same entries in the same order, or tags would be attached to the wrong presets.
        id = first;
        for (const PresetEntry& e : entries) {
            if (e.format == 0) continue;
            for (int64_t t : e.tags) {
                tag.bind(1, id).bind(2, t).run();
                tag.reset();
                tag.clearBindings();
            }
            ++id;
        }
    }
    // Mode 0 emptied tagMap, and the favourite and junk marks with it. They are restored inside
    // the same transaction, so the commit brings in the new rows and their marks together.
    if (mode == 0) {
        restoreFavourites(db, verbose);
        cleanFavourites(db, verbose);
    }
    const auto t1 = std::chrono::steady_clock::now();
    transaction.commit();
    // Set only after the commit, so a rollback leaves the counter matching the old rows.
    nextPresetID.store(id);
    if (verbose) OX_PresetsLog::printf("%.2f:transaction in: %.6f", scanSeconds(), scanSecondsSince(t1));
}

void Database::Impl::logLibraryStats(const OX_Sqlite::Database& db) {
    struct Count {
        const char* indent;
        const char* label;
        const char* sql;
    };
    static const Count kCounts[] = {
        {"  ", "presets", "SELECT COUNT(*) FROM main.presets;"},
        {"    ", "vxp", "SELECT COUNT(*) FROM main.presets WHERE format=1;"},
        {"    ", "other", "SELECT COUNT(*) FROM main.presets WHERE NOT format=1;"},
        {"  ", "tags in presets", "SELECT COUNT(*) FROM main.tagMap;"},
        {"    ", "fav", "SELECT COUNT(*) FROM main.tagMap WHERE tagID > 0 AND tagID < 10000;"},
        {"    ", "junk", "SELECT COUNT(*) FROM main.tagMap WHERE tagID = 0;"},
        {"    ", "other", "SELECT COUNT(*) FROM main.tagMap WHERE tagID >= 10000;"},
        {"  ", "search entries", "SELECT COUNT(*) FROM main.searchHistory;"},
        {"  ", "saved searches", "SELECT COUNT(*) FROM main.savedSearches;"},
        {"  ", "fav dump cache", "SELECT COUNT(*) FROM main.favDump;"},
        {"  ", "soundbanks cnt", "SELECT COUNT(DISTINCT bank) FROM main.presets;"},
    };
    OX_PresetsLog::printf("preset library stats");
    // Each count has its own try block, so a query that fails, for instance on a missing table,
    // costs one line of the log and not the scan.
    for (const Count& c : kCounts) {
        try {
            OX_PresetsLog::printf("%s%s:%d", c.indent, c.label, static_cast<int>(OX_Sqlite::queryInt64(db, c.sql)));
        } catch (const std::exception& e) {
            OX_PresetsLog::printf("counting %s failed with error:%s.", c.label, e.what());
        }
    }
}

// Files that are skipped or raise an exception yield {0, false}. Callers have to look at the
// second value, because 0 by itself is a real ID: a full scan gives it to its first preset.
FoundID Database::Impl::scanPresetFile(const OX_Sqlite::Database& db, const std::string& filePath,
                                       const std::string& rootName, const std::string& rootFolder, int64_t presetID,
                                       bool keepID, bool refresh) {
    try {
        const fs::path p(filePath);
        boost::system::error_code ec;
        if (!fs::is_regular_file(p, ec) || fs::file_size(p, ec) == 0 || ec) {
            OX_PresetsLog::printf("scanPresetFile: skipping preset file %s with byte size 0.", filePath.c_str());
            return {0, false};
        }
        if (p.filename() == "default.vxp") return {0, false};
        const int32_t format = presetFormatOfPath(filePath);
        if (format == 0) {
            OX_PresetsLog::printf("skipping scanning file %s", filePath.c_str());
            return {0, false};
        }
        PresetEntry e;
        e.format = format;
        e.filePath = filePath;
        e.dbPath = databaseFolderPath(rootName, rootFolder, p.parent_path().string())
                       .value_or(p.parent_path().string());
        e.last = static_cast<int64_t>(fs::last_write_time(p));
        std::string bytes;
        if (!readPatchForScan(filePath, format, bytes)) return {0, false};
        // Other formats get a row with path and time, but no author, description or tags from the
        // file.
        if (format == 1) parseEntry(db, e, bytes, false);
        // Reading MAX(presetID) and inserting happen in one write
        // transaction, so two processes never pick the same ID.
        std::optional<OX_Sqlite::Transaction> transaction;
        // SQLite reports autocommit as off while a transaction is open. In that case the insert
        // joins the caller's transaction, and committing is left to the caller, since SQLite does
        // not nest BEGIN.
        if (sqlite3_get_autocommit(db.get())) transaction.emplace(db);
        const int64_t id = insertPresetRow(db, e, p.stem().string(), presetID, keepID, refresh);
        if (id >= 0 && format == 1) tagsNoCheck(db, id, e.tags);
        if (transaction) transaction->commit();
        return {id, true};
    } catch (const std::exception& ex) {
        OX_PresetsLog::format("ERROR: scan single preset file '{}' - {}", filePath, ex.what());
        return {0, false};
    }
}

// With keepID the given ID is used and the counter stays untouched. Otherwise the ID comes from
// nextPresetID, which refresh first renews from the table: if the highest ID is 41, the row gets
// 42 and the counter moves on to 43.
int64_t Database::Impl::insertPresetRow(const OX_Sqlite::Database& db, const PresetEntry& e, const std::string& name,
                                        int64_t presetID, bool keepID, bool refresh) {
    int64_t id = presetID;
    if (!keepID) {
        if (refresh) nextPresetID.store(OX_Sqlite::queryInt64(db, "SELECT MAX(presetID) FROM main.presets;") + 1);
        id = nextPresetID.load();
    }
    OX_Sqlite::Statement insert(db, kInsertPreset);
    bindEntry(insert, id, name, e);
    // Stepped directly so that a refused insert, such as a duplicate ID, comes back as a code to
    // log and a result of -1.
    const int rc = sqlite3_step(insert.get());
    if (rc != SQLITE_DONE) {
        OX_PresetsLog::printf("preset %s @ %s format: %d could not be saved with error code: %d\n", name.c_str(),
                              e.dbPath.c_str(), e.format, rc);
        return -1;
    }
    // The counter moves only after a successful insert, so a refused one does not use up an ID.
    if (!keepID) nextPresetID.store(id + 1);
    return id;
}

// Inserts the tags without looking for existing ones. It stops at the first failure and returns
// false; the tags inserted before that are not removed here and share the fate of the surrounding
// transaction.
bool Database::Impl::tagsNoCheck(const OX_Sqlite::Database& db, int64_t presetID, const std::vector<int64_t>& tags) {
    try {
        OX_Sqlite::Statement insert(db, "INSERT INTO main.tagMap(presetID,tagID) VALUES(?,?);");
        for (int64_t t : tags) {
            insert.bind(1, presetID).bind(2, t);
            if (sqlite3_step(insert.get()) != SQLITE_DONE) return false;
            insert.reset();
            insert.clearBindings();
        }
        return true;
    } catch (const std::runtime_error& e) {
        OX_PresetsLog::printf("Database::Impl::tagsNoCheck - sqlite error:%s\n", e.what());
        return false;
    }
}

}  // namespace OX_Presets
