#pragma once
// The instruction set of the patch script machine: the instruction record,
// the routine contract and the table of all 174 instructions.
//
// Every record carries the routine that executes it. A routine works on the
// record at the machine's instruction pointer, advances the pointer (or
// branches) and answers true to hand on to the next record, or answers false
// to end the chain, leaving the pointer on itself. The interpreter's inner
// loop calls one routine after the other until one ends the chain; it does
// not rely on the compiler turning the hand-on into a tail call.
#include <cstdint>

class OX_ScriptMachine;
struct OX_Instruction;

// [any thread except audio; the thread loading the patch] Executes one record.
using OX_Routine = bool (*)(OX_ScriptMachine& machine, const OX_Instruction& record);

struct OX_Instruction {
    uint8_t info = 0;    // operand kind, for the listing (16 control, 25 unpatched break)
    uint8_t opB = 0;     // second register
    uint8_t opA = 0;     // first register
    uint8_t opcode = 0;  // instruction number
    union Immediate {
        float f;
        int32_t i;
        void* p;
        int64_t raw;
    } imm{};
    OX_Routine routine = nullptr;  // none for "stop"
};

namespace OX_Script {

// Opcodes the compiler writes by number.
enum Opcode : int {
    kEndOfLine = 0,
    kStop = 1,
    kNop = 2,
    kJump = 3,
    kBranch = 4,
    kBranchTrue = 5,
    kBranchFalse = 6,
    kJSR = 7,
    kRTS = 8,
    kLoadF = 9,
    kLoadI = 10,
    kLoadFIdx = 11,
    kLoadIIdx = 12,
    kLoadConstF = 13,
    kLoadConstI = 14,
    kLoadObjF = 15,
    kLoadObjI = 16,
    kStoreF = 17,
    kStoreI = 18,
    kStoreFIdx = 19,
    kStoreIIdx = 20,
    kStoreObjF = 21,
    kStoreObjI = 22,
    kValueEnd = 23,
    kArgumentEnd = 24,
    kPreInc = 25,
    kPreDec = 27,
    kNegate = 29,
    kNot = 31,
    kComplement = 33,
    kMoveFF = 37,  // f<-f, then i<-i, f<-i, i<-f
    kMul = 41,
    kDiv = 45,
    kMod = 49,
    kAdd = 53,
    kSub = 57,
    kShl = 61,
    kShr = 65,
    kLess = 69,
    kLessEq = 73,
    kGreater = 77,
    kGreaterEq = 81,
    kEqual = 85,
    kNotEqual = 89,
    kPostInc = 121,
    kPostDec = 123,
    kAssign = 125,
    kAddAssign = 129,
    kSubAssign = 133,
    kMulAssign = 137,
    kDivAssign = 141,
    kCallF = 169,
    kCallI = 170,
    kCallObjF = 171,
    kCallObjI = 172,
    kDone = 173,
    kOpcodeCount = 174
};

// Instruction kinds of the table.
enum Kind : int { kKindControl = 0, kKindValue = 1, kKindStore = 2, kKindCompound = 3, kKindStep = 4 };

struct InstructionInfo {
    int opcode;
    int kind;
    int binary;
    int precedence;
    OX_Routine routine;
    char name[32];
};

// The table in opcode order, then the end entry (opcode -1).
extern const InstructionInfo kInstructionTable[kOpcodeCount + 1];

// The entry of `opcode`; the end entry for a number outside the table.
const InstructionInfo& instruction(int opcode);

// The routine of "JSR" and of the method call, which the compiler writes
// into call records.
OX_Routine jsrRoutine();
OX_Routine objectMethodRoutine();

// Conversions the machine uses everywhere a float becomes an int: truncation
// toward zero, NaN gives 0, values beyond the int range give its ends.
int32_t floatToInt(float value);

// Integer division and remainder that never trap: a zero divisor gives 0,
// and INT_MIN / -1 gives INT_MIN (its remainder 0).
int32_t divide(int32_t a, int32_t b);
int32_t remainder(int32_t a, int32_t b);

}  // namespace OX_Script
