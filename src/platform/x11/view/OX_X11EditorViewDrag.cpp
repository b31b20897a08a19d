// The editor view as drag source and drag destination. Every drag runs on
// the view's one session core: a drag an initiator starts here (state 1)
// and a drag entering from outside (state 2). Inside the editor the drag's
// movements go to the destination calls, so a drag dropped back into the
// editor runs both sides on that core; a drag released outside the view
// ends with no operation.
//
// Threads: [main thread] throughout.
#include <algorithm>

#include "OX_View/OX_Cursor.h"
#include "OX_View/OX_ViewControl.h"
#include "platform/x11/view/CursorPresenter.h"
#include "platform/x11/view/OX_X11PasteboardBridge.h"
#include "platform/x11/view/OX_X11ViewMan.h"
#include "platform/x11/view/OX_X11EditorView.h"
#include "OrvexFrame/object/OX_Messages.h"

namespace M = DragOperationMask;
using platform::x11::Pasteboard;

// ---------------------------------------------------------------------------
// Source

OX_X11SessionCore* OX_X11EditorView::setInitiator(OX_Clipboard::Initiator* initiator, const vec2* point) {
    sessionCore.clipboard.clear();
    sessionCore.clipboard.setInitiator(initiator);
    if (point) sessionCore.localMousePoint = *point;
    sessionCore.setInitiatorCache(sessionCore.clipboard.getInitiator());
    sessionCore.state = 1;
    return &sessionCore;
}

void OX_X11EditorView::createDragSession(vec2 mousePoint) {
    sessionCore.takeInitiatorItems();
    std::weak_ptr<platform::x11::PasteboardDataProvider> provider;
    if (viewMan) provider = viewMan->getDataProvider();
    auto drag = std::make_unique<SystemDrag>();
    drag->items = OX_X11::Clipboard::createDraggingItems(sessionCore.clipboard, provider, mousePoint);
    std::vector<std::shared_ptr<platform::x11::PasteboardItem>> written;
    for (const DraggingItem& item : drag->items) written.push_back(item.pasteboardItem);
    drag->pasteboard.clearContents();
    drag->pasteboard.writeObjects(written);
    drag->info.pasteboard = &drag->pasteboard;
    drag->info.sourceOperationMask = sourceOperationMask();
    drag->info.location = mousePoint;
    systemDrag = std::move(drag);
    // The drag begins over the view.
    systemDragMoved(mousePoint);
}

const std::vector<DraggingItem>& OX_X11EditorView::getDraggingItems() const {
    static const std::vector<DraggingItem> none;
    return systemDrag ? systemDrag->items : none;
}

Pasteboard* OX_X11EditorView::getDraggingPasteboard() const {
    return systemDrag ? &systemDrag->pasteboard : nullptr;
}

uint32_t OX_X11EditorView::sourceOperationMask() const {
    OX_DragDrop::Session* session = viewMan ? viewMan->getDragSession() : nullptr;
    const OX_Clipboard::Clipboard& clipboard = session ? session->clipboard() : sessionCore.clipboard;
    return toPlatformDragOperation(clipboard.getDragOperations());
}

void OX_X11EditorView::systemDragMoved(vec2 point) {
    SystemDrag& drag = *systemDrag;
    drag.info.location = point;
    const bool inside = point.x >= 0.0f && point.y >= 0.0f && point.x < frameWidth && point.y < frameHeight;
    if (inside) {
        if (!drag.over) {
            drag.over = true;
            draggingEntered(drag.info);
        }
        draggingUpdated(drag.info);
    } else if (drag.over) {
        drag.over = false;
        draggingExited(drag.info);
    }
}

void OX_X11EditorView::systemDragReleased(vec2 point) {
    systemDragMoved(point);
    SystemDrag& drag = *systemDrag;
    uint32_t operation = M::kNone;
    if (drag.over && prepareForDragOperation(drag.info)) {
        OX_DragDrop::Session* session = viewMan ? viewMan->getDragSession() : nullptr;
        const int chosen = session ? session->operation() : 0;
        if (performDragOperation(drag.info)) {
            operation = toPlatformDragOperation(chosen) & ~static_cast<uint32_t>(M::kPrivate);
            concludeDragOperation(drag.info);
        }
    }
    // Released outside: what the program under the pointer did with it.
    if (!drag.over) operation = outsideDropOperation & ~static_cast<uint32_t>(M::kPrivate);
    outsideDropOperation = M::kNone;
    // The source end first: the initiator and the view manager still see
    // the dragged items; the destination's end then resets the core again.
    const bool over = drag.over;
    draggingSessionEnded(point, operation);
    if (over) draggingEnded(drag.info);
    mouseDragType = 0;
    systemDrag.reset();
}

void OX_X11EditorView::draggingSessionEnded(vec2 viewPoint, uint32_t operation) {
    currentMouseButton = 0;
    if (OX_Clipboard::Initiator* initiator = sessionCore.initiatorCache())
        if (auto* control = dynamic_cast<OX_ViewControl*>(initiator))
            control->dragSourceEnded(fromPlatformDragOperation(operation), viewPoint);
    if (viewMan)
        if (OX_DragDrop::Session* session = viewMan->getDragSession()) {
            vec2 at = viewPoint;
            viewMan->dragSessionEnded(*session, at);
        }
    sessionCore.reset();
    clearStatus();
}

std::vector<std::string> OX_X11EditorView::namesOfPromisedFilesDroppedAtDestination(const std::string& folder) {
    OX_DragDrop::Session* session = viewMan ? viewMan->getDragSession() : nullptr;
    return ::namesOfPromisedFilesDroppedAtDestination(session ? session->clipboard() : sessionCore.clipboard, folder);
}

// ---------------------------------------------------------------------------
// Destination

uint32_t OX_X11EditorView::draggingEntered(DraggingInfo& info) {
    if (sessionCore.state != 0) {
        // A drag of this editor, or one from outside coming back: the items
        // are the ones read before. Leaving let a drop receiver that started
        // no worker go, so an outside drag sets its receiver up again (a busy
        // one stays as it is); the editor's own drags go to the controls.
        if (sessionCore.state == 2 && viewMan)
            if (OX_DragDrop::Session* session = viewMan->getDragSession()) viewMan->setDragSession(session);
        info.numberOfValidItemsForDrop = sessionCore.status().validItemCount;
        return toPlatformDragOperation(sessionCore.status().operation);
    }
    sessionCore.clipboard.clear();
    if (info.pasteboard) OX_X11::Clipboard::addItemsFromPasteboard(sessionCore.clipboard, *info.pasteboard);
    sessionCore.state = 2;
    sessionCore.clipboard.setDragOperations(fromPlatformDragOperation(info.sourceOperationMask));
    if (viewMan) viewMan->adoptDropSession(&sessionCore);
    info.numberOfValidItemsForDrop = static_cast<int32_t>(sessionCore.clipboard.items().size());
    return M::kNone;
}

uint32_t OX_X11EditorView::draggingUpdated(DraggingInfo& info) {
    sessionCore.setLocation(globalToLocal(info.location));
    sessionCore.modifierFlags = static_cast<int>(currentModifiers & kModAll);
    OX_DragDrop::Session* session = viewMan ? viewMan->getDragSession() : nullptr;
    const int operation = session ? viewMan->dragUpdated(*session) : 0;
    const uint32_t mask = toPlatformDragOperation(operation);
    updateCursorImageFor(mask);
    if (sessionCore.status().validItemCount != info.numberOfValidItemsForDrop)
        info.numberOfValidItemsForDrop = sessionCore.status().validItemCount;
    announceStatus();
    return mask;
}

void OX_X11EditorView::draggingExited(DraggingInfo& info) {
    sessionCore.setLocation(globalToLocal(info.location));
    sessionCore.modifierFlags = static_cast<int>(currentModifiers & kModAll);
    if (OX_DragDrop::Session* session = viewMan ? viewMan->getDragSession() : nullptr) viewMan->dragExited(*session);
    announceStatus();
    info.numberOfValidItemsForDrop = static_cast<int32_t>(sessionCore.clipboard.items().size());
}

bool OX_X11EditorView::prepareForDragOperation(DraggingInfo&) {
    OX_DragDrop::Session* session = viewMan ? viewMan->getDragSession() : nullptr;
    return session && session->operation() != 0;
}

bool OX_X11EditorView::performDragOperation(DraggingInfo&) {
    OX_DragDrop::Session* session = viewMan ? viewMan->getDragSession() : nullptr;
    return session && viewMan->performDrop(*session);
}

void OX_X11EditorView::concludeDragOperation(DraggingInfo&) {
    if (viewMan) viewMan->concludeDrop();
}

void OX_X11EditorView::draggingEnded(DraggingInfo& info) {
    currentMouseButton = 0;
    if (OX_DragDrop::Session* session = viewMan ? viewMan->getDragSession() : nullptr) viewMan->dragExited(*session);
    announceStatus();
    sessionCore.reset();
    clearStatus();
    // The drag is over: a not-allowed cursor it put up goes with it.
    if (notAllowedShown) {
        if (CursorPresenter* presenter = viewMan ? viewMan->getCursorPresenter() : nullptr)
            presenter->apply(cursorBeforeNotAllowed);
        notAllowedShown = false;
    }
    if (info.pasteboard) info.pasteboard->clearContents();
}

void OX_X11EditorView::announceStatus() {
    if (!sessionCore.statusChanged) return;
    OX_DragDrop::Session* session = viewMan ? viewMan->getDragSession() : nullptr;
    if (OX_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr)
        root->send(0, OX_ViewMessage::kStatusText, 0, session);
    sessionCore.statusChanged = false;
}

void OX_X11EditorView::clearStatus() {
    // No session: the displays drop the drag's text ("Not Allowed", say)
    // and show what they showed before it, the preset's name.
    if (OX_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr)
        root->send(0, OX_ViewMessage::kStatusText, 0, nullptr);
    sessionCore.statusChanged = false;
}

void OX_X11EditorView::updateCursorImageFor(uint32_t operation) {
    CursorPresenter* presenter = viewMan ? viewMan->getCursorPresenter() : nullptr;
    if (!presenter) return;
    // The private operation goes with every answer: whether a drop is
    // allowed is the receiver's operation without it.
    const bool allowed = (operation & ~static_cast<uint32_t>(M::kPrivate)) != 0;
    if (!allowed && !notAllowedShown) {
        if (!notAllowedCursor) notAllowedCursor.reset(OX_Cursor::initSystem(4));
        cursorBeforeNotAllowed = presenter->getShown();
        presenter->apply(notAllowedCursor.get());
        notAllowedShown = true;
    } else if (allowed && notAllowedShown) {
        presenter->apply(cursorBeforeNotAllowed);
        notAllowedShown = false;
    }
}

bool OX_X11EditorView::dropFromOutside(const std::vector<std::shared_ptr<platform::x11::PasteboardItem>>& items,
                                               vec2 point, uint32_t modifiers, uint32_t operationMask) {
    Pasteboard pasteboard;
    pasteboard.writeObjects(items);
    DraggingInfo info{&pasteboard, operationMask, point, static_cast<int32_t>(items.size())};
    flagsChanged(modifiers);
    draggingEntered(info);
    draggingUpdated(info);
    bool performed = false;
    if (prepareForDragOperation(info)) {
        performed = performDragOperation(info);
        if (performed) concludeDragOperation(info);
    }
    draggingEnded(info);
    return performed;
}
