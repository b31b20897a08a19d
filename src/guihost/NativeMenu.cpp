/*
 * Turns a flat table of menu rows into a tree of menus, has a presenter show it, and checks the
 * answer before handing it back. The row index links the parts: it becomes the item's tag, the
 * delegate uses it to get from a row's flags to its item, and the presenter answers with it. The
 * delegate keeps references to the tree and the table, so both must outlive the presentation. A
 * scripted presenter at the end follows the same open, update and close order without a screen.
 */
#include "guihost/NativeMenu.h"

#include <cstdlib>
#include <functional>

#include "OrvexFrame/std/OX_STD.h"

namespace platform::x11 {

// The pointer returned points into an `items` vector, so it holds only until that menu gains or
// loses items.
NativeMenuItem* NativeMenu::findItemWithTag(int32_t tag) {
    for (NativeMenuItem& item : items)
        if (item.tag == tag) return &item;
    for (NativeMenuItem& item : items)
        if (item.submenu)
            if (NativeMenuItem* found = item.submenu->findItemWithTag(tag)) return found;
    return nullptr;
}

std::unique_ptr<NativeMenu> buildNativeMenus(const MenuRow* rows, int32_t count, int32_t positionTag,
                                             NativeMenuItem** positioning) {
    auto root = std::make_unique<NativeMenu>();
    if (positioning) *positioning = nullptr;
    // The menus by number while the tree is built; items keep the table's order.
    NativeMenu* menus[kMaxNativeMenus] = {root.get()};
    // Tags of the positioning item are looked up after the build: inserting
    // items moves the ones already in a vector.
    for (int32_t i = 1; rows && i < count; ++i) {
        const MenuRow& row = rows[i];
        const uint32_t number = row.flags & MenuFlag::ParentMask;
        // The masked number can reach 65535, so it is checked before it indexes the table. A slot
        // that no submenu row has filled yet is null and leads to the root as well.
        NativeMenu* parent = number < static_cast<uint32_t>(kMaxNativeMenus) ? menus[number] : nullptr;
        if (!parent) {
            // Without its menu the row would be lost; the root shows it.
            OX_STD::print("menu row %d names the missing submenu %u; shown in the top menu", i, number);
            parent = root.get();
        }
        NativeMenuItem item;
        item.tag = i;
        if (row.flags & MenuFlag::Separator) {
            item.separator = true;
        } else {
            item.title = row.title ? row.title : "<nullptr>";
            item.hasImage = row.hasImage;
        }
        item.enabled = !(row.flags & MenuFlag::Disabled);
        // Alternates start hidden, which matches a menu opened with Option up.
        item.hidden = (row.flags & MenuFlag::IsAlternate) != 0;
        item.checked = (row.flags & MenuFlag::Checked) != 0;
        // A row with flags 0x10003 and id 5 sits in menu 3 and opens menu 5. The submenu has its
        // own allocation, so the pointer kept in `menus` stays good when the item is moved into
        // its parent below. A later row with the same id takes over the slot, and the rows after
        // it go to the newer menu.
        if (row.flags & MenuFlag::SubMenu) {
            item.submenu = std::make_unique<NativeMenu>();
            if (row.id > 0 && row.id < kMaxNativeMenus)
                menus[row.id] = item.submenu.get();
            else
                OX_STD::print("menu row %d opens the submenu %d, outside 1..255; it stays empty", i, row.id);
        }
        parent->items.push_back(std::move(item));
    }
    if (positioning && positionTag > 0) *positioning = root->findItemWithTag(positionTag);
    return root;
}

void MenuDelegate::menuWillOpen(bool down) {
    open = true;
    // The first update always applies, whatever the state at creation.
    optionDown = !down;
    updateMenu(down);
}

void MenuDelegate::updateMenu(bool down) {
    if (down == optionDown) return;
    optionDown = down;
    for (int32_t i = 0; rows && i < count; ++i) {
        const uint32_t flags = rows[i].flags;
        if (!(flags & (MenuFlag::IsAlternate | MenuFlag::HasAlternate))) continue;
        // Row 0 never became an item, so its lookup gives null and is skipped.
        NativeMenuItem* item = root.findItemWithTag(i);
        if (!item) continue;
        // A row with both flags counts as an alternate.
        if (flags & MenuFlag::IsAlternate)
            item->hidden = !down;
        else
            item->hidden = down;
    }
}

namespace {
bool choosable(const NativeMenuItem& item) {
    return !item.separator && !item.submenu && item.enabled && !item.hidden;
}

void appendText(const NativeMenu& menu, int32_t depth, std::string& out) {
    for (const NativeMenuItem& item : menu.items) {
        out.append(static_cast<size_t>(depth) * 2, ' ');
        out += item.separator ? std::string("-") : item.title;
        if (item.checked) out += " [x]";
        out += '\n';
        if (item.submenu) appendText(*item.submenu, depth + 1, out);
    }
}
}  // namespace

int32_t runNativeMenu(const MenuRow* rows, int32_t count, int32_t positionTag, float x, float y,
                      MenuPresenter* presenter) {
    NativeMenuItem* positioning = nullptr;
    std::unique_ptr<NativeMenu> root = buildNativeMenus(rows, count, positionTag, &positioning);
    if (!presenter) return 0;
    MenuDelegate delegate(*root, rows, count);
    const int32_t tag = presenter->present(*root, delegate, positioning, x, y);
    // Covers a presenter that returned without closing the delegate. Closing leaves the hidden
    // flags as they were, so an alternate picked with Option down still passes the check below.
    if (delegate.isOpen()) delegate.menuDidClose();
    if (tag <= 0 || tag >= count) return 0;
    // Whatever the presenter says, only an item the user could click counts.
    const NativeMenuItem* item = root->findItemWithTag(tag);
    return item && choosable(*item) ? tag : 0;
}

std::string menuAsText(const NativeMenu& menu) {
    std::string out;
    appendText(menu, 0, out);
    return out;
}

int32_t ScriptedMenuPresenter::present(NativeMenu& root, MenuDelegate& delegate, NativeMenuItem*, float, float) {
    ++shown;
    text = menuAsText(root);
    OX_STD::print("menu:\n%s", text.c_str());
    std::pair<std::string, bool> choice;
    // The answer is used up even when it matches no item, which keeps later menus in step with the
    // script.
    if (!choices.empty()) {
        choice = choices.front();
        choices.pop_front();
    }
    delegate.menuWillOpen(false);
    if (choice.second) delegate.updateMenu(true);
    int32_t answer = 0;
    const std::string& wanted = choice.first;
    if (!wanted.empty() && wanted[0] == '#') {
        // Text that is no number gives 0, a tag no built item has, so the menu counts as
        // dismissed.
        const NativeMenuItem* item = root.findItemWithTag(std::atoi(wanted.c_str() + 1));
        if (item && choosable(*item)) answer = item->tag;
    } else if (!wanted.empty()) {
        // The first choosable item at that title path, in menu order.
        std::function<int32_t(NativeMenu&, const std::string&)> find = [&](NativeMenu& menu,
                                                                           const std::string& base) -> int32_t {
            for (NativeMenuItem& item : menu.items) {
                if (item.separator) continue;
                const std::string path = base.empty() ? item.title : base + "/" + item.title;
                if (item.submenu) {
                    // The slash is part of the comparison: "File" leads into "File/Open" but not
                    // into "Files/Open". When the submenu has no match the loop goes on, so a
                    // second submenu of the same title is searched too.
                    if (wanted.compare(0, path.size() + 1, path + "/") == 0)
                        if (int32_t tag = find(*item.submenu, path)) return tag;
                } else if (path == wanted && choosable(item)) {
                    return item.tag;
                }
            }
            return 0;
        };
        answer = find(root, "");
    }
    delegate.menuDidClose();
    return answer;
}

}  // namespace platform::x11
