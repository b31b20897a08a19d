// Which files are presets (format codes, kinds, resource forks), the rows a
// list shows for them, and rewriting a patch file's meta block.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <cstring>

#include "OrvexFrame/files/LogCapture.h"
#include "OrvexFrame/files/OX_AtomicFile.h"
#include "PresetDatabaseTestKit.h"
#include "presets/OX_PresetFormats.h"
#include "presets/OX_PresetListItem.h"
#include "presets/OX_PresetMeta.h"
#include "presets/OX_PresetMetaRewrite.h"
#include "presets/tags/OX_Tags.h"

using velorin::test::PresetLibrary;
using velorin::test::patchText;

// The lookups differ in what they look at: presetFormatOfPath and isPresetFileForKind go by the
// extension without regard to case, while isPatchFile also turns down names that begin with "._".
// That extra rule has to stay out of the other two.
TEST(PresetFormats, CodesKindsAndResourceForks) {
    struct Case {
        const char* path;
        int32_t format;
    };
    // The text after the last dot counts, so "Pad.old.vxp" gives 1 and the dot in the folder "b.c"
    // plays no part. A bare extension works with or without its dot: "fxp" and ".fxp" both give 4.
    // An unknown or empty text gives 0, and so do the two NKS extensions.
    for (const Case& c : std::vector<Case>{{"fxp", 4},
                                           {".fxp", 4},
                                           {"Pad.fxp", 4},
                                           {"/a/b.c/Pad.vxp", 1},
                                           {"Pad.old.vxp", 1},
                                           {"Pad.FXP", 4},
                                           {"Pad.Vxp", 1},
                                           {"VSTPRESET", 5},
                                           {".nksf", 0},
                                           {"Pad.nksfx", 0},
                                           {"Pad.aupreset", 3},
                                           {"Pad.vstpreset", 5},
                                           {"Pad.tfx", 7},
                                           {"Pad", 0},
                                           {"", 0}})
        EXPECT_EQ(presetFormatOfPath(c.path), c.format) << c.path;
    // This direction is not the reverse of the table above: 2 gives ".nksf", while a path ending
    // in ".nksf" gives 0. Numbers without an extension, here 0 and 8, must give an empty string
    // and not null, which EXPECT_STREQ tells apart.
    EXPECT_STREQ(presetFormatExtension(2), ".nksf");
    EXPECT_STREQ(presetFormatExtension(6), ".nksfx");
    EXPECT_STREQ(presetFormatExtension(0), "");
    EXPECT_STREQ(presetFormatExtension(8), "");

    struct KindCase {
        int32_t kind;
        const char* path;
        bool accepted;
    };
    // The kind decides which extensions pass: "A.vxp" is accepted for 2 and refused for 3, 5 and
    // -1. "A.nksf" passes for kind 0 although its format code is 0, so acceptance does not depend
    // on a nonzero format code.
    for (const KindCase& c : std::vector<KindCase>{{0, "A.nksf", true},
                                                   {1, "A.tfx", true},
                                                   {0, "A.tun", false},
                                                   {2, "A.vxp", true},
                                                   {2, "._A.vxp", true},  // only the extension counts
                                                   {2, "A.fxp", false},
                                                   {4, "A.tun", true},
                                                   {4, "A.TUN", true},
                                                   {2, "A.VXP", true},
                                                   {0, "A.NksF", true},
                                                   {3, "A.vxp", false},
                                                   {5, "A.vxp", false},
                                                   {-1, "A.vxp", false}})
        EXPECT_EQ(isPresetFileForKind(c.kind, c.path), c.accepted) << c.kind << " " << c.path;

    EXPECT_FALSE(isPatchFile("/x/._Pad.vxp"));
    EXPECT_TRUE(isPatchFile("/x/Pad.vxp"));
    EXPECT_TRUE(isPatchFile("/x/Pad.VXP"));
    EXPECT_FALSE(isPatchFile("/x/Pad.fxp"));
    // The "._" has to stand at the very start of the file name; "_._Pad.fxp" merely contains it
    // and passes.
    EXPECT_FALSE(isNotResourceForkFile("._Pad.fxp"));
    EXPECT_TRUE(isNotResourceForkFile("_._Pad.fxp"));
}

TEST(PresetListItem, DisplayNamesPathsAndOrder) {
    struct Case {
        const char* file;
        const char* shown;
    };
    // The extensions ".vxp" and ".tun" are dropped, and the other known formats become a suffix,
    // so "Lead.vxp" and "Lead.fxp" in one folder stay distinguishable. This match heeds case,
    // unlike the format lookup: "Lead.VXP" keeps its extension, just as "Lead.wav" does.
    for (const Case& c : std::vector<Case>{{"Lead.vxp", "Lead"},
                                           {"Lead.tun", "Lead"},
                                           {"Lead.fxp", "Lead (VST)"},
                                           {"Lead.vstpreset", "Lead (VST3)"},
                                           {"Lead.aupreset", "Lead (AU)"},
                                           {"Lead.nksf", "Lead (NKS)"},
                                           {"Lead.nksfx", "Lead (NKSFX)"},
                                           {"Lead.tfx", "Lead (TFX)"},
                                           {"Lead.wav", "Lead.wav"},
                                           {"Lead.VXP", "Lead.VXP"}}) {
        const std::string path = std::string("/presets/Tom's Leads/") + c.file;
        PresetListItem row(7, path, "/Local/Tom's Leads", nullptr);
        EXPECT_EQ(row.getDisplayName(), c.shown);
        EXPECT_EQ(row.getFilePath(), path);  // rebuilds exactly the path it was made from
        // The unmarked state is -1 and not 0, since 0 is itself a mark, the one that puts a preset
        // into Junk.
        EXPECT_EQ(row.getFavouriteMark(), -1);
        EXPECT_EQ(row.getPresetID(), 7);
    }

    PresetListItem moved(1, "/p/A.vxp", "/Local", nullptr);
    PresetListItem target = std::move(moved);
    EXPECT_EQ(target.getName(), "A");
    EXPECT_EQ(moved.getName(), "");  // the source is left empty

    // The records are held by unique_ptr and cannot be copied, so each call builds a new list for
    // makePresetListItems to take.
    auto records = [] {
        std::vector<std::unique_ptr<OX_Presets::PresetInfo>> r;
        for (const char* name : {"Lead 10", "beta", "Lead 2", "Alpha"})
            r.push_back(std::make_unique<OX_Presets::PresetInfo>(0, name, ".vxp", "/p", "/Local", -1));
        return r;
    };
    std::vector<std::string> names;
    for (const auto& row : makePresetListItems(records(), nullptr)) names.push_back(row.getName());
    EXPECT_EQ(names, (std::vector<std::string>{"Lead 10", "beta", "Lead 2", "Alpha"}));  // no order: as given
    names.clear();
    for (const auto& row : makePresetListItems(records(), nullptr, presetListItemNaturalOrder))
        names.push_back(row.getName());
    // The natural order ignores case and compares digits as numbers, so 2 comes before 10.
    // Comparing bytes would give "Alpha", "Lead 10", "Lead 2", "beta".
    EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "Lead 2", "Lead 10"}));
}

TEST(PresetMetaRewrite, BlockTextsAndTail) {
    const std::string folder = velorin::test::makeTempDir("rewrite");
    const std::string tail = "#OX=Velorin\n<binary>\n";
    struct Case {
        const char* old;
        std::string expectedTail;
    };
    // A block (either header) is replaced; a file without one keeps all of
    // its text, even a "*/" inside it.
    for (const Case& c : std::vector<Case>{{"/*@Meta\n\nAuthor:\n'Old'\n\n*/\n", tail},
                                           {"/*@meta\n\nAuthor:\n'Old'\n\n*/\n", tail},
                                           {"", "#OX=x /* a */ comment\n" + tail},
                                           {"/*@Meta never closed\n", "/*@Meta never closed\n" + tail}}) {
        const std::string path = folder + "/Pad.vxp";
        const std::string old = c.old;
        velorin::test::writeFile(path, (old.empty() ? std::string("#OX=x /* a */ comment\n") : old) + tail);
        OX_Presets::MetaData meta;
        meta.bank = "Basics";
        meta.author = "Me";
        meta.usage = "Mod wheel opens the filter";
        ASSERT_TRUE(OX_Presets::rewritePresetMetaData(path, meta, nullptr));
        // The new block comes from meta alone: the old author is not merged in, and fields left
        // empty get no heading. The unclosed block of the last row counts as plain text and stays
        // behind the new one.
        EXPECT_EQ(velorin::test::readFile(path),
                  "/*@Meta\n\nBank:\n'Basics'\n\nAuthor:\n'Me'\n\nUsage:\n'Mod wheel opens the filter'\n\n*/\n" +
                      c.expectedTail)
            << c.old;
    }

    const std::string path = folder + "/Empty.vxp";
    velorin::test::writeFile(path, "/*@Meta\n\nAuthor:\n'Old'\n\n*/\n" + tail);
    // Empty metadata still writes a block, so the old author disappears but the header remains.
    ASSERT_TRUE(OX_Presets::rewritePresetMetaData(path, OX_Presets::MetaData{}, nullptr));
    EXPECT_EQ(velorin::test::readFile(path), "/*@Meta\n\n*/\n" + tail);

    // "*/" inside a text must not end the block early.
    for (const char* text : {"a */ b", "*/", "**//", "\\*/", "*\\/", "it's\tdone\\", ""}) {
        EXPECT_EQ(OX_Presets::unescapeMetaText(OX_Presets::escapeMetaText(text)), text) << text;
        OX_Presets::MetaData m;
        m.usage = text;
        const std::string block = OX_Presets::makePresetMetaBlock(m, nullptr);
        EXPECT_EQ(OX_Parser::findMetaBlockEnd(block + "tail"), block.size()) << text;
    }

    OX_Presets::MetaData quoted;
    quoted.description = "It's \"big\"\tand\\wide";
    EXPECT_EQ(OX_Presets::makePresetMetaBlock(quoted, nullptr),
              "/*@Meta\n\nDescription:\n'It\\'s \\\"big\\\"\\tand\\\\wide'\n\n*/\n");
}

TEST(PresetMetaRewrite, FailuresLeaveTheFileAsItWas) {
    velorin::test::LogCapture log;
    const std::string folder = velorin::test::makeTempDir("rewrite");
    OX_Presets::MetaData meta;
    meta.author = "Me";

    // A missing file is a failure and not a reason to create one; the error must also reach the
    // log, which is why the capture starts before the call.
    EXPECT_FALSE(OX_Presets::rewritePresetMetaData(folder + "/Missing.vxp", meta, nullptr));
    EXPECT_FALSE(boost::filesystem::exists(folder + "/Missing.vxp"));
    EXPECT_TRUE(log.hasPart("Error: failed to rewrite preset data: "));

    // The new file is complete but cannot take the old one's place.
    const std::string path = folder + "/Pad.vxp";
    // The explicit length is needed because the text starts with a zero byte, at which a plain C
    // string would end: two control bytes and six letters make 8.
    const std::string old = patchText("Author:\n'Old'\n") + std::string("\0\1binary", 8);
    velorin::test::writeFile(path, old);
    // The hook runs once the temporary file is written and receives its path. Deleting the file
    // there makes the step that puts it in the old one's place fail.
    OX_AtomicFile::setAfterTemporaryWriteHook([](const char* temporary) { std::remove(temporary); });
    const bool written = OX_Presets::rewritePresetMetaData(path, meta, nullptr);
    // The hook belongs to the class and not to one write, so it is cleared before the checks; left
    // set, it would break later atomic writes in this process.
    OX_AtomicFile::setAfterTemporaryWriteHook(nullptr);
    EXPECT_FALSE(written);
    EXPECT_EQ(velorin::test::readFile(path), old);
    std::vector<std::string> left;
    for (const auto& e : boost::filesystem::directory_iterator(folder)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"Pad.vxp"});  // no backup, no temporary file
}

TEST(PresetMetaRewrite, WhatIsWrittenIsWhatTheScanReads) {
    PresetLibrary lib;
    const std::string path = lib.local + "/Pad.vxp";
    lib.add("Local/Pad.vxp", patchText("Author:\n'Old'\n"));
    auto db = lib.make();
    lib.open(*db);
    // The file exists before the database opens, so the first scan can find it. The ID is looked
    // up only after both calls, and the rescan below repeats the same pair.
    db->waitForScan();
    db->timerCallback();
    const auto [id, found] = db->findPresetIDForFile(path);
    ASSERT_TRUE(found);

    const OX_Tags::Description& tags = db->getTagsDescription();
    // Gives -1 when either the group or the tag is missing. The names are compared with strcmp, so
    // their case has to match.
    auto tagID = [&](const char* group, const char* tag) {
        const OX_Tags::Group* g = tags.findGroupByName(group, &std::strcmp);
        const OX_Tags::Tag* t = g ? g->findTag(tag, &std::strcmp) : nullptr;
        return t ? t->tagID : -1;
    };
    for (int64_t tag : {tagID("Bass", "Sub"), tagID("Pads", "Warm"), tagID("Features", "Mono"),
                        tagID("Character", "Dark"), tagID("Character", "Hard")}) {
        ASSERT_NE(tag, -1);
        ASSERT_TRUE(db->addTag(id, tag));
    }
    ASSERT_TRUE(db->setPresetField(id, kPresetMetaAuthor, "Tom 'T' \\ Jones"));
    ASSERT_TRUE(db->setPresetField(id, kPresetMetaUsage, "Press */ and /* wheel"));
    ASSERT_TRUE(db->setPresetField(id, kPresetMetaBank, "Basics"));
    const auto meta = db->getMetaData(id);
    ASSERT_TRUE(OX_Presets::rewritePresetMetaData(path, *meta, db.get()));
    const std::string text = velorin::test::readFile(path);
    EXPECT_EQ(text.substr(0, text.find("*/\n") + 3),
              "/*@Meta\n\nBank:\n'Basics'\n\nAuthor:\n'Tom \\'T\\' \\\\ Jones'\n\n"
              "Usage:\n'Press *\\/ and /* wheel'\n\n"
              "Categories:\n'Bass:Sub, Pads:Warm'\n\nFeatures:\n'Mono'\n\nCharacter:\n'Dark, Hard'\n\n*/\n");

    // A full rescan reads the same texts and tags back from the file.
    ASSERT_TRUE(db->startScan(false, false, false));
    db->waitForScan();
    db->timerCallback();
    // The preset is looked up by path again, so the check does not rely on the rescan keeping the
    // old ID.
    const auto [again, foundAgain] = db->findPresetIDForFile(path);
    ASSERT_TRUE(foundAgain);
    const auto reread = db->getMetaData(again);
    EXPECT_EQ(reread->author, meta->author);
    EXPECT_EQ(reread->bank, meta->bank);
    EXPECT_EQ(reread->usage, meta->usage);
    EXPECT_EQ(reread->tags, meta->tags);
}
