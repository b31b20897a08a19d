/*
 * Lets the pointer paint values across a row of parameters and draws them as bars. Fader i belongs
 * to port i + 1, which leaves port 0 for the highlighted step that timer polls. Pointer samples go
 * through lastStroke into stroke, and paintFader turns the resulting heights into parameter
 * changes. It doesn't write faderValue itself: that happens when setParameterValue delivers a
 * value, and draw shows what is stored there. faderAt, stroke and draw each compute the same cell
 * layout, so a change to one must be made in all three.
 */
#include "OX_View/Controls/value/OX_View_FaderBox.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "OX_View/Controls/value/OX_ControlFace.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/object/OX_Types.h"

const char OX_View_FaderBox::kTypeName[] = "FaderBox16";

namespace {


const int32_t kStepKinds[] = {3, 0};
const int32_t kFaderBoxValueKinds[] = {1, 2};
const OX_PortType kFaderBoxPorts[] = {
    {0, "Hilite Step", 2, kStepKinds},  {1, "Value 1", 2, kFaderBoxValueKinds},   {2, "Value 2", 2, kFaderBoxValueKinds},
    {3, "Value 3", 2, kFaderBoxValueKinds},     {4, "Value 4", 2, kFaderBoxValueKinds},   {5, "Value 5", 2, kFaderBoxValueKinds},
    {6, "Value 6", 2, kFaderBoxValueKinds},     {7, "Value 7", 2, kFaderBoxValueKinds},   {8, "Value 8", 2, kFaderBoxValueKinds},
    {9, "Value 9", 2, kFaderBoxValueKinds},     {10, "Value 10", 2, kFaderBoxValueKinds}, {11, "Value 11", 2, kFaderBoxValueKinds},
    {12, "Value 12", 2, kFaderBoxValueKinds},   {13, "Value 13", 2, kFaderBoxValueKinds}, {14, "Value 14", 2, kFaderBoxValueKinds},
    {15, "Value 15", 2, kFaderBoxValueKinds},   {16, "Value 16", 2, kFaderBoxValueKinds},
};
const OX_String32 kFaderBoxColours[] = {"Background", "Border", "Value", "Hilite"};
const OX_String32 kFaderBoxGraphics[] = {"SliderBackground", "SliderValue", "SliderHandle"};

}  // namespace

OX_View_FaderBox::OX_View_FaderBox(OX_ViewMan* owner, const OX_Rect& rect, int32_t count)
    : OX_ViewControl(owner, rect), faderCount(std::clamp(count, 1, kMaxFaders)) {
    makeDefaultName(kTypeName);
    // create builds a box of kMaxFaders, so a box made with a smaller count must not register it
    // as its factory.
    if (count == kMaxFaders) factory = &OX_View_FaderBox::create;
    // Together with the zeroed faderMin this gives each fader the range 0 to 1 until a parameter
    // is connected.
    std::fill(std::begin(faderMax), std::end(faderMax), 1.0f);
    // Registers the step port and one port per fader, so a smaller box uses just the first rows of
    // the port table.
    initControl(0, faderCount + 1, kFaderBoxPorts, 0, nullptr, 4, kFaderBoxColours, 3, kFaderBoxGraphics, true);
}

OX_ViewControl* OX_View_FaderBox::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_FaderBox(owner, rect, kMaxFaders);
}

void OX_View_FaderBox::connectParameterPort(int32_t port, const OX_parameter* parameter) {
    // A null parameter leaves the former range in place; the base class gets the call either way.
    if (parameter && port >= 1 && port <= faderCount) {
        faderMin[port - 1] = parameter->minValue;
        faderMax[port - 1] = parameter->maxValue;
        faderDefault[port - 1] = parameter->defaultValue;
    }
    OX_ViewControl::connectParameterPort(port, parameter);
}

void OX_View_FaderBox::setParameterValue(int32_t port, const void* v) {
    if (v && port >= 1 && port <= faderCount) faderValue[port - 1] = *static_cast<const float*>(v);
    OX_ViewControl::setParameterValue(port, v);
}

void OX_View_FaderBox::timer() {
    const OX_parameter* step = getParamInfo(0);
    OX_View_Interface* vi = viewInterface();
    if (!step || !vi) return;
    const float x = vi->getParameterValue(step->ParamID, false);
    // A negative step lights nothing.
    const int32_t i = static_cast<int32_t>(x) % faderCount;
    // With 16 faders, step 18 gives index 2, while -1 stays -1 under the remainder and matches no
    // fader. The base class gets the step only when the index changes.
    if (i != highlightIndex) {
        highlightIndex = i;
        OX_ViewControl::setParameterValue(0, &x);
    }
}

float OX_View_FaderBox::heightAt(const vec2& at) const {
    const OX_Rect inner{bounds.x + 1, bounds.y + 1, bounds.w - 2, bounds.h - 2};
    // y grows downwards, so a vertical fader counts from the bottom: with an inner height of 100,
    // a point 25 below the inner top gives 0.75. The division needs a non-empty inner area, which
    // faderAt and stroke check before they call this.
    const float f = vertical ? 1 - (at.y - inner.y) / inner.h : (at.x - inner.x) / inner.w;
    return std::clamp(f, 0.0f, 1.0f);
}

int32_t OX_View_FaderBox::faderAt(const vec2& at, float* fraction) const {
    const OX_Rect inner{bounds.x + 1, bounds.y + 1, bounds.w - 2, bounds.h - 2};
    if (inner.w <= 0 || inner.h <= 0) return -1;
    const float cell = (vertical ? inner.w : inner.h) / static_cast<float>(faderCount);
    const float c = vertical ? at.x : at.y;
    const float origin = (vertical ? bounds.x : bounds.y) + 1.5f;
    int32_t hit = -1;
    // Only the coordinate across the faders is tested, so a point above or below a vertical fader
    // still hits it. In a box 162 wide with 16 faders a cell is 10: fader 0 covers 1.5 up to 10.5
    // from the left edge, and fader 1 starts at 11.5, leaving a gap of 1.
    for (int32_t i = 0; i < faderCount && hit < 0; ++i) {
        const float start = origin + static_cast<float>(i) * cell;
        if (c >= start && c < start + cell - 1) hit = i;
    }
    if (hit >= 0 && fraction) *fraction = heightAt(at);
    return hit;
}

void OX_View_FaderBox::paintFader(int32_t i, float fraction) {
    // Callers rely on this check: faderAt reports a miss as -1, and stroke may pass -1 or
    // faderCount for an end outside the row.
    if (i < 0 || i >= faderCount) return;
    // A fraction of 0.25 in a range of -1 to 1 gives -0.5. A value equal to the stored one is not
    // sent again.
    dragValue = faderMin[i] + (faderMax[i] - faderMin[i]) * fraction;
    if (dragValue != faderValue[i]) ParameterValueSet(i + 1, &dragValue);
}

void OX_View_FaderBox::paint(const vec2& at) {
    float f = 0;
    paintFader(faderAt(at, &f), f);
}

bool OX_View_FaderBox::mouseDown(const vec2* at, uint32_t modifiers) {
    if (!at || (modifiers & kModControl)) return false;
    paint(*at);
    // The first drag or the release draws its line from here; without this the stroke would begin
    // at the end of the previous one.
    lastStroke = *at;
    return true;
}

void OX_View_FaderBox::mouseDrag(const vec2* at) {
    if (!at) return;
    stroke(lastStroke, *at);
    lastStroke = *at;
}

void OX_View_FaderBox::mouseUp(const vec2* at) {
    if (!at) return;
    // The pointer may have moved since the last drag sample, so the release paints the remaining
    // piece too.
    stroke(lastStroke, *at);
    lastStroke = *at;
}

// The pointer's samples lie far apart in a fast stroke: every fader from the
// one under the earlier sample to the one under the later takes the stroke's
// height there: the ends their samples' heights, the faders between the
// line's height at their middles. A sample in the gap beside a fader, or
// exactly on its edge, counts for the fader on its left, so no fader a
// stroke crosses is left out.
void OX_View_FaderBox::stroke(const vec2& from, const vec2& to) {
    const OX_Rect inner{bounds.x + 1, bounds.y + 1, bounds.w - 2, bounds.h - 2};
    if (inner.w <= 0 || inner.h <= 0) return;
    const float cell = (vertical ? inner.w : inner.h) / static_cast<float>(faderCount);
    const float origin = (vertical ? bounds.x : bounds.y) + 1.5f;
    const float a = vertical ? from.x : from.y, b = vertical ? to.x : to.y;
    const auto cellOf = [&](float c) {
        // floor keeps a point left of the first fader at -1, where a plain cast would round it up
        // to 0. Clamping before the cast keeps far-off points within the integer range, and both
        // limits, -1 and faderCount, lie outside the row.
        const float f = std::floor((c - origin) / cell);
        return static_cast<int32_t>(std::clamp(f, -1.0f, static_cast<float>(faderCount)));
    };
    const int32_t start = cellOf(a), end = cellOf(b);
    const int32_t first = std::max(std::min(start, end), 0);
    const int32_t last = std::min(std::max(start, end), faderCount - 1);
    for (int32_t i = first; i <= last; ++i) {
        // The end fader is painted once, after the loop, with the height of the newer sample. This
        // also covers a stroke that stays within one fader, where start equals end.
        if (i == end) continue;
        if (i == start) {
            paintFader(i, heightAt(from));
            continue;
        }
        const float middle = origin + (static_cast<float>(i) + 0.5f) * cell;
        // With cells of 10 and an origin of 1.5, a stroke from 6.5 to 46.5 runs from fader 0 to 4.
        // Fader 2 has its middle at 26.5, so t is 20 / 40 = 0.5 and it takes the height halfway
        // along the line. A stroke to the left works the same, as both differences change sign.
        const float t = b != a ? std::clamp((middle - a) / (b - a), 0.0f, 1.0f) : 1.0f;
        const vec2 at = vertical ? vec2{middle, from.y + t * (to.y - from.y)} : vec2{from.x + t * (to.x - from.x), middle};
        paintFader(i, heightAt(at));
    }
    paintFader(end, heightAt(to));
}

void OX_View_FaderBox::draw(OX_Context* context) {
    if (!context) return;
    const OX_Rect& r = bounds;
    drawControlFace(*this, context, 0, 0, 1);
    const OX_Rect inner{r.x + 1, r.y + 1, r.w - 2, r.h - 2};
    const float step = (vertical ? inner.w : inner.h) / static_cast<float>(faderCount);
    OX_Graphic* handle = getGraphic(2);
    for (int32_t i = 0; i < faderCount; ++i) {
        const float offset = static_cast<float>(i) * step;
        const OX_Rect cell = vertical ? OX_Rect{inner.x + 0.5f + offset, inner.y, step - 1, inner.h}
                                      : OX_Rect{inner.x, inner.y + 0.5f + offset, inner.w, step - 1};
        const float range = faderMax[i] - faderMin[i];
        // A fader without range stands at its start.
        const float n = range != 0 ? (faderValue[i] - faderMin[i]) / range : 0.0f;
        if (OX_Graphic* g = getGraphic(1)) g->drawScaled(context, cell, n);
        if (OX_Colour* value = getColour(2); value && range != 0) {
            const bool lit = i == highlightIndex;
            // Without a "Hilite" colour the running step keeps the ordinary bar colour.
            OX_Colour* colour = lit && getColour(3) ? getColour(3) : value;
            const OX_Rect bar{cell.x + 1, cell.y + 1, cell.w - 2, cell.h - 2};
            OX_Rect fill;
            if (vertical) {
                float height = std::fabs(faderValue[i] / range) * bar.h;
                // Starts at the position of the value 0, not at the bottom of the bar. For a range
                // of -1 to 1 and a bar 100 high that is 50 above the bottom; the value 0.5 then
                // gives a bar of 25 upwards, and -0.5 one of 25 downwards.
                float top = bar.y + bar.h + faderMin[i] * bar.h / range;
                if (faderValue[i] > 0) top -= height;
                if (lit && height < 1) top -= (1 - height) / 2, height = 1;
                fill = OX_Rect{bar.x, top, bar.w, height};
            } else {
                const float width = std::fabs(faderValue[i] / range) * bar.w;
                float left = bar.x - faderMin[i] * bar.w / range;
                if (faderValue[i] < 0) left -= width;
                fill = OX_Rect{left, bar.y, width, bar.h};
            }
            context->setColour(colour);
            context->fillRect(fill);
        }
        if (handle && handle->getWidth() > 0 && handle->getHeight() > 0) {
            OX_Rect h;
            if (vertical) {
                // Scales the handle to the cell's width and keeps its proportions. Its travel is
                // the cell height less its own height, so it stays inside the cell for n from 0 to
                // 1.
                const float hh = handle->getHeight() * cell.w / handle->getWidth();
                h = OX_Rect{cell.x, cell.y + (1 - n) * (cell.h - hh), cell.w, hh};
            } else {
                const float hw = handle->getWidth() * cell.h / handle->getHeight();
                h = OX_Rect{cell.x + n * (cell.w - hw), cell.y, hw, cell.h};
            }
            handle->drawScaled(context, h, n);
        }
    }
}

bool OX_View_FaderBox::performEditMenu(const vec2* at, bool topLevel) {
    if (!viewMan) return false;
    if (topLevel) {
        beginEditMenu(at);
    }
    OX_ViewControl::performEditMenu(at, false);
    viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    // handleMenuItem recognises this item by the same id, 0x10005; the flags differ by 0x40000
    // while the layout is vertical.
    viewMan->addMenuItem(0, 0x10005, "vertical", nullptr, vertical ? 0x60000 : 0x20000, nullptr);
    if (topLevel) return viewMan->popupItemMenu() != 0;
    return true;
}

bool OX_View_FaderBox::handleMenuItem(const vec2* at, int32_t tag, int32_t index, void* entryData) {
    if (index == 0) return true;
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    if (tag == kEditMenuTag && entry && (entry->id & 0xffff) == OX_EditMenuCmd_ControlSpecific) {
        if (entry->id == 0x10005) {
            vertical = !vertical;
            redraw();
        }
        // Other ids of this group are reported as handled as well and do not reach the base class.
        return true;
    }
    return OX_ViewControl::handleMenuItem(at, tag, index, entryData);
}

void OX_View_FaderBox::writeControl(FILE* file) {
    OX_ViewControl::writeControl(file);
    // setProperty reads this line's name and value back, so both methods must keep the same words.
    if (file)
        std::fprintf(file, "\nPROPERTY control='%s' name='direction' id='0' value='%s'", name,
                     vertical ? "vertical" : "horizontal");
}

void OX_View_FaderBox::setProperty(const char* propertyName, int32_t id, const char* v) {
    // Any value other than exactly "vertical" selects the horizontal layout. The base class gets
    // the property in both cases.
    if (propertyName && v && std::strcmp(propertyName, "direction") == 0) vertical = std::strcmp(v, "vertical") == 0;
    OX_ViewControl::setProperty(propertyName, id, v);
}
