/*
 * Lays out, measures and paints popup menus and alert boxes in pixels, scaling fixed metrics by
 * the caller's factor. layoutMenu turns the menu's items into row rectangles, and menuRowAt and
 * paintMenu both work from those, so hit testing and drawing agree. The rows point into the menu's
 * own item list, so that list must stay alive and unmoved while the panel is used. An alert has no
 * separate layout step: paintAlert computes positions while drawing, and measureAlert runs it on a
 * scratch context just for the height it returns.
 */
#include "platform/x11/view/PopupPainting.h"

#include <algorithm>
#include <cmath>

#include "OX_View/graphics/OX_Context.h"

using platform::x11::Alert;
using platform::x11::NativeMenu;
using platform::x11::NativeMenuItem;

namespace popup_painting {

namespace {

// The menu's colours (straight R, G, B).
constexpr float kBorder[3] = {0.55f, 0.55f, 0.55f};
constexpr float kBackground[3] = {0.95f, 0.95f, 0.95f};
constexpr float kHighlight[3] = {0.20f, 0.42f, 0.80f};
constexpr float kText[3] = {0.10f, 0.10f, 0.10f};
constexpr float kDisabledText[3] = {0.60f, 0.60f, 0.60f};
constexpr float kSeparatorLine[3] = {0.78f, 0.78f, 0.78f};

void colour(OX_Context& c, const float* rgb) { c.setColourRGBA(rgb[0], rgb[1], rgb[2], 1.0f); }

float scaled(int units, float scale) { return std::round(static_cast<float>(units) * scale); }

}  // namespace

// Rounds halves away from zero, as scaled() does in float: 5 units at scale 1.5 are 7.5 and become
// 8.
int scaledPixels(int units, float scale) { return static_cast<int>(std::lround(static_cast<float>(units) * scale)); }

// Measures the visible rows first, since all columns share the widest title's width, then stacks
// them, starting a new column when the next row would cross the limit. With padding 4, rows of 20
// and maxHeight 50, the limit is 46: rows land at 4 and 24, and the third, which would end at 64,
// opens column 1 at 4.
MenuPanelLayout layoutMenu(NativeMenu& menu, float scale, int maxHeight) {
    using M = MenuMetrics;
    OX_SoftwareContext measure;
    measure.setFontSize(M::kFontSize * scale);
    MenuPanelLayout panel;
    const int padding = scaledPixels(M::kPadding, scale);
    int widest = 0;
    for (NativeMenuItem& item : menu.items) {
        // Hidden items get no row, so a row index is not an index into menu.items; go through
        // row.item instead.
        if (item.hidden) continue;
        const int height = scaledPixels(item.separator ? M::kSeparatorHeight : M::kRowHeight, scale);
        panel.rows.push_back(MenuRow{&item, 0, height});
        if (!item.separator)
            widest = std::max(widest, static_cast<int>(std::ceil(measure.getTextWidth(item.title.c_str()))));
    }
    const int columnWidth = std::max(scaledPixels(M::kMinimumWidth, scale),
                                      scaledPixels(M::kTextLeft, scale) + widest + scaledPixels(M::kTextRight, scale));
    // A column holds at least one row, however small the limit.
    const int bottomLimit = maxHeight > 0 ? maxHeight - padding : 0;
    int y = padding, column = 0, tallest = padding;
    for (MenuRow& row : panel.rows) {
        // The y > padding test keeps a row taller than the limit in its column instead of leaving
        // an empty column before it. A bottomLimit of 0 turns wrapping off.
        if (bottomLimit > 0 && y > padding && y + row.height > bottomLimit) {
            ++column;
            y = padding;
        }
        row.top = y;
        row.left = column * columnWidth;
        row.width = columnWidth;
        y += row.height;
        // The last column may be the shortest, so the panel's height comes from the deepest one.
        tallest = std::max(tallest, y);
    }
    // A separator that would head a column is left out of sight at the
    // bottom of the one before: nothing to do, it only draws a line.
    panel.columns = column + 1;
    panel.w = panel.columns * columnWidth;
    panel.h = tallest + padding;
    return panel;
}

// Right and bottom edges are exclusive, so a shared edge belongs to just one row. Separators and
// disabled rows are returned like others; the padding gives -1.
int menuRowAt(const MenuPanelLayout& panel, int x, int y) {
    for (size_t i = 0; i < panel.rows.size(); ++i) {
        const MenuRow& r = panel.rows[i];
        if (x >= r.left && x < r.left + r.width && y >= r.top && y < r.top + r.height) return static_cast<int>(i);
    }
    return -1;
}

void paintMenu(OX_Context& c, const MenuPanelLayout& panel, int highlighted, float scale) {
    using M = MenuMetrics;
    const float w = static_cast<float>(panel.w), h = static_cast<float>(panel.h), s = scale;
    colour(c, kBorder);
    c.fillRect(OX_Rect{0, 0, w, h});
    colour(c, kBackground);
    // Inset by one pixel over the border fill, which leaves a one-pixel frame.
    c.fillRect(OX_Rect{1, 1, w - 2, h - 2});
    c.setFontSize(M::kFontSize * scale);
    const float textLeft = static_cast<float>(scaledPixels(M::kTextLeft, s));
    const float textRight = static_cast<float>(scaledPixels(M::kTextRight, s));
    // Needs the scale given to layoutMenu: a row whose top equals this padding is taken as the
    // head of its column.
    const float padding = static_cast<float>(scaledPixels(M::kPadding, s));
    // Columns after the first stand behind a thin rule.
    for (const MenuRow& row : panel.rows)
        if (row.left > 0 && row.top == static_cast<int>(padding)) {
            colour(c, kSeparatorLine);
            c.fillRect(OX_Rect{static_cast<float>(row.left), padding, std::max(1.0f, std::floor(s)), h - 2 * padding});
        }
    for (size_t i = 0; i < panel.rows.size(); ++i) {
        const MenuRow& row = panel.rows[i];
        const float top = static_cast<float>(row.top), height = static_cast<float>(row.height);
        const float x0 = static_cast<float>(row.left);
        // A row without a width of its own spans the whole panel.
        const float cw = row.width > 0 ? static_cast<float>(row.width) : w;
        const float middle = top + height * 0.5f;
        if (row.item->separator) {
            colour(c, kSeparatorLine);
            c.fillRect(OX_Rect{x0 + padding, std::floor(middle), cw - 2.0f * padding, std::max(1.0f, std::floor(s))});
            continue;
        }
        const bool lit = static_cast<int>(i) == highlighted;
        if (lit) {
            colour(c, kHighlight);
            // Keeps the bar off the frame: in a single column 200 wide it starts at 1 and is 198
            // wide.
            c.fillRect(OX_Rect{std::max(1.0f, x0), top, std::min(cw, w - 1.0f - std::max(1.0f, x0)), height});
        }
        // Disabled wins over lit, so such a row keeps grey text even on the highlight bar.
        if (!row.item->enabled)
            colour(c, kDisabledText);
        else if (lit)
            c.setColourRGBA(1, 1, 1, 1);
        else
            colour(c, kText);
        c.drawText(row.item->title.c_str(), OX_Rect{x0 + textLeft, top, cw - textLeft - textRight, height}, 0, 1);
        if (row.item->checked) {
            const vec2 mark[3] = {
                {x0 + 7 * s, middle}, {x0 + 10 * s, middle + 3 * s}, {x0 + 16 * s, middle - 4 * s}};
            c.drawLine(mark[0], mark[1], 1.5f * s);
            c.drawLine(mark[1], mark[2], 1.5f * s);
        }
        if (row.item->submenu) {
            const float r = x0 + cw;
            const vec2 arrow[4] = {{r - 14 * s, middle - 4 * s}, {r - 14 * s, middle + 4 * s}, {r - 9 * s, middle},
                                   {r - 14 * s, middle - 4 * s}};
            c.fillPolygon(arrow, 4, nullptr);
        }
    }
}

int alertWidth(float scale) { return static_cast<int>(scaled(AlertMetrics::kWidth, scale)); }

// The height of 1 is only a placeholder: it affects the background fills, not the returned height.
int measureAlert(const Alert& alert, float scale) {
    OX_SoftwareContext measure;
    const int width = alertWidth(scale);
    measure.setSurfaceSize(width, 1);
    return paintAlert(measure, alert, -1, scale, width, 1, nullptr);
}

// Returns the height the content needs, whatever height was passed in; that value only sizes the
// frame and background. A pressed of -1 shows no button as pressed.
int paintAlert(OX_Context& c, const Alert& shown, int pressed, float scale, int width, int height,
               std::vector<OX_Rect>* buttonRects) {
    using A = AlertMetrics;
    // Works on a copy so the fallback button does not change the caller's alert; buttonRects
    // therefore receives at least one entry.
    Alert alert = shown;
    if (alert.buttons.empty()) alert.buttons.push_back("OK");
    const float s = scale, w = static_cast<float>(width), margin = scaled(A::kMargin, s);
    const float h = static_cast<float>(height);
    c.setColourRGBA(0.55f, 0.55f, 0.55f, 1);
    c.fillRect(OX_Rect{0, 0, w, h});
    c.setColourRGBA(0.95f, 0.95f, 0.95f, 1);
    c.fillRect(OX_Rect{1, 1, w - 2, h - 2});
    // Title and message, wrapped to the alert's width.
    c.setColourRGBA(0.1f, 0.1f, 0.1f, 1);
    c.setFontSize(A::kTitleSize * s);
    float y = margin;
    // The boxes reach far down: the lines decide the height.
    const float deep = scaled(2000, s);
    y += c.drawTextWrapped(alert.title.c_str(), OX_Rect{margin, y, w - 2 * margin, deep}, 0, scaled(18, s));
    y += scaled(6, s);
    c.setFontSize(A::kMessageSize * s);
    y += c.drawTextWrapped(alert.message.c_str(), OX_Rect{margin, y, w - 2 * margin, deep}, 0, scaled(15, s));
    y += margin;
    // Buttons from the right edge leftwards, the first (the default) rightmost.
    std::vector<OX_Rect> buttons(alert.buttons.size());
    const float bh = scaled(A::kButtonHeight, s);
    float right = w - margin;
    for (size_t i = 0; i < alert.buttons.size(); ++i) {
        // Labels are measured while the message font size is still set, the same size they are
        // drawn in below.
        const float bw = std::max(scaled(A::kMinimumButtonWidth, s),
                                  std::ceil(c.getTextWidth(alert.buttons[i].c_str())) + scaled(A::kButtonPadding, s));
        buttons[i] = OX_Rect{right - bw, y, bw, bh};
        // With right at 380, a width of 80 and a gap of 10, the first button starts at 300 and the
        // second ends at 290.
        right -= bw + scaled(A::kButtonGap, s);
    }
    for (size_t i = 0; i < buttons.size(); ++i) {
        const OX_Rect& b = buttons[i];
        const bool lit = static_cast<int>(i) == pressed;
        // The blue outline marks the default button, while the pale fill further down marks the
        // pressed one; a button can have both.
        if (i == 0)
            c.setColourRGBA(0.20f, 0.42f, 0.80f, 1);
        else
            c.setColourRGBA(0.55f, 0.55f, 0.55f, 1);
        c.fillRect(b);
        if (lit)
            c.setColourRGBA(0.75f, 0.82f, 0.95f, 1);
        else
            c.setColourRGBA(1, 1, 1, 1);
        c.fillRect(OX_Rect{b.x + 1, b.y + 1, b.w - 2, b.h - 2});
        c.setColourRGBA(0.1f, 0.1f, 0.1f, 1);
        c.drawText(alert.buttons[i].c_str(), b, 1, 1);
    }
    // Entry i belongs to button i, in the coordinates just painted. The move empties the local
    // list, so nothing may read it afterwards.
    if (buttonRects) *buttonRects = std::move(buttons);
    return static_cast<int>(std::ceil(y + bh + margin));
}

}  // namespace popup_painting
