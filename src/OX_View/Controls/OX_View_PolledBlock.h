#pragma once
// Reading the data blocks that the engine changes on its own (level records,
// the sounding-note bitmap) from the controls' view-timer calls: the block is
// copied out whole, and only when the bound parameter says it is at least as
// large as the reader expects, so a short or missing block never lets a
// control read past the engine's buffer.
//
// Threads: [main thread] (the view timer).
#include <cstddef>
#include <cstdint>

class OX_ViewControl;
class OX_View_Interface;
struct ParamInfo;

namespace OX_PolledBlock {

// True when `info` is a data block of at least `size` bytes.
bool fits(const ParamInfo* info, size_t size);
// Copies `size` bytes of the block bound to `info` into `out`; false (and
// `out` untouched) when the block is too small, unbound or not published.
bool read(OX_View_Interface* vi, const ParamInfo* info, void* out, size_t size);
// The float value of a numeric parameter through the view interface, or
// false when there is none.
bool readFloat(OX_View_Interface* vi, const ParamInfo* info, float* out);

}  // namespace OX_PolledBlock
