/*
 * Checks where product folders are looked up, created and repaired under a per-user and a
 * machine-wide base. The fixture points both bases into a fresh temporary folder through
 * environment variables and puts the variables back afterwards, so the tests can create folders
 * and change modes there. A lookup combines a folder kind, a domain and the maker and product
 * names with a mode that decides whether missing folders are made, reported as no path, or
 * ignored. Results are compared as strings, and several tests also compare the log lines, because
 * creation is logged step by step while other lookups must stay silent.
 */
#include "OrvexFrame/files/OX_ProductFolders.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

#include <boost/filesystem/operations.hpp>

#include <cstdlib>

#include "LogCapture.h"
#include "TestEnv.h"

namespace bfs = boost::filesystem;
using velorin::test::LogCapture;
using velorin::test::makeTempDir;

namespace {

// Returns the permission bits with set-id and sticky bits, or -1 if the path cannot be read, a
// value no mode can equal. Links are followed.
int folderModeOf(const std::string& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return -1;
    return static_cast<int>(st.st_mode & 07777);
}

// Builds the log line expected for a folder from its state at the time of the call, so the folder
// must exist by then. The mode is printed in decimal: 0755 appears as 493. An owner or group
// without an entry gives an empty name.
std::string attributesLine(const std::string& folder) {
    struct stat st {};
    ::stat(folder.c_str(), &st);
    const passwd* pw = getpwuid(st.st_uid);
    const group* gr = getgrgid(st.st_gid);
    return "file attributes for '" + folder + "': posix " + std::to_string(st.st_mode & 07777) + " owner '" +
           (pw ? pw->pw_name : "") + "' group '" + (gr ? gr->gr_name : "") + "'";
}

// Re-roots the user and machine domains into a fresh folder per test.
class ProductFolders : public ::testing::Test {
protected:
    // Only the root is made here; the user and machine bases are mere path strings until a test or
    // a lookup creates them. HOME is left alone, so desktop and download paths are compared with
    // the real home folder.
    void SetUp() override {
        root = makeTempDir("folders");
        user = root + "/user";
        machine = root + "/machine";
        home = std::getenv("HOME");
        saveEnv("XDG_DATA_HOME", user);
        // The first entry is the one expected as machine base; the second must not show up in any
        // result.
        saveEnv("XDG_DATA_DIRS", machine + ":/usr/share");
    }
    // Runs after a failed assert as well, and also undoes changes a test made itself to the two
    // variables. A variable that was not set before is removed rather than set to an empty value.
    void TearDown() override {
        for (auto& [name, value] : saved) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }
    // The old value is copied before setenv, which may invalidate the pointer from getenv. Save
    // each name once: values are restored in the order saved, so a second entry would bring back
    // the test's own value.
    void saveEnv(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }
    // Gives a missing result a visible text of its own, so it cannot be mistaken for an empty path
    // and reads well in a failure message.
    static std::string str(const OX_OptionalPath& p) { return p ? p->string() : std::string("<none>"); }

    std::string root, user, machine, home;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

}  // namespace

TEST_F(ProductFolders, KindsResolveToTheDocumentedLayout) {
    using namespace OX_FolderKind;
    struct Case {
        int kind;
        int domain;
        const char* sub;
        std::string expected;  // "U", "M" and "H" stand for user base, machine base, home
    };
    // Some kinds ignore the domain asked for: UserLibrary stays with the user for domain 1,
    // MIDIPrograms with the machine for domain 0, and Desktop and Downloads lie under home. Domain
    // 2 gives no path, and neither do NIServiceCenter or the kind numbers 21, 26 and -1.
    const Case cases[] = {
        {ProductData, 0, "Velorin", "U/z-ka/Velorin"},
        {ProductData, 1, "Velorin", "M/z-ka/Velorin"},
        {ProductData, 7, "Velorin", "M/z-ka/Velorin"},  // any other domain is machine-wide
        {AudioPresets, 1, "Velorin", "M/Audio/Presets/z-ka/Velorin"},
        {AudioPresets, 0, "", "U/Audio/Presets/z-ka/Velorin"},
        {AudioPresets, 0, "Velorin SE", "U/Audio/Presets/z-ka/Velorin SE"},
        {Modules, 1, "Velorin", "M/z-ka/Velorin/Modules"},
        {NKSPresets, 1, "Velorin", "M/z-ka/Velorin/NKS/Velorin"},
        {NKSPresets, 1, "", "M/z-ka/Velorin/NKS"},
        {MetaAssignment, 1, "Velorin", "M/z-ka/Velorin/MetaAssignment"},
        {Tunefiles, 1, "Velorin", "M/z-ka/Tunefiles"},
        {CCMaps, 1, "Velorin", "M/z-ka/CCMaps"},
        {Library, 0, "Velorin", "U"},
        {Library, 1, "Velorin", "M"},
        {MakerSupport, 0, "Velorin", "U/z-ka"},
        {VSTPlugins, 0, "Velorin", "U/Audio/Plug-Ins/VST"},
        {AUComponents, 1, "Velorin", "M/Audio/Plug-Ins/Components"},
        {Desktop, 1, "Velorin", "H/Desktop"},
        {Documentation, 1, "Velorin", "M/doc/z-ka/Velorin"},
        {Downloads, 1, "Velorin", "H/Downloads"},
        {PresetDatabase, 0, "Velorin", "U/z-ka/Velorin/PresetDatabase"},
        {Wavetables, 0, "Velorin", "U/z-ka/Velorin/Wavetables"},
        {NKSPreviews, 1, "Velorin", "M/z-ka/Velorin/NKS/Velorin/.previews"},
        {UserLibrary, 1, "Velorin", "U"},
        {Backups, 1, "Velorin", "M/z-ka/Velorin/Backups"},
        {Receipts, 1, "Velorin", "M/z-ka/Velorin/Receipts"},
        {Themes, 1, "Velorin", "M/z-ka/Themes"},
        {OX_FolderKind::Locale, 1, "Velorin", "M/z-ka/Velorin/Locale"},
        {MIDIPrograms, 0, "Velorin", "M/Audio/Presets/z-ka/Velorin/MIDI Programs"},
        {Samples, 1, "Velorin", "M/z-ka/Velorin/Samples"},
        {NIServiceCenter, 1, "Velorin", "<none>"},
        {21, 1, "Velorin", "<none>"},
        {26, 1, "Velorin", "<none>"},
        {-1, 1, "Velorin", "<none>"},
        {ProductData, 2, "Velorin", "<none>"},
    };
    LogCapture log;
    for (const Case& c : cases) {
        std::string expected = c.expected;
        if (expected[0] == 'U') expected = user + expected.substr(1);
        else if (expected[0] == 'M') expected = machine + expected.substr(1);
        else if (expected[0] == 'H') expected = home + expected.substr(1);
        const auto path = SFindDirectory(c.kind, c.domain, "z-ka", "Velorin", c.sub, OX_FolderCreate::PathOnly);
        EXPECT_EQ(str(path), expected) << "kind " << c.kind << " domain " << c.domain;
    }
    // Path-only lookups create nothing and say nothing.
    EXPECT_FALSE(bfs::exists(user));
    EXPECT_FALSE(bfs::exists(machine));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ProductFolders, CreateMissingMakesEveryLevelAndLogsEach) {
    // The base exists before the lookup, so its attributes are part of the log; without it the
    // first line would be missing.
    bfs::create_directories(user);
    ::chmod(user.c_str(), 0755);
    LogCapture log;
    const auto p = SFindDirectory(OX_FolderKind::Modules, 0, "z-ka", "Velorin", "Velorin", OX_FolderCreate::CreateMissing);
    ASSERT_EQ(str(p), user + "/z-ka/Velorin/Modules");
    EXPECT_TRUE(bfs::is_directory(*p));
    // Each step logs the attributes of the existing parent and then the folder it creates, so the
    // last folder gets no attribute line. The list is built after the lookup because
    // attributesLine reads folders that did not exist earlier.
    const std::vector<std::string> expected = {
        attributesLine(user),
        "Creating directories '" + user + "/z-ka'",
        attributesLine(user + "/z-ka"),
        "Creating directories '" + user + "/z-ka/Velorin'",
        attributesLine(user + "/z-ka/Velorin"),
        "Creating directories '" + user + "/z-ka/Velorin/Modules'",
    };
    EXPECT_EQ(log.lines(), expected);

    // A second lookup finds everything and says nothing.
    log.clear();
    EXPECT_EQ(str(SFindDirectory(OX_FolderKind::Modules, 0, "z-ka", "Velorin", "Velorin", 0)), str(p));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ProductFolders, MissingBaseIsCreatedWithoutAnAttributeLine) {
    LogCapture log;
    const auto p = SFindDirectory(OX_FolderKind::MakerSupport, 0, "z-ka", "Velorin", "Velorin", 0);
    ASSERT_EQ(str(p), user + "/z-ka");
    // Two levels are missing, the base and the maker folder, yet one line is logged: the base is
    // made along with the folder inside it.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Creating directories '" + user + "/z-ka'"});
}

TEST_F(ProductFolders, PathOnlyAndExistingOnlyCreateNothing) {
    bfs::create_directories(machine);
    // Mode 2 on a missing product folder: the full path, not even the maker folder made.
    EXPECT_EQ(str(SFindDirectory(OX_FolderKind::Locale, 1, "z-ka", "Velorin", "Velorin", 2)),
              machine + "/z-ka/Velorin/Locale");
    EXPECT_FALSE(bfs::exists(machine + "/z-ka"));
    // Mode 1 on a missing maker folder: nothing.
    EXPECT_EQ(str(SFindDirectory(OX_FolderKind::ProductData, 1, "z-ka", "Velorin", "Velorin", 1)), "<none>");
    // The maker folder alone is not enough for mode 1; the path is returned only once the product
    // folder itself exists.
    bfs::create_directories(machine + "/z-ka");
    EXPECT_EQ(str(SFindDirectory(OX_FolderKind::ProductData, 1, "z-ka", "Velorin", "Velorin", 1)), "<none>");
    bfs::create_directories(machine + "/z-ka/Velorin");
    EXPECT_EQ(str(SFindDirectory(OX_FolderKind::ProductData, 1, "z-ka", "Velorin", "Velorin", 1)),
              machine + "/z-ka/Velorin");
    // The record form passes the mode on unchanged.
    const OX_ProductInfo info = makeProductInfo("Velorin 1.0", "z-ka", "Velorin", "Velorin");
    EXPECT_EQ(str(SFindDirectoryForProduct(OX_FolderKind::Wavetables, 1, &info, 1)), "<none>");
    EXPECT_FALSE(bfs::exists(machine + "/z-ka/Velorin/Wavetables"));
    // Any mode other than 1 and 2 creates.
    EXPECT_EQ(str(SFindDirectoryForProduct(OX_FolderKind::Wavetables, 1, &info, 9)),
              machine + "/z-ka/Velorin/Wavetables");
    EXPECT_TRUE(bfs::is_directory(machine + "/z-ka/Velorin/Wavetables"));
}

TEST_F(ProductFolders, OwnerPermissionsAreRepairedInEveryMode) {
    const std::string product = user + "/z-ka/Velorin";
    bfs::create_directories(product);
    // Mode 0500 lacks the owner's write bit, and even the modes that create nothing add it, giving
    // 0700. The mode is reset in each round because the lookup before has repaired it.
    for (int mode : {0, 1, 2}) {
        ::chmod(product.c_str(), 0500);
        EXPECT_EQ(str(SFindDirectory(OX_FolderKind::ProductData, 0, "z-ka", "Velorin", "Velorin", mode)), product);
        EXPECT_EQ(folderModeOf(product), 0700) << "mode " << mode;
    }
    ::chmod(product.c_str(), 0755);
    // With 0755 the owner has all three rights already, so nothing changes and the rights of group
    // and others survive.
    SFindDirectory(OX_FolderKind::ProductData, 0, "z-ka", "Velorin", "Velorin", 1);
    EXPECT_EQ(folderModeOf(product), 0755);
}

TEST_F(ProductFolders, MachineFoldersAreReadAsTheyAre) {
    // A read-only machine folder stays read-only: the product only reads there.
    const std::string programs = machine + "/Audio/Presets/z-ka/Velorin/MIDI Programs";
    // The folders are made before their modes change, since an ordinary user cannot add entries to
    // a folder with mode 0555.
    bfs::create_directories(programs);
    bfs::create_directories(machine + "/z-ka");
    for (const std::string& folder : {machine + "/z-ka", machine + "/Audio/Presets/z-ka/Velorin", programs})
        ::chmod(folder.c_str(), 0555);
    for (int mode : {0, 1, 2}) {
        // Domain 0 is asked for, but this kind lives under the machine base. Whether permissions
        // are repaired thus depends on where the folder lies, not on the domain passed in.
        EXPECT_EQ(str(SFindDirectory(OX_FolderKind::MIDIPrograms, 0, "z-ka", "Velorin", "Velorin", mode)), programs);
        EXPECT_EQ(str(SFindModuleDirectory(1, "z-ka", "Velorin", "Velorin", "LFO", 2)),
                  machine + "/z-ka/Velorin/Modules/LFO");
        for (const std::string& folder : {machine + "/z-ka", machine + "/Audio/Presets/z-ka/Velorin", programs})
            EXPECT_EQ(folderModeOf(folder), 0555) << folder << " mode " << mode;
    }
}

TEST_F(ProductFolders, PlainFileWhereAFolderBelongsIsLeftAlone) {
    const std::string product = machine + "/z-ka/Velorin";
    // The file takes the place of the last path component. Its mode 0400 lacks the owner's write
    // bit, so a repair applied to files as well would show up below.
    ASSERT_TRUE(velorin::test::writeFile(product + "/Modules", "not a folder"));
    ::chmod((product + "/Modules").c_str(), 0400);
    LogCapture log;
    for (int mode : {0, 1, 2})
        EXPECT_EQ(str(SFindDirectory(OX_FolderKind::Modules, 1, "z-ka", "Velorin", "Velorin", mode)), "<none>");
    EXPECT_TRUE(bfs::is_regular_file(product + "/Modules"));
    EXPECT_EQ(velorin::test::readFile(product + "/Modules"), "not a folder");
    EXPECT_EQ(folderModeOf(product + "/Modules"), 0400);
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(ProductFolders, LinkedProductFolderResolvesInsideItsTarget) {
    const std::string elsewhere = root + "/elsewhere";
    bfs::create_directories(elsewhere);
    bfs::create_directories(user + "/z-ka");
    bfs::create_symlink(elsewhere, user + "/z-ka/Velorin");
    const auto p = SFindDirectory(OX_FolderKind::Wavetables, 0, "z-ka", "Velorin", "Velorin", 0);
    // Only the presence of a path is checked, not whether it is spelled through the link or
    // through its target; the folder itself must appear in the target.
    ASSERT_TRUE(p);
    EXPECT_TRUE(bfs::is_directory(elsewhere + "/Wavetables"));
}

TEST_F(ProductFolders, ModuleFoldersAndNullRecords) {
    // "Tuning" leads to the tuning folder shared by the maker's products instead of one under
    // Modules. The match is case-sensitive: "tuning" is an ordinary module name.
    EXPECT_EQ(str(SFindModuleDirectory(1, "z-ka", "Velorin", "Velorin", "Tuning", 2)), machine + "/z-ka/Tunefiles");
    EXPECT_EQ(str(SFindModuleDirectory(1, "z-ka", "Velorin", "Velorin", "tuning", 2)),
              machine + "/z-ka/Velorin/Modules/tuning");
    EXPECT_EQ(str(SFindModuleDirectory(0, "z-ka", "Velorin", "Velorin", "Osc1", 0)),
              user + "/z-ka/Velorin/Modules/Osc1");
    EXPECT_TRUE(bfs::is_directory(user + "/z-ka/Velorin/Modules/Osc1"));

    EXPECT_EQ(str(SFindDirectoryForProduct(OX_FolderKind::Desktop, 1, nullptr, 0)), home + "/Desktop");
    // Empty maker and product names stay in the base folder.
    EXPECT_EQ(str(SFindDirectoryForProduct(OX_FolderKind::ProductData, 1, nullptr, 2)), machine);
}

TEST_F(ProductFolders, NamesAreJoinedWithOneSeparator) {
    // The leading slash of the maker name is dropped, so the result has one separator there and
    // stays below the user base.
    EXPECT_EQ(str(SFindDirectory(OX_FolderKind::ProductData, 0, "/z-ka", "Velorin", "", 2)), user + "/z-ka/Velorin");
    // A name never replaces the base, even when it looks absolute.
    EXPECT_EQ(str(SFindModuleDirectory(0, "z-ka", "Velorin", "", "/etc", 2)), user + "/z-ka/Velorin/Modules/etc");
}

TEST_F(ProductFolders, DefaultsWithoutVariables) {
    unsetenv("XDG_DATA_HOME");
    // The relative entry and the empty one after the colon are both passed over, which leaves the
    // standard default /usr/local/share. TearDown restores both variables.
    setenv("XDG_DATA_DIRS", "relative/ignored:", 1);
    EXPECT_EQ(str(SSystemDirectory(0, OX_SystemFolder::Library)), home + "/.local/share");
    EXPECT_EQ(str(SSystemDirectory(1, OX_SystemFolder::ApplicationSupport)), "/usr/local/share");
    EXPECT_EQ(str(SSystemDirectory(1, OX_SystemFolder::Documentation)), "/usr/local/share/doc");
    // The system lookup has no desktop for the machine domain, while SFindDirectory above answers
    // the same domain with the desktop under home.
    EXPECT_EQ(str(SSystemDirectory(1, OX_SystemFolder::Desktop)), "<none>");
    EXPECT_EQ(getTempDirectory(), "/tmp");
}
