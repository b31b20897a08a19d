/*
 * Keeps the editor's clipboard and the system pasteboard in step, using the change count held by
 * the view manager to tell the editor's own writes from those of others.
 */
#include "OX_View/OX_CocoaSessions.h"

#include "OX_View/OX_ViewMan.h"
#include "OrvexFrame/files/OX_FilesLog.h"
#include "platform/cocoa/Pasteboard.h"

namespace OX_Cocoa {

using platform::cocoa::Pasteboard;

CopySession::~CopySession() {
    // Exceptions are caught because one leaving a destructor would end the program.
    try {
        commit();
    } catch (const std::exception& e) {
        OX_FilesLog::format("ERROR: the copy could not be published - {}", e.what());
    }
}

void CopySession::writeToSystemClipboard() {
    Pasteboard& pasteboard = Pasteboard::general();
    pasteboard.clearContents();
    const auto& items = target()->items();
    if (!items.empty() && !pasteboard.writeObjects(items))
        OX_FilesLog::write("ERROR(CocoaCopySession::writeToSystemClipboard()): failed to write objects.");
    // Remembered after the write, so the next paste does not read the editor's own items back.
    if (viewMan_) viewMan_->rememberPasteboardChangeCount();
}

PasteSession::PasteSession(OX_ViewMan* viewMan, OX_Clipboard::Clipboard* clipboard)
    : Session(clipboard), viewMan_(viewMan) {
    // Equal counts mean nothing new was put there, and the clipboard keeps its present items.
    if (viewMan_ && viewMan_->getPasteboardChangeCount() != Pasteboard::general().changeCount()) {
        readFromSystemClipboard();
        viewMan_->rememberPasteboardChangeCount();
    }
}

void PasteSession::readFromSystemClipboard() {
    OX_Clipboard::Clipboard& target = clipboard();
    target.clear();
    for (OX_Clipboard::Item item : Pasteboard::general().readObjects()) target.addItem(std::move(item));
}

}  // namespace OX_Cocoa
