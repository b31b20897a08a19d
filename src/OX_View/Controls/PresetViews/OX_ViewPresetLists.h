#pragma once
// The preset lists of a running editor. The editor's bridge asks the process
// for a list through the factory installed here; the factory has the preset
// manager make it and hands it over wrapped in OX_ViewModulePresetList, which
// also owns the editor host the list talks to (OX_ViewPresetListHost, over
// the editor's view manager and bridge).
//
// Threads: the editor's main thread, like the lists; the installation is
// safe from any thread.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "OX_View/Controls/buttons/OX_PresetSaverList.h"
#include "OX_View/OX_PresetListOperations.h"
#include "OX_View/OX_View_Interface.h"
#include "presets/OX_PresetListHost.h"

class ModulePresetList;
class OX_ViewMan;
class OX_ViewPresetTimer;

// The editor's answers to a preset list: messages through the root control,
// tasks and the timer of the view manager, alerts through its alert
// presenter, the engine's "PCore" parameters and state through the bridge.
class OX_ViewPresetListHost : public OX_PresetListHost {
public:
    explicit OX_ViewPresetListHost(OX_ViewMan* viewMan);
    ~OX_ViewPresetListHost() override;
    OX_ViewPresetListHost(const OX_ViewPresetListHost&) = delete;
    OX_ViewPresetListHost& operator=(const OX_ViewPresetListHost&) = delete;

    std::string translate(const std::string& text) override;
    std::string showMessageBoxWithButtons(const std::string& title, const std::string& message,
                                          const std::vector<std::string>& labels, int style) override;
    OX_ProductInfo getProcessDescription() override;
    std::optional<std::string> getPath(int index) override;
    OX_PreferencesView* getPreferenceStore() override;
    void sendToControls(int32_t message, int32_t integer, const void* pointer) override;
    void sendDisplayChangeToControls(const void* pointer, int32_t integer = 0) override;
    void enqueueTask(std::function<void()> task, const void* key, int32_t kind) override;
    void setDatabaseReady(bool ready) override;
    void addTimerClient(OX_Presets::TimerClient* client) override;
    void removeTimerClient(OX_Presets::TimerClient* client) override;
    std::optional<double> getCoreParameterValue(const char* name) override;
    std::optional<std::string> getCoreStringParameter(const char* name) override;
    void setCoreStringParameter(const char* name, const std::string& text) override;
    void setInstanceParameter(bool on) override;
    OX_Graphic* findGraphic(const std::string& name) override;
    void setStateInfo(const uint8_t* bytes, size_t size, const std::string& moduleName) override;
    void addStateUndoRecord(const char* name) override;
    void sendInterComMessage(const char* addressee, const char* subject, const std::string& body) override;
    bool refreshModuleControls(const std::string& moduleName) override;
    void setParameterArray(int32_t parameterID, const float* values, int32_t count) override;
    void setStringParameterById(int32_t parameterID, const std::string& text) override;
    int32_t getPlugInID() override;
    void presetChangedByHost() override;
    std::vector<uint8_t> getStateInfo(const std::string& moduleName) override;
    int32_t getSaveFormat() override;
    std::string getPresetFileExtension() override;
    std::vector<uint8_t> getNativePresetData(const std::string& presetName) override;
    bool isInstrument() override;
    bool showDialog(const std::string& name, const DialogValues& values, DialogHandler handler) override;

    OX_ViewMan* getViewMan() const { return viewMan; }

private:
    OX_View_Interface* bridge() const;

    OX_ViewMan* viewMan;
    // One timer of the view manager per client; a removed one is kept (idle)
    // until the host goes, as the view manager may still be walking it.
    std::map<OX_Presets::TimerClient*, std::unique_ptr<OX_ViewPresetTimer>> timers;
    std::vector<std::unique_ptr<OX_ViewPresetTimer>> retiredTimers;
};

// What the bridge holds of a list: the list with its host, answering the
// bridge's questions and the editor's preset commands.
class OX_ViewModulePresetList : public OX_ViewPresetList,
                                public OX_PresetListOperations,
                                public OX_PresetSaverList,
                                public OX_PresetListAccess {
public:
    OX_ViewModulePresetList(std::unique_ptr<OX_ViewPresetListHost> host, std::unique_ptr<ModulePresetList> list);
    ~OX_ViewModulePresetList() override;

    ModulePresetList& getList() const { return *list; }

    const std::string& getModuleName() const override;
    const std::string& getPresetType() const override;
    int32_t getPresetKind() const override;
    const std::string& getCurrentPresetName() const override;
    const std::string& getCurrentPresetExtension() const override;
    void setPendingPresetFromHost(const std::string& name, const std::string& extension) override;
    void refreshFolderListEntry() override;
    void bindParameter(int32_t index) override;
    void setCurrentPreset(const std::string& name, const std::string& extension, int64_t id) override;
    // The wrapped list sends the messages, with itself as the pointer.
    const void* getMessageSource() const override { return list.get(); }

    void selectNextPreset() override;
    void selectPreviousPreset() override;
    void toggleShowJunk() override;
    void hideEmptyFolders() override;
    void toggleTagInspector() override;

    // What the preset saver control asks.
    bool isDatabaseReady() override;
    uint64_t maxNameLength() override;
    std::string makeSaveName(bool numbering, const std::string& name) override;
    std::string authorForSave(const std::string& current) override;
    bool savePatch(const std::string& name, bool overwriteWithoutAsking, bool keepSelection) override;
    bool saveNativePreset(const std::string& name, bool overwriteWithoutAsking, bool keepSelection) override;
    bool saveModulePreset(const std::string& name) override;
    void setNameParameter(int32_t parameterId) override;
    std::vector<Row> refreshedRows() override;
    bool loadRow(const Row& row) override;
    bool loadPresetByPath(const std::string& path) override;
    const OX_Clipboard::PresetList& clipboardList() const override;
    std::string presetFolderName() const override;
    std::optional<std::string> userPresetFolder() override;

    // What the info display, grid and module selector ask (OX_ViewPresetListAccess.cpp);
    // isDatabaseReady and loadPresetByPath above serve both.
    std::vector<Entry> presetEntries() override;
    bool loadListedPreset(const std::string& path) override;
    bool loadPresetFile(const std::string& path) override;
    bool loadPresetItemFile(const std::string& path) override;
    int scanPresetFile(const std::string& path) override;
    DroppedPreset findDroppedPreset(OX_DragDrop::Session& session, bool promisedToo) override;
    bool acceptsDroppedPreset(const std::string& path) override;
    std::vector<std::string> copyDropIntoSelectedFolder(OX_DragDrop::Session& session) override;
    std::function<void()> keepFoldersForReset() override;
    void clearMarkedPresets() override;

private:
    // Declared first: the list leaves the host's timer on its way out.
    std::unique_ptr<OX_ViewPresetListHost> host;
    std::unique_ptr<ModulePresetList> list;
};

// Makes the preset manager the source of every editor's preset lists
// (OX_View_Interface::setPresetListFactory) and of the preset browser's
// preference keys (the preferences pane's and the view's hooks). Every
// editor format calls it when it opens an editor; again changes nothing.
void installViewPresetLists();
