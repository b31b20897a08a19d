/*
 * Keeps one process-wide atomic tally of contract violations, raised before the log line is
 * printed.
 */
#include "OrvexFrame/engine/OX_ThreadCheck.h"

#include <atomic>

#include "OrvexFrame/std/OX_STD.h"

namespace OX_ThreadCheck {

namespace {
std::atomic<int64_t> gViolations{0};
}  // namespace

void violation(const char* entry, const char* expected) {
    // Relaxed order is enough: the count publishes no other data.
    gViolations.fetch_add(1, std::memory_order_relaxed);
    // A null pointer must not reach %s.
    OX_STD::print("ALERT! thread check: %s called outside its contract %s", entry ? entry : "?",
                  expected ? expected : "");
}

int64_t violationCount() { return gViolations.load(std::memory_order_relaxed); }

}  // namespace OX_ThreadCheck
