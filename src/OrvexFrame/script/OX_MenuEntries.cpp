/*
 * Appends menu items and submenus to one flat list, where the tree exists only through ids: a new
 * submenu entry carries the id it opens, and later items name that id as their parent.
 */
#include "OrvexFrame/script/OX_MenuEntries.h"

#include "OrvexFrame/std/OX_STD.h"

int32_t OX_MenuEntries::addMenuItem(int32_t parentMenu, int32_t itemId, const char* title, intptr_t value,
                                    int32_t flags, void* userData) {
    if ((flags & kSeparator) && !entries.empty() && (entries.back().flags & kSeparator) &&
        entries.back().subMenu < 0)
        return int32_t(entries.size()) - 1;
    Entry entry;
    entry.parentMenu = parentMenu;
    entry.itemId = itemId;
    entry.title = title ? title : "";
    entry.value = value;
    entry.flags = flags;
    entry.userData = userData;
    // At the cap the newest entry is overwritten, so the list stays at 16384 and the returned
    // index stays valid.
    if (int32_t(entries.size()) >= kMaxItems) {
        OX_STD::print("WARNING: more than max MenuItems! (%d)", int(entries.size()));
        entries.back() = std::move(entry);
        return int32_t(entries.size()) - 1;
    }
    entries.push_back(std::move(entry));
    return int32_t(entries.size()) - 1;
}

int32_t OX_MenuEntries::addSubMenu(int32_t parentMenu, const char* title, void* userData, bool /*copyTitle*/) {
    if (subMenuCount >= kMaxSubMenus) {
        OX_STD::print("WARNING: more than max SubMenus!");
        return -1;
    }
    const int32_t id = ++subMenuCount;
    // Flags 0 keep the separator shortcut from firing, so the index is always the entry just
    // written.
    const int32_t index = addMenuItem(parentMenu, 0, title, 0, 0, userData);
    entries[size_t(index)].subMenu = id;
    return id;
}

// The pointers go stale once entries grows or is cleared.
std::vector<const OX_MenuEntries::Entry*> OX_MenuEntries::entriesOf(int32_t menu) const {
    std::vector<const Entry*> out;
    for (const Entry& e : entries)
        if (e.parentMenu == menu) out.push_back(&e);
    return out;
}

void OX_MenuEntries::clear() {
    entries.clear();
    subMenuCount = 0;
}
