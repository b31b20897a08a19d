/*
 * Turns host blocks of arbitrary length into circuit steps of 16 to 64 samples and hands the
 * result back 16 samples late. Each render places new chunks behind the samples still waiting from
 * the last block, then puts those waiting samples at the front, stores the surplus of the last
 * chunk for the next block, and finally applies the output gain. The two latency counters carry
 * the state from block to block, so a change to one must be matched in the other.
 */
#include "OrvexFrame/manager/OX_MultiChannelRenderer.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/engine/OX_Globals.h"
#include "OrvexFrame/engine/OX_MainLoopCircuit.h"
#include "OrvexFrame/engine/OX_Transport.h"

namespace {

// The first renders of the process describe themselves in the log.
std::atomic<int32_t> gProgressCountdown{20};

}  // namespace

OX_MultiChannelRenderer::OX_MultiChannelRenderer() {
    for (int32_t g = 0; g < kChannels; ++g) channelMap[g] = g;
    setLayout(0);
}

void OX_MultiChannelRenderer::setLayout(int32_t kind) {
    if (kind < 0 || kind > 4) return;
    std::fill(std::begin(busChannels), std::end(busChannels), 0);
    switch (kind) {
        case 0:
            busChannels[0] = 2;
            break;
        case 1:
            busChannels[0] = busChannels[1] = 2;
            break;
        case 2:
            busChannels[0] = 8;
            break;
        case 3:
            busChannels[0] = 2;
            for (int32_t b = 1; b < kChannels; ++b) busChannels[b] = 1;
            break;
        default:
            for (int32_t& b : busChannels) b = 1;
            break;
    }
}

// Starting with 16 cleared samples waiting makes the first 16 output samples silent, which is the
// constant latency itself. The negative gain marks that no ramp has a starting point yet.
void OX_MultiChannelRenderer::reset(int32_t layoutKind) {
    setLayout(layoutKind);
    std::memset(outLatency, 0, sizeof outLatency);
    inLatencyCounter = 0;
    outLatencyCounter = kLatency;
    outputOffset = 0;
    lastGain = -1.0f;
}

// Layout 3 adds up to 2 + 15 = 17 channels, so the cap drops its last mono bus and keeps indexes
// inside the 16-entry arrays.
int32_t OX_MultiChannelRenderer::totalChannels() const {
    int32_t total = 0;
    for (int32_t b : busChannels) total += std::max(b, 0);
    return std::min(total, kChannels);
}

int32_t OX_MultiChannelRenderer::copyBuffers(int32_t chunkSize, OX_Globals* g) {
    // Near the end of the host's block only part of a chunk fits; the caller gets the count and
    // keeps the rest.
    const int32_t count = std::max(std::min(blockLength - outputOffset, chunkSize), 0);
    const int32_t channels = totalChannels();
    const float* previous = nullptr;
    for (int32_t c = 0; c < channels && count > 0; ++c) {
        float* out = g->outputs[c];
        const int32_t slot = channelMap[c];
        if (out && out != previous && slot >= 0 && slot < g->numChannelWorkBuffers)
            std::memcpy(out + outputOffset, g->channelWorkBuffers + kMaxChunk * slot, sizeof(float) * count);
        previous = out;
    }
    outputOffset += count;
    return count;
}

int32_t OX_MultiChannelRenderer::render(OX_AudioMan* engine, OX_Globals* g) {
    OX_DeferredLog& log = engine->getServiceLog();
    // The countdown is shared by all renderers in the process; starting from 20, it lets 19
    // renders log.
    const bool verbose = gProgressCountdown.fetch_sub(1, std::memory_order_relaxed) - 1 > 0;
    const int32_t n = std::max(g->blockLength, 0);
    blockLength = n;
    const int32_t channels = totalChannels();

    if (inLatencyCounter + outLatencyCounter != kLatency || inLatencyCounter < 0 || outLatencyCounter < 0) {
        inLatencyCounter = 0;
        outLatencyCounter = kLatency;
    }
    // Trace for a block of 100 with counters 0 and 16: writing starts at 16, a chunk of 64 fills
    // up to 80, and a chunk of 32 gives 20 samples to the host and leaves 12 over. Four input
    // samples remain, so the counters end at 4 and 12, again 16 together.
    outputOffset = outLatencyCounter;
    int32_t left = inLatencyCounter + n;
    if (verbose) {
        log.post("OX_MultiChannelRenderer::render %d", left);
        log.post("start inLatencyCounter %d outLatencyCounter %d", inLatencyCounter, outLatencyCounter);
    }

    const int32_t workSlots = std::min(g->numChannels, g->numChannelWorkBuffers);
    int32_t rendered = 0;
    int32_t ready = 0;
    int32_t readyFrom = 0;
    if (left >= kLatency) OX_Transport::beginRenderBlock(g, static_cast<uint32_t>(left - left % 16));
    while (left >= kLatency) {
        // Without the clearing, a slot the circuit does not write would repeat the previous chunk.
        if (workSlots > 0) std::memset(g->channelWorkBuffers, 0, sizeof(float) * kMaxChunk * workSlots);
        // Rounds down to whole 16-sample chunks: 100 left gives 64, then 36 left gives 32, and the
        // last 4 wait.
        const int32_t chunkSize = std::min(left - left % 16, kMaxChunk);
        if (verbose) {
            log.post("numSamplesLeftToProcess %d", left);
            log.post("chunkSize %d", chunkSize);
        }
        // The carried input samples are the first ones of this chunk.
        inLatencyCounter = 0;
        OX_Transport::advanceRenderStep(g, static_cast<uint32_t>(chunkSize));
        // The range counts samples rendered in this call, beginning with the carried ones. Events
        // are dispatched before the circuit runs so that the chunk they fall in can reflect them.
        engine->dispatchEventsInRange(rendered, rendered + chunkSize);
        // Includes the chunks about to run, because the remainder is reduced only after the step.
        g->chunksRemaining = left / 16;
        if (callRecord.processFunction) {
            int32_t first = 0;
            int32_t chunks = chunkSize / 16;
            callRecord.processFunction(&first, &chunks, &callRecord, g);
        }
        if (verbose) log.post("\nrendered\n");
        const int32_t copied = copyBuffers(chunkSize, g);
        if (verbose)
            log.post("copyBuffers AudioOutBuffers + %d to output + %d, numsamples %d", 0, outputOffset - copied,
                     copied);
        // Overwriting this on every pass loses nothing: the chunks overshoot the block by at most
        // 16 samples in total, and the last chunk is at least that long, so earlier ones are
        // copied whole.
        ready = chunkSize - copied;
        readyFrom = copied;
        if (verbose) log.post("numSamplesReadyForOutputLatency %d", ready);
        left -= chunkSize;
        rendered += chunkSize;
        OX_Transport::endRenderStep(g);
    }
    // The samples no chunk covered wait for the next block. They include the
    // ones carried in when no chunk ran, so they replace the count.
    inLatencyCounter = left;
    if (verbose) log.post("post loop inLatencyCounter %d outLatencyCounter %d", inLatencyCounter, outLatencyCounter);

    // The samples that waited come first in the host's block.
    outputOffset = 0;
    // A block shorter than the waiting samples takes only its share: 10 samples out of 16 leave 6,
    // which move to the front of the buffer.
    const int32_t delivered = std::min(n, outLatencyCounter);
    const float* previous = nullptr;
    for (int32_t c = 0; c < channels && delivered > 0; ++c) {
        float* out = g->outputs[c];
        if (out && out != previous) std::memcpy(out, outLatency[c], sizeof(float) * delivered);
        previous = out;
    }
    if (verbose && delivered > 0)
        log.post("copyBuffers outLatency + %d to output + %d, numsamples %d", 0, 0, delivered);
    const int32_t waiting = outLatencyCounter - delivered;
    // The source and destination ranges can overlap, hence memmove.
    for (int32_t c = 0; c < kChannels && delivered > 0 && waiting > 0; ++c)
        std::memmove(outLatency[c], outLatency[c] + delivered, sizeof(float) * waiting);
    outLatencyCounter = waiting;

    // What the last chunk rendered beyond the host's block waits for the next.
    if (ready > 0) {
        // The surplus goes behind any samples still waiting, and the bound keeps it inside the
        // 16-sample buffer.
        const int32_t room = std::min(ready, kLatency - outLatencyCounter);
        for (int32_t c = 0; c < channels && room > 0; ++c) {
            const int32_t slot = channelMap[c];
            if (slot < 0 || slot >= g->numChannelWorkBuffers) continue;
            std::memcpy(outLatency[c] + outLatencyCounter, g->channelWorkBuffers + kMaxChunk * slot + readyFrom,
                        sizeof(float) * room);
        }
        if (verbose)
            log.post("copyBuffers AudioOutBuffers + %d to outLatency + %d, numsamples %d", readyFrom, outLatencyCounter,
                     room);
        outLatencyCounter += std::max(room, 0);
    }

    // The main output volume, ramped over the block on the first bus.
    OX_MainLoopCircuit* root = engine->getRootCircuit();
    const float target = root ? static_cast<float>(root->getOutputLevel() * 0.01) : 1.0f;
    // The first block after a reset starts at the target, with no fade from an arbitrary gain.
    if (lastGain < 0.0f) lastGain = target;
    const int32_t busZero = std::min(std::max(busChannels[0], 0), kChannels);
    previous = nullptr;
    for (int32_t c = 0; c < busZero && n > 0; ++c) {
        float* out = g->outputs[c];
        // Neighbouring channels may share one buffer; scaling it twice would apply the gain
        // squared.
        if (out && out != previous) {
            const float step = (target - lastGain) / static_cast<float>(n);
            // The last sample takes the target itself, so rounding in the steps cannot leave the
            // ramp short. From 0 to 1 over 4 samples the gains are 0.25, 0.5, 0.75 and 1.
            for (int32_t i = 0; i < n; ++i) out[i] *= i + 1 == n ? target : lastGain + step * static_cast<float>(i + 1);
        }
        previous = out;
    }
    lastGain = target;
    if (verbose)
        log.post("post everything inLatencyCounter %d outLatencyCounter %d", inLatencyCounter, outLatencyCounter);
    return rendered;
}
