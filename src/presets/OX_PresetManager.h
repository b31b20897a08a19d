#pragma once
// The preset manager: one per process. It creates the preset list of every
// module of every editor and gives each its folder tree, and it owns what the
// lists of all editors share: the open preset databases (one per database
// file) and one folder observer per module preset folder.
//
// The main list "Presets" finds or creates the preset database (moving a
// file of the older name ".db" to ".presetsdb"), registers the roots "Local"
// and "User" and initialises the database with the tag list and the NKS map;
// module and tuning lists get a tree over their folders, "Local" the
// machine's and "User" the user's own (made when missing), watched by one
// observer per module folder name.
//
// The process's SQLite log goes to the framework's log. The bundle links its
// own private copy of SQLite, so the hook belongs to that copy and goes away
// with the bundle.
//
// Threads: the editor's main thread (checked in debug builds), except
// getInstance (safe against a concurrent first use), lookupMappedName and the
// name normalisations (any thread).
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "OrvexFrame/files/OX_FilesystemObserver.h"
#include "OrvexFrame/files/OX_ProductInfo.h"

class ModulePresetList;
class OX_PresetListHost;
class PresetDBFolder;
class PresetFolder;
class PresetFavouriteParentFolder;
class PresetVirtualFolder;
namespace OX_Presets {
class Database;
}

class OX_PresetManager {
public:
    // A new list, owned by the caller; returned even when no folder or
    // database could be set up (its tree is then empty). `number` is stored
    // in the list (the longest name it may propose).
    virtual std::unique_ptr<ModulePresetList> createModulePresetList(OX_PresetListHost* host,
                                                                     const std::string& moduleName,
                                                                     const std::string& shortName, int32_t presetKind,
                                                                     uint64_t number) = 0;
    virtual ~OX_PresetManager() = default;
};

class OX_PresetManagerImpl : public OX_PresetManager {
public:
    // Process-wide constant names.
    static constexpr const char* kLocalFolderName = "Local";
    static constexpr const char* kUserFolderName = "User";
    static constexpr const char* kFavouritesFolderName = "Favourites";
    static constexpr const char* kDatabaseExtension = ".presetsdb";
    static constexpr const char* kTagsExtension = ".tags";

    // The manager, made on first use.
    static OX_PresetManagerImpl& getInstance();
    // Detaches every list from the databases, then drops the observers and
    // the databases (their scans end). For the plug-in's last unload; safe
    // when the manager was never made. [main thread]
    static void shutdown();

    std::unique_ptr<ModulePresetList> createModulePresetList(OX_PresetListHost* host, const std::string& moduleName,
                                                             const std::string& shortName, int32_t presetKind,
                                                             uint64_t number) override;

    // The short module type registered for a preset folder name.
    static std::optional<std::string> lookupMappedName(const std::string& folderName);
    // Every folder name with its short module type, copied under the lock
    // (for a worker that must not see later registrations).
    static std::map<std::string, std::string> mappedNamesSnapshot();
    // The text before the first "/" (all of it without one).
    static std::string moduleNameBeforeSlash(const std::string& text);
    // "Osc 2/Wave" -> "Osc", "Filter2" -> "Filter"; both envelopes share
    // "Envelope".
    static std::string presetFolderNameOfModule(const std::string& moduleName);
    // The same rule for short names; "AmpEnv" and "ModEnv" give "Env".
    static std::string presetTypeOfModule(const std::string& shortName);
    // The preset folder of a module's folder name to show the user: their
    // own when it is there, else the machine's (nothing made).
    static std::optional<std::string> findUserModuleFolder(const OX_ProductInfo& product,
                                                           const std::string& folderName);
    // The first registration of a folder name wins.
    static void registerModuleType(const std::string& typeName, const std::string& folderName);

    // The open databases, in opening order (tests and tools).
    const std::vector<std::shared_ptr<OX_Presets::Database>>& getDatabases() const { return databases; }

    ~OX_PresetManagerImpl() override;

    // The fixed folders of the main tree, appended below "Local" and "User"
    // in this order: search history, saved searches, "Bank", "Favourites",
    // the junk folder, "Tags" (only with a second tag group), "Author",
    // "Duplicate Names". Every folder starts collapsed.
    static void appendFixedFolders(ModulePresetList& list, OX_Presets::Database& database);
    // Makes the user's copies at the given paths of the machine's product
    // data files of those names (the tag list and NKS map), and updates
    // copies the user has not edited (see OX_ProductDataCopies).
    static void updateFromMachine(const OX_ProductInfo& product, const std::vector<std::string>& files);
    // "Favourites" (not draggable) with one folder per favourite mark 1..n-1.
    static std::unique_ptr<PresetFavouriteParentFolder> makeFavouritesFolder(OX_Presets::Database& database);
    // A grouping folder with one tag folder per tag of the group of that
    // name (exact); none without such a group.
    static std::unique_ptr<PresetVirtualFolder> makeTagGroupFolder(OX_Presets::Database& database,
                                                                   const std::string& groupName);
    // "Categories" with its sub-groups as folders (or, when the tags
    // database does not display groups, their tags directly, by their
    // alternative names); none without such a group.
    static std::unique_ptr<PresetVirtualFolder> makeTagFolders(OX_Presets::Database& database,
                                                               const std::string& groupName);
    static std::unique_ptr<PresetVirtualFolder> makeVirtualFolder(const std::string& name);

private:
    OX_PresetManagerImpl();
    void releaseAll();

    void initializeDatabase(ModulePresetList& list, int32_t presetKind, const std::string& folderName,
                            const OX_ProductInfo& product, const std::string& dataFolder);
    std::shared_ptr<OX_Presets::Database> openDatabase(const std::string& path, ModulePresetList& list);
    // Logs that the database file cannot be used and tells the list's user
    // why (a full disk, else permissions).
    static void tellNotAccessible(ModulePresetList& list, const std::string& path, const std::exception& e);
    // The domain's folder of the kind as a database folder named `name`
    // (not draggable); null, logged, when it does not exist. A negative kind
    // is the module's own folder.
    static std::unique_ptr<PresetDBFolder> createDomainFolder(int domain, const char* name, int folderKind,
                                                              const std::string& folderName,
                                                              const OX_ProductInfo& product);
    void setUpModuleFolders(ModulePresetList& list, int32_t presetKind, const std::string& folderName,
                            const OX_ProductInfo& product);
    // The top folders "Local" (the machine's folder) and "User" (the user's),
    // those given; the list opens on the first with presets.
    void addModuleFolders(ModulePresetList& list, const std::string& folderName, PresetFolder& root,
                          const std::optional<std::string>& machine, const std::optional<std::string>& user);
    std::shared_ptr<OX_FilesystemObserver::Observer> getFilesystemObserver(
        const std::string& folderName, const std::vector<boost::filesystem::path>& paths);
    static std::optional<std::string> findModuleFolder(int domain, const OX_ProductInfo& product,
                                                       const std::string& folderName, bool create);
    void assertMainThread();

    std::vector<std::shared_ptr<OX_Presets::Database>> databases;
    std::map<std::string, std::shared_ptr<OX_FilesystemObserver::Observer>> observers;
    std::thread::id mainThread;
};

// The first sub-folder of `folder` whose name begins with "Factory" and that
// holds presets; null when there is none.
PresetFolder* findFactoryFolder(PresetFolder& folder);
