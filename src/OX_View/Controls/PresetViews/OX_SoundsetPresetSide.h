#pragma once
// The preset system's part in installing and checking sound sets: the
// database of an editor's "Presets" list, its refresh after an install, and
// the preset code's answers to the sound-set verifier.
#include <memory>

#include "OX_View/OX_ArchiveReceiver.h"

class OX_ViewMan;

// The preset side of the editor's "Presets" list; null while there is none
// or its database is not ready.
std::shared_ptr<OX_ArchiveReceiver::PresetSide> makeSoundsetPresetSide(OX_ViewMan& viewMan);

// What the verifier asks of the preset code, with the module folder names as
// they are registered now.
OX_FileArchive::VerifyServices makeVerifyServices();
