/*
 * Paints unanswered menus and alerts into pictures and blends those over a surface. Both
 * presenters first ask whether an answer is pending; if none is, they paint the popup with a
 * software context at the current scale and add a copy of its pixels to the shared store. The base
 * class's present then gives the result in either case. Placing is left to drawOver, which knows
 * the size of the surface.
 */
#include "platform/x11/view/HeadlessPopups.h"

#include <algorithm>
#include <cstring>

#include "OX_View/graphics/OX_Context.h"
#include "platform/x11/view/PopupPainting.h"

namespace {

// Copied row by row: the context's rows may be longer than w pixels, while the picture's are
// packed at w * 4 bytes.
HeadlessPopupPictures::Picture takePicture(OX_SoftwareContext& c, int w, int h) {
    HeadlessPopupPictures::Picture p;
    p.width = w;
    p.height = h;
    p.pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    const OX_PackedColour* source = c.getPixels();
    const int32_t row = c.getRowLength();
    for (int y = 0; y < h; ++y)
        std::memcpy(p.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(w) * 4,
                    source + static_cast<size_t>(y) * static_cast<size_t>(row), static_cast<size_t>(w) * 4);
    return p;
}

// A missing callback, zero, a negative scale and NaN all count as 1.
float validScale(const std::function<float()>& scale) {
    const float s = scale ? scale() : 1.0f;
    return s > 0.0f ? s : 1.0f;
}

}  // namespace

void HeadlessPopupPictures::drawOver(uint8_t* surface, int width, int height) const {
    if (!surface || width <= 0 || height <= 0) return;
    for (const Picture& p : pictures) {
        int x = p.x, y = p.y;
        if (p.centred) {
            // A 300 by 150 alert on 800 by 600 lands at (250, 150).
            x = (width - p.width) / 2;
            y = (height - p.height) / 3;
        }
        // Back inside where it fits; the left and top edges win otherwise.
        x = std::max(0, std::min(x, width - p.width));
        // A picture 200 wide wanted at 700 on a surface 800 wide moves to 600; one 900 wide starts
        // at 0 and loses its right 100.
        y = std::max(0, std::min(y, height - p.height));
        const int w = std::min(p.width, width - x), h = std::min(p.height, height - y);
        for (int row = 0; row < h; ++row) {
            const uint8_t* from = p.pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(p.width) * 4;
            uint8_t* to = surface + (static_cast<size_t>(y + row) * static_cast<size_t>(width) + x) * 4;
            for (int k = 0; k < w; ++k, from += 4, to += 4) {
                // Source over, premultiplied.
                const unsigned a = from[3];
                // With alpha 128, 100 over 200 gives 100 + 100 = 200. The sum cannot pass 255 as
                // long as no channel exceeds its alpha, which premultiplied pixels ensure.
                for (int ch = 0; ch < 4; ++ch)
                    to[ch] = static_cast<uint8_t>(from[ch] + (to[ch] * (255u - a) + 127u) / 255u);
            }
        }
    }
}

int32_t HeadlessMenuPresenter::present(platform::x11::NativeMenu& root, platform::x11::MenuDelegate& delegate,
                                       platform::x11::NativeMenuItem* positioning, float x, float y) {
    if (!hasPendingAnswers()) {
        // What the user would see: the first panel at the click. The
        // delegate may change the items as the menu opens, so it is asked
        // first, as a real menu asks it.
        delegate.menuWillOpen(false);
        const float s = validScale(scale);
        // Laid out for a screen of the common height, as a window shows it there.
        const popup_painting::MenuPanelLayout panel =
            popup_painting::layoutMenu(root, s, popup_painting::kAssumedScreenHeight);
        // A menu without a visible panel leaves no picture but is still presented below.
        if (panel.w > 0 && panel.h > 0) {
            OX_SoftwareContext c;
            c.setSurfaceSize(panel.w, panel.h);
            popup_painting::paintMenu(c, panel, -1, s);
            HeadlessPopupPictures::Picture picture = takePicture(c, panel.w, panel.h);
            // The click comes in editor points and the picture is placed in surface pixels: 10.5
            // at scale 2 is 21.
            picture.x = static_cast<int>(x * s);
            picture.y = static_cast<int>(y * s);
            pictures.add(std::move(picture));
        }
    }
    return OX_ScriptedMenuPresenter::present(root, delegate, positioning, x, y);
}

int HeadlessAlertPicturePresenter::present(const platform::x11::Alert& alert) {
    if (!hasPendingAnswers()) {
        const float s = validScale(scale);
        // One measured size serves the surface, the painting and the copy, so the three must stay
        // the same.
        const int w = popup_painting::alertWidth(s), h = popup_painting::measureAlert(alert, s);
        OX_SoftwareContext c;
        c.setSurfaceSize(w, h);
        popup_painting::paintAlert(c, alert, -1, s, w, h, nullptr);
        HeadlessPopupPictures::Picture picture = takePicture(c, w, h);
        picture.centred = true;
        pictures.add(std::move(picture));
    }
    return HeadlessAlertPresenter::present(alert);
}
