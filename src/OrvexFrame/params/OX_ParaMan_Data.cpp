// Compact state of the parameter core besides the patch text: parameter
// packets, complex-data chunks, meter polling, the data parameters "Levels"
// and "updCplx", and the XY target and matrix slot reactions.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/params/OX_ChunkCodec.h"
#include "OrvexFrame/params/OX_ParaMan.h"
#include "OrvexFrame/params/OX_ParameterChangeListener.h"
#include "OrvexFrame/engine/OX_PatchEnvironment.h"
#include "OrvexFrame/params/OX_PatchTextCommon.h"
#include "OrvexFrame/std/OX_HotPath.h"
#include "OrvexFrame/std/OX_STD.h"

using namespace OX_PatchText;

namespace {

// A record index of 0xFFFF marks the patch version instead of a parameter.
constexpr uint16_t kVersionRecord = 0xFFFF;
// Indexes from here up are not parameters, so 0xFFF0 is the highest parameter index a packet can
// carry.
constexpr uint16_t kFirstReserved = 0xFFF1;
// The length field of a record has 16 bits, which sets this limit.
constexpr int32_t kMaxPacketPayload = 0xFFFF;
constexpr uint32_t kPacketSkip = ParamInfo::kFlagsNeverSaved | ParamInfo::kFlagExcluded;
constexpr float kXYContext = 44.1f;

// Writes the low byte first, so 0x1234 is stored as 0x34, 0x12. get16 reads the same order, and
// the two must stay a pair.
void put16(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

uint32_t get16(const uint8_t* at) { return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8; }

// Adds 3 and clears the two low bits: 5 becomes 8, and 8 stays 8. Writer and reader both step by
// this, so records start on multiples of four.
int32_t roundUp4(int32_t n) { return (n + 3) & ~3; }

// A level as a 4-bit meter value: 0 no data, 1 silence, 2..15 up to full.
uint8_t levelNibble(float level) {
    // The second test catches NaN, which compares false with everything and would otherwise reach
    // the integer cast.
    if (level < 0.0f || level != level) return 0;
    if (level < 0.001f) return 1;
    if (level > 1.0f) level = 1.0f;
    // Scales to 0..13 and shifts past the two special codes: 0.5 gives 6 + 2 = 8, and 1.0 gives
    // 15.
    return static_cast<uint8_t>(static_cast<int32_t>(level * 13.0f) + 2);
}

}  // namespace

// --- parameter packets ------------------------------------------------------------

const uint8_t* OX_ParaMan::writeParameterPacket(int32_t* size) {
    // Cleared first, so a failed reservation reports an empty packet along with the null result.
    // The packet lives in the shared state buffer, so it holds only until that buffer is next
    // written or reserved.
    if (size) *size = 0;
    OX_ParameterTable* t = table;
    // Room for every record, so a packet is never cut short by a buffer that
    // an earlier, smaller state left.
    int64_t needed = 32;
    for (int32_t g = 0; t && g < t->count; ++g) {
        const ParamInfo& info = t->infos[g];
        // A plain record takes 8 bytes: length, index and a 4-byte value. A complex block of 10
        // bytes takes 4 + 12 = 16. Blocks above the payload limit are capped here because the loop
        // below leaves them out, and parameters that are skipped later are still counted, so this
        // is an upper bound.
        needed += info.baseKind() == ParamInfo::kComplex ? 4 + roundUp4(std::min(complexCapacity(info), kMaxPacketPayload)) : 8;
    }
    if (!reserveStateBuffer(needed)) return nullptr;
    uint8_t* out = reinterpret_cast<uint8_t*>(stateBuffer);
    const int64_t capacity = stateCapacity;
    int64_t room = capacity - 8;
    int64_t pos = 0;
    OX_Globals* globals = engine ? engine->getGlobals() : nullptr;
    if (room >= 5) {
        const int32_t version = globals ? globals->productVersion : patchVersion;
        // The version goes first, so the reader sets it before any value that follows. Without
        // globals the manager's own patch version is used.
        put16(out, 4);
        put16(out + 2, kVersionRecord);
        std::memcpy(out + 4, &version, 4);
        pos = 8;
        put16(out + pos, 0);
        room = capacity - 16;
    }

    int32_t module = -1;
    bool enabled = true;
    for (int32_t g = 0; t && g < t->count; ++g) {
        const ParamInfo& info = t->infos[g];
        const int32_t kind = info.baseKind();
        if (kind == ParamInfo::kMeter || (info.flags & kPacketSkip)) continue;
        // The enabled state is asked for only when the module changes from one parameter to the
        // next, not for each parameter.
        if (info.moduleId != module) {
            module = info.moduleId;
            if (OX_AudioObject* object = findModule(module)) enabled = object->isEnabled(-1);
        }
        if (!enabled) continue;
        // A larger index would collide with the reserved and version records. Indexes only grow
        // from here, so the loop can end.
        if (g >= kFirstReserved) {
            OX_STD::print("ALERT! parameter %d cannot be stored in a packet", g);
            break;
        }
        switch (kind) {
            case ParamInfo::kInteger:
            case ParamInfo::kContinuous:
            case ParamInfo::kXYAxis:
            case ParamInfo::kParamReference: {
                if (room < 5) continue;
                // Integers are taken straight from the value table, the other kinds through
                // getParameterValue. All of them travel as a 4-byte float.
                const float value = kind == ParamInfo::kInteger ? t->values[g] : getParameterValue(g, false);
                put16(out + pos, 4);
                put16(out + pos + 2, static_cast<uint32_t>(g));
                std::memcpy(out + pos + 4, &value, 4);
                pos += 8;
                room -= 8;
                // A zero length ends the packet. It is written after each record and overwritten
                // by the next one, so the packet is terminated wherever the loop stops.
                put16(out + pos, 0);
                break;
            }
            case ParamInfo::kComplex: {
                const int32_t cap = complexCapacity(info);
                if (cap > kMaxPacketPayload) {
                    OX_STD::print("ALERT! %s holds %d bytes, more than a packet record can carry", info.longName, cap);
                    continue;
                }
                if (cap <= 0 || room <= cap) continue;
                const void* data = engine ? engine->getParameterValueComplex(g) : nullptr;
                if (!data) continue;
                // The length field holds the unpadded size. The reader does the rounding itself to
                // find the next record.
                put16(out + pos, static_cast<uint32_t>(cap));
                put16(out + pos + 2, static_cast<uint32_t>(g));
                std::memcpy(out + pos + 4, data, static_cast<size_t>(cap));
                const int32_t padded = roundUp4(cap);
                // The padding is zeroed so that bytes left in the buffer by earlier use do not end
                // up in the packet.
                std::memset(out + pos + 4 + cap, 0, static_cast<size_t>(padded - cap));
                pos += 4 + padded;
                room -= 4 + padded;
                put16(out + pos, 0);
                break;
            }
            default:
                break;
        }
    }
    // The reported size reaches 20 bytes past the last record and so includes the terminator. With
    // the version and one float, pos is 16 and the size 36, within the 40 bytes asked for above.
    if (size) *size = static_cast<int32_t>(pos) + 20;
    return out;
}

// Applies the records in packet order between two kMsgPatchRead messages, the first with 0 and the
// last with kNoRevision. A bad record does not undo the ones before it. A null packet applies
// nothing, but the messages are still sent and the ramps still stopped.
void OX_ParaMan::readParameterPacket(const void* packet, int32_t size) {
    send(0, kMsgPatchRead, 0, nullptr);
    // Saved and put back at the end, since the caller may already have had it set.
    const uint8_t savedImmediate = immediate;
    immediate = 1;
    OX_ParameterTable* t = table;
    if (t) {
        // The count can be negative, as the end of this method leaves it at -1, so it is clamped
        // before it bounds the loop. Ramps under way are stopped here, before the packet's values
        // are set, so no leftover steps belong to the old state.
        const int32_t active = std::clamp(t->activeRampCount, 0, countedSmoothed);
        for (int32_t a = 0; a < active; ++a) {
            const int32_t r = t->activeRamps[a];
            if (r >= 0 && r < countedSmoothed) t->smoothing[r].stepsLeft = 0;
        }
        t->activeRampCount = 0;
    }

    const uint8_t* in = static_cast<const uint8_t*>(packet);
    int64_t pos = 0;
    while (in && t && pos + 4 <= size) {
        const int32_t length = static_cast<int32_t>(get16(in + pos));
        const uint32_t index = get16(in + pos + 2);
        if (length == 0) break;
        const int64_t payload = pos + 4;
        // A record that claims more bytes than remain ends the reading, because neither its data
        // nor the position of the next record can be relied on.
        if (payload + length > size) {
            OX_STD::print("ALERT! packet record at %d leaves the packet of %d bytes", static_cast<int32_t>(pos), size);
            break;
        }
        const uint8_t* data = in + payload;
        if (index == kVersionRecord) {
            if (length >= 4) {
                int32_t version;
                std::memcpy(&version, data, 4);
                setPatchVersion(version, false);
            }
        } else if (index >= kFirstReserved) {
            // reserved records
        } else if (static_cast<int32_t>(index) >= t->count) {
            OX_STD::print("ALERT! packet names parameter %d of %d", static_cast<int32_t>(index), t->count);
        } else {
            const ParamInfo& info = t->infos[index];
            const int32_t kind = info.baseKind();
            // The record is still stepped over below, so the ones after it are read normally.
            if (info.flags & ParamInfo::kFlagLocked) {
                // a locked parameter keeps its value
            } else if (kind == ParamInfo::kInteger || kind == ParamInfo::kContinuous || kind == ParamInfo::kXYAxis ||
                       kind == ParamInfo::kParamReference) {
                if (length >= 4) {
                    float value;
                    std::memcpy(&value, data, 4);
                    // Uses the ordinary setter, one call per record, so later records see the
                    // effects of earlier ones.
                    setParameterValue(static_cast<int32_t>(index), true, value, kFallbackSampleRate);
                } else {
                    OX_STD::print("ALERT! packet record of %s carries %d bytes", info.longName, length);
                }
            } else if (kind == ParamInfo::kComplex) {
                // Passes the length the packet gives, which may differ from the parameter's
                // present capacity.
                setParameterValueComplex(static_cast<int32_t>(index), data, length);
            }
        }
        // Steps over the writer's padding. A record at 16 with length 10 has its payload at 20 and
        // the next record at 20 + 12 = 32.
        pos = payload + roundUp4(length);
    }

    if (t) t->activeRampCount = -1;
    immediate = savedImmediate;
    send(0, kMsgPatchRead, static_cast<int32_t>(kNoRevision), nullptr);
}

// --- complex-data chunks -------------------------------------------------------------

int32_t OX_ParaMan::writeComplexParameterChunks(uint8_t* out, int32_t capacity) {
    OX_ParameterTable* t = table;
    if (!t || !out || capacity <= 0) return 0;
    const int32_t selected = selectedModule;
    int64_t pos = 0;
    for (int32_t g = 0; g < t->count; ++g) {
        ParamInfo& info = t->infos[g];
        if (info.baseKind() != ParamInfo::kComplex) continue;
        // A selected module of 0 or below means no restriction.
        if (selected > 0 && !belongsToSelected(info, selected)) continue;
        if (!(info.flags & ParamInfo::kFlagMarked) || (info.flags & ParamInfo::kFlagsNeverSaved)) continue;
        info.flags &= ~ParamInfo::kFlagMarked;
        const int32_t cap = complexCapacity(info);
        if (pos + OX_ComplexChunk::kHeaderBytes + cap > capacity) {
            OX_STD::print("ALERT! no room for the binary data of %s", info.longName);
            continue;
        }
        OX_ComplexChunk header{OX_ComplexChunk::kTag, cap, 0, 0};
        // The two range fields are copied bit for bit, without conversion, so the header carries
        // exactly what the table holds.
        std::memcpy(&header.minimumBits, &info.minValue, 4);
        std::memcpy(&header.defaultBits, &info.defaultValue, 4);
        std::memcpy(out + pos, &header, sizeof header);
        // A block the render writes (a display's plot) comes as one whole
        // copy the module published, so a state saved while the engine
        // renders never holds half of one picture and half of the next.
        uint8_t* payload = out + pos + OX_ComplexChunk::kHeaderBytes;
        OX_AudioObject* module = engine ? engine->getModuleObject(info.moduleId) : nullptr;
        if (!module || !module->readPublishedData(info.localIndex, payload, cap)) {
            const void* data = engine ? engine->getParameterValueComplex(g) : nullptr;
            if (data) {
                std::memcpy(payload, data, static_cast<size_t>(cap));
            } else {
                // The record stays (with zeros), so the records after it keep
                // the indexes the text gives them.
                OX_STD::print("dataPtr == NULL");
                std::memset(payload, 0, static_cast<size_t>(cap));
            }
        }
        pos += OX_ComplexChunk::kHeaderBytes + cap;
    }
    return static_cast<int32_t>(pos);
}

// --- meters ---------------------------------------------------------------------

OX_RESTING_PATH void OX_ParaMan::pollMeters(int32_t samples) {
    if (samples <= 0 || meterInterval <= 0) return;
    const int64_t counter = int64_t{meterCounter} + samples;
    // Samples add up until an interval is full. The sum is made in 64 bits, so a large block
    // cannot overflow it.
    if (counter < meterInterval) {
        meterCounter = static_cast<int32_t>(counter);
        return;
    }
    OX_ParameterTable* t = table;
    // Only the meters the listener hears of: a resting patch's free-running
    // modulators move meters nobody outside the editor (which reads the
    // values itself) is told of.
    for (int32_t k = 0; t && k < numPolledMeters; ++k) {
        // polledMeters holds positions in meterList, not parameter indexes. The same position
        // finds the last reported value in meterValues.
        const int32_t m = polledMeters[k];
        const int32_t g = meterList[m];
        if (g < 0 || g >= t->count) continue;
        // Meters are written from other threads (the render, the idle
        // tick's message count) while the render polls them here.
        float* storage = static_cast<float*>(t->valuePointers[g]);
        const float value = storage ? std::atomic_ref<float>(*storage).load(std::memory_order_relaxed) : t->values[g];
        // NaN differs from everything, itself included, so the second test only spells out that a
        // NaN meter is reported on every poll.
        if (value != meterValues[m] || value != value) {
            if (meterListener) meterListener->parameterChanged(g, value);
            meterValues[m] = value;
        }
    }
    // Keeps the remainder so the polling rate does not drift: with an interval of 1000, 900 + 256
    // samples poll once and leave 156. A block spanning several intervals still polls just once.
    meterCounter = static_cast<int32_t>(counter % meterInterval);
}

void OX_ParaMan::setMeterListener(OX_ParameterChangeListener* listener) {
    meterListener = listener;
    selectPolledMeters();
}

// Builds the list pollMeters walks. The listener's flags are read only here, so this must run
// again when they, the meter list or the parameter flags change. Without a listener the list is
// empty.
void OX_ParaMan::selectPolledMeters() {
    numPolledMeters = 0;
    if (!meterListener || !polledMeters || !table) return;
    const uint32_t heard = meterListener->heardMeterFlags();
    for (int32_t m = 0; m < numMeters; ++m) {
        const int32_t g = meterList[m];
        if (g < 0 || g >= table->count) continue;
        // Flags of 0 select every valid meter. Otherwise one shared bit is enough.
        if (heard == 0 || (table->infos[g].flags & heard) != 0) polledMeters[numPolledMeters++] = m;
    }
}

OX_RESTING_PATH void OX_ParaMan::setCpuLoad(float load) { cpuLoad = load; }

// A refused value leaves the old interval in place. The interval must be positive because
// pollMeters divides by it.
bool OX_ParaMan::setMeterInterval(int32_t samples) {
    if (samples < 1) {
        OX_STD::print("ALERT! OX_ParaMan::setMeterInterval(%d) refused", samples);
        return false;
    }
    meterInterval = samples;
    return true;
}

// --- data parameters --------------------------------------------------------------

void* OX_ParaMan::getParameterData(int32_t localIndex) {
    const int32_t core = localIndex - getFirstCoreIndex();
    if (core == kCoreLevels) {
        for (int32_t channel = 0; channel < 16; ++channel) {
            // A negative level becomes the code for no data, so without a patch environment all 16
            // bytes are 0.
            float first = -1.0f;
            float second = -1.0f;
            if (patchEnvironment) patchEnvironment->getChannelLevels(channel, &first, &second);
            // The first level takes the high half of the byte: 1.0 and silence give 0xF1.
            levelBytes[channel] = static_cast<uint8_t>(levelNibble(first) << 4 | levelNibble(second));
        }
        return levelBytes;
    }
    if (core == kCoreUpdateComplex) {
        // Reading takes an entry out of the list. Each call hands over one pending id and frees
        // its place, and 0 tells the caller that nothing is waiting.
        servedId = 0;
        for (int32_t& pending : pendingIds)
            if (pending != 0) {
                servedId = pending;
                pending = 0;
                break;
            }
        return &servedId;
    }
    OX_STD::print("OX_ParaMan::getParameterData ( int id ) wrong id!!!|n");
    return nullptr;
}

void OX_ParaMan::addPendingId(int32_t index) {
    if (index == 0) return;  // 0 marks an empty entry
    // An id that is already waiting is not added twice, so several changes before the next read
    // are served once.
    for (int32_t pending : pendingIds)
        if (pending == index) return;
    for (int32_t& pending : pendingIds)
        if (pending == 0) {
            pending = index;
            return;
        }
    // With no free entry, the new id takes the place of the first one.
    pendingIds[0] = index;
}

// --- XY targets and matrix slots -------------------------------------------------

OX_XYTargetCell* OX_ParaMan::getXYTarget(int32_t axis, int32_t slot) {
    if (!table || axis < 0 || axis >= numAxes || slot < 0 || slot >= targetsPerAxis) return nullptr;
    return &table->xyCells[axis * targetsPerAxis + slot];
}

// Goes through setXYTarget for each cell, so every old target also gets its own value written
// back.
void OX_ParaMan::clearXYTargets() {
    for (int32_t a = 0; a < numAxes; ++a)
        for (int32_t s = 0; s < targetsPerAxis; ++s) setXYTarget(a, s, -1);
}

// A source of 0 or more assigns that parameter, -2 keeps the target and only recomputes the
// offset, and other negative values clear the slot. The parameters lie as the axes first, then
// three per slot: target, up amount, down amount.
void OX_ParaMan::setXYTarget(int32_t axis, int32_t slot, int32_t source) {
    OX_ParameterTable* t = table;
    OX_XYTargetCell* cell = getXYTarget(axis, slot);
    if (!t || !cell || axis >= axesInTable) return;
    t->xyChanged = 1;
    const int32_t axisIndex = t->xyAxisList[axis];
    const float b = getParameterValue(axisIndex, false);
    const int32_t amounts = getParameterOffset() + numAxes + 3 * (axis * targetsPerAxis + slot);

    bool reassign = false;
    if (source >= 0) {
        if (source >= t->count) return;
        // Removes any offset from the new target's live storage.
        setParam(source, false, getParameterValue(source, false), kXYContext);
        // An amount may span the target's whole range either way: a target from 20 to 120 gives
        // limits of -100 and 100. Both the parameter table and the cell are clamped, so the two
        // stay within the same limits.
        const float d = t->infos[source].maxValue - t->infos[source].minValue;
        for (int32_t k = 1; k <= 2; ++k) {
            const int32_t g = amounts + k;
            if (g >= t->count) continue;
            t->infos[g].minValue = -d;
            t->infos[g].maxValue = d;
            t->values[g] = std::clamp(t->values[g], -d, d);
        }
        cell->upAmount = std::clamp(cell->upAmount, -d, d);
        cell->downAmount = std::clamp(cell->downAmount, -d, d);
        reassign = cell->target != source;
    } else if (source != -2) {
        source = -1;
        reassign = cell->target != -1;
    }
    if (reassign) {
        const int32_t old = cell->target;
        if (old >= 0 && old < t->count) {
            // The old target is set to its own value again before the cell lets go of it.
            setParam(old, false, getParameterValue(old, false), kXYContext);
            t->metaUpdateRequested = 1;
        }
        cell->target = source;
    }
    // An axis value of 100 applies the full amount. With b = 50 and an up amount of 10 the offset
    // is 5. With b = -50 the down amount is used, and the minus sign makes the factor positive, so
    // a down amount of 10 also gives 5.
    cell->offset = b > 0.0f ? 0.01f * b * cell->upAmount : -0.01f * b * cell->downAmount;
    // Set last, when the cell already holds its new target and offset.
    setParam(axisIndex, false, b, kXYContext);
}

// Reacts to a changed slot parameter, and may write -1 back through value when the chosen target
// is not allowed.
void OX_ParaMan::xyOrMatrixChanged(int32_t localIndex, float* value) {
    OX_ParameterTable* t = table;
    if (!t || !value) return;
    int32_t i = localIndex - numAxes;
    if (i < 0) return;  // the axes themselves
    const int32_t xyCount = 3 * numAxes * targetsPerAxis;
    if (i < xyCount) {
        // With 4 targets per axis an axis spans 12 parameters, so i = 17 is axis 1, slot 1, and 17
        // % 3 = 2 makes it the down amount.
        const int32_t axis = i / (3 * targetsPerAxis);
        const int32_t slot = (i % (3 * targetsPerAxis)) / 3;
        OX_XYTargetCell* cell = getXYTarget(axis, slot);
        if (!cell) return;
        // An amount changed, not the target, so the present target is assigned again to refresh
        // limits and offset.
        if (i % 3 != 0) {
            setXYTarget(axis, slot, cell->target);
            return;
        }
        int32_t g = roundToInt(*value);
        if (g != -1 && !(g >= xyCount && g < t->count && t->infos[g].baseKind() == ParamInfo::kContinuous)) {
            g = -1;
            *value = -1.0f;
        }
        setXYTarget(axis, slot, g);
        return;
    }
    i -= xyCount;
    const int32_t j = i - kUsageParameters;
    // Each matrix slot has five parameters and only the first, the target, is handled: j = 10 is
    // the target of slot 2.
    if (j < 0 || j >= 5 * matrixSlots || j % 5 != 0) return;  // usage meters, slot values with storage
    const int32_t n = j / 5;
    const int32_t own = getParameterOffset() + localIndex;
    int32_t g = roundToInt(*value);
    if (g != -1) {
        // A matrix target must not lie before this parameter in the table and must be continuous.
        // Its module must also be found and have an inherited id of 0 or more.
        bool ok = g >= own && g < t->count && t->infos[g].baseKind() == ParamInfo::kContinuous;
        if (ok) {
            OX_AudioObject* owner = findModule(t->infos[g].moduleId);
            ok = owner && owner->getInheritedId() >= 0;
        }
        if (!ok) {
            g = -1;
            *value = -1.0f;
        }
    }
    OX_Globals* globals = engine ? engine->getGlobals() : nullptr;
    // The entry receives the checked target, with -1 for none. Slots beyond the number of control
    // entries are not written.
    if (globals && globals->controlEntryBuffers && n < globals->numControlEntries)
        globals->controlEntryBuffers[n].targetIndex = g;
    if (OX_ParameterCoreHost* host = coreHost()) host->requestRedraw();
}
