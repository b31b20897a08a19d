/*
 * Runs effect voices that live inside the module's static state, each built in place behind a
 * VoiceHeader. prepare() builds them and keeps the layout they were built with; while there are
 * none, process() and rest() do nothing. Gates and parameter changes do not go straight to a
 * voice: they are left in its header under the hand-over lock, and process() delivers them before
 * it renders. A reset travels the same way, but as an atomic flag outside the lock. While any of
 * these wait, restKind() answers awake so that a process() call can deliver them.
 */
#include "OrvexFrame/engine/OX_SimpleAudioObject.h"

#include <new>
#include <thread>

#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/engine/OX_Globals.h"
#include "OrvexFrame/std/OX_HotPath.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// --- Voice ------------------------------------------------------------------

OX_SimpleAudioObject::Voice::~Voice() = default;
void OX_SimpleAudioObject::Voice::allocate() {}
void OX_SimpleAudioObject::Voice::release() {}
void OX_SimpleAudioObject::Voice::initialize(OX_Globals*) {}
void OX_SimpleAudioObject::Voice::reset() {}
void OX_SimpleAudioObject::Voice::gate(int32_t, float, float) {}
void OX_SimpleAudioObject::Voice::parameterChanged(int32_t) {}
// The default is awake, so a voice rests only if its own restKind() says it may.
OX_AudioObject::RestKind OX_SimpleAudioObject::Voice::restKind() { return kAwake; }
void OX_SimpleAudioObject::Voice::rest(int32_t, int32_t) {}

// --- hand-over lock -----------------------------------------------------------

void OX_SimpleAudioObject::HandOverLock::lock() {
    // The count carries on when another thread wins the lock first, so a thread past 4096 spins
    // keeps yielding instead of starting to pause afresh.
    int32_t spins = 0;
    while (held.exchange(true, std::memory_order_acquire)) {
        // Waits with plain loads and tries the exchange again only once the lock looks free, so
        // waiting threads do not keep pulling the cache line away from the holder.
        while (held.load(std::memory_order_relaxed)) {
            // Holders keep the lock for a bounded scan; pause first, and only
            // a thread that waits unusually long gives its time slice away.
            if (++spins < 4096) {
#if defined(__SSE2__)
                _mm_pause();
#endif
            } else {
                std::this_thread::yield();
            }
        }
    }
}

// --- module -----------------------------------------------------------------

OX_SimpleAudioObject::OX_SimpleAudioObject(OX_EngineServices* owner, const char* text) : OX_AudioObject(owner, text) {
    setLayout(perChannelInstances, 0, 2, 0, 0);
}

// Ends the voices but frees no record memory, so the static state they were built in must still
// exist here.
OX_SimpleAudioObject::~OX_SimpleAudioObject() { destroyVoices(); }

int32_t OX_SimpleAudioObject::getStaticStateSize() { return kHeaderBytes + getVoiceSize(); }

int32_t OX_SimpleAudioObject::getInstanceStateSize() { return 0; }

// Treats a count of zero or less as one, so there is at least one voice and one instance. The
// stride is rounded down to a multiple of 4: 1030 becomes 1028.
OX_SimpleAudioObject::RecordLayout OX_SimpleAudioObject::currentLayout() const {
    RecordLayout layout;
    layout.base = static_cast<uint8_t*>(staticState);
    layout.voices = voiceCount > 0 ? voiceCount : 1;
    layout.stride = voiceStride & ~3;
    layout.instances = instanceCount > 0 ? instanceCount : 1;
    layout.words = staticWords;
    return layout;
}

uint8_t* OX_SimpleAudioObject::RecordLayout::address(int32_t record) const {
    if (record < 0 || record >= count()) return nullptr;
    // Records run through the instances of one voice before the next voice. With 2 instances and
    // 100 words, record 5 is voice 2, instance 1, at base + 2 * stride + 200.
    const int64_t voice = record / instances;
    const int64_t instance = record % instances;
    return base + voice * stride + 4 * ((instance * words) / instances);
}

int32_t OX_SimpleAudioObject::getRecordCount() const { return currentLayout().count(); }

OX_SimpleAudioObject::VoiceHeader* OX_SimpleAudioObject::getVoiceHeader(int32_t record) const {
    return reinterpret_cast<VoiceHeader*>(recordAddress(record));
}

OX_SimpleAudioObject::Voice* OX_SimpleAudioObject::getVoice(int32_t record) const {
    // Goes by the voices built and the layout they were built with, not the current one, so a
    // changed voice count does not move the lookup away from living voices.
    if (record < 0 || record >= createdVoices) return nullptr;
    uint8_t* address = createdLayout.address(record);
    return address ? std::launder(reinterpret_cast<Voice*>(address + kHeaderBytes)) : nullptr;
}

void OX_SimpleAudioObject::destroyVoices() {
    for (int32_t r = 0; r < createdVoices; ++r) {
        if (Voice* voice = getVoice(r)) {
            voice->release();
            voice->~Voice();
        }
    }
    // With the count at zero, a second call finds nothing to destroy.
    createdVoices = 0;
}

void OX_SimpleAudioObject::prepare() {
    const int32_t records = getRecordCount();
    // An unchanged record count keeps the present voices with all their state.
    if (records == createdVoices) return;
    // Must come before createdLayout is replaced, because the old voices are found through the old
    // layout.
    destroyVoices();
    createdLayout = currentLayout();
    OX_Globals* globals = engine ? engine->getGlobals() : nullptr;
    for (int32_t r = 0; r < records; ++r) {
        uint8_t* address = recordAddress(r);
        auto* header = new (address) VoiceHeader;
        header->resetRequested.store(0, std::memory_order_relaxed);
        // A negative state means that no gate is waiting.
        header->gateState = -1;
        header->gateValue1 = 0.0f;
        header->gateValue2 = 0.0f;
        header->pendingCount = 0;
        Voice* voice = createVoice(address + kHeaderBytes);
        // Other methods reach the voice by adding kHeaderBytes to the record's address, so
        // createVoice() has to construct it exactly there.
        OX_ASSERT(voice == reinterpret_cast<Voice*>(address + kHeaderBytes),
                  "an effect voice must start at its place");
        voice->entry = nullptr;
        voice->globals = globals;
        voice->owner = this;
        // Counted before the hooks run, so getVoice(r) already finds this voice inside
        // initialize() and allocate(). Its entry is still null there.
        createdVoices = r + 1;
        voice->initialize(globals);
        voice->allocate();
    }
}

// Only requests the resets; each voice carries out its own at its next process() call. The engine
// is told last, so a restKind() asked in answer already sees the flags.
void OX_SimpleAudioObject::stateReady() {
    for (int32_t r = 0; r < createdVoices; ++r)
        if (auto* header = reinterpret_cast<VoiceHeader*>(createdLayout.address(r)))
            header->resetRequested.store(1, std::memory_order_release);
    if (engine) engine->noteRestChange();
}

void OX_SimpleAudioObject::parameterChanged(int32_t* localIndex, float*, float*) {
    if (!localIndex) return;
    const int32_t index = *localIndex;
    if (const ParamInfo* info = getParameterInfo(index); info && info->hasFlag2(ParamInfo::kFlag2ChangeHook)) {
        handOver.lock();
        // The hook runs on the caller's thread with the lock held. The lock is not recursive, so
        // an override must not call setVoiceRouting() or parameterChanged(), which would wait for
        // it forever.
        parameterChangedLocked(index);
        handOver.unlock();
    }
    handOver.lock();
    for (int32_t r = 0; r < createdVoices; ++r) {
        auto* header = reinterpret_cast<VoiceHeader*>(createdLayout.address(r));
        // A header already marked for a full re-read needs no further entries.
        if (!header || header->pendingCount >= kAllParametersChanged) continue;
        bool queued = false;
        // Only the index is queued, not the value, so one entry covers repeated changes: 7, 3, 7
        // between two deliveries leaves 7 and 3.
        for (int32_t i = 0; i < header->pendingCount && !queued; ++i) queued = header->pendingParameters[i] == index;
        if (queued) continue;
        if (header->pendingCount < kMaxPendingParameters)
            header->pendingParameters[header->pendingCount++] = index;
        else
            header->pendingCount = kAllParametersChanged;  // the voice re-reads everything
    }
    handOver.unlock();
}

void OX_SimpleAudioObject::parameterChangedLocked(int32_t) {}

void OX_SimpleAudioObject::receiveGateFields(int32_t* voice, int32_t* gateType, float* velocity, float* pitch,
                                             OX_Globals*) {
    if (!voice || !gateType) return;
    setVoiceRouting(*voice, *gateType, velocity ? *velocity : 0.0f, pitch ? *pitch : 0.0f);
}

// There is one gate slot per record, so a newer gate replaces one not yet delivered: state 1
// followed by 0 before the next process() delivers only 0. A negative state cancels the waiting
// gate.
void OX_SimpleAudioObject::setVoiceRouting(int32_t voice, int32_t state, float value1, float value2) {
    if (voice < 0 || voice >= createdVoices) return;
    auto* header = reinterpret_cast<VoiceHeader*>(createdLayout.address(voice));
    handOver.lock();
    header->gateState = state;
    header->gateValue1 = value1;
    header->gateValue2 = value2;
    handOver.unlock();
    if (engine) engine->noteRestChange();
}

// Delivers in a fixed order: reset, gate, then parameters, so a reset cannot wipe out a gate
// delivered in the same call. The gate and parameter hooks of the voice run with the lock held and
// must not call back into methods that take it.
void OX_SimpleAudioObject::updateVoiceParameters(OX_ModuleEntry* entry, OX_Globals* globals) {
    auto* address = static_cast<uint8_t*>(entry->staticRecord);
    auto* header = reinterpret_cast<VoiceHeader*>(address);
    Voice* voice = std::launder(reinterpret_cast<Voice*>(address + kHeaderBytes));
    voice->entry = entry;
    voice->globals = globals;
    voice->owner = this;
    // The flag is cleared before the reset runs, so a request that arrives meanwhile stays set for
    // the next call.
    if (header->resetRequested.exchange(0, std::memory_order_acq_rel) != 0) voice->reset();
    // Tries the lock once rather than waiting, so a thread that is queueing changes cannot hold up
    // the render.
    if (!handOver.tryLock()) return;  // delivered at the next call
    if (header->gateState >= 0) {
        const int32_t state = header->gateState;
        header->gateState = -1;
        voice->gate(state, header->gateValue1, header->gateValue2);
    }
    if (header->pendingCount >= kAllParametersChanged) {
        // The queue overflowed and its indexes are incomplete, so every parameter is reported as
        // changed.
        for (int32_t i = 0; i < numParameters; ++i) voice->parameterChanged(i);
    } else {
        for (int32_t i = 0; i < header->pendingCount; ++i) voice->parameterChanged(header->pendingParameters[i]);
    }
    header->pendingCount = 0;
    handOver.unlock();
}

OX_AudioObject::RestKind OX_SimpleAudioObject::restKind(OX_ModuleEntry* entry, OX_Globals* globals) {
    if (!entry || !entry->staticRecord || createdVoices == 0) return kStill;  // a call does nothing
    auto* address = static_cast<uint8_t*>(entry->staticRecord);
    auto* header = reinterpret_cast<VoiceHeader*>(address);
    // A lock held elsewhere may mean that a message is just being written, so the answer is awake
    // without waiting to find out.
    if (header->resetRequested.load(std::memory_order_acquire) != 0 || !handOver.tryLock()) return kAwake;
    const bool waiting = header->gateState >= 0 || header->pendingCount != 0;
    handOver.unlock();
    if (waiting) return kAwake;
    Voice* voice = std::launder(reinterpret_cast<Voice*>(address + kHeaderBytes));
    // Refreshed here as well as in process(), so the voice's own restKind() does not work with an
    // entry or globals from an earlier call.
    voice->entry = entry;
    voice->globals = globals;
    voice->owner = this;
    return voice->restKind();
}

// Delivers nothing: a waiting reset, gate or parameter change stays in the header until process()
// is called.
OX_RESTING_PATH void OX_SimpleAudioObject::rest(int32_t firstChunk, int32_t chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) {
    if (!entry || !entry->staticRecord || createdVoices == 0) return;
    Voice* voice =
        std::launder(reinterpret_cast<Voice*>(static_cast<uint8_t*>(entry->staticRecord) + kHeaderBytes));
    voice->entry = entry;
    voice->globals = globals;
    voice->rest(firstChunk, chunkCount);
}

bool OX_SimpleAudioObject::restTakesRuns(OX_ModuleEntry* entry) {
    if (!entry || !entry->staticRecord || createdVoices == 0) return true;  // a rest does nothing
    return std::launder(reinterpret_cast<Voice*>(static_cast<uint8_t*>(entry->staticRecord) + kHeaderBytes))
        ->restTakesRuns();
}

void OX_SimpleAudioObject::process(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry,
                                   OX_Globals* globals) {
    if (!firstChunk || !chunkCount || !entry || !entry->staticRecord || createdVoices == 0) return;
    const int32_t first = *firstChunk;
    const int32_t count = *chunkCount;
    // The range must lie within chunks 0 to 3: first 2 with count 2 passes, first 3 with count 2
    // is dropped. A dropped call leaves waiting messages in place, while a count of 0 still
    // delivers them.
    if (first < 0 || count < 0 || first + count > 4) return;
    updateVoiceParameters(entry, globals);
    std::launder(reinterpret_cast<Voice*>(static_cast<uint8_t*>(entry->staticRecord) + kHeaderBytes))
        ->process(first, count);
}
