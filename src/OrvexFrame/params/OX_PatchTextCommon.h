#pragma once
// Constants and small helpers shared by the patch text writer, the reader
// and the packet code of the parameter core. Internal to the params area.
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"
#include "OrvexFrame/object/OX_Messages.h"

namespace OX_PatchText {

// Object messages around state requests and loads.
constexpr int32_t kMsgStateRequest = OX_EngineMessage::kStateRequest;  // 0 before a state text is written, 1 after
constexpr int32_t kMsgPatchRead = OX_EngineMessage::kPatchRead;     // 0 when a load begins, the revision when it ends

// The parameter flag bits are ParamInfo's (OrvexFrame/object/OX_Types.h).
constexpr int32_t kKindText = ParamInfo::kKindText;

// Object flag of a circuit (parents that take part in a module preset).
constexpr uint32_t kObjectCircuit = 0x4;

// The largest binary section a reader accepts.
constexpr int32_t kMaxBinaryBytes = 1000000;

constexpr float kNoRevision = 16518.0f;

// The first name of a short-name field (which may hold an alias list),
// always terminated.
inline void firstName(char (&out)[33], const char* field, size_t capacity) {
    const size_t n = strnlen(field, capacity < 32 ? capacity : 32);
    std::memcpy(out, field, n);
    out[n] = 0;
}

// Rounds half away from zero, saturated.
inline int32_t roundHalfAway(float value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0f) return INT32_MAX;
    if (value <= -2147483648.0f) return INT32_MIN;
    const double d = value;
    return static_cast<int32_t>(d < 0.0 ? -std::floor(-d + 0.5) : std::floor(d + 0.5));
}

// Messages the format's tools expect on standard output (muted with the
// log).
inline void say(const char* format, ...) {
    if (OX_STD::logMuted) return;
    va_list ap;
    va_start(ap, format);
    std::vprintf(format, ap);
    va_end(ap);
    std::fflush(stdout);
}

}  // namespace OX_PatchText
