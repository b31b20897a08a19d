#pragma once
// What the circuits need of a modulation processor: a module that owns
// modulation records registered with other modules and writes modulated
// values into their parameter blocks while the circuit runs them.
#include <cstdint>

class OX_AudioObject;
class OX_ModulationProcessor;
struct OX_Globals;

// One modulation record, linked into the list of the module it targets
// (OX_AudioObject::registerModulation). A processor's own record type
// derives from it.
struct OX_ModulationLink {
    OX_ModulationProcessor* owner = nullptr;
    OX_ModulationLink* nextLink = nullptr;
    OX_ModulationLink* previousLink = nullptr;
};

class OX_ModulationProcessor {
public:
    // Re-registers the processor's records with their target modules under
    // the list key `generation`. [audio thread; run-list build]
    virtual void connectTargets(uintptr_t generation) = 0;
    // Writes the modulated value of `link`'s target parameter into
    // `parameterBlock`, remembering what it replaced; true when it wrote.
    // `tag` is the entry's modulation tag (the voice inside a voice circuit),
    // `valueIndex` the position of the chunk's last modulation value.
    // [audio thread]
    virtual bool applyModulation(OX_ModulationLink* link, int32_t tag, int32_t valueIndex,
                                 OX_Globals* globals, void* parameterBlock) = 0;
    // Puts back the values it replaced in `module`'s parameters. [audio thread]
    virtual void restoreValues(OX_AudioObject* module) = 0;
    // The processor before this one in the processors' chain, or null.
    virtual OX_ModulationProcessor* getPreviousProcessor() = 0;

protected:
    ~OX_ModulationProcessor() = default;
};
