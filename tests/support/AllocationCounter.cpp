#include "AllocationCounter.h"

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VELORIN_SANITIZER_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VELORIN_SANITIZER_HOOKS 1
#endif
#endif

namespace {

// Plain trivially initialised thread-locals of the executable: reading them
// inside an allocation never allocates.
thread_local bool tlsArmed = false;
thread_local long tlsAllocations = 0;
thread_local long tlsLocks = 0;
std::atomic<bool> gAllArmed{false};
std::atomic<long> gAllAllocations{0};
std::atomic<long> gAllLocks{0};

inline void countAllocation() {
    if (tlsArmed) ++tlsAllocations;
    if (gAllArmed.load(std::memory_order_relaxed)) gAllAllocations.fetch_add(1, std::memory_order_relaxed);
}

inline void countLock() {
    if (tlsArmed) ++tlsLocks;
    if (gAllArmed.load(std::memory_order_relaxed)) gAllLocks.fetch_add(1, std::memory_order_relaxed);
}

// The next definition of a locking function (the sanitizer's interceptor or
// the C library's), looked up on first use without a lock or a guard. A
// sanitizer runtime that is a shared library (gcc's) comes after the program
// in symbol lookup, so RTLD_NEXT finds its interceptor. One linked into the
// program itself (clang's) defines the call by a weak alias of the same name,
// which the definition below replaces: RTLD_NEXT would then pass over it to
// the C library, and the thread checker would never see a lock, only the
// unlocks (reported as unlocks of unlocked mutexes, and races on everything
// the locks order). Its interceptor, under its own name, is taken first.
template <typename Fn>
Fn nextDefinition(std::atomic<Fn>& cache, Fn interceptor, const char* name) {
    Fn f = cache.load(std::memory_order_acquire);
    if (!f) {
        f = interceptor ? interceptor : reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
        cache.store(f, std::memory_order_release);
    }
    return f;
}

using MutexFn = int (*)(pthread_mutex_t*);
using RwLockFn = int (*)(pthread_rwlock_t*);
std::atomic<MutexFn> gMutexLock{nullptr};
std::atomic<RwLockFn> gReadLock{nullptr};
std::atomic<RwLockFn> gWriteLock{nullptr};

}  // namespace

namespace velorin::test {

AllocationProbe::AllocationProbe(Scope s) : scope(s) {
    if (scope == ThisThread) {
        tlsAllocations = 0;
        tlsLocks = 0;
        tlsArmed = true;
    } else {
        gAllAllocations.store(0, std::memory_order_relaxed);
        gAllLocks.store(0, std::memory_order_relaxed);
        gAllArmed.store(true, std::memory_order_seq_cst);
    }
}

AllocationProbe::~AllocationProbe() { count(); }

long AllocationProbe::count() {
    if (scope == ThisThread) {
        if (armed) tlsArmed = false;
        armed = false;
        return tlsAllocations;
    }
    if (armed) gAllArmed.store(false, std::memory_order_seq_cst);
    armed = false;
    return gAllAllocations.load(std::memory_order_relaxed);
}

long AllocationProbe::locks() {
    count();
    return scope == ThisThread ? tlsLocks : gAllLocks.load(std::memory_order_relaxed);
}

}  // namespace velorin::test

// The program's own definitions of the blocking lock calls come first in
// symbol lookup, so every lock of the program (std::mutex included) passes
// here on its way to the real one.
// The sanitizers' interceptors (null where no runtime defines them).
extern "C" int __interceptor_pthread_mutex_lock(pthread_mutex_t*) __attribute__((weak));
extern "C" int __interceptor_pthread_rwlock_rdlock(pthread_rwlock_t*) __attribute__((weak));
extern "C" int __interceptor_pthread_rwlock_wrlock(pthread_rwlock_t*) __attribute__((weak));

extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex) {
    countLock();
    return nextDefinition(gMutexLock, &__interceptor_pthread_mutex_lock, "pthread_mutex_lock")(mutex);
}
extern "C" int pthread_rwlock_rdlock(pthread_rwlock_t* lock) {
    countLock();
    return nextDefinition(gReadLock, &__interceptor_pthread_rwlock_rdlock, "pthread_rwlock_rdlock")(lock);
}
extern "C" int pthread_rwlock_wrlock(pthread_rwlock_t* lock) {
    countLock();
    return nextDefinition(gWriteLock, &__interceptor_pthread_rwlock_wrlock, "pthread_rwlock_wrlock")(lock);
}

#ifdef VELORIN_SANITIZER_HOOKS

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                                         void (*freeHook)(const volatile void*));

namespace {

// A new thread's first allocation is the sanitizer's own start-up work (its
// stack and TLS bounds, freed again at once), made before the thread runs
// any code of the program; it may fall into an armed window of another
// thread's probe. A thread counts from its first free on.
thread_local bool tlsStarted = false;

void onMalloc(const volatile void*, std::size_t) {
    if (tlsStarted) countAllocation();
}
void onFree(const volatile void*) { tlsStarted = true; }

[[maybe_unused]] const int gHooksInstalled = __sanitizer_install_malloc_and_free_hooks(&onMalloc, &onFree);

}  // namespace

#else

namespace {

void* allocateCounted(std::size_t size, std::size_t alignment) {
    countAllocation();
    if (size == 0) size = 1;
    void* block = alignment > alignof(std::max_align_t)
                      ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                      : std::malloc(size);
    if (!block) throw std::bad_alloc();
    return block;
}

void* allocateNoThrow(std::size_t size, std::size_t alignment) noexcept {
    try {
        return allocateCounted(size, alignment);
    } catch (...) {
        return nullptr;
    }
}

}  // namespace

void* operator new(std::size_t size) { return allocateCounted(size, 0); }
void* operator new[](std::size_t size) { return allocateCounted(size, 0); }
void* operator new(std::size_t size, std::align_val_t a) { return allocateCounted(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return allocateCounted(size, static_cast<std::size_t>(a)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocateNoThrow(size, 0); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocateNoThrow(size, 0); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocateNoThrow(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
    return allocateNoThrow(size, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

#endif
