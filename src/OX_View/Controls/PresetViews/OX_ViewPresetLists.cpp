/*
 * Connects preset lists to a running editor in both directions. A host object answers a list's
 * requests through the view manager, its root control or its bridge to the engine, and gives a
 * neutral answer when one of these is absent. A wrapper owns that host together with the list and
 * passes the editor's commands on to the list. The factory builds the host first, since the list
 * is created with a pointer to it. Editors can reach the factory only after the install function
 * has registered it.
 */
#include "OX_View/Controls/PresetViews/OX_ViewPresetLists.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "OX_View/OX_Dialog.h"
#include "OX_View/OX_PresetDisplayChange.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/Controls/tables/OX_View_PreferencesMenu.h"
#include "OX_View/OX_ViewControlUndo.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_ViewTask.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/files/OX_ProductFolders.h"
#include "OrvexFrame/manager/OX_PluginRegistry.h"
#include "OrvexFrame/object/OX_Types.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetDatabase.h"
#include "presets/OX_PresetListItem.h"
#include "presets/OX_PresetManager.h"
#include "OX_View/Controls/PresetViews/OX_SoundsetPresetSide.h"

// A preset list's timer client on the view manager's timer.
class OX_ViewPresetTimer final : public OX_TimerClient {
public:
    // Forwards the view manager's ticks to one client of a list. The client isn't owned.
    explicit OX_ViewPresetTimer(OX_Presets::TimerClient* c) : client(c) {}
    // Once the client is cleared, a late tick returns false and doesn't reach an object that may
    // be gone.
    bool timerCallback() override { return client && client->timerCallback(); }
    // Set to null by the host's removeTimerClient, while this object lives on among the retired
    // timers.
    OX_Presets::TimerClient* client;
};

namespace {

// The largest text a "PCore" text parameter takes: its maximum, when sane.
size_t textCapacity(const ParamInfo* info) {
    // The upper bound is 2^24, up to which a float holds every whole number exactly. A maximum of
    // 64 gives 64, while 0, 2^24 or NaN fails the test and gives 256. The result is therefore at
    // least 1, which setCoreStringParameter needs when it subtracts one. The info must not be
    // null.
    return info->maxValue >= 1.0f && info->maxValue < 16777216.0f ? static_cast<size_t>(info->maxValue) : 256;
}

}  // namespace

// ---- Host ----------------------------------------------------------------------------

OX_ViewPresetListHost::OX_ViewPresetListHost(OX_ViewMan* vm) : viewMan(vm) {}

// The view manager is handed plain pointers to these timers, so active and retired ones alike are
// taken off it before the containers delete them.
OX_ViewPresetListHost::~OX_ViewPresetListHost() {
    if (!viewMan) return;
    for (auto& entry : timers) viewMan->removeTimerClient(entry.second.get());
    for (auto& timer : retiredTimers) viewMan->removeTimerClient(timer.get());
}

// Asked for afresh on every call and null without a view manager, so callers test the result each
// time.
OX_View_Interface* OX_ViewPresetListHost::bridge() const { return viewMan ? viewMan->getViewInterface() : nullptr; }

std::string OX_ViewPresetListHost::translate(const std::string& text) {
    return viewMan ? viewMan->translate(text) : text;
}

std::string OX_ViewPresetListHost::showMessageBoxWithButtons(const std::string& title, const std::string& message,
                                                             const std::vector<std::string>& labels, int style) {
    // With no editor to ask in, the answer is an empty string, which stands for no button.
    if (!viewMan) return {};
    // The lists hand over their title and text translated already (a text
    // may be a translated template filled with names); the dialog layer
    // translates the button labels and answers with the caller's label.
    return OX_Dialog::showMessageBoxWithButtons(viewMan, OX_Dialog::Text{title, false}, OX_Dialog::Text{message, false},
                                                labels, style);
}

OX_ProductInfo OX_ViewPresetListHost::getProcessDescription() {
    const OX_ProcessDescription* d = viewMan ? viewMan->getProcessDescription() : nullptr;
    if (!d) return {};
    return makeProductInfo(d->productTitle, d->makerName, d->componentName, d->productName);
}

// Answers for the product data folder only; every other index gives no path. Asking may create the
// folder on disk, because the search runs with CreateMissing.
std::optional<std::string> OX_ViewPresetListHost::getPath(int index) {
    if (index != kProductDataFolder) return std::nullopt;
    const OX_ProductInfo product = getProcessDescription();
    // A missing process description arrives here as an empty product name. Stopping now keeps a
    // folder from being created for a nameless product.
    if (product.product[0] == '\0') return std::nullopt;
    const OX_OptionalPath folder = SFindDirectory(OX_FolderKind::ProductData, OX_FolderDomain::User, product.maker,
                                                  product.product, product.subProduct, OX_FolderCreate::CreateMissing);
    if (!folder) return std::nullopt;
    return folder->string();
}

OX_PreferencesView* OX_ViewPresetListHost::getPreferenceStore() { return viewMan ? viewMan->getPreferences() : nullptr; }

void OX_ViewPresetListHost::sendToControls(int32_t message, int32_t integer, const void* pointer) {
    if (!viewMan) return;
    // A finished installation is the editor's own news, sent by the view
    // manager; everything else comes from the root control, to every object.
    if (message == ModulePresetList::kMessageInstallCompleted) {
        // The pointer is dropped for this message; receivers get null and can rely on the integer
        // alone.
        viewMan->send(0, message, integer, nullptr);
        return;
    }
    OX_ViewControl* root = viewMan->getRootControl();
    if (!root) return;
    root->send(0, message, integer, const_cast<void*>(pointer));
}

void OX_ViewPresetListHost::sendDisplayChangeToControls(const void* pointer, int32_t integer) {
    if (viewMan) broadcastPresetDisplayChange(*viewMan, pointer, integer);
}

// Wraps a plain function as a view manager task that reports Done after its run. Key and kind are
// passed on unchanged. Without a view manager the task is dropped, not run at once, so callers
// can't count on it having happened.
void OX_ViewPresetListHost::enqueueTask(std::function<void()> task, const void* key, int32_t kind) {
    if (!viewMan) return;
    OX_ViewMan::Task t;
    t.run = [task = std::move(task)](OX_ViewMan*) {
        task();
        return OX_Exec::Done;
    };
    t.key = key;
    t.kind = kind;
    viewMan->enqueueTask(std::move(t));
}

void OX_ViewPresetListHost::setDatabaseReady(bool ready) {
    if (viewMan) viewMan->setPresetsReady(ready);
}

void OX_ViewPresetListHost::addTimerClient(OX_Presets::TimerClient* client) {
    // A second registration of the same client is ignored, which keeps one timer per client. After
    // a removal the client is no longer in the map and can be added again with a new timer.
    if (!viewMan || !client || timers.count(client)) return;
    auto timer = std::make_unique<OX_ViewPresetTimer>(client);
    viewMan->addTimerClient(timer.get());
    timers.emplace(client, std::move(timer));
}

void OX_ViewPresetListHost::removeTimerClient(OX_Presets::TimerClient* client) {
    const auto it = timers.find(client);
    if (it == timers.end()) return;
    // Cleared before anything else, so that a tick arriving during or after the removal finds no
    // client.
    it->second->client = nullptr;
    if (viewMan) viewMan->removeTimerClient(it->second.get());
    // The move must come before the erase, which would otherwise delete the timer. Moving the
    // unique_ptr leaves the timer at the same address, so a pointer still held by the view manager
    // stays valid.
    retiredTimers.push_back(std::move(it->second));
    timers.erase(it);
}

std::optional<double> OX_ViewPresetListHost::getCoreParameterValue(const char* name) {
    OX_View_Interface* vi = bridge();
    const ParamInfo* info = vi ? vi->findParameter("PCore", name) : nullptr;
    // The value is read below as a single float, so a complex parameter is turned away like an
    // unknown one.
    if (!info || info->baseKind() == ParamInfo::kComplex) return std::nullopt;
    const auto* value = static_cast<const float*>(vi->getParameterValue(info->ParamID));
    if (!value) return std::nullopt;
    return static_cast<double>(*value);
}

// An unknown parameter gives no value, while a known one without data gives an empty string;
// callers can tell the two apart.
std::optional<std::string> OX_ViewPresetListHost::getCoreStringParameter(const char* name) {
    OX_View_Interface* vi = bridge();
    const ParamInfo* info = vi ? vi->findParameter("PCore", name) : nullptr;
    if (!info) return std::nullopt;
    const auto* text = static_cast<const char*>(vi->getParameterValue(info->ParamID));
    if (!text) return std::string();
    // The length is bounded by the capacity, so a buffer filled to the end without a terminator
    // isn't read past it.
    return std::string(text, strnlen(text, textCapacity(info)));
}

void OX_ViewPresetListHost::setCoreStringParameter(const char* name, const std::string& text) {
    OX_View_Interface* vi = bridge();
    const ParamInfo* info = vi ? vi->findParameter("PCore", name) : nullptr;
    if (!info) return;
    // The engine may copy the parameter's whole buffer: the text travels in
    // one of that size, cut to fit.
    const size_t capacity = textCapacity(info);
    // With a capacity of 64, "Pad" gets a zeroed buffer of 65 bytes and 3 are copied; a text of
    // 100 characters gets 101 bytes, but only 63 are copied. The zeros after the copied part end
    // the string in both cases.
    std::vector<char> buffer(std::max(capacity, text.size()) + 1, 0);
    std::memcpy(buffer.data(), text.data(), std::min(text.size(), capacity - 1));
    vi->view_setParameter(info->ParamID, buffer.data());
}

void OX_ViewPresetListHost::setInstanceParameter(bool on) {
    if (OX_View_Interface* vi = bridge()) vi->setInstanceParameter(on);
}

OX_Graphic* OX_ViewPresetListHost::findGraphic(const std::string& name) {
    return viewMan ? viewMan->findGraphic(name.c_str()) : nullptr;
}

void OX_ViewPresetListHost::setStateInfo(const uint8_t* bytes, size_t size, const std::string& moduleName) {
    if (OX_View_Interface* vi = bridge()) vi->setStateInfo(bytes, static_cast<int32_t>(size), moduleName.c_str());
}

// Opens the undo step at once but closes it in a queued task, so the caller must change the state
// after this call and before that task runs.
void OX_ViewPresetListHost::addStateUndoRecord(const char* name) {
    if (!viewMan) return;
    viewMan->pushUndo(new OX_ViewControl_StateUndo(viewMan, name));
    // The step closes at the next idle step, once the engine holds the new state.
    OX_ViewMan::Task commit;
    // Uses the view manager passed in and captures nothing, so the task doesn't depend on this
    // host still existing.
    commit.run = [](OX_ViewMan* vm) {
        vm->commitUndo();
        return OX_Exec::Done;
    };
    viewMan->enqueueTask(std::move(commit));
}

void OX_ViewPresetListHost::sendInterComMessage(const char* addressee, const char* subject, const std::string& body) {
    if (OX_View_Interface* vi = bridge()) vi->sendInterComMessage(addressee, subject, body.c_str());
}

// True means the module was found and its controls were told to refresh; false means there is no
// bridge or no module of that name.
bool OX_ViewPresetListHost::refreshModuleControls(const std::string& moduleName) {
    OX_View_Interface* vi = bridge();
    const OX_ModuleTableEntry* module = vi ? vi->findModuleByName(moduleName.c_str()) : nullptr;
    if (!module) return false;
    vi->refreshControls(module->objectId);
    return true;
}

void OX_ViewPresetListHost::setParameterArray(int32_t parameterID, const float* values, int32_t count) {
    OX_View_Interface* vi = bridge();
    // The count serves only to reject empty arrays; the bridge gets the pointer without a length.
    if (!vi || !values || count <= 0) return;
    vi->view_setParameter(parameterID, values);
}

void OX_ViewPresetListHost::setStringParameterById(int32_t parameterID, const std::string& text) {
    if (OX_View_Interface* vi = bridge()) vi->setStringParameterById(parameterID, text.c_str());
}

// Looks the plug-in up by product name in the registry; 0 means that no definition was found.
int32_t OX_ViewPresetListHost::getPlugInID() {
    const OX_ProductInfo product = getProcessDescription();
    const OX_PluginDefinition* definition = findPluginDefinitionByName(product.product);
    return definition ? definition->plugInID : 0;
}

void OX_ViewPresetListHost::presetChangedByHost() {
    if (!viewMan) return;
    viewMan->requestFullRefresh();
    viewMan->handlePresetNameChanged();
}

std::vector<uint8_t> OX_ViewPresetListHost::getStateInfo(const std::string& moduleName) {
    OX_View_Interface* vi = bridge();
    return vi ? vi->getStateInfo(moduleName.c_str()) : std::vector<uint8_t>();
}

int32_t OX_ViewPresetListHost::getSaveFormat() {
    OX_View_Interface* vi = bridge();
    // Without a bridge the format is 1.
    return vi ? vi->getIntSetting() : 1;
}

std::string OX_ViewPresetListHost::getPresetFileExtension() {
    OX_View_Interface* vi = bridge();
    const char* extension = vi ? vi->getPresetFileExtension() : nullptr;
    // Also covers a bridge that returns a null extension, which must not reach the std::string
    // constructor.
    return extension ? extension : "vxp";
}

std::vector<uint8_t> OX_ViewPresetListHost::getNativePresetData(const std::string& presetName) {
    OX_View_Interface* vi = bridge();
    return vi ? vi->getNativePresetData(presetName.c_str()) : std::vector<uint8_t>();
}

bool OX_ViewPresetListHost::isInstrument() {
    const OX_ProcessDescription* d = viewMan ? viewMan->getProcessDescription() : nullptr;
    // A missing description counts as an instrument.
    return !d || d->isInstrument != 0;
}

bool OX_ViewPresetListHost::showDialog(const std::string& name, const DialogValues& values, DialogHandler handler) {
    OX_DialogPresenter* dialogs = viewMan ? viewMan->getDialogPresenter() : nullptr;
    // Without a presenter this returns false and the handler is never called, so the caller must
    // not wait for an answer.
    return dialogs && dialogs->show(name, values, std::move(handler));
}

// ---- The bridge's face of a list -----------------------------------------------------

OX_ViewModulePresetList::OX_ViewModulePresetList(std::unique_ptr<OX_ViewPresetListHost> h,
                                                 std::unique_ptr<ModulePresetList> l)
    : host(std::move(h)), list(std::move(l)) {}

// The list goes first, while the host is still there for the calls it makes on its way out, such
// as removing its timer.
OX_ViewModulePresetList::~OX_ViewModulePresetList() { list.reset(); }

const std::string& OX_ViewModulePresetList::getModuleName() const { return list->getModuleName(); }
const std::string& OX_ViewModulePresetList::getPresetType() const { return list->getModuleType(); }
int32_t OX_ViewModulePresetList::getPresetKind() const { return list->getPresetKind(); }
const std::string& OX_ViewModulePresetList::getCurrentPresetName() const { return list->getCurrentPresetName(); }
const std::string& OX_ViewModulePresetList::getCurrentPresetExtension() const {
    return list->getCurrentPresetExtension();
}
void OX_ViewModulePresetList::setPendingPresetFromHost(const std::string& name, const std::string& extension) {
    list->setPendingPresetFromHost(name, extension);
}
void OX_ViewModulePresetList::refreshFolderListEntry() { list->refreshFolderListIfChanged(); }
void OX_ViewModulePresetList::bindParameter(int32_t index) {
    // Only lists of kind 4 take a parameter this way; for the others the index is ignored.
    if (list->getPresetKind() == 4) list->setTuneParameter(index);
}
void OX_ViewModulePresetList::setCurrentPreset(const std::string& name, const std::string& extension, int64_t id) {
    // A negative id means that none is known: -1 becomes id 0 with the flag false, whereas a real
    // id of 0 becomes 0 with the flag true. The flag alone separates the two.
    list->setCurrentPreset(name, extension, id < 0 ? 0 : id, id >= 0);
}
void OX_ViewModulePresetList::selectNextPreset() { list->selectNextPreset(); }
void OX_ViewModulePresetList::selectPreviousPreset() { list->selectPreviousPreset(); }
void OX_ViewModulePresetList::toggleShowJunk() { list->toggleShowJunk(); }
void OX_ViewModulePresetList::hideEmptyFolders() {
    // The preference is changed before the rebuild so that the new tree can follow it, and the
    // notice goes out last, when the tree is complete.
    list->getPreferences()[kShowEmptyFolders].set(false);
    list->rebuildFolderTree();
    list->notifyPresetFoldersChanged();
}
void OX_ViewModulePresetList::toggleTagInspector() { list->toggleTagInspector(); }

uint64_t OX_ViewModulePresetList::maxNameLength() { return list->getMaxNameLength(); }
std::string OX_ViewModulePresetList::makeSaveName(bool numbering, const std::string& name) {
    return list->makeSaveName(numbering, name);
}
std::string OX_ViewModulePresetList::authorForSave(const std::string& current) {
    // The passed author is used only when there is no list to ask.
    return list ? list->authorForSave() : current;
}
bool OX_ViewModulePresetList::savePatch(const std::string& name, bool overwriteWithoutAsking, bool keepSelection) {
    return list->savePatch(name, overwriteWithoutAsking, keepSelection, nullptr);
}
bool OX_ViewModulePresetList::saveNativePreset(const std::string& name, bool overwriteWithoutAsking,
                                               bool keepSelection) {
    return list->saveNativePreset(name, overwriteWithoutAsking, keepSelection, nullptr);
}
bool OX_ViewModulePresetList::saveModulePreset(const std::string& name) { return list->saveModulePreset(name); }
void OX_ViewModulePresetList::setNameParameter(int32_t parameterId) { list->setNameParameter(parameterId); }
// Rebuilds the list before reading it, so the rows show its present items. They are copies of the
// names and paths, which stay usable after another rebuild; loadRow finds the item again by its
// path.
std::vector<OX_PresetSaverList::Row> OX_ViewModulePresetList::refreshedRows() {
    list->rebuildPresetList(true);
    std::vector<Row> rows;
    for (const PresetListItem& item : list->getItems())
        rows.push_back(Row{item.getName(), item.getDisplayName(), item.getFilePath()});
    return rows;
}
bool OX_ViewModulePresetList::loadRow(const Row& row) {
    // The rows may have been rebuilt since the menu was made: find the file again.
    for (const PresetListItem& item : list->getItems())
        if (item.getFilePath() == row.filePath) return list->loadPreset(&item);
    // Reached when the file has left the list since the rows were made; nothing is loaded then.
    return false;
}
const OX_Clipboard::PresetList& OX_ViewModulePresetList::clipboardList() const { return *list; }
std::string OX_ViewModulePresetList::presetFolderName() const {
    return OX_PresetManagerImpl::presetFolderNameOfModule(list->getModuleName());
}
// Searches by the editor's product and the folder name derived from the module name; no value
// means that no such folder was found.
std::optional<std::string> OX_ViewModulePresetList::userPresetFolder() {
    return OX_PresetManagerImpl::findUserModuleFolder(host->getProcessDescription(), presetFolderName());
}

// ---- The factory -----------------------------------------------------------------------

namespace {

std::unique_ptr<OX_ViewPresetList> makeViewPresetList(OX_ViewMan* viewMan, const std::string& module,
                                                      const std::string& type, int32_t kind, uint32_t options) {
    auto host = std::make_unique<OX_ViewPresetListHost>(viewMan);
    // The list gets a plain pointer to the host. Moving the host into the wrapper afterwards
    // doesn't change its address, so the pointer holds for as long as the wrapper lives.
    std::unique_ptr<ModulePresetList> list =
        OX_PresetManagerImpl::getInstance().createModulePresetList(host.get(), module, type, kind, options);
    // Returning here also deletes the new host, which no list uses.
    if (!list) return nullptr;
    return std::make_unique<OX_ViewModulePresetList>(std::move(host), std::move(list));
}

}  // namespace

void installViewPresetLists() {
    // The flag is shared by the whole process. Threads that call at the same time wait until the
    // first has set every hook, so none goes on with only some of them in place. Should a hook
    // throw, the flag stays open and the next call tries again.
    static std::once_flag once;
    std::call_once(once, [] {
        OX_View_Interface::setPresetListFactory(&makeViewPresetList);
        OX_ArchiveReceiver::setPresetSideFactory(&makeSoundsetPresetSide);
        // The preset browser's settings are its own: the preferences pane
        // leaves them out, and the view declares them with its own.
        OX_View_PreferencesMenu::setMenuPreferenceKeysSource(&ModulePresetList::makeMenuPreferenceKeys);
        OX_ViewMan::setPresetBrowserPreferenceSource(&ModulePresetList::collectPreferenceKeys);
    });
}
