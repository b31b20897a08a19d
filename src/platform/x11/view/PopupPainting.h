#pragma once
// How the editor's popup menus and message boxes look: their layout and
// painting into a drawing context, apart from any window. The X11 window's
// presenters put these pictures into popup windows; the headless editor
// keeps them to draw into the pictures it writes (HeadlessPopups.h), so a
// test sees the same menu a user would.
//
// Sizes are pixels at backing scale 1, multiplied by the scale given.
//
// Threads: the main thread only.
#include <vector>

#include "OrvexFrame/files/OX_Geometry.h"
#include "guihost/AlertPresenter.h"
#include "guihost/NativeMenu.h"

class OX_Context;

namespace popup_painting {

struct MenuMetrics {
    static constexpr int kRowHeight = 20;
    static constexpr int kSeparatorHeight = 9;
    static constexpr int kPadding = 4;
    static constexpr int kTextLeft = 22;   // room for the check mark
    static constexpr int kTextRight = 26;  // room for the submenu arrow
    static constexpr int kMinimumWidth = 100;
    static constexpr float kFontSize = 12.0f;
};

struct AlertMetrics {
    static constexpr int kWidth = 340;
    static constexpr int kMargin = 16;
    static constexpr int kButtonHeight = 24;
    static constexpr int kButtonGap = 8;
    static constexpr int kButtonPadding = 24;
    static constexpr int kMinimumButtonWidth = 72;
    static constexpr float kTitleSize = 13.0f;
    static constexpr float kMessageSize = 11.0f;
};

// One visible item of a menu panel, in the panel's pixels: its column's
// left edge and width, its top and height.
struct MenuRow {
    platform::x11::NativeMenuItem* item;
    int top, height;
    int left = 0, width = 0;
};

struct MenuPanelLayout {
    std::vector<MenuRow> rows;
    int w = 0, h = 0;
    int columns = 1;
};

int scaledPixels(int units, float scale);

// The screen height a menu is laid out for when the display's is unknown.
constexpr int kAssumedScreenHeight = 1080;

// The visible items of `menu` stacked from the top; every column is as wide
// as the widest title. A menu taller than `maxHeight` pixels (0: no limit)
// goes on in further columns beside the first, each as full as the height
// allows, so the whole menu fits the screen.
MenuPanelLayout layoutMenu(platform::x11::NativeMenu& menu, float scale, int maxHeight = 0);
// The row under (x, y) of the panel (pixels), or -1.
int menuRowAt(const MenuPanelLayout& panel, int x, int y);
// Paints the panel into (0, 0, w, h) of the context; `highlighted` is a row
// index or -1.
void paintMenu(OX_Context& context, const MenuPanelLayout& panel, int highlighted, float scale);

// The width of an alert and the height its text needs.
int alertWidth(float scale);
int measureAlert(const platform::x11::Alert& alert, float scale);
// Paints the alert into (0, 0, width, height) of the context (pressed: the
// button held down, -1 none), fills `buttons` with the buttons' rectangles
// and answers the height the alert needs. An alert without buttons shows
// "OK".
int paintAlert(OX_Context& context, const platform::x11::Alert& alert, int pressed, float scale, int width,
               int height, std::vector<OX_Rect>* buttons);

}  // namespace popup_painting
