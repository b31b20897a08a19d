// The Cocoa view manager's pasteboard sessions and drag sessions.
//
// Threads: [main thread] throughout.
#include <algorithm>

#include "OX_View/OX_View_Interface.h"
#include "platform/cocoa/view/OX_CocoaClipboard.h"
#include "platform/cocoa/view/OX_CocoaSessions.h"
#include "platform/cocoa/view/OX_Cocoa_ViewMan.h"
#include "platform/cocoa/view/OX_Velorin_CocoaViewVST3.h"

// The session is given this manager and the address of its clipboard, not a copy.
OX::Copy OX_Cocoa_ViewMan::beginCopy() {
    return OX::Copy(std::make_shared<OX_Cocoa::CopySession>(this, &getClipboard()));
}

OX::Paste OX_Cocoa_ViewMan::beginPaste() {
    return OX::Paste(std::make_shared<OX_Cocoa::PasteSession>(this, &getClipboard()));
}

// Translates the pasteboard's identifiers to clipboard types. Identifiers without a counterpart
// are skipped, an empty wanted list accepts every type, and two identifiers of the same type give
// one entry.
std::unordered_set<int32_t> OX_Cocoa_ViewMan::getClipboardEntryTypes(const std::vector<int32_t>& wanted) const {
    std::unordered_set<int32_t> types;
    for (const std::string& identifier : platform::cocoa::Pasteboard::general().types()) {
        std::optional<OX_Clipboard::Type> type = OX_Cocoa::Clipboard::typeForPasteboardType(identifier);
        if (!type) continue;
        if (wanted.empty() || std::find(wanted.begin(), wanted.end(), *type) != wanted.end()) types.insert(*type);
    }
    return types;
}

void OX_Cocoa_ViewMan::rememberPasteboardChangeCount() {
    pasteboardChangeCount = OX_Cocoa::Clipboard::getChangeCount();
}

// The weak pointer does not keep the provider alive: lock it and check the result before each use.
std::weak_ptr<platform::cocoa::PasteboardDataProvider> OX_Cocoa_ViewMan::getDataProvider() const {
    return dataProvider;
}

void OX_Cocoa_ViewMan::resetDragState() {
    // A drag starts with the arrow; the receivers set their own cursors.
    setCursor(nullptr);
}

// The manager owns the session. Starting another drag or adopting a drop replaces it, so the
// returned pointer is valid only until then. Without a view nothing changes.
OX_DragDrop::Session* OX_Cocoa_ViewMan::startDragSource(OX_Clipboard::Initiator* initiator, vec2 point) {
    if (!view) return nullptr;
    SessionCoreCocoa* core = view->setInitiator(initiator, &point);
    dragSession = std::make_unique<OX_DragDrop::Session>(core);
    resetDragState();
    return dragSession.get();
}

OX_DragDrop::Session* OX_Cocoa_ViewMan::adoptDropSession(OX_DragDrop::SessionCore* core) {
    if (!core) return nullptr;
    dragSession = std::make_unique<OX_DragDrop::Session>(core);
    // Registered only once dragSession owns the new session, so the pointer handed over is the
    // current one.
    setDragSession(dragSession.get());
    resetDragState();
    return dragSession.get();
}

void OX_Cocoa_ViewMan::concludeDrop() {
    // Without a view interface the refresh is skipped.
    if (getViewInterface()) refreshPresetFolders();
}
