/*
 * Answers script requests about modules, parameters and modulation sources by forwarding them to
 * the parameter manager or to a module object. Module requests resolve the object through one
 * private lookup, which asks the manager for its engine on each call, so nothing here caches an
 * engine or module pointer. Parameter requests are range-checked here where the info table is
 * touched directly, and otherwise passed on as they come. The manager pointer is used without a
 * null test, so it must be valid for as long as the binding is in use.
 */
#include "OrvexFrame/params/OX_ParaManBinding.h"

#include <cstring>

#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/params/OX_ParaMan.h"
#include "OrvexFrame/script/OXM_ObjectAccessor.h"

// Null covers both a manager without an engine and an index that getModuleObject answers with
// null. Callers must test the result before using it.
OX_AudioObject* OX_ParaManBinding::module(int index) {
    OX_EngineServices* engine = manager->getEngine();
    return engine ? engine->getModuleObject(index) : nullptr;
}

int OX_ParaManBinding::getNumModules() {
    OX_EngineServices* engine = manager->getEngine();
    return engine ? engine->getNumModules() : 0;
}

int OX_ParaManBinding::findModuleIndex(const char* name) { return manager->findModuleIndex(name); }

const char* OX_ParaManBinding::getModuleName(int index) {
    OX_AudioObject* m = module(index);
    return m ? m->getName() : "";
}

bool OX_ParaManBinding::isModuleEnabled(int index) {
    OX_AudioObject* m = module(index);
    return m && m->isEnabled(-1);
}

// -1 stands for a missing module, whereas the offset and the parameter count below answer 0.
int OX_ParaManBinding::getModuleObjectId(int index) {
    OX_AudioObject* m = module(index);
    return m ? m->getObjectId() : -1;
}

int OX_ParaManBinding::getModuleParameterOffset(int index) {
    OX_AudioObject* m = module(index);
    return m ? m->getParameterOffset() : 0;
}

int OX_ParaManBinding::countModuleParameters(int index) {
    OX_AudioObject* m = module(index);
    return m ? m->countParameters(false) : 0;
}

int OX_ParaManBinding::getNumParameters() { return manager->getParameterCount(false); }

int OX_ParaManBinding::findParameterIndex(int index, const char* name) {
    return manager->findParameterIndex(index, name);
}

// On false, out is left untouched, so a caller must not read it. The table is indexed directly,
// which is why both ends of the range are tested first.
bool OX_ParaManBinding::getParamDesc(int param, OX_ScriptParamDesc& out) {
    const ParamInfo* table = manager->getParamInfoTable();
    if (!table || param < 0 || param >= manager->getParameterCount(false)) return false;
    const ParamInfo& info = table[param];
    out.paramID = info.ParamID;
    out.kind = info.baseKind();
    out.flags = info.flags;
    out.flags2 = info.flags2;
    out.minValue = info.minValue;
    out.maxValue = info.maxValue;
    out.moduleId = info.moduleId;
    out.localIndex = info.localIndex;
    static_assert(sizeof out.longName == sizeof info.longName, "long names have one size");
    std::memcpy(out.longName, info.longName, sizeof out.longName);
    // The copy takes the whole array whatever it holds, so the last byte is forced to zero. A name
    // that fills the array loses its final character.
    out.longName[sizeof out.longName - 1] = 0;
    return true;
}

float OX_ParaManBinding::getParameterValue(int param) { return manager->getParameterValue(param, false); }

void OX_ParaManBinding::setParameterValue(int param, float value) {
    // A value a script sets is part of the patch: a complete load does not
    // reset it to its default at the end.
    clearParameterFlags(param, 0x04000000u);
    manager->setParameterValue(param, true, value, OX_ParameterInterface::kFallbackSampleRate);
}

// Clears just the bits given and keeps the rest: flags 0x5 with bits 0x4 leave 0x1. An index
// outside the table is ignored.
void OX_ParaManBinding::clearParameterFlags(int param, uint32_t bits) {
    ParamInfo* table = manager->getParamInfoTable();
    if (table && param >= 0 && param < manager->getParameterCount(false)) table[param].flags &= ~bits;
}

int OX_ParaManBinding::getNumModSources() { return manager->getNumModSources(); }

const char* OX_ParaManBinding::getModSourceName(int index) {
    const OX_ModSourceName* names = manager->getModSourceNames();
    if (!names || index < 0 || index >= manager->getNumModSources()) return "";
    return names[index].name;
}

int OX_ParaManBinding::getParsePosition() { return manager->getParsePosition(); }

void OX_ParaManBinding::setParsePosition(int position) { manager->setParsePosition(position); }

// A non-null result is handed to the caller, and null means no module, no name or no usable
// method.
OX_AudioObjectMethod* OX_ParaManBinding::createObjectMethod(int index, const char* name, int dots) {
    OX_AudioObject* m = module(index);
    if (!m || !name) return nullptr;
    OX_String32 part;
    OX_STD::Strcpy32(part, name);
    OXM_ObjectAccessor* accessor = m->getScriptMethod(&part, dots, index);
    if (!accessor) return nullptr;
    auto* method = dynamic_cast<OX_AudioObjectMethod*>(accessor);
    if (!method) {
        OX_STD::print("ERROR: module %s answered the method %s with no method accessor", m->getName(), name);
        // The accessor has the wrong type and is not returned, so it has to be deleted here or it
        // would leak.
        delete accessor;
    }
    return method;
}

bool OX_ParaManBinding::getComplexValue(int index, int localIndex, const char* const* components, int count,
                                        float* result) {
    OX_AudioObject* m = module(index);
    return m && m->getComplexValue(localIndex, components, count, result);
}

bool OX_ParaManBinding::setComplexValue(int index, int localIndex, const char* const* components, int count,
                                        float value) {
    OX_AudioObject* m = module(index);
    return m && m->setComplexValue(localIndex, components, count, value);
}

bool OX_ParaManBinding::callComplexMethod(int index, int localIndex, const char* const* components, int count,
                                          const float* args, int argCount) {
    OX_AudioObject* m = module(index);
    return m && m->callComplexMethod(localIndex, components, count, args, argCount);
}
