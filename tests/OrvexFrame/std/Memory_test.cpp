/*
 * Checks the allocator from three sides: the bytes placed in front of a block, the requests it
 * turns down, and the process-wide record of live blocks. The fixture tests share the running
 * process, so they compare counters with a snapshot taken at their start. The record tests expect
 * absolute counts and therefore run in a child that collects every mismatch in a string and turns
 * it into the exit code. Log output is captured and compared as exact text, so each suite or child
 * prints one line first.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "OrvexFrame/std/OX_Memory.h"
#include "OrvexFrame/std/OX_STD.h"
#include "OrvexFrame/std/OX_Sanitizers.h"

#if VELORIN_ASAN
// Let an impossible request fail as it does without the sanitizer, so the
// out-of-memory path can be tested.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

namespace {

using velorin::test::StderrPieces;

class Memory : public testing::Test {
protected:
    // The first print of a process may add lookup messages of its own. Printing here, before the
    // suite's first test, keeps them out of the captured text that the tests compare exactly.
    static void SetUpTestSuite() { OX_STD::print("memory tests: started"); }
};

// A copy of the 20 bytes of bookkeeping that begin 24 bytes before the user pointer; the last 4
// bytes before the pointer are not read.
struct Header {
    // Start of the whole block, where the zero-terminated "file-line" tag is stored.
    void* blockStart;
    // The size as requested, without header, tag or padding.
    uint64_t size;
    uint32_t marker;
};

// Reads fixed offsets back from the user pointer: 24 for the block start, 16 for the size, 8 for
// the marker. The pointer must come from the allocator and still be live. Copying with memcpy
// avoids reading the bytes through a mistyped pointer.
Header headerOf(void* user) {
    Header h;
    const char* p = static_cast<const char*>(user);
    std::memcpy(&h.blockStart, p - 24, 8);
    std::memcpy(&h.size, p - 16, 8);
    std::memcpy(&h.marker, p - 8, 4);
    return h;
}

}  // namespace

// The tag is the file name after the last slash or backslash, a dash and the line, so a path
// ending in a slash leaves just "-3". For "Foo-12" the text and its zero take 7 bytes, and 24 more
// for the header give offset 31. With alignment 16 the user area must then start at an offset from
// 31 to 46.
TEST_F(Memory, BlockLayout) {
    struct Case {
        uint64_t size;
        size_t alignment;
        const char* file;
        int line;
        const char* tag;
    };
    const Case cases[] = {
        {100, 16, "/a/b/Foo", 12, "Foo-12"},
        {1, 16, "C:\\src\\Bar.cpp", 7, "Bar.cpp-7"},
        {33, 64, "mixed/dir\\Baz.h", -1, "Baz.h--1"},
        {4096, 4096, "plain", 0, "plain-0"},
        {5, 8, "ends/with/", 3, "-3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        void* p = OX_STD::allocate(c.size, c.alignment, c.file, c.line);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.alignment, 0u);
        const Header h = headerOf(p);
        EXPECT_EQ(h.size, c.size);
        EXPECT_EQ(h.marker, 0u);
        EXPECT_STREQ(static_cast<const char*>(h.blockStart), c.tag);
        // The user area is the first aligned address at least 24 bytes past the tag.
        const char* afterTag = static_cast<const char*>(h.blockStart) + std::strlen(c.tag) + 1 + 24;
        EXPECT_GE(static_cast<const char*>(p), afterTag);
        // The padding stays below one alignment step; a larger gap would mean an aligned address
        // was passed over.
        EXPECT_LT(static_cast<const char*>(p), afterTag + c.alignment);
        std::memset(p, 0xA5, c.size);  // the whole area is usable (the sanitizer checks)
        OX_STD::deallocate(p, c.file, c.line);
    }
}

// Each refusal must return null, log exactly one message and leave the counters alone. The array
// case multiplies 2^33 by 2^31, which is 2^64 and wraps to 0 in 64 bits, so the overflow has to be
// noticed from the factors and not from the product. The alignments 24 and 0 are refused because
// neither is a power of two.
TEST_F(Memory, RefusedRequestsAreLoggedAndChangeNothing) {
    const OX_STD::MemoryStats before = OX_STD::memoryStats();
    struct Case {
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        void* (*request)();
        const char* logged;
    };
    const Case cases[] = {
        {[] { return OX_STD::allocate(0, 16, "/a/b/Foo", 12); }, "Allocating 0 bytes in /a/b/Foo - 12\n"},
        {[] { return OX_STD::allocate(UINT64_MAX - 8, 16, "f.cpp", 1); },
         "ERROR: allocation of 18446744073709551607 bytes refused in f.cpp - 1: too large\n"},
        {[] { return OX_STD::allocate(SIZE_MAX - 40, 16, "f.cpp", 2); },
         "ERROR: allocation of 18446744073709551575 bytes refused in f.cpp - 2: too large\n"},
        {[] { return OX_STD::allocate(10, 24, "f.cpp", 3); }, "ERROR: allocation alignment 24 refused in f.cpp - 3\n"},
        {[] { return OX_STD::allocate(10, 0, "f.cpp", 4); }, "ERROR: allocation alignment 0 refused in f.cpp - 4\n"},
        {[] { return OX_STD::allocateArray(uint64_t{1} << 33, uint64_t{1} << 31, 16, "f.cpp", 5); },
         "ERROR: allocation of 8589934592 elements of 2147483648 bytes refused in f.cpp - 5: too large\n"},
        {[]() -> void* {
             // Freeing null has no result, so the lambda returns null itself to fit the check
             // shared by the table.
             OX_STD::deallocate(nullptr, "g.cpp", 6);
             return nullptr;
         },
         "freeing NULL in g.cpp 6\n"},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so that one message can't run into the next comparison.
        StderrPieces log;
        EXPECT_EQ(c.request(), nullptr);
        EXPECT_EQ(log.text(), c.logged);
    }
    const OX_STD::MemoryStats after = OX_STD::memoryStats();
    EXPECT_EQ(after.live, before.live);
    EXPECT_EQ(after.allocations, before.allocations);
}

TEST_F(Memory, OutOfMemoryIsAnAssertion) {
    const OX_STD::MemoryStats before = OX_STD::memoryStats();
    // With the trap off, a failed assertion throws its text as a const char*, which the test can
    // catch. The setting outlives the test, so it is switched back on below.
    OX_STD::setTrapOnAssert(false);
    std::string thrown;
    {
        StderrPieces log;
        try {
            // More than any address space holds, yet no overflow.
            OX_STD::allocate(uint64_t{1} << 60, 16, "huge.cpp", 1);
        } catch (const char* line) {
            // Copied into a string that outlives the handler. If nothing is thrown it stays empty,
            // and the pattern check fails.
            thrown = line;
        }
        log.take();
    }
    OX_STD::setTrapOnAssert(true);
    EXPECT_TRUE(std::regex_match(thrown, std::regex("Assert failed at .*OX_Memory\\.cpp line [0-9]+: \"Out of Memory\\?\"")))
        << thrown;
    EXPECT_EQ(OX_STD::memoryStats().live, before.live);
}

TEST_F(Memory, ArrayHelperAllocatesTheProduct) {
    // Must stay directly above the allocation: the macro records the line it is used on, and the
    // tag is compared with this number.
    const int line = __LINE__ + 1;
    auto* values = OX_ALLOCATE_ARRAY(double, 1000);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(headerOf(values).size, 8000u);
    for (int i = 0; i < 1000; ++i) values[i] = i;
    EXPECT_STREQ(static_cast<const char*>(headerOf(values).blockStart),
                 ("Memory_test.cpp-" + std::to_string(line)).c_str());
    OX_DEALLOCATE(values);
}

// The record is process-wide and the exit report ends it, so these run in a
// fresh child process each (a re-executed death test).
namespace {

// Exits with 0 only if no mismatch was collected; otherwise the text goes to stderr, where the
// death test shows it. std::exit also runs the registered exit handlers, which the exit report
// depends on.
[[noreturn]] void finishChild(const std::string& why) {
    if (!why.empty()) std::fputs(why.c_str(), stderr);
    std::exit(why.empty() ? 0 : 1);
}

// Returns an empty string on a match and one line with all five actual values otherwise, so that
// callers can append the results of several checks.
std::string expectStats(const char* when, int live, int recorded, int allocations, int frees, bool active) {
    const OX_STD::MemoryStats s = OX_STD::memoryStats();
    if (s.live == live && s.recorded == recorded && s.allocations == allocations && s.frees == frees &&
        s.active == active)
        return {};
    return std::string(when) + ": live " + std::to_string(s.live) + " recorded " + std::to_string(s.recorded) +
           " allocations " + std::to_string(s.allocations) + " frees " + std::to_string(s.frees) + " active " +
           std::to_string(s.active) + "\n";
}

}  // namespace

// The table holds 10000 blocks, so block 10001 counts as live and allocated but is not recorded.
// Freeing it logs that the block is unknown, yet the free still counts: after the other 10000 are
// released, both allocations and frees stand at 10001, and live and recorded at 0.
TEST(MemoryRecord, FullTableStillAllocatesAndReportsTheUnknownFree) {
    EXPECT_EXIT(
        {
            OX_STD::print("child started");
            std::string why;
            std::vector<void*> blocks;
            for (int i = 0; i < OX_MemoryRecord::kSlots; ++i) blocks.push_back(OX_ALLOCATE(8));
            void* extra = OX_STD::allocate(24, 16, "/x/extra.cpp", 1);
            why += extra ? "" : "no block beyond the table\n";
            why += expectStats("full", 10001, 10000, 10001, 0, true);
            std::string logged;
            {
                StderrPieces log;
                OX_STD::deallocate(extra, "/y/late.cpp", 2);
                logged = log.text();
            }
            if (logged != "free on non-existant memory block /y/late.cpp\n") why += "logged: " + logged;
            for (void* b : blocks) OX_DEALLOCATE(b);
            why += expectStats("emptied", 0, 0, 10001, 10001, true);
            finishChild(why);
        },
        testing::ExitedWithCode(0), "");
}

// Of 252 blocks 2 are freed before the report, which leaves 250 for the late frees. These are
// logged at the listed counts and not one by one, which makes 17 lines with the opening and
// closing ones. Afterwards live has dropped to 0, while recorded stays 250 and frees stays 2. The
// regex at the end matches the second report, written as the child exits after one more allocation
// and free.
TEST(MemoryRecord, ExitReportThenLateFreesCountDown) {
    EXPECT_EXIT(
        {
            OX_STD::print("child started");
            std::string why;
            std::vector<void*> blocks;
            for (int i = 0; i < 252; ++i) blocks.push_back(OX_STD::allocate(16, 16, "/src/Late.cpp", 77));
            OX_STD::deallocate(blocks.back(), "f", 1);
            blocks.pop_back();
            OX_STD::deallocate(blocks.back(), "f", 1);
            blocks.pop_back();

            std::vector<std::string> lines;
            {
                StderrPieces log;
                OX_STD::memoryExitReport();
                for (void* b : blocks) OX_DEALLOCATE(b);
                lines = log.take();
            }
            std::vector<std::string> want = {"OX_MemoryRecord closing down with 252 allocations vs 2 freed\n"};
            for (int n : {200, 100, 90, 80, 70, 60, 50, 40, 30, 20, 10, 4, 3, 2, 1})
                want.push_back(std::to_string(n) + " late free * - Late.cpp-77\n");
            want.push_back("0 allocations left, all memory purged.\n");
            if (lines.size() != want.size()) why += "line count " + std::to_string(lines.size()) + "\n";
            for (size_t i = 0; i < lines.size() && i < want.size(); ++i) {
                // Addresses differ from run to run, so the actual one is replaced by the star
                // before comparing. The star's offset fits both strings because the text in front
                // of it should be equal.
                const size_t star = want[i].find('*');
                std::string got = lines[i];
                if (star != std::string::npos && got.size() > star) {
                    // The address in upper-case hex stands where the star is.
                    const size_t end = got.find(' ', star);
                    if (got.find_first_not_of("0123456789ABCDEF", star) != end) why += "address in " + got;
                    got.replace(star, end - star, "*");
                }
                if (got != want[i]) why += "got '" + lines[i] + "' want '" + want[i] + "'";
            }
            // The record is closed: frees no longer touch it.
            why += expectStats("after report", 0, 250, 252, 2, false);

            // A later allocation starts a fresh record; the report registered
            // at load closes it when the process exits.
            void* again = OX_ALLOCATE(4);
            why += expectStats("reactivated", 1, 1, 1, 0, true);
            OX_DEALLOCATE(again);
            finishChild(why);
        },
        testing::ExitedWithCode(0), "OX_MemoryRecord closing down with 1 allocations vs 1 freed");
}
