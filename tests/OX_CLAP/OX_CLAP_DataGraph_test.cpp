// A data graph bound to the real oscilloscope of a plug-in instance: the
// "Plot" block the scope module publishes becomes a 512-point trace, its
// "Update" flag drives the redraws, and the "glow" image keeps the trace;
// the scope draws only while an editor is open.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "ClapTestKit.h"
#include "OX_CLAP/OX_CLAP_View_Interface.h"
#include "OX_View/Controls/graphs/OX_View_DataGraph.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"

namespace {

using clap_test::Rig;
using Graph = OX_View_DataGraph;

TEST(ClapDataGraph, ScopePlotOfAPlayingNoteBecomesAGlowingTrace) {
    testing::internal::CaptureStderr();
    Rig rig;
    // The bridge opens the editor, for which alone the scope draws.
    auto bridge = std::make_unique<OX_CLAP_View_Interface>(rig.plugin);
    auto vm = std::make_unique<OX_ViewMan>(bridge.get());
    const int32_t plot = rig.engine().findParameterIndex("Scope1", "Plot");
    const int32_t update = rig.engine().findParameterIndex("Scope1", "upd");
    ASSERT_GE(plot, 0);
    ASSERT_GE(update, 0);

    OX_Colour green(vm.get(), "green", 0x00ff00ffu);
    auto* graph = new Graph(vm.get(), OX_Rect{0, 0, 256, 128});
    graph->setColour(&green, Graph::kValue);
    graph->connectParameterPort(Graph::kPortScope, bridge->getParamInfo(plot, false));
    graph->connectParameterPort(Graph::kPortDoUpdate, bridge->getParamInfo(update, false));
    EXPECT_EQ(graph->graphType, Graph::GraphType_ScopeMinMax);

    ASSERT_TRUE(rig.host->activate(48000, 1, 256));
    rig.host->setBuffers(2, 0, 256);
    claphost::EventList events;
    events.addNote(CLAP_EVENT_NOTE_ON, 0, 0, 48, 1.0);
    rig.host->process(256, events);
    claphost::EventList none;
    for (int i = 0; i < 200; ++i) rig.host->process(256, none);

    Graph::graphMode = 2;
    graph->rebuildOffscreen();
    ASSERT_EQ(graph->pathCount[0], 512);
    // A sounding note swings the trace away from its zero line.
    EXPECT_LT(graph->pathMinY[0], graph->pathMaxY[0] - 10);
    OX_Context* image = graph->getOffscreen();
    ASSERT_NE(image, nullptr);
    int32_t lit = 0;
    for (int32_t i = 0; i < image->getWidth() * image->getHeight(); ++i) lit += image->getPixels()[i].g > 100;
    EXPECT_GT(lit, 256);

    graph->setColour(nullptr, Graph::kValue);
    delete graph;
    vm->beforeDelete();
    vm.reset();
    bridge.reset();
    Graph::graphMode = 2;
    testing::internal::GetCapturedStderr();
}

// The scope draws only while an editor is open: a note played without one
// leaves the published plot (what the editor and a saved state read) the
// cleared zero line; an editor opened during the note sees the trace within
// two blocks; once it closes the plot stays the last one shown; opened
// again, a new sweep draws at once.
TEST(ClapDataGraph, ScopeDrawsOnlyWhileAnEditorIsOpen) {
    testing::internal::CaptureStderr();
    Rig rig;
    const int32_t plot = rig.engine().findParameterIndex("Scope1", "Plot");
    ASSERT_GE(plot, 0);
    ASSERT_TRUE(rig.host->activate(48000, 1, 256));
    rig.host->setBuffers(2, 0, 256);
    claphost::EventList events;
    events.addNote(CLAP_EVENT_NOTE_ON, 0, 0, 48, 1.0);
    rig.host->process(256, events);
    claphost::EventList none;
    const auto run = [&](int blocks) {
        for (int i = 0; i < blocks; ++i) rig.host->process(256, none);
    };
    std::vector<uint8_t> bytes(1536);
    // The spread of the plot's averages.
    const auto swing = [&] {
        EXPECT_TRUE(rig.engine().readParameterData(plot, bytes.data(), int32_t(bytes.size())));
        const auto [low, high] = std::minmax_element(bytes.begin(), bytes.begin() + 512);
        return *high - *low;
    };

    run(50);
    EXPECT_EQ(swing(), 0);
    EXPECT_EQ(bytes[0], 127);
    auto bridge = std::make_unique<OX_CLAP_View_Interface>(rig.plugin);
    run(2);
    EXPECT_GT(swing(), 10);
    bridge.reset();
    swing();
    const std::vector<uint8_t> lastShown = bytes;
    run(50);
    swing();
    EXPECT_EQ(bytes, lastShown);
    bridge = std::make_unique<OX_CLAP_View_Interface>(rig.plugin);
    run(2);
    EXPECT_GT(swing(), 10);
    EXPECT_NE(bytes, lastShown);
    bridge.reset();
    testing::internal::GetCapturedStderr();
}

}  // namespace
