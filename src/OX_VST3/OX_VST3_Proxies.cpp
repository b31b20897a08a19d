// MIDI controllers, channel pressure and pitch bend reach a VST 3 plug-in as
// parameter changes through its MIDI mapping: 2080 proxy parameters, one per
// channel and controller 0..129 (128 channel pressure, 129 pitch bend),
// routed back into the engine as MIDI. Also the program-change parameter
// with its 128-entry program list (absent in the host mode that hides it),
// and the unit tree: the root and one unit per engine module.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "OX_VST3/OX_VST3_Processor.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/engine/OX_MidiEvent.h"
#include "OrvexFrame/manager/OX_PluginRegistry.h"
#include "platform/vst3/Vst3Strings.h"
#include "OrvexFrame/manager/OX_AudioMan.h"

using namespace vst3;

// Rounds half up to a 7-bit step: 0.5 gives 0.5 * 127 + 0.5 = 64. Both the controller proxies and
// the program parameter are quantised here, so a change in the rounding moves both.
uint8_t OX_VST3_Processor::proxyByte(double value) {
    if (!(value > 0.0)) return 0;  // below 0 or not a number
    if (value >= 1.0) return 127;
    return static_cast<uint8_t>(std::floor(static_cast<float>(value) * 127.0f + 0.5f));
}

// Splits the position the way getMidiControllerAssignment builds it, controller * 16 + channel.
// Position 119 gives 119 / 16 = 7 and 119 % 16 = 7, titled "CC 7, CH 8" because channels are shown
// from 1.
tresult OX_VST3_Processor::proxyParameterInfo(int32_t position, ParameterInfo& info) {
    info = ParameterInfo{};
    info.id = static_cast<ParamID>(kProxyIdBase + position);
    char title[32];
    std::snprintf(title, sizeof title, "CC %d, CH %d", position / 16, position % 16 + 1);
    copyToUtf16(title, info.title, 128);
    copyToUtf16(title, info.shortTitle, 128);
    info.stepCount = 127;
    info.defaultNormalizedValue = 0.0;
    info.unitId = kRootUnitId;
    info.flags = ParameterInfo::kNoFlags;
    return kResultOk;
}

tresult OX_VST3_Processor::programParameterInfo(ParameterInfo& info) {
    info = ParameterInfo{};
    info.id = static_cast<ParamID>(kProgramId);
    copyToUtf16("Program", info.title, 128);
    copyToUtf16("PRG", info.shortTitle, 128);
    // A step count is one less than the number of values, so 128 programs make 127 steps.
    info.stepCount = kProgramCount - 1;
    info.defaultNormalizedValue = 0.0;
    info.unitId = kRootUnitId;
    info.flags = ParameterInfo::kIsProgramChange;
    return kResultOk;
}

// Turns one proxy change into an engine event. Every kind stores its 7-bit value in proxyValues,
// but pitch bend and pressure go to the engine from the unrounded value; only plain controllers
// are sent as the byte.
void OX_VST3_Processor::applyProxy(int32_t position, double value, int32_t time) {
    if (position < 0 || position >= kProxyCount || !engine) return;
    // std::clamp would let a NaN through, so finiteness is tested first; infinities become 0 as
    // well, not 1.
    const double v = std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.0;
    const uint8_t byte = proxyByte(v);
    proxyValues[position].store(byte, std::memory_order_relaxed);
    const int32_t channel = position % 16;
    // The highest range is tested first: pitch bend positions also lie above
    // kChannelPressurePosition and would pass as pressure if the tests were swapped. The bend maps
    // 0..1 to -1..1, so 0.5 is the centre, 0.
    if (position >= kPitchBendPosition)
        engine->queueEvent(OXET_PitchBend, channel, time, 0.0f, static_cast<float>(v * 2.0 - 1.0));
    else if (position >= kChannelPressurePosition)
        engine->queueEvent(OXET_Pressure, channel, time, -1.0f, static_cast<float>(v));
    else {
        // The flag is up just for the span of processController, so code reached from that call
        // can tell it comes from a proxy.
        controllerDispatch = true;
        engine->processController(channel, position / 16, byte, time);
        controllerDispatch = false;
    }
}

// Returns true only when the program differs from the current one; a repeated value never reaches
// the engine.
bool OX_VST3_Processor::applyProgram(double value) {
    // Program p arrives as p / 127 and comes back as p: 10 / 127 * 127 + 0.5 floors to 10.
    const int32_t program = proxyByte(value);
    if (program == currentProgram.load(std::memory_order_relaxed)) return false;
    currentProgram.store(program, std::memory_order_relaxed);
    char name[kProgramNameBytes] = {};
    engine->setMidiProgram(program, name);
    return true;
}

tresult OX_VST3_Processor::getMidiControllerAssignment(int32, int16 channel, CtrlNumber controller, ParamID& id) {
    // Only channels and controllers that have a proxy: another pair would
    // name a proxy of a different controller.
    if (channel < 0 || channel > 15 || controller < 0 || controller >= kProxyCount / 16) return kResultFalse;
    // Inverse of the split in proxyParameterInfo: controller 7 on channel 7 (counted from 0) gives
    // 7 * 16 + 7 = 119. The bus index is ignored, so all event buses share one set of proxies.
    id = static_cast<ParamID>(kProxyIdBase + controller * 16 + channel);
    return kResultOk;
}

// --- units and program lists ----------------------------------------------------------------

int32 OX_VST3_Processor::getUnitCount() { return engine ? engine->getNumModules() + 1 : 1; }

tresult OX_VST3_Processor::getUnitInfo(int32 index, UnitInfo& info) {
    info = UnitInfo{};
    if (index == 0) {
        info.id = kRootUnitId;
        info.parentUnitId = kNoParentUnitId;
        copyToUtf16("Root", info.name, 128);
        info.programListId = 0;
        return kResultOk;
    }
    // Unit 0 is the root, so unit n stands for module table entry n - 1. Without an engine only
    // the root can be described, matching getUnitCount.
    const OX_ModuleTableEntry* module = engine && index > 0 ? engine->getModuleTableEntry(index - 1) : nullptr;
    if (!module) return kInvalidArgument;
    info.id = index;
    info.parentUnitId = kRootUnitId;
    char name[sizeof module->shortId + 1] = {};
    copyText(name, sizeof name, shortModuleNames ? module->shortId : module->longName);
    copyToUtf16(name, info.name, 128);
    info.programListId = kNoProgramListId;
    return kResultOk;
}

// Must agree with getProgramListInfo and getProgramName, which answer kNotImplemented under the
// same flag.
int32 OX_VST3_Processor::getProgramListCount() { return cubaseHost ? 0 : 1; }

tresult OX_VST3_Processor::getProgramListInfo(int32 index, ProgramListInfo& info) {
    if (cubaseHost) return kNotImplemented;
    if (index != 0) return kInvalidArgument;
    info = ProgramListInfo{};
    // The same id that the root unit gives as its programListId; the two have to change together.
    info.id = 0;
    copyToUtf16("program", info.name, 128);
    info.programCount = kProgramCount;
    return kResultOk;
}

// Names follow the engine's current bank, so one index can yield another name after a bank select.
tresult OX_VST3_Processor::getProgramName(ProgramListID, int32 programIndex, String128 name) {
    if (cubaseHost) return kNotImplemented;
    if (!name) return kInvalidArgument;
    char text[kProgramNameBytes + 1] = {};
    OX_InstanceRecord* record = engine ? engine->getInstanceRecord() : nullptr;
    if (record) {
        const int32_t bank = engine->getMidiBankSelect();
        // Held like a program change holds the list, so a rescan cannot free it meanwhile.
        record->programChangeCount.fetch_add(1, std::memory_order_seq_cst);
        // The pointer is loaded only after the count is raised; loaded earlier, it could name a
        // list already released. The first entry matching bank and program wins.
        if (const OX_MidiProgramList* list = record->midiPrograms.load(std::memory_order_seq_cst))
            for (const OX_MidiProgram& entry : list->programs)
                if (entry.bank == bank && entry.program == programIndex) {
                    copyText(text, sizeof text, entry.name);
                    break;
                }
        // No path returns between the increment and this decrement; an early return added there
        // would leave the list held for good.
        record->programChangeCount.fetch_sub(1, std::memory_order_seq_cst);
    }
    // Covers a missing engine, record, list or entry, and an entry whose name is empty. The number
    // is the index from 0.
    if (!text[0]) std::snprintf(text, sizeof text, "Program %d", programIndex);
    copyToUtf16(text, name, 128);
    return kResultOk;
}

tresult OX_VST3_Processor::getProgramInfo(ProgramListID, int32, CString, String128) { return kNotImplemented; }

tresult OX_VST3_Processor::hasProgramPitchNames(ProgramListID, int32) { return kNotImplemented; }

tresult OX_VST3_Processor::getProgramPitchName(ProgramListID, int32, int16, String128) { return kNotImplemented; }

UnitID OX_VST3_Processor::getSelectedUnit() { return kRootUnitId; }

// The selection is fixed: module units are listed but cannot be selected, so getSelectedUnit stays
// true.
tresult OX_VST3_Processor::selectUnit(UnitID id) { return id == kRootUnitId ? kResultOk : kInvalidArgument; }

tresult OX_VST3_Processor::getUnitByBus(MediaType, BusDirection, int32, int32, UnitID& unitId) {
    unitId = kRootUnitId;
    return kResultOk;
}

tresult OX_VST3_Processor::setUnitProgramData(int32, int32, IBStream*) { return kNotImplemented; }
