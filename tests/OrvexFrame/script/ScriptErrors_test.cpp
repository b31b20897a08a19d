// Compile errors: every code with an example, the line it is reported on,
// and the limits that refuse a script instead of overrunning.
#include <gtest/gtest.h>

#include <string>

#include "FakeParamBinding.h"

using script_test::Load;
using M = OX_MachineCompiler;

namespace {

// n copies of s joined by sep.
std::string repeat(const std::string& s, int n, const std::string& sep = "") {
    // Copies after the first are preceded by sep, so n copies hold n - 1 separators and none at
    // either end: 130 copies of "1" joined by "+" carry 129 plus signs. An n of zero or less gives
    // an empty string.
    std::string out;
    for (int k = 0; k < n; ++k) out += (k ? sep : "") + s;
    return out;
}

}  // namespace

// Each row is one whole block that must be refused with exactly the given code. A code may have
// several rows where different texts lead to it, such as an unmatched "}" inside an expression and
// one standing alone.
TEST(ScriptErrors, EveryCodeWithAnExample) {
    struct Case {
        int code;
        // Owned text, not a pointer, because the rows for the limits are put together at run time
        // by repeat and by string constructors.
        std::string text;
    };
    const Case cases[] = {
        {-1, "?float Osc1.Vol; ?>"},
        {-2, "?float x; x = float; ?>"},
        {-3, "?float x; { float x; } ?>"},
        {-4, "?float(x); ?>"},
        {-6, "?float x; x[1] = 2; ?>"},
        {-7, "?float x = 1.2.3; ?>"},
        {-8, "?float x = 3f; ?>"},
        {-9, "?Osc1.2x = 1; ?>"},
        {-10, "?float x; x 5; ?>"},
        {-12, "?float a [3]; ?>"},
        {-13, "?float a[0]; ?>"},
        {-14, "?const a; ?>"},
        {-15, "?float a[x]; ?>"},
        {-15, "?string s; ?>"},
        {-17, "?float x = 1]; ?>"},
        {-18, "?float a[2]; float x = a[]; ?>"},
        {-19, "?float x = Osc1.(1); ?>"},
        {-21, "?float x; x (1); ?>"},
        {-23, "?float a[2]; float x = a; ?>"},
        {-24, "?float x = 1); ?>"},
        {-25, "?float x = 3 . 5; ?>"},
        {-26, "?Osc1..Vol = 1; ?>"},
        {-27, "?Osc[1] = 2; ?>"},
        {-28, "?float x = (1; ?>"},
        {-29, "?float x = 3++; ?>"},
        {-30, "?float x = + 1; ?>"},
        {-31, "?3 = 4; ?>"},
        {-32, "?float x = * 2; ?>"},
        {-33, "?float x = / 2; ?>"},
        {-34, "?float x = " + repeat("1", 130, "+") + "; ?>"},
        {-35, "?int a[2]; int x = " + repeat("a[(1)]", 70, " + ") + "; ?>"},
        {-36, "?float x = " + repeat("(sin(1.0))", 70, " + ") + "; ?>"},
        {-37, "?float x = {; ?>"},
        {-38, "?float x = }; ?>"},
        {-38, "?} ?>"},
        {-39, "?float a = 1, b = 2; ?>"},
        {-41, "?float a[3] = {1, , 2}; ?>"},
        {-42, "?= 3; ?>"},
        {-44, "?++float x; ?>"},
        {-45, "?float x; ++if (1) x; ?>"},
        {-46, "?float x = if; ?>"},
        {-50, "?float x = (1 ?> 2); ?>"},
        {-50, "?{ ?> }"},
        {-51, "?float a[3; ?>"},
        {-52, "?float a b; ?>"},
        {-53, "?float a[2] = {1, 2, 3}; ?>"},
        {-55, "?float x = (); ?>"},
        {-56, "?float x; if x ?>"},
        {-58, "?float x; else x = 1; ?>"},
        {-59, "?float x; x = x ! 1; ?>"},
        {-60, "?int i; for (i = 0; i < 2; i = i + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1 + 1) ; ?>"},
        {-61, "?for (;;) break x; ?>"},
        {-62, "?break; ?>"},
        {-63, "?float x = foo(1); ?>"},
        {-64, "?string f(float x) x; float y = f(1); ?>"},
        {-66, "?float x = f*(2); ?>"},
        {-66, "?float x = Osc1.Vol*(1 + 2); ?>"},
        {-67, "?float x = sin(1, 2); ?>"},
        {-67, "?float x = sin(); ?>"},
        {-68, "?Nope.Vol = 1; ?>"},
        {-68, "?Osc1.Nope = 1; ?>"},
        {-70, "?float f(float a) a; float g(float b) b; ?>"},
        {-71, "?float f() 1; ?>"},
        {-71, "?float f(float a[2]) 1; ?>"},
        {-71, "?float f(float a; float b) 1; ?>"},
        {-73, "?float x; if (1) break; ?>"},
        {-74, "?return 1; ?>"},
        {-75, "?float f(float x) { for (return 1; x < 1; x++) ; } ?>"},
        // Limits that used to overrun.
        {-78, "?float " + std::string(130, 'v') + "; ?>"},
        {-79, "?A.b.c.d.e.f.g.h.i = 1; ?>"},
        {-80, "?float f(float a, float b, float c, float d, float e, float f2, float g, float h, float i, "
              "float j, float k, float l, float m, float n, float o, float p) 1; ?>"},
        {-81, "?float f(float a) a; float x = " + repeat("(1.0)", 33, " + ") + " + f(1); ?>"},
        {-82, "?y = 1; ?>"},
        {-84, "?float x = " + std::string(120, '(') + "1" + std::string(120, ')') + "; ?>"},
    };
    for (const Case& c : cases) {
        // A fresh machine for each row, so no declaration or stored code left by one refused text
        // can change the code that the next one gets.
        Load load;
        int used = load.block(c.text);
        // The text is cut to 120 characters in the message because the rows for the limits run to
        // several hundred.
        EXPECT_EQ(load.error(), c.code) << c.text.substr(0, 120);
        // A failed block returns the place where compiling stopped, so the return value and the
        // recorded error position must agree. The next check keeps that place within the text:
        // reading past the end would show up as a larger number.
        EXPECT_EQ(load.machine->lastError().position, used);
        EXPECT_LE(used, static_cast<int>(c.text.size()));
        EXPECT_EQ(load.machine->lastRun().reason, M::StopReason::kNone) << "a failed block must not run: " << c.text;
    }
}

TEST(ScriptErrors, ReportedOnTheLineTheCompileReached) {
    Load load;
    std::string text = "?float x = 1;\nx = 2;\r\n\r\n/* one\n two */ x = ; y = 3;\n?>";
    load.block(text, 10);
    EXPECT_EQ(load.error(), M::kErrUnknownName);
    // Line 10 + LF + CR-LF + CR-LF + one line end inside the comment.
    EXPECT_EQ(load.machine->lastError().line, 14);
    // Compiling ends at the first error, so one bad block adds one to the count.
    EXPECT_EQ(load.machine->errorCount(), 1);
}

// Variables come into being while the block is compiled, but their initial values are set by code
// that runs afterwards. The refused block therefore leaves a declared and still 0, and the second
// block gives 0 + 2 = 2. A result of 3 would mean that the initializer had run.
TEST(ScriptErrors, FailedBlockKeepsEarlierDeclarationsAndLaterBlocksRun) {
    Load load;
    load.block("?float a = 1; float b; b = (; ?>");
    EXPECT_EQ(load.error(), M::kErrSemicolonInside);
    EXPECT_EQ(load.machine->floatByName("a"), 0.f) << "nothing of a failed block runs";
    EXPECT_TRUE(load.machine->hasVariable("b"));
    load.block("?a = a + 2; ?>");
    EXPECT_EQ(load.error(), 0);
    EXPECT_EQ(load.machine->floatByName("a"), 2.f);
}

// The name f stays known after its body fails, but calling it is an error of its own. The variable
// g shows that nothing ran: the body would have set it to 5, yet adding 1 in the third block gives
// 1.
TEST(ScriptErrors, FunctionWhoseBodyFailedIsNeverRun) {
    Load load;
    load.block("?float g; float f(float a) { g = 5; a = (; } ?>");
    EXPECT_EQ(load.error(), M::kErrSemicolonInside);
    load.block("?float y = f(1); ?>");
    EXPECT_EQ(load.error(), M::kErrIncompleteFunction);
    load.block("?g = g + 1; ?>");
    EXPECT_EQ(load.machine->floatByName("g"), 1.f);
}

// Each part uses its own machine, because the storage counted here is used up for the whole load
// and one limit would otherwise be reached early by another part's declarations.
TEST(ScriptErrors, VariableAndArrayLimitsCountEveryDeclaration) {
    {
        Load load;
        // Declarations inside a block that closes still use up storage.
        std::string text = "?{ ";
        // These are v0 to v255, 256 variables in the inner block, which makes the one after the
        // brace the 257th declaration although the others are out of scope by then.
        for (int k = 0; k < 256; ++k) text += "float v" + std::to_string(k) + "; ";
        text += "} float last; ?>";
        load.block(text);
        EXPECT_EQ(load.error(), M::kErrCannotCreate);
    }
    {
        Load load;
        std::string text = "?";
        // These are a0 to a16, seventeen arrays. The sixteenth, a15, must still exist afterwards,
        // so the refusal falls on the last one and leaves the earlier ones in place.
        for (int k = 0; k < 17; ++k) text += "int a" + std::to_string(k) + "[2]; ";
        load.block(text + "?>");
        EXPECT_EQ(load.error(), M::kErrCannotCreate);
        EXPECT_TRUE(load.machine->hasVariable("a15"));
    }
    {
        Load load;
        load.block("?float huge[99999999]; ?>");
        EXPECT_EQ(load.error(), M::kErrCannotCreate) << "array sizes come from outside text";
        // The same machine goes on after the refused size, and index 999 is the last element of
        // the new array.
        load.block("?float ok[1000]; ok[999] = 3; ?>");
        EXPECT_EQ(load.error(), 0);
        EXPECT_EQ(load.machine->floatElement("ok", 999), 3.f);
    }
    {
        Load load;
        load.block("?float " + std::string(32, 'n') + "; ?>");
        EXPECT_EQ(load.error(), M::kErrCannotCreate) << "a name field holds 31 characters";
        load.block("?float " + std::string(31, 'n') + " = 2; ?>");
        EXPECT_EQ(load.error(), 0);
        EXPECT_EQ(load.machine->floatByName(std::string(31, 'n').c_str()), 2.f);
    }
}

TEST(ScriptErrors, CodeStoreFullIsAnError) {
    Load load;
    // x gets a block of its own, so the large blocks that follow hold assignments alone and can be
    // repeated without declaring it again.
    load.block("?float x; ?>");
    std::string body;
    for (int k = 0; k < 3000; ++k) body += "x = x + 1; ";
    // Each block adds 3000 statements and the loop ends at the first error. The bound of 20
    // blocks, 60000 statements, keeps the test finite if no error comes; the next check then
    // fails.
    for (int blocks = 0; blocks < 20 && load.error() == 0; ++blocks) load.block("?" + body + "?>");
    EXPECT_EQ(load.error(), M::kErrCodeStoreFull);
    EXPECT_LE(load.machine->codeSize(), M::kCodeSize);
    // A later small block is refused the same way and nothing breaks.
    load.block("?x = 1; ?>");
    EXPECT_EQ(load.error(), M::kErrCodeStoreFull);
}

TEST(ScriptErrors, ForIncrementHoldsSixtyFourCharacters) {
    // The text between the second ";" and ")": "i = i + 1" padded with
    // blanks to exactly 64 and 65 characters.
    std::string inc64 = "i = i + 1" + std::string(55, ' ');
    // The expression has 9 characters and the padding 55, which makes 64; one more blank makes 65.
    // Blanks count towards the limit although they mean nothing to the expression.
    std::string inc65 = inc64 + " ";
    ASSERT_EQ(inc64.size(), 64u);
    Load ok;
    ok.block("?int n; int i; for (i = 0; i < 3;" + inc64 + ") n++; ?>");
    EXPECT_EQ(ok.error(), 0);
    // The body runs for i = 0, 1 and 2, so a result of 3 shows that the longest allowed increment
    // was carried out whole and not cut short.
    EXPECT_EQ(ok.machine->intByName("n"), 3);
    Load tooLong;
    tooLong.block("?int n; int i; for (i = 0; i < 3;" + inc65 + ") n++; ?>");
    EXPECT_EQ(tooLong.error(), M::kErrIncrementTooLong);
}
