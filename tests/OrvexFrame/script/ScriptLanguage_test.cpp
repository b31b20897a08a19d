// The patch script language end to end: programs compile, run once and
// leave their variables with the documented values.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "FakeParamBinding.h"

using script_test::Load;

namespace {

// One variable to read after the run. The same name may be listed more than once with different
// elements, as the row that checks a[1] and a[2] does.
struct Expect {
    const char* name;
    // A double holds each 32-bit integer and each float exactly, so one field serves both kinds,
    // INT_MIN included.
    double value;
    int element = -1;  // an array element when 0 or more
};

// A row is one block of script with the variables it must leave behind. Variables it does not list
// are not checked.
struct Program {
    // Used in failure messages alone; it does not affect how the row is run.
    const char* family;
    const char* text;
    std::vector<Expect> expect;
};

// Reads a variable through the accessor that fits its declared type, so a row need not say whether
// it expects an int or a float. The element is used for arrays and ignored for single values.
double valueOf(const OX_MachineCompiler& m, const Expect& e) {
    const OX_Variable* v = m.findAnyVariable(e.name);
    // A missing name gives NAN, which is not near any number, so the comparison in the test fails.
    // Returning 0 would let rows that expect 0 pass without the variable.
    if (!v) return NAN;
    switch (v->type) {
        case OX_Variable::kFloat: return m.floatByName(e.name);
        case OX_Variable::kInt: return m.intByName(e.name);
        case OX_Variable::kFloatArray: return m.floatElement(e.name, e.element);
        default: return m.intElement(e.name, e.element);
    }
}

}  // namespace

// Each program is compiled and run once on its own machine, then its variables are read back from
// the store. The rows check values as a script author sees them; which instructions produce them
// does not matter here.
TEST(ScriptLanguage, ProgramsGiveTheirResults) {
    // The right operand is converted to the left one's type before the operation. In i * 0.5 with
    // i = 7, 0.5 becomes 0 and so does the product; in i < 2.5 with i = 2, the test is 2 < 2.
    // Conditions are cut to whole numbers as well, so 0.7 is false and 1.2 true. Integer constants
    // pass through a float, which turns 16777217 into 16777216. Shift counts wrap at 32, so 1 <<
    // 33 is 1 << 1. In x + (x = 5) the left x is not kept aside, which gives 5 + 5 = 10.
    const Program programs[] = {
        // Typing: every operation takes its left operand's type.
        {"arithmetic", "?float x = 3 / 2; ?>", {{"x", 1.0}}},
        {"arithmetic", "?float x = 3.0 / 2; ?>", {{"x", 1.5}}},
        {"arithmetic", "?int i = 7; i = i * 0.5; ?>", {{"i", 0}}},
        {"arithmetic", "?int r = 2 / 4; float f = 2.0 / 4; ?>", {{"r", 0}, {"f", 0.5}}},
        {"arithmetic", "?int i = 1; float r = i * 1.5; ?>", {{"r", 1}}},
        {"arithmetic", "?float x = 2.7; float r = (2 * x); ?>", {{"r", 4}}},
        {"arithmetic", "?float r = 2 + 3 * 4; float s = 10 - 3 - 2; float t = (1 + 2) * 3; ?>",
         {{"r", 14}, {"s", 5}, {"t", 9}}},
        {"arithmetic", "?float x = 2; float y = -x + 1; int n = -5; int m = - -5; ?>",
         {{"y", -1}, {"n", -5}, {"m", 5}}},
        {"arithmetic", "?float x = 2; x += 3; x *= 2; x -= 1; x /= 3; ?>", {{"x", 3}}},
        {"arithmetic", "?int a = 5 / 0; int z = 0; int b = 7 / z; int m = 1 << 31; int q = m / -1; ?>",
         {{"a", 0}, {"b", 0}, {"q", INT_MIN}}},
        {"arithmetic", "?int big = 2147483647; big += 1; ?>", {{"big", INT_MIN}}},
        {"arithmetic", "?float x = .5; float y = 2.f; ?>", {{"x", 0.5}, {"y", 2}}},
        {"shifts", "?int a = 1 << 4; int b = -16 >> 2; int c = 1 << 33; float f = 3.7 << 1; ?>",
         {{"a", 16}, {"b", -4}, {"c", 2}, {"f", 6}}},
        {"comparisons", "?int a = 3 < 4; int b = 3 <= 3; int c = 3 > 4; int d = 4 >= 4; int e = 3 == 3; int f = 3 != 3; ?>",
         {{"a", 1}, {"b", 1}, {"c", 0}, {"d", 1}, {"e", 1}, {"f", 0}}},
        {"comparisons", "?int i = 2; int r = i < 2.5; float f = 2.0 < 1; ?>", {{"r", 0}, {"f", 0}}},
        // Unary operators; a float's "!" is a truth test.
        {"unary", "?float x = !0.0; float y = !2.0; int i = !0; int j = !7; float f = 3; float g = !f; ?>",
         {{"x", 0}, {"y", 1}, {"i", 1}, {"j", 0}, {"g", 1}}},
        {"steps", "?float x = 1; float y = x++ + 1; ?>", {{"x", 2}, {"y", 2}}},
        {"steps", "?float x = 1; float y = ++x; int i = 5; int j = --i; i--; ?>",
         {{"x", 2}, {"y", 2}, {"i", 3}, {"j", 4}}},
        {"steps", "?int a[3]; int k = 1; a[k]++; a[2] += 5; ?>", {{"a", 1, 1}, {"a", 5, 2}}},
        // Assignments.
        {"assignment", "?float a; float b = 2; float c = 3; a = b = c; ?>", {{"a", 3}, {"b", 2}}},
        {"assignment", "?float x = 1; float y = x + (x = 5); ?>", {{"y", 10}, {"x", 5}}},
        {"assignment", "?int i = 16777217; ?>", {{"i", 16777216}}},
        {"assignment", "?float a, b; a = 1; b = a + 1; ?>", {{"a", 1}, {"b", 2}}},
        // Control statements.
        {"conditions", "?float x; if (0.7) x = 1; float y; if (1.2) y = 1; ?>", {{"x", 0}, {"y", 1}}},
        {"conditions", "?float y; float x = 0; if (x) y = 1; else y = 2; ?>", {{"y", 2}}},
        {"conditions", "?float y; float x = 3; if (x) y = 1; else y = 2; ?>", {{"y", 1}}},
        {"conditions",
         "?int r; int v = 2; if (v == 1) r = 10; else if (v == 2) r = 20; else r = 30; ?>", {{"r", 20}}},
        {"conditions", "?int r = 0; if (1) { r = 1; if (0) r = 2; else { r = r + 10; } } ?>", {{"r", 11}}},
        {"loops", "?int s = 0; for (int i = 0; i < 10; i++) s += i; ?>", {{"s", 45}}},
        {"loops", "?int s = 0; for (int i = 0; i < 10; i++) { if (i == 5) break; s += i; } ?>", {{"s", 10}}},
        {"loops", "?int n = 7; for (int i = 0; i < 100; i++) { { n = i; break; } } ?>", {{"n", 0}}},
        {"loops", "?int s = 0; for (int i = 0; i < 3; i++) for (int j = 0; j < 4; j++) s += 1; ?>", {{"s", 12}}},
        {"loops", "?int s = 0; int i; for (i = 10; i > 0; i -= 3) s++; ?>", {{"s", 4}, {"i", -2}}},
        {"loops", "?int s = 0; for (;;) { s++; if (s == 4) break; } ?>", {{"s", 4}}},
        // Functions.
        {"functions", "?float sq(float x) { return x * x; } float r = sq(3); ?>", {{"r", 9}}},
        {"functions", "?int fact(int n) { if (n < 2) return 1; return n * fact(n - 1); } int r = fact(5); ?>",
         {{"r", 120}}},
        {"functions", "?float half(float x) { return x / 2; } float r = half(3) + half(5); ?>", {{"r", 4}}},
        {"functions", "?int k = 0; int count(int n) { for (int i = 0; i < n; i++) k += 1; } count(3); ?>",
         {{"k", 3}}},
        {"functions", "?float mix(float a, int n, float b) { return a * n + b; } float r = mix(1.5, 2, 0.25); ?>",
         {{"r", 3.25}}},
        {"functions", "?int f(int n) { return n + 1; } int r = f(f(f(1))); ?>", {{"r", 4}}},
        {"functions", "?float f(float x) { x * 3; } float r = f(2); ?>", {{"r", 6}}},
        // Arrays.
        {"arrays", "?float a[10]; a[3] = 5; a[10] = 7; a[-1] = 7; float r = a[10]; float s = a[3]; ?>",
         {{"r", 0}, {"s", 5}}},
        {"arrays", "?float a[3] = {1, 2.5, 3}; float s = a[0] + a[1] + a[2]; ?>", {{"s", 6.5}}},
        {"arrays", "?int b[4] = {1, 2}; int s = b[0] + b[1] + b[2] + b[3]; ?>", {{"s", 3}}},
        {"arrays", "?float a[2] = {(1 + 1), sin(0) + 4}; ?>", {{"a", 2, 0}, {"a", 4, 1}}},
        {"arrays", "?int a[5]; for (int i = 0; i < 5; i++) a[i] = i * i; int r = a[a[2]]; ?>", {{"r", 16}}},
        // Built-in functions.
        {"builtins", "?float a = abs(-2); float b = atan(0); float c = cos(0); float d = clamp(5, 2); float e = clamp(-5, 2); ?>",
         {{"a", 2}, {"b", 0}, {"c", 1}, {"d", 2}, {"e", -2}}},
        {"builtins", "?float a = ln(1); float b = log2(8); float c = log10(1000); float d = max(1, 2); float e = min(1, 2); ?>",
         {{"a", 0}, {"b", 3}, {"c", 3}, {"d", 2}, {"e", 1}}},
        {"builtins", "?float a = pow(2, 3); float b = pow2(3); float c = sin(0); float d = sqrt(9); float e = sqrt(-4); ?>",
         {{"a", 8}, {"b", 8}, {"c", 0}, {"d", 3}, {"e", 0}}},
        {"builtins", "?float a = tan(0); float b = tanh(0); float c = rand(2, 2); float d = paramTest(1.5, 2, 3, 4, 5, 6); ?>",
         {{"a", 0}, {"b", 0}, {"c", 2}, {"d", 1.5}}},
        // Lexical rules.
        {"lexical", "?float x = 1; // x = 2;\n/* x = 3;\n x = 4; */ x = x + 1; ?>", {{"x", 2}}},
        {"lexical", "?float x = 1; /* author: J\xC3\xB8rgen ; x = 9; */ x = x + 1; ?>", {{"x", 2}}},
        {"lexical", "?float x = 1 % + 2; ?>", {{"x", 3}}},
        {"lexical", "?const float x = 4; float const y = 5; ?>", {{"x", 4}, {"y", 5}}},
    };
    // Rows do not depend on each other: they reuse names such as x, r and s, which a shared
    // machine would still hold from the row before.
    for (const Program& p : programs) {
        Load load;
        // Copied into a string so that its length can be compared with the number of characters
        // the compiler used.
        std::string text = p.text;
        int used = load.block(text);
        EXPECT_EQ(load.error(), 0) << p.family << ": " << p.text;
        // Each text ends with its closing mark, so a good compile must use it to the last
        // character. A smaller number would mean that the block was taken to end early, for
        // example at a mark inside a comment.
        EXPECT_EQ(used, static_cast<int>(text.size())) << p.text;
        // Compiling without an error is not enough: a run cut off by a limit could still leave
        // some of the expected values in place, so the stop reason is checked before them.
        EXPECT_EQ(load.machine->lastRun().reason, OX_MachineCompiler::StopReason::kFinished) << p.text;
        // The tolerance of 1e-5 leaves room for float rounding in functions such as log10 and pow.
        // For whole numbers it amounts to an exact match.
        for (const Expect& e : p.expect)
            EXPECT_NEAR(valueOf(*load.machine, e), e.value, 1e-5) << p.family << ": " << p.text << " -> " << e.name;
    }
}
