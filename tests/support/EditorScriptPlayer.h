#pragma once
// Plays the CLAP test host's editor steps ("press X Y;drag X Y;...", see
// tools/velorin-claphost) on an editor view a test holds itself: the VST 3
// and VST 2 harnesses' way through the same scripted sessions. Positions
// are pixels at the view's scale; menus are answered by a scripted
// presenter the player installs; "advance" runs the view timer; "close"
// calls the format's own close, after which only "advance" may follow.
#include <cmath>
#include <functional>
#include <sstream>
#include <string>

#include "OX_View/OX_ViewMenu.h"
#include "platform/x11/view/OX_X11EditorView.h"
#include "platform/x11/view/OX_X11ViewMan.h"

namespace velorin::test {

class EditorScriptPlayer {
public:
    // `tick` runs one view-timer tick; `close` closes the editor as the
    // host does.
    EditorScriptPlayer(OX_X11ViewMan& viewMan, std::function<void()> tick, std::function<void()> close)
        : vm(&viewMan), view(viewMan.getView()), tick(std::move(tick)), close(std::move(close)) {
        vm->setMenuPresenter(&menus);
    }
    ~EditorScriptPlayer() {
        if (vm) vm->setMenuPresenter(nullptr);
    }

    // False, with the step in `failed`, at the first step that cannot play.
    bool play(const std::string& steps, std::string* failed) {
        std::istringstream all(steps);
        for (std::string step; std::getline(all, step, ';');) {
            if (!playStep(step)) {
                if (failed) *failed = step;
                return false;
            }
        }
        return true;
    }
    OX_ScriptedMenuPresenter& menuPresenter() { return menus; }

private:
    bool playStep(const std::string& step) {
        std::istringstream words(step);
        std::string verb;
        if (!(words >> verb)) return true;
        now += 0.05;  // presses a step apart are no double-click
        if (verb == "advance") {
            double seconds = 0;
            if (!(words >> seconds)) return false;
            now += seconds;
            const int ticks = static_cast<int>(std::ceil(seconds * 60.0));
            for (int i = 0; i < ticks; ++i) tick();
            return true;
        }
        if (!vm) return false;  // closed
        const float scale = view && view->getBackingScale() > 0 ? view->getBackingScale() : 1.0f;
        if (verb == "close") {
            vm->setMenuPresenter(nullptr);
            vm = nullptr;
            view = nullptr;
            close();
            return true;
        }
        if (verb == "grab-lost" || verb == "unmap") {
            view->mouseCancelled();
            return true;
        }
        if (verb == "answer") {
            std::string kind, text;
            words >> kind;
            std::getline(words >> std::ws, text);
            if (kind != "menu") return false;
            menus.choose(text);
            return true;
        }
        if (verb == "key") {
            int32_t code = 0;
            uint32_t modifiers = 0;
            if (!(words >> code)) return false;
            if (!(words >> modifiers)) modifiers = 0;
            view->keyDown(code, modifiers);
            return true;
        }
        double x = 0, y = 0;
        if (!(words >> x >> y)) return false;
        const float px = static_cast<float>(x) / scale, py = static_cast<float>(y) / scale;
        if (verb == "wheel") {
            double d = 0;
            if (!(words >> d)) return false;
            view->scrollWheel(px, py, 0.0f, static_cast<float>(d), 0);
        } else if (verb == "press" || verb == "rpress") {
            view->mouseDown(px, py, verb == "rpress" ? OX_X11EditorView::kRight : OX_X11EditorView::kLeft, 0, now);
        } else if (verb == "drag") {
            view->mouseDragged(px, py, now);
        } else if (verb == "release" || verb == "rrelease") {
            view->mouseUp(px, py, now);
        } else if (verb == "move") {
            view->mouseMoved(px, py);
        } else {
            return false;
        }
        return true;
    }

    OX_X11ViewMan* vm;
    OX_X11EditorView* view;
    std::function<void()> tick, close;
    OX_ScriptedMenuPresenter menus;
    double now = 1000.0;
};

}  // namespace velorin::test
