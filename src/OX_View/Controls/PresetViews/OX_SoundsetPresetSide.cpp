/*
 * Connects the archive receiver to the preset database and the list that displays it. A factory
 * finds the view's "Presets" list and wraps its shared database in an adapter; the receiver then
 * updates files and finishes the database through it, and refreshes the lists. The verify services
 * come as a bundle of functions that can also be made without an adapter.
 */
#include "OX_View/Controls/PresetViews/OX_SoundsetPresetSide.h"

#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_Interface.h"
#include "OrvexFrame/manager/OX_PluginRegistry.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetDatabase.h"
#include "presets/OX_PresetFileType.h"
#include "presets/OX_PresetManager.h"
#include "presets/OX_PresetMeta.h"
#include "OX_View/Controls/PresetViews/OX_ViewPresetLists.h"

namespace {

// Null when the view has no interface or no "Presets" list of the expected type; callers must
// check.
ModulePresetList* presetsListOf(OX_ViewMan& viewMan) {
    OX_View_Interface* vi = viewMan.getViewInterface();
    auto* list = vi ? dynamic_cast<OX_ViewModulePresetList*>(vi->getModulePresetList("Presets")) : nullptr;
    return list ? &list->getList() : nullptr;
}

// Holds the database by a share, so a worker's finish step never outlives
// it; reaches the list again through the view manager each time.
class SoundsetPresetSide : public OX_ArchiveReceiver::PresetSide {
public:
    explicit SoundsetPresetSide(std::shared_ptr<OX_Presets::Database> database) : database_(std::move(database)) {}

    void markScanRequired() override { database_->markScanRequired(); }
    void updatePresetFiles(const std::vector<std::string>& updated, const std::vector<std::string>& added,
                           const std::function<void(int, int)>& report) override {
        database_->updatePresetFiles(updated, added, report);
    }
    void finishDatabase() override { database_->finishInstall(); }
    void refreshLists(OX_ViewMan& viewMan, const std::string& lastTitle) override {
        ModulePresetList* list = presetsListOf(viewMan);
        if (!list) return;
        list->notifyDisplayRefresh();
        list->notifyPresetListChanged();
        list->notifyInstallCompleted();
        list->updateFolderList();
        // Comes after updateFolderList, so the selection is made in the updated folders.
        list->selectFolderUnderUser(lastTitle);
    }
    OX_FileArchive::VerifyServices verifyServices() override { return makeVerifyServices(); }

private:
    std::shared_ptr<OX_Presets::Database> database_;
};

}  // namespace

std::shared_ptr<OX_ArchiveReceiver::PresetSide> makeSoundsetPresetSide(OX_ViewMan& viewMan) {
    ModulePresetList* list = presetsListOf(viewMan);
    // The adapter uses its database without checks, so none is made when the list is missing or
    // reports no database.
    if (!list || !list->getDatabase(1)) return nullptr;
    return std::make_shared<SoundsetPresetSide>(list->getSharedDatabase());
}

OX_FileArchive::VerifyServices makeVerifyServices() {
    OX_FileArchive::VerifyServices s;
    // The functions capture nothing, so they stay valid after the view and the list are gone.
    s.scan = [](const std::string& path, std::string_view bytes, const std::string& product, const std::string& module,
                bool nks) -> OX_FileArchive::VerifyServices::Scan {
        const OX_Parser::CompatibilityResult r = OX_Parser::scanBuffer(path, bytes, product, module, nks, false);
        return {r.code, r.text};
    };
    s.authorAndBank = [](std::string_view bytes) {
        const OX_Presets::MetaData meta(bytes);
        return std::make_pair(meta.author, meta.bank);
    };
    s.productKind = [](const std::string& product) -> std::optional<int> {
        const OX_PluginDefinition* d = findPluginDefinitionByName(product.c_str());
        // An unknown product gives an empty result, which stays distinct from a kind whose value
        // is 0.
        if (!d) return std::nullopt;
        return static_cast<int>(d->kind);
    };
    // Filled once, when the bundle is made, while the functions above do their work at each call.
    s.moduleShortNames = OX_PresetManagerImpl::mappedNamesSnapshot();
    return s;
}
