// Drops onto a folder on disk: what the status offers for the places of the
// dragged items, the source's operations and the option key, and that the
// drop then copies, moves or unpacks as offered.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include "OrvexFrame/files/LogCapture.h"
#include "PresetFolderTreeTestKit.h"
#include "RawZip.h"

namespace fs = boost::filesystem;
using namespace velorin::test;

namespace {

void addItem(Drag& drag, const ModulePresetList& list, const std::string& path, OX_Clipboard::Type type) {
    OX_Clipboard::Item item;
    item.addFile(path, type);
    item.addPresetListInfo(list);
    drag.core.clipboard.addItem(std::move(item));
}

std::string packedPads(const TreeLibrary& t) {
    RawZip zip;
    zip.add("Pads/Warm.vxp", patchText(""));
    const std::string archive = t.lib.folder + "/Pads.zip";
    EXPECT_TRUE(zip.write(archive));
    return archive;
}

}  // namespace

TEST(PresetFileFolderDrop, StatusByWhereTheItemsLie) {
    LogCapture quiet;
    TreeLibrary t;
    const std::string archive = packedPads(t);
    struct Item {
        std::string path;
        OX_Clipboard::Type type;
    };
    const Item elsewhere{t.file("Local/Pads/Pad.vxp"), OX_Clipboard::ZKaPreset};
    const Item here{t.file("Local/Leads/Lead.vxp"), OX_Clipboard::ZKaPreset};
    const Item itself{t.file("Local/Leads"), OX_Clipboard::Folder};
    const Item packed{archive, OX_Clipboard::PackedFolder};
    const int all = 0xff, copyOnly = OX_DragDrop::Generic | OX_DragDrop::Copy;
    const int option = OX_DragDrop::OptionKey;
    struct Case {
        const char* name;
        std::vector<Item> items;
        int allowed, modifiers;
        std::string text;
        int operation, count;
    };
    const std::vector<Case> cases{
        {"a preset from elsewhere moves", {elsewhere}, all, 0, "Move To {folder}", OX_DragDrop::Move, 1},
        {"the option key copies", {elsewhere}, all, option, "Copy To {folder}", OX_DragDrop::Copy, 1},
        {"a source that only copies", {elsewhere}, copyOnly, 0, "Copy To {folder}", OX_DragDrop::Copy, 1},
        {"a preset already here", {here}, all, 0, "Not Allowed", 0, 0},
        {"a preset already here, option", {here}, all, option, "Duplicate", OX_DragDrop::Copy, 1},
        {"the folder itself", {itself}, all, 0, "Not Allowed", 0, 0},
        // A copy of a folder into itself is refused: it is not offered either.
        {"the folder itself, option", {itself}, all, option, "Not Allowed", 0, 0},
        {"only packed folders", {packed}, all, 0, "Unpack Into {folder}", OX_DragDrop::Generic, 0},
        {"packed among others", {packed, elsewhere}, all, 0, "Copy And Unpack To {folder}", OX_DragDrop::Copy, 2},
        // One item already here makes the whole drop a copy.
        {"one here, one from elsewhere", {elsewhere, here}, all, 0, "Copy To {folder}", OX_DragDrop::Copy, 2},
        {"a source that allows nothing here", {elsewhere}, OX_DragDrop::Link, 0, "Not Allowed", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drag drag(c.allowed, c.modifiers);
        for (const Item& item : c.items) addItem(drag, *t.list, item.path, item.type);
        const OX_DragDrop::DropStatus status = drag.check(t.at("/Local/Leads"));
        EXPECT_EQ(status.text, c.text);
        EXPECT_EQ(status.operation, c.operation);
        EXPECT_EQ(status.validItemCount, c.count);
        const bool named = c.text.find("{folder}") != std::string::npos;
        EXPECT_EQ(status.argument, named ? "Leads" : "");
        EXPECT_EQ(status.argumentName, named ? "folder" : "");
        if (named) {
            EXPECT_EQ(drag.core.displayText(), c.text.substr(0, c.text.find('{')) + "Leads");
        }
    }

    // Nothing the list can use, or no list at all: not allowed.
    Drag text;
    OX_Clipboard::Item words;
    words.addText("just words", OX_Clipboard::Text);
    text.core.clipboard.addItem(std::move(words));
    EXPECT_EQ(text.check(t.at("/Local/Leads")).text, "Not Allowed");
    PresetFSFolder loose("Loose", t.file("Local/Leads"));
    Drag file;
    addItem(file, *t.list, elsewhere.path, elsewhere.type);
    EXPECT_EQ(loose.checkDrop(&file.session).text, "Not Allowed");
    EXPECT_TRUE(loose.handleDrop(&file.session).empty());
}

TEST(PresetFileFolderDrop, DropCopiesMovesOrUnpacksAsOffered) {
    LogCapture quiet;
    TreeLibrary t;
    const std::string archive = packedPads(t);
    const int64_t padID = t.id("Local/Pads/Pad.vxp");

    // Moved: the file and its database row go to the target.
    {
        Drag drag;
        addItem(drag, *t.list, t.file("Local/Pads/Pad.vxp"), OX_Clipboard::ZKaPreset);
        EXPECT_EQ(drag.drop(t.at("/Local/Leads")), std::vector<std::string>{t.file("Local/Leads/Pad.vxp")});
        EXPECT_FALSE(fs::exists(t.file("Local/Pads/Pad.vxp")));
        EXPECT_EQ(t.db->findPresetIDForFile(t.file("Local/Leads/Pad.vxp")), (OX_Presets::FoundID{padID, true}));
    }
    // Duplicated in place with the option key: a numbered copy beside it.
    {
        Drag drag(0xff, OX_DragDrop::OptionKey);
        addItem(drag, *t.list, t.file("Local/Leads/Lead.vxp"), OX_Clipboard::ZKaPreset);
        EXPECT_EQ(drag.drop(t.at("/Local/Leads")), std::vector<std::string>{t.file("Local/Leads/Lead 2.vxp")});
        EXPECT_TRUE(fs::exists(t.file("Local/Leads/Lead.vxp")));
    }
    // Unpacked: the packed folder becomes a sub-folder of the target.
    {
        Drag drag;
        addItem(drag, *t.list, archive, OX_Clipboard::PackedFolder);
        EXPECT_EQ(drag.drop(t.at("/Local/Leads")), std::vector<std::string>{t.file("Local/Leads/Pads")});
        EXPECT_TRUE(fs::exists(t.file("Local/Leads/Pads/Warm.vxp")));
        EXPECT_NE(t.at("/Local/Leads/Pads"), nullptr);
    }
    // A refused drop does nothing.
    {
        Drag drag;
        addItem(drag, *t.list, t.file("Local/Leads/Lead.vxp"), OX_Clipboard::ZKaPreset);
        EXPECT_TRUE(drag.drop(t.at("/Local/Leads")).empty());
        EXPECT_FALSE(fs::exists(t.file("Local/Leads/Lead 3.vxp")));
    }
    EXPECT_TRUE(t.host.alerts.empty());
}
