#pragma once
// Velorin_AudioMan: the product's engine, the one class every plug-in adapter
// creates per instance. It knows the product's identity, builds the
// synthesizer's module tree at engagement (host-modulation slots, MIDI
// helpers, the voice circuit with envelopes, LFOs, ramps, mod mappers, the
// oscillator block and its views and the voice mixers, then the sequencer,
// the scope and the effect grid), wires the fixed modulation sources into
// the modules, arranges the effect grid, serves host modulation through 16
// modulation slots and loads the built-in default patch.
//
// Threads: construction, engage, createModules, connectModules and
// loadDefaultPatch on the thread that engages (the host's main thread), the
// idle tick on that thread's run loop, setParameterModulation on the thread
// that delivers the host's events to the render.
#include <cstdint>
#include <string_view>

#include "OrvexFrame/manager/OX_AudioMan.h"
#include "product/Velorin_Version.h"

class OX_GridCircuit;
class OX_ParaMod;
class OX_VoiceCircuit;
class OX_MIDI_RPNs;
class OX_MPE_GlobalChannelProcessor;
class ModExpressionHelper;
class OX_ModMapper;
class OX_Oscilloscope;

class Velorin_AudioMan : public OX_AudioMan {
public:
    // The product's plug-in ID "Rt5m" and maker code "ZKfX".
    static constexpr int32_t kPlugInID = ('R' << 24) | ('t' << 16) | ('5' << 8) | 'm';
    static constexpr int32_t kManufacturerCode = ('Z' << 24) | ('K' << 16) | ('f' << 8) | 'X';
    // The project's version (CMakeLists.txt), packed: 0x010103 is 1.1.3.
    static constexpr int32_t kVersion = VELORIN_VERSION_PACKED;
    static constexpr int32_t kParaMods = 16;
    static constexpr int32_t kParaModSlotBase = 12900;

    // [main thread] An engine for `plugInID`; only the product's ID builds
    // modules and loads the default patch.
    explicit Velorin_AudioMan(int32_t plugInID);
    ~Velorin_AudioMan() override;

    // Adds the product's record to the process-wide plug-in definitions
    // (once; later calls change nothing). The constructor calls it.
    static void registerPluginDefinition();

    // --- OX_AudioMan ----------------------------------------------------------
    // [main thread]
    void createModules() override;
    // Called by the parameter core while it builds its table: pins the
    // fixed source selectors and sets the parameters' host flags. A name
    // that is not found logs a "Couldn't find" line; the rest still runs.
    void connectModules() override;
    // The built-in default patch, through the state path of a host restore.
    // The first call (the engagement's) arranges the effect grid before the
    // patch loads: Dist1, SpRev1, Delay1 and Phase1 in lane 0, rows 0-3,
    // all switched off until the patch switches them on.
    void loadDefaultPatch() override;
    // The published parameter ids, data/com.z-ka.Velorin.publicparams.txt
    // compiled in (Velorin_PublishedParams.h).
    std::string_view getPublishedParamsText() const override;
    // The base engagement, which loads the default patch; nothing after it
    // changes what the patch set (an engine that loaded no patch gets the
    // grid's arrangement here).
    void engage() override;
    // Tap maps of the mod mappers, the scope's frequency report and the
    // render-path logs of the MIDI and voice modules.
    void idleTick(float milliseconds) override;
    // The scope draws only while an editor shows it.
    void setEditorShown(bool shown) override;
    // The base's, and a mod mapper whose table the render changed.
    bool hasIdleWork() const override;
    // Gives the event to the modulation slot serving the parameter, else to
    // a free slot, else to the slot used least recently.
    void setParameterModulation(int32_t parameter, int32_t noteId, int32_t channel, int32_t key, int32_t sampleOffset,
                                float amount) override;

    // --- inspection -------------------------------------------------------------
    OX_GridCircuit* getEffectGrid() const { return effectGrid; }
    OX_VoiceCircuit* getVoiceCircuit() const { return voiceCircuit; }
    OX_ParaMod* getParaMod(int32_t n) const { return n >= 0 && n < kParaMods ? paraMods[n] : nullptr; }
    uint64_t getParaModLastTime() const { return paraModLastTime; }
    bool isProduct() const { return plugInID == kPlugInID; }

private:
    void connectSources();
    // Dist1, SpRev1, Delay1 and Phase1 in lane 0, rows 0-3, all off. [main thread]
    void arrangeEffectGrid();

    OX_GridCircuit* effectGrid = nullptr;
    bool effectGridArranged = false;
    // The host-modulation list: the 16 slots in creation order and the
    // render time up to which they were last brought up to date.
    OX_ParaMod* paraMods[kParaMods] = {};
    uint64_t paraModLastTime = 0;
    // Modules the idle tick serves; all owned by the object tree.
    OX_VoiceCircuit* voiceCircuit = nullptr;
    OX_MIDI_RPNs* rpns = nullptr;
    OX_MPE_GlobalChannelProcessor* mpe = nullptr;
    ModExpressionHelper* expressions = nullptr;
    OX_ModMapper* mappers[2] = {};
    OX_Oscilloscope* scope = nullptr;
    // Whether an editor is open, kept for a scope built after it opened.
    bool editorShown = false;
};
