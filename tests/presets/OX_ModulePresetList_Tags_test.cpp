// Tags and favourite marks set from a list, the meta blocks rewritten from
// the database, the engine's meta texts, drops, favourites files and the
// consolidation of the library.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <atomic>
#include <cstring>

#include "OrvexFrame/files/OX_AtomicFile.h"
#include "PresetDatabaseTestKit.h"
#include "PresetListTestKit.h"
#include "presets/OX_PresetMeta.h"
#include "presets/tags/OX_Tags.h"

namespace fs = boost::filesystem;
using velorin::test::MainList;
using velorin::test::row;
using velorin::test::patchText;
using velorin::test::readFile;

namespace {


// Returns 0 for identical names, so findGroupByName compares case and all: "bass" would not match
// "Bass".
int exact(const char* a, const char* b) { return std::strcmp(a, b); }

// The name is streamed into the expectation, so a failed lookup tells which group the preset
// list's tag description lacks.
const OX_Tags::Group& group(const MainList& m, const char* name) {
    const OX_Tags::Group* g = m.db->getTagsDescription().findGroupByName(name, &exact);
    EXPECT_NE(g, nullptr) << name;
    return *g;
}

// Counts the atomic writes (one per file written) while it lives.
std::atomic<int> gWrites{0};
// The hook and the counter are both global, so only one of these can usefully live at a time.
// Declare it right before the call to be measured: everything written while it lives is counted.
struct CountingWrites {
    CountingWrites() {
        gWrites = 0;
        // The lambda captures nothing, which is why the count sits in a global and not in a
        // member.
        OX_AtomicFile::setAfterTemporaryWriteHook([](const char*) { ++gWrites; });
    }
    // Without this the hook would stay installed and go on counting writes of the tests that
    // follow.
    ~CountingWrites() { OX_AtomicFile::setAfterTemporaryWriteHook(nullptr); }
};

}  // namespace

// Sets one tag of a pair and then its partner, and checks each step in three places: the database,
// the meta text handed to the engine and the meta block in the .vxp file. Later steps reuse the
// state left by earlier ones, so their order matters.
TEST(PresetTags, PairedTagsExcludeEachOtherAndTheFileFollows) {
    MainList m({"Local/A/Bass.vxp", "Local/A/Bass.fxp"});
    ModulePresetList& list = *m.list;
    m.select("/Local/A");
    const OX_Tags::Group& character = group(m, "Character");
    // Mode 1 marks a group of paired tags; the opposite tag asked for below has a meaning only
    // there.
    ASSERT_EQ(character.mode, 1);
    const int64_t dark = character.tags.at(0).tagID;
    // The partner is worked out from the ID alone, without the group at hand.
    const int64_t partner = OX_Tags::Group::oppositeTagID(dark);
    const int64_t id = row(list, "Bass")->getPresetID();
    // Two files share the name "Bass", so this makes sure that the row found by name, and with it
    // the ID above, belongs to the .vxp.
    ASSERT_EQ(row(list, "Bass")->getExtension(), ".vxp");

    // The engine's meta text is expected to follow the loaded preset, so the load comes before the
    // tags are set. Emptying the text afterwards means a match further down must come from the
    // tagging.
    ASSERT_TRUE(list.loadPreset(row(list, "Bass")));
    m.host.texts["MetaCha"] = "";
    EXPECT_TRUE(list.setPresetCategoryTag(id, dark, 2));
    EXPECT_TRUE(list.setPresetCategoryTag(id, partner, 2));
    EXPECT_FALSE(m.db->hasTag(id, dark)) << "the pair's partner goes";
    EXPECT_TRUE(m.db->hasTag(id, partner));
    const std::string name = character.findTagByID(partner)->name;
    EXPECT_EQ(m.host.texts["MetaCha"], name) << "the engine's meta text of the current preset";
    // In the file a heading stands on its own line and the quoted value on the next, so the search
    // text spans the line break.
    EXPECT_NE(readFile(m.lib.local + "/A/Bass.vxp").find("Character:\n'" + name + "'"), std::string::npos)
        << readFile(m.lib.local + "/A/Bass.vxp");

    // Other formats are neither tagged by category nor rewritten.
    const PresetListItem* foreign = nullptr;
    for (const PresetListItem& r : list.getItems())
        if (r.getExtension() == ".fxp") foreign = &r;
    if (foreign) {
        const std::string before = readFile(foreign->getFilePath());
        // The refusal is told by the return value; untagPresets gives none, so the unchanged file
        // content is the evidence for both calls.
        EXPECT_FALSE(list.setPresetCategoryTag(foreign->getPresetID(), dark, 1));
        list.untagPresets({foreign}, dark, 1);
        EXPECT_EQ(readFile(foreign->getFilePath()), before);
    }

    // The partner was the last Character tag left, so the heading goes from the file as well, not
    // just the name below it.
    list.untagPresets({row(list, "Bass")}, partner, 1);
    EXPECT_FALSE(m.db->hasTag(id, partner));
    EXPECT_EQ(readFile(m.lib.local + "/A/Bass.vxp").find("Character:"), std::string::npos);
    // Two paths are given and only Bass.vxp exists, hence 1. The number counts presets reached,
    // not tags set: a refused tag still counts, as the test of the eleventh tag shows.
    EXPECT_EQ(list.tagPresetFiles({m.lib.local + "/A/Bass.vxp", m.lib.local + "/A/none.vxp"}, dark), 1);
    EXPECT_TRUE(m.db->hasTag(id, dark));
    // The group's first and last tag IDs span a range that includes dark, so the tag is taken off
    // without being named.
    EXPECT_EQ(list.retagPresetFiles({m.lib.local + "/A/Bass.vxp"}, character.firstTagID, character.lastTagID, 1), 1);
    EXPECT_FALSE(m.db->hasTag(id, dark));
    EXPECT_TRUE(m.host.alerts.empty());
}

// Covers both directions of the rule, whole after single and single after whole, then the layout
// without sub-category tags, where the rule must not apply.
TEST(PresetTags, ASubCategoryAndItsSingleTagsExcludeEachOther) {
    MainList m({"Local/A/Bass.vxp"});
    ModulePresetList& list = *m.list;
    m.select("/Local/A");
    const int64_t id = row(list, "Bass")->getPresetID();
    const OX_Tags::Group& bass = group(m, "Bass");
    const int64_t whole = bass.firstTagID;  // the sub-category's own tag
    // With sub-category tags shown, index 0 holds the group's own tag and the single tags start at
    // index 1.
    ASSERT_EQ(bass.tags.at(0).name, "Bass");
    const int64_t sub = bass.tags.at(1).tagID, synth = bass.tags.at(2).tagID;
    const int64_t warm = group(m, "Pads").tags.at(1).tagID;
    // Keeps the order of the IDs passed in, so the expected vectors must list them in that same
    // order.
    const auto carried = [&](std::vector<int64_t> ids) {
        std::vector<int64_t> out;
        for (int64_t t : ids)
            if (m.db->hasTag(id, t)) out.push_back(t);
        return out;
    };

    // sub and synth share the Bass group while warm belongs to Pads, so the next step can show
    // that only the tags of one group are displaced.
    ASSERT_TRUE(list.setPresetCategoryTag(id, sub, 1));
    ASSERT_TRUE(list.setPresetCategoryTag(id, synth, 1));
    ASSERT_TRUE(list.setPresetCategoryTag(id, warm, 1));
    EXPECT_TRUE(list.setPresetCategoryTag(id, whole, 1));
    EXPECT_EQ(carried({whole, sub, synth, warm}), (std::vector<int64_t>{whole, warm}))
        << "the whole sub-category replaces its single tags, other sub-categories stay";
    // Cuts out the line after the heading, quotes included. "Categories:" and its line break make
    // 12 characters, so the value starts at at + 12 and ends before the next line break. Without
    // the heading the result is empty.
    const auto categories = [&] {
        const std::string file = readFile(m.lib.local + "/A/Bass.vxp");
        const size_t at = file.find("Categories:\n");
        return at == std::string::npos ? std::string() : file.substr(at + 12, file.find('\n', at + 12) - at - 12);
    };
    // Each entry is written as group:tag, so the whole sub-category appears with its name twice,
    // "Bass:Bass".
    EXPECT_EQ(categories(), "'Bass:Bass, Pads:Warm'");
    EXPECT_TRUE(list.setPresetCategoryTag(id, synth, 1));
    EXPECT_EQ(carried({whole, sub, synth, warm}), (std::vector<int64_t>{synth, warm}))
        << "a single tag replaces the whole sub-category";
    EXPECT_EQ(categories(), "'Bass:Synth, Pads:Warm'");

    // Without sub-category tags a group's first tag is an ordinary one.
    MainList hidden({"Local/A/Bass.vxp"}, "Favourites: 98\n\nCategoriesHidden:\n'Bass:Sub, Synth, Acid'\n");
    ModulePresetList& other = *hidden.list;
    hidden.select("/Local/A");
    const int64_t hiddenID = row(other, "Bass")->getPresetID();
    const OX_Tags::Group& plain = group(hidden, "Bass");
    // Here index 0 is the plain tag "Sub" and no longer the group's own, though firstTagID still
    // points at it.
    ASSERT_FALSE(hidden.db->getTagsDescription().displaysGroups);
    ASSERT_EQ(plain.tags.at(0).name, "Sub");
    // The order matters: the first tag is set last, because that is the step which would remove
    // the other one if it were still taken for the whole sub-category.
    EXPECT_TRUE(other.setPresetCategoryTag(hiddenID, plain.tags.at(1).tagID, 1));
    EXPECT_TRUE(other.setPresetCategoryTag(hiddenID, plain.firstTagID, 1));
    EXPECT_TRUE(hidden.db->hasTag(hiddenID, plain.tags.at(1).tagID));
    EXPECT_TRUE(hidden.db->hasTag(hiddenID, plain.firstTagID));
}

// Fills two presets to the limit of ten category tags, then tries one more by single call and by
// dropped files, and finally frees a place.
TEST(PresetTags, AnEleventhCategoryTagIsRefusedWithItsBox) {
    // Twelve single tags in five sub-categories, besides the groups' own tags.
    MainList m({"Local/A/One.vxp", "Local/A/Two.vxp"},
               "Favourites: 98\n\n"
               "Categories:\n'Bass:Sub, Synth, Acid, Pads:Warm, Cold, Keys:Piano, Organ, Clav, Lead:Saw, Square, "
               "Fx:Riser, Hit'\n\n"
               "Character:\n'Dark, Bright'\n");
    ModulePresetList& list = *m.list;
    m.select("/Local/A");
    // Starts at index 1 to leave out each group's own tag, which would displace its single tags.
    // That gives 3 + 2 + 3 + 2 + 2 = 12; the first ten fill Bass, Pads, Keys and Lead, and the
    // last two are those of Fx.
    std::vector<int64_t> singles;
    for (const char* name : {"Bass", "Pads", "Keys", "Lead", "Fx"}) {
        const OX_Tags::Group& g = group(m, name);
        for (size_t i = 1; i < g.tags.size(); ++i) singles.push_back(g.tags[i].tagID);
    }
    ASSERT_EQ(singles.size(), 12u);
    const int64_t eleventh = singles[10], twelfth = singles[11];
    const std::string onePath = m.lib.local + "/A/One.vxp", twoPath = m.lib.local + "/A/Two.vxp";
    const int64_t one = row(list, "One")->getPresetID(), two = row(list, "Two")->getPresetID();
    for (size_t i = 0; i < 10; ++i) {
        ASSERT_TRUE(list.setPresetCategoryTag(one, singles[i], 1)) << i;
        ASSERT_TRUE(list.setPresetCategoryTag(two, singles[i], 1)) << i;
    }
    // Confirms that none of the ten displaced another, so the next tag really is the eleventh.
    ASSERT_EQ(m.db->countCategoryTags(one), 10);
    const std::string before = readFile(onePath);

    EXPECT_FALSE(list.setPresetCategoryTag(one, eleventh, 1));
    EXPECT_TRUE(m.host.alerts.empty()) << "mode 1 shows nothing";
    // The same refusal with mode 2 raises exactly one alert.
    EXPECT_FALSE(list.setPresetCategoryTag(one, eleventh, 2));
    ASSERT_EQ(m.host.alerts.size(), 1u);
    EXPECT_EQ(m.host.alerts[0].title, "Tag could not be set!");
    EXPECT_EQ(m.host.alerts[0].message, "Preset exceeded maximum number of category tags.");
    EXPECT_FALSE(m.db->hasTag(one, eleventh));
    EXPECT_EQ(readFile(onePath), before) << "a refused tag leaves the file";

    // Only new category tags count: a carried one and another group's are taken.
    EXPECT_TRUE(list.setPresetCategoryTag(one, singles[3], 2));
    EXPECT_TRUE(list.setPresetCategoryTag(one, group(m, "Character").tags.at(0).tagID, 2));
    EXPECT_EQ(m.host.alerts.size(), 1u);

    // Drops: one refusal names the preset, several say "some".
    m.host.alerts.clear();
    // Returns 1 although the tag is refused, as the file did lead to a preset.
    EXPECT_EQ(list.tagPresetFiles({onePath}, twelfth), 1);
    ASSERT_EQ(m.host.alerts.size(), 1u);
    EXPECT_EQ(m.host.alerts[0].message, "Preset exceeded maximum number of category tags.");
    m.host.alerts.clear();
    // Both presets are full, yet the two refusals are gathered into a single alert after the whole
    // drop.
    EXPECT_EQ(list.tagPresetFiles({onePath, twoPath}, twelfth), 2);
    ASSERT_EQ(m.host.alerts.size(), 1u);
    EXPECT_EQ(m.host.alerts[0].title, "Tag could not be set!");
    EXPECT_EQ(m.host.alerts[0].message, "Some presets exceeded maximum number of category tags.");
    EXPECT_FALSE(m.db->hasTag(two, twelfth));

    // Freeing a place lets the tag in.
    list.untagPresets({row(list, "Two")}, singles[0], 1);
    m.host.alerts.clear();
    // Two went from ten tags to nine, so this one becomes its tenth and is accepted.
    EXPECT_EQ(list.tagPresetFiles({twoPath}, twelfth), 1);
    EXPECT_TRUE(m.host.alerts.empty());
    EXPECT_TRUE(m.db->hasTag(two, twelfth));
}

// The drop must report 4: One, Two and Three from folder A, the last two found again through
// A/Deep, plus Four; the missing path adds nothing.
TEST(PresetTags, FavouriteMarksOnRowsAndOnDroppedFolders) {
    MainList m({"Local/A/One.vxp", "Local/A/Deep/Two.vxp", "Local/A/Deep/Deeper/Three.vxp", "Local/B/Four.vxp"});
    ModulePresetList& list = *m.list;
    m.select("/Local/B");
    list.setFavouriteMark({row(list, "Four")}, 3);
    EXPECT_EQ(row(list, "Four")->getFavouriteMark(), 3);
    // A FoundID pairs the mark with a flag telling whether there is one, so the database is
    // checked apart from the value the row shows.
    EXPECT_EQ(m.db->getFavourite(row(list, "Four")->getPresetID()), (OX_Presets::FoundID{3, true}));

    // Nested folders and a file given twice: each preset is marked once.
    EXPECT_EQ(list.addFolderToFavourite({m.lib.local + "/A", m.lib.local + "/A/Deep", m.lib.local + "/B/Four.vxp",
                                         m.lib.local + "/missing"},
                                        5),
              4);
    EXPECT_EQ(row(list, "Four")->getFavouriteMark(), 5) << "the shown row follows";
    // Folder B is selected, so Three has no row in the list and has to be looked up by its path.
    const auto three = m.db->findPresetIDForFile(m.lib.local + "/A/Deep/Deeper/Three.vxp");
    EXPECT_EQ(m.db->getFavourite(three.first), (OX_Presets::FoundID{5, true}));

    // Both presets already carry mark 5 and are counted all the same.
    EXPECT_EQ(list.countTaggablePresets({m.lib.local + "/B/Four.vxp", m.lib.local + "/A/One.vxp"},
                                        m.db->getTagsDescription().getFavouriteTagID(5)),
              2);
}

// Exports a state, changes the marks, then imports two unfit files before the fitting one. The
// unfit files come first so that a mark lost through them would be noticed.
TEST(PresetTags, AFavouritesFileReplacesMarksOnlyWhenItFits) {
    MainList m({"Local/A/One.vxp", "Local/A/Two.vxp"});
    ModulePresetList& list = *m.list;
    const int64_t one = m.db->findPresetIDForFile(m.lib.local + "/A/One.vxp").first;
    const int64_t two = m.db->findPresetIDForFile(m.lib.local + "/A/Two.vxp").first;
    // A favourites file names its product, so the export has to use the host's own description for
    // the import to accept it later.
    const OX_ProductInfo product = m.host.getProcessDescription();
    ASSERT_TRUE(m.db->setFavourite(one, 1));
    const std::string file = velorin::test::makeTempDir("fav") + "/marks.zka-fav";
    ASSERT_TRUE(m.db->exportFavourites(file, product.maker, product.product, product.subProduct));
    // The marks now differ from the exported ones, so a mark 1 on One at the end can only come
    // from the file.
    ASSERT_TRUE(m.db->setFavourite(one, -1));
    ASSERT_TRUE(m.db->setFavourite(two, 2));

    // Another product's file: the error is shown and no mark is lost.
    const std::string foreign = velorin::test::makeTempDir("fav") + "/other.zka-fav";
    ASSERT_TRUE(m.db->exportFavourites(foreign, "someone", "else", "entirely"));
    // Asks for replacement, so existing marks may go only once the file has been found to fit; Two
    // keeping its mark 2 shows that.
    list.importFavouritesFile(foreign, true, std::nullopt, std::nullopt);
    ASSERT_EQ(m.host.alerts.size(), 1u);
    EXPECT_EQ(m.host.alerts[0].title, "Error during importing Favourites file");
    EXPECT_EQ(m.db->getFavourite(two), (OX_Presets::FoundID{2, true}));

    // A broken file neither.
    const std::string broken = velorin::test::makeTempDir("fav") + "/broken.zka-fav";
    // The product fields match, so this file gets past the check that stopped the foreign one and
    // fails on its entries: db_path holds a number. The marks have to survive this later failure
    // too.
    velorin::test::writeFile(broken, "{\"manufacturer\": \"" + std::string(product.maker) + "\", \"main_product\": \"" +
                                         std::string(product.product) + "\", \"sub_product\": \"" +
                                         std::string(product.subProduct) +
                                         "\", \"tag-category-fav\": {\"Favourite 1\": [{\"db_path\": 3}]}}");
    list.importFavouritesFile(broken, true, std::nullopt, std::nullopt);
    // Alerts are not cleared in this test, so 2 means one more for the broken file, and the same 2
    // after the good import means none.
    EXPECT_EQ(m.host.alerts.size(), 2u);
    EXPECT_EQ(m.db->getFavourite(two), (OX_Presets::FoundID{2, true}));

    list.importFavouritesFile(file, true, std::nullopt, std::nullopt);
    EXPECT_EQ(m.host.alerts.size(), 2u);
    EXPECT_EQ(m.db->getFavourite(one), (OX_Presets::FoundID{1, true}));
    EXPECT_FALSE(m.db->getFavourite(two).second) << "the marks the file replaced";
}

TEST(PresetTags, DragsAndTheFolderBelowUser) {
    MainList m({"Local/A/One.vxp", "User/Sets/Mine/Two.vxp"});
    ModulePresetList& list = *m.list;
    const std::string outside = velorin::test::makeTempDir("outside");
    velorin::test::writeFile(outside + "/Three.vxp", patchText(""));
    // Looks at the extension alone, so files inside and outside the library pass alike.
    const auto anyPreset = [](const std::string& path) { return fs::path(path).extension() == ".vxp"; };
    // Each of the two files is given once by itself and once through its folder, so four paths
    // yield 2.
    EXPECT_EQ(list.collectPresetsInPaths({m.lib.local + "/A/One.vxp", outside + "/Three.vxp", m.lib.local + "/A",
                                          outside},
                                         anyPreset),
              2u);
    EXPECT_FALSE(list.collectDraggedPresets(std::nullopt, anyPreset));
    EXPECT_TRUE(list.collectDraggedPresets(m.lib.local + "/A/One.vxp", anyPreset));
    // Two.vxp lies two folders below User, so the search has to descend; a filter that accepts
    // nothing turns the answer to false.
    EXPECT_TRUE(ModulePresetList::collectPresetsInFolderTree(m.lib.user, anyPreset));
    EXPECT_FALSE(ModulePresetList::collectPresetsInFolderTree(m.lib.user, [](const std::string&) { return false; }));

    m.select("/Local/A");
    // Neither an empty nor an unknown name may move the selection away from /Local/A.
    list.selectFolderUnderUser("");
    list.selectFolderUnderUser("Nowhere");
    EXPECT_EQ(list.getSelectedFolderPath(), "/Local/A");
    // The bare folder name is enough: Mine is found below Sets, not directly under User.
    list.selectFolderUnderUser("Mine");
    EXPECT_EQ(list.getSelectedFolderPath(), "/User/Sets/Mine");
}

TEST(PresetTags, ConsolidationRewritesEachPatchOnce) {
    MainList m({"Local/A/One.vxp", "Local/A/Sub/Two.vxp", "Local/A/Three.fxp"});
    ModulePresetList& list = *m.list;
    const std::string fxp = readFile(m.lib.local + "/A/Three.fxp");
    const int64_t one = m.db->findPresetIDForFile(m.lib.local + "/A/One.vxp").first;
    // Changes only the database, so the author can reach the file solely through the
    // consolidation.
    ASSERT_TRUE(m.db->setPresetField(one, kPresetMetaAuthor, "Someone Else"));

    // Installed after the setup, so the files written to build the library are not counted.
    CountingWrites writes;
    // Folder A is passed twice and Sub is passed besides its parent, so a patch could be met
    // several times; the count of 2 shows that repeats are dropped.
    list.consolidatePresetsTask({m.at("/Local/A"), m.at("/Local/A/Sub"), m.at("/Local/A")});
    EXPECT_EQ(gWrites.load(), 2) << "One and Two, once each";
    EXPECT_NE(readFile(m.lib.local + "/A/One.vxp").find("'Someone Else'"), std::string::npos);
    EXPECT_EQ(readFile(m.lib.local + "/A/Three.fxp"), fxp);

    std::unordered_set<int64_t> ids;
    // Walks down from /Local through A to Sub and gathers One and Two; the .fxp is left out.
    collectPatchPresetIDs(ids, m.at("/Local"));
    EXPECT_EQ(ids.size(), 2u);
}

TEST(PresetTags, TheTagInspectorSwitchAndAFinishedInstallationAreAnnounced) {
    MainList m({"Local/A/One.vxp"});
    ModulePresetList& list = *m.list;
    const bool shown = list.isTagInspectorShown();
    // Empties the messages gathered so far, so the comparison at the end sees only those of the
    // two calls below.
    m.host.takeMessages();
    list.toggleTagInspector();
    // Compared with the state read before, so the test holds whichever way the switch stood at the
    // start.
    EXPECT_NE(list.isTagInspectorShown(), shown);
    list.notifyInstallCompleted();
    // The comparison covers number, order and content, so a doubled or extra message would fail it
    // too.
    EXPECT_EQ(m.host.takeMessages(),
              (std::vector<velorin::test::SentMessage>{{ModulePresetList::kMessageTagInspectorSwitched, 0, "Presets"},
                                                       {ModulePresetList::kMessageInstallCompleted, 0, ""}}));
}
