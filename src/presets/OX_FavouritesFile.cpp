// Favourites files: a JSON object naming, per favourite mark, the presets
// that carry it by database folder, name and extension. Keys are sorted (the
// JSON library keeps them so), indent 4, a line feed at the end:
//   {"file_type": "favourites", "main_product": ..., "manufacturer": ...,
//    "sub_product": ..., "tag-category-fav": {"Favourite 1": [{"db_path":
//    "/Local", "extension": ".vxp", "name": "Pad"}], ...}}
#include <nlohmann/json.hpp>

#include <strings.h>

#include "OrvexFrame/files/OX_AtomicFile.h"
#include "presets/OX_FavouriteMarks.h"
#include "presets/OX_PresetDatabaseImpl.h"
#include "presets/OX_PresetFileRead.h"
#include "presets/OX_PresetsLog.h"

namespace OX_Presets {

namespace {

// 64 shifted left by 20 gives 67108864 bytes (64 MiB), handed to readWhole as its limit.
constexpr size_t kFavouritesFileCap = 64u << 20;

// Throws both for a file that cannot be read and for text that is not JSON, so each caller turns
// either failure into its own error text in a single catch.
nlohmann::json readJson(const std::string& path) {
    std::string text;
    if (!OX_PresetFiles::readWhole(path, kFavouritesFileCap, text)) throw std::runtime_error("cannot read the file");
    return nlohmann::json::parse(text);
}

}  // namespace

// Builds the whole document in memory and then replaces the file in one call. Without `mark` the
// loop starts at 1, so "Junk" is written only when the caller passes 0. Failures are logged and
// answered with false; no exception derived from std::exception leaves.
bool Database::exportFavourites(const std::string& path, const std::string& manufacturer,
                                const std::string& mainProduct, const std::string& subProduct, std::optional<int> mark) {
    try {
        nlohmann::json doc = {{"file_type", "favourites"},
                              {"manufacturer", manufacturer},
                              {"main_product", mainProduct},
                              {"sub_product", subProduct}};
        const OX_Tags::Description& tags = impl->tagsDescription;
        std::vector<int> marks;
        if (mark) marks.push_back(*mark);
        else
            for (int m = 1; m < tags.favouriteMarkCount(); ++m) marks.push_back(m);
        for (int m : marks) {
            const int64_t tagID = tags.getFavouriteTagID(m);
            // A mark without a tag gets no key. If that holds for every mark asked for,
            // "tag-category-fav" is never created, and importFavourites treats such a file as
            // having no list.
            if (tagID < 0) continue;
            nlohmann::json& entries = doc["tag-category-fav"][favouriteMarkName(m)];
            // Set before the rows are added, so a mark that no preset carries is written as [] and
            // not as null.
            entries = nlohmann::json::array();
            for (const auto& row : queryPresets(Query::selectByTag(tagID, true, std::nullopt), &std::strcmp))
                entries.push_back({{"db_path", row->dbPath}, {"name", row->name}, {"extension", row->extension}});
        }
        // dump throws on a string that is not valid UTF-8. As it runs before the replacement, such
        // a name ends in the catch with the file at `path` untouched.
        const std::string text = doc.dump(4) + "\n";
        if (!OX_AtomicFile::replace(path, text)) {
            OX_PresetsLog::format("ERROR: Could not open/create file at '{}'", path);
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        OX_PresetsLog::format("Error writing favourties file to {} - {}", path, e.what());
        return false;
    }
}

// Checks the header, clears the marks to be replaced, then looks up each listed preset by folder,
// name and extension and gives it its mark. With `countOnly` neither the deletion nor the marking
// is done.
FavouritesImportResult Database::importFavourites(const std::string& path, const std::string& manufacturer,
                                                  const std::string& mainProduct, const std::string& subProduct,
                                                  bool countOnly, std::optional<int> sourceMark,
                                                  std::optional<int> targetMark, bool replaceMarks) {
    FavouritesImportResult result;
    // Declared outside the try so that the catch can still commit it. It stays empty until the
    // header has been accepted.
    std::optional<OX_Sqlite::Transaction> transaction;
    try {
        const nlohmann::json doc = readJson(path);
        if (!doc.is_object()) throw std::runtime_error("the document is not an object");
        // The header first: another product's file changes nothing.
        struct Check {
            const char* key;
            // A reference to the caller's string, so a Check must not outlive this call.
            const std::string& expected;
            const char* text;
        };
        const Check checks[] = {{"manufacturer", manufacturer, "manufacturer is {}, but expected {}."},
                                {"main_product", mainProduct, "main product is {}, but expected {}."},
                                {"sub_product", subProduct, "sub product is {}, but expected {}."}};
        for (const Check& c : checks) {
            // A missing key or a value that is not a string throws here and is reported as a read
            // error, not as a mismatch.
            const std::string value = doc.at(c.key).get<std::string>();
            if (value != c.expected) {
                result.error = fmt::format(fmt::runtime(c.text), value, c.expected);
                return result;
            }
        }
        const OX_Tags::Description& tags = impl->tagsDescription;
        std::vector<int> marks;
        if (sourceMark) marks.push_back(*sourceMark);
        else
            for (int m = 0; m < tags.favouriteMarkCount(); ++m) marks.push_back(m);
        const auto list = doc.find("tag-category-fav");
        const bool hasList = list != doc.end() && list->is_object();
        // Nothing to give and nothing to clear: the call ends with an empty error before a
        // transaction is opened.
        if (!hasList && !replaceMarks) return result;
        transaction.emplace(*impl->connection);
        if (replaceMarks && !countOnly) {
            std::vector<int64_t> cleared;
            // With a target of 3 only that mark is cleared. Without a target the marks from 1 up
            // are cleared, and "Junk" keeps its presets.
            if (targetMark)
                cleared.push_back(tags.getFavouriteTagID(*targetMark));
            else
                for (int m = 1; m < tags.favouriteMarkCount(); ++m) cleared.push_back(tags.getFavouriteTagID(m));
            for (int64_t id : cleared) {
                OX_Sqlite::Statement s(*impl->connection, "DELETE FROM main.tagMap WHERE tagID=?;");
                s.bind(1, id).run();
            }
        }
        // Replacing from a file without a list still counts as success: the deletions above are
        // committed and the marks end up empty.
        if (!hasList) {
            transaction->commit();
            impl->bumpChangeCounter(*impl->connection);
            return result;
        }
        for (int m : marks) {
            // With source 2 and target 5 the presets under "Favourite 2" receive mark 5; without a
            // target they receive mark 2.
            const int give = targetMark.value_or(m);
            const auto entries = list->find(favouriteMarkName(m));
            if (entries == list->end() || !entries->is_array()) continue;
            for (const nlohmann::json& entry : *entries) {
                // An entry lacking one of the three fields throws and ends the import, whereas a
                // preset the database does not know is only logged and passed over.
                const std::string dbPath = entry.at("db_path").get<std::string>();
                const std::string name = entry.at("name").get<std::string>();
                const std::string extension = entry.at("extension").get<std::string>();
                const FoundID found = impl->findPresetID(*impl->connection, name, extension, dbPath);
                if (!found.second) {
                    OX_PresetsLog::format("Error: file '{}/{}{}' not found. Can not apply {}.", dbPath, name, extension,
                                          favouriteMarkName(give));
                    continue;
                }
                const FoundID current = impl->getFavourite(*impl->connection, found.first);
                // A preset that already has the mark is not written again.
                if (current.second && current.first == tags.getFavouriteTagID(give)) continue;
                if (!countOnly) impl->setFavourite(*impl->connection, found.first, give);
            }
        }
        transaction->commit();
        if (replaceMarks) impl->bumpChangeCounter(*impl->connection);
    } catch (const std::exception& e) {
        result.error = fmt::format("Error reading favourites file {} - {}", path, e.what());
        // The marks given before the failure stay, unless they were to
        // replace others: then the transaction goes back whole.
        try {
            // The commit can throw as well, and this inner try keeps that from leaving the
            // function; `result.error` already holds the first failure.
            if (transaction && !replaceMarks) transaction->commit();
        } catch (const std::exception&) {
        }
    }
    return result;
}

// Reads the header and the mark names without touching the database. Fields read before a failure
// stay filled: if "sub_product" is missing, the manufacturer and main product are set along with
// the error.
FavouritesFileInfo readFavouritesFileInfo(const std::string& path) {
    FavouritesFileInfo info;
    try {
        const nlohmann::json doc = readJson(path);
        info.manufacturer = doc.at("manufacturer").get<std::string>();
        info.mainProduct = doc.at("main_product").get<std::string>();
        info.subProduct = doc.at("sub_product").get<std::string>();
        const auto list = doc.find("tag-category-fav");
        if (list != doc.end()) {
            if (list->is_object()) {
                // The keys come in text order, not by number: "Favourite 10", "Favourite 2",
                // "Junk" give 10, 2, 0. A key that names no mark adds -1.
                for (const auto& [key, value] : list->items()) info.marks.push_back(parseFavouriteMark(key));
            } else if (list->is_array()) {
                for (size_t i = 0; i < list->size(); ++i) info.marks.push_back(parseFavouriteMark(std::to_string(i)));
            }
        }
    } catch (const std::exception& e) {
        info.error = fmt::format("Error scanning favourites file {} - {}", path, e.what());
    }
    return info;
}

}  // namespace OX_Presets
