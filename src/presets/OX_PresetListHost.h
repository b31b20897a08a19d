#pragma once
// What a preset list needs of the editor that owns it: the product's names
// and folders, the preference store, messages to the controls, deferred
// tasks, the editor's timer, the engine's core parameters, graphics, and the
// dialog host for texts and alerts (OX_DialogHost: message boxes go through
// the editor's alert presenter). The editor's view manager answers these;
// tests answer with a recording double. Alerts get their title and text
// translated by the list; the host translates the button labels and answers
// with the caller's own label of the button chosen.
//
// Threads: the editor's main thread, like the list.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "guihost/OX_DialogHost.h"
#include "OrvexFrame/files/OX_ProductInfo.h"
#include "OrvexFrame/object/OX_Messages.h"

class OX_Graphic;
class OX_PreferencesView;
namespace OX_Presets {
class TimerClient;
}

class OX_PresetListHost : public OX_DialogHost {
public:
    // Indexes of getPath.
    static constexpr int kProductDataFolder = 3;

    // The maker, product and sub-product names of the editor's engine.
    virtual OX_ProductInfo getProcessDescription() = 0;
    // A folder of the editor (kProductDataFolder: the product's data folder);
    // none when it has none.
    virtual std::optional<std::string> getPath(int index) = 0;
    // The editor's preference store; null when it has none (every preference
    // then reads as its default and cannot be changed).
    virtual OX_PreferencesView* getPreferenceStore() = 0;

    // Delivers (message, integer, pointer) to every control of the editor
    // through its root control; nothing when there is no control tree.
    // Message 199 (an installation finished) comes from the editor itself.
    virtual void sendToControls(int32_t message, int32_t integer, const void* pointer) = 0;
    // Message 71 for a change of what a list shows (its rows, names, marks,
    // selected folder) that changed no parameter: the controls showing
    // presets redraw, the rest of the editor is left as it is. The editor
    // reads 71 from elsewhere as a request to refresh every control.
    // `integer` is the message's flag (1: the current preset's row is
    // brought into view).
    virtual void sendDisplayChangeToControls(const void* pointer, int32_t integer = 0) {
        sendToControls(OX_ViewMessage::kPresetDisplayChanged, integer, pointer);
    }
    // Runs `task` at the editor's next idle step. Of the tasks of kind 1 that
    // wait with one key, one runs (the view manager's LastPerKey).
    virtual void enqueueTask(std::function<void()> task, const void* key, int32_t kind) = 0;
    // The flag the editor's timer tests before it steps through presets.
    virtual void setDatabaseReady(bool ready) = 0;
    // The editor's timer: the preset database ticks on it.
    virtual void addTimerClient(OX_Presets::TimerClient* client) = 0;
    virtual void removeTimerClient(OX_Presets::TimerClient* client) = 0;

    // Core ("PCore") parameters of the editor's engine, by short name; none
    // when the engine has no such parameter.
    virtual std::optional<double> getCoreParameterValue(const char* name) = 0;
    virtual std::optional<std::string> getCoreStringParameter(const char* name) = 0;
    virtual void setCoreStringParameter(const char* name, const std::string& text) = 0;
    // "0Instnc" ("Do Not Save Instance") to 1 or 0.
    virtual void setInstanceParameter(bool on) = 0;

    // The graphic of that name from the editor's theme or default graphics.
    virtual OX_Graphic* findGraphic(const std::string& name) = 0;

    // ---- Loading presets into the engine
    // Hands a state to the engine the way a host's state restore does; for a
    // module list (a module name other than "Presets") the module is selected
    // first, so that the bytes reach it.
    virtual void setStateInfo(const uint8_t* bytes, size_t size, const std::string& moduleName) = 0;
    // Opens an undo step of that name that keeps the engine's whole state
    // from before (read now) and after (read when the step is undone).
    virtual void addStateUndoRecord(const char* name) = 0;
    // An inter-component message to the engine ("AudioMan").
    virtual void sendInterComMessage(const char* addressee, const char* subject, const std::string& body) = 0;
    // Re-sends the engine's values of the module's parameters to the
    // controls; false when the engine has no such module.
    virtual bool refreshModuleControls(const std::string& moduleName) = 0;
    // Sets an array parameter of the engine (the tuning table).
    virtual void setParameterArray(int32_t parameterID, const float* values, int32_t count) = 0;
    // Sets a text parameter of the engine by its ID, cut to the parameter's
    // length; nothing when the engine has no such parameter.
    virtual void setStringParameterById(int32_t parameterID, const std::string& text) = 0;
    // The product's plug-in ID (its plug-in definition); 0 when it has none.
    virtual int32_t getPlugInID() = 0;
    // The current preset changed without a load by the list (the host
    // restored a project): redraw the editor and show the new name.
    virtual void presetChangedByHost() = 0;

    // ---- Saving presets
    // The engine's state as a patch text: the whole instance's for
    // "Presets", the module's for a module list; empty without an engine.
    virtual std::vector<uint8_t> getStateInfo(const std::string& moduleName) = 0;
    // The preset saver's format choice: 0 the host's own preset format, 1
    // the product's patch, 3 NKS; other codes save patches.
    virtual int32_t getSaveFormat() = 0;
    // The host format's file extension, without the dot ("vxp" by default).
    virtual std::string getPresetFileExtension() = 0;
    // The state in the host's own preset format, named `presetName`.
    virtual std::vector<uint8_t> getNativePresetData(const std::string& presetName) = 0;
    // True for an instrument, false for an effect.
    virtual bool isInstrument() = 0;

    // ---- Described dialogs
    using DialogValues = std::map<std::string, std::string>;
    using DialogHandler = std::function<void(const std::string& action, const DialogValues& values)>;
    // Shows the JSON dialog of that name ("OX_PresetFolder.newBank") with its
    // initial values; the handler is called once when an action ends it.
    // False when it cannot be shown (the handler is then never called).
    virtual bool showDialog(const std::string& name, const DialogValues& values, DialogHandler handler) {
        (void)name, (void)values, (void)handler;
        return false;
    }
};
