// The engine blocks the graph controls read, from outside: the first byte
// picks the kind (0 curves, 1 oscilloscope, 2 analyser, 3 points, 4 graphics
// scene), the second the curve style and the graph mode, the rest is the
// block as the engine would publish it (its size is the parameter's). Each
// block is calculated, rebuilt offscreen and drawn by a 1,200-unit graph.
// Seeds: tests/fixtures/fuzz/datagraph.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "OX_View/Controls/OX_View_DataGraph.h"
#include "OX_View/Controls/OX_View_GraphicsPlotter.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

const int32_t kKinds[] = {0x104, 0x104, ParamInfo::kComplex, 0x704, ParamInfo::kComplex};

// One data parameter whose block is the input.
class BlockInterface : public OX_View_Interface {
public:
    BlockInterface(int32_t kind, std::vector<uint8_t> bytes) : block(std::move(bytes)) {
        ParamInfo p("Blk", "Block", kKinds[kind], 0, 0, static_cast<float>(block.size()), 0);
        p.ParamID = 0;
        params.push_back(p);
        std::strcpy(module.shortId, "Fuzz");
    }
    const ParamInfo* getParamInfo(int32_t i, bool) override { return i == 0 ? &params[0] : nullptr; }
    int32_t getNumParameters() override { return 1; }
    int32_t countParameters(bool) override { return 1; }
    int32_t getNumModules() override { return 1; }
    const OX_ModuleTableEntry* getModuleInfo(int32_t i) override { return i == 0 ? &module : nullptr; }
    const OX_ModuleTableEntry* findModuleInfo(const char*) override { return &module; }
    bool hasBypassParameter() override { return false; }
    float getParameterValue(int32_t, bool) override { return 0; }
    using OX_View_Interface::getParameterValue;
    const void* getParameterValue(int32_t i) override { return i == 0 ? block.data() : nullptr; }
    void setParameterValue(int32_t, bool, float) override {}
    OX_ValueString getParameterValueText(int32_t, int32_t) override { return {}; }
    OX_ValueString valueToText(int32_t, OX_ParamValue, int32_t) override { return {}; }
    OX_ValueString getParameterValueTextInUnit(int32_t, int32_t, int32_t) override { return {}; }
    OX_ValueString valueToTextInUnit(int32_t, OX_ParamValue, int32_t, int32_t) override { return {}; }
    using OX_View_Interface::getParameterValueText;
    using OX_View_Interface::getParameterValueTextInUnit;
    bool isReady() override { return true; }

    std::vector<uint8_t> block;
    std::vector<ParamInfo> params;
    OX_ModuleTableEntry module{};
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
