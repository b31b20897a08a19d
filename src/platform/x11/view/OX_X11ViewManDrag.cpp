// The X11 view manager's pasteboard sessions and drag sessions.
//
// Threads: [main thread] throughout.
#include <algorithm>

#include "OX_View/OX_View_Interface.h"
#include "platform/x11/view/OX_X11PasteboardBridge.h"
#include "platform/x11/view/OX_X11Sessions.h"
#include "platform/x11/view/OX_X11ViewMan.h"
#include "platform/x11/view/OX_X11EditorView.h"

// Creates the copy and paste sessions, both tied to this view manager and its clipboard, and keeps
// the current drag in dragSession. A drag begun here and a drop coming from outside share that one
// slot, so storing a new session destroys the previous one. The raw pointers handed back are not
// owned by the caller and last no longer than that slot's content.
OX::Copy OX_X11ViewMan::beginCopy() {
    return OX::Copy(std::make_shared<OX_X11::CopySession>(this, &getClipboard()));
}

OX::Paste OX_X11ViewMan::beginPaste() {
    return OX::Paste(std::make_shared<OX_X11::PasteSession>(this, &getClipboard()));
}

// An empty wanted list means no filter; identifiers without a matching clipboard type are skipped,
// and duplicates collapse in the set.
std::unordered_set<int32_t> OX_X11ViewMan::getClipboardEntryTypes(const std::vector<int32_t>& wanted) const {
    std::unordered_set<int32_t> types;
    for (const std::string& identifier : platform::x11::Pasteboard::general().types()) {
        std::optional<OX_Clipboard::Type> type = OX_X11::Clipboard::typeForPasteboardType(identifier);
        if (!type) continue;
        if (wanted.empty() || std::find(wanted.begin(), wanted.end(), *type) != wanted.end()) types.insert(*type);
    }
    return types;
}

void OX_X11ViewMan::rememberPasteboardChangeCount() {
    pasteboardChangeCount = OX_X11::Clipboard::getChangeCount();
}

std::weak_ptr<platform::x11::PasteboardDataProvider> OX_X11ViewMan::getDataProvider() const {
    return dataProvider;
}

void OX_X11ViewMan::resetDragState() {
    // A drag starts with the arrow; the receivers set their own cursors.
    setCursor(nullptr);
}

OX_DragDrop::Session* OX_X11ViewMan::startDragSource(OX_Clipboard::Initiator* initiator, vec2 point) {
    // Without a view, any earlier dragSession stays in place.
    if (!view) return nullptr;
    OX_X11SessionCore* core = view->setInitiator(initiator, &point);
    dragSession = std::make_unique<OX_DragDrop::Session>(core);
    resetDragState();
    return dragSession.get();
}

OX_DragDrop::Session* OX_X11ViewMan::adoptDropSession(OX_DragDrop::SessionCore* core) {
    if (!core) return nullptr;
    dragSession = std::make_unique<OX_DragDrop::Session>(core);
    // Must follow the assignment above, which has just destroyed the session registered before.
    setDragSession(dragSession.get());
    resetDragState();
    return dragSession.get();
}

void OX_X11ViewMan::concludeDrop() {
    if (getViewInterface()) refreshPresetFolders();
}
