#pragma once
// OX_View_Interface: the editor's bridge to its engine and host, one subclass
// per plug-in format (and test ones). Every control reads and writes engine
// parameters through it and every value the engine or host changes reaches
// the controls through it; it answers the controls' questions about
// parameters, modules and value texts (OX_IParameterProvider, shared with the
// engine manager).
//
// The base keeps, per parameter, the control ports bound to it (16 slots per
// parameter), the module table a format copies from its engine, the "PCore"
// parameters the editor treats specially (meta targets, modulation usage,
// LED, page), the modulation-source names, the inter-component messages to
// and from the engine's "iCom", and the module preset lists it owns.
//
// Sources: OX_View_Interface.cpp (construction, ports, value traffic, value
// texts), OX_View_InterfaceModules.cpp (module table and flags, pages, meta
// parameters, modulators), OX_View_InterfaceMessages.cpp (inter-component
// messages, preset lists, state).
//
// Threads: [main thread] throughout, except where a format says otherwise
// for getParameterValue. The only lock of the base is the process-wide
// inter-component mutex, taken only while queued messages are copied out.
#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "OrvexFrame/engine/OX_IParameterProvider.h"
#include "OrvexFrame/engine/OX_ValueString.h"

class OX_ViewMan;
class OX_ViewControl;
class OX_AudioMan;
class OX_ModMatrixSlots;
class OX_PresetListOperations;
struct OX_ControlPort;
struct OX_ModuleTableEntry;
struct OX_ProcessDescription;
struct ParamInfo;

// What the bridge needs of a module's preset list (the preset manager's
// lists implement it). [main thread]
class OX_ViewPresetList {
public:
    virtual ~OX_ViewPresetList() = default;
    // The text the list is looked up by ("Presets", "Tuning", a module name).
    virtual const std::string& getModuleName() const = 0;
    // The module type name as the preset manager maps it.
    virtual const std::string& getPresetType() const = 0;
    // 0 and 1 patches, 2 a module's presets (state through "SelMod"), 4 tuning files.
    virtual int32_t getPresetKind() const = 0;
    // The name shown as the current preset and its extension (".vxp").
    virtual const std::string& getCurrentPresetName() const = 0;
    virtual const std::string& getCurrentPresetExtension() const = 0;
    // The preset the host set; the list shows it at its next timer tick.
    virtual void setPendingPresetFromHost(const std::string& name, const std::string& extension) = 0;
    virtual void refreshFolderListEntry() = 0;
    // Binds the list to the selector parameter `index`.
    virtual void bindParameter(int32_t index) = 0;
    // Shows `name` as the current preset (extension without the dot; id -1
    // when the preset has no id). Lists that cannot show one ignore it.
    virtual void setCurrentPreset(const std::string& name, const std::string& extension, int64_t id) {
        (void)name, (void)extension, (void)id;
    }
    // The object the list's change messages carry as their pointer (message
    // 127: rows or marks changed), so a control can tell this list's news
    // from another's. A wrapper answers with the list it wraps.
    virtual const void* getMessageSource() const { return this; }
};

class OX_View_Interface : public OX_IParameterProvider {
public:
    static constexpr int32_t kPortsPerParameter = 16;
    static constexpr int32_t kMaxMetaTargets = 16;
    static constexpr int32_t kNameBytes = 32;          // one value name or modulation-source name
    static constexpr int32_t kMessageBytes = 1024;     // the editor's send buffer and read limit
    static constexpr int32_t kMaxMessageName = 32;     // subject and each addressee
    static constexpr uint32_t kModuleActiveFlag = 0x100;
    static constexpr uint32_t kInitialModUsage = 0x8fffffffu;

    // The process's preset list factory (the preset manager registers it):
    // a new list for (view manager, module name, module type name, list
    // kind, options), or null.
    using PresetListFactory = std::unique_ptr<OX_ViewPresetList> (*)(OX_ViewMan* viewMan, const std::string& module,
                                                                     const std::string& type, int32_t kind,
                                                                     uint32_t options);
    static void setPresetListFactory(PresetListFactory factory);

    // The parsed form of one inter-component message.
    struct Message {
        std::vector<std::string> addressees;
        std::string subject;
        std::string data;
    };
    // "\@list\#subject\+data": ',' separates addressees, a backslash before
    // anything but '@', '#', '+' is kept; text before the first marker is
    // data. At most kMessageBytes characters are read; longer addressees
    // and subjects are cut to kMaxMessageName characters.
    static Message parseMessage(const char* text);
    // The bit of a class name ("AudioMan" 0 ... "ViewSceneObject" 15), or -1.
    static int32_t messageClassBit(const std::string& name);
    // The entry's short name, or one of its alias list's names, is `name`.
    static bool moduleNameMatches(const OX_ModuleTableEntry& entry, const char* name);

    OX_View_Interface();
    OX_View_Interface(const OX_View_Interface&) = delete;
    OX_View_Interface& operator=(const OX_View_Interface&) = delete;

    // ---- 1..13: OX_IParameterProvider, bridge side --------------------------
    // Forwarded to the engine of getAudioMan; without one null and 0 (the
    // counts log "OX_View_Interface::getNumParameters() failed...").
    const ParamInfo* getParamInfo(int32_t index, bool automatable) override;
    int32_t getNumParameters() override;
    int32_t countParameters(bool automatable) override;
    // The engine's count, else the bridge's own module table's.
    int32_t getNumModules() override;
    // The bridge's module table entry with that index, or null.
    const OX_ModuleTableEntry* getModuleInfo(int32_t index) override;
    // By short name or any name of an alias list; null when none.
    const OX_ModuleTableEntry* findModuleInfo(const char* name) override;
    bool hasBypassParameter() override { return false; }
    // The float in the value cell getParameterValue(index) gives; 0 without one.
    float getParameterValue(int32_t index, bool automatable) override;
    // Nothing: the editor sets values through view_setParameter.
    void setParameterValue(int32_t index, bool automatable, float value) override;
    OX_ValueString getParameterValueText(int32_t index, int32_t option) override;
    OX_ValueString valueToText(int32_t index, OX_ParamValue value, int32_t option) override;
    OX_ValueString getParameterValueTextInUnit(int32_t index, int32_t unit, int32_t option) override;
    OX_ValueString valueToTextInUnit(int32_t index, OX_ParamValue value, int32_t unit, int32_t option) override;

    // ---- 14: frees the tables and deletes the owned preset lists, last first.
    ~OX_View_Interface() override;

    // ---- 15..18: inter-component messages -----------------------------------
    // Sets "iCom"/"iMSG" to "\@addressee\#subject\+data"; a subject or
    // addressee list over 32 characters is refused with its line.
    virtual void sendInterComMessage(const char* addressee, const char* subject, const char* data);
    // Takes every message the engine queued for the editor and delivers it.
    virtual void receiveInterComMessages();
    // The message being delivered; null outside a delivery.
    virtual const char* getCurrentMessageData();
    virtual const char* getCurrentMessageSubject();

    // ---- 19..26: life cycle and platform hooks ------------------------------
    virtual void resize(float width, float height);
    // The view manager's own beforeDelete calls it, before the controls go.
    virtual void beforeDelete();
    virtual void buildNativeConnections();
    virtual void removeNativeConnections();
    // The view timer works only while true.
    virtual bool isReady();
    // Called once from the view manager's constructor, after a format has
    // filled the module table (and its automatable map): the port table, the
    // modules' first parameters and the "PCore" lookups.
    virtual void initialize(OX_ViewMan* viewMan);
    virtual OX_ViewMan* getViewMan();
    // The engine when the format gives the editor direct access; null here.
    virtual OX_AudioMan* getAudioMan();

    // ---- 27..31: modules -------------------------------------------------------
    // By display name, compared with the text before the first '/'.
    virtual const OX_ModuleTableEntry* findModuleByName(const char* name);
    // One counter per module of the parameters (not preset-only) whose kind
    // word is listed (a kind listed twice counts twice); answers the total.
    virtual int32_t collectModuleParameterCounts(std::vector<int32_t>& counts, const std::vector<int32_t>& kinds);
    // Sets or clears the active flag (0x100 of the state word); the entry or null.
    virtual const OX_ModuleTableEntry* setModuleFlag(const char* name, bool active);
    virtual const OX_ModuleTableEntry* setModuleFlagNormalised(const char* name, bool active);
    virtual bool getModuleFlag(const char* name);

    // ---- 32..44: value traffic ---------------------------------------------------
    virtual void refreshAllControls();
    // Re-sends the value of every shown, bound parameter of the module (all
    // modules for a negative index) to its controls.
    virtual void refreshControls(int32_t module);
    // A control's new value: formats send it to the engine or host first,
    // then run this, which shows it in every bound control (the first slot's
    // control also in the status display) and asks for a full refresh after
    // an action parameter (flag 0x2000).
    virtual void view_setParameter(int32_t index, const void* value);
    // A value from the engine or host for every control bound to the
    // parameter (`automatable` != 0: the index is an automatable index).
    virtual void extern_setParameter(int32_t index, const void* value, int32_t automatable);
    // A press on a control of an automatable parameter: true leaves it to the host.
    virtual bool hostRequest(int32_t index, uint32_t modifiers);
    using OX_IParameterProvider::getParameterValue;
    // The parameter's value cell: a float for numeric kinds, the text buffer
    // for complex ones; null here.
    virtual const void* getParameterValue(int32_t index);
    // The 32 bits of a numeric value cell, loaded as the engine stores its
    // meters (relaxed atomics), since a cell may be the engine's own memory;
    // false without a cell.
    bool readParameterBits(int32_t index, uint32_t* bits);
    // Copies `size` bytes of a data block into `out` as one consistent
    // snapshot, for blocks the audio thread writes while the editor reads
    // (level records, the pressed-key bitmap). Here: a copy of the block
    // getParameterValue gives; adapters read the engine's published copy.
    // False (and `out` untouched) without a block.
    virtual bool readParameterData(int32_t index, void* out, size_t size);
    // The engine's own value texts; empty here.
    virtual OX_ValueString engineValueToText(int32_t index, OX_ParamValue value, int32_t option);
    virtual OX_ValueString engineValueToTextInUnit(int32_t index, OX_ParamValue value, int32_t unit,
                                                   int32_t option);
    // Begin (true) and end of a user's edit on a parameter.
    virtual void setParameterGesture(int32_t index, bool begin);
    // Releases the port's binding, then (with `connect`) binds it to `index`
    // in the first free of the 16 slots; false (logged) when all are taken.
    virtual bool connect(OX_ControlPort* port, int32_t index, bool connect);
    // By module name (short name or alias list) and parameter short name
    // (or alias list); only the first matching module is searched.
    virtual const ParamInfo* findParameter(const char* module, const char* name);
    virtual void warnUnboundAutomatableParameters();
    // The preset list of that name as the editor commands it (stepping,
    // the browser's switches); null when none.
    virtual OX_PresetListOperations* getPresetListOperations(const std::string& name);
    virtual bool hasConnectedControl(int32_t index);

    // ---- 45..56: meta parameters, modulators ---------------------------------
    virtual int32_t resetMetaIterator();
    virtual int32_t getNumMetaTargets();
    // The long name of the next meta parameter (kind 2) going down from the
    // iterator's position, or "NoMeta".
    virtual const char* nextMetaParameterName();
    // Assigns `target` (a parameter index; 0xffff none) to a slot of meta
    // parameter `meta` (slot -1: the lowest free one, or the one holding the
    // target, which unassigns it), shows it in status record 0 and spans the
    // slot's range limits over the target's range.
    virtual void describeMetaAssignment(int32_t meta, int32_t target, int32_t slot);
    // [main thread] Gives parameter `index` a new minimum, maximum and
    // default (the meta offsets follow their target's units). The engine's
    // records are read by the audio thread, so the engine takes the change
    // between render blocks and then asks the host to re-read the
    // descriptions; records this bridge keeps itself change now.
    virtual void changeParameterRange(int32_t index, float minimum, float maximum, float defaultValue);
    virtual int32_t getMetaTarget(int32_t meta, int32_t slot);
    // Sets or clears flag 0x800; a change is sent to "PCore,GC1".
    virtual void setParameterLocked(ParamInfo* info, bool lock);
    // One 32-byte name per whole value from the minimum up (a negative count is 0).
    virtual std::vector<std::array<char, 32>> createValueNames(const ParamInfo* info);
    virtual void createModulatorList(const ParamInfo* info);
    virtual const std::vector<std::array<char, 32>>& getModulatorNames();
    // Switches the modules named like the modulation sources in use on or
    // off and tells the controls (messages 36 per source, 204 at the end).
    virtual void updateModulatorActivity(bool all);
    virtual bool isModulationParameter(const ParamInfo* info);
    virtual void getProcessDescription(OX_ProcessDescription* out);

    // ---- 57..76: views, pages, presets and state ------------------------------
    virtual void* getNativeView();
    // Sets "PCore"/"PAGE" through view_setParameter.
    virtual void selectPage(int32_t page);
    virtual void nativePresetChanged(const char* name);
    // The host reports a preset change: the "Presets" list's placeholder
    // name is replaced by the stored preset's name.
    virtual void presentPresetChanged();
    // The instance's state, or one module's (kind 2 list: "SelMod" selects it).
    virtual std::vector<uint8_t> getStateInfo(const char* moduleName);
    virtual void setStateInfo(const void* data, int32_t size, const char* moduleName);
    virtual void clearMidiLearnTargets();
    virtual OX_ViewPresetList* createModulePresetList(const std::string& module, const std::string& type,
                                                      int32_t kind, uint32_t options);
    // The "Tuning" list's module name (made on first use), or "not applicable".
    virtual std::string getTuningListText(const ParamInfo* selector);
    virtual OX_ViewPresetList* getModulePresetList(const std::string& module);
    virtual const char* getPresetFileExtension();
    virtual void setSelectedModule(const char* name, int64_t value);
    // The state in the host's own preset format; empty here.
    virtual std::vector<uint8_t> getNativePresetData(const char* presetName);
    // Another product's device patch export: not available (empty, logged).
    virtual std::vector<uint8_t> writeDevicePatch();
    virtual void setIntSetting(int32_t setting);
    virtual int32_t getIntSetting();
    virtual bool supportsNksPresets();
    virtual void clearModulePresetLists();
    // Called at the end of every view-timer tick.
    virtual void onViewTimer();
    virtual void externSetPresetName(const char* name);

    // ---- not virtual ----------------------------------------------------------------
    bool getIsInitialized() const { return isInitialized; }
    // Whether refreshControls is sending the values again: a control told
    // the value it already shows has nothing to paint.
    bool isRefreshingControls() const { return refreshingControls; }
    // The tick's and the tear-down's names for onViewTimer and beforeDelete.
    void afterTimerTick() { onViewTimer(); }
    void viewClosing() { beforeDelete(); }
    // (owning control, port number) of every port bound to the parameter, in
    // slot order; ports without owner or declaration are skipped.
    std::vector<std::pair<OX_ViewControl*, int32_t>> getConnectedControls(int32_t index, bool automatable);
    // The parameter index of `index` (an automatable one mapped), or -1 (logged).
    int32_t getParameterIdSafe(int32_t index, bool automatable);
    // Value texts with the fine option (the control base's form).
    OX_ValueString getParameterValueText(int32_t index, bool fine) {
        return getParameterValueText(index, static_cast<int32_t>(fine ? 1 : 0));
    }
    OX_ValueString getParameterValueTextInUnit(int32_t index, int32_t unit, bool fine) {
        return getParameterValueTextInUnit(index, unit, static_cast<int32_t>(fine ? 1 : 0));
    }
    // String parameters through view_setParameter, cut to their buffer;
    // an unknown parameter is logged and nothing is set.
    void setStringParameter(const ParamInfo* info, const char* text);
    void setStringParameterById(int32_t index, const char* text);
    // Virtual so test bridges can record it.
    virtual void setStringParameterByName(const char* module, const char* parameter, const char* text);
    // The "LED" and "PAGE" steps of extern_setParameter for a format that
    // delivers values by another road.
    void updateLedAndPage(int32_t index, const void* value);
    // -1 with a name not found.
    int32_t findModSourceIndex(const char* name, const int32_t* index);
    int32_t getNumModSources() const { return numModSources; }
    int32_t getNumMetaParameters() const { return numMetaParameters; }
    int32_t getModuleFirstParameter(int32_t module) const;
    int32_t getSelectedModuleId() const { return selectedModuleId; }
    const std::string& getSelectedModuleName() const { return selectedModuleName; }
    int64_t getSelectedModuleValue() const { return selectedModuleValue; }
    // "PCore"/"0Instnc" to 1.0 or 0.0.
    void setInstanceParameter(bool on);
    void refreshPresetFolderList(const std::string& presetType);
    // Copies "PCore"/"PFile" (without its extension unless `keepExtension`).
    std::string getPresetnameFromState(bool keepExtension);
    // The modulation matrix slots, listed from this bridge on first use.
    const OX_ModMatrixSlots& getModMatrixInfo();

protected:
    // Where the base view_setParameter hands the value to the engine; the
    // base does nothing (test bridges use it).
    virtual void sendToEngine(int32_t index, const void* value);
    // A "PCore" parameter's index, or -1.
    int32_t coreParameterIndex(const char* name);
    // Delivers one parsed message. [main thread, no lock held]
    void dispatchMessage(const Message& message);
    // The modules' first parameters again (the table or the parameters changed).
    void buildModuleFirstParameters();

    bool isInitialized = false;
    bool refreshingControls = false;
    OX_ViewMan* viewMan = nullptr;
    // "PCore"/"GScale" (-1: none), looked up at its first use.
    static constexpr int32_t kUnresolved = -2;
    int32_t guiScaleParameter = kUnresolved;
    // kPortsPerParameter entries per parameter, null when free.
    std::vector<OX_ControlPort*> portTable;
    std::vector<std::unique_ptr<OX_ViewPresetList>> modulePresetLists;
    int32_t numModules = 0;
    std::vector<OX_ModuleTableEntry> moduleTable;
    std::vector<int32_t> moduleFirstParameter;
    int32_t selectedModuleId = -1;
    std::string selectedModuleName;
    int64_t selectedModuleValue = 0;
    int32_t intSetting = 1;
    std::string presetFileExtension = "vxp";
    int32_t numMetaParameters = 0;
    int32_t numMetaTargets = 0;
    int32_t metaIteratorPosition = 0;
    int32_t numModSources = 0;
    std::vector<std::array<char, 32>> modulatorNames;
    int32_t modUsageParam1 = -1;
    int32_t modUsageParam2 = -1;
    uint32_t lastModUsage1 = kInitialModUsage;
    uint32_t lastModUsage2 = kInitialModUsage;
    int32_t numAutomatable = 0;
    // Parameter index by automatable index (-1: none); a format fills it.
    std::vector<int32_t> automatableMap;
    int32_t ledParam = -1;
    int32_t pageParam = -1;
    int32_t pagesOnParam = -1;
    const char* currentMessageSubject = nullptr;
    const char* currentMessageData = nullptr;
    std::recursive_mutex mutex;
    std::unique_ptr<OX_ModMatrixSlots> modMatrixInfo;
};
