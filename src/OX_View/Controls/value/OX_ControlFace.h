#pragma once
// The plain face most value controls start their drawing with: a background
// graphic scaled into the bounds, a fill and a one-pixel border inside them.
// Missing graphics and colours (or a slot of -1) are skipped.
#include "OX_View/OX_ViewControl.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"

inline void drawControlFace(OX_ViewControl& control, OX_Context* context, int32_t graphicSlot, int32_t fillSlot,
                            int32_t borderSlot) {
    const OX_Rect r = *control.getRect();
    if (OX_Graphic* g = control.getGraphic(graphicSlot)) g->drawScaled(context, r, 1.0f);
    if (OX_Colour* c = control.getColour(fillSlot)) {
        context->setColour(c);
        context->fillRect(r);
    }
    if (OX_Colour* c = control.getColour(borderSlot)) {
        context->setColour(c);
        context->strokeRect(OX_Rect{r.x + 0.5f, r.y + 0.5f, r.w - 1, r.h - 1}, 1.0f);
    }
}
