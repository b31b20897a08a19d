// Damaged and hostile patch texts: bogus records, huge counts, huge texts,
// truncation at every byte (and a truncation told as such) and seeded random
// mutation. Every load must end with the manager in its resting state and
// keep the values that precede the damage.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "OrvexFrame/params/OX_ChunkCodec.h"
#include "OrvexFrame/params/OX_PatchReport.h"
#include "PatchRig.h"

using namespace params_test;

namespace {

const std::string kHostilePatchHeader = "#OX=Velorin\n#Vers=10103\n";

// Packs records as a patch's binary section: the marker, the size before encoding, then the
// encoded text. The buffer starts at the codec's largest possible size and is cut to the length
// that encode returns.
std::string section(const std::vector<uint8_t>& records) {
    std::string encoded(static_cast<size_t>(OX_ChunkCodec::maxEncodedSize(static_cast<int64_t>(records.size()))), ' ');
    encoded.resize(static_cast<size_t>(
        OX_ChunkCodec::encode(encoded.data(), records.data(), static_cast<int32_t>(records.size()))));
    return "\n\n$$$$" + std::to_string(records.size()) + "\n" + encoded + "\n";
}

// Appends a 16-byte header of tag, claimed length and two zero words, then the data, without
// padding. The claimed length is separate from the real size so that a header can lie; -5 is
// stored as 0xFFFFFFFB.
void addRecord(std::vector<uint8_t>& records, int32_t length, const std::string& data) {
    const uint32_t header[4] = {OX_ComplexChunk::kTag, static_cast<uint32_t>(length), 0, 0};
    const size_t at = records.size();
    records.resize(at + 16 + data.size());
    std::memcpy(records.data() + at, header, 16);
    std::memcpy(records.data() + at + 16, data.data(), data.size());
}

// The state the manager has to be back in after a load, good or bad, so that nothing of one text
// reaches into the reading of the next.
void expectResting(PatchRig& r, const std::string& what) {
    EXPECT_EQ(r.core->getStateInfoLevel(), -1) << what;
    EXPECT_FALSE(r.core->isLoadInProgress()) << what;
    EXPECT_EQ(r.core->getParsePosition(), 0) << what;
    EXPECT_EQ(r.core->getCurrentModule(), -1) << what;
}

// Builds the patch in a rig of its own, so just the text is handed on. The truncation test looks
// for these values as exact lines such as Tune=-3.50, so a value changed here has to be changed
// there.
std::string configuredPatch(int32_t form) {
    PatchRig r;
    r.setCore(Core::kCorePatchFormat, static_cast<float>(form));
    r.set(r.osc1, kVol, 0.25f);
    r.set(r.osc1, kTune, -3.5f);
    r.set(r.osc1, kWave, 3);
    r.set(r.osc1, kOct, -2);
    r.set(r.osc1, kMod, 3);
    r.set(r.osc2, kVol, 0.75f);
    r.set(r.osc2, kLock, 6);
    r.set(r.env2, 0, 3.25f);
    r.set(r.env2, 1, 9);
    r.setBytes(r.data, kName, std::string("hello", 6));
    OX_STD::snprintf(r.core->getTextBuffer(1), 16, "%s", "Someone");
    OX_STD::snprintf(r.core->getTextBuffer(2), 16, "%s", "A description");
    return r.save();
}

}  // namespace

TEST(PatchHostile, BogusRecordsAreRefused) {
    MutedLog quiet;
    PatchRig r;
    std::vector<uint8_t> records;
    // Name, Blob and Raw refer to records 0, 1 and 2 by number. Record 0 is whole and must still
    // arrive; the other two claim impossible lengths, so Blob stays at its 22 zero bytes.
    addRecord(records, 6, std::string("good!", 6));
    addRecord(records, 0x7FFFFFFF, "xxxxxxxx");
    addRecord(records, -5, "");
    r.load(kHostilePatchHeader + "#defaults=no\n#cm=Dat\nName=0\nBlob=1\nRaw=2\n" + section(records), 0);
    EXPECT_STREQ(r.data->textAt(kName), "good!");
    EXPECT_EQ(r.bytes(r.data, kBlob), std::string(22, '\0'));
    expectResting(r, "bogus lengths");

    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        int32_t index;
    };
    // 32 bytes are enough for a header, so it is the tag 0x41414141 that is refused, not the size.
    std::vector<uint8_t> badTag(32, 0x41);
    std::vector<uint8_t> beyond;
    addRecord(beyond, 100, "short");
    // Record 0 takes 16 + 1 bytes, so record 1 starts at the odd offset 17 and ends at 35. The
    // case cut to 20 bytes keeps 3 bytes of that second header.
    std::vector<uint8_t> twoGood;
    addRecord(twoGood, 1, "a");
    addRecord(twoGood, 2, "bc");
    const Case cases[] = {{"a bad tag", badTag, 0},       {"a length past the data", beyond, 0},
                          {"an index past the records", twoGood, 2}, {"a negative index", twoGood, -1},
                          {"a header cut short", std::vector<uint8_t>(twoGood.begin(), twoGood.begin() + 20), 1}};
    for (Case c : cases) {
        // Starts at 99 so that the 0 checked below must have been written by the refusal.
        int32_t length = 99;
        EXPECT_EQ(Core::findComplexChunk(c.data.data(), static_cast<int32_t>(c.data.size()), c.index, &length, false),
                  nullptr)
            << c.what;
        EXPECT_EQ(length, 0) << c.what;
    }
    int32_t length = 0;
    const uint8_t* second = Core::findComplexChunk(twoGood.data(), static_cast<int32_t>(twoGood.size()), 1, &length, false);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(second), 2), "bc");
    EXPECT_EQ(Core::findComplexChunk(nullptr, 100, 0, &length, false), nullptr);

    // The older form with a record claiming more than the text holds.
    std::string legacy = kHostilePatchHeader + "#defaults=no\n#cm=Dat\nBlob=0\n";
    // Adds one to four zeros, never none: the text gets its end and the record starts on a
    // multiple of four. Here 52 bytes of text grow to 56.
    legacy.append(4 - legacy.size() % 4, '\0');
    const uint32_t header[4] = {OX_ComplexChunk::kTag, 1000000000u, 0, 0};
    legacy.append(reinterpret_cast<const char*>(header), 16);
    legacy += "tiny";
    r.core->setStateInfo(legacy.c_str(), static_cast<int32_t>(legacy.size()), OX_StateLoadMode::Preset);
    EXPECT_EQ(r.bytes(r.data, kBlob), std::string(22, '\0'));
    expectResting(r, "older form");
}

TEST(PatchHostile, HugeCountsAndTexts) {
    MutedLog quiet;
    PatchRig r;
    // A huge source count allocates nothing huge; the named sources still map.
    r.load(kHostilePatchHeader + "#nm=999999999\n#ms=none\n#ms=Env2\n#nv=2147483647\n#mv=Env2\n#cm=Osc1\nMod=1\nVia=0\n", 0);
    // Mod=1 counts in the patch's own source list, where none is 0 and Env2 is 1; the name then
    // leads to this tree's index. Via=0 goes through the separate #mv list in the same way.
    EXPECT_EQ(r.get(r.osc1, kMod), r.sourceIndex("Env2"));
    EXPECT_EQ(r.get(r.osc1, kVia), 1);
    r.load(kHostilePatchHeader + "#nm=-4\n#ms=Env2\n#cm=Osc1\nMod=-7\n", 0);
    EXPECT_EQ(r.get(r.osc1, kMod), 0);

    // Section counts: zero, negative, too big, overflowing, absent.
    for (const char* count : {"0", "-5", "1000001", "2000000000", "99999999999999999999", "", "x"}) {
        // 2000000000 still fits a signed 32-bit integer, so overflow alone would not catch it; the
        // twenty-digit count does not fit even 64 bits.
        const std::string padding(60, '\n');
        r.load(kHostilePatchHeader + "#defaults=no\n#cm=Dat\nBlob=0\n" + padding + "$$$$" + count + "\n?!A=98\n" + padding, 0);
        expectResting(r, count);
    }

    // A 10 MB description: the current form keeps it whole, the older form
    // cuts it to 511 bytes; nothing of it goes through a line buffer.
    const std::string big(10 * 1024 * 1024, 'd');
    // The two loads differ in the tag's case, @Meta against @meta, which selects the form. The
    // volume behind the text shows that reading went on after it, and its two values differ so
    // that the second cannot be left over from the first.
    r.load("/*@Meta\nDescription:\n'" + big + "'\n*/\n" + kHostilePatchHeader + "#cm=Osc1\nVol=0.125\n", 0);
    EXPECT_EQ(std::strlen(r.core->getTextBuffer(2)), big.size());
    EXPECT_FLOAT_EQ(r.get(r.osc1, kVol), 0.125f);
    r.load("/*@meta\nDescription:\n'" + big + "'\n*/\n" + kHostilePatchHeader + "#cm=Osc1\nVol=0.25\n", 0);
    EXPECT_EQ(std::strlen(r.core->getTextBuffer(2)), 511u);
    EXPECT_FLOAT_EQ(r.get(r.osc1, kVol), 0.25f);
    expectResting(r, "big texts");

    // A long description survives a save and a load.
    r.core->reserveBuffers(0, 3001, 0, 0, 0, 0, 0);
    // 1000 + 3 + 997 = 2000 characters. The quote and the backslash in the middle would disturb a
    // quoted text if written as they are; the line feed comes back as a carriage return.
    const std::string long2000 = std::string(1000, 'x') + "'\\\n" + std::string(997, 'y');
    OX_STD::snprintf(r.core->getTextBuffer(2), 3001, "%s", long2000.c_str());
    PatchRig b;
    b.load(r.save(), 1);
    EXPECT_EQ(std::string(b.core->getTextBuffer(2)), std::string(1000, 'x') + "'\\\r" + std::string(997, 'y'));
}

// Random bytes do not compress, so the encoded section is longer than the 65537 bytes it carries,
// and the writer's buffer has to allow for that. The fixed seed keeps the data the same between
// runs.
TEST(PatchHostile, LargeIncompressibleBlobsFitTheWriterBuffer) {
    MutedLog quiet;
    std::mt19937 rng(11);
    for (int32_t form : {0, 1, 2}) {
        params_test::Rig rig;
        TestModule* big = rig.add(new TestModule(&rig.engine, "Big: Blob", {ParamInfo("B", "B", 0x104, 0, 0, 65537, 0),
                                                                            ParamInfo("S", "S", 0x104, 0, 0, 3, 0)}));
        rig.build();
        rig.core->setParameterValue(rig.coreIndex(Core::kCorePatchFormat), true, static_cast<float>(form), 44100);
        std::string data(65537, '\0');
        for (char& c : data) c = static_cast<char>(rng());
        rig.core->setParameterValueComplex(big->global(0), data.data(), static_cast<int32_t>(data.size()));
        rig.core->setParameterValueComplex(big->global(1), "xyz", 3);
        int32_t size = 0;
        const char* state = rig.core->getStateInfo(&size, true, "#pgm=x");
        const std::string text(state, static_cast<size_t>(size));
        ASSERT_GT(size, 65537);
        // Zeros replace the blob before the load, so a match afterwards can come only from the
        // text.
        std::string other(65537, '\0');
        rig.core->setParameterValueComplex(big->global(0), other.data(), static_cast<int32_t>(other.size()));
        rig.core->setStateInfo(text.c_str(), size, OX_StateLoadMode::Restore);
        EXPECT_EQ(std::string(big->textAt(0), data.size()), data) << "form " << form;
        EXPECT_EQ(std::string(big->textAt(1), 3), "xyz") << "form " << form;
    }
}

TEST(PatchHostile, TruncationKeepsEveryValueBeforeTheCut) {
    MutedLog quiet;
    const std::string text = configuredPatch(1);
    PatchRig r;
    // One parameter with the offset just past its line: the value is due once the cut lies at or
    // behind that offset.
    struct Expected {
        TestModule* module;
        int32_t local;
        float value;
        size_t lineEnd;
    };
    std::vector<Expected> expected;
    // Searches from the section's start, since a name such as Vol occurs in more than one module.
    // The leading line feed pins the name to the start of a line; a section's first line can use
    // the one that ends the section line.
    auto find = [&text](const char* section, const char* line) {
        const size_t at = text.find(line, text.find(section));
        EXPECT_NE(at, std::string::npos) << line;
        return at + std::strlen(line);
    };
    expected.push_back({r.osc1, kVol, 0.25f, find("#cm=Osc1\n", "\nVol=0.25\n")});
    expected.push_back({r.osc1, kTune, -3.5f, find("#cm=Osc1\n", "\nTune=-3.50\n")});
    expected.push_back({r.osc1, kWave, 3, find("#cm=Osc1\n", "\nWave='Noise Mix'\n")});
    expected.push_back({r.osc1, kOct, -2, find("#cm=Osc1\n", "\nOct=-2\n")});
    expected.push_back({r.osc1, kMod, 3, find("#cm=Osc1\n", "\nMod=3\n")});
    expected.push_back({r.osc2, kVol, 0.75f, find("#cm=Osc2\n", "\nVol=0.75\n")});
    expected.push_back({r.osc2, kLock, 6, find("#cm=Osc2\n", "\nLock=6.00\n")});
    expected.push_back({r.env2, 0, 3.25f, find("#cm=Env2\n", "\nAtt=3.25\n")});
    expected.push_back({r.env2, 1, 9, find("#cm=Env2\n", "\nDec=9.00\n")});
    // Values are checked only for cuts behind the start of the source list, so the patch has to
    // contain one.
    const size_t sourceList = text.find("\n#nm=");
    // The last pass, with the cut at the text's size, loads the whole patch; the name check after
    // the loop depends on it.
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        r.load(text.substr(0, cut), 1);
        for (const Expected& e : expected) {
            if (e.lineEnd <= cut && cut > sourceList) {
                ASSERT_FLOAT_EQ(r.get(e.module, e.local), e.value) << "cut at " << cut;
            }
        }
        ASSERT_EQ(r.core->getStateInfoLevel(), -1);
        ASSERT_FALSE(r.core->isLoadInProgress());
    }
    EXPECT_STREQ(r.data->textAt(kName), "hello");
}

TEST(PatchHostile, SeededMutationOfThousandsOfPatches) {
    MutedLog quiet;
    // Two saved patches, one text with a script and one with the older meta block take turns, 750
    // rounds each.
    std::vector<std::string> seeds = {configuredPatch(1), configuredPatch(2),
                                      kHostilePatchHeader + "#cm=Osc1\nVol=0.5\n<? float v = 0.25; int i; for (i = 0; i < 3; i++) "
                                                "v = v * 2; Osc1.Vol = v / 8; Osc[2].Tune = Osc1.Tune + 1; ?>\nTune=2\n",
                                      "/*@meta\nAuthor:\n'Ren\x8E'\nBank:\n'b\\'x'\n*/\n" + kHostilePatchHeader +
                                          "#nm=3\n#ms=none\n#ms=ADSR2\n#ms=LFO1 Tri\n#cm=Osc1\nMod=2\n#lock=Osc1:Vol\n"};
    // The list holds a zero byte itself, so its length comes from sizeof; the 1 taken off is the
    // literal's own terminator.
    const char kSpecial[] = "$<?>'\"/*=#:\n\r\\!\0@";
    std::mt19937 rng(424242);
    // One manager takes all 3000 loads, so state left behind by a damaged text can show in a later
    // round.
    PatchRig r;
    for (int32_t round = 0; round < 3000; ++round) {
        std::string text = seeds[static_cast<size_t>(round) % seeds.size()];
        const int32_t edits = 1 + static_cast<int32_t>(rng() % 8);
        // An erase or a cut can empty the text, and the remainder by its size below would then
        // divide by zero.
        for (int32_t e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = rng() % text.size();
            switch (rng() % 6) {
                case 0: text[at] = static_cast<char>(rng()); break;
                case 1: text.insert(at, 1, kSpecial[rng() % (sizeof kSpecial - 1)]); break;
                case 2: text.erase(at, 1 + rng() % 40); break;
                case 3: text.insert(at, text.substr(rng() % text.size(), 1 + rng() % 80)); break;
                case 4: text.resize(at); break;
                default: text[at] = static_cast<char>(text[at] ^ (1 << (rng() % 8))); break;
            }
        }
        r.load(text, static_cast<int32_t>(rng() % 3));
        ASSERT_EQ(r.core->getStateInfoLevel(), -1) << "round " << round;
        ASSERT_FALSE(r.core->isLoadInProgress()) << "round " << round;
        for (TestModule* m : {r.osc1, r.osc2, r.env2})
            for (int32_t i = 0; i < static_cast<int32_t>(m->infos.size()); ++i)
                ASSERT_TRUE(std::isfinite(r.get(m, i))) << "round " << round;
    }
    // The manager still writes and reads its own state.
    r.set(r.osc1, kVol, 0.375f);
    PatchRig fresh;
    fresh.load(r.save(), 1);
    // 0.375 is written as 0.37 or 0.38, about 0.005 away; the tolerance leaves a little more for
    // float rounding.
    EXPECT_NEAR(fresh.get(fresh.osc1, kVol), 0.375f, 0.0051f) << "floats are written with two decimals";
}

// A text cut short (or damaged) in or before its binary section loads what it
// holds, as before, and says so: the log names the missing check line, and a
// caller's report tells it apart from a whole patch.
TEST(PatchHostile, ATruncatedPatchIsToldAsCutShort) {
    const std::string whole = configuredPatch(1);
    const size_t marker = whole.find("$$$$");
    // The last equals sign belongs to the check line behind the section, so the cuts below can be
    // placed around its digits.
    const size_t check = whole.rfind('=');
    ASSERT_NE(marker, std::string::npos);
    ASSERT_GT(check, marker);
    std::string wrongSum = whole;
    // Swaps the first digit for a different one whatever it was, so the line keeps its shape and
    // only the sum is wrong.
    wrongSum[check + 1] = wrongSum[check + 1] == '1' ? '2' : '1';
    struct Case {
        const char* what;
        std::string text;
        const char* logged;  // null: nothing said
        bool cutShort, damaged;
    };
    // Two of the texts have no binary section; the hand-made one, which refers to no record, is
    // not reported as cut short.
    const Case cases[] = {
        {"whole", whole, nullptr, false, false},
        {"a hand-made patch without records", kHostilePatchHeader + "#cm=Osc1\nVol=0.25\n", nullptr, false, false},
        {"cut before the section", whole.substr(0, marker), "its binary section is missing", true, false},
        {"cut in the section", whole.substr(0, marker + (check - marker) / 2),
         "its binary section's check line is missing", true, false},
        {"cut before the check line's digits", whole.substr(0, check + 1), "check line is missing", true, false},
        {"cut in the check line", whole.substr(0, check + 3), "check line is missing", true, false},
        {"a check line that does not match", wrongSum, "does not match its check line", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PatchRig r;
        OX_PatchReport report;
        r.core->setPatchReport(&report);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        r.load(c.text, 1);
        const std::string log = testing::internal::GetCapturedStderr() + testing::internal::GetCapturedStdout();
        // The report is declared after the rig and so destroyed before it; the manager's pointer
        // to it is cleared first.
        r.core->setPatchReport(nullptr);
        EXPECT_EQ(report.cutShort, c.cutShort);
        EXPECT_EQ(report.damagedSection, c.damaged);
        if (c.logged) {
            EXPECT_NE(log.find(c.cutShort ? "WARNING: patch cut short: " : "WARNING: patch damaged: "),
                      std::string::npos)
                << log;
            EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        } else {
            EXPECT_EQ(log.find("WARNING: patch"), std::string::npos) << log;
        }
        // What came before the cut is loaded, as before.
        EXPECT_FLOAT_EQ(r.get(r.osc1, kVol), 0.25f);
        // The hand-made patch does not mention Env2, which leaves this parameter at 2; the others
        // carry the 9 from configuredPatch.
        EXPECT_FLOAT_EQ(r.get(r.env2, 1), c.text == kHostilePatchHeader + "#cm=Osc1\nVol=0.25\n" ? 2.0f : 9.0f);
        expectResting(r, c.what);
    }
    // The header names the product it came from.
    PatchRig r;
    OX_PatchReport foreign;
    r.core->setPatchReport(&foreign);
    {
        MutedLog quiet;
        r.load("#OX=Other Synth\n#cm=Osc1\nVol=0.5\n", 0);
    }
    r.core->setPatchReport(nullptr);
    // The product runs to the end of its line, inner space included, and the report can still be
    // read after it is detached.
    EXPECT_EQ(foreign.product, "Other Synth");
    EXPECT_TRUE(foreign.foreignProduct);
}
