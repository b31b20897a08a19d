/*
 * Shows a popup menu, with its submenus, as a stack of X windows and gives back the tag of the
 * chosen item, or 0 for none. The call that shows the menu opens the first panel and parks; events
 * passed to the handler meanwhile move the highlight, open and close submenus, and end the wait
 * with an answer. The panel stack is the shared state: index 0 is the first menu, each later entry
 * a submenu of the one before, and positions are in the editor window's pixels. The grabs go back
 * when the stack is emptied, which happens before the waiting call is told of its answer.
 */
#include "platform/x11/view/X11Menu.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/std/OX_STD.h"
#include "platform/x11/view/PopupPainting.h"

using platform::x11::MenuDelegate;
using platform::x11::NativeMenu;
using platform::x11::NativeMenuItem;
using namespace platform::x11;

namespace {

// An item the pointer or the keys can rest on.
bool isStop(const NativeMenuItem* item) { return item && !item->separator && item->enabled && !item->hidden; }
// An item that is an answer.
bool isChoice(const NativeMenuItem* item) { return isStop(item) && !item->submenu; }

}  // namespace

int OX_X11MenuPresenter::px(int units) const { return popup_painting::scaledPixels(units, scale); }

void OX_X11MenuPresenter::layout(Panel& panel) {
    // A menu taller than the screen goes on in columns.
    const int limit = screenHeight > 0 ? screenHeight : popup_painting::kAssumedScreenHeight;
    popup_painting::MenuPanelLayout laid = popup_painting::layoutMenu(*panel.menu, scale, limit);
    panel.rows.clear();
    for (const popup_painting::MenuRow& r : laid.rows)
        panel.rows.push_back(Row{r.item, r.top, r.height, r.left, r.width});
    // Row indices of the old layout may name other items now, so no highlight is carried over.
    panel.highlighted = -1;
    panel.w = laid.w;
    panel.h = laid.h;
}

// Paints from the rows stored by layout() instead of laying the menu out again, so what is drawn
// and what hit() tests share one geometry.
void OX_X11MenuPresenter::draw(const Panel& panel) {
    if (!panel.window || panel.w <= 0 || panel.h <= 0) return;
    OX_SoftwareContext c;
    c.setSurfaceSize(panel.w, panel.h);
    popup_painting::MenuPanelLayout laid;
    laid.w = panel.w;
    laid.h = panel.h;
    for (const Row& r : panel.rows)
        laid.rows.push_back(popup_painting::MenuRow{r.item, r.top, r.height, r.left, r.width});
    popup_painting::paintMenu(c, laid, panel.highlighted, scale);
    window.putPopup(panel.window, c);
}

// Order matters: layout() gives the size that placeOnScreen() clamps with, and the window is
// created at the clamped place. The panel joins the stack only once it has a window, so a failure
// leaves the stack as it was.
bool OX_X11MenuPresenter::openPanel(NativeMenu* menu, int x, int y, bool first) {
    Connection* connection = window.getConnection();
    if (!connection || !menu) return false;
    Panel panel;
    panel.menu = menu;
    panel.x = x;
    panel.y = y;
    layout(panel);
    placeOnScreen(panel);
    panel.window = connection->createPopup(window.getWindow(), panel.x, panel.y, panel.w, panel.h, first);
    if (!panel.window) {
        OX_STD::print("ERROR(X11): could not open a menu window");
        return false;
    }
    panels.push_back(std::move(panel));
    draw(panels.back());
    connection->flush();
    return true;
}

// Moves a panel so that it lies on the screen; with an unknown screen size or window position it
// stays where it was asked for.
void OX_X11MenuPresenter::placeOnScreen(Panel& panel) const {
    Connection* connection = window.getConnection();
    int originX = 0, originY = 0;
    if (screenWidth <= 0 || screenHeight <= 0 || !connection ||
        !connection->screenPosition(window.getWindow(), originX, originY))
        return;
    // Panel positions are the editor window's pixels; the screen's edges in them:
    const int right = screenWidth - originX, bottom = screenHeight - originY;
    // With a screen 1920 wide and the editor at 1000, right is 920: a panel 200 wide asked for at
    // 800 moves to 720. The left limit is applied last, so a panel wider than the screen keeps its
    // left edge visible.
    panel.x = std::max(-originX, std::min(panel.x, right - panel.w));
    panel.y = std::max(-originY, std::min(panel.y, bottom - panel.h));
}

// Keeps the panels up to and including index depth and destroys the deeper ones, innermost first.
// Entries that stay are not moved, so callers may go on using references to them.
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
    closePanelsAfter(depth);
    // The submenu overlaps its parent by px(2) and is raised by the padding, to bring its first
    // row level with the parent's. openPanel() grows the stack, so the panel and row references
    // must not be used after this call.
    openPanel(row.item->submenu.get(), panel.x + row.left + row.width - px(2), panel.y + row.top - px(kPadding),
              false);
}

// Searches from the innermost panel outwards, so a submenu wins where it overlaps its parent. True
// with row -1 means inside a panel but on no row; on false, depth and row are left untouched.
bool OX_X11MenuPresenter::hit(int x, int y, size_t& depth, int& row) const {
    for (size_t d = panels.size(); d-- > 0;) {
        const Panel& p = panels[d];
        if (x < p.x || x >= p.x + p.w || y < p.y || y >= p.y + p.h) continue;
        depth = d;
        row = -1;
        for (size_t i = 0; i < p.rows.size(); ++i) {
            const Row& r = p.rows[i];
            if (x - p.x >= r.left && x - p.x < r.left + r.width && y - p.y >= r.top && y - p.y < r.top + r.height)
                row = static_cast<int>(i);
        }
        return true;
    }
    return false;
}

// A row that cannot be rested on counts as no row. An unchanged highlight returns early, which
// keeps an open submenu up while the pointer moves within its parent item; a change closes the
// deeper panels first.
void OX_X11MenuPresenter::highlight(size_t depth, int row) {
    Panel& panel = panels[depth];
    if (row >= 0 && !isStop(panel.rows[static_cast<size_t>(row)].item)) row = -1;
    if (panel.highlighted == row) return;
    closePanelsAfter(depth);
    panel.highlighted = row;
    draw(panel);
}

// Works on the innermost panel and needs at least one open. With rows item, separator, item and
// the first lit, a step of 1 passes over index 1 and lights index 2.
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
    // The stack has grown only if a submenu really opened; its first usable row is then lit so the
    // keys can go on from there.
    if (panels.size() > depth + 1) moveHighlight(1);
}

void OX_X11MenuPresenter::relayoutAll() {
    // The alternates changed the visible items: the submenus close, the
    // first menu is laid out again.
    closePanelsAfter(0);
    Panel& root = panels[0];
    layout(root);
    if (Connection* connection = window.getConnection()) connection->resizeWindow(root.window, root.w, root.h);
    draw(root);
}

// Can be called again after the menu is closed: with no panels the grab is not released a second
// time, and watched at 0 skips the unwatch.
void OX_X11MenuPresenter::closePanels() {
    Connection* connection = window.getConnection();
    if (!panels.empty()) {
        closePanelsAfter(0);
        if (connection) connection->destroyWindow(panels[0].window);
        panels.clear();
        if (connection) connection->releaseGrab();
    }
    if (connection) {
        if (watched) connection->watchWindow(watched, false);
        connection->flush();
    }
    watched = 0;
}

OX_X11MenuPresenter::~OX_X11MenuPresenter() { closeAll(); }

void OX_X11MenuPresenter::closeAll(bool final) {
    // Set before the waiting call is resumed, so that a menu asked for from then on is refused by
    // present().
    if (final) closing = true;
    modal::dismissAndResume(*this);
    closePanels();
}

void OX_X11MenuPresenter::serve() { window.dispatch(); }

void OX_X11MenuPresenter::dismiss() { finish(0); }

void OX_X11MenuPresenter::finish(int32_t tag) {
    // The first answer counts; later calls change nothing. Setting done before the panels close
    // also makes handle() ignore further events.
    if (done) return;
    chosen = tag;
    done = true;
    // The grabs go back at once, before the caller goes on.
    closePanels();
    modal::answered(*this);
}

// Shows the menu at the window's pointer position, not at the point passed in, and returns after
// the answer. Once menuWillOpen() has been called, each way out also calls menuDidClose().
int32_t OX_X11MenuPresenter::present(NativeMenu& root, MenuDelegate& menuDelegate, NativeMenuItem*, float, float) {
    Connection* connection = window.getConnection();
    if (closing) return 0;
    if (!connection || !window.getWindow()) {
        OX_STD::print("ERROR(X11): no window to show the menu in");
        return 0;
    }
    if (!modal::onFiber() || !panels.empty()) {
        OX_STD::print("X11: a menu cannot wait for its choice here; not shown");
        return 0;
    }
    scale = window.getScale() > 0.0f ? window.getScale() : 1.0f;
    // Zero marks the size as unknown: layout() then uses an assumed height and placeOnScreen()
    // does not clamp.
    if (!connection->screenSize(screenWidth, screenHeight)) screenWidth = screenHeight = 0;
    panels.clear();
    menuDelegate.menuWillOpen(false);
    const vec2 anchor = window.getPointer();
    anchorX = static_cast<int>(anchor.x), anchorY = static_cast<int>(anchor.y);
    if (!openPanel(&root, anchorX, anchorY, true)) {
        menuDelegate.menuDidClose();
        return 0;
    }
    // Losing the focus (another program takes it) or the host's window
    // going ends the menu and gives the grabs back.
    watched = window.topLevelWindow();
    if (watched == window.getWindow()) watched = 0;
    if (watched) connection->watchWindow(watched, true);
    delegate = &menuDelegate;
    // Reset before parking, because handle() and finish() read these while the menu waits.
    // Unarmed, the release of the button that opened the menu chooses nothing.
    armed = done = false;
    chosen = 0;
    modal::park(*this);
    // Resumed: chosen, dismissed, or the window goes.
    closePanels();
    delegate = nullptr;
    done = false;
    menuDelegate.menuDidClose();
    window.popupClosed();
    return std::exchange(chosen, 0);
}

// Returns true when the event is used up by the menu. Focus and unmap events are tested before the
// check for the menu's own windows, since they name the editor's or the top-level window.
bool OX_X11MenuPresenter::handle(const Event& e) {
    if (panels.empty() || done) return false;
    bool ours = e.window == 0;
    for (const Panel& p : panels) ours = ours || e.window == p.window;
    if (e.type == Event::kFocusOut && (e.mode == 0 || e.mode == 3) && e.detail != 2 && e.detail != 5 &&
        (e.window == watched || e.window == window.getWindow())) {
        // The focus went elsewhere (not into a window of ours, not the
        // grab's own move).
        finish(0);
        return true;
    }
    if (e.type == Event::kUnmap && e.window == watched && watched) {
        finish(0);
        // The menu ends, but the event is passed on as not handled, unlike a loss of focus.
        return false;
    }
    if (!ours) return false;
    if (e.type == Event::kExpose) {
        for (const Panel& p : panels) draw(p);
        return true;
    }
    if (e.type != Event::kMotion && e.type != Event::kButtonPress && e.type != Event::kButtonRelease &&
        e.type != Event::kKeyPress)
        return true;
    Connection* connection = window.getConnection();
    // The state of an X key event is the one before the key went down, so pressing Alt itself has
    // to be recognised by its keysym.
    const bool option = (e.state & kMod1Mask) != 0 ||
                        (e.type == Event::kKeyPress && (e.keysym == kXkAltL || e.keysym == kXkAltR));
    if (delegate && option != delegate->isOptionDown()) {
        delegate->updateMenu(option);
        relayoutAll();
    }
    // Pointer events arrive in the first menu's coordinates (it holds the
    // grab).
    const int x = e.x + panels[0].x, y = e.y + panels[0].y;
    size_t depth = 0;
    int row = -1;
    switch (e.type) {
        case Event::kMotion:
            // More than 2 pixels of travel on either axis arms the release: from an anchor at x
            // 100, 102 does not, 103 does.
            if (std::abs(x - anchorX) > 2 || std::abs(y - anchorY) > 2) armed = true;
            if (hit(x, y, depth, row)) {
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
            // A press outside all panels dismisses the menu. Inside, it only arms; the choice is
            // made on release.
            if (!hit(x, y, depth, row)) finish(0);
            break;
        case Event::kButtonRelease:
            if (armed && hit(x, y, depth, row) && row >= 0) {
                const NativeMenuItem* item = panels[depth].rows[static_cast<size_t>(row)].item;
                // Releasing over a separator, a disabled item or one with a submenu leaves the
                // menu open.
                if (isChoice(item)) finish(item->tag);
            }
            break;
        case Event::kKeyPress:
            switch (e.keysym) {
                case kXkEscape: finish(0); break;
                case kXkUp: moveHighlight(-1); break;
                case kXkDown: moveHighlight(1); break;
                case kXkRight: enterSubmenu(); break;
                case kXkLeft:
                    // Closes just the innermost panel: with three open, depth is 1 and two remain.
                    // The size check keeps the first menu and stops the unsigned subtraction from
                    // wrapping.
                    if (panels.size() > 1) closePanelsAfter(panels.size() - 2);
                    break;
                case kXkReturn:
                case kXkKpEnter: {
                    // This reference dies when finish() empties the stack; the tag is copied into
                    // the call before that.
                    const Panel& inner = panels.back();
                    if (inner.highlighted < 0) break;
                    const NativeMenuItem* item = inner.rows[static_cast<size_t>(inner.highlighted)].item;
                    if (item->submenu)
                        enterSubmenu();
                    else if (isChoice(item))
                        finish(item->tag);
                    break;
                }
                default: break;
            }
            break;
        default: break;
    }
    if (connection) connection->flush();
    return true;
}
