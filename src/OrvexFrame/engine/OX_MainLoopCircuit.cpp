/*
 * Runs a circuit's modules for a range of samples and feeds four controllers into the modulation
 * sources. Events only set a controller's target; smoothControllers moves the value towards it on
 * each process call and writes the ramp to the second output buffers. The process function then
 * applies the matrix slots, runs the modules in run-list order and undoes the slots. restKind
 * walks the same run list to tell whether that work can rest, and relies on the smoothing to land
 * exactly on its targets. The first three parameters belong to this class, and higher indexes go
 * to the base class shifted down by three.
 */
#include "OrvexFrame/engine/OX_MainLoopCircuit.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "OrvexFrame/engine/OX_Globals.h"

namespace {

// One table for all instances, built on the first call.
ParamInfo* ownParameters() {
    static ParamInfo table[OX_MainLoopCircuit::kOwnParameters] = {
        ParamInfo("CcOp", "Output", ParamInfo::kContinuous, kConvGeneric, 0.0f, 200.0f, 100.0f).withFlags(0x7),
        ParamInfo("RnDm", "Random", ParamInfo::kContinuous, kConvGeneric, 0.0f, 100.0f, 10.0f).withFlags(0x403),
        ParamInfo("RnDmB", "Randomize", ParamInfo::kInteger, kConvGeneric, 0.0f, 1.0f, 0.0f).withFlags(0x2480),
    };
    return table;
}

struct ControllerSource {
    const char* name;
    int32_t descriptor;
};

// The position is the controller index: getModSourceName looks entries up by output number, and
// smoothControllers writes controller i to source firstController + i.
constexpr ControllerSource kSources[OX_MainLoopStatic::kControllers] = {
    {"ModWhl", 0x00060002},
    {"PitchW", 0x00050003},
    {"CtrlA", 0x00070006},
    {"CtrlB", 0x00070006},
};

}  // namespace

OX_MainLoopCircuit::OX_MainLoopCircuit(OX_EngineServices* owner, const char* text, int32_t channelCount, int32_t base)
    : OX_CircuitObject(owner, text, channelCount, base) {
    setLayout(AudioCircuit | takesMidiEvents, kOwnParameters, channelCount, 4, 4);
}

OX_MainLoopCircuit::~OX_MainLoopCircuit() = default;

int32_t OX_MainLoopCircuit::getStaticStateSize() { return kStaticBytes; }

int32_t OX_MainLoopCircuit::getInstanceStateSize() {
    return OX_CircuitObject::getInstanceStateSize() + static_cast<int32_t>(sizeof(OX_MainLoopExtension));
}

// The base class goes first. The first source number is then copied into the extension, where
// smoothControllers reads it.
void OX_MainLoopCircuit::initState(OX_Globals* globals) {
    OX_CircuitObject::initState(globals);
    if (OX_MainLoopExtension* extension = getExtension()) extension->firstController = firstSecondOutput;
}

// The controller state shares one block with the base class's static record and starts behind it,
// so the offset follows any change of that record's size. Null until the block has been assigned.
OX_MainLoopStatic* OX_MainLoopCircuit::getControllerState() const {
    if (!staticState) return nullptr;
    return reinterpret_cast<OX_MainLoopStatic*>(static_cast<uint8_t*>(staticState) +
                                                 roundUp16(OX_CircuitObject::kStaticBytes));
}

OX_MainLoopExtension* OX_MainLoopCircuit::getExtension() const {
    OX_CircuitHeader* header = getHeader();
    return header ? static_cast<OX_MainLoopExtension*>(header->extension) : nullptr;
}

// Index 3 here is index 0 of the base class. The pointer, value-name and change methods below use
// the same shift and must stay in step with it.
const ParamInfo* OX_MainLoopCircuit::getParameterInfo(int32_t index) {
    if (index < 0) return nullptr;
    if (index < kOwnParameters) return &ownParameters()[index];
    return OX_CircuitObject::getParameterInfo(index - kOwnParameters);
}

// The output level lives in the object itself, the two random parameters in the instance state, so
// those give null while there is no header.
void* OX_MainLoopCircuit::getParameterPointer(int32_t index) {
    if (index < 0) return nullptr;
    if (index == 0) return &outputLevel;
    if (index < kOwnParameters) {
        OX_MainLoopExtension* extension = getExtension();
        if (!extension) return nullptr;
        return index == 1 ? static_cast<void*>(&extension->randomAmount) : static_cast<void*>(&extension->randomizeTrigger);
    }
    return OX_CircuitObject::getParameterPointer(index - kOwnParameters);
}

// The own parameters have no named values; a negative index ends here too.
int32_t OX_MainLoopCircuit::getValueNames(int32_t index, const OX_String32** names) {
    if (index < kOwnParameters) {
        if (names) *names = nullptr;
        return 0;
    }
    return OX_CircuitObject::getValueNames(index - kOwnParameters, names);
}

// The shifted index is passed on in a local copy, so the caller's index stays as it was.
void OX_MainLoopCircuit::parameterChanged(int32_t* index, float* value, float* context) {
    if (!index) return;
    if (*index >= kOwnParameters) {
        int32_t local = *index - kOwnParameters;
        OX_CircuitObject::parameterChanged(&local, value, context);
        return;
    }
    if (*index != 2) return;
    OX_MainLoopExtension* extension = getExtension();
    // The trigger acts only while it is non-zero, so setting it back to 0 does not randomize
    // again.
    if (!extension || extension->randomizeTrigger == 0) return;
    std::printf("randomizing...\n");
    randomizeTree(extension->randomAmount);
}

void OX_MainLoopCircuit::receiveEventFields(int32_t type, int32_t, int32_t, float, float field2) {
    int32_t source;
    switch (type) {
        case OXET_ModWheel: source = OX_MainLoopStatic::kModWheel; break;
        case OXET_PitchBend: source = OX_MainLoopStatic::kPitchWheel; break;
        case OXET_ControlA: source = OX_MainLoopStatic::kControlA; break;
        case OXET_ControlB: source = OX_MainLoopStatic::kControlB; break;
        default: return;
    }
    OX_MainLoopStatic* state = getControllerState();
    if (!state) return;
    state->controllerTarget[source] = field2;
    // The old step must go: smoothing with renderOption 2 keeps the larger of the old and new
    // steps by size alone, and a leftover step could point away from the new target.
    state->controllerStep[source] = 0.0f;
}

void OX_MainLoopCircuit::getModSourceName(int32_t output, OX_ModSourceName* record) {
    if (!record) return;
    if (output < 0 || output >= OX_MainLoopStatic::kControllers) {
        OX_CircuitObject::getModSourceName(output, record);
        return;
    }
    // Clears the whole field, so no bytes of an earlier, longer name remain behind the terminator.
    std::memset(record->name, 0, sizeof record->name);
    std::snprintf(record->name, sizeof record->name, "%s", kSources[output].name);
    record->flags = kSources[output].descriptor;
    record->outputCount = 1;
}

OX_ProcessFunction OX_MainLoopCircuit::getProcessFunction(OX_Globals*) { return &processMainLoop; }

intptr_t OX_MainLoopCircuit::receive(OX_Object* sender, int32_t message, int32_t argument, void* payload) {
    if (message == kMsgReset) {
        clearControllers(data);
    } else if (message == kMsgToAudioMan && argument == 1) {
        send(AudioMan, kMsgToAudioMan, 69, payload);
    }
    // The base class sees every message, including those handled above.
    return OX_CircuitObject::receive(sender, message, argument, payload);
}

// Sets values, targets and steps to zero together, so no glide starts afterwards. The published
// buffers and values are cleared as well, as modules could otherwise still read the old positions.
// Without globals only the state is cleared.
void OX_MainLoopCircuit::clearControllers(OX_Globals* globals) {
    if (OX_MainLoopStatic* state = getControllerState()) std::memset(state, 0, sizeof *state);
    if (!globals) return;
    for (int32_t i = 0; i < OX_MainLoopStatic::kControllers; ++i) {
        const int32_t source = firstSecondOutput + i;
        if (source < 0 || source >= globals->numSecondOutputs || source >= 128) continue;
        if (globals->secondOutputBuffers) std::memset(globals->secondOutputBuffers + 16 * source, 0, 16 * sizeof(float));
        globals->modSourceValues[source] = 0.0f;
    }
}

// Chunks are 4 samples long, and each source has 16 samples in the buffer. Example: firstChunk 1
// with chunkCount 2 writes samples 4 to 11. chunkCount must be at least 1, since n is a divisor
// below.
void OX_MainLoopCircuit::smoothControllers(int32_t firstChunk, int32_t chunkCount, OX_Globals* globals) {
    OX_MainLoopStatic* state = getControllerState();
    OX_MainLoopExtension* extension = getExtension();
    if (!state || !extension) return;
    const int32_t n = 4 * chunkCount;
    const int32_t first = 4 * firstChunk;
    for (int32_t i = 0; i < OX_MainLoopStatic::kControllers; ++i) {
        const float target = state->controllerTarget[i];
        float value = state->controllerValue[i];
        float step = state->controllerStep[i];
        const float diff = target - value;
        if (diff == 0.0f || std::fabs(diff) < kSmoothingEpsilon) {
            value = target;
            step = 0.0f;
        } else if (globals->renderOption == 2) {
            const float span = (1.05f - std::fabs(diff)) * 0.5f;
            // The step grows with the distance. Example: from 0 to 0.5 at a samplePeriod of
            // 1/48000, span is 0.275 and the step about 0.00165, so 16 samples cover about 0.026.
            const float wanted = 12.0f * globals->samplePeriod * diff / (span * span);
            // An earlier, larger step is kept, so the glide does not slow down as the distance
            // shrinks.
            if (std::fabs(step) < std::fabs(wanted)) step = wanted;
            const float reached = value + static_cast<float>(n) * step;
            // The step would pass the target within this call, so the value jumps there and the
            // whole range is filled with it.
            if ((diff > 0.0f && reached > target) || (diff < 0.0f && reached < target)) {
                step = 0.0f;
                value = target;
            }
        } else if (globals->renderOption == 1) {
            // Covers 30 percent of the remaining distance per call whatever its length: from 0
            // towards 1 the value reaches 0.3, then 0.51, then 0.657, until the epsilon test ends
            // it.
            step = diff * 0.3f / static_cast<float>(n);
        } else {
            // Any other option covers the full distance in a straight ramp within this one call.
            step = diff / static_cast<float>(n);
        }

        const int32_t source = extension->firstController + i;
        float* slot = nullptr;
        // Without a usable slot the controller still advances and its value is still published
        // below; only the ramp is left out.
        if (globals->secondOutputBuffers && source >= 0 && source < globals->numSecondOutputs && first + n <= 16)
            slot = globals->secondOutputBuffers + 16 * source + first;
        if (step != 0.0f) {
            if (slot)
                for (int32_t k = 1; k <= n; ++k) slot[k - 1] = value + static_cast<float>(k) * step;
            // The ramp starts at k = 1, so its last sample equals this value and the next call
            // continues without repeating a sample.
            const float reached = value + static_cast<float>(n) * step;
            if (std::fabs(target - reached) < kSmoothingEpsilon) {
                // Takes over the exact target, because restKind compares value and target for
                // equality and rounding could otherwise keep the circuit awake.
                value = target;
                step = 0.0f;
            } else {
                value = reached;
            }
        } else if (slot) {
            for (int32_t k = 0; k < n; ++k) slot[k] = value;
        }
        // Holds the value at the end of this range, not its start.
        if (source >= 0 && source < 128) globals->modSourceValues[source] = value;
        state->controllerValue[i] = value;
        state->controllerStep[i] = step;
    }
}

// Answers kAwake at the first thing that needs full processing, kMoving when some modules still
// move, and kStill otherwise. The results of the previous call are cleared first, so an early
// return leaves no old list behind.
OX_AudioObject::RestKind OX_MainLoopCircuit::restKind(OX_ModuleEntry* entry, OX_Globals* globals) {
    auto* header = static_cast<OX_CircuitHeader*>(entry->parameters);
    const OX_MainLoopStatic* state = getControllerState();
    restMovingCount = 0;
    restRunCount = 0;
    forgetRestPublications();
    if (!header || !state || hasPendingSwitches() || hasMatrixSlots(header->circuitIndex, globals)) return kAwake;
    // A controller still gliding to its target moves its source.
    for (int32_t i = 0; i < OX_MainLoopStatic::kControllers; ++i)
        if (state->controllerValue[i] != state->controllerTarget[i] || state->controllerStep[i] != 0.0f) return kAwake;
    for (int32_t position = 0; position < OX_CircuitHeader::kRunListBytes; ++position) {
        const uint8_t index = header->runList[position];
        if (index == OX_CircuitHeader::kEndOfList) break;
        if (index >= header->entryCount) continue;
        // A module with modulation at its position keeps the whole circuit awake, whatever its own
        // rest kind.
        if (header->modulatedList[position]) return kAwake;
        const RestKind kind = entryRestKind(&header->entries[index], globals);
        if (kind == kAwake) return kAwake;
        if (kind == kMoving) restMoving[restMovingCount++] = index;
    }
    if (restMovingCount == 0) return kStill;
    sortRestRuns(header);
    return kMoving;
}

// A static function called through a pointer, so it finds its object through the entry. The chunk
// range is recorded even when the call then ends for lack of a module or header.
void OX_MainLoopCircuit::processMainLoop(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry,
                                         OX_Globals* globals) {
    auto* self = static_cast<OX_MainLoopCircuit*>(entry->module);
    auto* record = static_cast<OX_CircuitStatic*>(entry->staticRecord);
    if (record) {
        record->chunkCount = *chunkCount;
        record->firstChunk = *firstChunk;
    }
    auto* header = static_cast<OX_CircuitHeader*>(entry->parameters);
    if (!self || !header) return;
    const uint8_t section = entry->section;
    self->takePendingSwitches(false);

    // Controllers go first, so everything later in this call finds their values for the same
    // samples.
    self->smoothControllers(*firstChunk, *chunkCount, globals);
    applyMatrixSlots(header->circuitIndex, *firstChunk, *chunkCount, globals);
    for (int32_t position = 0; position < OX_CircuitHeader::kRunListBytes; ++position) {
        const uint8_t index = header->runList[position];
        if (index == OX_CircuitHeader::kEndOfList) break;
        if (index >= header->entryCount) continue;
        OX_ModuleEntry* moduleEntry = &header->entries[index];
        moduleEntry->section = section;
        if (header->modulatedList[position]) {
            runModule(firstChunk, chunkCount, moduleEntry, globals);
            // Modulated modules are left entirely to runModule; the crossfade and publishing steps
            // below are not reached for them.
            continue;
        }
        // A crossfade replaces the normal process call, so a module does not run twice for the
        // same samples.
        if (moduleEntry->crossfading)
            crossfade(firstChunk, chunkCount, moduleEntry, globals);
        else if ((moduleEntry->state & OX_ModuleEntry::kRun) && moduleEntry->processFunction)
            moduleEntry->processFunction(firstChunk, chunkCount, moduleEntry, globals);
        // Published before the next module runs, so modules later in the list can use these
        // outputs in the same call. This happens even when the module itself did not run.
        if (moduleEntry->module) publishModOutputs(moduleEntry->module, *firstChunk, *chunkCount, globals);
    }
    // Pairs with applyMatrixSlots above. The loop has no return, so the slots are undone on every
    // path that applied them; an early exit added there must keep this.
    undoMatrixSlots(header->circuitIndex, globals);
}
