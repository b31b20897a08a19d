#include "guihost/ModalFiber.h"

#include <sys/mman.h>
#include <ucontext.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include "OrvexFrame/std/OX_STD.h"
#include "OrvexFrame/std/OX_Sanitizers.h"
#include "platform/runloop/RunLoop.h"

#if VELORIN_ASAN
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#endif
#if VELORIN_TSAN
#include <sanitizer/tsan_interface.h>
#endif

#if defined(__x86_64__)
// The switch itself: the callee-saved registers, the floating-point control
// words and the stack pointer of one context saved on its stack, the
// other's taken up. swapcontext does the same and also saves and restores
// the signal mask, two system calls a switch, two switches a host call.
extern "C" void velorin_fiber_switch(void** saveStack, void* loadStack);
asm(R"(
    .text
    .globl velorin_fiber_switch
    .type velorin_fiber_switch, @function
velorin_fiber_switch:
    pushq %rbp
    pushq %rbx
    pushq %r12
    pushq %r13
    pushq %r14
    pushq %r15
    subq $8, %rsp
    stmxcsr (%rsp)
    fnstcw 4(%rsp)
    movq %rsp, (%rdi)
    movq %rsi, %rsp
    ldmxcsr (%rsp)
    fldcw 4(%rsp)
    addq $8, %rsp
    popq %r15
    popq %r14
    popq %r13
    popq %r12
    popq %rbx
    popq %rbp
    ret
    .size velorin_fiber_switch, .-velorin_fiber_switch
    .section .note.GNU-stack, "", @progbits
    .text
)");
#define VELORIN_FIBER_SWITCH 1
#endif

namespace platform::x11::modal {

namespace {

// As deep as a thread's stack: the editor's work (painting, script lines,
// the preset system) runs here in full. Pages are taken only as used.
constexpr size_t kStackBytes = size_t(8) << 20;
constexpr size_t kGuardBytes = size_t(64) << 10;

enum class State { Idle, Running, Parked };

struct Fiber {
    const void* owner = nullptr;
    void* mapping = nullptr;
    char* stack = nullptr;  // above the guard
#if defined(VELORIN_FIBER_SWITCH)
    void* stackPointer = nullptr;  // the fiber's, while it does not run
    void* hostPointer = nullptr;   // the caller's, while the fiber runs
#else
    ucontext_t context{};
    ucontext_t host{};
#endif
    State state = State::Idle;
    bool resuming = false;  // a closing window resumes it: nothing parks
    // The work of the call the fiber runs, its own copy: a parked call's
    // host frame (and what it handed in) is gone when the work goes on.
    std::function<void()> work;
    std::exception_ptr error;
    Waiter* waiter = nullptr;
    bool answered = false;
#if VELORIN_ASAN
    // The stack the fiber was entered from (the host's, or another fiber's
    // when one owner's work calls into another's).
    const void* hostBottom = nullptr;
    size_t hostSize = 0;
#endif
#if VELORIN_TSAN
    void* tsanFiber = nullptr;
    void* tsanHost = nullptr;
#endif
};

// Every owner's fiber; few (one per plug-in instance with its editor in
// use), looked up by a short scan.
std::vector<std::unique_ptr<Fiber>>& fibers() {
    static std::vector<std::unique_ptr<Fiber>> all;
    return all;
}

// The fiber the thread runs on (null on the host's stack).
thread_local Fiber* tRunning = nullptr;

Fiber* find(const void* owner) {
    for (const auto& f : fibers())
        if (f->owner == owner) return f.get();
    return nullptr;
}

Fiber* findWaiting(const Waiter& waiter) {
    for (const auto& f : fibers())
        if (f->state == State::Parked && f->waiter == &waiter) return f.get();
    return nullptr;
}

// The run loop holds back what a parked owner owns.
bool held(const void* owner) {
    const Fiber* f = find(owner);
    return f && f->state == State::Parked;
}

// The two switches, told to the sanitizers: they keep a stack's shadow per
// stack and would take the other stack's frames for overflows.
void toFiber(Fiber& f) {
#if VELORIN_ASAN
    void* fake = nullptr;
    __sanitizer_start_switch_fiber(&fake, f.stack, kStackBytes);
#endif
#if VELORIN_TSAN
    f.tsanHost = __tsan_get_current_fiber();
    __tsan_switch_to_fiber(f.tsanFiber, 0);
#endif
#if defined(VELORIN_FIBER_SWITCH)
    velorin_fiber_switch(&f.hostPointer, f.stackPointer);
#else
    swapcontext(&f.host, &f.context);
#endif
#if VELORIN_ASAN
    __sanitizer_finish_switch_fiber(fake, nullptr, nullptr);
#endif
}

void toHost(Fiber& f) {
#if VELORIN_ASAN
    void* fake = nullptr;
    __sanitizer_start_switch_fiber(&fake, f.hostBottom, f.hostSize);
#endif
#if VELORIN_TSAN
    __tsan_switch_to_fiber(f.tsanHost, 0);
#endif
#if defined(VELORIN_FIBER_SWITCH)
    velorin_fiber_switch(&f.stackPointer, f.hostPointer);
#else
    swapcontext(&f.context, &f.host);
#endif
#if VELORIN_ASAN
    __sanitizer_finish_switch_fiber(fake, &f.hostBottom, &f.hostSize);
#endif
}

// A fiber's whole life: each round runs one host call's work. It is first
// entered by `enter`, which has made it the running one.
void fiberMain() {
    Fiber& f = *tRunning;
#if VELORIN_ASAN
    __sanitizer_finish_switch_fiber(nullptr, &f.hostBottom, &f.hostSize);
#endif
    for (;;) {
        try {
            const std::function<void()> work = std::move(f.work);
            f.work = nullptr;
            if (work) work();
        } catch (...) {
            f.error = std::current_exception();
        }
        f.state = State::Idle;
        toHost(f);
    }
}

bool makeStack(Fiber& f) {
    if (f.stack) return true;
    void* mapping = mmap(nullptr, kStackBytes + kGuardBytes, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED) return false;
    // An overflow meets the guard instead of the heap below.
    mprotect(mapping, kGuardBytes, PROT_NONE);
    char* stack = static_cast<char*>(mapping) + kGuardBytes;
#if defined(VELORIN_FIBER_SWITCH)
    // The first switch "returns" into fiberMain as from a call: above the
    // saved words (control words, six registers) its address, above that
    // the return address it never uses; fiberMain starts with the stack
    // aligned as after a call.
    auto* top = reinterpret_cast<uint64_t*>(stack + kStackBytes);
    uint64_t* sp = top - 9;
    uint32_t mxcsr = 0;
    uint16_t fpucw = 0;
    asm volatile("stmxcsr %0" : "=m"(mxcsr));
    asm volatile("fnstcw %0" : "=m"(fpucw));
    sp[0] = static_cast<uint64_t>(mxcsr) | (static_cast<uint64_t>(fpucw) << 32);
    for (int i = 1; i <= 6; ++i) sp[i] = 0;
    sp[7] = reinterpret_cast<uint64_t>(&fiberMain);
    sp[8] = 0;
    f.stackPointer = sp;
#else
    if (getcontext(&f.context) != 0) {
        munmap(mapping, kStackBytes + kGuardBytes);
        return false;
    }
    f.context.uc_stack.ss_sp = stack;
    f.context.uc_stack.ss_size = kStackBytes;
    f.context.uc_link = nullptr;
    makecontext(&f.context, &fiberMain, 0);
#endif
    f.mapping = mapping;
    f.stack = stack;
#if VELORIN_TSAN
    f.tsanFiber = __tsan_create_fiber(0);
#endif
    return true;
}

void runAsOwner(const void* owner, const std::function<void()>& callback);

// The owner's fiber with its stack; null when no stack can be had.
Fiber* fiberFor(const void* owner) {
    Fiber* f = find(owner);
    if (!f) {
        fibers().push_back(std::make_unique<Fiber>());
        f = fibers().back().get();
        f->owner = owner;
        platform::runloop::setHoldCheck(&held);
        platform::runloop::setOwnerRunner(&runAsOwner);
    }
    return makeStack(*f) ? f : nullptr;
}

// Runs the fiber until its work ends or parks; what the work threw is
// thrown here, on the caller's stack. The work runs as its owner's; the
// caller's owner and running fiber are back when it returns.
void enter(Fiber& f) {
    f.state = State::Running;
    const void* const callerOwner = platform::runloop::exchangeCurrentOwner(f.owner);
    Fiber* const callerFiber = std::exchange(tRunning, &f);
    toFiber(f);
    tRunning = callerFiber;
    platform::runloop::exchangeCurrentOwner(callerOwner);
    if (f.state == State::Idle && f.error) std::rethrow_exception(std::exchange(f.error, nullptr));
}

void resume(Fiber& f) {
    f.answered = false;
    enter(f);
    // What waited behind the popup (its owner's timers and blocks, blocks
    // queued by other threads) is looked at again soon.
    if (f.state != State::Parked) platform::runloop::RunLoop::main()->wakeUp();
}

// Resumes parked work that must now run to its end: nothing it asks
// meanwhile can wait.
void resumeToEnd(Fiber& f) {
    f.resuming = true;
    try {
        resume(f);
    } catch (...) {
        f.resuming = false;
        throw;
    }
    f.resuming = false;
}

bool anotherWaitsOn(const Fiber& f, const Waiter* waiter) {
    for (const auto& other : fibers())
        if (other.get() != &f && other->state == State::Parked && other->waiter == waiter) return true;
    return false;
}

void freeStack(Fiber& f) {
#if VELORIN_TSAN
    if (f.tsanFiber) __tsan_destroy_fiber(f.tsanFiber);
    f.tsanFiber = nullptr;
#endif
#if VELORIN_ASAN
    // The frames it ran left their shadow; memory mapped there later must
    // not inherit it.
    if (f.stack) __asan_unpoison_memory_region(f.stack, kStackBytes);
#endif
    if (f.mapping) munmap(f.mapping, kStackBytes + kGuardBytes);
    f.mapping = nullptr;
    f.stack = nullptr;
}

// Resumes parked work that must run to its end now, as its popup goes:
// nobody is left to hand what the work throws to (the host's call that
// closes a window, or a destructor), so it is logged, and the caller goes on
// with the other works.
void resumeToEndLogged(Fiber& f, const char* why) {
    try {
        resumeToEnd(f);
    } catch (const std::exception& e) {
        OX_STD::print("ERROR: the work that waited for a popup (%s) ended with: %s", why, e.what());
    } catch (...) {
        OX_STD::print("ERROR: the work that waited for a popup (%s) ended with an exception", why);
    }
}

// A run of the shared loop made by one owner's work came to a callback of
// another's (the host called the first instance, and the second's timer was
// due or its block queued). On the caller's fiber a popup the callback
// opens would park the caller: its editor would wait for another
// instance's box. So the callback runs on its owner's fiber, as a host call
// of its own would run it: a popup parks that owner only, the caller's run
// goes on with the others' callbacks, and the owner's later calls serve the
// popup and resume the callback with the answer. Outside a fiber nothing
// can wait, and an owner that has made no host call yet (or is gone) has no
// fiber: the callback runs here then, as before.
void runAsOwner(const void* owner, const std::function<void()>& callback) {
    Fiber* const f = tRunning ? find(owner) : nullptr;
    if (!f || f == tRunning || f->state == State::Parked) {
        platform::runloop::OwnerScope scope(owner);
        callback();
        return;
    }
    hostCall(owner, callback);
}

}  // namespace

void hostCall(const void* owner, const std::function<void()>& work, const std::function<void()>& whileParked) {
    Fiber* f = find(owner);
    if (f && f->state == State::Running) {
        // The host called back into the plug-in from inside the owner's work.
        if (work) {
            platform::runloop::OwnerScope scope(owner);
            work();
        }
        return;
    }
    if (f && f->state == State::Parked) {
        {
            platform::runloop::OwnerScope scope(owner);
            if (whileParked) whileParked();
            if (f->waiter && !f->answered) f->waiter->serve();
        }
        if (f->state == State::Parked && f->answered) resume(*f);
        return;
    }
    if (!work) return;
    f = fiberFor(owner);
    if (!f) {
        // No stack to spare: the work runs as before, and a popup in it
        // cannot wait for the user.
        std::fprintf(stderr, "modal: no fiber stack; menus and boxes answer at once\n");
        platform::runloop::OwnerScope scope(owner);
        work();
        return;
    }
    f->work = work;
    enter(*f);
}

void hostCall(const std::function<void()>& work, const std::function<void()>& whileParked) {
    hostCall(nullptr, work, whileParked);
}

bool isParked(const void* owner) {
    if (owner) return held(owner);
    for (const auto& f : fibers())
        if (f->state == State::Parked) return true;
    return false;
}

bool onFiber() { return tRunning != nullptr; }

Waiter* waiter(const void* owner) {
    for (const auto& f : fibers())
        if (f->state == State::Parked && (!owner || f->owner == owner)) return f->waiter;
    return nullptr;
}

void release(const void* owner) {
    Fiber* f = find(owner);
    if (!f || f->state == State::Running) return;
    if (f->state == State::Parked) {
        // Its work goes on while its instance still stands, as when the
        // popup's window closes, so what it would do after the answer is
        // done and what its frames own is freed. The user's answer, when it
        // came and no call took it yet, is the one it gets.
        Waiter* const waiting = f->waiter;
        if (waiting && !f->answered && !anotherWaitsOn(*f, waiting)) waiting->dismiss();
        resumeToEndLogged(*f, "its instance goes");
        // The resumed work may have changed the list.
        f = find(owner);
        if (!f || f->state != State::Idle) return;
    }
    freeStack(*f);
    auto& all = fibers();
    all.erase(std::find_if(all.begin(), all.end(), [f](const std::unique_ptr<Fiber>& p) { return p.get() == f; }));
}

bool park(Waiter& waiter) {
    Fiber* f = tRunning;
    if (!f || f->resuming) return false;
    f->waiter = &waiter;
    f->answered = false;
    f->state = State::Parked;
    toHost(*f);
    // Resumed: the answer is in.
    f->waiter = nullptr;
    return true;
}

void answered(Waiter& waiter) {
    if (Fiber* f = findWaiting(waiter)) f->answered = true;
}

void dismissAndResume(Waiter& waiter) {
    if (!findWaiting(waiter)) return;
    waiter.dismiss();
    // Every work parked on it goes on (several owners' may wait on one
    // popup): none may be left waiting on a popup that is gone, not even
    // when one of them throws.
    while (Fiber* f = findWaiting(waiter)) resumeToEndLogged(*f, "its window closes");
}

}  // namespace platform::x11::modal
