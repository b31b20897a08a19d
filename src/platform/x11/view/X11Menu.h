#pragma once
// Popup menus of the editor's X11 window. The menu tree of the editor's
// menu table is shown in override-redirect windows of the window's display
// connection, drawn by the editor's own software renderer and text engine:
// the first opens at the pointer and holds the pointer and keyboard grabs
// (so every pointer event arrives in its coordinates), each submenu opens
// beside its item. present() parks the host call's fiber
// (guihost/ModalFiber.h) until an item is chosen or the menu is dismissed,
// so the host's main thread runs on while the menu is open and the caller
// goes on with the choice; where the caller cannot wait (no fiber under it)
// no menu opens. The grabs are given back when the menu closes, when the
// host's window loses the focus or is unmapped, and when the editor closes.
//
// Mouse: moving highlights (and opens the submenu of) the item under the
// pointer; a release on an enabled item chooses it; a press outside every
// open menu dismisses. The release of the click that opened the menu is not
// a choice until the pointer has moved or a button was pressed again.
// Keys: Up and Down move over the enabled items of the innermost menu, Right
// or Return opens a submenu, Left closes one, Return chooses, Escape
// dismisses. Alt is the Option key: held, the alternates show.
//
// Threads: the main thread only.
#include <cstdint>
#include <vector>

#include "guihost/ModalFiber.h"
#include "guihost/NativeMenu.h"
#include "platform/x11/view/PopupPainting.h"
#include "platform/x11/view/X11Window.h"

class OX_X11MenuPresenter : public platform::x11::MenuPresenter, public platform::x11::modal::Waiter {
public:
    explicit OX_X11MenuPresenter(OX_X11Window& window) : window(window) {}
    ~OX_X11MenuPresenter();

    // Opens at the pointer's last position in the window; x and y (GUI
    // units) are not used.
    int32_t present(platform::x11::NativeMenu& root, platform::x11::MenuDelegate& delegate,
                    platform::x11::NativeMenuItem* positioning, float x, float y) override;

    // An event of the editor's display: true when the open menu took it.
    bool handle(const platform::x11::Event& event);
    bool isOpen() const { return !panels.empty(); }
    // The window goes: an open menu is dismissed (its caller goes on before
    // this returns) and none opens again.
    // `final`: the window goes, and none opens again; else (the editor is
    // hidden) later ones open.
    void closeAll(bool final = true);

    // Waiter: the editor window's events are read.
    void serve() override;
    void dismiss() override;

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
    void closePanels();
    // Ends the menu with the tag chosen (0: dismissed).
    void finish(int32_t tag);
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
    platform::x11::MenuDelegate* delegate = nullptr;
    int anchorX = 0, anchorY = 0;
    bool armed = false, done = false, closing = false;
    int32_t chosen = 0;
    unsigned long watched = 0;  // the host's window, heard while the menu is open
    float scale = 1.0f;
    int screenWidth = 0, screenHeight = 0;  // 0: unknown
};
