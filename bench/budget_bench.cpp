// The main thread's budget: each thing a user does on the product's skin,
// measured as the time the main thread is busy before it returns to the run
// loop. The host's whole window (its mixer, its transport, other plug-ins)
// waits for as long as that, so the longest such stretch of an action is
// what is reported (its "Time"; "busy_ms" adds up all of them).
//
// The CLAP plug-in linked into this program runs through the test host with
// its editor open headless on a copy of the staged product data and the
// factory presets, in a temporary home. An action's stretches are its input
// events (each a call from the run loop) and every run-loop pass and view
// timer tick after it, until the action's effect is complete: its worker has
// ended and its result has come in. Workers run meanwhile in real time.
//
// Targets: 16 ms per stretch (one frame), 100 ms for opening the editor.
// Work that takes longer runs on a worker with a progress display.
//
// BUDGET_LOG=1 in the environment lets the product's log through.
//
// Under callgrind (--collect-atstart=no) only the actions' stretches are
// collected, not the setting up around them: the instruction count of an
// action is the total divided by the repetitions.
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchHome.h"
#include "ClapHost.h"
#include "OX_CLAP/OX_CLAP_Entry.h"
#include "OX_CLAP/OX_CLAP_Plugin.h"
#include "OX_CLAP/OX_CLAP_TestEditor.h"
#include "OX_CLAP/OX_CLAP_View_Interface.h"
#include "OX_View/OX_ArchiveReceiver.h"
#include "OX_View/OX_GuiObject.h"
#include "OX_View/OX_ViewControl.h"
#include "OrvexFrame/script/OX_WavFile.h"
#include "OrvexFrame/std/OX_STD.h"
#include "RawZip.h"
#include "platform/x11/view/OX_X11EditorView.h"
#include "platform/x11/view/OX_X11ViewMan.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetDatabase.h"
#include "presets/OX_PresetFileFolder.h"
#include "OX_View/Controls/PresetViews/OX_ViewPresetLists.h"
#include "spline/editor/OX_UnorderedSplineEditor.h"

namespace {

namespace fs = boost::filesystem;
using Clock = std::chrono::steady_clock;
constexpr double kTick = 1.0 / 60.0;

// A temporary home whose machine folder holds the staged product data and
// the factory presets; made once per program. The product's own panel has
// no curve editor (no engine module takes a curve), so the curve actions run
// in a second home whose skin adds the curve editor's overlay and its shape
// pictures, as a skin that offers it does (the tests' overlay).
std::string makeHome(bool withCurves) {
    const fs::path root = fs::temp_directory_path() / fs::unique_path("velorin-budget-%%%%%%");
    const fs::path product = root / "machine" / "z-ka" / "Velorin";
    fs::create_directories(product);
    fs::copy(VELORIN_DATA_STAGE, product, fs::copy_options::recursive);
    if (withCurves) {
        const fs::path overlay = fs::path(VELORIN_EDITOR_FIXTURES) / "Scripts" / "CurvesOverlay.txt";
        std::ofstream skin((product / "Scripts" / "Velorin.txt").string(), std::ios::app | std::ios::binary);
        std::ifstream add(overlay.string(), std::ios::binary);
        skin << add.rdbuf();
        for (fs::directory_iterator it(fs::path(VELORIN_EDITOR_FIXTURES) / "Images"), end; it != end; ++it)
            fs::copy_file(it->path(), product / "Images" / it->path().filename(),
                          fs::copy_options::overwrite_existing);
    }
    const fs::path presets = root / "machine" / "Audio" / "Presets" / "z-ka" / "Velorin";
    fs::create_directories(presets);
    for (fs::directory_iterator it(VELORIN_PRESETS_STAGE), end; it != end; ++it)
        fs::copy_file(it->path(), presets / it->path().filename());
    fs::create_directories(root / "data");
    fs::create_directories(root / "files");
    // The copies, the 30-second wave and the exports go with the program.
    static std::vector<std::string> made;
    if (made.empty())
        std::atexit([] {
            for (const std::string& dir : made) {
                boost::system::error_code ignored;
                fs::remove_all(dir, ignored);
            }
        });
    made.push_back(root.string());
    return root.string();
}

const std::string& home() {
    static const std::string dir = makeHome(false);
    return dir;
}

const std::string& curvesHome() {
    static const std::string dir = makeHome(true);
    return dir;
}

std::string homeFile(const std::string& name) { return home() + "/files/" + name; }

// Thirty seconds of a voice gliding from 110 Hz to 220 Hz, at 44.1 kHz.
const std::string& thirtySecondWave() {
    static const std::string path = [] {
        const int64_t n = 30 * 44100;
        std::vector<float> s(static_cast<size_t>(n));
        double phase = 0;
        for (int64_t i = 0; i < n; ++i) {
            phase += (110.0 + 110.0 * double(i) / double(n)) / 44100.0;
            s[size_t(i)] = float(0.6 * std::sin(2 * M_PI * phase) + 0.2 * std::sin(6 * M_PI * phase));
        }
        const std::string file = homeFile("voice.wav");
        writeAudioWavFile(file.c_str(), s.data(), uint64_t(n), 1, 44100);
        return file;
    }();
    return path;
}

// A sound set of this product with one preset, new each time (its title).
std::string soundSet(int number) {
    const std::string title = "Budget Set " + std::to_string(number);
    const std::string preset = [] {
        std::string text;
        for (fs::directory_iterator it(VELORIN_PRESETS_STAGE), end; it != end; ++it) {
            if (it->path().extension() != ".vxp") continue;
            FILE* f = std::fopen(it->path().c_str(), "rb");
            char buffer[4096];
            for (size_t n; f && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) text.append(buffer, n);
            if (f) std::fclose(f);
            break;
        }
        return text;
    }();
    velorin::test::RawZip zip;
    zip.add("config.json", R"({"type": "zka-soundset", "title": ")" + title +
                               R"(", "main_product": "Velorin", "sub_product": ["Velorin"]})");
    zip.add("Presets/" + title + "/One.vxp", preset);
    const std::string path = homeFile(title + ".zka-soundset");
    zip.write(path);
    return path;
}

// The longest stretch of an action and the sum of all.
struct Stretches {
    double longest = 0.0, total = 0.0;
    int count = 0;
    int longestAt = -1;  // which stretch was the longest, counted from 0
    // The area the stretches painted, in editors (1 is the whole editor
    // painted once): what a repaint costs grows with it.
    double painted = 0.0;
    void add(double ms) {
        if (ms > longest) {
            longest = ms;
            longestAt = count;
        }
        total += ms;
        ++count;
    }
    void add(const Stretches& other) {
        if (other.longest > longest) {
            longest = other.longest;
            longestAt = count + other.longestAt;
        }
        total += other.total;
        count += other.count;
        painted += other.painted;
    }
};

// Whether the stretches timed now belong to a measured action.
bool measuring = false;

template <class F>
double timed(F&& f) {
    if (measuring) CALLGRIND_TOGGLE_COLLECT;
    const auto start = Clock::now();
    f();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (measuring) CALLGRIND_TOGGLE_COLLECT;
    return ms;
}

// Marks the stretches of an action for callgrind while it lives.
struct Measured {
    Measured() { measuring = true; }
    ~Measured() { measuring = false; }
};

// One instance of the product with its editor.
class Product {
public:
    explicit Product(const std::string& homeDir = home()) {
        OX_STD::logMuted = std::getenv("BUDGET_LOG") ? 0 : 1;
        benchhome::pointHomeAt(homeDir);
        if (!library.attach(&OX_CLAP_Entry::entry(), "linked")) {
            error = "no entry";
            return;
        }
        host = std::make_unique<claphost::Host>(library);
        if (!host->create("com.z-ka.Velorin") || !host->init()) {
            error = "the plug-in did not start";
            return;
        }
        plugin = host->plugin();
        instance = dynamic_cast<OX_CLAP_Plugin*>(ClapPluginBase::from(plugin));
        editor = host->extension<velorin_test_editor_t>(VELORIN_EXT_TEST_EDITOR);
        gui = host->extension<clap_plugin_gui_t>(CLAP_EXT_GUI);
        if (!instance || !editor || !gui) error = "no editor";
    }
    ~Product() {
        host.reset();
        OX_STD::logMuted = 0;
    }

    // Opens the editor: the stretch of the open call.
    double open() {
        bool opened = false;
        const double ms = timed([&] { opened = editor->open(plugin, 1.0, nullptr, nullptr); });
        if (!opened) error = "the editor did not open";
        return ms;
    }
    void close() { gui->destroy(plugin); }

    // One pass of the host's run loop and one view timer tick, each a stretch.
    void tick(Stretches& s) {
        s.add(timed([&] { host->pumpOnce(); }));
        s.add(timed([&] { editor->advance(plugin, kTick); }));
        const double area = paintedArea();
        if (measuring) s.painted += area;
    }
    // The area painted since the last call, in editors (paints happen in
    // the ticks, so every tick takes what it painted).
    double paintedArea() {
        OX_X11EditorView* view = instance->getEditorView();
        if (!view || view->getWidth() <= 0 || view->getHeight() <= 0) return 0.0;
        double area = 0.0;
        for (const OX_Rect& r : view->takePaintedRegions()) area += double(r.w) * r.h;
        return area / (double(view->getWidth()) * view->getHeight());
    }
    Stretches ticks(double seconds) {
        Stretches s;
        for (double t = 0; t < seconds; t += kTick) tick(s);
        return s;
    }
    // Ticks (with real time passing for workers) until `done`, at most `seconds`.
    Stretches ticksUntil(const std::function<bool()>& done, double seconds) {
        Stretches s;
        const auto until = Clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && Clock::now() < until) {
            tick(s);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (!done()) error = "the action did not finish";
        return s;
    }

    OX_X11ViewMan* vm() const { return instance->getEditorViewMan(); }
    template <class T = OX_ViewControl>
    T* control(const char* name) const {
        return vm() ? dynamic_cast<T*>(OX_GuiObject::findSiblingByName(vm()->getRootControl(), name)) : nullptr;
    }
    // A press and a release at the centre of a control, then the ticks that
    // show what it did.
    Stretches click(const char* name, int button = 1) {
        Stretches s;
        OX_ViewControl* c = control(name);
        if (!c) {
            error = "the skin lacks a control the action needs";
            return s;
        }
        const OX_Rect& r = *c->getRect();
        clickAt(r.x + r.w / 2, r.y + r.h / 2, s, button);
        s.add(ticks(0.25));
        return s;
    }
    void clickAt(double x, double y, Stretches& s, int button = 1) {
        s.add(timed([&] { editor->mouse(plugin, VELORIN_TEST_EDITOR_PRESS, x, y, uint32_t(button), 0); }));
        s.add(timed([&] { editor->mouse(plugin, VELORIN_TEST_EDITOR_RELEASE, x, y, uint32_t(button), 0); }));
    }
    Stretches drop(const std::string& path, const char* onto) {
        Stretches s;
        OX_ViewControl* c = control(onto);
        if (!c) {
            error = "the skin lacks a control the action needs";
            return s;
        }
        const OX_Rect& r = *c->getRect();
        const char* paths[] = {path.c_str()};
        s.add(timed([&] { editor->drop_files(plugin, paths, 1, r.x + r.w / 2, r.y + r.h / 2, 0, 1 | 4 | 16); }));
        return s;
    }

    // The "Presets" list, once its database has finished its first scan.
    bool presetsReady() {
        auto* wrapped = instance->getEditorBridge()
                            ? dynamic_cast<OX_ViewModulePresetList*>(
                                  instance->getEditorBridge()->getModulePresetList("Presets"))
                            : nullptr;
        ModulePresetList* list = wrapped ? &wrapped->getList() : nullptr;
        if (!list || !list->getSharedDatabase()) return false;
        list->getSharedDatabase()->waitForScan();
        return list->getDatabase(1) && list->isDatabaseIdle();
    }

    const char* error = nullptr;
    claphost::Library library;
    std::unique_ptr<claphost::Host> host;
    const clap_plugin_t* plugin = nullptr;
    OX_CLAP_Plugin* instance = nullptr;
    const velorin_test_editor_t* editor = nullptr;
    const clap_plugin_gui_t* gui = nullptr;
};

void report(benchmark::State& state, const Stretches& s) {
    state.SetIterationTime(s.longest / 1000.0);
    state.counters["busy_ms"] = s.total;
    state.counters["stretches"] = s.count;
    state.counters["longest_at"] = s.longestAt;
    state.counters["painted"] = s.painted;
}

// The product's skin with every control line repeated `copies` times, the
// copies' names (and the names their lines refer to) suffixed: a skin that
// many times larger, as a redesign with more controls, sockets and cords
// makes it. Other lines (colours, graphics) stay single.
std::string largerSkin(int copies) {
    std::string skin;
    {
        FILE* f = std::fopen((std::string(VELORIN_DATA_STAGE) + "/Scripts/Velorin.txt").c_str(), "rb");
        char buffer[65536];
        for (size_t n; f && (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) skin.append(buffer, n);
        if (f) std::fclose(f);
    }
    if (copies <= 1) return skin;
    std::string controlLines, otherLines;
    for (size_t at = 0; at < skin.size();) {
        size_t end = skin.find('\n', at);
        if (end == std::string::npos) end = skin.size();
        const std::string line = skin.substr(at, end - at + 1);
        const bool control = line.rfind("CONTROL ", 0) == 0 || line.rfind("PROPERTY ", 0) == 0 ||
                             line.rfind("PARAMETER ", 0) == 0;
        (control ? controlLines : otherLines) += line;
        at = end + 1;
    }
    std::string out = otherLines + controlLines;
    for (int k = 1; k < copies; ++k) {
        const std::string suffix = "_" + std::to_string(k);
        std::string copy;
        for (size_t at = 0; at < controlLines.size();) {
            // Every name the control lines give or refer to.
            static const char* const kKeys[] = {" name='", " parent='", " control='"};
            size_t next = std::string::npos;
            const char* key = nullptr;
            for (const char* k2 : kKeys) {
                const size_t f = controlLines.find(k2, at);
                if (f < next) {
                    next = f;
                    key = k2;
                }
            }
            if (next == std::string::npos) {
                copy.append(controlLines, at, std::string::npos);
                break;
            }
            const size_t valueStart = next + std::strlen(key);
            const size_t valueEnd = controlLines.find('\'', valueStart);
            copy.append(controlLines, at, valueEnd - at);
            const std::string value = controlLines.substr(valueStart, valueEnd - valueStart);
            // PROPERTY lines name properties too; only control names and parents change.
            const bool isPropertyName = std::strcmp(key, " name='") == 0 &&
                                        controlLines.rfind("\nPROPERTY ", next) > controlLines.rfind("\nCONTROL ", next);
            if (value != "root" && !isPropertyName) copy += suffix;
            at = valueEnd;
        }
        out += copy;
    }
    return out;
}

// Opening the editor (the view manager reading the skin and building every
// control) the first time in a new instance, as a host does after loading
// the plug-in; "reopen_ms" is the second opening of the same instance and
// "paint_ms" the longest tick after an opening (the first one paints the
// whole editor). With skin_copies 4 the skin holds every control four times.
void BM_OpenTheEditor(benchmark::State& state) {
    Product p;
    // A skin in the user's skin folder takes the installed one's place.
    const fs::path userSkin = fs::path(home()) / "data" / "z-ka" / "Velorin" / "Scripts" / "Velorin.txt";
    if (state.range(0) > 1) {
        fs::create_directories(userSkin.parent_path());
        const std::string text = largerSkin(int(state.range(0)));
        FILE* f = std::fopen(userSkin.c_str(), "wb");
        if (f) {
            std::fwrite(text.data(), 1, text.size(), f);
            std::fclose(f);
        }
    }
    for (auto _ : state) {
        measuring = true;
        const double open = p.open();
        if (p.error) {
            measuring = false;
            break;
        }
        // The view timer starts 0.3 s after the opening.
        const Stretches first = p.ticks(0.4);
        measuring = false;
        Stretches s;
        s.add(open);
        s.add(first);
        report(state, s);
        state.counters["paint_ms"] = first.longest;
        state.PauseTiming();
        // A full repaint later, with the caches warm.
        p.vm()->invalidateAll();
        Stretches again;
        p.tick(again);
        state.counters["repaint_ms"] = again.longest;
        p.close();
        state.counters["reopen_ms"] = p.open();
        p.ticks(0.1);
        p.close();
        state.ResumeTiming();
    }
    boost::system::error_code ignored;
    fs::remove(userSkin, ignored);
    if (p.error) state.SkipWithError(p.error);
}

// An editor open, settled, with the factory presets scanned.
struct Opened {
    explicit Opened(const std::string& homeDir = home()) : p(homeDir) {
        if (p.error) return;
        p.open();
        p.ticksUntil([this] { return p.presetsReady(); }, 30);
        p.ticks(0.5);
    }
    Product p;
};

void BM_OpenThePresetBrowser(benchmark::State& state) {
    Opened o;
    for (auto _ : state) {
        const Stretches s = [&] {
            Measured m;
            return o.p.click("PresetsButton");
        }();
        if (o.p.error) break;
        report(state, s);
        state.PauseTiming();
        o.p.click("PresetsButton");
        state.ResumeTiming();
    }
    if (o.p.error) state.SkipWithError(o.p.error);
}

void BM_LoadAFactoryPreset(benchmark::State& state) {
    Opened o;
    for (auto _ : state) {
        Measured m;
        const Stretches s = o.p.click("NextPresetButton");
        if (o.p.error) break;
        report(state, s);
    }
    if (o.p.error) state.SkipWithError(o.p.error);
}

void BM_OpenTheCurveEditor(benchmark::State& state) {
    Opened o(curvesHome());
    for (auto _ : state) {
        const Stretches s = [&] {
            Measured m;
            return o.p.click("CurvesButton");
        }();
        if (o.p.error) break;
        report(state, s);
        state.PauseTiming();
        o.p.click("CurvesButton");
        state.ResumeTiming();
    }
    if (o.p.error) state.SkipWithError(o.p.error);
}

// The curve editor open and found.
struct CurvesOpen : Opened {
    CurvesOpen() : Opened(curvesHome()) {
        if (p.error) return;
        p.click("CurvesButton");
        curves = p.control<OX_UnorderedSplineEditor>("CurveEditor");
        if (!curves) p.error = "the skin has no curve editor";
    }
    OX_UnorderedSplineEditor* curves = nullptr;
};

// A 30-second wave dropped onto the curve editor: read, analysed and fitted
// on a worker; the stretches include the tick that takes the curves in
// ("apply_ms": that tick alone; "worker_s": the worker's time).
void BM_ImportAThirtySecondWave(benchmark::State& state) {
    CurvesOpen o;
    const std::string wave = thirtySecondWave();
    for (auto _ : state) {
        if (o.p.error) break;
        Measured m;
        const auto start = Clock::now();
        Stretches s = o.p.drop(wave, "CurveEditor");
        Stretches apply;
        while (o.curves->isCurveWorkRunning() && Clock::now() - start < std::chrono::seconds(120)) {
            const bool ended = o.curves->curveJobs().current() &&
                               o.curves->curveJobs().current()->progress()->isDone();
            Stretches tick;
            o.p.tick(tick);
            (ended ? apply : s).add(tick);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (o.curves->isCurveWorkRunning()) o.p.error = "the import did not finish";
        state.counters["worker_s"] = std::chrono::duration<double>(Clock::now() - start).count();
        s.add(apply);
        s.add(o.p.ticks(0.1));
        if (o.p.error) break;
        report(state, s);
        state.counters["apply_ms"] = apply.longest;
    }
    if (o.p.error) state.SkipWithError(o.p.error);
}

// "ExportWav" from the curve editor's context menu, its alert answered.
void BM_ExportAWavetable(benchmark::State& state) {
    CurvesOpen o;
    for (auto _ : state) {
        if (o.p.error) break;
        Measured m;
        o.p.editor->answer(o.p.plugin, VELORIN_TEST_EDITOR_MENU, "ExportWav");
        o.p.editor->answer(o.p.plugin, VELORIN_TEST_EDITOR_ALERT, "OK");
        const OX_Rect plot = o.curves->plotRect();
        Stretches s;
        o.p.clickAt(plot.x + plot.w * 0.6, plot.y + plot.h * 0.9, s, 2);
        s.add(o.p.ticks(0.25));
        report(state, s);
    }
    if (o.p.error) state.SkipWithError(o.p.error);
}

// A sound set dropped onto the editor: checked, installed on a worker, its
// presets brought into the database; until the receiver has let it go
// ("finish_ms": the longest stretch after the worker ended, which joins it
// and brings the database and the lists up to date).
void BM_StartASoundSetInstall(benchmark::State& state) {
    Opened o;
    int number = 0;
    for (auto _ : state) {
        if (o.p.error) break;
        state.PauseTiming();
        const std::string set = soundSet(++number);
        state.ResumeTiming();
        Measured m;
        Stretches s = o.p.drop(set, "Main");
        Stretches finish;
        auto* receiver = dynamic_cast<OX_ArchiveReceiver*>(o.p.vm()->getDropReceiver());
        const std::shared_ptr<OX_DisplayInfo::Progress> progress = receiver ? receiver->getProgress() : nullptr;
        const auto until = Clock::now() + std::chrono::seconds(60);
        while (o.p.vm()->getDropReceiver() && Clock::now() < until) {
            const bool ended = progress && progress->isDone();
            Stretches tick;
            o.p.tick(tick);
            (ended ? finish : s).add(tick);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (o.p.vm()->getDropReceiver()) o.p.error = "the install did not finish";
        s.add(finish);
        s.add(o.p.ticks(0.25));
        if (o.p.error) break;
        report(state, s);
        state.counters["finish_ms"] = finish.longest;
    }
    if (o.p.error) state.SkipWithError(o.p.error);
}

// Saving a preset under a new name into the user's folder, as the save
// dialog's "Save" does: the save's own stretch, then every run-loop pass and
// timer tick of the second after it (the folder observer reports the new file
// on the run loop, and the lists follow it). Arguments: whether the preset
// browser is open, and how many presets the user's folder holds beside the
// factory bank (a home of its own, made once, holds them). "save_ms" is the
// save's own stretch, "after_ms" the longest one after it.
const std::string& userFolderHome(int presets) {
    static std::map<int, std::string> homes;
    auto it = homes.find(presets);
    if (it != homes.end()) return it->second;
    std::string dir = presets == 0 ? home() : makeHome(false);
    if (presets > 0) {
        const fs::path user = fs::path(dir) / "data" / "Audio" / "Presets" / "z-ka" / "Velorin";
        fs::create_directories(user);
        fs::path first;
        for (fs::directory_iterator f(VELORIN_PRESETS_STAGE), end; f != end; ++f)
            if (f->path().extension() == ".vxp" && (first.empty() || f->path() < first)) first = f->path();
        for (int i = 0; i < presets; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "User Preset %04d.vxp", i);
            fs::copy_file(first, user / name);
        }
    }
    return homes.emplace(presets, dir).first->second;
}

void BM_SaveAPreset(benchmark::State& state) {
    const bool browser = state.range(0) != 0;
    const int presets = int(state.range(1));
    Opened o(userFolderHome(presets));
    auto* wrapped = o.p.error ? nullptr
                              : dynamic_cast<OX_ViewModulePresetList*>(
                                    o.p.instance->getEditorBridge()->getModulePresetList("Presets"));
    ModulePresetList* list = wrapped ? &wrapped->getList() : nullptr;
    PresetFileFolder* user =
        list && list->getRoot() ? dynamic_cast<PresetFileFolder*>(list->getRoot()->find("User", false)) : nullptr;
    if (!o.p.error && !user) o.p.error = "the list has no user folder";
    if (!o.p.error && presets > 0) {
        list->setSelectedFolder(user, true);
        if (list->getItems().size() < size_t(presets)) o.p.error = "the user folder's presets were not scanned";
    }
    if (!o.p.error && browser) o.p.click("PresetsButton");
    static int number = 0;
    for (auto _ : state) {
        if (o.p.error) break;
        const std::string name = "Budget Save " + std::to_string(++number);
        Stretches s, after;
        {
            Measured m;
            bool saved = false;
            s.add(timed([&] { saved = list->savePatch(name, false, false, user); }));
            if (!saved) o.p.error = "the preset was not saved";
            const auto until = Clock::now() + std::chrono::seconds(1);
            while (Clock::now() < until) {
                o.p.tick(after);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        if (o.p.error) break;
        state.counters["save_ms"] = s.longest;
        state.counters["after_ms"] = after.longest;
        s.add(after);
        report(state, s);
    }
    if (o.p.error) state.SkipWithError(o.p.error);
}

#define BUDGET(name) BENCHMARK(name)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1)

BUDGET(BM_OpenTheEditor)->Arg(1)->Arg(4)->ArgName("skin_copies")->Repetitions(9)->ReportAggregatesOnly(true);
BUDGET(BM_OpenThePresetBrowser)->Repetitions(9)->ReportAggregatesOnly(true);
BUDGET(BM_LoadAFactoryPreset)->Repetitions(9)->ReportAggregatesOnly(true);
BUDGET(BM_OpenTheCurveEditor)->Repetitions(9)->ReportAggregatesOnly(true);
BUDGET(BM_ImportAThirtySecondWave)->Repetitions(3)->ReportAggregatesOnly(true);
BUDGET(BM_ExportAWavetable)->Repetitions(9)->ReportAggregatesOnly(true);
BUDGET(BM_SaveAPreset)
    ->ArgsProduct({{0, 1}, {0, 2000}})
    ->ArgNames({"browser", "user_presets"})
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BUDGET(BM_StartASoundSetInstall)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
