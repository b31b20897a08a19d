/*
 * Keeps the current items apart from the record of writes: a clear drops the items but leaves the
 * record, and an empty write is recorded although it returns false.
 */
#include "platform/cocoa/Pasteboard.h"

namespace platform::cocoa {

Pasteboard& Pasteboard::general() {
    static Pasteboard pasteboard;
    return pasteboard;
}

void Pasteboard::clearContents() {
    items_.clear();
    ++changeCount_;
}

bool Pasteboard::writeObjects(const std::vector<OX_Clipboard::Item>& items) {
    publications_.push_back(items);
    if (items.empty()) return false;
    items_ = items;
    return true;
}

void Pasteboard::resetRecord() {
    items_.clear();
    publications_.clear();
}

}  // namespace platform::cocoa
