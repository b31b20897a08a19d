#pragma once
// The formula evaluator of the wave scripts: compiles an arithmetic
// expression once into a tree, folds its constant parts, and evaluates it
// many thousand times while the caller changes the values behind the bound
// names. All arithmetic is in double precision; literals have float
// precision (0.1 is 0.100000001490116...).
//
// Grammar, lowest precedence first: comma lists; comparisons (< <= > >= ==
// !=, left to right, so 1 < 2 < 3 compares (1 < 2) with 3); sums; terms
// (* / %); powers (^, right to left; a leading minus is lifted above the
// chain: -2^2 is -4); signs; and bases: numbers, variables, functions and
// parenthesised lists. A one-argument function takes a power without
// parentheses (sin x^2 is (sin x)^2); a function of two or more arguments
// takes each argument as a sum, so comparisons inside one need parentheses.
//
// Threads: a tree has no state of its own; one tree is evaluated by one
// thread at a time.
#include <cstdint>

namespace OX_Expr {

// Kind codes (low five bits) and the pure flag.
enum Kind : int32_t {
    kVariable = 0,
    kConstant = 1,
    kFunction0 = 8,  // + n: function of n double arguments, n = 0..7
    kClosure0 = 16,  // + n: closure of n arguments, called with the context first
    kPure = 32,      // the result depends on the arguments only: foldable
};

// Nesting limit of a formula: deeper parentheses, argument lists or
// operator trees are refused, which keeps compiling, folding and evaluating
// within a small, fixed stack depth.
constexpr int32_t kMaxDepth = 256;

// One caller binding. Variables: `address` is a const double* read at every
// evaluation. Functions: `address` is a double(*)(double...) of n arguments.
// Closures: a double(*)(void*, double...) called with `context` first.
// Bindings are looked up before the built-in functions, so they hide them.
struct Binding {
    const char* name;  // lower-case letters, digits and underscore
    const void* address;
    int32_t kind;
    void* context;
};

struct Node;

// Compiles `text`. Returns the folded tree, or null when the text is not a
// valid expression; *errorPosition (when given) is then the offset just after
// the token where parsing stopped (at least 1), and 0 on success.
Node* compile(const char* text, const Binding* bindings, int32_t bindingCount, int32_t* errorPosition);

// The value of a tree; a null tree gives NaN.
double evaluate(const Node* node);

// Replaces foldable subtrees by constants (compile already does this).
void fold(Node* node);

// Frees a tree; null is accepted.
void release(Node* node);

// Function pointers as bindings carry them (conversion helpers for callers).
template <typename F>
inline const void* functionAddress(F* f) {
    return reinterpret_cast<const void*>(f);
}

}  // namespace OX_Expr
