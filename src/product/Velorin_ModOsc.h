#pragma once
// Velorin_ModOsc: one of the four oscillator views "Osc1".."Osc4" of the
// oscillator block. Its 25 parameters (tuning, phase, phase and frequency
// modulation, volume, phase distortion, fractal, label) are element `index`
// of the block's per-oscillator fields; the block renders the sound.
//
// Patches of revisions 1..2402 stored the linear phase-modulation depths for
// a doubled rate: after such a patch loads (message 90) at quality "Good",
// an oscillator with resolution "lin 100Hz" or "lin 1kHz" halves its depth.
#include <cstdint>

#include "product/Velorin_OscView.h"

class Velorin_ModOsc : public Velorin_OscView {
public:
    enum Parameter : int32_t {
        kTuneMode = 0,
        kTune,
        kFineType,
        kFine,
        kPhase,
        kPhaseReset,
        kPMSource,
        kPMDepth,
        kPMResolution,
        kFMSource,
        kFMDepth,
        kFMResolution,
        kVolume,
        kVolumeSource,
        kVolumeDepth,
        kPDWave1,
        kPDWave2,
        kPDValue,
        kPDSource,
        kPDDepth,
        kFractalType,
        kFractalValue,
        kFractalSource,
        kFractalDepth,
        kLabel,
        kParameterCount
    };
    static constexpr int32_t kLastAdjustedRevision = 2402;

    // [engaging thread] `block` is the oscillator block (Velorin_Osc).
    Velorin_ModOsc(OX_EngineServices* engine, const char* name, OX_AudioObject* block, int32_t index);
    ~Velorin_ModOsc() override;

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    int32_t getValueNames(int32_t index, const OX_String32** names) override;
    void* getParameterPointer(int32_t index) override;

    static int32_t liveObjects();
};
