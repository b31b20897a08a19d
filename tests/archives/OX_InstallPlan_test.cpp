/*
 * Checks how the entries of a sound set are filtered by name, mapped to the user's folders,
 * planned and written. SoundSet builds a real archive with its reader and folder map;
 * planInstall() compares the entries with the files on disk, and executeInstallPlan() then acts on
 * that plan under a given mode. A plan describes the disk at the time it was made, so the tests
 * plan again after changing files. Conflicts are counted while planning, but the mode decides
 * about them only when the plan is executed.
 */
#include "archives/OX_InstallPlan.h"

#include "ArchiveTestKit.h"

using namespace archivetest;

namespace {

// Asks for the path only and uses the result without a check, so it fits only a kind and domain
// for which a folder is found.
std::string folderOf(int kind, int domain, const std::string& sub) {
    return SFindDirectory(kind, domain, "z-ka", "Velorin", sub, OX_FolderCreate::PathOnly)->string();
}

// A sound set of sub-product `sub` (each test its own, so their folders never meet).
struct SoundSet {
    // Used as the archive's name, its title and its only sub-product. The members below Presets/
    // must carry the same name, because the map knows no other.
    std::string sub;
    std::string zip;
    std::unique_ptr<fa::ZIP::Reader> reader;
    fa::FolderMap map;
    // The user's preset folder of this sub-product, from which the tests build the paths they
    // expect.
    std::string presets;

    SoundSet(const std::string& subProduct, const std::vector<std::pair<std::string, std::string>>& members)
        : sub(subProduct) {
        zip = makeTempDir("set") + "/" + sub + ".zka-soundset";
        RawZip raw;
        // The pieces join around the name: for "Modes" the text ends in "title": "Modes",
        // "sub_product": ["Modes"]}.
        raw.add("config.json", R"({"type": "zka-soundset", "title": ")" + sub + R"(", "sub_product": [")" + sub + "\"]}");
        for (const auto& [name, data] : members) raw.add(name, data);
        raw.write(zip);
        LogCapture quiet;
        reader = std::make_unique<fa::ZIP::Reader>();
        reader->load(zip, fa::Reader::RootPathType::Contents);
        map = fa::FolderMap::build("z-ka", "Velorin", {sub});
        presets = folderOf(OX_FolderKind::AudioPresets, OX_FolderDomain::User, sub);
    }

    // The two times are the window of the last install. The default 0, 0 is what a missing receipt
    // gives, so an existing file that differs counts as the user's. The set of module names is
    // dropped here; a test that needs it calls planInstall() itself.
    fa::InstallPlan plan(int64_t start = 0, int64_t end = 0) {
        std::unordered_set<std::string> modules;
        return fa::planInstall(*reader, true, map, start, end, modules, false);
    }
};

// Returns the first item with that entry path, or null when the plan has none. The pointer goes
// into the plan's own list, so the plan must outlive it.
fa::InstallPlan::Item const* itemFor(const fa::InstallPlan& plan, const std::string& entry) {
    for (const auto& item : plan.items)
        if (item.entryPath == entry) return &item;
    return nullptr;
}

}  // namespace

TEST(InstallPlan, NameFilter) {
    // Three rules meet here. A component that starts with a dot is excluded at any depth. The
    // ending ".json" counts only at the end of the path and in lower case, so
    // "Presets/a.json/b.vxp" and "Presets/x.JSON" stay. "__MACOSX" counts only as the whole first
    // component, so "Presets/__MACOSX/a" and "__MACOSXa/b.vxp" stay.
    const std::pair<const char*, bool> cases[] = {
        {"config.json", true},         {"Presets/a/x.json", true},   {"Presets/.DS_Store", true},
        {".hidden/a.vxp", true},       {"__MACOSX/Presets/a", true}, {"Presets/__MACOSX/a", false},
        {"Presets/Velorin/a.vxp", false}, {"Documentation/a.json.txt", false},
        {".json", true},               {"Presets/a.json/b.vxp", false}, {"Presets/x.JSON", false},
        {"__MACOSX", true},            {"__MACOSXa/b.vxp", false},   {"Presets/a./b.vxp", false},
        {"Presets/a/..b.vxp", true},   {"json", false},
    };
    for (const auto& [path, excluded] : cases) EXPECT_EQ(fa::isExcludedByName(path), excluded) << path;
}

TEST(InstallPlan, FolderMapPlacesEveryKindOfContent) {
    const auto map = fa::FolderMap::build("z-ka", "Velorin", {"Velorin", "Strion2"});
    const std::vector<std::string> subs = {"Velorin", "Strion2"};
    // Every kind goes into the user's folders: a user who is not root may write them.
    const std::string nks = folderOf(OX_FolderKind::NKSPresets, OX_FolderDomain::User, "Velorin");
    using Result = std::optional<std::pair<std::string, std::string>>;
    // `nks` goes to map() as its last argument: the same NKS Presets entry has no place with false
    // and gets one with true. An empty `expected` means that the entry has no target.
    struct Case {
        std::string entry;
        bool nks;
        Result expected;
    };
    // The result is a base folder and the path below it. "Presets/Strion2/a.vxp" loses two
    // components, the second of which picks the folder, while "Tunefiles/a.tun" loses only the
    // first. Previews go beside the NKS presets, with ".previews" put in after the folder:
    // "Bass/x.nksf.ogg" becomes "Bass/.previews/x.nksf.ogg".
    const std::vector<Case> cases = {
        {"Presets/Velorin/Bass/a.vxp", false,
         Result({folderOf(OX_FolderKind::AudioPresets, OX_FolderDomain::User, "Velorin"), "Bass/a.vxp"})},
        {"Presets/Strion2/a.vxp", false,
         Result({folderOf(OX_FolderKind::AudioPresets, OX_FolderDomain::User, "Strion2"), "a.vxp"})},
        {"Presets/velorin/a.vxp", false, std::nullopt},  // the record lookup compares exactly
        {"Presets/Other/a.vxp", false, std::nullopt},
        {"Presets", false, std::nullopt},
        {"NKS Previews/Velorin/Bass/x.nksf.ogg", true, Result({nks, "Bass/.previews/x.nksf.ogg"})},
        {"NKS Previews/Velorin/Bass", true, Result({nks, "Bass/.previews"})},
        {"NKS Presets/Velorin/Bass/x.nksf", false, std::nullopt},
        {"NKS Presets/Velorin/Bass/x.nksf", true, Result({nks, "Bass/x.nksf"})},
        {"Tunefiles/a.tun", false, Result({folderOf(OX_FolderKind::Tunefiles, OX_FolderDomain::User, "Velorin"), "a.tun"})},
        {"Modules/Filter/m.vxp", false,
         Result({folderOf(OX_FolderKind::Modules, OX_FolderDomain::User, "Velorin"), "Filter/m.vxp"})},
        {"Wavetables/Pads/w.wav", false,
         Result({folderOf(OX_FolderKind::Wavetables, OX_FolderDomain::User, "Velorin"), "Pads/w.wav"})},
        {"Documentation/Guide.pdf", false,
         Result({folderOf(OX_FolderKind::Documentation, OX_FolderDomain::User, "Velorin"), "Guide.pdf"})},
        {"Elsewhere/a.vxp", false, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(map.map(c.entry, subs, c.nks), c.expected) << c.entry;
    // Without sub-products the map is empty and has no target to offer.
    EXPECT_TRUE(fa::FolderMap::build("z-ka", "Velorin", {}).mappings().empty());
}

TEST(InstallPlan, InstallThenPlanAgain) {
    SoundSet set("PlanAgain", {{"Presets/PlanAgain/Bass/", ""},
                               {"Presets/PlanAgain/Bass/a.vxp", "#OX=Velorin a"},
                               {"Presets/PlanAgain/Bass/empty.vxp", ""},
                               {"Presets/PlanAgain/.hidden", "h"},
                               {"Presets/PlanAgain/info.plist", "p"},
                               {"__MACOSX/Presets/x", "m"},
                               {"Modules/Filter/m.vxp", "#OX=Velorin m"}});
    std::unordered_set<std::string> modules;
    LogCapture log;
    const auto plan = fa::planInstall(*set.reader, false, set.map, 0, 0, modules, false);
    // The files to write are a.vxp, empty.vxp and m.vxp. The folder entry is an item of the plan
    // too but is not counted here.
    EXPECT_EQ(plan.toWrite, 3);
    EXPECT_EQ(plan.conflicts, 0);
    EXPECT_EQ(plan.items.size(), 4u);  // the folder and three files
    // The module name is the folder below Modules/, so Modules/Filter/m.vxp adds "Filter".
    EXPECT_EQ(modules, (std::unordered_set<std::string>{"Filter"}));
    EXPECT_TRUE(log.has("note: skipping Presets/PlanAgain/.hidden by name filter."));
    EXPECT_TRUE(log.has("note: skipping config.json by name filter."));
    // info.plist is dropped without a log line, unlike the entries the name filter skips; the
    // count of four items shows that it is not planned.
    EXPECT_FALSE(log.hasPart("info.plist"));
    EXPECT_TRUE(log.has("marking directory " + set.presets + "/Bass for creation."));
    EXPECT_TRUE(log.has("marking file " + set.presets + "/Bass/a.vxp to install."));

    fa::InstallThreadContext context;
    OX_DisplayInfo::SingleReporterProgress progress;
    fa::executeInstallPlan(plan, std::nullopt, *set.reader, fa::Skip, true, context, &progress);
    EXPECT_EQ(context.errorCount, 0) << context.firstError;
    EXPECT_EQ(readFile(set.presets + "/Bass/a.vxp"), "#OX=Velorin a");
    EXPECT_TRUE(bfs::is_regular_file(set.presets + "/Bass/empty.vxp"));  // an empty file stays a file
    // Only presets are listed. The module m.vxp is installed by the same plan but does not appear
    // here.
    EXPECT_EQ(context.addedPresetPaths,
              (std::vector<std::string>{set.presets + "/Bass/a.vxp", set.presets + "/Bass/empty.vxp"}));
    EXPECT_EQ(progress.getProgress(), 100.0f);

    // The files now hold the archive's bytes, so planning again finds them identical and has
    // nothing to write.
    const auto again = set.plan();
    EXPECT_EQ(again.toWrite, 0);
    EXPECT_EQ(again.items.size(), 3u);  // files only: the existing folder needs nothing
    for (const auto& item : again.items) EXPECT_TRUE(item.identical) << item.entryPath;
}

TEST(InstallPlan, ExistingFilesUnderEachMode) {
    SoundSet set("Modes", {{"Presets/Modes/a.vxp", "archive's"}, {"Presets/Modes/b.vxp", "new"}});
    const std::string a = set.presets + "/a.vxp";
    // Written before the plan is made, so the plan finds a file that differs from the archive's.
    writeFile(a, "user's own edit");
    LogCapture log;

    const auto plan = set.plan();
    EXPECT_EQ(plan.conflicts, 1);
    // The conflicting a.vxp is counted here along with b.vxp, because planning does not yet know
    // whether the mode will let it be replaced.
    EXPECT_EQ(plan.toWrite, 2);
    ASSERT_TRUE(itemFor(plan, "Presets/Modes/a.vxp"));
    EXPECT_TRUE(itemFor(plan, "Presets/Modes/a.vxp")->exists);

    {
        fa::InstallThreadContext context;
        // Skip protects only the conflicting file; b.vxp is new and is still written.
        fa::executeInstallPlan(plan, std::nullopt, *set.reader, fa::Skip, true, context, nullptr);
        EXPECT_EQ(readFile(a), "user's own edit");
        EXPECT_EQ(readFile(set.presets + "/b.vxp"), "new");
    }
    {
        // Backup mode without a backup folder has nowhere to keep the old file:
        // it stays, and the failure is counted and told as it is.
        fa::InstallThreadContext context;
        fa::executeInstallPlan(set.plan(), std::nullopt, *set.reader, fa::Backup, true, context, nullptr);
        EXPECT_EQ(context.errorCount, 1);
        EXPECT_EQ(context.firstError,
                  "Could not replace '" + a + "': no backup folder could be made to keep the old file in.");
        EXPECT_EQ(readFile(a), "user's own edit");
    }
    {
        const std::string backups = makeTempDir("backup");
        fa::InstallThreadContext context;
        // The old file is kept under its path in the archive, so it is found again at
        // Presets/Modes/a.vxp below the backup folder. The preset is reported as updated and not
        // as added.
        fa::executeInstallPlan(set.plan(), backups, *set.reader, fa::Backup, true, context, nullptr);
        EXPECT_EQ(context.errorCount, 0) << context.firstError;
        EXPECT_EQ(readFile(a), "archive's");
        EXPECT_EQ(readFile(backups + "/Presets/Modes/a.vxp"), "user's own edit");
        EXPECT_EQ(context.updatedPresetPaths, (std::vector<std::string>{a}));
    }
    {
        // The backup step left the archive's bytes in place. Without a new edit the plan would
        // call the file identical, and Replace would have nothing to do.
        writeFile(a, "edited again");
        fa::InstallThreadContext context;
        fa::executeInstallPlan(set.plan(), std::nullopt, *set.reader, fa::Replace, true, context, nullptr);
        EXPECT_EQ(readFile(a), "archive's");
        EXPECT_EQ(velorin::test::readFile(a + "_delete"), "");
        // No file with the "_delete" ending may stay beside the preset once the replacement is
        // done.
        EXPECT_FALSE(bfs::exists(a + "_delete"));
    }
    {
        writeFile(a, "edited a third time");
        fa::InstallThreadContext context;
        // Ask is no instruction for writing: the question has to be settled before the plan is
        // executed, and passing it on throws.
        EXPECT_THROW(fa::executeInstallPlan(set.plan(), std::nullopt, *set.reader, fa::Ask, true, context, nullptr),
                     std::runtime_error);
    }
}

// A file the last install wrote and nobody touched since (its time lies in
// the receipt's window) is updated by a new revision without a question; one
// with the archive's bytes is left alone.
TEST(InstallPlan, FilesOfTheLastInstallAreUpdated) {
    SoundSet set("Update", {{"Presets/Update/a.vxp", "revision 2"}, {"Presets/Update/same.vxp", "unchanged"}});
    writeFile(set.presets + "/a.vxp", "revision 1");
    writeFile(set.presets + "/same.vxp", "unchanged");
    // The time is read back from the file and not from the clock, so the window fits what the file
    // system stored. It is in whole seconds, and the plan below allows one on either side.
    const auto written = static_cast<int64_t>(bfs::last_write_time(set.presets + "/a.vxp"));

    const auto plan = set.plan(written - 1, written + 1);
    EXPECT_EQ(plan.conflicts, 0);
    EXPECT_EQ(plan.toWrite, 1);
    // a.vxp differs from the archive, but its time lies inside the window, so it is no conflict.
    // same.vxp has equal bytes and is not counted for writing, which leaves toWrite at 1.
    EXPECT_TRUE(itemFor(plan, "Presets/Update/a.vxp")->ownFile);
    EXPECT_TRUE(itemFor(plan, "Presets/Update/same.vxp")->identical);

    fa::InstallThreadContext context;
    // Even under Skip the file is updated, because that mode holds back only conflicts.
    fa::executeInstallPlan(plan, std::nullopt, *set.reader, fa::Skip, true, context, nullptr);
    EXPECT_EQ(readFile(set.presets + "/a.vxp"), "revision 2");

    // Outside the window the same difference is the user's edit: a conflict.
    writeFile(set.presets + "/a.vxp", "revision 1");
    EXPECT_EQ(set.plan(0, 0).conflicts, 1);
}

TEST(InstallPlan, LimitsRefuseTheWholeArchive) {
    SoundSet set("Limits", {{"Presets/Limits/a.vxp", std::string(2000, 'a')}, {"Presets/Limits/b.vxp", "b"}});
    LogCapture log;
    {
        fa::Limits small;
        small.installBytes = 1000;
        fa::ScopedArchiveLimits lowered(small);
        const auto plan = set.plan();
        EXPECT_TRUE(plan.items.empty());
        EXPECT_EQ(plan.refusal, fa::Refusal::TooLarge);
        // The two presets hold 2000 and 1 bytes. 2001 / 1024 is about 1.95, which rounds to 2.0 at
        // one decimal and is shown as "2 KiB".
        EXPECT_EQ(plan.error, "Installing 'Limits' needs 2 KiB, more than the 1000 bytes one install may write.");
        EXPECT_TRUE(log.has("ERROR: " + plan.error));
        fa::InstallThreadContext context;
        // Executing a refused plan writes nothing, but it counts one error and passes on the
        // plan's text, so the refusal does not look like an empty success.
        fa::executeInstallPlan(plan, std::nullopt, *set.reader, fa::Skip, true, context, nullptr);
        EXPECT_EQ(context.errorCount, 1);
        EXPECT_EQ(context.firstError, plan.error);
    }
    {
        fa::Limits reserve;
        reserve.freeSpaceReserve = uint64_t(1) << 62;  // no disk has that much free
        fa::ScopedArchiveLimits lowered(reserve);
        const auto plan = set.plan();
        EXPECT_TRUE(plan.items.empty());
        EXPECT_EQ(plan.refusal, fa::Refusal::NoSpace);
        // The text names the reserve it keeps.
        EXPECT_EQ(plan.error.rfind("Installing 'Limits' needs 2 KiB in '" + set.presets + "', which has ", 0), 0u)
            << plan.error;
        // 2^62 bytes divided by 2^60 are 4 EiB. The free space named before it depends on the
        // machine, so the message is checked in two parts.
        EXPECT_NE(plan.error.find(" free, and 4 EiB must stay free."), std::string::npos) << plan.error;
    }
    EXPECT_FALSE(bfs::exists(set.presets + "/a.vxp"));
    // Whole numbers are shown without a decimal, others with one: 1536 / 1024 gives 1.5. The last
    // size is 3145728 / 10 = 314572 in whole bytes, and 314572 / 1024 is about 307.199, shown as
    // 307.2.
    const std::pair<uint64_t, const char*> sizes[] = {
        {0, "0 bytes"},          {1, "1 byte"},     {1023, "1023 bytes"},          {1024, "1 KiB"},
        {1536, "1.5 KiB"},       {1u << 30, "1 GiB"}, {uint64_t(8) << 30, "8 GiB"}, {(uint64_t(3) << 20) / 10, "307.2 KiB"},
    };
    for (const auto& [bytes, text] : sizes) EXPECT_EQ(fa::describeBytes(bytes), text) << bytes;
}

TEST(InstallPlan, NothingIsWrittenThroughALinkBelowTheFolder) {
    SoundSet set("Linked", {{"Presets/Linked/Bass/a.vxp", "a"}, {"Presets/Linked/one.vxp", "1"}});
    const std::string outside = makeTempDir("outside");
    bfs::create_directories(set.presets);
    // The preset folder itself is real but its Bass is a link, so a plain write to Bass/a.vxp
    // would land in `outside`.
    bfs::create_directory_symlink(outside, set.presets + "/Bass");
    LogCapture log;
    fa::InstallThreadContext context;
    OX_DisplayInfo::SingleReporterProgress progress;
    fa::executeInstallPlan(set.plan(), std::nullopt, *set.reader, fa::Skip, true, context, &progress);
    EXPECT_EQ(context.errorCount, 1);
    EXPECT_TRUE(bfs::is_empty(outside));
    // The refused file does not end the run: the next item is still installed, and the failed one
    // counts towards the progress, which reaches 100.
    EXPECT_EQ(readFile(set.presets + "/one.vxp"), "1");
    EXPECT_EQ(progress.getProgress(), 100.0f);

    // A plan of one item reports 100 after it, not a division by zero.
    SoundSet single("Single", {{"Presets/Single/x.vxp", "x"}});
    OX_DisplayInfo::SingleReporterProgress one;
    fa::InstallThreadContext oneContext;
    fa::executeInstallPlan(single.plan(), std::nullopt, *single.reader, fa::Skip, true, oneContext, &one);
    EXPECT_EQ(one.getProgress(), 100.0f);
}
