#pragma once
// The word the engine keeps for the thread between beginRenderBlock and
// endRenderBlock. Every block stores it, so it is the thread pointer, read
// in one instruction: the thread's id is a call into the C library, paid on
// each block, mostly as misses on a line of the address table and a page of
// that library which nothing else in a resting block touches. It names the
// calling thread, is never the default id and differs between any two
// threads alive at once; it is compared with other thread words only.
#include <bit>
#include <cstdint>
#include <thread>

#include <pthread.h>

namespace OX_BlockThread {

inline std::thread::id word() {
    static_assert(sizeof(std::thread::id) == sizeof(uintptr_t));
#if defined(__x86_64__) || defined(__aarch64__)
    return std::bit_cast<std::thread::id>(reinterpret_cast<uintptr_t>(__builtin_thread_pointer()));
#else
    return std::bit_cast<std::thread::id>(static_cast<uintptr_t>(pthread_self()));
#endif
}

}  // namespace OX_BlockThread
