// The bundle the user gets, loaded the way a host loads it: what it exports,
// what the host's info command reports, state saved and restored through
// files, and an instance driven through the host's threads.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "AllocationCounter.h"
#include "ClapHost.h"
#include "Commands.h"
#include "GoldenImage.h"
#include "PatchRecords.h"
#include "TestEnv.h"
#include "platform/cairo/PngCodec.h"

namespace {

const std::string kBundle = VELORIN_CLAP_PATH;

std::string run(const std::vector<std::string>& args, int* code, std::string* errors = nullptr) {
    std::ostringstream out, err;
    *code = claphost::runCommandLine(args, out, err);
    if (errors) *errors = err.str();
    return out.str();
}

TEST(ClapBundle, ExportsOnlyThePluginEntries) {
    FILE* pipe = popen(("nm -D --defined-only '" + kBundle + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string symbols;
    char line[512];
    while (fgets(line, sizeof line, pipe)) symbols += line;
    ASSERT_EQ(pclose(pipe), 0) << "nm failed";
    std::istringstream lines(symbols);
    std::string entry;
    std::vector<std::string> names;
    while (std::getline(lines, entry)) names.push_back(entry.substr(entry.rfind(' ') + 1));
    // The CLAP entry, the VST 3 factory with its module hooks and the two
    // names of the VST 2 entry.
    EXPECT_EQ(names, (std::vector<std::string>{"GetPluginFactory", "ModuleEntry", "ModuleExit", "VSTPluginMain",
                                               "VSTPluginMain16518", "clap_entry"}))
        << symbols;
}

TEST(ClapBundle, CarriesItsOwnSqlite) {
    // The preset database's SQLite is linked into the bundle with hidden
    // symbols: nothing of it is imported, so the log hook it installs is the
    // bundle's own and leaves with it.
    FILE* pipe = popen(("objdump -p '" + kBundle + "'; nm -D --undefined-only '" + kBundle + "'").c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string dump;
    char line[512];
    while (fgets(line, sizeof line, pipe)) dump += line;
    ASSERT_EQ(pclose(pipe), 0) << "objdump or nm failed";
    EXPECT_NE(dump.find("NEEDED"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("libsqlite3"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("sqlite3_"), std::string::npos) << dump;
}

TEST(ClapBundle, InfoDescribesThePluginAndItsFactories) {
    int code = -1;
    std::string errors;
    const std::string info = run({"info", kBundle}, &code, &errors);
    EXPECT_EQ(code, 0) << errors;
    for (const char* expected : {
             "entry: CLAP 1.2.0",
             "plugin 0: com.z-ka.Velorin \"Velorin\" by z-ka, version 1.1.3, CLAP 1.2.0",
             "converter 0: com.z-ka.converter.Velorin.vst2->clap from vst2 1383347565 to clap com.z-ka.Velorin",
             "converter 1: com.z-ka.converter.Velorin.vst3->clap from vst3 D39D5B69D6AF42FA123456785274356D",
             "auv2 0: type aumu, subtype Rt5m",
             "clap.preset-discovery-factory/draft-2 answers the same factory: yes",
             "entry init twice, deinit once: balanced",
             "note input 0: \"MIDI Input\", dialects 7, preferred 1",
             "audio output 0: \"Main Output\", 2 channel(s), stereo",
         })
        EXPECT_NE(info.find(expected), std::string::npos) << expected << "\n" << info;
    EXPECT_EQ(errors.find("violation"), std::string::npos) << errors;
}

TEST(ClapBundle, StateSurvivesSaveLoadSaveThroughFiles) {
    const std::string dir = velorin::test::makeTempDir("clapstate");
    int code = -1;
    std::string errors;
    run({"state-save", kBundle, dir + "/first.state"}, &code, &errors);
    ASSERT_EQ(code, 0) << errors;
    const std::string first = velorin::test::readFile(dir + "/first.state");
    ASSERT_EQ(first.rfind("#pgm=", 0), 0u);

    // The same patch under another program name.
    const std::string renamed = "#pgm=Lead\n" + first.substr(first.find('\n') + 1);
    ASSERT_TRUE(velorin::test::writeFile(dir + "/renamed.state", renamed));
    const std::string report = run({"state-load", kBundle, dir + "/renamed.state", "--out", dir + "/again.state"},
                                   &code, &errors);
    ASSERT_EQ(code, 0) << errors;
    EXPECT_NE(report.find("program \"Lead\""), std::string::npos) << report;
    const std::string again = velorin::test::readFile(dir + "/again.state");
    EXPECT_EQ(again.rfind("#pgm=Lead\n", 0), 0u);
    // Loaded in a fresh instance and saved, it comes back byte for byte.
    run({"state-load", kBundle, dir + "/again.state", "--out", dir + "/third.state"}, &code, &errors);
    ASSERT_EQ(code, 0) << errors;
    EXPECT_TRUE(velorin::test::readFile(dir + "/third.state") == again);

    EXPECT_EQ(run({"state-load", kBundle, dir + "/missing.state"}, &code), "");
    EXPECT_EQ(code, 1);
    run({"nonsense", kBundle}, &code);
    EXPECT_EQ(code, 2);
}

TEST(ClapBundle, PresetsIndexesAFolderThroughDiscovery) {
    // The product's user preset folder exists (the test home is re-rooted),
    // so the provider declares it; the indexed folder is another one.
    const std::string user = velorin::test::homeRoot() + "/home/.local/share/Audio/Presets/z-ka/Velorin";
    ASSERT_TRUE(velorin::test::writeFile(user + "/.keep", ""));
    // No shared preset folder: an earlier test of this process made one for
    // its MIDI programs.
    std::filesystem::remove_all(velorin::test::homeRoot() + "/machine/Audio/Presets/z-ka/Velorin");
    const std::string dir = velorin::test::makeTempDir("clappresets");
    ASSERT_TRUE(velorin::test::writeFile(dir + "/Bass/Warm Pad.vxp",
                                         "/*@Meta\n\nAuthor:\n'Ann'\n\nCategories:\n'Pads:Warm'\n\n"
                                         "Favourites: 3\n\nUsage:\n'Wheel opens'\n\n*/\n#OX=Velorin\n#cm=main\n"));
    ASSERT_TRUE(velorin::test::writeFile(dir + "/notes.txt", "not a preset"));
    int code = -1;
    std::string errors;
    std::string report = run({"presets", kBundle, dir}, &code, &errors);
    EXPECT_EQ(code, 0) << errors;
    for (const std::string& expected : {
             std::string("provider 0: com.z-ka.Velorin \"Velorin\" by z-ka"),
             std::string("  file type: .vxp \"z-ka preset\" (z-ka preset file)"),
             "  location: \"Velorin User Presets\" user file " + user,
             "preset " + dir + "/Bass/Warm Pad.vxp\n  name: Warm Pad\n  plugin: clap com.z-ka.Velorin\n"
             "  features: Pads, Warm, favorite-3, instrument\n  creators: Ann\n  description: Wheel opens\n",
             std::string("1 preset file(s), 0 failure(s)"),
         })
        EXPECT_NE(report.find(expected), std::string::npos) << expected << "\n" << report;
    EXPECT_EQ(report.find("notes.txt"), std::string::npos) << report;
    EXPECT_EQ(report.find("Factory Presets"), std::string::npos) << "no shared folder here\n" << report;

    // A file that cannot be read is reported and fails the run.
    ASSERT_EQ(::mkfifo((dir + "/Pipe.vxp").c_str(), 0600), 0);
    report = run({"presets", kBundle, dir}, &code, &errors);
    EXPECT_EQ(code, 1);
    EXPECT_NE(errors.find(dir + "/Pipe.vxp: Could not open: " + dir + "/Pipe.vxp"), std::string::npos) << errors;
    EXPECT_NE(report.find("2 preset file(s), 1 failure(s)"), std::string::npos) << report;
    run({"presets", kBundle}, &code);
    EXPECT_EQ(code, 2);
}

// The bundle loaded and one instance created and initialised in `host`.
struct Loaded {
    claphost::Library library;
    std::unique_ptr<claphost::Host> host;
    Loaded() {
        std::string error;
        EXPECT_TRUE(library.load(kBundle, &error)) << error;
        host = std::make_unique<claphost::Host>(library);
        EXPECT_TRUE(host->create("com.z-ka.Velorin"));
        EXPECT_TRUE(host->init());
    }
};

TEST(ClapBundle, InstanceRunsOnTheHostsThreadsWithoutViolations) {
    Loaded loaded;
    ASSERT_NE(loaded.host->plugin(), nullptr);
    claphost::Host& host = *loaded.host;
    ASSERT_TRUE(host.activate(48000, 1, 256));
    host.setBuffers(2, 0, 256);
    claphost::EventList events;
    events.addNote(CLAP_EVENT_NOTE_ON, 0, 0, 60, 0.9);
    ASSERT_EQ(host.process(256, events), CLAP_PROCESS_CONTINUE);
    events.clear();
    for (int block = 0; block < 40; ++block) ASSERT_EQ(host.process(256, events), CLAP_PROCESS_CONTINUE);
    // The engine's idle tick runs from the host's timer and reports voices.
    // Its wake-up descriptor may run the tick before the timer is first due,
    // so the loop is served until both have happened.
    EXPECT_TRUE(
        host.pumpUntil([&] { return host.voiceInfoChanged.load() > 0 && host.timerFires.load() > 0; }, 20.0));
    EXPECT_GT(host.voiceInfoChanged.load(), 0);
    EXPECT_GT(host.timerFires.load(), 0);
    host.destroy();
    EXPECT_TRUE(host.violations().empty()) << host.violations().front();
}

// An instance of the bundle on a main thread of its own, as a host with a
// thread for each plug-in runs it: it processes and serves its loop until
// it is ended; `resting` says its ordinary timer has stopped.
class InstanceOnItsThread {
public:
    explicit InstanceOnItsThread(claphost::Library& library) : thread([this, &library] { run(library); }) {}
    ~InstanceOnItsThread() { end(); }
    InstanceOnItsThread(const InstanceOnItsThread&) = delete;
    InstanceOnItsThread& operator=(const InstanceOnItsThread&) = delete;
    void end() {
        leave.store(true);
        if (thread.joinable()) thread.join();
    }
    std::atomic<bool> resting{false}, failed{false};

private:
    void run(claphost::Library& library) {
        claphost::Host host(library);
        if (!host.create("com.z-ka.Velorin") || !host.init()) {
            failed.store(true);
            return;
        }
        host.setBuffers(2, 0, 256);
        if (!host.activate(48000, 1, 256)) {
            failed.store(true);
            return;
        }
        claphost::EventList none;
        while (!leave.load()) {
            if (host.process(256, none) != CLAP_PROCESS_CONTINUE) failed.store(true);
            host.pump(0.02);
            resting.store(host.timerCount() == 0);
        }
        host.destroy();
        if (!host.violations().empty()) failed.store(true);
    }
    std::atomic<bool> leave{false};
    std::thread thread;
};

// Threads of this process named as the resting instances' lookout thread.
int lookoutThreads() {
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        if (velorin::test::readFile(task.path().string() + "/comm") == "Velorin rest\n") ++count;
    return count;
}

bool within(double seconds, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}

// Two resting instances, each on a main thread of its own, look from one
// thread, which ends with the last of them in either order.
TEST(ClapBundle, RestingInstancesShareOneLookoutThreadThatEndsWithTheLast) {
    claphost::Library library;
    std::string error;
    ASSERT_TRUE(library.load(kBundle, &error)) << error;
    ASSERT_EQ(lookoutThreads(), 0);
    for (const bool firstEndsFirst : {true, false}) {
        SCOPED_TRACE(firstEndsFirst ? "the first ends first" : "the second ends first");
        InstanceOnItsThread first(library);
        ASSERT_TRUE(within(20.0, [&] { return first.resting.load() || first.failed.load(); }));
        ASSERT_FALSE(first.failed.load());
        EXPECT_TRUE(within(5.0, [] { return lookoutThreads() == 1; }));
        InstanceOnItsThread second(library);
        ASSERT_TRUE(within(20.0, [&] { return second.resting.load() || second.failed.load(); }));
        ASSERT_FALSE(second.failed.load());
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(lookoutThreads(), 1) << "both rest, one thread looks";
        InstanceOnItsThread& early = firstEndsFirst ? first : second;
        InstanceOnItsThread& late = firstEndsFirst ? second : first;
        early.end();
        EXPECT_EQ(lookoutThreads(), 1) << "the other instance still rests";
        late.end();
        EXPECT_TRUE(within(5.0, [] { return lookoutThreads() == 0; })) << "the last instance ended the thread";
        EXPECT_FALSE(first.failed.load());
        EXPECT_FALSE(second.failed.load());
    }
}

// A GUI script of these tests (the fixture's path), installed as the
// machine's with the product's English strings and dialogs: without them the
// editor starts with an installation alert over its picture.
void installEditorScript(const char* fixture = "editor/Scripts/Velorin.txt") {
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    ASSERT_NE(dirs, nullptr);
    std::string machine = dirs;
    machine = machine.substr(0, machine.find(':'));
    const std::filesystem::path product = std::filesystem::path(machine) / "z-ka" / "Velorin";
    std::filesystem::create_directories(product / "Scripts");
    const std::filesystem::path locale = product / "Locale" / "en.zka-locale";
    std::filesystem::create_directories(locale);
    const std::filesystem::path strings =
        std::filesystem::path(velorin::test::fixturePath("")) / ".." / ".." / "data" / "Locale" / "en.zka-locale";
    for (const char* file : {"config.json", "strings.json"})
        std::filesystem::copy_file((strings / file).lexically_normal(), locale / file,
                                   std::filesystem::copy_options::overwrite_existing);
    const std::filesystem::path dialogs =
        std::filesystem::path(velorin::test::fixturePath("")) / ".." / ".." / "data" / "dialogs";
    std::filesystem::create_directories(locale / "dialogs");
    std::filesystem::copy(dialogs.lexically_normal(), locale / "dialogs",
                          std::filesystem::copy_options::overwrite_existing |
                              std::filesystem::copy_options::recursive);
    const std::string text = velorin::test::readFile(velorin::test::fixturePath(fixture));
    ASSERT_FALSE(text.empty());
    FILE* f = std::fopen((product / "Scripts" / "Velorin.txt").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

TEST(ClapBundleEditor, OpensHeadlessAndPaintsItsGuiAtEachScale) {
    installEditorScript();
    struct Case {
        const char* scale;
        uint32_t width, height;
        const char* golden;
    };
    for (const Case& c : {Case{"1.0", 1220, 720, "editor/editor_1x.png"}, Case{"1.5", 1830, 1080, "editor/editor_1_5x.png"}}) {
        const std::string png = velorin::test::makeTempDir("editor") + "/editor.png";
        int code = -1;
        std::string errors;
        const std::string report =
            run({"editor", kBundle, png, "--scale", c.scale, "--seconds", "0.6"}, &code, &errors);
        ASSERT_EQ(code, 0) << errors;
        EXPECT_NE(report.find("editor " + std::to_string(c.width) + " x " + std::to_string(c.height)), std::string::npos)
            << report;
        platform::cairo::RGBAImage image;
        ASSERT_TRUE(platform::cairo::readPngFile(png, image));
        platform::cairo::premultiplyPixels(image.pixels.data(), image.pixels.size() / 4);
        EXPECT_TRUE(velorin::test::matchesGolden({image.pixels.data(), image.width, image.height, image.width},
                                                 c.golden, 1))
            << "scale " << c.scale;
    }
}

// Skin editing through the test hook and through VELORIN_SKIN_EDIT=1 at
// load: the edit-mode script beside the GUI loads its panels. Both ways
// paint the same editor, and one unlike the editor without skin editing.
TEST(ClapBundleEditor, SkinEditingShowsTheEditPanels) {
    installEditorScript();
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    ASSERT_NE(dirs, nullptr);
    const std::string machine = std::string(dirs).substr(0, std::string(dirs).find(':'));
    const std::filesystem::path setup = std::filesystem::path(velorin::test::fixturePath("")) / ".." / ".." / "data" /
                                        "Scripts" / "EditorSetup.txt";
    std::filesystem::copy_file(setup.lexically_normal(), machine + "/z-ka/Velorin/Scripts/EditorSetup.txt",
                               std::filesystem::copy_options::overwrite_existing);
    const std::string dir = velorin::test::makeTempDir("skin-edit");
    int code = -1;
    std::string errors;
    run({"editor", kBundle, dir + "/hook.png", "--skin-edit", "1", "--events", "key 107"}, &code, &errors);
    ASSERT_EQ(code, 0) << errors;
    setenv("VELORIN_SKIN_EDIT", "1", 1);
    run({"editor", kBundle, dir + "/env.png", "--events", "key 107"}, &code, &errors);
    unsetenv("VELORIN_SKIN_EDIT");
    ASSERT_EQ(code, 0) << errors;
    run({"editor", kBundle, dir + "/plain.png", "--events", "key 107"}, &code, &errors);
    ASSERT_EQ(code, 0) << errors;
    std::filesystem::remove(machine + "/z-ka/Velorin/Scripts/EditorSetup.txt");

    platform::cairo::RGBAImage hook, env, plain;
    ASSERT_TRUE(platform::cairo::readPngFile(dir + "/hook.png", hook));
    ASSERT_TRUE(platform::cairo::readPngFile(dir + "/env.png", env));
    ASSERT_TRUE(platform::cairo::readPngFile(dir + "/plain.png", plain));
    EXPECT_TRUE(hook.pixels == env.pixels);
    EXPECT_FALSE(hook.pixels == plain.pixels) << "without skin editing there are no panels";
}

// What a user answers in place and what opens over the editor, through the
// host's steps on a small panel (a text field, a knob, an editable label):
// "answer text" types into the field the next click opens; a context menu
// left open is in the written picture, and gone again after the next press
// or once answered; a described dialog stays up over the editor until
// "answer dialog" leaves it through a button.
TEST(ClapBundleEditor, AnswersTextFieldsAndDrawsTheMenusAndDialogsLeftOpen) {
    installEditorScript("editor/Scripts/Popups.txt");
    const std::string dir = velorin::test::makeTempDir("popups");
    const auto picture = [&](const std::string& name, const std::string& events) {
        int code = -1;
        std::string errors;
        run({"editor", kBundle, dir + "/" + name, "--events", events}, &code, &errors);
        EXPECT_EQ(code, 0) << errors;
        platform::cairo::RGBAImage image;
        EXPECT_TRUE(platform::cairo::readPngFile(dir + "/" + name, image)) << name;
        platform::cairo::premultiplyPixels(image.pixels.data(), image.pixels.size() / 4);
        return image;
    };
    const auto matches = [](const platform::cairo::RGBAImage& image, const char* golden) {
        return velorin::test::matchesGolden({image.pixels.data(), image.width, image.height, image.width}, golden, 1);
    };
    EXPECT_TRUE(matches(picture("text.png", "answer text Hello there;press 100 24;release 100 24"),
                        "editor/popups_text_1x.png"));
    EXPECT_TRUE(matches(picture("menu.png", "rpress 32 68;rrelease 32 68"), "editor/popups_menu_1x.png"));
    const std::string doubleClick = "press 100 172;release 100 172;press 100 172;release 100 172;advance 0.1";
    EXPECT_TRUE(matches(picture("dialog.png", doubleClick), "editor/popups_dialog_1x.png"));

    const platform::cairo::RGBAImage plain = picture("plain.png", "advance 0.1");
    EXPECT_TRUE(picture("cancelled.png", doubleClick + ";answer dialog Cancel;advance 0.1").pixels == plain.pixels)
        << "the dialog closed through its button";
    EXPECT_TRUE(picture("closed.png", "rpress 32 68;rrelease 32 68;press 300 120;release 300 120").pixels ==
                plain.pixels)
        << "a press outside closes the menu";
    EXPECT_TRUE(picture("answered.png", "answer menu Mouse wheel in steps;rpress 32 68;rrelease 32 68").pixels ==
                plain.pixels)
        << "an answered menu closed";
}

TEST(ClapBundleEditor, BadStepsAndOptionsAreRefused) {
    const std::string png = velorin::test::makeTempDir("editor") + "/editor.png";
    int code = -1;
    std::string errors;
    run({"editor", kBundle, png, "--scale", "9"}, &code, &errors);
    EXPECT_EQ(code, 2) << errors;
    run({"editor", kBundle, png, "--seconds", "0.4", "--events", "press 10 10;fly 1 2"}, &code, &errors);
    EXPECT_EQ(code, 1);
    EXPECT_NE(errors.find("cannot play the step 'fly 1 2'"), std::string::npos) << errors;
    run({"editor", kBundle, png, "--skin-edit", "yes"}, &code, &errors);
    EXPECT_EQ(code, 2) << errors;
}

claphost::RenderResult render(const claphost::RenderSettings& settings, std::string* report = nullptr) {
    std::ostringstream out, err;
    claphost::RenderResult result;
    EXPECT_EQ(claphost::runRender(kBundle, settings, out, err, &result), 0) << err.str();
    if (report) *report = out.str();
    return result;
}

bool same(const claphost::RenderResult& a, const claphost::RenderResult& b, size_t from = 0) {
    if (a.left.size() != b.left.size()) return false;
    for (size_t i = from; i < a.left.size(); ++i)
        if (std::memcmp(&a.left[i], &b.left[i], sizeof(float)) || std::memcmp(&a.right[i], &b.right[i], sizeof(float)))
            return false;
    return true;
}

double peak(const claphost::RenderResult& r) {
    double p = 0.0;
    for (size_t i = 0; i < r.left.size(); ++i) {
        if (!std::isfinite(r.left[i]) || !std::isfinite(r.right[i])) return NAN;
        p = std::max({p, std::fabs(double(r.left[i])), std::fabs(double(r.right[i]))});
    }
    return p;
}

// A render in which the host stops calling process for a while without
// deactivating: the held chord's note-offs (at 5 s) fall in the stall, the
// track is silent meanwhile, and nothing sounds after it.
TEST(ClapBundleRender, AStallLeavesTheInstanceOutAndTheChordEndsWithIt) {
    claphost::RenderSettings settings;
    settings.held = 3;
    settings.seconds = 6.0;
    settings.stallAt = 4.0;
    settings.stallFor = 1.5;
    settings.out.clear();
    const claphost::RenderResult result = render(settings);
    ASSERT_EQ(result.left.size(), 6u * 48000u);
    const auto peakIn = [&](double from, double to) {
        float p = 0.0f;
        for (size_t i = static_cast<size_t>(from * 48000); i < static_cast<size_t>(to * 48000); ++i)
            p = std::max({p, std::fabs(result.left[i]), std::fabs(result.right[i])});
        return p;
    };
    EXPECT_GT(peakIn(3.0, 4.0), 1e-3f) << "the chord is heard before the stall";
    EXPECT_EQ(peakIn(4.0, 5.5), 0.0f) << "the left-out track is silent";
    EXPECT_LT(peakIn(5.5, 6.0), 1e-6f) << "the chord ended with the stall";
}

// The default patch with a different filter and first oscillator, as a
// patch file.
std::string brighterPatch() {
    const std::string dir = velorin::test::makeTempDir("patch");
    int code = -1;
    std::string errors;
    run({"state-save", kBundle, dir + "/state"}, &code, &errors);
    EXPECT_EQ(code, 0) << errors;
    std::string patch = velorin::test::readFile(dir + "/state");
    patch = patch.substr(patch.find('\n') + 1);
    for (const auto& [from, to] : {std::pair<std::string, std::string>{"Cutoff=35.00", "Cutoff=140.00"},
                                   std::pair<std::string, std::string>{"Vol=70.00", "Vol=100.00"}}) {
        const size_t at = patch.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) patch.replace(at, from.size(), to);
    }
    return patch;
}

TEST(ClapBundleRender, DefaultPatchIsAudibleFiniteAndTheSameEveryTime) {
    claphost::RenderSettings s;
    s.seconds = 1.5;
    s.out = velorin::test::makeTempDir("render") + "/demo.wav";
    std::string report;
    const claphost::RenderResult a = render(s, &report);
    ASSERT_EQ(a.left.size(), 72000u);
    EXPECT_GT(peak(a), 0.01) << "notes start at 0.5 s";
    EXPECT_NE(report.find("wrote " + s.out + ": 1.500 s, 48000 Hz, stereo, block 512"), std::string::npos) << report;
    EXPECT_NE(report.find("peak "), std::string::npos);
    EXPECT_NE(report.find("speed "), std::string::npos);
    EXPECT_GT(velorin::test::readFile(s.out).size(), 72000u * 8u);

    s.out.clear();
    EXPECT_TRUE(same(a, render(s))) << "a second render differs";
    s.block = 64;
    EXPECT_TRUE(same(a, render(s), 48000)) << "64-frame blocks play otherwise than 512-frame blocks";
}

// The instance a host inserts is the default patch: a fresh instance saves
// the state and plays the sound of one that loaded data/Default.vxp as a
// preset, byte for byte (the name the state carries aside: the fresh one is
// the engine's initial patch, "initialize") and bit for bit.
TEST(ClapBundleRender, AFreshInstanceIsTheDefaultPatchLoadedAsAPreset) {
    const std::string dir = velorin::test::makeTempDir("fresh");
    const std::string preset = dir + "/Default.vxp";
    ASSERT_TRUE(velorin::test::writeFile(preset, velorin::test::readFile(velorin::test::dataPath("Default.vxp"))));
    int code = -1;
    std::string errors;
    run({"state-save", kBundle, dir + "/fresh"}, &code, &errors);
    ASSERT_EQ(code, 0) << errors;
    run({"state-save", kBundle, dir + "/loaded", "--load", preset}, &code, &errors);
    ASSERT_EQ(code, 0) << errors;
    const std::string fresh = velorin::test::readFile(dir + "/fresh");
    ASSERT_FALSE(fresh.empty());
    EXPECT_TRUE(velorin::test::withoutPresetName(fresh) ==
                velorin::test::withoutPresetName(velorin::test::readFile(dir + "/loaded")))
        << "the fresh instance's state differs from the default patch's";

    claphost::RenderSettings s;
    s.seconds = 2.5;
    const claphost::RenderResult plain = render(s);
    s.patch = preset;
    const claphost::RenderResult loaded = render(s);
    EXPECT_TRUE(same(plain, loaded)) << "the fresh instance plays another sound than the default patch";
    // The default patch's reverb and delay make it stereo.
    const auto sideDB = [](const claphost::RenderResult& r) {
        double sum = 0.0;
        for (size_t i = 0; i < r.left.size(); ++i) sum += std::pow(0.5 * (double(r.left[i]) - r.right[i]), 2);
        return 10.0 * std::log10(sum / double(std::max<size_t>(r.left.size(), 1)) + 1e-30);
    };
    EXPECT_GT(sideDB(plain), -50.0);
    std::printf("CLAP: side signal %.1f dBFS fresh, %.1f dBFS with the default patch loaded\n", sideDB(plain),
                sideDB(loaded));
}

TEST(ClapBundleRender, PresetLoadAndProgramChangeChangeTheSound) {
    claphost::RenderSettings s;
    s.seconds = 1.5;
    s.out.clear();
    const claphost::RenderResult plain = render(s);

    const std::string patch = brighterPatch();
    const std::string dir = velorin::test::makeTempDir("presets");
    ASSERT_TRUE(velorin::test::writeFile(dir + "/Bright.vxp", patch));
    s.patch = dir + "/Bright.vxp";
    const claphost::RenderResult preset = render(s);
    EXPECT_FALSE(same(plain, preset)) << "the .vxp preset changed nothing";

    // The engine scans the machine's "MIDI Programs" folder when the first
    // instance starts; program 0 is its first preset.
    const char* machine = std::getenv("XDG_DATA_DIRS");
    ASSERT_NE(machine, nullptr);
    const std::string programs = std::string(machine) + "/Audio/Presets/z-ka/Velorin/MIDI Programs";
    ASSERT_TRUE(velorin::test::writeFile(programs + "/A Bright.vxp", patch));
    ASSERT_TRUE(velorin::test::writeFile(programs + "/B Bright.vxp", patch));
    s.patch.clear();
    s.program = 0;
    const claphost::RenderResult changed = render(s);
    EXPECT_FALSE(same(plain, changed)) << "the program change changed nothing";
    // The machine folder is the whole program's: the next test's machine
    // has no programs.
    std::filesystem::remove_all(programs);
}

TEST(ClapBundleRender, ParametersListWithTextsThatReadBack) {
    std::ostringstream out, err;
    ASSERT_EQ(claphost::runParams(kBundle, out, err), 0) << err.str();
    const std::string list = out.str();
    EXPECT_EQ(list.rfind("id\tname\tmodule\tflags\trange\tvalue\ttext\n", 0), 0u);
    EXPECT_NE(list.find("\tFilt1 | Cutoff\tFilt1\tautomatable"), std::string::npos);
    EXPECT_NE(list.find(" parameters, "), std::string::npos);
}

TEST(ClapBundleRender, ProcessAllocatesNothingOverAThousandBlocks) {
    Loaded loaded;
    ASSERT_NE(loaded.host->plugin(), nullptr);
    claphost::Host& host = *loaded.host;
    const auto* params = host.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    ASSERT_NE(params, nullptr);
    clap_param_info_t cutoff{};
    for (uint32_t i = 0; i < params->count(host.plugin()); ++i) {
        clap_param_info_t info{};
        if (params->get_info(host.plugin(), i, &info) && std::strcmp(info.name, "Filt1 | Cutoff") == 0 &&
            std::strcmp(info.module, "Filt1") == 0)
            cutoff = info;
    }
    ASSERT_STREQ(cutoff.name, "Filt1 | Cutoff");
    ASSERT_TRUE(host.activate(48000, 1, 64));
    host.setBuffers(2, 0, 64);

    // Every kind of event, prepared before the blocks run.
    std::vector<std::unique_ptr<claphost::EventList>> lists;
    for (int block = 0; block < 1000; ++block) {
        auto& e = *lists.emplace_back(std::make_unique<claphost::EventList>());
        if (block % 50 == 0)
            for (int16_t key : {48, 55, 60, 64, 67, 71, 74, 79}) e.addNote(CLAP_EVENT_NOTE_ON, key % 64, 0, key, 0.8);
        if (block % 50 == 40)
            for (int16_t key : {48, 55, 60, 64, 67, 71, 74, 79}) e.addNote(CLAP_EVENT_NOTE_OFF, key % 64, 0, key, 0.2);
        e.addParamValue(block % 64, cutoff.id, 20.0 + block % 100);
        e.addMidi(7, 0xE0, 0, static_cast<uint8_t>(block % 128));
        e.addMidi(9, 0xB0, 1, static_cast<uint8_t>(block % 128));
    }
    long allocations = 0;
    std::optional<velorin::test::AllocationProbe> probe;
    int block = 0;
    host.beforeProcess = [&] {
        if (block > 0) probe.emplace();  // the first block sets the transport going
    };
    host.afterProcess = [&] {
        if (probe) allocations += probe->count();
        probe.reset();
    };
    clap_event_transport_t transport{};
    transport.header = {sizeof transport, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_IS_PLAYING;
    transport.tempo = 128.0;
    host.setTransport(&transport);
    for (block = 0; block < 1000; ++block) ASSERT_EQ(host.process(64, *lists[block]), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(allocations, 0);
    host.destroy();
    EXPECT_TRUE(host.violations().empty()) << host.violations().front();
}

}  // namespace
