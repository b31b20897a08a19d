/*
 * Holds a tree of menu items, describes it to a host as native entries, and routes the id the user
 * chose back to the matching action's callback. Building hands out the ids and selection looks
 * them up, so a tree must be built before a choice can be handled, and building it again renumbers
 * it. Each menu owns its items, and an action owns its alternate; the raw pointers returned by the
 * add functions are only borrowed.
 */
#include "guihost/OX_Menu.h"

#include <algorithm>
#include <strings.h>

namespace OX_Menu {

Item::~Item() = default;
void Item::sortItems(bool) {}

Action::Action(std::string text, OX_Graphic* picture, std::function<void()> function)
    : callback(std::move(function)) {
    title = std::move(text);
    image = picture;
}

Action::~Action() = default;

// The check mark flips before the callback runs, so the callback sees the new state. An id that is
// not this action's own is passed on to its alternate.
bool Action::handleSelection(int32_t id) {
    if (id == nativeId) {
        if (flags & Checkable) {
            if (flags & Checked)
                flags &= ~Checked;
            else
                flags |= Checkable | Checked;
        }
        if (callback) callback();
        return true;
    }
    return alternate ? alternate->handleSelection(id) : false;
}

Item* Action::findItemById(int32_t id) {
    if (id == nativeId) return this;
    return alternate ? alternate->findItemById(id) : nullptr;
}

void Action::buildNative(OX_MenuHost* vm, int32_t parent, int32_t buildTag, int32_t& counter) {
    // The running counter fills the high half and the build tag the low 16 bits: counter 3 with
    // tag 7 gives 0x30007. The counter is shared by reference through the whole tree, which keeps
    // the ids apart. The alternate takes the next one and lands right behind its main item under
    // the same parent.
    nativeId = (counter << 16) | (buildTag & 0xFFFF);
    ++counter;
    if (vm) vm->addMenuItem(parent, nativeId, title.c_str(), image, static_cast<int32_t>(flags), nullptr, 0);
    if (alternate) alternate->buildNative(vm, parent, buildTag, counter);
}

void Action::setEnabled(bool enabled) {
    if (enabled)
        flags &= ~Disabled;
    else
        flags |= Disabled;
}

void Action::setCheckable() {
    flags |= Checkable;
    flags &= ~Checked;
}

void Action::setChecked(bool checked) {
    // A selection flips the mark only on checkable items, so setting a state also makes the item
    // checkable, even when the state is off.
    flags |= Checkable;
    if (checked)
        flags |= Checked;
    else
        flags &= ~Checked;
}

void SeparatorItem::buildNative(OX_MenuHost* vm, int32_t parent, int32_t, int32_t&) {
    // Separators pass id 0 and leave the counter alone, so they use up no id.
    if (vm) vm->addMenuItem(parent, 0, "-", nullptr, Separator, nullptr, 0);
}

Menu::Menu(NoViewMan, int32_t menuTag) : tag(menuTag) {}

Menu::Menu(OX_MenuHost* vm, int32_t menuTag) : viewMan(vm), tag(menuTag) {}

Menu::Menu(OX_MenuHost* vm, std::string text, bool noTranslate, OX_Graphic* picture, int32_t menuTag)
    : viewMan(vm), tag(menuTag) {
    title = translated(std::move(text), noTranslate);
    image = picture;
}

Menu::~Menu() {
    selectionObserver = nullptr;
    items.clear();
}

std::string Menu::translated(std::string text, bool noTranslate) const {
    if (!viewMan || noTranslate) return text;
    return viewMan->translate(text);
}

void Menu::addSeparator() { items.push_back(std::make_unique<SeparatorItem>()); }

Action* Menu::addAction(std::string text, bool noTranslate, OX_Graphic* picture, std::function<void()> function) {
    auto action = std::make_unique<Action>(translated(std::move(text), noTranslate), picture, std::move(function));
    // The item has its own allocation, so this pointer survives growth and sorting of `items`; it
    // ends when the item is destroyed.
    Action* raw = action.get();
    items.push_back(std::move(action));
    return raw;
}

Action* Menu::addActionNoData(std::string text, bool noTranslate, std::function<void()> function) {
    return addAction(std::move(text), noTranslate, nullptr, std::move(function));
}

Action* Menu::addSimpleAction(std::string text, std::function<void()> function) {
    return addAction(std::move(text), false, nullptr, std::move(function));
}

Action* Menu::addAlternateAction(Action* action, std::string text, std::function<void()> function) {
    if (!action) return nullptr;
    auto alternate = std::make_unique<Action>(translated(std::move(text), false), nullptr, std::move(function));
    action->flags |= HasAlternate;
    action->flags &= ~IsAlternate;
    alternate->flags |= IsAlternate;
    alternate->flags &= ~HasAlternate;
    // An alternate set earlier is destroyed here, and pointers to it end with it.
    action->alternate = std::move(alternate);
    return action->alternate.get();
}

Menu* Menu::addSubMenu(const std::string& text, bool noTranslate, OX_Graphic* picture) {
    // The text is translated here, so the constructor is told not to translate it a second time.
    auto sub = std::make_unique<Menu>(viewMan, translated(text, noTranslate), true, picture, 2);
    Menu* raw = sub.get();
    items.push_back(std::move(sub));
    return raw;
}

Menu* Menu::appendSubMenu(Menu&& menu) {
    auto sub = std::make_unique<Menu>(menu.viewMan, menu.title, true, menu.image, menu.tag);
    sub->items = std::move(menu.items);
    menu.items.clear();
    sub->selectionObserver = std::move(menu.selectionObserver);
    Menu* raw = sub.get();
    items.push_back(std::move(sub));
    return raw;
}

// With A, B here and C, D in `other`, mode 1 gives A, B, C, D and any other mode gives C, D, A, B.
// `other` ends up empty but keeps its title and observer.
void Menu::mergeItems(Menu& other, int32_t mode) {
    // Merging a menu into itself would grow the vector while the loop walks it, and then clear it.
    if (&other == this) return;
    if (mode == 1) {
        for (auto& item : other.items) items.push_back(std::move(item));
    } else {
        std::vector<std::unique_ptr<Item>> merged = std::move(other.items);
        for (auto& item : items) merged.push_back(std::move(item));
        items = std::move(merged);
    }
    other.items.clear();
}

bool Menu::handleSelection(int32_t id) {
    bool handled = false;
    for (auto& item : items)
        if (item->handleSelection(id)) {
            handled = true;
            break;
        }
    // The observer hears of misses too. A submenu searched in vain reports false to its own
    // observer before the search moves on, and an inner menu reports before the outer one. The
    // menu must still exist after the action's callback, since its observer is read here.
    if (selectionObserver) selectionObserver(handled);
    return handled;
}

Item* Menu::findItemById(int32_t id) {
    for (auto& item : items)
        if (Item* hit = item->findItemById(id)) return hit;
    return nullptr;
}

void Menu::buildItems(OX_MenuHost* vm, int32_t parent, int32_t buildTag, int32_t& counter) {
    for (auto& item : items) item->buildNative(vm, parent, buildTag, counter);
}

void Menu::buildNative(OX_MenuHost* vm, int32_t parent, int32_t buildTag, int32_t& counter) {
    // Without a host the items are still numbered, under parent 0.
    const int32_t number = vm ? vm->addSubMenu(parent, title.c_str(), image, true) : 0;
    buildItems(vm, number, buildTag, counter);
}

void Menu::sortItems(bool recursive) {
    // Case is ignored, and titles that differ only in case keep their present order because the
    // sort is stable.
    std::stable_sort(items.begin(), items.end(), [](const std::unique_ptr<Item>& a, const std::unique_ptr<Item>& b) {
        return strcasecmp(a->title.c_str(), b->title.c_str()) < 0;
    });
    if (recursive)
        for (auto& item : items) item->sortItems(true);
}

std::unique_ptr<Menu> Menu::takeOver() {
    auto kept = std::make_unique<Menu>(viewMan, title, true, image, tag);
    kept->items = std::move(items);
    items.clear();
    kept->selectionObserver = std::move(selectionObserver);
    // A moved-from function has an unspecified state, so it is emptied explicitly.
    selectionObserver = nullptr;
    return kept;
}

}  // namespace OX_Menu
