// Telling a patch from any other text by its product line, and names cleared
// of control characters.
#include <gtest/gtest.h>

#include <string>

#include "OrvexFrame/params/OX_PatchHeader.h"
#include "TestEnv.h"

// A product line counts when it starts a line, names a product and comes before the first section.
// A name line and a closed meta block in front are passed over whole, so a product quoted inside
// the block does not count.
TEST(PatchHeader, TheProductLineBeforeTheFirstSectionMakesAPatch) {
    const struct {
        const char* what;
        // Held as std::string for the case with a zero byte: the explicit length 13 is that byte
        // plus the 12 of the line, where a plain literal would end at once.
        std::string text;
        const char* product;  // null: no patch
    } cases[] = {
        {"the writer's form", "#OX=Velorin\n#Vers=10103\n#cm=Osc1\nVol=1\n", "Velorin"},
        {"behind a name line and a meta block", "#pgm=Lead\n/*@Meta\n\nAuthor:\n'A'\n\n*/\n\n#OX=Velorin\n", "Velorin"},
        {"the older meta block", "/*@meta\n\nBank:\n'B'\n\n*/\n#OX=Velorin\r\n", "Velorin"},
        {"the oldest product line", "#Vers=1\nM=Tambrel\n#cm=main\n", "Tambrel"},
        {"trailing blanks, no line end", "#OX=Other \t", "Other"},
        {"a byte-order mark", "\xEF\xBB\xBF#OX=Velorin\n", "Velorin"},
        {"another product", "#OX=Other\n#cm=Osc1\n", "Other"},
        {"empty", "", nullptr},
        {"garbage", "hello world garbage", nullptr},
        {"an empty product", "#OX=\n#cm=Osc1\n", nullptr},
        {"sections before the product line", "#cm=Osc1\nVol=1\n#OX=Velorin\n", nullptr},
        {"only quoted in the meta block", "/*@Meta\n\nDescription:\n'a\r#OX=Velorin\r'\n\n*/\n#cm=Osc1\n", nullptr},
        {"an unclosed meta block", "/*@Meta\n#OX=Velorin\n", nullptr},
        {"a name line without its end", "#pgm=#OX=Velorin", nullptr},
        {"not at a line start", "x#OX=Velorin\n", nullptr},
        {"behind a zero byte", std::string("\0#OX=Velorin\n", 13), nullptr},
    };
    for (const auto& c : cases) {
        const OX_PatchText::PatchHeader h = OX_PatchText::findPatchHeader(c.text);
        EXPECT_EQ(h.found, c.product != nullptr) << c.what;
        // The shorter check is held to the same answer as the full search, so the two cannot drift
        // apart.
        EXPECT_EQ(OX_PatchText::holdsPatchHeader(c.text), h.found) << c.what;
        if (c.product) {
            EXPECT_EQ(h.product, c.product) << c.what;
        }
    }
    // Every committed patch fixture holds one.
    for (const char* file : {"patches/default.vxp", "patches/complete.vxp", "patches/older_form.vxp",
                             "patches/legacy_binary.vxp", "patches/module_preset_env.vxp", "patches/script.vxp"}) {
        const std::string text = velorin::test::readFile(velorin::test::fixturePath(file));
        // Stops at a file that cannot be read, before an empty text is searched for a header.
        ASSERT_FALSE(text.empty()) << file;
        const OX_PatchText::PatchHeader h = OX_PatchText::findPatchHeader(text);
        EXPECT_TRUE(h.found) << file;
        EXPECT_EQ(h.product, "Velorin") << file;
    }
}

// Control characters go one by one, not as whole terminal sequences: of ESC [31m just the ESC byte
// is dropped. In the cut sequence 0xE2 stays as a lone 8-bit byte, while 0x82 goes because it lies
// within 0x80 to 0x9F.
TEST(PatchHeader, PrintableNamesLoseControlCharactersOnly) {
    const struct {
        // Some literals below are split because a hex escape takes in all hex digits that follow:
        // \x9b with a b behind it would be read as one longer escape.
        std::string name, printable;
    } cases[] = {
        {"Warm Pad 2", "Warm Pad 2"},
        {"\x1b[31mRed\x07\t\r\x7f", "[31mRed"},
        {"Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb9", "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb9"},  // UTF-8 stays
        {"a\xc2\x9b" "b\xc2\x85" "c\xc2\xa0", "abc\xc2\xa0"},  // C1 controls in UTF-8 go, U+00A0 stays
        {"Andr\xe9 \x9b" "x", "Andr\xe9 x"},  // single 8-bit bytes: 0x80..0x9F go
        {"cut \xe2\x82", "cut \xe2"},           // a cut sequence: its bytes judged alone
    };
    for (const auto& c : cases) EXPECT_EQ(OX_PatchText::printableName(c.name), c.printable) << c.name;
}
