#pragma once
// A pending menu as plain data: the entries the menu builders add, in order,
// with the two calls the view manager offers for building its native menu.
// The GUI fills its menu tree from `entries` (each entry names the menu it
// belongs to; a submenu entry also names the menu it opens); until the GUI
// exists, the wavetable menus are built into this record and tested here.
//
// Menu ids: 0 is the top menu; addSubMenu hands out 1, 2, ... in order.
//
// Threads: a plain value, used by one thread at a time.
#include <cstdint>
#include <string>
#include <vector>

class OX_MenuEntries {
public:
    static constexpr int32_t kMaxItems = 16384;
    static constexpr int32_t kMaxSubMenus = 255;
    static constexpr int32_t kTopMenu = 0;

    // Item flags.
    static constexpr int32_t kCheckable = 0x20000;  // may carry a check mark
    static constexpr int32_t kChecked = 0x40000;    // the check mark is shown
    static constexpr int32_t kSeparator = 0x80000;

    struct Entry {
        int32_t parentMenu = 0;
        int32_t itemId = 0;
        std::string title;
        intptr_t value = 0;
        int32_t flags = 0;
        void* userData = nullptr;
        int32_t subMenu = -1;  // the menu this entry opens; -1 for an item
    };

    // Appends an item; returns its index in entries. A separator directly
    // after a separator is dropped (the index of the earlier one is returned).
    // Beyond kMaxItems entries the last entry is reused ("WARNING: more than
    // max MenuItems! (%d)").
    int32_t addMenuItem(int32_t parentMenu, int32_t itemId, const char* title, intptr_t value, int32_t flags,
                        void* userData);

    // Appends a submenu entry and returns the id of the new menu, for use as
    // a parent; -1 beyond kMaxSubMenus ("WARNING: more than max SubMenus!").
    // The title is always copied; copyTitle is kept for the GUI's calls.
    int32_t addSubMenu(int32_t parentMenu, const char* title, void* userData, bool copyTitle);

    // The entries of one menu, in order (pointers into entries).
    std::vector<const Entry*> entriesOf(int32_t menu) const;

    void clear();

    std::vector<Entry> entries;
    int32_t subMenuCount = 0;
};
