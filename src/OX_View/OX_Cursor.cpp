#include "OX_View/OX_Cursor.h"

namespace {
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
