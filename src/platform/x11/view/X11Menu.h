#pragma once
// Popup menus of the editor's X11 window. The menu tree of the editor's
// menu table is shown in override-redirect windows of the window's display
// connection, drawn by the editor's own software renderer and text engine:
// the first opens at the pointer and holds the pointer and keyboard grabs
// (so every pointer event arrives in its coordinates), each submenu opens
// beside its item. The presenter runs its own event loop until an item is
// chosen or the menu is dismissed, as a native menu does.
//
// Mouse: moving highlights (and opens the submenu of) the item under the
// pointer; a release on an enabled item chooses it; a press outside every
// open menu dismisses. The release of the click that opened the menu is not
// a choice until the pointer has moved or a button was pressed again.
// Keys: Up and Down move over the enabled items of the innermost menu, Right
// or Return opens a submenu, Left closes one, Return chooses, Escape
// dismisses. Alt is the Option key: held, the alternates show.
//
// Threads: the main thread only (the loop is modal on it).
#include <cstdint>
#include <vector>

#include "guihost/NativeMenu.h"
#include "platform/x11/view/PopupPainting.h"
#include "platform/x11/view/X11Window.h"

class OX_X11MenuPresenter : public platform::x11::MenuPresenter {
public:
    explicit OX_X11MenuPresenter(OX_X11Window& window) : window(window) {}

    // Opens at the pointer's last position in the window; x and y (GUI
    // units) are not used.
    int32_t present(platform::x11::NativeMenu& root, platform::x11::MenuDelegate& delegate,
                    platform::x11::NativeMenuItem* positioning, float x, float y) override;

    // Sizes in pixels at backing scale 1.
    static constexpr int kRowHeight = popup_painting::MenuMetrics::kRowHeight;
    static constexpr int kPadding = popup_painting::MenuMetrics::kPadding;
    static constexpr int kMinimumWidth = popup_painting::MenuMetrics::kMinimumWidth;

private:
    struct Row {
        platform::x11::NativeMenuItem* item;
        int top, height;
        int left, width;  // the row's column
    };
    struct Panel {
        platform::x11::NativeMenu* menu = nullptr;
        unsigned long window = 0;
        int x = 0, y = 0, w = 0, h = 0;  // the editor window's pixels
        std::vector<Row> rows;
        int highlighted = -1;  // index into rows
    };

    int px(int units) const;
    void layout(Panel& panel);
    void draw(const Panel& panel);
    bool openPanel(platform::x11::NativeMenu* menu, int x, int y, bool first);
    void closePanelsAfter(size_t depth);
    void closeAll();
    // Opens the submenu of the highlighted item of the panel at `depth`.
    void openSubmenuOf(size_t depth);
    // The innermost panel's highlighted submenu opens with its first item lit.
    void enterSubmenu();
    // The panel and row (-1: none) under the point (editor window pixels);
    // false when the point is in no panel.
    bool hit(int x, int y, size_t& depth, int& row) const;
    // Lights the row (-1: none; a row that is no stop lights nothing) and
    // closes the panels beyond.
    void highlight(size_t depth, int row);
    void moveHighlight(int step);
    void relayoutAll();

    // Keeps the panel on the screen where the connection tells where that is.
    void placeOnScreen(Panel& panel) const;

    OX_X11Window& window;
    std::vector<Panel> panels;
    float scale = 1.0f;
    int screenWidth = 0, screenHeight = 0;  // 0: unknown
};
