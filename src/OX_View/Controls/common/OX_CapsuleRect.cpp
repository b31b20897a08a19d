#include "OX_View/Controls/common/OX_CapsuleRect.h"

#include <cmath>
#include <vector>

#include "OX_View/graphics/OX_Context.h"

namespace {

// Points of a half circle from `start` to `start` + 180 degrees (0 straight
// up, growing clockwise).
void addHalfCircle(std::vector<vec2>& path, vec2 centre, float r, float start) {
    constexpr int32_t kSteps = 16;
    constexpr float kPi = 3.14159265f;
    for (int32_t i = 0; i <= kSteps; ++i) {
        const float a = (start + 180.0f * static_cast<float>(i) / kSteps) * kPi / 180.0f;
        path.push_back(vec2{centre.x + std::sin(a) * r, centre.y - std::cos(a) * r});
    }
}

}  // namespace

void fillCapsuleRect(OX_Context* context, OX_Colour* colour, const OX_Rect& rect, bool rounded, bool horizontal) {
    if (!context) return;
    context->setColour(colour);
    if (!rounded) {
        context->fillRect(rect);
        return;
    }
    // The body and its two round ends as one outline, so no seam shows
    // where they meet. The far cap ends 4 units before the rectangle's end.
    std::vector<vec2> path;
    if (horizontal) {
        const float r = rect.h * 0.5f;
        const float body = rect.w - (rect.h + 4);
        addHalfCircle(path, vec2{rect.x + r + body, rect.y + r}, r, 0);
        addHalfCircle(path, vec2{rect.x + r, rect.y + r}, r, 180);
    } else {
        const float r = rect.w * 0.5f;
        const float body = rect.h - (rect.w + 4);
        addHalfCircle(path, vec2{rect.x + r, rect.y + r}, r, 270);
        addHalfCircle(path, vec2{rect.x + r, rect.y + r + body}, r, 90);
    }
    context->fillPath(path);
}
