#pragma once
// The editor view's one drag-and-drop session core and the pieces of a drag
// that leave the clipboard model: the platform's operation mask, the
// dragging items (a pasteboard item, where it is shown, its icon and label)
// and the files a drop target asks to be written.
//
// Core states: 0 idle; 1 armed by an initiator, and during the drag that
// follows; 2 a drag from outside the editor is over the view.
//
// Threads: the main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "OrvexFrame/files/OX_Geometry.h"
#include "clipboard/OX_DragDrop.h"
#include "platform/x11/Pasteboard.h"

class OX_Graphic;

// The platform's drag operation mask.
namespace DragOperationMask {
enum : uint32_t { kNone = 0, kCopy = 1, kLink = 2, kGeneric = 4, kPrivate = 8, kMove = 16, kDelete = 32 };
}

// Clipboard operation bits to the platform's mask; the private operation is
// always added.
uint32_t toPlatformDragOperation(int operations);
// The platform's mask to clipboard operation bits; private gives 16 and 32.
int fromPlatformDragOperation(uint32_t mask);

class OX_X11SessionCore : public OX_DragDrop::SessionCore {
public:
    // The last left press in view points and its time (seconds).
    vec2 mouseDownLocation{0.0f, 0.0f};
    double mouseDownEventTime = -1e9;
    // Where the initiator armed the drag (GUI point).
    vec2 localMousePoint{0.0f, 0.0f};
    // The initiator that armed the session; null once it is destroyed.
    OX_Clipboard::Initiator* initiatorCache() const { return initiatorAlive_.expired() ? nullptr : initiator_; }
    void setInitiatorCache(OX_Clipboard::Initiator* initiator);

    // The drag is over: clipboard emptied, state 0, status "Not Allowed".
    void reset() override;

private:
    OX_Clipboard::Initiator* initiator_ = nullptr;
    std::weak_ptr<const void> initiatorAlive_;
};

// One dragged item as the drag shows it.
struct DraggingItem {
    std::shared_ptr<platform::x11::PasteboardItem> pasteboardItem;
    // The dragging frame in view points: origin the item's location, width
    // icon + label, height the larger of the two.
    OX_Rect frame{};
    OX_Graphic* icon = nullptr;  // not owned
    float iconWidth = 0.0f, iconHeight = 0.0f;
    std::string label;           // empty: none
    float fontSize = 12.0f;
    float labelWidth = 0.0f;     // text width + 4
    float textHeight = 0.0f;
};

// Pixels of a dragging image: straight R,G,B,A rows of `width`.
struct DraggingImage {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

namespace OX_X11::Clipboard {

// Sets the label and icon of a dragging item at `x`, `y` (view points): the
// label is measured in the fallback face at `fontSize`.
void setDraggingImage(DraggingItem& item, const std::string* label, OX_Graphic* icon, float iconWidth,
                      float iconHeight, float x, float y, float fontSize);
// The dragging item of one clipboard item: its pasteboard item (written
// now), its location ("PathItemPosition" mapped to view points, else the
// pointer), the initiator's preview, and the label rule: the preview's label,
// else the name of the file of a first file entry ("DropName" for a promised
// one), else "Item" when there is no icon either.
DraggingItem createDraggingItem(std::shared_ptr<platform::x11::PasteboardItem> pasteboardItem,
                                OX_Clipboard::Clipboard& clipboard, OX_Clipboard::Item& item, vec2 pointer);
std::vector<DraggingItem> createDraggingItems(OX_Clipboard::Clipboard& clipboard,
                                              const std::weak_ptr<platform::x11::PasteboardDataProvider>& provider,
                                              vec2 pointer);
// The image the drag would show: the icon, then the label's grey rounded
// box (alpha 0.8, radius 4) with the white text 2 points from its left.
DraggingImage renderDraggingImage(const DraggingItem& item);

}  // namespace OX_X11::Clipboard

// Writes the promised file of the last item of `clipboard` whose first entry
// is a promised file into `folder`; the written file's name, or nothing.
std::vector<std::string> namesOfPromisedFilesDroppedAtDestination(OX_Clipboard::Clipboard& clipboard,
                                                                  const std::string& folder);
