// Drops onto a folder on disk: files, folders and packed folders from the
// clipboard are copied, moved or unpacked into its directory. Which of these
// a drop offers follows where the dragged items lie (already here, the folder
// itself, elsewhere), what the drag source allows and the option key; the
// work itself is the list's clipboard paste.
//
// Threads: the editor's main thread.
#include "clipboard/OX_DragDrop.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetFileFolder.h"
#include "presets/OX_PresetListHost.h"

namespace {

struct DropChoice {
    int wanted = 0;
    int64_t count = 0;
    bool duplication = false;
};

// `allowed`: what the drag source allows; `option`: the copy modifier is held.
DropChoice chooseDrop(const ModulePresetList::ClipboardDropInfo& info, int allowed, bool option) {
    using namespace OX_DragDrop;
    const bool copy = (allowed & Copy) && (info.operations & Copy);
    const bool move = (allowed & info.operations & Move) != 0;
    const int64_t items = info.itemCount;
    DropChoice choice;
    if (items == info.packedCount) {
        choice.wanted = Generic;  // unpacking is all that packed folders offer
    } else if (items == info.targetItselfCount) {
        // Nothing to offer: a folder is never copied or moved into itself,
        // with the option key or without.
        choice.wanted = 0;
    } else if (items == info.inTargetCount) {
        // Everything is here already: only a duplicate, and only on request.
        choice.duplication = true;
        if (copy && option) {
            choice.wanted = Copy;
            choice.count = items;
        }
    } else {
        if (!(option && copy) && move) {
            choice.count = items - info.inTargetCount;
            if (choice.count == 0) {
                choice.count = items;
            } else if (choice.count != info.packedCount) {
                choice.wanted = copy ? (Move | Copy) : Move;
            }
        }
        if (copy && (!move || option)) {
            choice.count = items;
            if (items != 0) choice.wanted |= Copy;
        }
    }
    return choice;
}

}  // namespace

OX_DragDrop::DropStatus PresetFileFolder::checkDrop(OX_DragDrop::Session* session) {
    OX_DragDrop::DropStatus status;
    ModulePresetList* list = getPresetList();
    if (!list || !session) return status;
    const ModulePresetList::ClipboardDropInfo info = list->checkClipboardDrop(this, session->clipboard());
    if (info.operations == 0) return status;

    const bool option = (session->modifierFlags() & OX_DragDrop::OptionKey) != 0;
    const DropChoice choice = chooseDrop(info, session->clipboard().getDragOperations(), option);
    status.validItemCount = static_cast<int>(choice.count);
    status.chooseOperation(*session, choice.wanted, info.sameVolumeCount == info.itemCount);

    OX_PresetListHost* host = list->getHost();
    const auto setText = [&](const char* text, bool withFolder) {
        status.text = host ? host->translate(text) : text;
        if (withFolder) {
            status.argument = getFileName();
            status.argumentName = "folder";
        }
    };
    switch (status.operation) {
        case OX_DragDrop::Generic:
            setText("Unpack Into {folder}", true);
            break;
        case OX_DragDrop::Move:
            setText("Move To {folder}", true);
            break;
        case OX_DragDrop::Copy:
            if (choice.duplication)
                setText("Duplicate", false);
            else
                setText(info.packedCount != 0 ? "Copy And Unpack To {folder}" : "Copy To {folder}", true);
            break;
        default:
            break;
    }
    return status;
}

std::vector<std::string> PresetFileFolder::handleDrop(OX_DragDrop::Session* session) {
    ModulePresetList* list = getPresetList();
    if (!list || !session) return {};
    switch (session->operation()) {
        case OX_DragDrop::Copy:
        case OX_DragDrop::Generic:
            return list->copyFromClipboard(this, session->clipboard());
        case OX_DragDrop::Move:
            return list->moveFromClipboard(this, session->clipboard());
        default:
            return {};
    }
}
