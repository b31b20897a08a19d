/*
 * Runs a popup menu with submenus in X11 windows and returns the tag of the chosen item. The open
 * menus form the stack panels, the first menu at index 0 and each submenu after its parent;
 * layout() turns a menu's items into rows, which draw(), hit() and the highlight functions share.
 * present() opens the first panel, feeds pointer and key events to the stack until a choice or a
 * dismissal, and then closes everything.
 */
#include "platform/cocoa/view/X11Menu.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/std/OX_STD.h"

using platform::cocoa::MenuDelegate;
using platform::cocoa::NativeMenu;
using platform::cocoa::NativeMenuItem;
using namespace platform::x11;

namespace {

// An item the pointer or the keys can rest on.
bool isStop(const NativeMenuItem* item) { return item && !item->separator && item->enabled && !item->hidden; }
// An item that is an answer.
bool isChoice(const NativeMenuItem* item) { return isStop(item) && !item->submenu; }

// The menu's colours (straight R, G, B).
constexpr float kBorder[3] = {0.55f, 0.55f, 0.55f};
constexpr float kBackground[3] = {0.95f, 0.95f, 0.95f};
constexpr float kHighlight[3] = {0.20f, 0.42f, 0.80f};
constexpr float kText[3] = {0.10f, 0.10f, 0.10f};
constexpr float kDisabledText[3] = {0.60f, 0.60f, 0.60f};
constexpr float kSeparatorLine[3] = {0.78f, 0.78f, 0.78f};

void colour(OX_Context& c, const float* rgb) { c.setColourRGBA(rgb[0], rgb[1], rgb[2], 1.0f); }

}  // namespace

// Whole pixels keep the drawn rows and the hit test in step: 3 units at scale 1.5 are 4.5 and give
// 5.
int OX_X11MenuPresenter::px(int units) const { return static_cast<int>(std::lround(static_cast<float>(units) * scale)); }

// The rows point into the menu's own item list, so a panel must be laid out again after that list
// changes. Row indexes may shift as hidden items are left out, so the highlight is dropped.
void OX_X11MenuPresenter::layout(Panel& panel) {
    OX_SoftwareContext measure;
    measure.setFontSize(kFontSize * scale);
    panel.rows.clear();
    panel.highlighted = -1;
    // Tops are relative to the panel. With a padding of 4 and two rows of 20, the rows start at 4
    // and 24 and the panel is 48 high.
    int y = px(kPadding), widest = 0;
    for (NativeMenuItem& item : panel.menu->items) {
        if (item.hidden) continue;
        const int height = item.separator ? px(kSeparatorHeight) : px(kRowHeight);
        panel.rows.push_back(Row{&item, y, height});
        y += height;
        if (!item.separator)
            widest = std::max(widest, static_cast<int>(std::ceil(measure.getTextWidth(item.title.c_str()))));
    }
    panel.w = std::max(px(kMinimumWidth), px(kTextLeft) + widest + px(kTextRight));
    panel.h = y + px(kPadding);
}

void OX_X11MenuPresenter::draw(const Panel& panel) {
    if (!panel.window || panel.w <= 0 || panel.h <= 0) return;
    OX_SoftwareContext c;
    c.setSurfaceSize(panel.w, panel.h);
    const float w = static_cast<float>(panel.w), h = static_cast<float>(panel.h), s = scale;
    colour(c, kBorder);
    c.fillRect(OX_Rect{0, 0, w, h});
    colour(c, kBackground);
    c.fillRect(OX_Rect{1, 1, w - 2, h - 2});
    c.setFontSize(kFontSize * scale);
    const float left = static_cast<float>(px(kTextLeft)), right = static_cast<float>(px(kTextRight));
    for (size_t i = 0; i < panel.rows.size(); ++i) {
        const Row& row = panel.rows[i];
        const float top = static_cast<float>(row.top), height = static_cast<float>(row.height);
        const float middle = top + height * 0.5f;
        if (row.item->separator) {
            colour(c, kSeparatorLine);
            // At least one pixel thick, so the line stays visible at scales below 1; scale 2.5
            // gives 2.
            c.fillRect(OX_Rect{static_cast<float>(px(kPadding)), std::floor(middle), w - 2.0f * px(kPadding),
                               std::max(1.0f, std::floor(s))});
            continue;
        }
        const bool lit = static_cast<int>(i) == panel.highlighted;
        if (lit) {
            colour(c, kHighlight);
            c.fillRect(OX_Rect{1, top, w - 2, height});
        }
        if (!row.item->enabled)
            colour(c, kDisabledText);
        else if (lit)
            c.setColourRGBA(1, 1, 1, 1);
        else
            colour(c, kText);
        c.drawText(row.item->title.c_str(), OX_Rect{left, top, w - left - right, height}, 0, 1);
        if (row.item->checked) {
            // Tick drawn as two strokes. At scale 2 with the middle at 30 it runs from (14, 30) to
            // (20, 36) to (32, 22).
            const vec2 mark[3] = {{7 * s, middle}, {10 * s, middle + 3 * s}, {16 * s, middle - 4 * s}};
            c.drawLine(mark[0], mark[1], 1.5f * s);
            c.drawLine(mark[1], mark[2], 1.5f * s);
        }
        if (row.item->submenu) {
            // The last point repeats the first to close the triangle.
            const vec2 arrow[4] = {{w - 14 * s, middle - 4 * s}, {w - 14 * s, middle + 4 * s}, {w - 9 * s, middle},
                                   {w - 14 * s, middle - 4 * s}};
            c.fillPolygon(arrow, 4, nullptr);
        }
    }
    window.putPopup(panel.window, c);
}

// Adds a panel to the stack only once its window exists, so a failure leaves the stack as it was.
// The position is in the same coordinates as the stored panel origins.
bool OX_X11MenuPresenter::openPanel(NativeMenu* menu, int x, int y, bool first) {
    Connection* connection = window.getConnection();
    if (!connection || !menu) return false;
    Panel panel;
    panel.menu = menu;
    panel.x = x;
    panel.y = y;
    layout(panel);
    panel.window = connection->createPopup(window.getWindow(), x, y, panel.w, panel.h, first);
    if (!panel.window) {
        OX_STD::print("ERROR(X11): could not open a menu window");
        return false;
    }
    panels.push_back(std::move(panel));
    draw(panels.back());
    connection->flush();
    return true;
}

// Keeps panels 0 to depth and closes the rest, innermost first: with three open, depth 0 closes 2
// and then 1. The kept panels retain their highlights.
void OX_X11MenuPresenter::closePanelsAfter(size_t depth) {
    Connection* connection = window.getConnection();
    while (panels.size() > depth + 1) {
        if (connection) connection->destroyWindow(panels.back().window);
        panels.pop_back();
    }
}

void OX_X11MenuPresenter::openSubmenuOf(size_t depth) {
    const Panel& panel = panels[depth];
    if (panel.highlighted < 0) return;
    const Row& row = panel.rows[static_cast<size_t>(panel.highlighted)];
    if (!row.item->submenu || !isStop(row.item)) return;
    // Closes any submenu already open at this level, so the new panel lands directly after its
    // parent in the stack. The parent itself stays, which keeps panel and row valid for the next
    // line.
    closePanelsAfter(depth);
    // Overlaps the parent's right edge slightly. Moving up by the padding puts the submenu's first
    // row level with the row that opened it.
    openPanel(row.item->submenu.get(), panel.x + panel.w - px(2), panel.y + row.top - px(kPadding), false);
}

// Finds the panel and row under a point. It returns true with row -1 on a panel's padding, and
// false, with depth and row untouched, outside all panels.
bool OX_X11MenuPresenter::hit(int x, int y, size_t& depth, int& row) const {
    // Innermost first, because a submenu overlaps its parent and should win there.
    for (size_t d = panels.size(); d-- > 0;) {
        const Panel& p = panels[d];
        if (x < p.x || x >= p.x + p.w || y < p.y || y >= p.y + p.h) continue;
        depth = d;
        row = -1;
        for (size_t i = 0; i < p.rows.size(); ++i)
            if (y - p.y >= p.rows[i].top && y - p.y < p.rows[i].top + p.rows[i].height) row = static_cast<int>(i);
        return true;
    }
    return false;
}

// Moves the highlight of one panel; a separator or disabled row counts as no row.
void OX_X11MenuPresenter::highlight(size_t depth, int row) {
    Panel& panel = panels[depth];
    if (row >= 0 && !isStop(panel.rows[static_cast<size_t>(row)].item)) row = -1;
    // Returning early here keeps an open submenu open while the pointer moves within its parent
    // item.
    if (panel.highlighted == row) return;
    // The deeper panels belong to the old highlight, so they close before it moves.
    closePanelsAfter(depth);
    panel.highlighted = row;
    draw(panel);
}

// Steps through the innermost panel, so at least one must be open. With an item, a separator and
// an item, Down from row 0 skips row 1 and lights row 2.
void OX_X11MenuPresenter::moveHighlight(int step) {
    const size_t depth = panels.size() - 1;
    const Panel& panel = panels[depth];
    // Without a lit item Down starts at the top and Up at the bottom; no
    // wrap at either end; a menu without stops keeps no highlight.
    const int count = static_cast<int>(panel.rows.size());
    const int from = panel.highlighted >= 0 ? panel.highlighted : (step > 0 ? -1 : count);
    for (int i = from + step; i >= 0 && i < count; i += step)
        if (isStop(panel.rows[static_cast<size_t>(i)].item)) {
            highlight(depth, i);
            return;
        }
}

void OX_X11MenuPresenter::enterSubmenu() {
    const size_t depth = panels.size() - 1;
    openSubmenuOf(depth);
    // The stack grows only if a submenu really opened; the step then acts on that new panel and
    // lights its first usable item.
    if (panels.size() > depth + 1) moveHighlight(1);
}

void OX_X11MenuPresenter::relayoutAll() {
    // The alternates changed the visible items: the submenus close, the
    // first menu is laid out again.
    closePanelsAfter(0);
    Panel& root = panels[0];
    layout(root);
    // The new layout may have another size, so the window is resized before it is drawn.
    if (Connection* connection = window.getConnection()) connection->resizeWindow(root.window, root.w, root.h);
    draw(root);
}

// Also works with no panels open, in which case it only releases the grab.
void OX_X11MenuPresenter::closeAll() {
    Connection* connection = window.getConnection();
    if (!panels.empty()) {
        closePanelsAfter(0);
        if (connection) connection->destroyWindow(panels[0].window);
        panels.clear();
    }
    if (connection) {
        connection->releaseGrab();
        connection->flush();
    }
}

// Opens at the pointer and blocks until the menu ends; 0 means nothing was chosen. Once
// menuWillOpen() has been called, both ways out call menuDidClose().
int32_t OX_X11MenuPresenter::present(NativeMenu& root, MenuDelegate& delegate, NativeMenuItem*, float, float) {
    Connection* connection = window.getConnection();
    if (!connection || !window.getWindow()) {
        OX_STD::print("ERROR(X11): no window to show the menu in");
        return 0;
    }
    scale = window.getScale() > 0.0f ? window.getScale() : 1.0f;
    panels.clear();
    // Called before the first layout, so changes the delegate makes to the items are measured and
    // shown.
    delegate.menuWillOpen(false);
    const vec2 anchor = window.getPointer();
    const int ax = static_cast<int>(anchor.x), ay = static_cast<int>(anchor.y);
    if (!openPanel(&root, ax, ay, true)) {
        delegate.menuDidClose();
        return 0;
    }
    int32_t chosen = 0;
    // Until armed, a release is ignored: the button press that opened the menu would otherwise
    // choose an item when let go.
    bool armed = false, done = false;
    Event e;
    while (!done && connection->waitEvent(e)) {
        if (e.type == Event::kMotion || e.type == Event::kButtonPress || e.type == Event::kButtonRelease ||
            e.type == Event::kKeyPress) {
            // An X event's state holds the modifiers from before the event, so the press of Alt
            // itself has to be recognised by its key. Letting go is noticed at the next pointer or
            // key event.
            const bool option = (e.state & kMod1Mask) != 0 ||
                                (e.type == Event::kKeyPress && (e.keysym == kXkAltL || e.keysym == kXkAltR));
            if (option != delegate.isOptionDown()) {
                delegate.updateMenu(option);
                // Must follow updateMenu() at once and come before the event is handled, so that
                // the rows tested below match the updated items.
                relayoutAll();
            }
        }
        // Pointer events arrive in the first menu's coordinates (it holds
        // the grab).
        const int x = e.x + panels[0].x, y = e.y + panels[0].y;
        size_t depth = 0;
        int row = -1;
        switch (e.type) {
            case Event::kMotion:
                // Small jitter does not arm: from an anchor at (100, 100), (102, 101) is ignored
                // and (103, 100) arms.
                if (std::abs(x - ax) > 2 || std::abs(y - ay) > 2) armed = true;
                if (hit(x, y, depth, row)) {
                    // Read before highlight() changes it, to tell a newly lit item from a move
                    // within the same one.
                    const int before = panels[depth].highlighted;
                    highlight(depth, row);
                    // A submenu opens when its item lights up, not on every move.
                    if (panels[depth].highlighted != before && row >= 0 &&
                        panels[depth].rows[static_cast<size_t>(row)].item->submenu)
                        openSubmenuOf(depth);
                }
                break;
            case Event::kButtonPress:
                armed = true;
                // A press outside all panels dismisses the menu; inside, the choice waits for the
                // release.
                if (!hit(x, y, depth, row)) done = true;
                break;
            case Event::kButtonRelease:
                if (armed && hit(x, y, depth, row) && row >= 0) {
                    const NativeMenuItem* item = panels[depth].rows[static_cast<size_t>(row)].item;
                    // Releasing on a separator, a disabled item or a submenu's item leaves the
                    // menu open.
                    if (isChoice(item)) {
                        chosen = item->tag;
                        done = true;
                    }
                }
                break;
            case Event::kKeyPress:
                switch (e.keysym) {
                    case kXkEscape: done = true; break;
                    case kXkUp: moveHighlight(-1); break;
                    case kXkDown: moveHighlight(1); break;
                    case kXkRight: enterSubmenu(); break;
                    case kXkLeft:
                        // Closes only the innermost submenu: with three panels the argument is 1
                        // and two remain. The first menu never closes this way.
                        if (panels.size() > 1) closePanelsAfter(panels.size() - 2);
                        break;
                    case kXkReturn:
                    case kXkKpEnter: {
                        const Panel& inner = panels.back();
                        if (inner.highlighted < 0) break;
                        const NativeMenuItem* item = inner.rows[static_cast<size_t>(inner.highlighted)].item;
                        // Return on an item with a submenu enters it instead of answering.
                        if (item->submenu) {
                            enterSubmenu();
                        } else if (isChoice(item)) {
                            chosen = item->tag;
                            done = true;
                        }
                        break;
                    }
                    default: break;
                }
                break;
            case Event::kExpose:
                // Repaints the whole stack, whichever panel was exposed.
                for (const Panel& p : panels) draw(p);
                break;
            default: break;
        }
        connection->flush();
    }
    // The windows and the grab are gone before the delegate hears of the close. The chosen tag is
    // a plain copy, so it outlives the panels.
    closeAll();
    delegate.menuDidClose();
    return chosen;
}
