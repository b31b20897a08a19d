// The shape lab's menus: the lab menu (create, colours per slot, shapes by
// path, background squares, renderer options), the colour menu of one slot,
// the edit menu, and the command handler.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "guihost/OX_Menu.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Shape.h"
#include "skin/OX_View_ShapeView.h"

namespace {

constexpr int32_t kShapeViewMenusSeparator = 0x80000;
// These flags travel in an argument of their own, apart from the item id. An unchecked option
// carries 0x20000, a checked one 0x60000.
constexpr int32_t kCheckable = 0x20000;
constexpr int32_t kChecked = 0x40000;

// Packs the command above the 16-bit kind; handleMenuItem splits it again. Command 112 of kind 5
// becomes 112 * 65536 + 5 = 7340037. A kind must therefore stay below 65536, or it would spill
// into the command.
int32_t shapeMenuItemId(int32_t command, int32_t kind) { return (command << 16) + kind; }
int32_t checkFlags(bool on) { return kCheckable | (on ? kChecked : 0); }

bool startsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Ignores case, unlike startsWith. Names that differ only in case count as equal, and the stable
// sort in collect then keeps them in the host's order.
bool byName(OX_GuiObject* a, OX_GuiObject* b) { return strcasecmp(a->getName(), b->getName()) < 0; }

// The registered objects of one kind (colour or graphic bit), except `self`,
// with state bit A set, sorted by name.
template <class T, class Keep>
std::vector<T*> collect(OX_ViewMan* vm, uint32_t bit, const OX_Object* self, Keep keep) {
    // Without a view manager or object host the count is 0 and the result is empty. The mask is a
    // first filter; the dynamic_cast then confirms the type, so keep is called with a valid
    // pointer only.
    std::vector<T*> out;
    OX_ObjectHost* host = vm ? vm->getObjectHost() : nullptr;
    const int32_t n = host ? host->getCount() : 0;
    for (int32_t i = 0; i < n; ++i) {
        const OX_ObjectHost::Entry e = host->entryAt(i);
        if (!(e.mask & bit) || e.object == self) continue;
        auto* t = dynamic_cast<T*>(e.object);
        if (t && t->getStateBitA() && keep(t)) out.push_back(t);
    }
    std::stable_sort(out.begin(), out.end(), byName);
    return out;
}

std::vector<OX_Colour*> menuColours(OX_ViewMan* vm, const OX_Object* self) {
    return collect<OX_Colour>(vm, OX_GuiObject::kColourFlag, self, [](OX_Colour*) { return true; });
}

// The comparison is case-sensitive: "defaultText" counts as a default name, "Default" does not.
bool isDefaultName(const char* name) { return startsWith(name, "default") || startsWith(name, "WireC"); }

void separator(OX_ViewMan* vm, int32_t parent) { vm->addMenuItem(parent, 0, "-", nullptr, kShapeViewMenusSeparator, nullptr); }

// The kind is the number passed to createShape, and the order of the table is merely the order in
// the menu. Rows can be moved freely, but a changed kind creates another shape.
struct CreateItem {
    const char* title;
    int32_t kind;
};
constexpr CreateItem kCreateItems[] = {
    {"Circ Shape", 1},     {"Ticks", 7},          {"Rot Triangle", 2}, {"Star Shape", 6},    {"Rounded Rect", 3},
    {"Cell Shape", 4},     {"Captioned Rect", 5}, {"Hexrect", 8},      {"OX_MiterTest", 9}, {"OX_RingTest", 10},
};
// The position is the tolerance index, so this list must stay in step with kToleranceCount and
// toleranceFor. Index 2, the lab's initial setting, is "1/8th pixel" and is sent as command 112.
constexpr const char* kToleranceTitles[] = {"Off", "1/16th pixel", "1/8th pixel", "1/4th pixel", "1/2th pixel"};

}  // namespace

// Builds the menu item by item between beginMenu and popupItemMenu, with parent 0 as the top
// level. Each item carries an id and a user pointer, and handleMenuItem acts on these two alone,
// so both must match what it expects for that kind.
void OX_View_ShapeView::showShapeLabMenu(const vec2& point) {
    OX_ViewMan* vm = viewMan;
    if (!vm) return;
    vm->beginMenu(this, point, 0);
    const int32_t create = vm->addSubMenu(0, "Create new", nullptr, false);
    for (const CreateItem& item : kCreateItems)
        vm->addMenuItem(create, shapeMenuItemId(item.kind, kKindCommand), item.title, nullptr, 0, nullptr);
    separator(vm, 0);

    // "Duplicate" and "Rename" are left out: nothing in the lab acts on them.
    OX_Shape* shape = getShape();
    // Without a selected shape, or with one that uses no colours, the slot menus are left out
    // entirely.
    if (shape && shape->colourCount() > 0) {
        const std::vector<OX_Colour*> colours = menuColours(vm, this);
        OX_Colour* current = vm->getLastChosenColour();
        const int32_t used = std::min(shape->colourCount(), OX_Shape::kColourSlots);
        for (int32_t i = 0; i < used; ++i) {
            char title[32];
            title[0] = 0;
            shape->colourName(i, title, sizeof title);
            const int32_t slot = vm->addSubMenu(0, title, nullptr, true);
            // All items of one slot share this id, which names the slot; the colour travels as the
            // user pointer. "None" passes null and so empties the slot.
            const int32_t id = shapeMenuItemId(i, kKindSlotColour);
            vm->addMenuItem(slot, id, "None", nullptr, 0, nullptr);
            separator(vm, slot);
            if (current) {
                vm->addMenuItem(slot, id, current->getName(), nullptr, 0, current);
                separator(vm, slot);
            }
            const int32_t standard = vm->addSubMenu(slot, "Standard", nullptr, false);
            const int32_t defaults = vm->addSubMenu(slot, "Default", nullptr, false);
            OX_Colour* inSlot = shape->getColour(i);
            for (OX_Colour* c : colours) {
                const char* name = c->getName();
                // The name is tested first here: a default name goes to "Default" whatever its
                // state bit B says. Of the rest, colours with the bit clear go directly into the
                // slot's menu and the others into "Standard".
                const int32_t parent = isDefaultName(name) ? defaults : c->isStateBitBClear() ? slot : standard;
                vm->addMenuItem(parent, id, name, nullptr, checkFlags(c == inSlot), c);
            }
        }
        separator(vm, 0);
    }

    // A shortcut to the graphic chosen last, offered under the same conditions as the shape list
    // below: a shape with state bit A set and bit B clear. It can therefore appear twice in the
    // menu.
    OX_Graphic* edited = vm->getLastChosenGraphic();
    if (edited && edited->getGraphicKind() == OX_Graphic::kKindShape && edited->isStateBitBClear() &&
        edited->getStateBitA()) {
        vm->addMenuItem(0, kKindSelectShape, edited->getName(), edited, 0, edited);
        separator(vm, 0);
    }

    const std::vector<OX_Graphic*> shapes = collect<OX_Graphic>(vm, OX_GuiObject::kGraphicFlag, this, [](OX_Graphic* g) {
        return g->isStateBitBClear() && g->getGraphicKind() == OX_Graphic::kKindShape;
    });
    const int32_t paths = OX_ViewMan::getNumPaths();
    // Entry 0 stays 0, the top level, and the size is at least 1 even without paths. With three
    // paths, submenus exist for 1 and 2, while a shape with path index 0, -1 or 5 is listed at the
    // top level.
    std::vector<int32_t> pathMenus(static_cast<size_t>(std::max(paths, 1)), 0);
    for (int32_t p = 1; p < paths; ++p) {
        const char* title = OX_ViewMan::getPathName(p);
        pathMenus[static_cast<size_t>(p)] = vm->addSubMenu(0, title ? title : "", nullptr, false);
    }
    for (OX_Graphic* g : shapes) {
        const int32_t p = g->getPathIndex();
        const int32_t parent = p > 0 && p < paths ? pathMenus[static_cast<size_t>(p)] : 0;
        vm->addMenuItem(parent, kKindSelectShape, g->getName(), g, 0, g);
    }
    separator(vm, 0);

    // Any graphic of equal width and height qualifies, whatever its kind and state bit B.
    const std::vector<OX_Graphic*> squares = collect<OX_Graphic>(
        vm, OX_GuiObject::kGraphicFlag, this, [](OX_Graphic* g) { return g->getWidth() == g->getHeight(); });
    if (!squares.empty()) {
        const int32_t menu = vm->addSubMenu(0, "Background Squares", nullptr, false);
        const int32_t id = shapeMenuItemId(kCmdBackground, kKindCommand);
        vm->addMenuItem(menu, id, "None", nullptr, 0, nullptr);
        separator(vm, menu);
        for (OX_Graphic* g : squares) vm->addMenuItem(menu, id, g->getName(), g, 0, g);
    }

    vm->addMenuItem(0, shapeMenuItemId(kCmdPreferNative, kKindCommand), "Prefer native drawing", nullptr,
                    checkFlags(preferNativeDrawing), nullptr);
    vm->addMenuItem(0, shapeMenuItemId(kCmdSupersize, kKindCommand), "Supersize", nullptr, checkFlags(supersize), nullptr);
    vm->addMenuItem(0, shapeMenuItemId(kCmdBenchmark, kKindCommand), "Benchmark", nullptr, checkFlags(benchmark), nullptr);
    const int32_t tolerance = vm->addSubMenu(0, "Optimize Tolerance", nullptr, false);
    for (int32_t i = 0; i < kToleranceCount; ++i)
        vm->addMenuItem(tolerance, shapeMenuItemId(kCmdToleranceFirst + i, kKindCommand), kToleranceTitles[i], nullptr,
                        checkFlags(i == toleranceIndex), nullptr);
    vm->popupItemMenu();
}

// Unlike the slot menus of the lab menu, this one doesn't pass through handleMenuItem: each action
// holds its colour and calls applyColourChange itself. Nothing is shown when no shape is selected.
void OX_View_ShapeView::runColourMenu(const vec2& point, int32_t slot) {
    OX_ViewMan* vm = viewMan;
    OX_Shape* shape = getShape();
    if (!vm || !shape) return;
    OX_Colour* inSlot = shape->getColour(slot);
    OX_Menu::Menu menu(vm, 0);
    // Every action checks again that a shape is selected when it runs.
    auto assign = [this, slot](OX_Colour* colour) {
        if (getShape()) applyColourChange(colour, slot);
    };
    menu.addAction("None", true, nullptr, [assign] { assign(nullptr); });
    menu.addSeparator();
    if (OX_Colour* current = vm->getLastChosenColour()) {
        menu.addAction(current->getName(), true, nullptr, [assign, current] { assign(current); });
        menu.addSeparator();
    }
    OX_Menu::Menu* standard = menu.addSubMenu("Standard", false, nullptr);
    OX_Menu::Menu* defaults = menu.addSubMenu("Default", false, nullptr);
    for (OX_Colour* c : menuColours(vm, this)) {
        const char* name = c->getName();
        // State bit B is tested first here, so a colour with the bit set goes to "Standard" even
        // under a default name. Only those with the bit clear are then divided by name.
        OX_Menu::Menu* parent = !c->isStateBitBClear() ? standard : isDefaultName(name) ? defaults : &menu;
        OX_Menu::Action* action = parent->addAction(name, true, nullptr, [assign, c] { assign(c); });
        action->setCheckable();
        action->setChecked(c == inSlot);
    }
    vm->popupMenu(point, 0, &menu);
}

// When not standalone, the caller already has a menu open and the base class just adds to it.
// Otherwise this method begins the menu and pops it up itself, which is why the base class gets
// false in both cases. The standalone result tells whether popupItemMenu returned something other
// than 0.
bool OX_View_ShapeView::performEditMenu(const vec2* point, bool standalone) {
    if (!viewMan) return false;
    if (!standalone) {
        OX_ViewControl::performEditMenu(point, false);
        return true;
    }
    beginEditMenu(point);
    OX_ViewControl::performEditMenu(point, false);
    return viewMan->popupItemMenu() != 0;
}

// Index 0 counts as handled and changes nothing. Items with another tag, without an entry or with
// an unknown kind or command go to the base class, so its own edit menu items keep working.
bool OX_View_ShapeView::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    if (index == 0) return true;
    if (tag != 0) return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    if (!entry) return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
    const int32_t kind = entry->id & 0xffff;
    // The unsigned shift keeps the command from turning negative when the top bit of the id is
    // set.
    const int32_t command = static_cast<int32_t>(static_cast<uint32_t>(entry->id) >> 16);
    if (kind == kKindSelectShape) {
        // The pointer was stored as an OX_Graphic, so it must be cast back to exactly that type
        // before dynamic_cast may look for the shape. A graphic that is no shape results in
        // selectShape(nullptr).
        selectShape(dynamic_cast<OX_Shape*>(static_cast<OX_Graphic*>(entry->userData)));
        return true;
    }
    if (kind == kKindSlotColour) {
        applyColourChange(static_cast<OX_Colour*>(entry->userData), command);
        return true;
    }
    if (kind != kKindCommand) return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
    // These are the kinds of kCreateItems. The remaining commands start at 100, and a new one must
    // stay clear of 1 to 10 and of the tolerance range 110 to 114.
    if (command >= 1 && command <= 10) {
        createShape(command);
    } else if (command == kCmdPreferNative) {
        preferNativeDrawing = !preferNativeDrawing;
    } else if (command == kCmdSupersize) {
        if (OX_ViewControl* pane = getParentControl()) {
            // The factor depends on the flag before it flips: the first choice doubles the pane
            // and the next halves it, which returns to the original size.
            const float factor = supersize ? 0.5f : 2.0f;
            pane->scaleBy(false, false, factor, factor);
        }
        supersize = !supersize;
    } else if (command == kCmdBenchmark) {
        benchmark = !benchmark;
    } else if (command >= kCmdToleranceFirst && command < kCmdToleranceFirst + kToleranceCount) {
        toleranceIndex = command - kCmdToleranceFirst;
    } else if (command == kCmdBackground) {
        auto* g = static_cast<OX_Graphic*>(entry->userData);
        // "None" carries a null pointer and stores -1, the same value the lab starts with.
        backgroundId = g ? g->getInstanceId() : -1;
    } else {
        return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
    }
    // Reached only by the commands handled above; choosing a shape or a slot colour has already
    // returned.
    redraw();
    return true;
}
