// The user's copies of the product's tag list and NKS map follow the files
// the product installs until the user edits them; the preset database then
// offers the new tags and files the presets under them.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <fmt/format.h>

#include <cstring>
#include <ctime>
#include <optional>
#include <string>

#include "OrvexFrame/files/LogCapture.h"
#include "PresetListTestKit.h"
#include "presets/OX_PresetDatabase.h"
#include "presets/OX_ProductDataCopies.h"
#include "presets/tags/OX_Tags.h"

namespace fs = boost::filesystem;
using velorin::test::FakeListHost;
using velorin::test::readFile;
using velorin::test::writeFile;
namespace copies = OX_ProductDataCopies;

namespace {

const std::string kData = VELORIN_FACTORY_DATA;

// A tag list and NKS map as one version of the product (or the user) wrote them.
struct Version {
    std::string tags, nksmap;
};

const Version& shipped(const char* which) {
    static const Version earlier{readFile(velorin::test::fixturePath("presets/earlier/Velorin_Presets.tags")),
                                 readFile(velorin::test::fixturePath("presets/earlier/Velorin.nksmap"))};
    static const Version current{readFile(kData + "/Velorin_Presets.tags"), readFile(kData + "/Velorin.nksmap")};
    // A test build of the product that no list of earlier versions knows.
    static const Version beta{earlier.tags + "\nMood:\n'Calm'\n", earlier.nksmap + "Feature, 'Glide', 'Glide/Pitch Mod'\n"};
    // The earlier files with the user's own tag.
    static const Version edited{earlier.tags + "\nMine:\n'Good'\n", earlier.nksmap + "Character, 'Hard', 'Percussive'\n"};
    if (!std::strcmp(which, "earlier")) return earlier;
    if (!std::strcmp(which, "current")) return current;
    if (!std::strcmp(which, "beta")) return beta;
    return edited;
}

const char* const kKeptLine = "has been edited and is kept";

// One start of the main list: the copies are updated, the database opened
// and scanned; the result is what the database then offers.
struct Offered {
    bool pluck = false;        // "Keys:Pluck"
    bool duo = false;          // the feature "Duo"
    bool mine = false;         // the user's own group
    bool pluckFiled = false;   // the factory preset carries its "Keys:Pluck"
};

Offered start(FakeListHost& host, const std::string& pluckPreset) {
    velorin::test::ManagerReset reset;
    std::unique_ptr<ModulePresetList> list =
        OX_PresetManagerImpl::getInstance().createModulePresetList(&host, "Presets", "main", 0, 64);
    const std::shared_ptr<OX_Presets::Database> db = list->getSharedDatabase();
    if (!db) return {};
    velorin::test::settle(*db, host);
    const OX_Tags::Description& d = db->getTagsDescription();
    Offered o;
    const OX_Tags::Group* categories = d.findGroupByName("Categories", std::strcmp);
    const OX_Tags::Group* features = d.findGroupByName("Features", std::strcmp);
    const auto pluck = categories ? d.parseTagNames("Keys:Pluck", *categories) : std::vector<long long>{};
    o.pluck = pluck.size() == 1;
    o.duo = features && d.parseTagNames("Duo", *features).size() == 1;
    o.mine = d.findGroupByName("Mine", std::strcmp) != nullptr;
    const OX_Presets::FoundID preset = db->findPresetIDForFile(pluckPreset);
    o.pluckFiled = o.pluck && preset.second && db->hasTag(preset.first, pluck[0]);
    list.reset();
    return o;
}

int count(const velorin::test::LogCapture& log, const char* part) {
    int n = 0;
    for (const std::string& line : log.lines()) n += line.find(part) != std::string::npos;
    return n;
}

}  // namespace

// A user of an earlier version has the database, the tags database and the
// preset rows that version made from their copies; then the product's files
// change (or not) and the editor starts twice.
TEST(ProductDataCopies, CopiesFollowTheProductUntilTheUserEditsThem) {
    struct Case {
        const char* name;
        const char* copy;      // the user's copies before; null: none
        const char* recorded;  // what the record says they were made from; null: no record
        const char* machine;   // what the product installs now
        const char* want;      // the user's copies after
        bool newTags;          // "Keys:Pluck" and "Duo" offered, the preset filed under them
        int keptLines;         // log lines over both starts saying an edited copy was kept
    };
    const Case cases[] = {
        {"missing copy", nullptr, nullptr, "current", "current", true, 0},
        {"unedited copy of the earlier product, no record", "earlier", nullptr, "current", "current", true, 0},
        {"unedited copy with its record", "beta", "beta", "current", "current", true, 0},
        {"unknown copy without a record counts as edited", "beta", nullptr, "current", "beta", false, 1},
        {"edited copy without a record", "edited", nullptr, "current", "edited", false, 1},
        {"edited copy with its record", "edited", "earlier", "current", "edited", false, 1},
        {"the record wins over the earlier product's list", "earlier", "beta", "current", "earlier", false, 1},
        {"record present, machine unchanged, copy unedited", "current", "current", "current", "current", true, 0},
        {"record present, machine unchanged, copy edited", "edited", "current", "current", "edited", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        velorin::test::LogCapture log;
        FakeListHost host;
        const std::string sub = host.product.subProduct;
        const fs::path userTags = fs::path(host.dataFolder) / (sub + "_Presets.tags");
        const fs::path userMap = fs::path(host.dataFolder) / (sub + ".nksmap");
        const std::string presets = host.folder(OX_FolderKind::AudioPresets, OX_FolderDomain::Local);
        const std::string pluck = presets + "/Nylon Pluck.vxp";
        fs::copy_file(kData + "/Presets/Nylon Pluck.vxp", pluck);
        fs::copy_file(kData + "/Presets/Sync Lead.vxp", presets + "/Sync Lead.vxp");
        if (c.copy) {
            writeFile(userTags.string(), shipped(c.copy).tags);
            writeFile(userMap.string(), shipped(c.copy).nksmap);
        }
        if (c.recorded) {
            for (const auto& [copy, bytes] : {std::pair{userTags, shipped(c.recorded).tags},
                                             std::pair{userMap, shipped(c.recorded).nksmap}})
                writeFile(copies::recordPath(copy).string(),
                          fmt::format("copied {:016x}\n", copies::contentHash(bytes)));
        }

        // The earlier version's session (no product files to update from yet).
        start(host, pluck);
        const std::string tagsdb = userTags.string() + "db";
        // That session was some time ago.
        if (fs::exists(tagsdb)) fs::last_write_time(tagsdb, std::time(nullptr) - 100);

        const std::string machine = host.folder(OX_FolderKind::ProductData, OX_FolderDomain::Local);
        writeFile(machine + "/" + userTags.filename().string(), shipped(c.machine).tags);
        writeFile(machine + "/" + userMap.filename().string(), shipped(c.machine).nksmap);
        log.clear();
        const Offered first = start(host, pluck);
        // The copy made or replaced at this start is recorded at once.
        if (!std::strcmp(c.want, "current")) {
            const std::optional<copies::Record> made = copies::readRecord(userMap);
            EXPECT_TRUE(made && made->copiedFrom == copies::contentHash(shipped("current").nksmap));
        }
        const Offered second = start(host, pluck);

        EXPECT_EQ(readFile(userTags.string()), shipped(c.want).tags);
        EXPECT_EQ(readFile(userMap.string()), shipped(c.want).nksmap);
        for (const Offered& o : {first, second}) {
            EXPECT_EQ(o.pluck, c.newTags);
            EXPECT_EQ(o.duo, c.newTags);
            EXPECT_EQ(o.pluckFiled, c.newTags);
            EXPECT_EQ(o.mine, !std::strcmp(c.want, "edited"));
        }
        // Once for each of the two files.
        EXPECT_EQ(count(log, kKeptLine), 2 * c.keptLines);
        EXPECT_EQ(count(log, "ERROR"), 0);
        // A copy that follows the product records what it was made from.
        const std::optional<copies::Record> record = copies::readRecord(userTags);
        ASSERT_TRUE(record.has_value());
        if (!std::strcmp(c.want, "current")) {
            EXPECT_EQ(record->copiedFrom, copies::contentHash(shipped("current").tags));
        }
        EXPECT_EQ(record->keptAgainst.has_value(), c.keptLines > 0);
    }
}

// The hashes of the earlier product's files are the ones the code knows.
TEST(ProductDataCopies, TheEarlierProductsFilesAreKnown) {
    EXPECT_TRUE(copies::isEarlierProductCopy(copies::contentHash(shipped("earlier").tags)));
    EXPECT_TRUE(copies::isEarlierProductCopy(copies::contentHash(shipped("earlier").nksmap)));
    EXPECT_FALSE(copies::isEarlierProductCopy(copies::contentHash(shipped("current").tags)));
    EXPECT_FALSE(copies::isEarlierProductCopy(copies::contentHash(shipped("edited").tags)));
    EXPECT_EQ(copies::contentHash(""), 0xcbf29ce484222325ull);
    EXPECT_EQ(copies::contentHash("a"), 0xaf63dc4c8601ec8cull);
}

// A record that cannot be read as one is no record; a link the user put in
// place of the copy is theirs and stays a link.
TEST(ProductDataCopies, BrokenRecordsAndLinks) {
    velorin::test::LogCapture log;
    const std::string folder = velorin::test::makeTempDir("copies");
    const fs::path machine = folder + "/machine.tags";
    const fs::path copy = folder + "/user/Velorin_Presets.tags";
    writeFile(machine.string(), shipped("current").tags);

    writeFile(copy.string(), shipped("earlier").tags);
    for (const char* text : {"copied 12\n", "copied zz00000000000000\n", "made 0000000000000000\n"}) {
        writeFile(copies::recordPath(copy).string(), text);
        EXPECT_FALSE(copies::readRecord(copy).has_value()) << text;
    }
    // No record: the earlier product's file is replaced.
    EXPECT_EQ(copies::update(machine, copy), copies::Outcome::Replaced);
    EXPECT_EQ(readFile(copy.string()), shipped("current").tags);
    EXPECT_EQ(copies::update(machine, copy), copies::Outcome::Current);

    const fs::path target = folder + "/mine.tags";
    writeFile(target.string(), shipped("earlier").tags);
    fs::remove(copy);
    fs::remove(copies::recordPath(copy));
    fs::create_symlink(target, copy);
    EXPECT_EQ(copies::update(machine, copy), copies::Outcome::KeptEdited);
    EXPECT_TRUE(fs::is_symlink(copy));
    EXPECT_EQ(readFile(target.string()), shipped("earlier").tags);

    EXPECT_EQ(copies::update(folder + "/none.tags", copy), copies::Outcome::NoMachineFile);
}
