/*
 * Moves data between controls and engine parameters through the view interface, checking a block's
 * kind and declared size before copying; failures come back as false or an empty buffer.
 */
#include "OX_View/Controls/common/OX_View_PolledBlock.h"

#include <algorithm>
#include <cstring>

#include "OX_View/OX_View_Interface.h"
#include "OrvexFrame/object/OX_Types.h"

namespace OX_PolledBlock {

bool fits(const ParamInfo* info, size_t size) {
    // A data block's maximum holds its size in bytes.
    return info && info->baseKind() == ParamInfo::kComplex && info->maxValue >= static_cast<float>(size);
}

bool read(OX_View_Interface* vi, const ParamInfo* info, void* out, size_t size) {
    if (!vi || !out || !fits(info, size)) return false;
    // The render may be writing the block: the interface hands out one
    // whole copy.
    return vi->readParameterData(info->ParamID, out, size);
}

bool readFloat(OX_View_Interface* vi, const ParamInfo* info, float* out) {
    if (!vi || !info || !out) return false;
    uint32_t bits = 0;
    if (!vi->readParameterBits(info->ParamID, &bits)) return false;
    // Copies the raw bits into the float's storage, which avoids both a numeric conversion and an
    // aliasing cast.
    std::memcpy(out, &bits, sizeof(float));
    return true;
}

std::vector<char> sizedBuffer(const ParamInfo* info, const void* data, size_t size, bool text) {
    // Refusing sizes below 1 also keeps buffer.size() - 1 from wrapping below.
    if (!info || info->baseKind() != ParamInfo::kComplex || info->maxValue < 1.0f) return {};
    std::vector<char> buffer(static_cast<size_t>(info->maxValue), 0);
    // For an 8-byte block, a 10-byte text is cut to 7 bytes and the eighth stays zero.
    const size_t room = text ? buffer.size() - 1 : buffer.size();
    if (data) std::memcpy(buffer.data(), data, std::min(size, room));
    return buffer;
}

}  // namespace OX_PolledBlock
