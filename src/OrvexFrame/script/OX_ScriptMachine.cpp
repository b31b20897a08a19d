// The interpreter of the patch script machine: the routines of all
// instructions, the built-in functions, the run loop and the call of user
// functions.
#include <bit>
#include <climits>
#include <cmath>
#include <cstring>

#include "OrvexFrame/script/KeyWordMan.h"
#include "OrvexFrame/script/OX_PScript.h"
#include "OrvexFrame/script/OX_ScriptLog.h"
#include "OrvexFrame/script/OX_ScriptMachine.h"
#include "OrvexFrame/std/OX_STD.h"

using namespace OX_Script;

namespace OX_Script {

// The range tests come before the cast because casting an out-of-range float to an int is
// undefined behaviour in C++. The lower test is strict because -2147483648 is exactly
// representable in both types and may go through the cast. For example 2.9 gives 2, -2.9 gives -2
// and 3e9 gives 2147483647.
int32_t floatToInt(float value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483648.f) return INT32_MAX;
    if (value < -2147483648.f) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Both special cases are undefined in C++ and raise a hardware trap on some processors, so they
// are answered before the division. The quotient is cut toward zero: -7 / 2 gives -3.
int32_t divide(int32_t a, int32_t b) {
    if (b == 0) return 0;
    if (a == INT32_MIN && b == -1) return INT32_MIN;
    return a / b;
}

// The test for -1 covers INT32_MIN % -1, whose quotient does not fit an int; for other dividends
// the remainder by -1 is 0 anyway. The sign follows the dividend: -7 and 3 give -1.
int32_t remainder(int32_t a, int32_t b) {
    if (b == 0 || b == -1) return 0;
    return a % b;
}

}  // namespace OX_Script

// Gives the routines the machine's run state.
struct OX_ScriptOps {
    using M = OX_ScriptMachine;
    using I = OX_Instruction;

    // fr, ir and next are the way in for the Bin templates further down, which stand outside this
    // struct.
    static float* fr(M& m) { return m.fr_; }
    static int32_t* ir(M& m) { return m.ir_; }
    static bool next(M& m) {
        ++m.ip_;
        return true;
    }

    // Shared by all instructions that end a chain. It leaves no trace of which one it was, so jsr
    // looks at the opcode under the instruction pointer afterwards to tell an RTS from an end of
    // line.
    static bool endChain(M&, const I&) { return false; }
    static bool nop(M& m, const I&) { return next(m); }

    // The offset counts from the branch record itself, so +1 is the next record and 0 is a jump to
    // itself, which is why 0 counts as a backward jump. The first backward jump in a chain is free
    // and each later one in the same chain uses up one unit of the chain budget. runChain sets
    // backJumps_ to 0 for every new chain, so a loop whose body reaches an end of line is charged
    // there instead.
    static bool branch(M& m, const I& in) {
        m.ip_ += in.imm.i;
        if (in.imm.i <= 0 && ++m.backJumps_ > 1) {
            // A loop that never reaches an "end of line" (for (;;) with an
            // empty body) still counts one chain per pass.
            int c = m.chains_++;
            if (c >= M::kChainLimit) {
                OX_STD::print("stopped machine after 100000 instruction chains\n");
                m.halt(StopReason::kChainLimit);
                return false;
            }
        }
        return true;
    }
    // The condition is read from an int register only. A taken branch goes through branch(), so
    // conditional loops are held to the same budget; one not taken just steps on.
    static bool branchTrue(M& m, const I& in) { return m.ir_[in.opA] != 0 ? branch(m, in) : next(m); }
    static bool branchFalse(M& m, const I& in) { return m.ir_[in.opA] == 0 ? branch(m, in) : next(m); }

    static bool loadF(M& m, const I& in) {
        m.fr_[in.opA] = m.vars_.floatValue(in.imm.i);
        return next(m);
    }
    static bool loadI(M& m, const I& in) {
        m.ir_[in.opA] = m.vars_.intValue(in.imm.i);
        return next(m);
    }
    // Register B holds the element index and the immediate picks the array. A missing array, a
    // negative index or one at or past the size reads as 0 instead of stopping the machine;
    // storeFIdx drops the write under the same conditions.
    static bool loadFIdx(M& m, const I& in) {
        int size = 0;
        const float* a = m.vars_.floatArray(in.imm.i, &size);
        int32_t n = m.ir_[in.opB];
        m.fr_[in.opA] = a && n >= 0 && n < size ? a[n] : 0.f;
        return next(m);
    }
    static bool loadIIdx(M& m, const I& in) {
        int size = 0;
        const int32_t* a = m.vars_.intArray(in.imm.i, &size);
        int32_t n = m.ir_[in.opB];
        m.ir_[in.opA] = a && n >= 0 && n < size ? a[n] : 0;
        return next(m);
    }
    static bool loadConstF(M& m, const I& in) {
        m.fr_[in.opA] = in.imm.f;
        return next(m);
    }
    static bool loadConstI(M& m, const I& in) {
        m.ir_[in.opA] = in.imm.i;
        return next(m);
    }
    // The accessor's indices may come from int registers, so they are refreshed from the current
    // registers before each get or set. Without this a loop over an index would keep working with
    // the values of an earlier access.
    static OXM_ObjectAccessor* accessor(M& m, const I& in) {
        auto* a = static_cast<OXM_ObjectAccessor*>(in.imm.p);
        a->refreshIndices(m.ir_, M::kRegisters);
        return a;
    }
    static bool loadObjF(M& m, const I& in) {
        m.fr_[in.opA] = accessor(m, in)->getFloat(&m.vars_);
        return next(m);
    }
    static bool loadObjI(M& m, const I& in) {
        m.ir_[in.opA] = accessor(m, in)->getInt(&m.vars_);
        return next(m);
    }

    // The slot number is checked against the variable table here because the write goes straight
    // into the array. A number outside it is ignored and the machine runs on.
    static bool storeF(M& m, const I& in) {
        if (in.imm.i >= 0 && in.imm.i < OX_PScript::kMaxFloats) m.vars_.floats_[in.imm.i] = m.fr_[in.opA];
        return next(m);
    }
    static bool storeI(M& m, const I& in) {
        if (in.imm.i >= 0 && in.imm.i < OX_PScript::kMaxInts) m.vars_.ints_[in.imm.i] = m.ir_[in.opA];
        return next(m);
    }
    static bool storeFIdx(M& m, const I& in) {
        int size = 0;
        float* a = m.vars_.floatArray(in.imm.i, &size);
        int32_t n = m.ir_[in.opB];
        if (a && n >= 0 && n < size) a[n] = m.fr_[in.opA];
        return next(m);
    }
    static bool storeIIdx(M& m, const I& in) {
        int size = 0;
        int32_t* a = m.vars_.intArray(in.imm.i, &size);
        int32_t n = m.ir_[in.opB];
        if (a && n >= 0 && n < size) a[n] = m.ir_[in.opA];
        return next(m);
    }
    static bool storeObjF(M& m, const I& in) {
        accessor(m, in)->setFloat(m.fr_[in.opA]);
        return next(m);
    }
    static bool storeObjI(M& m, const I& in) {
        accessor(m, in)->setInt(m.ir_[in.opA]);
        return next(m);
    }

    // Brings a 64-bit result back to 32 bits modulo 2^32. Callers widen to int64_t first, so the
    // arithmetic itself cannot overflow, which would be undefined for a signed int. INT32_MAX + 1
    // is 2147483648 in 64 bits and comes back as INT32_MIN.
    static int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

    // From 2^24 on, adding 1 to a float can leave it unchanged: 16777216 + 1 rounds back to
    // 16777216. A float loop counter that gets that far stops moving.
    static bool incF(M& m, const I& in) {
        m.fr_[in.opA] += 1.f;
        return next(m);
    }
    static bool incI(M& m, const I& in) {
        m.ir_[in.opA] = wrap(int64_t{m.ir_[in.opA]} + 1);
        return next(m);
    }
    static bool decF(M& m, const I& in) {
        m.fr_[in.opA] += -1.f;
        return next(m);
    }
    static bool decI(M& m, const I& in) {
        m.ir_[in.opA] = wrap(int64_t{m.ir_[in.opA]} - 1);
        return next(m);
    }
    // Flipping the sign bit works for zeros, infinities and NaN alike: 0 becomes -0, which a
    // subtraction from 0 would not give.
    static bool negF(M& m, const I& in) {
        m.fr_[in.opA] = std::bit_cast<float>(std::bit_cast<uint32_t>(m.fr_[in.opA]) ^ 0x80000000u);
        return next(m);
    }
    // Negating INT32_MIN gives 2147483648 in 64 bits, which wraps back to INT32_MIN.
    static bool negI(M& m, const I& in) {
        m.ir_[in.opA] = wrap(-int64_t{m.ir_[in.opA]});
        return next(m);
    }
    // A float's "!" is a truth test: 1 for any value but 0 (NaN included).
    static bool notF(M& m, const I& in) {
        m.fr_[in.opA] = m.fr_[in.opA] != 0.f ? 1.f : 0.f;
        return next(m);
    }
    static bool notI(M& m, const I& in) {
        m.ir_[in.opA] = m.ir_[in.opA] == 0 ? 1 : 0;
        return next(m);
    }
    // The float is cut to an int first, so 2.7 becomes 2 and its complement is -3.0.
    static bool complF(M& m, const I& in) {
        m.fr_[in.opA] = static_cast<float>(~floatToInt(m.fr_[in.opA]));
        return next(m);
    }
    static bool complI(M& m, const I& in) {
        m.ir_[in.opA] = ~m.ir_[in.opA];
        return next(m);
    }

    static bool moveFF(M& m, const I& in) {
        m.fr_[in.opA] = m.fr_[in.opB];
        return next(m);
    }
    // An int move passes through a float, so ints beyond 2^24 are rounded;
    // stored patches rely on the values it has always given.
    static bool moveII(M& m, const I& in) {
        // 16777217 becomes 16777216 here. INT32_MAX rounds up to 2147483648 as a float, and
        // floatToInt then limits it to INT32_MAX again, so that value survives.
        m.ir_[in.opA] = floatToInt(static_cast<float>(m.ir_[in.opB]));
        return next(m);
    }
    static bool moveFI(M& m, const I& in) {
        m.fr_[in.opA] = static_cast<float>(m.ir_[in.opB]);
        return next(m);
    }
    static bool moveIF(M& m, const I& in) {
        m.ir_[in.opA] = floatToInt(m.fr_[in.opB]);
        return next(m);
    }

    static bool jsr(M& m, const I& in);
    static bool objectFunc(M& m, const I& in);

    // Built-in functions: arguments from float registers A, A+1, ...
    template <float (*F)(float)>
    static bool unary(M& m, const I& in) {
        m.fr_[in.opA] = F(m.fr_[in.opA]);
        return next(m);
    }
    template <float (*F)(float, float)>
    static bool binaryFn(M& m, const I& in) {
        // The result replaces the first argument in register A. The mask makes the register after
        // 255 register 0, since A + 1 is computed as an int and would otherwise index 256.
        m.fr_[in.opA] = F(m.fr_[in.opA], m.fr_[(in.opA + 1) & 0xFF]);
        return next(m);
    }
    // nextRandom gives a value from 0 up to but not including 1, which is stretched from low
    // towards high: low 2, high 6 and a draw of 0.25 give 3. With high below low the range simply
    // runs downwards from low.
    static bool rand(M& m, const I& in) {
        float low = m.fr_[in.opA], high = m.fr_[(in.opA + 1) & 0xFF];
        m.fr_[in.opA] = low + (high - low) * m.nextRandom();
        return next(m);
    }
    // Float and int arguments are counted separately: floats start at float register A, ints at
    // int register B, each in the order of the signature "FFIFIIF" after its result letter.
    // Nothing is written back, so the float result the caller finds in register A is the first
    // argument.
    static bool paramTest(M& m, const I& in) {
        const float* f = m.fr_ + in.opA;
        const int32_t* i = m.ir_ + in.opB;
        OX_STD::print("paramTest( %.2f, %d, %.2f, %d, %d, %.2f )\n", static_cast<double>(f[0]), i[0],
                      static_cast<double>(f[1]), i[1], i[2], static_cast<double>(f[2]));
        return next(m);
    }
};

using Ops = OX_ScriptOps;

namespace {

using M = OX_ScriptMachine;
using I = OX_Instruction;

// Binary operators: float-float, int-int, float-int, int-float. The left
// operand's type is the result's.
template <class Op>
struct Bin {
    // The result goes into register A over the left operand, so a left value needed again must
    // have been copied before.
    static bool ff(M& m, const I& in) {
        float* f = Ops::fr(m);
        f[in.opA] = Op::ff(f[in.opA], f[in.opB]);
        return Ops::next(m);
    }
    static bool ii(M& m, const I& in) {
        int32_t* i = Ops::ir(m);
        i[in.opA] = Op::ii(i[in.opA], i[in.opB]);
        return Ops::next(m);
    }
    static bool fi(M& m, const I& in) {
        Ops::fr(m)[in.opA] = Op::fi(Ops::fr(m)[in.opA], Ops::ir(m)[in.opB]);
        return Ops::next(m);
    }
    // Each operator's int-float form cuts the right operand to an int first, while the float-int
    // form turns the int into a float. The order of the operands therefore matters: 3 == 3.9
    // compares 3 with 3 and gives 1, but 3.9 == 3 compares as floats and gives 0.
    static bool iff(M& m, const I& in) {
        Ops::ir(m)[in.opA] = Op::iff(Ops::ir(m)[in.opA], Ops::fr(m)[in.opB]);
        return Ops::next(m);
    }
};

int32_t wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
float fl(int32_t v) { return static_cast<float>(v); }
int32_t toI(float v) { return floatToInt(v); }
// The count is taken modulo 32, because shifting a 32-bit value by 32 or more, or by a negative
// count, is undefined. A shift by 33 acts as one by 1, and by -1 as one by 31. The value is
// shifted as unsigned so bits pushed out at the top are just lost.
int32_t shl(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) << (b & 31)); }
// The sign is kept: -8 shifted right by 1 gives -4.
int32_t shr(int32_t a, int32_t b) { return a >> (b & 31); }
bool truth(float v) { return v != 0.f; }  // NaN is true

struct Mul {
    static float ff(float a, float b) { return a * b; }
    // The product of two 32-bit ints fits 64 bits, so only wrap loses anything: 65536 * 65536 is
    // 2^32 and gives 0.
    static int32_t ii(int32_t a, int32_t b) { return wrap(int64_t{a} * b); }
    static float fi(float a, int32_t b) { return a * fl(b); }
    static int32_t iff(int32_t a, float b) { return wrap(int64_t{a} * toI(b)); }
};
struct Div {
    // Float division by zero follows IEEE rules and gives an infinity or NaN, unlike the int
    // forms, which give 0.
    static float ff(float a, float b) { return a / b; }
    static int32_t ii(int32_t a, int32_t b) { return divide(a, b); }
    static float fi(float a, int32_t b) { return a / fl(b); }
    // The divisor is cut before dividing, so 7 / 0.5 becomes 7 / 0 and gives 0.
    static int32_t iff(int32_t a, float b) { return divide(a, toI(b)); }
};
struct Mod {
    // The remainder is an integer one even for floats: 7.9 and 3.2 become 7 and 3 and give 1.0.
    // This differs from std::fmod, and a right operand between -1 and 1 counts as 0, so the result
    // is 0.
    static float ff(float a, float b) { return fl(remainder(toI(a), toI(b))); }
    static int32_t ii(int32_t a, int32_t b) { return remainder(a, b); }
    static float fi(float a, int32_t b) { return fl(remainder(toI(a), b)); }
    static int32_t iff(int32_t a, float b) { return remainder(a, toI(b)); }
};
struct Add {
    static float ff(float a, float b) { return a + b; }
    static int32_t ii(int32_t a, int32_t b) { return wrap(int64_t{a} + b); }
    static float fi(float a, int32_t b) { return a + fl(b); }
    static int32_t iff(int32_t a, float b) { return wrap(int64_t{a} + toI(b)); }
};
struct Sub {
    static float ff(float a, float b) { return a - b; }
    static int32_t ii(int32_t a, int32_t b) { return wrap(int64_t{a} - b); }
    static float fi(float a, int32_t b) { return a - fl(b); }
    static int32_t iff(int32_t a, float b) { return wrap(int64_t{a} - toI(b)); }
};
#define OX_INT_FAMILY(Name, expr)                                                  \
    struct Name {                                                                  \
        static int32_t op(int32_t a, int32_t b) { return expr; }                   \
        static float ff(float a, float b) { return fl(op(toI(a), toI(b))); }         \
        static int32_t ii(int32_t a, int32_t b) { return op(a, b); }               \
        static float fi(float a, int32_t b) { return fl(op(toI(a), b)); }           \
        static int32_t iff(int32_t a, float b) { return op(a, toI(b)); }            \
    };
OX_INT_FAMILY(Shl, shl(a, b))
OX_INT_FAMILY(Shr, shr(a, b))
OX_INT_FAMILY(And, a & b)
OX_INT_FAMILY(Xor, a ^ b)
OX_INT_FAMILY(Or, a | b)
#undef OX_INT_FAMILY
// Comparisons: 1 or 0 in the left operand's type; an unordered float pair
// compares false, except for "!=".
#define OX_COMPARE(Name, OP)                                                        \
    struct Name {                                                                   \
        static float ff(float a, float b) { return a OP b ? 1.f : 0.f; }            \
        static int32_t ii(int32_t a, int32_t b) { return a OP b ? 1 : 0; }          \
        static float fi(float a, int32_t b) { return a OP fl(b) ? 1.f : 0.f; }      \
        static int32_t iff(int32_t a, float b) { return a OP toI(b) ? 1 : 0; }       \
    };
OX_COMPARE(Lt, <)
OX_COMPARE(Le, <=)
OX_COMPARE(Gt, >)
OX_COMPARE(Ge, >=)
OX_COMPARE(Eq, ==)
OX_COMPARE(Ne, !=)
#undef OX_COMPARE
struct LAnd {
    // Both operands already sit in registers, so this routine skips nothing by short-circuiting;
    // whatever computed the right side has already run.
    static float ff(float a, float b) { return truth(a) && truth(b) ? 1.f : 0.f; }
    static int32_t ii(int32_t a, int32_t b) { return a && b ? 1 : 0; }
    static float fi(float a, int32_t b) { return truth(a) && b != 0 ? 1.f : 0.f; }
    // The float on the right is cut before the test, so 0.5 counts as false here although it is
    // true on the left side or in the float-float form. NaN is likewise false here and true there.
    static int32_t iff(int32_t a, float b) { return a != 0 && toI(b) != 0 ? 1 : 0; }
};
struct LOr {
    static float ff(float a, float b) { return truth(a) || truth(b) ? 1.f : 0.f; }
    static int32_t ii(int32_t a, int32_t b) { return a || b ? 1 : 0; }
    static float fi(float a, int32_t b) { return truth(a) || b != 0 ? 1.f : 0.f; }
    static int32_t iff(int32_t a, float b) { return a != 0 || toI(b) != 0 ? 1 : 0; }
};

// Clears only the sign bit, so -0 becomes 0 and a NaN stays a NaN.
float fAbs(float x) { return std::bit_cast<float>(std::bit_cast<uint32_t>(x) & 0x7FFFFFFFu); }
float fAtan(float x) { return std::atan(x); }
float fCos(float x) { return std::cos(x); }
// Limits x to the range from -limit to limit, so one argument sets both ends. A NaN in x gives
// limit, because fmin returns its other argument. With a negative limit the ends are swapped and
// the result is always -limit: for -1 the inner fmin gives at most -1 and the outer fmax then
// picks 1.
float fClamp(float x, float limit) { return std::fmax(-limit, std::fmin(limit, x)); }
float fLn(float x) { return std::log(x); }
// The base is changed by scaling the natural logarithm. The factor is written as a bit pattern to
// pin down the exact float, so results can differ from std::log2 in the last bits; calling that
// instead would change what patches compute.
float fLog2(float x) { return std::log(x) * std::bit_cast<float>(0x3FB8AA3Bu); }
float fLog10(float x) { return std::log(x) * std::bit_cast<float>(0x3EDE5BD8u); }
// When one argument is NaN, fmax and fmin return the other one, so a NaN does not spread through
// max and min.
float fMax(float a, float b) { return std::fmax(a, b); }
float fMin(float a, float b) { return std::fmin(a, b); }
float fPow(float a, float b) { return std::pow(a, b); }
// Two to the power x, not x squared: 3 gives 8.
float fPow2(float x) { return std::exp2(x); }
float fSin(float x) { return std::sin(x); }
// Negative input is raised to 0 first and so gives 0 instead of NaN. A NaN also gives 0, because
// fmax prefers the number.
float fSqrt(float x) { return std::sqrt(std::fmax(0.f, x)); }
float fTan(float x) { return std::tan(x); }
float fTanh(float x) { return std::tanh(x); }

// In each signature the first letter is the result and the rest are the arguments; the number
// after it is the length with the result included, so "FFF" with 3 takes two arguments. The entry
// named "!" closes the list and must stay last.
const OX_FunctionRecord kBuiltins[KeyWordMan::kBuiltinCount + 1] = {
    {"abs", "FF", 2, &Ops::unary<fAbs>, nullptr},
    {"atan", "FF", 2, &Ops::unary<fAtan>, nullptr},
    {"cos", "FF", 2, &Ops::unary<fCos>, nullptr},
    {"clamp", "FFF", 3, &Ops::binaryFn<fClamp>, nullptr},
    {"ln", "FF", 2, &Ops::unary<fLn>, nullptr},
    {"log2", "FF", 2, &Ops::unary<fLog2>, nullptr},
    {"log10", "FF", 2, &Ops::unary<fLog10>, nullptr},
    {"max", "FFF", 3, &Ops::binaryFn<fMax>, nullptr},
    {"min", "FFF", 3, &Ops::binaryFn<fMin>, nullptr},
    {"pow", "FFF", 3, &Ops::binaryFn<fPow>, nullptr},
    {"pow2", "FF", 2, &Ops::unary<fPow2>, nullptr},
    {"rand", "FFF", 3, &Ops::rand, nullptr},
    {"sin", "FF", 2, &Ops::unary<fSin>, nullptr},
    {"sqrt", "FF", 2, &Ops::unary<fSqrt>, nullptr},
    {"tan", "FF", 2, &Ops::unary<fTan>, nullptr},
    {"tanh", "FF", 2, &Ops::unary<fTanh>, nullptr},
    {"paramTest", "FFIFIIF", 7, &Ops::paramTest, nullptr},
    {"!", "", 0, nullptr, nullptr},
};

}  // namespace

const OX_FunctionRecord* KeyWordMan::builtins() { return kBuiltins; }

namespace OX_Script {

// The position of an entry must equal its opcode, because instruction() indexes by it. Typed
// operators come in fours in the order ff, ii, fi, iff, and one-operand ones in pairs, float then
// int, matching the single base numbers in the Opcode enum. Compound assignments use the routines
// of the plain operators and so change only register A; writing the variable takes a store record.
// Their order differs from the plain ones (and, or, xor against and, xor, or), so no fixed offset
// leads from one group to the other.
const InstructionInfo kInstructionTable[kOpcodeCount + 1] = {
    {0, 1, 0, 2, &Ops::endChain, "end of line"},
    {1, 0, 0, 2, nullptr, "stop"},
    {2, 0, 0, 2, &Ops::nop, "nop"},
    {3, 0, 0, 2, &Ops::branch, "Jump"},
    {4, 0, 0, 2, &Ops::branch, "branch"},
    {5, 0, 0, 2, &Ops::branchTrue, "branch equal/true"},
    {6, 0, 0, 2, &Ops::branchFalse, "branch not equal/false"},
    {7, 0, 0, 2, &Ops::jsr, "JSR"},
    {8, 0, 0, 2, &Ops::endChain, "RTS"},
    {9, 1, 0, 3, &Ops::loadF, "Load f"},
    {10, 1, 0, 3, &Ops::loadI, "Load I"},
    {11, 1, 0, 3, &Ops::loadFIdx, "Load f[i]"},
    {12, 1, 0, 3, &Ops::loadIIdx, "Load i[i]"},
    {13, 1, 0, 3, &Ops::loadConstF, "Load #f"},
    {14, 1, 0, 3, &Ops::loadConstI, "Load #i"},
    {15, 1, 0, 3, &Ops::loadObjF, "Load Obj f"},
    {16, 1, 0, 3, &Ops::loadObjI, "Load Obj I"},
    {17, 2, 0, 3, &Ops::storeF, "Store f"},
    {18, 2, 0, 3, &Ops::storeI, "Store i"},
    {19, 2, 0, 3, &Ops::storeFIdx, "Store f[i]"},
    {20, 2, 0, 3, &Ops::storeIIdx, "Store i[i]"},
    {21, 2, 0, 3, &Ops::storeObjF, "Store Obj f"},
    {22, 2, 0, 3, &Ops::storeObjI, "Store Obj i"},
    {23, 1, 0, 13, &Ops::endChain, "ix->ix(result)"},
    {24, 1, 0, 13, &Ops::endChain, "ix->ix(result(ix))"},
    {25, 4, 0, 4, &Ops::incF, "++f"},
    {26, 4, 0, 4, &Ops::incI, "++i"},
    {27, 4, 0, 4, &Ops::decF, "--f"},
    {28, 4, 0, 4, &Ops::decI, "--i"},
    {29, 1, 0, 4, &Ops::negF, "-f"},
    {30, 1, 0, 4, &Ops::negI, "-i"},
    {31, 1, 0, 4, &Ops::notF, "!f"},
    {32, 1, 0, 4, &Ops::notI, "!i"},
    {33, 1, 0, 4, &Ops::complF, "~f"},
    {34, 1, 0, 4, &Ops::complI, "~i"},
    {35, 0, 0, 2, &Ops::endChain, "&f[0]->ix"},
    {36, 0, 0, 2, &Ops::endChain, "&i[0]->ix"},
    {37, 0, 0, 2, &Ops::moveFF, "f<-f"},
    {38, 0, 0, 2, &Ops::moveII, "i<-i"},
    {39, 0, 0, 2, &Ops::moveFI, "f<-i"},
    {40, 0, 0, 2, &Ops::moveIF, "i<-f"},
    {41, 1, 1, 5, &Bin<Mul>::ff, "f*f"},
    {42, 1, 1, 5, &Bin<Mul>::ii, "i*i"},
    {43, 1, 1, 5, &Bin<Mul>::fi, "f*i"},
    {44, 1, 1, 5, &Bin<Mul>::iff, "i*f"},
    {45, 1, 1, 5, &Bin<Div>::ff, "f/f"},
    {46, 1, 1, 5, &Bin<Div>::ii, "i/i"},
    {47, 1, 1, 5, &Bin<Div>::fi, "f/i"},
    {48, 1, 1, 5, &Bin<Div>::iff, "i/f"},
    {49, 1, 1, 5, &Bin<Mod>::ff, "f mod f"},
    {50, 1, 1, 5, &Bin<Mod>::ii, "i mod i"},
    {51, 1, 1, 5, &Bin<Mod>::fi, "f mod i"},
    {52, 1, 1, 5, &Bin<Mod>::iff, "i mod f"},
    {53, 1, 1, 6, &Bin<Add>::ff, "f+f"},
    {54, 1, 1, 6, &Bin<Add>::ii, "i+i"},
    {55, 1, 1, 6, &Bin<Add>::fi, "f+i"},
    {56, 1, 1, 6, &Bin<Add>::iff, "i+f"},
    {57, 1, 1, 6, &Bin<Sub>::ff, "f-f"},
    {58, 1, 1, 6, &Bin<Sub>::ii, "i-i"},
    {59, 1, 1, 6, &Bin<Sub>::fi, "f-i"},
    {60, 1, 1, 6, &Bin<Sub>::iff, "i-f"},
    {61, 1, 1, 7, &Bin<Shl>::ff, "f << f"},
    {62, 1, 1, 7, &Bin<Shl>::ii, "i << i"},
    {63, 1, 1, 7, &Bin<Shl>::fi, "f << i"},
    {64, 1, 1, 7, &Bin<Shl>::iff, "i << f"},
    {65, 1, 1, 7, &Bin<Shr>::ff, "f >> f"},
    {66, 1, 1, 7, &Bin<Shr>::ii, "i >> i"},
    {67, 1, 1, 7, &Bin<Shr>::fi, "f >> i"},
    {68, 1, 1, 7, &Bin<Shr>::iff, "i >> f"},
    {69, 1, 1, 8, &Bin<Lt>::ff, "f < f"},
    {70, 1, 1, 8, &Bin<Lt>::ii, "i < i"},
    {71, 1, 1, 8, &Bin<Lt>::fi, "f < i"},
    {72, 1, 1, 8, &Bin<Lt>::iff, "i < f"},
    {73, 1, 1, 8, &Bin<Le>::ff, "f <= f"},
    {74, 1, 1, 8, &Bin<Le>::ii, "i <= i"},
    {75, 1, 1, 8, &Bin<Le>::fi, "f <= i"},
    {76, 1, 1, 8, &Bin<Le>::iff, "i <= f"},
    {77, 1, 1, 8, &Bin<Gt>::ff, "f > f"},
    {78, 1, 1, 8, &Bin<Gt>::ii, "i > i"},
    {79, 1, 1, 8, &Bin<Gt>::fi, "f > i"},
    {80, 1, 1, 8, &Bin<Gt>::iff, "i > f"},
    {81, 1, 1, 8, &Bin<Ge>::ff, "f >= f"},
    {82, 1, 1, 8, &Bin<Ge>::ii, "i >= i"},
    {83, 1, 1, 8, &Bin<Ge>::fi, "f >= i"},
    {84, 1, 1, 8, &Bin<Ge>::iff, "i >= f"},
    {85, 1, 1, 8, &Bin<Eq>::ff, "f == f"},
    {86, 1, 1, 8, &Bin<Eq>::ii, "i == i"},
    {87, 1, 1, 8, &Bin<Eq>::fi, "f == i"},
    {88, 1, 1, 8, &Bin<Eq>::iff, "i == f"},
    {89, 1, 1, 8, &Bin<Ne>::ff, "f != f"},
    {90, 1, 1, 8, &Bin<Ne>::ii, "i != i"},
    {91, 1, 1, 8, &Bin<Ne>::fi, "f != i"},
    {92, 1, 1, 8, &Bin<Ne>::iff, "i != f"},
    {93, 1, 1, 9, &Bin<And>::ff, "f & f"},
    {94, 1, 1, 9, &Bin<And>::ii, "i & i"},
    {95, 1, 1, 9, &Bin<And>::fi, "f & i"},
    {96, 1, 1, 9, &Bin<And>::iff, "i & f"},
    {97, 1, 1, 9, &Bin<Xor>::ff, "f ^ f"},
    {98, 1, 1, 9, &Bin<Xor>::ii, "i ^ i"},
    {99, 1, 1, 9, &Bin<Xor>::fi, "f ^ i"},
    {100, 1, 1, 9, &Bin<Xor>::iff, "i ^ f"},
    {101, 1, 1, 9, &Bin<Or>::ff, "f | f"},
    {102, 1, 1, 9, &Bin<Or>::ii, "i | i"},
    {103, 1, 1, 9, &Bin<Or>::fi, "f | i"},
    {104, 1, 1, 9, &Bin<Or>::iff, "i | f"},
    {105, 1, 1, 10, &Bin<LAnd>::ff, "f && f"},
    {106, 1, 1, 10, &Bin<LAnd>::ii, "i && i"},
    {107, 1, 1, 10, &Bin<LAnd>::fi, "f && i"},
    {108, 1, 1, 10, &Bin<LAnd>::iff, "i && f"},
    {109, 1, 1, 10, &Bin<LOr>::ff, "f || f"},
    {110, 1, 1, 10, &Bin<LOr>::ii, "i || i"},
    {111, 1, 1, 10, &Bin<LOr>::fi, "f || i"},
    {112, 1, 1, 10, &Bin<LOr>::iff, "i || f"},
    {113, 1, 1, 11, &Ops::endChain, "f ? f"},
    {114, 1, 1, 11, &Ops::endChain, "i ? i"},
    {115, 1, 1, 11, &Ops::endChain, "f ? i"},
    {116, 1, 1, 11, &Ops::endChain, "i ? f"},
    {117, 1, 1, 11, &Ops::endChain, "f : f"},
    {118, 1, 1, 11, &Ops::endChain, "i : i"},
    {119, 1, 1, 11, &Ops::endChain, "f : i"},
    {120, 1, 1, 11, &Ops::endChain, "i : f"},
    {121, 4, 0, 1, &Ops::incF, "f ++"},
    {122, 4, 0, 1, &Ops::incI, "i ++"},
    {123, 4, 0, 1, &Ops::decF, "f --"},
    {124, 4, 0, 1, &Ops::decI, "i --"},
    {125, 2, 1, 12, &Ops::moveFF, "f = f"},
    {126, 2, 1, 12, &Ops::moveII, "i = i"},
    {127, 2, 1, 12, &Ops::moveFI, "f = i"},
    {128, 2, 1, 12, &Ops::moveIF, "i = f"},
    {129, 3, 1, 12, &Bin<Add>::ff, "f += f"},
    {130, 3, 1, 12, &Bin<Add>::ii, "i += i"},
    {131, 3, 1, 12, &Bin<Add>::fi, "f += i"},
    {132, 3, 1, 12, &Bin<Add>::iff, "i += f"},
    {133, 3, 1, 12, &Bin<Sub>::ff, "f -= f"},
    {134, 3, 1, 12, &Bin<Sub>::ii, "i -= i"},
    {135, 3, 1, 12, &Bin<Sub>::fi, "f -= i"},
    {136, 3, 1, 12, &Bin<Sub>::iff, "i -= f"},
    {137, 3, 1, 12, &Bin<Mul>::ff, "f *= f"},
    {138, 3, 1, 12, &Bin<Mul>::ii, "i *= i"},
    {139, 3, 1, 12, &Bin<Mul>::fi, "f *= i"},
    {140, 3, 1, 12, &Bin<Mul>::iff, "i *= f"},
    {141, 3, 1, 12, &Bin<Div>::ff, "f /= f"},
    {142, 3, 1, 12, &Bin<Div>::ii, "i /= i"},
    {143, 3, 1, 12, &Bin<Div>::fi, "f /= i"},
    {144, 3, 1, 12, &Bin<Div>::iff, "i /= f"},
    {145, 3, 1, 12, &Bin<Mod>::ff, "f mod= f"},
    {146, 3, 1, 12, &Bin<Mod>::ii, "i mod= i"},
    {147, 3, 1, 12, &Bin<Mod>::fi, "f mod= i"},
    {148, 3, 1, 12, &Bin<Mod>::iff, "i mod= f"},
    {149, 3, 1, 12, &Bin<And>::ff, "f &= f"},
    {150, 3, 1, 12, &Bin<And>::ii, "i &= i"},
    {151, 3, 1, 12, &Bin<And>::fi, "f &= i"},
    {152, 3, 1, 12, &Bin<And>::iff, "i &= f"},
    {153, 3, 1, 12, &Bin<Or>::ff, "f |= f"},
    {154, 3, 1, 12, &Bin<Or>::ii, "i |= i"},
    {155, 3, 1, 12, &Bin<Or>::fi, "f |= i"},
    {156, 3, 1, 12, &Bin<Or>::iff, "i |= f"},
    {157, 3, 1, 12, &Bin<Xor>::ff, "f ^= f"},
    {158, 3, 1, 12, &Bin<Xor>::ii, "i ^= i"},
    {159, 3, 1, 12, &Bin<Xor>::fi, "f ^= i"},
    {160, 3, 1, 12, &Bin<Xor>::iff, "i ^= f"},
    {161, 3, 1, 12, &Bin<Shl>::ff, "f <<= f"},
    {162, 3, 1, 12, &Bin<Shl>::ii, "i <<= i"},
    {163, 3, 1, 12, &Bin<Shl>::fi, "f <<= i"},
    {164, 3, 1, 12, &Bin<Shl>::iff, "i <<= f"},
    {165, 3, 1, 12, &Bin<Shr>::ff, "f >>= f"},
    {166, 3, 1, 12, &Bin<Shr>::ii, "i >>= i"},
    {167, 3, 1, 12, &Bin<Shr>::fi, "f >>= i"},
    {168, 3, 1, 12, &Bin<Shr>::iff, "i >>= f"},
    {169, 1, 0, 3, &Ops::endChain, "f()"},
    {170, 1, 0, 3, &Ops::endChain, "i()"},
    {171, 1, 0, 3, &Ops::objectFunc, "f callObj()"},
    {172, 1, 0, 3, &Ops::objectFunc, "i callObj()"},
    {173, 0, 0, 0, &Ops::endChain, "done"},
    {-1, -1, -1, 0, nullptr, ""},
};

// The entry at kOpcodeCount is the closing one with opcode -1 and no routine, so a bad number
// still yields a valid reference that callers can recognise.
const InstructionInfo& instruction(int opcode) {
    if (opcode < 0 || opcode >= kOpcodeCount) return kInstructionTable[kOpcodeCount];
    return kInstructionTable[opcode];
}

// OX_ScriptOps is defined in this source only, so these two functions are how other code gets at
// its call routines.
OX_Routine jsrRoutine() { return &Ops::jsr; }
OX_Routine objectMethodRoutine() { return &Ops::objectFunc; }

}  // namespace OX_Script

// ---------------------------------------------------------------------------
// Calls

bool OX_ScriptOps::jsr(M& m, const I& in) {
    // A negative codeStart or codeEnd marks a function without usable code. The bounds are checked
    // against the running code here because the loop below indexes code_ relying on them alone.
    auto* sym = static_cast<OX_Symbol*>(in.imm.p);
    if (!sym || sym->codeEnd < 0 || sym->codeStart < 0 || sym->codeEnd > m.codeCount_) {
        OX_STD::print("stopped machine after missing callback in %d\n", m.ip_);
        m.halt(StopReason::kMissingCallback);
        return false;
    }
    // frames_ has exactly kMaxCallDepth entries, so this test also keeps the frame index in range.
    // Endless recursion ends here with a halt.
    if (m.callDepth_ >= M::kMaxCallDepth) {
        OX_STD::print("stopped machine after %d nested function calls\n", M::kMaxCallDepth);
        m.halt(StopReason::kCallDepth);
        return false;
    }
    // A and B do double duty: they say how many float and int registers the caller still needs,
    // and they name the first argument register of each type, which later receives the result.
    int a = in.opA, b = in.opB;
    if (a > kMaxSavedRegisters || b > kMaxSavedRegisters) {
        OX_STD::print("stopped machine: too many registers to save at %d\n", m.ip_);
        m.halt(StopReason::kMissingCallback);
        return false;
    }
    // Allocated by the first call and kept for later ones, so patches without functions never pay
    // for it. The frames start uninitialised, which works because the restore below reads only
    // what this call has saved.
    if (!m.frames_) m.frames_ = std::make_unique_for_overwrite<CallFrame[]>(M::kMaxCallDepth);
    CallFrame& frame = m.frames_[static_cast<size_t>(m.callDepth_)];
    int returnTo = m.ip_;
    std::memcpy(frame.f, m.fr_, sizeof(float) * static_cast<size_t>(a));
    std::memcpy(frame.i, m.ir_, sizeof(int32_t) * static_cast<size_t>(b));

    int params = sym->signatureLength - 1;
    if (params > OX_Symbol::kMaxParams) params = OX_Symbol::kMaxParams;
    // With A = 2, B = 1 and signature "FFI", float registers 0 and 1 and int register 0 are saved,
    // the first argument comes from float register 2 and the second from int register 1. The
    // result then lands in float register 2.
    int nf = a, ni = b;
    for (int k = 0; k < params; ++k) {
        char letter = sym->signature[k + 1];
        OX_Variable* v = sym->params[k];
        if (letter == 'F' && v) {
            // Parameters are ordinary variables in fixed slots. The old value goes into the frame
            // before the argument overwrites it, so a recursive call does not destroy its caller's
            // parameters.
            frame.paramF[k] = m.vars_.floats_[v->index];
            m.vars_.floats_[v->index] = m.fr_[nf++ & 0xFF];
        } else if (letter == 'I' && v) {
            frame.paramI[k] = m.vars_.ints_[v->index];
            m.vars_.ints_[v->index] = m.ir_[ni++ & 0xFF];
        } else {
            OX_STD::print("ERROR: unknown ObjFunc Attribute '%c' on execution\n", letter);
        }
    }

    ++m.callDepth_;
    m.ip_ = sym->codeStart;
    for (;;) {
        // Never outside the function's own body.
        if (m.ip_ < sym->codeStart || m.ip_ >= sym->codeEnd) break;
        // This loop does for a function body what run() does for the whole code: one chain after
        // the other, stepping past the record that ended each.
        const I& rec = m.code_[m.ip_];
        if (rec.opcode == kRTS) break;
        // Unlike in run(), this ends only the function: halt() is not called, so the caller
        // carries on with whatever is in the result register. A record without a routine met later
        // in a chain is caught by runChain, which does halt.
        if (!rec.routine) {
            OX_STD::print("returning from function after missing callback in %d\n", m.ip_);
            break;
        }
        if (!m.runChain()) break;
        int c = m.chains_++;
        // The count is shared with the caller and is not wound back, so after this return the
        // caller's own check also finds the limit exceeded at the end of its chain and stops in
        // turn.
        if (c >= M::kChainLimit) {
            OX_STD::print("returning from function after 100000 instruction chains\n");
            break;
        }
        // An RTS reached in the middle of a chain ends it with the pointer resting on it. It has
        // to be seen before the step below, which would otherwise run on into the code after it.
        if (m.code_[m.ip_].opcode == kRTS) break;
        ++m.ip_;
    }
    // Every way out of the loop, a halt included, comes through here, so registers, parameters and
    // depth are restored even when the machine stops inside a function.
    --m.callDepth_;

    // The function leaves its result in register 0. It must be moved before the saved registers
    // are copied back, since that copy overwrites register 0 whenever A (or B) is above 0; the
    // target lies just past the restored range and survives.
    char result = sym->signature[0];
    if (result == 'F')
        m.fr_[a] = m.fr_[0];
    else if (result == 'I')
        m.ir_[b] = m.ir_[0];
    else
        OX_STD::print("ERROR: unknown ObjFunc Attribute '%c' on execution\n", result);
    std::memcpy(m.fr_, frame.f, sizeof(float) * static_cast<size_t>(a));
    std::memcpy(m.ir_, frame.i, sizeof(int32_t) * static_cast<size_t>(b));
    // Uses the same letter and null tests as the save, so a parameter that was skipped there is
    // not restored from an unset frame entry.
    for (int k = 0; k < params; ++k) {
        OX_Variable* v = sym->params[k];
        if (!v) continue;
        if (sym->signature[k + 1] == 'F') m.vars_.floats_[v->index] = frame.paramF[k];
        if (sym->signature[k + 1] == 'I') m.vars_.ints_[v->index] = frame.paramI[k];
    }
    // Continues behind the call record. If the machine halted in the function, the answer false
    // ends the caller's chain too, and so unwinds nested calls one by one.
    m.ip_ = returnTo + 1;
    return !m.halted_;
}

// Calls a method of an audio object with arguments from the registers. No registers are saved: the
// result replaces the register the first argument of its type came from.
bool OX_ScriptOps::objectFunc(M& m, const I& in) {
    auto* method = static_cast<OX_AudioObjectMethod*>(in.imm.p);
    // Indices are read before any result is written, so they see the int registers as the script
    // left them.
    method->refreshIndices(m.ir_, M::kRegisters);
    int nf = in.opA, ni = in.opB;
    const char* sig = method->signature;
    for (int k = 0; k < OX_AudioObjectMethod::kMaxArgs && sig[k + 1]; ++k) {
        char letter = sig[k + 1];
        // Only 'F' takes a float register. The letters 'I', 'f' and 'i' all take the next int
        // register and are passed as an int.
        if (letter == 'F')
            method->args[k].f = m.fr_[nf++ & 0xFF];
        else if (letter == 'I' || letter == 'f' || letter == 'i')
            method->args[k].i = m.ir_[ni++ & 0xFF];
        else
            OX_STD::print("ERROR: unknown ObjFunc Attribute '%c' on execution\n", letter);
    }
    OX_SCRIPT_LOG(m.vars_.logLevel_, kLogTrace, "exectuting inst_objectFunc f: %d, i: %d, mode = '%c'\n", in.opA, in.opB,
                  sig[0]);
    if (sig[0] == 'F')
        m.fr_[in.opA] = method->getFloat(&m.vars_);
    else if (sig[0] == 'I')
        m.ir_[in.opB] = method->getInt(&m.vars_);
    return next(m);
}

// ---------------------------------------------------------------------------
// Run loop

OX_ScriptMachine::OX_ScriptMachine(OX_PScript& variables) : vars_(variables) {}

OX_ScriptMachine::~OX_ScriptMachine() = default;

// The low 23 bits of the state become the mantissa of a float with the exponent of 1, giving a
// value from 1 up to but not including 2, and subtracting 1 moves that to 0 up to 1 in steps of
// 2^-23. randX_ must advance first, since randY_ adds its new value. run() does not reset the
// state, so the sequence goes on from one run to the next.
float OX_ScriptMachine::nextRandom() {
    randX_ += 0x3336A4C3u;
    randY_ = (randY_ ^ 0x0008C52Fu) + randX_;
    uint32_t bits = 0x3F800000u | (randY_ & 0x007FFFFFu);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f - 1.f;
}

// Only records the stop; the loops in runChain, jsr and run leave when they see halted_ or a false
// answer.
void OX_ScriptMachine::halt(StopReason reason) {
    halted_ = true;
    lastRun_.reason = reason;
}

// Runs records until one ends the chain. On true the pointer rests on the record that ended it,
// within the code, and the caller must step past it; on false the machine has halted.
bool OX_ScriptMachine::runChain() {
    // jsr calls this from inside a running chain, so the caller's count of backward jumps is put
    // aside and given back at the end. Otherwise a loop that calls a function on every pass would
    // have its count cleared each time and never reach the limit.
    int savedBackJumps = backJumps_;
    backJumps_ = 0;
    for (;;) {
        // Tested before every record, because a branch adds its offset without checking the
        // target.
        if (ip_ < 0 || ip_ >= codeCount_) {
            OX_STD::print("stopped machine after a jump to %d\n", ip_);
            halt(StopReason::kBadJump);
            break;
        }
        const OX_Instruction& rec = code_[ip_];
        if (!rec.routine) {
            OX_STD::print("stopped machine after missing callback in %d\n", ip_);
            halt(StopReason::kMissingCallback);
            break;
        }
        if (!rec.routine(*this, rec) || halted_) break;
    }
    backJumps_ = savedBackJumps;
    return !halted_;
}

// Runs the code from start until the pointer reaches end. Needs start to be at least 0 and end at
// most count, since the loop reads code_[ip_] before runChain checks the range. Jumps are bounded
// by count, not by end: a chain may go past end, and the run then finishes normally once that
// chain is over. Registers are not cleared and keep their values from the run before.
void OX_ScriptMachine::run(const OX_Instruction* code, int count, int start, int end) {
    code_ = code;
    codeCount_ = count;
    chains_ = 0;
    callDepth_ = 0;
    halted_ = false;
    backJumps_ = 0;
    lastRun_ = RunResult{};
    ip_ = start;
    while (ip_ < end) {
        if (!code_[ip_].routine) {
            OX_STD::print("stopped machine after missing callback in %d\n", ip_);
            halt(StopReason::kMissingCallback);
            break;
        }
        if (!runChain()) break;
        // The old count is compared, so kChainLimit chains pass and the next one halts the
        // machine. Chains run inside functions and charged backward jumps draw on the same count.
        int c = chains_++;
        if (c >= kChainLimit) {
            OX_STD::print("stopped machine after 100000 instruction chains\n");
            halt(StopReason::kChainLimit);
            break;
        }
        ++ip_;
    }
    // Reaching end leaves halted_ false; otherwise the reason set by halt() must not be
    // overwritten.
    if (!halted_) lastRun_.reason = StopReason::kFinished;
    lastRun_.chains = chains_;
    lastRun_.instruction = ip_;
}
