#include "presets/OX_PresetQuery.h"

namespace OX_Presets::Query {

namespace {

const char* kRowColumns = "SELECT p.presetID, p.name, p.path, p.format, m.tagID FROM main.presets p ";
const char* kNoJunk = "p.presetID NOT IN (SELECT m.presetID FROM main.tagMap m WHERE m.tagID=0)";

std::string normalisedFolder(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

std::string escapeGlob(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '[': out += "[[]"; break;
            case ']': out += "[]]"; break;
            case '*': out += "[*]"; break;
            case '?': out += "[?]"; break;
            default: out += c;
        }
    }
    return out;
}

Fragment pathFilter(const std::string& folderPath, const std::string& column) {
    const std::string path = normalisedFolder(folderPath);
    if (path.empty() || path == "/") return Fragment(column + " GLOB ?", {"/*"});
    return Fragment("(" + column + " GLOB ? OR " + column + " = ?)", {escapeGlob(path) + "/*", path});
}

Fragment selectByTag(int64_t tagID, bool includeJunk, const Folder& folder) {
    Fragment f(std::string(kRowColumns) +
               "LEFT JOIN main.tagMap m ON m.presetID = p.presetID AND m.tagID < 10000 WHERE ");
    if (folder) f += pathFilter(*folder, "p.path") + Fragment(" AND ");
    f += "p.presetID IN (SELECT m.presetID FROM main.tagMap m WHERE m.tagID=" + std::to_string(tagID);
    f += includeJunk ? ")" : std::string(") AND ") + kNoJunk;
    f += ";";
    return f;
}

Fragment countByTag(int64_t tagID, bool includeJunk, const Folder& folder) {
    Fragment f("SELECT COUNT(p.presetID) FROM main.presets p WHERE ");
    if (folder) f += pathFilter(*folder, "p.path") + Fragment(" AND ");
    f += "p.presetID IN (SELECT m.presetID FROM main.tagMap m WHERE m.tagID=" + std::to_string(tagID);
    f += includeJunk ? ");" : std::string(") AND ") + kNoJunk + ";";
    return f;
}

namespace {

// The parts joined by " AND ", the first after `lead`.
Fragment whereOf(const Fragment& condition, bool includeJunk, const Folder& folder, const char* lead = " WHERE ") {
    std::vector<Fragment> parts;
    if (!condition.empty()) parts.push_back(condition);
    if (folder) parts.push_back(pathFilter(*folder, "p.path"));
    if (!includeJunk) parts.emplace_back(kNoJunk);
    Fragment f;
    for (size_t i = 0; i < parts.size(); ++i) {
        f += i ? " AND " : lead;
        f += parts[i];
    }
    return f;
}

}  // namespace

Fragment selectWhere(const Fragment& condition, bool includeJunk, const Folder& folder) {
    Fragment f(std::string(kRowColumns) + "LEFT JOIN main.tagMap m ON m.presetID = p.presetID  AND m.tagID < 10000");
    f += whereOf(condition, includeJunk, folder);
    f += ";";
    return f;
}

// The rows selectWhere gives: each preset once, and once more for each mark
// (a tag below 10000) it has beyond its first. Joined row by row, as the
// list does, every matching preset cost an index lookup and a row read per
// tag it has (six or so): 2.5-3 ms for a folder of 2,000 presets, of a
// count the folder tree takes after every save. The marks are few: the
// second part walks them from the tag index and looks each preset up by
// its key.
Fragment countWhere(const Fragment& condition, bool includeJunk, const Folder& folder) {
    Fragment f("SELECT (SELECT COUNT(*) FROM main.presets p");
    f += whereOf(condition, includeJunk, folder);
    // CROSS JOIN keeps the marks outermost (the planner would start from
    // a bank's index and read every row's tags again).
    f += ") + (SELECT COUNT(*) - COUNT(DISTINCT m.presetID) FROM main.tagMap m CROSS JOIN main.presets p ON "
         "p.presetID = m.presetID WHERE m.tagID < 10000";
    f += whereOf(condition, includeJunk, folder, " AND ");
    f += ");";
    return f;
}

// Counts exactly the rows selectDuplicateNames lists: the presets in the
// folder whose name occurs more than once in the whole database. (Counting
// the names repeated inside the folder, but rows everywhere, gave a number
// that did not match the list beside it.)
Fragment countDuplicateNames(const Folder& folder) {
    Fragment f("SELECT COUNT(p.presetID) FROM presets p WHERE ");
    if (folder) f += pathFilter(*folder, "p.path") + Fragment(" AND ");
    f += "p.name IN (SELECT name FROM presets GROUP BY name HAVING COUNT(name) > 1);";
    return f;
}

Fragment selectDuplicateNames(const Folder& folder) {
    Fragment f("SELECT p.presetID, p.name, p.path, p.format, m.tagID FROM presets p LEFT JOIN tagMap m ON "
               "m.presetID = p.presetID AND m.tagID < 10000 WHERE ");
    if (folder) f += pathFilter(*folder, "p.path") + Fragment(" AND ");
    f += "p.name IN (SELECT name FROM presets GROUP BY name HAVING COUNT(name) > 1) ORDER BY p.name COLLATE NOCASE";
    return f;
}

}  // namespace OX_Presets::Query
