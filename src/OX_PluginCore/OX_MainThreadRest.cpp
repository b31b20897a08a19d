#include "OX_PluginCore/OX_MainThreadRest.h"

#include <sys/timerfd.h>

bool armRestBeat(int timerFd, uint32_t periodMs) {
    itimerspec spec{};
    spec.it_interval.tv_sec = periodMs / 1000;
    spec.it_interval.tv_nsec = static_cast<long>(periodMs % 1000) * 1000000L;
    spec.it_value = spec.it_interval;  // all zero: disarmed
    return timerfd_settime(timerFd, 0, &spec, nullptr) == 0;
}
