#pragma once
// Makes the preset browser's control classes known to the GUI script reader
// (OX_ViewMan::registerControlClass). Called once per process before the
// first editor reads its script.
//
// Threads: [main thread].
class ModulePresetList;
class OX_ViewMan;

namespace PresetViewControls {

void registerControlClasses();

// The editor's main preset list "Presets", or null (no interface, no list).
ModulePresetList* findMainList(OX_ViewMan* viewMan);

}  // namespace PresetViewControls
