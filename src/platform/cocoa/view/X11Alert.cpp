/*
 * Shows a modal alert as an X11 popup and returns the index of the chosen button, or -1. present()
 * runs paint() once on a scratch surface to learn the height, opens the popup, then handles events
 * until there is an answer. Each paint() also records the button rectangles that buttonAt() tests,
 * so a paint has to come before any hit test.
 */
#include "platform/cocoa/view/X11Alert.h"

#include <algorithm>
#include <cmath>

#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/std/OX_STD.h"
#include "platform/cocoa/view/X11Window.h"

using platform::cocoa::Alert;
using namespace platform::x11;

namespace {

// Rounds to whole pixels: 15 units at scale 1.5 are 22.5 and give 23.
float scaled(int units, float scale) { return std::round(static_cast<float>(units) * scale); }

}  // namespace

// Serves both for measuring and for drawing. The returned height comes from the text and buttons,
// not from the height member, which only sizes the background.
int OX_X11AlertPresenter::paint(OX_Context& c, const Alert& alert, int pressed) {
    const float s = scale, w = static_cast<float>(width), margin = scaled(kMargin, s);
    const float h = static_cast<float>(height);
    c.setColourRGBA(0.55f, 0.55f, 0.55f, 1);
    c.fillRect(OX_Rect{0, 0, w, h});
    c.setColourRGBA(0.95f, 0.95f, 0.95f, 1);
    c.fillRect(OX_Rect{1, 1, w - 2, h - 2});
    // Title and message, wrapped to the alert's width.
    c.setColourRGBA(0.1f, 0.1f, 0.1f, 1);
    c.setFontSize(kTitleSize * s);
    float y = margin;
    // The boxes reach far down: the lines decide the height.
    const float deep = scaled(2000, s);
    y += c.drawTextWrapped(alert.title.c_str(), OX_Rect{margin, y, w - 2 * margin, deep}, 0, scaled(18, s));
    y += scaled(6, s);
    c.setFontSize(kMessageSize * s);
    y += c.drawTextWrapped(alert.message.c_str(), OX_Rect{margin, y, w - 2 * margin, deep}, 0, scaled(15, s));
    y += margin;
    // Buttons from the right edge leftwards, the first (the default) rightmost.
    buttons.assign(alert.buttons.size(), OX_Rect{});
    const float bh = scaled(kButtonHeight, s);
    float right = w - margin;
    for (size_t i = 0; i < alert.buttons.size(); ++i) {
        // The label is measured in the message's font size, which is still set and is also used to
        // draw it. Long labels widen the button beyond its minimum.
        const float bw = std::max(scaled(kMinimumButtonWidth, s),
                                  std::ceil(c.getTextWidth(alert.buttons[i].c_str())) + scaled(kButtonPadding, s));
        buttons[i] = OX_Rect{right - bw, y, bw, bh};
        right -= bw + scaled(kButtonGap, s);
    }
    for (size_t i = 0; i < buttons.size(); ++i) {
        const OX_Rect& b = buttons[i];
        // A pressed value of -1 matches no index, so no button is lit.
        const bool lit = static_cast<int>(i) == pressed;
        if (i == 0)
            c.setColourRGBA(0.20f, 0.42f, 0.80f, 1);
        else
            c.setColourRGBA(0.55f, 0.55f, 0.55f, 1);
        c.fillRect(b);
        if (lit)
            c.setColourRGBA(0.75f, 0.82f, 0.95f, 1);
        else
            c.setColourRGBA(1, 1, 1, 1);
        // Inset by one pixel on each side, which leaves the fill beneath visible as the border.
        c.fillRect(OX_Rect{b.x + 1, b.y + 1, b.w - 2, b.h - 2});
        c.setColourRGBA(0.1f, 0.1f, 0.1f, 1);
        c.drawText(alert.buttons[i].c_str(), b, 1, 1);
    }
    return static_cast<int>(std::ceil(y + bh + margin));
}

void OX_X11AlertPresenter::put(const Alert& alert, int pressed) {
    if (!popup) return;
    OX_SoftwareContext c;
    c.setSurfaceSize(width, height);
    paint(c, alert, pressed);
    window.putPopup(popup, c);
}

// The right and bottom edges are exclusive: a button at x 100 with width 80 covers 100 to 179. The
// coordinates are pixels inside the popup.
int OX_X11AlertPresenter::buttonAt(int x, int y) const {
    for (size_t i = 0; i < buttons.size(); ++i) {
        const OX_Rect& b = buttons[i];
        if (x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h) return static_cast<int>(i);
    }
    return -1;
}

int OX_X11AlertPresenter::present(const Alert& shown) {
    Connection* connection = window.getConnection();
    if (!connection || !window.getWindow()) {
        OX_STD::print("ERROR(X11): no window to show the alert '%s' in", shown.title.c_str());
        return -1;
    }
    Alert alert = shown;
    // Guarantees a button 0, the answer that Return gives. The caller's alert is const, hence the
    // copy.
    if (alert.buttons.empty()) alert.buttons.push_back("OK");
    scale = window.getScale();
    width = static_cast<int>(scaled(kWidth, scale));
    // Measured first: the height follows the wrapped text.
    {
        OX_SoftwareContext measure;
        // A placeholder for the measuring pass, whose one-pixel surface is thrown away. The width
        // must already be final, since it decides the wrapping.
        height = 1;
        measure.setSurfaceSize(width, 1);
        height = paint(measure, alert, -1);
    }
    const int x = std::max(0, (window.getPixelWidth() - width) / 2);
    // A third of the spare height goes above the alert: 900 pixels of window and 300 of alert give
    // y = 200. An alert larger than the window starts at 0.
    const int y = std::max(0, (window.getPixelHeight() - height) / 3);
    popup = connection->createPopup(window.getWindow(), x, y, width, height, true);
    if (!popup) {
        OX_STD::print("ERROR(X11): could not open the alert '%s'", alert.title.c_str());
        return -1;
    }
    put(alert, -1);
    int answer = -1, pressed = -1;
    bool done = false;
    Event e;
    // A failed wait ends the loop too, with the answer still -1.
    while (!done && connection->waitEvent(e)) {
        switch (e.type) {
            case Event::kButtonPress:
                pressed = buttonAt(e.x, e.y);
                if (pressed >= 0) put(alert, pressed);
                break;
            case Event::kButtonRelease:
                // A click counts only when press and release fall on the same button; releasing
                // elsewhere cancels it and unlights the button.
                if (pressed >= 0 && buttonAt(e.x, e.y) == pressed) {
                    answer = pressed;
                    done = true;
                } else if (pressed >= 0) {
                    pressed = -1;
                    put(alert, -1);
                }
                break;
            case Event::kKeyPress:
                if (e.keysym == kXkReturn || e.keysym == kXkKpEnter) {
                    answer = 0;
                    done = true;
                } else if (e.keysym == kXkEscape) {
                    // Escape leaves the answer at -1.
                    done = true;
                }
                break;
            case Event::kExpose: put(alert, pressed); break;
            default: break;
        }
    }
    connection->destroyWindow(popup);
    // With the popup zeroed, put() does nothing until the next alert opens.
    popup = 0;
    connection->releaseGrab();
    connection->flush();
    return answer;
}
