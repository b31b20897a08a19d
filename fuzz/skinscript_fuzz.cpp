// Reads every input as a GUI script with the skin's graphic types (shapes,
// stacks, filter stages), writes the graphics back and draws each one small.
// Cell shapes are read and written but not drawn (a step is slow by design).
// Seeds: tests/fixtures/fuzz/skinscript.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/std/OX_STD.h"
#include "skin/OX_ShapeFactory.h"
#include "skin/OX_View_StackGraphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OX_STD::logMuted = 1;
    if (size > (1u << 18)) return 0;
    registerSkinGraphicTypes();
    auto* vm = new OX_ViewMan();
    vm->readScript(reinterpret_cast<const char*>(data), static_cast<int32_t>(size), (size & 1) != 0);
    if (FILE* sink = std::fopen("/dev/null", "w")) {
        for (OX_Tree* g = vm->getGraphics(); g; g = g->getNext()) g->receive(nullptr, 40, 0, sink);
        for (OX_Tree* g = vm->getGraphics(); g; g = g->getNext()) g->receive(nullptr, 41, 0, sink);
        std::fclose(sink);
    }
    OX_SoftwareContext context;
    context.setSurfaceSize(24, 24);
    for (OX_Tree* node = vm->getGraphics(); node; node = node->getNext()) {
        auto* g = static_cast<OX_Graphic*>(node);
        if (std::strcmp(g->getTypeName(), "Cell Shape") == 0) continue;
        if (auto* stack = dynamic_cast<OX_View_StackGraphic*>(g)) stack->setBounds(OX_Rect{0, 0, 24, 24});
        g->draw(&context, OX_Rect{0, 0, 24, 24}, 0, 0, 0.5f, 0.0f, 1.0f);
    }
    vm->beforeDelete();
    delete vm;
    return 0;
}
