/*
 * Stateless drawing and tree helpers that work only on the arguments passed in. The drawing
 * helpers accept a null context except drawLayerCaption, which uses it untested and leaves its
 * font size and colour set on it.
 */
#include "OX_View/Controls/containers/OX_ContainerKit.h"

#include <cstdio>

#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"

namespace OX_ContainerKit {

void numberNames(OX_String32* names, int32_t count, const char* format) {
    for (int32_t i = 0; i < count; ++i) {
        // snprintf cuts a longer result to 31 characters and still terminates it.
        char text[32];
        std::snprintf(text, sizeof text, format, i + 1);
        OX_STD::Strcpy32(names[i], text);
    }
}

void drawClipped(OX_ViewControl* control, OX_Context* context, const OX_Rect& dirty, bool drawSelf, bool drawOverlay,
                 bool withSiblings) {
    // A null context or hidden control skips only this control; its followers still get their call
    // below.
    if (context && control->isShown(true)) {
        context->saveState();
        context->setClipRect(*control->getRect());
        // The qualified call bypasses overrides: a drawTree override that calls this helper would
        // otherwise call itself without end.
        control->OX_ViewControl::drawTree(context, dirty, drawSelf, drawOverlay, false);
        context->restoreState();
    }
    if (withSiblings)
        if (OX_ViewControl* n = control->getNextControl()) n->drawTree(context, dirty, drawSelf, drawOverlay, true);
}

void drawBackground(OX_Context* context, const OX_Rect& r, OX_Graphic* graphic, OX_Colour* background,
                    OX_Colour* border) {
    if (!context) return;
    if (graphic) graphic->drawScaled(context, r, 1.0f);
    if (background) {
        context->setColour(background);
        context->fillRect(r);
    }
    if (border) {
        context->setColour(border);
        // Half a unit inwards keeps the line inside: x 10 and w 100 put the edges at 10.5 and
        // 109.5.
        context->strokeRect(OX_Rect{r.x + 0.5f, r.y + 0.5f, r.w - 1, r.h - 1}, 0.8f);
    }
}

void drawLayerCaption(OX_Context* context, const OX_Rect& rect, const char* name, int32_t layer) {
    char text[64];
    std::snprintf(text, sizeof text, "%s - Layer %d", name, layer + 1);
    context->setFontSize(12);
    context->setColourRGBA(0, 0, 0.4f, 0.2f);
    context->drawText(text, rect, 1, 1);
}

bool mayEmbed(OX_ViewControl* container, OX_ViewControl* sender) {
    if (!sender) return false;
    // Starting at the container itself also refuses container == sender.
    for (OX_ViewControl* p = container; p; p = p->getParentControl())
        if (p == sender) return false;
    if (container->isInEditMode())
        for (OX_ViewControl* p = container; p; p = p->getParentControl())
            if (p->isSelected()) return false;
    return true;
}

}  // namespace OX_ContainerKit
