// How a product engine shapes the parameters its modules declared before the
// host sees them: publishing, hiding, ranges, defaults, order, host
// modulation, and modulation sources found by name.
#include <cstring>

#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/engine/OX_ParameterInterface.h"

namespace {


// Names old patches use for modulation sources, each pair in both directions.
constexpr const char* kSourceAliases[][2] = {
    {"ArpModulator", "ArpMod"}, {"Pressure", "ATouch"}, {"KeyFollow", "KeyFol"}, {"Voice", "StackVoice"},
    {"ADSR1", "Env1"},          {"ADSR2", "Env2"},      {"ADSR3", "Env3"},       {"ADSR4", "Env4"},
};

// Turns a null name into an empty string, so the alert lines can pass it to %s; a null pointer
// there would be undefined in printf-style formatting.
const char* text(const char* s) { return s ? s : ""; }

}  // namespace

// Takes the parameter away from automation, modulation and MIDI learn, but leaves kFlagHidden as
// it was. Use hideParameter when that bit must be set too.
void OX_AudioMan::makeParameterPresetOnly(const char* module, const char* parameter) {
    ParamInfo* info = findParameter(module, parameter);
    if (!info) {
        OX_STD::print("ALERT! OX_AudioMan::makeParameterPresetOnly couldn't find %s %s", text(module), text(parameter));
        return;
    }
    info->flags = (info->flags & ~(ParamInfo::kFlagAutomatable | ParamInfo::kFlagModTarget)) |
                  ParamInfo::kFlagHiddenFromMidiLearn | ParamInfo::kFlagPresetOnly;
}

// Differs from makeParameterPresetOnly in one bit: it sets kFlagHidden and leaves kFlagPresetOnly
// untouched. The clearing and setting happen in one assignment, so unrelated flags survive.
void OX_AudioMan::hideParameter(const char* module, const char* parameter) {
    ParamInfo* info = findParameter(module, parameter);
    if (!info) {
        OX_STD::print("ALERT! OX_AudioMan::hideParameter couldn't hide %s %s", text(module), text(parameter));
        return;
    }
    info->flags = (info->flags & ~(ParamInfo::kFlagAutomatable | ParamInfo::kFlagModTarget)) | ParamInfo::kFlagHidden |
                  ParamInfo::kFlagHiddenFromMidiLearn;
}

void OX_AudioMan::hideParameterFromHostModulation(const char* module, const char* parameter) {
    ParamInfo* info = findParameter(module, parameter);
    if (!info) {
        OX_STD::print("ALERT! OX_AudioMan::hideParameterFromHostModulation couldn't hide %s %s", text(module),
                      text(parameter));
        return;
    }
    // Only a notice: the bit is cleared either way. markHostModulatable sets this bit for every
    // parameter that qualifies, so this call has to come after it; made earlier, it prints the
    // notice and its effect is later overwritten.
    if (!(info->flags2 & ParamInfo::kFlag2HostModulatable))
        OX_STD::print("Trying to make %s:%s not host modulatable, but it wasn't anyway", text(module), text(parameter));
    info->flags2 &= ~ParamInfo::kFlag2HostModulatable;
}

void OX_AudioMan::hideParameterFromMIDILearn(const char* module, const char* parameter) {
    ParamInfo* info = findParameter(module, parameter);
    if (!info) {
        OX_STD::print("ALERT! OX_AudioMan::hideParameterFromMIDILearn couldn't hide %s %s", text(module),
                      text(parameter));
        return;
    }
    // The mod target bit goes along with MIDI learn, while automation and visibility stay as
    // declared.
    info->flags = (info->flags & ~ParamInfo::kFlagModTarget) | ParamInfo::kFlagHiddenFromMidiLearn;
}

// The parameter becomes hidden and preset-only and loses automation. Passing true for
// keepLearnable only spares an existing mod target bit; it does not add one to a parameter that
// lacked it.
void OX_AudioMan::makeParameterInternal(const char* module, const char* parameter, bool keepLearnable) {
    ParamInfo* info = findParameter(module, parameter);
    if (!info) {
        OX_STD::print("ALERT! OX_AudioMan::makeParameterInternal couldn't find %s %s", text(module), text(parameter));
        return;
    }
    info->flags = (info->flags | ParamInfo::kFlagHidden | ParamInfo::kFlagPresetOnly) & ~ParamInfo::kFlagAutomatable;
    if (!keepLearnable) info->flags &= ~ParamInfo::kFlagModTarget;
}

// Sets the hidden bit and nothing else, so it equals neither setting of keepLearnable in the
// longer overload: automation, mod target and preset-only bits stay as they were.
void OX_AudioMan::makeParameterInternal(const char* module, const char* parameter) {
    ParamInfo* info = findParameter(module, parameter);
    if (!info) {
        OX_STD::print("ALERT! OX_AudioMan::makeParameterInternal couldn't find %s %s", text(module), text(parameter));
        return;
    }
    info->flags |= ParamInfo::kFlagHidden;
}

// Applies to the parameters the module has in the table at the time of the call. An unknown module
// is skipped without a message, and kFlagHiddenFromMidiLearn is not set here, unlike in
// hideParameter.
void OX_AudioMan::hideModuleParameters(const char* module) {
    const int32_t moduleIndex = findModuleIndex(module);
    if (moduleIndex < 0) return;
    const int32_t count = getNumParameters(false);
    ParamInfo* table = count > 0 ? parameterCore->getParamInfoTable() : nullptr;
    // The table is flat across modules, so the whole of it is scanned and matched by moduleId. It
    // is fetched only when the count is positive, and a null table ends the loop at once.
    for (int32_t i = 0; table && i < count; ++i)
        if (table[i].moduleId == moduleIndex)
            table[i].flags =
                (table[i].flags & ~(ParamInfo::kFlagAutomatable | ParamInfo::kFlagModTarget)) | ParamInfo::kFlagHidden;
}

void OX_AudioMan::setParameterSlot(const char* module, const char* parameter, int32_t key) {
    ParamInfo* info = findParameter(module, parameter);
    if (!info) {
        OX_STD::print("Couldn't find parameter %s on module %s.", text(parameter), text(module));
        return;
    }
    // A negative key is not filtered: -1 is stored as 4294967295, the largest order value.
    // makeAutomatable, by contrast, treats a negative key as "keep the current order".
    info->automationOrder = static_cast<uint32_t>(key);
}

// Stores the three values as given, without ordering or clamping them, so the caller must keep the
// default between minimum and maximum.
void OX_AudioMan::setParameterRange(const char* module, const char* parameter, float minimum, float maximum,
                                    float defaultValue) {
    ParamInfo* info = findParameter(module, parameter);
    if (!info) {
        OX_STD::print("OX_AudioMan::setParameterRange couldn't find %s %s", text(module), text(parameter));
        return;
    }
    info->minValue = minimum;
    info->maxValue = maximum;
    info->defaultValue = defaultValue;
}

// The declared default stays, so the new range has to contain it; otherwise use the overload that
// also takes a default.
void OX_AudioMan::setParameterRange(const char* module, const char* parameter, float minimum, float maximum) {
    ParamInfo* info = findParameter(module, parameter);
    if (!info) {
        OX_STD::print("OX_AudioMan::setParameterRange couldn't find %s %s", text(module), text(parameter));
        return;
    }
    info->minValue = minimum;
    info->maxValue = maximum;
}

// Only adds the automatable bit. Hidden or preset-only bits set by an earlier call remain, and a
// negative key leaves the automation order alone.
void OX_AudioMan::makeAutomatable(const char* module, const char* parameter, int32_t key) {
    ParamInfo* info = findParameter(module, parameter);
    if (!info) {
        OX_STD::print("OX_AudioMan::makeAutomatable Couldn't find param object %s %s", text(module), text(parameter));
        return;
    }
    info->flags |= ParamInfo::kFlagAutomatable;
    if (key >= 0) info->automationOrder = static_cast<uint32_t>(key);
}

// A name that is not found is ignored without a message, so modules that lack the parameter can
// share the same call.
void OX_AudioMan::makeNotAutomatable(const char* module, const char* parameter) {
    if (ParamInfo* info = findParameter(module, parameter)) info->flags &= ~ParamInfo::kFlagAutomatable;
}

void OX_AudioMan::setDefaultModulation(const char* module, const char* parameter, const char* source) {
    ParamInfo* info = findParameter(module, parameter);
    if (!info) {
        OX_STD::print("OX_AudioMan::setDefaultModulation Couldn't find param object %s %s", text(module),
                      text(parameter));
        return;
    }
    // The default of a source-selecting parameter is the index of the source, so a source at index
    // 5 gives 5.0. The source list must already exist: findModSource returns 0 when it has no list
    // or no match, and that 0 becomes the default.
    info->defaultValue = static_cast<float>(findModSource(source));
}

void OX_AudioMan::increaseMaxValue(const char* module, const char* parameter, int32_t n) {
    ParamInfo* info = findParameter(module, parameter);
    if (!info) {
        OX_STD::print("OX_AudioMan::increaseMaxValue Couldn't find param object %s %s", text(module), text(parameter));
        return;
    }
    // Relative to the current maximum, so repeated calls add up: a maximum of 7 with n = 2 becomes
    // 9, then 11 on a second call.
    info->maxValue += static_cast<float>(n);
}

void OX_AudioMan::setParameterDefault(OX_AudioObject* module, const char* parameter, float value) {
    if (!module) return;
    // Looks the module up by its short id, so the change lands on whichever table entry
    // findParameter gives for that id, exactly as in the overload taking names.
    ParamInfo* info = findParameter(module->getShortId(), parameter);
    if (!info) {
        OX_STD::print("OX_AudioMan::setParameterDefault Couldn't find param object %s %s", module->getShortId(),
                      text(parameter));
        return;
    }
    info->defaultValue = value;
}

void OX_AudioMan::setParameterDefault(const char* module, const char* parameter, float value) {
    ParamInfo* info = findParameter(module, parameter);
    if (!info) {
        OX_STD::print("OX_AudioMan::setParameterDefault Couldn't find param object %s %s", text(module),
                      text(parameter));
        return;
    }
    info->defaultValue = value;
}

// Minimum and default are not adjusted to the new maximum, and an unknown name is ignored without
// a message.
void OX_AudioMan::setParameterMaximum(const char* module, const char* parameter, float value) {
    if (ParamInfo* info = findParameter(module, parameter)) info->maxValue = value;
}

// Marks the continuous and XY parameters the host may modulate, leaving out table entry 0. It only
// sets bits: calling it again with perVoice false does not remove per-key or per-channel marks
// from an earlier call.
void OX_AudioMan::markHostModulatable(bool perVoice) {
    const int32_t count = getNumParameters(false);
    if (count < 2) return;
    ParamInfo* table = parameterCore->getParamInfoTable();
    for (int32_t i = 1; table && i < count; ++i) {
        ParamInfo& info = table[i];
        const int32_t kind = info.baseKind();
        if (!info.hasFlag(ParamInfo::kFlagAutomatable | ParamInfo::kFlagModTarget)) continue;
        if (kind != ParamInfo::kContinuous && kind != ParamInfo::kXYAxis) continue;
        info.flags2 |= ParamInfo::kFlag2HostModulatable;
        if (!perVoice) continue;
        // Per-key and per-channel modulation needs separate voices to act on. A parameter of a
        // module with one voice stays host modulatable as a whole, while one with eight voices
        // gets both extra marks.
        const OX_AudioObject* module = getModuleObject(info.moduleId);
        if (module && module->getVoiceCount() >= 2)
            info.flags2 |= ParamInfo::kFlag2PerKey | ParamInfo::kFlag2PerChannel;
    }
}

// Returns the index of the named source, trying the name as given before its alias. Index 0 is
// also the answer for a missing list, a null name or an unknown source, so callers cannot tell
// those cases from a real match on the first entry.
int32_t OX_AudioMan::findModSource(const char* name) {
    const OX_ModSourceName* names = nullptr;
    int32_t count = 0;
    if (parameterCore && parameterCore->getModSourceList(&names, &count)) {
        // The core's own list.
    } else if (globals) {
        names = globals->modSourceNames;
        count = globals->numModSources;
    }
    if (!names) {
        OX_STD::print("can't not find modSource %s yet", text(name));
        return 0;
    }
    if (!name) return 0;
    // The comparison is bounded by the size of the name field, so an entry that fills its field
    // without a terminator is not read past its end.
    const auto find = [&](const char* wanted) {
        for (int32_t i = 0; i < count; ++i)
            if (std::strncmp(names[i].name, wanted, sizeof names[i].name) == 0) return i;
        return -1;
    };
    int32_t found = find(name);
    if (found >= 0) return found;

    // Reached only when the exact name failed, so a source that really bears the old spelling wins
    // over its alias. For example, "ADSR2" becomes "Env2", and "Env2" becomes "ADSR2". No name
    // occurs in two pairs, so going on through the loop cannot translate the result a second time.
    const char* translated = name;
    for (const auto& pair : kSourceAliases) {
        if (std::strcmp(translated, pair[0]) == 0)
            translated = pair[1];
        else if (std::strcmp(translated, pair[1]) == 0)
            translated = pair[0];
    }
    found = find(translated);
    return found >= 0 ? found : 0;
}
