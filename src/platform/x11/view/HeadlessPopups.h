#pragma once
// The popups of a headless editor as pictures. A headless editor answers its
// menus and message boxes from a script; one that finds no answer waiting
// is dismissed at once, as a real one would stay open until the user acts.
// These presenters keep a picture of such a popup, painted as the editor's
// window paints it, and the view draws the pictures over its surface when it
// writes it as an image, until the next press or key (clear()). A popup
// that was answered leaves no picture: it closed.
//
// Threads: the main thread only.
#include <cstdint>
#include <functional>
#include <vector>

#include "OX_View/OX_ViewMenu.h"
#include "guihost/AlertPresenter.h"

class HeadlessPopupPictures {
public:
    struct Picture {
        int x = 0, y = 0;  // the wanted top-left corner in surface pixels
        bool centred = false;  // an alert: centred across, a third down
        int width = 0, height = 0;
        std::vector<uint8_t> pixels;  // premultiplied R,G,B,A
    };

    void add(Picture picture) { pictures.push_back(std::move(picture)); }
    void clear() { pictures.clear(); }
    bool empty() const { return pictures.empty(); }
    size_t size() const { return pictures.size(); }

    // Draws the pictures, oldest first, over a premultiplied R,G,B,A surface
    // of width x height pixels. A picture that would leave the surface is
    // moved back into it where it fits, as popup windows are.
    void drawOver(uint8_t* surface, int width, int height) const;

private:
    std::vector<Picture> pictures;
};

// Menus answered from the script; an unanswered one leaves its first panel's
// picture at the place it opened.
class HeadlessMenuPresenter : public OX_ScriptedMenuPresenter {
public:
    // `scale`: the surface pixels per editor point at the time a menu opens.
    HeadlessMenuPresenter(HeadlessPopupPictures& pictures, std::function<float()> scale)
        : pictures(pictures), scale(std::move(scale)) {}
    int32_t present(platform::x11::NativeMenu& root, platform::x11::MenuDelegate& delegate,
                    platform::x11::NativeMenuItem* positioning, float x, float y) override;

private:
    HeadlessPopupPictures& pictures;
    std::function<float()> scale;
};

// Message boxes answered from the script; an unanswered one leaves its
// picture, centred over the editor.
class HeadlessAlertPicturePresenter : public platform::x11::HeadlessAlertPresenter {
public:
    HeadlessAlertPicturePresenter(HeadlessPopupPictures& pictures, std::function<float()> scale)
        : pictures(pictures), scale(std::move(scale)) {}
    int present(const platform::x11::Alert& alert) override;

private:
    HeadlessPopupPictures& pictures;
    std::function<float()> scale;
};
