/*
 * Moves clipboard data between an editor and the general pasteboard. A copy is published when its
 * session is destroyed; a paste refills the editor's clipboard on construction, but only if the
 * pasteboard's change count differs from the one the view manager holds. Both then record the
 * count, so an editor does not read back its own copy. Written items carry a weak link to the view
 * manager's provider, which supplies texts and promised files when a reader asks for them.
 */
#include "platform/x11/view/OX_X11Sessions.h"

#include "OrvexFrame/files/OX_FilesLog.h"
#include "clipboard/OX_DragDrop.h"
#include "platform/x11/view/OX_X11PasteboardBridge.h"
#include "platform/x11/view/OX_X11ViewMan.h"
#include "platform/x11/view/OX_X11SessionCore.h"
#include "platform/os/FileURL.h"

namespace OX_X11 {

using platform::x11::Pasteboard;
namespace PT = platform::x11::PasteboardType;

CopySession::~CopySession() {
    try {
        commit();
    } catch (const std::exception& e) {
        OX_FilesLog::format("ERROR: the copy could not be published - {}", e.what());
    }
}

void CopySession::writeToSystemClipboard() {
    Pasteboard& pasteboard = Pasteboard::general();
    pasteboard.clearContents();
    std::weak_ptr<platform::x11::PasteboardDataProvider> provider;
    if (viewMan_) provider = viewMan_->getDataProvider();
    const auto items = Clipboard::createPasteboardItems(*target(), provider);
    // An empty clipboard leaves the pasteboard cleared, which is no failure.
    if (!items.empty() && !pasteboard.writeObjects(items))
        OX_FilesLog::write("ERROR(CocoaCopySession::writeToSystemClipboard()): failed to write objects.");
    // Recorded even when the write failed or there was nothing to write, so the next paste here
    // refills only if the count moves again.
    if (viewMan_) viewMan_->updateClipboardChangeCount();
}

PasteSession::PasteSession(OX_X11ViewMan* viewMan, OX_Clipboard::Clipboard* clipboard)
    : Session(clipboard), viewMan_(viewMan) {
    // Without a view manager there is no recorded count to compare, and the clipboard is left as
    // it is.
    if (viewMan_ && viewMan_->getClipboardChangeCount() != Clipboard::getChangeCount()) {
        readFromSystemClipboard();
        viewMan_->updateClipboardChangeCount();
    }
}

void PasteSession::readFromSystemClipboard() {
    OX_Clipboard::Clipboard& target = clipboard();
    target.clear();
    Clipboard::addItemsFromPasteboard(target, Pasteboard::general());
}

void DataProvider::provideDataForType(Pasteboard& pasteboard, platform::x11::PasteboardItem& item,
                                      const std::string& type) {
    if (!viewMan_) return;
    // The items of the current drag, else those of the last copy: the drag's
    // wrapper stays after the drag, so a copy made later is found too.
    OX_DragDrop::Session* drag = viewMan_->getDragSession();
    OX_Clipboard::Clipboard& source = drag && Clipboard::findItemForPasteboardItem(drag->clipboard(), &item)
                                          ? drag->clipboard()
                                          : viewMan_->getClipboard();
    if (type == PT::kFolder || type == PT::kFileURL) return;
    if (type == PT::kString) {
        if (auto text = Clipboard::stringForPasteboardItem(source, &item, type)) item.setString(*text, type);
        return;
    }
    if (type != PT::kPromisedFileURL) return;
    // The reader names the destination through the paste location; if it is missing or gives no
    // path, the request ends before any file is written.
    const std::optional<std::string> location = pasteboard.stringForType(PT::kPasteLocation);
    const std::optional<std::string> folder = location ? platform::os::pathFromURL(*location) : std::nullopt;
    if (!folder) return;
    const std::vector<std::string> names = namesOfPromisedFilesDroppedAtDestination(source, *folder);
    if (names.empty()) return;
    std::string url = platform::os::fileURLFromPath(*folder, true).absoluteString;
    if (url.back() != '/') url += '/';
    url += platform::os::percentEncodePath(names.front());
    // Answered under the type asked for, so the reader finds the file's URL.
    item.setString(url, type);
}

}  // namespace OX_X11
