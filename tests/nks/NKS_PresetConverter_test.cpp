// From a preset's meta block and tags to the sound information of an NKS file.
#include "nks/NKS_PresetConverter.h"

#include <gtest/gtest.h>

#include <cstring>

#include "OrvexFrame/std/LogCapture.h"
#include "presets/tags/OX_Tags.h"

namespace {

using Converter = NKS_PresetConverter;
using P = NKS_StringPair;

// A tag description of kind `kind`, NKS `version`, with categories Bass and
// Reverb, features Mono and Arp, a character Dark, and a mapping over them.
std::shared_ptr<OX_Tags::Description> description(int kind, int version) {
    auto d = std::make_shared<OX_Tags::Description>();
    d->NKSKind = kind;
    d->NKSVersion = version;
    // Moves each new group into the description, which then owns it.
    auto add = [&](int64_t id, const char* name, std::vector<OX_Tags::Tag> tags) {
        auto g = std::make_unique<OX_Tags::Group>();
        g->tagGroupID = id;
        g->name = name;
        g->tags = std::move(tags);
        d->groups.push_back(std::move(g));
    };
    add(2, "Bass", {{20000, "Sub", {}}, {20001, "Line", {}}});
    add(3, "Reverb", {{30000, "Hall", {}}, {30001, "Reverb", {}}});
    add(4, "Features", {{40000, "Mono", {}}, {40001, "Arp", {}}});
    add(5, "Character", {{50000, "Dark", {}}});
    // Built after the groups, because the mapping calls below take the description or look a group
    // up in it by name.
    auto m = std::make_unique<NKS_DefaultMapping>();
    m->addTypeMapping(0, "Bass", "Sub", "Bass", "Synth", *d);
    m->addTypeMapping(0, "Bass", "Line", "Bass", "Line", *d);
    m->addTypeMapping(0, "Bass", "Line", "Bass", "Synth", *d);  // the same type from two categories
    m->addTypeMapping(1, "Bass", "Sub", "Bass", "Analog Bass", *d);  // an NKS 1.0 name only
    m->addTypeMapping(0, "Reverb", "Hall", "Reverb", "Hall", *d);
    m->addFeatureMode("Arp", "Arpeggiated", d->findGroupByName("Features", &std::strcmp));
    m->addCharacterMode("Dark", "Dark", d->findGroupByName("Character", &std::strcmp));
    m->addCharacterMode("Dark", "Slow Attack", d->findGroupByName("Character", &std::strcmp));  // NKS 1.0 only
    m->addPreDefinedMode("Analog");
    d->nksMapping = std::move(m);
    return d;
}

// Puts `body` between the meta markers, after two lines of ordinary state text that lie outside
// the block.
std::string meta(const std::string& body) { return "#OX=Velorin\nA=1\n/*@Meta\n" + body + "\n@Meta*/\n"; }

// Keeps the data even when `ok` is false, so that a test can check that a refused conversion wrote
// nothing.
struct Result {
    bool ok;
    NKS_Data data;
};

// With `countZero` the size includes the zero that ends c_str(), so the converter sees the text as
// a C string with its terminator counted.
Result convert(const std::string& patch, std::shared_ptr<OX_Tags::Description> d, Converter::PresetInfo info = {},
               bool countZero = true) {
    // The default identity is used only if name and vendor are both empty. Tests of one empty
    // field set the other, so their input gets through unchanged.
    if (info.name.empty() && info.vendor.empty()) info = {"Pad", "z-ka", "INST", {"Velorin"}};
    Result r{false, {}};
    r.ok = Converter::convert(&r.data, info, patch.c_str(), patch.size() + (countZero ? 1 : 0), d);
    return r;
}

std::vector<std::vector<std::string>> types(const NKS_Data& d) { return d.soundInfo.types(); }

// Gives "<unset>" for a missing value, which keeps it apart from one that is set to an empty
// string.
std::string text(const NKS_Data& d, SoundInfoChunkProperty& key) {
    const MsgPackValue* v = d.soundInfo.findValue(&key);
    return v ? v->getStringValue() : "<unset>";
}

}  // namespace

TEST(NKSConverter, MetaValues) {
    // The cases in order: an author ahead of the marker, a quote escaped inside a value, an empty
    // value, a letter where the line break and quote should be, and a value that is never closed.
    const std::string t = "x Author:'wrong' /*@meta\nAuthor:\n'A. Name'\nBank:\n'It\\'s'\nEmpty:\n''\nBad:x'y'\nCut:\n'open";
    EXPECT_EQ(Converter::getMetaValue("Author:", t.c_str()), "A. Name");  // searched from the marker on
    EXPECT_EQ(Converter::getMetaValue("Bank:", t.c_str()), "It\\'s");    // escapes as written
    EXPECT_EQ(Converter::getMetaValue("Empty:", t.c_str()), "");
    EXPECT_EQ(Converter::getMetaValue("Bad:", t.c_str()), "");
    EXPECT_EQ(Converter::getMetaValue("Cut:", t.c_str()), "");
    EXPECT_EQ(Converter::getMetaValue("Missing:", t.c_str()), "");
    EXPECT_EQ(Converter::getMetaValue("Author:", "Author:\n'no marker'"), "");
    // The lower-case marker wins although "@Meta" comes earlier in the text.
    const std::string both = "@Meta\nAuthor:\n'second' @meta\nAuthor:\n'first'";
    EXPECT_EQ(Converter::getMetaValue("Author:", both.c_str()), "first");

    // Handles line feed, tab, backslash and quote in place. The lone backslash at the end has
    // nothing to escape and is kept.
    std::string s = "a\\nb\\tc\\\\d\\'e\\";
    Converter::unescape(s);
    EXPECT_EQ(s, "a\nb\tc\\d'e\\");
    std::string r = "aaa";
    // The replacement contains the search text, so the search has to go on after what was inserted
    // or it would never finish. Three letters become six.
    Converter::replaceAll(r, "a", "aa");
    EXPECT_EQ(r, "aaaaaa");
}

TEST(NKSConverter, Categories) {
    velorin::test::StderrFile log;
    // For kind 0 a category may stand alone. The third level "Extra" is cut off, spaces around the
    // names are trimmed and empty items are dropped.
    EXPECT_EQ(Converter::parseCategories("Bass, Bass:Sub:Extra, Lead : Soft,,", 0, "P"),
              (std::vector<P>{{"Bass", ""}, {"Bass", "Sub"}, {"Lead", "Soft"}}));
    // For kind 1 an item needs exactly one sub-tag that differs from its category, so a bare
    // "Reverb", "Reverb:Reverb" and the three-level "Delay:Tape:X" are skipped. The percent sign
    // in the preset name must reach the log unchanged.
    EXPECT_EQ(Converter::parseCategories("Reverb:Hall, Reverb, Reverb:Reverb, Delay:Tape:X", 1, "Room 100%"),
              (std::vector<P>{{"Reverb", "Hall"}}));
    EXPECT_TRUE(Converter::parseCategories("Bass", 2, "P").empty());
    const std::string lines = log.text();
    EXPECT_NE(lines.find("Warning: NKSFX Export for preset 'Room 100%' skips unallowed Category Tag 'Reverb' without "
                         "Sub-Tag."),
              std::string::npos);
    EXPECT_NE(lines.find("skips unallowed Category Tag 'Delay' without"), std::string::npos);
}

TEST(NKSConverter, TypesModesAndTexts) {
    velorin::test::StderrFile log;
    const auto d15 = description(0, 1);
    const std::string patch = meta(
        "Author:\n'A. \\'Q\\' Name'\nBank:\n'Pads'\nDescription:\n'First\\nline\rlone\r\ncrlf'\nUsage:\n'Play it'\n"
        "Categories:\n'Bass:Sub, Bass:Line'\nFeatures:\n'Mono, Arp'\nCharacter:\n'Dark'");
    Result r = convert(patch, d15);
    ASSERT_TRUE(r.ok);
    // Bass:Sub gives Bass/Synth, and Bass:Line gives Bass/Line and Bass/Synth again. The duplicate
    // appears once, and the order is not that of the categories.
    EXPECT_EQ(types(r.data), (std::vector<std::vector<std::string>>{{"Bass", "Line"}, {"Bass", "Synth"}}));
    // "Mono" has no mapping and adds no mode. "Analog" is predefined and needs no tag.
    EXPECT_EQ(r.data.soundInfo.modes(), (std::vector<std::string>{"Analog", "Arpeggiated", "Dark"}));
    EXPECT_EQ(r.data.soundInfo.bankChain(), (std::vector<std::string>{"Velorin", "Pads"}));
    // The author keeps its backslashes, while the comment below is unescaped.
    EXPECT_EQ(text(r.data, SoundInfoChunkProperty::Author), "A. \\'Q\\' Name");
    // The written \n and the lone carriage return both become line feeds, but an existing CR LF
    // pair is left alone. A blank line separates description and usage.
    EXPECT_EQ(text(r.data, SoundInfoChunkProperty::Comment), "First\nline\nlone\r\ncrlf\n\nPlay it");
    // The whole patch is stored, meta block and closing zero included.
    EXPECT_EQ(std::string(r.data.pluginState.begin(), r.data.pluginState.end()), patch + std::string(1, '\0'));

    // Under NKS 1.0 the mono type of that name is known and the 1.0 modes apply.
    Result v10 = convert(patch, description(0, 0));
    EXPECT_EQ(types(v10.data), (std::vector<std::vector<std::string>>{{"Bass", "Analog Bass"}}));
    // The predefined "Analog" is left out under version 0, as is "Dark".
    EXPECT_EQ(v10.data.soundInfo.modes(), (std::vector<std::string>{"Arpeggiated", "Slow Attack"}));

    // Description without usage ends in two line feeds; usage alone stays alone.
    EXPECT_EQ(text(convert(meta("Description:\n'D'"), d15).data, SoundInfoChunkProperty::Comment), "D\n\n");
    EXPECT_EQ(text(convert(meta("Usage:\n'U'"), d15).data, SoundInfoChunkProperty::Comment), "U");
}

TEST(NKSConverter, FallbacksAftertouchAndIdentity) {
    velorin::test::StderrFile log;
    // No meta block: no bank, author or comment, the alert, and the fallback type.
    Result bare = convert("#OX=Velorin\nA=1\n", description(0, 2));
    ASSERT_TRUE(bare.ok);
    EXPECT_EQ(types(bare.data), (std::vector<std::vector<std::string>>{{"Synth Misc"}}));
    EXPECT_EQ(bare.data.soundInfo.bankChain(), (std::vector<std::string>{"Velorin"}));
    EXPECT_EQ(text(bare.data, SoundInfoChunkProperty::Author), "<unset>");
    EXPECT_NE(log.text().find("ALERT! NKS Preset Without Categories"), std::string::npos);

    // An effect gets no instrument type to fall back on.
    Result effect = convert("#OX=Velorin\n", description(1, 1), {"Room", "z-ka", "FX", {"Velorin"}});
    ASSERT_TRUE(effect.ok);
    // Having no type is not an error for an effect: the conversion still succeeds.
    EXPECT_TRUE(types(effect.data).empty());
    Result hall = convert(meta("Categories:\n'Reverb:Hall'"), description(1, 1), {"Room", "z-ka", "FX", {"Velorin"}});
    EXPECT_EQ(types(hall.data), (std::vector<std::vector<std::string>>{{"Reverb", "Hall"}}));

    // Aftertouch: once, and only where the vocabulary knows it.
    const std::string at = "#OX=Velorin\nAT = 1\nAT = 2\n";
    // The AT lines stand in the state text, outside any meta block.
    const auto modesOf = [&](int version) { return convert(at, description(0, version)).data.soundInfo.modes(); };
    EXPECT_EQ(modesOf(2), (std::vector<std::string>{"Analog", "Poly Aftertouch"}));
    EXPECT_EQ(modesOf(1), (std::vector<std::string>{"Analog"}));
    EXPECT_EQ(modesOf(0), (std::vector<std::string>{}));

    // Identity.
    const auto d = description(0, 1);
    // The bank from the meta block would be a fourth entry, over the limit of three. Without it
    // the same three are accepted.
    EXPECT_FALSE(convert(meta("Bank:\n'Four'"), d, {"Pad", "z-ka", "INST", {"A", "B", "C"}}).ok);
    EXPECT_TRUE(convert(meta(""), d, {"Pad", "z-ka", "INST", {"A", "B", "C"}}).ok);
    // The device type must match exactly: neither lower case nor a longer word that starts with
    // "INST" will do.
    EXPECT_FALSE(convert(meta(""), d, {"Pad", "z-ka", "inst", {"A"}}).ok);
    EXPECT_FALSE(convert(meta(""), d, {"Pad", "z-ka", "INSTR", {"A"}}).ok);
    EXPECT_FALSE(convert(meta(""), d, {"", "z-ka", "INST", {"A"}}).ok);
    EXPECT_FALSE(convert(meta(""), d, {"Pad", "z-ka", "INST", {""}}).ok);
    Result refused = convert(meta(""), d, {"Pad", "", "INST", {"A"}});
    // The vendor is checked before anything is stored, so even the valid name is absent.
    EXPECT_EQ(refused.data.soundInfo.values().size(), 0u);  // nothing written
    EXPECT_FALSE(Converter::convert(nullptr, {"Pad", "z-ka", "INST", {"A"}}, "x", 1, d));

    // Texts with and without their zero, and an empty one.
    EXPECT_TRUE(convert("#OX=Velorin", d, {}, false).ok);
    NKS_Data empty;
    // Zero bytes of text are accepted and leave the plugin state empty.
    EXPECT_TRUE(Converter::convert(&empty, {"Pad", "z-ka", "INST", {"A"}}, "", 0, d));
    EXPECT_TRUE(empty.pluginState.empty());
}
