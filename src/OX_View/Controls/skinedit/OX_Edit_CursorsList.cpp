// The cursor list: names, scrolling, selection and the list's menu.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "OX_View/Controls/skinedit/OX_Edit_Cursors.h"
#include "OX_View/OX_Cursor.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"

namespace OX_Edit_Cursors {

// Lists cursor names as scrollable rows with icon and hot spot, and passes the chosen one to the
// detail view. refreshList fills names, either from the manager's cursors or from the names
// collected under the root control, and rows are indexes into that vector. A click becomes a row
// through rowAt, and selectEntry hands the name and its cursor to the detail view, which is found
// by name and cached. draw also stores knobRect, which mouseDown needs to recognise a grab of the
// scroll bar knob, so hit tests on the knob reflect the last drawing.
const char ListView::kTypeName[] = "CursorsListView";

namespace {
const OX_String32 kCursorsListColours[] = {"Background normal", "Background selected", "Border normal",   "Border selected",
                                "Text normal",       "Text selected",       "Unset normal",    "Unset selected",
                                "Gfx Bkg normal",    "Gfx Bkg selected",    "Scrollbar Background",
                                "Scrollbar Knob"};
// Row heights; the icon square is 4 smaller, thus 12 or 28.
constexpr int32_t kSmallRows = 16, kLargeRows = 32;

bool inside(const vec2& p, float x, float y, float w, float h) {
    return p.x >= x && p.x <= x + w && p.y >= y && p.y <= y + h;
}
}  // namespace

ListView::ListView(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &ListView::create;
    initControl(0, 0, nullptr, 0, nullptr, static_cast<int32_t>(std::size(kCursorsListColours)), kCursorsListColours, 0, nullptr, false);
}

OX_ViewControl* ListView::create(OX_ViewMan* owner, const OX_Rect& rect) { return new ListView(owner, rect); }

intptr_t ListView::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMsgControlCreated) {
        refreshList();
        redraw();
    } else if (message == kMsgControlDeleted && sender && sender == static_cast<OX_Object*>(detailView)) {
        // The cached pointer is dropped with its control, and the next findDetail searches again.
        detailView = nullptr;
    }
    return OX_ViewControl::receive(sender, message, argument, data);
}

void ListView::setShown(bool shown, int32_t layerMask, bool withSiblings) {
    const bool wasShown = isShown(false);
    OX_ViewControl::setShown(shown, layerMask, withSiblings);
    // Compares the state before and after the base call, so the names are collected afresh only
    // when the list really goes from hidden to shown.
    if (!wasShown && isShown(false)) refreshList();
}

DetailView* ListView::findDetail() {
    if (!detailView) {
        OX_ViewControl* parent = getParentControl();
        detailView = parent ? dynamic_cast<DetailView*>(OX_GuiObject::findSiblingByName(parent, "editCursorDetailView"))
                            : nullptr;
    }
    return detailView;
}

// ---------------------------------------------------------------------------
// Content

void ListView::refreshList() {
    names.clear();
    if (viewMan) names = showDefined ? viewMan->getCursorNames() : OX_Cursor::collectCursorNames(viewMan->getRootControl());
    // The selection is kept by name, not by row, so it survives a changed order and is cleared
    // only when its name is gone. The offset is then clamped again because the list may have
    // become shorter.
    if (!selectedName.empty() && std::find(names.begin(), names.end(), selectedName) == names.end())
        selectedName.clear();
    setScrollOffset(scrollOffset);
}

void ListView::selectEntry(const std::string& name) {
    selectedName = name;
    if (DetailView* detail = findDetail(); detail && viewMan) detail->setCursor(name, viewMan->getCursor(name));
}

int32_t ListView::maxScroll() const {
    const int32_t content = static_cast<int32_t>(names.size()) * rowHeight;
    // 20 rows of 16 in a list 100 high give 320 - 100 = 220. Content that fits gives 0, which also
    // keeps the bounds of the clamp in setScrollOffset in order.
    return std::max(0, content - static_cast<int32_t>(bounds.h));
}

void ListView::setScrollOffset(int32_t offset) { scrollOffset = std::clamp(offset, 0, maxScroll()); }

void ListView::setLargeIcons(bool on) {
    largeIcons = on;
    rowHeight = on ? kLargeRows : kSmallRows;
    redraw();
}

void ListView::setShowDefined(bool on) {
    showDefined = on ? 1 : 0;
    refreshList();
    redraw();
}

// Uses the same rowOffset and firstRow as draw, so clicks match the rows on screen. With an offset
// of 5 and rows of 16, a point 20 below the top gives 25 / 16, the second visible row. Negative
// distances are refused before the cast, which would round -3 / 16 to row 0. The result may lie
// past the last name; the caller checks that.
int32_t ListView::rowAt(float y) const {
    if (rowHeight <= 0) return -1;
    const float within = static_cast<float>(rowOffset()) + y - bounds.y;
    if (within < 0) return -1;
    return firstRow() + static_cast<int32_t>(within / static_cast<float>(rowHeight));
}

// ---------------------------------------------------------------------------
// Mouse

bool ListView::mouseDown(const vec2* point, uint32_t modifiers) {
    if (!point) return false;
    const float barX = bounds.x + bounds.w - scrollbarWidth;
    if (inside(*point, barX, bounds.y, scrollbarWidth, bounds.h)) {
        // A press on the bar beside the knob does nothing and never reaches the rows.
        if (!inside(*point, knobRect.x, knobRect.y, knobRect.w, knobRect.h)) return false;
        dragStartPoint = *point;
        knobDragging = 1;
        dragStartScroll = scrollOffset;
        return true;
    }
    const int32_t row = rowAt(point->y);
    const bool listed = row >= 0 && row < static_cast<int32_t>(names.size());
    // Selection comes before the menu, because optionsMenu takes the detail view's cursor for the
    // clicked row. A click below the last name keeps the old selection and passes -1.
    if (listed) {
        selectEntry(names[static_cast<size_t>(row)]);
        redraw();
        if (DetailView* detail = findDetail()) detail->redraw();
    }
    if (modifiers & kModControl) return optionsMenu(*point, modifiers, listed ? row : -1);
    redraw();
    return false;
}

void ListView::knobStep(const vec2& point) {
    // A bar without inner length has nothing to map the drag onto.
    const float inner = bounds.h - 2.0f * knobInset;
    if (names.empty() || inner <= 0.0f) return;
    const float content = static_cast<float>(names.size()) * static_cast<float>(rowHeight);
    // Works from the position and offset at the start of the drag, not from the last step, so
    // truncation does not add up. With 100 rows of 16 and an inner length of 200, moving 10 down
    // scrolls by 10 * 1600 / 200 = 80, the inverse of the knob position in draw.
    setScrollOffset(dragStartScroll + static_cast<int32_t>((point.y - dragStartPoint.y) * content / inner));
    redraw();
}

void ListView::mouseDrag(const vec2* point) {
    if (point && knobDragging == 1) knobStep(*point);
}

void ListView::mouseUp(const vec2* point) {
    if (knobDragging != 1) return;
    if (point) knobStep(*point);
    knobDragging = 0;
}

void ListView::mouseWheel(int32_t amount, uint32_t) {
    setScrollOffset(scrollOffset - amount);
    redraw();
}

// ---------------------------------------------------------------------------
// Menu

bool ListView::optionsMenu(const vec2& point, uint32_t modifiers, int32_t row) {
    if (!viewMan) return false;
    OX_Menu::Menu menu(viewMan);
    OX_Menu::Action* large = menu.addActionNoData("Large Icons", true, [this] { setLargeIcons(!largeIcons); });
    large->setCheckable();
    large->setChecked(largeIcons);
    OX_Menu::Action* defined = menu.addActionNoData("Show Defined", true, [this] { setShowDefined(!showDefined); });
    defined->setCheckable();
    defined->setChecked(showDefined == 1);
    if (DetailView* detail = findDetail()) {
        menu.addSeparator();
        OX_Cursor* shown = row >= 0 ? detail->getShownCursor() : nullptr;
        OX_Graphic* current = shown && !shown->isSystemCursor() ? shown->getGraphic() : nullptr;
        addGraphicsMenu(
            &menu,
            [](OX_ViewControl* c, OX_Graphic* g) {
                // Looks the detail view up when the entry is chosen instead of capturing the
                // pointer found while the menu was built.
                if (DetailView* d = static_cast<ListView*>(c)->findDetail()) d->setGraphic(g);
            },
            current, true, row >= 0);
    }
    viewMan->popupMenu(point, static_cast<int32_t>(modifiers), &menu);
    return true;
}

// ---------------------------------------------------------------------------
// Drawing

void ListView::draw(OX_Context* context) {
    if (!context || !viewMan) return;
    const float x = bounds.x, y = bounds.y, w = bounds.w, h = bounds.h;
    const float rh = static_cast<float>(rowHeight);
    const auto n = static_cast<int32_t>(names.size());

    // Scroll bar.
    const OX_Rect bar{x + w - scrollbarWidth, y, scrollbarWidth, h};
    context->saveState();
    context->setClipRect(bar);
    if (OX_Colour* c = getColour(kScrollbarBackground)) {
        context->setColour(c);
        context->fillRect(bar);
    }
    const float inner = h - 2.0f * knobInset;
    OX_Rect knob{bar.x + knobInset, bar.y + knobInset, bar.w - 2.0f * knobInset, inner};
    const float visibleRows = rh > 0 ? inner / rh : 0.0f;
    // The knob shrinks only when the rows exceed the bar's inner length; otherwise it fills it.
    // For 100 rows of 16 and an inner length of 200, 12.5 rows are visible, the knob is 25 long,
    // and an offset of 800 puts it 100 down.
    if (n > 0 && static_cast<float>(n) > visibleRows) {
        knob.y += static_cast<float>(scrollOffset) * inner / (static_cast<float>(n) * rh);
        knob.h = visibleRows * inner / static_cast<float>(n);
    }
    knobRect = knob;
    if (OX_Colour* c = getColour(kScrollbarKnob)) {
        context->setColour(c);
        context->fillRect(knob);
    }
    context->restoreState();

    // Rows.
    const OX_Rect list{x, y, w - scrollbarWidth, h};
    context->saveState();
    context->setClipRect(list);
    if (OX_Colour* c = getColour(kBackgroundNormal)) {
        context->setColour(c);
        context->fillRect(list);
    }
    context->setFontSize(fontSize);
    const int32_t o = rowOffset(), f = firstRow();
    // A partly scrolled first row leaves room for one more at the bottom: a height of 160 with
    // rows of 16 shows 10 rows at offset 0 and 11 when the first is cut.
    const int32_t end = std::min(n, f + static_cast<int32_t>(h / rh) + (o != 0 ? 1 : 0));
    for (int32_t i = f; i < end; ++i) {
        const float t = y - static_cast<float>(o) + static_cast<float>(i - f) * rh;
        const OX_Rect row{x, t, w - scrollbarWidth, rh};
        const OX_Rect icon{x + 2, t + 2, rh - 4, rh - 4};
        // The width ends the name 76 before the scroll bar, and the hot spot column starts 72
        // before it, leaving a gap of 4 for either row height.
        const OX_Rect nameRect{x + rh, t + 1, w - scrollbarWidth - (rh - 4) - 70 - 10, rh - 4};
        const OX_Rect hotRect{x + w - scrollbarWidth - 72, t + 1, 70, rh - 4};
        const std::string& name = names[static_cast<size_t>(i)];
        // May be null for a name without a cursor; such a row gets the unset icon and no hot spot
        // text.
        OX_Cursor* cursor = viewMan->findCursor(name);
        const bool selected = name == selectedName;
        if (selected) {
            if (OX_Colour* c = getColour(kBackgroundSelected)) {
                context->setColour(c);
                context->fillRect(row);
            }
            if (OX_Colour* c = getColour(kBorderSelected)) {
                context->setColour(c);
                context->strokeRect(row, 1.0f);
            }
        }
        if (OX_Graphic* g = usableGraphic(cursor)) {
            if (OX_Colour* c = getColour(selected ? kGfxBkgSelected : kGfxBkgNormal)) {
                context->setColour(c);
                context->fillRect(icon);
            }
            // The longer side fills the square, the shorter is centred.
            const float gw = g->getWidth(), gh = g->getHeight(), side = icon.w;
            OX_Rect fitted = icon;
            if (gw > gh) {
                fitted.h = std::floor(gh * side / gw);
                fitted.y += std::floor((side - fitted.h) * 0.5f);
            } else if (gh > gw) {
                fitted.w = std::floor(gw * side / gh);
                fitted.x += std::floor((side - fitted.w) * 0.5f);
            }
            g->drawScaled(context, fitted, 1.0f);
        } else if (OX_Colour* c = getColour(selected ? kUnsetSelected : kUnsetNormal)) {
            context->setColour(c);
            context->fillRect(icon);
        }
        if (OX_Colour* c = getColour(selected ? kTextSelected : kTextNormal)) {
            context->setColour(c);
            // A long name stops short of the hot spot column.
            context->saveState();
            context->setClipRect(OX_Rect{nameRect.x, row.y, nameRect.w, row.h});
            context->drawText(name.c_str(), nameRect, 0, 1);
            context->restoreState();
            if (cursor) {
                char text[48];
                const vec2 hs = cursor->getHotSpot();
                // Pads to three digits, so 7 prints as 007 and the numbers line up between rows.
                std::snprintf(text, sizeof text, "x:%03.0f y:%03.0f", static_cast<double>(hs.x),
                              static_cast<double>(hs.y));
                context->drawText(text, hotRect, 0, 1);
            }
        }
    }
    if (OX_Colour* c = getColour(kBorderNormal)) {
        context->setColour(c);
        context->strokeRect(list, 1.0f);
    }
    context->restoreState();
}

}  // namespace OX_Edit_Cursors
