#pragma once
// OX_PatchEnvironment: the engine services the patch reader and the core's
// data parameters use beyond the engine manager's parameter access: the
// debugging switches of option lines, the preset adapters, the automatic
// Features tags and the channel levels of "Levels". The engine installs one
// with OX_ParaMan::setPatchEnvironment; without one option lines do nothing,
// no adapter is found, no Features are added and every level reads as no
// signal.
//
// Threads: the reader's calls come from the thread that loads a patch; the
// level reads from the thread that asks for "Levels".
#include <cstdint>

class OX_PresetAdapter;

class OX_PatchEnvironment {
public:
    // How the audio preference "Auto Tag Features" asks for automatic tags.
    enum AutoTagMode : int32_t { kAutoTagUnavailable = -1, kAutoTagOff = 0, kAutoTagIfEmpty = 1, kAutoTagOnLoad = 2 };

    virtual ~OX_PatchEnvironment() = default;

    // An engine debugging switch from an option line of "default.vxp".
    virtual void debugCommand(int32_t code, int32_t value) {
        (void)code;
        (void)value;
    }
    // The adapter registered for a product name, or null.
    virtual OX_PresetAdapter* findPresetAdapter(const char* productName) {
        (void)productName;
        return nullptr;
    }
    virtual AutoTagMode getAutoTagMode() { return kAutoTagUnavailable; }
    // The engine's automatic Features text, allocated with OX_ALLOCATE (the
    // caller frees it), or null.
    virtual char* getAutoTagFeatures() { return nullptr; }
    // The two levels of a channel 0..15; negative: no signal data.
    virtual void getChannelLevels(int32_t channel, float* first, float* second) {
        (void)channel;
        *first = -1.0f;
        *second = -1.0f;
    }
};
