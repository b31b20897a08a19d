// The bypass path of hosts that bypass the engine themselves: the inputs
// reach the outputs through one delay line per channel, delayed by exactly
// the latency the engine reports, and the meters show the bypass.
#include <algorithm>

#include "OrvexFrame/manager/OX_AudioMan.h"

void OX_AudioMan::createBypassDelays() { bypassDelays.create(); }

void OX_AudioMan::feedBypassDelays() {
    if (!globals) return;
    const int32_t channels = std::min(processDescription.maxChannelsPerBus, OX_BypassDelay::kChannels);
    bypassDelays.feed(globals->inputs, channels, std::max(globals->blockLength, 0));
}

void OX_AudioMan::renderBypassed() {
    if (!globals) return;
    const int32_t channels = std::min(processDescription.maxChannelsPerBus, OX_BypassDelay::kChannels);
    const int32_t passed = bypassDelays.render(globals->inputs, globals->outputs, channels,
                                               std::max(globals->blockLength, 0), processDescription.latency);
    // The passed channels read silence in both meters; the others read as
    // channels without a buffer. Decibels and the peak hold stay.
    constexpr int32_t kMeters = OX_BlockRenderState::kChannels;
    for (int32_t c = 0; c < kMeters; ++c) {
        const float level = c < passed ? 0.0f : -1.0f;
        inputMeterValues[c] = outputMeterValues[c] = level;
        inputMeterValues[kMeters + c] = outputMeterValues[kMeters + c] = 0.0f;
    }
    meterRest[0].settled = meterRest[1].settled = false;
    meterRest[0].absent = false;
    publishMeters();
}
