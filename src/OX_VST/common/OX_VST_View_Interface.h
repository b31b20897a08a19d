#pragma once
// OX_VST_View_Interface: the VST 2 editor's bridge, made by each open of
// the editor and deleted by its close. It reaches the engine and the host
// through its editor (OX_VST_ViewHost: the editor, its effect and the
// effect's host calls). The editor's value, gesture and timer traffic are
// OX_EditorBridge's shared steps; this class tells the host about the
// user's edits (automation, gestures, the display to re-read) and sizes.
//
// The editor's values travel through the instance's OX_EditorParamCore:
// the engine takes numbers from its ring on the audio side; the host hears
// of each edit from the editor's thread, as VST 2 hosts expect.
//
// Threads: [main thread] throughout.
#include <cstdint>

#include "OX_PluginCore/editor/OX_EditorBridge.h"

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
    // The effect's share of the editor's tick (after the core's): the
    // engine taking the values itself while the host does not process, the
    // host's values shown.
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

class OX_VST_View_Interface : public OX_EditorBridge {
public:
    // [main thread] The editor opens on the effect's core.
    explicit OX_VST_View_Interface(OX_VST_ViewHost* editor);
    ~OX_VST_View_Interface() override;

    void initialize(OX_ViewMan* viewMan) override;
    bool isReady() override { return ready; }
    OX_AudioMan* getAudioMan() override;

    void resize(float width, float height) override;
    // The size the host hears for `points` view points drawn at `scale`
    // (the host's toolkit's, by which it multiplies what it hears): the
    // pixels of the editor's surface over that scale.
    static int32_t hostSize(float points, float scale);
    void nativePresetChanged(const char* name) override;
    // The host loaded a preset: once the editor is ready, the "Presets"
    // list shows the stored name (as every format's bridge does).
    void presentPresetChanged() override;
    void setStateInfo(const void* data, int32_t size, const char* moduleName) override;
    void externSetPresetName(const char* name) override;

protected:
    // --- how the VST 2 host hears of the editor (OX_EditorBridge) -------------------------
    OX_EditorParamCore* editorParams() override;
    void serviceInstance() override;
    // The effect's automated set, with the value normalised to the range
    // (0 for an empty range).
    void tellHostValue(const ParamInfo& info, float value) override;
    // The effect's begin-edit and end-edit.
    void tellHostGesture(const ParamInfo& info, bool begin) override;
    // The host re-reads names and values (updateDisplay).
    void tellHostStateChanged() override;

private:
    OX_VST_ViewHost* editor;
    bool ready = false;
};
