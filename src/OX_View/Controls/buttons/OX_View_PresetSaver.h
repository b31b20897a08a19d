#pragma once
// OX_View_PresetSaver ("PresetSaver"): the small button through which the
// user saves presets. Its role follows its first port:
// - patch saver ("MPreset" unbound): works on the list "Presets"; a click
//   opens the save dialog of the selected patch format, a Command click
//   re-saves the current preset and may step on, a context click offers
//   the formats and the tag pane;
// - module saver ("MPreset" bound to a module's preset-name text): works on
//   that module's list (or the tuning list for "Tuning"); a click points the
//   browser panes at the list, a context click offers copying and pasting
//   the module's settings, saving them as a module preset, revealing the
//   preset and loading the module's presets.
// Both roles load a single compatible preset file dropped on them. Saving
// and loading are the list's (OX_PresetSaverList); this control decides
// what, how and under which name, and asks through JSON dialogs.
//
// Threads: [main thread] only, also for the process-wide settings clipboard.
#include <cstdint>
#include <string>
#include <vector>

#include "OX_View/OX_PresetListOperations.h"
#include "OX_View/OX_ViewControl.h"
#include "clipboard/OX_DragDrop.h"

class OX_PresetSaverList;
class OX_ViewPresetList;

// The module settings last copied by any saver of the process: they paste
// into modules of the same kind (same preset folder name).
struct ModuleSettingsClipboard {
    std::string moduleType;        // the preset folder name of the copied module
    std::string copiedPresetName;  // the name the saver showed
    std::vector<uint8_t> stateBytes;
    // The one record of the process; null before the first copy.
    static ModuleSettingsClipboard* get();
    static ModuleSettingsClipboard& getOrCreate();
    // Forgets the record (tests start from an empty clipboard).
    static void reset();
};

class OX_View_PresetSaver : public OX_ViewControl, public OX_DragDrop::Receiver, public OX_PresetNameTarget {
public:
    static const char kTypeName[];
    enum Port : int32_t { kPortPreset = 0, kPortFormat = 1, kPortLockable = 2, kNumPorts = 3 };
    static constexpr size_t kShownNameBytes = 64;

    OX_View_PresetSaver(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~OX_View_PresetSaver() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    void connectParameterPort(int32_t port, const OX_parameter* parameter) override;
    void setParameterValue(int32_t port, const void* value) override;
    void doubleClick(const vec2* point, uint32_t modifiers) override { mouseDown(point, modifiers); }
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    // A press loads or saves whole presets (their own undo steps), it never
    // edits the name text as a value.
    bool portTakesPressUndo(int32_t) override { return false; }
    void draw(OX_Context* context) override;
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    bool performEditMenu(const vec2* point, bool ownMenu) override;
    void addEditMenuItems(OX_Menu::Menu* menu, const vec2* point, uint32_t modifiers) override;

    // OX_DragDrop::Receiver
    void dragEntered(OX_DragDrop::Session&) override {}
    OX_DragDrop::DropStatus validateDrop(OX_DragDrop::Session& session) override;
    void dragExited(OX_DragDrop::Session&) override {}
    bool performDrop(OX_DragDrop::Session& session) override;

    // Shows `name` and sends it to the engine through the port's parameter,
    // cut on a character boundary to fit the parameter (at most its maximum
    // minus one bytes). False when the port has no parameter.
    bool setPresetName(int32_t port, const std::string& name) override;

    void copy();
    bool canPaste();
    void paste();

    void saveModule();
    void saveVXPPatch();
    void saveNativePatch();
    void revealInFileManager();
    // Loads one of the module's rows (one undo group) and shows its name.
    bool loadModulePreset(const std::string& rowName, const std::string& rowFile);

    // Context menus; true when a menu was shown.
    bool moduleOptionsMenu(const vec2& point, uint32_t modifiers);
    bool presetOptionsMenu(const vec2& point, uint32_t modifiers);

    // The typed name as saved: control characters (but tab, line feed and
    // carriage return) dropped with a log line each, blanks trimmed.
    static std::string sanitizeSaveName(const std::string& text);

    const std::string& getListName() const { return listName; }
    const std::string& getShownName() const { return shownName; }
    OX_ViewControl* getClientPane() const { return clientPane; }
    bool isModuleSaver() { return getParamInfo(kPortPreset) != nullptr; }

private:
    OX_ViewPresetList* list();
    OX_PresetSaverList* saverList();
    // The main list when its database is ready and dialogs can be shown.
    OX_PresetSaverList* readyPatchList(OX_ViewPresetList** main);
    OX_ViewControl* findNamed(const char* controlName);
    // Sends a text to a text parameter's port, sized as the parameter holds it.
    void sendText(int32_t port, const std::string& text);

    OX_ViewControl* clientPane = nullptr;  // not owned
    std::string listName = "Presets";
    std::string shortName;
    std::string shownName = ".!.";
    int32_t hAlign = 1, vAlign = 1;
    float fontSize = 9.0f;
    float textOffset = -2.0f;
    int32_t formatValue = 1;
    uint8_t openBrowserOption = 1;
    uint8_t canCopyPaste = 1;
    uint8_t canSave = 1;
};
