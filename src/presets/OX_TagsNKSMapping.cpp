// The NKS map (".nksmap"): lines of a keyword and quoted arguments, separated
// by commas, that tell which NKS types and modes the product's categories,
// features and characters stand for. Every row is checked against the NKS
// vocabulary before it is stored; wrong lines are logged and counted.
#include <stdexcept>

#include "presets/tags/NKS_TypeTables.h"
#include "presets/OX_PresetFileRead.h"
#include "presets/OX_PresetsLog.h"
#include "presets/OX_Sqlite.h"
#include "presets/OX_TagsDatabase.h"

namespace OX_Tags {

namespace {

// 4u << 20 is 4194304 bytes. parseNKSMapping hands this to the file reader, while
// parseNKSMappingText sets no limit of its own.
constexpr size_t kNKSMapCap = 4u << 20;

// Cuts white space from both ends only: "  a b " has b = 2 and its last kept character at 4, so
// the length is 4 - 2 + 1 = 3, "a b". The result is a copy, so it may outlive the text that was
// passed in.
std::string trimmed(std::string_view s) {
    const char* ws = " \t\n\r\f\v";
    const size_t b = s.find_first_not_of(ws);
    // An empty or blank text must leave here, since substr with npos as its start would throw.
    if (b == std::string_view::npos) return {};
    return std::string(s.substr(b, s.find_last_not_of(ws) - b + 1));
}

// Every comma separates, also one between quotes, and quotes stay in the fields. A line with n
// commas gives n + 1 fields, empty ones included, so the result has at least one and the caller
// may read fields[0] unchecked.
std::vector<std::string> splitFields(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = line.find(',', start);
        // For the last field comma is npos and the count is far too large, which substr cuts to
        // the end of the line. After a trailing comma start equals the line's size, which substr
        // still accepts, and the field is empty.
        fields.push_back(trimmed(std::string_view(line).substr(start, comma - start)));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return fields;
}

// Runs a bound statement once; the step result decides success.
template <class Bind>
int storeRow(int line, const OX_Sqlite::Database& db, const char* sql, Bind bind, const char* stepLine,
             const char* errorLine, bool errorLineHasNumber = true) {
    // Preparing and binding are inside the try, so a std::runtime_error from either costs one
    // logged error and the map goes on with its next line. Exceptions of other types pass through.
    try {
        OX_Sqlite::Statement s(db, sql);
        bind(s);
        const int rc = sqlite3_step(s.get());
        // An INSERT without RETURNING gives no rows, so SQLITE_DONE is its one successful result.
        if (rc != SQLITE_DONE) {
            OX_PresetsLog::printf(stepLine, line, rc);
            return 1;
        }
        return 0;
    } catch (const std::runtime_error& e) {
        // The arguments must fit the format: with the flag set errorLine holds a %d and then a %s,
        // otherwise just a %s, as in the text that addPreDefinedMode passes.
        if (errorLineHasNumber) OX_PresetsLog::printf(errorLine, line, e.what());
        else OX_PresetsLog::printf(errorLine, e.what());
        return 1;
    }
}


}  // namespace

// The UPDATE has no WHERE and creates no row, so the settings row from createTagTables must exist
// first or the value is lost. Unlike storeRow there is no catch here, and an exception ends the
// whole parse.
void setNKSKind(int kind, const OX_Sqlite::Database& db) {
    OX_Sqlite::Statement s(db, "UPDATE tagGlobals SET NKSKind=?;");
    s.bind(1, int64_t{kind});
    s.run();
}

// Stores the code 0, 1 or 2 that the parser derives from the version text, not the version itself.
// The settings row must exist here too.
void setNKSVersion(int version, const OX_Sqlite::Database& db) {
    OX_Sqlite::Statement s(db, "UPDATE tagGlobals SET NKSVersion=?;");
    s.bind(1, int64_t{version});
    s.run();
}

// Reads a[0] to a[2] unchecked, so a caller must pass at least three fields; the parser's keyword
// table sees to that. mapType 0, 1 and 2 come from Category, MonoCategory and PolyCategory and
// share one table.
int createTypeMap(int line, int mapType, const NKSFields& a, const OX_Sqlite::Database& db, int kind, int version) {
    const std::string& category = a[0];
    const std::string& subCategory = a[1];
    const std::string& type = a[2];
    // Just Category may leave out the fourth argument. The missing subtype is then checked and
    // bound as an empty text.
    const std::string subType = a.size() > 3 ? a[3] : std::string();
    // The check covers the NKS side of the row. The product's category and subcategory are stored
    // as written and appear in the log line to help find the entry.
    if (!NKS_isKnownTypePair(type, subType, kind, version)) {
        OX_PresetsLog::printf("ERROR(%d): '%s':'%s' is not a correct NKS type! (mapped from '%s':'%s')", line,
                              type.c_str(), subType.c_str(), category.c_str(), subCategory.c_str());
        return 1;
    }
    return storeRow(
        line, db, "INSERT INTO NKSTypes(maptype,category,subcategory,type,subtype) VALUES(?,?,?,?,?);",
        [&](OX_Sqlite::Statement& s) {
            s.bind(1, int64_t{mapType}).bind(2, category).bind(3, subCategory).bind(4, type).bind(5, subType);
        },
        "ERROR(line %d): createTypeMap - query returned %d", "ERROR(line %d): createTypeMap - sqlite error:%s\n");
}

// Feature and Application rows share a table, and an application's name goes into the feature
// column. The argument which (0 feature, 1 application) takes the place kind has in the other
// checks; the parser refuses the keyword that does not suit the kind, so the two agree there.
int createFeatureOrApplicationMap(int line, const NKSFields& a, const OX_Sqlite::Database& db, int which,
                                  int version) {
    if (!NKS_isKnownTerm(a[1], which, version)) {
        OX_PresetsLog::printf("ERROR(line %d): '%s' is not a correct NKS mode! (mapped from feature:'%s')", line,
                              a[1].c_str(), a[0].c_str());
        return 1;
    }
    return storeRow(
        line, db, "INSERT INTO NKSFeatureApplicationModes(feature,mode) VALUES(?,?);",
        [&](OX_Sqlite::Statement& s) { s.bind(1, a[0]).bind(2, a[1]); },
        "ERROR(line %d): createFeatureOrApplicationMap - query returned %d",
        "ERROR(line %d): createFeatureApplicationMap - sqlite error:%s\n");
}

// Needs two fields, the character and then the mode. Only the mode is compared with the NKS terms
// for this kind and version.
int createCharacterMap(int line, const NKSFields& a, const OX_Sqlite::Database& db, int kind, int version) {
    if (!NKS_isKnownTerm(a[1], kind, version)) {
        OX_PresetsLog::printf("ERROR(line %d): '%s' is not a correct NKS mode! (mapped from character:'%s')", line,
                              a[1].c_str(), a[0].c_str());
        return 1;
    }
    return storeRow(
        line, db, "INSERT INTO NKSCharacterModes(character,mode) VALUES(?,?);",
        [&](OX_Sqlite::Statement& s) { s.bind(1, a[0]).bind(2, a[1]); },
        "ERROR(line %d): createCharacterMap - query returned %d", "ERROR(line %d): createCharacterMap - sqlite error:%s\n");
}

// The mode is the third field, after category and subcategory, so fewer than three fields would be
// read past the end.
int createCategoryModeMap(int line, const NKSFields& a, const OX_Sqlite::Database& db, int kind, int version) {
    if (!NKS_isKnownTerm(a[2], kind, version)) {
        OX_PresetsLog::printf("ERROR(line %d): '%s' is not a correct NKS mode! (mapped from '%s':'%s')", line,
                              a[2].c_str(), a[0].c_str(), a[1].c_str());
        return 1;
    }
    return storeRow(
        line, db, "INSERT INTO NKSCategoryModes(category,subcategory,mode) VALUES(?,?,?);",
        [&](OX_Sqlite::Statement& s) { s.bind(1, a[0]).bind(2, a[1]).bind(3, a[2]); },
        "ERROR(line %d): createCategoryModeMap - query returned %d",
        "ERROR(line %d): createCategoryModeMap - sqlite error:%s\n");
}

// Both fields are NKS texts and are checked together as a pair. The Type keyword takes exactly two
// arguments, so a type without a subtype is written with "" as the second.
int addPreDefinedType(int line, const NKSFields& a, const OX_Sqlite::Database& db, int kind, int version) {
    if (!NKS_isKnownTypePair(a[0], a[1], kind, version)) {
        OX_PresetsLog::printf("ERROR(line %d):  '%s':'%s' is not a correct predefined NKS type!", line, a[0].c_str(),
                              a[1].c_str());
        return 1;
    }
    return storeRow(
        line, db, "INSERT INTO NKSPreDefinedTypes(type,subtype) VALUES(?,?);",
        [&](OX_Sqlite::Statement& s) { s.bind(1, a[0]).bind(2, a[1]); },
        "ERROR(line %d): addPreDefinedType - query returned %d", "ERROR(line %d): addPreDefinedType - sqlite error:%s\n");
}

// Removes the quotes itself, because the log line shows the argument with them: "Abc" has 5
// characters, and substr(1, 3) leaves Abc. The parser has already refused arguments under two
// characters; for other callers these become an empty mode, which still goes through the check.
int addPreDefinedMode(int line, const std::string& argument, const OX_Sqlite::Database& db, int kind, int version) {
    const std::string mode = argument.size() >= 2 ? argument.substr(1, argument.size() - 2) : std::string();
    if (!NKS_isKnownTerm(mode, kind, version)) {
        OX_PresetsLog::printf("ERROR(line %d): '%s' is not a correct predefinded NKS mode!", line, argument.c_str());
        return 1;
    }
    return storeRow(
        line, db, "INSERT INTO NKSPreDefinedModes(mode) VALUES(?);",
        [&](OX_Sqlite::Statement& s) { s.bind(1, mode); }, "ERROR(line %d): addPreDefinedMode - query returned %d\n",
        "Tags::addPreDefinedMode - sqlite error:%s\n", false);
}

// Goes through the text once, line by line. Synth, FX and NKSVersion lines change the state that
// later lines are checked with, and map lines become rows through the writers above. Rows stored
// before a wrong line stay stored.
int parseNKSMappingText(std::string_view text, const std::string& pathForLog, const OX_Sqlite::Database& db) {
    // Matches the starting value of version below, so the database and the checks agree even when
    // the map has no NKSVersion line.
    setNKSVersion(1, db);
    int kind = 0;
    int version = 1;
    bool kindSeen = false;
    bool versionSeen = false;
    bool headerChecked = false;
    int errors = 0;
    int lineNumber = 1;

    struct MapKeyword {
        const char* name;
        int minArgs;
        int maxArgs;
        int shownCount;  // the count the error line names
    };
    // The minimum counts are what lets the row writers index their fields unchecked, for example
    // a[2] for CategoryMode. A new keyword needs an entry here and a branch in the chain at the
    // end of the loop, whose last else treats whatever is left as Mode.
    static const MapKeyword kMapKeywords[] = {
        {"Category", 3, 4, 4}, {"MonoCategory", 4, 4, 4}, {"PolyCategory", 4, 4, 4}, {"Feature", 2, 2, 2},
        {"Application", 2, 2, 2}, {"Character", 2, 2, 2}, {"CategoryMode", 3, 3, 3}, {"Type", 2, 2, 2},
        {"Mode", 1, 1, 1},
    };

    size_t start = 0;
    // With <= a text that ends in a line break, or is empty, gets one last pass over an empty
    // line. That pass sets start to size + 1 and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        const std::string line = trimmed(text.substr(start, end - start));
        // Counted before lines are skipped, so blank and comment lines also move the number
        // forward.
        const int number = lineNumber++;
        start = end + 1;
        // One slash at the start is enough to make a comment line. Skipping empty lines here also
        // means line.front() is never called on an empty string.
        if (line.empty() || line.front() == '/') continue;
        const std::vector<std::string> fields = splitFields(line);
        const std::string& keyword = fields[0];
        // Only the first field is looked at, and the words may occur again: the last one decides
        // what tagGlobals holds, while each map line is checked with the kind in force when it is
        // reached.
        if (keyword == "Synth" || keyword == "FX") {
            kind = keyword == "FX" ? 1 : 0;
            kindSeen = true;
            setNKSKind(kind, db);
            OX_PresetsLog::printf("NKSMapping: %s", keyword.c_str());
            continue;
        }
        // The whole field must match, so spaces around the equals sign or another version number
        // make the line an unrecognized keyword, which counts as an error.
        if (keyword == "NKSVersion=1.0" || keyword == "NKSVersion=1.5" || keyword == "NKSVersion=2.0") {
            version = keyword == "NKSVersion=1.0" ? 0 : keyword == "NKSVersion=1.5" ? 1 : 2;
            versionSeen = true;
            setNKSVersion(version, db);
            // "NKSVersion=" is 11 characters long, so the log shows just the number, such as 1.5.
            OX_PresetsLog::printf("NKSMapping: NKS Version %s", keyword.c_str() + 11);
            continue;
        }
        const MapKeyword* map = nullptr;
        for (const MapKeyword& k : kMapKeywords)
            if (keyword == k.name) map = &k;
        if (!map) {
            OX_PresetsLog::printf("ERROR(line %d): keyword %s not recognized.", number, keyword.c_str());
            ++errors;
            continue;
        }
        // Runs once, at the first known map keyword, even if that line turns out wrong later. It
        // can add two errors, but the line is still handled, with kind 0 and version 1 where the
        // header gave none. A header line further down does not take the errors back.
        if (!headerChecked) {
            headerChecked = true;
            if (!kindSeen) {
                OX_PresetsLog::printf("ERROR: NKSMap needs 'Synth' or 'FX' before map keywords.");
                ++errors;
            }
            if (!versionSeen) {
                OX_PresetsLog::printf("ERROR: NKSMap needs 'NKSVersion=1.0' or 'NKSVersion=1.5' before map keywords.");
                ++errors;
            }
        }
        // The keyword itself is fields[0] and is not counted: a Feature line with two arguments
        // has 3 fields and a count of 2.
        const int count = static_cast<int>(fields.size()) - 1;
        if (count < map->minArgs || count > map->maxArgs) {
            OX_PresetsLog::printf("ERROR(line %d): keyword %s expects %d arguments.", number, keyword.c_str(),
                                  map->shownCount);
            ++errors;
            continue;
        }
        // As kind starts at 0, a map without a Synth or FX line accepts Feature and refuses
        // Application.
        if (keyword == "Feature" && kind != 0) {
            OX_PresetsLog::printf("ERROR(line %d): used keyword %s in an effect! use 'Application' instead.", number,
                                  keyword.c_str());
            ++errors;
            continue;
        }
        if (keyword == "Application" && kind == 0) {
            OX_PresetsLog::printf("ERROR(line %d): used keyword %s in an instrument! use 'Feature' instead.", number,
                                  keyword.c_str());
            ++errors;
            continue;
        }
        // Every argument is written in quotes; one that is too short to hold
        // them is an error rather than a cut past its end.
        NKSFields args;
        // A continue inside the inner loop would only move to the next argument, so this flag
        // carries the failure out to the line loop.
        bool quoted = true;
        for (size_t i = 1; i < fields.size(); ++i) {
            if (fields[i].size() < 2) {
                OX_PresetsLog::printf("ERROR(line %d): argument '%s' of keyword %s is not quoted.", number,
                                      fields[i].c_str(), keyword.c_str());
                quoted = false;
                break;
            }
            // The first and last characters are dropped whatever they are. An argument written as
            // "" has length 2 and gives an empty text, which is allowed at this point.
            args.push_back(fields[i].substr(1, fields[i].size() - 2));
        }
        if (!quoted) {
            ++errors;
            continue;
        }
        // Each writer returns 0 or 1, so a line adds at most one error here. Mode gets fields[1]
        // with its quotes, the others get args without them.
        if (keyword == "Category") errors += createTypeMap(number, 0, args, db, kind, version);
        else if (keyword == "MonoCategory") errors += createTypeMap(number, 1, args, db, kind, version);
        else if (keyword == "PolyCategory") errors += createTypeMap(number, 2, args, db, kind, version);
        else if (keyword == "Feature") errors += createFeatureOrApplicationMap(number, args, db, 0, version);
        else if (keyword == "Application") errors += createFeatureOrApplicationMap(number, args, db, 1, version);
        else if (keyword == "Character") errors += createCharacterMap(number, args, db, kind, version);
        else if (keyword == "CategoryMode") errors += createCategoryModeMap(number, args, db, kind, version);
        else if (keyword == "Type") errors += addPreDefinedType(number, args, db, kind, version);
        else errors += addPreDefinedMode(number, fields[1], db, kind, version);
    }
    OX_PresetsLog::printf("nksmap file '%s' parsed with %d errors.", pathForLog.c_str(), errors);
    return errors;
}

// An unreadable file throws, whereas wrong lines do not. The error count is dropped here and is
// seen only in the log.
void parseNKSMapping(const std::string& path, const OX_Sqlite::Database& db) {
    std::string text;
    if (!OX_PresetFiles::readWhole(path, kNKSMapCap, text)) throw std::runtime_error("could not read NKS map " + path);
    parseNKSMappingText(text, path, db);
}

}  // namespace OX_Tags
