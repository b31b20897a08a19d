#pragma once
// Reading the data blocks that the engine changes on its own (level records,
// the sounding-note bitmap) from the controls' view-timer calls: the block is
// copied out whole, and only when the bound parameter says it is at least as
// large as the reader expects, so a short or missing block never lets a
// control read past the engine's buffer. Blocks and texts sent to the engine
// go out in a zeroed buffer of the parameter's own size, as the engine
// copies that many bytes.
//
// Threads: [main thread] (the view timer).
#include <cstddef>
#include <cstdint>
#include <vector>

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

// A zeroed buffer of the block's size holding the first `size` bytes of
// `data`; a text (`text`) is cut so its closing zero stays. Empty when the
// parameter is no data block.
std::vector<char> sizedBuffer(const ParamInfo* info, const void* data, size_t size, bool text);

}  // namespace OX_PolledBlock
