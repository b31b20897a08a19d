// The skin editor's context menu of a control: creating child controls,
// binding ports to parameters and listeners to provider ports, graphics,
// colours, layers, templates, stacking order, lock and rename; and the
// execution of its commands and of the normal-mode parameter menu commands.
//
// A command is the kind in the low 16 bits and the argument in the high 16
// bits of the entry's id; kind 29 packs the port in bits 24..31 and the meta
// parameter in bits 16..23.
//
// Threads: GUI thread only.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewControlUndo.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_View_ControlsRegistrar.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/object/OX_Types.h"

namespace {

// These are separate bits, so an entry can combine them: a tick box that is on is kCheckable |
// kChecked, which is 0x60000. handleMenuItem reads kChecked back from the entry when it toggles
// the port lock.
constexpr uint32_t kCheckable = 0x20000, kChecked = 0x40000, kSeparator = 0x80000, kWholeSelection = 0x200000,
                   kDisabled = 0x400000;
// The limit counts ports times modules. Three ports on 33 modules make 99 pairs and still get the
// nested menus, while three ports on 34 modules make 102 and get the long form.
constexpr int32_t kLongFormPairs = 101;
constexpr int32_t kMsgControlCreated = 202;

// The process-wide module whose parameters the long form lists.
int32_t gParameterMenuModule = 0;

// The kind must fit in 16 bits, or it would spill into the argument. Kind 7 with argument 3 gives
// 0x00030007, which handleMenuItem splits back into 7 and 3.
int32_t command(int32_t kind, int32_t argument) { return kind | (argument << 16); }

int32_t addSeparator(OX_ViewMan* vm, int32_t parent) { return vm->addMenuItem(parent, 0, "-", nullptr, kSeparator, nullptr); }

// A port without a type accepts nothing, because the loop condition tests the pointer before it
// reads the number of kinds.
bool accepts(const OX_PortType* type, int32_t kind) {
    for (int32_t k = 0; type && k < type->numKinds; ++k)
        if (type->kinds[k] == kind) return true;
    return false;
}

const char* moduleName(const OX_ModuleTableEntry* m) { return m ? m->longName : ""; }

// Titles the menu keeps until it ends (the table holds the pointers).
struct MenuTitles {
    // The prefix "Module: " takes 8 of the 31 usable characters, so a module name is cut after 23.
    // The cut affects the title shown and not the choice, which goes by module index.
    char module[32];
    char styleFrom[64];
    char sizeFrom[64];
    // The longest entry, "Layer 32", needs 9 bytes with its terminator and so fits in 12.
    char layerNames[32][12];
};
// One instance serves the whole process. The layer names are written once on the first call, while
// the module and template titles are overwritten whenever a menu that shows them is built, so two
// menus cannot keep different titles at the same time.
MenuTitles& titles() {
    static MenuTitles t = [] {
        MenuTitles m{};
        for (int i = 0; i < 32; ++i) std::snprintf(m.layerNames[i], sizeof m.layerNames[i], "Layer %d", i + 1);
        return m;
    }();
    return t;
}

// Names that differ just in case compare as equal here. The stable sort in addColoursMenu then
// leaves them in the order in which the host lists them.
bool caseLess(OX_GuiObject* a, OX_GuiObject* b) { return strcasecmp(a->getName(), b->getName()) < 0; }

// The head of one slot's submenu: "None", a separator, and the last object
// chosen (when there is one) with its separator; answers the submenu.
int32_t addSlotMenu(OX_ViewMan* vm, int32_t parent, const char* title, int32_t id, OX_GuiObject* last) {
    const int32_t menu = vm->addSubMenu(parent, title, nullptr, false);
    // "None" has the same id as the real objects of the slot and differs in its null user data.
    // The SetColour and SetGraphic cases therefore need no special branch: they pass the null
    // pointer on to the slot and to the last-chosen setter.
    vm->addMenuItem(menu, id, "None", nullptr, 0, nullptr);
    addSeparator(vm, menu);
    if (last) {
        // This is a shortcut, so the same object can appear again further down in the lists that
        // the caller appends.
        vm->addMenuItem(menu, id, last->getName(), nullptr, 0, last);
        addSeparator(vm, menu);
    }
    return menu;
}

}  // namespace

int32_t OX_ViewControl::getParameterMenuModule() { return gParameterMenuModule; }
// The index is stored unchecked. addParameterMenu puts it back to 0 if it lies outside the current
// module count before using it, so a value left over from a larger module table does no harm
// there.
void OX_ViewControl::setParameterMenuModule(int32_t module) { gParameterMenuModule = module; }

// Appends matches to out without clearing it, in the order control, its descendants, next sibling.
// The walk also takes in the siblings that follow the starting control, not just its own subtree:
// starting at A, with child A1 and next sibling B, it visits A, A1, B. A null typeName matches
// nothing.
void OX_ViewControl::collectControlsOfType(const char* typeName, std::vector<OX_ViewControl*>& out) {
    // Siblings iterate; only the descent into children recurses.
    for (OX_ViewControl* c = this; c; c = c->getNextControl()) {
        const char* type = c->getTypeName();
        if (typeName && type && std::strcmp(type, typeName) == 0) out.push_back(c);
        if (OX_ViewControl* child = c->getFirstChildControl()) child->collectControlsOfType(typeName, out);
    }
}

// ---------------------------------------------------------------------------
// Building the menu

void OX_ViewControl::addParameterMenu() {
    // viewMan must be set before this runs; performEditMenu, which calls it, has already returned
    // if it is null. Without an interface or ports no "Parameters" submenu is created at all.
    OX_View_Interface* vi = viewInterface();
    if (!vi || numPorts == 0) return;
    const int32_t parameters = viewMan->addSubMenu(0, "Parameters", nullptr, false);
    const int32_t modules = vi->getNumModules();
    const int32_t total = vi->getNumParameters();
    // Adds one parameter under a port's menu. The port travels in the id and the parameter in the
    // user data, which is the pair the ConnectParameter case passes to connectParameterPort. The
    // tick compares parameter ids rather than pointers, and an unconnected port ticks nothing.
    auto addParameter = [&](int32_t menu, int32_t port, const ParamInfo* p) {
        const bool connected = ports[port].parameter && ports[port].parameter->ParamID == p->ParamID;
        viewMan->addMenuItem(menu, command(OX_EditMenuCmd_ConnectParameter, port), p->longName, nullptr,
                             connected ? kCheckable | kChecked : kCheckable, const_cast<ParamInfo*>(p));
    };
    auto portKinds = [](const OX_PortType* type) {
        std::vector<int32_t> kinds;
        for (int32_t k = 0; type && k < type->numKinds; ++k) kinds.push_back(type->kinds[k]);
        return kinds;
    };

    // Short form: port, then module, then parameter, three levels deep. It is kept to small tables
    // because every port repeats the module submenus and scans the whole parameter table.
    if (numPorts * modules < kLongFormPairs) {
        for (int32_t port = 0; port < numPorts; ++port) {
            const OX_PortType* type = ports[port].type;
            std::vector<int32_t> counts;
            // The call answers the total for this port's kinds and fills counts per module. The
            // total decides between a greyed entry and a submenu, and the counts keep modules
            // without a match from getting an empty submenu.
            const int32_t matching = vi->collectModuleParameterCounts(counts, portKinds(type));
            const char* portName = type ? type->name : "";
            if (matching <= 0) {
                viewMan->addMenuItem(parameters, 0, portName, nullptr, kDisabled, nullptr);
                continue;
            }
            const int32_t portMenu = viewMan->addSubMenu(parameters, portName, nullptr, false);
            // Maps a module index to its submenu, with -1 for a module that got none. The loop
            // over the parameters below relies on that mark to drop parameters whose module has no
            // submenu.
            std::vector<int32_t> moduleMenus(static_cast<size_t>(modules), -1);
            for (int32_t m = 0; m < modules; ++m) {
                const OX_ModuleTableEntry* entry = vi->getModuleInfo(m);
                // counts may be shorter than the module table, so its size is tested before it is
                // indexed.
                if (entry && entry->hasParameters && m < static_cast<int32_t>(counts.size()) && counts[m] > 0)
                    moduleMenus[m] = viewMan->addSubMenu(portMenu, moduleName(entry), nullptr, false);
            }
            for (int32_t i = 0; i < total; ++i) {
                const ParamInfo* p = vi->getParamInfo(i, false);
                if (!p || (p->flags & ParamInfo::kFlagPresetOnly) || !accepts(type, p->kind)) continue;
                // The range test on moduleId must come first, since the id is used as an index
                // into moduleMenus.
                if (p->moduleId >= 0 && p->moduleId < modules && moduleMenus[p->moduleId] >= 0)
                    addParameter(moduleMenus[p->moduleId], port, p);
            }
        }
        return;
    }

    // Long form: one module at a time, chosen under "Select Module".
    if (gParameterMenuModule < 0 || gParameterMenuModule >= modules) gParameterMenuModule = 0;
    const int32_t module = gParameterMenuModule;
    std::snprintf(titles().module, sizeof titles().module, "Module: %s", moduleName(vi->getModuleInfo(module)));
    viewMan->addMenuItem(parameters, 0, titles().module, nullptr, 0, nullptr);
    for (int32_t port = 0; port < numPorts; ++port) {
        const OX_PortType* type = ports[port].type;
        // The matches are gathered before anything is added to the menu, because an empty result
        // has to become a greyed entry instead of a submenu.
        std::vector<const ParamInfo*> found;
        for (int32_t i = 0; i < total; ++i) {
            const ParamInfo* p = vi->getParamInfo(i, false);
            if (p && p->moduleId == module && !p->isPresetOnly() && accepts(type, p->kind)) found.push_back(p);
        }
        const char* portName = type ? type->name : "";
        if (found.empty()) {
            viewMan->addMenuItem(parameters, 0, portName, nullptr, kDisabled, nullptr);
            continue;
        }
        const int32_t portMenu = viewMan->addSubMenu(parameters, portName, nullptr, false);
        for (const ParamInfo* p : found) addParameter(portMenu, port, p);
    }
    addSeparator(viewMan, parameters);
    // Choosing a module here just stores its index, and the parameters listed above change the
    // next time the menu is built. Modules without parameters are left out of the choice.
    const int32_t select = viewMan->addSubMenu(parameters, "Select Module", nullptr, false);
    for (int32_t m = 0; m < modules; ++m) {
        const OX_ModuleTableEntry* entry = vi->getModuleInfo(m);
        if (!entry || !entry->hasParameters) continue;
        viewMan->addMenuItem(select, command(OX_EditMenuCmd_SelectModule, m), moduleName(entry), nullptr,
                             m == module ? kCheckable | kChecked : kCheckable, nullptr);
    }
}

void OX_ViewControl::addColoursMenu() {
    if (numColours == 0 || !viewMan) return;
    // The colours are collected and sorted once, then reused for each slot. Gradients are left
    // out, and the mask test spares entries that are not colours the dynamic_cast.
    std::vector<OX_Colour*> offered;
    if (OX_ObjectHost* host = getHost()) {
        for (int32_t i = 0; i < host->getCount(); ++i) {
            const OX_ObjectHost::Entry e = host->entryAt(i);
            if (e.object == this || !(e.mask & OX_GuiObject::kColourFlag)) continue;
            auto* colour = dynamic_cast<OX_Colour*>(e.object);
            if (colour && !colour->isGradient()) offered.push_back(colour);
        }
    }
    std::stable_sort(offered.begin(), offered.end(), caseLess);
    OX_Colour* last = viewMan->getLastChosenColour();
    const int32_t colours = viewMan->addSubMenu(0, "Colours", nullptr, false);
    for (int32_t slot = 0; slot < numColours; ++slot) {
        const int32_t menu =
            addSlotMenu(viewMan, colours, getColourName(slot), command(OX_EditMenuCmd_SetColour, slot), last);
        // Both submenus are created before the colours are distributed, so they stand above the
        // colours that go straight into the slot's menu, and they are there even when they stay
        // empty.
        const int32_t standard = viewMan->addSubMenu(menu, "Standard", nullptr, false);
        const int32_t defaults = viewMan->addSubMenu(menu, "Default", nullptr, false);
        OX_Colour* current = getColour(slot);
        for (OX_Colour* colour : offered) {
            const char* name = colour->getName();
            int32_t parent = menu;
            // The name prefix is tested before the state bit, so a colour named "default..." lands
            // under "Default" whatever its state. The test is case-sensitive, unlike the sort:
            // "Default text" does not match it.
            if (std::strncmp(name, "default", 7) == 0 || std::strncmp(name, "WireC", 5) == 0)
                parent = defaults;
            else if (!colour->isStateBitBClear())
                parent = standard;
            // The colours of one slot share a single id, and the object in the user data tells
            // them apart. An empty slot has a null current colour, so nothing is ticked.
            viewMan->addMenuItem(parent, command(OX_EditMenuCmd_SetColour, slot), name, nullptr,
                                 colour == current ? kCheckable | kChecked : kCheckable, colour);
        }
    }
}

void OX_ViewControl::beginEditMenu(const vec2* point) {
    if (!viewMan) return;
    // The tag given here comes back in handleMenuItem, where it selects the editor commands over
    // the parameter menu commands. A null point opens the menu at the default vec2.
    viewMan->beginMenu(this, point ? *point : vec2{}, kEditMenuTag);
    viewMan->addMenuItem(0, 0, name, nullptr, 0, nullptr);
}

// With begin set, this starts the menu, fills it and pops it up, and the answer tells whether the
// popup returned something other than zero. Without it, the entries are appended to a menu the
// caller has already begun; nothing pops up and the answer is true. Outside edit mode no entries
// are added beyond the title from beginEditMenu.
bool OX_ViewControl::performEditMenu(const vec2* point, bool begin) {
    if (!viewMan) return false;
    OX_ViewMan* vm = viewMan;
    if (begin) beginEditMenu(point);
    if (vm->isEditMode()) {
        OX_View_Interface* vi = viewInterface();
        // A missing interface counts as zero modules, so the module loops below do not run and vi
        // is not dereferenced there.
        const int32_t modules = vi ? vi->getNumModules() : 0;
        // Create control (containers only).
        if (container) {
            const int32_t create = vm->addSubMenu(0, "create control", nullptr, false);
            OX_View_ControlsRegistrar* registrar = OX_View_ControlsRegistrar::existing();
            // Adds the registered types of one category and answers the index of the last entry,
            // or -1 if there was none. A missing registrar behaves like an empty list. The type
            // record goes into the user data, where the CreateControl case finds the factory and
            // default size.
            auto addTypes = [&](int32_t menu, int32_t category) {
                int32_t last = -1;
                for (OX_ControlTypeInfo* t = registrar ? registrar->getFirstType() : nullptr; t; t = t->next)
                    if (t->group == category)
                        last = vm->addMenuItem(menu, OX_EditMenuCmd_CreateControl, t->name, nullptr, 0, t);
                return last;
            };
            addTypes(create, 0);
            int32_t last = addSeparator(vm, create);
            const int32_t afterTypes = addTypes(create, 1);
            // With no types in the category, last keeps the index of the separator instead of
            // taking the -1. The group loop below follows the same rule.
            if (afterTypes >= 0) last = afterTypes;
            static const struct {
                const char* title;
                int32_t category;
            } kGroups[] = {{"Curves and Graphs", 3}, {"Browsing", 2}, {"Layout", 4}, {"Other", 5}, {"UI Editor", 6}};
            for (const auto& g : kGroups) {
                const int32_t groupLast = addTypes(vm->addSubMenu(create, g.title, nullptr, false), g.category);
                if (groupLast >= 0) last = groupLast;
            }
            int32_t beforeModules = last != 0 ? addSeparator(vm, create) : 0;
            const int32_t moduleMenu = vm->addSubMenu(create, "module", nullptr, false);
            // Starts from the separator's index so that the test after the loop also works when
            // there are no modules.
            int32_t lastModule = beforeModules;
            for (int32_t m = 0; m < modules; ++m)
                lastModule = vm->addMenuItem(moduleMenu, command(OX_EditMenuCmd_CreateModuleControls, m),
                                             moduleName(vi->getModuleInfo(m)), nullptr, 0, nullptr);
            if (lastModule != 0) addSeparator(vm, create);
            const int32_t reassign = vm->addSubMenu(create, "reassign children", nullptr, false);
            for (int32_t m = 0; m < modules; ++m)
                vm->addMenuItem(reassign, command(OX_EditMenuCmd_ReassignChildren, m), moduleName(vi->getModuleInfo(m)),
                                nullptr, 0, nullptr);
        }
        addParameterMenu();
        // Listeners: every control named with a leading "_" offers its ports.
        if (numListeners > 0) {
            const int32_t listeners = vm->addSubMenu(0, "Listeners", nullptr, false);
            for (int32_t slot = 0; slot < numListeners; ++slot) {
                const OX_PortType* decl = getListenerDecl(slot);
                int32_t submenu = vm->addSubMenu(listeners, decl ? decl->name : "", nullptr, false);
                // The slot number and the address of the submenu index travel with the message, so
                // the receivers can add their ports to this submenu. The ConnectListener case
                // expects the slot as the argument and the provider's port as the user data.
                send(kControlMask, kMsgFindListenerProviders, slot, &submenu);
            }
        }
        // Graphics.
        if (numGraphics > 0) {
            OX_Graphic* last = vm->getLastChosenGraphic();
            const int32_t graphics = vm->addSubMenu(0, "Graphics", nullptr, false);
            for (int32_t slot = 0; slot < numGraphics; ++slot) {
                const int32_t menu =
                    addSlotMenu(vm, graphics, getGraphicName(slot), command(OX_EditMenuCmd_SetGraphic, slot), last);
                // Passes on the same id as the "None" entry, so a graphic chosen from the list
                // reaches the SetGraphic case with the right slot.
                vm->addGraphicsMenu(menu, command(OX_EditMenuCmd_SetGraphic, slot));
            }
        }
        addColoursMenu();
        // Layer mask: never emptied by a toggle.
        const int32_t layers = vm->addSubMenu(0, "LayerMask", nullptr, false);
        OX_ViewControl* parent = getParentControl();
        for (int32_t k = 0; k < 32; ++k) {
            // The names come from the parent's items. A control without a parent, or a layer for
            // which the parent has no name, falls back to "Layer 1" to "Layer 32".
            const char* title = parent ? parent->getItemName(k) : nullptr;
            if (!title) title = titles().layerNames[k];
            vm->addMenuItem(layers, command(OX_EditMenuCmd_LayerMask, k), title, nullptr,
                            (static_cast<uint32_t>(layerMask) >> k) & 1u ? kCheckable | kChecked : kCheckable, nullptr);
        }
        int32_t last = addSeparator(vm, layers);
        // Argument 32 is one past the last layer bit. The LayerMask case reads it as a request to
        // set the full mask rather than to toggle a bit.
        last = vm->addMenuItem(layers, command(OX_EditMenuCmd_LayerMask, 32), "all layers", nullptr, 0, nullptr);
        // These are the items of this control itself, whereas the layer names above were those of
        // its parent.
        if (getNumItems() > 0) {
            if (last != 0) addSeparator(vm, 0);
            const int32_t items = vm->addSubMenu(0, "Layers", nullptr, false);
            vm->addMenuItem(items, OX_EditMenuCmd_CreateItem, "Create New", nullptr, 0, nullptr);
            last = addSeparator(vm, items);
            for (int32_t k = 0; k < getNumItems(); ++k) {
                const char* item = getItemName(k);
                last = vm->addMenuItem(items, command(OX_EditMenuCmd_SelectItem, k), item ? item : "", nullptr, 0,
                                       nullptr);
            }
        }
        bool anyGraphic = false;
        // Looks for a filled slot first, so that a control with empty graphic slots gets no empty
        // "size to fit" submenu.
        for (int32_t slot = 0; slot < numGraphics; ++slot) anyGraphic = anyGraphic || getGraphic(slot);
        if (anyGraphic) {
            const int32_t fit = vm->addSubMenu(0, "size to fit", nullptr, false);
            for (int32_t slot = 0; slot < numGraphics; ++slot)
                if (OX_Graphic* g = getGraphic(slot))
                    vm->addMenuItem(fit, OX_EditMenuCmd_SizeToFit, g->getName(), nullptr, 0, g);
        }
        const int32_t templateSeparator = last != 0 ? addSeparator(vm, 0) : 0;
        vm->addMenuItem(0, OX_EditMenuCmd_MarkAsTemplate, "mark as template", nullptr, 0, this);
        // The two "from" entries exist only while a template is marked. Their titles are rebuilt
        // here from its present name, which is cut after 52 characters in the style title and
        // after 53 in the size title.
        if (OX_ViewControl* tmpl = vm->getTemplateControl()) {
            std::snprintf(titles().styleFrom, sizeof titles().styleFrom, "style from %s", tmpl->getName());
            std::snprintf(titles().sizeFrom, sizeof titles().sizeFrom, "size from %s", tmpl->getName());
            vm->addMenuItem(0, OX_EditMenuCmd_StyleFromTemplate, titles().styleFrom, nullptr, kWholeSelection, tmpl);
            vm->addMenuItem(0, OX_EditMenuCmd_SizeFromTemplate, titles().sizeFrom, nullptr, kWholeSelection, tmpl);
        }
        // Closes the template block just when a separator opened it above.
        if (templateSeparator != 0) addSeparator(vm, 0);
        vm->addMenuItem(0, command(OX_EditMenuCmd_ZOrder, 0), "bring to front", nullptr, 0, nullptr);
        vm->addMenuItem(0, command(OX_EditMenuCmd_ZOrder, 1), "send to back", nullptr, 0, nullptr);
        if (!(editFlags & kEditNoLockEntry))
            vm->addMenuItem(0, OX_EditMenuCmd_ToggleLocked, "locked", nullptr,
                            (editFlags & kEditLocked) ? kCheckable | kChecked : kCheckable, nullptr);
        vm->addMenuItem(0, OX_EditMenuCmd_RenameControl, "Rename Control", nullptr, 0, nullptr);
        if (getFirstChildControl())
            vm->addMenuItem(0, OX_EditMenuCmd_SelectChildren, "Select Children", nullptr, 0, nullptr);
    }
    if (begin) return vm->popupItemMenu() != 0;
    return true;
}

// ---------------------------------------------------------------------------
// Executing a command

namespace {

// Grows or shrinks the control (and the selection) at its right and bottom
// edges to the size, one undo step.
void sizeTo(OX_ViewControl* control, OX_ViewMan* vm, const char* undoName, float w, float h) {
    // The undo record is pushed before the bounds change and committed after it, so the resize
    // lies inside one step.
    vm->pushUndo(new OX_ViewControl_BoundsUndo(vm, undoName, control, true));
    const OX_Rect& r = *control->getRect();
    // The last two arguments are differences, not sizes. Going from 100 by 50 to 120 by 40 passes
    // +20 and -10, and the zero offsets leave the top left corner in place.
    control->moveAndResizeBy(true, 0, 0, w - r.w, h - r.h);
    vm->commitUndo();
}

}  // namespace

bool OX_ViewControl::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    // Index 0 counts as handled before the entry is looked at, so a null entry is accepted in that
    // case.
    if (index == 0) return true;
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    if (!entry || !viewMan) return false;
    OX_ViewMan* vm = viewMan;
    const int32_t kind = entry->id & 0xffff;
    // The shift is done unsigned because a set top bit would otherwise be carried down and make
    // the argument negative. Arguments thus range from 0 to 65535.
    const int32_t argument = static_cast<int32_t>(static_cast<uint32_t>(entry->id) >> 16);
    OX_View_Interface* vi = viewInterface();

    if (tag == kEditMenuTag) {
        switch (kind) {
            case OX_EditMenuCmd_CreateControl: {
                const auto* type = static_cast<const OX_ControlTypeInfo*>(entry->userData);
                if (!type || !type->factory) return true;
                const vec2 at = point ? *point : vec2{};
                // Turns the menu point into a position relative to this control. With the point at
                // (150, 90) and the control at (100, 60), the new control is placed at (50, 30).
                const OX_Rect rect{at.x - bounds.x, at.y - bounds.y, type->defaultWidth, type->defaultHeight};
                OX_ViewControl* created = type->factory(vm, rect);
                if (!created) return true;
                // The control becomes a child first, and edit mode, visibility and the name label
                // follow. The message goes out last, so its receivers meet a control that is
                // already in the tree and has its label.
                addSubControl(created, kAllLayers, true);
                created->setEditMode(true);
                created->setShown(true, kAllLayers, true);
                redraw();
                // A label is created if at least one of the bits 8 to 13 is set; the whole flag
                // word is passed on.
                if (type->labelFlags & 0x3f00) created->createNameLabel(type->labelFlags);
                send(kControlMask, kMsgControlCreated, 0, created);
                return true;
            }
            case OX_EditMenuCmd_RenameControl:
                std::printf("OX_EditMenuCmd_RenameControl, ok\n");
                std::fflush(stdout);
                vm->setTextInputTarget(this, 32, name, 0);
                return true;
            case OX_EditMenuCmd_CreateModuleControls: vm->buildGenericModuleControls(this, argument); return true;
            case OX_EditMenuCmd_SetGraphic: {
                auto* graphic = static_cast<OX_Graphic*>(entry->userData);
                // The graphic is null when "None" was chosen, which passes null to the slot.
                setGraphic(graphic, argument);
                vm->setLastChosenGraphic(graphic);
                return true;
            }
            case OX_EditMenuCmd_ConnectParameter:
                connectParameterPort(argument, static_cast<const OX_parameter*>(entry->userData));
                return true;
            case OX_EditMenuCmd_SelectModule: gParameterMenuModule = argument; return true;
            case OX_EditMenuCmd_SelectChildren:
                // Goes over the direct children and skips hidden ones; grandchildren are not
                // visited.
                for (OX_ViewControl* c = getFirstChildControl(); c; c = c->getNextControl())
                    if (c->isShown(true)) vm->selectEditControl(c, true);
                return true;
            case OX_EditMenuCmd_ToggleLocked: editFlags ^= kEditLocked; return true;
            case OX_EditMenuCmd_ZOrder:
                // The end of the sibling list is the front of the stack, so "bring to front"
                // (argument 0) moves the control to the last place and "send to back" (argument 1)
                // to the first.
                if (argument == 1)
                    moveToFirst();
                else
                    moveToLast();
                redraw();
                return true;
            case OX_EditMenuCmd_SelectItem: selectItem(argument); return true;
            case OX_EditMenuCmd_CreateItem: addItem(); return true;
            case OX_EditMenuCmd_LayerMask:
                if (argument < 32) {
                    // Flips one bit. With layers 1 and 3 on (binary 101), argument 2 leaves 001;
                    // toggling argument 0 after that would give 0, and the mask then stays as it
                    // was. The unsigned shift lets the topmost layer, bit 31, be toggled like the
                    // others.
                    const auto mask = static_cast<int32_t>(static_cast<uint32_t>(layerMask) ^ (1u << argument));
                    if (mask != 0) setLayerMask(mask);
                } else {
                    setLayerMask(kAllLayers);
                }
                return true;
            case OX_EditMenuCmd_SetColour: {
                auto* colour = static_cast<OX_Colour*>(entry->userData);
                applyColourChange(colour, argument);
                vm->setLastChosenColour(colour);
                return true;
            }
            case OX_EditMenuCmd_MarkAsTemplate: vm->setTemplateControl(this); return true;
            case OX_EditMenuCmd_StyleFromTemplate:
                // The template is looked up again when the command runs instead of being taken
                // from the entry. A control that is its own template is left alone.
                if (OX_ViewControl* tmpl = vm->getTemplateControl(); tmpl && tmpl != this)
                    takeColoursAndGraphicsFrom(tmpl);
                return true;
            case OX_EditMenuCmd_SizeFromTemplate:
                if (OX_ViewControl* tmpl = vm->getTemplateControl())
                    sizeTo(this, vm, "size from template", tmpl->getRect()->w, tmpl->getRect()->h);
                return true;
            case OX_EditMenuCmd_None: return true;
            case OX_EditMenuCmd_ConnectListener:
                connectListener(argument, static_cast<OX_ControlPort*>(entry->userData));
                return true;
            case OX_EditMenuCmd_SizeToFit:
                if (auto* graphic = static_cast<OX_Graphic*>(entry->userData))
                    sizeTo(this, vm, "size to fit", graphic->getWidth(), graphic->getHeight());
                return true;
            case OX_EditMenuCmd_ReassignChildren:
                if (OX_ViewControl* first = getFirstChildControl()) first->reassignPorts(argument, true);
                return true;
            default: return false;
        }
    }
    // From here on the commands belong to the normal-mode parameter menu, whose tag is 0. Other
    // tags are left unhandled.
    if (tag != 0) return false;
    const auto* parameter = static_cast<const OX_parameter*>(entry->userData);
    switch (kind) {
        case OX_ParamMenuCmd_AssignMeta: {
            // This command has its own packing, so the id is split again and the general argument
            // is not used. An id of 0x0205001D means kind 29, port 2 and meta parameter 5. The
            // mask also removes sign bits that the shift brings in for ports from 128 up.
            const int32_t port = (entry->id >> 24) & 0xff;
            const int32_t meta = (entry->id >> 16) & 0xff;
            // The packed port can be as high as 255, so it is checked against this control's ports
            // before it is used as an index.
            if (port >= numPorts) {
                OX_STD::print("AssignMeta Parameter Port exceeded");
                return false;
            }
            if (!ports[port].parameter) {
                OX_STD::print("AssignMeta Parameter Port empty");
                return false;
            }
            if (vi) vi->describeMetaAssignment(meta, ports[port].parameter->ParamID, -1);
            return true;
        }
        case OX_ParamMenuCmd_SetParameterValue:
            // The value is the id's 16-bit argument, so an entry can set whole numbers from 0 to
            // 65535. The answer is false whether or not a value was set, so it says nothing about
            // success.
            if (parameter && vi) {
                OX_STD::print("setting Param %d to %d", parameter->ParamID, argument);
                const auto value = static_cast<float>(argument);
                // While the mouse is held, the gesture is opened ahead of the write, so that the
                // new value falls inside it.
                if (mouseHeld && viewMan) viewMan->openDeferredGesture(this, parameter);
                vi->view_setParameter(parameter->ParamID, &value);
            }
            return false;
        case OX_ParamMenuCmd_MidiLearn:
            if (parameter) vm->learnMidiTarget(parameter->ParamID);
            return true;
        case OX_ParamMenuCmd_MidiUnLearn:
            if (parameter) vm->sendMidiLearnValue(parameter->ParamID);
            return true;
        // Sets the opposite of the tick the entry was built with; the present state of the ports
        // is not read again here.
        case OX_ParamMenuCmd_Lock: lockPorts(!(entry->flags & kChecked)); return true;
        case OX_ParamMenuCmd_MouseWheelRaster:
            if (argument == 1) {
                // A preference that is missing counts as off, so the first choice stores "YES" and
                // the next one "NO". The comparison is exact, and another spelling such as "yes"
                // also counts as off.
                const char* now = vm->getPreferenceValue("All", "MouseWheel Raster", 0);
                const bool on = now && std::strcmp(now, "YES") == 0;
                vm->setPreference("All", "MouseWheel Raster", on ? "NO" : "YES", 0, 0, true);
            }
            return false;
        default: return false;
    }
}
