// The grid's menus, messages, attached views and script properties.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "OX_View/Controls/grid/OX_GridClients.h"
#include "OX_View/Controls/grid/OX_View_Grid.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_View_Interface.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"

using Coord = GridStructure::ModuleCoord;
using namespace OX_GridModel;

namespace {

// The two kinds exist because both stacked-rack submenus offer the same controls: the kind of the
// picked row is what tells handleMenuItem whether the control becomes the module rack or the
// modulation rack.
constexpr int32_t kAttachKind = 16;
constexpr int32_t kAttachModulationKind = 28;

// The name is a fixed-size array that may be filled to its last byte, so the length is bounded by
// the array and not by a terminator.
std::string menuCellName(const GridObject& cell) { return std::string(cell.name, strnlen(cell.name, sizeof cell.name)); }

// A null control gives false, so the result of a failed lookup can be passed straight in.
bool isType(OX_ViewControl* c, const char* type) { return c && std::strcmp(c->getTypeName(), type) == 0; }

}  // namespace

// ---------------------------------------------------------------------------
// Messages

intptr_t OX_View_Grid::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    // The cases leave with break and not with return, so the base class below still gets each
    // message the grid has handled.
    switch (message) {
        case kMsgControlDeleted: forgetAttachment(sender); break;
        case kMsgPaneShown:
            if (OX_GridStackedRack* r = stackedInterface(modulationRack)) r->checkLayout();
            break;
        case kMsgPresetDisplay:
            // Another preset (or only another name or row): no module stays
            // selected or highlighted. With none of either the grid shows
            // what it showed, and a save or a folder click repaints no rack.
            if (selection.empty() && !highlightValid) break;
            // A null name only clears: selectModule drops the selection and sends a deselect
            // message for each name that was in it.
            selectModule(nullptr, false);
            highlightValid = false;
            redraw();
            break;
        case kMsgViewInitialized: updateLayout(); break;
        // Passing the lane already shown refreshes the lists without a change of lane, so in lane
        // mode the racks get hint 0.
        case kMsgModulatorsActivity: updateClients(currentLane); break;
        default: break;
    }
    return OX_FontControl::receive(sender, message, argument, data);
}

// Clears the slots that point to a control being deleted, so that later code finds null there and
// not a dangling pointer. The sender is only compared by address, never used.
void OX_View_Grid::forgetAttachment(OX_Object* sender) {
    if (!sender) return;
    // The list holds the addresses of the members, so the assignment clears the member itself.
    // There is no early exit, because one stacked rack can be attached both as module rack and as
    // modulation rack.
    for (OX_ViewControl** slot : {&moduleRack, &moduleStackedRack, &pane, &modulationRack})
        if (*slot && static_cast<OX_Object*>(*slot) == sender) *slot = nullptr;
    if (moduleSelector && static_cast<OX_Object*>(moduleSelector) == sender) moduleSelector = nullptr;
    if (groupsView && static_cast<OX_Object*>(groupsView) == sender) groupsView = nullptr;
}

// The cast gives null both for an empty slot and for a control that lacks the interface, so
// callers need just one test.
OX_GridStackedRack* OX_View_Grid::stackedInterface(OX_ViewControl* control) const {
    return dynamic_cast<OX_GridStackedRack*>(control);
}

// ---------------------------------------------------------------------------
// Cell menus

bool OX_View_Grid::showSlotMenu(const Coord& at, const vec2* point, uint32_t modifiers) {
    if (!viewMan) return false;
    OX_ViewMan* vm = viewMan;
    // The actions keep the instance id and not a pointer to the grid. Each looks the grid up again
    // when it runs and does nothing if the lookup fails, so an action can outlive the grid.
    const int32_t self = getInstanceId();
    auto grid = [vm, self]() { return dynamic_cast<OX_View_Grid*>(vm->findControlByInstanceId(self)); };
    // A copy, used only to build the menu. The actions address the cell by its coordinate and so
    // work on what the grid holds when they run.
    const GridObject cell = cellAt(at);
    OX_Menu::Menu menu(viewMan);
    const int32_t inputs = numInputs(cell.flags);
    // Choosing a source lane only makes sense with more than one lane and at least one input.
    // Cells with two inputs get two sets of rows, those flagged for four inputs alone get none,
    // and the others get one set plus a second for a side chain.
    if (lanes > 1 && inputs > 0) {
        if (cell.flags & OX_Grid_TwoInputs) {
            addChannelMenu(menu, lanes, 0, at.column, {"InputA 1", "InputA 2", "InputA 3", "InputA 4"}, at);
            menu.addSeparator();
            addChannelMenu(menu, lanes, 1, at.column, {"InputB 1", "InputB 2", "InputB 3", "InputB 4"}, at);
            menu.addSeparator();
        } else if (!(cell.flags & OX_Grid_FourInputs)) {
            addChannelMenu(menu, lanes, 0, at.column, {"Input 1", "Input 2", "Input 3", "Input 4"}, at);
            menu.addSeparator();
            if (cell.flags & OX_Grid_SideChain) {
                addChannelMenu(menu, lanes, 1, at.column, {"SideChain 1", "SideChain 2", "SideChain 3", "SideChain 4"},
                               at);
                menu.addSeparator();
            }
        }
    }
    OX_Menu::Action* active = menu.addSimpleAction("active", [grid, at] {
        OX_View_Grid* g = grid();
        if (!g) return;
        // The toggle changes the grid's own cell; writeBack has to follow it, as it does after the
        // other edits made from these menus.
        g->toggleActive(at, false);
        g->writeBack();
    });
    active->setCheckable();
    active->setChecked(stateOf(cell) == CellState::Active);
    if (!(cell.flags & OX_Grid_Hidden)) {
        menu.addSeparator();
        menu.addSimpleAction("remove", [grid, at] {
            OX_View_Grid* g = grid();
            if (!g) return;
            g->removeModule(at);
            g->writeBack();
        });
    }
    // These entries depend on the stacked module rack because updateClients returns at once
    // without one, so a new show mode or order would have no visible effect.
    if (moduleStackedRack) {
        menu.addSeparator();
        const char* const shows[] = {"Show all Modules", "Show Modules in Lane", "Show Modules of Selection"};
        // The row index is stored as showMode and is the value updateClients switches on: 0 lists
        // all active modules, 1 those of a lane, 2 those selected. The titles must stay in that
        // order.
        for (int32_t m = 0; m < 3; ++m) {
            OX_Menu::Action* a = menu.addActionNoData(shows[m], true, [grid, m] {
                if (OX_View_Grid* g = grid()) {
                    g->showMode = m;
                    g->updateClients(g->currentLane);
                }
            });
            a->setCheckable();
            a->setChecked(showMode == m);
        }
        menu.addSeparator();
        const char* const orders[] = {"Modulators unsorted", "Modulators Alpha. order", "Modulators View order"};
        // Here too the index is the stored value: orderModulators sorts for 1, follows viewOrder
        // for 2 and leaves the list as collected for 0.
        for (int32_t m = 0; m < 3; ++m) {
            OX_Menu::Action* a = menu.addActionNoData(orders[m], true, [grid, m] {
                if (OX_View_Grid* g = grid()) {
                    g->modulatorOrder = m;
                    g->updateClients(g->currentLane);
                }
            });
            a->setCheckable();
            a->setChecked(modulatorOrder == m);
        }
        // The entry offers the opposite of the present state: hide in drag mode, show when hidden.
        // While the selector is in install mode neither entry appears.
        if (moduleSelector) {
            if (moduleSelector->getMode() == OX_View_ModuleSelector::kDrag) {
                menu.addSeparator();
                menu.addActionNoData("Hide Module Selector", true, [grid] {
                    // The selector is tested again when the action runs, since forgetAttachment
                    // may have cleared it after the menu was built.
                    if (OX_View_Grid* g = grid(); g && g->moduleSelector) g->moduleSelector->hideAnimated();
                });
            } else if (moduleSelector->getMode() == OX_View_ModuleSelector::kHidden) {
                menu.addSeparator();
                menu.addActionNoData("Show Module Selector", true, [grid] {
                    if (OX_View_Grid* g = grid(); g && g->moduleSelector) {
                        // The mode is set before the selector is shown, so it appears ready for
                        // dragging and not for a single install.
                        g->moduleSelector->setMode(OX_View_ModuleSelector::kDrag);
                        g->moduleSelector->showAnimated();
                    }
                });
            }
        }
        menu.addSeparator();
        // The matrix lookup behind this entry belongs to the table editors;
        // until they exist the entry lists the source selectors in the log.
        menu.addActionNoData("Dump DSP Modules", true, [grid] {
            OX_View_Grid* g = grid();
            OX_View_Interface* vi = g ? g->viewInterface() : nullptr;
            if (!vi) return;
            for (int32_t i = 0; i < vi->getNumParameters(); ++i) {
                const ParamInfo* p = vi->getParamInfo(i, false);
                if (p && (static_cast<uint32_t>(p->flags) & ParamInfo::kFlagModSource))
                    OX_STD::print("source select %s of module %d", p->shortName, p->moduleId);
            }
        });
    }
    // A missing point is replaced by a default one, because popupMenu takes the position by value.
    viewMan->popupMenu(point ? *point : vec2{}, static_cast<int32_t>(modifiers), &menu);
    return true;
}

// Adds one checkable row per lane and a "same" row for one input of a cell. The rows work as
// alternatives: at most one is ticked, and a pick rewrites the routing of the cell at the given
// coordinate.
void OX_View_Grid::addChannelMenu(OX_Menu::Menu& menu, int32_t laneCount, int32_t input, int32_t ownLane,
                                  const std::array<std::string, 4>& titles, const Coord& at) {
    OX_ViewMan* vm = viewMan;
    const int32_t self = getInstanceId();
    auto grid = [vm, self]() { return dynamic_cast<OX_View_Grid*>(vm->findControlByInstanceId(self)); };
    const uint32_t flags = cellAt(at).flags;
    const bool four = (flags & OX_Grid_FourInputs) != 0;
    const bool same = inputFollowsOwnLane(flags, input);
    // Stays -1 when the input follows its own lane. No lane row then matches and only "same" is
    // ticked, even if the followed lane has a row of its own.
    int32_t checked = -1;
    if (!same) {
        if (input == 0)
            checked = four ? 0 : mainInputLane(flags);
        else
            checked = four ? 1 : sideChainLane(flags);
    }
    // Shared frame for the row actions: find the grid again, apply the given edit to the cell,
    // write the grid back. The routing is dumped before and after the edit, so the two states can
    // be compared.
    const auto choose = [grid, at](auto edit) {
        OX_View_Grid* g = grid();
        if (!g) return;
        // Must be a reference: an edit made to a copy would never reach the grid that writeBack
        // handles.
        GridObject& cell = g->cellAt(at);
        g->dumpRouting(cell);
        edit(cell);
        g->dumpRouting(cell);
        g->writeBack();
    };
    // There are four titles, so the count is capped at four; with two lanes only the first two
    // rows are added.
    for (int32_t j = 0; j < std::min(laneCount, 4); ++j) {
        OX_Menu::Action* a = menu.addActionNoData(titles[static_cast<size_t>(j)], true, [choose, input, j] {
            choose([input, j](GridObject& cell) {
                if (input == 0)
                    chooseMainInputLane(cell, j);
                else
                    chooseSideChainLane(cell, j);
            });
        });
        a->setCheckable();
        a->setChecked(checked == j);
    }
    // The cell's own column is captured as well, because "same" has to be turned into a concrete
    // lane when the edit runs.
    OX_Menu::Action* s = menu.addSimpleAction("same", [choose, input, ownLane] {
        choose([input, ownLane](GridObject& cell) {
            if (input == 0)
                chooseMainInputSame(cell, ownLane);
            else
                chooseSideChainSame(cell, ownLane);
        });
    });
    s->setCheckable();
    s->setChecked(same);
}

bool OX_View_Grid::showInstallModuleMenu(const Coord& at, const vec2* point, uint32_t modifiers) {
    if (!viewMan) return false;
    OX_View_Interface* vi = viewInterface();
    struct Candidate {
        int32_t id;
        int32_t cell;
    };
    std::vector<Candidate> candidates;
    // Only modules that are in the grid but hidden can be installed. Without a view interface the
    // loop does not run at all, and the menu still opens, with no rows.
    for (int32_t i = 0; i < GridStructure::kCells && vi; ++i) {
        const GridObject& cell = grid.cells[i];
        if (!holdsModule(cell) || !(cell.flags & OX_Grid_Hidden)) continue;
        // A cell whose name the module table does not know is left out, since there is no id to
        // sort it by.
        if (const OX_ModuleTableEntry* m = vi->findModuleInfo(menuCellName(cell).c_str())) candidates.push_back({m->objectId, i});
    }
    // Rows appear in order of module id, not of grid position; the stable sort keeps cells with
    // equal ids in cell order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) { return a.id < b.id; });
    OX_ViewMan* vm = viewMan;
    const int32_t self = getInstanceId();
    OX_Menu::Menu menu(viewMan);
    for (const Candidate& c : candidates)
        menu.addActionNoData(menuCellName(grid.cells[c.cell]), true, [vm, self, at, c] {
            auto* g = dynamic_cast<OX_View_Grid*>(vm->findControlByInstanceId(self));
            if (!g) return;
            // The destination is a coordinate but the source is a flat cell index, taken when the
            // menu was built.
            g->installModule(at, c.cell);
            g->writeBack();
        });
    viewMan->popupMenu(point ? *point : vec2{}, static_cast<int32_t>(modifiers), &menu);
    return true;
}

// ---------------------------------------------------------------------------
// Attached racks

void OX_View_Grid::updateClients(int32_t lane) {
    // Without a stacked module rack nothing happens: the modulation rack is not refreshed and
    // currentLane keeps its value.
    OX_GridStackedRack* modules = stackedInterface(moduleStackedRack);
    if (!modules) return;
    OX_View_Interface* vi = viewInterface();
    std::vector<std::string> names;
    std::vector<std::string> modulators;
    int32_t hint = 0;
    // Gives -1 for an unknown name or a missing interface. Callers test for 0 or more before they
    // collect.
    const auto moduleIdOf = [vi](const std::string& n) -> int32_t {
        const OX_ModuleTableEntry* m = vi ? vi->findModuleInfo(n.c_str()) : nullptr;
        return m ? m->objectId : -1;
    };
    // The sources of VCA1 are added on top of those of the listed modules, whether or not VCA1 is
    // among them. The filter can limit them to one lane.
    const auto addVca = [&](std::optional<int32_t> filter) {
        if (const int32_t id = moduleIdOf("VCA1"); id >= 0) collectModulators(id, modulators, filter);
    };
    const auto active = [&](int32_t r, int32_t c) { return stateOf(grid.at(r, c)) == CellState::Active; };
    switch (showMode) {
        case 0:
            // Rows are the outer loop, so modules are listed across the lanes of the first row
            // before the second row begins.
            for (int32_t r = 0; r < rows; ++r)
                for (int32_t c = 0; c < lanes; ++c)
                    if (active(r, c)) names.push_back(menuCellName(grid.at(r, c)));
            for (const std::string& n : names)
                if (const int32_t id = moduleIdOf(n); id >= 0) collectModulators(id, modulators, std::nullopt);
            addVca(std::nullopt);
            break;
        case 1:
            // A lane such as -1, meaning none, is outside the range and contributes no modules.
            if (lane >= 0 && lane < GridStructure::kMaxLanes)
                for (int32_t r = 0; r < rows; ++r)
                    if (active(r, lane)) names.push_back(menuCellName(grid.at(r, lane)));
            for (const std::string& n : names)
                if (const int32_t id = moduleIdOf(n); id >= 0) collectModulators(id, modulators, std::nullopt);
            addVca(lane);
            // The hint tells the racks which way the lane changed: going from lane 0 to lane 2
            // gives 2, going back gives 1. It is 0 if the lane is the same or either one is -1.
            if (currentLane == -1 || lane == -1 || lane == currentLane)
                hint = 0;
            else
                hint = lane > currentLane ? 2 : 1;
            break;
        default:
            // With nothing selected both lists stay empty, and the racks below are emptied with
            // them; not even the sources of VCA1 are added.
            if (selection.empty()) break;
            // The grid is walked and not the selection, so the rack shows grid order however the
            // modules were picked, and selected modules that are not active drop out.
            for (int32_t r = 0; r < rows; ++r)
                for (int32_t c = 0; c < lanes; ++c)
                    if (active(r, c) && std::find(selection.begin(), selection.end(), menuCellName(grid.at(r, c))) !=
                                            selection.end())
                        names.push_back(menuCellName(grid.at(r, c)));
            for (const std::string& n : names)
                if (const int32_t id = moduleIdOf(n); id >= 0) collectModulators(id, modulators, std::nullopt);
            addVca(std::nullopt);
            break;
    }
    if (OX_GridStackedRack* mod = stackedInterface(modulationRack)) mod->setItems(orderModulators(modulators), hint);
    modules->setItems(names, hint);
    // Stored only at the end, because the hint above is worked out from the previous lane.
    currentLane = lane;
}

// Collects the names of the sources that modulate a module, then those that modulate these
// sources, and so on. Names are added to the caller's list, which also serves as the record of
// what has been visited.
void OX_View_Grid::collectModulators(int32_t moduleId, std::vector<std::string>& list, std::optional<int32_t> lane) {
    OX_View_Interface* vi = viewInterface();
    if (!vi) return;
    const int32_t count = vi->getNumParameters();
    for (int32_t i = 0; i < count; ++i) {
        const ParamInfo* p = vi->getParamInfo(i, false);
        // Only parameters of this module that are flagged as source selectors count; indices
        // without parameter info are skipped.
        if (!p || p->moduleId != moduleId || !(static_cast<uint32_t>(p->flags) & ParamInfo::kFlagModSource)) continue;
        if (lane) {
            const size_t n = strnlen(p->shortName, sizeof p->shortName);
            // A lane's selectors are recognised by the last character of the short name, counted
            // from 1: lane 0 keeps names ending in '1', lane 2 those ending in '3'. Names under
            // two characters never match.
            if (n < 2 || p->shortName[n - 1] != static_cast<char>('1' + *lane)) continue;
        }
        const float value = vi->getParameterValue(p->ParamID, false);
        // The value is cut to a whole number, and a selector at 0 adds no source.
        if (static_cast<int32_t>(value) == 0) continue;
        OX_ValueString text = vi->valueToText(p->ParamID, OX_ParamValue::fromFloat(value), 0);
        // The parameter's display text serves as the source's name. It is cut at 31 characters, or
        // at the size of the buffer if that is smaller.
        std::string name(text.value, strnlen(text.value, std::min<size_t>(sizeof text.value, 31)));
        // This test also ends the recursion. If A is modulated by B and B by A, collecting A adds
        // B, B adds A, and the second visit to A finds B listed and stops. The name must therefore
        // be added before the call below.
        if (std::find(list.begin(), list.end(), name) != list.end()) continue;
        list.push_back(name);
        // The lane filter applies to the first level only: the sources of a source are collected
        // without it. A name that matches no module stays in the list but leads no further.
        if (const OX_ModuleTableEntry* m = vi->findModuleByName(name.c_str()))
            collectModulators(m->objectId, list, std::nullopt);
    }
}

// Returns the list in the order the user chose and leaves the argument as it is. The sort compares
// characters by value, so capitals come before small letters.
std::vector<std::string> OX_View_Grid::orderModulators(const std::vector<std::string>& list) {
    if (modulatorOrder == 1) {
        std::vector<std::string> sorted = list;
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }
    if (modulatorOrder == 2) {
        std::vector<std::string> ordered;
        // Walking viewOrder gives the result its order; a name comes out only if it is in both
        // lists.
        for (const std::string& n : viewOrder)
            if (std::find(list.begin(), list.end(), n) != list.end()) ordered.push_back(n);
        return ordered;
    }
    return list;
}

// ---------------------------------------------------------------------------
// Edit mode and script

bool OX_View_Grid::performEditMenu(const vec2* point, bool topLevel) {
    if (!viewMan) return false;
    if (topLevel) {
        // Only the top-level call starts the menu here and pops it up at the end. A nested call
        // just adds its rows to a menu that its caller has open.
        beginEditMenu(point);
    }
    OX_ViewControl::performEditMenu(point, false);
    viewMan->addMenuItem(0, 0, "-", nullptr, 0, nullptr);
    struct Submenu {
        const char* title;
        const char* type;  // null: the panes
        int32_t kind;
        OX_ViewControl* attached;
    };
    // One entry per slot: the title, the control type to offer, the kind its rows carry and the
    // control attached now, which gets the tick.
    const Submenu submenus[] = {
        {"Attach Rack", "Rack", kAttachKind, moduleRack},
        {"Attach StackedRack", "StackedRack", kAttachKind, moduleStackedRack},
        {"Attach Pane", nullptr, kAttachKind, pane},
        {"Attach Modulation StackedRack", "StackedRack", kAttachModulationKind, modulationRack},
        {"Attach Module Selector", "ModuleSelector", kAttachKind, moduleSelector},
        {"Attach Groups View", "Groups", kAttachKind, groupsView},
    };
    OX_ViewControl* root = viewMan->getRootControl();
    for (const Submenu& s : submenus) {
        const int32_t sub = viewMan->addSubMenu(0, s.title, nullptr, false);
        std::vector<OX_ViewControl*> candidates;
        if (root) {
            if (s.type) {
                root->collectControlsOfType(s.type, candidates);
            } else {
                for (const char* paneType : {"Pane", "CollPane", "RoundedPane"})
                    root->collectControlsOfType(paneType, candidates);
            }
        }
        // Each row carries the control's instance id, not its pointer; handleMenuItem turns the id
        // back into a control, so one deleted in the meantime is simply not found.
        for (OX_ViewControl* c : candidates)
            viewMan->addMenuItem(sub, s.kind, c->getName(), nullptr,
                                 static_cast<int32_t>(OX_Menu::Checkable | (c == s.attached ? uint32_t{OX_Menu::Checked} : 0u)),
                                 nullptr, c->getInstanceId());
    }
    if (topLevel) return viewMan->popupItemMenu() != 0;
    return true;
}

void OX_View_Grid::addEditMenuItems(OX_Menu::Menu* menu, const vec2* point, uint32_t modifiers) {
    OX_ViewControl::addEditMenuItems(menu, point, modifiers);
}

// Edit-menu rows carry the chosen control's instance id.
bool OX_View_Grid::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) {
    const auto* row = static_cast<const OX_ViewMan::MenuEntry*>(entry);
    // The kind sits in the low 16 bits of the row's id. A missing row gives -1, which matches
    // neither kind, so past the test below the row is known not to be null.
    const int32_t kind = row ? (row->id & 0xffff) : -1;
    if (tag != kEditMenuTag || index == 0 || (kind != kAttachKind && kind != kAttachModulationKind))
        return OX_ViewControl::handleMenuItem(point, tag, index, entry);
    OX_ViewControl* chosen = viewMan ? viewMan->findControlByInstanceId(static_cast<int32_t>(row->extra)) : nullptr;
    if (!chosen) {
        groupsView = nullptr;
        moduleRack = moduleStackedRack = pane = nullptr;
    } else if (kind == kAttachModulationKind) {
        // The kind is tested before the type: otherwise a stacked rack picked for modulation would
        // be taken as the module rack by the branches below.
        if (isType(chosen, "StackedRack")) modulationRack = chosen;
    } else if (isType(chosen, "Rack")) {
        // The two module rack slots exclude each other, so attaching one clears the other.
        // outputProperties relies on this, as it writes both under a single property.
        moduleRack = chosen;
        moduleStackedRack = nullptr;
    } else if (isType(chosen, "StackedRack")) {
        moduleStackedRack = chosen;
        moduleRack = nullptr;
    } else if (auto* selector = dynamic_cast<OX_View_ModuleSelector*>(chosen)) {
        moduleSelector = selector;
    } else if (auto* groups = dynamic_cast<OX_View_Groups::Control*>(chosen)) {
        groupsView = groups;
    } else {
        // Comes last because a pane can be of several types: whatever is none of the kinds above
        // is taken as the pane.
        pane = chosen;
    }
    redraw();
    return true;
}

void OX_View_Grid::outputProperties(FILE* file) {
    OX_ViewControl::outputProperties(file);
    if (!file) return;
    // An empty slot writes no line, so a loaded script names only clients that were attached.
    const auto line = [&](const char* property, OX_ViewControl* attached) {
        if (attached)
            std::fprintf(file, "\nPROPERTY control='%s' name='%s' id='1' value='%s'", name, property,
                         attached->getName());
    };
    // One property stands for either rack; setProperty tells them apart again by the type of the
    // control it finds under the name.
    line("clientRack", moduleRack ? moduleRack : moduleStackedRack);
    line("clientPane", pane);
    line("clientModRack", modulationRack);
    line("clientModuleSelector", moduleSelector);
    line("clientGroups", groupsView);
}

OX_ViewControl* OX_View_Grid::findControlNamed(const char* controlName) {
    if (!viewMan || !controlName) return nullptr;
    // The key is zeroed and one byte is held back from the copy, so it stays terminated even when
    // a long name is cut to fit.
    char key[sizeof(OX_GuiName)] = {};
    std::strncpy(key, controlName, sizeof key - 1);
    return dynamic_cast<OX_ViewControl*>(OX_GuiObject::findSiblingByName(viewMan->getRootControl(), key));
}

void OX_View_Grid::setProperty(const char* propertyName, int32_t id, const char* value) {
    // The base class sees each property first, the grid's own ones included.
    OX_ViewControl::setProperty(propertyName, id, value);
    if (!propertyName || !value) return;
    const std::string property = propertyName;
    // A missing client is logged; the grid works on without it.
    if (property == "clientRack") {
        OX_ViewControl* c = findControlNamed(value);
        // Both slots are cleared before the type is checked, so a name that leads to no rack
        // leaves the grid without a module rack.
        moduleRack = moduleStackedRack = nullptr;
        if (isType(c, "Rack"))
            moduleRack = c;
        else if (isType(c, "StackedRack"))
            moduleStackedRack = c;
        else
            OX_STD::print("WOOOPS... %s wants clientrack %s, but it doesn't exist...", name, value);
        if (c) writeBack();
    } else if (property == "clientPane") {
        OX_ViewControl* c = findControlNamed(value);
        // Any control found by name is accepted as pane, whatever its type. If none is found the
        // former pane stays attached, unlike the racks, which are cleared.
        if (c) {
            pane = c;
            writeBack();
        } else {
            OX_STD::print("WOOOPS... %s wants clientpane %s, but it doesn't exist...", name, value);
        }
    } else if (property == "clientModRack") {
        OX_ViewControl* c = findControlNamed(value);
        if (isType(c, "StackedRack")) {
            modulationRack = c;
            writeBack();
        } else {
            modulationRack = nullptr;
            OX_STD::print("WOOOPS... %s wants client modulation rack %s, but it doesn't exist...", name, value);
        }
    } else if (property == "clientModuleSelector") {
        // A name that is not found and a control of another type both end up as null here and take
        // the logging branch.
        moduleSelector = dynamic_cast<OX_View_ModuleSelector*>(findControlNamed(value));
        if (moduleSelector)
            moduleSelector->setDelegate(this);
        else
            OX_STD::print("WOOOPS... %s wants module selector %s, but it doesn't exist...", name, value);
    } else if (property == "clientGroups") {
        groupsView = dynamic_cast<OX_View_Groups::Control*>(findControlNamed(value));
        if (groupsView)
            groupsView->setDelegate(this);
        else
            OX_STD::print("WOOOPS... %s wants groups %s, but it doesn't exist...", name, value);
    }
}
