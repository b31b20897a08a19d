// Engine settings and the render's side of resets and state loads: the
// reset (done once per block, on the render thread), the controller page,
// the bypass switch, the render-running flag and the preset fade word.
#include <algorithm>
#include <cstring>

#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/manager/OX_BlockThread.h"
#include "OrvexFrame/engine/OX_MainLoopCircuit.h"
#include "OrvexFrame/engine/OX_ParameterInterface.h"
#include "OrvexFrame/std/OX_HotPath.h"

void OX_AudioMan::reset() {
    resetHappened.store(1, std::memory_order_relaxed);
    // A reset changes what the modules would do: a rest ends, and their
    // answer is asked again.
    wakeFromRest();
    if (!isRenderThread()) {
        // Another thread would race every module the render runs: the render
        // does the work when its next block starts.
        resetRequested.store(1, std::memory_order_release);
        return;
    }
    if (resetCounter != 0) {
        ++resetCounter;
        return;
    }
    resetCounter = 1;
    performReset();
}

void OX_AudioMan::performReset() {
    if (globals) {
        const int32_t channels = std::max(processDescription.maxChannelsPerBus, 1);
        // The whole staging area (192 floats per channel of the bus it was
        // laid out for): the render's carries of every channel.
        const int32_t stagingChannels = std::max(globals->numChannelWorkBuffers - globals->numChannels, 1);
        if (outputStaging) std::fill_n(outputStaging, stagingChannels * 192, 0.0f);
        if (globals->busBuffers) std::fill_n(globals->busBuffers, std::min(2 * 64, channels * 256), 0.0f);
    }
    pendingOutputCount.store(0, std::memory_order_relaxed);
    blockRender.pendingInputCount = 16;
    blockRender.pendingSideChainCount = 16;
    setRenderValue(isBaseLatencyOn() ? 16 : 0);
    renderSampleCounter = 0;
    multiChannelRenderer.reset(processDescription.maxChannelsPerBus == 1 ? 4 : 0);
    // The modules draw their random starts from the engine's generator as
    // they reset: from its first seeds, so that a reset engine plays what a
    // new one plays, whatever it drew before.
    randomZ = kRandomSeedZ;
    randomW = kRandomSeedW;
    if (rootCircuit) rootCircuit->resetTree();
    noteRestChange();
    // The latency may have gained or lost the base latency: the idle tick,
    // which owns the reported latency, takes it up (reset() flagged it).
}

void OX_AudioMan::setCurrentPage(int32_t page) {
    if (page == currentPage) return;
    currentPage = page;
    const ParamInfo* info = findParameter("PCore", "PAGE");
    if (!info) return;
    const auto index = static_cast<int32_t>(info - parameterCore->getParamInfoTable());
    setParameterValue(index, false, static_cast<float>(page));
    if (hostCallback) {
        hostCallback(OX_HostCode::kParameterChanged, index, hostCallbackContext);
        hostCallback(OX_HostCode::kPageChanged, page, hostCallbackContext);
    }
}

void OX_AudioMan::setBypass(bool bypass) {
    const uint8_t value = bypass ? 1 : 0;
    if (bypassState.exchange(value, std::memory_order_relaxed) == value) return;
    renderBypass.store(value, std::memory_order_relaxed);
}

// --- the render's flags --------------------------------------------------------------

OX_RESTING_PATH bool OX_AudioMan::beginRenderBlock() {
    blockThread.store(OX_BlockThread::word(), std::memory_order_relaxed);
    resetCounter = 0;
    // Paired with setStateInfo: the render announces itself before it looks
    // for a load, the loader announces itself before it looks for a render,
    // so at least one of them sees the other.
    renderRunning.store(true, std::memory_order_seq_cst);
    if (stateLoads.load(std::memory_order_seq_cst) > 0) return false;
    // Switch changes first, as if made before the block: the reset below
    // and the run order see them.
    // What the render takes up itself is counted as a change at once: the
    // poster's count may come after this block's rest decision.
    if (rootCircuit && takeSwitchPickup()) {
        rootCircuit->takePendingSwitches(true);
        noteRestChange();
    }
    if (resetRequested.exchange(0, std::memory_order_acq_rel)) {
        resetCounter = 1;
        performReset();
    }
    return true;
}

OX_RESTING_PATH void OX_AudioMan::endRenderBlock() {
    renderRunning.store(false, std::memory_order_seq_cst);
    blockThread.store(std::thread::id(), std::memory_order_relaxed);
}

namespace {

uint64_t packPresetFade(float gain, int32_t stage) {
    uint32_t bits;
    std::memcpy(&bits, &gain, sizeof bits);
    return static_cast<uint64_t>(bits) | (static_cast<uint64_t>(static_cast<uint32_t>(stage)) << 32);
}

}  // namespace

void OX_AudioMan::setPresetFade(float gain, int32_t stage) {
    presetFade.store(packPresetFade(gain, stage), std::memory_order_release);
}

float OX_AudioMan::getPresetFadeGain() const {
    const auto bits = static_cast<uint32_t>(presetFade.load(std::memory_order_acquire));
    float gain;
    std::memcpy(&gain, &bits, sizeof gain);
    return gain;
}

int32_t OX_AudioMan::getPresetFadeStage() const {
    return static_cast<int32_t>(static_cast<uint32_t>(presetFade.load(std::memory_order_acquire) >> 32));
}
