#pragma once
// Native popup menus: the view manager's flat menu table becomes a tree of
// menus (each row's parent is the submenu number in the low bits of its
// flags, items keep their table index as tag), a presenter shows the tree and
// answers the tag chosen (0 when dismissed), and a delegate switches the
// Option-key alternates while the menu is open.
//
// The presenter is the platform seam: a desktop presenter shows real menus,
// the headless one answers from a script (by title path or table index) and
// keeps the menu as indented text.
//
// Threads: the main thread only (menus are modal on it).
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace platform::x11 {

// Row flags above the parent's number (bits 0..15).
namespace MenuFlag {
enum : uint32_t {
    ParentMask = 0xFFFF,  // the number of the menu the row belongs to
    SubMenu = 0x10000,
    Checkable = 0x20000,
    Checked = 0x40000,
    Separator = 0x80000,
    CopyTitle = 0x100000,
    Disabled = 0x400000,
    IsAlternate = 0x800000,
    HasAlternate = 0x1000000,
};
}

// What the menu reads of one table row.
struct MenuRow {
    const char* title = nullptr;  // null shows "<nullptr>"
    uint32_t flags = 0;
    int32_t id = 0;       // for a submenu row: the number of the submenu it opens
    bool hasImage = false;
};

constexpr int32_t kMaxNativeMenus = 256;  // submenu numbers 1..255, 0 is the root

struct NativeMenu;

struct NativeMenuItem {
    std::string title;
    int32_t tag = 0;  // the row's table index
    bool separator = false;
    bool enabled = true;
    bool hidden = false;
    bool checked = false;
    bool hasImage = false;
    std::unique_ptr<NativeMenu> submenu;
};

struct NativeMenu {
    std::string title = "z-ka Menu";
    bool autoenablesItems = false;
    float iconSize = 13.0f;
    std::vector<NativeMenuItem> items;

    // The item with that tag: this menu's own, else depth first through the
    // submenus in item order; null when none has it.
    NativeMenuItem* findItemWithTag(int32_t tag);
};

// Builds the tree of rows 1..count-1 (row 0 is the root entry). A row whose
// parent number names no submenu built before it (or lies above 255) is
// logged and placed in the root. `positionTag` picks the item placed under
// the pointer (0: none); it is returned through `positioning`.
std::unique_ptr<NativeMenu> buildNativeMenus(const MenuRow* rows, int32_t count, int32_t positionTag,
                                             NativeMenuItem** positioning);

// Switches the alternates: with Option down the IsAlternate items show and
// their HasAlternate mains hide, with it up the other way round.
class MenuDelegate {
public:
    MenuDelegate(NativeMenu& root, const MenuRow* rows, int32_t count) : root(root), rows(rows), count(count) {}
    // The menu opens: the state is brought up to date.
    void menuWillOpen(bool optionDown);
    // The modifier state may have changed (while the menu is open).
    void updateMenu(bool optionDown);
    void menuDidClose() { open = false; }
    bool isOptionDown() const { return optionDown; }
    bool isOpen() const { return open; }

private:
    NativeMenu& root;
    const MenuRow* rows;
    int32_t count;
    bool optionDown = false;
    bool open = false;
};

class MenuPresenter {
public:
    virtual ~MenuPresenter() = default;
    // Shows the menu until it closes and answers the tag of the item chosen,
    // 0 when none was. The presenter calls the delegate's menuWillOpen,
    // updateMenu whenever the modifiers change, and menuDidClose.
    virtual int32_t present(NativeMenu& root, MenuDelegate& delegate, NativeMenuItem* positioning, float x,
                            float y) = 0;
};

// Builds the tree, shows it and answers the chosen table index: 0 when
// nothing was chosen, when no presenter is given, or when the presenter
// answers a tag that is no enabled, visible item of the menu.
int32_t runNativeMenu(const MenuRow* rows, int32_t count, int32_t positionTag, float x, float y,
                      MenuPresenter* presenter);

// The menu as text: one item per line, indented two spaces per submenu
// level, "-" for a separator, " [x]" after a checked item. Hidden items are
// listed too, so the text does not depend on the modifier keys.
std::string menuAsText(const NativeMenu& menu);

// Answers menus from a script, in order: a title path ("Sub/Item"), a table
// index ("#12") or "" to dismiss, each optionally with Option held. A menu
// without a scripted answer is dismissed. Disabled, hidden, separator and
// submenu items are never chosen.
class ScriptedMenuPresenter : public MenuPresenter {
public:
    void choose(const std::string& pathOrIndex) { choices.push_back({pathOrIndex, false}); }
    void chooseWithOption(const std::string& pathOrIndex) { choices.push_back({pathOrIndex, true}); }
    void dismiss() { choices.push_back({std::string(), false}); }
    bool hasPendingAnswers() const { return !choices.empty(); }

    int32_t present(NativeMenu& root, MenuDelegate& delegate, NativeMenuItem* positioning, float x,
                    float y) override;

    // The last menu shown (see menuAsText) and how many were shown.
    const std::string& lastMenuText() const { return text; }
    int32_t shownCount() const { return shown; }

private:
    std::deque<std::pair<std::string, bool>> choices;
    std::string text;
    int32_t shown = 0;
};

}  // namespace platform::x11
