// The spline editor's wavetable export and its imports: frames built from
// the curves and their morphs, the file written into the product's export
// folder with the user told how it went, number, script and wave pastes,
// and the single-curve and multi-curve wave fits, which run on a worker and
// come in as one undoable step, or not at all when refused or cancelled.
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "CurveModuleKit.h"
#include "EditorKit.h"
#include "OX_View/OX_UndoObject.h"
#include "OX_View/OX_ViewMan.h"
#include "OrvexFrame/files/OX_ProductFolders.h"
#include "OrvexFrame/script/OX_WavFile.h"
#include "TestEnv.h"
#include "clipboard/OX_Clipboard.h"
#include "guihost/AlertPresenter.h"
#include "platform/os/Workspace.h"
#include "spline/editor/OX_UnorderedSplineEditor.h"
#include "spline/editor/UNO_CurveImport.h"
#include "spline/editor/UNO_WavetableExport.h"

namespace {

namespace sel = UNO_CurveSelect;
namespace wx = UNO_WavetableExport;
using Editor = OX_UnorderedSplineEditor;
using UnoSpline::Array;
using UnoSpline::CP_PRESENT;
using UnoSpline::CP_SELECTED;
using UnoSpline::CurvePosition;

// Module "TCrv" with four curves "Crv1".."Crv4" and the positions "Pos".
class CurveModule : public curvekit::ModuleInterface {
public:
    static constexpr int32_t kCurves = 4;
    int32_t descriptorId, positionsId, firstCurveId;

    CurveModule() {
        descriptorId = add("CurveMD", 4, sel::kDescriptorSize);
        // Read before the loop, so it is the id the first curve is about to get. Curve n is later
        // found as firstCurveId + n, which holds only while nothing else is added between the
        // curves.
        firstCurveId = int32_t(params.size());
        for (int32_t i = 0; i < kCurves; ++i)
            put(add(("Crv" + std::to_string(i + 1)).c_str(), 0x204, sizeof(Array)), *editorkit::curveOf({0.5f, 0.5f}));
        positionsId = add("Pos", 0xA04, kCurves * 8);
        // The descriptor starts from its initial contents, and only the curve count, the module
        // name, the curve name pattern and the name of the positions are written over it. The
        // copied lengths 5, 6 and 4 include the closing zero of each text, and the names must
        // match those given to add() above.
        uint8_t d[sel::kDescriptorSize];
        sel::initialDescriptor(d);
        const int32_t n = kCurves;
        std::memcpy(d + 8, &n, 4);
        std::memcpy(d + 28, "TCrv", 5);
        std::memcpy(d + 36, "Crv%d", 6);
        std::memcpy(d + 68, "Pos", 4);
        std::memcpy(blocks[size_t(descriptorId)].data(), d, sizeof d);
        // Only the first two slots are in use at the start, at the two ends of the table. The
        // script test relies on slot 3 not being marked present here.
        positionsAt(positionsId)[0] = {0, CP_PRESENT | CP_SELECTED};
        positionsAt(positionsId)[1] = {100, CP_PRESENT};
    }
    // Overwrites the slot's flags as well as its position, so a slot that was selected is only
    // present afterwards.
    void setCurve(int32_t slot, const Array& curve, float position) {
        put(firstCurveId + slot, curve);
        positionsAt(positionsId)[slot] = {position, CP_PRESENT};
    }
    const Array& curve(int32_t slot) { return curveAt(firstCurveId + slot); }
};

// An editor in its own view manager, with alerts caught by a headless presenter that tests can
// answer beforehand and read back afterwards. With `bind` false the constructor stops before any
// port is connected, so the editor works on its own curves and has not had a timer tick.
struct BoundEditor {
    CurveModule vi;
    std::unique_ptr<OX_ViewMan> vm;
    std::unique_ptr<Editor> editor;
    platform::x11::HeadlessAlertPresenter alerts;

    explicit BoundEditor(bool bind = true) {
        vm = std::make_unique<OX_ViewMan>(&vi);
        vm->registerControls();
        vm->setAlertPresenter(&alerts);
        editor = std::make_unique<Editor>(vm.get(), OX_Rect{0, 0, 420, 120});
        if (!bind) return;
        // The descriptor is connected before bindPorts(), the positions are handed over after it,
        // and one tick follows, so each bound test begins with an editor that has run its timer
        // once.
        editor->connectParameterPort(Editor::SplinePort_ModuleDescriptor, vi.param(vi.descriptorId));
        editor->bindPorts();
        editor->setParameterValue(Editor::SplinePort_Positions, vi.positionsAt(vi.positionsId));
        editor->timer();
    }
    // Members are destroyed in reverse order of declaration, which would take the alert presenter
    // first. Resetting the editor here lets it go while the presenter, the view manager and the
    // module all still exist.
    ~BoundEditor() { editor.reset(); }
};

// The expected samples of a curve that is not morphed. It uses the export's own renderFrame(), so
// tests can compare whole frames for exact equality.
std::vector<float> frameOf(const Array& curve) {
    std::vector<float> f(wx::kSamplesPerFrame);
    wx::renderFrame(curve, f.data());
    return f;
}

// Frames lie one after another without gaps, so frame i begins at i * kSamplesPerFrame. The result
// is a copy and stays valid when the buffer is filled again.
std::vector<float> frameAt(const std::vector<float>& frames, int32_t i) {
    return {frames.begin() + i * wx::kSamplesPerFrame, frames.begin() + (i + 1) * wx::kSamplesPerFrame};
}

// A fixed local time, 24 December 2023, 18:05:09, so that the exported file's name is known.
// tm_year counts from 1900 and tm_mon from 0, hence 11 for December; -1 leaves it to mktime to
// find out about daylight saving.
std::time_t christmasEve() {
    std::tm t{};
    t.tm_year = 2023 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 24;
    t.tm_hour = 18;
    t.tm_min = 5;
    t.tm_sec = 9;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// Where the tests expect exports to land, or an empty text if the folder lookup gives nothing.
std::string exportFolder() {
    auto tables = SFindDirectory(OX_FolderKind::Wavetables, OX_FolderDomain::User, "z-ka", "Velorin", "Velorin",
                                 OX_FolderCreate::PathOnly);
    return tables ? (*tables / "Export").string() : std::string();
}

TEST(WavetableExport, FramesFollowTheCurvesAndTheirMorphs) {
    auto a = editorkit::curveOf({0, 1});
    auto b = editorkit::curveOf({1, 0});
    auto c = editorkit::curveOf({0.5f, 0.5f});
    std::vector<float> frames(size_t(wx::kFrames) * wx::kSamplesPerFrame);

    // One curve: every frame is that curve.
    wx::buildFrames({{a.get(), 0}}, frames.data());
    for (int32_t f : {0, 50, 100}) EXPECT_EQ(frameAt(frames, f), frameOf(*a)) << f;

    // At 0 and 100: the ends are the curves, the middle lies between them.
    wx::buildFrames({{a.get(), 0}, {b.get(), 100}}, frames.data());
    EXPECT_EQ(frameAt(frames, 0), frameOf(*a));
    EXPECT_EQ(frameAt(frames, 100), frameOf(*b));
    // A sample is 2 * y - 1, so the first sample is -1 for the rising curve and 1 for the falling
    // one. Strictly between them means that frame 50 is neither curve.
    const float mid = frameAt(frames, 50)[0];
    EXPECT_GT(mid, -1.0f);
    EXPECT_LT(mid, 1.0f);

    // A first curve at 37.9 fills frames 0..37; a last at 60 fills 60..100.
    wx::buildFrames({{a.get(), 37.9f}, {b.get(), 60}}, frames.data());
    // The fraction is dropped, not rounded: 37.9 becomes frame 37, where rounding would give 38.
    for (int32_t f : {0, 36, 37}) EXPECT_EQ(frameAt(frames, f), frameOf(*a)) << f;
    for (int32_t f : {60, 61, 100}) EXPECT_EQ(frameAt(frames, f), frameOf(*b)) << f;

    // Two curves on one frame: the later one shows there. Positions beyond
    // the table are held to it.
    wx::buildFrames({{a.get(), 20}, {c.get(), 20.5f}, {b.get(), 250}}, frames.data());
    // 20 and 20.5 both come down to frame 20, and 250 is held to the last frame, 100.
    EXPECT_EQ(frameAt(frames, 20), frameOf(*c));
    EXPECT_EQ(frameAt(frames, 100), frameOf(*b));

    // A morph type no logic knows: the earlier curve until the later one.
    Array odd = *a;
    odd.morphType = 9;
    wx::buildFrames({{&odd, 0}, {b.get(), 100}}, frames.data());
    EXPECT_EQ(frameAt(frames, 99), frameOf(odd));
    EXPECT_EQ(frameAt(frames, 100), frameOf(*b));

    // Points beyond 0..1 give samples beyond -1..1.
    auto loud = editorkit::curveOf({1.5f, -0.5f, -0.5f});
    // y 1.5 gives 2 * 1.5 - 1 = 2. Sample 1600 of 2048 is at x 0.78, on the level second half at y
    // -0.5, which gives -2. Nothing is clipped on the way.
    EXPECT_FLOAT_EQ(frameOf(*loud)[0], 2.0f);
    EXPECT_FLOAT_EQ(frameOf(*loud)[1600], -2.0f);
}

TEST(WavetableExport, WritesTheFileAndOffersTheFolder) {
    BoundEditor b;
    auto a = editorkit::curveOf({0, 1});
    auto z = editorkit::curveOf({1, 0});
    b.vi.setCurve(0, *a, 0);
    b.vi.setCurve(1, *z, 100);
    std::vector<std::string> launched;
    // Stands in for starting a real program: it keeps the argument list and reports success. It
    // holds a reference to the local `launched`, so it has to be taken out again before the test
    // ends.
    platform::os::setLauncherForTesting([&launched](const std::vector<std::string>& argv) {
        launched = argv;
        return true;
    });
    const char* display = std::getenv("DISPLAY");
    // Copied before setenv, which may invalidate the text getenv pointed to. From here on
    // `display` only tells whether the variable was set at all, which decides between restoring
    // and unsetting it.
    const std::string savedDisplay = display ? display : "";
    setenv("DISPLAY", ":99", 1);
    // The answer has to be in place before the export, because the alert comes up inside that
    // call.
    b.alerts.answer("Show Export Folder...");
    const std::string path = b.editor->exportWavetable(christmasEve());
    platform::os::setLauncherForTesting(nullptr);
    if (display)
        setenv("DISPLAY", savedDisplay.c_str(), 1);
    else
        unsetenv("DISPLAY");
    EXPECT_EQ(path, exportFolder() + "/CurveWavetable 24-12-2023 18-05-09.wav");

    const std::string bytes = velorin::test::readFile(path);
    // Finds a chunk by its id and returns the size stored in the four bytes after it, or -1 if the
    // id does not occur. The search starts at 12, behind the RIFF mark, the file size and the WAVE
    // mark.
    auto chunk = [&bytes](const char* id) -> int64_t {
        const size_t at = bytes.find(id, 12);
        if (at == std::string::npos) return -1;
        uint32_t size;
        std::memcpy(&size, bytes.data() + at + 4, 4);
        return size;
    };
    EXPECT_EQ(chunk("fmt "), 16);
    EXPECT_GT(chunk("zkWT"), 0);
    EXPECT_EQ(chunk("clm "), 48);
    // 101 frames of 2048 samples at 4 bytes each: 101 * 2048 * 4 = 827392.
    EXPECT_EQ(chunk("data"), 827392);
    OX_WavData wav;
    ASSERT_TRUE(readWavBytes(wav, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    ASSERT_EQ(wav.samples.getNumFrames(), 101 * 2048);
    const float* s = wav.samples.getChannel(0);
    // The curves sit at 0 and 100, so the first and last frames are the curves without any
    // morphing, and the file must return their samples bit for bit in value.
    EXPECT_EQ(std::vector<float>(s, s + 2048), frameOf(*a));
    EXPECT_EQ(std::vector<float>(s + 100 * 2048, s + 101 * 2048), frameOf(*z));

    ASSERT_EQ(b.alerts.shown().size(), 1u);
    const auto& alert = b.alerts.shown()[0];
    EXPECT_EQ(alert.title, "Wavetable Exported");
    EXPECT_EQ(alert.message, path);
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"OK", "Show Export Folder..."}));
    ASSERT_EQ(launched.size(), 2u);
    EXPECT_EQ(launched[0], "xdg-open");
    EXPECT_EQ(launched[1], exportFolder());
}

TEST(WavetableExport, AFolderThatCannotBeMadeIsReported) {
    BoundEditor b;
    // A file where the export folder should be.
    boost::filesystem::remove_all(exportFolder());
    ASSERT_TRUE(velorin::test::writeFile(exportFolder(), "not a folder"));
    EXPECT_EQ(b.editor->exportWavetable(christmasEve()), "");
    ASSERT_EQ(b.alerts.shown().size(), 1u);
    EXPECT_EQ(b.alerts.shown()[0].title, "Wavetable Export failed");
    EXPECT_EQ(b.alerts.shown()[0].style, 4);
    // Takes the blocking file away again, or later exports in the same run could not make their
    // folder.
    std::remove(exportFolder().c_str());
}

TEST(WavetableExport, UnboundTheEditorsOwnCurvesAreExported) {
    BoundEditor b(false);
    b.alerts.answer("OK");
    // One second later than the other export, so the two tests do not share a file name.
    const std::string path = b.editor->exportWavetable(christmasEve() + 1);
    OX_WavData wav;
    ASSERT_TRUE(readWavFile(wav, path.c_str()));
    const float* s = wav.samples.getChannel(0);
    EXPECT_EQ(std::vector<float>(s, s + 2048), frameOf(b.editor->getEditCurve()));
    EXPECT_EQ(std::vector<float>(s + 100 * 2048, s + 101 * 2048), frameOf(b.editor->getMorphTarget()));
}

TEST(CurveImport, PointListClosesOrLevelsTheCycle) {
    using UNO_CurveImport::Settings;
    // The last sample misses the first by only 0.005, close enough to be levelled when the ends
    // are optimised.
    const float wave[] = {0.0f, 1.0f, 0.0f, -1.0f, 0.005f};
    struct Row {
        bool ends, phase;
        size_t points;
        float lastX;
        bool endsMeet;
    };
    const Row rows[] = {
        {false, false, 6, 1.0f, true},   // closed with the first y at x 1
        {false, true, 5, 1.0f, false},   // phase kept: no closing point
        {true, false, 5, 1.0f, true},    // nearly equal ends levelled
    };
    for (const Row& r : rows) {
        Settings s;
        s.optimizeEnds = r.ends;
        s.optimizePhase = r.phase;
        const auto points = UNO_CurveImport::pointList(wave, 5, s);
        ASSERT_EQ(points.size(), r.points) << r.ends << r.phase;
        EXPECT_FLOAT_EQ(points.back().x, r.lastX);
        EXPECT_EQ(std::fabs(points.back().y - points.front().y) < 1e-6f, r.endsMeet) << r.ends << r.phase;
        // Samples in -1..1 become y in 0..1, so the ends differ by 0.5 * 0.005 = 0.0025 in y.
        // Levelling spreads this over the four steps from first to last point, and point 1 takes
        // one step of it: 1 - 0.000625 = 0.999375.
        EXPECT_FLOAT_EQ(points[1].y, 1.0f - (r.ends ? 0.5f * 0.005f / 4 : 0.0f));
    }
    float bad[] = {0.0f, NAN, 0.5f};
    // One NaN makes the whole wave unusable. The 0.5 behind it must stay as it was, where scaling
    // to a peak of 1 would have changed it.
    EXPECT_FALSE(UNO_CurveImport::normalise(bad, 3));
    EXPECT_FLOAT_EQ(bad[2], 0.5f);
}

TEST(CurveImport, NumberTextsSetTheSelectedPoints) {
    BoundEditor b;
    struct Row {
        const char* text;
        float y;
    };
    // The numbers are percentages: 50 becomes y 0.5, while 250 and -5 are held to 1 and 0. Point 3
    // is left unselected to show that only selected points are set.
    for (const Row& r : {Row{"50", 0.5f}, Row{"250", 1.0f}, Row{"-5", 0.0f}}) {
        auto curve = editorkit::curveOf({0.2f, 0.2f, 0.2f, 0.2f});
        for (int32_t i : {0, 1, 2}) curve->points[i].flags |= UnoSpline::PF_SELECTED;
        OX_Clipboard::Clipboard clipboard;
        OX_Clipboard::Item item;
        item.addText(r.text, OX_Clipboard::Type::Text);
        clipboard.addItem(std::move(item));
        EXPECT_TRUE(b.editor->pasteClipboardIntoCurve(clipboard, *curve, nullptr)) << r.text;
        for (int32_t i : {0, 1, 2}) EXPECT_FLOAT_EQ(curve->points[i].XY.y, r.y) << r.text;
        EXPECT_FLOAT_EQ(curve->points[3].XY.y, 0.2f);
    }
}

TEST(CurveImport, AScriptOfThreeCurvesFillsTheFirstSlots) {
    BoundEditor b;
    auto target = editorkit::curveOf({0.2f, 0.2f});
    Standard_UNO_Edit_ZKM_Handler handler(b.editor.get());
    // The coordinates are the bits of floats in hexadecimal: 3F800000 is 1, 3F000000 is 0.5 and 0
    // is 0. Curve IDs count from 1 and slots from 0. Three curves are spread evenly over the
    // table, so they land at 0, 50 and 100.
    ASSERT_TRUE(handler.pasteScript("NumFrames=1\n"
                                    "Curve ID=1\nPX XY='0/0'\nPX XY='3F800000/3F800000'\n"
                                    "Curve ID=2\nPX XY='0/3F800000'\nPX XY='3F800000/0'\n"
                                    "Curve ID=3\nPX XY='0/3F000000'\nPX XY='3F800000/3F000000'\n",
                                    *target));
    const CurvePosition* r = b.vi.positionsAt(b.vi.positionsId);
    EXPECT_FLOAT_EQ(r[0].position, 0);
    EXPECT_FLOAT_EQ(r[1].position, 50);
    EXPECT_FLOAT_EQ(r[2].position, 100);
    EXPECT_FALSE(r[3].flags & CP_PRESENT);
    EXPECT_FLOAT_EQ(b.vi.curve(1).points[0].XY.y, 1.0f);
    EXPECT_FLOAT_EQ(b.vi.curve(2).points[0].XY.y, 0.5f);
}

// A wave of `count` samples at `rate` written to a file: a sine of `cycles`
// periods (`level` 0 is silence).
std::string waveFile(int64_t count, double cycles, int32_t rate, float level = 0.8f) {
    std::vector<float> s(static_cast<size_t>(count));
    // The cycles are spread over the whole file, so the pitch is cycles * rate / count; 320 cycles
    // in 80008 samples at 44100 come to about 176 Hz.
    for (int64_t i = 0; i < count; ++i) s[size_t(i)] = level * float(std::sin(2 * M_PI * cycles * double(i) / count));
    const std::string path = velorin::test::makeTempDir("wave") + "/wave.wav";
    EXPECT_TRUE(writeAudioWavFile(path.c_str(), s.data(), uint64_t(count), 1, rate));
    return path;
}

int32_t undoSteps(OX_ViewMan& vm) {
    int32_t n = 0;
    for (OX_UndoObject* r = vm.getUndoHistory(); r; r = r->nextRecord()) ++n;
    return n;
}

// Every curve and the positions of the module, to see that nothing changed.
struct ModuleState {
    // Copies the values, so the snapshot stays as it was while the module's blocks change.
    explicit ModuleState(CurveModule& vi) {
        for (int32_t i = 0; i < CurveModule::kCurves; ++i) curves.push_back(vi.curve(i));
        positions.assign(vi.positionsAt(vi.positionsId), vi.positionsAt(vi.positionsId) + CurveModule::kCurves);
    }
    // Compares raw bytes, so a changed selection flag or option counts as a difference too, not
    // just a changed shape.
    bool operator==(const ModuleState& o) const {
        for (size_t i = 0; i < curves.size(); ++i)
            if (std::memcmp(&curves[i], &o.curves[i], sizeof(Array)) != 0) return false;
        return std::memcmp(positions.data(), o.positions.data(), positions.size() * sizeof(CurvePosition)) == 0;
    }
    std::vector<Array> curves;
    std::vector<CurvePosition> positions;
};

TEST(CurveImport, ShortWavesFitOneCurveAndLongOnesGoThroughTheAnalysisEachAsOneStep) {
    BoundEditor b;
    // A copy, not a reference, since the import writes into the same block.
    const Array before = b.vi.curve(0);
    b.editor->startWaveImport(waveFile(10000, 1, 44100), false);
    // The main thread does not wait: the work shows until the timer takes it in.
    EXPECT_TRUE(b.editor->isCurveWorkRunning());
    // Stands in for timer ticks: it waits for the worker and takes the result in, so the module's
    // curve can be read right after it.
    EXPECT_FALSE(b.editor->curveJobs().waitAndPoll());
    EXPECT_FALSE(b.editor->wasMultiFrameImport());
    EXPECT_TRUE(b.editor->isWaveLoaded());
    const Array& fitted = b.vi.curve(0);
    ASSERT_GE(fitted.numPoints, 3);
    // Normalised to a peak of 1: the fitted sine reaches near the top.
    float top = 0;
    for (int32_t i = 0; i < fitted.numPoints; ++i) top = std::max(top, fitted.points[i].XY.y);
    // The file's sine peaks at 0.8, which without normalising would be y 0.5 + 0.4 = 0.9 and fall
    // outside the tolerance.
    EXPECT_NEAR(top, 1.0f, 0.05f);
    EXPECT_EQ(undoSteps(*b.vm), 1);
    b.vm->undo();
    EXPECT_EQ(std::memcmp(&b.vi.curve(0), &before, sizeof before), 0);

    // Taken after the undo above, so it is the state that undoing the second import must bring
    // back.
    const ModuleState single(b.vi);
    b.editor->startWaveImport(waveFile(10001 * 8, 8 * 40, 44100), false);
    b.editor->curveJobs().waitAndPoll();
    EXPECT_TRUE(b.editor->wasMultiFrameImport());
    EXPECT_FALSE(ModuleState(b.vi) == single);
    EXPECT_EQ(undoSteps(*b.vm), 1) << "the step undone before made way for it";
    b.vm->undo();
    EXPECT_TRUE(ModuleState(b.vi) == single) << "one undo takes the whole set back";
}

TEST(CurveImport, RefusedWavesChangeNoCurveAndTheUserHearsWhy) {
    // The text has the outer marks of a WAV file but no format or sample chunk behind them.
    const std::string junk = velorin::test::makeTempDir("junk") + "/junk.wav";
    ASSERT_TRUE(velorin::test::writeFile(junk, "RIFF0000WAVEjunk"));
    // The rows reach different refusals: 8000 * 61 samples at rate 8000 last 61 seconds, while the
    // last row is only 8 seconds long but holds 8000 periods. The low rate keeps these files
    // small.
    const struct Row {
        const char* what;
        std::string path;
        const char* says;  // part of the alert's text
        bool stillLoaded;  // "ImportDo" may try again with other settings
    } rows[] = {
        {"digital silence", waveFile(20000, 10, 44100, 0.0f), "silence", true},
        {"no wave at all", junk, "could not be read", false},
        {"longer than a minute", waveFile(8000 * 61, 61 * 100, 8000), "61.0 seconds long", false},
        {"more periods than the analysis takes", waveFile(8000 * 8, 8 * 1000, 8000), "periods", true},
    };
    for (const Row& r : rows) {
        // A new editor for each row, so the alerts and undo steps counted below come from this
        // import alone.
        BoundEditor b;
        const ModuleState before(b.vi);
        b.editor->startWaveImport(r.path, false);
        b.editor->curveJobs().waitAndPoll();
        EXPECT_TRUE(ModuleState(b.vi) == before) << r.what;
        // A refused import must not leave an empty step that the user would have to undo.
        EXPECT_EQ(undoSteps(*b.vm), 0) << r.what;
        ASSERT_EQ(b.alerts.shown().size(), 1u) << r.what;
        EXPECT_EQ(b.alerts.shown()[0].title, "Wave Import failed") << r.what;
        EXPECT_NE(b.alerts.shown()[0].message.find(r.says), std::string::npos) << r.what << ": " << b.alerts.shown()[0].message;
        EXPECT_EQ(b.editor->isWaveLoaded(), r.stillLoaded) << r.what;
    }
    // "ImportDo" without a wave changes nothing and starts nothing.
    BoundEditor b;
    const ModuleState before(b.vi);
    b.editor->handleToolCode(ToolCode::ImportDo, 1);
    // Checked without waiting first, since no worker may have been started at all.
    EXPECT_FALSE(b.editor->isCurveWorkRunning());
    EXPECT_TRUE(ModuleState(b.vi) == before);
}

}  // namespace
