// The code writer of the script compiler: turns one stretch of pending
// operands into instructions. It loads the operands, applies prefix
// operators, performs the binary operators level by level (left operands
// accumulate from left to right), stores assignments, applies postfix steps
// and moves the values into the registers of the result record.
#include <cstring>

#include "OrvexFrame/script/OX_MachineCompiler.h"

using namespace OX_Script;

// Leaves the enclosing function with a negative code and lets zero and positive answers pass,
// dropping their value. The do/while wrapper makes it one statement, so it can stand as the body
// of an if without braces.
#define TRY(expr)              \
    do {                       \
        int r_ = (expr);       \
        if (r_ < 0) return r_; \
    } while (0)

// Picks the register bank of an operand, and with it the form of the opcode in load(),
// applyPrefixes() and the binary step. A new float kind has to be added to this list, or its value
// would be put into an int register.
bool OX_MachineCompiler::isIntOperand(int kind) {
    switch (kind) {
        case kFloatVar:
        case kFloatElement:
        case kFloatLiteral:
        case kFloatObject:
        case kFloatResult: return false;
        default: return true;  // ints, whole arrays (their storage index) and the rest
    }
}

// Hands out registers by counting up, with one counter for each bank; none is freed singly.
// Callers free them by setting fIx_ and iIx_ back, as writeLine() does after a stretch and
// semicolon() after a statement. At the limit reg stays unchanged and a negative code is returned.
int OX_MachineCompiler::allocate(bool isInt, int& reg) {
    if (isInt) {
        if (iIx_ >= kRegisters) return kErrIntRegisters;
        reg = iIx_++;
    } else {
        if (fIx_ >= kRegisters) return kErrFloatRegisters;
        reg = fIx_++;
    }
    return 0;
}

namespace {

// Operands are narrowed to one byte, so a register of -1 would turn into 255; where a slot may
// lack a register, callers test reg >= 0 first. The immediate is left for the caller to set.
OX_Instruction record(int opcode, int a, int b, int info) {
    OX_Instruction rec;
    rec.opcode = static_cast<uint8_t>(opcode);
    rec.opA = static_cast<uint8_t>(a);
    rec.opB = static_cast<uint8_t>(b);
    rec.info = static_cast<uint8_t>(info);
    rec.routine = instruction(opcode).routine;
    return rec;
}

// The level decides in which step of writeLine() a slot is handled: 4 marks the prefix operators,
// 5 to 12 are the binary passes, and 13 ends a value.
int precedenceOf(int opcode) { return instruction(opcode).precedence; }

}  // namespace

// Brings one operand into a fresh register and notes it in r.reg, which the later steps of
// writeLine() work on. An element needs its index in indexReg beforehand; compileIndex() has
// emitted that code while the operand was read.
int OX_MachineCompiler::load(PreCode& r) {
    bool isInt = isIntOperand(r.kind);
    OX_Instruction rec;
    switch (r.kind) {
        case kFloatVar:
        case kIntVar:
            TRY(allocate(isInt, r.reg));
            rec = record(isInt ? kLoadI : kLoadF, r.reg, 0, r.kind);
            rec.imm.i = r.value.var->index;
            OX_SCRIPT_LOG(logLevel_, kLogTrace, "> %d: Loading %s %s -> %d\n", ip_, isInt ? "int" : "float",
                          r.value.var->name, r.reg);
            return emitRecord(rec);
        case kFloatElement:
        case kIntElement:
            TRY(allocate(isInt, r.reg));
            rec = record(isInt ? kLoadIIdx : kLoadFIdx, r.reg, r.indexReg, r.kind);
            rec.imm.i = r.value.var->index;
            OX_SCRIPT_LOG(logLevel_, kLogTrace, "> %d: Loading %s %s[] %d -> %d\n", ip_, isInt ? "int" : "float",
                          r.value.var->name, r.indexReg, r.reg);
            return emitRecord(rec);
        case kFloatArrayRef:
        case kIntArrayRef:
            TRY(allocate(true, r.reg));
            rec = record(kLoadConstI, r.reg, 0, r.kind);
            rec.imm.i = r.value.var->index;
            return emitRecord(rec);
        case kFloatLiteral:
            TRY(allocate(false, r.reg));
            rec = record(kLoadConstF, r.reg, 0, r.kind);
            rec.imm.f = r.value.f;
            OX_SCRIPT_LOG(logLevel_, kLogTrace, "> %d: Loading %.2f -> %d\n", ip_, static_cast<double>(r.value.f), r.reg);
            return emitRecord(rec);
        case kIntLiteral:
            TRY(allocate(true, r.reg));
            rec = record(kLoadConstI, r.reg, 0, r.kind);
            rec.imm.i = r.value.i;
            OX_SCRIPT_LOG(logLevel_, kLogTrace, "> %d: Loading %d -> %d\n", ip_, r.value.i, r.reg);
            return emitRecord(rec);
        case kFloatObject:
        case kIntObject:
            TRY(allocate(isInt, r.reg));
            rec = record(isInt ? kLoadObjI : kLoadObjF, r.reg, 0, r.kind);
            rec.imm.p = r.value.obj;
            OX_SCRIPT_LOG(logLevel_, kLogTrace, "> %d: Loading Object -> %s %d\n", ip_, isInt ? "i" : "f", r.reg);
            return emitRecord(rec);
        case kFloatResult:
        case kIntResult:
            // A group or call: the value is already in its register.
            OX_SCRIPT_LOG(logLevel_, kLogTrace, "BUG: Can't load specified type %d\n", r.kind);
            return 0;
        default:
            // An operator without an operand on one side: the operand reads
            // as the int 0, so no register is used unset.
            OX_SCRIPT_LOG(logLevel_, kLogNormal, "BUG: Can't load specified type %d\n", r.kind);
            r.kind = kIntLiteral;
            r.value.raw = 0;
            TRY(allocate(true, r.reg));
            rec = record(kLoadConstI, r.reg, 0, kIntLiteral);
            rec.imm.i = 0;
            return emitRecord(rec);
    }
}

// Carries the value in r.reg back to the place load() would read it from, with the same index or
// object pointer. Needed after assignments and the ++ and -- steps. Kinds without a place of their
// own, such as literals, emit nothing and still answer 0.
int OX_MachineCompiler::store(const PreCode& r) {
    OX_Instruction rec;
    switch (r.kind) {
        case kFloatVar:
        case kIntVar:
            rec = record(r.kind == kIntVar ? kStoreI : kStoreF, r.reg, 0, r.kind);
            rec.imm.i = r.value.var->index;
            return emitRecord(rec);
        case kFloatElement:
        case kIntElement:
            rec = record(r.kind == kIntElement ? kStoreIIdx : kStoreFIdx, r.reg, r.indexReg, r.kind);
            rec.imm.i = r.value.var->index;
            return emitRecord(rec);
        case kFloatObject:
        case kIntObject:
            rec = record(r.kind == kIntObject ? kStoreObjI : kStoreObjF, r.reg, 0, r.kind);
            rec.imm.p = r.value.obj;
            return emitRecord(rec);
        case kFloatResult:
        case kIntResult: OX_SCRIPT_LOG(logLevel_, kLogNormal, "WARNING: Can't store a Result Code\n"); return 0;
        default: return 0;
    }
}

// Computes the prefix operators in front of a literal while compiling.
void OX_MachineCompiler::foldPrefixes(int j, int start, PreCode& r) {
    bool isInt = r.kind == kIntLiteral;
    // Walking left from the literal lets the nearest operator work first: in -!0 the ! gives 1,
    // the minus then gives -1, and a single load of -1 is emitted. The walk ends at the first slot
    // that is not a prefix, so earlier operands are not touched.
    for (int k = j - 1; k >= start && precedenceOf(pre_[k].opcode) == 4; --k) {
        int op = pre_[k].opcode;  // markers hold the float form
        if (isInt) {
            // Unsigned arithmetic makes a step or a negation wrap around. On a signed int,
            // negating the smallest value or stepping past the largest would be undefined.
            auto u = static_cast<uint32_t>(r.value.i);
            switch (op) {
                case kPreInc: u += 1u; break;
                case kPreDec: u -= 1u; break;
                case kNegate: u = 0u - u; break;
                case kNot: u = u == 0 ? 1u : 0u; break;
                default: u = ~u; break;
            }
            r.value.i = static_cast<int32_t>(u);
        } else {
            float f = r.value.f;
            switch (op) {
                case kPreInc: f += 1.f; break;
                case kPreDec: f -= 1.f; break;
                case kNegate: f = -f; break;
                case kNot: f = f != 0.f ? 1.f : 0.f; break;  // a truth test, kept as it always was
                default: f = static_cast<float>(~floatToInt(f)); break;
            }
            r.value.f = f;
        }
    }
}

// Emits the prefix operators in front of a loaded value, innermost first.
int OX_MachineCompiler::applyPrefixes(int j, int start, PreCode& r) {
    // Works in place on r.reg, so the slot goes on standing for the result. A ++ or -- is stored
    // before the next prefix is emitted: in -++a the variable receives a + 1, while the register
    // ends up with the negative of it.
    for (int k = j - 1; k >= start && precedenceOf(pre_[k].opcode) == 4; --k) {
        OX_SCRIPT_LOG(logLevel_, kLogTrace, "found Prefix\n");
        bool value = (r.kind >= kFloatVar && r.kind <= kIntElement) || r.kind == kFloatObject ||
                     r.kind == kIntObject || r.kind == kFloatResult || r.kind == kIntResult;
        if (!value || r.reg < 0) {
            OX_STD::print("WARNING: Prefixing non-Value Type in Line %d\n", line_);
            continue;
        }
        int marker = pre_[k].opcode;  // the float form
        // The int form of a prefix opcode directly follows its float form, hence the + 1.
        TRY(emitRecord(record(marker + (isIntOperand(r.kind) ? 1 : 0), r.reg, 0, r.kind)));
        if (marker == kPreInc || marker == kPreDec) TRY(store(r));
    }
    return 0;
}

// Writes the slots from start to prePointer_, both included. The code that closes a statement,
// group, argument list, index or initialiser calls it after marking the last operand as a value
// end. res may be null when no value is wanted. On success the slots are empty again, prePointer_
// is back at start, and of the registers used here just those handed to results stay taken.
int OX_MachineCompiler::writeLine(int start, Result* res) {
    int end = prePointer_;
    OX_SCRIPT_LOG(logLevel_, kLogTrace, "Writing Line %d from %d to %d \t\t f_ix=%d, i_ix=%d\n", line_, start, end, fIx_,
                  iIx_);
    int savedF = fIx_, savedI = iIx_;

    // 1. A prefix marker takes over the operand after it; value ends reserve
    // one register of each type for the result moves.
    for (int j = end - 1; j >= start; --j) {
        // Going from right to left lets a chain of markers pass the operand along: in -!a the !
        // copies a first and the minus then copies it from the !. Step 8 relies on this when the
        // first slot is a marker and its kind decides the result type.
        if (pre_[j].kind != kPrefixMarker) continue;
        const PreCode& nxt = pre_[j + 1];
        pre_[j].kind = nxt.kind;
        pre_[j].value = nxt.value;
        pre_[j].reg = nxt.reg;
        pre_[j].indexReg = nxt.indexReg;
    }
    for (int j = start; j <= end; ++j) {
        if (pre_[j].opcode == kNop) pre_[j].opcode = kValueEnd;
        // Step 7 sets the counters back, so the result moves allocate exactly the registers
        // skipped here. With two value ends and counters at 0, registers 0 and 1 of both banks are
        // held back and operands load from 2 on; moving the first result therefore cannot
        // overwrite an operand that the second one still needs.
        if (precedenceOf(pre_[j].opcode) == 13) {
            int unused;
            TRY(allocate(false, unused));
            TRY(allocate(true, unused));
        }
    }

    // 2 and 3. Loads with their prefix operators.
    bool assignmentSeen = false;
    for (int j = start; j <= end; ++j) {
        PreCode& r = pre_[j];
        const InstructionInfo& info = instruction(r.opcode);
        if (info.precedence == 4) continue;
        bool isStore = info.kind == kKindStore;
        // The left side of an assignment only needs a register, unless it is
        // also the right side of an assignment before it (a = b = c).
        if (info.kind == kKindValue || info.kind == kKindCompound || info.kind == kKindStep ||
            (isStore && assignmentSeen)) {
            // A literal takes its prefixes before the load, because the folded value is what gets
            // loaded. Other operands are known only at run time, so their prefixes must follow the
            // load and work on the register.
            bool literal = r.kind == kFloatLiteral || r.kind == kIntLiteral;
            if (literal) foldPrefixes(j, start, r);
            TRY(load(r));
            if (!literal) TRY(applyPrefixes(j, start, r));
        } else if (isStore) {
            if (r.kind != kFloatResult && r.kind != kIntResult) TRY(allocate(isIntOperand(r.kind), r.reg));
        }
        if (isStore || info.kind == kKindCompound) assignmentSeen = true;
    }

    // 4. Binary operators, level by level.
    for (int level = 5; level <= 12; ++level) {
        for (int j = start; j <= end; ++j) {
            for (;;) {
                PreCode& a = pre_[j];
                const InstructionInfo& ia = instruction(a.opcode);
                // The operator sits in the slot of its left operand, and the right operand is the
                // next slot whose level is not below this pass. In 2 + 3 * 4 the * pass turns slot
                // 1 into 12 and gives it the value end of slot 2; the later + pass then joins slot
                // 0 with slot 1 to 14. A value end has level 13 and matches no pass, so separate
                // arguments are not joined.
                if (ia.precedence != level || !ia.binary) break;
                int k = j + 1;
                while (k <= end && precedenceOf(pre_[k].opcode) < level) ++k;
                if (k > end) break;
                PreCode& b = pre_[k];
                if (a.reg >= 0 && b.reg >= 0) {
                    bool ai = isIntOperand(a.kind), bi = isIntOperand(b.kind);
                    // Four opcodes lie side by side for the register types: float-float, int-int,
                    // float-int, int-float. The result stays in the left register and a.kind is
                    // unchanged, so the left operand sets the type of the whole chain.
                    int offset = !ai && !bi ? 0 : ai && bi ? 1 : !ai ? 2 : 3;
                    if (ai != bi) OX_SCRIPT_LOG(logLevel_, kLogTrace, "type cast!\n");
                    OX_Instruction rec = record(a.opcode + offset, a.reg, b.reg, a.kind);
                    rec.imm.raw = a.value.raw;
                    OX_SCRIPT_LOG(logLevel_, kLogTrace, "%d performing %d: %d -> %s -> %d: %d\n", ip_, a.opcode + offset,
                                  j, instruction(a.opcode + offset).name, k, b.reg);
                    TRY(emitRecord(rec));
                    if (ia.kind == kKindStore || ia.kind == kKindCompound) TRY(store(a));
                }
                // The left slot inherits the operator that followed b and the loop looks at it
                // again, so a - b - c is worked out as (a - b) - c. Marking b as done keeps it
                // from being taken as an operand again.
                a.opcode = b.opcode;
                b.opcode = kDone;
            }
        }
    }

    // 6. Postfix steps, after the rest of the statement.
    for (int j = start; j <= end; ++j) {
        PreCode& r = pre_[j];
        if (r.opcode < kPostInc || r.opcode > kPostDec + 1) continue;
        if (r.reg >= 0) {
            // The step changes the register of the marked slot, while the copy made in
            // operatorChar() has its own register and has served the expression already. For b =
            // a++ with a at 5, b receives 5 and a becomes 6.
            int op = (r.opcode >= kPostDec ? kPostDec : kPostInc) + (isIntOperand(r.kind) ? 1 : 0);
            TRY(emitRecord(record(op, r.reg, 0, r.kind)));
            TRY(store(r));
        }
        r.opcode = kDone;
    }

    // 7. The stretch's registers become free.
    fIx_ = savedF;
    iIx_ = savedI;

    // 8. Moves into the result registers.
    if (res) {
        // ei moves on at argument ends but not at plain value ends, so the values of an
        // initialiser share entry 0: three of them get three registers in a row, with firstReg at
        // the first and reg at the last.
        int ei = 0;
        for (int j = start; j <= end; ++j) {
            PreCode& r = pre_[j];
            if (r.opcode != kValueEnd && r.opcode != kArgumentEnd) continue;
            ResultEntry& e = res->e[ei];
            if (e.type == -2) break;
            if (e.type == -1) {
                e.type = isIntOperand(pre_[start].kind) ? 1 : 0;
                OX_SCRIPT_LOG(logLevel_, kLogTrace, "switched result->RegisterType to %d\n", e.type);
            }
            bool dstInt = e.type != 0;
            int target = e.reg;
            // A fixed entry names its register beforehand, as defineFunction() does with register
            // 0 for the return value; other entries receive the next free one.
            if (!e.fixed) {
                TRY(allocate(dstInt, target));
                e.reg = target;
                if (e.firstReg < 0) e.firstReg = target;
            }
            if (e.type == 2 && r.kind != kFloatArrayRef) OX_STD::print("WARNING: expected float[]\n");
            if (e.type == 3 && r.kind != kIntArrayRef) OX_STD::print("WARNING: expected int[]\n");
            bool srcInt = isIntOperand(r.kind);
            if (r.reg >= 0 && !(srcInt == dstInt && r.reg == target)) {
                int op = kMoveFF + (!dstInt && !srcInt ? 0 : dstInt && srcInt ? 1 : !dstInt ? 2 : 3);
                TRY(emitRecord(record(op, target, r.reg, r.kind)));
            }
            if (r.opcode == kArgumentEnd && res->e[ei + 1].type != -2) {
                OX_SCRIPT_LOG(logLevel_, kLogTrace, "result[ %d ].Register = %d\n", ei, target);
                ++ei;
            }
        }
    }

    // 9. Assignments left without a right side store what they hold.
    for (int j = start; j <= end; ++j)
        if (instruction(pre_[j].opcode).kind == kKindStore && pre_[j].reg >= 0) TRY(store(pre_[j]));
    clearSlots(start, end);
    prePointer_ = start;
    return 0;
}
