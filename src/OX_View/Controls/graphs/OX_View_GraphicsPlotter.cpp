/*
 * Fills the background and then draws the placed graphics listed in a polled memory block. timer()
 * and draw() both fetch the block through sceneBlock(): the timer consumes the changed byte and
 * asks for a redraw, while draw() works from a private copy. When the block cannot be had, both
 * skip the scene, so the control shows its background alone.
 */
#include "OX_View/Controls/graphs/OX_View_GraphicsPlotter.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>

#include "OX_View/Controls/common/OX_View_PolledBlock.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/object/OX_Types.h"

namespace {
const int32_t kSceneKinds[] = {ParamInfo::kComplex};
const OX_PortType kGraphicsPlotterPorts[] = {{0, "Scene", 1, kSceneKinds}};
const OX_String32 kGraphicsPlotterColours[] = {"Background"};
}  // namespace

const char OX_View_GraphicsPlotter::kTypeName[] = "GraphicsScene";
OX_String32 OX_View_GraphicsPlotter::plotterGraphicNames[kNumGraphics] = {};

// Indexes run from 0 but the names from 1, so graphic 0 is "Graphic 1". The constructor calls this
// before it hands the array to initControl().
void OX_View_GraphicsPlotter::buildGraphicNames() {
    for (int32_t k = 0; k < kNumGraphics; ++k)
        std::snprintf(plotterGraphicNames[k], sizeof plotterGraphicNames[k], "Graphic %d", k + 1);
}

OX_View_GraphicsPlotter::OX_View_GraphicsPlotter(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_GraphicsPlotter::create;
    buildGraphicNames();
    initControl(0, 1, kGraphicsPlotterPorts, 0, nullptr, 1, kGraphicsPlotterColours, kNumGraphics, plotterGraphicNames, true);
}

OX_ViewControl* OX_View_GraphicsPlotter::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_GraphicsPlotter(owner, rect);
}

uint8_t* OX_View_GraphicsPlotter::sceneBlock() {
    const OX_parameter* p = getParamInfo(0);
    OX_View_Interface* vi = viewInterface();
    if (!vi || !OX_PolledBlock::fits(p, kSceneBytes)) return nullptr;
    // The changed byte is the one place the control writes into the block.
    return static_cast<uint8_t*>(const_cast<void*>(vi->getParameterValue(p->ParamID)));
}

void OX_View_GraphicsPlotter::timer() {
    uint8_t* block = sceneBlock();
    if (!block) return;
    std::atomic_ref<uint8_t> changed(block[kChangedOffset]);
    // A mark set again after the exchange stays for the next tick, so that change still leads to a
    // redraw.
    if (changed.exchange(0, std::memory_order_acq_rel) != 0) redraw();
}

void OX_View_GraphicsPlotter::draw(OX_Context* ctx) {
    if (!ctx) return;
    const OX_Rect b = bounds;
    if (OX_Colour* background = getColour(0)) {
        ctx->setColour(background);
        ctx->fillRect(b);
    }
    const uint8_t* block = sceneBlock();
    if (!block) return;
    // One copy of the entries and the count: the engine may rewrite the
    // block while the scene is drawn.
    uint8_t scene[kChangedOffset];
    std::memcpy(scene, block, sizeof scene);
    uint64_t count;
    std::memcpy(&count, scene + kCountOffset, sizeof count);
    // The limit is applied to the 64-bit value before narrowing. Narrowed first, a count of
    // 4294967297 would pass as 1.
    const int32_t n = static_cast<int32_t>(std::min<uint64_t>(count, kMaxEntries));
    for (int32_t i = 0; i < n; ++i) {
        Entry e;
        std::memcpy(&e, scene + i * kEntryBytes, sizeof e);
        if (e.graphic >= static_cast<uint32_t>(kNumGraphics)) continue;
        OX_Graphic* g = getGraphic(static_cast<int32_t>(e.graphic));
        if (!g) continue;
        const float W = g->getWidth() * e.scale, H = g->getHeight() * e.scale;
        // The entry gives the centre, so half the scaled size is taken off. With b.x 10, b.w 200,
        // e.x 0.5 and W 40 the centre is at 110 and the left edge at 90.
        g->draw(ctx, OX_Rect{e.x * b.w + b.x - W / 2, e.y * b.h + b.y - H / 2, W, H}, 0, 0, 1.0f, 0.0f, e.alpha);
    }
}
