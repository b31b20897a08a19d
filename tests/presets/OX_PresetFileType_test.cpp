// Judging files that reach the preset lists: the kind of a file from its name
// and patch header, and whether a list of a product and module takes it.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <optional>
#include <string_view>
#include <vector>

#include "OrvexFrame/files/LogCapture.h"
#include "OrvexFrame/manager/OX_PluginRegistry.h"
#include "PresetListTestKit.h"
#include "TestEnv.h"
#include "clipboard/OX_ClipboardTypes.h"
#include "presets/OX_HostStateCheck.h"
#include "presets/OX_PresetFileType.h"
#include "presets/OX_PresetMeta.h"
#include "presets/OX_ProductCompatibility.h"
#include "clipboard/OX_Clipboard.h"

namespace fs = boost::filesystem;
using namespace OX_Parser;
using velorin::test::LogCapture;
using velorin::test::makeTempDir;
using velorin::test::writeFile;

namespace {

// Builds the text of a small patch. An empty argument leaves its line out altogether, which is how
// the tests get a patch without a product or module. For "main" and "Velorin" the lines are
// #OX=Velorin, #Vers=1, #cm=main and value=1, in that order; a meta text goes ahead of them as a
// quoted description in its own block.
std::string patch(const std::string& module, const std::string& product, const std::string& meta = "") {
    std::string text = meta.empty() ? std::string() : "/*@Meta\n\nDescription:\n'" + meta + "'\n\n*/\n";
    if (!product.empty()) text += "#OX=" + product + "\n";
    text += "#Vers=1\n";
    if (!module.empty()) text += "#cm=" + module + "\n";
    return text + "value=1\n";
}

// In decimal this is 1416852529, the subtype that the Audio Unit cases below write into their
// files, so those files are matched to the product registered here.
constexpr int32_t kTestPlugInID = 0x54737431;  // "Tst1"

// The initialiser of a static local runs once per process, so several tests can call this and the
// definition is still registered a single time.
void registerTestProduct() {
    static const bool once = [] {
        OX_PluginDefinition d{};
        d.plugInID = kTestPlugInID;
        d.productName = "AUTestSynth";
        return OX_PluginRegistry::registerPluginDefinition(d);
    }();
    (void)once;
}

// Encodes three bytes as four digits of six bits. In the last group, i + k <= size decides between
// a digit and padding: for the single byte "A", v is 0x410000, k = 0 and 1 both give Q, and k = 2
// and 3 give padding, so the result is QQ==. The casts to uint8_t keep bytes above 0x7f from being
// sign-extended into the other bits.
std::string base64(const std::string& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 2]);
        for (size_t k = 0; k < 4; ++k) out += i + k <= bytes.size() ? digits[(v >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

// An Audio Unit preset whose stored state is `state`.
std::string auPreset(const std::string& subtype, const std::string& state = "#OX=AUTestSynth\n#cm=main\n") {
    // The subtype is passed as text so that a case can write a negative number. With the same
    // stored state, -1 is turned down where the registered number is accepted, so the #OX= line
    // inside the state is not enough to name the product.
    return "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>subtype</key>\n<integer>" + subtype +
           "</integer><key>OX_STATE</key><data>" + base64(state) + "</data></dict></plist>\n";
}

// The least a list needs to be asked by the clipboard check: main patches of a product chosen by
// the test, with no host or folders behind it.
class MainListOf : public OX_Clipboard::PresetList {
public:
    explicit MainListOf(std::string product) : product(std::move(product)) {}
    std::string productName() const override { return product; }
    std::string subProductName() const override { return product; }
    std::string moduleTypeName() const override { return "main"; }
    OX_Clipboard::Type getClipboardFileType() const override { return OX_Clipboard::Patch; }
    std::vector<OX_Clipboard::Type> getAcceptedFileTypes() const override { return {OX_Clipboard::Patch}; }
    int compareProductModule(const std::string& ep, const std::string& fp, const std::string& em,
                             const std::string& fm) const override {
        // The namespace must be spelled out. Inside the class the plain name finds this member
        // first, and the call would recurse without end.
        return OX_Parser::compareProductModule(ep, fp, em, fm);
    }

private:
    std::string product;
};

}  // namespace

TEST(PresetFileType, PatchHeaders) {
    std::string module, product;
    // Names are reduced before they are compared: "Osc 2/Wave" loses its number and the part after
    // the slash, ModEnv becomes Env, and the product "Kelvo Marrow" loses its blank.
    readPatchHeader(patch("Osc 2/Wave", "Velorin"), module, product);
    EXPECT_EQ(module, "Osc");
    EXPECT_EQ(product, "Velorin");
    readPatchHeader(patch("ModEnv", "Kelvo Marrow"), module, product);
    EXPECT_EQ(module, "Env");
    EXPECT_EQ(product, "KelvoMarrow");
    // The older M= line is taken as the product line even when another line comes before it.
    readPatchHeader("#Vers=1\nM=Tambrel\n#cm=main\n", module, product);
    EXPECT_EQ(product, "Tambrel");
    // A description quoting a header key does not decide.
    readPatchHeader(patch("main", "Velorin", "set #cm=Filter\\n#OX=Other"), module, product);
    EXPECT_EQ(module, "main");
    EXPECT_EQ(product, "Velorin");
    // No line end after the key: not found.
    readPatchHeader("#OX=Velorin\n#cm=main", module, product);
    // module still held "main" from the call before, so the empty string shows that a key which is
    // not found clears the output.
    EXPECT_EQ(module, "");
    std::string value;
    // A value runs up to a line end, and without one the key counts as not found. A lone CR is
    // enough, and an empty value is still a find. This search also accepts a key in the middle of
    // a line, here after the x, so a find alone does not prove a patch header.
    EXPECT_FALSE(findHeaderValue("#cm=", "#cm=", value));
    EXPECT_TRUE(findHeaderValue("x#cm=\r", "#cm=", value));
    EXPECT_EQ(value, "");
}

// A file holds a patch only with the product line of a patch header behind
// its meta block; random bytes, a bare meta block or a header key inside a
// description do not make one.
TEST(PresetFileType, WhatHoldsAPatch) {
    struct Case {
        const char* what;
        std::string extension;
        // A std::string and not a char pointer, since several cases contain zero bytes, which
        // would end a C string.
        std::string bytes;
        bool patch;
    };
    std::string noise(4096, '\0');
    uint32_t seed = 99;
    // The fixed seed gives the same bytes on each run, so a failure can be repeated. The unsigned
    // arithmetic wraps modulo 2^32, which is well defined, and the top byte of the result is used.
    for (char& c : noise) c = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
    // The product line has to begin a line and be closed by a line end: xM=Tambrel fails the first
    // condition, the bare #OX=Velorin the second. The case behind a zero byte passes its length,
    // 13, because the constructor would otherwise stop at the leading zero and test an empty
    // string. In the unit presets the patch text is base64 encoded, so it has to be decoded before
    // it can be judged.
    const std::vector<Case> cases = {
        {"patch", ".vxp", patch("main", "Velorin", "a pad"), true},
        {"module preset", ".vxp", patch("Filter", "Velorin"), true},
        {"older product line", ".vxp", "M=Tambrel\n#cm=main\n", true},
        {"older product line below", ".vxp", "#Vers=1\r\nM=Tambrel\r\n", true},
        {"random bytes", ".vxp", noise, false},
        {"empty", ".vxp", "", false},
        {"meta block only", ".vxp", "/*@Meta\n\nDescription:\n'#OX=Velorin\n'\n\n*/\n", false},
        {"key inside a line", ".vxp", "xM=Tambrel\n", false},
        {"no line end", ".vxp", "#OX=Velorin", false},
        {"behind a zero byte", ".vxp", std::string("\0#OX=Velorin\n", 13), false},
        {"program with a patch", ".fxp", std::string(60, '\0') + patch("main", "Velorin"), true},
        {"program without", ".fxp", std::string(60, '\0') + noise, false},
        {"unit preset", ".aupreset", auPreset("1416852529"), true},
        {"unit preset, other state", ".aupreset", auPreset("1416852529", "AAAA"), false},
        {"unit preset, not a list", ".aupreset", noise, false},
    };
    for (const Case& c : cases) EXPECT_EQ(presetFileHoldsPatch(c.extension, c.bytes), c.patch) << c.what;
}

// The product a patch header names, as the host states and preset discovery
// judge it, and the module sections the patch reader would see.
TEST(PresetFileType, TheProductOfAPatchHeaderAndItsSections) {
    const struct {
        const char* what;
        std::string text;
        const char* product;  // null: no patch
        // Judged apart from the product, as a text can name a product and hold no section. #cm may
        // have blanks before and after it, but it needs a name behind the equals sign and must
        // come first on its line, so "// #cm=Osc1", "x#cm=Osc1" and #cmx do not count. LF, CR LF
        // and a lone CR all end a line.
        bool section;
    } cases[] = {
        {"the writer's form", "#OX=Velorin\n#Vers=10103\n#cm=Osc1\nVol=1\n", "Velorin", true},
        {"behind a meta block", "/*@Meta\n\nAuthor:\n'A'\n\n*/\n\n#OX=Velorin\n#cm=main\n", "Velorin", true},
        {"the older meta block, CR LF", "/*@meta\r\n\r\nBank:\r\n'B'\r\n\r\n*/\r\n#OX=Velorin\r\n#cm=main\r\n", "Velorin",
         true},
        {"the oldest product line, first", "M=Tambrel\n#cm=main\n", "Tambrel", true},
        {"the oldest product line, below", "#Vers=1\rM=Tambrel\r#cm=main\r", "Tambrel", true},
        {"a hand-edited section", "#OX=Velorin\n  #cm = Osc1\n", "Velorin", true},
        {"behind a name line, blanks around", "#pgm=Lead\n/*@Meta\n\nDescription:\n'#OX=Other\n#cm=x\n'\n\n*/\n#OX= Velorin \n",
         "Velorin", false},
        {"another product", "#OX=Other\n#cm=Osc1\n", "Other", true},
        {"a product line and nothing recognised", "#OX=Velorin\nhello world garbage\n", "Velorin", false},
        {"a section without a name", "#OX=Velorin\n#cm= \nVol=1\n", "Velorin", false},
        {"a section in a comment", "#OX=Velorin\n// #cm=Osc1\n", "Velorin", false},
        {"another key", "#OX=Velorin\n#cmx=Osc1\nx#cm=Osc1\n", "Velorin", false},
        {"garbage", "hello world garbage", nullptr, false},
        {"empty", "", nullptr, false},
        {"no line end", "#OX=Velorin", nullptr, false},
        {"only quoted in the meta block", "/*@Meta\n\nDescription:\n'a\n#OX=Velorin\n#cm=Osc1\n'\n\n*/\n", nullptr,
         false},
    };
    for (const auto& c : cases) {
        const std::optional<std::string> product = patchHeaderProduct(c.text);
        EXPECT_EQ(product.has_value(), c.product != nullptr) << c.what;
        // The yes-or-no question must agree with the one that returns the name, so both are asked
        // about the same text.
        EXPECT_EQ(holdsPatchHeader(c.text), product.has_value()) << c.what;
        // EXPECT does not leave the test when it fails, so both sides are checked again: a null
        // expectation cannot be compared as a string, and an empty optional must not be
        // dereferenced.
        if (c.product && product) {
            EXPECT_EQ(*product, c.product) << c.what;
        }
        // The view borrows c.text, which outlives it. Cutting off what lies before patchBodyStart
        // keeps a #cm= line quoted in a description from passing for a section; the last case has
        // such a line and expects none.
        std::string_view body = c.text;
        body.remove_prefix(patchBodyStart(body));
        EXPECT_EQ(OX_HostState::holdsModuleSection(body), c.section) << c.what;
    }
    // Every patch this product ships or keeps as a fixture names it and holds
    // a module section, so no saved state of it is refused.
    const fs::path data = fs::path(VELORIN_FIXTURES) / ".." / ".." / "data";
    std::vector<fs::path> files = {data / "Default.vxp"};
    for (const fs::path& folder : {fs::path(velorin::test::fixturePath("patches")), data / "Presets"})
        for (const fs::directory_entry& e : fs::directory_iterator(folder))
            if (e.path().extension() == ".vxp") files.push_back(e.path());
    // With nearly empty folders the loop below would have little to check and would pass all the
    // same, so the test stops here instead.
    ASSERT_GE(files.size(), 13u);
    for (const fs::path& file : files) {
        const std::string text = velorin::test::readFile(file.string());
        const std::optional<std::string> product = patchHeaderProduct(text);
        // value_or turns a missing product into text that cannot match, so the failure is reported
        // with the file's name.
        EXPECT_EQ(product.value_or("none"), "Velorin") << file;
        EXPECT_TRUE(OX_HostState::holdsModuleSection(std::string_view(text).substr(patchBodyStart(text))))
            << file;
    }
}

TEST(PresetFileType, CompatibilityOfBuffers) {
    registerTestProduct();
    struct Case {
        const char* path;
        std::string bytes;
        const char* product;
        const char* module;
        // 0 means the list takes the file, 1 that the product does not fit, 2 that the module does
        // not, 3 another kind of file that the product accepts, and 4 a file that is not accepted.
        int code;
        const char* text;
    };
    // Products fit in one direction: a Tambrel patch suits Velorin, but a Velorin patch does not
    // suit Tambrel. A Filter preset of StrionDK is refused for Velorin with 2 and both names, not
    // with 1. The text of a .tun file has no header, so its module is Tuning by the extension.
    const std::vector<Case> cases = {
        {"A.vxp", patch("main", "Tambrel"), "Velorin", "main", 0, ""},
        {"A.vxp", patch("main", "Tambrel"), "StrionDK", "main", 1, "Tambrel"},
        {"A.vxp", patch("main", "Velorin"), "Tambrel", "main", 1, "Velorin"},
        {"A.VXP.bak", patch("main", "Velorin"), "Velorin", "main", 0, ""},
        {"F.vxp", patch("Filter", "StrionDK"), "Strion2", "Filter", 0, ""},
        {"F.vxp", patch("Filter", "StrionDK"), "Velorin", "Filter", 2, "StrionDK:Filter"},
        {"F.vxp", patch("Filter", "Velorin"), "Velorin", "main", 2, "Filter"},
        {"N.vxp", patch("", "Velorin"), "Velorin", "main", 2, ""},
        {"T.tun", "note 1 = 100\n", "Velorin", "Tuning", 0, ""},
        {"T.tun", "note 1 = 100\n", "Velorin", "main", 2, "Tuning"},
        {"P.fxp", std::string(60, '\0') + patch("main", "Velorin"), "Velorin", "main", 0, ""},
        {"P.fxp", std::string(60, '\0') + patch("main", ""), "Velorin", "main", 1, ""},
        {"P.tfx", std::string(56, '\0') + patch("main", "Tambrel"), "Velorin", "main", 0, ""},
        {"P.nksf", patch("main", "Velorin"), "Velorin", "main", 4, ""},  // NKS flag clear
        {"P.aupreset", auPreset("1416852529"), "AUTestSynth", "main", 0, ""},
        {"P.aupreset", auPreset("-1"), "AUTestSynth", "main", 1, ""},
        {"S.wav", "RIFF", "Nesto", "main", 3, ""},
        {"S.wav", "RIFF", "Velorin", "main", 4, ""},
        {"R.txt", "text", "Velorin", "main", 4, ""},
    };
    for (const Case& c : cases) {
        const CompatibilityResult r = scanBuffer(c.path, c.bytes, c.product, c.module, false, true);
        // Path, product and module are printed together, because several cases share a file name.
        EXPECT_EQ(r.code, c.code) << c.path << " " << c.product << " " << c.module;
        EXPECT_EQ(r.text, c.text) << c.path << " " << c.product << " " << c.module;
    }
    // With the NKS flag set the contents are judged, and the foreign product gives 1 where the
    // clear flag gave 4 above.
    EXPECT_EQ(scanBuffer("P.nksf", patch("main", "Other"), "Velorin", "main", true, true).code, 1);
}

TEST(PresetFileType, KindsOfFilesAndFolders) {
    registerTestProduct();
    const std::string dir = makeTempDir("kinds");
    struct Case {
        const char* name;
        std::string bytes;
        // Zero means that the file is no usable kind. product and module may be filled all the
        // same, as for None.vxp and Prog.tfx, since they report what was read.
        int32_t type;
        const char* product;
        const char* module;
    };
    // Without a product line the module key counts for nothing: Noise.vxp and Noise.fxp both
    // contain #cm=main and come back empty. Main patches, module presets and tunings share the
    // .vxp extension and are told apart by the module in the header, with "Filter 2" reduced to
    // Filter.
    const std::vector<Case> cases = {
        {"Main.vxp", patch("main", "Velorin"), OX_Clipboard::ZKaPreset, "Velorin", "main"},
        {"Caps.VXP", patch("main", "Velorin"), OX_Clipboard::ZKaPreset, "Velorin", "main"},
        {"Cut.vxp", patch("Filter 2", "Velorin"), OX_Clipboard::ModulePreset, "Velorin", "Filter"},
        {"Tune.vxp", patch("Tuning", "Velorin"), OX_Clipboard::Tuning, "Velorin", "Tuning"},
        {"None.vxp", patch("", "Velorin"), 0, "Velorin", ""},
        {"NoProduct.vxp", patch("main", ""), 0, "", ""},
        {"Noise.vxp", "\x01\x7f#cm=main\n\x02garbage", 0, "", ""},
        {"Noise.fxp", std::string(60, '\0') + "#cm=main\n", 0, "", ""},
        {"Other.aupreset", auPreset("1416852529", "not a patch"), 0, "", ""},
        {"Prog.fxp", std::string(60, '\0') + patch("main", "Velorin"), OX_Clipboard::VST2Preset, "Velorin", "main"},
        {"Prog.tfx", std::string(56, '\0') + patch("main", "Velorin"), 0, "Velorin", "main"},
        {"Unit.aupreset", auPreset("1416852529"), OX_Clipboard::AudioUnitPreset, "AUTestSynth", "main"},
        {"Neg.aupreset", auPreset("-5"), 0, "", ""},
        {"Scale.tun", "x", OX_Clipboard::Tuning, "", "Tuning"},
        {"Song.MID", "MThd", OX_Clipboard::MIDIFile, "", ""},
        {"Pack.zip", "PK", OX_Clipboard::PackedFolder, "", ""},
        {"Notes.txt", "x", 0, "", ""},
    };
    for (const Case& c : cases) {
        // The files stay in the directory after the loop; the checks below read Prog.fxp,
        // Unit.aupreset and Noise.vxp again.
        writeFile(dir + "/" + c.name, c.bytes);
        const TypeScanResult r = determinteTypeFromFile(dir + "/" + c.name, std::nullopt);
        EXPECT_EQ(r.type, c.type) << c.name;
        EXPECT_EQ(r.product, c.product) << c.name;
        EXPECT_EQ(r.module, c.module) << c.name;
    }
    // Asked for another product, an embedded patch is no preset of it.
    EXPECT_EQ(determinteTypeFromFile(dir + "/Prog.fxp", std::string("Tambrel")).type, 0);
    EXPECT_EQ(determinteTypeFromFile(dir + "/Unit.aupreset", std::string("AUTestSynth")).type,
              OX_Clipboard::AudioUnitPreset);
    EXPECT_EQ(determinteTypeFromFile(dir, std::nullopt).type, OX_Clipboard::Folder);

    // Noise.vxp was already read once in the loop. Capturing begins here, so the messages found
    // come from the calls below.
    LogCapture log;
    EXPECT_EQ(determinteTypeFromFile(dir + "/Noise.vxp", std::nullopt).type, 0);
    EXPECT_TRUE(log.has("skipping '" + dir + "/Noise.vxp': it holds no patch header."));
    // A missing file is logged and answered with type 0; nothing is thrown.
    EXPECT_EQ(determinteTypeFromFile(dir + "/Gone.vxp", std::nullopt).type, 0);
    EXPECT_TRUE(log.has("Error(determinteTypeFromFile): can't find file path:" + dir + "/Gone.vxp"));
}

TEST(PresetFileType, FilesAndFoldersForAList) {
    const std::string dir = makeTempDir("folder");
    writeFile(dir + "/Empty.vxp", "");
    // An empty file and a missing one share the code 5, as neither has contents to judge.
    EXPECT_EQ(scanFile(dir + "/Empty.vxp", "Velorin", "main", false, true).code, 5);
    EXPECT_EQ(scanFile(dir + "/Missing.vxp", "Velorin", "main", false, true).code, 5);

    // Hidden files and the archive tool's "__MACOSX" folder are not judged.
    const std::string pack = dir + "/Pack";
    // .hidden/Other.vxp holds a patch of a foreign product and would turn the 0 into a 1 if it
    // were judged. With nothing left to judge, a folder counts as compatible.
    writeFile(pack + "/.DS_Store", "junk");
    writeFile(pack + "/__MACOSX/._Lead.vxp", "junk");
    writeFile(pack + "/.hidden/Other.vxp", patch("main", "Other"));
    EXPECT_EQ(checkFolderCompatible(pack, "Velorin", "main"), 0);
    // Sub-folders are searched too, and a Tambrel patch suits Velorin, so the answer stays 0.
    writeFile(pack + "/Sub/Lead.vxp", patch("main", "Tambrel"));
    EXPECT_EQ(checkFolderCompatible(pack, "Velorin", "main"), 0);
    writeFile(pack + "/Sub/Filter.vxp", patch("Filter", "Velorin"));
    EXPECT_EQ(checkFolderCompatible(pack, "Velorin", "main"), 2);
    // Filter.vxp goes before Empty.vxp comes, so that the next code has a single cause.
    fs::remove(pack + "/Sub/Filter.vxp");
    writeFile(pack + "/Empty.vxp", "");
    // The folder check answers 3 for an empty file, where scanFile gave 5.
    EXPECT_EQ(checkFolderCompatible(pack, "Velorin", "main"), 3);
    fs::remove(pack + "/Empty.vxp");
    // A link back to the folder is not followed.
    fs::create_directory_symlink(pack, pack + "/Sub/Loop");
    // Sub/Loop leads back to Pack itself; following it would go round in circles.
    EXPECT_EQ(checkFolderCompatible(pack, "Velorin", "main"), 0);
    writeFile(pack + "/Sub/Strange.vxp", patch("main", "StrionDK"));
    EXPECT_EQ(checkFolderCompatible(pack, "Velorin", "main"), 1);

    // The clipboard's answers: 3 (another accepted file) and 0 fold to 0,
    // 4 and 5 to 3.
    const MainListOf nesto("Nesto");
    writeFile(dir + "/Loop.wav", "RIFF");
    writeFile(dir + "/Lead.vxp", patch("main", "Nesto"));
    // scanBuffer gives 3 for a .wav with Nesto and 4 with Velorin, so after folding the first is 0
    // and the second, below, is 3.
    EXPECT_EQ(checkPathCompatible(nullptr, nesto, dir + "/Loop.wav"), 0);
    EXPECT_EQ(checkPathCompatible(nullptr, nesto, dir + "/Lead.vxp"), 0);
    EXPECT_EQ(checkPathCompatible(nullptr, MainListOf("Velorin"), dir + "/Loop.wav"), 3);
    EXPECT_EQ(checkPathCompatible(nullptr, MainListOf("Velorin"), dir + "/Empty.vxp"), 3);
    EXPECT_EQ(checkPathCompatible(nullptr, MainListOf("Velorin"), dir + "/Lead.vxp"), 1);
    // Pack still holds Sub/Strange.vxp, so the folder's answer of 1 comes through here unchanged.
    EXPECT_EQ(checkPathCompatible(nullptr, MainListOf("Velorin"), pack), 1);
}

TEST(PresetFileType, ListsAnswerTheClipboard) {
    // Declared first, so that the host outlives the lists that are given its address.
    velorin::test::FakeListHost host;
    ModulePresetList patches(&host, "Velo", "Presets", "main", 0);
    ModulePresetList filter(&host, "Velo", "Filter 1", "Filter", 2);
    ModulePresetList tuning(&host, "Velo", "Tuning", "Tuning", 4);
    ModulePresetList odd(&host, "Velo", "Odd", "Odd", 3);
    EXPECT_EQ(patches.getClipboardFileType(), OX_Clipboard::Patch);
    EXPECT_EQ(filter.getAcceptedFileTypes(), std::vector<OX_Clipboard::Type>{OX_Clipboard::ModulePreset});
    EXPECT_EQ(tuning.getClipboardFileType(), OX_Clipboard::Tuning);
    // A list with no matching clipboard type throws instead of falling back to a default.
    EXPECT_THROW(odd.getClipboardFileType(), std::runtime_error);
    EXPECT_THROW(odd.getAcceptedFileTypes(), std::runtime_error);
    const std::vector<OX_Clipboard::Type> accepted = patches.getAcceptedFileTypes();
    // std::find looks for these two members alone, so the list of types may grow or change its
    // order without breaking the test.
    EXPECT_NE(std::find(accepted.begin(), accepted.end(), OX_Clipboard::VST2Preset), accepted.end());
    EXPECT_EQ(std::find(accepted.begin(), accepted.end(), OX_Clipboard::NativePatch), accepted.end());
    EXPECT_EQ(patches.productName(), std::string(host.product.product));
    // A path judged for the list: its product and module type.
    const std::string dir = makeTempDir("forlist");
    // The product name comes from the fake host, so the files fit its lists whatever that name is.
    writeFile(dir + "/Mine.vxp", patch("main", host.product.product));
    writeFile(dir + "/Cut.vxp", patch("Filter", host.product.product));
    EXPECT_EQ(checkPathCompatible(nullptr, patches, dir + "/Mine.vxp"), 0);
    EXPECT_EQ(checkPathCompatible(nullptr, filter, dir + "/Cut.vxp"), 0);
    // Right product, wrong module: Cut.vxp is taken by the filter list above and refused with 2
    // here.
    EXPECT_EQ(checkPathCompatible(nullptr, patches, dir + "/Cut.vxp"), 2);
}
