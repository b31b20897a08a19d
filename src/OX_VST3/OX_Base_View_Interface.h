#pragma once
// OX_Base_View_Interface: the abstract base of the VST 3 editor view's
// bridge: on OX_EditorBridge's shared steps (the engine tables, the value,
// gesture and timer traffic, the fxp record) it adds the preset-name
// operations. The VST 3 view supplies the engine, the host link and the
// preset notifications.
//
// Threads: [main thread] throughout.
#include "OX_PluginCore/editor/OX_EditorBridge.h"

class OX_Base_View_Interface : public OX_EditorBridge {
public:
    OX_Base_View_Interface();
    ~OX_Base_View_Interface() override;

    // The shared tables, then the preset name shown.
    void initialize(OX_ViewMan* viewMan) override;
    // The "Presets" list takes the host's program name as its current
    // preset (".fxp"), and the editor shows it.
    void externSetPresetName(const char* name) override;

    bool isLoadingState() const { return loadingState; }

protected:
    // Raised by the VST 3 view when it loads a state.
    bool loadingState = false;
};
