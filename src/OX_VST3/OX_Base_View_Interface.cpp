/*
 * Adds preset naming to the shared editor bridge: the view manager is told of a name change at
 * start-up and after each name pushed in from outside.
 */
#include "OX_VST3/OX_Base_View_Interface.h"

#include "OX_View/OX_ViewMan.h"
#include "OrvexFrame/std/OX_STD.h"

OX_Base_View_Interface::OX_Base_View_Interface() {
    presetFileExtension = "fxp";
    OX_STD::print("OX_Base_View_Interface::OX_Base_View_Interface()");
}

OX_Base_View_Interface::~OX_Base_View_Interface() {
    OX_STD::print("OX_Base_View_Interface::~OX_Base_View_Interface()");
}

void OX_Base_View_Interface::initialize(OX_ViewMan* aViewMan) {
    copyEngineTables(aViewMan);
    if (viewMan) viewMan->handlePresetNameChanged();
    isInitialized = true;
}

// A null name is stored as an empty one; without a "Presets" list nothing changes and the editor
// is not notified.
void OX_Base_View_Interface::externSetPresetName(const char* name) {
    OX_ViewPresetList* presets = getModulePresetList("Presets");
    if (!presets) return;
    presets->setCurrentPreset(name ? name : "", "fxp", -1);
    if (viewMan) viewMan->handlePresetNameChanged();
    OX_STD::print("externSetPresetName");
}
