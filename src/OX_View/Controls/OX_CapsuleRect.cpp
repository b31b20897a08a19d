/*
 * Paints a capsule, a body rectangle with a half disc at each end, or a plain rectangle when not
 * rounded.
 */
#include "OX_View/Controls/OX_CapsuleRect.h"

#include "OX_View/graphics/OX_Context.h"

void fillCapsuleRect(OX_Context* context, OX_Colour* colour, const OX_Rect& rect, bool rounded, bool horizontal) {
    if (!context) return;
    context->setColour(colour);
    if (!rounded) {
        context->fillRect(rect);
        return;
    }
    // Angles: 0 straight up, growing clockwise. Each cap is the half disc
    // that faces away from the body.
    if (horizontal) {
        const float r = rect.h * 0.5f;
        // The body is the width less both radii and a further 4 units. For 100 by 20, r is 10 and
        // body 76, so the caps centre at x + 10 and x + 86.
        const float body = rect.w - (rect.h + 4);
        context->fillRect(OX_Rect{rect.x + r, rect.y, body, rect.h});
        context->fillArc(vec2{rect.x + r, rect.y + r}, 0, r, 180, 360);
        context->fillArc(vec2{rect.x + r + body, rect.y + r}, 0, r, 0, 180);
    } else {
        const float r = rect.w * 0.5f;
        const float body = rect.h - (rect.w + 4);
        context->fillRect(OX_Rect{rect.x, rect.y + r, rect.w, body});
        // 450 is 90 plus a full turn, which keeps the end above the start.
        context->fillArc(vec2{rect.x + r, rect.y + r}, 0, r, 270, 450);
        context->fillArc(vec2{rect.x + r, rect.y + r + body}, 0, r, 90, 270);
    }
}
