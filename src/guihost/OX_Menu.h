#pragma once
// The menu tree: actions with callbacks, separators and submenus, built on the
// caller's stack, written into the view manager's flat menu table when shown
// (through its menu host interface), and asked to handle the id of the
// chosen row.
//
// Native id of an action: (n << 16) | (tag & 0xFFFF), n counting the actions
// of one shown menu depth first; the view manager builds with tag 37, so no
// action id is 0 and a dismissed menu (id 0) runs nothing.
//
// Threads: GUI thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "guihost/NativeMenu.h"
#include "guihost/OX_MenuHost.h"

class OX_Graphic;

namespace OX_Menu {

// The item flags of the menu table rows (SubMenu, Checkable, Checked,
// Separator, CopyTitle, Disabled, IsAlternate, HasAlternate).
using namespace platform::x11::MenuFlag;

class Item {
public:
    virtual ~Item();
    virtual bool handleSelection(int32_t id) = 0;
    virtual Item* findItemById(int32_t id) = 0;
    virtual void buildNative(OX_MenuHost* viewMan, int32_t parent, int32_t tag, int32_t& counter) = 0;
    virtual void sortItems(bool recursive);

    std::string title;
    OX_Graphic* image = nullptr;  // not owned
};

class Action : public Item {
public:
    Action(std::string title, OX_Graphic* image, std::function<void()> callback);
    ~Action() override;
    bool handleSelection(int32_t id) override;
    Item* findItemById(int32_t id) override;
    void buildNative(OX_MenuHost* viewMan, int32_t parent, int32_t tag, int32_t& counter) override;

    void setEnabled(bool enabled);
    void setCheckable();
    void setChecked(bool checked);

    std::unique_ptr<Action> alternate;
    std::function<void()> callback;
    uint32_t flags = 0;
    int32_t nativeId = 0;
};

class SeparatorItem : public Item {
public:
    bool handleSelection(int32_t) override { return false; }
    Item* findItemById(int32_t) override { return nullptr; }
    void buildNative(OX_MenuHost* viewMan, int32_t parent, int32_t tag, int32_t& counter) override;
};

class Menu : public Item {
public:
    struct NoViewMan {};
    explicit Menu(NoViewMan, int32_t tag = 0);
    explicit Menu(OX_MenuHost* viewMan, int32_t tag = 0);
    Menu(OX_MenuHost* viewMan, std::string title, bool noTranslate, OX_Graphic* image, int32_t tag = 0);
    ~Menu() override;

    void addSeparator();
    Action* addAction(std::string title, bool noTranslate, OX_Graphic* image, std::function<void()> callback);
    Action* addActionNoData(std::string title, bool noTranslate, std::function<void()> callback);
    Action* addSimpleAction(std::string title, std::function<void()> callback);
    // The alternate is held by the action, not by the menu's item list.
    Action* addAlternateAction(Action* action, std::string title, std::function<void()> callback);
    Menu* addSubMenu(const std::string& title, bool noTranslate, OX_Graphic* image);
    // Takes the menu's items, title and image into a new submenu.
    Menu* appendSubMenu(Menu&& menu);
    // Mode 1 appends the other's items; any other mode puts them first.
    void mergeItems(Menu& other, int32_t mode);
    int32_t getNumItems() const { return static_cast<int32_t>(items.size()); }
    void setSelectionObserver(std::function<void(bool)> observer) { selectionObserver = std::move(observer); }

    bool handleSelection(int32_t id) override;
    Item* findItemById(int32_t id) override;
    void buildNative(OX_MenuHost* viewMan, int32_t parent, int32_t tag, int32_t& counter) override;
    void buildItems(OX_MenuHost* viewMan, int32_t parent, int32_t tag, int32_t& counter);
    // Stable, case-insensitive by title; separators (empty titles) first.
    void sortItems(bool recursive) override;

    // Moves the items and the observer into a new menu (the view manager's).
    std::unique_ptr<Menu> takeOver();

    std::vector<std::unique_ptr<Item>> items;
    OX_MenuHost* viewMan = nullptr;
    int32_t tag = 0;
    std::function<void(bool)> selectionObserver;

private:
    std::string translated(std::string text, bool noTranslate) const;
};

}  // namespace OX_Menu
