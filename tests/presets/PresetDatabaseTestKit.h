/*
 * Builds a library on disk for a database to work on and lets tests look at the outcome.
 * Construction makes the root folders and writes the tag list and the map; patches are then added
 * as files, make creates a database with both roots registered, and open hands it the tag list and
 * map. The delegate keeps state reports in order and counts list changes, and stored globals are
 * read straight from the database file.
 */
#pragma once
// A preset library in a temporary folder (roots "Local" and "User", a tag
// list and an NKS map) and a delegate that records the states it is told.
#include <boost/filesystem.hpp>

#include <memory>
#include <string>
#include <vector>

#include "TagsTestKit.h"
#include "TestEnv.h"
#include "presets/OX_PresetDatabase.h"

namespace velorin::test {

inline std::string patchText(const std::string& meta) { return "/*@Meta\n\n" + meta + "\n*/\n#OX=Velorin\n"; }

struct PresetLibrary {
    std::string folder;
    // These paths are built from folder by their initializers, which run in order of declaration,
    // so folder has to stay the first member.
    std::string local = folder + "/Local";
    std::string user = folder + "/User";
    std::string dbPath = folder + "/Velorin_Presets.presetsdb";
    std::string tags = folder + "/Velorin_Presets.tags";
    std::string nksmap = folder + "/Velorin_Presets.nksmap";

    PresetLibrary() : PresetLibrary(makeTempDir("library")) {}
    // In a folder of the caller's (an empty one).
    explicit PresetLibrary(std::string where) : folder(std::move(where)) {
        boost::filesystem::create_directories(local);
        boost::filesystem::create_directories(user);
        writeFile(tags, kTagList);
        writeFile(nksmap, kNKSMap);
    }
    // The path starts at the library folder and includes the root, as in Local/Pads/Pad.vxp.
    void add(const std::string& relative, const std::string& bytes = patchText("Author:\n'Jo'\n")) const {
        writeFile(folder + "/" + relative, bytes);
    }
    std::unique_ptr<OX_Presets::Database> make() const {
        auto db = std::make_unique<OX_Presets::Database>(dbPath);
        db->addPresetRoot("/Local", local);
        db->addPresetRoot("/User", user);
        return db;
    }
    bool open(OX_Presets::Database& db, bool scanOnStartup = false, bool slow = false) const {
        return db.initialize(tags, nksmap, false, scanOnStartup, slow);
    }
};

struct RecordingDelegate : OX_Presets::DatabaseUpdatesDelegate {
    std::vector<int32_t> states;
    int listChanges = 0;
    void handleDatabaseState(OX_Presets::Database*, int32_t state, bool) override { states.push_back(state); }
    void handlePresetListChanged(OX_Presets::Database*) override { ++listChanges; }
};

inline int64_t globalsValue(const std::string& dbPath, const char* column) {
    // A connection of its own reads what is stored in the file, not what a running database object
    // holds in memory.
    OX_Sqlite::Database db(dbPath);
    return OX_Sqlite::queryInt64(db, std::string("SELECT ") + column + " FROM main.globals;");
}

}  // namespace velorin::test
