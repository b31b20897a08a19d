#pragma once
// OX_ParameterProcessor: a module that processes no audio but modulates up
// to four parameters of other modules. Each time a circuit runs a target
// module it asks the processor to add its amount to the target parameter in
// the module's working copy of its parameters, and to put the stored value
// back afterwards.
//
// OX_ParaMod: the processor for host-side polyphonic modulation of one
// parameter. It keeps amounts keyed by MIDI channel and key (each may be -1,
// "any") and gives every voice the most specific amount that fits it.
//
// Threads: everything runs on the thread that renders the engine, except
// construction (engaging thread). Nothing is locked and nothing on the
// render path allocates: the value list of a modulator has room for every
// distinct channel and key from construction on.
#include <cstdint>
#include <vector>

#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/engine/OX_ModulationProcessor.h"

// The voice circuit's answer to which channel and key a voice plays.
class iProcessableParamVoiceManager {
public:
    // Voice -1 writes -1, -1 and 0 and answers false.
    virtual bool getVoiceChannelAndKey(int32_t voice, int32_t* channel, int32_t* key, int32_t* third) = 0;

protected:
    ~iProcessableParamVoiceManager() = default;
};

class OX_ParameterProcessor : public OX_AudioObject, public OX_ModulationProcessor {
public:
    static constexpr int32_t kSlots = 4;
    static constexpr int32_t kInstanceBytes = 128;
    // The wanted target of each slot: four int32 after the state's first 16 bytes.
    static constexpr int32_t kWantedTargetsOffset = 16;
    static constexpr int32_t kMaxDepth = 4;
    static constexpr int32_t kMaxLinks = 32;

    // One target; linked into the target module's modulation list.
    struct TargetSlot : OX_ModulationLink {
        int32_t slot = 0;
        OX_AudioObject* target = nullptr;  // the module owning the parameter
        int32_t parameter = -1;            // global index
        ParamInfo* info = nullptr;
        uint8_t outsideLogged = 0;
    };

    // [engaging thread] `predecessor` (or null) becomes the previous
    // processor of the chain.
    OX_ParameterProcessor(OX_EngineServices* engine, const char* name, OX_ParameterProcessor* predecessor);

    int32_t getStaticStateSize() override { return 1; }
    int32_t getInstanceStateSize() override { return kInstanceBytes; }
    OX_ProcessFunction getProcessFunction(OX_Globals*) override { return nullptr; }
    // A processor is never modulated by a circuit (other processors reach it
    // through applyModulation).
    bool isModulated() override { return false; }
    void stateReady() override;
    OX_ModulationProcessor* getModulationProcessor() override { return this; }

    // --- OX_ModulationProcessor [audio thread] ---
    void connectTargets(uintptr_t generation) override;
    bool applyModulation(OX_ModulationLink* link, int32_t tag, int32_t valueIndex, OX_Globals* globals,
                         void* parameterBlock) override;
    void restoreValues(OX_AudioObject* module) override;
    OX_ModulationProcessor* getPreviousProcessor() override { return previousProcessor; }

    // Sets slot `slot` to a global parameter index (below 1: none). A
    // parameter must be continuous with the modulation-target flag, or
    // automatable and host-modulatable.
    virtual void setTarget(OX_EngineServices* engine, int32_t parameter, int32_t slot);
    virtual int32_t getTargetParameter() = 0;
    virtual int32_t getNumTargets() = 0;
    virtual float getModulationValue(OX_AudioObject* module, int32_t voice, int32_t slot, int32_t subIndex) = 0;
    // Adds the amount to the target's value in `workingCopy` (laid out as
    // the data owner's instance state); true.
    virtual bool applyToSlot(OX_AudioObject* module, int32_t voice, int32_t slot, int32_t subIndex, void* workingCopy,
                             const void* context);
    // applyModulation with the nesting depth of processors modulating
    // processors (at most 4 levels).
    virtual bool applyModulationAt(OX_ModulationLink* link, int32_t voice, int32_t subIndex, void* workingCopy,
                                   OX_Globals* globals, int32_t depth);

    // Writes the wanted target of a slot into the instance state.
    void setWantedTarget(int32_t slot, int32_t parameter);

    const TargetSlot& getSlot(int32_t slot) const { return slots[slot]; }
    OX_ParameterProcessor* getNextProcessor() const { return nextProcessor; }
    OX_ParameterProcessor* getPrevious() const { return previousProcessor; }
    float getSavedValue(int32_t slot) const { return savedValue[slot]; }
    float getModulationAmount(int32_t slot) const { return modulationAmount[slot]; }
    float getRangeStep(int32_t slot) const { return rangeStep[slot]; }
    bool isRegistered() const { return registered; }

protected:
    OX_ParameterProcessor* nextProcessor = nullptr;
    OX_ParameterProcessor* previousProcessor = nullptr;
    float savedValue[kSlots] = {};
    uint32_t savedBits[kSlots] = {};  // the stored value as it was (an int32 for integer targets)
    void* modulatedValue[kSlots] = {};
    float modulationAmount[kSlots] = {};
    float rangeStep[kSlots] = {1.0f, 1.0f, 1.0f, 1.0f};
    bool registered = false;
    TargetSlot slots[kSlots];
};

class OX_ParaMod : public OX_ParameterProcessor {
public:
    // One keyed amount: 32-bit float amount, then key and channel (-1: any).
    struct PModValue {
        float amount;
        int16_t key;
        int16_t channel;
    };
    static_assert(sizeof(PModValue) == 8, "a keyed amount is 64 bits");

    // Room for every distinct (channel, key) pattern: 16 channels and any,
    // 128 keys and any.
    static constexpr size_t kMaxValues = 17 * 129;

    OX_ParaMod(OX_EngineServices* engine, const char* name, OX_ParameterProcessor* predecessor);

    const ParamInfo* getParameterInfo(int32_t) override { return nullptr; }
    void* getParameterPointer(int32_t) override { return nullptr; }
    void stateReady() override;

    int32_t getTargetParameter() override { return parameter; }
    int32_t getNumTargets() override { return 1; }
    float getModulationValue(OX_AudioObject* module, int32_t voice, int32_t slot, int32_t subIndex) override;

    virtual void setVoiceResolver(iProcessableParamVoiceManager* voices) { resolver = voices; }
    // Removes every zero amount; true when the list is now empty and a value
    // was ever set.
    virtual bool purgeZeroValues();
    // Whether a value has exactly this pattern (a specific channel when
    // `channelGiven`, -1 otherwise; likewise the key).
    virtual bool hasValues(bool channelGiven, bool keyGiven);
    // Serves `parameter` from now on (its values are cleared when it
    // changes) and asks the next connectTargets to retarget slot 0.
    virtual void assignParameter(int32_t parameter);
    // Replaces the values the new one covers and appends it.
    virtual void setModValue(int32_t channel, int32_t key, float amount, uint64_t time);
    // Drops the zero amounts; a modulator whose amounts have all gone back
    // to zero lets go of its parameter and is free again. True when it let go.
    virtual bool update();
    // The parameter served (global index), -1 while free.
    int32_t getServedParameter() const { return parameter; }

    const std::vector<PModValue>& getValues() const { return values; }
    uint64_t getLastTime() const { return lastTime; }

protected:
    std::vector<PModValue> values;
    uint64_t lastTime = 0;
    int32_t parameter = -1;
    iProcessableParamVoiceManager* resolver = nullptr;
};
