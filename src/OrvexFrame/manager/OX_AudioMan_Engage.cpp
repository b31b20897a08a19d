// Engagement: the parameter core, the messaging object and the product's
// modules, the state block with the render globals, the parameter table, the
// idle timer and the check of every object's parameter names.
#include <cstring>
#include <thread>

#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/engine/OX_InterComObject.h"
#include "OrvexFrame/engine/OX_MainLoopCircuit.h"
#include "OrvexFrame/engine/OX_ObjectRegion.h"
#include "OrvexFrame/engine/OX_StopWatch.h"
#include "OrvexFrame/params/OX_ParaMan.h"
#include "OrvexFrame/engine/OX_PatchEnvironment.h"
#include "OrvexFrame/params/OX_StandAloneParams.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/RunLoopTimer.h"

namespace {

// The engine services the patch reader calls: option lines of "default.vxp"
// become engine preference values, and foreign patches find their adapter.
class EnginePatchEnvironment : public OX_PatchEnvironment {
public:
    explicit EnginePatchEnvironment(OX_AudioMan* engine) : engine(engine) {}
    void debugCommand(int32_t code, int32_t value) override { engine->setPreferenceValue(code, value); }
    OX_PresetAdapter* findPresetAdapter(const char* productName) override {
        return engine->findPresetAdapter(productName);
    }

private:
    OX_AudioMan* engine;
};

}  // namespace

void OX_AudioMan::engage() {
    if (engageState != 0) {
        OX_STD::print("ERROR: OX_AudioMan::engage called on an engine in state %d", engageState);
        return;
    }
    engageState = 1;

    const OX_PluginDefinition* definition =
        customDefinition.plugInID != 0 && customDefinition.productName &&
                std::strcmp(customDefinition.productName, processDescription.productName) == 0
            ? &customDefinition
            : findPluginDefinitionByName(processDescription.productName);
    if (definition) {
        processDescription.isInstrument = definition->kind == 0 ? 1 : 0;
        if (definition->kind == 0) processDescription.hasModSources = 1;
    }

    // The modules in one region, in the order they are made: the parameter
    // core and the main circuit, whose heads every block reads, at its start;
    // the stopwatch, which a resting block also reads, made before it closes.
    if (!objectRegion) objectRegion = new OX_ObjectRegion();
    OX_ObjectRegion::Scope modulesInRegion(objectRegion);

    // The parameter core first: it is the main circuit's first module.
    if (!parameterCore) setParameterCore(new OX_ParaMan(this, coreLayoutA, coreLayoutB, numControlEntries));
    activeParameterCore = parameterCore;
    if (!patchEnvironment) patchEnvironment = new EnginePatchEnvironment(this);
    parameterCore->setPatchEnvironment(patchEnvironment);

    interCom = new OX_InterComObject(this, "iCom", OX_InterComObject::kDefaultSlotCount,
                                     OX_InterComObject::kDefaultSlotSize);
    parameterCore->add(interCom);

    if (standAloneData)
        if (OX_AudioObject* module = createStandAloneModule(standAloneData)) parameterCore->add(module);

    createModules();

    // Numbering, the state block, object ids, event chains, module table,
    // tempo and time signature.
    layoutObjectTree();
    if (!globals) {
        OX_STD::print("ERROR: OX_AudioMan::engage could not lay out the object tree");
        engageState = 0;
        return;
    }

    setUpSharedPreferences();

    parameterCore->buildParameterTable(globals);
    rootCircuit->prepareTree();
    rootCircuit->resetTree();

    loadPreferences();

    // Integer parameters whose values have names show those names, the
    // ones kept from the host too (the editor shows them all).
    const int32_t all = getNumParameters(false);
    for (int32_t i = 0; i < all; ++i) {
        ParamInfo* info = getParamInfo(i, false);
        if (!info) continue;
        const int32_t kind = info->baseKind();
        if (kind != ParamInfo::kInteger && kind != ParamInfo::kParamReference) continue;
        if (!getModuleObject(info->moduleId)) continue;
        const OX_String32* names = nullptr;
        if (parameterCore->getValueNames(info->ParamID, &names) > 0) info->unitKind = kConvCustom;
    }

    parameterCore->setInitPatch();

    for (int32_t c = 0; c < 16; ++c) {
        globals->outputs[c] = nullptr;
        globals->inputs[c] = nullptr;
        globals->sideChain[c] = nullptr;
    }

    if (!stopWatch) stopWatch = new OX_StopWatch(this, "watch: watch", OX_StopWatch::kStart, nullptr);

    // The idle tick runs on the run loop of the thread that engages.
    idleTimer = platform::runloop::RunLoopTimer::create(platform::runloop::absoluteTimeNow(), kIdleInterval,
                                         [this](platform::runloop::RunLoopTimer&) { processIdleTick(); });
    platform::runloop::RunLoop::current()->addTimer(idleTimer);
    idleTickThread.store(std::this_thread::get_id(), std::memory_order_relaxed);

    lastTickTime = OX_StopWatch::now();
    engageState = 2;
    serviceHostTasks();

    checkParameterNames();
}

void OX_AudioMan::disengage() {
    shuttingDown = 1;
    stopIdleTimer();
    setHostCallback(nullptr, nullptr);
}

void OX_AudioMan::stopIdleTimer() {
    if (!idleTimer) return;
    idleTimer->invalidate();  // also takes it out of its run loop
    idleTimer.reset();
}

void OX_AudioMan::loadDefaultPatch() {
    if (!activeParameterCore) return;
    int32_t length = 0;
    const char* state = getStateInfo(&length, 0, nullptr);
    if (!state || length <= 0) return;
    setStateInfo(state, length, 1);
}

void OX_AudioMan::createModules() { OX_STD::print("void OX_AudioMan::createModules()"); }

void OX_AudioMan::setCoreLayout(int32_t a, int32_t b) {
    if (engageState != 0) OX_STD::print("ERROR: OX_AudioMan::setCoreLayout after engage has no effect");
    coreLayoutA = a;
    coreLayoutB = b;
}

void OX_AudioMan::setStandAloneData(void* data) {
    if (engageState != 0) OX_STD::print("ERROR: OX_AudioMan::setStandAloneData after engage has no effect");
    standAloneData = data;
}

OX_AudioObject* OX_AudioMan::createStandAloneModule(void*) {
    return new OX_StandAloneParams(this, "StdAlne: StandAloneParams");
}

// --- the parameter-name check --------------------------------------------------------

namespace {

OX_AudioObject* nearestCircuit(OX_AudioObject* object) {
    for (OX_AudioObject* o = object->getParentObject(); o; o = o->getParentObject())
        if (o->isCircuit()) return o;
    return nullptr;
}

// The bytes of a circuit's instance state and of its children's, which
// follow it in the block.
int64_t instanceSpan(OX_AudioObject* circuit) {
    int64_t bytes = static_cast<int64_t>(circuit->getInstanceWords()) * 4;
    if (OX_AudioObject* child = circuit->getFirstChildObject()) bytes += OX_AudioObject::instanceTreeSize(child);
    return bytes;
}

void checkObject(OX_AudioObject* object) {
    const int32_t count = object->countParameters(false);
    for (int32_t i = 0; i < count; ++i) {
        const ParamInfo* a = object->getParameterInfo(i);
        if (!a) continue;
        for (int32_t j = 0; j < i; ++j) {
            const ParamInfo* b = object->getParameterInfo(j);
            if (!b) continue;
            if (std::strncmp(a->longName, b->longName, sizeof a->longName) == 0)
                OX_STD::print("ERROR! parameter name %s in module %s is not unique ", a->longName, object->getName());
            if (std::strncmp(a->shortName, b->shortName, sizeof a->shortName) == 0)
                OX_STD::print("ERROR! parameter short name %s in module %s is not unique", a->shortName,
                              object->getName());
        }
    }
    if (object->isCircuit()) return;

    if (!object->getParentObject()) {
        OX_STD::print("ALERT! Object %s is not a circuit and has no parent", object->getName());
        return;
    }
    OX_AudioObject* circuit = nearestCircuit(object);
    if (!circuit) return;
    if (circuit != object->getParentObject() && !object->hasFlag(OX_AudioObject::parametersInParent))
        OX_STD::print("ALERT! Object %s has parameter struct in %s but isn't a OX_TYPE_AudioProxy", object->getName(),
                      circuit->getName());

    const auto* start = static_cast<const uint8_t*>(circuit->getInstanceState());
    const int64_t span = instanceSpan(circuit);
    for (int32_t i = 0; i < count; ++i) {
        const ParamInfo* info = object->getParameterInfo(i);
        if (!info || info->baseKind() != ParamInfo::kContinuous || !(info->flags & ParamInfo::kFlagModTarget))
            continue;
        const auto* address = static_cast<const uint8_t*>(object->getParameterPointer(i));
        if (!address || !start) continue;
        if (address < start)
            OX_STD::print("ALERT! Parameter %s:%s points below Param Struct", object->getShortId(), info->shortName);
        else if (address - start > span - 4)
            OX_STD::print("ALERT! Parameter %s:%s points beyond Param Struct", object->getShortId(), info->shortName);
    }
}

void checkTree(OX_AudioObject* object) {
    for (OX_AudioObject* o = object; o; o = o->getNextObject()) {
        checkObject(o);
        if (OX_AudioObject* child = o->getFirstChildObject()) checkTree(child);
    }
}

}  // namespace

void OX_AudioMan::checkParameterNames() {
    if (rootCircuit) checkTree(rootCircuit);
}
