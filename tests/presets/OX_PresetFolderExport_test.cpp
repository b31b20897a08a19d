// Dragged folders on the clipboard and their promises kept: proposed names
// made safe, the name-conflict question ("Replace" only where it cannot
// delete the folder's own presets), numbered names, zip archives of a folder
// subtree and of a file folder's directory, and failures that write nothing.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <map>
#include <optional>
#include <set>
#include <string>

#include "OrvexFrame/files/LogCapture.h"
#include "OrvexFrame/files/OX_FileArchive.h"
#include "PresetFolderTreeTestKit.h"
#include "presets/OX_PresetFileFolder.h"
#include "presets/OX_PresetFolderDrops.h"

namespace fs = boost::filesystem;
using namespace velorin::test;

namespace {

std::set<std::string> zipEntries(const fs::path& zip) {
    std::set<std::string> names;
    auto reader = OX_FileArchive::Reader::create(zip.string());
    if (!reader || !reader->load(zip.string(), OX_FileArchive::Reader::RootPathType::Contents)) return names;
    for (const OX_FileArchive::Entry& e : reader->entries()) names.insert(e.path + (e.isDir ? "/" : ""));
    return names;
}

std::string dropName(PresetFolder* folder, int dragMode) {
    OX_Clipboard::Clipboard clipboard;
    folder->writeToClipboard(&clipboard, nullptr, dragMode);
    if (clipboard.items().empty()) return "<none>";
    const std::string* name = clipboard.items()[0].findUserData<std::string>(OX_Clipboard::kDropName);
    return name ? *name : "<no name>";
}

}  // namespace

TEST(PresetFolderExport, ProposedNamesAreSafeFileNames) {
    LogCapture quiet;
    TreeLibrary t;
    struct Case {
        const char* author;
        const char* proposed;
    };
    for (const Case& c : std::vector<Case>{{".hidden", "_hidden"}, {"..", "_."}, {"a:b", "a b"}}) {
        t.setField("Local/Pads/Pad.vxp", kPresetMetaAuthor, c.author);
        t.presetListChanged();
        PresetFolder* folder = t.at(std::string("/Author/") + c.author);
        ASSERT_NE(folder, nullptr) << c.author;
        EXPECT_EQ(dropName(folder, 1), c.proposed) << c.author;
        EXPECT_EQ(dropName(folder, 2), std::string(c.proposed) + ".zip") << c.author;
    }
    EXPECT_EQ(OX_PresetFolderDrops::safeFileComponent("  "), "folder");
    EXPECT_EQ(OX_PresetFolderDrops::safeFileComponent("../../x"), "_. .. x");

    // A tree folder carries its database path; a file folder its directory.
    OX_Clipboard::Clipboard clipboard;
    t.at("/Junk")->writeToClipboard(&clipboard, nullptr, 0);
    t.at("/Local/Leads")->writeToClipboard(&clipboard, nullptr, 0);
    ASSERT_EQ(clipboard.items().size(), 2u);
    EXPECT_EQ(clipboard.items()[0].getText(OX_Clipboard::FolderDBPath, false), std::optional<std::string>("/Junk"));
    EXPECT_EQ(fs::path(*clipboard.items()[1].getPath(OX_Clipboard::Folder)), fs::path(t.file("Local/Leads")));
}

TEST(PresetFolderExport, NameConflictsAndNumberedNames) {
    LogCapture quiet;
    TreeLibrary t;
    t.setField("Local/Leads/Lead.vxp", kPresetMetaAuthor, "Leads");
    t.setField("Local/Pads/Glass.vxp", kPresetMetaAuthor, "Leads 7");
    t.presetListChanged();
    PresetFolder* leads = t.at("/Author/Leads");
    const fs::path out = makeTempDir("export");
    fs::create_directories(out / "Leads");

    t.host.answers = {"Keep Both", "Keep Both"};
    EXPECT_EQ(leads->exportTo(nullptr, 2, out), out / "Leads 2");
    EXPECT_EQ(leads->exportTo(nullptr, 2, out), out / "Leads 3");
    ASSERT_EQ(t.host.alerts.size(), 2u);
    EXPECT_EQ(t.host.alerts[0].title, "Folder already exists");
    EXPECT_EQ(t.host.alerts[0].message, "At '" + out.string() + "' Folder 'Leads' already exists");
    EXPECT_EQ(t.host.alerts[0].labels, (std::vector<std::string>{"Replace", "Keep Both", "Stop"}));
    EXPECT_TRUE(fs::exists(out / "Leads 2" / "Lead.vxp"));
    fs::create_directories(out / "Leads 7");
    t.host.answers = {"Keep Both"};
    EXPECT_EQ(t.at("/Author/Leads 7")->exportTo(nullptr, 2, out), out / "Leads 8");

    // "Stop" and a dismissed question write nothing.
    for (const char* answer : {"Stop", ""}) {
        t.host.answers = {answer};
        EXPECT_TRUE(leads->exportTo(nullptr, 2, out).empty()) << answer;
    }
    EXPECT_FALSE(fs::exists(out / "Leads 4"));

    // "Replace" removes what was there.
    writeFile((out / "Leads" / "old.txt").string(), "x");
    t.host.answers = {"Replace"};
    EXPECT_EQ(leads->exportTo(nullptr, 2, out), out / "Leads");
    EXPECT_FALSE(fs::exists(out / "Leads" / "old.txt"));
    EXPECT_TRUE(fs::exists(out / "Leads" / "Lead.vxp"));

    // A zip export is never asked about.
    writeFile((out / "Leads.zip").string(), "x");
    const size_t asked = t.host.alerts.size();
    EXPECT_EQ(leads->exportTo(nullptr, 3, out), out / "Leads 2.zip");
    EXPECT_EQ(t.host.alerts.size(), asked);
    EXPECT_EQ(zipEntries(out / "Leads 2.zip"), (std::set<std::string>{"Leads/", "Leads/Lead.vxp"}));

    // No name leaves the destination folder.
    OX_Clipboard::Item item;
    item.setUserData(OX_Clipboard::kDropName, std::string("../escape"));
    const fs::path written = leads->exportTo(&item, 2, out);
    EXPECT_EQ(written.parent_path(), out);
    EXPECT_FALSE(fs::exists(out.parent_path() / "escape"));
}

TEST(PresetFolderExport, ReplaceIsNotOfferedOverTheFolderOwnPresets) {
    LogCapture quiet;
    TreeLibrary t;
    // The author's presets lie in Local/Leads: exporting "Leads" into Local
    // must not offer to replace that directory.
    t.setField("Local/Leads/Lead.vxp", kPresetMetaAuthor, "Leads");
    // "Lead" is only a text prefix of "Leads": replacing Local/Lead is safe.
    t.setField("Local/Leads/Junky.vxp", kPresetMetaAuthor, "Lead");
    fs::create_directories(t.file("Local/Lead"));
    t.presetListChanged();
    t.host.answers = {"Stop", "Stop"};
    EXPECT_TRUE(t.at("/Author/Leads")->exportTo(nullptr, 2, t.lib.local).empty());
    EXPECT_TRUE(t.at("/Author/Lead")->exportTo(nullptr, 2, t.lib.local).empty());
    ASSERT_EQ(t.host.alerts.size(), 2u);
    EXPECT_EQ(t.host.alerts[0].labels, (std::vector<std::string>{"Keep Both", "Stop"}));
    EXPECT_EQ(t.host.alerts[1].labels, (std::vector<std::string>{"Replace", "Keep Both", "Stop"}));
    EXPECT_TRUE(fs::exists(t.file("Local/Leads/Lead.vxp")));
}

TEST(PresetFolderExport, ZipArchivesOfTreeAndFileFolders) {
    LogCapture quiet;
    TreeLibrary t;
    const fs::path out = makeTempDir("zip");
    // "Duplicate Names" shows three presets named Pad.vxp.
    ASSERT_EQ(t.at("/Duplicate Names")->exportTo(nullptr, 3, out), out / "Duplicate Names.zip");
    EXPECT_EQ(zipEntries(out / "Duplicate Names.zip"),
              (std::set<std::string>{"Duplicate Names/", "Duplicate Names/Pad.vxp", "Duplicate Names/Pad 2.vxp",
                                     "Duplicate Names/Pad 3.vxp"}));

    // A file folder packs its directory; an empty file stays a file.
    writeFile(t.file("Local/Leads/empty.txt"), "");
    fs::create_directories(t.file("Local/Leads/Sub"));
    auto* leads = dynamic_cast<PresetFileFolder*>(t.at("/Local/Leads"));
    ASSERT_NE(leads, nullptr);
    leads->exportContents(nullptr, 3, out / "Leads.zip");
    const std::set<std::string> packed = zipEntries(out / "Leads.zip");
    EXPECT_TRUE(packed.count("Leads/empty.txt")) << packed.size();
    EXPECT_FALSE(packed.count("Leads/empty.txt/"));
    EXPECT_TRUE(packed.count("Leads/Sub/"));
    EXPECT_TRUE(packed.count("Leads/Lead.vxp"));

    // A zip that cannot be made: nothing written, an empty path.
    EXPECT_TRUE(t.at("/Junk")->exportTo(nullptr, 3, out / "missing" / "deeper").empty());
}

TEST(PresetFolderExport, AFileFolderOfManyFilesIsPackedWhole) {
    // More files than the writer holds between flushes, twice over and a
    // half: every file arrives in the zip with its own bytes.
    LogCapture quiet;
    TreeLibrary t;
    const fs::path out = makeTempDir("many");
    auto* leads = dynamic_cast<PresetFileFolder*>(t.at("/Local/Leads"));
    ASSERT_NE(leads, nullptr);
    std::map<std::string, std::string> written;
    for (int i = 0; i < 250; ++i) {
        const std::string name = "Many " + std::to_string(i) + ".vxp";
        // Sizes differ so that a file cut short or swapped shows.
        const std::string bytes = "preset " + std::to_string(i) + std::string(size_t(i % 37), char('a' + i % 26));
        ASSERT_TRUE(writeFile(t.file("Local/Leads/" + name), bytes)) << name;
        written["Leads/" + name] = bytes;
    }
    leads->exportContents(nullptr, 3, out / "Leads.zip");

    auto reader = OX_FileArchive::Reader::create((out / "Leads.zip").string());
    ASSERT_TRUE(reader && reader->load((out / "Leads.zip").string(), OX_FileArchive::Reader::RootPathType::Contents));
    std::map<std::string, std::string> packed;
    for (const OX_FileArchive::Entry& e : reader->entries()) {
        if (e.isDir || e.path.find("/Many ") == std::string::npos) continue;
        const std::optional<OX_FileView::Buffer> bytes = reader->readFile(e.path);
        ASSERT_TRUE(bytes) << e.path;
        packed[e.path] = std::string(bytes->text());
    }
    EXPECT_EQ(packed, written);
    // The folder's own presets are there too.
    EXPECT_TRUE(zipEntries(out / "Leads.zip").count("Leads/Lead.vxp"));
}
