#pragma once
// OX_MainLoopCircuit: the root of an engine's object tree, "main: Main
// Output". Beyond an ordinary circuit it provides four modulation sources fed
// from MIDI (mod wheel, pitch wheel, Control A and B), smoothed per 4-sample
// step, the main output level and the whole-patch randomizer. It runs its
// modules from the run list rather than from the run order.
#include <cstdint>

#include "OrvexFrame/engine/OX_CircuitObject.h"

// The main loop circuit's controller state, behind its circuit record.
struct OX_MainLoopStatic {
    enum : int32_t { kModWheel = 0, kPitchWheel = 1, kControlA = 2, kControlB = 3, kControllers = 4 };
    float controllerTarget[kControllers];
    float controllerValue[kControllers];
    float controllerStep[kControllers];
};

// The 32-byte extension of the main loop circuit's instance state.
struct OX_MainLoopExtension {
    float randomAmount;
    int32_t randomizeTrigger;
    int32_t firstController;  // the circuit's first second output
    int32_t reserved[5];
};
static_assert(sizeof(OX_MainLoopExtension) == 32, "the main loop extension is 32 bytes");

class OX_MainLoopCircuit : public OX_CircuitObject {
public:
    static constexpr int32_t kOwnParameters = 3;
    static constexpr int32_t kStaticBytes = 32 + 88;
    static constexpr float kSmoothingEpsilon = 6.103888e-5f;  // 2^-14 * (1 + 2^-14)

    // [engaging thread] The engine passes "main: Main Output", its channel
    // count and 0.
    OX_MainLoopCircuit(OX_EngineServices* engine, const char* name, int32_t channels, int32_t channelBase);
    ~OX_MainLoopCircuit() override;

    int32_t getStaticStateSize() override;
    int32_t getInstanceStateSize() override;
    void initState(OX_Globals* globals) override;
    // Own parameters 0-2 ("CcOp", "RnDm", "RnDmB"), then the circuit's.
    const ParamInfo* getParameterInfo(int32_t index) override;
    void* getParameterPointer(int32_t index) override;
    int32_t getValueNames(int32_t index, const OX_String32** names) override;
    // "RnDmB" set to 1 randomizes the whole tree by "RnDm" percent.
    // [any thread; the one setting parameters]
    void parameterChanged(int32_t* index, float* value, float* context) override;
    int32_t getNumOwnParameters() const { return kOwnParameters; }
    // Types 5, 4, 18 and 19 set the target of their controller source.
    // [audio thread; event dispatch]
    void receiveEventFields(int32_t type, int32_t id, int32_t time, float field1, float field2) override;
    // "ModWhl", "PitchW", "CtrlA", "CtrlB" for outputs 0-3.
    void getModSourceName(int32_t output, OX_ModSourceName* record) override;
    OX_ProcessFunction getProcessFunction(OX_Globals* data) override;
    // Also: every controller source has reached its target. (The run list's
    // modules rest as a circuit's do.)
    RestKind restKind(OX_ModuleEntry* entry, OX_Globals* globals) override;
    // 32: clears the controller sources; 56 with argument 1: tells the engine
    // manager (56, 69); then the circuit's handler.
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;

    // The output level in percent. [audio thread]
    float getOutputLevel() const { return outputLevel; }
    OX_MainLoopStatic* getControllerState() const;
    OX_MainLoopExtension* getExtension() const;

private:
    static void processMainLoop(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry,
                                OX_Globals* globals);
    void smoothControllers(int32_t firstChunk, int32_t chunkCount, OX_Globals* globals);
    void clearControllers(OX_Globals* globals);

    float outputLevel = 0.0f;
};
