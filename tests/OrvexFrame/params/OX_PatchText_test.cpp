// The patch text writer and reader over a real engine tree: round trips of
// every parameter kind in both text forms, the writer's layout, and the
// reader's rules and edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "OrvexFrame/params/OX_ChunkCodec.h"
#include "OrvexFrame/params/OX_PatchLineReader.h"
#include "OrvexFrame/params/OX_PatchReport.h"
#include "PatchRig.h"

using namespace params_test;

namespace {

// The digits of "#Vers" are read as hexadecimal: RevisionVersionAndMessages loads 20304 and finds
// 0x20304.
const std::string kTextPatchHeader = "#OX=Velorin\n#Vers=10103\n";

// Captures what the patch code prints on standard output.
struct Stdout {
    // GoogleTest allows one capture of standard output at a time, so take() has to end this one
    // before another Stdout is made. Failure output printed in between would be captured too.
    Stdout() { testing::internal::CaptureStdout(); }
    std::string take() { return testing::internal::GetCapturedStdout(); }
};

// The length of 22 is deliberately no multiple of 4: it makes five whole words and two bytes over,
// which the byte order test relies on. The bytes run from 0x10 to 0xA3 in steps of 7, so no two
// are equal and any reordering shows.
std::string blobPattern() {
    std::string b;
    for (int i = 0; i < 22; ++i) b += static_cast<char>(0x10 + 7 * i);
    return b;
}

// The buffers are numbered 1 author, 2 description, 3 usage, 4 categories, 5 features, 6 character
// and 7 bank, as the writer's layout shows. Text longer than the buffer is cut, and the
// terminating zero always fits.
void setMeta(Core& core, int32_t buffer, const char* text) {
    OX_STD::snprintf(core.getTextBuffer(buffer), static_cast<size_t>(core.getTextBufferCapacity(buffer)), "%s", text);
}

// Gives every kind a value other than its default.
void configure(PatchRig& r) {
    r.set(r.osc1, kVol, 0.25f);
    r.set(r.osc1, kTune, -3.5f);
    r.set(r.osc1, kWave, 3);
    r.set(r.osc1, kOct, -2);
    // Source positions depend on the engine's list, so the index is looked up by name. The via
    // selector below holds a position in the separate, shorter via list, where 1 is Env2.
    r.set(r.osc1, kMod, static_cast<float>(r.sourceIndex("Env2")));
    r.set(r.osc1, kVia, 1);
    r.set(r.osc1, kLock, 7);
    r.set(r.osc2, kVol, 0.75f);
    r.set(r.osc2, kWave, 1);
    r.set(r.env2, 0, 3.25f);
    // The length 12 counts the terminating zero after the 11 characters.
    r.setBytes(r.data, kName, std::string("hello world", 12));
    r.setBytes(r.data, kBlob, blobPattern());
    r.setBytes(r.data, kRaw, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
    // A reference parameter holds another parameter's global index; in the text it appears as a
    // name, "Osc1:Tune".
    r.set(r.data, kRef, static_cast<float>(r.osc1->global(kTune)));
    // This text mixes UTF-8 bytes with the characters the writer has to escape: both kinds of
    // quote, a tab and a backslash.
    setMeta(*r.core, 1, "J\xC3\xB6rg \"J\" O'Neil\tx\\y");
    setMeta(*r.core, 2, "line one\rline two");
    setMeta(*r.core, 3, "play it");
    setMeta(*r.core, 4, "Bass");
    setMeta(*r.core, 5, "Warm");
    setMeta(*r.core, 6, "Dark");
    setMeta(*r.core, 7, "Factory");
    // 0x800 is the lock flag that isLocked() reports. It is set in the core's table, not in the
    // module's own infos.
    r.core->getParamInfoTable()[r.osc1->global(kLock)].flags |= 0x800;
}

// Each value here mirrors one set in configure(), so the two functions have to change together.
// The string passed as "what" tells which text form failed.
void expectConfigured(PatchRig& r, const std::string& what) {
    EXPECT_FLOAT_EQ(r.get(r.osc1, kVol), 0.25f) << what;
    EXPECT_FLOAT_EQ(r.get(r.osc1, kTune), -3.5f) << what;
    EXPECT_EQ(r.get(r.osc1, kWave), 3) << what;
    EXPECT_EQ(r.get(r.osc1, kOct), -2) << what;
    EXPECT_EQ(r.get(r.osc1, kMod), r.sourceIndex("Env2")) << what;
    EXPECT_EQ(r.get(r.osc1, kVia), 1) << what;
    EXPECT_FLOAT_EQ(r.get(r.osc1, kLock), 7) << what;
    EXPECT_FLOAT_EQ(r.get(r.osc2, kVol), 0.75f) << what;
    EXPECT_EQ(r.get(r.osc2, kWave), 1) << what;
    EXPECT_FLOAT_EQ(r.get(r.env2, 0), 3.25f) << what;
    EXPECT_STREQ(r.data->textAt(kName), "hello world") << what;
    EXPECT_EQ(r.bytes(r.data, kBlob), blobPattern()) << what;
    EXPECT_EQ(r.bytes(r.data, kRaw), std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)) << what;
    EXPECT_EQ(r.get(r.data, kRef), r.osc1->global(kTune)) << what;
    EXPECT_STREQ(r.core->getTextBuffer(1), "J\xC3\xB6rg \"J\" O'Neil\tx\\y") << what;
    EXPECT_STREQ(r.core->getTextBuffer(2), "line one\rline two") << what;
    EXPECT_STREQ(r.core->getTextBuffer(3), "play it") << what;
    EXPECT_STREQ(r.core->getTextBuffer(4), "Bass") << what;
    EXPECT_STREQ(r.core->getTextBuffer(5), "Warm") << what;
    EXPECT_STREQ(r.core->getTextBuffer(6), "Dark") << what;
    EXPECT_STREQ(r.core->getTextBuffer(7), "Factory") << what;
    EXPECT_TRUE(r.core->getParamInfoTable()[r.osc1->global(kLock)].isLocked()) << what;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// --- round trips -------------------------------------------------------------------

TEST(PatchText, CompleteRestoreGivesBackEveryValue) {
    // Form 1 is the plain text and form 2 the commented one; the reader has to get the same values
    // from both.
    for (int32_t form : {1, 2}) {
        const std::string what = "PForm " + std::to_string(form);
        PatchRig a;
        a.setCore(Core::kCorePatchFormat, static_cast<float>(form));
        configure(a);
        const std::string text = a.save();
        PatchRig b;
        // A complete restore is needed here: in the other mode a locked value would be kept and
        // instance-only parameters passed over.
        b.load(text, 1);
        expectConfigured(b, what);
        // Saving again gives the same text.
        b.setCore(Core::kCorePatchFormat, static_cast<float>(form));
        // Comparing whole texts also covers what expectConfigured() does not list, such as the
        // source tables and the layout.
        EXPECT_EQ(b.save(), text) << what;
    }
}

// Values between the two-decimal steps (a host's automation, a controller's
// position) come back exactly, in the fewest decimals that do; values on the
// steps keep their two.
TEST(PatchText, ValuesBetweenTwoDecimalStepsComeBackExactly) {
    PatchRig a;
    // Two decimals would lose part of each of these; the smallest would even turn into 0.00.
    const float third = 1.0f / 3.0f, tune = -3.14159274f, time = 7.65432119f, tiny = 0.000123456f;
    a.set(a.osc1, kVol, third);
    a.set(a.osc1, kTune, tune);
    a.set(a.env2, 0, time);
    a.set(a.osc2, kVol, tiny);
    const std::string text = a.save();
    PatchRig b;
    b.load(text, 1);
    // The module is held as a pointer to member, so an entry written with the first rig's values
    // can pick the matching module of the second rig.
    struct Value {
        TestModule* PatchRig::*module;
        int32_t local;
        float value;
    };
    for (const Value& v : {Value{&PatchRig::osc1, kVol, third}, Value{&PatchRig::osc1, kTune, tune},
                           Value{&PatchRig::env2, 0, time}, Value{&PatchRig::osc2, kVol, tiny}}) {
        const float back = b.get(b.*v.module, v.local);
        const float value = v.value;
        // The bytes are compared because EXPECT_FLOAT_EQ would accept a neighbouring float, and
        // the claim is an exact return.
        EXPECT_EQ(std::memcmp(&back, &value, sizeof back), 0) << back << " for " << value << "\n" << text;
    }
    EXPECT_FALSE(contains(text, "Vol=0.33\n")) << text;
    // This matches a prefix only. 0.3333333 itself reads back as the float just below the stored
    // one, so at least one more digit has to follow.
    EXPECT_TRUE(contains(text, "Vol=0.3333333")) << text;
}

TEST(PatchText, WriterLayout) {
    PatchRig r;
    configure(r);
    const std::string text = r.save("#pgm=Bass 1");
    // rfind with position 0 can match only at the very start, which makes this a prefix test. The
    // expected text stops at "#nm=" because the number of sources after it depends on the engine.
    EXPECT_EQ(text.rfind("#pgm=Bass 1\n/*@Meta\n\nBank:\n'Factory'\n\nAuthor:\n'J\xC3\xB6rg \\\"J\\\" O\\'Neil\\tx\\\\y'\n\n"
                         "Description:\n'line one\\rline two'\n\nUsage:\n'play it'\n\nCategories:\n'Bass'\n\n"
                         "Features:\n'Warm'\n\nCharacter:\n'Dark'\n\n*/\n\n#OX=Velorin\n#Vers=10103\n#Endian=little\n#nm=",
                         0),
              0u);
    // Name, Blob and Raw show record numbers in the binary section instead of values. Records
    // count from 0, so Name=6 means the seventh record. The "#lock" line comes directly after the
    // line of the parameter it locks.
    for (const char* line : {"\n#ms=none\n", "\n#ms=LFO1 Tri\n", "\n#nv=2\n#mv=LFO1 Tri\n#mv=Env2\n", "\n#cm=Osc1\nVol=0.25\n",
                             "\nTune=-3.50\nWave='Noise Mix'\nOct=-2\n", "\nLock=7.00\n#lock=Osc1:Lock\nExcl=2.00\n",
                             "\nRef=Osc1:Tune\n", "\n#cm=Dat\nName=6\nBlob=7\nRaw=8\n"})
        EXPECT_TRUE(contains(text, line)) << line;
    EXPECT_FALSE(contains(text, "Lvl=")) << "meters are never written";

    // No zero before the end: the gap before the section is line breaks.
    EXPECT_TRUE(contains(text, "\nRaw=8\nRef=Osc1:Tune\n\n\n// Section for ugly compressed binary Data\n// DON'T TOUCH THIS\n\n$$$$"));
    // find() gives the first zero, so this also proves that no zero stands earlier in the text,
    // where it would cut the text short for code that reads it as a C string.
    EXPECT_EQ(text.find('\0'), text.size() - 2) << "the text ends with LF, a zero and one more byte";
    EXPECT_EQ(text[text.size() - 3], '\n');
    EXPECT_EQ(text.back(), '\0');

    // The first author stays in "MidiA"; "MidiP" takes the file name once
    // another author saved.
    EXPECT_STREQ(static_cast<const char*>(r.engine.getParameterValueComplex(r.coreIndex(Core::kCoreMidiA))),
                 "J\xC3\xB6rg \"J\" O'Neil\tx\\y");
    // A different author must be in place before the second save, since MidiP is filled on that
    // change. This test never sets a file name, so "initialize.vxp" is the one that appears.
    setMeta(*r.core, 1, "Someone Else");
    r.save();
    EXPECT_STREQ(static_cast<const char*>(r.engine.getParameterValueComplex(r.coreIndex(Core::kCoreMidiP))),
                 "initialize.vxp");
}

TEST(PatchText, CommentedFormExplainsEveryLine) {
    PatchRig r;
    r.setCore(Core::kCorePatchFormat, 2);
    configure(r);
    const std::string text = r.save();
    // The comment after a value uses the parameter's long name, as in Oct and Octave, and the tabs
    // before it are part of the expected text. Each module section is headed by the module's own
    // title.
    for (const char* part : {"\n/*\n\n\tModulator Reference Table\n\n*/\n\n#nm=", "\n/*\n\n\tOscillator\n\n*/\n\n#cm=Osc1\n",
                             "\nVol=0.25\t\t\t// Vol\n", "\nWave='Noise Mix'\t\t\t\t// Waveform=Noise Mix\n",
                             "\nOct=-2\t\t\t\t// Octave\n", "\nBlob=7\t\t\t\t// binary data for Blob\n",
                             "\nRef=Osc1:Tune\t// Reference\n", "\n/*\n\n\tData\n\n*/\n\n#cm=Dat\n"})
        EXPECT_TRUE(contains(text, part)) << part;
}

TEST(PatchText, ModulePresetOfOneModule) {
    PatchRig r;
    r.set(r.env2, 0, 4.5f);
    // The selector holds an object id, and while it names a module, save() writes that module
    // alone.
    r.setCore(Core::kCoreSelectModule, static_cast<float>(r.env2->getObjectId()));
    Stdout out;
    const std::string text = r.save();
    // Saving a single module prints a line, and taking the output here also ends the capture
    // before the checks that follow.
    EXPECT_TRUE(contains(out.take(), "ParaMan selectedModule: "));
    EXPECT_FALSE(contains(text, "/*@Meta"));
    EXPECT_FALSE(contains(text, "$$$$"));
    // The section is headed "Env" without the instance number, and Dec is written although it
    // still has its default.
    EXPECT_TRUE(contains(text, "\n#cm=Env\nAtt=4.50\nDec=2.00\n")) << text;
    EXPECT_FALSE(contains(text, "#cm=Osc1"));
    // Without complex parameters: the text, its zero and zeros up to a
    // multiple of 4.
    const size_t length = std::strlen(text.c_str());
    // Adding 3 and clearing the low two bits rounds up to a multiple of 4: a text of 10 or 11
    // characters takes 12 bytes, and one of 12 takes 16 because its zero needs room.
    EXPECT_EQ(text.size(), (length + 1 + 3) & ~size_t{3});
    for (size_t i = length; i < text.size(); ++i) EXPECT_EQ(text[i], '\0');

    PatchRig other;
    other.setCore(Core::kCoreSelectModule, static_cast<float>(other.env2->getObjectId()));
    // Dec is moved off its default so that the 2.0 expected below must come from the preset's own
    // line.
    other.set(other.env2, 1, 7.0f);
    // Mode 2 loads into the selected module, which is why the second rig selects its Env2 first.
    // The oscillator has to stay at its default.
    other.load(text, 2);
    EXPECT_FLOAT_EQ(other.get(other.env2, 0), 4.5f);
    EXPECT_FLOAT_EQ(other.get(other.env2, 1), 2.0f);
    EXPECT_FLOAT_EQ(other.get(other.osc1, kVol), 0.5f);
}

TEST(PatchText, ActiveOnlyAndNamedIntegers) {
    PatchRig r;
    r.osc1->enabledState = 1;
    r.env2->enabledState = 1;
    r.osc2->enabledState = 0;
    r.osc2->valueNameCount = 0;  // flag 0x4000 without a name list
    r.set(r.osc2, kWave, 2);
    // Patch compression is still off at this save, so the disabled Osc2 is written. Its Wave
    // appears as the number 2 since there is no name to write.
    EXPECT_TRUE(contains(r.save(), "\n#cm=Osc2\nVol=0.50\nTune=0.00\nWave=2\n"));
    // With compression at 1 the writer leaves out modules whose enabledState is 0, here Osc2.
    r.setCore(Core::kCorePatchCompression, 1);
    const std::string text = r.save();
    EXPECT_FALSE(contains(text, "#cm=Osc2"));
    EXPECT_TRUE(contains(text, "#cm=Osc1"));
    EXPECT_TRUE(contains(text, "#cm=Env2"));
}

// --- the line grammar ----------------------------------------------------------------

TEST(PatchText, LineGrammar) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> lines;  // "key|value", "key" for a line without "=", "<?" for a script
    };
    // The line has 300 characters, counting "K=". It comes back in pieces: the first holds "K="
    // and 249 of the v's, and the other 49 follow as a line of their own without an equals sign.
    const std::string longLine = "K=" + std::string(298, 'v');
    // Comments are recognised even inside quotes, so 'a // b' leaves the open quote, the a and its
    // blank. A single "$" or "<" is dropped, while "$$" at the start of a line ends the reading.
    const Case cases[] = {
        {"blanks around the equals sign", " Vol = 0.5 \n", {"Vol|0.5"}},
        {"quoted blanks stay", "Name='a b  c'\n", {"Name|'a b  c'"}},
        {"a comment inside a value", "Vol=0.5//x\nName='a // b'\n", {"Vol|0.5", "Name|'a "}},
        {"empty value and no equals sign", "Vol=\nNothing\n", {"Vol|", "Nothing"}},
        {"two equals signs", "a=b=c\n", {"a|b=c"}},
        {"a line of 300 characters", longLine + "\n", {"K|" + std::string(249, 'v'), std::string(49, 'v')}},
        {"the binary section ends the lines", "A=1\n$$12\nB=2\n", {"A|1"}},
        {"four dollars end it too", "A=1\n$$$$12\nB=2\n", {"A|1"}},
        {"other dollars and angles are dropped", "$A=1<\n$$$\n", {"A|1"}},
        {"block comments", "/* one\n two */A=1\n", {"A|1"}},
        {"a high byte ends a block comment", "/*\xC3X=1\n", {"X|1"}},
        {"CR ends lines", "A=1\rB=2\r\nC=3", {"A|1", "B|2", "C|3"}},
        {"a script block", "A=1<? x ?>", {"A|1", "<?"}},
    };
    for (const Case& c : cases) {
        OX_PatchLineReader reader(c.text.c_str(), static_cast<int32_t>(c.text.size()), 0);
        std::vector<std::string> got;
        // The limit turns a reader that never reports its end into a failed comparison instead of
        // an endless loop. No case here expects more than three items.
        for (int guard = 0; guard < 20; ++guard) {
            const OX_PatchLineReader::Item item = reader.next();
            if (item == OX_PatchLineReader::Item::kEnd) break;
            // The walk stops where a script begins, so this test does not cover reading past the
            // block.
            if (item == OX_PatchLineReader::Item::kScript) {
                got.push_back("<?");
                break;
            }
            // The bar is added only when an equals sign was seen, which keeps "Vol=" (as "Vol|")
            // apart from a bare "Nothing".
            got.push_back(reader.hasEquals() ? std::string(reader.key()) + "|" + reader.value() : reader.key());
        }
        EXPECT_EQ(got, c.lines) << c.what;
    }
    const std::string counted = "/* a\nb\n*/A=1\nB=2\n";
    OX_PatchLineReader reader(counted.c_str(), static_cast<int32_t>(counted.size()), 0);
    reader.next();
    EXPECT_EQ(reader.lineNumber(), 4);
}

// --- the reader ------------------------------------------------------------------------

TEST(PatchText, SourceAndViaMaps) {
    PatchRig r;
    const int32_t lfo = r.sourceIndex("LFO1 Tri");
    const int32_t env = r.sourceIndex("Env2");
    struct Case {
        const char* what;
        std::string lines;
        // The expected source index in this engine, or -1 when the name is unknown and the
        // selector has to become 0.
        int32_t mod;
    };
    const Case cases[] = {
        {"a name without its blank", "#nm=3\n#ms=none\n#ms=LFO1 Tri\n#ms=Wheel\n", lfo},
        {"an older name", "#nm=3\n#ms=none\n#ms=ADSR2\n#ms=Wheel\n", env},
        {"an unknown name keeps the positions", "#nm=4\n#ms=none\n#ms=Bogus\n#ms=Env2\n#ms=Wheel\n", -1},
        {"the case of a name", "#nm=2\n#ms=none\n#ms=lfo1 tri\n", lfo},
    };
    for (const Case& c : cases) {
        // Mod=1 is a position in the patch's own "#ms" list, counted from 0 at "none", and is
        // mapped by name to this engine's list. The selector still holds the previous case's
        // source, so the 0 expected for "Bogus" cannot be left over.
        r.load(kTextPatchHeader + c.lines + "#cm=Osc1\nMod=1\nOct=1\n", 0);
        EXPECT_EQ(r.get(r.osc1, kMod), c.mod < 0 ? 0 : c.mod) << c.what;
        if (c.mod < 0) {
            // An unknown entry still takes up its place: position 2 has to remain Env2 and not
            // slide to Wheel.
            r.load(kTextPatchHeader + c.lines + "#cm=Osc1\nMod=2\n", 0);
            EXPECT_EQ(r.get(r.osc1, kMod), env) << c.what;
        }
    }

    // Without "#nm" a value v above 0 reads as v plus the source count, 0
    // when that exceeds the selector's range.
    r.load(kTextPatchHeader + "#cm=Osc1\nMod=2\n", 0);
    // Here 2 plus the source count lies beyond the selector's maximum, so the value falls back to
    // 0; raising the maximum to 100 below lets the same line through.
    EXPECT_EQ(r.get(r.osc1, kMod), 0);
    r.core->getParamInfoTable()[r.osc1->global(kMod)].maxValue = 100;
    r.load(kTextPatchHeader + "#cm=Osc1\nMod=2\n", 0);
    EXPECT_EQ(r.get(r.osc1, kMod), 2 + r.core->getNumModSources());

    // Via selectors hold positions in the via list.
    const OX_ModSourceName* via = r.core->getFilteredSourceNames();
    ASSERT_EQ(r.core->getFilteredSourceCount(), 2);
    ASSERT_STREQ(via[1].name, "Env2");
    // Position 2 in this via list is ADSR2, the older name of Env2, which is position 1 in the
    // engine's via list. The "#ms" list is there to show that via values do not pass through it.
    const std::string vias = kTextPatchHeader + "#nm=3\n#ms=none\n#ms=Wheel\n#ms=Env2\n#nv=3\n#mv=lfo1tri\n#mv=Bogus\n#mv=ADSR2\n#cm=Osc1\n";
    r.load(vias + "Via=2\n", 0);
    EXPECT_EQ(r.get(r.osc1, kVia), 1) << "ADSR2 is Env2, not mapped through the source list";
    r.load(vias + "Via=1\n", 0);
    EXPECT_EQ(r.get(r.osc1, kVia), 0) << "an unknown via source";
    // The selector is set to 1 again because 0 stands both for the first via source and for an
    // unknown one; without this the check could pass with nothing loaded.
    r.set(r.osc1, kVia, 1);
    r.load(vias + "Via=0\n", 0);
    EXPECT_EQ(r.get(r.osc1, kVia), 0) << "LFO1 Tri is first";
    r.set(r.osc1, kVia, 1);
    r.load(kTextPatchHeader + "#cm=Osc1\nVia=1\n", 0);
    EXPECT_EQ(r.get(r.osc1, kVia), 0) << "without a via list";
}

TEST(PatchText, DefaultsLocksAndModules) {
    PatchRig r;
    // Both values are moved off their defaults so that keeping them and resetting them give
    // different results.
    r.set(r.osc1, kTune, 5);
    r.set(r.osc2, kVol, 0.9f);
    r.load(kTextPatchHeader + "#defaults=no\n#cm=Osc1\nVol=0.1\n", 1);
    EXPECT_FLOAT_EQ(r.get(r.osc1, kVol), 0.1f);
    EXPECT_FLOAT_EQ(r.get(r.osc1, kTune), 5) << "#defaults=no keeps what the patch leaves out";
    EXPECT_FLOAT_EQ(r.get(r.osc2, kVol), 0.9f);
    r.load(kTextPatchHeader + "#cm=Osc1\nVol=0.2\n", 1);
    EXPECT_FLOAT_EQ(r.get(r.osc1, kTune), 0) << "a complete patch resets the rest";
    EXPECT_FLOAT_EQ(r.get(r.osc2, kVol), 0.5f);

    // Locks: a preset keeps a locked value, a complete restore takes it.
    r.core->getParamInfoTable()[r.osc1->global(kLock)].flags |= 0x800;
    r.load(kTextPatchHeader + "#defaults=no\n#cm=Osc1\nLock=4\n", 0);
    // 1 is the default, which the locked parameter keeps although the patch says 4.
    EXPECT_FLOAT_EQ(r.get(r.osc1, kLock), 1);
    r.load(kTextPatchHeader + "#defaults=no\n#cm=Osc1\nLock=4\n", 1);
    EXPECT_FLOAT_EQ(r.get(r.osc1, kLock), 4);
    r.load(kTextPatchHeader + "#defaults=no\n#cm=Osc1\n#lock=Osc1:Tune\n", 0);
    EXPECT_FALSE(r.info(r.osc1->global(kTune)).isLocked()) << "#lock lines only in a complete restore";
    r.load(kTextPatchHeader + "#defaults=no\n#cm=Osc1\n#lock=Osc1:Tune\n", 1);
    EXPECT_TRUE(r.info(r.osc1->global(kTune)).isLocked());
    // Instance-only parameters are taken only by a complete restore.
    r.load(kTextPatchHeader + "#defaults=no\n#cm=Osc1\nExcl=9\n", 0);
    EXPECT_FLOAT_EQ(r.get(r.osc1, kExcl), 2);
    r.load(kTextPatchHeader + "#defaults=no\n#cm=Osc1\nExcl=9\n", 1);
    EXPECT_FLOAT_EQ(r.get(r.osc1, kExcl), 9);

    // An unknown module silences its lines; a lead line changes nothing.
    r.load("#pgm=Vol\nVol=0.7\n" + kTextPatchHeader + "#defaults=no\n#cm=Nope\nVol=0.3\n#cm=Osc2\nVol=0.4\n", 0);
    // The 0.2 is left from the complete load above. Neither the 0.7 before the header nor the 0.3
    // under the unknown module may reach Osc1, even though Osc1 was the module last addressed.
    EXPECT_FLOAT_EQ(r.get(r.osc1, kVol), 0.2f);
    EXPECT_FLOAT_EQ(r.get(r.osc2, kVol), 0.4f);

    // Value names: exact, or 0 for an unknown one; blanks inside quotes.
    r.load(kTextPatchHeader + "#defaults=no\n#cm=Osc1\nWave='Noise Mix'\n", 0);
    EXPECT_EQ(r.get(r.osc1, kWave), 3);
    r.load(kTextPatchHeader + "#defaults=no\n#cm=Osc1\nWave='Triangle'\n", 0);
    // Wave held 3 from the load before, so an unknown name really writes 0 and does not leave the
    // old value.
    EXPECT_EQ(r.get(r.osc1, kWave), 0);

    // A "#lock" line naming nothing is skipped; the lines after it still load.
    Stdout out;
    r.load(kTextPatchHeader + "#defaults=no\n#cm=Osc1\n#lock=Osc1:Nope\nVol=0.6\n", 1);
    EXPECT_TRUE(contains(out.take(), "#lock, no Param found : 'Osc1:Nope'\n"));
    EXPECT_FLOAT_EQ(r.get(r.osc1, kVol), 0.6f);
}

TEST(PatchText, RevisionVersionAndMessages) {
    PatchRig r;
    const int32_t outdated = r.coreIndex(Core::kCoreOutdated);
    // The first revision lies above 16518, the number reported below for a patch without a "Rev"
    // line, and sets the outdated flag. The second lies under it and clears the flag again.
    r.load(kTextPatchHeader + "#defaults=no\n#cm=PCore\nRev=16619\n", 0);
    EXPECT_EQ(r.core->getParameterValue(outdated, false), 1.0f);
    r.osc1->messages.clear();
    r.load(kTextPatchHeader + "#defaults=no\n#cm=PCore\nRev=2669\n", 0);
    EXPECT_EQ(r.core->getParameterValue(outdated, false), 0.0f);
    // Each module hears message 90 twice in a load: with 0 first, then with the patch's revision.
    const std::vector<std::pair<int32_t, int32_t>> loadMessages = {{90, 0}, {90, 2669}};
    EXPECT_EQ(r.osc1->messages, loadMessages);

    r.osc1->messages.clear();
    r.load("#OX=Velorin\n#Vers=20304\n#cm=Osc1\nVol=0.5\n", 1);
    EXPECT_EQ(r.engine.getGlobals()->productVersion, 0x20304);
    // Message 99 carries a version that differs from the current one and comes between the two
    // 90s. The load above repeated the version already set and sent none.
    const std::vector<std::pair<int32_t, int32_t>> withVersion = {{90, 0}, {99, 0x20304}, {90, 16518}};
    EXPECT_EQ(r.osc1->messages, withVersion);
    EXPECT_TRUE(contains(r.save(), "#Vers=20304\n"));
    const std::vector<std::pair<int32_t, int32_t>> save = {{89, 0}, {89, 1}};
    // The save inside the check above has already sent its messages, so the list is emptied before
    // the save that is compared.
    r.osc1->messages.clear();
    r.save();
    EXPECT_EQ(r.osc1->messages, save);
}

TEST(PatchText, OptionLinesOnlyWhileLoadingTheStartUpFile) {
    PatchRig r;
    const std::string options =
        kTextPatchHeader +
        "#cm=Osc1\n!EDITOR=YES\n!EDITOR_WIDTH=800\n!EDITOR_HEIGHT=abc\n!SMOOTH_MIDI_CTRLS=LIGHT\n"
        "!MIDI_LATENCY_OFFSET=maybe\n!PRINT_BINARY_STATE=NO\n!PRINT_PUBLIC_PARAMS=YES\n";
    r.load(options, 0);
    // Without the preset load flag the same option lines issue no command.
    EXPECT_TRUE(r.environment.commands.empty());
    r.core->setPresetLoadFlag(true);
    r.load(options, 0);
    // Seven option lines give five commands in text order: YES becomes 1, NO becomes 0 and a
    // number passes through. "abc" is no height and "maybe" no offset, so those two lines issue
    // nothing.
    const std::vector<std::pair<int32_t, int32_t>> expected = {{0, 1}, {7, 800}, {4, 1}, {6, 0}, {2, 1}};
    EXPECT_EQ(r.environment.commands, expected);
}

TEST(PatchText, MetadataForms) {
    PatchRig r;
    struct Case {
        const char* what;
        std::string text;
        const char* author;
        const char* description;
    };
    // The spelling of the tag selects the form: "@meta" text is converted from Mac OS Roman, where
    // 0x8E is an e with an acute accent, and "@Meta" text is taken as UTF-8. An escaped "\n" is
    // stored as CR. The malformed cases follow one that left "Far", so their empty author shows
    // that the old text was cleared.
    const Case cases[] = {
        {"the older form in Mac OS Roman", "/*@meta\n\nAuthor:\n'Ren\x8E'\n\n*/\n", "Ren\xC3\xA9", ""},
        {"an escaped quote", "/*@Meta\n\nAuthor:\n'O\\'Neil'\n\nDescription:\n'a\\nb'\n*/\n", "O'Neil", "a\rb"},
        {"blanks and line breaks before the quote", "/*@Meta\nAuthor:  \n \t 'Far'\n*/\n", "Far", ""},
        {"another character before the quote", "/*@Meta\nAuthor:x'Far'\n*/\n", "", ""},
        {"a value that is not closed", "/*@Meta\nAuthor:\n'Far\n*/\n", "", ""},
        {"entries in any order", "/*@Meta\nDescription:\n'd'\nAuthor:\n'a'\n*/\n", "a", "d"},
    };
    for (const Case& c : cases) {
        r.load(c.text + kTextPatchHeader + "#cm=Osc1\nVol=0.3\n", 0);
        EXPECT_STREQ(r.core->getTextBuffer(1), c.author) << c.what;
        EXPECT_STREQ(r.core->getTextBuffer(2), c.description) << c.what;
        // The lines after the metadata have to load even when a value in it was never closed.
        EXPECT_FLOAT_EQ(r.get(r.osc1, kVol), 0.3f) << c.what;
        // Moving Vol away from 0.3 makes the next case prove its own load.
        r.set(r.osc1, kVol, 0.5f);
    }
    // The older forms are cut to 127 bytes (after conversion).
    r.load("/*@meta\nAuthor:\n'" + std::string(200, '\x8E') + "'\n*/\n" + kTextPatchHeader, 0);
    // Each converted character takes two bytes, so 63 of them fill 126 bytes, and the one byte
    // left before the limit must not receive half a character.
    EXPECT_EQ(std::strlen(r.core->getTextBuffer(1)), 126u) << "63 two-byte characters";
    r.load("/*@Meta\nAuthor:\n'" + std::string(200, 'a') + "'\n*/\n" + kTextPatchHeader, 0);
    EXPECT_EQ(std::strlen(r.core->getTextBuffer(1)), 200u) << "the current form keeps the whole value";

    // Automatic Features tags of a complete load.
    r.environment.autoTag = OX_PatchEnvironment::kAutoTagIfEmpty;
    r.environment.features = "Auto Tags";
    r.load("/*@Meta\nFeatures:\n'Mine'\n*/\n" + kTextPatchHeader + "#cm=Osc1\n", 1);
    EXPECT_STREQ(r.core->getTextBuffer(5), "Mine");
    // This patch brings no Features entry, so the earlier "Mine" is gone and the automatic tags
    // fill the empty field.
    r.load(kTextPatchHeader + "#cm=Osc1\n", 1);
    EXPECT_STREQ(r.core->getTextBuffer(5), "Auto Tags");
}

TEST(PatchText, ComplexValuesAndRecords) {
    PatchRig r;
    // Texts in quotes for a complex parameter with value-name flag.
    r.load(kTextPatchHeader + "#defaults=no\n#cm=Dat\nName='hi there'\n", 0);
    EXPECT_STREQ(r.data->textAt(kName), "hi there");
    r.load(kTextPatchHeader + "#defaults=no\n#cm=Dat\nName=\"a b\"\n", 0);
    EXPECT_STREQ(r.data->textAt(kName), "ab") << "blanks outside single quotes are dropped";

    // Records in the other byte order: header and data words swapped back,
    // except for raw bytes.
    std::vector<uint8_t> records;
    // A record is a header of four words (tag, data size, two zeros) followed directly by its
    // data. There is no padding: after 16 + 22 bytes the second header starts at offset 38, which
    // is no multiple of 4, so the parts are placed with memcpy.
    auto addRecord = [&records](const std::string& data) {
        const uint32_t header[4] = {__builtin_bswap32(OX_ComplexChunk::kTag),
                                    __builtin_bswap32(static_cast<uint32_t>(data.size())), 0, 0};
        const size_t at = records.size();
        records.resize(at + 16 + data.size());
        std::memcpy(records.data() + at, header, 16);
        std::memcpy(records.data() + at + 16, data.data(), data.size());
    };
    const std::string blob = blobPattern();
    addRecord(blob);
    addRecord("\x01\x02\x03\x04\x05\x06\x07\x08");
    // The buffer is first made as large as an encoding can get, then cut to the length encode()
    // returns.
    std::string encoded(static_cast<size_t>(OX_ChunkCodec::maxEncodedSize(static_cast<int64_t>(records.size()))), ' ');
    encoded.resize(static_cast<size_t>(OX_ChunkCodec::encode(encoded.data(), records.data(), static_cast<int32_t>(records.size()))));
    // Blob and Raw give record numbers counted from 0. The number after the dollars is the size
    // before encoding: 38 + 24 = 62 bytes.
    const std::string patch = kTextPatchHeader + "#defaults=no\n#cm=Dat\nBlob=0\nRaw=1\n\n\n$$$$" + std::to_string(records.size()) + "\n" +
                              encoded + "\n";
    r.load(patch, 0);
    std::string swapped = blob;
    // The expected bytes are reversed word by word over the first 20. The last two do not fill a
    // word and stay as they are.
    for (size_t w = 0; w + 4 <= 20; w += 4) std::swap(swapped[w], swapped[w + 3]), std::swap(swapped[w + 1], swapped[w + 2]);
    EXPECT_EQ(r.bytes(r.data, kBlob), swapped);
    EXPECT_EQ(r.bytes(r.data, kRaw), std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));

    // A section announcing no bytes: complex parameters find no records.
    Stdout out;
    r.load(kTextPatchHeader + "#defaults=no\n#cm=Dat\nBlob=0\n" + std::string(60, '\n') + "$$$$0\n?!=33\n" + std::string(60, '\n'), 0);
    const std::string printed = out.take();
    EXPECT_TRUE(contains(printed, "couldn't determine max size of compressed binary chunk.../n"));
    EXPECT_TRUE(contains(printed, "CHUNK IS NULL - Dat: Data Blob\n"));
    // The blob keeps the bytes of the previous load when its record cannot be found.
    EXPECT_EQ(r.bytes(r.data, kBlob), swapped);

    // The older form: records right after the text's zero, at a multiple of 4.
    std::string legacy = kTextPatchHeader + "#defaults=no\n#cm=Dat\nBlob=0\n";
    // One zero ends the text and further zeros bring the record to a multiple of 4, counted from
    // the start of the text.
    legacy.push_back('\0');
    while (legacy.size() % 4) legacy.push_back('\0');
    // The 22 has to match the length of blobPattern(). The header is in native byte order, so the
    // data is not swapped this time.
    const uint32_t header[4] = {OX_ComplexChunk::kTag, 22, 0, 0};
    legacy.append(reinterpret_cast<const char*>(header), 16);
    legacy += blob;
    r.core->setStateInfo(legacy.c_str(), static_cast<int32_t>(legacy.size()), OX_StateLoadMode::Preset);
    EXPECT_EQ(r.bytes(r.data, kBlob), blob);

    // A complete load resets the complex parameters it leaves out: the
    // module, or else an emptied text.
    std::vector<int32_t> reset;
    // Returning true tells the reader that the module has reset the parameter itself. Name gets
    // false and therefore has its text emptied.
    r.data->initComplex = [&reset](int32_t local) {
        reset.push_back(local);
        return local == kBlob;
    };
    r.load(kTextPatchHeader + "#cm=Dat\n", 1);
    // The extra parentheses keep the preprocessor from splitting the braced list at its commas.
    EXPECT_EQ(reset, (std::vector<int32_t>{kName, kBlob, kRaw}));
    EXPECT_STREQ(r.data->textAt(kName), "");
}

TEST(PatchText, NestedLoadsKeepTheirLevels) {
    PatchRig r;
    std::vector<int32_t> levels;
    int32_t depth = 0;
    // This hook runs while a loaded value is being set, so the load it starts is nested in the one
    // in progress. Oct alternates between -1 and 1 so that every nested load brings a new value.
    r.osc1->rewrite = [&](int32_t local, float v) {
        levels.push_back(r.core->getStateInfoLevel());
        if (local == kOct && depth < 10) {
            ++depth;
            r.load(kTextPatchHeader + "#defaults=no\n#cm=Osc1\nOct=" + std::to_string(depth % 2 ? -1 : 1) + "\n", 0);
        }
        return v;
    };
    r.osc1->infos[kOct].flags |= 0x80;
    // The flag goes into both the module's infos and the core's table, which are separate copies.
    r.core->getParamInfoTable()[r.osc1->global(kOct)].flags |= 0x80;
    r.load(kTextPatchHeader + "#defaults=no\n#cm=Osc1\nOct=1\n", 0);
    EXPECT_EQ(depth, 10);
    // The size is asserted first because the elements are read by index below.
    ASSERT_GE(levels.size(), 8u);
    EXPECT_EQ(levels[0], 1);
    EXPECT_EQ(levels[1], 2);
    EXPECT_EQ(*std::max_element(levels.begin(), levels.end()), 7) << "deeper loads reuse level 7";
    // -1 is the level when no load is running, and it has to be back once the nested loads have
    // unwound.
    EXPECT_EQ(r.core->getStateInfoLevel(), -1);
    EXPECT_FALSE(r.core->isLoadInProgress());

    // Loads nested beyond level 7 keep the binary data of the load they
    // are nested in: each sets the blob after its nested load returned.
    auto patchAt = [](int32_t d) {
        std::vector<uint8_t> records;
        auto add = [&records](const std::string& data) {
            const uint32_t header[4] = {OX_ComplexChunk::kTag, static_cast<uint32_t>(data.size()), 0, 0};
            const size_t at = records.size();
            records.resize(at + 16 + data.size());
            std::memcpy(records.data() + at, header, 16);
            std::memcpy(records.data() + at + 16, data.data(), data.size());
        };
        add(std::string(static_cast<size_t>(500 * (d + 1)), static_cast<char>('a' + d)));
        add(std::string(22, static_cast<char>('A' + d)));
        std::string encoded(static_cast<size_t>(OX_ChunkCodec::maxEncodedSize(static_cast<int64_t>(records.size()))), ' ');
        encoded.resize(static_cast<size_t>(
            OX_ChunkCodec::encode(encoded.data(), records.data(), static_cast<int32_t>(records.size()))));
        // Oct has to stand before Blob: setting it runs the nested load, and the outer load reads
        // its own record 1 only after that returns.
        return kTextPatchHeader + "#defaults=no\n#cm=Osc1\nOct=" + std::to_string(d % 2 ? -1 : 1) + "\n#cm=Dat\nBlob=1\n\n$$$$" +
               std::to_string(records.size()) + "\n" + encoded + "\n";
    };
    // The earlier hook is still installed, and with depth at 10 it starts no load. Clearing depth
    // before this line could set off nested loads here.
    r.set(r.osc1, kOct, 0);
    depth = 0;
    r.osc1->rewrite = [&](int32_t local, float v) {
        if (local == kOct && depth < 10) r.load(patchAt(++depth), 0);
        return v;
    };
    r.load(patchAt(0), 0);
    EXPECT_EQ(depth, 10);
    // The outermost load sets its blob last, so its letter has to win over those of the ten nested
    // loads.
    EXPECT_EQ(r.bytes(r.data, kBlob), std::string(22, 'A'));

    // A broken counter never lends a load the writer's buffer.
    r.osc1->rewrite = nullptr;
    r.core->setStateInfoLevel(-5);
    r.load(kTextPatchHeader + "#defaults=no\n#cm=Osc1\nVol=0.125\n", 0);
    EXPECT_FLOAT_EQ(r.get(r.osc1, kVol), 0.125f);
    // A load puts back the level it found, even an invalid one.
    EXPECT_EQ(r.core->getStateInfoLevel(), -5);
}

TEST(PatchText, AdaptersTranslateForeignPatches) {
    struct Adapter : OX_PresetAdapter {
        Adapter() : OX_PresetAdapter("Other") {}
        std::vector<std::string> calls;
        // Accepting Osc1 alone is enough here, as the patch has no other section.
        bool beginModule(const char* name) override {
            calls.push_back(std::string("begin ") + name);
            return std::strcmp(name, "Osc1") == 0;
        }
        // A key the adapter does not know has to be passed back unchanged, not as null.
        const char* translateKey(const char* key) override { return std::strcmp(key, "Volume") == 0 ? "Vol" : key; }
        void finish() override { calls.push_back("finish"); }
        // False says that the adapter has no defaults of its own, and the reader then leaves
        // unmentioned values alone even in a complete load.
        bool loadDefaults() override {
            calls.push_back("defaults");
            return false;
        }
        void prepare() override { calls.push_back("prepare"); }
        void setVersion(int32_t v) override { calls.push_back("version " + std::to_string(v)); }
    } adapter;
    PatchRig r;
    // The key is the name after "#OX=". The map holds a plain pointer; the adapter is declared
    // before the rig and so outlives it.
    r.environment.adapters["Other"] = &adapter;
    r.set(r.osc2, kVol, 0.9f);
    r.load("#OX=Other\n#Vers=5\n#cm=Osc1\nVolume=0.3\n", 1);
    EXPECT_FLOAT_EQ(r.get(r.osc1, kVol), 0.3f);
    EXPECT_FLOAT_EQ(r.get(r.osc2, kVol), 0.9f) << "an adapter without defaults keeps the rest";
    // prepare() is called twice, once before the defaults are asked for and once before the patch
    // is read. The version arrives before the first module, and finish() comes last.
    const std::vector<std::string> calls = {"prepare", "defaults", "prepare", "version 5", "begin Osc1", "finish"};
    EXPECT_EQ(adapter.calls, calls);
}

TEST(PatchText, HostHearsOfLoadedValuesButNotOfTheFileName) {
    PatchRig r;
    r.engine.markEngaged();
    // Codes sent while the engine was being engaged are dropped, so the counts below belong to the
    // load alone.
    r.engine.hostCodes.clear();
    PatchRig other;
    OX_STD::snprintf(other.core->getTextBuffer(1), 16, "%s", "someone");
    other.engine.setParameterValue(other.coreIndex(Core::kCorePatchFormat), false, 1);
    const char name[] = "Bass.vxp";
    other.core->setParameterValueComplex(other.coreIndex(Core::kCorePatchFile), name, sizeof name);
    other.set(other.osc1, kVol, 0.3f);
    r.load(other.save(), 0);
    // The file name did arrive with the patch, so the missing code 2 below is not due to an
    // unchanged name.
    EXPECT_STREQ(static_cast<const char*>(r.engine.getParameterValueComplex(r.coreIndex(Core::kCorePatchFile))), name);
    EXPECT_EQ(std::count(r.engine.hostCodes.begin(), r.engine.hostCodes.end(), 1), 1);
    EXPECT_EQ(std::count(r.engine.hostCodes.begin(), r.engine.hostCodes.end(), 2), 0);
}

// A caller that hands over a report learns what the reader could not use;
// the load itself is the same with or without one.
TEST(PatchText, TheReportNamesWhatTheReaderCouldNotUse) {
    MutedLog quiet;
    const std::string text = kTextPatchHeader +
                             "#Endian=little\n"
                             "stray=1\n"
                             "#cm=Osc1\n"
                             "Vol=0.25\n"
                             "Vl=0.5\n"
                             "Wave='Sqare'\n"
                             "!OPTION=YES\n"
                             "#cm=Osc9\n"
                             "Vol=1\n"
                             "Tune=2\n"
                             "#cm=Env2\n"
                             "Att=2.5\n";
    // This rig loads the same text without a report and serves as the reference for the comparison
    // below.
    PatchRig plain;
    plain.load(text, 0);
    PatchRig r;
    OX_PatchReport report;
    r.core->setPatchReport(&report);
    r.load(text, 0);
    // The core holds a pointer to a local object, so it is taken away as soon as the load is done.
    r.core->setPatchReport(nullptr);
    for (TestModule* m : {r.osc1, r.osc2, r.env2})
        for (int32_t p = 0; p < static_cast<int32_t>(m->infos.size()); ++p)
            EXPECT_EQ(r.get(m, p), plain.get(m == r.osc1 ? plain.osc1 : m == r.osc2 ? plain.osc2 : plain.env2, p));
    EXPECT_FLOAT_EQ(r.get(r.osc1, kVol), 0.25f);
    EXPECT_FLOAT_EQ(r.get(r.env2, 0), 2.5f);

    EXPECT_TRUE(report.foundPatch());
    // Osc1 and Env2 count as sections, the unknown Osc9 does not.
    EXPECT_EQ(report.sections, 2);
    // The three are Vol, Wave and Att: a value name that is not known is reported, yet its
    // parameter still takes 0.
    EXPECT_EQ(report.values, 3);
    ASSERT_EQ(report.lines.size(), 4u);
    using Kind = OX_PatchReport::Kind;
    const struct {
        Kind kind;
        int32_t line;
        const char* section;
        const char* key;
        // An unknown section makes one entry that covers its header and the lines under it:
        // "#cm=Osc9", Vol and Tune give 3. The option line at 9 is not listed at all.
        int32_t skipped;
    } expected[] = {
        {Kind::kOutsideSection, 4, "", "stray", 1},
        {Kind::kUnknownKey, 7, "Osc1", "Vl", 1},
        {Kind::kUnknownValueName, 8, "Osc1", "Wave", 1},
        {Kind::kUnknownSection, 10, "Osc9", "", 3},
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(report.lines[i].kind, expected[i].kind);
        EXPECT_EQ(report.lines[i].line, expected[i].line);
        EXPECT_EQ(report.lines[i].section, expected[i].section);
        EXPECT_EQ(report.lines[i].key, expected[i].key);
        EXPECT_EQ(report.lines[i].skipped, expected[i].skipped);
    }
    // The value is kept as written, with its quotes.
    EXPECT_EQ(report.lines[2].value, "'Sqare'");
    // This is the sum of the entries' counts: 1 + 1 + 1 + 3.
    EXPECT_EQ(report.skippedLines, 6);

    // Text that is no patch: nothing found, and a long list is capped but
    // counted.
    for (const std::string& notAPatch : {std::string("hello world"), std::string("\x01\x02\xFF garbage=1\n")}) {
        OX_PatchReport none;
        r.core->setPatchReport(&none);
        r.load(notAPatch, 0);
        r.core->setPatchReport(nullptr);
        EXPECT_FALSE(none.foundPatch());
    }
    std::string many = kTextPatchHeader + "#cm=Osc1\n";
    for (int i = 0; i < 100; ++i) many += "Unknown" + std::to_string(i) + "=1\n";
    OX_PatchReport capped;
    r.core->setPatchReport(&capped);
    r.load(many, 0);
    r.core->setPatchReport(nullptr);
    EXPECT_EQ(capped.lines.size(), OX_PatchReport::kMaxLines);
    // The list stops at kMaxLines, but entries and skippedLines go on counting, so a caller can
    // tell how much was left out.
    EXPECT_EQ(capped.entries, 100);
    EXPECT_EQ(capped.skippedLines, 100);
}
