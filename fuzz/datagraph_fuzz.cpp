// The engine blocks the graph controls read, from outside: the first byte
// picks the kind (0 curves, 1 oscilloscope, 2 analyser, 3 points, 4 graphics
// scene), the second the curve style and the graph mode, the rest is the
// block as the engine would publish it (its size is the parameter's). Each
// block is calculated, rebuilt offscreen and drawn by a 1,200-unit graph.
// Seeds: tests/fixtures/fuzz/datagraph.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "OX_View/Controls/graphs/OX_View_DataGraph.h"
#include "OX_View/Controls/graphs/OX_View_GraphicsPlotter.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_TableInterface.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

const int32_t kKinds[] = {0x104, 0x104, ParamInfo::kComplex, 0x704, ParamInfo::kComplex};

// One data parameter whose block is the input.
class BlockInterface : public OX_View_TableInterface {
public:
    BlockInterface(int32_t kind, std::vector<uint8_t> bytes) {
        addModule("Fuzz");
        const size_t size = bytes.size();
        addParameter(ParamInfo("Blk", "Block", kKinds[kind], 0, 0, static_cast<float>(size), 0), size);
        std::copy(bytes.begin(), bytes.end(), blocks[0].begin());
    }
};

class Box : public OX_Graphic {
public:
    explicit Box(OX_ViewMan* vm) : OX_Graphic(vm, 0) {
        setWidth(10);
        setHeight(10);
    }
    void draw(OX_Context* c, OX_Rect r, int32_t, int32_t, float, float, float) override { c->fillRect(r); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OX_STD::logMuted = 1;
    if (size < 2 || size > (1u << 20)) return 0;
    const int32_t kind = data[0] % 5;
    std::vector<uint8_t> block(data + 2, data + size);
    // The analyser accepts only a parameter of its block's exact size.
    if (kind == 2) block.resize(OX_View_DataGraph::kSpectrumBytes, 0);
    BlockInterface vi(kind, std::move(block));
    auto* vm = new OX_ViewMan(&vi);
    OX_SoftwareContext context;
    context.setSurfaceSize(1300, 300);
    OX_View_DataGraph::graphMode = (data[1] >> 4) % 5;
    const OX_parameter* p = vi.getParamInfo(0, false);
    if (kind == 4) {
        auto* plotter = new OX_View_GraphicsPlotter(vm, OX_Rect{0, 0, 400, 300});
        Box box(vm);
        plotter->setGraphic(&box, 0);
        plotter->connectParameterPort(0, p);
        plotter->timer();
        plotter->draw(&context);
        plotter->setGraphic(nullptr, 0);
        delete plotter;
    } else {
        auto* graph = new OX_View_DataGraph(vm, OX_Rect{10, 10, 1200, 280});
        static const int32_t kPorts[] = {OX_View_DataGraph::kPortValue, OX_View_DataGraph::kPortScope,
                                         OX_View_DataGraph::kPortSpectrum, OX_View_DataGraph::kPortPoints};
        static const int32_t kStyles[] = {0, 1, 2, 3, 4, 10};
        graph->polygonLine = kStyles[(data[1] & 0x0f) % 6];
        graph->connectParameterPort(kPorts[kind], p);
        for (int i = 0; i < 3; ++i) graph->calculatePath();
        graph->rebuildOffscreen();
        graph->draw(&context);
        delete graph;
    }
    vm->beforeDelete();
    delete vm;
    return 0;
}
