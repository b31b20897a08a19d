// The channel maps of the chunked render: which host input feeds each engine
// channel, which engine channel feeds each host output, which outputs pass
// their input through, and the channel positions the modules read from the
// render globals. Rebuilt from the host's pointers at the start of every
// chunked block; entries a layout does not write keep their older values.
#include <algorithm>

#include "OrvexFrame/manager/OX_AudioMan.h"

namespace {

constexpr int32_t kChannels = OX_BlockRenderState::kChannels;

int32_t countPresent(float* const* pointers) {
    int32_t n = 0;
    for (int32_t i = 0; i < kChannels; ++i) n += pointers[i] ? 1 : 0;
    return n;
}

}  // namespace

void OX_AudioMan::handleMultichannelSettings(float* const* inputs, float* const* outputs) {
    OX_BlockRenderState& state = blockRender;
    for (int32_t i = 0; i < kChannels; ++i) {
        state.inputMap[i] = inputs[i] ? i : -1;
        state.outputMap[i] = outputs[i] ? i : -1;
        state.passThrough[i] = 0;
    }
    const int32_t numIn = countPresent(inputs);
    const int32_t numOut = countPresent(outputs);
    if (globals) {
        globals->monoOutput = 0;
        globals->monoInput = 0;
        globals->multichannelInput = numIn > 2 ? 1 : 0;
        globals->evenSurroundInput = numIn == 4 || numIn == 6 || numIn == 8 ? 1 : 0;
        globals->monoInput = numIn < 3 && (numIn == 1 || (inputs[0] && inputs[0] == inputs[1])) ? 1 : 0;
    }

    enum class Kind { Mono, Stereo, Multichannel };
    Kind kind = Kind::Multichannel;
    if (numOut < 3) kind = numOut <= 1 || outputs[0] == outputs[1] ? Kind::Mono : Kind::Stereo;

    switch (kind) {
        case Kind::Stereo:
            state.channelPositions[0] = -1.0f;
            state.channelPositions[1] = 1.0f;
            for (int32_t i = 2; i < kChannels; ++i) {
                state.inputMap[i] = -1;
                state.outputMap[i] = -1;
                state.passThrough[i] = 1;
            }
            state.channelPositionCount = 3.0f;
            break;
        case Kind::Mono:
            std::fill(std::begin(state.channelPositions), std::end(state.channelPositions), 0.0f);
            for (int32_t i = 0; i < kChannels; ++i) {
                if (inputs[i]) state.inputMap[i] = 0;
                if (outputs[i]) state.outputMap[i] = 0;
            }
            if (globals) globals->monoOutput = 1;
            state.channelPositionCount = 7.0f;
            break;
        case Kind::Multichannel: {
            constexpr float kFront[4] = {-1.0f, 1.0f, 0.0f, 0.0f};
            std::copy(kFront, kFront + 4, state.channelPositions);
            // The surround pairs; with an odd input count (a centre) they sit
            // one place lower and the last place keeps its value.
            const int32_t first = numIn % 2 != 0 ? 3 : 4;
            for (int32_t k = 0; k < 6; ++k) {
                state.channelPositions[first + 2 * k] = -static_cast<float>(k + 2);
                state.channelPositions[first + 2 * k + 1] = static_cast<float>(k + 2);
            }
            state.channelPositionCount = static_cast<float>(numIn % 2);
            break;
        }
    }
    if (globals) globals->channelPositionTable = state.channelPositions;
}
