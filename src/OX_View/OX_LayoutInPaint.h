// A layout that runs inside a paint (a container arranging its children just
// before it draws them) moves controls that the same paint then draws at
// their new places, while what they leave is painted from beneath them. The
// redraws those moves ask for inside the paint's area would paint it all
// again at the next tick: while a scope lives, they are not marked.
#pragma once

#include "OrvexFrame/files/OX_Geometry.h"

class OX_ViewMan;

namespace OX_LayoutInPaint {

// Drops invalidations of `viewMan` that lie inside `area` while it lives
// (null: none). Scopes nest; the main thread's paints only.
class Scope {
public:
    Scope(const OX_ViewMan* viewMan, const OX_Rect& area);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    const OX_ViewMan* savedViewMan;
    OX_Rect savedArea;
};

// Whether an invalidation of `rect` on `viewMan` is painted by the running
// paint already.
bool absorbs(const OX_ViewMan* viewMan, const OX_Rect& rect);

}  // namespace OX_LayoutInPaint
