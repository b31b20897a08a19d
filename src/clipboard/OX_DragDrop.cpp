/*
 * Works out what a drop would do and how it reads on screen. A receiver fills a DropStatus, asking
 * the core for an operation on the way, and setStatus then makes that status the current one.
 * Changes that affect the text raise statusChanged, which nothing here lowers again.
 */
#include "clipboard/OX_DragDrop.h"

#include <fmt/args.h>
#include <fmt/format.h>

namespace OX_DragDrop {

void DropStatus::chooseOperation(Session& session, int wanted, bool moveByDefault) {
    operation = session.core().chooseOperation(wanted, moveByDefault);
}

void SessionCore::reset() {
    clipboard.clear();
    state = 0;
    resetStatus();
}

void SessionCore::resetStatus() {
    if (!status_.text.empty()) statusChanged = true;
    status_.validItemCount = 0;
    status_.operation = 0;
    status_.text = "Not Allowed";
    status_.argument.clear();
}

int SessionCore::clearStatus() {
    if (!status_.text.empty()) statusChanged = true;
    status_.operation = 0;
    status_.text.clear();
    status_.argument.clear();
    status_.validItemCount = static_cast<int>(clipboard.items().size());
    return status_.validItemCount;
}

// The comparisons come before the move, which overwrites the old status. A new operation or item
// count alone does not raise statusChanged.
void SessionCore::setStatus(DropStatus&& status) {
    if (status.text != status_.text) statusChanged = true;
    else if (!status.text.empty() && status.argument != status_.argument) statusChanged = true;
    status_ = std::move(status);
}

int SessionCore::chooseOperation(int wanted, bool moveByDefault) {
    static constexpr int kMoveOrder[] = {Move, Copy, Add, Assign};
    static constexpr int kCopyOrder[] = {Copy, Move, Assign, Add};
    const int allowed = wanted & clipboard.getDragOperations();
    // Option turns a default move into a copy, Command a default copy into a move. With Move and
    // Copy both wanted and allowed (6) and moveByDefault true, no key gives Move (2) and Option
    // gives Copy (4).
    const bool copyFirst = moveByDefault ? (modifierFlags & OptionKey) != 0 : (modifierFlags & CommandKey) == 0;
    int chosen = 0;
    for (const int op : copyFirst ? kCopyOrder : kMoveOrder)
        if (allowed & op) {
            chosen = op;
            break;
        }
    if (!chosen && (allowed & Generic)) chosen = Generic;
    status_.operation = chosen;
    return chosen;
}

void SessionCore::takeInitiatorItems() {
    OX_Clipboard::Initiator* initiator = clipboard.getInitiator();
    if (!initiator) return;
    initiator->writeItems(clipboard);
    clipboard.setDragOperations(initiator->dragOperations());
}

std::string SessionCore::displayText() const {
    if (status_.argumentName.empty()) {
        std::string text = status_.text;
        const size_t at = text.find("%1");
        if (at != std::string::npos) text.replace(at, 2, status_.argument);
        return text;
    }
    try {
        // The template is known only at run time, so fmt checks it here and throws if it is
        // malformed.
        return fmt::format(fmt::runtime(status_.text), fmt::arg(status_.argumentName.c_str(), status_.argument));
    } catch (const fmt::format_error&) {
        // A malformed (translated) template is shown as it is, never thrown
        // into a display's drawing.
        return status_.text;
    }
}

}  // namespace OX_DragDrop
