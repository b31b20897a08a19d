// A data graph bound to the real oscilloscope of a plug-in instance: the
// "Plot" block the scope module publishes becomes a 512-point trace, its
// "Update" flag drives the redraws, and the "glow" image keeps the trace.
#include <gtest/gtest.h>

#include <memory>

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

}  // namespace
