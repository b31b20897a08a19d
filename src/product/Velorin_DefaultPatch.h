#pragma once
// The product's built-in default patch: the sound a new instance plays, kept
// as patch text in the format the patch writer produces and loaded through
// the same state path as a host restore.
#include <cstdint>

namespace Velorin_DefaultPatch {

// The patch text (zero-terminated) and its length without the zero.
const char* text();
int32_t length();

}  // namespace Velorin_DefaultPatch
