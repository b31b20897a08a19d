#pragma once
// Velorin_Multiple<Params>: one of the four multiples "Multi1".."Multi4" as a
// parameter-only module. The mixing runs inside the owner (the oscillator
// block); this view presents element `index` of the owner's multiple fields
// (In1A, In1B, InRM, In2A, In2B, Gain12, Gain34 arrays of `Params`) and its
// own label. Instantiated for Velorin_OscParams.
#include <cstdint>

#include "product/Velorin_OscView.h"

template <class Params>
class Velorin_Multiple : public Velorin_OscView {
public:
    enum Parameter : int32_t { kIn1A = 0, kIn1B, kInRM, kIn2A, kIn2B, kGain12, kGain34, kLabel, kParameterCount };

    // [engaging thread]
    Velorin_Multiple(OX_EngineServices* engine, const char* name, OX_AudioObject* owner, int32_t index);

    int32_t getValueNames(int32_t index, const OX_String32** names) override;
    void* getParameterPointer(int32_t index) override;
};

struct Velorin_OscParams;
extern template class Velorin_Multiple<Velorin_OscParams>;
