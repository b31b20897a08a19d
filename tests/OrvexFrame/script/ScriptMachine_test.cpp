// The machine: run limits, calls, every instruction family, the code it
// lays out, and what it keeps across the blocks of one patch load.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "FakeParamBinding.h"

using script_test::Load;
using M = OX_MachineCompiler;
using namespace OX_Script;

namespace {

// Builds one record by hand, so tests can run instructions without script text. opA and opB are
// register numbers; for an operation on two operands, opA is the left one and receives the result.
// Opcode and registers are narrowed to 8 bits, so they must lie in 0 to 255.
OX_Instruction rec(int opcode, int a, int b = 0, int32_t imm = 0) {
    OX_Instruction r;
    r.opcode = static_cast<uint8_t>(opcode);
    r.opA = static_cast<uint8_t>(a);
    r.opB = static_cast<uint8_t>(b);
    r.imm.i = imm;
    // The machine runs a record through this pointer, not by its opcode alone, so it must be
    // filled from the instruction table. A record without it ends the run with kMissingCallback.
    r.routine = instruction(opcode).routine;
    return r;
}

// The immediate is written as a float after rec has put an integer 0 there. Passing the value
// through rec would cut it to a whole number.
OX_Instruction constF(int a, float v) {
    OX_Instruction r = rec(kLoadConstF, a);
    r.imm.f = v;
    return r;
}

// Lists the opcodes from a given record to the end of the code store. Blocks are added one after
// another, so passing the code size from before a block leaves out the earlier ones. Registers and
// immediates are not part of the list.
std::vector<int> opcodes(const M& m, int from = 0) {
    std::vector<int> out;
    for (int k = from; k < m.codeSize(); ++k) out.push_back(m.instructionAt(k).opcode);
    return out;
}

}  // namespace

// A loop without an end must not hang the caller. The limit counts chains, and the one that goes
// over it is counted too, hence the limit plus one. The variable after exists because it was
// declared in compiling, but its assignment lies behind the loop and is never reached, so it stays
// 0.
TEST(ScriptRun, EndlessLoopStopsAfterTheChainLimit) {
    Load load;
    load.block("?float x; for (;;) x = x + 1; float after = 1; ?>");
    EXPECT_EQ(load.error(), 0);
    EXPECT_EQ(load.machine->lastRun().reason, M::StopReason::kChainLimit);
    EXPECT_EQ(load.machine->lastRun().chains, M::kChainLimit + 1);
    EXPECT_GT(load.machine->floatByName("x"), 30000.f) << "values written before the stop stay";
    EXPECT_EQ(load.machine->floatByName("after"), 0.f);
    // The next block runs with a fresh count.
    load.block("?after = 2; ?>");
    EXPECT_EQ(load.machine->lastRun().reason, M::StopReason::kFinished);
    EXPECT_EQ(load.machine->floatByName("after"), 2.f);
}

// The same loop one call deeper. The count is checked as a minimum here, unlike in the loop
// outside a function, since the caller may still add to it once the call has ended.
TEST(ScriptRun, EndlessLoopInsideAFunctionEndsTheCallFirst) {
    Load load;
    load.block("?float n; float f(float x) { for (;;) n = n + 1; } float y = f(1); ?>");
    EXPECT_EQ(load.machine->lastRun().reason, M::StopReason::kChainLimit);
    EXPECT_GE(load.machine->lastRun().chains, M::kChainLimit + 1);
}

// Each body adds 1 to calls before it calls again, so the final value is the number of bodies
// entered. It equals the limit exactly: the call that would go deeper is refused before its body
// starts.
TEST(ScriptRun, CallDepthIsLimited) {
    Load load;
    load.block("?int calls; int f(int n) { calls = calls + 1; return f(n + 1); } int r = f(0); ?>");
    EXPECT_EQ(load.error(), 0);
    EXPECT_EQ(load.machine->lastRun().reason, M::StopReason::kCallDepth);
    EXPECT_EQ(load.machine->intByName("calls"), M::kMaxCallDepth);
    // A deep but bounded recursion runs, parameters restored on the way out.
    load.block("?int d(int n) { if (n <= 0) return 0; return 1 + d(n - 1); } int r2 = d(250); ?>");
    EXPECT_EQ(load.machine->lastRun().reason, M::StopReason::kFinished);
    EXPECT_EQ(load.machine->intByName("r2"), 250);
}

// Fifteen is the largest number of parameters allowed; a sixteenth is a compile error. Float and
// int alternate, so an argument handed to the wrong place or left unconverted would change the
// sum. The numbers 1 to 14 give 105, and 15.5 more makes 120.5; the half survives because the
// leftmost operand is a float.
TEST(ScriptRun, FifteenParametersAndMixedTypes) {
    Load load;
    load.block(
        "?float f(float a, int b, float c, int d, float e, int g, float h, int i, float j, int k, float l, int m,"
        " float n, int o, float p) { return a + b + c + d + e + g + h + i + j + k + l + m + n + o + p; }"
        " float r = f(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15.5); ?>");
    ASSERT_EQ(load.error(), 0);
    EXPECT_FLOAT_EQ(load.machine->floatByName("r"), 120.5f);
}

TEST(ScriptRun, RecordWithoutRoutineStopsTheRun) {
    Load load;
    OX_Instruction code[] = {rec(kLoadConstI, 0, 0, 1), rec(kEndOfLine, 0), rec(kStop, 0), rec(kLoadConstI, 0, 0, 2)};
    // Taking the routine away from the third record must stop the run right there. Register 0
    // keeps the 1 from the first record, because the load of 2 behind the gap is not reached.
    code[2].routine = nullptr;
    ASSERT_EQ(load.machine->runCode(code, 4), 0);
    EXPECT_EQ(load.machine->lastRun().reason, M::StopReason::kMissingCallback);
    EXPECT_EQ(load.machine->lastRun().instruction, 2);
    EXPECT_EQ(load.machine->intRegister(0), 1);
}

// The interpreter runs records against a variable store alone: a tool or a
// cached program needs no compiler to run.
TEST(ScriptRun, TheInterpreterRunsRecordsWithoutTheCompiler) {
    OX_PScript variables(nullptr);
    // The index of this variable goes into the store instruction below as its immediate, which is
    // how a record names a variable once no script text is involved.
    OX_Variable* n = variables.declareVariable("n", OX_Variable::kInt, 0, 0);
    ASSERT_NE(n, nullptr);
    OX_ScriptMachine machine(variables);
    const OX_Instruction code[] = {rec(kLoadConstI, 3, 0, 42), rec(kStoreI, 3, 0, n->index), rec(kEndOfLine, 0),
                                   rec(kStop, 0)};
    // The last argument is the index of the kStop record, here 3 of 4 records and 2 of 3 in the
    // run below.
    machine.run(code, 4, 0, 3);
    EXPECT_EQ(machine.lastRun().reason, StopReason::kFinished);
    EXPECT_EQ(variables.intValue(n->index), 42);
    EXPECT_EQ(machine.intRegister(3), 42);

    // A jump out of the records stops the run and says where.
    const OX_Instruction away[] = {rec(kJump, 0, 0, 100), rec(kEndOfLine, 0), rec(kStop, 0)};
    machine.run(away, 3, 0, 2);
    EXPECT_EQ(machine.lastRun().reason, StopReason::kBadJump);
    // Jump distances count from the jump itself: record 0 plus 100 gives 100, far outside the
    // three records. The target is reported, not the place of the jump.
    EXPECT_EQ(machine.lastRun().instruction, 100);
}

// Runs short hand-made programs, one for each instruction or edge case, without the compiler.
// Unexpected inputs such as zero divisors, NaN, and values beyond the integer range must give a
// defined result and let the run finish.
TEST(ScriptRun, EveryInstructionFamily) {
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        std::vector<OX_Instruction> code;
        // Says whether the result is read as an integer or as a float register; reg is its number.
        bool isInt;
        int reg;
        double expect;
    };
    // These four helpers load the left operand into register 0 and the right one into register 1,
    // then apply the operation, which leaves its result in register 0. They differ only in the
    // operand types, given left first: fi takes a float and then an int.
    auto ii = [](int op, int32_t a, int32_t b) {
        return std::vector<OX_Instruction>{rec(kLoadConstI, 0, 0, a), rec(kLoadConstI, 1, 0, b), rec(op, 0, 1)};
    };
    auto ff = [](int op, float a, float b) {
        return std::vector<OX_Instruction>{constF(0, a), constF(1, b), rec(op, 0, 1)};
    };
    auto fi = [](int op, float a, int32_t b) {
        return std::vector<OX_Instruction>{constF(0, a), rec(kLoadConstI, 1, 0, b), rec(op, 0, 1)};
    };
    auto iff = [](int op, int32_t a, float b) {
        return std::vector<OX_Instruction>{rec(kLoadConstI, 0, 0, a), constF(1, b), rec(op, 0, 1)};
    };
    // Mixed operands follow the left type: 7 / 0.5 in integers divides by 0, which is defined as
    // 0. Bit operations and shifts on floats work on the whole part: 6.9 & 3 is 6 & 3 = 2, and
    // ~2.5 is ~2 = -3. Integer results wrap, so 65536 * 65536 gives 0, while a float beyond the
    // integer range is held at INT_MAX or INT_MIN. The remainder keeps the sign of the dividend,
    // so -7 mod 3 is -1. NaN counts as true for && because it differs from 0.
    const Case cases[] = {
        {"i | i", ii(102, 5, 3), true, 0, 7},
        {"i |= i", ii(154, 5, 3), true, 0, 7},
        {"i & i", ii(94, 6, 3), true, 0, 2},
        {"i ^ i", ii(98, 6, 3), true, 0, 5},
        {"f & i", fi(95, 6.9f, 3), false, 0, 2},
        {"i mod i", ii(50, -7, 3), true, 0, -1},
        {"i mod 0", ii(50, 7, 0), true, 0, 0},
        {"INT_MIN mod -1", ii(50, INT_MIN, -1), true, 0, 0},
        {"f mod f", ff(49, 7.5f, 2.f), false, 0, 1},
        {"i mod= f", iff(148, 7, 2.9f), true, 0, 1},
        {"i / 0", ii(46, 7, 0), true, 0, 0},
        {"INT_MIN / -1", ii(46, INT_MIN, -1), true, 0, INT_MIN},
        {"i / f", iff(48, 7, 0.5f), true, 0, 0},
        {"f / f by zero", ff(45, 1.f, 0.f), false, 0, INFINITY},
        {"i * i wraps", ii(42, 65536, 65536), true, 0, 0},
        {"i - i wraps", ii(58, INT_MIN, 1), true, 0, INT_MAX},
        {"f && f NaN", ff(105, nan, 1.f), false, 0, 1},
        {"i && i", ii(106, 2, 0), true, 0, 0},
        {"f || i", fi(111, 0.f, 3), false, 0, 1},
        {"i || f", iff(112, 0, 0.5f), true, 0, 0},
        {"f < f NaN", ff(69, nan, 1.f), false, 0, 0},
        {"f != f NaN", ff(89, nan, nan), false, 0, 1},
        {"f == i", fi(87, 3.f, 3), false, 0, 1},
        {"i >= f", iff(84, 3, 3.9f), true, 0, 1},
        {"i >> i", ii(66, -16, 2), true, 0, -4},
        {"i << 33", ii(62, 1, 33), true, 0, 2},
        {"f >> i", fi(67, -16.5f, 2), false, 0, -4},
        {"f ? f is no operation", ff(113, 2.f, 3.f), false, 0, 2},
        {"i : i is no operation", ii(118, 2, 3), true, 0, 2},
        {"~i", {rec(kLoadConstI, 0, 0, 5), rec(34, 0)}, true, 0, -6},
        {"~f", {constF(0, 2.5f), rec(33, 0)}, false, 0, -3},
        {"!f of NaN", {constF(0, nan), rec(kNot, 0)}, false, 0, 1},
        {"-i of INT_MIN", {rec(kLoadConstI, 0, 0, INT_MIN), rec(30, 0)}, true, 0, INT_MIN},
        {"i<-f of NaN", {constF(1, nan), rec(40, 0, 1)}, true, 0, 0},
        {"i<-f of 1e20", {constF(1, 1e20f), rec(40, 0, 1)}, true, 0, INT_MAX},
        {"i<-f of -1e20", {constF(1, -1e20f), rec(40, 0, 1)}, true, 0, INT_MIN},
        {"i<-i passes a float", {rec(kLoadConstI, 1, 0, 16777217), rec(38, 0, 1)}, true, 0, 16777216},
        {"f<-i", {rec(kLoadConstI, 1, 0, -3), rec(39, 0, 1)}, false, 0, -3},
        {"Jump", {rec(kLoadConstI, 0, 0, 1), rec(kJump, 0, 0, 2), rec(kLoadConstI, 0, 0, 9), rec(kNop, 0)}, true, 0, 1},
        {"&f[0]->ix is no operation", {rec(kLoadConstI, 0, 0, 4), rec(35, 0), rec(kLoadConstI, 1, 0, 1)}, true, 0, 4},
    };
    for (const Case& c : cases) {
        // A new machine for each row, so no register value is left over from the one before. The
        // rows have no kStop record and must still end as finished: running off the end of the
        // given records is a normal end.
        Load load;
        ASSERT_EQ(load.machine->runCode(c.code.data(), static_cast<int>(c.code.size())), 0);
        EXPECT_EQ(load.machine->lastRun().reason, M::StopReason::kFinished) << c.what;
        double got = c.isInt ? static_cast<double>(load.machine->intRegister(c.reg))
                             : static_cast<double>(load.machine->floatRegister(c.reg));
        if (std::isinf(c.expect))
            EXPECT_TRUE(std::isinf(got)) << c.what;
        else
            EXPECT_DOUBLE_EQ(got, c.expect) << c.what;
    }
    // "-f" flips the sign bit, also of 0.
    Load load;
    // A negated 0 compares equal to 0, so the table above could not tell the two apart. Looking at
    // the sign bit shows that the value was negated and not computed as 0 - 0, which would stay
    // positive.
    OX_Instruction neg[] = {constF(0, 0.f), rec(kNegate, 0)};
    load.machine->runCode(neg, 2);
    EXPECT_TRUE(std::signbit(load.machine->floatRegister(0)));
}

// The first machine draws three numbers before the second draws one. With a shared generator the
// second would get the fourth number of the sequence; with one each it gets the first again. The
// range includes its lower end but not its upper one.
TEST(ScriptRun, RandomGeneratorBelongsToTheMachine) {
    Load a, b;
    a.block("?float r1 = rand(0, 1); float r2 = rand(0, 1); float r3 = rand(-5, 5); ?>");
    b.block("?float r1 = rand(0, 1); ?>");
    float r1 = a.machine->floatByName("r1");
    EXPECT_GE(r1, 0.f);
    EXPECT_LT(r1, 1.f);
    EXPECT_EQ(b.machine->floatByName("r1"), r1) << "every load starts the sequence anew";
    EXPECT_NE(a.machine->floatByName("r2"), r1);
    EXPECT_GE(a.machine->floatByName("r3"), -5.f);
    EXPECT_LT(a.machine->floatByName("r3"), 5.f);
}

// Compares opcodes in order, so a change in what the compiler writes shows up here even when
// scripts still give the same results. The unnamed numbers are conversions, moves and arithmetic,
// some of which the instruction table test runs one by one.
TEST(ScriptCode, LaysOutTheDocumentedInstructions) {
    {
        Load load;
        load.block("?float x; float y; ?>");
        // Even the block with the two declarations may leave records, so its size is noted and the
        // listing below starts behind it.
        int start = load.machine->codeSize();
        load.block("?if (x) y = 1; else y = 2; ?>");
        const M& m = *load.machine;
        std::vector<int> ops = opcodes(m, start);
        // condition, branch when false, then-part, load 1, branch when true, else-part.
        const std::vector<int> want = {kLoadF, 40, kBranchFalse, kLoadConstI, 127, kStoreF, kEndOfLine,
                                       kLoadConstI, kBranchTrue, kLoadConstI, 127, kStoreF, kEndOfLine, kEndOfLine};
        EXPECT_EQ(ops, want);
        // Branch distances count from the branch. When the condition is false this one goes from
        // record 2 to record 8, skipping the load of 1 at record 7, so the second branch still
        // sees a false value and falls into the else-part. After the then-part that load does run,
        // and the second branch jumps from 8 to 13.
        EXPECT_EQ(start + 2 + m.instructionAt(start + 2).imm.i, start + 8) << "just past the then-part's load";
        EXPECT_EQ(start + 8 + m.instructionAt(start + 8).imm.i, start + 13) << "just past the else-part";
    }
    {
        Load load;
        // The declarations add no records without initial values, so the list begins with loading
        // y. The sign is applied before the addition, and the constant 1 is loaded as an integer.
        // Of the two kEndOfLine records, the first closes the statement and the second the block.
        load.block("?float x; float y; x = -y + 1; ?>");
        const std::vector<int> want = {kLoadF, kNegate, kLoadConstI, 55, 125, kStoreF, kEndOfLine, kEndOfLine};
        EXPECT_EQ(opcodes(*load.machine), want);
    }
    {
        Load load;
        load.block("?float a; float b; float c; a = b = c; ?>");
        const std::vector<int> want = {kLoadF, kLoadF, 125, kStoreF, 125, kStoreF, kEndOfLine, kEndOfLine};
        EXPECT_EQ(opcodes(*load.machine), want) << "two moves into a's register, a store after each";
    }
    {
        Load load;
        // Opcode 39 turns the integer constant 1 into the float that sin takes. The statement that
        // only names x leaves no record at all, and the one kEndOfLine is that of the block.
        load.block("?float x; x; sin(1); ?>");
        const std::vector<int> want = {kLoadConstI, 39, kCallF, kEndOfLine};
        EXPECT_EQ(opcodes(*load.machine), want) << "single operands write nothing at ';'";
    }
    {
        Load load;
        // All three values are loaded before the first operation, because the compiler must see
        // the * behind b before it knows that the addition has to wait.
        load.block("?float a; float b; float c; float r = a + b * c; ?>");
        const std::vector<int> want = {kLoadF, kLoadF, kLoadF, 41, 53, 125, kStoreF, kEndOfLine, kEndOfLine};
        EXPECT_EQ(opcodes(*load.machine), want) << "the multiplication first";
    }
}

// Functions and variables stay alive between blocks: add brings total to 2 and then to 5, and the
// call in the third block to 9.
TEST(ScriptMachine, BlocksShareVariablesAndFunctions) {
    Load load;
    load.block("?float total; float add(float x) { total = total + x; return total; } ?>");
    load.block("?add(2); float r = add(3); ?>");
    EXPECT_EQ(load.error(), 0);
    EXPECT_EQ(load.machine->floatByName("r"), 5.f);
    // A definition of an existing function in a later block is a call of it.
    load.block("?float add(4); ?>");
    EXPECT_EQ(load.error(), 0);
    EXPECT_EQ(load.machine->floatByName("total"), 9.f);
    // A definition named like a built-in is a call of the built-in.
    load.block("?float sin(float x) x; ?>");
    EXPECT_EQ(load.error(), M::kErrTypeNotAtStart);
    // A second definition in one block fails; in the next block it works.
    load.block("?float g(float a) a; float h(float b) b * 2; ?>");
    EXPECT_EQ(load.error(), M::kErrSecondDefinition);
    // The refused block has still left g usable, while h was not defined, so h can be defined now.
    // The result is 4 * 2 + 1 = 9.
    load.block("?float h(float b) b * 2; float q = h(4) + g(1); ?>");
    EXPECT_EQ(load.error(), 0);
    EXPECT_EQ(load.machine->floatByName("q"), 9.f);
}

// The returned position tells the caller where to go on reading the patch text, so it must be
// exact for each way a block can end: at its mark, at the end of the text, or at a given end
// position.
TEST(ScriptMachine, BlockEndsAndPositions) {
    Load load;
    std::string text = "?float x = 2;";
    EXPECT_EQ(load.block(text), static_cast<int>(text.size())) << "no ?>: to the end of the text";
    EXPECT_EQ(load.machine->floatByName("x"), 2.f);
    std::string two = "?x = 3; ?> Osc1.Vol=1 <? x = 4; ?>";
    // The block is 10 characters long. What follows is left to the caller, including the second
    // block, so x is 3 and not 4.
    EXPECT_EQ(load.block(two), 10) << "just past ?>";
    EXPECT_EQ(load.machine->floatByName("x"), 3.f);
    std::string limited = "?x = 5; x = 6; ?>";
    // The first 8 characters hold the first assignment and a blank. The second assignment lies
    // past the end and is not compiled.
    EXPECT_EQ(load.machine->compileAndRun(limited.c_str(), 1, 8), 8) << "the end position ends the text";
    EXPECT_EQ(load.machine->floatByName("x"), 5.f);
    EXPECT_EQ(load.block("?>"), 2);
    EXPECT_EQ(load.machine->getLine(), 1);
    load.block("?x = 1;\n\n?>", 7);
    EXPECT_EQ(load.machine->getLine(), 9);
}

TEST(ScriptMachine, ScopesAndTheVariableDump) {
    Load load;
    // Two names leave scope here: e at its closing brace, and i with the end of the loop that
    // declares it. The dump still lists them, after all the names in scope.
    load.block("?float bb; float a; int cc; float dd; { float e; } float e2; for (int i = 0; i < 1; i++) ; ?>");
    ASSERT_EQ(load.error(), 0);
    load.block("?{ float y; } float y; ?>");
    EXPECT_EQ(load.error(), 0) << "a name out of scope can be declared again";
    std::vector<std::string> order;
    // The names are copied into strings as they are visited, so the list does not depend on the
    // machine's own storage.
    load.machine->forEachVariable([&](const OX_Variable& v) { order.push_back(v.name); });
    // By name length, newest first within a length, then the retired names.
    const std::vector<std::string> want = {"y", "a", "e2", "dd", "cc", "bb", "y", "i", "e"};
    EXPECT_EQ(order, want);
}

// The key words live longer than the machine and point to its symbols while it exists. The inner
// braces destroy the machine first, so the test can see that the pointer is cleared and does not
// lead to freed memory.
TEST(ScriptMachine, DeletionClearsTheKeyWordsAndFreesArrays) {
    script_test::FakeParamBinding binding;
    ParamKeyWords keywords(&binding);
    {
        M machine(&keywords, kLogErrors);
        machine.compileAndRun("?float big[100000]; int f(int a) a; Osc1.Vol = f(1); ?>", 1);
        EXPECT_EQ(machine.lastError().code, 0);
        // Without this check the later test for null would also pass if the pointer had never been
        // set.
        ASSERT_NE(keywords.symbols(), nullptr);
    }
    EXPECT_EQ(keywords.symbols(), nullptr);
    // The second machine uses the same key words, so a function remembered there from the first
    // one would be found. The call to f must fail instead.
    M next(&keywords, kLogErrors);
    next.compileAndRun("?int r = f(1); ?>", 1);
    EXPECT_EQ(next.lastError().code, M::kErrUnknownFunction) << "a new load starts without user functions";
}
