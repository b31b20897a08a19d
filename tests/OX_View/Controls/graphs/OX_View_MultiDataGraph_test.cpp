// The multi data graph: point mapping on linear and logarithmic axes, the
// render data's checks (offsets, strides and counts past the block), the
// serial that spares the graph image, the trail modes' fade and drift, the
// update cadence, the mode menu and the drawn styles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/graphs/OX_View_MultiDataGraph.h"
#include "OX_View/graphics/OX_Context.h"

using namespace controltest;

namespace {

using Multi = OX_View_MultiDataGraph;

// Offers the three parameters a graph can be bound to: the render data, starting as a bare 68-byte
// header, the 24-byte axis configuration, and the meter that asks for updates.
class RenderInterface : public ControlInterface {
public:
    RenderInterface() {
        data = addParameter(1, "RData", "Render Data", ParamInfo::kComplex, 0, 68, 0);
        blocks[data].assign(68, 0);
        config = addParameter(1, "RCfg", "Render Config", ParamInfo::kComplex, 0, 24, 0);
        blocks[config].assign(24, 0);
        update = addParameter(1, "Upd", "Do Update", ParamInfo::kMeter, 0, 1, 0);
    }
    // Replaces a block and keeps maxValue equal to its size in bytes. Changing one without the
    // other would give the graph a wrong length to check offsets against.
    void publish(int32_t id, const std::vector<uint8_t>& bytes) {
        blocks[id] = bytes;
        param(id)->maxValue = static_cast<float>(bytes.size());
    }
    int32_t data, config, update;
};

// Copies bytes instead of casting the pointer because fields can be unaligned: the first entry's
// 64-bit points offset lies at 68 + 8 = 76. There is no bounds check, so the caller must keep at +
// sizeof(T) within the block.
template <class T>
void poke(std::vector<uint8_t>& b, size_t at, T v) {
    std::memcpy(b.data() + at, &v, sizeof v);
}

// One graph to be packed by renderData. Colour and style go into the entry unchanged, and the
// initialisers below rely on this member order.
struct GraphSpec {
    std::vector<vec2> points;
    uint32_t colour = 0, style = 0;
    bool active = true;
};

// A render data block: header, entries of 40 bytes, then the point arrays.
std::vector<uint8_t> renderData(const std::vector<GraphSpec>& graphs, uint32_t serial = 0, bool withSerial = false,
                                const float* config = nullptr) {
    // Entries follow the header directly. Two graphs of two points each give 68 + 2 * 40 + 2 * 16
    // = 180 bytes.
    const size_t entries = 68, stride = 40;
    size_t size = entries + stride * graphs.size();
    for (const GraphSpec& g : graphs) size += 8 * g.points.size();
    std::vector<uint8_t> b(size, 0);
    poke<uint32_t>(b, 8, static_cast<uint32_t>(graphs.size()));
    poke<int64_t>(b, 16, static_cast<int64_t>(entries));
    poke<int64_t>(b, 24, static_cast<int64_t>(stride));
    // The embedded configuration takes bytes 32 to 55, and byte 56 marks it as present.
    if (config) {
        std::memcpy(b.data() + 32, config, 24);
        b[56] = 1;
    }
    // The serial at 64 is written either way; this byte says whether it counts.
    b[60] = withSerial;
    poke<uint32_t>(b, 64, serial);
    size_t points = entries + stride * graphs.size();
    for (size_t i = 0; i < graphs.size(); ++i) {
        const size_t at = entries + stride * i;
        // The points offset is relative to its own entry, not to the block. In the 180-byte
        // example the first entry at 68 stores 148 - 68 = 80 and the second at 108 stores 164 -
        // 108 = 56.
        poke<int64_t>(b, at + 8, static_cast<int64_t>(points - at));
        poke<uint32_t>(b, at + 20, static_cast<uint32_t>(graphs[i].points.size()));
        b[at + 24] = graphs[i].active;
        poke<uint32_t>(b, at + 28, graphs[i].colour);
        poke<uint32_t>(b, at + 32, graphs[i].style);
        std::memcpy(b.data() + points, graphs[i].points.data(), 8 * graphs[i].points.size());
        points += 8 * graphs[i].points.size();
    }
    return b;
}

// The graph mode is static and so shared by all graphs. It is set to 1 before and after each test,
// so that a test choosing another mode cannot affect the next one.
struct MultiFixture : ::testing::Test {
    MultiFixture() { Multi::multiGraphMode = 1; }
    ~MultiFixture() override { Multi::multiGraphMode = 1; }
    // The default 104 by 104 control leaves 100 pixels between margins of 2, so a fraction of an
    // axis reads directly as pixels plus 2.
    Multi* graph(OX_Rect r = {0, 0, 104, 104}) {
        Multi* g = b.add<Multi>(r);
        b.bind(g, Multi::kPortRenderData, b.vi.data);
        g->setColour(b.vm.findColour("green"), 0);
        g->setColour(b.vm.findColour("orange"), 1);
        return g;
    }
    // Parses the published block, then returns the first graph's points in pixels. The buffer has
    // room for one more than numPoints and is cut to the count calculatePoints reports, so dropped
    // points do not show up as zeros. No graph gives an empty list.
    std::vector<vec2> mapped(Multi* g) {
        g->updateGraphs();
        std::vector<vec2> out(g->graphs().empty() ? 0 : g->graphs()[0].numPoints + 1);
        if (g->graphs().empty()) return {};
        out.resize(static_cast<size_t>(g->calculatePoints(g->graphs()[0], out)));
        return out;
    }
    Quiet quiet;
    BenchOf<RenderInterface> b{240, 160};
};

TEST_F(MultiFixture, PointsMapOntoLinearAndLogarithmicAxes) {
    Multi* g = graph();
    b.vi.publish(b.vi.data, renderData({{{{0, 0}, {1, 1}, {0.5f, 0.5f}, {NAN, 0.5f}, {0.5f, INFINITY}}}}));
    const auto linear = mapped(g);
    ASSERT_EQ(linear.size(), 3u);  // the points of no number are dropped
    EXPECT_FLOAT_EQ(linear[0].x, 2);
    // Pixel rows count downwards, so data y = 0 lands at the bottom, 102, and y = 1 at the top, 2.
    EXPECT_FLOAT_EQ(linear[0].y, 102);
    EXPECT_FLOAT_EQ(linear[1].x, 102);
    EXPECT_FLOAT_EQ(linear[1].y, 2);

    // A logarithmic x axis from 0: the minimum becomes 1e-13 and x = 0 sits
    // on the left margin.
    const float config[6] = {0, 1, 0, 1000, 0, 0};
    std::vector<uint8_t> block = renderData({{{{0, 0}, {1000, 0}, {1e-3f, 0}}}}, 0, false, config);
    // The record is y minimum and maximum, x minimum and maximum, then two integers. The first of
    // these, at 32 + 16, makes the x axis logarithmic, and is poked as an integer because a float
    // 1 has different bits.
    poke<int32_t>(block, 32 + 16, 1);
    b.vi.publish(b.vi.data, block);
    const auto logarithmic = mapped(g);
    ASSERT_EQ(logarithmic.size(), 3u);
    EXPECT_NEAR(logarithmic[0].x, 2, 1e-3);
    EXPECT_NEAR(logarithmic[1].x, 102, 1e-3);
    EXPECT_NEAR(logarithmic[2].x, 2 + 100 * 0.625, 1e-2);  // 10 of 16 decades
    // The bound configuration overrides the embedded one.
    const float bound[6] = {0, 1, 0, 2000, 0, 0};
    std::vector<uint8_t> record(24);
    std::memcpy(record.data(), bound, 24);
    b.vi.publish(b.vi.config, record);
    b.bind(g, Multi::kPortRenderConfig, b.vi.config);
    // The bound record leaves the logarithmic flag at 0, so the axis is linear again: 1000 of 2000
    // is half, and 2 + 50 = 52.
    EXPECT_NEAR(mapped(g)[1].x, 52, 1e-3);
    // An axis of no span reaches no context.
    const float flat[6] = {0.5f, 0.5f, 0, 1, 0, 0};
    // Equal y limits would mean dividing by a span of zero, so no points may come out.
    std::memcpy(record.data(), flat, 24);
    b.vi.publish(b.vi.config, record);
    EXPECT_TRUE(mapped(g).empty());
}

TEST_F(MultiFixture, MalformedRenderDataIsRefusedBeforeAnythingIsRead) {
    struct Case {
        const char* what;
        size_t at;
        int64_t value;
        // Bytes to overwrite: 8 for offsets and strides, 4 for counts.
        int width;
    };
    // Offsets 8, 16 and 24 are the header's entry count, first entry and stride. Those from 68 on
    // are fields of the first entry.
    const Case cases[] = {
        {"first entry past the end", 16, 1 << 20, 8},    {"negative first entry", 16, -8, 8},
        {"stride past the end", 24, 1 << 20, 8},         {"negative stride", 24, -40, 8},
        {"huge entry count", 8, 0x7fffffff, 4},          {"points past the end", 68 + 8, 1 << 20, 8},
        {"points before the block", 68 + 8, -1000, 8},   {"huge point count", 68 + 20, 0x7fffffff, 4},
    };
    for (const Case& k : cases) {
        Multi* g = graph();
        // Two graphs, so that the stride is needed to reach the second entry.
        auto block = renderData({{{{0, 0}, {1, 1}}}, {{{0, 1}, {1, 0}}, 1}});
        if (k.width == 8)
            poke<int64_t>(block, k.at, k.value);
        else
            poke<int32_t>(block, k.at, static_cast<int32_t>(k.value));
        b.vi.publish(b.vi.data, block);
        // Empties the captured log, so only this case's messages are searched.
        Quiet::take();
        g->updateGraphs();
        // The second update sees the same bad block and must not log again. Finding the message at
        // the same place from both ends of the log proves there is exactly one.
        g->updateGraphs();
        const std::string log = Quiet::take();
        EXPECT_TRUE(g->graphs().empty()) << k.what;
        EXPECT_NE(log.find("nothing drawn"), std::string::npos) << k.what;
        EXPECT_EQ(log.find("nothing drawn"), log.rfind("nothing drawn")) << k.what;
        g->destroyControl();
    }
    // A block shorter than its header is not read.
    Multi* g = graph();
    b.vi.publish(b.vi.data, std::vector<uint8_t>(20, 0xff));
    g->updateGraphs();
    EXPECT_TRUE(g->graphs().empty());
}

TEST_F(MultiFixture, AnUnchangedSerialKeepsTheGraphImage) {
    Multi* g = graph();
    b.vi.publish(b.vi.data, renderData({{{{0, 0}, {1, 1}}}}, 7, true));
    g->updateGraphs();
    EXPECT_EQ(g->graphRenders, 1);
    // The points differ but the serial is still 7, so the render count has to stay at 1. Only the
    // step to 8 below renders again.
    b.vi.publish(b.vi.data, renderData({{{{0, 1}, {1, 0}}}}, 7, true));
    g->updateGraphs();
    EXPECT_EQ(g->graphRenders, 1);
    b.vi.publish(b.vi.data, renderData({{{{0, 1}, {1, 0}}}}, 8, true));
    g->updateGraphs();
    EXPECT_EQ(g->graphRenders, 2);
    // All graphs inactive: the composite is cleared.
    GraphSpec off{{{0, 0}, {1, 1}}};
    off.active = false;
    b.vi.publish(b.vi.data, renderData({off}));
    g->updateGraphs();
    OX_Context* c = g->getComposite();
    // Samples every 97th pixel, which is enough for an image that is cleared as a whole.
    for (int32_t i = 0; i < c->getWidth() * c->getHeight(); i += 97) EXPECT_EQ(c->getPixels()[i].a, 0);
}

TEST_F(MultiFixture, WindDriftsTheTrailRightAndDownAndNoBlurColourClearsIt) {
    Multi* g = graph({0, 0, 12, 12});
    // Gives the graph something to update with, so that the composite exists. The mode is still 1
    // here, and the pixels are wiped before the drift is measured.
    b.vi.publish(b.vi.data, renderData({{{{0, 0}, {0, 0}}}}));
    g->updateGraphs();
    OX_Context* c = g->getComposite();
    // Rows are addressed by row length, which need not equal the width.
    auto px = [c](int32_t x, int32_t y) -> OX_PackedColour& { return c->getPixels()[y * c->getRowLength() + x]; };
    auto clear = [&] {
        for (int32_t y = 0; y < c->getHeight(); ++y)
            for (int32_t x = 0; x < c->getWidth(); ++x) px(x, y) = {};
    };
    clear();
    // With a single lit pixel, the strongest alpha after the fade shows where the trail moved.
    px(4, 4) = {0, 200, 0, 200};
    Multi::multiGraphMode = 4;
    g->setColour(b.vm.findColour("grey"), Multi::kBlurColour);  // 0.5 grey: colours kept
    g->fadeComposite();
    int32_t bx = 0, by = 0, best = -1;
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 12; ++x)
            if (px(x, y).a > best) best = px(x, y).a, bx = x, by = y;
    // One fade moves the peak from 4 to 6 on both axes.
    EXPECT_EQ(bx, 6);
    EXPECT_EQ(by, 6);
    EXPECT_GT(best, 0);

    clear();
    px(4, 4) = {0, 200, 0, 200};
    // Without a blur colour one fade must leave nothing at all, not merely a dimmer pixel.
    g->setColour(nullptr, Multi::kBlurColour);
    Multi::multiGraphMode = 2;
    g->fadeComposite();
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 12; ++x) EXPECT_EQ(px(x, y).a, 0) << x << "," << y;
}

TEST_F(MultiFixture, UpdatesEverySecondTickOrWhenAskedAndOffersModesByPort) {
    Multi* g = graph();
    b.vi.publish(b.vi.data, renderData({{{{0, 0}, {1, 1}}}}));
    g->updateGraphs();  // the composite exists, as after the first draw
    g->graphRenders = 0;
    // With no update port bound, every second timer call renders, so 10 calls give 5. The block
    // has no serial that could spare a render.
    for (int i = 0; i < 10; ++i) g->timer();
    EXPECT_EQ(g->graphRenders, 5);
    // Once bound, the parameter replaces the cadence: at 0 no call renders, at 1 each one does.
    b.bind(g, Multi::kPortDoUpdate, b.vi.update);
    g->graphRenders = 0;
    for (int i = 0; i < 4; ++i) g->timer();
    EXPECT_EQ(g->graphRenders, 0);
    b.vi.values[static_cast<size_t>(b.vi.update)] = 1;
    for (int i = 0; i < 3; ++i) g->timer();
    EXPECT_EQ(g->graphRenders, 3);

    // A graph with no ports bound offers just three modes. The menu marks fast, which is mode 1 as
    // set by the fixture.
    Multi* unbound = b.add<Multi>({120, 0, 50, 50});
    b.menus.choose("");
    const vec2 p{130, 10};
    EXPECT_TRUE(unbound->mouseDown(&p, 2));
    EXPECT_EQ(b.menus.lastMenuText(), "eco\nfast [x]\nglow\n");
    // The graph with render data also offers wind. Choosing it sets the shared mode to 4 and
    // stores the name as the preference.
    b.menus.choose("wind");
    EXPECT_TRUE(g->mouseDown(&p, 2));
    EXPECT_EQ(Multi::multiGraphMode, 4);
    EXPECT_STREQ(b.vm.getPreferenceValue("MultiDataGraph", "Graph Mode", 1), "wind");
    // A preference changed later does not displace the mode in use, so the update leaves 4
    // standing.
    b.vm.setPreference("MultiDataGraph", "Graph Mode", "bright", 1, 1, false);
    g->updateGraphs();
    EXPECT_EQ(Multi::multiGraphMode, 4);
}

TEST_F(MultiFixture, StylesGolden) {
    Multi* g = graph({10, 10, 220, 140});
    g->setColour(b.vm.findColour("grey20"), Multi::kBackground);
    g->setColour(b.vm.findColour("grey60"), Multi::kBorder);
    g->setColour(b.vm.findColour("white"), 2);
    g->setColour(b.vm.findColour("yellow"), 3);
    g->setColour(b.vm.findColour("trans blue"), 4);
    std::vector<vec2> wave, bars, rows, area, ring;
    for (int i = 0; i <= 40; ++i) {
        const float x = static_cast<float>(i) / 40;
        wave.push_back({x, 0.75f + 0.15f * std::sin(x * 12)});
        // Every fourth step gives 11 bars, rising from 0.1 to 0.4.
        if (i % 4 == 0) bars.push_back({x, 0.1f + 0.3f * x});
        area.push_back({x, 0.45f + 0.1f * std::cos(x * 9)});
    }
    // The outline returns along y = 0.3 from right to left. Swapping these two points would make
    // it cross itself.
    area.push_back({1, 0.3f});
    area.push_back({0, 0.3f});
    for (int i = 0; i < 4; ++i) rows.push_back({0.15f + 0.1f * static_cast<float>(i), 0.92f - 0.04f * static_cast<float>(i)});
    // Six points one radian apart cover 5 of about 6.28 radians, so the last does not meet the
    // first.
    for (int i = 0; i < 6; ++i)
        ring.push_back({0.8f + 0.1f * std::cos(static_cast<float>(i)), 0.25f + 0.1f * std::sin(static_cast<float>(i))});
    // Each spec is points, colour slot, style. Styles 0 to 4 and colours 0 to 4 each appear once,
    // so the golden image covers all five.
    GraphSpec a{area, 4, 2}, w{wave, 0, 0}, v{bars, 1, 3}, h{rows, 3, 4}, r{ring, 2, 1};
    b.vi.publish(b.vi.data, renderData({a, w, v, h, r}));
    // Two ticks, because an unbound update port renders only on every second one.
    b.tick(2);
    EXPECT_TRUE(b.golden("multidatagraph_styles.png"));
}

}  // namespace
