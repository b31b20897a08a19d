// The XML property-list reader: every value kind, the refusals (binary lists,
// broken XML, entities, bad base64, deep nesting) and seeded garbage.
#include "OrvexFrame/files/OX_PropertyList.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "TestEnv.h"

namespace {

// Passes pointer and length, so zero bytes inside the text reach the reader too, as the garbage
// rounds may produce. The reason for a refusal is optional.
std::optional<OX_PropertyList::Value> parse(const std::string& text, std::string* error = nullptr) {
    return OX_PropertyList::parse(text.data(), text.size(), error);
}

std::string plist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n" + body + "\n</plist>\n";
}

}  // namespace

TEST(PropertyList, ReadsEveryKind) {
    const auto list = parse(velorin::test::readFile(velorin::test::fixturePath("fuzz/propertylist/preset.aupreset")));
    // An assert, because the lines below dereference the result; the same holds for the other
    // asserts in this test.
    ASSERT_TRUE(list);
    ASSERT_EQ(list->kind, OX_PropertyList::Kind::Dictionary);
    const OX_PropertyList::Value* state = list->find("OX_STATE");
    ASSERT_NE(state, nullptr);
    ASSERT_EQ(state->kind, OX_PropertyList::Kind::Data);
    EXPECT_EQ(std::string(state->data.begin(), state->data.end()), "#OX=Velorin\n");
    EXPECT_EQ(list->find("name")->text, "Init");
    EXPECT_EQ(list->find("version")->integer, 0);
    const OX_PropertyList::Value* values = list->find("values");
    ASSERT_EQ(values->items.size(), 4u);
    EXPECT_DOUBLE_EQ(values->items[0].real, 1.5);
    EXPECT_TRUE(values->items[1].boolean);
    EXPECT_FALSE(values->items[2].boolean);
    // A date has no kind of its own to check here: it is kept as the text that stood in the
    // element.
    EXPECT_EQ(values->items[3].text, "2020-01-01T00:00:00Z");
    EXPECT_EQ(list->find("missing"), nullptr);
    EXPECT_EQ(values->find("name"), nullptr);  // not a dictionary

    // Base64 with every padding and white space inside.
    const struct {
        const char* encoded;
        const char* decoded;
    } data[] = {{"", ""}, {"YQ==", "a"}, {"YWI=", "ab"}, {"YWJj", "abc"}, {" YW\nJj ZA= = ", "abcd"}};
    for (const auto& d : data) {
        // White space is skipped even between the padding signs: the last sample shrinks to
        // "YWJjZA==", whose two groups of four give 3 + 1 bytes, "abcd".
        const auto value = parse(plist(std::string("<data>") + d.encoded + "</data>"));
        ASSERT_TRUE(value) << d.encoded;
        EXPECT_EQ(std::string(value->data.begin(), value->data.end()), d.decoded) << d.encoded;
    }
}

TEST(PropertyList, RefusesWhatItCannotRead) {
    std::string deep;
    // As many arrays are closed as opened, so the text is well-formed and depth alone is the
    // ground for refusing it.
    for (int i = 0; i < 100; ++i) deep += "<array>";
    for (int i = 0; i < 100; ++i) deep += "</array>";
    const struct {
        const char* name;
        std::string text;
        // A fragment of the message, not the whole, so its wording may change around it.
        const char* reason;
    } cases[] = {
        {"binary", "bplist00\xd1\x01\x02", "binary property lists"},
        {"empty", "", "empty"},
        {"not XML", "hello", ""},
        {"unclosed", "<plist><dict><key>a</key>", ""},
        {"other root", "<?xml version=\"1.0\"?><html/>", "not a property list"},
        {"empty plist", plist(""), "empty property list"},
        {"entity", "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY e \"x\">]><plist><string>&e;</string></plist>",
         "entity"},
        {"bad base64", plist("<data>@@@@</data>"), "base64"},
        {"bad padding", plist("<data>Y=Q=</data>"), "base64"},
        {"bad integer", plist("<integer>12x</integer>"), "integer"},
        {"huge integer", plist("<integer>99999999999999999999999</integer>"), "integer"},
        {"bad real", plist("<real>one</real>"), "real"},
        {"key without value", plist("<dict><key>a</key></dict>"), "has no value"},
        {"value without key", plist("<dict><string>a</string></dict>"), "without a <key>"},
        {"unknown element", plist("<thing/>"), "unknown element"},
        {"text between values", plist("<array>stray<true/></array>"), "text outside"},
        {"nested too deeply", plist(deep), "nested too deeply"},
        {"bad encoding", "<?xml version=\"1.0\" encoding=\"EUC-JP\"?><plist><string>\xE7I09</string></plist>", ""},
        {"external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE plist [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>"
         "<plist><string>&e;</string></plist>",
         "entity"},
    };
    for (const auto& c : cases) {
        // Fresh for each case, so a reason left by the case before cannot satisfy the checks.
        std::string error;
        // The parser's own messages never reach standard error.
        testing::internal::CaptureStderr();
        // An expectation rather than an assert: returning here would leave standard error
        // captured, as the matching GetCapturedStderr would not run.
        EXPECT_FALSE(parse(c.text, &error)) << c.name;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    }
    // A null pointer is refused even with a length of 4, and a null error pointer is accepted on
    // that path.
    EXPECT_FALSE(OX_PropertyList::parse(nullptr, 4, nullptr));
}

TEST(PropertyList, SeededGarbageNeverCrashes) {
    const std::string seed = velorin::test::readFile(velorin::test::fixturePath("fuzz/propertylist/preset.aupreset"));
    // The edits take a random number modulo the text size, so an empty file would mean a division
    // by zero.
    ASSERT_FALSE(seed.empty());
    // A fixed seed makes a build repeat the same edits on each run, so the round number in a
    // failure is enough to find the input again.
    std::mt19937 rng(99);
    for (int round = 0; round < 2000; ++round) {
        // Each round starts from the intact file with 1 to 8 edits; damage does not pile up from
        // round to round, so many inputs stay close to valid.
        std::string text = seed;
        const int edits = 1 + static_cast<int>(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            const size_t at = rng() % text.size();
            // Overwrites one byte, cuts 1 to 16 bytes, or inserts a copy of up to 31 bytes taken
            // from the text itself. A cut that reaches past the end stops there.
            switch (rng() % 3) {
                case 0: text[at] = static_cast<char>(rng() % 256); break;
                case 1: text.erase(at, 1 + rng() % 16); break;
                default: text.insert(at, text.substr(rng() % text.size(), rng() % 32)); break;
            }
            // A cut can remove everything; one byte is put back so that the next edit has a size
            // to divide by.
            if (text.empty()) text = "<";
        }
        std::string error;
        const auto list = parse(text, &error);
        // Damaged text may still parse, with any kind of value at the root. The search must cope
        // with that too: on anything but a dictionary it finds nothing.
        if (list) {
            list->find("OX_STATE");
        } else {
            // A refusal must come with a reason, whatever the damage was.
            EXPECT_FALSE(error.empty()) << round;
        }
    }
}
