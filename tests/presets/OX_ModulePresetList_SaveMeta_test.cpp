// The bank and author a saved patch carries: an edited factory preset saved
// into the user's folder is filed in the user's bank under the user's name,
// and the factory file stays as it was; what the user gave stays the user's.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ObjectLibrary/OX_PreferencesView.h"
#include "OrvexFrame/files/OX_AtomicFile.h"
#include "PresetDatabaseTestKit.h"
#include "PresetListTestKit.h"

using velorin::test::FakeListHost;
using velorin::test::PresetLibrary;
using velorin::test::patchText;
using velorin::test::readFile;
using velorin::test::row;

namespace {

// The engine's side of a save: the meta texts as they stand when the state
// is asked for, which is what the patch writer puts into the file.
struct MetaHost : FakeListHost {
    std::vector<uint8_t> getStateInfo(const std::string& moduleName) override {
        stateRequests.push_back(moduleName);
        const std::string state = "/*@Meta\n\nBank:\n'" + texts["MetaB"] + "'\n\nAuthor:\n'" + texts["MetaA"] +
                                  "'\n\n*/\n#OX=Velorin\n";
        return std::vector<uint8_t>(state.begin(), state.end());
    }
};

// A main list over "Local" (the machine's factory presets) and "User".
struct Library {
    PresetLibrary lib;
    MetaHost host;
    std::shared_ptr<OX_Presets::Database> db;
    std::unique_ptr<ModulePresetList> list;

    explicit Library(const std::vector<std::pair<const char*, std::string>>& files) {
        for (const auto& [path, text] : files) lib.add(path, text);
        db = lib.make();
        lib.open(*db);
        db->waitForScan();
        db->timerCallback();
        list = std::make_unique<ModulePresetList>(&host, "Velo", "Presets", "main", 0);
        PresetRootFolder* root = list->createRootFolder();
        root->addChild(std::make_unique<PresetDBFolder>("Local", lib.local));
        root->addChild(std::make_unique<PresetDBFolder>("User", lib.user));
        list->setDatabase(db);
    }
    ~Library() { list.reset(); }

    // Loads a preset as the user does and sets the engine's meta texts the
    // way the patch reader sets them from the file.
    void load(const std::string& folder, const std::string& name, const std::string& bank, const std::string& author) {
        list->setSelectedFolder(list->findFolderByDBPath(folder), true);
        ASSERT_NE(row(*list, name), nullptr);
        ASSERT_TRUE(list->loadPreset(row(*list, name)));
        host.texts["MetaB"] = bank;
        host.texts["MetaA"] = author;
        host.texts["MidiA"] = author;
    }
};

// The author the user gave once, kept with the preferences (a new store
// starts without one, so it is set once the list's store exists); put back
// after.
struct UserAuthor {
    explicit UserAuthor(const char* name) : before(OX_PreferencesView::authorText) {
        OX_PreferencesView::setAuthor(name);
    }
    ~UserAuthor() { OX_PreferencesView::setAuthor(before.c_str()); }
    std::string before;
};

const std::string kFactoryText = patchText("Bank:\n'Factory'\n\nAuthor:\n'Velorin Team'\n");

}  // namespace

TEST(PresetSavingMeta, AnEditedFactoryPresetIsSavedAsTheUsersIntoTheUsersFolder) {
    Library l({{"Local/Warm Pad.vxp", kFactoryText}});
    UserAuthor me("Ann Example");
    l.load("/Local", "Warm Pad", "Factory", "Velorin Team");
    const std::string factoryFile = l.lib.local + "/Warm Pad.vxp";

    // A save without a folder (the saver's), the name the saver proposes.
    ASSERT_TRUE(l.list->savePatch("Warm Pad", false, false, nullptr));
    const std::string saved = l.lib.user + "/Warm Pad.vxp";
    EXPECT_EQ(readFile(factoryFile), kFactoryText) << "the factory file stays as it was";
    const std::string text = readFile(saved);
    EXPECT_NE(text.find("Bank:\n'User'"), std::string::npos) << text;
    EXPECT_NE(text.find("Author:\n'Ann Example'"), std::string::npos) << text;
    EXPECT_EQ(l.host.texts["MetaB"], "User") << "the engine holds what the file says";
    EXPECT_EQ(l.host.texts["MetaA"], "Ann Example");

    const OX_Presets::FoundID id = l.db->findPresetIDForFile(saved);
    ASSERT_TRUE(id.second);
    const auto meta = l.db->getMetaData(id.first);
    ASSERT_NE(meta, nullptr);
    EXPECT_EQ(meta->bank, "User") << "filed in the user's bank, not under \"Factory\"";
    EXPECT_EQ(meta->author, "Ann Example");
    EXPECT_EQ(l.list->getCurrentPresetName(), "Warm Pad");
    EXPECT_EQ(l.host.texts["PFold"], "/User");
}

TEST(PresetSavingMeta, WhatTheUserGaveStaysAndOtherSavesKeepTheirMeta) {
    const struct {
        const char* name;
        std::string bank, author;           // the engine's texts when the save starts
        bool intoLocal;                     // saved into the machine's folder
        std::string savedBank, savedAuthor;  // at the write
    } cases[] = {
        {"an author typed in the saver stays", "Factory", "Jon Weller", false, "User", "Jon Weller"},
        {"a bank the user chose stays", "Live Set", "Velorin Team", false, "Live Set", "Velorin Team"},
        {"an empty author becomes the user's", "Factory", "", false, "User", "Ann Example"},
        {"a save into the machine's folder changes nothing", "Factory", "Velorin Team", true, "Factory",
         "Velorin Team"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Library l({{"Local/Bells.vxp", kFactoryText}});
        UserAuthor me("Ann Example");
        l.load("/Local", "Bells", "Factory", "Velorin Team");
        l.host.texts["MetaB"] = c.bank;
        l.host.texts["MetaA"] = c.author;
        if (c.intoLocal) {
            l.list->getPreferences()[kAlwaysSaveIntoUserFolder].set(false);
            l.list->setSelectedFolder(l.list->findFolderByDBPath("/Local"), true);
        }
        ASSERT_TRUE(l.list->savePatch("Mine", false, false, nullptr));
        const std::string text = readFile((c.intoLocal ? l.lib.local : l.lib.user) + "/Mine.vxp");
        EXPECT_NE(text.find("Bank:\n'" + c.savedBank + "'"), std::string::npos) << text;
        EXPECT_NE(text.find("Author:\n'" + c.savedAuthor + "'"), std::string::npos) << text;
    }
}

TEST(PresetSavingMeta, TheSaverOffersTheUsersNameInPlaceOfAFactoryAuthor) {
    Library l({{"Local/Bells.vxp", kFactoryText}, {"User/Mine.vxp", patchText("Bank:\n'User'\n\nAuthor:\n'Jo'\n")}});
    UserAuthor me("Ann Example");
    l.load("/Local", "Bells", "Factory", "Velorin Team");
    EXPECT_EQ(l.list->authorForSave(), "Ann Example");
    l.host.texts["MetaA"] = "Jon Weller";  // typed before
    EXPECT_EQ(l.list->authorForSave(), "Jon Weller");
    l.load("/User", "Mine", "User", "Jo");
    EXPECT_EQ(l.list->authorForSave(), "Jo") << "a preset of the user's keeps its author";
}

TEST(PresetSavingMeta, AFailedWritePutsTheFactoryMetaBack) {
    Library l({{"Local/Bells.vxp", kFactoryText}});
    UserAuthor me("Ann Example");
    l.load("/Local", "Bells", "Factory", "Velorin Team");
    OX_AtomicFile::setAfterTemporaryWriteHook([](const char* temporary) { std::remove(temporary); });
    EXPECT_FALSE(l.list->savePatch("Mine", false, false, nullptr));
    OX_AtomicFile::setAfterTemporaryWriteHook(nullptr);
    EXPECT_EQ(l.host.texts["MetaB"], "Factory");
    EXPECT_EQ(l.host.texts["MetaA"], "Velorin Team");
}

TEST(PresetSavingMeta, WithoutAGivenNameTheAuthorIsTheAccountsName) {
    UserAuthor nobody("");
    struct passwd entry {};
    struct passwd* found = nullptr;
    std::vector<char> buffer(16384);
    ASSERT_EQ(getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found), 0);
    ASSERT_NE(found, nullptr);
    std::string full = found->pw_gecos ? found->pw_gecos : "";
    full = full.substr(0, full.find(','));
    EXPECT_EQ(ModulePresetList::userAuthorName(), full.empty() ? std::string(found->pw_name) : full);
}
