#pragma once
// Makes the preset browser's control classes known to the GUI script reader
// (OX_ViewMan::registerControlClass). Called once per process before the
// first editor reads its script.
//
// Threads: [main thread].
namespace PresetViewControls {

void registerControlClasses();

}  // namespace PresetViewControls
