#pragma once
// The engine's musical clock: the musical-time fields of the render globals,
// moved by the host's transport once per host block and by the render once
// per render step (a run of 16-sample chunks). It follows the host's position
// while the host plays, keeps running at the tempo while it does not, knows
// where bars begin, flags a new bar to the modules and drives the swing clock.
//
// All of it runs on the render thread of one engine: the adapters call
// setCurrentQuarter inside their process call, the render the step
// operations around every step. No lock, no allocation, no system call.
#include <cstdint>

struct OX_Globals;

namespace OX_Transport {

// Swing periods: steps per quarter note for each value of `swingGrid`.
inline constexpr int32_t kSwingGridCount = 24;
// The bar-start search gives up after this many bars.
inline constexpr int32_t kMaxBarSearch = 100000;

// The steps per quarter note of a swing grid value (clamped to the table).
double swingStepsPerQuarter(int32_t grid);

// The host's position of this block, after the adapter has written `tempo`
// and `quartersPerBar`. A non-finite position or bar start is ignored (the
// clock keeps its values); a non-finite bar length takes the last valid one,
// one of 0 or below becomes 4.
void setCurrentQuarter(OX_Globals* g, bool playing, double hostQuarter, double hostBarStartQuarter);

// The start of a host block's render of `samples` samples.
void beginRenderBlock(OX_Globals* g, uint32_t samples);

// The start of a render step of `samples` samples (whole chunks): its length
// in quarters, the bar-restart check and the swing clock.
void advanceRenderStep(OX_Globals* g, uint32_t samples);

// The end of a render step: musical time moves on to the step's end.
void endRenderStep(OX_Globals* g);

// True when a bar restarted in this step and at least 4 chunks passed since
// `chunk`.
bool barRestartedSince(const OX_Globals* g, uint64_t chunk);

// The sample-rate fields a plug-in adapter writes when the host's rate
// changes: the rate and its period in both precisions, the truncated rate and
// the per-sample form of the frequency base. A rate that is not positive and
// finite changes nothing (false). [main thread, processing stopped]
bool setSampleRate(OX_Globals* g, double rate);

}  // namespace OX_Transport
