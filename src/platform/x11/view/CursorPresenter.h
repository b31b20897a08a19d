#pragma once
// The native side of the editor's cursors: the window shows the view
// manager's current cursor. apply sets a cursor only when it is not the one
// shown already, as the system's "current cursor" test does; null shows the
// arrow. Headless hosts and tests record the names instead.
//
// Threads: the main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "OX_View/OX_Cursor.h"

class CursorPresenter {
public:
    virtual ~CursorPresenter() = default;

    // True when the cursor was set (it was not the one shown).
    bool apply(OX_Cursor* cursor) {
        if (applied && cursor == shown) return false;
        applied = true;
        shown = cursor;
        show(cursor);
        return true;
    }
    OX_Cursor* getShown() const { return shown; }
    // The name of the cursor shown ("System.Arrow" for none).
    std::string shownName() const { return shown ? shown->getName() : OX_Cursor::defaultCursorName(); }

protected:
    virtual void show(OX_Cursor* cursor) = 0;

private:
    OX_Cursor* shown = nullptr;
    bool applied = false;
};

class HeadlessCursorPresenter : public CursorPresenter {
public:
    // Every cursor set, by name, in order.
    const std::vector<std::string>& history() const { return names; }

protected:
    void show(OX_Cursor* cursor) override {
        names.push_back(cursor ? cursor->getName() : OX_Cursor::defaultCursorName());
    }

private:
    std::vector<std::string> names;
};
