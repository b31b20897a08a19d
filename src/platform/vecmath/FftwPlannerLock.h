#pragma once
// FFTW's planner is not thread-safe: every FFTW planner call of the process
// (plan creation and destruction) runs under this one lock. Executing a
// finished plan needs no lock.
#include <mutex>

namespace platform::vecmath {

std::mutex& fftwPlannerLock();

}  // namespace platform::vecmath
