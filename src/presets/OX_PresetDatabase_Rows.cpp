// Single preset rows and their tag assignments outside a full scan: delete,
// add files, find IDs, tags and favourite marks, metadata, renaming authors
// and banks, and the change counter. Each runs on its caller's connection
// and thread, without the scan mutex.
#include <boost/filesystem.hpp>

#include <algorithm>
#include <cstring>

#include "presets/OX_PresetDatabaseImpl.h"
#include "presets/OX_PresetsLog.h"

namespace OX_Presets {

namespace fs = boost::filesystem;

namespace {

// Splits a path into its parts by text alone: "." and ".." are folded and a trailing slash adds
// nothing, but the disk is not asked, so symbolic links stay as written. "/Presets/Local/./Bass/"
// gives "/", "Presets", "Local", "Bass", the same as without the dot and the last slash, which is
// what lets two spellings of a folder compare equal.
std::vector<std::string> components(const fs::path& p) {
    std::vector<std::string> parts;
    for (const fs::path& part : p.lexically_normal()) {
        const std::string text = part.string();
        if (!text.empty() && text != ".") parts.push_back(text);
    }
    return parts;
}

// The components of `path` behind `folder`, or false when `folder` is not a
// whole-component prefix of it ("…/Local" does not own "…/Local2/x").
bool relativeComponents(const fs::path& folder, const fs::path& path, std::vector<std::string>& rest) {
    const std::vector<std::string> f = components(folder), p = components(path);
    // The size test must come first: std::equal walks the whole of f and would read past the end
    // of a shorter p.
    if (f.size() > p.size() || !std::equal(f.begin(), f.end(), p.begin())) return false;
    // What is left may be empty, when path is the folder itself. With folder "/Presets/Local" and
    // path "/Presets/Local/Bass/Deep" three parts are skipped and rest becomes "Bass", "Deep".
    rest.assign(p.begin() + static_cast<std::ptrdiff_t>(f.size()), p.end());
    return true;
}

// Puts a slash before a part unless the result already ends in one, so a root name with or without
// a closing slash gives the same path: "Local" and "Local/" with "Bass", "Deep" both give
// "Local/Bass/Deep". Without parts the root name comes back unchanged.
std::string joinDatabasePath(const std::string& rootName, const std::vector<std::string>& rest) {
    std::string result = rootName;
    for (const std::string& part : rest) {
        if (result.empty() || result.back() != '/') result += '/';
        result += part;
    }
    return result;
}

}  // namespace

// Turns a folder on disk into the form stored in the path column: the root's name followed by the
// parts below the root's folder. No value means that the folder lies outside this root. An empty
// rootFolder accepts every folder and keeps all of its parts.
std::optional<std::string> databaseFolderPath(const std::string& rootName, const std::string& rootFolder,
                                              const std::string& folder) {
    std::vector<std::string> rest;
    if (rootFolder.empty()) {
        rest = components(folder);
        // The leading "/" is a part of its own and would double the separator: the root name
        // "Local" with "/", "Bass" would become "Local//Bass".
        if (!rest.empty() && rest.front() == "/") rest.erase(rest.begin());
    } else if (!relativeComponents(rootFolder, folder, rest)) {
        return std::nullopt;
    }
    return joinDatabasePath(rootName, rest);
}

// The first root that holds the path wins, so the order of the roots decides when one folder lies
// inside another, and a root with an empty folder takes whatever the ones before it left. The
// pointer leads into roots and is good only as long as that container is not changed; null means
// that no root holds the path.
const std::pair<std::string, std::string>* Database::Impl::rootOf(const std::string& path) const {
    std::vector<std::string> rest;
    for (const auto& root : roots)
        if (root.second.empty() || relativeComponents(root.second, path, rest)) return &root;
    return nullptr;
}

// Tries the roots in the same order and by the same test as rootOf, so a file is looked up under
// the root it was added under. Callers take an empty result to mean that the folder is in no root.
std::string Database::Impl::toDatabasePath(const std::string& folder) const {
    for (const auto& root : roots)
        if (auto path = databaseFolderPath(root.first, root.second, folder)) return *path;
    return {};
}

// Opens no transaction, so a caller that needs both deletes or neither has to bring one, as
// deletePreset does. Failure shows as an exception; the result is true whenever the function
// returns.
bool Database::Impl::deletePresetRows(const OX_Sqlite::Database& db, int64_t presetID, bool keepFavourites) {
    // Tag IDs below 10000 are the favourite marks, the rest are tags a file can give back. Kept
    // marks remain in tagMap under the preset's ID without a row in presets, and belong to a
    // preset again once a row is added under that same ID.
    OX_Sqlite::Statement tags(db, keepFavourites ? "DELETE FROM main.tagMap WHERE presetID=? AND tagID >= 10000;"
                                                 : "DELETE FROM main.tagMap WHERE presetID=?;");
    tags.bind(1, presetID).run();
    OX_Sqlite::Statement row(db, "DELETE FROM main.presets WHERE presetID=?;");
    row.bind(1, presetID).run();
    return true;
}

bool Database::Impl::deletePreset(const OX_Sqlite::Database& db, int64_t presetID, bool keepFavourites) {
    try {
        OX_Sqlite::Transaction transaction(db);
        deletePresetRows(db, presetID, keepFavourites);
        transaction.commit();
    } catch (const std::runtime_error& e) {
        OX_PresetsLog::printf("could not delete preset with id=%d, error: %s\n", static_cast<int>(presetID), e.what());
        return false;
    }
    // Raised only after the commit, so a delete that failed is not announced as a change.
    bumpChangeCounter(db);
    return true;
}

// The root is chosen by the file's folder, not by the file, and its name and folder are handed on
// together to the scan of this one file. The change counter is left alone here, because
// addPresetFile raises it and addPresetInFolder leaves it to its caller.
FoundID Database::Impl::addPresetFileInRoot(const OX_Sqlite::Database& db, const std::string& path,
                                            int64_t presetID, bool keepID) {
    const auto* root = rootOf(fs::path(path).parent_path().string());
    if (!root) {
        OX_PresetsLog::printf("ERROR: preset file '%s' lies outside every preset folder and is not added.",
                              path.c_str());
        return {0, false};
    }
    return scanPresetFile(db, path, root->first, root->second, presetID, keepID, true);
}

// Stores the file's row first, then raises the change counter, then tells the delegates; a file
// that was not added ends before both. oneRow decides what they hear last: the ID of the one new
// preset, or only that the list has changed.
FoundID Database::Impl::addPresetFile(const OX_Sqlite::Database& db, const std::string& path, int64_t presetID,
                                      bool keepID, bool oneRow) {
    if (!isNotResourceForkFile(path)) return {0, false};
    const FoundID result = addPresetFileInRoot(db, path, presetID, keepID);
    if (!result.second) return result;
    bumpChangeCounter(db);
    // While a state report is being delivered the row and the counter are still written, but no
    // delegate is called.
    if (!deliveringStateReport) {
        // Both rounds run over a copy of the list, so a delegate that adds or removes itself
        // during its call does not upset the loop. The second copy is taken after the first round
        // and therefore sees such changes.
        for (DatabaseUpdatesDelegate* d : std::vector<DatabaseUpdatesDelegate*>(delegates))
            d->handlePresetDisplayChanged(facade);
        for (DatabaseUpdatesDelegate* d : std::vector<DatabaseUpdatesDelegate*>(delegates)) {
            if (oneRow)
                d->handlePresetAdded(facade, result.first);
            else
                d->handlePresetListChanged(facade);
        }
    }
    return result;
}

FoundID Database::Impl::addPresetInFolder(const OX_Sqlite::Database& db, const std::string& folder,
                                          const std::string& name, const std::string& extension) {
    // The change counter and the notifications are the caller's.
    const std::string file = (fs::path(folder) / joinNameAndExtension(name, extension)).string();
    if (!isNotResourceForkFile(file)) return {0, false};
    return addPresetFileInRoot(db, file, 0, false);
}

// The folder must be in the form toDatabasePath makes, and the type is turned into the stored
// format number before it is compared. NOCASE folds only the ASCII letters, so "Bass" finds "BASS"
// but an accented letter must match exactly. A failed query is logged and then looks the same as a
// preset that was not found.
FoundID Database::Impl::findPresetID(const OX_Sqlite::Database& db, const std::string& name, const std::string& type,
                                     const std::string& dbFolder) {
    try {
        OX_Sqlite::Statement s(db,
                               "SELECT presetID FROM main.presets WHERE name=? COLLATE NOCASE AND format=? AND path=?;");
        s.bind(1, name).bind(2, int64_t{presetFormatOfPath(type)}).bind(3, dbFolder);
        if (s.step()) return {s.columnInt64(0, -1), true};
    } catch (const std::runtime_error& e) {
        OX_PresetsLog::sqliteError(e);
    }
    return {0, false};
}

FoundID Database::Impl::findPresetIDForFile(const OX_Sqlite::Database& db, const std::string& filePath) {
    const fs::path p(filePath);
    const std::string dbFolder = toDatabasePath(p.parent_path().string());
    if (dbFolder.empty()) return {0, false};
    // Only the last extension is split off: "Deep.Sub.abc" is searched as the name "Deep.Sub" with
    // the type ".abc".
    return findPresetID(db, p.stem().string(), p.extension().string(), dbFolder);
}

bool Database::Impl::hasTag(const OX_Sqlite::Database& db, int64_t presetID, int64_t tagID) {
    try {
        OX_Sqlite::Statement s(db, "SELECT COUNT(presetID) FROM main.tagMap WHERE presetID=? AND tagID=?;");
        s.bind(1, presetID).bind(2, tagID);
        // COUNT gives a row even when nothing matches, so the number in it is the answer, not the
        // presence of a row.
        return s.step() && s.columnInt64(0) > 0;
    } catch (const std::runtime_error& e) {
        return OX_PresetsLog::sqliteError(e);
    }
}

// Adds up the tags filed under the child groups of "Categories", relying on getMetaData having
// keyed them by tagGroupID. Two child groups holding 2 and 3 tags give 5. Without a "Categories"
// group the sum is 0, so the limit in addTag is never reached.
int Database::Impl::countSubcategoryTags(const MetaData& meta) const {
    const OX_Tags::Group* categories = tagsDescription.findGroupByName("Categories", &std::strcmp);
    if (!categories) return 0;
    int count = 0;
    for (const auto& g : tagsDescription.groups) {
        if (!g->isChildOf(categories->tagGroupID)) continue;
        const auto it = meta.tags.find(g->tagGroupID);
        if (it != meta.tags.end()) count += static_cast<int>(it->second.size());
    }
    return count;
}

// An ID without a row gives an object with empty texts, not null. Errors of SQLite are not caught
// here, unlike in hasTag or getFavourite, and go to the caller.
std::unique_ptr<MetaData> Database::Impl::getMetaData(const OX_Sqlite::Database& db, int64_t presetID) {
    auto meta = std::make_unique<MetaData>();
    OX_Sqlite::Statement fields(db, "SELECT author, desc, use, bank FROM main.presets WHERE presetID=?;");
    fields.bind(1, presetID);
    if (fields.step()) {
        meta->author = fields.columnText(0);
        meta->description = fields.columnText(1);
        meta->usage = fields.columnText(2);
        meta->bank = fields.columnText(3);
    }
    // The order by tagID carries over into each group's list, since tags are appended as they are
    // read.
    OX_Sqlite::Statement tags(db, "SELECT tagID FROM main.tagMap WHERE presetID=? ORDER BY tagID;");
    tags.bind(1, presetID);
    while (tags.step()) {
        const int64_t tagID = tags.columnInt64(0);
        const OX_Tags::Group* g = tagsDescription.findGroupOfTag(tagID);
        // Tags the description does not know, or whose group has the ID 0, are left out of the
        // result but stay in tagMap.
        if (!g || g->tagGroupID == 0) continue;
        meta->tags[g->tagGroupID].push_back(tagID);
    }
    return meta;
}

// Answers the tag ID of the mark, not the index setFavourites takes. The whole range of the
// "Favourites" group is searched, so the caller need not know which mark is set; no mark, no such
// group and a failed query all give the same {0, false}.
FoundID Database::Impl::getFavourite(const OX_Sqlite::Database& db, int64_t presetID) {
    const OX_Tags::Group* favourites = tagsDescription.findGroupByName("Favourites", &std::strcmp);
    if (!favourites || favourites->tags.empty()) return {0, false};
    try {
        OX_Sqlite::Statement s(db, "select tagID FROM main.tagMap WHERE presetID = ? AND tagID >= ? AND tagID <= ?;");
        s.bind(1, presetID).bind(2, favourites->firstTagID).bind(3, favourites->lastTagID);
        if (s.step()) return {s.columnInt64(0), true};
    } catch (const std::runtime_error& e) {
        OX_PresetsLog::sqliteError(e);
    }
    return {0, false};
}

// Runs body as one write and repeats it when the database is busy. The body can therefore run up
// to three times and must set its own results back at its start. An error that is not from SQLite
// leaves at once, without another attempt and without a note in lastWriteError.
void Database::Impl::inWriteTransaction(const OX_Sqlite::Database& db, const std::function<void()>& body) {
    // Inside a transaction of the caller: its part of it.
    if (!sqlite3_get_autocommit(db.get())) {
        // No retry and no note of the error here: only the caller's outer transaction can be
        // started again as a whole.
        body();
        return;
    }
    // Each attempt waits the connection's busy time for the write lock;
    // another process's long write (a scan) may take longer than one.
    constexpr int kAttempts = 3;
    // The loop has no condition because it ends by return or throw. A busy first attempt logs "2
    // of 3", a busy second "3 of 3", and a busy third is passed on to the caller.
    for (int attempt = 1;; ++attempt) {
        try {
            OX_Sqlite::Transaction transaction(db);
            body();
            transaction.commit();
            return;
        } catch (const OX_Sqlite::sqlite_exception& e) {
            const bool busy = e.primaryCode() == SQLITE_BUSY || e.primaryCode() == SQLITE_LOCKED;
            if (!busy || attempt == kAttempts) {
                {
                    // The text is also read by Database::lastWriteError, possibly from another
                    // thread, so both sides take errorMutex.
                    std::lock_guard<std::mutex> guard(errorMutex);
                    lastWriteError = e.what();
                }
                // A file can turn out to be read-only after it was opened; from here on isReadOnly
                // and takeReadOnlyNotice report it.
                if (e.primaryCode() == SQLITE_READONLY) readOnly.store(true);
                throw;
            }
            OX_PresetsLog::format("the preset database is busy; trying again ({} of {})", attempt + 1, kAttempts);
        }
    }
}

// Gives all the presets the same mark, or none with -1, in one transaction: either every preset is
// changed or none is. True means that nothing failed, even if there was nothing to change. The
// failures noted here or in inWriteTransaction can be read through lastWriteError.
bool Database::Impl::setFavourites(const OX_Sqlite::Database& db, const std::vector<int64_t>& presetIDs,
                                   int32_t markIndex) {
    const OX_Tags::Group* favourites = tagsDescription.findGroupByName("Favourites", &std::strcmp);
    if (!favourites) return false;
    // The size is cast to a signed type because in an unsigned comparison -1 would become a huge
    // number and be refused. With 5 marks the valid values are -1 to 4.
    if (markIndex < -1 || markIndex >= static_cast<int32_t>(favourites->tags.size())) {
        OX_PresetsLog::printf("ERROR: favourite mark %d does not exist.", markIndex);
        std::lock_guard<std::mutex> guard(errorMutex);
        lastWriteError = "favourite mark " + std::to_string(markIndex) + " does not exist";
        return false;
    }
    int64_t counter = -1;
    try {
        // The mark a preset has is read and replaced in one write
        // transaction, so two processes marking at once never leave a preset
        // with two marks or lose one: a preset keeps exactly the mark given
        // last. Any mark it had, a second one included, goes.
        inWriteTransaction(db, [&] {
            // A repeated attempt must not keep the number of one that was undone: if the commit
            // fails after the update below, the raised counter in the file is gone too.
            counter = -1;
            OX_Sqlite::Statement clear(db, "DELETE FROM main.tagMap WHERE presetID=? AND tagID>=? AND tagID<=?;");
            OX_Sqlite::Statement insert(db, "INSERT INTO main.tagMap(presetID,tagID) VALUES(?,?);");
            int changes = 0;
            for (const int64_t presetID : presetIDs) {
                // The two statements are prepared once and used for every preset, so each has to
                // be reset before the next round binds new values.
                clear.bind(1, presetID).bind(2, favourites->firstTagID).bind(3, favourites->lastTagID).run();
                changes += sqlite3_changes(db.get());
                clear.reset();
                faultPoint("mark");
                if (markIndex >= 0) {
                    insert.bind(1, presetID).bind(2, favourites->tags[static_cast<size_t>(markIndex)].tagID).run();
                    changes += sqlite3_changes(db.get());
                    insert.reset();
                }
            }
            // Taking the mark from presets that have none leaves the counter as it is. Setting the
            // mark a preset already has still counts, as one row deleted and one inserted make 2
            // changes.
            if (changes == 0) return;
            // RETURNING hands back the new value from the update itself, so no second query is
            // needed to learn which number this write got.
            OX_Sqlite::Statement bump(db, "UPDATE main.globals SET dbcc=dbcc+1 RETURNING dbcc;");
            if (bump.step()) counter = bump.columnInt64(0);
            // Steps on to the end, because the statement is not finished when its one row has been
            // read.
            while (bump.step()) {
            }
        });
    } catch (const std::runtime_error& e) {
        OX_PresetsLog::format("ERROR: the favourite mark could not be stored: {}", e.what());
        return false;
    }
    // This process's own change, once it is in: no news for its followers.
    int64_t expected = counter - 1;
    if (counter >= 0) lastSeenChangeCounter.compare_exchange_strong(expected, counter);
    return true;
}

bool Database::Impl::setFavourite(const OX_Sqlite::Database& db, int64_t presetID, int32_t markIndex) {
    return setFavourites(db, {presetID}, markIndex);
}

// ---------------------------------------------------------------------------
// The facade's row operations, on the main connection.

bool Database::deletePreset(int64_t presetID, bool keepFavourites) {
    return impl->deletePreset(*impl->connection, presetID, keepFavourites);
}

// The old row has to go before the file is added under the same ID. Marks kept by the delete are
// found under that ID again.
FoundID Database::reinsertPreset(int64_t presetID, const std::string& filePath, bool keepFavourites) {
    deletePreset(presetID, keepFavourites);
    return addPresetFile(filePath, presetID, true);
}

FoundID Database::addPresetFile(const std::string& filePath, int64_t presetID, bool keepID) {
    return impl->addPresetFile(*impl->connection, filePath, presetID, keepID);
}

// A replacedID of 0 means a new preset: nothing is deleted and no ID is kept. Otherwise the new
// row takes over the old ID, and with it the favourite mark the delete left in place. Delegates
// are told of this one preset, not of a changed list.
FoundID Database::addSavedPreset(const std::string& filePath, int64_t replacedID) {
    if (replacedID != 0) deletePreset(replacedID, true);
    return impl->addPresetFile(*impl->connection, filePath, replacedID, replacedID != 0, true);
}

// Goes through all subfolders and adds file by file, so the counter and the delegates are served
// once for each file added. An error while walking the folders is thrown, whereas a file whose
// type cannot be read is passed over.
void Database::addPresetFiles(const std::string& folder) {
    for (fs::recursive_directory_iterator it(folder), end; it != end; ++it) {
        boost::system::error_code ec;
        if (fs::is_regular_file(it->path(), ec)) addPresetFile(it->path().string(), 0, false);
    }
}

FoundID Database::addPresetInFolder(const std::string& folder, const std::string& name, const std::string& extension) {
    return impl->addPresetInFolder(*impl->connection, folder, name, extension);
}

// The folder is not part of the search, so presets of one name and format in several folders all
// come back. If the query fails midway, the IDs read until then are returned.
std::vector<int64_t> Database::findPresetIDs(const std::string& name, const std::string& fileType) {
    std::vector<int64_t> ids;
    try {
        OX_Sqlite::Statement s(*impl->connection, "SELECT presetID FROM main.presets WHERE name=? AND format=?;");
        s.bind(1, name).bind(2, int64_t{presetFormatOfPath(fileType)});
        while (s.step()) ids.push_back(s.columnInt64(0));
    } catch (const std::runtime_error& e) {
        OX_PresetsLog::sqliteError(e);
    }
    return ids;
}

FoundID Database::findPresetID(const std::string& name, const std::string& fileType, const std::string& dbFolder) {
    return impl->findPresetID(*impl->connection, name, fileType, dbFolder);
}

FoundID Database::findPresetIDForFile(const std::string& filePath) {
    return impl->findPresetIDForFile(*impl->connection, filePath);
}

std::unique_ptr<MetaData> Database::getMetaData(int64_t presetID) {
    return impl->getMetaData(*impl->connection, presetID);
}

bool Database::hasTag(int64_t presetID, int64_t tagID) { return impl->hasTag(*impl->connection, presetID, tagID); }

// True means that the preset carries the tag afterwards, whether it was added now or before. The
// counter is raised only when a row was inserted.
bool Database::addTag(int64_t presetID, int64_t tagID) {
    if (tagID == -1) return false;
    // A tag the preset carries already adds nothing, so it never counts
    // against the limit below.
    if (hasTag(presetID, tagID)) return true;
    // Only a tag whose group has a parent is subject to the limit; one that belongs to no known
    // group is stored without it.
    const OX_Tags::Group* g = impl->tagsDescription.findGroupOfTag(tagID);
    if (g && g->hasParent()) {
        // At most 10 sub-category tags per preset.
        if (impl->countSubcategoryTags(*getMetaData(presetID)) >= 10) return false;
    }
    try {
        OX_Sqlite::Statement s(*impl->connection, "INSERT INTO main.tagMap(presetID,tagID) VALUES(?,?);");
        s.bind(1, presetID).bind(2, tagID).run();
    } catch (const std::runtime_error& e) {
        return OX_PresetsLog::sqliteError(e);
    }
    impl->bumpChangeCounter(*impl->connection);
    return true;
}

namespace {

// Runs one statement on the main connection and raises the counter if it did not fail. Unlike in
// setFavourites the number of changed rows is not looked at, so removing a tag the preset does not
// have also raises it.
bool runCounted(Database::Impl& impl, const char* sql, const std::function<void(OX_Sqlite::Statement&)>& bind) {
    try {
        OX_Sqlite::Statement s(*impl.connection, sql);
        bind(s);
        s.run();
    } catch (const std::runtime_error& e) {
        return OX_PresetsLog::sqliteError(e);
    }
    impl.bumpChangeCounter(*impl.connection);
    return true;
}

}  // namespace

bool Database::removeTag(int64_t presetID, int64_t tagID) {
    return runCounted(*impl, "DELETE FROM main.tagMap WHERE presetID=? AND tagID=?;",
                      [&](OX_Sqlite::Statement& s) { s.bind(1, presetID).bind(2, tagID); });
}

// Both ends belong to the range: first equal to last removes one tag, and first above last removes
// none.
bool Database::removeTagRange(int64_t presetID, int64_t first, int64_t last) {
    return runCounted(*impl, "DELETE FROM main.tagMap WHERE presetID=? AND tagID>=? AND tagID<=?;",
                      [&](OX_Sqlite::Statement& s) { s.bind(1, presetID).bind(2, first).bind(3, last); });
}

FoundID Database::getFavourite(int64_t presetID) { return impl->getFavourite(*impl->connection, presetID); }

bool Database::setFavourite(int64_t presetID, int32_t markIndex) {
    return impl->setFavourite(*impl->connection, presetID, markIndex);
}

bool Database::setFavourites(const std::vector<int64_t>& presetIDs, int32_t markIndex) {
    return impl->setFavourites(*impl->connection, presetIDs, markIndex);
}

// Returns a copy made under the lock. A later successful write does not clear the text, so it
// means something only after a call has reported failure.
std::string Database::lastWriteError() const {
    std::lock_guard<std::mutex> guard(impl->errorMutex);
    return impl->lastWriteError;
}

bool Database::isReadOnly() const { return impl->readOnly.load(); }

// True for one caller only, even with several threads: exchange sets the flag and answers its old
// value. The read-only test stands first so that asking while the file is still writable does not
// use the notice up.
bool Database::takeReadOnlyNotice() { return impl->readOnly.load() && !impl->readOnlyReported.exchange(true); }

// Counts the tags from 10000 on, the ones deletePresetRows removes even when it keeps the
// favourites. A failed query also gives 0.
int64_t Database::countCategoryTags(int64_t presetID) {
    try {
        OX_Sqlite::Statement s(*impl->connection,
                               "SELECT COUNT(tagID) FROM main.tagMap WHERE presetID=? AND tagID >= 10000;");
        s.bind(1, presetID);
        return s.step() ? s.columnInt64(0) : 0;
    } catch (const std::runtime_error& e) {
        OX_PresetsLog::sqliteError(e);
        return 0;
    }
}

void Database::updateBankName(OX_PresetMetaDataType type, const std::string& oldName, const std::string& newName) {
    // A column name cannot be bound as a parameter, so each type has its whole statement; a type
    // other than bank and author changes nothing.
    const char* sql = type == kPresetMetaBank     ? "UPDATE main.presets SET bank=? WHERE bank=?;"
                      : type == kPresetMetaAuthor ? "UPDATE main.presets SET author=? WHERE author=?;"
                                                  : nullptr;
    if (!sql) return;
    try {
        OX_Sqlite::Statement s(*impl->connection, sql);
        // The new name is bound first because SET stands before WHERE in the statement.
        s.bind(1, newName).bind(2, oldName).run();
    } catch (const std::runtime_error& e) {
        OX_PresetsLog::printf("ERROR: Database::Impl::updateBankName() query '%s' sqlite error:%s\n", sql, e.what());
        return;
    }
    impl->bumpChangeCounter(*impl->connection);
}

}  // namespace OX_Presets
