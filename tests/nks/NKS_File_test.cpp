// NKS preset files: saving and loading the four chunks, broken files refused
// cleanly, and the engine loading a saved file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>
#include <msgpack.hpp>

#include "OrvexFrame/engine/EngagedEngineKit.h"
#include "OrvexFrame/manager/OX_PluginRegistry.h"
#include "OrvexFrame/std/LogCapture.h"
#include "TestEnv.h"
#include "nks/NKS_File.h"

namespace {

// Shifts the bytes out lowest first, so the result does not depend on the host's byte order: 128
// becomes 80 00 00 00.
std::string le32(uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
    return s;
}

// The size field counts the body alone. A body of odd length is followed by one zero byte that the
// size leaves out, so "x" is stored with size 1 but takes two bytes. The pad is built with a count
// because a "\0" literal would convert to an empty string.
std::string chunk(const std::string& id, const std::string& body) {
    return id + le32(static_cast<uint32_t>(body.size())) + body + (body.size() & 1 ? std::string(1, '\0') : "");
}

// The RIFF size covers the four-letter form and the chunks, but not the "RIFF" tag or the size
// field itself. With no chunks it is 4.
std::string riff(const std::string& form, const std::string& chunks) {
    return "RIFF" + le32(static_cast<uint32_t>(4 + chunks.size())) + form + chunks;
}

// Fills in everything that saving and loading insist on: the three required strings, a bank entry
// and at least one controller page. The plugin state is passed with its length and has no closing
// zero.
NKS_Data sampleData() {
    NKS_Data data;
    data.setSoundInfoString(&SoundInfoChunkProperty::Name, "Glass Pad");
    data.setSoundInfoString(&SoundInfoChunkProperty::Vendor, "z-ka");
    data.setSoundInfoString(&SoundInfoChunkProperty::DeviceType, "INST");
    data.addBankChainEntry("Velorin");
    data.addType("Synth Pad", "Basic");
    data.addMode("Analog");
    data.controllerAssignment.addPage();
    data.controllerAssignment.getParam(0, 0).setValue(&ParameterAssignmetChunkProperty::Name, "Cutoff");
    data.pluginInfo.setValue(&PluginInfoChunkProperty::VSTMagic, 0x5a4b564c);
    const std::string state = "#OX=Velorin\nstate text";
    data.setPluginState(reinterpret_cast<const uint8_t*>(state.data()), state.size());
    return data;
}

// The container is prepared before the save, and both it and the data stay alive while NKS_File
// works through pointers to them. The result is what reached the disk, not the bytes in memory.
std::string saveSample(const std::string& path) {
    NKS_Riff riff("NIKS");
    NKS_File::prepareFile(&riff);
    NKS_Data data = sampleData();
    NKS_File(&riff, &data).save(path);
    return velorin::test::readFile(path);
}

// Returns an empty string when the load succeeds, so a non-empty result means that something
// threw. Both reading the container and loading the chunks are inside the try block, as either can
// refuse the input.
std::string loadError(const std::string& bytes) {
    try {
        NKS_Riff riff = NKS_Riff::fromBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        NKS_Data data;
        NKS_File(&riff, &data).load();
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

// A valid msgpack body of each kind, with its version word.
std::string body(const char* id) {
    // The sample file is saved once, on the first call, and its bytes are reused later. `path` has
    // to come before `file`, which is built from it.
    static const std::string path = velorin::test::makeTempDir("nksbodies") + "/b.nksf";
    static const std::string file = saveSample(path);
    NKS_Riff riff = NKS_Riff::fromBytes(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    // `id` must name one of the saved chunks, as the result is used without a null check. It
    // points into `riff`, so the body is copied out before that goes away.
    const auto* c = riff.findChunk(id);
    return std::string(c->body.begin(), c->body.end());
}

}  // namespace

TEST(NKSFile, SavedFilesLoadBackEqual) {
    const std::string path = velorin::test::makeTempDir("nksfile") + "/Glass Pad.nksf";
    const std::string bytes = saveSample(path);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    // The form follows the four-byte tag and the four-byte size, hence offset 8.
    EXPECT_EQ(bytes.substr(8, 4), "NIKS");
    NKS_Riff saved = NKS_Riff::read(path);
    // Fatal on failure, since the loop below would pass without checking a thing if there were no
    // chunks.
    ASSERT_EQ(saved.chunks().size(), 4u);
    for (const auto& c : saved.chunks()) EXPECT_EQ(std::string(c.body.begin(), c.body.begin() + 4), le32(1)) << c.id;

    NKS_Data data;
    NKS_File file(&saved, &data);
    file.load();
    EXPECT_EQ(data.soundInfo.getStringProperty(&SoundInfoChunkProperty::Name), "Glass Pad");
    EXPECT_EQ(data.soundInfo.types(), (std::vector<std::vector<std::string>>{{"Synth Pad", "Basic"}}));
    EXPECT_EQ(data.controllerAssignment.pages()[0][0].getStringProperty(&ParameterAssignmetChunkProperty::Name),
              "Cutoff");
    EXPECT_EQ(data.pluginInfo.findValue(&PluginInfoChunkProperty::VSTMagic)->getIntValue(), 0x5a4b564c);
    // The loaded state starts after the version word, so it equals what was passed to
    // setPluginState().
    EXPECT_EQ(std::string(data.pluginState.begin(), data.pluginState.end()), "#OX=Velorin\nstate text");

    // The chunks in reverse order, another chunk between, version 128.
    const std::string pchk = le32(128) + "state";
    // "JUNK" has a body of odd length, so "NICA" and "NISI" are found only if the reader skips the
    // pad byte as well as the unknown chunk.
    const std::string reversed = riff("NIKS", chunk("PCHK", pchk) + chunk("PLID", body("PLID")) + chunk("JUNK", "x") +
                                                  chunk("NICA", body("NICA")) + chunk("NISI", body("NISI")));
    NKS_Riff r = NKS_Riff::fromBytes(reinterpret_cast<const uint8_t*>(reversed.data()), reversed.size());
    NKS_Data d;
    NKS_File f(&r, &d);
    f.load();
    // `versions` follows a fixed chunk order, not the file's: "PCHK" comes first here but is still
    // entry 3. The value 128 needs the byte 0x80, which would turn into a huge number if it were
    // read as signed and widened.
    EXPECT_EQ(f.versions[3], 128u);
    EXPECT_EQ(std::string(d.pluginState.begin(), d.pluginState.end()), "state");
}

TEST(NKSFile, BrokenFilesAreRefused) {
    // These four are valid, so a case below fails because of the one part it replaces, leaves out
    // or damages.
    const std::string nisi = chunk("NISI", body("NISI")), nica = chunk("NICA", body("NICA")),
                      plid = chunk("PLID", body("PLID")), pchk = chunk("PCHK", le32(1) + "s");
    // `error` is the exact message expected, or "*" where any message will do.
    struct Case {
        std::string bytes;
        std::string error;
    };
    std::string hugeHeader = le32(1) + std::string("\x81\xa3ni8\xdd\xff\xff\xff\xff", 9);
    // The oversized "PCHK" is put together by hand because chunk() writes the true size. A body
    // shorter than the four-byte version word counts as short, as "abc" with its three bytes does.
    const std::vector<Case> cases = {
        {riff("WAVE", nisi + nica + plid + pchk), "Not a NKS file"},
        {"RIFF", "Not a NKS file"},
        {riff("NIKS", nisi + nica + pchk), "Broken NKS file (missing PLID chunk)"},
        {riff("NIKS", nisi + nica + plid), "Broken NKS file (missing PCHK chunk)"},
        {riff("NIKS", nisi + nica + plid + chunk("PCHK", "")), "Broken NKS file (short PCHK chunk)"},
        {riff("NIKS", nisi + nica + plid + chunk("PCHK", "abc")), "Broken NKS file (short PCHK chunk)"},
        {riff("NIKS", chunk("NISI", "a") + nica + plid + pchk), "Broken NKS file (short NISI chunk)"},
        {riff("NIKS", nisi + nica + plid + "PCHK" + le32(4000000000u) + "abcd"),
         "Broken NKS file (chunk size past the end of the file)"},
        {riff("NIKS", nisi + chunk("NICA", le32(1) + std::string("\x81\xa3ni8\x90", 6)) + plid + pchk), "no pages!"},
        {riff("NIKS", nisi + chunk("NICA", hugeHeader) + plid + pchk), "*"},
        {riff("NIKS", chunk("NISI", le32(1)) + nica + plid + pchk), "*"},  // no msgpack object at all
    };
    for (const Case& c : cases) {
        const std::string error = loadError(c.bytes);
        // The size is printed to show which case went wrong, since the message itself is empty.
        if (c.error == "*") EXPECT_FALSE(error.empty()) << c.bytes.size();
        else EXPECT_EQ(error, c.error);
    }

    // A "NISI" without a bank chain fails its check on load.
    std::stringstream s;
    // Packed directly, because SoundInfoChunk refuses to write itself without a bank entry and so
    // cannot produce this input.
    msgpack::packer<std::stringstream> p(&s);
    p.pack_map(3);
    p.pack(std::string("deviceType")).pack(std::string("INST"));
    p.pack(std::string("name")).pack(std::string("N"));
    p.pack(std::string("vendor")).pack(std::string("V"));
    EXPECT_EQ(loadError(riff("NIKS", chunk("NISI", le32(1) + s.str()) + nica + plid + pchk)),
              "bankChain has to have at least one entry\n");

    // Files over 64 MiB are refused without being read.
    const std::string big = velorin::test::makeTempDir("nksbig") + "/big.nksf";
    velorin::test::writeFile(big, "RIFF");
    // truncate() extends the four-byte file to one byte over the limit, so the test need not write
    // 64 MiB of data.
    ASSERT_EQ(::truncate(big.c_str(), static_cast<off_t>(NKS_Riff::kMaxFileBytes + 1)), 0);
    EXPECT_THROW(NKS_Riff::read(big), FormatException);
}

TEST(NKSFile, AFailedSaveChangesNothing) {
    const std::string dir = velorin::test::makeTempDir("nkssave");
    const std::string path = dir + "/Pad.nksf";
    const std::string before = saveSample(path);
    NKS_Riff riff = NKS_Riff::read(path);
    NKS_Data data = sampleData();
    // Everything but the vendor is set, so the missing vendor is the one reason for the save to
    // fail.
    NKS_Data noVendor;
    noVendor.setSoundInfoString(&SoundInfoChunkProperty::Name, "x");
    noVendor.setSoundInfoString(&SoundInfoChunkProperty::DeviceType, "INST");
    noVendor.addBankChainEntry("Velorin");
    noVendor.controllerAssignment.addPage();
    NKS_File file(&riff, &noVendor);
    try {
        file.save(path);
        FAIL();
    } catch (const ValueNotSetException& e) {
        EXPECT_STREQ(e.what(), "Error! doValidateState missing required property \"vendor\"\n\n");
    }
    // The chunks in memory and the file on disk are checked separately: a save that replaced some
    // chunks before it validated the rest would show up here even if the file were untouched.
    EXPECT_EQ(riff.bytes(), before);  // no chunk of the file changed
    EXPECT_EQ(velorin::test::readFile(path), before);
    // A null container or null data is refused by the constructor, before any load or save.
    EXPECT_THROW(NKS_File(&riff, nullptr), NullPointerException);
    EXPECT_THROW(NKS_File(nullptr, &data), NullPointerException);
    NKS_Riff wave("WAVE");
    EXPECT_THROW(NKS_File::prepareFile(&wave), FormatException);
    // Pad.nksf must be the sole entry, so the failed save left no temporary file beside it.
    EXPECT_EQ(std::distance(boost::filesystem::directory_iterator(dir), boost::filesystem::directory_iterator()), 1);
}

// The engine's loadPreset reads a saved ".nksf" to the same state as the
// ".vxp" it was made from.
TEST(NKSFile, TheEngineLoadsASavedFile) {
    using namespace enginetest;
    EngagedEngine engine([](EngagedEngine& e) {
        e.add(new RecordingModule(&e, "Osc: Oscillator", {floatParam("Tune", "Tune", -24, 24, 0)}));
    });
    engine.setProductName("NksRig");
    OX_PluginDefinition definition{};
    definition.plugInID = 0x4e6b5267;
    definition.productName = "NksRig";
    definition.makerName = "z-ka";
    OX_PluginRegistry::registerPluginDefinition(definition);
    engine.setPlugInID(definition.plugInID);
    engine.engage();
    // Looked up after engage(), and used for all later reads and writes of the parameter.
    const int32_t tune = engine.index("Osc", "Tune");

    // Differs from the default of 0, so a load that did nothing could not pass for a good one.
    engine.setParameterValue(tune, false, 7.0f);
    int32_t length = 0;
    const char* text = engine.getStateInfo(&length, 0, nullptr);
    // Copied by length, so the text stays usable whatever later engine calls do with their buffer.
    const std::string state(text, static_cast<size_t>(length));
    const std::string dir = velorin::test::makeTempDir("nksengine");
    velorin::test::writeFile(dir + "/a.vxp", state);

    NKS_Riff riff("NIKS");
    NKS_File::prepareFile(&riff);
    NKS_Data data = sampleData();
    // Replaces the sample's state text with the engine's own, the same bytes that went into a.vxp.
    data.setPluginState(reinterpret_cast<const uint8_t*>(state.data()), state.size());
    NKS_File(&riff, &data).save(dir + "/a.nksf");
    velorin::test::writeFile(dir + "/broken.nksf", "RIFF....NIKS");

    // Installed before the first loadPreset() call that is given an ".nksf" path.
    NKS_installEngineReader();
    velorin::test::StderrFile log;
    // Set back to 0 so that the 7 checked after the load can come from the file alone. The same is
    // done before the ".vxp" is loaded.
    engine.setParameterValue(tune, false, 0.0f);
    ASSERT_TRUE(engine.loadPreset((dir + "/a.nksf").c_str()));
    EXPECT_EQ(engine.getParameterValue(tune, false), 7.0f);
    const std::string fromNks(engine.getStateInfo(&length, 0, nullptr), static_cast<size_t>(length));
    engine.setParameterValue(tune, false, 0.0f);
    ASSERT_TRUE(engine.loadPreset((dir + "/a.vxp").c_str()));
    const std::string fromVxp(engine.getStateInfo(&length, 0, nullptr), static_cast<size_t>(length));
    EXPECT_EQ(fromNks, fromVxp);
    // The engine turns a broken file into a false result and a log line, where NKS_File itself
    // would throw.
    EXPECT_FALSE(engine.loadPreset((dir + "/broken.nksf").c_str()));
    EXPECT_NE(log.text().find("ERROR: Could not load preset at '" + dir + "/broken.nksf'"), std::string::npos);
}

// A file written byte by byte from the format's description (the fuzz seed)
// reads as expected.
TEST(NKSFile, AHandWrittenFileLoads) {
    // Both fixtures must give the same data, so one set of checks serves both.
    for (const char* name : {"preset.nksf", "reversed.nksf"}) {
        NKS_Riff riff = NKS_Riff::read(velorin::test::fixturePath(std::string("fuzz/nks_file/") + name));
        NKS_Data data;
        NKS_File(&riff, &data).load();
        EXPECT_EQ(data.soundInfo.bankChain(), (std::vector<std::string>{"Velorin", "Pads"})) << name;
        EXPECT_EQ(data.soundInfo.types(), (std::vector<std::vector<std::string>>{{"Synth Pad", "Basic"}, {"Bass"}}));
        // at() throws on a missing page or slot, which fails the test instead of reading out of
        // range.
        const auto& slot = data.controllerAssignment.pages().at(0).at(0);
        EXPECT_EQ(slot.findValue(&ParameterAssignmetChunkProperty::Id)->getIntValue(), 101);
        EXPECT_EQ(slot.getStringProperty(&ParameterAssignmetChunkProperty::Section), "Filter");
        EXPECT_EQ(std::string(data.pluginState.begin(), data.pluginState.end()), "#OX=Velorin\nA=1\n");
    }
}
