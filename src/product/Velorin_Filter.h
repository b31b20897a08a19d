#pragma once
// Velorin_Filter<Params>: one of the four filters "Filt1".."Filt4" as a
// parameter-only module. The ladders run inside the owner (the oscillator
// block); this view presents element `index` of the owner's filter fields of
// `Params` and its own label. Instantiated for Velorin_OscParams.
//
// The filter word's low byte, when set, marks a filter whose two
// frequency-modulation selectors name engine modulation sources instead of
// bus signals (range 0..0, flags 0x14, no value names) and which has no
// resonance-modulation depth: such a filter publishes 13 parameters, the
// others 14. The product gives 256 to Filt1 and Filt2, 1 to Filt3 and Filt4.
// The filter of index 1 has a cutoff range of -150..150 with default 0.
//
// A filter's parameters are those of the enum in its order, less the ones
// kWithoutEngineModulation names for a filter with engine modulation; a new
// parameter therefore goes into every filter wherever it stands in the enum,
// and leaving one out of filters 3 and 4 means naming it in that list.
#include <array>
#include <cstdint>

#include "product/Velorin_OscView.h"

template <class Params>
class Velorin_Filter : public Velorin_OscView {
public:
    enum Parameter : int32_t {
        kInput = 0,
        kInputB,
        kInputGain,
        kCutoff,
        kFmSource1,
        kFmDepth1,
        kFmSource2,
        kFmDepth2,
        kKeyFollow,
        kResonance,
        kResonanceSource,
        kDcBlock,
        kLabel,
        kResonanceDepth,
        kParameterCount
    };

    // What a filter with engine modulation leaves out.
    static constexpr Parameter kWithoutEngineModulation[] = {kResonanceDepth};

    // [engaging thread]
    Velorin_Filter(OX_EngineServices* engine, const char* name, OX_AudioObject* owner, int32_t index, uint16_t filterWord);

    int32_t getValueNames(int32_t index, const OX_String32** names) override;
    void* getParameterPointer(int32_t index) override;

    uint16_t getFilterWord() const { return filterWord; }
    bool hasEngineModulation() const { return (filterWord & 0xFF) != 0; }
    // The enum entry at the module's parameter index `i`; -1 outside.
    int32_t parameterAt(int32_t i) const;
    // The module's parameter index of enum entry `p`; -1 when left out.
    int32_t indexOf(int32_t p) const;

private:
    uint16_t filterWord;
    std::array<int8_t, kParameterCount> order{};  // module index -> enum entry
};

struct Velorin_OscParams;
extern template class Velorin_Filter<Velorin_OscParams>;
