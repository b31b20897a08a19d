// The multichannel render: one host block through OX_MultiChannelRenderer,
// with the same bookkeeping around it as the block render (state-load guard,
// events, meters, stop watch).
#include <atomic>
#include <cstring>

#include "OrvexFrame/engine/OX_DenormalFlushing.h"
#include "OrvexFrame/engine/OX_MainLoopCircuit.h"
#include "OrvexFrame/engine/OX_ParameterInterface.h"
#include "OrvexFrame/engine/OX_StopWatch.h"
#include "OrvexFrame/manager/OX_AudioMan.h"

void OX_AudioMan::renderMultiChannel() {
    OX_Globals* g = globals;
    if (!g || !rootCircuit) return;
    if (g->blockLength < 0) g->blockLength = 0;
    const int32_t n = g->blockLength;

    OX_BlockRenderState& state = blockRender;
    RenderBlockScope block(this);
    if (!block.admitted()) {
        block.refuse();
        return;
    }
    prepareBlockEvents();
    if (state.controlEntriesDirty.load(std::memory_order_acquire)) updateControlEntries();
    if (stopWatch) stopWatch->measure(0, static_cast<uint64_t>(n), g->sampleRateD);
    meterChannels(0, 2, n);

    // The same call record as the block render, whose run list is rebuilt
    // as often (no state load runs: beginRenderBlock said so).
    OX_ModuleEntry& entry = state.mainEntry;
    if (!entry.module || !entry.processFunction) entry = makeRootEntry(rootCircuit, g);
    if (n > 0) refreshCountdown.fetch_sub(n, std::memory_order_relaxed);
    if (refreshCountdown.load(std::memory_order_relaxed) <= 0) {
        refreshCountdown.store(g->sampleRateInt >> 4, std::memory_order_relaxed);
        if (rootCircuit->buildRunList(&entry, ++state.runListGeneration)) ++state.runListChanges;
    }
    multiChannelRenderer.callRecord = entry;
    const int32_t rendered = multiChannelRenderer.render(this, g);

    std::atomic_ref<float> activity(displayValues.midiActivity);
    activity.store(activity.load(std::memory_order_relaxed) * 0.97f, std::memory_order_relaxed);
    carryOverEvents(rendered);
    meterChannels(1, 2, n);
    if (parameterCore) parameterCore->pollMeters(n);
    renderSampleCounter += n;
    if (stopWatch) {
        stopWatch->measure(1, static_cast<uint64_t>(n), g->sampleRateD);
        if (parameterCore) parameterCore->setCpuLoad(static_cast<float>(stopWatch->getCurrentLoad()));
    }
}
