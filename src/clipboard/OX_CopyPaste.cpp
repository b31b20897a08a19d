/*
 * Publishes what a copy session wrote and lets nested copies or pastes share one live session,
 * held only weakly here.
 */
#include "clipboard/OX_CopyPaste.h"

#include "OrvexFrame/files/OX_FilesLog.h"

namespace OX {

Copy::Session::~Session() {
    // An exception leaving a destructor would end the program, so it is logged instead.
    try {
        commit();
    } catch (const std::exception& e) {
        OX_FilesLog::format("ERROR: the copy could not be published - {}", e.what());
    }
}

void Copy::Session::commit() {
    if (local_.changeCount() == savedChangeCount_) return;
    if (target_ && target_ != &local_) target_->assignFrom(local_);
    writeToSystemClipboard();
    // Saved last: if publishing throws, the next commit tries again.
    savedChangeCount_ = local_.changeCount();
}

Copy SessionSharing::beginCopy() {
    auto session = lastCopy_.lock();
    if (!session) {
        session = std::make_shared<Copy::Session>(clipboard_);
        lastCopy_ = session;
    }
    return Copy(std::move(session));
}

Paste SessionSharing::beginPaste() {
    auto session = lastPaste_.lock();
    if (!session) {
        session = std::make_shared<Paste::Session>(clipboard_);
        lastPaste_ = session;
    }
    return Paste(std::move(session));
}

}  // namespace OX
