#include <gtest/gtest.h>

namespace OX_STD {
// Weak: a program that links no logging code has nothing to reset.
void resetLogLimitsForTesting() __attribute__((weak));
}  // namespace OX_STD

namespace OX_FileArchive {
// Weak as well: only programs that install link the archive limits.
void keepNoFreeSpaceReserveForTesting() __attribute__((weak));
}  // namespace OX_FileArchive

namespace {

// The log writes a bounded number of calls per process and forwards each
// kind of warning once. A program run whole holds hundreds of cases in one
// process, and how much its earlier cases log can depend on the machine
// (timers, retries): each case starts with the limits of a fresh process, so
// a case that reads its own log sees it whatever ran before and however
// fast.
class FreshLogLimitsPerCase : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        if (OX_STD::resetLogLimitsForTesting) OX_STD::resetLogLimitsForTesting();
    }
};

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Child-process tests fork; "threadsafe" re-executes the binary for death
    // tests so a forked child never inherits another thread's locks.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshLogLimitsPerCase);
    // A case that installs must not fail because the machine's disk is nearly
    // full (the install would refuse with less than its reserve left).
    if (OX_FileArchive::keepNoFreeSpaceReserveForTesting) OX_FileArchive::keepNoFreeSpaceReserveForTesting();
    return RUN_ALL_TESTS();
}
