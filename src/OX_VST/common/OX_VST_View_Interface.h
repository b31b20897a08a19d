#pragma once
// OX_VST_View_Interface: the VST 2 editor's bridge, made by each open of
// the editor and deleted by its close. It reaches the engine and the host
// through its editor (OX_VST_ViewHost: the editor, its effect and the
// effect's host calls), shares the engine tables of OX_VST_ViewTables, and
// tells the host about the user's edits (automation, gestures) and sizes.
//
// The editor's values travel through the instance's OX_EditorParamCore:
// the engine takes numbers from its ring on the audio side; the host hears
// of each edit from the editor's thread, as VST 2 hosts expect.
//
// Threads: [main thread] throughout.
#include <cstdint>

#include "OX_VST/common/OX_VST_ViewTables.h"

class OX_AudioMan;
class OX_EditorParamCore;

// What the VST 2 bridge needs of its editor and effect.
class OX_VST_ViewHost {
public:
    virtual ~OX_VST_ViewHost() = default;
    // The effect's engine (editor -> effect -> engine), or null.
    virtual OX_AudioMan* getEngine() = 0;
    // The effect's editor parameter core, or null.
    virtual OX_EditorParamCore* getEditorParams() = 0;
    // The editor's tick: the core's tick, the engine taking the values
    // itself while the host does not process, the host's values shown.
    virtual void serviceEditorTick() = 0;
    // The host's automation of a published parameter (normalised value).
    virtual void setParameterAutomated(int32_t publishedIndex, float normalized) = 0;
    virtual void beginEdit(int32_t publishedIndex) = 0;
    virtual void endEdit(int32_t publishedIndex) = 0;
    // The editor's own size, then the host's window.
    virtual void setEditorSize(float width, float height) = 0;
    virtual void sizeWindow(int32_t width, int32_t height) = 0;
    // The host re-reads names and values.
    virtual void updateDisplay() = 0;
    virtual void storeProgramName(const char* name) = 0;
};

class OX_VST_View_Interface : public OX_VST_ViewTables {
public:
    // [main thread] The editor opens on the effect's core.
    explicit OX_VST_View_Interface(OX_VST_ViewHost* editor);
    ~OX_VST_View_Interface() override;

    void initialize(OX_ViewMan* viewMan) override;
    bool isReady() override { return ready; }
    OX_AudioMan* getAudioMan() override;

    // A control's value: to the engine, to the host's automation when
    // published, then to the other controls.
    void view_setParameter(int32_t index, const void* value) override;
    void onViewTimer() override;
    using OX_View_Interface::getParameterValue;
    const void* getParameterValue(int32_t index) override;
    // A whole copy of a data block from the engine's published copy.
    bool readParameterData(int32_t index, void* out, size_t size) override;
    void setParameterGesture(int32_t index, bool begin) override;
    void resize(float width, float height) override;
    void nativePresetChanged(const char* name) override;
    // The host loaded a preset: the "Presets" list shows the stored name.
    void presentPresetChanged() override;
    void setStateInfo(const void* data, int32_t size, const char* moduleName) override;
    void externSetPresetName(const char* name) override;

    // The name and extension presentPresetChanged hands to the list: the
    // text is cut at its last '.' after the first character, the extension
    // without the dot; a text without such a dot has no extension.
    static std::pair<std::string, std::string> splitPresetText(const std::string& text);

private:
    OX_VST_ViewHost* editor;
    bool ready = false;
};
