/*
 * Checks the UTF-16 string class, the bounded UTF-16 helpers and the binary stream helpers against
 * fixed expected values. Text goes in as UTF-8, system bytes or raw units and is read back through
 * toUtf8, units and the local bytes helper, so both the stored form and the output form are
 * compared. Misuse cases go through assertionOf, which turns trapping off so that a failed
 * assertion arrives as a thrown line of text, then turns it on again.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <exception>
#include <sstream>
#include <string>

#include "LogCapture.h"
#include "OrvexFrame/std/OX_STD.h"
#include "OrvexFrame/std/OX_String.h"

namespace {

// The buffer holds 256 bytes plus a terminator, so maxBytes must stay at 256 or below. Filling it
// with '#' first proves that the zero found at out[n] was written by the call.
std::string bytes(const OX_String& s, size_t maxBytes = 256, size_t firstUnit = 0) {
    char out[257];
    std::memset(out, '#', sizeof out);
    const size_t n = s.toSystemBytes(out, maxBytes, firstUnit);
    EXPECT_EQ(out[n], 0);
    return std::string(out, n);
}

// Runs `f` in throw mode and returns the assertion line it threw, or "".
template <class F>
std::string assertionOf(F&& f) {
    // Trapping must be off before f runs, or the assertion would not arrive as an exception. f may
    // throw nothing but a const char*: another type would pass the catch and skip the line that
    // turns trapping back on.
    OX_STD::setTrapOnAssert(false);
    std::string line;
    velorin::test::StderrPieces log;
    try {
        f();
    } catch (const char* text) {
        line = text;
    }
    log.take();
    OX_STD::setTrapOnAssert(true);
    return line;
}

}  // namespace

TEST(OX_String, ConvertsBetweenUtf8AndUtf16) {
    OX_String abc("abc");
    EXPECT_EQ(abc.length(), 3u);
    EXPECT_EQ(bytes(abc), "abc");
    abc.appendUnits(u"de");
    EXPECT_EQ(abc.length(), 5u);
    EXPECT_EQ(abc.toUtf8(), "abcde");

    struct Case {
        std::string utf8;
        std::u16string units;
    };
    const Case cases[] = {
        {"", u""},
        {"\xC3\xA9t\xC3\xA9", u"\u00E9t\u00E9"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"a\xF0\x9F\x98\x80z", u"a\U0001F600z"},  // outside the basic plane: two units
    };
    for (const Case& c : cases) {
        // On valid text the strict decoder and the const char* constructor must give the same
        // units.
        const OX_String fromUtf8 = OX_String::fromStdString(c.utf8);
        const OX_String fromBytes(c.utf8.c_str());
        EXPECT_EQ(std::u16string(fromUtf8.units()), c.units);
        EXPECT_EQ(std::u16string(fromBytes.units()), c.units);
        EXPECT_EQ(fromUtf8.length(), c.units.size());
        EXPECT_EQ(bytes(fromUtf8), c.utf8);
    }
}

TEST(OX_String, WhatCannotBeConvertedBecomesQuestionMarks) {
    // Invalid UTF-8 as system bytes: one "?" per byte.
    EXPECT_EQ(OX_String("a\xFF" "b").toUtf8(), "???");
    // Three bytes give three marks. In the case above, the valid a and b turn into marks too, so
    // one bad byte costs the whole text.
    EXPECT_EQ(OX_String("\xED\xA0\x80").toUtf8(), "???");  // an encoded surrogate
    // Strict decoding of UTF-8 throws.
    EXPECT_THROW(OX_String::fromStdString("bad \xC3"), std::exception);

    // Lone surrogates have no UTF-8 form.
    OX_String s("x");
    // The high surrogate is followed by y and the low one by the terminator, so neither forms a
    // pair. Each still counts as one unit, which makes 1 + 3 = 4.
    const char16_t lone[] = {0xD800, u'y', 0xDC00, 0};
    s.appendUnits(lone);
    EXPECT_EQ(s.length(), 4u);
    EXPECT_EQ(bytes(s), "x?y?");
}

TEST(OX_String, SystemBytesAreBoundedAndNeverSplitACharacter) {
    // The units are a at 0, é at 1, the emoji at 2 and 3, and ! at 4; their UTF-8 sizes are 1, 2,
    // 4 and 1 bytes. With a limit of 6, "aé" takes 3 and the 3 left cannot hold the emoji, so
    // output stops there. A first unit of 5 or more is past the end and gives an empty result.
    const OX_String s = OX_String::fromStdString("a\xC3\xA9\xF0\x9F\x98\x80!");  // a é 😀 !
    struct Case {
        size_t maxBytes;
        size_t firstUnit;
        std::string want;
    };
    const Case cases[] = {
        {0, 0, ""},
        {1, 0, "a"},
        {2, 0, "a"},
        {3, 0, "a\xC3\xA9"},
        {6, 0, "a\xC3\xA9"},
        {7, 0, "a\xC3\xA9\xF0\x9F\x98\x80"},
        {100, 2, "\xF0\x9F\x98\x80!"},
        {100, 4, "!"},
        {100, 5, ""},
        {100, 99, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(bytes(s, c.maxBytes, c.firstUnit), c.want) << c.maxBytes << "/" << c.firstUnit;
}

TEST(OX_String, CopiesOwnTheirUnits) {
    OX_String a("one");
    OX_String b(a);
    b.appendString(OX_String(" two"));
    EXPECT_EQ(a.toUtf8(), "one");
    EXPECT_EQ(b.toUtf8(), "one two");
    a = b;
    // Changing b after the assignment shows that a does not share its units.
    b = OX_String("three");
    EXPECT_EQ(a.toUtf8(), "one two");
    EXPECT_EQ(b.toUtf8(), "three");
    OX_String moved(std::move(a));
    EXPECT_EQ(moved.toUtf8(), "one two");

    const OX_String invalid;
    const OX_String copyOfInvalid(invalid);
    EXPECT_FALSE(copyOfInvalid.isValid());
}

TEST(OX_String, DescribeShowsAtMost32Bytes) {
    EXPECT_STREQ(OX_String("abc").describe(), "OX_String:abc");
    const std::string longText(40, 'L');
    // The std::string on the left makes this a comparison of text, not of pointers.
    EXPECT_EQ(std::string(OX_String(longText.c_str()).describe()), "OX_String:" + std::string(32, 'L'));
}

TEST(OX_String, MisuseIsAnAssertion) {
    struct Case {
        std::string line;
        const char* text;
    };
    const Case cases[] = {
        {assertionOf([] { OX_String().length(); }), "string not valid"},
        {assertionOf([] {
             char out[4];
             OX_String().toSystemBytes(out, 3);
         }),
         "string not valid"},
        {assertionOf([] { OX_String("a").appendUnits(nullptr); }), "parameter error"},
        {assertionOf([] { OX_String s(static_cast<const char*>(nullptr)); }), "parameter error"},
    };
    for (const Case& c : cases) {
        EXPECT_NE(c.line.find("Assert failed at "), std::string::npos) << c.line;
        EXPECT_NE(c.line.find(std::string(": \"") + c.text + "\""), std::string::npos) << c.line;
    }
    // The formatter asks the string for its length and so asserts too.
    const OX_String invalid;
    // "%S" takes the address of an OX_String, not a character pointer.
    EXPECT_NE(assertionOf([&] {
                  char buf[16];
                  OX_STD::sprintf(buf, "%S", &invalid);
              }).find("string not valid"),
              std::string::npos);
}

TEST(Utf16, LengthAndCopy) {
    EXPECT_EQ(utf16Length(u""), 0u);
    EXPECT_EQ(utf16Length(u"abc"), 3u);

    char16_t dst[6];
    // The '#' fill shows which elements the copy touched: with a count of 5, dst[5] must keep its
    // mark.
    std::fill(std::begin(dst), std::end(dst), u'#');
    utf16Copy(dst, u"ab", 5);  // stops after the zero and fills the rest with zeros
    EXPECT_EQ(std::u16string(dst, 6), (std::u16string{u'a', u'b', 0, 0, 0, u'#'}));
    std::fill(std::begin(dst), std::end(dst), u'#');
    utf16Copy(dst, u"abcdef", 3);  // no room for a terminator: none is written
    EXPECT_EQ(std::u16string(dst, 6), u"abc###");
}

TEST(BinaryStream, Int32AndFloat32RoundTrip) {
    std::ostringstream out = makeBinaryOutputStream();
    writeInt32(out, 1);
    writeFloat32(out, 1.0f);
    EXPECT_EQ(streamBufferSize(out), 8u);
    writeInt32ToStream(out, -2);
    EXPECT_EQ(streamBufferSize(out), 12u);
    const std::string data = out.str();
    // 1.0f has the bit pattern 0x3F800000, so its bytes in little-endian order are 00 00 80 3F.
    // The explicit length 8 is needed because the literal contains zeros.
    EXPECT_EQ(data.substr(0, 8), std::string("\x01\x00\x00\x00\x00\x00\x80\x3F", 8));

    std::istringstream in(data);
    int32_t i = 0;
    float f = 0;
    uint32_t u = 0;
    EXPECT_TRUE(readInt32(in, i));
    EXPECT_TRUE(readFloat32(in, f));
    EXPECT_TRUE(readUInt32(in, u));
    EXPECT_EQ(i, 1);
    EXPECT_EQ(f, 1.0f);
    // The -2 written as signed reads back unsigned as 2^32 - 2.
    EXPECT_EQ(u, 0xFFFFFFFEu);

    std::istringstream shortInput(std::string("\x01\x02", 2));
    EXPECT_FALSE(readInt32(shortInput, i));
    EXPECT_TRUE(shortInput.fail());
}
