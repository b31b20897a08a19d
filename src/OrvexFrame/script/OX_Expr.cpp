/*
 * Turns formula text into a tree of heap nodes and computes the tree's value in doubles. A
 * recursive-descent parser looks one token ahead; its levels, from list down to base, call each
 * other from loosest to tightest binding and hand subtrees upward. Once the whole text is
 * consumed, fold collapses constant pure subtrees, and evaluate can then run repeatedly. The
 * caller owns the returned root and passes it to release. Nodes store the bound addresses and
 * closure contexts, so these must stay valid for as long as the tree is evaluated.
 */
#include "OrvexFrame/script/OX_Expr.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <numbers>

namespace OX_Expr {

namespace {
constexpr int kMaxArity = 7;
}

// The kind tells which union member is live and how many entries of args are used. The members
// share storage, so the kind must be tested before one is read. A node owns its arguments.
struct Node {
    int32_t kind;
    int32_t depth;  // height of the subtree when it was built
    union {
        double value;
        const double* variable;
        const void* function;
    };
    void* context;  // closures only
    Node* args[kMaxArity];
};

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMaxU32 = 4294967295.0;

// Flags such as kPure sit outside the low five bits and must be masked off before a kind is
// compared.
inline int32_t baseKind(int32_t kind) { return kind & 31; }

// The arity is the distance from the group's first code, so kFunction0 + 2 gives 2. Constants and
// variables give 0.
inline int arityOf(int32_t kind) {
    const int32_t k = baseKind(kind);
    if (k >= kFunction0 && k < kFunction0 + 8) return k - kFunction0;
    if (k >= kClosure0 && k < kClosure0 + 8) return k - kClosure0;
    return 0;
}

// One range test covers both groups, which relies on the closure codes following the function
// codes; evaluate needs the same order when it splits them at kClosure0.
inline bool isCallable(int32_t kind) {
    const int32_t k = baseKind(kind);
    return k >= kFunction0 && k < kClosure0 + 8;
}

// --- built-in functions ---------------------------------------------------

double fAbs(double x) { return std::fabs(x); }
double fAcos(double x) { return std::acos(x); }
double fAsin(double x) { return std::asin(x); }
double fAtan(double x) { return std::atan(x); }
double fAtan2(double y, double x) { return std::atan2(y, x); }
double fCeil(double x) { return std::ceil(x); }
double fCos(double x) { return std::cos(x); }
double fCosh(double x) { return std::cosh(x); }
// The factor is ln(10) / 20, so this is 10^(x / 20): 20 gives 10 and -20 gives 0.1.
double fDbLin(double x) { return std::exp(x * 0.11512925464970228); }
double fE() { return 2.718281828459045; }
double fExp(double x) { return std::exp(x); }
double fFloor(double x) { return std::floor(x); }
// Subtracting the floor keeps negative input positive: -1.25 gives -1.25 + 2 = 0.75.
double fFrac(double x) { return x - std::floor(x); }
// The inverse of fDbLin, with the factor 20 / ln(10). The threshold is 10^-7.5, where the curve
// reaches -150, so the floor joins without a visible step and zero or negative input does not
// reach the logarithm.
double fLinDb(double x) { return x <= 3.162277660168381e-8 ? -150.0 : std::log(x) * 8.685889638065037; }
// The table maps both "ln" and "log" here; base ten is "log10".
double fLn(double x) { return std::log(x); }
double fLog10(double x) { return std::log10(x); }
double fPi() { return std::numbers::pi; }
double fPow(double x, double y) { return std::pow(x, y); }
// Halves go upward, not away from zero: 2.5 gives 3 and -2.5 gives -2.
double fRound(double x) { return std::floor(x + 0.5); }
double fSelect(double c, double a, double b) { return c != 0.0 ? a : b; }  // NaN selects a
// Zero gives 1, and so does NaN, because its comparison is false.
double fSign(double x) { return x < 0.0 ? -1.0 : 1.0; }
double fSin(double x) { return std::sin(x); }
double fSinh(double x) { return std::sinh(x); }
double fSqrt(double x) { return std::sqrt(x); }
double fTan(double x) { return std::tan(x); }
double fTanh(double x) { return std::tanh(x); }

// The fraction is cut off, so 3.9 counts as 3 and gives 6. The range is tested before the cast
// because converting an out-of-range double to uint32_t is undefined.
double fFac(double x) {
    if (std::isnan(x) || x < 0.0) return kNaN;
    if (x > kMaxU32) return kInf;
    const uint32_t n = static_cast<uint32_t>(x);
    uint64_t result = 1;
    for (uint32_t i = 2; i <= n; ++i) {
        // Dividing the limit tests for overflow before it happens. 20! fits in 64 bits and 21!
        // does not, so the loop ends by i = 21 however large n is.
        if (result > UINT64_MAX / i) return kInf;
        result *= i;
    }
    return static_cast<double>(result);
}

double fNcr(double nd, double rd) {
    if (std::isnan(nd) || std::isnan(rd) || nd < 0.0 || rd < 0.0 || nd < rd) return kNaN;
    if (nd > kMaxU32 || rd > kMaxU32) return kInf;
    const uint64_t n = static_cast<uint32_t>(nd);
    uint64_t r = static_cast<uint32_t>(rd);
    // C(n, r) equals C(n, n - r), so the smaller of the two shortens the loop: 5 over 3 is
    // computed as 5 over 2.
    if (r > n / 2) r = n - r;
    uint64_t result = 1;
    for (uint64_t i = 1; i <= r; ++i) {
        const uint64_t factor = n - r + i;
        if (result > UINT64_MAX / factor) return kInf;
        // The division leaves no remainder, because after step i the result is C(n - r + i, i).
        // For 5 over 2: 1 * 4 / 1 = 4, then 4 * 5 / 2 = 10. Dividing before multiplying would lose
        // that.
        result = result * factor / i;
    }
    return static_cast<double>(result);
}

// Choices times the orderings of each choice: 5 and 2 give 10 * 2 = 20.
double fNpr(double n, double r) { return fNcr(n, r) * fFac(r); }

// --- operators --------------------------------------------------------------

double opAdd(double a, double b) { return a + b; }
double opSub(double a, double b) { return a - b; }
double opMul(double a, double b) { return a * b; }
double opDiv(double a, double b) { return a / b; }
// The result takes the sign of the dividend: -5 % 3 is -2.
double opMod(double a, double b) { return std::fmod(a, b); }
double opPow(double a, double b) { return std::pow(a, b); }
double opNegate(double a) { return -a; }
double opLess(double a, double b) { return a < b ? 1.0 : 0.0; }
double opLessEqual(double a, double b) { return a <= b ? 1.0 : 0.0; }
double opGreater(double a, double b) { return a > b ? 1.0 : 0.0; }
double opGreaterEqual(double a, double b) { return a >= b ? 1.0 : 0.0; }
double opEqual(double a, double b) { return a == b ? 1.0 : 0.0; }
double opNotEqual(double a, double b) { return a != b ? 1.0 : 0.0; }
// Both operands are evaluated before this runs, so a closure on the left still takes effect
// although its value is dropped.
double opComma(double, double b) { return b; }

using F0 = double (*)();
using F1 = double (*)(double);
using F2 = double (*)(double, double);
using F3 = double (*)(double, double, double);
using F4 = double (*)(double, double, double, double);
using F5 = double (*)(double, double, double, double, double);
using F6 = double (*)(double, double, double, double, double, double);
using F7 = double (*)(double, double, double, double, double, double, double);
using C0 = double (*)(void*);
using C1 = double (*)(void*, double);
using C2 = double (*)(void*, double, double);
using C3 = double (*)(void*, double, double, double);
using C4 = double (*)(void*, double, double, double, double);
using C5 = double (*)(void*, double, double, double, double, double);
using C6 = double (*)(void*, double, double, double, double, double, double);
using C7 = double (*)(void*, double, double, double, double, double, double, double);

// Restores the signature that was erased for storage. F must match the function's real type, so
// the kind kept with an address has to state its true arity and whether it takes a context.
template <typename F>
inline F as(const void* p) {
    return reinterpret_cast<F>(const_cast<void*>(p));
}

struct Builtin {
    const char* name;
    const void* address;
    int32_t kind;
};

// The pure flag is what lets fold replace a call on constants by its value.
constexpr int32_t pureFunction(int n) { return (kFunction0 + n) | kPure; }

// Kept in byte-wise alphabetical order: looked up by bisection.
const Builtin kBuiltins[] = {
    {"abs", functionAddress(fAbs), pureFunction(1)},       {"acos", functionAddress(fAcos), pureFunction(1)},
    {"asin", functionAddress(fAsin), pureFunction(1)},     {"atan", functionAddress(fAtan), pureFunction(1)},
    {"atan2", functionAddress(fAtan2), pureFunction(2)},   {"ceil", functionAddress(fCeil), pureFunction(1)},
    {"cos", functionAddress(fCos), pureFunction(1)},       {"cosh", functionAddress(fCosh), pureFunction(1)},
    {"db_lin", functionAddress(fDbLin), pureFunction(1)},  {"e", functionAddress(fE), pureFunction(0)},
    {"exp", functionAddress(fExp), pureFunction(1)},       {"fac", functionAddress(fFac), pureFunction(1)},
    {"floor", functionAddress(fFloor), pureFunction(1)},   {"frac", functionAddress(fFrac), pureFunction(1)},
    {"lin_db", functionAddress(fLinDb), pureFunction(1)},  {"ln", functionAddress(fLn), pureFunction(1)},
    {"log", functionAddress(fLn), pureFunction(1)},        {"log10", functionAddress(fLog10), pureFunction(1)},
    {"ncr", functionAddress(fNcr), pureFunction(2)},       {"npr", functionAddress(fNpr), pureFunction(2)},
    {"pi", functionAddress(fPi), pureFunction(0)},         {"pow", functionAddress(fPow), pureFunction(2)},
    {"round", functionAddress(fRound), pureFunction(1)},   {"select", functionAddress(fSelect), pureFunction(3)},
    {"sign", functionAddress(fSign), pureFunction(1)},     {"sin", functionAddress(fSin), pureFunction(1)},
    {"sinh", functionAddress(fSinh), pureFunction(1)},     {"sqrt", functionAddress(fSqrt), pureFunction(1)},
    {"tan", functionAddress(fTan), pureFunction(1)},       {"tanh", functionAddress(fTanh), pureFunction(1)},
};
constexpr int kBuiltinCount = sizeof kBuiltins / sizeof kBuiltins[0];

// Compares a name of `length` bytes with a zero-terminated one, byte-wise.
int compareName(const char* name, size_t length, const char* other) {
    const size_t otherLength = std::strlen(other);
    const int c = std::memcmp(name, other, length < otherLength ? length : otherLength);
    if (c != 0) return c;
    // When the common part is equal the shorter name sorts first, so "atan" precedes "atan2", as
    // in the table.
    return length < otherLength ? -1 : (length > otherLength ? 1 : 0);
}

// The name is a slice of the formula text without a terminator, hence the length. A table entry
// out of order could be missed by the bisection.
const Builtin* findBuiltin(const char* name, size_t length) {
    int lo = 0, hi = kBuiltinCount - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = compareName(name, length, kBuiltins[mid].name);
        if (c == 0) return &kBuiltins[mid];
        if (c < 0) hi = mid - 1;
        else lo = mid + 1;
    }
    return nullptr;
}

// Exact decimal fractions 10^-k for k = 0..23 (nearest doubles).
constexpr double kNegativePowers[] = {1e0,   1e-1,  1e-2,  1e-3,  1e-4,  1e-5,  1e-6,  1e-7,
                                      1e-8,  1e-9,  1e-10, 1e-11, 1e-12, 1e-13, 1e-14, 1e-15,
                                      1e-16, 1e-17, 1e-18, 1e-19, 1e-20, 1e-21, 1e-22, 1e-23};

enum Token { tEnd, tError, tNumber, tVariable, tFunction, tOpen, tClose, tSeparator, tSum, tTerm, tPower, tCompare };

// Each parsing method expects token_ to be the first token it should look at and leaves it on the
// first one it did not use. After a failure token_ stays tError, which ends the token loops; nodes
// built so far are released on the way or handed up to run.
class Parser {
public:
    Parser(const char* text, const Binding* bindings, int32_t count)
        : start_(text), next_(text), bindings_(bindings), bindingCount_(bindings ? count : 0) {}

    Node* run(int32_t* errorPosition) {
        advance();
        Node* root = list();
        // Leftover text is an error too: "1 2" stops at the second number. next_ is then just past
        // the last character read, so the position is 3. Empty text would give 0, which means
        // success, and is raised to 1.
        if (token_ != tEnd) {
            release(root);
            const int32_t position = static_cast<int32_t>(next_ - start_);
            if (errorPosition) *errorPosition = position < 1 ? 1 : position;
            return nullptr;
        }
        fold(root);
        if (errorPosition) *errorPosition = 0;
        return root;
    }

private:
    // Counts nested base and powerChain calls, so a long run of opening parentheses fails instead
    // of exhausting the stack.
    struct DepthGuard {
        explicit DepthGuard(Parser& p) : parser(p) {
            if (++parser.level_ > kMaxDepth) parser.fail();
        }
        ~DepthGuard() { --parser.level_; }
        Parser& parser;
    };

    void fail() { token_ = tError; }

    static bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    static bool isNameChar(char c) { return (c >= 'a' && c <= 'z') || isDigit(c) || c == '_'; }

    double readNumber() {
        uint64_t integer = 0, fraction = 0;
        int integerDigits = 0, extraIntegerDigits = 0, fractionDigits = 0;
        for (; isDigit(*next_); ++next_) {
            // Any 19 digits fit, since 10^19 - 1 is below 2^64; a twentieth might not.
            if (integerDigits < 19) {
                integer = integer * 10 + static_cast<uint64_t>(*next_ - '0');
                ++integerDigits;
            } else {
                ++extraIntegerDigits;  // beyond what 64 bits hold: only the scale counts
            }
        }
        if (*next_ == '.') {
            ++next_;
            for (; isDigit(*next_); ++next_) {
                if (fractionDigits < 19) {
                    fraction = fraction * 10 + static_cast<uint64_t>(*next_ - '0');
                    ++fractionDigits;
                }
            }
        }
        double value = static_cast<double>(integer);
        if (extraIntegerDigits > 0) value *= std::pow(10.0, extraIntegerDigits);
        // For 2.75 this adds 75 * 10^-2. Zeros after the point count as digits, so 2.05 adds 5 *
        // 10^-2.
        if (fractionDigits > 0) value += static_cast<double>(fraction) * kNegativePowers[fractionDigits];
        if (*next_ == 'e' || *next_ == 'E') {
            ++next_;
            bool negative = false;
            if (*next_ == '-') {
                negative = true;
                ++next_;
            }
            // Accumulation stops once the value reaches 100000, so a long run of digits is
            // consumed without overflowing the int.
            int exponent = 0;
            for (; isDigit(*next_); ++next_)
                if (exponent < 100000) exponent = exponent * 10 + (*next_ - '0');
            value *= std::pow(10.0, negative ? -exponent : exponent);
        }
        // Literals carry float precision.
        if (value > FLT_MAX) return kInf;
        // A literal 0.1 is thus stored as about 0.1000000015. The limit test has to come first,
        // because casting a finite double beyond the float range is undefined.
        return static_cast<double>(static_cast<float>(value));
    }

    // Bindings are tried before the built-in table, so a bound name hides a built-in of the same
    // name. Only the first binding with that name counts; if it has no address or no usable kind,
    // the search moves on to the built-ins.
    void readName() {
        const char* name = next_;
        while (isNameChar(*next_)) ++next_;
        const size_t length = static_cast<size_t>(next_ - name);
        for (int32_t i = 0; i < bindingCount_; ++i) {
            const Binding& b = bindings_[i];
            if (!b.name || compareName(name, length, b.name) != 0) continue;
            if (baseKind(b.kind) == kVariable) {
                if (!b.address) break;
                token_ = tVariable;
                variable_ = static_cast<const double*>(b.address);
                return;
            }
            if (isCallable(b.kind) && b.address) {
                token_ = tFunction;
                function_ = b.address;
                functionKind_ = b.kind;
                functionContext_ = b.context;
                return;
            }
            break;  // a binding of no usable kind
        }
        if (const Builtin* b = findBuiltin(name, length)) {
            token_ = tFunction;
            function_ = b->address;
            functionKind_ = b->kind;
            functionContext_ = nullptr;
            return;
        }
        fail();
    }

    void operatorToken(Token t, const void* f) {
        token_ = t;
        function_ = f;
    }

    void advance() {
        if (token_ == tError) return;  // parsing stops where it failed
        while (isBlank(*next_)) ++next_;
        const char c = *next_;
        if (!c) {
            token_ = tEnd;
            return;
        }
        if (isDigit(c) || c == '.') {
            number_ = readNumber();
            token_ = tNumber;
            return;
        }
        if (c >= 'a' && c <= 'z') {
            readName();
            return;
        }
        // Consumed before the switch, so next_ already shows the following character when <=, >=,
        // == and != are told apart.
        ++next_;
        switch (c) {
            case '(': token_ = tOpen; break;
            case ')': token_ = tClose; break;
            case ',': case ':': token_ = tSeparator; break;
            case '+': operatorToken(tSum, functionAddress(opAdd)); break;
            case '-': operatorToken(tSum, functionAddress(opSub)); break;
            case '*': operatorToken(tTerm, functionAddress(opMul)); break;
            case '/': operatorToken(tTerm, functionAddress(opDiv)); break;
            case '%': operatorToken(tTerm, functionAddress(opMod)); break;
            case '^': operatorToken(tPower, functionAddress(opPow)); break;
            case '<':
                if (*next_ == '=') {
                    ++next_;
                    operatorToken(tCompare, functionAddress(opLessEqual));
                } else {
                    operatorToken(tCompare, functionAddress(opLess));
                }
                break;
            case '>':
                if (*next_ == '=') {
                    ++next_;
                    operatorToken(tCompare, functionAddress(opGreaterEqual));
                } else {
                    operatorToken(tCompare, functionAddress(opGreater));
                }
                break;
            case '=':
            case '!':
                if (*next_ != '=') {
                    fail();
                    break;
                }
                ++next_;
                operatorToken(tCompare, functionAddress(c == '=' ? opEqual : opNotEqual));
                break;
            default:
                fail();
                break;
        }
    }

    // A node over already built arguments (null arguments read as NaN). Too
    // deep a tree, or no memory, fails the compilation.
    Node* make(int32_t kind, const void* function, void* context, Node* const* args, int n) {
        int32_t depth = 0;
        for (int i = 0; i < n; ++i)
            if (args[i] && args[i]->depth > depth) depth = args[i]->depth;
        // Operator chains deepen the tree without nesting parser calls: 1+1+1 has depth 3. This
        // limit bounds the recursion of fold, evaluate and release, which DepthGuard alone would
        // not.
        Node* node = (depth + 1 > kMaxDepth) ? nullptr : new (std::nothrow) Node;
        if (!node) {
            // The arguments belong to this method whether it succeeds or not, so callers must not
            // release them afterwards.
            for (int i = 0; i < n; ++i) release(args[i]);
            fail();
            return nullptr;
        }
        node->kind = kind;
        node->depth = depth + 1;
        node->function = function;
        node->context = context;
        for (int i = 0; i < kMaxArity; ++i) node->args[i] = i < n ? args[i] : nullptr;
        return node;
    }

    // The caller fills the union afterwards with the number or the variable's address.
    Node* leaf(int32_t kind) {
        Node* node = make(kind, nullptr, nullptr, nullptr, 0);
        return node;
    }

    Node* binary(const void* op, Node* a, Node* b) {
        Node* args[2] = {a, b};
        return make(pureFunction(2), op, nullptr, args, 2);
    }

    Node* negate(Node* a) { return make(pureFunction(1), functionAddress(opNegate), nullptr, &a, 1); }

    // The loosest level, used for the whole text and inside parentheses. Arguments of calls with
    // several parameters start at sum instead, so that a separator there divides arguments.
    Node* list() {
        Node* e = comparison();
        while (token_ == tSeparator) {
            advance();
            Node* right = comparison();
            e = binary(functionAddress(opComma), e, right);
        }
        return e;
    }

    // The six comparisons share one level and group to the left: 3 > 2 > 1 becomes 1 > 1, which is
    // 0.
    Node* comparison() {
        Node* e = sum();
        while (token_ == tCompare) {
            const void* op = function_;
            advance();
            Node* right = sum();
            e = binary(op, e, right);
        }
        return e;
    }

    // Grouping to the left makes 10 - 4 - 3 equal 3.
    Node* sum() {
        Node* e = term();
        while (token_ == tSum) {
            const void* op = function_;
            advance();
            Node* right = term();
            e = binary(op, e, right);
        }
        return e;
    }

    Node* term() {
        Node* e = factor();
        while (token_ == tTerm) {
            const void* op = function_;
            advance();
            Node* right = factor();
            e = binary(op, e, right);
        }
        return e;
    }

    static bool isNegation(const Node* n) {
        return n && n->kind == pureFunction(1) && n->function == functionAddress(opNegate);
    }

    // For -2^2, power returns the negation of 2 with the ^ still pending. The 2 is taken out,
    // squared and negated last, giving -4.
    Node* factor() {
        Node* first = power();
        if (token_ != tPower || !isNegation(first)) return powerChain(first);
        // -a^b is -(a^b): the leading negation goes above the whole chain.
        Node* inner = first->args[0];
        // release also frees a node's arguments, so inner must be detached first or it would be
        // deleted before use.
        first->args[0] = nullptr;
        release(first);
        return negate(powerChain(inner));
    }

    // base ^ (power ^ (power ...)), right to left.
    Node* powerChain(Node* base) {
        if (token_ != tPower) return base;
        DepthGuard guard(*this);
        advance();
        // power accepts signs, so 2^-1 works. The recursion then consumes further ^ operators
        // before this one is built: 2^3^2 is 2^9 = 512.
        Node* exponentBase = power();
        Node* exponent = powerChain(exponentBase);
        return binary(functionAddress(opPow), base, exponent);
    }

    // Signs are counted, not nested: --3 yields a plain 3, and ---3 a single negation.
    Node* power() {
        bool negative = false;
        while (token_ == tSum) {
            if (function_ == functionAddress(opSub)) negative = !negative;
            advance();
        }
        Node* b = base();
        return negative ? negate(b) : b;
    }

    Node* base() {
        DepthGuard guard(*this);
        switch (token_) {
            case tNumber: {
                Node* n = leaf(kConstant);
                if (n) n->value = number_;
                advance();
                return n;
            }
            case tVariable: {
                Node* n = leaf(kVariable);
                if (n) n->variable = variable_;
                advance();
                return n;
            }
            case tFunction: {
                // Copied to locals because advance and the parsing of arguments overwrite the
                // token fields.
                const int32_t kind = functionKind_;
                const void* function = function_;
                void* context = functionContext_;
                const int arity = arityOf(kind);
                advance();
                // Parentheses are optional here: pi and pi() mean the same.
                if (arity == 0) {
                    if (token_ == tOpen) {
                        advance();
                        if (token_ != tClose) {
                            fail();
                            return nullptr;
                        }
                        advance();
                    }
                    return make(kind, function, context, nullptr, 0);
                }
                // The argument is one signed base, so parentheses are optional and the call binds
                // tighter than ^: sqrt 4 ^ 2 is 2^2 = 4.
                if (arity == 1) {
                    Node* argument = power();
                    return make(kind, function, context, &argument, 1);
                }
                if (token_ != tOpen) {
                    fail();
                    return nullptr;
                }
                Node* args[kMaxArity] = {};
                int count = 0;
                // The first pass steps over the opening parenthesis, later ones over a separator.
                // Stopping at the arity keeps args in bounds, and a surplus argument then fails
                // the test for the closing parenthesis. Each argument is a sum, so a comparison
                // needs its own parentheses, as in select((x < 0), 1, 2).
                for (;;) {
                    advance();
                    args[count++] = sum();
                    if (token_ != tSeparator || count == arity) break;
                }
                if (token_ != tClose || count != arity) {
                    for (int i = 0; i < count; ++i) release(args[i]);
                    fail();
                    return nullptr;
                }
                advance();
                return make(kind, function, context, args, arity);
            }
            case tOpen: {
                advance();
                Node* inner = list();
                if (token_ != tClose) {
                    fail();
                    // The subtree still goes to the caller, which keeps it owned until the failed
                    // parse is released.
                    return inner;
                }
                advance();
                return inner;
            }
            default:
                fail();
                return nullptr;
        }
    }

    const char* start_;
    const char* next_;
    const Binding* bindings_;
    int32_t bindingCount_;
    int32_t level_ = 0;
    // The lookahead token; the fields below it hold data only for the kinds of token that set
    // them.
    Token token_ = tEnd;
    double number_ = 0.0;
    const double* variable_ = nullptr;
    // Set by operators as well as by names, so it must be read before the next advance.
    const void* function_ = nullptr;
    int32_t functionKind_ = 0;
    void* functionContext_ = nullptr;
};

}  // namespace

// A null result comes with a position of at least 1, a tree with 0. The text must be
// zero-terminated; it and the binding names are needed only during this call.
Node* compile(const char* text, const Binding* bindings, int32_t bindingCount, int32_t* errorPosition) {
    if (!text) {
        if (errorPosition) *errorPosition = 1;
        return nullptr;
    }
    Parser parser(text, bindings, bindingCount);
    return parser.run(errorPosition);
}

double evaluate(const Node* n) {
    if (!n) return kNaN;
    const int32_t k = baseKind(n->kind);
    if (k == kConstant) return n->value;
    // Read through the pointer at each evaluation, so a changed variable takes effect without
    // compiling again.
    if (k == kVariable) return *n->variable;
    if (!isCallable(n->kind)) return kNaN;
    const int arity = arityOf(n->kind);
    double a[kMaxArity];
    // Arguments are computed before the call, so select evaluates both of its alternatives.
    for (int i = 0; i < arity; ++i) a[i] = evaluate(n->args[i]);  // first to last
    const void* f = n->function;
    if (k < kClosure0) {
        switch (arity) {
            case 0: return as<F0>(f)();
            case 1: return as<F1>(f)(a[0]);
            case 2: return as<F2>(f)(a[0], a[1]);
            case 3: return as<F3>(f)(a[0], a[1], a[2]);
            case 4: return as<F4>(f)(a[0], a[1], a[2], a[3]);
            case 5: return as<F5>(f)(a[0], a[1], a[2], a[3], a[4]);
            case 6: return as<F6>(f)(a[0], a[1], a[2], a[3], a[4], a[5]);
            default: return as<F7>(f)(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
        }
    }
    void* c = n->context;
    // Closures receive their context ahead of the arguments; the default case is arity 7.
    switch (arity) {
        case 0: return as<C0>(f)(c);
        case 1: return as<C1>(f)(c, a[0]);
        case 2: return as<C2>(f)(c, a[0], a[1]);
        case 3: return as<C3>(f)(c, a[0], a[1], a[2]);
        case 4: return as<C4>(f)(c, a[0], a[1], a[2], a[3]);
        case 5: return as<C5>(f)(c, a[0], a[1], a[2], a[3], a[4]);
        case 6: return as<C6>(f)(c, a[0], a[1], a[2], a[3], a[4], a[5]);
        default: return as<C7>(f)(c, a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
    }
}

void fold(Node* n) {
    if (!n) return;
    const int32_t k = baseKind(n->kind);
    // A callable without the pure flag ends the descent, so even constant expressions in its
    // arguments stay as built.
    if (k == kConstant || k == kVariable || !(n->kind & kPure) || !isCallable(n->kind)) return;
    const int arity = arityOf(n->kind);
    // Folding follows the shape of the tree: 1+2+x is (1+2)+x and becomes 3+x, while x+1+2 is
    // (x+1)+2 and stays. With no arguments the flag stays true, so pi becomes a constant.
    bool allConstant = true;
    for (int i = 0; i < arity; ++i) {
        fold(n->args[i]);
        if (!n->args[i] || baseKind(n->args[i]->kind) != kConstant) allConstant = false;
    }
    if (!allConstant) return;
    // Computed while the function and its arguments are intact, since the value stored below
    // overwrites the function's storage.
    const double value = evaluate(n);
    for (int i = 0; i < arity; ++i) {
        release(n->args[i]);
        n->args[i] = nullptr;
    }
    n->kind = kConstant;
    n->value = value;
    n->context = nullptr;
}

void release(Node* n) {
    if (!n) return;
    // Only callables have arguments to follow; a folded node is a constant whose arguments fold
    // has already freed.
    if (isCallable(n->kind)) {
        const int arity = arityOf(n->kind);
        for (int i = 0; i < arity; ++i) release(n->args[i]);
    }
    delete n;
}

}  // namespace OX_Expr
