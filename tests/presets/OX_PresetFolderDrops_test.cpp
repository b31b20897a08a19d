// What a drop carries for the folder tree: the presets a dragged tree folder
// and its direct children show, the files below dropped directories, dropped
// files the list knows; and the format check before dropped presets load.
#include <gtest/gtest.h>

#include "OrvexFrame/files/LogCapture.h"
#include "PresetFolderTreeTestKit.h"
#include "presets/OX_PresetFolderDrops.h"

using namespace velorin::test;
using namespace OX_PresetFolderDrops;

namespace {

std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

TEST(PresetFolderDrops, DroppedPresetPaths) {
    LogCapture quiet;
    TreeLibrary t;
    writeFile(t.file("Local/Pads/._Pad.vxp"), "resource fork");
    writeFile(t.file("Local/Pads/Deep/Inner.vxp"), patchText(""));
    writeFile(t.file("Local/Pads/Notes.txt"), "x");
    t.list->rebuildFolderTree();
    t.setField("Local/Leads/Lead.vxp", kPresetMetaAuthor, "Ann");
    t.presetListChanged();

    // A directory: every patch file below it, resource forks left out; with
    // all preset files, also files of other kinds.
    {
        Drag drag;
        drag.directory(t.file("Local/Pads"));
        EXPECT_EQ(sorted(collectDroppedPresetPaths(&drag.session, t.list.get(), false)),
                  sorted({t.file("Local/Pads/Pad.vxp"), t.file("Local/Pads/Glass.vxp"),
                          t.file("Local/Pads/Deep/Inner.vxp")}));
        EXPECT_EQ(collectDroppedPresetPaths(&drag.session, t.list.get(), true).size(), 4u);
    }
    // A directory the tree does not know carries nothing.
    {
        const std::string elsewhere = makeTempDir("elsewhere");
        writeFile(elsewhere + "/X.vxp", patchText(""));
        Drag drag;
        drag.directory(elsewhere);
        EXPECT_TRUE(collectDroppedPresetPaths(&drag.session, t.list.get(), false).empty());
    }
    // A tree folder: its presets, then those of its direct children.
    {
        Drag drag;
        drag.folder(t.at("/Author"), 1);
        EXPECT_EQ(findDraggedFolder(&drag.core.clipboard.items()[0], t.list.get()), t.at("/Author"));
        const std::vector<std::string> paths = collectDroppedPresetPaths(&drag.session, t.list.get(), false);
        EXPECT_EQ(paths.front(), t.file("Local/Leads/Lead.vxp"));  // "Ann" before "[no Author]"
        EXPECT_EQ(paths.size(), t.oracle("p.format >= 0 AND p.presetID NOT IN (SELECT presetID FROM tagMap WHERE tagID = 0)").size());
    }
    // An item of another product: neither its folder nor its files count.
    {
        Drag drag;
        drag.folder(t.at("/Author/Ann"), 1);
        drag.core.clipboard.items()[0].entries().pop_back();  // its module type
        drag.core.clipboard.items()[0].addText("OtherModule", OX_Clipboard::ShortModuleType);
        EXPECT_EQ(findDraggedFolder(&drag.core.clipboard.items()[0], t.list.get()), nullptr);
        EXPECT_TRUE(collectDroppedPresetPaths(&drag.session, t.list.get(), false).empty());
    }
}

TEST(PresetFolderDrops, DroppedPresetsAreCheckedBeforeTheyLoad) {
    LogCapture quiet;
    TreeLibrary t;
    const std::string folder = makeTempDir("dropped");
    const std::string own = folder + "/Own.vxp";
    const std::string other = folder + "/Other.vxp";
    const std::string unknown = folder + "/Unknown.xyz";
    writeFile(own, "/*@Meta\n\n*/\n#OX=" + t.list->getProcessName() + "\n#cm=main\nv=1\n");
    writeFile(other, "/*@Meta\n\n*/\n#OX=SomethingElse\n#cm=main\nv=1\n");
    writeFile(unknown, "not a preset at all");
    EXPECT_TRUE(t.list->checkDroppedPresets({}));
    EXPECT_TRUE(t.list->checkDroppedPresets({own}));
    EXPECT_TRUE(t.host.alerts.empty());
    struct Case {
        std::string path;
        const char* message;
    };
    for (const Case& c : std::vector<Case>{{other, "Presets in drag are designed for a different product."},
                                           {unknown, "Files of unknown format."},
                                           {folder + "/Missing.vxp", "Files can't be accessed."}}) {
        EXPECT_FALSE(t.list->checkDroppedPresets({own, c.path})) << c.path;
        ASSERT_FALSE(t.host.alerts.empty());
        EXPECT_EQ(t.host.alerts.back().title, "Drag & Drop Error");
        EXPECT_EQ(t.host.alerts.back().message, c.message) << c.path;
    }
}
