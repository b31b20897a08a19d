#pragma once
// What a run of the patch script machine keeps and reports, apart from the
// compiler: why a run stopped, the run's result, and the registers saved
// around one call of a user function. The run reports need no compiler
// header; the machine keeps one frame per active call.
#include <cstdint>

#include "OrvexFrame/script/KeyWordMan.h"

namespace OX_Script {

enum class StopReason {
    kNone,             // nothing has run yet
    kFinished,         // ran to the end of the block
    kChainLimit,       // "stopped machine after 100000 instruction chains"
    kMissingCallback,  // reached a record without routine
    kCallDepth,        // more than 256 nested calls
    kBadJump,          // an instruction pointer outside the code store
};

struct RunResult {
    StopReason reason = StopReason::kNone;
    int chains = 0;       // chains counted, calls included
    int instruction = 0;  // where a stopped run was
};

// Live registers of one type saved at a call.
inline constexpr int kMaxSavedRegisters = 32;

// Saved registers and parameter values of one active call.
struct CallFrame {
    float f[kMaxSavedRegisters];
    int32_t i[kMaxSavedRegisters];
    float paramF[OX_Symbol::kMaxParams];
    int32_t paramI[OX_Symbol::kMaxParams];
};

}  // namespace OX_Script
