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

namespace OX_PatchText {

// Object messages around state requests and loads.
constexpr int32_t kMsgStateRequest = 89;  // 0 before a state text is written, 1 after
constexpr int32_t kMsgPatchRead = 90;     // 0 when a load begins, the revision when it ends

// Parameter flag bits of the patch format.
constexpr uint32_t kFlagModSource = 0x10;
constexpr uint32_t kFlagHidden = 0x100;
constexpr uint32_t kFlagNeverSaved = 0x500;  // hidden and 0x400
constexpr uint32_t kFlagLocked = 0x800;
constexpr uint32_t kFlagNamedValues = 0x4000;
constexpr uint32_t kFlagExcluded = 0x8000;  // not saved while "0Instnc" is set
constexpr uint32_t kFlagFiltered = 0x400000;  // a position in the filtered (via) source list
constexpr uint32_t kFlagMarked = 0x04000000;  // writer: record pending; reader: default pending
constexpr uint32_t kFlagRawBytes = 0x08000000;
constexpr uint32_t kFlags2NoModulePreset = 0x2;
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
