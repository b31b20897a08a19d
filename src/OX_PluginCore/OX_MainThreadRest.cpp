#include "OX_PluginCore/OX_MainThreadRest.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace {

long membarrier(int command) { return syscall(SYS_membarrier, command, 0, 0); }

// The expedited private barrier interrupts only the threads of this
// process that run at the moment (the others pass a barrier when they are
// next scheduled); it needs the process registered first.
bool registerProcessBarriers() {
    const long commands = membarrier(MEMBARRIER_CMD_QUERY);
    if (commands < 0 || !(commands & MEMBARRIER_CMD_PRIVATE_EXPEDITED)) return false;
    return membarrier(MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED) == 0;
}

}  // namespace

bool OX_MainThreadRest::processBarriers() {
    static const bool registered = registerProcessBarriers();
    return registered;
}

void OX_MainThreadRest::restFence() const {
    // A registered process is not refused the barrier; should it be all
    // the same, the light looks of other threads are left unpaired, so
    // this thread's fence is the best left to do.
    if (!lightLooks || membarrier(MEMBARRIER_CMD_PRIVATE_EXPEDITED) != 0)
        std::atomic_thread_fence(std::memory_order_seq_cst);
}

bool armRestBeat(int timerFd, uint32_t periodMs) {
    itimerspec spec{};
    spec.it_interval.tv_sec = periodMs / 1000;
    spec.it_interval.tv_nsec = static_cast<long>(periodMs % 1000) * 1000000L;
    spec.it_value = spec.it_interval;  // all zero: disarmed
    return timerfd_settime(timerFd, 0, &spec, nullptr) == 0;
}
