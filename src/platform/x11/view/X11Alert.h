#pragma once
// Alerts of the editor's X11 window: a box over the editor (a child window
// of it, so it moves, hides and stacks with the editor and never covers
// other programs), drawn by the editor's renderer: the title, the message
// (wrapped) and the buttons in a row, the first the default. A button is
// chosen by a click on it (pressed and released there), Return takes the
// default and Escape dismisses the alert.
//
// The box takes no grab: the rest of the desktop keeps its pointer and
// keyboard. It is modal to the editor only: present() parks the host call's
// fiber (guihost/ModalFiber.h) until the box is answered, so the host's main
// thread runs on meanwhile, the editor takes no input and the caller goes on
// with the answer when it comes. Where the caller cannot wait (no fiber
// under it) the box is shown all the same, present() answers -1 at once, and
// the box closes when the user answers it.
//
// Each box is its own waiter: several instances' work may wait in one
// window (a box raised where an instance has no editor goes to the window
// open last), and a box's answer resumes the work that asked it, no other.
//
// Threads: the main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "OrvexFrame/files/OX_Geometry.h"
#include "guihost/AlertPresenter.h"
#include "guihost/ModalFiber.h"

class OX_X11Window;
class OX_Context;
namespace platform::x11 {
struct Event;
}

class OX_X11AlertPresenter : public platform::x11::AlertPresenter {
public:
    explicit OX_X11AlertPresenter(OX_X11Window& window) : window(window) {}
    ~OX_X11AlertPresenter();
    // The index of the button chosen; -1 when dismissed, when no box can be
    // shown (logged), or when the caller could not wait for the answer.
    int present(const platform::x11::Alert& alert) override;
    // The buttons of the last alert, in its own pixels.
    const std::vector<OX_Rect>& getButtonRects() const { return buttons; }

    // An event of the editor's display: true when it was an open box's
    // (taken), or a key while a box waits.
    bool handle(const platform::x11::Event& event);
    // Boxes shown and not answered yet.
    size_t openCount() const { return boxes.size(); }
    // The window goes: every box closes, those waited for as dismissed
    // (their callers go on before this returns; what one throws is logged
    // and the others go on), and none opens again. Never throws.
    // `final`: the window goes, and none opens again; else (the editor is
    // hidden) later ones open.
    void closeAll(bool final = true);

private:
    // The work waiting for a box is served the editor window's events; a
    // box dismissed ends unanswered, the others in the window stay.
    struct Box final : platform::x11::modal::Waiter {
        explicit Box(OX_X11Window& window) : window(window) {}
        void serve() override;
        void dismiss() override;

        OX_X11Window& window;
        platform::x11::Alert alert;
        unsigned long popup = 0;
        int width = 0, height = 0;
        float scale = 1.0f;
        std::vector<OX_Rect> buttons;  // box pixels
        int pressed = -1;
        int answer = -1;
        bool done = false;
        bool waited = false;  // a fiber waits for it
    };
    void put(Box& box);
    static int buttonAt(const Box& box, int x, int y);
    // Handles an event for the box; true when it is answered.
    bool take(Box& box, const platform::x11::Event& e);
    void finish(Box& box, int answer);
    void destroy(Box& box);
    void removeDone();

    OX_X11Window& window;
    std::vector<std::unique_ptr<Box>> boxes;  // bottom to top
    std::vector<OX_Rect> buttons;
    bool closing = false;
};
