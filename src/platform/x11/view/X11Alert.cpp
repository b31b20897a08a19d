#include "platform/x11/view/X11Alert.h"

#include <algorithm>
#include <cmath>

#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/std/OX_STD.h"
#include "platform/x11/view/PopupPainting.h"
#include "platform/x11/view/X11Window.h"

using platform::x11::Alert;
using namespace platform::x11;

int OX_X11AlertPresenter::paint(OX_Context& c, const Alert& alert, int pressed) {
    return popup_painting::paintAlert(c, alert, pressed, scale, width, height, &buttons);
}

void OX_X11AlertPresenter::put(const Alert& alert, int pressed) {
    if (!popup) return;
    OX_SoftwareContext c;
    c.setSurfaceSize(width, height);
    paint(c, alert, pressed);
    window.putPopup(popup, c);
}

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
    if (alert.buttons.empty()) alert.buttons.push_back("OK");
    scale = window.getScale();
    width = popup_painting::alertWidth(scale);
    // Measured first: the height follows the wrapped text.
    height = popup_painting::measureAlert(alert, scale);
    const int x = std::max(0, (window.getPixelWidth() - width) / 2);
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
    while (!done && connection->waitEvent(e)) {
        switch (e.type) {
            case Event::kButtonPress:
                pressed = buttonAt(e.x, e.y);
                if (pressed >= 0) put(alert, pressed);
                break;
            case Event::kButtonRelease:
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
                    done = true;
                }
                break;
            case Event::kExpose: put(alert, pressed); break;
            default: break;
        }
    }
    connection->destroyWindow(popup);
    popup = 0;
    connection->releaseGrab();
    connection->flush();
    return answer;
}
