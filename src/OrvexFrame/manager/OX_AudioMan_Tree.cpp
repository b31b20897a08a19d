// The object tree: the main circuit, the parameter core's place in it, and
// the numbering and state-block layout that engagement performs once all
// modules exist.
#include <algorithm>
#include <cstring>

#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/engine/OX_EngineMemory.h"
#include "OrvexFrame/engine/OX_MainLoopCircuit.h"
#include "OrvexFrame/engine/OX_ParameterInterface.h"
#include "OrvexFrame/engine/OX_SystemInfo.h"

namespace {

// Adding 15 and clearing the low four bits rounds up to a multiple of 16: 17 becomes 32, while 0
// and 16 stay as they are.
size_t align16(size_t value) { return (value + 15) & ~static_cast<size_t>(15); }

}  // namespace

// The first call creates the root circuit, and each non-null object is then added to it, so a null
// object only makes sure that the root exists. The object gets the host as it is at the time of
// the call.
void OX_AudioMan::buildMainCircuit(OX_AudioObject* object) {
    if (!rootCircuit) {
        rootCircuit = new OX_MainLoopCircuit(this, "main: Main Output", numChannels, 0);
        rootCircuit->setHost(getHost());
    }
    if (!object) return;
    rootCircuit->add(object);
    object->setHost(getHost());
}

// Makes the core both the owned and the active interface and puts it into the tree. This has to
// come before layoutObjectTree, which sizes the block and hands out ids from the tree as it then
// stands.
void OX_AudioMan::setParameterCore(OX_ParameterInterface* core) {
    parameterCore = core;
    activeParameterCore = core;
    if (core) buildMainCircuit(core);
}

// Switches only the active interface; parameterCore and the tree keep the core that
// setParameterCore gave them.
void OX_AudioMan::setParameterInterface(OX_ParameterInterface* parameterInterface) {
    activeParameterCore = parameterInterface;
}

void OX_AudioMan::layoutObjectTree() {
    if (!rootCircuit) {
        OX_STD::print("ERROR: OX_AudioMan::layoutObjectTree without a main circuit");
        return;
    }
    // A non-null globals marks a finished layout. The failure exits leave before it is set, so a
    // failed layout is not mistaken for a second call.
    if (globals) {
        OX_STD::print("ERROR: OX_AudioMan::layoutObjectTree called twice");
        return;
    }

    // Second outputs, modulation sources and circuits claim their numbers.
    numSecondOutputCounter = 1;
    numModSourceCounter = 1;
    numCircuitCounter = 0;
    // The counters go out by address, and their final values become S and K below, so these sends
    // must come before any size is computed. S starts from 1, which gives the block one second
    // output even if nothing claims one.
    send(0, OX_AudioObject::kMsgClaimSecondOutputs, 0, &numSecondOutputCounter);
    send(0, OX_AudioObject::kMsgClaimModSources, 0, &numModSourceCounter);
    send(0, OX_AudioObject::kMsgClaimCircuitIndex, 0, &numCircuitCounter);

    // The block: the globals, the buffers, then instance and static state.
    const int64_t S = numSecondOutputCounter;
    const int64_t C = numChannels > 0 ? numChannels : 0;
    const int64_t M = std::max(processDescription.maxChannelsPerBus, 1);
    const int64_t E = numControlEntries;
    const int64_t K = numCircuitCounter;
    const int64_t instanceBytes = OX_AudioObject::instanceTreeSize(rootCircuit);
    const int64_t staticBytes = OX_AudioObject::staticTreeSize(rootCircuit);
    // Room for the 16-byte alignment of each of the areas below.
    constexpr int64_t kAlignmentRoom = 16 * 16;
    // The factors must cover the areas carved below, so a changed area needs a changed factor
    // here. S * 68 is a 64-byte buffer plus a 4-byte value, K * 12 is three int32 arrays, E * K *
    // 8 is two, and M * 2816 covers 768 + 256 + 1024.
    const int64_t size = static_cast<int64_t>(sizeof(OX_Globals)) + C * 256 + S * 68 + M * 2816 + E * 64 + K * 12 +
                         E * K * 8 + instanceBytes + staticBytes + 256 + kAlignmentRoom;
    // The sum is kept in 64 bits so that this test sees the true size before it is narrowed to the
    // int32 stateBlockSize.
    if (size > INT32_MAX) {
        OX_STD::print("ERROR: state block of %d MB is too large", static_cast<int32_t>(size >> 20));
        return;
    }
    stateBlockSize = static_cast<int32_t>(size);
    stateBlockRaw = OX_ENGINE_ALLOC(static_cast<size_t>(size), 16);
    auto* base = static_cast<uint8_t*>(stateBlockRaw);
    size_t cursor = 0;
    // Hands out the next piece of the block, starting on a multiple of 16. Each start skips at
    // most 15 bytes; twelve areas and the records behind them skip at most 13 * 15 = 195, within
    // the 256 bytes of alignment room.
    auto area = [&](size_t bytes) {
        cursor = align16(cursor);
        uint8_t* start = base + cursor;
        cursor += bytes;
        return start;
    };
    globals = reinterpret_cast<OX_Globals*>(area(sizeof(OX_Globals)));
    globals->secondOutputBuffers = reinterpret_cast<float*>(area(static_cast<size_t>(S) * 64));
    outputStaging = reinterpret_cast<float*>(area(static_cast<size_t>(M) * 768));
    globals->channelWorkBuffers = reinterpret_cast<float*>(area(static_cast<size_t>(C + M) * 256));
    globals->busBuffers = reinterpret_cast<float*>(area(static_cast<size_t>(M) * 1024));
    globals->controlEntryBuffers = reinterpret_cast<OX_ControlEntry*>(area(static_cast<size_t>(E) * 64));
    globals->circuitObjectIds = reinterpret_cast<int32_t*>(area(static_cast<size_t>(K) * 4));
    globals->circuitValuesA = reinterpret_cast<int32_t*>(area(static_cast<size_t>(K) * 4));
    globals->circuitEntryValuesA = reinterpret_cast<int32_t*>(area(static_cast<size_t>(E * K) * 4));
    globals->circuitValuesB = reinterpret_cast<int32_t*>(area(static_cast<size_t>(K) * 4));
    globals->circuitEntryValuesB = reinterpret_cast<int32_t*>(area(static_cast<size_t>(E * K) * 4));
    globals->secondOutputValues = reinterpret_cast<int32_t*>(area(static_cast<size_t>(S) * 4));

    globals->productVersion = processDescription.versionNumber;
    globals->renderOption = 2;
    globals->numSecondOutputs = static_cast<int32_t>(S);
    globals->numModSources = numModSourceCounter;
    globals->numChannels = static_cast<int32_t>(C);
    globals->numControlEntries = static_cast<int32_t>(E);
    globals->numCircuits = static_cast<int32_t>(K);
    globals->numChannelWorkBuffers = static_cast<int32_t>(C + M);
    // Each of the M channels has 1024 bytes of bus area, which makes four buffers of 256 bytes, or
    // 64 floats, the same length as a channel work buffer.
    globals->numBusBuffers = static_cast<int32_t>(M * 4);
    globals->simdLevel = OX_SystemInfo::simdLevel();
    globals->sse3Level = OX_SystemInfo::sse3Level();

    // Every object's records, in tree order.
    uint8_t* instanceCursor = base + align16(cursor);
    // Instance records come first and static records follow them, both behind the last area.
    uint8_t* staticCursor = instanceCursor + (instanceBytes & ~static_cast<int64_t>(3));
    rootCircuit->assignStateMemory(&staticCursor, &instanceCursor, globals);

    // Object ids and the object table.
    int32_t objectCount = 0;
    send(0, OX_AudioObject::kMsgClaimObjectId, 0, &objectCount);
    globals->numObjects = objectCount;
    // The count from the id pass sizes the table, so ids are claimed before it is allocated and
    // filled. At least one slot is allocated even when no object claimed an id.
    objectTable = static_cast<OX_AudioObject**>(
        OX_ENGINE_ALLOC(sizeof(OX_AudioObject*) * static_cast<size_t>(std::max(objectCount, 1)), 16));
    globals->objectTable = objectTable;
    send(0, OX_AudioObject::kMsgObjectTable, 0, objectTable);

    // The event chains, headed by the engine.
    rootCircuit->linkMidiEventChain(this);
    rootCircuit->linkGateEventChain(this);
    // The engine is the head of both chains, so its next member is the first real receiver. It can
    // be read only after the linking above.
    globals->midiChainHead = getNextMidiMember();
    globals->gateChainHead = getNextGateMember();

    // The module table: every audio object answers the count once.
    numModules = 0;
    send(OX_AudioObject::AudioObject, OX_Object::kMsgReflect, OX_AudioObject::kMsgCountAnswer, nullptr);
    // Sized by the larger of the module count and the object count, and never zero, so the table
    // has room even if fewer modules answered than objects hold ids.
    moduleTable = static_cast<OX_ModuleTableEntry*>(
        OX_ENGINE_ALLOC(sizeof(OX_ModuleTableEntry) * static_cast<size_t>(std::max({numModules, objectCount, 1})), 16));
    send(OX_AudioObject::AudioObject, OX_AudioObject::kMsgModuleTable, 0, moduleTable);

    globals->quartersPerBar = 4.0f;
    globals->tempo = 120.0;
    // Sent after the object ids were claimed, into the array that has one slot for each of the K
    // circuits.
    send(OX_AudioObject::AudioObject, OX_AudioObject::kMsgCircuitIds, 0, globals->circuitObjectIds);
}
