// Sound-set verification on the test thread, with stand-in preset services
// (the preset code's own answers are covered where it lives).
#include "archives/OX_SoundsetVerify.h"

#include "ArchiveTestKit.h"
#include "platform/os/Workspace.h"

using namespace archivetest;
using velorin::test::fixturePath;

namespace {

// A preset names its product in "OX=<name>" and its module in "cm=<name>";
// "Author=" and "Bank=" lines carry its meta data. Strion2 is an instrument,
// "Strion FX" an effect.
fa::VerifyServices standInServices() {
    fa::VerifyServices s;
    // Returns what follows the first "key=" up to the line end or the end of the text; on kGood,
    // "Author" gives "Ann". A missing key and an empty value both give an empty string.
    const auto field = [](std::string_view text, const std::string& key) {
        const size_t at = text.find(key + "=");
        if (at == std::string_view::npos) return std::string();
        const size_t start = at + key.size() + 1;
        const size_t end = text.find('\n', start);
        return std::string(text.substr(start, end == std::string_view::npos ? text.size() - start : end - start));
    };
    // Answers with a code and the name that was found instead. Asked for Strion2 and LFO,
    // "OX=Strion2\ncm=Env\n" gives {2, "Env"}. The lambda copies field, as it outlives this
    // function.
    s.scan = [field](const std::string&, std::string_view bytes, const std::string& product, const std::string& module,
                     bool) -> fa::VerifyServices::Scan {
        // Tested before the product, since such bytes need no "OX=" line and would otherwise end
        // as 4.
        if (bytes.find("support") != std::string_view::npos) return {3, {}};
        const std::string p = field(bytes, "OX");
        const std::string m = field(bytes, "cm");
        if (p.empty()) return {4, {}};
        if (p != product) return {1, p};
        // A preset without a "cm=" line belongs to the module "main".
        if ((m.empty() ? "main" : m) != module) return {2, m};
        return {0, {}};
    };
    s.authorAndBank = [field](std::string_view bytes) { return std::make_pair(field(bytes, "Author"), field(bytes, "Bank")); };
    // Any other product, such as the folder name "Unknown" below, has no kind.
    s.productKind = [](const std::string& product) -> std::optional<int> {
        if (product == "Strion2") return 0;
        if (product == "Strion FX") return 2;
        return std::nullopt;
    };
    s.moduleShortNames = {{"LFO", "LFO"}};
    return s;
}

const char* kConfig = R"({"type": "zka-soundset", "manufacturer": "z-ka", "main_product": "Strion2",
  "sub_product": ["Strion2"], "min_product_version": "1.0.0", "title": "Warm Pads", "revision": 1})";
// Carries product, author and bank, so a test that wants a problem in the meta data leaves one of
// these lines out.
const std::string kGood = "OX=Strion2\nAuthor=Ann\nBank=Pads\n";

// Bundles what one verification needs. Calling it runs the check directly on the test thread and
// leaves finalize() to the test, which can look at the reports first.
struct Verify {
    Progress progress = newProgress();
    std::shared_ptr<fa::VerifyThreadContext> context = std::make_shared<fa::VerifyThreadContext>();
    Verify() {
        context->services = standInServices();
        context->expectedName = "Strion2";
    }
    bool operator()(const std::vector<std::string>& paths) {
        return fa::__verifyArchive(paths, fa::Quiet, progress, context);
    }
    // Reports are indexed in the order of the paths passed in. at() throws if a report is absent,
    // so a short list fails the test instead of reading past the end.
    const std::vector<std::string>& errors(size_t i = 0) const { return context->reports.at(i).errors; }
};

// The set folder is named like the title in kConfig and lies inside a temp folder of its own, so
// the log and the packed archive written beside it land in that temp folder too.
std::string makeFolder(const std::vector<std::pair<std::string, std::string>>& files,
                       const std::string& config = kConfig) {
    const std::string dir = makeTempDir("verify") + "/Warm Pads";
    writeFile(dir + "/config.json", config);
    for (const auto& [name, bytes] : files) writeFile(dir + "/" + name, bytes);
    return dir;
}

class SoundsetVerify : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("DISPLAY", ":99", 1);  // logs are shown only in a graphical session
        // Records the last argument, the path to open, and reports success without starting a
        // program.
        platform::os::setLauncherForTesting([this](const std::vector<std::string>& argv) {
            opened.push_back(argv.back());
            return true;
        });
    }
    void TearDown() override {
        // The launcher captures this fixture, so it has to go before the fixture does.
        platform::os::setLauncherForTesting(nullptr);
        unsetenv("DISPLAY");
    }
    std::vector<std::string> opened;
    LogCapture log_;
};

}  // namespace

TEST_F(SoundsetVerify, AFolderWithEveryKindOfProblemMatchesTheGoldenLog) {
    // Most entries break one rule each. Among the presets, two share the name Warm in folders A
    // and B, "Warm .vxp" lacks its author and NoBank its bank, Other names Velorin, Help and What
    // draw the scan codes 3 and 4, and Flat sits right in its product folder.
    const std::string dir = makeFolder({
        {"Presets/Strion2/A/Warm.vxp", kGood},
        {"Presets/Strion2/B/Warm.vxp", kGood},
        {"Presets/Strion2/Pads/Warm .vxp", "OX=Strion2\nBank=Pads\n"},
        {"Presets/Strion2/Pads/NoBank.vxp", "OX=Strion2\nAuthor=Ann\n"},
        {"Presets/Strion2/Pads/Other.vxp", "OX=Velorin\n"},
        {"Presets/Strion2/Pads/Help.vxp", "support"},
        {"Presets/Strion2/Pads/What.vxp", "nothing"},
        {"Presets/Strion2/Flat.vxp", kGood},
        {"Presets/Unknown/Pads/U.vxp", kGood},
        {"Modules/LFO/Slow.vxm", "OX=Strion2\ncm=Env\n"},
        {"Modules/Nope/Slow.vxm", "OX=Strion2\n"},
        {"NKS Presets/Strion2/B/Warm.nksf", "OX=Strion2\n"},
        {"NKS Presets/Strion2/B/Wrong.nksfx", "OX=Strion2\n"},
        {"NKS Previews/Strion2/A/Warm.nksf.ogg", "ogg"},
        {"NKS Previews/Strion2/A/Warm.ogg", "ogg"},
        {"Wavetables/Flat.wav", "w"},
        {"Wavetables/Other/a.wav", "w"},
        {"Wavetables/Warm Pads/a.wav", "w"},
        {"Wavetables/Warm Pads/a.mp3", "w"},
        {"Tunefiles/x/a.tun", "t"},
        {"Tunefiles/a.scl", "t"},
        {"Documentation/Guide.pdf", "d"},
        {"Documentation/Guide.doc", "d"},
        {"Empty/folder.txt", ""},
        {"stray.txt", "s"},
        {".DS_Store", "mac"},
    });
    Verify verify;
    // The trailing slash is deliberate: the log name expected below is built from the folder path
    // without it.
    EXPECT_FALSE(verify({dir + "/"}));
    ASSERT_EQ(verify.context->reports.size(), 1u);
    verify.context->finalize();
    // The log lies beside the folder and is shown, as it has problems.
    const std::string log = dir + ".zka-soundset-log.txt";
    EXPECT_EQ(opened, (std::vector<std::string>{log}));
    std::string text = readFile(log);
    // The temp path differs from run to run, so the golden file has "<set>" in its place. The loop
    // ends because the replacement never contains the path.
    for (size_t at; (at = text.find(dir)) != std::string::npos;) text.replace(at, dir.size(), "<set>");
    // Entries come in the order the folder lists them: compare the lines as sets.
    const auto sorted = [](const std::string& t) {
        std::vector<std::string> lines;
        // A last line without a newline is kept, and a final newline adds no empty line: "b\na"
        // and "b\na\n" both give "a", "b".
        for (size_t start = 0, end; start < t.size(); start = end + 1) {
            end = t.find('\n', start);
            if (end == std::string::npos) end = t.size();
            lines.push_back(t.substr(start, end - start));
        }
        // Sorting keeps duplicates, so a line logged twice still differs from one logged once.
        std::sort(lines.begin(), lines.end());
        return lines;
    };
    const std::string golden = readFile(fixturePath("archives/verify_warm_pads.txt"));
    EXPECT_EQ(sorted(text), sorted(golden)) << text;
    // The sorted comparison loses the position of the heading, so the first line is compared on
    // its own.
    EXPECT_EQ(text.substr(0, text.find('\n')), golden.substr(0, golden.find('\n')));
}

TEST_F(SoundsetVerify, ACleanFolderPassesAndIsPackedBesideItself) {
    const std::string dir = makeFolder({{"Presets/Strion2/Pads/Warm.vxp", kGood},
                                        {"NKS Presets/Strion2/Pads/Warm.nksf", "OX=Strion2\n"},
                                        {"NKS Previews/Strion2/Pads/Warm.nksf.ogg", "ogg"},
                                        {"Documentation/Guide.pdf", "d"}});
    Verify verify;
    // Zero asks for the archive to be packed once the check has passed.
    verify.context->verifyOnly = 0;
    fa::verifyThreadMain(fa::Type::Soundset, {dir}, fa::Quiet, verify.progress, verify.context);
    // The message is evaluated only on failure, so front() is not reached on an empty list.
    EXPECT_TRUE(verify.errors().empty()) << verify.errors().front();
    EXPECT_EQ(verify.context->getState(), fa::ThreadContext::Finished);
    EXPECT_TRUE(verify.progress->isDone());
    fa::ZIP::Reader packed;
    // Loading must succeed before entries are looked up. They are named relative to the set
    // folder, without "Warm Pads/" in front.
    ASSERT_TRUE(packed.load(dir + ".zka-soundset", fa::Reader::RootPathType::Contents));
    EXPECT_TRUE(packed.findEntry("Presets/Strion2/Pads/Warm.vxp"));
    // Has to come before the log and the launch list are checked. The rfind from position 0 below
    // can match only at the very start, so the manifest entries themselves are left open.
    verify.context->finalize();
    // A passing log is written but only shown in a verify-only run.
    EXPECT_EQ(readFile(dir + ".zka-soundset-log.txt").rfind("verify for path " + dir + " passed.\n\nmanifest:\n\n", 0),
              0u);
    EXPECT_TRUE(opened.empty());
}

TEST_F(SoundsetVerify, ProblemsThatStopThePack) {
    const std::string dir = makeTempDir("stop");
    writeFile(dir + "/notes.txt", "x");
    // The extension is right and the content is not, so this path gets as far as loading, while
    // notes.txt is turned away for its format.
    writeFile(dir + "/Broken.zka-soundset", "not a zip");
    const std::string noSubs = makeFolder({{"Presets/Strion2/Pads/Warm.vxp", kGood}},
                                          R"({"type": "zka-soundset", "title": "T"})");
    const std::string factory = makeFolder({{"Presets/Strion2/Warm.vxp", kGood}},
                                           R"({"type": "zka-soundset", "title": "T", "sub_product": ["Strion2"],
                                               "factory_content": "yes"})");
    Verify verify;
    verify.context->verifyOnly = 0;
    // One run takes all four paths: a bad one does not keep the later ones from getting their own
    // report.
    fa::verifyThreadMain(fa::Type::Soundset, {dir + "/notes.txt", dir + "/Broken.zka-soundset", noSubs, factory},
                         fa::Quiet, verify.progress, verify.context);
    EXPECT_EQ(verify.context->getState(), fa::ThreadContext::Finished);
    // Packing was requested, but a set with problems yields no archive.
    EXPECT_FALSE(bfs::exists(noSubs + ".zka-soundset"));
    EXPECT_EQ(verify.errors(0), (std::vector<std::string>{"'" + dir + "/notes.txt' has not archive format or doesn't exists."}));
    EXPECT_EQ(verify.errors(1), (std::vector<std::string>{"'" + dir + "/Broken.zka-soundset' failed to load."}));
    // The missing key has a follow-up: with no products listed, the Strion2 preset is unsupported
    // as well. Both are searched for, so other errors may stand beside them.
    const auto& subs = verify.errors(2);
    EXPECT_NE(std::find(subs.begin(), subs.end(), "soundset has no key 'sub_product'."), subs.end());
    EXPECT_NE(std::find(subs.begin(), subs.end(),
                        "in path 'Presets/Strion2/Pads/Warm.vxp' product 'Strion2' not supported."),
              subs.end());
    // With factory content a preset may sit right in its product folder.
    for (const std::string& e : verify.errors(3)) EXPECT_EQ(e.find("requires a subfolder"), std::string::npos) << e;
    verify.context->finalize();
    EXPECT_EQ(opened.size(), 4u);  // every report has problems
}

TEST_F(SoundsetVerify, NamesAndHelpers) {
    EXPECT_EQ(fa::verifyLogPath("Sets/Warm Pads/"), "Sets/Warm Pads.zka-soundset-log.txt");
    // Only a trailing slash is dropped; an archive keeps its extension, so its log name differs
    // from that of a folder with the same title.
    EXPECT_EQ(fa::verifyLogPath("Sets/Warm.zka-soundset"), "Sets/Warm.zka-soundset.zka-soundset-log.txt");
    EXPECT_EQ(fa::joinNames({}, ", "), "");
    EXPECT_EQ(fa::joinNames({"Strion2", "Strion3"}, ", "), "Strion2, Strion3");
    // Lines are written as they are: a brace in a name is no placeholder.
    fa::VerifyReport report{"p{}", {"'{x}' file not recognized"}, {"tunefile: 'a{0}.tun'"}};
    // The number in the heading is the count of errors; manifest lines do not add to it.
    EXPECT_EQ(fa::verifyReportText(report),
              "verify for path p{} reported 1 problem(s):\n\n'{x}' file not recognized\n\n\nmanifest:\n\n"
              "tunefile: 'a{0}.tun'\n");

    const std::string dir = makeTempDir("previews");
    RawZip previews;
    previews.add(".previews/Warm.nksf.ogg", "o");
    previews.write(dir + "/Strion2_NKS_Previews.zip");
    // The writer keeps its entries after write(), so the second zip holds the preview and this
    // preset.
    previews.add("Presets/x.vxp", "x");
    bfs::create_directories(dir + "/Mixed");
    previews.write(dir + "/Mixed/Strion2_NKS_Previews.zip");
    const auto test = [](const std::string& path, const std::string& product) {
        fa::ZIP::Reader reader;
        EXPECT_TRUE(reader.load(path, fa::Reader::RootPathType::Contents));
        return fa::isNKSPreviewArchive(reader, product);
    };
    EXPECT_TRUE(test(dir + "/Strion2_NKS_Previews.zip", "Strion2"));
    // "Strion" is a prefix of "Strion2", so the product has to match in full.
    EXPECT_FALSE(test(dir + "/Strion2_NKS_Previews.zip", "Strion"));
    // The file name fits here, but one entry that is no preview is enough to refuse the archive.
    EXPECT_FALSE(test(dir + "/Mixed/Strion2_NKS_Previews.zip", "Strion2"));
}
