#pragma once
// Helpers of the tags tests: a tag list, an NKS map and a built tags
// database attached to a scratch connection as "tagsDB".
#include <boost/filesystem.hpp>

#include <ctime>
#include <memory>
#include <string>

#include "TestEnv.h"
#include "presets/OX_Sqlite.h"
#include "presets/tags/OX_Tags.h"
#include "presets/OX_TagsDatabase.h"

namespace velorin::test {

// Favourites 98, two sub-categories of three and two entries, four characters.
inline const char* kTagList =
    "Favourites: 98\n\n"
    "Categories:\n'Bass:Sub, Synth, Acid, Pads/Pad Sounds:Warm, Cold'\n\n"
    "Features:\n'Mono, Poly'\n\n"
    "Character:\n'Dark, Bright, Soft, Hard'\n";

inline const char* kNKSMap =
    "Synth\nNKSVersion=1.5\n"
    "Category, 'Bass', 'Sub', 'Bass', 'Synth'\n"
    "MonoCategory, 'Bass', 'Acid', 'Bass', 'Line'\n"
    "Feature, 'Mono', 'Monophonic'\n"
    "Character, 'Dark', 'Dark'\n"
    "CategoryMode, 'Pads', 'Warm', 'Layered'\n"
    "Type, 'Synth Pad', 'Basic'\n"
    "Mode, 'Analog'\n";

struct TagFiles {
    std::string folder;
    std::string tags, tagsdb, nksmap;

    explicit TagFiles(const std::string& tagList = kTagList, const std::string& map = kNKSMap)
        : folder(makeTempDir("tags")),
          tags(folder + "/Velorin_Presets.tags"),
          tagsdb(tags + "db"),
          nksmap(folder + "/Velorin_Presets.nksmap") {
        if (!tagList.empty()) writeFile(tags, tagList);
        if (!map.empty()) writeFile(nksmap, map);
    }
    int build() const { return OX_Tags::createTagDatabase(tagsdb, tags, nksmap); }
    static void setTime(const std::string& path, std::time_t t) { boost::filesystem::last_write_time(path, t); }
};

// A scratch connection with the tags database attached as "tagsDB".
struct AttachedTags {
    std::unique_ptr<OX_Sqlite::Database> db;
    explicit AttachedTags(const std::string& tagsdb) {
        db = std::make_unique<OX_Sqlite::Database>(makeTempDir("scratch") + "/main.db");
        OX_Sqlite::Statement s(*db, "ATTACH DATABASE ? AS tagsDB;");
        s.bind(1, tagsdb).run();
    }
    OX_Tags::Description load() const {
        OX_Tags::Description d;
        OX_Tags::loadDescription(d, *db);
        return d;
    }
};

}  // namespace velorin::test
