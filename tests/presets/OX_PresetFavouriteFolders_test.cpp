// Favourite marks: their names, numbers and icons; mark folders marking and
// merging dropped presets and removing their marks; favourites files dropped
// on a mark or on "Favourites" with the question about the old marks; a
// promised favourites file written into the process's private folder.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <sys/stat.h>

#include "OrvexFrame/files/LogCapture.h"
#include "PresetFolderTreeTestKit.h"
#include "presets/OX_FavouriteMarks.h"
#include "presets/OX_PresetFavouriteFolders.h"
#include "presets/OX_PresetFolderDrops.h"

namespace fs = boost::filesystem;
using namespace velorin::test;

namespace {

int markOf(TreeLibrary& t, const std::string& relative) {
    return t.db->getPresetInfo(t.id(relative))->mark;
}

// A favourites file of one mark (or of every mark) of this library.
std::string exportMarks(TreeLibrary& t, std::optional<int> mark) {
    const std::string path = makeTempDir("fav") + "/marks.zka-fav";
    EXPECT_TRUE(t.db->exportFavourites(path, t.host.product.maker, t.host.product.product,
                                       t.host.product.subProduct, mark));
    return path;
}

Drag& favouritesFile(Drag& drag, const std::string& path) {
    OX_Clipboard::Item item;
    item.addFile(path, OX_Clipboard::Favourites);
    drag.core.clipboard.addItem(std::move(item));
    return drag;
}

}  // namespace

TEST(PresetFavouriteFolders, MarkNamesNumbersAndIcons) {
    struct Case {
        int mark;
        const char* name;
        const char* number;
        const char* icon;
    };
    for (const Case& c : std::vector<Case>{{-1, "None", "", "FavIcon-None"},
                                           {0, "Junk", "", "JunkIcon"},
                                           {7, "Favourite 7", "7", "FavIcon-7"},
                                           {98, "Favourite 98", "98", "FavIcon-98"},
                                           {99, "?", "?", ""},
                                           {-2, "?", "?", ""}}) {
        EXPECT_EQ(favouriteMarkName(c.mark), c.name) << c.mark;
        EXPECT_EQ(favouriteMarkNumberText(c.mark), c.number) << c.mark;
        EXPECT_EQ(favouriteMarkIconName(c.mark), c.icon) << c.mark;
    }
    struct Parse {
        const char* text;
        int mark;
    };
    for (const Parse& p : std::vector<Parse>{{"Junk", 0},
                                             {"Favourite 99", 99},
                                             {"Favourite 7 copy", 7},
                                             {"Favourite 0099", 99},
                                             {"Favourite", -1},
                                             {"Favourite 0", -1},
                                             {"Favourite 100", -1},
                                             {"Favourite 99999999999999999999", -1},
                                             {"Favourites 3", -1},
                                             {"junk", -1}})
        EXPECT_EQ(parseFavouriteMarkName(p.text), p.mark) << p.text;
}

TEST(PresetFavouriteFolders, MarkFoldersMarkMergeAndRemove) {
    LogCapture quiet;
    TreeLibrary t;
    ASSERT_TRUE(t.db->setFavourite(t.id("Local/Pads/Pad.vxp"), 2));
    ASSERT_TRUE(t.db->setFavourite(t.id("Local/Leads/Junky.vxp"), 0));
    PresetFolder* two = t.at("/Favourites/Favourite 2");
    PresetFolder* five = t.at("/Favourites/Favourite 5");
    PresetFolder* junk = t.at("/Junk");
    EXPECT_EQ(two->getTagID(), std::optional<int64_t>(2));
    // The junk folder shows junk although junk is hidden elsewhere.
    EXPECT_FALSE(t.list->getShowJunk());
    EXPECT_EQ(shown(junk), std::vector<std::string>{"/Local/Leads/Junky"});

    {
        Drag drag;
        drag.file(t.file("Local/Leads/Lead.vxp"), *t.list).directory(t.file("Local/Pads 2"));
        const OX_DragDrop::DropStatus status = drag.check(five);
        EXPECT_EQ(status.validItemCount, 2);
        EXPECT_EQ(drag.core.displayText(), "Mark As Favourite 5");
        drag.drop(five);
        EXPECT_EQ(markOf(t, "Local/Leads/Lead.vxp"), 5);
        EXPECT_EQ(markOf(t, "Local/Pads 2/Pad.vxp"), 5);
    }
    {
        Drag drag;
        drag.folder(two, 0);  // as a folder; modes 1 and 2 drag a favourites file or a zip
        EXPECT_EQ(drag.check(five).text, "Merge Favourite 2 With Favourite 5");
        drag.drop(five);
        EXPECT_EQ(markOf(t, "Local/Pads/Pad.vxp"), 5);
        EXPECT_TRUE(shown(two).empty());
    }
    EXPECT_EQ(five->getRecycleLabel(), "Remove All Favourite 5 Marks");
    five->performMenuEntry("Remove All Favourite 5 Marks", {});
    EXPECT_EQ(markOf(t, "Local/Pads/Pad.vxp"), -1);
    EXPECT_EQ(markOf(t, "Local/Leads/Lead.vxp"), -1);

    // Hiding: junk is a preference, a mark folder only its own flag.
    junk->setHidden(true);
    EXPECT_TRUE(t.list->getHideJunkFolder());
    two->setHidden(true);
    EXPECT_TRUE(two->isHidden());
    EXPECT_FALSE(t.list->getHideFavouritesFolder());
}

TEST(PresetFavouriteFolders, FavouritesFileDropsAskAboutOldMarks) {
    LogCapture quiet;
    TreeLibrary t;
    ASSERT_TRUE(t.db->setFavourite(t.id("Local/Pads/Pad.vxp"), 3));
    const std::string mark3 = exportMarks(t, 3);
    PresetFolder* favourites = t.at("/Favourites");
    PresetFolder* three = t.at("/Favourites/Favourite 3");
    for (PresetFolder* f : favourites->getChildFolders()) f->updateCount();
    ASSERT_EQ(static_cast<PresetFolderWithCountInName*>(three)->getCount(), 1);

    // Only mark 3 in use: no "Replace All".
    {
        Drag drag;
        favouritesFile(drag, mark3);
        EXPECT_EQ(drag.check(favourites).text, "Import Favourites");
        t.host.answers.push_back("Stop");
        drag.drop(favourites);
        ASSERT_EQ(t.host.alerts.size(), 1u);
        EXPECT_EQ(t.host.alerts[0].title, "Import Favourite 3");
        EXPECT_EQ(t.host.alerts[0].message, "What to do with old Favourites?");
        EXPECT_EQ(t.host.alerts[0].labels, (std::vector<std::string>{"Replace Fav 3", "Merge", "Stop"}));
    }
    // Another mark in use too: "Replace All" is offered; "Replace Fav 3"
    // empties mark 3 before the file gives it again.
    ASSERT_TRUE(t.db->setFavourite(t.id("User/Mine.vxp"), 4));
    ASSERT_TRUE(t.db->setFavourite(t.id("Local/Pads/Glass.vxp"), 3));
    for (PresetFolder* f : favourites->getChildFolders()) f->updateCount();
    {
        Drag drag;
        favouritesFile(drag, mark3);
        t.host.answers.push_back("Replace Fav 3");
        drag.drop(favourites);
        EXPECT_EQ(t.host.alerts.back().labels,
                  (std::vector<std::string>{"Replace All", "Replace Fav 3", "Merge", "Stop"}));
        EXPECT_EQ(markOf(t, "Local/Pads/Pad.vxp"), 3);
        EXPECT_EQ(markOf(t, "Local/Pads/Glass.vxp"), -1);
        EXPECT_EQ(markOf(t, "User/Mine.vxp"), 4);
    }
    // Onto mark 6, which shows nothing: merged without a question.
    {
        const size_t asked = t.host.alerts.size();
        Drag drag;
        favouritesFile(drag, mark3);
        PresetFolder* six = t.at("/Favourites/Favourite 6");
        six->updateCount();
        const OX_DragDrop::DropStatus status = drag.check(six);
        EXPECT_EQ(drag.core.displayText(), "Import Favourite 3 to Favourite 6");
        EXPECT_EQ(status.validItemCount, 1);
        drag.drop(six);
        EXPECT_EQ(t.host.alerts.size(), asked);
        EXPECT_EQ(markOf(t, "Local/Pads/Pad.vxp"), 6);
    }
    // A file of Junk alone: refused by the parent, taken by the junk folder.
    {
        ASSERT_TRUE(t.db->setFavourite(t.id("Local/Leads/Junky.vxp"), 0));
        Drag drag;
        favouritesFile(drag, exportMarks(t, 0));
        EXPECT_EQ(drag.check(favourites).text, "Not Allowed");
        drag.check(t.at("/Junk"));
        EXPECT_EQ(drag.core.displayText(), "Import Junk");
    }
    // Several marks onto a mark folder: refused, and a drop imports nothing.
    {
        Drag drag;
        favouritesFile(drag, exportMarks(t, std::nullopt));
        EXPECT_EQ(drag.check(three).text, "Not Allowed");
        const size_t asked = t.host.alerts.size();
        drag.drop(three);
        EXPECT_EQ(t.host.alerts.size(), asked);
    }
    // A file that cannot be read.
    {
        const std::string bad = makeTempDir("fav") + "/bad.zka-fav";
        writeFile(bad, "{ not json");
        Drag drag;
        favouritesFile(drag, bad);
        EXPECT_EQ(drag.check(favourites).text, "Not Allowed");
        drag.drop(favourites);
        EXPECT_EQ(t.host.alerts.back().message, "Can't import Favourites file");
    }
}

TEST(PresetFavouriteFolders, PromisedFavouritesFileIsWrittenOncePrivately) {
    LogCapture quiet;
    int written = 0;
    OX_Clipboard::Item item;
    item.addPromisedFile(
        [&](const OX_Clipboard::Item&, const std::string& folder) -> std::optional<std::string> {
            ++written;
            const std::string path = folder + "/Favourite 1.zka-fav";
            writeFile(path, "{}");
            return path;
        },
        OX_Clipboard::Favourites);
    const fs::path first = OX_PresetFolderDrops::favouritesFileOfItem(&item);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(fs::exists(first));
    EXPECT_EQ(OX_PresetFolderDrops::favouritesFileOfItem(&item), first);
    EXPECT_EQ(written, 1);
    const fs::path folder = first.parent_path();
    EXPECT_EQ(folder, OX_PresetFolderDrops::promiseFolder());
    EXPECT_EQ(folder.filename().string().rfind("com.z-ka.clipboard-promises.", 0), 0u);
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    OX_PresetFolderDrops::removePromiseFolder();
    EXPECT_FALSE(fs::exists(folder));
}

TEST(PresetFavouriteFolders, UnknownMarkAndEmptyLabelDoNothing) {
    LogCapture quiet;
    TreeLibrary t({"Local/A.vxp", "Local/B.vxp"}, "Favourites: 3\n");
    ASSERT_TRUE(t.db->setFavourite(t.id("Local/A.vxp"), 2));
    // A mark the tag description does not have shows no presets at all.
    PresetFolder* seven = t.list->getRoot()->addChild(std::make_unique<PresetFavouriteFolder>(7));
    EXPECT_EQ(seven->countPresets(), 0);
    EXPECT_TRUE(seven->getPresets().empty());
    // Before its label was ever made, no text (the empty one included) removes marks.
    PresetFolder* two = t.at("/Favourites/Favourite 2");
    two->performMenuEntry("", {});
    EXPECT_EQ(markOf(t, "Local/A.vxp"), 2);
    EXPECT_EQ(two->getRecycleLabel(), "Remove All Favourite 2 Marks");
    two->performMenuEntry("Remove All Favourite 2 Marks", {});
    EXPECT_EQ(markOf(t, "Local/A.vxp"), -1);
}
