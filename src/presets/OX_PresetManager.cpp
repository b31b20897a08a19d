#include "presets/OX_PresetManager.h"

#include "presets/OX_PresetFolderDrops.h"

#include <boost/filesystem/operations.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <chrono>

#include "OrvexFrame/files/OX_FilesystemSupport.h"
#include "OrvexFrame/files/OX_ProductFolders.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetDatabase.h"
#include "presets/OX_PresetFileFolder.h"
#include "presets/OX_PresetListHost.h"
#include "presets/OX_PresetListMessages.h"
#include "presets/OX_ProductDataCopies.h"
#include "presets/OX_PresetsLog.h"
#include "presets/OX_Sqlite.h"

namespace fs = boost::filesystem;

namespace {

std::atomic<OX_PresetManagerImpl*> gManager{nullptr};

std::mutex& moduleTypesMutex() {
    static std::mutex m;
    return m;
}

// Preset folder name -> short module type name.
std::map<std::string, std::string>& moduleTypes() {
    static std::map<std::string, std::string> types;
    return types;
}

// Digits and ASCII white space; a byte of 0x80 or above is neither.
bool isTrailingNoise(unsigned char c) {
    return (c >= '0' && c <= '9') || c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string stripTrailingNumber(std::string text) {
    while (!text.empty() && isTrailingNoise(static_cast<unsigned char>(text.back()))) text.pop_back();
    return text;
}

bool isDirectory(const fs::path& path) {
    boost::system::error_code ec;
    return fs::is_directory(path, ec);
}

// The same file: equal paths, or two names of one existing file (SQLite
// reports the path it resolved).
bool sameFile(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    if (fs::path(a) == fs::path(b)) return true;
    boost::system::error_code ec;
    return fs::equivalent(a, b, ec) && !ec;
}

constexpr const char* kRebuiltTitle = "Preset Database rebuilt";
// What the box says of the marks and searches depends on what could be read
// of them: all of them, a part, none, or there were none.
constexpr const char* kRebuiltText =
    "The preset database was damaged and has been rebuilt from the preset files. Favourite marks and searches were "
    "kept as far as they could be read. The damaged file was kept as '{path}'.";
constexpr const char* kRebuiltAllKeptText =
    "The preset database was damaged and has been rebuilt from the preset files. All favourite marks and searches it "
    "held were kept. The damaged file was kept as '{path}'.";
constexpr const char* kRebuiltNoneReadText =
    "The preset database was damaged and has been rebuilt from the preset files. Its favourite marks and searches "
    "could not be read and are lost. The damaged file was kept as '{path}'.";
constexpr const char* kRebuiltNoneThereText =
    "The preset database was damaged and has been rebuilt from the preset files. It held no favourite marks or "
    "searches. The damaged file was kept as '{path}'.";

constexpr const char* kPermissionText = "Please fix permission, then restart. Path: '{path}' Error: '{message}'";
constexpr const char* kDiskFullText =
    "The disk is full. Please free some space on it, then restart. Path: '{path}' Error: '{message}'";

std::string fillNamedFields(const std::string& text, const std::string& path, const std::string& message) {
    try {
        return fmt::format(fmt::runtime(text), fmt::arg("path", path), fmt::arg("message", message));
    } catch (const fmt::format_error&) {
        return "Please fix permission, then restart. Path: '" + path + "' Error: '" + message + "'";
    }
}

}  // namespace

PresetFolder* findFactoryFolder(PresetFolder& folder) {
    for (PresetFolder* child : folder.getChildFolders())
        if (child->getName().rfind("Factory", 0) == 0 && child->hasPresets()) return child;
    return nullptr;
}

// ---- Life ----------------------------------------------------------------------

OX_PresetManagerImpl::OX_PresetManagerImpl() {
    OX_Sqlite::installLogCallback();
    gManager.store(this);
}

OX_PresetManagerImpl::~OX_PresetManagerImpl() {
    releaseAll();
    gManager.store(nullptr);
}

OX_PresetManagerImpl& OX_PresetManagerImpl::getInstance() {
    static OX_PresetManagerImpl instance;
    return instance;
}

void OX_PresetManagerImpl::shutdown() {
    if (OX_PresetManagerImpl* manager = gManager.load()) manager->releaseAll();
    // Files promised to drags of this process go with it.
    OX_PresetFolderDrops::removePromiseFolder();
}

void OX_PresetManagerImpl::releaseAll() {
    // Lists still attached drop their database; then the last owners go and
    // each database stops its scan.
    for (const auto& db : databases) db->detachAllDelegates();
    observers.clear();
    databases.clear();
    mainThread = std::thread::id();
}

void OX_PresetManagerImpl::assertMainThread() {
    if (mainThread == std::thread::id()) mainThread = std::this_thread::get_id();
    assert(mainThread == std::this_thread::get_id() && "the preset manager runs on the main thread only");
}

// ---- Names ----------------------------------------------------------------------

std::string OX_PresetManagerImpl::moduleNameBeforeSlash(const std::string& text) {
    return text.substr(0, text.find('/'));
}

std::string OX_PresetManagerImpl::presetFolderNameOfModule(const std::string& moduleName) {
    std::string name = stripTrailingNumber(moduleNameBeforeSlash(moduleName));
    if (name == "Amp Envelope" || name == "Mod Envelope") name = "Envelope";
    return name;
}

std::string OX_PresetManagerImpl::presetTypeOfModule(const std::string& shortName) {
    std::string name = stripTrailingNumber(moduleNameBeforeSlash(shortName));
    if (name == "AmpEnv" || name == "ModEnv") name = "Env";
    return name;
}

void OX_PresetManagerImpl::registerModuleType(const std::string& typeName, const std::string& folderName) {
    std::lock_guard<std::mutex> guard(moduleTypesMutex());
    moduleTypes().emplace(folderName, typeName);
}

std::optional<std::string> OX_PresetManagerImpl::lookupMappedName(const std::string& folderName) {
    std::lock_guard<std::mutex> guard(moduleTypesMutex());
    const auto it = moduleTypes().find(folderName);
    if (it == moduleTypes().end()) return std::nullopt;
    return it->second;
}

std::map<std::string, std::string> OX_PresetManagerImpl::mappedNamesSnapshot() {
    std::lock_guard<std::mutex> guard(moduleTypesMutex());
    return moduleTypes();
}

// ---- Lists ------------------------------------------------------------------------

std::unique_ptr<ModulePresetList> OX_PresetManagerImpl::createModulePresetList(OX_PresetListHost* host,
                                                                               const std::string& moduleName,
                                                                               const std::string& shortName,
                                                                               int32_t presetKind, uint64_t number) {
    assertMainThread();
    const std::string folderName = presetFolderNameOfModule(moduleName);
    registerModuleType(presetTypeOfModule(shortName), folderName);
    const OX_ProductInfo product = host ? host->getProcessDescription() : OX_ProductInfo{};
    auto list = std::make_unique<ModulePresetList>(host, product.subProduct, moduleName, shortName, presetKind);
    try {
        if (moduleName == "Presets") {
            const std::optional<std::string> dataFolder =
                host ? host->getPath(OX_PresetListHost::kProductDataFolder) : std::nullopt;
            if (dataFolder) {
                OX_FilesystemSupport::createDirectory(*dataFolder);
                initializeDatabase(*list, presetKind, folderName, product, *dataFolder);
            }
        } else {
            setUpModuleFolders(*list, presetKind, folderName, product);
        }
    } catch (const std::exception& e) {
        // The list is the result whatever happened; it may lack folders.
        OX_PresetsLog::format("ERROR: setting up the preset list '{}' failed: {}", moduleName, e.what());
    }
    list->setMaxNameLength(number);
    return list;
}

std::unique_ptr<PresetDBFolder> OX_PresetManagerImpl::createDomainFolder(int domain, const char* name, int folderKind,
                                                                         const std::string& folderName,
                                                                         const OX_ProductInfo& product) {
    // No installer makes the user's own folders on Linux: the user domain's
    // are made here, the machine's must exist.
    const int mode = domain == OX_FolderDomain::User ? OX_FolderCreate::CreateMissing : OX_FolderCreate::ExistingOnly;
    const OX_OptionalPath path =
        folderKind < 0
            ? SFindModuleDirectory(domain, product.maker, product.product, product.subProduct, folderName, mode)
            : SFindDirectory(folderKind, domain, product.maker, product.product, product.subProduct, mode);
    if (!path || !isDirectory(*path)) {
        OX_PresetsLog::printf("OX_View_Interface::scanPresetFolders createDomainFolder failed");
        return nullptr;
    }
    auto folder = std::make_unique<PresetDBFolder>(name, *path);
    folder->setDraggable(false);
    return folder;
}

void OX_PresetManagerImpl::updateFromMachine(const OX_ProductInfo& product, const std::vector<std::string>& files) {
    const OX_OptionalPath machine = SFindDirectory(OX_FolderKind::ProductData, OX_FolderDomain::Local, product.maker,
                                                   product.product, product.subProduct, OX_FolderCreate::ExistingOnly);
    if (!machine) return;
    for (const std::string& name : files) {
        const fs::path file(name);
        OX_ProductDataCopies::update(*machine / file.filename(), file);
    }
}

void OX_PresetManagerImpl::initializeDatabase(ModulePresetList& list, int32_t presetKind,
                                              const std::string& folderName, const OX_ProductInfo& product,
                                              const std::string& dataFolder) {
    const int folderKind = presetKind == 4   ? OX_FolderKind::Tunefiles
                           : presetKind == 2 ? -1
                                             : OX_FolderKind::AudioPresets;
    PresetRootFolder* root = list.createRootFolder();
    std::unique_ptr<PresetDBFolder> local =
        createDomainFolder(OX_FolderDomain::Local, kLocalFolderName, folderKind, folderName, product);
    std::unique_ptr<PresetDBFolder> user =
        createDomainFolder(OX_FolderDomain::User, kUserFolderName, folderKind, folderName, product);

    const OX_OptionalPath dbFolder = SFindDirectoryForProduct(OX_FolderKind::PresetDatabase, OX_FolderDomain::User,
                                                              &product, OX_FolderCreate::CreateMissing);
    if (!dbFolder || !isDirectory(*dbFolder)) {
        OX_PresetsLog::printf("Failed to initialize the database");
        return;
    }
    const std::string subProduct = product.subProduct;
    const std::string base = subProduct + "_" + folderName;
    const fs::path dbFile = *dbFolder / (base + kDatabaseExtension);
    const fs::path tagsFile = fs::path(dataFolder) / (base + kTagsExtension);
    const fs::path nksMapFile = fs::path(dataFolder) / (subProduct + ".nksmap");

    // The product's tag list and NKS map are installed with the machine's
    // product data; the database reads the user's copies, made here when
    // missing and updated while the user has not edited them.
    updateFromMachine(product, {tagsFile.string(), nksMapFile.string()});

    // A database of the older name is moved (never copied) once.
    try {
        const fs::path older = *dbFolder / (base + ".db");
        if (!fs::exists(dbFile) && fs::exists(older)) fs::rename(older, dbFile);
    } catch (const fs::filesystem_error& e) {
        OX_PresetsLog::format("ERROR:{}", e.what());
    }

    std::shared_ptr<OX_Presets::Database> db = openDatabase(dbFile.string(), list);

    PresetDBFolder* localFolder = nullptr;
    PresetDBFolder* userFolder = nullptr;
    for (std::unique_ptr<PresetDBFolder>* domain : {&local, &user}) {
        if (!*domain) continue;
        const auto start = std::chrono::steady_clock::now();
        const std::string name = (*domain)->getName();
        PresetDBFolder* added = root->adoptChild(std::move(*domain));
        (added->getName() == kLocalFolderName ? localFolder : userFolder) = added;
        db->addPresetRoot(added->getDBPath(), added->getDirectory().string());
        OX_PresetsLog::printf("added folders for '%s' in %.3f sec.\n", name.c_str(),
                              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    if (!localFolder && !userFolder) return;

    const auto initialize = [&](OX_Presets::Database& d) {
        d.initialize(tagsFile.string(), nksMapFile.string(), list.getProfilePresetScan(), list.getScanOnStartup(),
                     list.getSlowPresetScan());
    };
    try {
        initialize(*db);
    } catch (const std::exception& e) {
        // The file opened but could not be set up (its disk filled, another
        // process kept it busy beyond every wait): the list goes on with a
        // database in memory, as when the file cannot be opened at all, and
        // the user is told once.
        if (db->getFilePath().empty()) throw;
        tellNotAccessible(list, dbFile.string(), e);
        databases.erase(std::remove(databases.begin(), databases.end(), db), databases.end());
        auto memory = std::make_shared<OX_Presets::Database>(":memory:");
        for (const auto& [dbName, folder] : db->getPresetRoots()) memory->addPresetRoot(dbName, folder);
        db = memory;
        databases.push_back(db);
        initialize(*db);
    }
    list.setDatabase(db);
    if (db->hasCachedFolderTree()) list.rebuildFolderTree();
    appendFixedFolders(list, *db);
    list.setSelectedFolder(localFolder ? localFolder : userFolder, true);
    list.applyFolderExpansionLevel();
}

std::shared_ptr<OX_Presets::Database> OX_PresetManagerImpl::openDatabase(const std::string& path,
                                                                         ModulePresetList& list) {
    for (const auto& db : databases)
        if (sameFile(db->getFilePath(), path)) return db;
    std::shared_ptr<OX_Presets::Database> db;
    try {
        db = std::make_shared<OX_Presets::Database>(path);
        if (const std::optional<OX_Presets::Database::RepairReport> repair = db->repairReport()) {
            // The one message of a repair; the scan that follows brings the
            // presets back.
            const bool someRead = repair->marks > 0 || repair->searches > 0;
            const char* text = someRead ? (repair->complete ? kRebuiltAllKeptText : kRebuiltText)
                                        : (repair->complete ? kRebuiltNoneThereText : kRebuiltNoneReadText);
            if (OX_PresetListHost* host = list.getHost())
                host->showMessageBoxWithButtons(
                    host->translate(kRebuiltTitle),
                    MPL_detail::fillTemplate(host, text, {{"path", repair->damagedCopy}}),
                    {"OK"}, 0);
        }
        // A file that can only be read is said so once; the list's marks
        // then fail without another word.
        if (db->takeReadOnlyNotice()) MPL_detail::showReadOnlyDatabase(list.getHost(), path);
    } catch (const OX_Presets::DamagedDatabase& e) {
        // Another editor has the damaged file open (or it cannot be moved);
        // a later start repairs it. Until then this process works on a
        // database in memory.
        OX_PresetsLog::format("ERROR: {}. Changes to presets might not be saved.", e.what());
        db = std::make_shared<OX_Presets::Database>(":memory:");
    } catch (const std::exception& e) {
        tellNotAccessible(list, path, e);
        // The browser still works while the process lives; nothing is
        // saved, and a later list tries the file again.
        db = std::make_shared<OX_Presets::Database>(":memory:");
    }
    databases.push_back(db);
    return db;
}

void OX_PresetManagerImpl::tellNotAccessible(ModulePresetList& list, const std::string& path,
                                             const std::exception& e) {
    OX_PresetsLog::format("ERROR: Preset Database not accessible at {}, {}. Changes to presets might not be saved.",
                          path, e.what());
    OX_PresetListHost* host = list.getHost();
    if (!host) return;
    // A full disk is not a matter of permissions: the box says which it is.
    const auto* sqlite = dynamic_cast<const OX_Sqlite::sqlite_exception*>(&e);
    const bool full = sqlite && sqlite->diskFull();
    host->showMessageBoxWithButtons("Preset Database not accessible",
                                    fillNamedFields(host->translate(full ? kDiskFullText : kPermissionText), path,
                                                    e.what()),
                                    {"OK"}, 4);
}

// ---- Module lists -------------------------------------------------------------------

std::optional<std::string> OX_PresetManagerImpl::findModuleFolder(int domain, const OX_ProductInfo& product,
                                                                  const std::string& folderName, bool create) {
    const OX_OptionalPath path =
        SFindModuleDirectory(domain, product.maker, product.product, product.subProduct, folderName,
                             create ? OX_FolderCreate::CreateMissing : OX_FolderCreate::ExistingOnly);
    if (!path || !isDirectory(*path)) return std::nullopt;
    return path->string();
}

std::optional<std::string> OX_PresetManagerImpl::findUserModuleFolder(const OX_ProductInfo& product,
                                                                      const std::string& folderName) {
    if (auto user = findModuleFolder(OX_FolderDomain::User, product, folderName, false)) return user;
    return findModuleFolder(OX_FolderDomain::Local, product, folderName, false);
}

void OX_PresetManagerImpl::setUpModuleFolders(ModulePresetList& list, int32_t presetKind,
                                              const std::string& folderName, const OX_ProductInfo& product) {
    PresetRootFolder* root = list.createRootFolder();
    // The machine's folder (what the product or an administrator installed)
    // and the user's own (their saves and the sound sets they installed),
    // each read where it lies: nothing is moved between them. The user's is
    // made when missing, the machine's must exist.
    const auto folderOf = [&](int domain) -> std::optional<std::string> {
        const int mode =
            domain == OX_FolderDomain::User ? OX_FolderCreate::CreateMissing : OX_FolderCreate::ExistingOnly;
        const OX_OptionalPath path =
            presetKind == 4 ? SFindDirectoryForProduct(OX_FolderKind::Tunefiles, domain, &product, mode)
                            : SFindModuleDirectory(domain, product.maker, product.product, product.subProduct,
                                                   folderName, mode);
        if (!path || !isDirectory(*path)) return std::nullopt;
        return path->string();
    };
    addModuleFolders(list, folderName, *root, folderOf(OX_FolderDomain::Local), folderOf(OX_FolderDomain::User));
    list.applyFolderExpansionLevel();
}

namespace {

// Where a top folder of a module list opens: on its own presets, else its
// factory folder, else its first sub-folder with presets; null when none
// of them holds any.
PresetFolder* openingFolder(PresetFolder& top) {
    if (top.hasPresets()) return &top;
    if (PresetFolder* factory = findFactoryFolder(top)) return factory;
    for (PresetFolder* child : top.getChildFolders())
        if (child->hasPresets()) return child;
    return nullptr;
}

}  // namespace

void OX_PresetManagerImpl::addModuleFolders(ModulePresetList& list, const std::string& folderName,
                                            PresetFolder& root, const std::optional<std::string>& machine,
                                            const std::optional<std::string>& user) {
    std::vector<PresetFolder*> tops;
    std::vector<fs::path> watched;
    for (const auto& [name, path] : {std::pair{kLocalFolderName, &machine}, std::pair{kUserFolderName, &user}}) {
        if (!*path) continue;
        tops.push_back(root.addChild(std::make_unique<PresetFSFolder>(name, **path)));
        watched.emplace_back(**path);
    }
    if (tops.empty()) return;
    if (auto observer = getFilesystemObserver(folderName, watched)) list.setFilesystemObserver(observer);
    PresetFolder* selected = nullptr;
    for (PresetFolder* top : tops)
        if (!selected) selected = openingFolder(*top);
    list.setSelectedFolder(selected ? selected : tops.front(), true);
}

std::shared_ptr<OX_FilesystemObserver::Observer> OX_PresetManagerImpl::getFilesystemObserver(
    const std::string& folderName, const std::vector<fs::path>& paths) {
    if (const auto it = observers.find(folderName); it != observers.end()) return it->second;
    // Latency 0: every read of the change stream is one batch.
    std::shared_ptr<OX_FilesystemObserver::Observer> observer = OX_FilesystemObserver::FSEventObserver::create(true, 0.0);
    if (!observer) {
        OX_PresetsLog::format("ERROR: Can't create filesystem observer for module '{}'", folderName);
        return nullptr;
    }
    observers[folderName] = observer;
    observer->observe(paths);
    return observer;
}
