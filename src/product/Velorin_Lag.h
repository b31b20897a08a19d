#pragma once
// Velorin_Lag: one of the two lag views "Lag1", "Lag2" of the oscillator
// block. Each lag has two channels (inputs "Input", "Input2") sharing an
// attack and a release time; the values live in the block's lag fields (lag
// l owns elements 2l and 2l + 1). The label lies behind the four counted
// parameters and is reached only through its pointer.
#include <cstdint>

#include "product/Velorin_OscView.h"

class Velorin_Lag : public Velorin_OscView {
public:
    enum Parameter : int32_t { kInput = 0, kInput2, kAttack, kRelease, kLabel, kParameterCount = 4 };

    // [engaging thread] `block` is the oscillator block; index 0 or 1.
    Velorin_Lag(OX_EngineServices* engine, const char* name, OX_AudioObject* block, int32_t index);
    ~Velorin_Lag() override;

    int32_t getValueNames(int32_t index, const OX_String32** names) override;
    void* getParameterPointer(int32_t index) override;

    static int32_t liveObjects();
};
