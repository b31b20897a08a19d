// The envelope blocks the multi-stage editor reads, from outside: the first
// 560 bytes are the block as the engine or a stored patch would publish it
// (shorter input is padded with zeros), every further 3 bytes one mouse
// gesture (x, y, modifiers and kind) that edits it. Each block is drawn
// before and after the edits.
// Seeds: tests/fixtures/fuzz/mseg.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "OX_View/Controls/editors/OX_View_MultiStage.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_TableInterface.h"
#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

class BlockInterface : public OX_View_TableInterface {
public:
    explicit BlockInterface(const std::vector<uint8_t>& bytes) {
        addModule("Fuzz");
        addParameter(ParamInfo("E1", "Envelope", 1284, 0, 0, 560, 0), 560);
        std::copy(bytes.begin(), bytes.end(), blocks[0].begin());
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OX_STD::logMuted = 1;
    if (size > (1u << 16)) return 0;
    std::vector<uint8_t> block(data, data + std::min<size_t>(size, 560));
    block.resize(560, 0);
    BlockInterface vi(block);
    auto* vm = new OX_ViewMan(&vi);
    OX_SoftwareContext context;
    context.setSurfaceSize(220, 120);
    auto* editor = new OX_View_MultiStage(vm, OX_Rect{10, 10, 200, 100});
    editor->connectParameterPort(OX_View_MultiStage::msegPort(0), vi.getParamInfo(0, false));
    editor->draw(&context);
    for (size_t at = 560; at + 3 <= size; at += 3) {
        const vec2 down{10.0f + static_cast<float>(data[at] % 200), 10.0f + static_cast<float>(data[at + 1] % 100)};
        const uint32_t modifiers = (data[at + 2] & 0x0f) & ~2u;  // no menus: they need a presenter
        const vec2 to{down.x + static_cast<float>(data[at + 2] >> 4) * 4 - 30, down.y - 20};
        if (editor->mouseDown(&down, modifiers)) {
            editor->mouseDrag(&to);
            editor->draw(&context);
            editor->mouseUp(&to);
        }
        if (data[at + 2] & 0x80) editor->zoomToFit();
    }
    editor->draw(&context);
    delete editor;
    vm->beforeDelete();
    delete vm;
    return 0;
}
