#pragma once
// How much the script machine and its key words write to the log. Errors
// and warnings are always written; the listing, the variable dump and the
// informational lines at kLogNormal; the compiler's step-by-step trace only
// at kLogTrace.
#include "OrvexFrame/std/OX_STD.h"

namespace OX_Script {
enum LogLevel : int { kLogErrors = 0, kLogNormal = 1, kLogTrace = 2 };
}  // namespace OX_Script

#define OX_SCRIPT_LOG(level, wanted, ...)                     \
    do {                                                      \
        if ((level) >= (wanted)) ::OX_STD::print(__VA_ARGS__); \
    } while (0)
