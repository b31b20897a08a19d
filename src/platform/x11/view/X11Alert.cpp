/*
 * Shows alerts as child boxes of the editor's window and turns pointer, key and expose events into
 * an answer. present() creates a Box, paints it and parks the calling fiber on it; handle() passes
 * events to take(), and finish() records the answer and wakes the fiber, which then removes its
 * own box. A box without a waiting fiber is closed by finish() and dropped from the list by
 * removeDone(). The waited and done flags and the popup handle therefore decide together who may
 * free a Box.
 */
#include "platform/x11/view/X11Alert.h"

#include <algorithm>
#include <cmath>

#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/std/OX_STD.h"
#include "platform/x11/view/PopupPainting.h"
#include "platform/x11/view/X11Window.h"

using platform::x11::Alert;
using namespace platform::x11;

OX_X11AlertPresenter::~OX_X11AlertPresenter() { closeAll(); }

// Painting refills box.buttons as well, so buttonAt() tests against the rectangles last drawn. The
// presenter's copy of them outlives the box.
void OX_X11AlertPresenter::put(Box& box) {
    if (!box.popup) return;
    OX_SoftwareContext c;
    c.setSurfaceSize(box.width, box.height);
    popup_painting::paintAlert(c, box.alert, box.pressed, box.scale, box.width, box.height, &box.buttons);
    buttons = box.buttons;
    window.putPopup(box.popup, c);
}

// The right and bottom edges are outside: a button at x 16 with width 72 takes 16 to 87, and 88
// already belongs to the gap.
int OX_X11AlertPresenter::buttonAt(const Box& box, int x, int y) {
    for (size_t i = 0; i < box.buttons.size(); ++i) {
        const OX_Rect& b = box.buttons[i];
        if (x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h) return static_cast<int>(i);
    }
    return -1;
}

int OX_X11AlertPresenter::present(const Alert& shown) {
    Connection* connection = window.getConnection();
    if (closing) return -1;
    if (!connection || !window.getWindow()) {
        OX_STD::print("ERROR(X11): no window to show the alert '%s' in", shown.title.c_str());
        return -1;
    }
    // On the heap, because the reference must stay valid while this fiber is parked and other
    // alerts make the list grow.
    auto owned = std::make_unique<Box>(window);
    Box& box = *owned;
    box.alert = shown;
    if (box.alert.buttons.empty()) box.alert.buttons.push_back("OK");
    box.scale = window.getScale();
    box.width = popup_painting::alertWidth(box.scale);
    // Measured first: the height follows the wrapped text.
    box.height = popup_painting::measureAlert(box.alert, box.scale);
    // Centred across, with a third of the free height above: a 340 by 160 box in a 1000 by 700
    // window goes to (330, 180). A box larger than the window starts at 0.
    const int x = std::max(0, (window.getPixelWidth() - box.width) / 2);
    const int y = std::max(0, (window.getPixelHeight() - box.height) / 3);
    box.popup = connection->createBox(window.getWindow(), x, y, box.width, box.height);
    if (!box.popup) {
        OX_STD::print("ERROR(X11): could not open the alert '%s'", box.alert.title.c_str());
        return -1;
    }
    put(box);
    connection->flush();
    // Listed before parking, since handle() finds only listed boxes and the answer arrives while
    // this fiber sleeps.
    boxes.push_back(std::move(owned));
    box.waited = modal::onFiber();
    if (!box.waited || !modal::park(box)) {
        // With the flag cleared, finish() closes the box itself and removeDone() may free it.
        box.waited = false;
        OX_STD::print("X11: the alert '%s' is shown; its answer cannot be waited for here", box.alert.title.c_str());
        return -1;
    }
    // Resumed: answered, or dismissed because the window goes.
    const int answer = box.done ? box.answer : -1;
    destroy(box);
    window.popupClosed();
    // Found by address: other boxes may have come and gone during the wait. The answer was copied
    // out above because this frees the box.
    boxes.erase(std::remove_if(boxes.begin(), boxes.end(), [&](const std::unique_ptr<Box>& b) { return b.get() == &box; }),
                boxes.end());
    return answer;
}

bool OX_X11AlertPresenter::take(Box& box, const Event& e) {
    switch (e.type) {
        case Event::kButtonPress:
            box.pressed = buttonAt(box, e.x, e.y);
            if (box.pressed >= 0) put(box);
            return false;
        case Event::kButtonRelease:
            if (box.pressed >= 0 && buttonAt(box, e.x, e.y) == box.pressed) {
                finish(box, box.pressed);
                return true;
            }
            if (box.pressed >= 0) {
                box.pressed = -1;
                put(box);
            }
            return false;
        case Event::kKeyPress:
            if (e.keysym == kXkReturn || e.keysym == kXkKpEnter) {
                finish(box, 0);
                return true;
            }
            if (e.keysym == kXkEscape) {
                finish(box, -1);
                return true;
            }
            return false;
        case Event::kExpose: put(box); return false;
        default: return false;
    }
}

void OX_X11AlertPresenter::finish(Box& box, int answer) {
    box.answer = answer;
    box.done = true;
    if (box.waited) {
        // Its window closes when the caller goes on.
        modal::answered(box);
        return;
    }
    OX_STD::print("X11: the alert '%s' was answered (%d)", box.alert.title.c_str(), answer);
    destroy(box);
}

bool OX_X11AlertPresenter::handle(const Event& e) {
    if (boxes.empty()) return false;
    // Pointer and exposure events of a box's own window.
    const bool pointer = e.type == Event::kButtonPress || e.type == Event::kButtonRelease ||
                         e.type == Event::kMotion || e.type == Event::kExpose;
    if (pointer || e.type == Event::kKeyPress) {
        // Searched from the top down. The box may be freed by removeDone(), so it is not touched
        // after that call.
        for (auto it = boxes.rbegin(); it != boxes.rend(); ++it) {
            Box& box = **it;
            if (box.popup && box.popup == e.window) {
                take(box, e);
                removeDone();
                return true;
            }
        }
    }
    // Keys wherever the editor reads them go to the box waited for (the
    // topmost one open): the editor is modal behind it.
    if (e.type == Event::kKeyPress)
        for (auto it = boxes.rbegin(); it != boxes.rend(); ++it)
            if ((*it)->waited && !(*it)->done) {
                take(**it, e);
                removeDone();
                return true;
            }
    return false;
}

// Popup 0 marks a closed box, which makes a second call harmless.
void OX_X11AlertPresenter::destroy(Box& box) {
    if (!box.popup) return;
    if (Connection* connection = window.getConnection()) {
        connection->destroyWindow(box.popup);
        connection->flush();
    }
    box.popup = 0;
}

void OX_X11AlertPresenter::removeDone() {
    // A box waited for stays until its caller takes the answer.
    boxes.erase(std::remove_if(boxes.begin(), boxes.end(),
                               [](const std::unique_ptr<Box>& b) { return !b->popup && !b->waited; }),
                boxes.end());
}

void OX_X11AlertPresenter::Box::serve() { window.dispatch(); }

void OX_X11AlertPresenter::Box::dismiss() {
    // An answer already given is kept, so closing the window does not turn it into a dismissal.
    if (done) return;
    answer = -1;
    done = true;
}

void OX_X11AlertPresenter::closeAll(bool final) {
    if (final) closing = true;
    // Each work waiting for a box here goes on (several instances' may),
    // and takes its box away as it does; what one throws is logged and the
    // others go on (guihost/ModalFiber.h): this runs in destructors.
    for (;;) {
        // Searched afresh each round, because a resumed present() erases its box and invalidates
        // iterators. The pointer kept from before the resume is only compared afterwards.
        const auto it =
            std::find_if(boxes.begin(), boxes.end(), [](const std::unique_ptr<Box>& b) { return b->waited; });
        if (it == boxes.end()) break;
        Box* const box = it->get();
        modal::dismissAndResume(*box);
        // No work waited on it after all: it closes with the rest.
        for (auto& b : boxes)
            if (b.get() == box) b->waited = false;
    }
    for (auto& box : boxes) destroy(*box);
    boxes.clear();
}
