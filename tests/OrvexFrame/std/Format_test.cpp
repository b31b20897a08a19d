/*
 * Pins down the printf-like formatting of OX_STD byte for byte. A call runs in two stages:
 * collectArgs walks the format and packs the arguments into an ArgList, then sprintv or its
 * bounded form walks the same format again and takes the slots out. The helpers fill their buffers
 * with '#' first, so a byte written too far shows up. Besides the text, the tests hold the
 * returned length, the message for a malformed precision and the const char* thrown when the list
 * runs out.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "LogCapture.h"
#include "OrvexFrame/std/OX_STD.h"
#include "OrvexFrame/std/OX_String.h"

namespace {

using velorin::test::StderrPieces;

// Formats through the collector and sprintv, checks the returned length and
// that nothing is written past the terminating zero.
std::string fmt(const char* format, ...) {
    OX_STD::ArgList list;
    va_list ap;
    va_start(ap, format);
    // Both walks over the format must agree on which conversions take a slot, or later arguments
    // shift. The last argument selects what is packed: false takes values, true takes the pointers
    // of a scan call.
    OX_STD::collectArgs(list, format, &ap, false);
    va_end(ap);
    char buf[512];
    std::memset(buf, '#', sizeof buf);
    // sprintv is given no capacity, and buf[n + 1] is read afterwards, so a format used with this
    // helper may produce at most 510 characters.
    const int n = OX_STD::sprintv(buf, format, list);
    EXPECT_EQ(n, static_cast<int>(std::strlen(buf))) << format;
    EXPECT_EQ(buf[n + 1], '#') << format;
    return buf;
}

std::string number(double value, int decimals) {
    char buf[64];
    std::memset(buf, '#', sizeof buf);
    const int n = OX_STD::formatDouble(buf, &value, decimals);
    // The longest result has a sign, ten digits, the point and 19 decimals: 1 + 10 + 1 + 19 = 31.
    EXPECT_LE(n, 31);
    EXPECT_EQ(buf[n], '#') << "formatDouble writes no terminating zero";
    return std::string(buf, static_cast<size_t>(n));
}

// A list with `count` packed int slots and nothing else.
OX_STD::ArgList intSlots(int count) {
    OX_STD::ArgList list;
    // Filling the list by hand bypasses collectArgs, which packs by the format. That is how a test
    // gets a list shorter than its format; a slot printed with %d gives "5".
    list.count = count;
    for (int i = 0; i < count; ++i) list.slots[i] = 5;
    return list;
}

}  // namespace

// With decimals the exact binary value is rounded, while without decimals the fraction is cut off.
// 2147483647 still prints as digits, but 3e9 and the infinities give the word "beyond", with a
// minus sign for negative values.
TEST(FormatDouble, NumbersAreByteExact) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        int decimals;
        const char* text;
    };
    const Case cases[] = {
        {3.14159, 2, "3.14"},
        {0.5, 2, "0.50"},
        {9.999, 2, "10.00"},           // the carry runs through the point into the placeholder
        {-0.125, 2, "-0.12"},          // an exact half rounds to the even digit
        {0.375, 2, "0.38"},            // ... and up when the digit is odd
        {1234567.891, 0, "1234567"},   // no decimals: truncated, never rounded
        {1.005, 2, "1.00"},            // binary value just below the half
        {2.0, 3, "2.000"},
        {2.7, 0, "2"},
        {0.0, 0, "0"},
        {-0.0, 2, "0.00"},
        {999.9996, 3, "1000.000"},
        {2147483647.0, 0, "2147483647"},
        {0.1, 10, "0.1000000000"},     // two groups of decimals
        {3e9, 2, "beyond"},
        {-3e9, 2, "-beyond"},
        {inf, 2, "beyond"},
        {-inf, 2, "-beyond"},
        {std::nan(""), 2, "NaN"},
        {1.5, -4, "1"},                // negative decimals count as none
    };
    for (const Case& c : cases) EXPECT_EQ(number(c.value, c.decimals), c.text) << c.value << " " << c.decimals;
}

TEST(FormatDouble, DecimalsBeyondTheScratchAreClamped) {
    // The longest number text fits 31 characters however many decimals are asked.
    EXPECT_EQ(number(-2147483646.5, 19), "-2147483646.5000000000000000000");
    // 400 decimals would overrun the 64-byte buffer of number(), so this relies on the clamp to 19
    // happening before anything is written.
    EXPECT_EQ(number(1.25, 400), number(1.25, 19));
    EXPECT_EQ(fmt("%.25f", 1.5), "1.5000000000000000000");
    // This precision has too many digits for an int. Reading it must not wrap to a small or
    // negative number, or the result would no longer carry the full 19 decimals.
    EXPECT_EQ(fmt("%.99999999999999999999f", 1.5), "1.5000000000000000000");
}

TEST(Sprintf, WideStringsPrintUpTo10000Units) {
    const std::string units10000(10000, 'w');
    const OX_String fits(units10000.c_str());
    OX_String tooLong(units10000.c_str());
    tooLong.appendUnits(u"!");
    char buf[16];
    // The result is the number of characters written, 15 plus the terminating zero in 16 bytes.
    // The C library's snprintf would return the full length of 10000 instead.
    EXPECT_EQ(OX_STD::snprintf(buf, sizeof buf, "%S", &fits), 15);
    EXPECT_EQ(std::string(buf), std::string(15, 'w'));
    // One unit over the limit drops the whole string instead of cutting it, so just the two
    // brackets remain and the result is 2.
    EXPECT_EQ(OX_STD::snprintf(buf, sizeof buf, "<%S>", &tooLong), 2);
    EXPECT_STREQ(buf, "<>");
    EXPECT_EQ(fmt("%S", static_cast<const OX_String*>(nullptr)), "NULL");
}

TEST(Sprintf, ConversionsAreByteExact) {
    OX_String wide("h\xC3\xA9llo");
    OX_String empty("");
    struct Case {
        // Holds a copy, because fmt returns a temporary and the comparison happens only after the
        // whole table is built.
        std::string got;
        const char* want;
    };
    // %M divides by twelve: 61 is 5 * 12 + 1 and gives "C#5", 127 is 10 * 12 + 7 and gives "G10".
    // An unknown letter such as %q prints itself, and a lone percent sign at the end vanishes. A
    // precision of "-" or "-0" counts as zero, so 1.6 and 2.5 are cut to 1 and 2.
    const Case cases[] = {
        {fmt("%d", -42), "-42"},
        {fmt("%d", INT_MIN), "-2147483648"},
        {fmt("%u", -1), "4294967295"},
        {fmt("%x", 255), "ff"},
        {fmt("%X", 255), "FF"},
        {fmt("%X", 0), "0"},
        {fmt("%x", static_cast<int>(0xDEADBEEF)), "deadbeef"},
        {fmt("%c%c", 'O', 'K'), "OK"},
        {fmt("a%sb%d", static_cast<const char*>(nullptr), 5), "aNULLb5"},
        {fmt("%M", 60), "C5"},
        {fmt("%M", 61), "C#5"},
        {fmt("%M", 69), "A5"},
        {fmt("%M", 0), "C0"},
        {fmt("%M", -3), "N/A-1"},
        {fmt("%m", -3), "n/a-1"},
        {fmt("%m", 127), "G10"},
        {fmt("%f", 1.005), "1.00"},
        {fmt("%.3f", 2.0), "2.000"},
        {fmt("%.0f", 2.7), "2"},
        {fmt("%.0f", 0.0), "0"},
        {fmt("%.-f|%.-0f", 1.6, 2.5), "1|2"},
        {fmt("%f", 3e9), "beyond"},
        {fmt("%f", -3e9), "-beyond"},
        {fmt("%%d %s", "x"), "%d x"},
        {fmt("100%"), "100"},
        {fmt("%q"), "q"},
        {fmt("%%"), "%"},
        {fmt("<%S>", &wide), "<h\xC3\xA9llo>"},
        {fmt("<%S>", &empty), "<>"},
        {fmt("%s=%d (%.1f%%)", "gain", 7, 12.25), "gain=7 (12.2%)"},
        {fmt(""), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

// A malformed conversion must leave the argument list alone in both walks; otherwise the %d after
// it would miss the 7. In "%.3x%d" the x is printed as plain text and the 7 follows.
TEST(Sprintf, MalformedPrecisionConsumesNothing) {
    struct Case {
        const char* format;
        const char* want;
    };
    // Each format has one "%d" after its malformed precision and gets one int.
    const Case cases[] = {
        {"%.3x%d", "x7"},
        {"%.f%d", "f7"},     // a point directly before f is malformed for every reader
        {"%.-1f%d", "f7"},   // negative precision
        {"%.12%d", "7"},     // the walk resumes at the percent sign after the digits
    };
    for (const Case& c : cases) {
        // The mismatch message goes to standard output, not through the log. Capturing anew for
        // each format keeps the expected count at two messages per case.
        testing::internal::CaptureStdout();
        EXPECT_EQ(fmt(c.format, 7), c.want) << c.format;
        // Once from the collector, once from the formatter.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "format mismatch error\nformat mismatch error\n");
    }
}

// The formatter notices the empty list only when a conversion asks for a slot, so the text before
// that point is already in the buffer. It is terminated before the throw: "a%d b%d" with one slot
// leaves "a5 b".
TEST(Sprintf, TooFewArgumentsThrowsWithTheTargetTerminated) {
    struct Case {
        const char* format;
        const char* error;
        const char* written;
    };
    // The error names the kind of value that was missing: %d and %c share the int reader, both %f
    // forms use the double reader, and %s, %S and %v share the pointer reader.
    const Case cases[] = {
        {"a%d b%d", "Error in getNextInt", "a5 b"},
        {"%d%c", "Error in getNextInt", "5"},
        {"%d %f", "Error in getNextDouble", "5 "},
        {"%d %.3f", "Error in getNextDouble", "5 "},
        {"%d %s", "Error in getNextPtr", "5 "},
        {"%d %S", "Error in getNextPtr", "5 "},
        {"%d %v", "Error in getNextPtr", "5 "},
    };
    for (const Case& c : cases) {
        char buf[64];
        std::memset(buf, '#', sizeof buf);
        try {
            OX_STD::sprintv(buf, c.format, intSlots(1));
            ADD_FAILURE() << c.format << " did not throw";
        } catch (const char* error) {
            EXPECT_STREQ(error, c.error) << c.format;
            EXPECT_STREQ(buf, c.written) << c.format;
        }
    }
}

TEST(Sprintf, PackingStopsAtOneHundredArguments) {
#define ONES10 1, 1, 1, 1, 1, 1, 1, 1, 1, 1
    std::string format;
    for (int i = 0; i < 101; ++i) format += "%d";
    OX_STD::ArgList list;
    // A variadic lambda, so that the arguments land in the list outside, which the test inspects
    // and then formats from.
    auto collect = [&](const char* f, ...) {
        va_list ap;
        va_start(ap, f);
        OX_STD::collectArgs(list, f, &ap, false);
        va_end(ap);
    };
    // Ten groups of ten and one more make 101 arguments. The last is dropped without an error
    // here; the shortage surfaces in sprintv, which throws at the 101st %d after writing a hundred
    // ones.
    collect(format.c_str(), ONES10, ONES10, ONES10, ONES10, ONES10, ONES10, ONES10, ONES10, ONES10, ONES10, 1);
#undef ONES10
    EXPECT_EQ(list.count, 100);
    std::string buf(200, '#');
    EXPECT_THROW(OX_STD::sprintv(buf.data(), format.c_str(), list), const char*);
    EXPECT_EQ(std::string(buf.c_str()), std::string(100, '1'));
}

TEST(Sprintf, ScanModePacksPointers) {
    int i = 0;
    double d = 0;
    char s[8];
    OX_STD::ArgList list;
    auto collect = [&](const char* f, ...) {
        va_list ap;
        va_start(ap, f);
        OX_STD::collectArgs(list, f, &ap, true);
        va_end(ap);
    };
    // The precision does not change the slot count, and %% and the unknown %q take no slot, so
    // five conversions leave three pointers.
    collect("%d %.2f %s %% %q", &i, &d, s);
    ASSERT_EQ(list.count, 3);
    EXPECT_EQ(list.slots[0], reinterpret_cast<uintptr_t>(&i));
    EXPECT_EQ(list.slots[1], reinterpret_cast<uintptr_t>(&d));
    EXPECT_EQ(list.slots[2], reinterpret_cast<uintptr_t>(s));
}

TEST(Sprintf, NullTargetOrFormatIsLoggedAndWritesNothing) {
    // The first log call of a process reports its search for a destination on standard error.
    // Without this line those messages would end up in the first captured text.
    OX_STD::print("format tests: log ready");
    char buf[8] = "keep";
    {
        StderrPieces log;
        EXPECT_EQ(OX_STD::sprintf(nullptr, "%d", 1), 0);
        EXPECT_EQ(log.text(), "OX_STD::sprintv target NULL\n");
    }
    {
        StderrPieces log;
        EXPECT_EQ(OX_STD::sprintf(buf, nullptr), 0);
        EXPECT_EQ(log.text(), "OX_STD::sprintv format NULL\n");
    }
    // A null format leaves the target entirely alone; not even a terminating zero is put at its
    // start.
    EXPECT_STREQ(buf, "keep");
    EXPECT_EQ(OX_STD::sprintfInline(buf, "%d!", 42), 3);
    EXPECT_STREQ(buf, "42!");
}

TEST(Snprintf, NeverWritesPastTheCapacity) {
    OX_String wide("wide text");
    const std::string longText(300, 'z');
    struct Case {
        size_t capacity;
        const char* format;
        // One pointer type serves both %s and %S in the same variadic call.
        const void* arg;  // a string or OX_String pointer, or null for none
        const char* want;
    };
    // The capacity includes the terminating zero: 7 holds all of "abcdef", 4 holds "abc" and 1
    // holds an empty string.
    const Case cases[] = {
        {1, "abcdef", nullptr, ""},
        {4, "abcdef", nullptr, "abc"},
        {7, "abcdef", nullptr, "abcdef"},
        {5, "<%s>", longText.c_str(), "<zzz"},
        {6, "%S!", &wide, "wide "},
        {3, "%s", "NULL", "NU"},
    };
    for (const Case& c : cases) {
        char buf[32];
        std::memset(buf, '#', sizeof buf);
        const int n = c.arg ? OX_STD::snprintf(buf, c.capacity, c.format, c.arg)
                            : OX_STD::snprintf(buf, c.capacity, c.format);
        EXPECT_STREQ(buf, c.want) << c.format << " " << c.capacity;
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.want)));
        for (size_t i = c.capacity; i < sizeof buf; ++i) ASSERT_EQ(buf[i], '#') << "byte " << i;
    }
    // Numbers are cut like any other text; no capacity writes nothing at all.
    char buf[8];
    std::memset(buf, '#', sizeof buf);
    EXPECT_EQ(OX_STD::snprintf(buf, 4, "%.5f", 3.14159), 3);
    EXPECT_STREQ(buf, "3.1");
    std::memset(buf, '#', sizeof buf);
    // With a capacity of zero there is no room for the terminator either, so the first byte must
    // stay '#'.
    EXPECT_EQ(OX_STD::snprintf(buf, 0, "abc"), 0);
    EXPECT_EQ(buf[0], '#');
}

TEST(Snprintf, ExhaustedArgumentsLeaveATerminatedPrefix) {
    char buf[8];
    std::memset(buf, '#', sizeof buf);
    // The capacity of 4 leaves room for three digits, so it is the third %d finding no slot that
    // ends this call, not the bound.
    EXPECT_THROW(OX_STD::sprintvBounded(buf, 4, "%d%d%d%d", intSlots(2)), const char*);
    EXPECT_STREQ(buf, "55");
}
