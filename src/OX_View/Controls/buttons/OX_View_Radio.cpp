/*
 * Draws integer parameters as a column of switches and turns a click back into one flipped bit.
 * Both directions rest on setBitPosition, which maps a button's place within its parameter to a
 * bit of that parameter's maximum. draw calls packedValue, which gathers the lit bits of the bound
 * ports and stores the button count; mouseDown divides the height by that stored count, so a
 * control not yet drawn has no rows to click. A click walks the ports in the order packedValue
 * does, then sends the new value through ParameterValueSet.
 */
#include "OX_View/Controls/buttons/OX_View_Radio.h"

#include <bit>
#include <cmath>

#include "guihost/OX_Menu.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/object/OX_Types.h"

const char OX_View_Radio::kTypeName[] = "Radio/Buttongroup";

namespace {

constexpr int32_t kRadioNumPorts = 8;
const int32_t kRadioValueKinds[] = {0};
const OX_PortType kRadioPorts[kRadioNumPorts] = {
    {0, "Radio 1", 1, kRadioValueKinds}, {1, "Radio 2", 1, kRadioValueKinds}, {2, "Radio 3", 1, kRadioValueKinds},
    {3, "Radio 4", 1, kRadioValueKinds}, {4, "Radio 5", 1, kRadioValueKinds}, {5, "Radio 6", 1, kRadioValueKinds},
    {6, "Radio 7", 1, kRadioValueKinds}, {7, "Radio 8", 1, kRadioValueKinds},
};
enum { kRadioBackground, kRadioBorder, kRadioText, kRadioBackgroundHilite, kRadioTextHilite };
const OX_String32 kRadioColours[] = {"Background", "Border", "Text", "BackgroundHilite", "TextHilite"};
const OX_String32 kRadioGraphics[] = {"RadioBackground", "RadioForeGround"};

// The bit position of the k-th set bit of max, or -1.
int32_t setBitPosition(int32_t max, int32_t k) {
    // Unsigned, so the shift brings in zeros and the loop ends even for a negative max. k counts
    // down on set bits alone: for max 5 and k 1, bit 0 takes k to 0, bit 1 is skipped and bit 2 is
    // returned.
    auto bits = static_cast<uint32_t>(max);
    for (int32_t position = 0; bits; ++position, bits >>= 1)
        if ((bits & 1u) && k-- == 0) return position;
    return -1;
}

}  // namespace

OX_View_Radio::OX_View_Radio(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_Radio::create;
    initControl(0, kRadioNumPorts, kRadioPorts, 0, nullptr, 5, kRadioColours, 2, kRadioGraphics, false);
}

OX_ViewControl* OX_View_Radio::create(OX_ViewMan* owner, const OX_Rect& rect) { return new OX_View_Radio(owner, rect); }

int32_t OX_View_Radio::countBits(int32_t v) {
    // Below 2 the lowest bit decides, so a negative maximum gives at most one button: -1 gives
    // one, -2 none.
    if (v < 2) return v & 1;
    return std::popcount(static_cast<uint32_t>(v));
}

int32_t OX_View_Radio::flipBitForMaxValue(int32_t value, int32_t max, int32_t k) {
    const int32_t position = setBitPosition(max, k);
    if (position < 0) {
        OX_STD::print("can't flipBitForMaxValue");
        return value;
    }
    // The shift is unsigned so that bit 31 can be flipped too. With value 1, max 5 and k 1 the
    // position is 2, and the result is 5.
    return static_cast<int32_t>(static_cast<uint32_t>(value) ^ (1u << position));
}

bool OX_View_Radio::bitForMaxValue(int32_t value, int32_t max, int32_t k) {
    const int32_t position = setBitPosition(max, k);
    // The position is tested first because a shift by -1 is undefined.
    return position >= 0 && (static_cast<uint32_t>(value) >> position) & 1u;
}

uint32_t OX_View_Radio::packedValue() {
    uint32_t packed = 0;
    int32_t n = 0;
    for (int32_t port = 0; port < kRadioNumPorts; ++port) {
        const OX_parameter* p = getPort(port)->parameter;
        if (!p) continue;
        const auto max = static_cast<int32_t>(p->maxValue);
        const auto v = static_cast<int32_t>(getValue(port));
        const int32_t count = countBits(max);
        // n runs on across the ports while k restarts for each one. The limit on n also keeps the
        // shift below 32.
        for (int32_t k = 0; k < count && n < kMaxButtons; ++k, ++n)
            if (bitForMaxValue(v, max, k)) packed |= 1u << n;
    }
    buttonCount = n;
    return packed;
}

void OX_View_Radio::draw(OX_Context* context) {
    if (!context) return;
    const OX_Rect& b = *getRect();
    if (OX_Graphic* g = getGraphic(0)) g->drawScaled(context, b, 1.0f);
    // packedValue has to run before buttonCount is read, since it refreshes the count from the
    // present bindings.
    const uint32_t packed = packedValue();
    const int32_t n = buttonCount;
    const auto lit = [packed](int32_t i) { return ((packed >> i) & 1u) != 0; };
    if (OX_Graphic* g = getGraphic(1)) {
        // Computed in double because the full pattern of 32 buttons would need a shift by 32. The
        // graphic gets the packed pattern as a fraction: four buttons with the first and third lit
        // pack to 5, and 5 / 15 gives about 0.33.
        const double full = n > 0 ? std::ldexp(1.0, n) - 1.0 : 0.0;
        g->drawScaled(context, b, n > 0 ? static_cast<float>(packed / full) : 0.0f);
    }
    const float rowHeight = n > 0 ? b.h / static_cast<float>(n) : b.h;
    // Without a highlight colour the rows need not differ, so one fill covers the whole face. A
    // row whose colour is missing is skipped and keeps what was drawn beneath it.
    if (getColour(kRadioBackgroundHilite) && n > 0) {
        for (int32_t i = 0; i < n; ++i) {
            OX_Colour* c = lit(i) ? getColour(kRadioBackgroundHilite) : getColour(kRadioBackground);
            if (!c) continue;
            context->setColour(c);
            context->fillRect(OX_Rect{b.x, b.y + static_cast<float>(i) * rowHeight, b.w, rowHeight});
        }
    } else if (OX_Colour* c = getColour(kRadioBackground)) {
        context->setColour(c);
        context->fillRect(b);
    }
    if (OX_Colour* border = getColour(kRadioBorder)) {
        context->setColour(border);
        context->strokeRect(OX_Rect{b.x + 0.5f, b.y + 0.5f, b.w - 1, b.h - 1}, 1.0f);
        for (int32_t i = 1; i < n; ++i) {
            // Spaced over the inset border's height, not the full height: at height 41 with four
            // buttons the lines fall 10.5, 20.5 and 30.5 below the top.
            const float y = b.y + 0.5f + static_cast<float>(i) * (b.h - 1) / static_cast<float>(n);
            context->drawLine(vec2{b.x + 1, y}, vec2{b.x + b.w - 1, y}, 1.0f);
        }
    }
    if (OX_Colour* text = getColour(kRadioText); text && n > 0) {
        context->setFontSize(fontSize);
        for (int32_t i = 0; i < n; ++i) {
            context->setColour(lit(i) && getColour(kRadioTextHilite) ? getColour(kRadioTextHilite) : text);
            const OX_Rect r{b.x, b.y + textYOffset + static_cast<float>(i) * rowHeight, b.w, rowHeight};
            context->drawText(lit(i) ? "On" : "Off", r, textAlignH, textAlignV);
        }
    }
}

bool OX_View_Radio::mouseDown(const vec2* point, uint32_t modifiers) {
    if (!point || buttonCount <= 0) return false;
    const OX_Rect& b = *getRect();
    // The click rows are the drawn rows.
    const float offset = point->y - b.y;
    if (offset < 0 || b.h <= 0) return false;
    // At height 40 with four buttons a row is 10 high, so an offset of 25 gives row 2. An offset
    // equal to the full height gives row 4, which the next test rejects.
    int32_t row = static_cast<int32_t>(offset / (b.h / static_cast<float>(buttonCount)));
    if (row >= buttonCount) return false;
    int32_t port = 0;
    for (; port < kRadioNumPorts; ++port) {
        const OX_parameter* p = getPort(port)->parameter;
        if (!p) continue;
        const int32_t count = countBits(static_cast<int32_t>(p->maxValue));
        if (row < count) break;
        // Leaves row as the index within the next port. With maxima 15 and 5, row 5 passes the
        // first port's four buttons and becomes 1, the second port's button for bit 2.
        row -= count;
    }
    // Reached when the bindings now give fewer buttons than at the last draw.
    if (port >= kRadioNumPorts) return false;
    if ((modifiers & kModControl) && viewMan) {
        OX_Menu::Menu menu(viewMan, 0);
        fillMenuInfo(&menu);
        viewMan->popupMenu(*point, static_cast<int32_t>(modifiers), &menu);
        return false;
    }
    const OX_parameter* p = getPort(port)->parameter;
    OX_View_Interface* vi = viewInterface();
    // The interface's stored value is preferred as the base of the flip; the control's own value
    // serves when there is no interface or no stored value.
    const void* cell = vi ? vi->getParameterValue(p->ParamID) : nullptr;
    const float current = cell ? *static_cast<const float*>(cell) : getValue(port);
    const auto flipped = static_cast<float>(
        flipBitForMaxValue(static_cast<int32_t>(current), static_cast<int32_t>(p->maxValue), row));
    ParameterValueSet(port, &flipped);
    return false;
}

bool OX_View_Radio::performEditMenu(const vec2* point, bool topLevel) {
    if (!viewMan) return false;
    // A nested call just adds the base entries; the outermost call opens the menu first and pops
    // it up last.
    if (!topLevel) return OX_ViewControl::performEditMenu(point, false);
    beginEditMenu(point);
    OX_ViewControl::performEditMenu(point, false);
    return viewMan->popupItemMenu() != 0;
}
