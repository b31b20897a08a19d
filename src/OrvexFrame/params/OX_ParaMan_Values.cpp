// The parameter core's values: setting one (clamped, rounded, ramped or
// immediate, written through to live storage and the owner's hook), reading
// them, complex data, and the per-chunk work of the ramps, the XY offsets
// and the meta parameters.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/engine/OX_MainLoopCircuit.h"
#include "OrvexFrame/engine/OX_ThreadCheck.h"
#include "OrvexFrame/params/OX_ParaMan.h"
#include "OrvexFrame/params/OX_ParaManCommon.h"
#include "OrvexFrame/std/OX_Memory.h"
#include "OrvexFrame/std/OX_STD.h"

using namespace OX_ParaManCommon;

// --- values ---------------------------------------------------------------------

int32_t OX_ParaMan::roundToInt(float value) {
    // Halves go upward: 2.5 gives 3 and -2.5 gives -2. The negated test below also catches NaN,
    // which fails every comparison and comes out as 0, while anything at or below -2147483648
    // comes out as INT32_MIN. Both limits are handled before the cast because converting an
    // out-of-range float to an integer is undefined.
    const float rounded = std::floor(value + 0.5f);
    if (!(rounded > -2147483648.0f)) return rounded < 0.0f ? INT32_MIN : 0;
    if (rounded >= 2147483647.0f) return INT32_MAX;
    return static_cast<int32_t>(rounded);
}

// Writes a value through to the parameter's live storage by its kind.
void OX_ParaMan::writeStorage(int32_t index, float value) {
    // A parameter may have no live storage; its value then stays in the table alone, and setParam
    // tells the owner through its hook instead.
    void* pointer = table->valuePointers[index];
    if (!pointer) return;
    const int32_t kind = baseKind(table->infos[index]);
    // The storage type follows the kind: integer kinds hold an int32_t, continuous values and XY
    // axes a float. For other kinds nothing is written, so a wrong kind can't put float bits where
    // the module reads an integer.
    if (table->infos[index].storesInteger())
        storeRelaxed(*static_cast<int32_t*>(pointer), roundToInt(value));
    else if (kind == ParamInfo::kContinuous || kind == ParamInfo::kXYAxis)
        storeRelaxed(*static_cast<float*>(pointer), value);
}

void OX_ParaMan::setParameterValue(int32_t index, bool immediate, float value, float sampleRate) {
    setParam(index, immediate, value, sampleRate);
}

// Takes a new value through four stages: checks, the table or ramp update, the write to live
// storage, and the owner's notification. For a smoothed parameter that may glide, only the ramp
// record changes here and advanceRamps moves the value later. Otherwise the value reaches the
// table and storage before this returns.
void OX_ParaMan::setParam(int32_t index, bool immediateRequest, float value, float sampleRate) {
    OX_ParameterTable* t = table;
    if (!t || index < 0 || index >= t->count) {
        OX_STD::print("Can't set Parmeter with ID %d\n", index);
        return;
    }
    // An active count of -1 means advanceRamps has not run since the list was reset, so values set
    // until then are stored at once instead of gliding.
    bool now = immediate || stateInfoLevel > 0 || loadRelaxed(t->activeRampCount) == -1 || immediateRequest;
    ParamInfo& info = t->infos[index];
    const int32_t kind = baseKind(info);
    // Complex data doesn't fit in a float and goes through setParameterValueComplex.
    if (kind == ParamInfo::kComplex) return;
    if (kind == ParamInfo::kMeter) {
        OX_STD::print("OX_ParaMan::setParam k_meter %d %s\n", index, info.longName);
        return;
    }
    // A NaN would pass both range tests and be stored.
    if (isNaN(value)) {
        OX_STD::print("ALERT! OX_ParaMan::setParam NaN refused for %d %s", index, info.longName);
        return;
    }

    // Used only to detect and log a value below the minimum; the value that is stored comes from
    // limitedToRange.
    const float capped = value > info.maxValue ? info.maxValue : value;
    if (capped < info.minValue) {
        if (std::strcmp(info.longName, "Revision") == 0)
            OX_STD::print("Preset for rev %d loaded into rev %d, %s", roundToInt(capped), roundToInt(info.minValue),
                          info.longName);
        else
            OX_STD::print("value < pinfo.minValue %s %f < %f", info.longName, static_cast<double>(capped),
                          static_cast<double>(info.minValue));
    }
    value = info.limitedToRange(value);

    // From here r is the index of the parameter's smoothing record, and a negative r means it is
    // set without a ramp.
    const int32_t r = (info.flags & ParamInfo::kFlagSmoothed) ? t->rampIndex[index] : -1;
    bool store = true;
    if (r < 0) {
        storeRelaxed(t->values[index], value);
    } else {
        OX_SmoothingRecord& ramp = t->smoothing[r];
        const int32_t activeCount = loadRelaxed(t->activeRampCount);
        bool active = false;
        for (int32_t a = 0; a < activeCount && !active; ++a) active = loadRelaxed(t->activeRamps[a]) == r;
        // Steps remain but the ramp is not on the active list, so nothing would ever advance it.
        // The record is settled on the new value; the difference below is then 0, which turns this
        // call into an immediate set.
        if (!active && loadRelaxed(ramp.stepsLeft) > 0) {
            storeRelaxed(ramp.stepsLeft, 0);
            storeRelaxed(ramp.step, 0.0f);
            storeRelaxed(ramp.target, value);
            storeRelaxed(t->values[index], value);
        }
        // Read before the step count is rewritten below, since the later branches depend on
        // whether a ramp was already running when the call came in.
        const bool hadSteps = loadRelaxed(ramp.stepsLeft) > 0;

        // The step is the distance divided by the number of chunks, so every ramp takes the same
        // time however far it has to go.
        float factor = 1.0f / kRampChunks;
        int32_t steps = kRampChunks;
        if (now) {
            storeRelaxed(t->values[index], value);
            factor = 1.0f;
            steps = 1;
        }
        const float previousTarget = loadRelaxed(ramp.target);
        storeRelaxed(ramp.target, value);
        float difference = value - loadRelaxed(t->values[index]);
        // The value is already there and no ramp is moving it, so the call is finished as an
        // immediate set and no ramp is listed.
        if (difference == 0.0f && !active) {
            storeRelaxed(t->xyChanged, 1);
            now = true;
        }
        // A cyclic value takes the shorter way round its range.
        if (info.flags & ParamInfo::kFlagWrapsAround) {
            // With a range of 0 to 360, going from 350 to 10 gives a difference of -340; the other
            // way is -340 + 360 = 20, which is shorter and wins. advanceRamps folds the value back
            // when it passes the end of the range.
            const float range = info.maxValue - info.minValue;
            const float other = difference >= 0.0f ? difference - range : difference + range;
            if (std::fabs(other) < std::fabs(difference)) difference = other;
        }
        // Sending the same target again during a glide leaves step and count alone. Restarting
        // them each time would stretch the ramp for as long as a host repeats the value.
        if (previousTarget != value || isNaN(previousTarget)) {
            storeRelaxed(ramp.step, factor * difference);
            storeRelaxed(ramp.stepsLeft, steps);
        }

        if (!hadSteps) {
            if (now) {
                storeRelaxed(ramp.stepsLeft, 0);
                storeRelaxed(ramp.step, 0.0f);
                storeRelaxed(t->values[index], value);
            } else {
                // The process function writes live storage as the ramp moves.
                if (!active) {
                    int32_t count = loadRelaxed(t->activeRampCount);
                    if (count < 0) count = 0;
                    // The list has room for one entry per smoothed parameter, and the search above
                    // has ruled out a second entry for this ramp.
                    if (count < countedSmoothed) {
                        storeRelaxed(t->activeRamps[count], r);
                        storeRelaxed(t->activeRampCount, count + 1);
                    }
                }
                store = false;
            }
        } else if (now) {
            storeRelaxed(t->values[index], value);  // the ramp ends at the target next chunk
        } else {
            // A ramp already on the list has just been given its new target and step, and it goes
            // on from its present position without a jump.
            store = false;
        }
    }

    void* pointer = t->valuePointers[index];
    OX_AudioObject* owner = nullptr;
    if (store) {
        if (info.storesInteger()) {
            // The rounded value goes back into the table too, so the table and the integer in live
            // storage agree.
            value = ParamInfo::roundedToInteger(value);
            storeRelaxed(t->values[index], value);
        }
        if (pointer) {
            writeStorage(index, value);
            // An integer parameter flagged as a modulation source selects which source is used, so
            // a change can alter which sources are needed. The usage is worked out again only if
            // the owner is active or serves as a modulation source only.
            if (info.storesInteger() && (info.flags & ParamInfo::kFlagModSource)) {
                owner = findModule(info.moduleId);
                if (owner && (owner->isActive() || owner->hasFlag(modulationSourceOnly))) updateModSourceUsage(false);
            }
        }
    }

    // The owner hears the final target once, even when a ramp has just begun; the ramp's
    // intermediate values reach it only through live storage. A parameter without storage always
    // takes this way, as the hook is its only route to the module.
    if ((info.flags & ParamInfo::kFlagReportsChange) || !pointer) {
        if (!owner) owner = findModule(info.moduleId);
        if (owner) {
            int32_t local = info.localIndex;
            // The hook gets pointers to copies, so it can change them without disturbing the value
            // here. For a kParamReference parameter alone, a changed value is taken back into the
            // table, unless it is NaN.
            float hooked = value;
            float hookRate = sampleRate;
            owner->parameterChanged(&local, &hooked, &hookRate);
            if (kind == ParamInfo::kParamReference && hooked != value && !isNaN(hooked))
                storeRelaxed(t->values[index], hooked);
        }
    }

    if (info.flags & ParamInfo::kFlagRefreshesProcess) {
        if (!owner) owner = findModule(info.moduleId);
        if (owner) owner->send(0, kMsgRefreshProcess, info.moduleId, owner->getInstanceState());
    }
    // Whatever the value reached (storage, a ramp, a module's hook), a
    // resting engine asks its modules again.
    if (engine) engine->noteRestChange();
}

// A published index counts only the parameters shown to the host and is translated to a table
// index first. The result is then checked against the table size like a direct index. An index out
// of range reads as 0.
float OX_ParaMan::getParameterValue(int32_t index, bool published) {
    const OX_ParameterTable* t = table;
    if (!t) return 0.0f;
    if (published) {
        if (index < 0 || index >= publicCount) return 0.0f;
        index = t->publicMap[index];
    }
    if (index < 0 || index >= t->count) return 0.0f;
    const ParamInfo& info = t->infos[index];
    const int32_t r = (info.flags & ParamInfo::kFlagSmoothed) ? t->rampIndex[index] : -1;
    // A smoothed parameter reports its target and not the moving value, so a host that reads back
    // during a glide sees what it has set.
    if (r >= 0) return loadRelaxed(t->smoothing[r].target);
    const void* pointer = t->valuePointers[index];
    // Integers and meters are read from live storage, which the module itself may have changed
    // since the last set. Without storage they fall back to the table.
    switch (baseKind(info)) {
        case ParamInfo::kInteger:
            if (pointer) return static_cast<float>(loadRelaxed(*static_cast<const int32_t*>(pointer)));
            break;
        case ParamInfo::kMeter:
            if (pointer) return loadRelaxed(*static_cast<const float*>(pointer));
            break;
        default:
            break;
    }
    return loadRelaxed(t->values[index]);
}

float* OX_ParaMan::getParameterValuePointer(int32_t index) {
    if (!table || index < 0 || index >= table->count) return nullptr;
    // The type is float for every kind, but integer parameters keep an int32_t there, so the
    // caller must check the kind before reading through the pointer.
    return static_cast<float*>(table->valuePointers[index]);
}

void OX_ParaMan::setParameterValuePointer(int32_t index, float* pointer) {
    if (!table || index < 0 || index >= table->count) return;
    // Only the address is kept, so the storage must stay valid as long as it is set here. Null
    // turns off direct writes, and setParam then reports each change to the owner's hook.
    table->valuePointers[index] = pointer;
}

int32_t OX_ParaMan::getParameterCount(bool published) {
    if (!table) return 0;
    return published ? publicCount : table->count;
}

// Copies a block of bytes or a text into the owner's storage, or hands it to the owner if there is
// none. A length of 0 or less means the full capacity, so the caller's block must then be that
// large, except that a text is read only up to its terminator.
void OX_ParaMan::setParameterValueComplex(int32_t index, const void* data, int32_t length) {
    OX_ASSERT_NOT_RENDER_THREAD(engine);
    if (!data) {
        OX_STD::print("OX_ParaMan::setParameterValueComplex with NULL data");
        return;
    }
    if (!table || index < 0 || index >= table->count) {
        OX_STD::print("WTF? OX_ParaMan::setParameterValueComplex Param %d is NULL", index);
        return;
    }
    const ParamInfo& info = table->infos[index];
    if (baseKind(info) != ParamInfo::kComplex) return;
    // For a complex parameter maxValue is the size of its data in bytes.
    const int32_t capacity = info.maxValue > 0.0f ? roundToInt(std::floor(info.maxValue)) : 0;
    OX_AudioObject* owner = findModule(info.moduleId);
    const bool text = info.kind == OX_ParaManCommon::kKindText;
    if (length < 0) length = 0;

    // Raw data that is too long is refused whole, since a cut block would be meaningless to its
    // reader. A text may come with a larger length, as only its terminator has to lie within the
    // capacity.
    if (!text && length > capacity) {
        OX_STD::print("ALERT! PARAMAN COMPLEX PARAM TOO BIG (%d - %d) - %s %s", length, capacity,
                      owner ? owner->getName() : "", info.longName);
        return;
    }
    const int32_t count = length == 0 ? capacity : std::min(length, capacity);

    // A text must end inside the bytes it may occupy: its length is looked
    // for no further than the count, and only the text and its terminator
    // are read from the caller.
    int32_t readBytes = count;
    if (text) {
        const int32_t textLength = static_cast<int32_t>(strnlen(static_cast<const char*>(data), static_cast<size_t>(count)));
        // No terminator was found within the count, so storing the text would leave it without an
        // end. A count of 0 is refused here as well.
        if (textLength >= count) {
            OX_STD::print("ALERT! OX_AudioMan::setParameterValueComplex text too long for %s (%d)", info.longName,
                          count);
            OX_STD::printBacktrace();
            return;
        }
        readBytes = textLength + 1;
    }

    int32_t local = info.localIndex;
    void* storage = owner ? owner->getParameterPointer(local) : nullptr;
    if (storage && count > 0) {
        std::memcpy(storage, data, static_cast<size_t>(readBytes));
        // The rest is cleared so that no tail of an older, longer text remains. With a count of 64
        // and the text "abc", 4 bytes are copied and 60 are set to zero.
        if (readBytes < count)
            std::memset(static_cast<uint8_t*>(storage) + readBytes, 0, static_cast<size_t>(count - readBytes));
    }
    if (owner && (!storage || (info.flags & ParamInfo::kFlagReportsChange))) {
        owner->setParameterComplex(&local, data, readBytes);
        // The change hook takes a float, which can't carry the data, so zeros are passed and only
        // the index has meaning.
        if (info.flags & ParamInfo::kFlagReportsChange) {
            float zero = 0.0f;
            float context = 0.0f;
            owner->parameterChanged(&local, &zero, &context);
        }
    }
    if (engine) engine->noteRestChange();
}

// --- per-chunk processing ----------------------------------------------------------

OX_ProcessFunction OX_ParaMan::getProcessFunction(OX_Globals*) { return &OX_ParaMan::processEntry; }

// A plain function pointer carries no object, so the module is taken from the entry and the call
// is passed on to its process method.
void OX_ParaMan::processEntry(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) {
    if (entry && entry->module) entry->module->process(firstChunk, chunkCount, entry, globals);
}

void OX_ParaMan::process(int32_t*, int32_t* chunkCount, OX_ModuleEntry*, OX_Globals*) {
    traceSection("in");
    if (table) {
        if (table->metaUpdateRequested) {
            // Cleared before the write, so a request made while the values are written stays for
            // the next call.
            table->metaUpdateRequested = 0;
            writeMetaParameters(false);  // no log line on the audio thread
        }
        // A ramp moves once per 16-sample chunk however many chunks a call
        // covers.
        const int32_t chunks = chunkCount && *chunkCount > 1 ? *chunkCount : 1;
        for (int32_t c = 0; c < chunks; ++c) advanceRamps();
        // Runs after all ramp steps, because it adds the offsets to the base values those steps
        // leave behind.
        applyXYOffsets();
    }
    traceSection("out");
}

OX_AudioObject::RestKind OX_ParaMan::restKind(OX_ModuleEntry*, OX_Globals*) {
    OX_ParameterTable* t = table;
    if (!t) return kStill;  // a call does nothing
    // Connected XY axes keep the core awake, as their offsets are applied anew on each call. An
    // active count of -1 also counts as awake, since only a call to advanceRamps turns it into 0.
    const bool still = !t->metaUpdateRequested && loadRelaxed(t->activeRampCount) == 0 &&
                       (numAxes == 0 || targetsPerAxis == 0 || axesInTable == 0);
    return still ? kStill : kAwake;
}

void OX_ParaMan::advanceRamps() {
    OX_ParameterTable* t = table;
    int32_t count = loadRelaxed(t->activeRampCount);
    // The first call after a reset only marks the list as empty and in use; from then on setParam
    // may start ramps.
    if (count == -1) {
        storeRelaxed(t->activeRampCount, 0);
        return;
    }
    if (count > countedSmoothed) count = countedSmoothed;
    int32_t updatedCount = 0;
    // The index advances only when an entry stays. Removal moves the last entry into the freed
    // place, and that one must still be handled in this same call.
    for (int32_t a = 0; a < count;) {
        const int32_t r = loadRelaxed(t->activeRamps[a]);
        if (r < 0 || r >= countedSmoothed) {
            t->activeRamps[a] = t->activeRamps[--count];
            continue;
        }
        OX_SmoothingRecord& ramp = t->smoothing[r];
        const int32_t j = ramp.parameter;
        const int32_t stepsBefore = loadRelaxed(ramp.stepsLeft);
        // A ramp of n steps adds its step n - 1 times, and the nth call copies the target. Ending
        // on the exact target keeps rounding errors of the additions out of the final value.
        if (stepsBefore > 1) {
            storeRelaxed(ramp.stepsLeft, stepsBefore - 1);
            float value = loadRelaxed(t->values[j]) + loadRelaxed(ramp.step);
            const ParamInfo& info = t->infos[j];
            // In a range of 0 to 360, a value of 355 with a step of 10 reaches 365 and becomes 5.
            if (info.flags & ParamInfo::kFlagWrapsAround) {
                const float range = info.maxValue - info.minValue;
                if (value < info.minValue) value += range;
                if (value > info.maxValue) value -= range;
            }
            storeRelaxed(t->values[j], value);
            ++a;
        } else {
            storeRelaxed(ramp.stepsLeft, -1);
            storeRelaxed(t->values[j], loadRelaxed(ramp.target));
            --count;
            storeRelaxed(t->activeRamps[a], loadRelaxed(t->activeRamps[count]));
        }
        if (updatedCount < t->count) {
            // Overwrites any mark left in xyTouched, so applyXYOffsets starts this target again
            // from its new base value.
            t->xyTouched[j] = updatedCount;
            t->updated[updatedCount++] = j;
        }
    }
    storeRelaxed(t->activeRampCount, count);
    for (int32_t u = 0; u < updatedCount; ++u) {
        const int32_t j = t->updated[u];
        writeStorage(j, loadRelaxed(t->values[j]));
    }
}

// Works in two passes: the first sums the offsets of all axes onto each target's base value in
// live storage, the second limits the sums to the parameter's range. Limiting after each axis
// instead would make the result depend on the order of the axes. The table values stay free of
// offsets.
void OX_ParaMan::applyXYOffsets() {
    OX_ParameterTable* t = table;
    if (numAxes == 0 || targetsPerAxis == 0) {
        t->xyChanged = 0;
        return;
    }
    int32_t touched = 0;
    for (int32_t k = 0; k < axesInTable; ++k) {
        const int32_t axis = t->xyAxisList[k];
        const float deflection = loadRelaxed(t->values[axis]);
        for (int32_t c = 0; c < targetsPerAxis; ++c) {
            OX_XYTargetCell& cell = t->xyCells[k * targetsPerAxis + c];
            const int32_t g = cell.target;
            if (g < 0 || g >= t->count) continue;
            if (touched < OX_ParameterTable::kMaxTouchedTargets) t->touchedTargets[touched++] = g;
            // Deflection is in percent, and each direction has its own amount. An upAmount of 20
            // at 50 gives 10; a downAmount of 20 at -50 also gives 10, because the negative factor
            // cancels the sign.
            const float offset = deflection > 0.0f ? cell.upAmount * deflection * 0.01f
                                                   : cell.downAmount * deflection * -0.01f;
            cell.offset = offset;
            float* storage = static_cast<float*>(t->valuePointers[g]);
            if (!storage) continue;
            // The mark -3 means an earlier cell has already written this target during this pass,
            // so the offset is added; the first cell starts from the table value instead.
            if (t->xyTouched[g] == -3) {
                *storage += offset;
            } else {
                *storage = loadRelaxed(t->values[g]) + offset;
                t->xyTouched[g] = -3;
            }
        }
    }
    t->xyChanged = 0;
    for (int32_t k = 0; k < touched; ++k) {
        const int32_t g = t->touchedTargets[k];
        // A target moved by several axes is listed several times; the mark -1 lets it be limited
        // once and readies it for the next call.
        if (t->xyTouched[g] == -1) continue;
        t->xyTouched[g] = -1;
        float* storage = static_cast<float*>(t->valuePointers[g]);
        if (!storage) continue;
        const ParamInfo& info = t->infos[g];
        // The expression below limits x without branches. For a range of 0 to 1, x = 1.4 gives
        // (1.4 + 1 - 0.4) / 2 = 1, and x = -0.2 gives (0.2 + 1 - 1.2) / 2 = 0.
        const float x = *storage;
        *storage = (std::fabs(x - info.minValue) + info.maxValue + info.minValue - std::fabs(x - info.maxValue)) * 0.5f;
    }
}

void OX_ParaMan::updateMetaParameters() {
    if (table) writeMetaParameters(true);
}

// Brings the live storage of the meta parameters in line with the table. Storage that already
// matches is left alone, so the log shows real changes only; logging is left to callers outside
// the audio thread.
void OX_ParaMan::writeMetaParameters(bool logChanges) {
    OX_ParameterTable* t = table;
    for (int32_t m = 0; m < t->numMeta; ++m) {
        const int32_t j = t->metaList[m];
        float* storage = static_cast<float*>(t->valuePointers[j]);
        if (!storage) {
            if (logChanges) OX_STD::print("ALERT! Metaparam has nullptr %d: %s", j, t->infos[j].longName);
            continue;
        }
        const float stored = *storage;
        const float value = loadRelaxed(t->values[j]);
        if (stored != value || isNaN(stored) || isNaN(value)) {
            if (logChanges)
                OX_STD::print("Updating %s %f -> %f", t->infos[j].longName, static_cast<double>(stored),
                              static_cast<double>(value));
            *storage = value;
        }
    }
}
