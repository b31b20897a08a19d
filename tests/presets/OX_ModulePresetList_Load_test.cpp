// Loading presets from a list: every format hands the engine exactly the
// state it wraps, broken and truncated files change nothing, and a load
// from the list makes the file current and tells the engine and the views.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include "OrvexFrame/files/LogCapture.h"
#include "PresetDatabaseTestKit.h"
#include "PresetListTestKit.h"
#include "nks/NKS_File.h"
#include "presets/OX_ForeignPresets.h"

namespace fs = boost::filesystem;
using velorin::test::FakeListHost;
using velorin::test::LogCapture;
using velorin::test::MainList;
using velorin::test::makeTempDir;
using velorin::test::writeFile;

namespace {

// 32 bytes long, the payload that the wrappers below enclose. Worked sizes in this file follow
// from that length.
const std::string kState = "#OX=Velorin\n#cm=main\nstate bytes";

// Low byte first, as the .vstpreset fields need it: 48 becomes 30 00 00 00 in hex. The mask keeps
// one byte per step.
std::string le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[size_t(i)] = char((v >> (8 * i)) & 0xff);
    return s;
}
std::string le64(uint64_t v) { return le32(uint32_t(v)) + le32(uint32_t(v >> 32)); }
// High byte first, for the .tfx header: 1 becomes 00 00 00 01.
std::string be32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[size_t(i)] = char((v >> (8 * (3 - i))) & 0xff);
    return s;
}

// The 60 header bytes are filler. A load of this succeeds, so the reader goes by the header's
// length and not by its content.
std::string fxp(const std::string& state) { return std::string(60, 'h') + state; }

// A ".vstpreset": header, the chunks' bytes, then the list.
std::string vstpreset(const std::vector<std::pair<std::string, std::string>>& chunks) {
    std::string body;
    std::string list = "List" + le32(uint32_t(chunks.size()));
    // 4 bytes of "VST3", 4 of version, 32 of class ID and 8 for the list's offset.
    const size_t headerBytes = 48;
    for (const auto& [id, bytes] : chunks) {
        // Offsets count from the start of the file, so the entry must be made before body grows.
        // With "ctrl" as first chunk, its entry says offset 48, size 4, and the next chunk starts
        // at 52.
        list += id + le64(headerBytes + body.size()) + le64(bytes.size());
        body += bytes;
    }
    // The last header field points behind the chunk bytes, to where "List" begins.
    return "VST3" + le32(1) + std::string(32, 'A') + le64(headerBytes + body.size()) + body + list;
}

// The key is a parameter so that a test can build a well-formed file whose state sits under a name
// the loader does not look for.
std::string aupreset(const std::string& key, const std::string& base64) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n<key>" + key +
           "</key>\n<data>" + base64 + "</data>\n<key>name</key>\n<string>Lead</string>\n</dict>\n</plist>\n";
}
// kState in base64.
std::string base64(const std::string& text) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Three bytes fill 24 bits, which are read out as four 6-bit digits. The uint8_t casts keep
    // bytes above 127 from being sign-extended into the neighbouring bits. A short last group is
    // padded with '=': the 32 bytes of kState end in a group of two, giving 44 characters with one
    // '='.
    for (size_t i = 0; i < text.size(); i += 3) {
        uint32_t n = uint32_t(uint8_t(text[i])) << 16;
        if (i + 1 < text.size()) n |= uint32_t(uint8_t(text[i + 1])) << 8;
        if (i + 2 < text.size()) n |= uint32_t(uint8_t(text[i + 2]));
        out += digits[(n >> 18) & 63];
        out += digits[(n >> 12) & 63];
        out += i + 1 < text.size() ? digits[(n >> 6) & 63] : '=';
        out += i + 2 < text.size() ? digits[n & 63] : '=';
    }
    return out;
}

std::string tfx(const std::string& state, uint32_t plugInID, const char* maker = "ZKfX", uint32_t extra = 0) {
    // Five 4-byte fields and 32 spaces make 52 bytes. With the size field in front, the state
    // starts at byte 56.
    const std::string head = be32(1) + maker + "Rt5m" + be32(plugInID) + "z-ka" + std::string(32, ' ');
    // The size field counts itself too: 4 + 52 + 32 = 88 for kState. The loader compares this
    // number with the real file size.
    return be32(uint32_t(4 + head.size() + state.size()) + extra) + head + state;
}

// Unlike the other builders this one writes to disk, because NKS_File saves to a path. It returns
// that path so the call can be passed straight to loadPresetFile.
std::string nksf(const std::string& path, const std::string& state) {
    NKS_Riff riff("NIKS");
    NKS_File::prepareFile(&riff);
    NKS_Data data;
    data.setSoundInfoString(&SoundInfoChunkProperty::Name, "Glass");
    data.setSoundInfoString(&SoundInfoChunkProperty::Vendor, "z-ka");
    data.setSoundInfoString(&SoundInfoChunkProperty::DeviceType, "INST");
    data.addBankChainEntry("Velorin");
    data.controllerAssignment.addPage();
    data.pluginInfo.setValue(&PluginInfoChunkProperty::VSTMagic, 0x5a4b564c);
    data.setPluginState(reinterpret_cast<const uint8_t*>(state.data()), state.size());
    NKS_File(&riff, &data).save(path);
    return path;
}

// The result of one load: what the list returned, and the states that reached the engine during
// it.
struct Loaded {
    bool ok;
    std::vector<FakeListHost::HandedState> states;
};

// A new host and list per call, so the returned states stem from this load alone. The extension in
// the name decides which format is read.
Loaded loadInPatchList(const std::string& name, const std::string& bytes) {
    FakeListHost host;
    ModulePresetList list(&host, "Velo", "Presets", "main", 0);
    const std::string path = makeTempDir("load") + "/" + name;
    writeFile(path, bytes);
    const bool ok = list.loadPresetFile(path);
    return {ok, host.states};
}

}  // namespace

TEST(PresetLoading, EveryFormatHandsOverExactlyTheEmbeddedState) {
    FakeListHost probe;
    struct Case {
        const char* name;
        std::string bytes;
    };
    // In the .vstpreset cases "Comp" stands between other chunks, so it has to be found by its ID.
    // Four bytes precede the state there; if they are "VstW", the wrapper is 176 bytes long
    // instead, 4 + 172.
    const std::vector<Case> cases = {
        {"Lead.vxp", kState},
        {"Lead.fxp", fxp(kState)},
        {"Lead.vstpreset", vstpreset({{"Cont", "ctrl"}, {"Comp", "abcd" + kState}, {"Info", "<xml/>"}})},
        {"Wrapped.vstpreset", vstpreset({{"Comp", "VstW" + std::string(172, 'w') + kState}})},
        {"Lead.aupreset", aupreset("OX_STATE", base64(kState))},
        {"Lead.tfx", tfx(kState, uint32_t(probe.plugInID))},
    };
    for (const Case& c : cases) {
        const Loaded l = loadInPatchList(c.name, c.bytes);
        EXPECT_TRUE(l.ok) << c.name;
        // Exactly one hand-over is expected, and the ASSERT also keeps states[0] from being read
        // out of an empty vector.
        ASSERT_EQ(l.states.size(), 1u) << c.name;
        EXPECT_EQ(l.states[0].bytes, kState) << c.name;
        EXPECT_EQ(l.states[0].module, "Presets") << c.name;
    }

    // NKS files are tested apart from the table, since their builder yields a file and not bytes.
    // Both extensions go through one host, hence back() and not states[0].
    FakeListHost host;
    ModulePresetList list(&host, "Velo", "Presets", "main", 0);
    const std::string folder = makeTempDir("nks");
    for (const char* name : {"/Glass.nksf", "/Glass.nksfx"}) {
        EXPECT_TRUE(list.loadPresetFile(nksf(folder + name, kState))) << name;
        ASSERT_FALSE(host.states.empty());
        EXPECT_EQ(host.states.back().bytes, kState);
    }
}

TEST(PresetLoading, BrokenFilesFailCleanAndReachNothing) {
    FakeListHost probe;
    const uint32_t id = uint32_t(probe.plugInID);
    // A complete 48-byte header whose list offset, 4096, lies far behind the end of the file.
    const std::string noList = "VST3" + le32(1) + std::string(32, 'A') + le64(4096);
    std::string pastEnd = vstpreset({{"Comp", "abcd" + kState}});
    // An entry ends with its 8-byte size, and the list is the last thing in the file, so these are
    // the final 8 bytes. The chunk now claims 1048576 bytes while its offset stays valid.
    pastEnd.replace(pastEnd.size() - 8, 8, le64(1u << 20));  // the entry's size
    struct Case {
        const char* name;
        std::string bytes;
        // Part of the expected log line, or null where the case asks for no particular message.
        const char* logged;
    };
    // Strings with zero bytes are given an explicit length, as they would otherwise end at the
    // first zero. In Short.tfx the literal is split because "\x08abcd" would be read as one long
    // hex escape. That file states its true size, 8, and must still fail: it is shorter than the
    // 56-byte header.
    const std::vector<Case> cases = {
        {"Empty.vxp", "", "the file is empty"},
        {"Header.fxp", std::string(60, 'h'), "no state after its 60-byte header"},
        {"Short.fxp", "CcnK", "no state after"},
        {"NoList.vstpreset", noList, "loading failed obviously."},
        {"PastEnd.vstpreset", pastEnd, "runs past the end"},
        {"NoComp.vstpreset", vstpreset({{"Cont", "ctrl"}}), "no component state"},
        {"ShortComp.vstpreset", vstpreset({{"Comp", "VstW" + std::string(100, 'w')}}), "shorter than its 176-byte"},
        {"Tiny.vstpreset", "VST", "not a VST 3 preset"},
        {"NoState.aupreset", aupreset("other", base64(kState)), "could not extract state data from AU preset"},
        {"Binary.aupreset", "bplist00" + std::string(40, '\0'), "decoding AU preset failed"},
        {"Maker.tfx", tfx(kState, id, "XXXX"), "manufacturer mismatch"},
        {"Plugin.tfx", tfx(kState, id + 1), "pluginID mismatch"},
        {"Short.tfx", std::string("\0\0\0\x08" "abcd", 8), "filesize mismatch"},
        {"Garbage.nksf", std::string("RIFF\x04\0\0\0" "NIKS", 12), "exception while trying to load nksf"},
        {"Lead.wav", "RIFF", nullptr},
    };
    for (const Case& c : cases) {
        // A capture per case, so that a message logged for one file cannot satisfy the check of
        // another.
        LogCapture log;
        const Loaded l = loadInPatchList(c.name, c.bytes);
        EXPECT_FALSE(l.ok) << c.name;
        EXPECT_TRUE(l.states.empty()) << c.name;
        if (c.logged) {
            EXPECT_TRUE(log.hasPart(c.logged)) << c.name;
        }
    }
    // A patch loads whatever the case of its extension.
    EXPECT_TRUE(loadInPatchList("Lead.VXP", kState).ok);

    // One byte more than its header says.
    LogCapture log;
    const std::string path = makeTempDir("tfx") + "/Plus.tfx";
    writeFile(path, tfx(kState, id) + "!");
    FakeListHost host;
    ModulePresetList list(&host, "Velo", "Presets", "main", 0);
    EXPECT_FALSE(list.loadTfxPreset(path));
    // 56 + 32 = 88 by the header, while the file with the extra "!" has 89 bytes.
    const size_t size = 56 + kState.size();
    EXPECT_TRUE(log.has(
        fmt::format("Error reading {}: filesize mismatch. file: {} header: {}.", path, size + 1, size)));

    // Every prefix of every valid file fails or hands over a part of it,
    // never more (the sanitizers watch the reads).
    for (const std::string& whole : {fxp(kState), vstpreset({{"Comp", "abcd" + kState}}), tfx(kState, id)}) {
        // The full length is left out, so each input is truncated. All three readers get each
        // prefix, which also feeds them the other formats' bytes. A span that comes back must end
        // within n, the length they were told, and not merely within the whole file.
        for (size_t n = 0; n < whole.size(); ++n) {
            std::string error;
            const auto* b = reinterpret_cast<const uint8_t*>(whole.data());
            for (auto span : {OX_ForeignPresets::fxpState(b, n, &error), OX_ForeignPresets::vstPresetState(b, n, &error),
                              OX_ForeignPresets::tfxState(b, n, int32_t(id), "x", &error)})
                if (span) {
                    EXPECT_LE(span->offset + span->size, n);
                }
        }
    }
}

TEST(PresetLoading, ModuleAndTuningLists) {
    const std::string folder = makeTempDir("kinds");
    FakeListHost host;
    // The state must go to the module "Filter 1", the list's third argument, and not to "Filter",
    // the fourth.
    ModulePresetList module(&host, "Velo", "Filter 1", "Filter", 2);
    writeFile(folder + "/Sweep.vxp", "filter state");
    EXPECT_TRUE(module.loadPresetFile(folder + "/Sweep.vxp"));
    ASSERT_EQ(host.states.size(), 1u);
    EXPECT_EQ(host.states[0].module, "Filter 1");
    EXPECT_EQ(host.refreshedModules, std::vector<std::string>{"Filter 1"});

    LogCapture log;
    ModulePresetList tuning(&host, "Velo", "Tuning", "Tuning", 4);
    // Values are in cents and are handed over in semitones: 6050 becomes 60.5. 99999 would be
    // 999.99 and is cut to 150.
    writeFile(folder + "/Just.tun", "[Tuning]\nnote 60 = 6050\nnote 61 = 99999\n");
    EXPECT_FALSE(tuning.loadPresetFile(folder + "/Just.tun"));
    EXPECT_TRUE(log.has("Error can't load tuning: Tune Parameter ID not set."));
    // Without a parameter to write to, the load fails before any value reaches the host, even
    // though the file itself is readable.
    EXPECT_TRUE(host.arrayValues.empty());
    tuning.setTuneParameter(77);
    EXPECT_TRUE(tuning.loadPresetFile(folder + "/Just.tun"));
    EXPECT_EQ(host.arrayParameter, 77);
    // One value per MIDI note, whatever the file lists. Note 59 is not in it and keeps its own
    // number, 59.0.
    ASSERT_EQ(host.arrayValues.size(), 128u);
    EXPECT_FLOAT_EQ(host.arrayValues[59], 59.0f);
    EXPECT_FLOAT_EQ(host.arrayValues[60], 60.5f);
    EXPECT_FLOAT_EQ(host.arrayValues[61], 150.0f);  // clamped

    // The very file that the "Filter 1" list accepted is refused by this list.
    ModulePresetList other(&host, "Velo", "Odd", "Odd", 3);
    EXPECT_FALSE(other.loadPresetFile(folder + "/Sweep.vxp"));
}

TEST(PresetLoading, ALoadFromTheListMakesTheFileCurrent) {
    MainList m({"Local/Bass/Deep.vxp", "Local/Bass/Round.fxp", "Local/Pads/Glass.vxp"});
    ModulePresetList& list = *m.list;
    // Replaces the content the kit gave the file, so that the state expected at the engine is
    // known byte for byte.
    writeFile(m.lib.local + "/Bass/Round.fxp", fxp(kState));
    m.select("/Local/Bass");
    // Empties the messages caused by selecting the folder; those checked below then come from the
    // load.
    m.host.takeMessages();
    ASSERT_EQ(list.getItems().size(), 2u);
    const PresetListItem* round = &list.getItems()[1];
    ASSERT_EQ(round->getName(), "Round");

    EXPECT_TRUE(list.loadPreset(round));
    EXPECT_EQ(m.host.undoRecords, std::vector<std::string>{"preset"});
    ASSERT_EQ(m.host.states.size(), 1u);
    EXPECT_EQ(m.host.states[0].bytes, kState);
    EXPECT_EQ(list.getCurrentPresetName(), "Round");
    EXPECT_EQ(list.getCurrentPresetExtension(), ".fxp");
    EXPECT_EQ(m.host.texts["PFile"], "Round.fxp");
    EXPECT_EQ(m.host.texts["PFold"], "/Local/Bass");
    // One notice per successful load. The counts further down build on this entry.
    EXPECT_EQ(m.host.interCom, std::vector<std::string>{"AudioMan/PRESET_CHANGED_VIA_GUI"});
    EXPECT_EQ(list.getMarkedPaths(), std::vector<std::string>{m.lib.local + "/Bass/Round.fxp"});
    EXPECT_TRUE(m.host.sent(71));
    EXPECT_TRUE(m.host.sent(64));
    EXPECT_TRUE(m.host.sent(127));
    EXPECT_EQ(list.getSelectedFolderPath(), "/Local/Bass");

    // A file deleted outside the program: nothing changes but the stale flag.
    const PresetListItem* deep = &list.getItems()[0];
    // The row stays in the list while its file is gone, which is the state that loadPreset has to
    // detect.
    fs::remove(deep->getFilePath());
    m.host.takeMessages();
    EXPECT_FALSE(list.loadPreset(deep));
    EXPECT_TRUE(list.isFolderListStale());
    EXPECT_EQ(list.getCurrentPresetName(), "Round");
    EXPECT_EQ(m.host.texts["PFile"], "Round.fxp");
    // Still one undo record and one notice: the missing file is noticed before the undo step is
    // recorded.
    EXPECT_EQ(m.host.undoRecords.size(), 1u);
    EXPECT_EQ(m.host.interCom.size(), 1u);
    EXPECT_TRUE(m.host.takeMessages().empty());

    // A drop of a listed file loads its row; one the database does not know
    // clears the preset's folder, and the selection follows.
    EXPECT_TRUE(list.loadPresetByPath(m.lib.local + "/Bass/Round.fxp"));
    EXPECT_EQ(list.getSelectedFolderPath(), "/Local/Bass");
    const std::string outside = makeTempDir("drop") + "/Dropped.vxp";
    writeFile(outside, kState);
    EXPECT_TRUE(list.loadPresetByPath(outside));
    EXPECT_EQ(list.getCurrentPresetName(), "Dropped");
    EXPECT_EQ(m.host.texts["PFile"], "Dropped.vxp");
    EXPECT_EQ(list.getSelectedFolderPath(), "");
    EXPECT_TRUE(list.getMarkedPaths().empty());
    // One for the row, one for the drop of the listed file and one for the unknown file; the
    // failed load of Deep added none.
    EXPECT_EQ(m.host.interCom.size(), 3u);
}

TEST(PresetLoading, OutdatedLoadsBeforeTheIdleStepWarnOnce) {
    FakeListHost host;
    // The host reports an outdated plug-in through this number, so it has to be set before the
    // loads.
    host.numbers["outDtd"] = 1;
    ModulePresetList list(&host, "Velo", "Presets", "main", 0);
    const std::string path = makeTempDir("outdated") + "/New.vxp";
    writeFile(path, kState);
    EXPECT_TRUE(list.loadPresetFile(path));
    EXPECT_TRUE(list.loadPresetFile(path));
    // Both loads have succeeded by now, so being outdated does not block a preset. The two of them
    // share one alert once the idle step has run.
    host.runIdleStep();
    ASSERT_EQ(host.alerts.size(), 1u);
    EXPECT_EQ(host.alerts[0].title, "Plug-In too old for Preset!");
}

TEST(PresetLoading, TheHostsPresetBecomesCurrentAtTheNextTick) {
    MainList m({"Local/Bass/Deep.vxp", "Local/Pads/Glass.vxp", "Local/Pads/Soft.vxp"});
    ModulePresetList& list = *m.list;
    m.select("/Local/Bass");
    // Given without a leading slash, yet the selection below reads "/Local/Pads": both spellings
    // must lead to the same folder.
    m.host.texts["PFold"] = "Local/Pads";
    m.host.texts["DFold"] = "";

    // The extension comes without its dot here and with it in the later call; the list reports
    // ".vxp" after the tick.
    list.setPendingPresetFromHost("Glass", "vxp");
    EXPECT_EQ(list.getCurrentPresetName(), "...");  // not before the tick
    m.host.takeMessages();
    EXPECT_TRUE(list.timerCallback());
    EXPECT_EQ(list.getCurrentPresetName(), "Glass");
    EXPECT_EQ(list.getCurrentPresetExtension(), ".vxp");
    EXPECT_EQ(list.getSelectedFolderPath(), "/Local/Pads");
    EXPECT_EQ(list.getMarkedPaths(), std::vector<std::string>{m.lib.local + "/Pads/Glass.vxp"});
    // Counts applied hand-overs, so it must still be 1 after the empty tick below.
    EXPECT_EQ(m.host.hostPresetChanges.load(), 1);
    EXPECT_TRUE(m.host.sent(71));
    EXPECT_FALSE(list.hasPendingPreset());
    // Nothing pending: a tick changes nothing.
    m.host.takeMessages();
    // The callback returns true with nothing to do as well, so its result does not tell whether a
    // preset was applied.
    EXPECT_TRUE(list.timerCallback());
    EXPECT_TRUE(m.host.takeMessages().empty());
    EXPECT_EQ(m.host.hostPresetChanges.load(), 1);

    // Without a folder from the engine the preset is looked up in the
    // selected one.
    m.host.texts["PFold"] = "";
    // Moves the selection away from Pads, where the first hand-over left it. Deep.vxp lies in
    // Bass, so it can be marked only if the lookup uses this folder.
    m.select("/Local/Bass");
    list.setPendingPresetFromHost("Deep", ".vxp");
    list.timerCallback();
    EXPECT_EQ(list.getSelectedFolderPath(), "/Local/Bass");
    EXPECT_EQ(list.getMarkedPaths(), std::vector<std::string>{m.lib.local + "/Bass/Deep.vxp"});
}
