// The preset manager: module names, the shared database of the main list
// (older file name, unopenable file, the message after a repair, a read-only
// file), module and tuning lists over the machine's folder and the user's
// with the factory folder selected, and shutting down.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <fstream>

#include "OrvexFrame/files/LogCapture.h"
#include "KillPoints.h"
#include "PresetDatabaseTestKit.h"
#include "PresetListTestKit.h"
#include "SqliteFaults.h"
#include "TagsTestKit.h"
#include "presets/OX_SearchLists.h"
#include "presets/OX_Sqlite.h"

namespace fs = boost::filesystem;
using velorin::test::FakeListHost;
using velorin::test::ManagerReset;
namespace kp = velorin::test::killpoints;

namespace {

OX_PresetManagerImpl& manager() { return OX_PresetManagerImpl::getInstance(); }

std::unique_ptr<ModulePresetList> presets(FakeListHost& host) {
    return manager().createModulePresetList(&host, "Presets", "main", 0, 64);
}

std::string databaseFolder(const FakeListHost& host) {
    return host.folder(OX_FolderKind::PresetDatabase, OX_FolderDomain::User);
}

std::string databaseFile(const FakeListHost& host) {
    return databaseFolder(host) + "/" + host.product.subProduct + "_Presets.presetsdb";
}

std::vector<std::string> managerChildNames(const PresetFolder* folder) {
    std::vector<std::string> names;
    if (folder)
        for (const PresetFolder* child : folder->getChildFolders()) names.push_back(child->getName());
    return names;
}

}  // namespace

TEST(PresetManager, ModuleNamesAndTypes) {
    struct Case {
        const char* module;
        const char* folder;
    };
    for (const Case& c : std::vector<Case>{{"Osc 2/Wave", "Osc"},
                                           {"Filter2", "Filter"},
                                           {"Mod Envelope", "Envelope"},
                                           {"Amp Envelope 2", "Envelope"},
                                           {"Lfo \t 12 ", "Lfo"},
                                           {"12", ""},
                                           {"Caf\xc3\xa9 2", "Caf\xc3\xa9"}})
        EXPECT_EQ(OX_PresetManagerImpl::presetFolderNameOfModule(c.module), c.folder) << c.module;
    EXPECT_EQ(OX_PresetManagerImpl::presetTypeOfModule("ModEnv"), "Env");
    EXPECT_EQ(OX_PresetManagerImpl::presetTypeOfModule("AmpEnv2"), "Env");
    EXPECT_EQ(OX_PresetManagerImpl::presetTypeOfModule("Mod Envelope"), "Mod Envelope");
    EXPECT_EQ(OX_PresetManagerImpl::moduleNameBeforeSlash("Osc 2/Wave/x"), "Osc 2");
    EXPECT_EQ(OX_PresetManagerImpl::moduleNameBeforeSlash("Osc"), "Osc");

    ManagerReset reset;
    FakeListHost host;
    // No machine folder for these modules: the lists show the user's own,
    // made for them and empty.
    auto first = manager().createModulePresetList(&host, "Sampler 1", "SmpA", 2, 0);
    auto second = manager().createModulePresetList(&host, "Sampler 2", "SmpB", 2, 0);
    EXPECT_EQ(OX_PresetManagerImpl::lookupMappedName("Sampler"), "SmpA");  // the first registration wins
    EXPECT_EQ(OX_PresetManagerImpl::lookupMappedName("Nothing"), std::nullopt);
    ASSERT_NE(first->getRoot(), nullptr);
    EXPECT_EQ(managerChildNames(first->getRoot()), (std::vector<std::string>{"User"}));
    EXPECT_TRUE(first->getItems().empty());
    EXPECT_EQ(first->getPresetFolderName(), "Sampler");
}

TEST(PresetManager, TwoEditorsShareOneDatabase) {
    ManagerReset reset;
    FakeListHost host;
    const std::string machinePresets = host.folder(OX_FolderKind::AudioPresets, OX_FolderDomain::Local);
    velorin::test::writeFile(machinePresets + "/Bass/Sub.vxp", velorin::test::patchText(""));
    velorin::test::writeFile(host.dataFolder + "/" + host.product.subProduct + "_Presets.tags",
                             velorin::test::kTagList);
    FakeListHost other(host);
    auto a = presets(host);
    auto b = presets(other);
    ASSERT_NE(a->getSharedDatabase(), nullptr);
    EXPECT_EQ(a->getSharedDatabase(), b->getSharedDatabase());
    EXPECT_EQ(manager().getDatabases().size(), 1u);
    EXPECT_TRUE(fs::exists(databaseFile(host)));
    EXPECT_EQ(a->getMaxNameLength(), 64u);
    // Without an NKS map the tag list is not built: only the marks group, no "Tags".
    EXPECT_EQ(managerChildNames(a->getRoot()),
              (std::vector<std::string>{"Local", "User", "Search History", "Saved Searches", "Bank", "Favourites",
                                        "Junk", "Author", "Duplicate Names"}));
    EXPECT_EQ(a->getSelectedFolderPath(), "/Local");
    EXPECT_FALSE(a->getRoot()->childAt(0)->isDraggable(0));

    velorin::test::settle(*a->getSharedDatabase(), host);
    EXPECT_TRUE(host.sent(ModulePresetList::kMessageDatabaseReady));
    EXPECT_EQ(managerChildNames(a->getRoot()->childAt(0)), std::vector<std::string>{"Bass"});
    a->setSelectedFolder(a->findFolderByDBPath("/Local/Bass"), true);
    ASSERT_EQ(a->getItems().size(), 1u);
    EXPECT_EQ(a->getItems()[0].getName(), "Sub");
}

TEST(PresetManager, OlderDatabaseFileIsMovedOnce) {
    ManagerReset reset;
    FakeListHost host;
    host.folder(OX_FolderKind::AudioPresets, OX_FolderDomain::Local);
    const std::string older = databaseFolder(host) + "/" + host.product.subProduct + "_Presets.db";
    OX_Sqlite::Database(older).exec("CREATE TABLE marker(x);");
    auto list = presets(host);
    EXPECT_FALSE(fs::exists(older));
    ASSERT_TRUE(fs::exists(databaseFile(host)));
    EXPECT_TRUE(OX_Sqlite::Database(databaseFile(host)).objectExists("marker", "table"));
    list.reset();
    OX_PresetManagerImpl::shutdown();

    // Both present: the older file is left alone.
    OX_Sqlite::Database(older).exec("CREATE TABLE other(x);");
    const std::string olderBytes = velorin::test::readFile(older);
    auto again = presets(host);
    EXPECT_EQ(velorin::test::readFile(older), olderBytes);
    EXPECT_FALSE(OX_Sqlite::Database(databaseFile(host)).objectExists("other", "table"));
}

TEST(PresetManager, UnopenableDatabaseFallsBackAndALaterListRetries) {
    velorin::test::LogCapture log;
    ManagerReset reset;
    FakeListHost host;
    host.folder(OX_FolderKind::AudioPresets, OX_FolderDomain::Local);
    fs::create_directories(databaseFile(host));  // a folder where the file belongs
    auto first = presets(host);
    ASSERT_EQ(host.alerts.size(), 1u);
    EXPECT_EQ(host.alerts[0].title, "Preset Database not accessible");
    EXPECT_EQ(host.alerts[0].message.rfind("Please fix permission, then restart. Path: '" + databaseFile(host) +
                                               "' Error: '",
                                           0),
              0u)
        << host.alerts[0].message;
    EXPECT_TRUE(log.hasPart("ERROR: Preset Database not accessible at " + databaseFile(host)));
    ASSERT_NE(first->getSharedDatabase(), nullptr);  // in memory: the browser still works
    EXPECT_EQ(first->getSharedDatabase()->getFilePath(), "");

    fs::remove(databaseFile(host));
    auto second = presets(host);
    EXPECT_EQ(manager().getDatabases().size(), 2u);
    EXPECT_NE(second->getSharedDatabase(), first->getSharedDatabase());
    EXPECT_EQ(fs::path(second->getSharedDatabase()->getFilePath()), fs::path(databaseFile(host)));
}

// A database with damaged pages (header intact) is rebuilt at the first
// start: the factory presets are back and the user is told once.
TEST(PresetManager, DamagedDatabaseIsRebuiltWithOneMessage) {
    velorin::test::LogCapture log;
    FakeListHost host;
    const std::string machinePresets = host.folder(OX_FolderKind::AudioPresets, OX_FolderDomain::Local);
    std::vector<std::string> factory;
    for (fs::directory_iterator it(std::string(VELORIN_FIXTURES) + "/../../data/Presets"), end; it != end; ++it) {
        fs::copy_file(it->path(), fs::path(machinePresets) / it->path().filename());
        factory.push_back(it->path().stem().string());
    }
    std::sort(factory.begin(), factory.end());
    ASSERT_GE(factory.size(), 16u) << "the factory bank";
    velorin::test::writeFile(host.dataFolder + "/" + host.product.subProduct + "_Presets.tags",
                             velorin::test::kTagList);
    const auto localNames = [&host] {
        auto list = presets(host);
        velorin::test::settle(*list->getSharedDatabase(), host);
        list->setSelectedFolder(list->findFolderByDBPath("/Local"), true);
        std::vector<std::string> names;
        for (const auto& item : list->getItems()) names.push_back(item.getName());
        std::sort(names.begin(), names.end());
        return names;
    };
    {
        ManagerReset reset;
        ASSERT_EQ(localNames(), factory);
    }
    {
        // Pages 2 to 4 hold the schema's first tables.
        std::fstream f(databaseFile(host), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(4096);
        const std::string junk(3 * 4096, '\x5a');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    {
        ManagerReset reset;
        EXPECT_EQ(localNames(), factory);
        ASSERT_EQ(host.alerts.size(), 1u);
        EXPECT_EQ(host.alerts[0].title, "Preset Database rebuilt");
        const auto aside = manager().getDatabases().front()->damagedCopyPath();
        ASSERT_TRUE(aside);
        EXPECT_NE(host.alerts[0].message.find("The damaged file was kept as '" + *aside + "'."), std::string::npos)
            << host.alerts[0].message;
        EXPECT_TRUE(fs::exists(*aside));
    }
    {
        ManagerReset reset;
        EXPECT_EQ(localNames(), factory);
        EXPECT_EQ(host.alerts.size(), 1u);  // sound now: nothing more to say
    }
}

// The box after a repair tells what became of the marks and searches: all
// kept, kept as far as they could be read, none there, or none readable.
TEST(PresetManager, TheRebuiltMessageTellsWhatBecameOfTheMarks) {
    struct Case {
        const char* damage;
        const char* says;
    };
    const Case cases[] = {
        {"DELETE FROM main.globals;", "All favourite marks and searches it held were kept."},
        {"ALTER TABLE main.savedSearches DROP COLUMN userInput;",
         "Favourite marks and searches were kept as far as they could be read."},
        {"DROP TABLE main.tagMap; DROP TABLE main.savedSearches;", "It held no favourite marks or searches."},
        {"DROP TABLE main.presets; DROP TABLE main.savedSearches;",
         "Its favourite marks and searches could not be read and are lost."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        velorin::test::LogCapture quiet;
        FakeListHost host;
        const std::string machinePresets = host.folder(OX_FolderKind::AudioPresets, OX_FolderDomain::Local);
        velorin::test::writeFile(machinePresets + "/P.vxp", velorin::test::patchText(""));
        velorin::test::writeFile(host.dataFolder + "/" + host.product.subProduct + "_Presets.tags",
                                 velorin::test::kTagList);
        {
            ManagerReset reset;
            auto list = presets(host);
            OX_Presets::Database& db = *list->getSharedDatabase();
            velorin::test::settle(db, host);
            ASSERT_TRUE(db.setFavourite(db.findPresetIDForFile(machinePresets + "/P.vxp").first, 1));
            db.getSavedSearches()->addItem("warm", {}, {}, std::string("Warm Things"));
        }
        OX_Sqlite::Database(databaseFile(host)).exec(c.damage);
        ManagerReset reset;
        auto list = presets(host);
        ASSERT_EQ(host.alerts.size(), 1u);
        EXPECT_EQ(host.alerts[0].title, "Preset Database rebuilt");
        EXPECT_NE(host.alerts[0].message.find(c.says), std::string::npos) << host.alerts[0].message;
    }
}

// A database the user may only read: browsing works, the user is told once
// when it opens, and marks that cannot be stored add no further box.
TEST(PresetManager, AReadOnlyDatabaseIsToldOnce) {
    velorin::test::LogCapture quiet;
    namespace sf = velorin::test::sqlitefaults;
    sf::Restore restore;
    FakeListHost host;
    const std::string machinePresets = host.folder(OX_FolderKind::AudioPresets, OX_FolderDomain::Local);
    velorin::test::writeFile(machinePresets + "/P.vxp", velorin::test::patchText(""));
    {
        ManagerReset reset;
        velorin::test::settle(*presets(host)->getSharedDatabase(), host);
    }
    sf::readOnly(databaseFile(host));
    ManagerReset reset;
    auto list = presets(host);
    ASSERT_EQ(host.alerts.size(), 1u);
    EXPECT_EQ(host.alerts[0].title, "Preset Database is read-only");
    EXPECT_EQ(host.alerts[0].message.rfind("The preset database '" + databaseFile(host) + "' can only be read.", 0), 0u)
        << host.alerts[0].message;
    velorin::test::settle(*list->getSharedDatabase(), host);
    list->setSelectedFolder(list->findFolderByDBPath("/Local"), true);
    ASSERT_EQ(list->getItems().size(), 1u) << "the presets are there to browse and load";
    for (int mark : {1, 2}) list->setFavouriteMark({&list->getItems()[0]}, mark);
    EXPECT_EQ(host.alerts.size(), 1u) << "said once";
    EXPECT_EQ(list->getItems()[0].getFavouriteMark(), -1);
}

// A file that opens but cannot be set up (here another process keeps it
// busy beyond every wait while the tables are to be made): the list still
// gets its presets, from a database in memory, and the user is told once.
TEST(PresetManager, ADatabaseThatCannotBeSetUpLeavesTheListWorking) {
    velorin::test::LogCapture quiet;
    ManagerReset reset;
    FakeListHost host;
    const std::string machinePresets = host.folder(OX_FolderKind::AudioPresets, OX_FolderDomain::Local);
    velorin::test::writeFile(machinePresets + "/Bass/Sub.vxp", velorin::test::patchText(""));
    velorin::test::writeFile(host.dataFolder + "/" + host.product.subProduct + "_Presets.tags",
                             velorin::test::kTagList);
    fs::create_directories(databaseFolder(host));
    OX_Sqlite::Database other(databaseFile(host));
    other.exec("PRAGMA journal_mode=WAL; BEGIN IMMEDIATE;");
    auto list = presets(host);
    other.exec("ROLLBACK;");
    ASSERT_EQ(host.alerts.size(), 1u);
    EXPECT_EQ(host.alerts[0].title, "Preset Database not accessible");
    ASSERT_NE(list->getSharedDatabase(), nullptr);
    EXPECT_EQ(list->getSharedDatabase()->getFilePath(), "");
    EXPECT_EQ(manager().getDatabases().size(), 1u);
    velorin::test::settle(*list->getSharedDatabase(), host);
    list->setSelectedFolder(list->findFolderByDBPath("/Local/Bass"), true);
    ASSERT_EQ(list->getItems().size(), 1u) << "the presets are listed";
    EXPECT_EQ(list->getItems()[0].getName(), "Sub");
    EXPECT_EQ(host.alerts.size(), 1u);
}

// A full disk at the first start (the database's folder has no byte left,
// so SQLite cannot make its log or its shared-memory file): the box says the
// disk is full, not that permissions are wrong, and the list still works on
// a database in memory. The disk is a small file system of the child's own.
TEST(PresetManager, AFullDiskAtStartSaysTheDiskIsFull) {
    velorin::test::LogCapture quiet;
    FakeListHost host;
    host.folder(OX_FolderKind::AudioPresets, OX_FolderDomain::Local);
    const std::string folder = databaseFolder(host);
    const kp::Outcome outcome = kp::runChild(0, [&] {
        if (!kp::mountSmallDisk(folder, 64 * 1024)) return 77;
        {
            // Filled to the last byte.
            std::ofstream filler(folder + "/filler", std::ios::binary);
            const std::string block(4096, 'x');
            while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
            }
        }
        ManagerReset reset;
        auto list = presets(host);
        if (host.alerts.size() != 1) return 1;
        if (host.alerts[0].title != "Preset Database not accessible") return 2;
        if (host.alerts[0].message.rfind("The disk is full.", 0) != 0) return 3;
        if (!list->getSharedDatabase() || list->getSharedDatabase()->getFilePath() != "") return 4;
        return 0;
    });
    if (outcome.code == 77) GTEST_SKIP() << "no file system of its own for a child here";
    EXPECT_EQ(outcome.code, 0);
}

TEST(PresetManager, MainListWithoutFolders) {
    ManagerReset reset;
    FakeListHost host;
    host.hasDataFolder = false;
    auto none = presets(host);
    EXPECT_EQ(none->getRoot(), nullptr);
    EXPECT_EQ(none->getSharedDatabase(), nullptr);
    EXPECT_TRUE(manager().getDatabases().empty());
}

TEST(PresetManager, ModuleListsOpenOnTheirFactoryPresets) {
    ManagerReset reset;
    FakeListHost host;
    const std::string osc = host.moduleFolder(OX_FolderDomain::Local, "Osc");
    for (const char* file : {"Alpha/A.vxp", "Factory Empty/readme.txt", "Factory Sounds/F.vxp", "Zeta/Z.vxp"})
        velorin::test::writeFile(osc + "/" + file, "/*@Meta\n\n*/\n");
    auto list = manager().createModulePresetList(&host, "Osc 2/Wave", "Osc2", 2, 31);
    EXPECT_EQ(list->getSelectedFolderPath(), "/Local/Factory Sounds");
    EXPECT_EQ(managerChildNames(list->getRoot()->childAt(0)),
              (std::vector<std::string>{"Alpha", "Factory Empty", "Factory Sounds", "Zeta"}));
    ASSERT_NE(list->getFilesystemObserver(), nullptr);
    auto sibling = manager().createModulePresetList(&host, "Osc 1", "Osc1", 2, 31);
    EXPECT_EQ(sibling->getFilesystemObserver(), list->getFilesystemObserver());  // one per module folder

    // Presets of its own: the top folder itself; no factory folder: the first with presets.
    const std::string lfo = host.moduleFolder(OX_FolderDomain::Local, "Lfo");
    velorin::test::writeFile(lfo + "/Top.vxp", "");
    velorin::test::writeFile(lfo + "/Factory/F.vxp", "");
    EXPECT_EQ(manager().createModulePresetList(&host, "Lfo 1", "Lfo1", 2, 0)->getSelectedFolderPath(), "/Local");
    const std::string ramp = host.moduleFolder(OX_FolderDomain::Local, "Ramp");
    velorin::test::writeFile(ramp + "/Empty/x.txt", "");
    velorin::test::writeFile(ramp + "/Mine/M.vxp", "");
    EXPECT_EQ(manager().createModulePresetList(&host, "Ramp", "Ramp", 2, 0)->getSelectedFolderPath(), "/Local/Mine");

    const std::string tunefiles = host.folder(OX_FolderKind::Tunefiles, OX_FolderDomain::Local);
    velorin::test::writeFile(tunefiles + "/Just.tun", "");
    velorin::test::writeFile(tunefiles + "/Skip.vxp", "");
    auto tuning = manager().createModulePresetList(&host, "Tuning", "Tuning", 4, 0);
    ASSERT_EQ(tuning->getItems().size(), 1u);
    EXPECT_EQ(tuning->getItems()[0].getName(), "Just");
}

// Module and tuning presets are read where they lie: the machine's folder
// (the product's, or an administrator's install) as "Local", the user's own
// (their saves, the sound sets they installed) as "User". Nothing is moved
// from one to the other, and one observer watches both.
TEST(PresetManager, ModuleAndTuningListsReadTheMachinesFolderAndTheUsers) {
    ManagerReset reset;
    FakeListHost host;
    struct Case {
        const char* module;
        int32_t kind;
        std::vector<const char*> machineFiles;  // none: no machine folder
        std::vector<const char*> userFiles;
        std::vector<std::string> tops;
        const char* opensOn;
    };
    const std::vector<Case> cases = {
        {"Delay", 2, {"Factory/F.vxp"}, {"Echo.vxp", "Set/S.vxp"}, {"Local", "User"}, "/Local/Factory"},
        // An empty machine folder: the list opens on the user's presets.
        {"Phaser", 2, {"Empty/readme.txt"}, {"Set/Sweep.vxp"}, {"Local", "User"}, "/User/Set"},
        {"Reverb", 2, {}, {"Hall.vxp"}, {"User"}, "/User"},
        {"Drive", 2, {}, {}, {"User"}, "/User"},
        {"Tuning", 4, {"Just.tun"}, {"Set/Mine.tun"}, {"Local", "User"}, "/Local"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        const auto folderOf = [&](int domain) {
            return c.kind == 4 ? host.folder(OX_FolderKind::Tunefiles, domain) : host.moduleFolder(domain, c.module);
        };
        const std::string machine = c.machineFiles.empty() ? std::string() : folderOf(OX_FolderDomain::Local);
        const std::string user = c.userFiles.empty() ? std::string() : folderOf(OX_FolderDomain::User);
        for (const char* f : c.machineFiles) velorin::test::writeFile(machine + "/" + f, "/*@Meta\n\n*/\n");
        for (const char* f : c.userFiles) velorin::test::writeFile(user + "/" + f, "/*@Meta\n\n*/\n");

        auto list = manager().createModulePresetList(&host, c.module, c.module, c.kind, 0);
        EXPECT_EQ(managerChildNames(list->getRoot()), c.tops);
        EXPECT_EQ(list->getSelectedFolderPath(), c.opensOn);
        // Every file stays where it was, and each is listed in its folder.
        const std::string userFolder = folderOf(OX_FolderDomain::User);
        EXPECT_TRUE(fs::is_directory(userFolder)) << "the user's folder is made";
        for (const char* f : c.userFiles) {
            EXPECT_TRUE(fs::is_regular_file(userFolder + "/" + f)) << f;
            const std::string folder = fs::path("/User/" + std::string(f)).parent_path().string();
            list->setSelectedFolder(list->findFolderByDBPath(folder), true);
            std::vector<std::string> names;
            for (const PresetListItem& row : list->getItems()) names.push_back(row.getFilePath());
            EXPECT_NE(std::find(names.begin(), names.end(), userFolder + "/" + f), names.end()) << f;
        }
        if (!machine.empty()) {
            EXPECT_FALSE(fs::exists(machine + "/User")) << "nothing moved into the machine's";
        }
        const auto* observer =
            dynamic_cast<const OX_FilesystemObserver::FSEventObserver*>(list->getFilesystemObserver().get());
        ASSERT_NE(observer, nullptr);
        std::vector<std::string> watched;
        for (const auto& p : observer->getObservedDirs()) watched.push_back(p.string());
        EXPECT_NE(std::find(watched.begin(), watched.end(), userFolder), watched.end());
        if (!machine.empty()) {
            EXPECT_NE(std::find(watched.begin(), watched.end(), machine), watched.end());
        }
    }
    // "Show in File Manager" without a preset shows the user's folder.
    EXPECT_EQ(OX_PresetManagerImpl::findUserModuleFolder(host.product, "Delay"),
              host.moduleFolder(OX_FolderDomain::User, "Delay"));
}

TEST(PresetManager, ShutdownDetachesEveryList) {
    ManagerReset reset;
    FakeListHost host;
    host.folder(OX_FolderKind::AudioPresets, OX_FolderDomain::Local);
    auto list = presets(host);
    ASSERT_NE(list->getSharedDatabase(), nullptr);
    std::weak_ptr<OX_Presets::Database> weak = list->getSharedDatabase();
    OX_PresetManagerImpl::shutdown();
    EXPECT_EQ(list->getSharedDatabase(), nullptr);
    EXPECT_TRUE(weak.expired());  // no scan thread outlives it
    EXPECT_TRUE(manager().getDatabases().empty());
    EXPECT_TRUE(host.timerClients.size() == 1u && host.timerClients[0] == list.get());
}

TEST(PresetManager, SqliteMessagesGoToTheLog) {
    velorin::test::LogCapture log;
    manager();
    OX_Sqlite::Database db(":memory:");
    EXPECT_THROW(db.exec("SELECT * FROM nowhere;"), std::exception);
    EXPECT_TRUE(log.hasPart("sqlite log: (1) no such table: nowhere")) << log.lines().size();
}
