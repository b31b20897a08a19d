#pragma once
// OX_Cursor: a named mouse cursor, either one of the twelve system cursors
// ("System." and the kind's word) or a cursor drawn from a graphic with a hot
// spot. The platform view shows the view manager's current cursor.
//
// Threads: GUI thread.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "OrvexFrame/files/OX_Geometry.h"

class OX_Graphic;
class OX_ViewControl;

// Mixed into controls that show cursors of their own.
class OX_CursorProtocol {
public:
    virtual std::vector<std::string> getCursorNames() = 0;

protected:
    ~OX_CursorProtocol() = default;
};

class OX_Cursor {
public:
    static constexpr int32_t kSystemKinds = 12;

    // A cursor drawn from `graphic` (may be null) with its hot spot.
    static OX_Cursor* create(const std::string& name, OX_Graphic* graphic, vec2 hotSpot, vec2 size, bool hasSize);
    // System cursor of kind 0..11; null for another kind.
    static OX_Cursor* initSystem(int32_t kind);
    // The word of a system kind ("Arrow", ...), null outside 0..11.
    static const char* systemWord(int32_t kind);
    static const char* defaultCursorName() { return "System.Arrow"; }

    const std::string& getName() const { return name; }
    OX_Graphic* getGraphic() const { return graphic; }
    vec2 getHotSpot() const { return hotSpot; }
    bool hasExplicitSize() const { return hasSize; }
    // -1 for a cursor from a graphic.
    int32_t getSystemKind() const { return systemKind; }
    bool isSystemCursor() const { return systemKind >= 0; }
    // Exactly "System.Arrow" (letter case counts).
    bool isDefaultCursor() const { return name == defaultCursorName(); }
    // The explicit size, else the graphic's; (0, 0) without either.
    vec2 getSize();
    // Custom cursors only: a system cursor keeps what the platform gives it,
    // and a cursor without graphic has no hot spot to move.
    void setHotSpot(vec2 point);
    void setGraphic(OX_Graphic* aGraphic);
    void setSize(vec2 aSize, bool explicitSize);

    // The cursor's CURSOR line; nothing for a cursor without graphic.
    void write(FILE* file) const;
    // The sorted, duplicate-free names of the cursors the controls of the
    // tree (`root`, its followers and all their children) use.
    static std::vector<std::string> collectCursorNames(OX_ViewControl* root);

private:
    OX_Cursor() = default;

    std::string name;
    OX_Graphic* graphic = nullptr;  // not owned
    vec2 hotSpot;
    vec2 size;
    bool hasSize = false;
    int32_t systemKind = -1;
};
