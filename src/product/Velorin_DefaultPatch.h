#pragma once
// The product's built-in default patch: the sound a new instance plays, kept
// as patch text in the format the patch writer produces and loaded through
// the same state path as a host restore.
//
// Its one source is data/Default.vxp, which the build compiles in byte for
// byte (velorin_embed_text); the factory presets (data/make_presets.py) and
// the tests start from the same file.
//
// The sound: two oscillators in unison, a bright phase-distorted one and a
// softer one with another waveform twelve cents sharp (fine tune 6, at two
// cents a unit), mixed by Multiple1 into the ladder filter Filt1, whose
// cutoff follows the key, Env2 and the mod wheel; Env1 shapes the level
// through the two voice mixers, whose levels add (6 + 12 %): sixteen voices
// at full velocity peak near -2 dBFS, the demonstration phrase near -8 dBFS.
// The effect grid runs the spring reverb (30 % wet, full width) and the
// delay (side taps of 2 and 4 sixteenths at 30 %, darkened, without wow,
// whose sweep would follow the host's block size), which give the sound its
// stereo image; distortion and phaser stay off. Sixteen voices, no
// transposition. Written by the patch writer, binary section included.
#include <cstdint>

namespace Velorin_DefaultPatch {

// The patch text (zero-terminated) and its length without the zero.
const char* text();
int32_t length();

}  // namespace Velorin_DefaultPatch
