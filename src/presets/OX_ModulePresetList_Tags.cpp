// ModulePresetList: tags and favourite marks of presets, the meta blocks of
// patch files rewritten from the database, and the engine's meta texts of
// the current preset.
#include <boost/filesystem/operations.hpp>

#include <cstring>
#include <unordered_set>

#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetFormats.h"
#include "presets/OX_PresetListHost.h"
#include "presets/OX_PresetListMessages.h"
#include "presets/OX_PresetMeta.h"
#include "presets/OX_PresetMetaRewrite.h"
#include "presets/OX_PresetsLog.h"
#include "presets/tags/OX_Tags.h"

namespace fs = boost::filesystem;

using MPL_detail::showError;

namespace {

const char* const kTagRefusedTitle = "Tag could not be set!";

// The extension carries its own dot, so none is added: folder "Bass", name "Sub" and extension
// ".vxp" give "Bass/Sub.vxp". The path is built from the file-system folder, not from dbPath,
// because it names a file on disk.
std::string presetInfoFilePath(const OX_Presets::PresetInfo& info) {
    return (fs::path(info.folder) / (info.name + info.extension)).string();
}

// Gives null unless the state is kReady, so one null test in the caller also covers a database
// that is still opening or being scanned. The tag functions that take database.get() directly run
// in any state.
OX_Presets::Database* readyDatabase(OX_Presets::Database* db) {
    return db && db->getState() == OX_Presets::Database::kReady ? db : nullptr;
}

int exactCompare(const char* a, const char* b) { return std::strcmp(a, b); }

const char* const kMarkFailedTitle = "Marking presets failed!";
const char* const kMarkFailedText = "The favourite marks could not be stored: {error}";

// A mark that could not be stored: a read-only database is told once, any
// other failure every time, with SQLite's reason.
void reportMarkFailure(OX_PresetListHost* host, OX_Presets::Database& db) {
    // The read-only case is tested first and returns even when the notice was already taken;
    // otherwise each further attempt would show SQLite's reason again.
    if (db.isReadOnly()) {
        if (db.takeReadOnlyNotice()) MPL_detail::showReadOnlyDatabase(host, db.getFilePath());
        return;
    }
    showError(host, kMarkFailedTitle, MPL_detail::fillTemplate(host, kMarkFailedText, {{"error", db.lastWriteError()}}));
}

}  // namespace

// ---- Meta blocks ----------------------------------------------------------------------------

void ModulePresetList::rewriteMetaOfPreset(int64_t presetID) {
    OX_Presets::Database* db = database.get();
    if (!db) return;
    const std::unique_ptr<OX_Presets::PresetInfo> info = db->getPresetInfo(presetID);
    // The extension is compared exactly, so a preset of another format, or one without a row,
    // leaves its file untouched.
    if (!info || info->extension != ".vxp") return;
    if (const std::unique_ptr<OX_Presets::MetaData> meta = db->getMetaData(presetID))
        OX_Presets::rewritePresetMetaData(presetInfoFilePath(*info), *meta, db);
}

// Takes path and extension from the row, which saves the getPresetInfo lookup of
// rewriteMetaOfPreset. The meta data still comes from the database, so tag changes have to be
// stored there before this runs.
void ModulePresetList::rewriteMetaOfPatchItems(const std::vector<const PresetListItem*>& rows) {
    OX_Presets::Database* db = database.get();
    if (!db) return;
    for (const PresetListItem* row : rows) {
        if (!row || row->getExtension() != ".vxp") continue;
        if (const std::unique_ptr<OX_Presets::MetaData> meta = db->getMetaData(row->getPresetID()))
            OX_Presets::rewritePresetMetaData(row->getFilePath(), *meta, db);
    }
}

// Starts from paths, so the preset ID is looked up first; a path the database does not know is
// skipped, as there would be nothing to write into it.
void ModulePresetList::rewriteMetaOfPatchFiles(const std::vector<std::string>& paths) {
    OX_Presets::Database* db = database.get();
    if (!db) return;
    for (const std::string& path : paths) {
        if (!isPatchFile(path)) continue;
        const OX_Presets::FoundID found = db->findPresetIDForFile(path);
        if (!found.second) continue;
        if (const std::unique_ptr<OX_Presets::MetaData> meta = db->getMetaData(found.first))
            OX_Presets::rewritePresetMetaData(path, *meta, db);
    }
}

// ---- Tags ----------------------------------------------------------------------------------

bool ModulePresetList::addTagToPreset(int64_t presetID, int64_t tagID, int32_t mode) {
    // The mode says how far a change travels: 0 stores it in the database, 1 also rewrites the
    // patch file, 2 or more also refreshes the engine's text and tells the delegates. A refused
    // tag returns before any of this.
    OX_Presets::Database* db = database.get();
    if (!db || !db->addTag(presetID, tagID)) return false;
    if (mode >= 1) rewriteMetaOfPreset(presetID);
    if (mode >= 2) {
        if (hasCurrentPresetID && currentPresetID == presetID) refreshMetaParameterForTag(tagID);
        db->notifyPresetTagChanged();
    }
    return true;
}

bool ModulePresetList::removeTagFromPreset(int64_t presetID, int64_t tagID, int32_t mode) {
    OX_Presets::Database* db = database.get();
    if (!db) return false;
    // Unlike in addTagToPreset, the result does not stop the later steps: with mode 1 or 2 the
    // file is rewritten and the delegates are told even when no tag was removed.
    const bool removed = db->removeTag(presetID, tagID);
    if (mode >= 1) rewriteMetaOfPreset(presetID);
    if (mode >= 2) {
        if (hasCurrentPresetID && currentPresetID == presetID) refreshMetaParameterForTag(tagID);
        db->notifyPresetTagChanged();
    }
    return removed;
}

// Makes room for the tag before adding it, by taking off tags of the same group that exclude it.
// The removals have to come first, since addTag can refuse a preset that has too many category
// tags.
bool ModulePresetList::setPresetCategoryTag(int64_t presetID, int64_t tagID, int32_t mode) {
    OX_Presets::Database* db = readyDatabase(database.get());
    if (!db) return false;
    const std::unique_ptr<OX_Presets::PresetInfo> info = db->getPresetInfo(presetID);
    if (!info || info->extension != ".vxp") return false;
    const OX_Tags::Description& tags = db->getTagsDescription();
    // Remembers whether any tag went, for the refused case below. removeTag stands left of the ||
    // on purpose: the other way round, the first success would short-circuit the remaining
    // removals.
    bool removed = false;
    if (const OX_Tags::Group* group = tags.findGroupOfTag(tagID)) {
        // In a group of mode 1 a tag has an opposite, and a preset carries one of the two at most:
        // setting one takes off its partner.
        if (group->mode == 1) {
            const int64_t partner = OX_Tags::Group::oppositeTagID(tagID);
            if (db->hasTag(presetID, partner)) removed = db->removeTag(presetID, partner) || removed;
        } else if (group->hasParent() && tags.displaysGroups) {
            // The first tag of a sub-group excludes the others. With first tag 40 and a preset
            // carrying 41 and 43, setting 40 removes both; setting 41 on a preset carrying 40
            // removes 40 alone, so 41 and 43 can stand together.
            if (tagID == group->firstTagID) {
                if (const std::unique_ptr<OX_Presets::MetaData> meta = db->getMetaData(presetID)) {
                    const auto carried = meta->tags.find(group->tagGroupID);
                    if (carried != meta->tags.end())
                        for (int64_t id : carried->second) removed = db->removeTag(presetID, id) || removed;
                }
            } else if (db->hasTag(presetID, group->firstTagID)) {
                removed = db->removeTag(presetID, group->firstTagID) || removed;
            }
        }
    }
    if (!db->addTag(presetID, tagID)) {
        // What was removed to make room stays removed: the file and the
        // engine follow the database as for a successful change.
        if (removed && mode >= 1) rewriteMetaOfPreset(presetID);
        if (removed && mode == 2) {
            refreshMetaParameterForTag(tagID);
            db->notifyPresetTagChanged();
        }
        if (mode == 2) showError(host, kTagRefusedTitle, host ? host->translate("Preset exceeded maximum number of category tags.") : "");
        return false;
    }
    if (mode >= 1) rewriteMetaOfPreset(presetID);
    if (mode == 2) {
        // No test for the current preset is needed: the refresh reads the current preset's own
        // tags, so after a change to another preset it sends the same text again.
        refreshMetaParameterForTag(tagID);
        db->notifyPresetTagChanged();
    }
    return true;
}

// Tags many files but refreshes the engine, tells the delegates and shows an error once at the
// end, instead of once per file.
int ModulePresetList::tagPresetFiles(const std::vector<std::string>& paths, int64_t tagID) {
    OX_Presets::Database* db = database.get();
    if (!db) return 0;
    int count = 0, failures = 0;
    bool current = false;
    for (const std::string& path : paths) {
        if (!isPatchFile(path)) continue;
        const OX_Presets::FoundID found = db->findPresetIDForFile(path);
        if (!found.second) continue;
        // Counts files found in the database, refused ones included. With five paths, one unknown
        // and two refused, the result is 4 and the plural message appears.
        ++count;
        // Mode 1 rewrites the file but keeps the engine, the delegates and the error message out
        // of the loop.
        if (!setPresetCategoryTag(found.first, tagID, 1)) ++failures;
        if (hasCurrentPresetID && found.first == currentPresetID) current = true;
    }
    if (current) refreshMetaParameterForTag(tagID);
    db->notifyPresetTagChanged();
    if (failures == 1)
        showError(host, kTagRefusedTitle, host ? host->translate("Preset exceeded maximum number of category tags.") : "");
    else if (failures > 1)
        showError(host, kTagRefusedTitle,
                  host ? host->translate("Some presets exceeded maximum number of category tags.") : "");
    return count;
}

void ModulePresetList::untagPresets(const std::vector<const PresetListItem*>& rows, int64_t tagID, int32_t mode) {
    OX_Presets::Database* db = database.get();
    if (!db) return;
    bool current = false;
    for (const PresetListItem* row : rows) {
        if (!row || row->getExtension() != ".vxp") continue;
        db->removeTag(row->getPresetID(), tagID);
        if (hasCurrentPresetID && row->getPresetID() == currentPresetID) current = true;
    }
    // Runs after all removals and skips the same rows as the loop above, so each file written
    // already lacks the tag.
    if (mode >= 1) rewriteMetaOfPatchItems(rows);
    if (mode >= 2) {
        if (current) refreshMetaParameterForTag(tagID);
        db->notifyPresetTagChanged();
    }
}

// Takes a range of tags off the presets of the files and puts none on. The result counts the files
// found in the database, whether or not they carried such a tag.
int ModulePresetList::retagPresetFiles(const std::vector<std::string>& paths, int64_t firstTagID, int64_t lastTagID,
                                       int32_t mode) {
    OX_Presets::Database* db = database.get();
    if (!db) return 0;
    int count = 0;
    for (const std::string& path : paths) {
        if (!isPatchFile(path)) continue;
        const OX_Presets::FoundID found = db->findPresetIDForFile(path);
        if (!found.second) continue;
        db->removeTagRange(found.first, firstTagID, lastTagID);
        ++count;
    }
    if (mode >= 1) rewriteMetaOfPatchFiles(paths);
    if (mode >= 2) {
        // The range may touch several groups, so all three texts are sent rather than looking up
        // the group of one tag. They describe the current preset even if it is not among the
        // paths.
        sendCategoriesToAudioMan();
        sendFeaturesToAudioMan();
        sendCharacterToAudioMan();
        db->notifyPresetTagChanged();
    }
    return count;
}

// ---- Favourite marks ---------------------------------------------------------------------------

void ModulePresetList::setFavouriteMark(const std::vector<const PresetListItem*>& rows, int32_t mark) {
    OX_Presets::Database* db = readyDatabase(database.get());
    if (!db) return;
    std::vector<int64_t> presetIDs;
    for (const PresetListItem* row : rows)
        if (row) presetIDs.push_back(row->getPresetID());
    // All of them or none: the rows show what the database holds.
    if (!db->setFavourites(presetIDs, mark)) {
        reportMarkFailure(host, *db);
        return;
    }
    // The rows passed in are const, so the list's own rows are found again by preset ID. This
    // comes after the write succeeded; a failed write leaves the shown marks as they were.
    for (const int64_t presetID : presetIDs)
        for (PresetListItem& own : items)
            if (own.getPresetID() == presetID) own.setFavouriteMark(mark);
    db->notifyPresetTagChanged();
}

int ModulePresetList::addFolderToFavourite(const std::vector<std::string>& paths, int32_t mark) {
    OX_Presets::Database* db = readyDatabase(database.get());
    if (!db) return 0;
    // Each file once, however the paths nest: a recursive walk of every
    // directory given, directories inside them not walked again.
    std::vector<std::string> files;
    std::unordered_set<std::string> seen;
    // The set refuses repeats while the vector keeps the order of discovery. Given "Bass" and
    // "Bass/Deep", the files of the second turn up twice but are taken once, so they do not
    // inflate the returned count. Paths are compared as text.
    auto collect = [&](const fs::path& file) {
        if (seen.insert(file.string()).second) files.push_back(file.string());
    };
    for (const std::string& path : paths) {
        boost::system::error_code ec;
        const fs::file_status status = fs::status(path, ec);
        if (fs::is_directory(status)) {
            // With the error code, a folder that cannot be opened or read further ends the walk of
            // this path; the files collected so far are kept and the next path follows.
            for (fs::recursive_directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
                if (fs::is_regular_file(it->status())) collect(it->path());
        } else if (fs::is_regular_file(status)) {
            collect(path);
        }
    }
    std::vector<int64_t> presetIDs;
    for (const std::string& file : files) {
        const OX_Presets::FoundID found = db->findPresetIDForFile(file);
        if (found.second) presetIDs.push_back(found.first);
    }
    // Without a known preset nothing is written and no delegate is told. A result of 0 can
    // therefore mean nothing found as well as a failed write.
    if (presetIDs.empty()) return 0;
    if (!db->setFavourites(presetIDs, mark)) {
        reportMarkFailure(host, *db);
        return 0;
    }
    for (const int64_t presetID : presetIDs)
        for (PresetListItem& row : items)
            if (row.getPresetID() == presetID) row.setFavouriteMark(mark);
    db->notifyPresetTagChanged();
    return static_cast<int>(presetIDs.size());
}

// ---- The engine's meta texts ------------------------------------------------------------------

void ModulePresetList::refreshMetaParameterForTag(int64_t tagID) {
    OX_Presets::Database* db = getDatabase(0);
    if (!db || !hasCurrentPresetID) return;
    const OX_Tags::Description& tags = db->getTagsDescription();
    const OX_Tags::Group* group = tags.findGroupOfTag(tagID);
    // A tag of a sub-group is reported under its parent: one level up is enough to reach the names
    // compared below.
    if (group && group->hasParent()) group = tags.findGroup(*group->parentID);
    if (!group) return;
    // Tags of other groups have no text in the engine, so they end here without effect.
    if (group->name == "Categories")
        sendCategoriesToAudioMan();
    else if (group->name == "Features")
        sendFeaturesToAudioMan();
    else if (group->name == "Character")
        sendCharacterToAudioMan();
}

namespace {

// The current preset's tags of the group (and, with children, of its
// sub-groups in order) as the engine's meta text.
void sendGroupTags(OX_PresetListHost* host, OX_Presets::Database* db, int64_t presetID, const char* groupName,
                   const char* parameter, bool children) {
    // A null parameter means the engine has no place for this text, and the database work is
    // skipped.
    if (!host || !db || !host->getCoreStringParameter(parameter)) return;
    const OX_Tags::Description& tags = db->getTagsDescription();
    const OX_Tags::Group* group = tags.findGroupByName(groupName, &exactCompare);
    if (!group) return;
    const std::unique_ptr<OX_Presets::MetaData> meta = db->getMetaData(presetID);
    if (!meta) return;
    std::vector<long long> ids;
    auto append = [&](const OX_Tags::Group& g) {
        const auto carried = meta->tags.find(g.tagGroupID);
        if (carried != meta->tags.end()) ids.insert(ids.end(), carried->second.begin(), carried->second.end());
    };
    // With children, the tags come from the sub-groups alone; those stored directly under the
    // group itself are not added.
    if (children)
        for (const OX_Tags::Group* child : tags.getChildGroups(*group)) append(*child);
    else
        append(*group);
    // Sent even when no IDs were collected, so that removing the last tag also replaces the old
    // text in the engine.
    host->setCoreStringParameter(parameter, tags.joinTagNames(ids));
}

}  // namespace

// Categories are spread over sub-groups, hence the children flag; Features and Character are read
// from their own group.
void ModulePresetList::sendCategoriesToAudioMan() {
    if (hasCurrentPresetID) sendGroupTags(host, getDatabase(0), currentPresetID, "Categories", "MetaCat", true);
}

void ModulePresetList::sendFeaturesToAudioMan() {
    if (hasCurrentPresetID) sendGroupTags(host, getDatabase(0), currentPresetID, "Features", "MetaF", false);
}

void ModulePresetList::sendCharacterToAudioMan() {
    if (hasCurrentPresetID) sendGroupTags(host, getDatabase(0), currentPresetID, "Character", "MetaCha", false);
}

// The author is a field of the meta data, not a tag, so refreshMetaParameterForTag does not lead
// here. Without meta data the engine keeps the text it has.
void ModulePresetList::sendAuthorToAudioMan() {
    OX_Presets::Database* db = getDatabase(0);
    if (!db || !host || !hasCurrentPresetID || !host->getCoreStringParameter("MetaA")) return;
    if (const std::unique_ptr<OX_Presets::MetaData> meta = db->getMetaData(currentPresetID))
        host->setCoreStringParameter("MetaA", meta->author);
}

void ModulePresetList::sendBankToAudioMan() {
    OX_Presets::Database* db = getDatabase(0);
    if (!db || !host || !hasCurrentPresetID || !host->getCoreStringParameter("MetaB")) return;
    if (const std::unique_ptr<OX_Presets::MetaData> meta = db->getMetaData(currentPresetID))
        host->setCoreStringParameter("MetaB", meta->bank);
}
