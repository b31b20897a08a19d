#pragma once
// OX_RESTING_PATH places a function's code with that of the other functions
// every resting block runs, wherever they are defined. A resting instance
// meets its code cold (the host's other work ran since its last block), and
// what such a block costs goes with the pages and lines it touches: spread
// over the library's text, four dozen small functions took as many pages.
// The linker gathers the .text.hot input sections at the start of the text
// (the default ELF scripts do), so these functions share a few pages. Only
// their placement changes, not their code.
//
// For definitions in source files only (not inline functions or templates,
// whose copies the linker merges from any section).
//
// The optimised tree orders the code function by function instead
// (VELORIN_LINK_ORDERS_CODE, cmake/VelorinCodeOrder.cmake): a shared section
// would keep each file's resting functions in one piece, with the ones a few
// blocks run among those every block runs.
#if defined(__GNUC__) && defined(__ELF__) && !defined(VELORIN_LINK_ORDERS_CODE)
#define OX_RESTING_PATH __attribute__((section(".text.hot.resting")))
#else
#define OX_RESTING_PATH
#endif
