#pragma once
// Alerts of the editor's X11 window: a popup of the window's display
// centred over the window, drawn by the editor's renderer: the title, the
// message (wrapped) and the buttons in a row, the first the default. The
// presenter holds the pointer and keyboard grabs and runs its own event
// loop until a button is clicked (pressed and released on it), Return takes
// the default or Escape dismisses the alert.
//
// Threads: the main thread only (the loop is modal on it).
#include <cstdint>
#include <vector>

#include "OrvexFrame/files/OX_Geometry.h"
#include "guihost/AlertPresenter.h"

class OX_X11Window;
class OX_Context;

class OX_X11AlertPresenter : public platform::x11::AlertPresenter {
public:
    explicit OX_X11AlertPresenter(OX_X11Window& window) : window(window) {}
    // The index of the button chosen; -1 when dismissed or when no popup
    // can be shown (logged).
    int present(const platform::x11::Alert& alert) override;
    // The buttons of the last alert, in its own pixels.
    const std::vector<OX_Rect>& getButtonRects() const { return buttons; }

private:
    // Draws the alert (pressed: the button held down, -1 none) into
    // `context`; answers the height the alert needs.
    int paint(OX_Context& context, const platform::x11::Alert& alert, int pressed);
    void put(const platform::x11::Alert& alert, int pressed);
    int buttonAt(int x, int y) const;

    OX_X11Window& window;
    unsigned long popup = 0;
    int width = 0, height = 0;
    float scale = 1.0f;
    std::vector<OX_Rect> buttons;  // popup pixels
};
