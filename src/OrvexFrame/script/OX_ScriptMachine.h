#pragma once
// The interpreter of the patch script machine: runs compiled instruction
// records against a script's variable store. It needs nothing of the
// compiler: a program is a run of records (OX_ScriptInstructions.h) and the
// store is the script's variables (OX_PScript); what a run reports is in
// OX_ScriptProgram.h.
//
// A run goes chain by chain: each chain calls one record's routine after the
// other until one ends the chain; the run then moves past that record. It
// stops at the end of the records, after kChainLimit chains, at a record
// without routine, beyond kMaxCallDepth nested user-function calls, or at a
// jump outside the records, and says which in lastRun().
//
// Threads: a machine belongs to the one thread that loads the patch.
#include <cstdint>
#include <memory>

#include "OrvexFrame/script/OX_ScriptInstructions.h"
#include "OrvexFrame/script/OX_ScriptProgram.h"

class OX_PScript;
struct OX_ScriptOps;

class OX_ScriptMachine {
public:
    static constexpr int kRegisters = 128;      // usable registers per file
    static constexpr int kChainLimit = 100000;  // chains per run
    static constexpr int kMaxCallDepth = 256;   // active user-function calls

    // [the thread loading the patch] `variables` outlives the machine.
    explicit OX_ScriptMachine(OX_PScript& variables);
    ~OX_ScriptMachine();
    OX_ScriptMachine(const OX_ScriptMachine&) = delete;
    OX_ScriptMachine& operator=(const OX_ScriptMachine&) = delete;

    // [the thread loading the patch] Runs records start .. end - 1 of the
    // `count` records at `code`; jumps may reach any of the `count`.
    void run(const OX_Instruction* code, int count, int start, int end);

    // How the last run ended.
    const OX_Script::RunResult& lastRun() const { return lastRun_; }

    // Register values, for tools and tests.
    float floatRegister(int r) const { return fr_[r & 0xFF]; }
    int intRegister(int r) const { return ir_[r & 0xFF]; }

    // The machine's own random generator (two words, both 0 at the start):
    // one draw in [0, 1).
    float nextRandom();

private:
    friend struct OX_ScriptOps;

    // Runs one chain from ip_; answers false when the run must stop.
    bool runChain();
    void halt(OX_Script::StopReason reason);

    OX_PScript& vars_;
    const OX_Instruction* code_ = nullptr;
    int codeCount_ = 0;

    int ip_ = 0;
    int chains_ = 0;
    int callDepth_ = 0;
    int backJumps_ = 0;  // backward branches taken in the current chain
    bool halted_ = false;
    // The files hold 256 entries though the compiler uses only 128, so no
    // operand byte can ever reach outside them.
    float fr_[256] = {};
    int32_t ir_[256] = {};

    // One frame per active call; allocated once, for the deepest call
    // allowed, at the first call.
    std::unique_ptr<OX_Script::CallFrame[]> frames_;

    uint32_t randX_ = 0;
    uint32_t randY_ = 0;

    OX_Script::RunResult lastRun_;
};
