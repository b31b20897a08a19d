// Favourites files: the written file (a golden file), header checks before
// anything is applied, source and target marks, malformed entries, and the
// header facts of a file.
#include <gtest/gtest.h>

#include "OrvexFrame/files/LogCapture.h"
#include "PresetDatabaseTestKit.h"

using velorin::test::PresetLibrary;

namespace {

// Takes favourite marks from the database into a JSON file and back, and checks what an import
// refuses, logs or applies. The first two tests share this fixture, which puts three presets on
// disk, scans them and turns file names into row ids and marks; the last test reads header facts
// from files alone. Marks are plain integers: in a file 0 is the group "Junk" and n the group
// "Favourite n", while mark() gives -1 for a preset without a mark.
struct FavouritesLibrary {
    velorin::test::LogCapture log;
    PresetLibrary lib;
    std::unique_ptr<OX_Presets::Database> db;
    FavouritesLibrary() {
        velorin::test::writeFile(lib.tags, "Favourites: 9\n\nFeatures:\n'Mono'\n");
        // The presets and the tags file are on disk before the database is made and opened, so
        // that its scan finds them.
        for (const char* f : {"Local/Pad.vxp", "Local/Bass/Deep.fxp", "User/Lead.vxp"}) lib.add(f);
        db = lib.make();
        lib.open(*db);
        // Both calls come before a test asks for a row id; the timer callback is called directly
        // rather than left to a timer.
        db->waitForScan();
        db->timerCallback();
    }
    // Drops the found flag, so it suits only files known to have a row.
    int64_t id(const std::string& file) { return db->findPresetIDForFile(lib.folder + "/" + file).first; }
    int64_t mark(const std::string& file) {
        const auto m = db->getFavourite(id(file));
        return m.second ? m.first : -1;
    }
};

}  // namespace

TEST(FavouritesFile, ExportWritesTheGoldenFile) {
    FavouritesLibrary f;
    ASSERT_TRUE(f.db->setFavourite(f.id("Local/Pad.vxp"), 1));
    ASSERT_TRUE(f.db->setFavourite(f.id("Local/Bass/Deep.fxp"), 3));
    ASSERT_TRUE(f.db->setFavourite(f.id("User/Lead.vxp"), 0));  // junk is not exported
    const std::string out = f.lib.folder + "/out.zka-fav";
    ASSERT_TRUE(f.db->exportFavourites(out, "Maker", "Velorin", "Velorin", std::nullopt));
    EXPECT_EQ(velorin::test::readFile(out), velorin::test::readFile(velorin::test::fixturePath("presets/favourites.zka-fav")));
    // With 0 in place of nullopt the junk mark is asked for by value, and then it is written.
    ASSERT_TRUE(f.db->exportFavourites(out, "Maker", "Velorin", "Velorin", 0));
    EXPECT_NE(velorin::test::readFile(out).find("\"Junk\""), std::string::npos);
    EXPECT_FALSE(f.db->exportFavourites(f.lib.folder + "/missing/dir/x.zka-fav", "M", "P", "S", std::nullopt));
}

TEST(FavouritesFile, ImportChecksTheHeaderAndMapsMarks) {
    FavouritesLibrary f;
    const std::string file = f.lib.folder + "/in.zka-fav";
    auto write = [&](const std::string& sub, const std::string& entries) {
        velorin::test::writeFile(file, R"({"file_type":"favourites","manufacturer":"Maker","main_product":"Velorin",)"
                                       R"("sub_product":")" + sub + R"(","tag-category-fav":{)" + entries + "}}");
    };
    // "pad" is written in lower case though the file is Pad.vxp; it still gets its mark below, so
    // the case of a name does not matter. "Gone" has no file at all.
    const std::string entries = R"("Favourite 3":[{"db_path":"/Local","name":"pad","extension":".vxp"},)"
                                R"({"db_path":"/Local","name":"Gone","extension":".vxp"}],)"
                                R"("Junk":[{"db_path":"/User","name":"Lead","extension":".vxp"}])";
    write("Other", entries);
    auto r = f.db->importFavourites(file, "Maker", "Velorin", "Velorin", false, std::nullopt, std::nullopt);
    EXPECT_EQ(r.error, std::optional<std::string>("sub product is Other, but expected Velorin."));
    EXPECT_EQ(f.mark("Local/Pad.vxp"), -1);

    write("Velorin", entries);
    // Takes source mark 3 and gives it out as 5: Pad, listed under "Favourite 3", ends with 5. The
    // missing file is only logged, with the target mark, and is no error of the import.
    r = f.db->importFavourites(file, "Maker", "Velorin", "Velorin", false, 3, 5);
    EXPECT_FALSE(r.error);
    EXPECT_EQ(f.mark("Local/Pad.vxp"), 5);
    EXPECT_EQ(f.mark("User/Lead.vxp"), -1);  // only mark 3 was taken
    EXPECT_TRUE(f.log.has("Error: file '/Local/Gone.vxp' not found. Can not apply Favourite 5."));
    // Without source and target marks each group gives its own: Pad's 5 is overwritten by 3, and
    // Lead becomes junk.
    r = f.db->importFavourites(file, "Maker", "Velorin", "Velorin", false, std::nullopt, std::nullopt);
    EXPECT_EQ(f.mark("Local/Pad.vxp"), 3);
    EXPECT_EQ(f.mark("User/Lead.vxp"), 0);

    // A numeric name stops the import; the marks given before it stay.
    write("Velorin", R"("Favourite 1":[{"db_path":"/Local/Bass","name":"Deep","extension":".fxp"},)"
                     R"({"db_path":"/Local","name":7,"extension":".vxp"}])");
    r = f.db->importFavourites(file, "Maker", "Velorin", "Velorin", false, std::nullopt, std::nullopt);
    ASSERT_TRUE(r.error);
    // rfind from position 0 is a prefix test, so the rest of the message is left open.
    EXPECT_EQ(r.error->rfind("Error reading favourites file " + file + " - ", 0), 0u);
    EXPECT_EQ(f.mark("Local/Bass/Deep.fxp"), 1);
}

TEST(FavouritesFile, FileInfo) {
    const std::string folder = velorin::test::makeTempDir("favinfo");
    velorin::test::writeFile(folder + "/a.zka-fav", R"({"manufacturer":"M","main_product":"P","sub_product":"S",)"
                                                    R"("tag-category-fav":{"Junk":[],"Favourite 2":[],"Favourites":[]}})");
    const auto info = OX_Presets::readFavouritesFileInfo(folder + "/a.zka-fav");
    EXPECT_FALSE(info.error);
    EXPECT_EQ(info.subProduct, "S");
    // The marks follow the sorted group names, not their order in the file: "Favourite 2",
    // "Favourites", "Junk" give 2, -1, 0.
    EXPECT_EQ(info.marks, (std::vector<int>{2, -1, 0}));
    velorin::test::writeFile(folder + "/b.zka-fav", R"({"manufacturer":1})");
    const auto bad = OX_Presets::readFavouritesFileInfo(folder + "/b.zka-fav");
    ASSERT_TRUE(bad.error);
    EXPECT_EQ(bad.error->rfind("Error scanning favourites file ", 0), 0u);
    EXPECT_TRUE(OX_Presets::readFavouritesFileInfo(folder + "/none.zka-fav").error);
}
