/*
 * Creates system cursors from a kind and custom cursors from a graphic, and gathers the cursor
 * names used in a control tree. Both factories hand back a new object and keep no pointer to it,
 * so its lifetime is up to the caller. A kind of 0 or more marks a system cursor, and the setters
 * test that mark before they change anything.
 */
#include "OX_View/OX_Cursor.h"

#include <set>

#include "OX_View/OX_ViewControl.h"
#include "OX_View/graphics/OX_Graphic.h"

namespace {
// The index is the system kind, so reordering changes which cursor a kind means: kind 7 gives
// "PointingHand" and the name "System.PointingHand".
constexpr const char* kSystemWords[OX_Cursor::kSystemKinds] = {
    "Arrow",     "DragMove",     "DragCopy",  "DragLink",       "NotAllowed", "ResizeLeftRight",
    "ResizeUpDown", "PointingHand", "Crosshair", "ContextualMenu", "ClosedHand", "OpenHand"};
}  // namespace

OX_Cursor* OX_Cursor::create(const std::string& name, OX_Graphic* graphic, vec2 hotSpot, vec2 size, bool hasSize) {
    auto* cursor = new OX_Cursor;
    cursor->name = name;
    cursor->graphic = graphic;
    cursor->hotSpot = hotSpot;
    cursor->size = size;
    cursor->hasSize = hasSize;
    return cursor;
}

OX_Cursor* OX_Cursor::initSystem(int32_t kind) {
    const char* word = systemWord(kind);
    if (!word) return nullptr;
    auto* cursor = new OX_Cursor;
    cursor->name = std::string("System.") + word;
    cursor->systemKind = kind;
    return cursor;
}

const char* OX_Cursor::systemWord(int32_t kind) {
    return kind >= 0 && kind < kSystemKinds ? kSystemWords[kind] : nullptr;
}

// Without an explicit size the graphic is asked on each call, so the answer follows setGraphic; a
// size stored with hasSize false is ignored.
vec2 OX_Cursor::getSize() {
    if (hasSize) return size;
    return graphic ? vec2{graphic->getWidth(), graphic->getHeight()} : vec2{};
}

void OX_Cursor::setHotSpot(vec2 point) {
    if (!isSystemCursor() && graphic) hotSpot = point;
}

void OX_Cursor::setGraphic(OX_Graphic* aGraphic) {
    if (!isSystemCursor()) graphic = aGraphic;
}

void OX_Cursor::setSize(vec2 aSize, bool explicitSize) {
    if (isSystemCursor()) return;
    size = aSize;
    hasSize = explicitSize;
}

void OX_Cursor::write(FILE* file) const {
    if (!file || !graphic) return;
    if (hasSize)
        std::fprintf(file, "CURSOR name='%s' graphic='%s' hotspot='%.2f, %.2f' size='%.2f, %.2f'\n", name.c_str(),
                     graphic->getName(), static_cast<double>(hotSpot.x), static_cast<double>(hotSpot.y),
                     static_cast<double>(size.x), static_cast<double>(size.y));
    else
        std::fprintf(file, "CURSOR name='%s' graphic='%s' hotspot='%.2f, %.2f'\n", name.c_str(), graphic->getName(),
                     static_cast<double>(hotSpot.x), static_cast<double>(hotSpot.y));
}

namespace {
void collectNames(OX_ViewControl* first, std::set<std::string>& names) {
    // Siblings iterate; only the descent recurses.
    for (OX_ViewControl* c = first; c; c = c->getNextControl()) {
        // The cast goes sideways to the mixin; a control without it adds no names, but its
        // children are still visited.
        if (auto* user = dynamic_cast<OX_CursorProtocol*>(c))
            for (std::string& n : user->getCursorNames()) names.insert(std::move(n));
        if (OX_ViewControl* child = c->getFirstChildControl()) collectNames(child, names);
    }
}
}  // namespace

// The set does the sorting and drops duplicates; a null root gives an empty list.
std::vector<std::string> OX_Cursor::collectCursorNames(OX_ViewControl* root) {
    std::set<std::string> names;
    collectNames(root, names);
    return {names.begin(), names.end()};
}
