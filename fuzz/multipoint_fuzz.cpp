// The curve and wave-table blocks the multipoint editor reads, from outside:
// the first 8196 bytes are the curve block and the next 8192 the wave-table
// block as the engine or a stored patch would publish them (shorter input is
// padded with zeros); every further 4 bytes are one gesture (x, y,
// modifiers, mode and what follows) that edits them, or a call of the wave
// list with hostile indexes. The editor draws before and after the edits.
// Seeds: tests/fixtures/fuzz/multipoint.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "OX_View/Controls/editors/OX_View_MultiOrder.h"
#include "OX_View/Controls/editors/OX_View_Multipoint.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_TableInterface.h"
#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

constexpr size_t kCurveBytes = 8196, kWaveBytes = 8192;

class BlockInterface : public OX_View_TableInterface {
public:
    explicit BlockInterface(const uint8_t* data, size_t size) {
        addModule("Fuzz");
        addParameter(ParamInfo("C", "Curve", 0x204, 0, 0, kCurveBytes, 0), kCurveBytes);
        addParameter(ParamInfo("W", "Waves", 0x404, 0, 0, kWaveBytes, 0), kWaveBytes);
        std::copy(data, data + std::min(size, kCurveBytes), blocks[0].begin());
        if (size > kCurveBytes)
            std::copy(data + kCurveBytes, data + std::min(size, kCurveBytes + kWaveBytes), blocks[1].begin());
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OX_STD::logMuted = 1;
    if (size > (1u << 16)) return 0;
    BlockInterface vi(data, size);
    auto* vm = new OX_ViewMan(&vi);
    OX_SoftwareContext context;
    context.setSurfaceSize(220, 120);
    auto* editor = new OX_View_Multipoint(vm, OX_Rect{10, 10, 200, 100});
    editor->connectParameterPort(OX_View_Multipoint::kCurvePort, vi.getParamInfo(0, false));
    editor->connectParameterPort(OX_View_Multipoint::kWavePort, vi.getParamInfo(1, false));
    editor->draw(&context);
    for (size_t at = kCurveBytes + kWaveBytes; at + 4 <= size; at += 4) {
        const uint8_t kind = data[at + 3];
        if (kind & 0x80) {
            // The wave list with raw, possibly hostile, arguments.
            const auto a = static_cast<int8_t>(data[at]), b = static_cast<int8_t>(data[at + 1]);
            switch (kind & 3) {
                case 0: editor->moveWave(a, b); break;
                case 1: editor->copyWave(a, b); break;
                case 2: editor->interpolateWaves(a, b); break;
                default: editor->getWaveThumbnail(a, b); break;
            }
            continue;
        }
        const vec2 down{10.0f + static_cast<float>(data[at] % 200), 10.0f + static_cast<float>(data[at + 1] % 100)};
        // No menus: they need a presenter.
        const uint32_t modifiers = data[at + 2] & 0x0d;
        const vec2 to{down.x + static_cast<float>(data[at + 2] >> 4) * 4 - 30, down.y - 20};
        if (kind & 0x40) {
            const float mode = static_cast<float>(kind & 3);
            editor->setParameterValue(OX_View_Multipoint::kModePort, &mode);
        }
        if (editor->mouseDown(&down, modifiers)) {
            editor->mouseDrag(&to);
            editor->draw(&context);
            editor->mouseUp(&to);
        }
        if (kind & 0x20) editor->runCommand(kind & 0x1f ? 0x20 + (kind & 0x1f) : 0x2e);
    }
    editor->draw(&context);
    delete editor;
    vm->beforeDelete();
    delete vm;
    return 0;
}
