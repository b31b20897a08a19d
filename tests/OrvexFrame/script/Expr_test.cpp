/*
 * Tests the expression compiler through its whole cycle: a text and optional bindings are compiled
 * to a tree, the tree is evaluated, perhaps several times, and then released. The helpers eval and
 * errorAt cover the two outcomes, a tree with error 0 or no tree with a position. The cases deal
 * with operator rules, refused texts, nesting limits, variables read through their addresses, and
 * the moment at which bound functions are called.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "OrvexFrame/script/OX_Expr.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Compiles, evaluates once and releases. The error starts at -1, so finding 0 shows that compile
// wrote it. After a failed compile the test goes on, since evaluate answers NaN for a null tree
// and release accepts one.
double eval(const char* text, const OX_Expr::Binding* bindings = nullptr, int count = 0) {
    int32_t error = -1;
    OX_Expr::Node* tree = OX_Expr::compile(text, bindings, count, &error);
    EXPECT_NE(tree, nullptr) << text << " failed at " << error;
    EXPECT_EQ(error, 0) << text;
    const double v = OX_Expr::evaluate(tree);
    OX_Expr::release(tree);
    return v;
}

// Expects the compile to fail and returns the reported position. The error starts at 0, so a
// position that was never written would fail the checks for 1 or more.
int32_t errorAt(const std::string& text) {
    int32_t error = 0;
    OX_Expr::Node* tree = OX_Expr::compile(text.c_str(), nullptr, 0, &error);
    EXPECT_EQ(tree, nullptr) << text;
    OX_Expr::release(tree);
    return error;
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

struct Case {
    const char* text;
    double expected;
};

TEST(Expr, EvaluatesTheTableOfOperatorsAndFunctions) {
    // Powers group from the right, so 2^3^2 is 2^9 = 512, and they bind tighter than a leading
    // minus, so -2^2 is -4. Comparisons group from the left and give 1 or 0: 3 > 2 > 1 becomes 1 >
    // 1, which is 0. A comma yields its last value, so (1, 2) + 1 is 3, and sin(1, 2) takes the
    // sine of 2. The remainder keeps the sign of the left side, as in -7 % 3 = -1, while frac
    // counts up from the next lower whole number, so -0.25 gives 0.75.
    const Case cases[] = {
        {"1e+5", 6},  // the number ends at the e; the plus is an addition
        {"1e5", 100000},
        {"2e-1", double(0.2f)},
        {".5", 0.5},
        {"5.", 5},
        {"0.1", double(0.1f)},  // literals have float precision
        {"-2^2", -4},
        {"2^3^2", 512},
        {"2^-1", 0.5},
        {"-(-2)^2", -4},
        {"1 < 2 < 3", 1},
        {"3 > 2 > 1", 0},
        {"1 + 2 == 3", 1},
        {"2 >= 2", 1},
        {"1 <= 0", 0},
        {"2 != 2", 0},
        {"0/0 != 0/0", 1},
        {"select((0.25 < 0.5), 1, 2)", 1},
        {"select(0/0, 1, 2)", 1},  // NaN counts as not 0
        {"sin(1, 2)", std::sin(2.0)},
        {"(1, 2) + 1", 3},
        {"1 : 2", 2},
        {"pi", 3.141592653589793},
        {"pi()", 3.141592653589793},
        {"e", 2.718281828459045},
        {"2*pi*3", 2 * 3.141592653589793 * 3},
        {"fac(20)", 2432902008176640000.0},
        {"fac(21)", kInf},
        {"fac(-1)", kNaN},
        {"fac(3.9)", 6},
        {"fac(0)", 1},
        {"fac(5e9)", kInf},
        {"ncr(5, 2)", 10},
        {"ncr(2, 5)", kNaN},
        {"ncr(5, 0)", 1},
        {"ncr(60, 30)", 118264581564861424.0},
        {"ncr(4000000000, 2000000000)", kInf},
        {"npr(5, 2)", 20},
        {"lin_db(0)", -150},
        {"lin_db(1)", 0},
        {"db_lin(0)", 1},
        {"db_lin(-6)", std::exp(-6 * 0.11512925464970228)},
        {"sign(0)", 1},
        {"sign(-0)", 1},
        {"sign(-3)", -1},
        {"round(-0.5)", 0},
        {"round(2.5)", 3},
        {"frac(-0.25)", 0.75},
        {"1 % 0", kNaN},
        {"-7 % 3", -1},
        {"1 / 0", kInf},
        {"abs -3", 3},
        {"sqrt 16^0.5", 2},  // sin x^2 is (sin x)^2
        {"atan2(1, 1)", std::atan2(1.0, 1.0)},
        {"log10(1000)", 3},
        {"ln(e)", 1},
        {"log(e)", 1},
        {"pow(2, 10)", 1024},
        {"floor(-1.5) + ceil(1.5)", 0},
        {"acos(1) + asin(0) + atan(0)", 0},
        {"cosh(0) + sinh(0) + tanh(0) + cos(0) + tan(0) + exp(0)", 3},
        {"  1\t+\r\n2 ", 3},
        {"--3", 3},
        {"+-+3", -3},
    };
    for (const Case& c : cases) {
        const double v = eval(c.text);
        // NaN is not equal to itself, so it needs its own check. Infinities compare equal and can
        // take the ordinary branch.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(v)) << c.text << " = " << v;
        } else {
            EXPECT_DOUBLE_EQ(v, c.expected) << c.text;
        }
    }
}

TEST(Expr, RefusesInvalidTextsAndReportsWhereParsingStopped) {
    // The positions fit the offset just past the last token read, with 1 as the smallest. In "1 2"
    // the second number ends at 3, in "foo + 1" the unknown name ends at 3, and the empty text
    // reports 1, which keeps failure apart from the 0 of success.
    EXPECT_EQ(errorAt("1 +"), 3);
    EXPECT_EQ(errorAt(")"), 1);
    EXPECT_EQ(errorAt(""), 1);
    EXPECT_EQ(errorAt("1 2"), 3);
    EXPECT_EQ(errorAt("Sin(1)"), 1);  // upper case is not a name
    EXPECT_EQ(errorAt("foo + 1"), 3);
    // Each of these fails somewhere; only that it fails matters.
    for (const char* text : {"select(1 < 0.5, 1, 2)", "atan2(1)", "atan2(1, 2, 3)", "atan2 1", "pi(1)", "(1",
                             "1 = 1", "!1", "1 # 2", "sin", "ncr(1, (2)"}) {
        EXPECT_GE(errorAt(text), 1) << text;
    }
    // Null is a legal tree for both calls, which is what lets the helpers above skip a check. A
    // null text fails at position 1, like an empty one.
    EXPECT_TRUE(std::isnan(OX_Expr::evaluate(nullptr)));
    OX_Expr::release(nullptr);
    int32_t error = 0;
    EXPECT_EQ(OX_Expr::compile(nullptr, nullptr, 0, &error), nullptr);
    EXPECT_EQ(error, 1);
}

TEST(Expr, EveryBuiltInNameIsFound) {
    // Each text gives its name a valid number of arguments, so a null tree points to the name
    // lookup. Values are left to the table test.
    const char* names[] = {"abs(1)",  "acos(1)",  "asin(1)",  "atan(1)", "atan2(1,1)", "ceil(1)",
                           "cos(1)",  "cosh(1)",  "db_lin(1)", "e",      "exp(1)",     "fac(1)",
                           "floor(1)", "frac(1)", "lin_db(1)", "ln(1)",  "log(1)",     "log10(1)",
                           "ncr(1,1)", "npr(1,1)", "pi",      "pow(1,1)", "round(1)",  "select(1,1,1)",
                           "sign(1)", "sin(1)",   "sinh(1)",  "sqrt(1)", "tan(1)",     "tanh(1)"};
    for (const char* n : names) {
        int32_t error = -1;
        OX_Expr::Node* tree = OX_Expr::compile(n, nullptr, 0, &error);
        EXPECT_NE(tree, nullptr) << n;
        OX_Expr::release(tree);
    }
}

TEST(Expr, CapsTheNestingDepth) {
    const int limit = OX_Expr::kMaxDepth;
    // Well inside the limit compiles; far beyond it fails without exhausting the stack.
    EXPECT_DOUBLE_EQ(eval((repeat("(", 200) + "1" + repeat(")", 200)).c_str()), 1);
    // The parentheses are balanced, so the depth is the only reason for this text to fail.
    EXPECT_GE(errorAt(repeat("(", limit + 1) + "1" + repeat(")", limit + 1)), 1);
    EXPECT_GE(errorAt(repeat("(", 100000) + "1"), 1);
    // The chains of "sin " and "2^" end in a number and are complete expressions, so they too fail
    // for their depth alone.
    EXPECT_GE(errorAt(repeat("sin ", 100000) + "1"), 1);
    EXPECT_GE(errorAt(repeat("2^", 100000) + "1"), 1);
    EXPECT_GE(errorAt(repeat("-(", 100000) + "1"), 1);

    // Long operator chains are trees as deep as they are long.
    double x = 1;
    // The chain uses a variable because constants could be folded while compiling. With x at 1, a
    // hundred "x+" and a final x add up to 101.
    const OX_Expr::Binding b[] = {{"x", &x, OX_Expr::kVariable, nullptr}};
    const std::string shortChain = repeat("x+", 100) + "x";
    EXPECT_DOUBLE_EQ(eval(shortChain.c_str(), b, 1), 101);
    int32_t error = 0;
    const std::string longChain = repeat("x+", 5000) + "x";
    EXPECT_EQ(OX_Expr::compile(longChain.c_str(), b, 1, &error), nullptr);
    EXPECT_GE(error, 1);
}

TEST(Expr, ReadsBoundVariablesAtEveryEvaluationAndBindingsHideBuiltIns) {
    double phase = 0, e = 10;
    // A binding holds the address of the variable, so both doubles must outlive the tree. Binding
    // e to 10 replaces the built-in constant of that name.
    const OX_Expr::Binding b[] = {{"phase", &phase, OX_Expr::kVariable, nullptr},
                                  {"e", &e, OX_Expr::kVariable, nullptr}};
    int32_t error = -1;
    OX_Expr::Node* tree = OX_Expr::compile("sin(2*pi*phase) + e", b, 2, &error);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(error, 0);
    for (double p : {0.0, 0.25, 0.5}) {
        // Changes the variable after compiling; the same tree has to see the new value.
        phase = p;
        EXPECT_NEAR(OX_Expr::evaluate(tree), std::sin(2 * M_PI * p) + 10, 1e-12);
    }
    OX_Expr::release(tree);
}

// Keeps the order of the recorded calls apart from the count of pure calls, so folding does not
// disturb the order string.
struct CallLog {
    std::vector<char> order;
    int pureCalls = 0;
};

double recordG(void* c, double x) {
    static_cast<CallLog*>(c)->order.push_back('g');
    return x + 1;
}
double recordH(void* c, double x) {
    static_cast<CallLog*>(c)->order.push_back('h');
    return x * 2;
}
double recordF(void* c, double a, double b) {
    static_cast<CallLog*>(c)->order.push_back('f');
    return a - b;
}
double countedPure(void* c, double x) {
    ++static_cast<CallLog*>(c)->pureCalls;
    return x * 10;
}
double plainSquare(double x) { return x * x; }

TEST(Expr, CallsClosuresInArgumentOrderAndFoldsOnlyPureNodes) {
    CallLog log;
    double x = 3;
    using OX_Expr::functionAddress;
    // The type adds the number of arguments to a base code, and kPure is set on top. Closures
    // receive the last field, here the log, as their first argument; sq is a plain function and
    // gets no context.
    const OX_Expr::Binding b[] = {
        {"x", &x, OX_Expr::kVariable, nullptr},
        {"g", functionAddress(recordG), OX_Expr::kClosure0 + 1, &log},
        {"h", functionAddress(recordH), OX_Expr::kClosure0 + 1, &log},
        {"f", functionAddress(recordF), OX_Expr::kClosure0 + 2, &log},
        {"tenfold", functionAddress(countedPure), (OX_Expr::kClosure0 + 1) | OX_Expr::kPure, &log},
        {"sq", functionAddress(plainSquare), OX_Expr::kFunction0 + 1, nullptr},
    };
    int32_t error = -1;
    // With x at 3, g gives 4 and h gives 6, so f gives -2; tenfold adds 20 and sq adds 4, which
    // makes 22. The last call also shows that a function of one argument needs no parentheses.
    OX_Expr::Node* tree = OX_Expr::compile("f(g(x), h(x)) + tenfold(2) + sq 2", b, 6, &error);
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(log.pureCalls, 1);  // folded while compiling
    EXPECT_DOUBLE_EQ(OX_Expr::evaluate(tree), (4 - 6) + 20 + 4);
    EXPECT_DOUBLE_EQ(OX_Expr::evaluate(tree), (4 - 6) + 20 + 4);
    // Still 1 after two evaluations: the folded value is reused, while g, h and f ran again in the
    // same order both times.
    EXPECT_EQ(log.pureCalls, 1);
    EXPECT_EQ(std::string(log.order.begin(), log.order.end()), "ghfghf");
    OX_Expr::release(tree);

    // A closure with constant arguments is not folded away.
    log.order.clear();
    // g is not marked pure, so even with a constant argument its call has to wait for the
    // evaluation. The log is cleared first to make an early call visible.
    tree = OX_Expr::compile("g(1)", b, 6, &error);
    ASSERT_NE(tree, nullptr);
    EXPECT_TRUE(log.order.empty());
    EXPECT_DOUBLE_EQ(OX_Expr::evaluate(tree), 2);
    EXPECT_EQ(log.order.size(), 1u);
    OX_Expr::release(tree);
}

}  // namespace
