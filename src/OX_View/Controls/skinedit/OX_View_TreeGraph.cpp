/*
 * Lists the children of one control as rows and lets the mouse hide, select, reorder and step
 * through them. Painting and mouse handling both ask rowItem which control sits at a height, so
 * they agree on the scroll and on skipped controls; that call may also correct the scroll and fill
 * in the level. mouseDown picks a mode from where and how a row was hit, mouseDrag applies the
 * mode to the row under the pointer, and mouseUp carries out a pending move and clears the drag.
 * Hidden and selected states are read from the controls' edit flags, not kept here.
 */
#include "OX_View/Controls/skinedit/OX_View_TreeGraph.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/object/OX_Types.h"

const char OX_View_TreeGraph::kTypeName[] = "TreeGraph";

namespace {

// The order must match the Colour enum, since draw asks for these by index:
// getColour(kCellSelected) is entry 4.
const OX_String32 kTreeGraphColours[] = {"BackGround", "Border", "Text", "Cell back", "Cell selected"};

constexpr uint32_t kMarkedText = 0x004000ffu;   // dark green
// The low byte is the opacity: 0x40 is 64 of 255, about a quarter, so the rows beneath still show
// through.
constexpr uint32_t kDropShade = 0xffffff40u;    // the dragged row, over the list
constexpr float kFontSize = 12.0f;
constexpr float kNameFontSize = 10.0f;

bool hiddenInEditor(OX_ViewControl* c) { return (c->getEditFlags() & OX_ViewControl::kEditHidden) != 0; }
bool selectedInEditor(OX_ViewControl* c) { return (c->getEditFlags() & OX_ViewControl::kEditSelected) != 0; }

// Changes one bit and writes the others back as read, so hiding a control does not deselect it.
void setHiddenInEditor(OX_ViewControl* c, bool hidden) {
    const uint32_t flags = c->getEditFlags();
    c->setEditFlags(hidden ? flags | OX_ViewControl::kEditHidden : flags & ~OX_ViewControl::kEditHidden);
}

// The name of the parameter on the first port that has one.
const char* parameterName(OX_ViewControl* c) {
    for (int32_t i = 0; i < c->getNumPorts(); ++i)
        if (const OX_parameter* p = c->getParamInfo(i)) return p->longName;
    // Null sends draw on to the control's label text.
    return nullptr;
}

}  // namespace

OX_View_TreeGraph::OX_View_TreeGraph(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_TreeGraph::create;
    // Five colours, one per entry of kTreeGraphColours; adding one means changing this count, the
    // array and the enum together.
    initControl(0, 0, nullptr, 0, nullptr, 5, kTreeGraphColours, 0, nullptr, false);
}

OX_ViewControl* OX_View_TreeGraph::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_TreeGraph(owner, rect);
}

intptr_t OX_View_TreeGraph::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMsgControlDeleted && sender) {
        // Neither the level nor the dragged row is ours: drop them with their control.
        if (sender == static_cast<OX_Object*>(dragged)) {
            dragged = nullptr;
            // A move without its row has nothing to drop, so the mode falls back to the idle
            // value; the sweep modes do not need the dragged row and go on.
            if (mode == kModeMove) mode = kModeHide;
        }
        if (sender == static_cast<OX_Object*>(level)) {
            // With a null level the next rowItem call starts again at the edit root.
            level = nullptr;
            scroll = 0;
        }
    }
    return OX_ViewControl::receive(sender, message, argument, data);
}

void OX_View_TreeGraph::setLevel(OX_ViewControl* control) {
    level = control;
    scroll = 0;
    redraw();
}

bool OX_View_TreeGraph::movesAllowed() const {
    // The edit root's own children are the skin and the edit panels.
    return level && viewMan && level != viewMan->getEditRoot();
}

// Walks the level's children, counts those that isShown accepts and keeps the one whose position
// equals row + scroll. With 40-point rows y = 95 gives row 2, and with a scroll of 3 that is the
// sixth shown control. The walk goes on to the end because the scroll check below needs the total.
OX_ViewControl* OX_View_TreeGraph::rowItem(float y, int32_t* indent) {
    if (indent) *indent = 0;
    if (rowHeight <= 0) return nullptr;
    const auto row = static_cast<int32_t>(y / static_cast<float>(rowHeight));
    const auto visible = static_cast<int32_t>((bounds.h - static_cast<float>(headerHeight)) / static_cast<float>(rowHeight));
    // The cast rounds toward zero, so y = -10 would pass as row 0 without the y < 0 test. A row
    // that fits only partly at the bottom is refused too.
    if (row >= visible || y < 0) return nullptr;
    if (!level && viewMan) level = viewMan->getEditRoot();
    if (!level) return nullptr;
    OX_ViewControl* found = nullptr;
    int32_t count = 0;
    for (OX_ViewControl* c = level->getFirstChildControl(); c; c = c->getNextControl()) {
        if (!c->isShown(false)) continue;
        if (count == row + scroll) found = c;
        ++count;
    }
    if (count < scroll + visible) {
        // The list got shorter (or was wheeled too far): show its end.
        const int32_t pulled = std::max(0, count - visible);
        // With 10 shown controls, 6 visible rows and a scroll of 7, 10 < 13 holds and the scroll
        // becomes 4. The comparison matters because draw calls this for each row, and a short list
        // gets here every time with its scroll already at 0.
        if (pulled != scroll) {
            scroll = pulled;
            redraw();
        }
        if (count < row) return nullptr;
    }
    return found;
}

void OX_View_TreeGraph::mouseWheel(int32_t amount, uint32_t) {
    // A positive amount moves toward the start, which is bounded here. The end is bounded by the
    // rowItem call, made for its effect on the scroll and not for its result.
    scroll = std::max(0, scroll - amount);
    rowItem(0, nullptr);
    redraw();
}

// kModeHide doubles as the idle value, so draw shows no drop line after this. The level is redrawn
// as well, since a finished move changes the order of its children.
void OX_View_TreeGraph::resetDrag() {
    mode = kModeHide;
    dragged = nullptr;
    redraw();
    if (level) level->redraw();
}

bool OX_View_TreeGraph::mouseDown(const vec2* point, uint32_t modifiers) {
    dragged = nullptr;
    redraw();
    if (!point || !viewMan) return false;
    const float yRel = point->y - bounds.y;
    if (yRel <= static_cast<float>(headerHeight)) {
        // Climbing stops at the edit root or at a control without a parent. The scroll counts rows
        // of the old level, so it restarts at 0.
        if (level && level->getParentControl() && level != viewMan->getEditRoot()) {
            level = level->getParentControl();
            scroll = 0;
        }
        return false;
    }
    OX_ViewControl* item = rowItem(yRel - static_cast<float>(headerHeight), nullptr);
    if (!item) return false;
    OX_STD::print("TOUCH %s", item->getName());
    const float xRel = point->x - bounds.x;
    // The square at the right end is rowHeight wide: in a list 200 wide with 40-point rows it
    // begins beyond 160. A row without children falls through to selection there.
    if (xRel > bounds.w - static_cast<float>(rowHeight) && item->getFirstChildControl()) {
        level = item;
        scroll = 0;
        return false;
    }
    if (xRel < static_cast<float>(rowHeight)) {
        item->redraw();
        const bool hide = !hiddenInEditor(item);
        setHiddenInEditor(item, hide);
        // The click flips the first row and the mode remembers its new state, so a sweep gives
        // that same state to the rows it crosses instead of flipping each one.
        mode = hide ? kModeHide : kModeShow;
        return true;
    }
    const bool shift = (modifiers & kModShift) != 0;
    if (!selectedInEditor(item)) {
        mode = kModeSelect;
        // A plain press first passes null to selectEditControl, then selects this row and arms a
        // move. With shift the row is added and a sweep selects further rows.
        if (!shift) {
            viewMan->selectEditControl(nullptr, false);
            mode = kModeMove;
            dragY = point->y;
            dragged = item;
        }
        viewMan->selectEditControl(item, true);
    } else if (!shift) {
        // Pressing a selected row without shift leaves the selection as it is and arms a move.
        mode = kModeMove;
        dragY = point->y;
        dragged = item;
    } else {
        viewMan->selectEditControl(item, false);
        mode = kModeDeselect;
    }
    return true;
}

void OX_View_TreeGraph::mouseDrag(const vec2* point) {
    OX_STD::print("OX_View_TreeGraph::mouseDrag");
    if (!point || !viewMan) return;
    const float xRel = point->x - bounds.x, yRel = point->y - bounds.y;
    if (xRel < 0 || xRel > bounds.w) return;
    if (yRel <= static_cast<float>(headerHeight)) {
        // Dragging onto the header scrolls one row toward the start per event, and dragging where
        // rowItem finds no row scrolls one toward the end. The limit in rowItem undoes the latter
        // when nothing lies further down.
        mouseWheel(1, 0);
        return;
    }
    OX_ViewControl* item = rowItem(yRel - static_cast<float>(headerHeight), nullptr);
    if (!item) {
        mouseWheel(-1, 0);
        return;
    }
    switch (mode) {
        case kModeHide:
        case kModeShow:
            item->redraw();
            setHiddenInEditor(item, mode == kModeHide);
            break;
        case kModeSelect:
            OX_STD::print("k_TreeViewPaintMode_Select");
            // Rows already selected are skipped, so resting on one row does not select it again
            // with each event.
            if (selectedInEditor(item)) break;
            OX_STD::print("yep");
            viewMan->selectEditControl(item, true);
            item->redraw();
            break;
        case kModeDeselect:
            if (!selectedInEditor(item)) break;
            viewMan->selectEditControl(item, false);
            item->redraw();
            break;
        // Moves the drop line along; the children are not reordered until mouseUp.
        case kModeMove: dragY = point->y; break;
        default: break;
    }
    redraw();
}

void OX_View_TreeGraph::mouseUp(const vec2* point) {
    if (!point) return resetDrag();
    const float xRel = point->x - bounds.x, yRel = point->y - bounds.y;
    if (xRel < 0 || xRel > bounds.w) return resetDrag();
    if (yRel <= static_cast<float>(headerHeight)) {
        mouseWheel(1, 0);
        // This release scrolls instead of dropping. Leaving kModeMove is enough to end the drag,
        // as both draw and the drop test that mode, and the next mouseDown clears the dragged row.
        mode = kModeHide;
        return;
    }
    OX_ViewControl* item = rowItem(yRel - static_cast<float>(headerHeight), nullptr);
    if (!item) {
        mouseWheel(-1, 0);
        mode = kModeHide;
        return;
    }
    if (mode == kModeMove && dragged) {
        if (item == dragged) {
            OX_STD::print("on same!");
        } else if (!movesAllowed()) {
            OX_STD::print("not moving %s: the root level keeps its order", dragged->getName());
        } else {
            // The half of the row decides the side. With rows starting at 24 and 40 points high,
            // dragY = 130 gives 2.65, the lower half, so the dragged row goes after the item; 110
            // gives 2.15 and it goes before.
            const float rows = (dragY - (bounds.y + static_cast<float>(headerHeight))) / static_cast<float>(rowHeight);
            if (rows - std::floor(rows) >= 0.5f) {
                OX_STD::print("inserting after %s", item->getName());
                dragged->moveAfter(item);
            } else {
                OX_STD::print("inserting before %s", item->getName());
                dragged->moveBefore(item);
            }
        }
    }
    resetDrag();
}

// Draws at the graphic's own size, centred in height, with the same margin on the left. inner then
// loses the graphic's width on its left side, which places whatever follows; when no graphic is
// found, inner stays as it was.
void OX_View_TreeGraph::drawIcon(OX_Context* context, const char* name, const char* fallback, OX_Rect& inner,
                                 const char* missing) {
    OX_Graphic* g = viewMan->findGraphic(name);
    if (!g && fallback) g = viewMan->findGraphic(fallback);
    if (!g) {
        OX_STD::print("%s", missing);
        return;
    }
    const float w = g->getWidth(), h = g->getHeight();
    const float d = (inner.h - h) / 2;
    g->drawScaled(context, OX_Rect{inner.x + d, inner.y + d, w, h}, 0.0f);
    inner.x += w;
    inner.w -= w;
}

float OX_View_TreeGraph::drawThumbnail(OX_Context* context, OX_ViewControl* item, const OX_Rect& inner) {
    OX_ViewControl* parent = item->getParentControl();
    if (!parent) return 0.0f;
    const OX_Rect p = *parent->getRect(), c = *item->getRect();
    OX_Rect u = p;
    u.unite(c);
    // Empty controls have no place to show.
    if (u.w <= 0 || u.h <= 0) return 0.0f;
    // The scale fits parent and item together into the row's height less 4 and caps the width at
    // twice the height. With inner.h = 38, a union of 1600 by 400 gives 34 / 400 = 0.085 and a
    // width of 136, over 76, so z becomes 76 / 1600 = 0.0475.
    float z = (inner.h - 4) / u.h;
    if (u.w * z > 2 * inner.h) z = 2 * inner.h / u.w;
    const OX_Rect box{std::floor((p.x - u.x) * z + inner.x) - 0.5f,
                      std::floor((inner.h - u.h * z) * 0.5f + (p.y - u.y) * z + inner.y) - 0.5f, std::floor(p.w * z),
                      std::floor(p.h * z)};
    context->setColourComponents(0x000000ffu);
    context->strokeRect(box, 1.0f);
    // Placed relative to the parent's box; the minimum of 2 keeps a tiny control visible.
    const OX_Rect own{box.x + std::floor((c.x - p.x) * z), box.y + std::floor((c.y - p.y) * z),
                      std::max(2.0f, std::floor(c.w * z)), std::max(2.0f, std::floor(c.h * z))};
    context->setColourComponents(0xffffffffu);
    context->strokeRect(own, 1.0f);
    return box.w;
}

void OX_View_TreeGraph::draw(OX_Context* context) {
    if (!context || !viewMan) return;
    const float rh = static_cast<float>(rowHeight);
    if (OX_Colour* back = getColour(kBackground)) {
        context->setColour(back);
        context->fillRect(bounds);
    }
    OX_Colour* text = getColour(kText);
    if (!text) text = viewMan->findColour("black");
    OX_Rect row{bounds.x + 1, bounds.y + static_cast<float>(headerHeight), bounds.w - 2, rh};
    context->setFontSize(kFontSize);
    const auto rows = static_cast<int32_t>((bounds.h - static_cast<float>(headerHeight) - 1) / rh);
    for (int32_t i = 0; i < rows; ++i) {
        // Asks for each row by its top edge, with the same lookup a click uses. Null ends the list
        // and leaves the remaining rows blank.
        OX_ViewControl* item = rowItem(static_cast<float>(i) * rh, nullptr);
        if (!item) break;
        if (OX_Colour* cell = getColour(selectedInEditor(item) ? kCellSelected : kCellBack)) {
            context->setColour(cell);
            context->fillRect(row);
        }
        if (OX_Colour* border = getColour(kBorder)) {
            context->setColour(border);
            context->drawLine(vec2{row.x, row.y + 0.5f}, vec2{row.x + row.w, row.y + 0.5f}, 1.0f);
            context->setColourComponents(0x000000ffu);
            context->drawLine(vec2{row.x, row.y + rh - 0.5f}, vec2{row.x + row.w, row.y + rh - 0.5f}, 1.0f);
        }
        OX_Rect inner{row.x + 1, row.y + 1, row.w - 2, row.h - 2};
        const float eyeX = inner.x;
        drawIcon(context, hiddenInEditor(item) ? "empty" : "eye", nullptr, inner, "no eye");
        // The eye column is always a square, found or not.
        inner.x = eyeX + inner.h;
        inner.w = row.w - 2 - inner.h;
        char iconName[64];
        // snprintf cuts an overlong type name to the buffer. A type without an icon of its own
        // gets GUI_ItemIcon.
        std::snprintf(iconName, sizeof iconName, "GUI_ItemIcon%s", item->getTypeName() ? item->getTypeName() : "");
        drawIcon(context, iconName, "GUI_ItemIcon", inner, "no icon");
        if (item->getParentControl()) {
            inner.x += 12;
            inner.w -= 12;
            const float taken = drawThumbnail(context, item, inner);
            inner.x += 12 + taken;
            inner.w -= 12 + taken;
        }
        if (item->getFlags() & kMarkedFlags)
            context->setColourComponents(kMarkedText);
        else if (text)
            context->setColour(text);
        else
            context->setColourComponents(0x000000ffu);
        // Leaves a square at the right end for the child count, inside the area where mouseDown
        // goes down a level.
        const OX_Rect textRect{inner.x, inner.y, std::max(0.0f, inner.w - inner.h), inner.h};
        const char* label = parameterName(item);
        if (!label) label = item->getLabelText();
        if (label) {
            context->drawText(label, OX_Rect{textRect.x, textRect.y + 3, textRect.w, textRect.h - 3}, 0, 0);
            context->setFontSize(kNameFontSize);
            context->drawText(item->getName(), textRect, 0, 2);
            // The count and the following rows rely on the larger size being set again.
            context->setFontSize(kFontSize);
        } else {
            context->drawText(item->getName(), textRect, 0, 1);
        }
        if (const int32_t children = item->countChildren()) {
            char count[16];
            std::snprintf(count, sizeof count, "> %d", children);
            context->drawText(count, OX_Rect{inner.x + inner.w - inner.h, inner.y, inner.h, inner.h}, 1, 1);
        }
        row.y += rh;
    }
    if (mode == kModeMove && dragged) {
        context->setColourComponents(kDropShade);
        context->fillRect(OX_Rect{row.x, dragY - rh / 2, row.w, rh});
        const float top = bounds.y + static_cast<float>(headerHeight);
        // Snaps to the nearest row edge by the same half-row rule as mouseUp: dragY = 130 under a
        // top of 24 gives floor(2.65 + 0.5) = 3, so the line lies at 144, the lower edge of row 2.
        const float line = top + rh * std::floor((dragY - top) / rh + 0.5f);
        context->setColourComponents(0x000000ffu);
        context->drawLine(vec2{row.x, line}, vec2{row.x + row.w, line}, 2.0f);
    }
}
