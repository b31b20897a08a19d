// The data graph around its curves: label texts, the grids and value
// scales (bounded whatever the block's axis values), curve names, the hover
// read-out with note and cents, peak markers set, erased and snapped, the
// context menu, the "Copy Peaks" text and scope-source drops.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/graphs/OX_View_DataGraph.h"
#include "clipboard/OX_Clipboard.h"
#include "clipboard/OX_DragDrop.h"

using namespace controltest;

namespace {

using Graph = OX_View_DataGraph;

// The parameters the graph ports bind to: two byte blocks, a text and four integer sources.
// Everything hangs on the ids kept in the fields, which index blocks and texts as well, so a test
// changes a block or reads a path back through the same id it bound.
class OverlayInterface : public ControlInterface {
public:
    OverlayInterface() {
        // The maximum, 384, is also the size of the block in bytes. A test that needs a larger
        // block changes both, maxValue and the vector, before it binds the port.
        curves = addParameter(1, "Crv4", "Curves", 0x104, 0, 384, 0);
        blocks[curves].assign(384, 0);
        plot = addParameter(1, "Plot", "Plot", 0x104, 0, 1536, 0);
        blocks[plot].assign(1536, 0);
        // For a text the maximum is its capacity: the drop test relies on 512 being too small for
        // a path of 605 characters.
        samplePath = addParameter(1, "SPath", "Sample Path", ParamInfo::kKindText, 0, 512, 0);
        texts[samplePath] = "";
        for (int32_t i = 0; i < 4; ++i)
            sources[i] = addParameter(1, ("Src" + std::to_string(i)).c_str(), "Scope Source", ParamInfo::kInteger, 0,
                                      8, 0);
    }
    // A preset list, so the preset system is not busy.
    OX_ViewPresetList* getModulePresetList(const std::string& module) override {
        // With presetsReady false no list is returned, which is how a test makes the preset system
        // look busy and performDrop refuse.
        return module == "Presets" && presetsReady ? &presets : nullptr;
    }
    controltest::ReadyPresetList presets;
    bool presetsReady = true;
    int32_t curves, plot, samplePath, sources[4];
};

// Counts the two-point lines a layer strokes (text is recorded by the base).
class LineContext : public TextContext {
public:
    void strokePath(const vec2* points, int32_t count, bool closed, float width) override {
        // Grid lines are strokes of exactly two points; a stroke with more points is left out of
        // the count. The call still goes to the base, so its recording is unaffected.
        if (count == 2) lines.push_back({points[0], points[1]});
        TextContext::strokePath(points, count, closed, width);
    }
    std::vector<std::pair<vec2, vec2>> lines;
    // Returns the texts in the order they were drawn; several tests compare that order, not just
    // the content.
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& d : drawn) out.push_back(d.text);
        return out;
    }
};

struct OverlayFixture : ::testing::Test {
    OverlayFixture() {
        // graphMode is static and outlives a test, and some tests set it to 1. It is put to 2 here
        // and again in the destructor, so no test depends on which one ran before it.
        Graph::graphMode = 2;
        context.setSurfaceSize(1100, 700);
    }
    ~OverlayFixture() override { Graph::graphMode = 2; }
    // A frequency graph over 20 Hz .. 20 kHz with curve 0 given in pixels.
    Graph* frequencyGraph(OX_Rect r, std::vector<vec2> curve) {
        // Binding comes first, then the axis and curve fields are set by hand, so what a test
        // reads comes from these values and not from the block. The curve is taken in pixels as it
        // stands; offset 0.5 puts level 0 at mid height, and scale 0.01 makes one unit a hundredth
        // of the height.
        Graph* g = b.add<Graph>(r);
        b.bind(g, Graph::kPortValue, b.vi.curves);
        g->frequencyAxis = g->logFrequencyAxis = 1;
        g->axisValues[0] = 20000;
        g->axisValues[1] = 20;
        g->numCurves = 1;
        g->curveOffset[0] = 0.5f;
        g->curveScale[0] = 0.01f;
        g->curvePoints[0] = std::move(curve);
        return g;
    }
    // The x of a frequency on graph g.
    static float xOf(Graph* g, float f) {
        // Valid only for the axis of frequencyGraph: 20000 / 20 is 1000, so 20 Hz gives the left
        // edge and 20 kHz the right. On a graph at x 0 that is 1000 wide, 440 Hz gives ln 22 / ln
        // 1000 = 0.447, about x 447.
        return g->getRect()->x + g->getRect()->w * std::log(f / 20.0f) / std::log(1000.0f);
    }
    // Declared before the bench, so it is built first and destroyed last and is in place while the
    // bench sets up and tears down.
    Quiet quiet;
    BenchOf<OverlayInterface> b{1100, 700};
    LineContext context;
};

TEST(DataGraphLabels, FrequencyAndDecibelTexts) {
    // Digits are cut, not rounded: 1999 gives 1.9k and 999.9 gives 999. From 20 kHz up, at zero,
    // below zero and for NaN the text is empty.
    const std::pair<float, const char*> frequencies[] = {
        {1500, "1.5k"}, {1999, "1.9k"}, {999.9f, "999"}, {20000, ""}, {0, ""}, {-5, ""}, {NAN, ""}};
    for (const auto& [f, text] : frequencies) {
        char out[16];
        Graph::frequencyLabel(out, f);
        EXPECT_STREQ(out, text) << f;
    }
    for (const auto& [range, expected] :
         {std::pair<float, const char*>{48, "+24 +18 +12 +6 0 -6 -12 -18 "}, {50, "+25 +18 +12 +6 0 -6 -12 -18 "}}) {
        std::string texts;
        float level = range / 2;
        // Eight levels run from half the range down in eighths, so the bottom level itself has no
        // label. For a range of 50 they are 25, 18.75, 12.5, 6.25, 0 and so on, and cutting the
        // fraction towards zero gives +18 and -18.
        for (int k = 0; k < 8; ++k, level -= range / 8) {
            char out[16];
            Graph::dbLabel(out, level);
            texts += std::string(out) + " ";
        }
        EXPECT_EQ(texts, expected);
    }
}

TEST_F(OverlayFixture, AnalyserGridLabelsItsLevelsDownToMinus18) {
    // Below the top edge: a label at y 0 would not be below the previous one.
    Graph* g = b.add<Graph>({0, 10, 200, 105});
    // The curve parameter is turned into a spectrum: size, block and kind all change before the
    // port is bound.
    b.vi.param(b.vi.curves)->maxValue = Graph::kSpectrumBytes;
    b.vi.blocks[b.vi.curves].assign(Graph::kSpectrumBytes, 0);
    b.vi.param(b.vi.curves)->kind = ParamInfo::kComplex;
    b.bind(g, Graph::kPortSpectrum, b.vi.curves);
    g->setColour(b.vm.findColour("white"), Graph::kMarks);
    g->labelCount = 2;
    g->labelFrequency[0] = 1500;
    // A frequency beyond 20 kHz: the expected lists hold neither a text nor a line for it.
    g->labelFrequency[1] = 25000;
    g->labelColumn[0] = 50;
    g->drawGrid(&context);
    const auto texts = context.texts();
    EXPECT_EQ(texts, (std::vector<std::string>{"1.5k", "+24", "+18", "+12", "+6", "0", "-6", "-12", "-18"}));
    EXPECT_EQ(context.lines.size(), 1u + 8u);  // the label's grid line and eight dB lines
}

TEST_F(OverlayFixture, FrequencyGridsStayBoundedForAnyAxisValues) {
    Graph* g = frequencyGraph({0, 0, 1000, 600}, {});
    g->drawGrid(&context);
    // 20 Hz sits on the left edge (label, no line), 20 kHz on the right edge
    // (neither); 28 steps from 20 Hz.
    EXPECT_EQ(context.lines.size(), 26u);
    // The 28 steps are 20 to 90 by tens, 100 to 900 by hundreds, 1000 to 9000 by thousands, then
    // 10000 and 20000. Only the last lacks a label, hence 27 texts, while the first and the last
    // both lack a line, hence 26 lines.
    const auto texts = context.texts();
    ASSERT_EQ(texts.size(), 27u);
    EXPECT_EQ(texts.front(), "20");
    EXPECT_EQ(texts.back(), "10k");

    // maxLines is an upper bound, not the expected count; 0 therefore means that nothing may be
    // drawn. The limits are ones that a loop stepping along the axis could follow without end or
    // for far too long.
    struct Case {
        const char* what;
        uint8_t log;
        float top, bottom;
        size_t maxLines;
    };
    const Case cases[] = {
        {"log grid with a lower limit of 0", 1, 20000, 0, 0},
        {"log grid with a negative lower limit", 1, 20000, -5, 0},
        {"linear grid with a tiny step", 0, 1e-30f, 0, 1003},
        {"linear grid far to the left", 0, 0.01f, -1e9f, 1003},
        {"linear grid of NaN", 0, NAN, 0, 0},
    };
    for (const Case& k : cases) {
        // The context collects lines over its whole life, so each case must start from an empty
        // list.
        context.lines.clear();
        g->logFrequencyAxis = k.log;
        g->axisValues[0] = k.top;
        g->axisValues[1] = k.bottom;
        g->drawGrid(&context);
        EXPECT_LE(context.lines.size(), k.maxLines) << k.what;
    }
}

TEST_F(OverlayFixture, ValueScalesSpaceTheirLinesAtLeast20PixelsApart) {
    struct Case {
        float scale;
        int32_t gridYLevel;
        std::vector<std::string> labels;
    };
    // The graph is 100 pixels high with level 0 in the middle. Scale 1.0 leaves 0.5 units on each
    // side, so steps of 0.2 are 20 pixels and the last label is 0.40. Scale 0.4 gives 40 pixels
    // per unit: whole units are labelled first, then the halves 20 pixels apart.
    const Case cases[] = {
        {1.0f, 3, {"0.20", "0.40", "-0.20", "-0.40"}},  // 100 pixels per unit: five divisions
        {0.1f, 3, {"2.00", "4.00", "-2.00", "-4.00"}},  // 10 pixels per unit: a line every 2 units
        {0.01f, 3, {}},                                 // 1 pixel per unit: the zero line only
        {0.4f, 2, {"1.00", "-1.00", "0.50", "-0.50"}},
        {1.0f, 0, {}},
    };
    for (const Case& k : cases) {
        // A new context per case keeps the texts of earlier cases out of the comparison.
        LineContext c;
        c.setSurfaceSize(1100, 700);
        Graph* g = b.add<Graph>({0, 0, 300, 100});
        b.bind(g, Graph::kPortValue, b.vi.curves);
        g->numCurves = 1;
        g->pathCount[0] = 5;
        // The curve has a name, yet no expected list contains it: drawGrid writes only the scale
        // labels, and names belong to drawGraphOverlays.
        std::strcpy(g->curveNames[0], "Gain");
        g->curveOffset[0] = 0.5f;
        g->curveScale[0] = k.scale;
        g->gridYLevel = k.gridYLevel;
        g->drawGrid(&c);
        EXPECT_EQ(c.texts(), k.labels) << k.scale << " " << k.gridYLevel;
        g->destroyControl();
    }
}

TEST_F(OverlayFixture, OverlappingCurveNamesArePushedDown) {
    Graph* g = frequencyGraph({0, 0, 300, 100}, {});
    g->numCurves = 3;
    for (int32_t i = 0; i < 3; ++i) {
        g->pathCount[i] = 4;
        // The same offset for all three curves makes their names compete for one place; each
        // following name has to move 20 pixels below the one before.
        g->curveOffset[i] = 0.5f;
        std::snprintf(g->curveNames[i], 32, "C%d", i);
    }
    g->drawGraphOverlays(&context);
    ASSERT_EQ(context.drawn.size(), 3u);
    EXPECT_FLOAT_EQ(context.drawn[1].rect.y - context.drawn[0].rect.y, 20);
    EXPECT_FLOAT_EQ(context.drawn[2].rect.y - context.drawn[0].rect.y, 40);
}

TEST_F(OverlayFixture, HoverReadsNoteCentsAndTheHighestPeak) {
    // The graph is made with an empty curve because xOf needs its rectangle; the points are filled
    // in afterwards.
    Graph* graph = frequencyGraph({0, 0, 1000, 600}, {});
    const float x440 = xOf(graph, 440), x880 = xOf(graph, 880), x100 = xOf(graph, 100);
    // Peaks at 100 Hz (the highest, y 100), 440 Hz and 880 Hz.
    graph->curvePoints[0] = {{0, 500},        {x100 - 5, 400}, {x100, 100}, {x100 + 5, 400}, {x440 - 5, 400},
                             {x440, 200},     {x440 + 5, 400}, {x880 - 5, 400}, {x880, 250}, {x880 + 5, 400},
                             {999, 500}};
    // Starts at -2, a value different from both curve 0 and the -1 of no hover, so the check
    // proves that analyseHover wrote it.
    int32_t curve = -2;
    // The mouse is 20 pixels right of and 30 below the 440 Hz peak, and about 80 pixels left of
    // the 880 Hz one. The result is the peak's position, not the mouse's.
    const vec2 at = graph->analyseHover({x440 + 20, 230}, &curve);
    EXPECT_EQ(curve, 0);
    EXPECT_FLOAT_EQ(at.x, x440);
    EXPECT_STREQ(graph->hoverCallout.hoverFrequencyText, "440.00 Hz (A5 0 Cents)");
    // The second line relates the hovered peak to the highest one: 440 / 100 = 4.40. On the
    // highest peak itself the ratio is 1.00 and the level difference 0.0 dB.
    EXPECT_STREQ(graph->hoverCallout.hoverMaxText, "max @ 100.00Hz (x 4.40)");
    graph->analyseHover({x880, 260});
    EXPECT_STREQ(graph->hoverCallout.hoverFrequencyText, "880.00 Hz (A6 0 Cents)");
    graph->analyseHover({x100, 100});
    EXPECT_STREQ(graph->hoverCallout.hoverMaxText, "max @ 100.00Hz (x 1.00)");
    EXPECT_NE(std::string(graph->hoverCallout.hoverMaxLevelText).find("(d 0.0dB )"), std::string::npos);
    // Far from every peak: no hover, the texts stay.
    EXPECT_EQ(graph->analyseHover({500, 590}).x, -1);
    EXPECT_EQ(graph->hoverCurve, -1);
    EXPECT_STREQ(graph->hoverCallout.hoverMaxText, "max @ 100.00Hz (x 1.00)");
    // Moving the mouse over a graph of 800 x 500 or more hovers too; leaving ends it.
    const vec2 near{x880 + 3, 255};
    graph->mouseMoved(&near, &near);
    EXPECT_FLOAT_EQ(graph->hoverPoint.x, x880);
    graph->mouseExited();
    EXPECT_EQ(graph->hoverPoint.x, -1);
    // A plateau is no peak.
    graph->curvePoints[0] = {{0, 500}, {100, 200}, {101, 200}, {200, 500}};
    // Two neighbouring points share the top height, so neither stands above both its neighbours,
    // even with the mouse exactly on one.
    EXPECT_EQ(graph->analyseHover({100, 200}).x, -1);

    // The read-out box of a hover at the centre sits to its right.
    graph->hoverCallout.anchor = {500, 300};
    graph->drawHoverCallout(&context, *graph->getRect());
    EXPECT_GT(graph->hoverCallout.box.x, 500);
    EXPECT_NEAR(graph->hoverCallout.box.y + graph->hoverCallout.box.h / 2, 300, 1);
}

TEST_F(OverlayFixture, ClicksMarkPeaksEraseMarkersAndTheTimerSnapsThem) {
    Graph* g = frequencyGraph({0, 0, 600, 400}, {});
    const float x = xOf(g, 1000);
    g->curvePoints[0] = {{0, 300}, {x - 10, 250}, {x, 100}, {x + 10, 250}, {599, 300}};
    // About 36 pixels from the peak: near enough to mark it, but well outside the 6 pixels within
    // which a click erases a marker.
    const vec2 click{x + 30, 120};
    // Small graphs show no hover, but a click still marks the nearest peak.
    g->mouseMoved(&click, &click);
    EXPECT_EQ(g->hoverPoint.x, -1);
    EXPECT_TRUE(g->mouseDown(&click, 0));
    ASSERT_EQ(g->peakMarkers[0].size(), 1u);
    // A marker holds a frequency and a level, not pixels, so it has to pass through markerPosition
    // to find its place on the graph.
    EXPECT_NEAR(g->peakMarkers[0][0].x, 1000, 1);
    EXPECT_FLOAT_EQ(g->peakMarkers[0][0].y, g->levelAt(0, 100));
    g->mouseDown(&click, 0);
    EXPECT_EQ(g->peakMarkers[0].size(), 1u) << "the same peak updates its marker";

    // Within 6 pixels of the marker a click erases it; the tick removes it.
    const vec2 onMarker{x + 2, 102};
    g->mouseDown(&onMarker, 0);
    EXPECT_EQ(g->peakEditMode, 2);
    // Erasing only sets x to -1 and leaves the entry in the list; snapPeakMarkers removes it
    // later. Code that walks the markers in between must skip such entries.
    EXPECT_EQ(g->peakMarkers[0][0].x, -1);
    g->snapPeakMarkers();
    EXPECT_TRUE(g->peakMarkers[0].empty());

    // A marker off its curve is moved back onto it.
    g->peakMarkers[0].push_back({1000, 0});
    g->snapPeakMarkers();
    vec2 at;
    ASSERT_TRUE(g->markerPosition(0, g->peakMarkers[0][0], &at));
    EXPECT_NEAR(at.y, 100, 0.01);
    // Markers without a position: outside the range or not a number.
    for (vec2 m : {vec2{10, 0}, vec2{30000, 0}, vec2{NAN, 0}, vec2{1000, NAN}})
        EXPECT_FALSE(g->markerPosition(0, m, &at)) << m.x << " " << m.y;
}

TEST_F(OverlayFixture, ContextMenuOffersModesByPortAndSize) {
    struct Case {
        OX_Rect r;
        bool scope;
        const char* menu;
    };
    // The first graph is high enough but narrower than 800 pixels and has no scope port. The
    // second just reaches 800 x 500 and has one, and its menu gains fire, wind and the two hover
    // entries.
    const Case cases[] = {
        {{0, 0, 700, 600}, false, "eco\nfast\nglow [x]\n-\nCopy Peaks\n"},
        {{0, 0, 800, 500}, true, "eco\nfast\nglow [x]\nfire\nwind\n-\nHover Peaks [x]\nHover Closest\n-\nCopy Peaks\n"},
    };
    for (const Case& k : cases) {
        Graph* g = frequencyGraph(k.r, {});
        if (k.scope) b.bind(g, Graph::kPortScope, b.vi.plot);
        // An empty choice picks no entry: the menu is only recorded, and the mode stays at 2,
        // "glow", for the next case.
        b.menus.choose("");
        const vec2 p{10, 10};
        EXPECT_TRUE(g->mouseDown(&p, 2));
        std::string shown = b.menus.lastMenuText();
        EXPECT_EQ(shown, k.menu);
        g->destroyControl();
    }
    Graph* g = frequencyGraph({0, 0, 300, 200}, {});
    b.menus.choose("fast");
    const vec2 p{10, 10};
    g->mouseDown(&p, 2);
    // Modes count from 0 in menu order, so "fast" is 1. The choice goes both into the static field
    // and into the stored preference.
    EXPECT_EQ(Graph::graphMode, 1);
    EXPECT_STREQ(b.vm.getPreferenceValue("DataGraph", "Graph Mode", 1), "fast");
}

TEST_F(OverlayFixture, CopyPeaksTextFromMarkersOrFoundHarmonics) {
    Graph* g = frequencyGraph({0, 0, 1000, 400}, {});
    std::strcpy(g->curveNames[0], "Out");
    // The entry of -1 is an erased marker: it is neither listed nor counted. The first number of
    // each line is the multiple of the fundamental, so 400 over 200 gives 2.
    g->peakMarkers[0] = {{200, -3}, {400, -6}, {-1, -1}, {600, -9}};
    const std::string marked = g->peaksText();
    EXPECT_EQ(marked, "Spectral Peaks Fundamental 1.0 = 200Hz\nGraph Out (3 peaks)\n1,-3\n2,-6\n3,-9\n");
    g->copyPeaksToClipboard();
    EXPECT_EQ(b.vm.getClipboard().getText(OX_Clipboard::Text).value_or(""), marked);

    // Without markers: one peak per stretch between dips below the bottom,
    // and the fundamental with the most harmonics.
    for (auto& list : g->peakMarkers) list.clear();
    // The graph is 400 high, so points at y 500 lie below its bottom and end one stretch; each
    // frequency then adds a peak at y 200 and another dip.
    std::vector<vec2> curve{{0, 500}};
    for (float f : {100.0f, 200.0f, 300.0f, 450.0f}) {
        const float x = xOf(g, f);
        curve.insert(curve.end(), {{x - 3, 300}, {x, 200}, {x + 3, 300}, {x + 6, 500}});
    }
    curve.push_back({999, 500});
    g->curvePoints[0] = curve;
    const std::string found = g->peaksText();
    // Searching backwards from position 0 tests whether the text starts this way. 100 Hz wins
    // because 200 and 300 are its multiples; 450 is not one, yet it still counts among the four
    // peaks.
    EXPECT_EQ(found.rfind("Spectral Peaks Fundamental 1.0 = 100", 0), 0u) << found;
    EXPECT_NE(found.find("(4 peaks)"), std::string::npos);

    // No peaks at all: nothing.
    g->curvePoints[0] = {{0, 500}, {10, 500}, {20, 500}};
    EXPECT_EQ(g->peaksText(), "");
}

// A filter response drawn directly ("fast"): stroked band outlines with
// their area, the log frequency grid with labels, value scales, curve
// names, the caption, a peak marker and the hover box.
TEST_F(OverlayFixture, FrequencyResponseGolden) {
    BenchOf<OverlayInterface> bench{820, 420};
    Graph::graphMode = 1;
    // The mode is set in the static field and as a preference of this bench's own vm, the same two
    // places a menu choice writes.
    bench.vm.setPreference("DataGraph", "Graph Mode", "fast", 1, 1, false);
    const int32_t n = 96;
    // The block is a header of 384 bytes followed by two curves of n floats, 384 + 4 * 2 * 96 =
    // 1152 bytes.
    std::vector<uint8_t> block(384 + 4 * 2 * n, 0);
    // Copies a value to a byte offset, as wide as the type of the argument: a plain integer or a
    // float takes four bytes, a uint64_t or a double eight. The literals' types are therefore part
    // of the layout.
    auto put = [&block](size_t at, auto v) { std::memcpy(block.data() + at, &v, sizeof v); };
    put(0, 2);
    put(4, n);
    std::memcpy(block.data() + 16, "Filter", 7);
    put(144, 0.55f);
    put(148, 0.2f);
    put(160, 0.012f);
    put(164, 0.1f);
    put(176, static_cast<uint64_t>(n));
    put(184, static_cast<uint64_t>(n));
    put(208, 20000.0f);
    put(212, 20.0f);
    put(352, 3);
    for (int32_t i = 0; i < n; ++i) {
        // Samples are evenly spaced on the logarithmic axis, from 20 Hz at i = 0 to 20 kHz at i =
        // 95.
        const float f = 20.0f * std::pow(1000.0f, static_cast<float>(i) / (n - 1));
        const float r = f / 1500.0f;
        // A resonance at 1500 Hz: with r = 1 only r * r / 9 remains, which gives about +9.5 dB.
        // Above it a further 12 dB per octave is taken off.
        const float db = -10 * std::log10((1 - r * r) * (1 - r * r) + r * r / 9.0f) - (r > 1 ? 12 * std::log2(r) : 0);
        // Stored values are offset plus level times scale, matching the 0.55 and 0.012 in the
        // header: 9.5 dB becomes about 0.66 of the height.
        put(384 + 4 * static_cast<size_t>(i), 0.55f + db * 0.012f);
        put(384 + 4 * static_cast<size_t>(n + i), 0.2f + 0.1f * std::sin(static_cast<float>(i) * 0.2f));
    }
    bench.vi.blocks[bench.vi.curves] = block;
    bench.vi.param(bench.vi.curves)->maxValue = static_cast<float>(block.size());
    auto* g = bench.add<Graph>({10, 10, 800, 400});
    bench.bind(g, Graph::kPortValue, bench.vi.curves);
    g->polygonLine = 4;
    g->lineWidthGraph = 2;
    g->gridYLevel = 3;
    g->labelPosition = 2;
    g->blurAmount = 30;
    g->setColour(bench.vm.findColour("grey20"), Graph::kBackground);
    g->setColour(bench.vm.findColour("grey60"), Graph::kBorder);
    g->setColour(bench.vm.findColour("green"), Graph::kValue);
    g->setColour(bench.vm.findColour("orange"), Graph::kValue2);
    g->setColour(bench.vm.findColour("greyA0"), Graph::kMarks);
    g->setColour(bench.vm.findColour("grey40"), Graph::kGrid);
    // No curvePoints are given by hand here; they come from the block, so this runs before
    // analyseHover looks for peaks.
    g->calculatePath();
    const float x = g->getRect()->x + g->getRect()->w * std::log(1500.0f / 20) / std::log(1000.0f);
    g->peakMarkers[0].push_back({4000, 0});
    g->analyseHover({x, 100});
    EXPECT_TRUE(bench.golden("datagraph_response.png"));
    Graph::graphMode = 2;
}

TEST_F(OverlayFixture, WaveDropsSetTheSamplePathAndRefuseWhatDoesNotFit) {
    Graph* g = b.add<Graph>({0, 0, 200, 100});
    OX_DragDrop::SessionCore core;
    OX_DragDrop::Session session(&core);
    auto addWave = [&core](const std::string& path) {
        OX_Clipboard::Item item;
        item.addFile(path, OX_Clipboard::WavAudio);
        core.clipboard.addItem(std::move(item));
    };
    addWave("/samples/kick.wav");
    EXPECT_EQ(g->validateDrop(session).text, "Not Allowed");  // no "Sample Path" bound
    EXPECT_FALSE(g->performDrop(session));
    b.bind(g, Graph::kPortSamplePath, b.vi.samplePath);
    EXPECT_EQ(g->validateDrop(session).text, "Load Sample");
    b.vi.presetsReady = false;  // the preset system is busy: refused
    EXPECT_FALSE(g->performDrop(session));
    b.vi.presetsReady = true;

    addWave("/samples/snare.wav");
    addWave("/samples/hat.wav");
    const int32_t before = b.vi.engineSets;
    // Refused drops leave the clipboard as it was, so the first file is still there with the two
    // new ones. Each is set in turn, three sets in all, and the last path stays.
    EXPECT_TRUE(g->performDrop(session));
    EXPECT_EQ(b.vi.engineSets - before, 3);
    EXPECT_EQ(b.vi.texts[b.vi.samplePath], "/samples/hat.wav");

    // A path longer than the parameter holds is refused whole, not cut.
    core.clipboard.clear();
    addWave("/" + std::string(600, 'a') + ".wav");
    // Empties the log, so the message found afterwards can only come from this drop.
    Quiet::take();
    EXPECT_FALSE(g->performDrop(session));
    EXPECT_NE(Quiet::take().find("does not fit Sample Path"), std::string::npos);
    EXPECT_EQ(b.vi.texts[b.vi.samplePath], "/samples/hat.wav");

    core.clipboard.clear();
    OX_Clipboard::Item text;
    text.addText("not a file", OX_Clipboard::Text);
    core.clipboard.addItem(std::move(text));
    EXPECT_FALSE(g->performDrop(session));
    EXPECT_NE(Quiet::take().find("No Wav files in clipboard..."), std::string::npos);
}

TEST_F(OverlayFixture, ScopeSourceDropsFillFreePortsThenCycle) {
    Graph* g = b.add<Graph>({0, 0, 200, 100});
    EXPECT_FALSE(g->canAcceptSourceDrop(0, "LFO1", nullptr));
    for (int32_t i = 0; i < 4; ++i) b.bind(g, Graph::kPortScopeSource1 + i, b.vi.sources[i]);
    EXPECT_TRUE(g->canAcceptSourceDrop(0, "LFO1", nullptr));
    // A copy, so setting the flag below does not alter the interface's own parameter.
    ParamInfo plain = *b.vi.param(b.vi.level);
    EXPECT_FALSE(g->canAcceptSourceDrop(4, nullptr, &plain));
    plain.flags |= 0x10000;
    EXPECT_TRUE(g->canAcceptSourceDrop(4, nullptr, &plain));

    g->assignScopeSource(5);
    EXPECT_FLOAT_EQ(b.value(b.vi.sources[0]), 5);
    g->assignScopeSource(-1);
    EXPECT_FLOAT_EQ(b.value(b.vi.sources[1]), 0);
    // The -1 was written as 0, and 0 also means a free port, so ports 2 to 4 are still free and
    // take 1, 2 and 3.
    for (int32_t i = 1; i < 4; ++i) g->assignScopeSource(i);
    // All busy: the cursor walks 8, 9, 10, 11 and back to 8.
    const float expected[] = {7, 7, 7, 7};
    for (int32_t i = 0; i < 4; ++i) g->assignScopeSource(7);
    for (int32_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(b.value(b.vi.sources[i]), expected[i]) << i;
    g->assignScopeSource(6);
    EXPECT_FLOAT_EQ(b.value(b.vi.sources[0]), 6);
    // Five assignments with every port busy: four went once round, and the fifth wrote the first
    // port and left the cursor on the second.
    EXPECT_EQ(g->scopeSourceCursor, 1);
}

}  // namespace
