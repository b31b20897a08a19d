// The data graph: which port decides the graph type, its saved properties
// and the shared graph-mode preference; the curve, scope and point paths
// and the band outlines; the analyser's levels, labels and peak hold;
// hostile blocks of every kind; the offscreen decay per graph mode; the
// timer's standby; and the drawn oscilloscope.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <set>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "TestEnv.h"
#include "TextMutation.h"
#include "OX_View/Controls/graphs/OX_View_GraphicsPlotter.h"
#include "ObjectLibrary/OX_PreferencesView.h"
#include "OX_View/Controls/graphs/OX_View_DataGraph.h"
#include "OX_View/graphics/OX_Context.h"

using namespace controltest;

namespace {

using Graph = OX_View_DataGraph;

// Supplies the parameters the graph's ports are bound to. A block parameter is a byte vector in
// `blocks` under its id, and its declared maximum is its size in bytes, so a test can shape both
// the content and the announced size of what a graph reads.
class GraphInterface : public ControlInterface {
public:
    GraphInterface() {
        // The order of these calls fixes the ids. The analyser is the fourth parameter, and a test
        // below expects the graph to name it "Param 3 / Spectrum", so a new parameter belongs at
        // the end.
        curves = addBlock("Crv4", "Curves", 0x104, 384);
        plot = addBlock("Plot", "Mag-Phase Plot", 0x104, 1536);
        update = addParameter(1, "upd", "Update", ParamInfo::kMeter, 0, 1, 0);
        analyser = addBlock("Spc", "Spectrum", ParamInfo::kComplex, Graph::kSpectrumBytes);
        cloud = addBlock("Pts", "Points", 0x704, 64);
        meterOn = addParameter(1, "MOn", "Meter On", ParamInfo::kMeter, 0, 1, 0);
        blur = addParameter(1, "Blur", "Blur", ParamInfo::kContinuous, 0, 100, 100);
        wheel = addParameter(1, "Whl", "Wheel", ParamInfo::kContinuous, 0, 3, 0);
    }
    // Registers a parameter ranging from 0 to the block's size in bytes and backs it with zeroed
    // bytes of that size. The size travels as a float, which is exact for whole numbers up to
    // 16,777,216.
    int32_t addBlock(const char* shortName, const char* longName, int32_t kind, size_t size) {
        const int32_t id = addParameter(1, shortName, longName, kind, 0, static_cast<float>(size), 0);
        blocks[id].assign(size, 0);
        return id;
    }
    // Replaces the block and its declared size.
    void publishBlock(int32_t id, const std::vector<uint8_t>& bytes) {
        // Bytes and declared size change together. Tests also call this after a graph is bound, so
        // a block can shrink or grow under a connected port without a new bind.
        blocks[id] = bytes;
        param(id)->maxValue = static_cast<float>(bytes.size());
    }
    using ControlInterface::getParameterValue;
    // Ids listed in `missing` read as null while their bytes stay in `blocks`, so a test can
    // withdraw a block without losing its content or its parameter info.
    const void* getParameterValue(int32_t id) override {
        return missing.count(id) ? nullptr : ControlInterface::getParameterValue(id);
    }
    int32_t curves, plot, update, analyser, cloud, meterOn, blur, wheel;
    std::set<int32_t> missing;  // blocks the engine has not published
};

using GraphBench = BenchOf<GraphInterface>;

// The number of bytes written follows the type of the argument: a plain 5 writes four, and a
// 64-bit field needs an explicit `poke<uint64_t>`. Nothing checks the range, so `offset + sizeof
// value` must stay within the block.
template <class T>
void poke(std::vector<uint8_t>& block, size_t offset, T value) {
    std::memcpy(block.data() + offset, &value, sizeof value);
}

// A curve block of `curves` x `n` values from value(curve, index).
std::vector<uint8_t> curveBlock(int32_t curves, int32_t n, const std::function<float(int32_t, int32_t)>& value) {
    // A header of 384 bytes comes first, then the values curve after curve as four-byte floats.
    // Two curves of 11 values make 384 + 4 x 22 = 472 bytes.
    std::vector<uint8_t> block(384 + 4 * static_cast<size_t>(curves) * static_cast<size_t>(n), 0);
    poke(block, 0, curves);
    poke(block, 4, n);
    for (int32_t k = 0; k < curves; ++k) {
        poke(block, 160 + 4 * k, 1.0f);
        // The number of valid values is a 64-bit field per curve, separate from the common length
        // at offset 4. Here the two agree; the PolygonLine 4 test overwrites one to make them
        // differ.
        poke<uint64_t>(block, 176 + 8 * k, static_cast<uint64_t>(n));
        // Value i of curve k lies at 384 + 4 x (k x n + i). With n = 11 the second curve starts at
        // byte 428.
        for (int32_t i = 0; i < n; ++i) poke(block, 384 + 4 * (static_cast<size_t>(k) * n + i), value(k, i));
    }
    // The caption text sits at offset 224 with room for 128 bytes including its terminator.
    // `calculatePath` copies it to `graphCaption`.
    std::snprintf(reinterpret_cast<char*>(block.data() + 224), 128, "Response");
    return block;
}

// Common ground of the graph tests: a log capture, a bench of 420 x 320 and a known graph mode.
// The mode is a static member shared by every graph, so it has to be set before a test and put
// back after it.
struct GraphFixture : ::testing::Test {
    GraphFixture() {
        Graph::graphMode = 1;
        // The description is zeroed first, so only the product name is set. The default graph mode
        // depends on the product, and this name gives "glow" as the default.
        OX_ProcessDescription product{};
        std::snprintf(product.productName, sizeof product.productName, "Velorin");
        b.vm.setProcessDescription(&product);
    }
    // Puts the shared mode back to 2, so that a test that changed it does not alter the outcome of
    // a later one in the same process.
    ~GraphFixture() override { Graph::graphMode = 2; }
    // Adds a graph to the fixture's bench and binds one port when `port` is not negative. With the
    // defaults the graph stays unconnected, and `id` matters only together with a port.
    Graph* graph(OX_Rect r, int32_t port = -1, int32_t id = -1) {
        auto* g = b.add<Graph>(r);
        if (port >= 0) b.bind(g, port, id);
        return g;
    }
    // Declared before the bench, so it is constructed first and destroyed last and spans the
    // bench's whole life.
    Quiet quiet;
    GraphBench b{420, 320};
};

// ---------------------------------------------------------------------------
// Class, properties and graph mode

TEST_F(GraphFixture, TheLastDataPortDecidesTheGraphTypeUntilAllAreEmpty) {
    Graph* g = graph({0, 0, 128, 128});
    EXPECT_EQ(g->graphType, Graph::GraphType_NoGraph);
    b.bind(g, Graph::kPortValue, b.vi.curves);
    b.bind(g, Graph::kPortPoints, b.vi.cloud);
    EXPECT_EQ(g->graphType, Graph::GraphType_PointCloud);
    // Emptying the port that set the type does not fall back to the type of the port still bound.
    // Only when the last data port is emptied does the type return to no graph.
    g->connectParameterPort(Graph::kPortPoints, nullptr);
    EXPECT_EQ(g->graphType, Graph::GraphType_PointCloud);  // port 0 is still bound
    g->connectParameterPort(Graph::kPortValue, nullptr);
    EXPECT_EQ(g->graphType, Graph::GraphType_NoGraph);

    // An analyser block of another size is refused and leaves the type.
    b.bind(g, Graph::kPortScope, b.vi.plot);
    // The declared maximum is one byte above the size the analyser accepts, while the bytes
    // themselves are unchanged. The refusal therefore rests on the declared size and happens at
    // bind time.
    b.vi.param(b.vi.analyser)->maxValue = Graph::kSpectrumBytes + 1;
    // Empties the captured log, so that the search below sees only what the next bind writes.
    Quiet::take();
    b.bind(g, Graph::kPortSpectrum, b.vi.analyser);
    EXPECT_NE(Quiet::take().find("Param 3 / Spectrum is wrong type"), std::string::npos);
    EXPECT_EQ(g->graphType, Graph::GraphType_ScopeMinMax);
    EXPECT_EQ(g->getParamInfo(Graph::kPortSpectrum), nullptr);
}

TEST_F(GraphFixture, SavedUnchangedWritesOnlyTheInitialValuesThatDifferFromDefaults) {
    Graph* g = graph({0, 0, 128, 128});
    g->setName("G");
    // The graph fills this array itself and returns how many rows it used, so the array has to
    // hold the interface's maximum.
    OX_PropertyDescriptor rows[iView_PropertyInterface::kMaxDescriptors];
    EXPECT_EQ(g->getPropertyDescriptors(rows), 23);
    const std::string text = b.writePanel();
    EXPECT_NE(text.find("PROPERTY control='G' name='Poly Yoff' id='0' value='1.20'"), std::string::npos);
    EXPECT_NE(text.find("PROPERTY control='G' name='Point Threshold' id='0' value='5.00'"), std::string::npos);
    // These properties still hold their defaults and must not show up in the saved text. One that
    // did would mean an initial value and its declared default had drifted apart.
    for (const char* other : {"min dB", "range dB", "PolygonLine", "AverageFactor", "xResolution", "Glow Function"})
        EXPECT_EQ(text.find(std::string("name='") + other + "'"), std::string::npos) << other;
    g->setProperty("PolygonLine", 0, "2");
    EXPECT_EQ(g->polygonLine, 2);
}

TEST_F(GraphFixture, GraphModePreferenceIsSharedAndOutlivesEveryGraph) {
    Graph* a = graph({0, 0, 64, 64}, Graph::kPortScope, b.vi.plot);
    Graph* c = graph({70, 0, 64, 64});
    std::vector<OX_PreferenceDescriptor*> first, second;
    a->getPreferenceDescriptors(first);
    c->getPreferenceDescriptors(second);
    ASSERT_EQ(first.size(), 1u);
    // The pointers are compared, not the contents: both graphs hand out the same record, so a
    // change made through one is seen by the other.
    EXPECT_EQ(first[0], second[0]);
    EXPECT_STREQ(first[0]->group, "DataGraph");
    EXPECT_STREQ(first[0]->name, "Graph Mode");
    EXPECT_STREQ(first[0]->defaultValue, "glow");  // this product is no "fast" product
    EXPECT_EQ(first[0]->valueNameCount, 5);        // a scope graph offers "fire" and "wind"

    struct Case {
        const char* text;
        int32_t glowFunction;
        int32_t mode;
    };
    // The text alone does not fix the mode. "glow" reads as 11 with glow function 1 and as 2 with
    // glow function 0, while "wind" gives 4 whatever the glow function adds. "bright" ends at 0,
    // like "eco".
    const Case cases[] = {{"glow", 1, 11}, {"glow", 0, 2}, {"wind", 1, 4}, {"eco", 0, 0}, {"bright", 0, 0}};
    for (const Case& k : cases) {
        a->glowFunction = k.glowFunction;
        b.vm.setPreference("DataGraph", "Graph Mode", k.text, 1, 1, false);
        EXPECT_EQ(a->readGraphMode(), k.mode) << k.text;
    }
    // A choice made through one graph reaches every graph.
    b.vm.setPreference("DataGraph", "Graph Mode", "fire", 1, 1, false);
    // The notice to one graph writes the static mode, which is why the assertion reads
    // `Graph::graphMode` and not a member of `a`. Graph `c` got no notice and still reads 3.
    a->notifyPreferenceChanged("Graph Mode", "fire");
    EXPECT_EQ(Graph::graphMode, 3);
    EXPECT_EQ(c->readGraphMode(), 3);

    // Destroyed in either order, the record stays valid for the next graph.
    a->destroyControl();
    std::vector<OX_PreferenceDescriptor*> third;
    c->getPreferenceDescriptors(third);
    EXPECT_STREQ(third[0]->name, "Graph Mode");
    c->destroyControl();
    // At this point both earlier graphs are destroyed. The new one has to return the same record
    // with its value names intact, so the record cannot belong to a single graph.
    Graph* d = graph({0, 0, 64, 64});
    std::vector<OX_PreferenceDescriptor*> fourth;
    d->getPreferenceDescriptors(fourth);
    EXPECT_EQ(fourth[0], first[0]);
    EXPECT_STREQ(fourth[0]->valueNames[4], "wind");
}

// ---------------------------------------------------------------------------
// Paths

TEST_F(GraphFixture, PlainCurvesSeparateSubPathsAndSkipAbsentCurves) {
    // A size of 101 x 51 leaves spans of 100 and 50 between the centres of the outer pixels. Value
    // i / 10 then lands at x = 0.5 + 10 i and y = 50.5 - 5 i, which makes the expected points
    // exact.
    Graph* g = graph({0, 0, 101, 51}, Graph::kPortValue, b.vi.curves);
    // Curve 1 holds -10000 throughout, which the graph takes as an absent curve: its path has no
    // points, though the curve still counts in `numCurves`.
    b.vi.publishBlock(b.vi.curves, curveBlock(2, 11, [](int32_t k, int32_t i) {
        return k == 1 ? -10000.0f : static_cast<float>(i) / 10.0f;
    }));
    g->calculatePath();
    EXPECT_EQ(g->pathKind, Graph::kPolylines);
    EXPECT_EQ(g->numCurves, 2);
    EXPECT_STREQ(g->graphCaption, "Response");
    ASSERT_EQ(g->pathCount[0], 11);
    EXPECT_EQ(g->pathCount[1], 0);
    // Curve 0 uses points 0 to 10 and a separator at 11, so curve 1 starts at 12. Being empty, it
    // has its own separator right there.
    EXPECT_EQ(g->pathStart[1], 12);
    // Fast mode draws in parent coordinates: value 0 is the bottom row.
    EXPECT_FLOAT_EQ(g->points[0].x, 0.5f);
    EXPECT_FLOAT_EQ(g->points[0].y, 50.5f);
    EXPECT_FLOAT_EQ(g->points[10].x, 100.5f);
    EXPECT_FLOAT_EQ(g->points[10].y, 0.5f);
    EXPECT_EQ(g->points[11].x, Graph::kSeparator);
    EXPECT_EQ(g->points[12].x, Graph::kSeparator);
    // Screen y grows downwards, so the smallest y belongs to the largest value: 0.5 is value 1 and
    // 50.5 is value 0.
    EXPECT_FLOAT_EQ(g->pathMinY[0], 0.5f);
    EXPECT_FLOAT_EQ(g->pathMaxY[0], 50.5f);
    EXPECT_EQ(g->needsData, 0);
}

TEST_F(GraphFixture, EnvelopeAndMinMaxStylesSizeTheirColumns) {
    struct Case {
        int32_t style;
        int32_t n;
        int32_t points;
    };
    // W = 127: the envelope of 1000 values has 1270 columns of 5 values
    // (2540 points); 256 min/max pairs give 256 columns (r = 2.016).
    const Case cases[] = {{1, 1000, 2540}, {2, 512, 512}, {3, 512, 512}};
    for (const Case& k : cases) {
        Graph* g = graph({0, 0, 128, 128}, Graph::kPortValue, b.vi.curves);
        g->polygonLine = k.style;
        // Styles 2 and 3 read (minimum, maximum) pairs.
        const bool pairs = k.style != 1;
        // Both entries of a pair take the same phase through i / 2, then the even one is lowered
        // and the odd one raised by 0.05. The results stay between 0.05 and 0.95, inside the
        // graph's 0 to 1 range.
        b.vi.publishBlock(b.vi.curves, curveBlock(1, k.n, [pairs](int32_t, int32_t i) {
            const float x = static_cast<float>(pairs ? i / 2 : i) * 0.05f;
            return 0.5f + 0.4f * std::sin(x) + (pairs ? (i % 2 ? 0.05f : -0.05f) : 0.0f);
        }));
        g->calculatePath();
        EXPECT_EQ(g->pathKind, Graph::kOutlines) << k.style;
        ASSERT_EQ(g->pathCount[0], k.points) << k.style;
        EXPECT_EQ(g->points[static_cast<size_t>(k.points)].x, Graph::kSeparator);
        // The upper edge runs left to right, the lower edge back, and the
        // band holds the curve between them.
        const int32_t half = k.points / 2;
        EXPECT_LT(g->points[0].x, g->points[static_cast<size_t>(half - 1)].x);
        EXPECT_GT(g->points[static_cast<size_t>(half)].x, g->points[static_cast<size_t>(k.points - 1)].x);
        // Column j of the upper edge faces point count - 1 - j, because the lower edge is walked
        // back. The upper edge must not have the larger y. A step of 37 samples the columns
        // without testing each one.
        for (int32_t j = 0; j < half; j += 37)
            EXPECT_LE(g->points[static_cast<size_t>(j)].y,
                      g->points[static_cast<size_t>(k.points - 1 - j)].y) << k.style << " column " << j;
        g->destroyControl();
    }
}

TEST_F(GraphFixture, StemStyleIsSwitchedOnByTheBlockForGood) {
    Graph* g = graph({0, 0, 101, 101}, Graph::kPortValue, b.vi.curves);
    // Positions, amplitudes (the second entry silent), tails.
    const float table[3][3] = {{1, 2, 4}, {1, 0, 0.5f}, {0.2f, 0.2f, 0.2f}};
    auto block = curveBlock(3, 3, [&](int32_t k, int32_t i) { return table[k][i]; });
    // The integer at offset 352 is the switch: 5 turns the graph to style 10, overwriting the
    // `polygonLine` property.
    poke(block, 352, 5);
    b.vi.publishBlock(b.vi.curves, block);
    g->calculatePath();
    EXPECT_EQ(g->polygonLine, 10);
    // A stem, a tail and the axis take three entries each, so two stems make 6, and two tails with
    // the axis make 9. A curl takes 11. The silent second entry adds nothing to the counts.
    EXPECT_EQ(g->pathCount[0], 6);   // two drawn stems
    EXPECT_EQ(g->pathCount[1], 22);  // two curls
    EXPECT_EQ(g->pathCount[2], 9);   // two tails and the axis
    // The farthest stem sits at the axis end B; its top is amplitude x 0.3 H up.
    EXPECT_FLOAT_EQ(g->points[3].x, 50.5f);
    // The second drawn stem starts at entry 3 with its foot at y = 100.5, and entry 4 is its top:
    // amplitude 0.5 x 30 gives 15 pixels up, at y = 85.5.
    EXPECT_FLOAT_EQ(g->points[3].y, 100.5f);
    EXPECT_FLOAT_EQ(g->points[4].y, 100.5f - 0.5f * 30.0f);
    // A later block without the switch keeps the style.
    b.vi.publishBlock(b.vi.curves, curveBlock(3, 3, [&](int32_t k, int32_t i) { return table[k][i]; }));
    g->calculatePath();
    EXPECT_EQ(g->polygonLine, 10);
}

TEST_F(GraphFixture, PointCloudKeepsPairsStrictlyInsideTheRange) {
    Graph* g = graph({0, 0, 200, 100}, Graph::kPortPoints, b.vi.cloud);
    std::vector<uint8_t> block(64, 0);
    // Both coordinates must lie strictly between -100 and 100. The first pair fails on 100, the
    // fourth on NaN, the fifth on -100 and the sixth on its y of 100, which leaves four.
    const float pairs[8][2] = {{100, 0}, {99.9f, -99.9f}, {0, 0}, {NAN, 0}, {-100, 5}, {1, 100}, {-50, 50}, {3, 3}};
    std::memcpy(block.data(), pairs, sizeof pairs);
    b.vi.publishBlock(b.vi.cloud, block);
    g->calculatePath();
    EXPECT_EQ(g->pathKind, Graph::kDots);
    ASSERT_EQ(g->pathCount[0], 4);  // 64 bytes are 8 pairs, not 32
    // The axes map as (x + 100) / 200 x width and (y + 100) / 200 x height, with y growing
    // downwards. The pair (99.9, -99.9) lands at (199.9, 0.05), and y = 50 lands at 75.
    EXPECT_NEAR(g->points[0].x, 199.9f, 1e-3);
    EXPECT_NEAR(g->points[0].y, 0.05f, 1e-3);
    EXPECT_FLOAT_EQ(g->points[1].x, 100.0f);
    EXPECT_FLOAT_EQ(g->points[2].y, 75.0f);
}

TEST_F(GraphFixture, OscilloscopeTraceReadsTheFirst512LevelBytes) {
    // In mode 2 the points are relative to the control, unlike the parent coordinates of fast
    // mode. The graph stands at (10, 10), yet its trace starts at x = 2.
    Graph::graphMode = 2;
    Graph* g = graph({10, 10, 515, 256}, Graph::kPortScope, b.vi.plot);
    // Only bytes 0 and 511 differ from 200, so an index off by one, or a read from the tables
    // behind the first 512 bytes, would miss the expected end points.
    std::vector<uint8_t> plot(1536, 200);
    plot[0] = 0;
    plot[511] = 255;
    b.vi.publishBlock(b.vi.plot, plot);
    g->calculatePath();
    ASSERT_EQ(g->pathCount[0], 512);
    // A width of 515 gives one pixel per sample: index 0 at x = 2 and index 511 at x = 513. Level
    // 0 is the bottom at y = 256 and level 255 the top at y = 0.
    EXPECT_FLOAT_EQ(g->points[0].x, 2.0f);
    EXPECT_FLOAT_EQ(g->points[0].y, 256.0f);
    EXPECT_NEAR(g->points[511].x, 513.0f, 1e-3);
    EXPECT_NEAR(g->points[511].y, 0.0f, 1e-3);
}

TEST_F(GraphFixture, NoGraphLogsOnceThenOnceIn101Calls) {
    Graph* g = graph({0, 0, 64, 64});
    Quiet::take();
    // Each count empties the log as well, so the assertions below cover only the calls made since
    // the previous one.
    auto count = [] {
        const std::string log = Quiet::take();
        size_t n = 0;
        for (size_t at = log.find("GraphType_NoGraph"); at != std::string::npos; at = log.find("GraphType_NoGraph", at + 1))
            ++n;
        return n;
    };
    g->calculatePath();
    EXPECT_EQ(count(), 1u);
    // The first call logged, the next 100 stay silent and the one after them logs again.
    for (int i = 0; i < 100; ++i) g->calculatePath();
    EXPECT_EQ(count(), 0u);
    g->calculatePath();
    EXPECT_EQ(count(), 1u);
}

// Every malformed block is read within its bytes (ASan watches), logged once
// per control, and leaves the previous paths alone.
TEST_F(GraphFixture, HostileBlocksAreBoundedLoggedOnceAndDrawNothing) {
    // `make` is a function, so a block is built only when its case runs. `log` is a fragment of
    // the message expected for it.
    struct Case {
        const char* what;
        int32_t port;
        std::function<std::vector<uint8_t>()> make;
        const char* log;
    };
    const Case cases[] = {
        {"shorter than the header", Graph::kPortValue, [] { return std::vector<uint8_t>(100, 0xff); }, "header"},
        {"negative count", Graph::kPortValue,
         [] {
             auto b = curveBlock(1, 4, [](int32_t, int32_t) { return 0.5f; });
             poke(b, 4, -7);
             return b;
         },
         "negative"},
        {"values past the end", Graph::kPortValue,
         [] {
             auto b = curveBlock(2, 16, [](int32_t, int32_t) { return 0.5f; });
             // The header now claims 2 x 100000 values, 800000 bytes, in a block of 384 + 128 =
             // 512 bytes.
             poke(b, 4, 100000);
             return b;
         },
         "run past"},
        {"huge curve count", Graph::kPortValue,
         [] {
             auto b = curveBlock(1, 16, [](int32_t, int32_t) { return 0.5f; });
             // 2^30 curves of 16 four-byte values need 2^36 bytes. In 32 bits that product wraps
             // to 0 and would look as if it fitted, so the size check has to work in a wider type.
             poke(b, 0, 1 << 30);
             return b;
         },
         "run past"},
        {"short scope", Graph::kPortScope, [] { return std::vector<uint8_t>(100, 7); }, "shorter than 512"},
    };
    for (const Case& k : cases) {
        // A fresh graph per case, because a message is logged once per control and a reused graph
        // would stay silent.
        Graph* g = graph({0, 0, 100, 60}, k.port, k.port == Graph::kPortScope ? b.vi.plot : b.vi.curves);
        // Plants a recognisable earlier path. If a refused block touched the paths at all, the
        // count of 3 or the point (1, 2) would change.
        g->pathCount[0] = 3;
        g->points[0] = {1, 2};
        b.vi.publishBlock(k.port == Graph::kPortScope ? b.vi.plot : b.vi.curves, k.make());
        Quiet::take();
        for (int i = 0; i < 3; ++i) g->calculatePath();
        const std::string log = Quiet::take();
        EXPECT_NE(log.find(k.log), std::string::npos) << k.what << ": " << log;
        // The first and the last occurrence coincide only if there is exactly one; the line above
        // has already ruled out that there is none.
        EXPECT_EQ(log.find(k.log), log.rfind(k.log)) << k.what << " logged more than once";
        EXPECT_EQ(g->pathCount[0], 3) << k.what;
        EXPECT_EQ(g->points[0].x, 1.0f) << k.what;
        g->destroyControl();
    }
    // More curves than four are cut to four when their values are there.
    Graph* g = graph({0, 0, 100, 60}, Graph::kPortValue, b.vi.curves);
    // The values of all five curves are present, so the count is cut and not refused. The fourth
    // curve, the last one kept, still has its full 8 points.
    auto block = curveBlock(5, 8, [](int32_t, int32_t) { return 0.25f; });
    b.vi.publishBlock(b.vi.curves, block);
    g->calculatePath();
    EXPECT_EQ(g->numCurves, 4);
    EXPECT_EQ(g->pathCount[3], 8);
}

TEST_F(GraphFixture, EveryStyleStopsAtThePointBuffer) {
    for (int32_t style : {0, 1, 2, 4}) {
        Graph* g = graph({0, 0, 1000, 60}, Graph::kPortValue, b.vi.curves);
        g->polygonLine = style;
        // Written straight to the field, which bypasses whatever limits the property has. So small
        // a resolution together with 4 x 40000 values asks for far more points than the buffer
        // holds.
        g->xResolution = 0.01f;  // below the property's range, as a script may write it
        b.vi.publishBlock(b.vi.curves, curveBlock(4, 40000, [](int32_t, int32_t i) {
            return static_cast<float>(i % 7) / 7.0f;
        }));
        g->calculatePath();
        int32_t last = 0;
        // The end of a curve's path is its start plus its count, and the largest end over the four
        // curves must stay within the buffer. The check on curve 0 below keeps a graph that draws
        // nothing from passing.
        for (int32_t k = 0; k < 4; ++k) last = std::max(last, g->pathStart[k] + g->pathCount[k]);
        EXPECT_LE(last, Graph::kMaxPoints) << "style " << style;
        EXPECT_GT(g->pathCount[0], 2) << "style " << style;
        g->destroyControl();
    }
}

// Seeded mutations of every block kind the graph controls read (the fuzz
// seeds: kind byte, style byte, block), each calculated, rebuilt and drawn
// (the analyser by a 1,200-unit graph, past its column and label tables);
// ASan watches every read.
TEST_F(GraphFixture, MutatedBlocksOfEveryKindStayInBounds) {
    const char* seeds[] = {"curves_plain", "curves_band", "curves_minmax", "curves_outline", "curves_stem",
                           "scope",        "analyser",    "points",        "scene"};
    const int32_t ports[] = {Graph::kPortValue, Graph::kPortScope, Graph::kPortSpectrum, Graph::kPortPoints};
    const int32_t styles[] = {0, 1, 2, 3, 4, 10};
    // The length is given because the first character is a zero byte; without it the string would
    // be empty.
    const std::string special("\x00\x01\x02\x03\x05\x7f\x80\xff", 8);
    // A fixed seed gives the same sequence of mutations on every run, so a failure can be
    // repeated.
    std::mt19937 random(51);
    auto* plotter = b.add<OX_View_GraphicsPlotter>({0, 0, 400, 300});
    DiscGraphic disc(&b.vm, "Disc", 0xff0000ffu);
    plotter->setGraphic(&disc, 0);
    int32_t fed = 0;
    for (const char* seed : seeds) {
        const std::string input = velorin::test::readFile(
            velorin::test::fixturePath(std::string("fuzz/datagraph/") + seed + ".bin"));
        ASSERT_GE(input.size(), 2u) << seed;
        for (int round = 0; round < 40; ++round) {
            std::string bytes = round == 0 ? input : velorin::test::mutateText(input, random, special, 64);
            if (bytes.size() < 2) continue;
            // The kind comes from the unmutated seed, so a mutation of the first byte cannot send
            // a block to a different port. The style byte below is read from the mutated bytes and
            // does vary.
            const int32_t kind = static_cast<uint8_t>(input[0]) % 5;
            std::vector<uint8_t> block(bytes.begin() + 2, bytes.end());
            // An analyser block of another size is refused at bind time, so the mutated bytes are
            // cut or zero-filled to the accepted size to get as far as the calculation.
            if (kind == 2) block.resize(Graph::kSpectrumBytes, 0);
            const int32_t id = kind == 0   ? b.vi.curves
                               : kind == 1 ? b.vi.plot
                               : kind == 2 ? b.vi.analyser
                               : kind == 3 ? b.vi.cloud
                                           : b.vi.curves;
            b.vi.publishBlock(id, block);
            ++fed;
            if (kind == 4) {
                // A scene goes to the plotter through the curves parameter, which has to be of the
                // complex kind for that. The kind is set back to 0x104 afterwards, as the same
                // parameter also feeds the graph's curve port.
                b.vi.param(id)->kind = ParamInfo::kComplex;
                b.bind(plotter, 0, id);
                plotter->timer();
                plotter->draw(&b.vm.context);
                b.vi.param(id)->kind = 0x104;
                continue;
            }
            // The style byte carries two choices: its high half picks the graph mode and its low
            // half the line style. 0x35 gives mode 3 and entry 5 of the table, style 10.
            Graph::graphMode = (static_cast<uint8_t>(bytes[1]) >> 4) % 5;
            Graph* g = graph({10, 10, kind == 2 ? 1200.0f : 300.0f, 120}, ports[kind], id);
            g->polygonLine = styles[(static_cast<uint8_t>(bytes[1]) & 0x0f) % 6];
            // The second calculation runs on the state the first one left behind, such as styles
            // switched on by the block and logs already written.
            for (int i = 0; i < 2; ++i) g->calculatePath();
            g->rebuildOffscreen();
            g->draw(&b.vm.context);
            g->destroyControl();
        }
    }
    // The disc is a local of this test, while the plotter lives on in the fixture's bench. The
    // pointer has to be taken back before the disc goes out of scope.
    plotter->setGraphic(nullptr, 0);
    // Nine seeds of 40 rounds make at most 360 blocks. The lower bound shows that the rounds did
    // feed blocks and were not skipped as too short.
    EXPECT_GT(fed, 300);
}

// ---------------------------------------------------------------------------
// Band outlines

std::vector<vec2> stroke(std::vector<vec2> in, int32_t function, float width, float depth = 0) {
    std::vector<vec2> out;
    Graph::strokeOutline(in, out, function, width, depth);
    return out;
}

TEST(DataGraphOutline, StraightCurveGetsAnEvenBand) {
    // Width 2 puts the edges 1 pixel to either side of y = 10. The outline runs along y = 11 from
    // left to right and returns along y = 9, so three input points give six.
    const std::vector<vec2> expected{{0, 11}, {10, 11}, {20, 11}, {20, 9}, {10, 9}, {0, 9}};
    const auto out = stroke({{0, 10}, {10, 10}, {20, 10}}, 0, 2);
    ASSERT_EQ(out.size(), expected.size());
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_NEAR(out[i].x, expected[i].x, 1e-5) << i;
        EXPECT_NEAR(out[i].y, expected[i].y, 1e-5) << i;
    }
    // Two points are too few for an outline, and the output stays empty.
    EXPECT_TRUE(stroke({{0, 0}, {1, 1}}, 0, 2).empty());
}

TEST(DataGraphOutline, JoinsMiterWithinTheLimitAndBevelBeyond) {
    // Offset function 2: every join is a vertical miter of length 1.
    const auto vertical = stroke({{0, 0}, {10, 10}, {20, 0}}, 2, 2);
    ASSERT_EQ(vertical.size(), 6u);
    // With six points, entry 1 is the middle of the first edge and entry 4 the middle of the edge
    // walked back. Both belong to the peak at (10, 10), moved by 1 straight down and up.
    EXPECT_NEAR(vertical[1].x, 10, 1e-5);
    EXPECT_NEAR(vertical[1].y, 11, 1e-5);
    EXPECT_NEAR(vertical[4].y, 9, 1e-5);

    // A turn of 170 degrees: the miter would be 11.5 pixels, so one side gets
    // two points and the other the long miter point.
    const float a = 170.0f * 3.14159265f / 180.0f;
    const auto sharp = stroke({{0, 0}, {10, 0}, {10 + 10 * std::cos(a), 10 * std::sin(a)}}, 0, 2);
    // An ordinary join gives one point per side, six in total; the seventh is the extra point of
    // the bevelled side.
    ASSERT_EQ(sharp.size(), 7u);
    float longest = 0;
    // Distances are measured from the join at (10, 0). The outline's ends lie about 10.05 away, so
    // the maximum is the miter point at 1 / cos(85 degrees) = 11.47.
    for (const vec2& p : sharp) longest = std::max(longest, std::hypot(p.x - 10, p.y));
    EXPECT_NEAR(longest, 1.0f / std::cos(85.0f * 3.14159265f / 180.0f), 0.05f);

    // Band curves: five points are too few, six give one join per edge.
    std::vector<vec2> out;
    // The input alternates between the two edges of a band: even entries form the edge at y = 0,
    // odd ones the edge at y = 4. Five points leave the second edge one short.
    Graph::strokeOutlineDecimated({{0, 0}, {0, 4}, {5, 0}, {5, 4}, {10, 0}}, out, 0, 2, 0);
    EXPECT_TRUE(out.empty());
    Graph::strokeOutlineDecimated({{0, 0}, {0, 4}, {5, 0}, {5, 4}, {10, 0}, {10, 4}}, out, 0, 2, 0);
    ASSERT_EQ(out.size(), 6u);
    EXPECT_NEAR(out[0].y, 1, 1e-5);  // first edge on +n (down the screen)
    EXPECT_NEAR(out[3].y, 3, 1e-5);  // second edge on -n, walked back
    EXPECT_NEAR(out[3].x, 10, 1e-5);
}

TEST_F(GraphFixture, PolygonLine4StrokesCurvesAndCutsTheValidCount) {
    Graph* g = graph({0, 0, 256, 64}, Graph::kPortValue, b.vi.curves);
    g->polygonLine = 4;
    // The values rise from 0 to just under 0.5, so the curve stays inside the graph and is far
    // from the value that marks an absent curve.
    auto block = curveBlock(2, 256, [](int32_t, int32_t i) { return static_cast<float>(i) / 512.0f; });
    // The explicit type matters: the field has 64 bits, and a plain 300 would replace only half of
    // it.
    poke<uint64_t>(block, 176, 300);  // curve 0 claims more values than sent
    poke(block, 356, 3);              // curve 1 is a frequency curve
    b.vi.publishBlock(b.vi.curves, block);
    Quiet::take();
    g->calculatePath();
    EXPECT_NE(Quiet::take().find("more samples than expected: 300 vs 256"), std::string::npos);
    EXPECT_EQ(g->pathKind, Graph::kOutlines);
    // The claimed 300 is cut to the 256 values sent, so nothing is read beyond the curve's own
    // share of the block.
    EXPECT_EQ(g->curvePoints[0].size(), 256u);
    EXPECT_EQ(g->frequencyAxis, 1);
    EXPECT_EQ(g->logFrequencyAxis, 1);
    // An outline has at least one point per sample on each side. The next curve then starts one
    // entry after the path's end, which leaves room for the separator.
    EXPECT_GE(g->pathCount[0], 2 * 256);
    EXPECT_EQ(g->pathStart[1], g->pathCount[0] + 1);
}

// ---------------------------------------------------------------------------
// Analyser

TEST(DataGraphAnalyser, FastDecibelsAreExactAtPowersOfTwo) {
    // A doubling adds 6.0377364 here, slightly more than the 6.0206 of the true logarithm, so
    // these cases pin the approximation's own values. Whatever lies below the floor, such as 1e-9
    // at a true -180 dB, reads as -160, as do zero and NaN.
    const std::pair<float, float> cases[] = {{1.0f, 0.0f}, {2.0f, 6.0377364f}, {0.5f, -6.0377364f},
                                             {1e-9f, -160.0f}, {NAN, -160.0f}, {0.0f, -160.0f}};
    for (const auto& [v, db] : cases) EXPECT_NEAR(Graph::fastDb(v), db, 1e-5) << v;
    EXPECT_NEAR(Graph::fastDb(3.0f), 20 * std::log10(3.0f), 0.1);
}

// Adds to the graph fixture a graph on the spectrum port and a builder for the transform blocks it
// reads.
struct AnalyserFixture : GraphFixture {
    Graph* analyser(float width) {
        Graph* g = graph({0, 0, width, 80}, Graph::kPortSpectrum, b.vi.analyser);
        return g;
    }
    // A transform block: `size` values, the rate, one sine at bin `bin`.
    void publish(int32_t size, int32_t rate, int32_t bin, const char* name = "", float magnitude = 1.0f) {
        std::vector<uint8_t> block(Graph::kSpectrumBytes, 0);
        poke(block, 0, size);
        poke(block, 4, rate);
        // The header gets `size` as given, even when it is absurd, but the bin's place is checked
        // against a size clamped to 2..8192. A size of 2^30 or -5 therefore cannot make this
        // helper write outside its own block.
        const int32_t half = std::clamp(size, 2, 8192) / 2;
        // The magnitudes are floats from offset 8 on. Bin 0, or one at or above half the size,
        // leaves the block silent. The frequency of a bin is bin x rate / size, so bin 40 of 2048
        // at 48000 is 937.5 Hz.
        if (bin > 0 && bin < half) poke(block, 8 + 4 * static_cast<size_t>(bin), magnitude);
        std::snprintf(reinterpret_cast<char*>(block.data() + Graph::kSpectrumNameOffset), 64, "%s", name);
        b.vi.publishBlock(b.vi.analyser, block);
    }
};

TEST_F(AnalyserFixture, LabelsSitEvery25PixelsOfA100PixelGraph) {
    Graph* g = analyser(100);
    publish(2048, 48000, 40);
    g->calculatePath();
    ASSERT_EQ(g->labelCount, 4);
    EXPECT_EQ(g->labelColumn[0], 13);
    EXPECT_EQ(g->labelColumn[1], 38);
    EXPECT_EQ(g->labelColumn[2], 63);
    EXPECT_EQ(g->labelColumn[3], 88);
    // The entry after the last label holds a column no graph reaches, which ends the list.
    EXPECT_EQ(g->labelColumn[4], 100000);
    // Half the rate would be 24000 Hz, but the axis ends at 21000. A lower rate can pull this end
    // further down, as the next test shows.
    EXPECT_FLOAT_EQ(g->maxFrequency, 21000);
    // Bin width 23.4375 Hz from 50 Hz (bin 2.1333) to 21 kHz (bin 896):
    // the labels' frequencies grow by (896 / 2.1333)^(25/100) per label.
    const float ratio = std::pow(896.0f / (50.0f / 23.4375f), 25.0f / 100.0f);
    EXPECT_NEAR(g->labelFrequency[2] / g->labelFrequency[1], ratio, 0.02f);
    EXPECT_GT(g->labelFrequency[0], 50.0f);
    EXPECT_LT(g->labelFrequency[3], 21000.0f);
    EXPECT_EQ(g->pathCount[0], 100);
    // The one bin of magnitude 1 (937.5 Hz) is the loudest column, at 0 dB;
    // empty bins sit at the floor.
    int32_t loudest = 0;
    for (int32_t x = 1; x < 100; ++x)
        if (g->spectrumLevel[x] > g->spectrumLevel[loudest]) loudest = x;
    // On the logarithmic axis 937.5 Hz lies at ln(18.75) / ln(420) = 0.485 of the width, near
    // column 48. The bounds of 30 and 60 below leave room for the exact mapping.
    EXPECT_NEAR(g->spectrumLevel[loudest], 0.0f, 0.01f);
    EXPECT_GT(loudest, 30);
    EXPECT_LT(loudest, 60);
    EXPECT_FLOAT_EQ(g->spectrumLevel[99], -160.0f);
}

TEST_F(AnalyserFixture, RateAndSizeAreBoundedAndTheTopFrequencyOnlyFalls) {
    Graph* g = analyser(200);
    // Half of 30000 is 15000 Hz, below the usual top of 21000, so the axis shrinks to it. The next
    // block allows 21000 again, yet the axis stays where it is.
    publish(2048, 30000, 10, "Osc 1");
    g->calculatePath();
    EXPECT_FLOAT_EQ(g->maxFrequency, 15000);
    EXPECT_STREQ(g->spectrumName, "Osc 1");
    publish(2048, 48000, 10);
    g->calculatePath();
    EXPECT_FLOAT_EQ(g->maxFrequency, 15000);
    // A block without a name clears the earlier one; the name does not stick the way the top
    // frequency does.
    EXPECT_STREQ(g->spectrumName, "");

    Quiet::take();
    publish(64, 48000, 10);
    g->calculatePath();
    // The size is still out of bounds here and the rate now is too. The rate's message appears
    // although the size's message is being held back, so one limit does not silence the other.
    publish(64, 5000, 10);
    g->calculatePath();
    const std::string log = Quiet::take();
    EXPECT_NE(log.find("numSamples 64 in spectrum out of bounds"), std::string::npos);
    EXPECT_NE(log.find("sample rate 5000 in spectrum out of bounds"), std::string::npos);
    EXPECT_EQ(log.find("numSamples"), log.rfind("numSamples"));  // rate-limited

    // Sizes beyond the block and odd ones stay within the copy (ASan).
    for (int32_t size : {8193, 1 << 30, -5, 4097}) {
        // For size -5 the helper leaves bin 3 out, as the clamped half is 1. The other sizes do
        // carry the peak.
        publish(size, 48000, 3);
        g->calculatePath();
        // An odd size must not cost any columns: the path still covers the full width of 200.
        EXPECT_EQ(g->pathCount[0], 200) << size;
    }
}

TEST_F(AnalyserFixture, WideGraphsStayInTheirTablesAndMissingBlocksDrawFlat) {
    // The control is wider than the column table. The path ends at the table's last column, and
    // the label list keeps its end marker after the 31st label.
    Graph* g = analyser(1200);
    publish(8192, 96000, 100);
    g->calculatePath();
    EXPECT_EQ(g->labelCount, 31);
    EXPECT_EQ(g->labelColumn[31], 100000);
    EXPECT_EQ(g->pathCount[0], Graph::kMaxColumns);

    // No block: a flat line at 0 dB, its log rate-limited.
    Graph* flat = analyser(100);
    // From here on the analyser's value reads as null for any graph bound to it, while the
    // parameter itself still exists.
    b.vi.missing.insert(b.vi.analyser);
    Quiet::take();
    for (int i = 0; i < 5; ++i) flat->calculatePath();
    const std::string log = Quiet::take();
    EXPECT_EQ(log.find("Spectrum = NULL"), log.rfind("Spectrum = NULL"));
    for (int32_t x = 0; x < 100; ++x) EXPECT_NEAR(flat->spectrumLevel[x], 0.0f, 1e-4) << x;
    // Before rounding the value is 71 / 48 x 24 = 35.5, right on the rounding edge, so the order
    // of the float operations matters here.
    EXPECT_FLOAT_EQ(flat->points[50].y, std::round((80.0f - 9.0f) / 48.0f * 24.0f));
}

TEST_F(AnalyserFixture, PeakHoldLastsTwoHundredCalculations) {
    Graph* g = analyser(100);
    publish(2048, 48000, 40, "", 4.0f);  // 12 dB, above the initial hold of 0 dB
    g->calculatePath();
    int32_t column = 0;
    // Finds the column the peak fell into, so the hold is followed where the level was measured
    // and not at a column worked out from the frequency.
    for (int32_t x = 1; x < 100; ++x)
        if (g->spectrumLevel[x] > g->spectrumLevel[column]) column = x;
    const float peak = g->spectrumPeak[column];
    // Bin 0 writes nothing, so the block has no magnitudes and the levels drop to the floor. From
    // now on only the hold keeps the peak up.
    publish(2048, 48000, 0);  // silence
    for (int i = 0; i < 200; ++i) g->calculatePath();
    EXPECT_FLOAT_EQ(g->spectrumPeak[column], peak);
    // This is the first calculation after the 200 held ones, and the peak falls straight to the
    // floor without a gradual decline.
    g->calculatePath();
    EXPECT_FLOAT_EQ(g->spectrumPeak[column], -160.0f);
}

// ---------------------------------------------------------------------------
// Offscreen decay

struct DecayFixture : GraphFixture {
    // An 8 x 8 graph with a kept image, filled with `pixel`.
    Graph* graphWithImage(bool scope, OX_PackedColour pixel) {
        Graph* g = graph({0, 0, 8, 8});
        // The scope port affects how the image decays even though the points port is bound after
        // it. The graph therefore draws a dot cloud and still takes the scope's decay.
        if (scope) b.bind(g, Graph::kPortScope, b.vi.plot);
        b.bind(g, Graph::kPortPoints, b.vi.cloud);
        const float pair[2] = {0, 0};
        // Bytes of 0xff read as NaN floats, so only the pair copied to the front survives, and the
        // rebuild has a single dot to draw.
        std::vector<uint8_t> block(64, 0xff);  // NaN pairs: dropped
        std::memcpy(block.data(), pair, sizeof pair);
        b.vi.publishBlock(b.vi.cloud, block);
        // The fixture starts in mode 1, and the image is built in mode 2, so a test must set the
        // mode it wants after this helper. The fill comes last and overwrites the dot the rebuild
        // drew.
        Graph::graphMode = 2;
        g->rebuildOffscreen();
        EXPECT_NE(g->getOffscreen(), nullptr);
        fill(g, pixel);
        return g;
    }
    static void fill(Graph* g, OX_PackedColour pixel) {
        OX_Context* c = g->getOffscreen();
        // A row in memory may be longer than the image is wide, so pixels are addressed by the row
        // length and not by the width.
        for (int32_t y = 0; y < c->getHeight(); ++y)
            for (int32_t x = 0; x < c->getWidth(); ++x) c->getPixels()[y * c->getRowLength() + x] = pixel;
    }
    static OX_PackedColour at(Graph* g, int32_t x, int32_t y) {
        OX_Context* c = g->getOffscreen();
        return c->getPixels()[y * c->getRowLength() + x];
    }
};

TEST_F(DecayFixture, GlowFadesTheScopeTraceTowardsItsPhosphorColour) {
    Graph* g = graphWithImage(true, {200, 200, 200, 200});
    Graph::graphMode = 2;
    // Calls the fade alone, without the smear, so that a pixel's result depends on its own colour
    // and not on its neighbours.
    g->fadeKeptImage();
    const OX_PackedColour p = at(g, 4, 4);
    // Alpha and green fall from 200 to 171, while red and blue go to half of that, 85. A grey
    // trace thus turns green as it fades.
    EXPECT_EQ(p.a, 171);
    EXPECT_EQ(p.g, 171);
    EXPECT_EQ(p.r, 85);
    EXPECT_EQ(p.b, 85);
}

TEST_F(DecayFixture, EveryModeDecaysAsItsTableSays) {
    struct Case {
        const char* name;
        int32_t mode;
        bool scope;
        int32_t productFlag;
        OX_PackedColour before, after;
    };
    const Case cases[] = {
        {"fast clears", 1, true, 1, {90, 0, 0, 90}, {0, 0, 0, 0}},
        {"fire", 3, true, 1, {0, 0, 0, 200}, {93, 187, 93, 187}},
        {"glow of another product keeps red", 2, true, 0, {200, 0, 0, 200}, {175, 0, 21, 175}},
        {"glow fade keeps red", 11, true, 1, {200, 0, 0, 200}, {196, 0, 0, 196}},
        {"without a scope: fade 0.75", 2, false, 1, {200, 100, 0, 200}, {149, 74, 0, 149}},
    };
    for (const Case& k : cases) {
        Graph* g = graphWithImage(k.scope, k.before);
        // Overrides what the graph worked out for the current product, so both product variants
        // can be tested on one bench.
        g->productFlag = k.productFlag;
        g->blurAmount = 10;  // glow fade: m = 0.9, k = 48
        if (k.mode == 11) {
            // With k = 252 a channel of 200 becomes 200 x 252 / 256 = 196.9, which the table lists
            // as 196. The comparisons below allow a difference of 1.
            g->blurAmount = 90;  // m = 0.1: k = 252
        }
        // Has to come after `graphWithImage`, which leaves the shared mode at 2.
        Graph::graphMode = k.mode;
        g->fadeKeptImage();
        const OX_PackedColour p = at(g, 4, 4);
        EXPECT_NEAR(p.r, k.after.r, 1) << k.name;
        EXPECT_NEAR(p.g, k.after.g, 1) << k.name;
        EXPECT_NEAR(p.b, k.after.b, 1) << k.name;
        EXPECT_NEAR(p.a, k.after.a, 1) << k.name;
        g->destroyControl();
    }
    // Blur 0 in the glow fade clears the trace.
    Graph* g = graphWithImage(true, {200, 0, 0, 200});
    g->blurAmount = 0;
    Graph::graphMode = 11;
    g->decayOffscreen();
    EXPECT_EQ(at(g, 4, 4).a, 0);

    // The glow's smear then fades the kept image in from the edges its
    // passes start at: the left column darkest, the middle least.
    fill(g, {0, 200, 0, 200});
    Graph::graphMode = 2;
    // This is the full decay step, not just the fade used above. The fade takes 200 to 171, and
    // the smear must not raise the middle above that.
    g->decayOffscreen();
    EXPECT_LT(at(g, 0, 4).a, at(g, 3, 4).a);
    EXPECT_LE(at(g, 3, 4).a, 171);
}

TEST_F(DecayFixture, WindBlowsTheTraceTwoRightAndTwoUp) {
    Graph* g = graphWithImage(true, {0, 0, 0, 0});
    // One opaque green pixel in an otherwise empty image, so whatever is found elsewhere
    // afterwards came from it.
    g->getOffscreen()->getPixels()[4 * g->getOffscreen()->getRowLength() + 2] = {0, 255, 0, 255};
    Graph::graphMode = 4;
    g->decayOffscreen();
    // The brightest pixel moved from (2, 4) to (4, 2); the smear spreads it.
    int32_t bestX = 0, bestY = 0, best = -1;
    // `best` starts at -1, so even an empty image gives a position. On equal alpha the first pixel
    // in row order stays.
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            if (at(g, x, y).a > best) best = at(g, x, y).a, bestX = x, bestY = y;
    EXPECT_EQ(bestX, 4);
    EXPECT_EQ(bestY, 2);
    // Column 0 and the bottom row are cleared.
    for (int32_t y = 0; y < 8; ++y) EXPECT_EQ(at(g, 0, y).a, 0);
    for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(at(g, x, 7).a, 0);
}

// ---------------------------------------------------------------------------
// Timer and drawing

TEST_F(GraphFixture, ConstantDoUpdateGivesExactlyTheRedrawsBeforeStandby) {
    Graph::graphMode = 2;
    Graph* g = graph({0, 0, 128, 64}, Graph::kPortScope, b.vi.plot);
    b.bind(g, Graph::kPortDoUpdate, b.vi.update);
    b.bind(g, Graph::kPortMeterOn, b.vi.meterOn);
    g->setColour(b.vm.findColour("green"), Graph::kValue);
    b.vi.publishBlock(b.vi.plot, std::vector<uint8_t>(1536, 127));
    // The two limits run on the same graph, which shows that the limit is read again at each
    // change and is not fixed when the graph is created.
    for (int32_t standby : {5, 2}) {
        g->redrawsBeforeStandby = standby;
        g->redrawCount = 0;
        // Only a change of the value counts, not its size. The 40 ticks that follow are far more
        // than the redraws owed but fewer than the 120 that would force one.
        b.vi.values[static_cast<size_t>(b.vi.update)] += 1;
        b.tick(40);
        EXPECT_EQ(g->redrawCount, standby) << "after the last change";
    }
    g->redrawCount = 0;
    b.tick(50);
    EXPECT_EQ(g->redrawCount, 0) << "stands by";
    b.vi.values[static_cast<size_t>(b.vi.meterOn)] = 0.5f;
    b.tick();
    EXPECT_EQ(g->redrawCount, 1) << "a meter move forces one redraw";
    g->redrawCount = 0;
    // The count of idle ticks restarts at the redraw caused by the meter. Otherwise the 40 and 50
    // ticks before it would bring the forced redraw in well before this one.
    b.tick(119);
    EXPECT_EQ(g->redrawCount, 0);
    b.tick();
    EXPECT_EQ(g->redrawCount, 1) << "120 idle ticks force one redraw";

    // "eco" owes one redraw per change.
    b.vm.setPreference("DataGraph", "Graph Mode", "eco", 1, 1, false);
    Graph::graphMode = 0;
    // `redrawsBeforeStandby` is still 2 from the loop above, so the single redraw expected here
    // comes from the mode.
    g->redrawCount = 0;
    b.vi.values[static_cast<size_t>(b.vi.update)] += 1;
    b.tick(40);
    EXPECT_EQ(g->redrawCount, 1);
}

TEST_F(GraphFixture, PointDotsLandOnScaledPixelsAndTheAlphaMaskCutsTheImage) {
    // A bench of its own, because the scale has to be set before the graph is added and the
    // fixture's bench stays at its default.
    GraphBench bench(100, 100);
    bench.vm.setScale(2);
    auto* g = bench.add<Graph>({0, 0, 40, 40});
    bench.bind(g, Graph::kPortPoints, bench.vi.cloud);
    // (10, 20) in the control: x = -50, y = 0 on the -100..100 axes.
    std::vector<uint8_t> block(64, 0xff);
    const float pair[2] = {-50, 0};
    std::memcpy(block.data(), pair, sizeof pair);
    bench.vi.publishBlock(bench.vi.cloud, block);
    Graph::graphMode = 2;
    g->rebuildOffscreen();
    OX_Context* c = g->getOffscreen();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->getWidth(), 80);
    // x = -50 is 50 / 200 x 40 = 10 units and y = 0 is 20 units. At scale 2 that is column 20 and
    // row 40.
    const OX_PackedColour dot = c->getPixels()[40 * c->getRowLength() + 20];
    EXPECT_EQ(dot, (OX_PackedColour{100, 255, 100, 255}));

    // A mask graphic of a disc in the middle: the dot at the edge is cut.
    DiscGraphic disc(&bench.vm, "Mask", 0xffffffffu);
    g->setGraphic(&disc, 1);
    // The pair maps to 5 / 200 x 40 = 1 unit from the left and the top, in the corner that the
    // disc does not cover.
    const float corner[2] = {-95, -95};
    std::memcpy(block.data(), corner, sizeof corner);
    bench.vi.publishBlock(bench.vi.cloud, block);
    g->rebuildOffscreen();
    EXPECT_EQ(c->getPixels()[1 * c->getRowLength() + 2].a, 0);
    // The disc was declared after the bench and is destroyed before it, so the graph must let go
    // of the pointer first.
    g->setGraphic(nullptr, 1);
}

TEST_F(GraphFixture, WheelStepsItsPortWithinTheRange) {
    Graph* g = graph({0, 0, 64, 64}, Graph::kPortWheel, b.vi.wheel);
    // The parameter runs from 0 to 3, so five steps of 1 stop at 3. The step back gives 2, which
    // shows that the surplus steps were not stored up.
    for (int i = 0; i < 5; ++i) g->mouseWheel(1, 0);
    EXPECT_FLOAT_EQ(b.value(b.vi.wheel), 3);
    g->mouseWheel(-1, 0);
    EXPECT_FLOAT_EQ(b.value(b.vi.wheel), 2);
}

// The real scope's plot: a sine of averages (the maxima and minima follow).
std::vector<uint8_t> scopePlot(float phase) {
    // Three tables of 512 bytes follow one another. The second and third repeat the first, so the
    // band between minimum and maximum has no height and the picture shows a plain line.
    std::vector<uint8_t> plot(1536, 0);
    for (int32_t i = 0; i < 512; ++i) {
        const float y = 0.8f * std::sin(static_cast<float>(i) * 2 * 3.14159265f / 170.0f + phase);
        // An amplitude of 0.8 gives bytes from 25 to 229, so the rounded value fits a byte. With
        // 170 samples per period the trace shows about three waves.
        plot[static_cast<size_t>(i)] = static_cast<uint8_t>(std::lround((y + 1) * 127));
        plot[512 + static_cast<size_t>(i)] = plot[static_cast<size_t>(i)];
        plot[1024 + static_cast<size_t>(i)] = plot[static_cast<size_t>(i)];
    }
    return plot;
}

TEST_F(GraphFixture, ScopeGoldensInFastAndGlowAtScalesOneAndTwo) {
    struct Case {
        const char* mode;
        float scale;
        const char* file;
    };
    const Case cases[] = {{"fast", 1, "datagraph_scope_fast_100.png"},
                          {"glow", 1, "datagraph_scope_glow_100.png"},
                          {"fast", 2, "datagraph_scope_fast_200.png"},
                          {"glow", 2, "datagraph_scope_glow_200.png"}};
    for (const Case& k : cases) {
        // A new bench per case gives each picture its own scale and an empty kept image, so no
        // trail carries over from the case before.
        GraphBench bench(200, 120);
        OX_ProcessDescription product{};
        // The fixture named the product on its own bench only, so this one has to be told again.
        std::snprintf(product.productName, sizeof product.productName, "Velorin");
        bench.vm.setProcessDescription(&product);
        bench.vm.setScale(k.scale);
        auto* g = bench.add<Graph>({10, 10, 180, 100});
        bench.bind(g, Graph::kPortScope, bench.vi.plot);
        bench.bind(g, Graph::kPortDoUpdate, bench.vi.update);
        g->setColour(bench.vm.findColour("grey20"), Graph::kBackground);
        g->setColour(bench.vm.findColour("grey60"), Graph::kBorder);
        g->setColour(bench.vm.findColour("green"), Graph::kValue);
        bench.vm.setPreference("DataGraph", "Graph Mode", k.mode, 1, 1, false);
        // Six frames with the phase moved by 0.4 each. In "glow" the picture depends on the
        // earlier frames too, so their number and order are part of the expected image.
        for (int i = 0; i < 6; ++i) {
            bench.vi.publishBlock(bench.vi.plot, scopePlot(static_cast<float>(i) * 0.4f));
            // The update value rises from the second frame on, which makes the timer redraw for
            // the new plot. A constant value would let the graph go to standby.
            bench.vi.values[static_cast<size_t>(bench.vi.update)] = static_cast<float>(i);
            bench.tick();
        }
        EXPECT_TRUE(bench.golden(k.file)) << k.file;
    }
}

}  // namespace
