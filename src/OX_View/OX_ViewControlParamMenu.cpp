// The normal-mode context menu pieces of a control: MIDI learn and unlearn,
// locking, the wheel raster and meta assignments of the parameters behind
// its ports, in the native form (entries the view manager's menu list hands
// back to handleMenuItem) and the tree form (actions with their own
// callbacks), both in the language's words; and whether a dragged
// modulation source may drop on the control and what the drop does.
//
// Callbacks hold the control's instance id, never the control: a control
// gone by the time of the choice makes the choice do nothing.
//
// The learn entries are left out only while the editor's MIDI learn pane is
// open (a click then chooses the target). A skin that merely has such a
// pane, closed behind a button, still offers them in every control's menu:
// otherwise a knob's menu held nothing but "Lock".
//
// Threads: GUI thread only.
#include <cstring>
#include <vector>

#include "guihost/OX_Menu.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_ControlsRegistrar.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/params/OX_ValueToString.h"

namespace {

// Single bits, so they can be combined: checkable with checked makes the 0x60000 that appears as a
// literal further down. kParamMenuCopyTitle is set on rows whose title comes from translate() or
// from the bridge's changing name buffer.
constexpr uint32_t kParamMenuCheckable = 0x20000, kParamMenuChecked = 0x40000, kParamMenuSeparator = 0x80000, kParamMenuCopyTitle = 0x100000;
constexpr int32_t kMaxMenuParameters = OX_ViewControl::kMenuParameters;

// A parameter whose minimum equals its maximum is refused because a controller could not move it.
// Null is accepted as input and answers false, so lists may contain gaps.
bool midiLearnable(const OX_parameter* p) {
    if (!p) return false;
    const int32_t kind = p->baseKind();
    return kind != 3 && kind != 4 && kind != 5 &&
           !p->hasAnyFlag(ParamInfo::kFlagHiddenFromMidiLearn | ParamInfo::kFlagsNeverSaved) &&
           p->maxValue != p->minValue;
}
// Looser than midiLearnable: kinds 4 and 5 and parameters with an empty range can be locked
// although they cannot be learned.
bool isLockable(const OX_parameter* p) {
    return p && p->baseKind() != 3 && !p->hasAnyFlag(ParamInfo::kFlagExcluded | ParamInfo::kFlagsNeverSaved);
}
bool isLocked(const OX_parameter* p) { return p && (p->flags & ParamInfo::kFlagLocked); }
// Without a mask every source is accepted, even a negative one. Otherwise the mask holds 128 bits
// in 32-bit words: source 37 is bit 5 of word 1. The parameter must not be null, so callers test
// that first.
bool acceptsSource(const OX_parameter* p, int32_t source) {
    if (!p->sourceMaskSet) return true;
    return source >= 0 && source < 128 && ((p->sourceMask[source / 32] >> (source % 32)) & 1u);
}

// Only the exact text "YES" counts as on; a missing preference or any other text means off.
bool wheelRasterOn(OX_ViewMan* vm) {
    const char* text = vm ? vm->getPreferenceValue("All", "MouseWheel Raster", 0) : nullptr;
    return text && std::strcmp(text, "YES") == 0;
}

// What step 1 of the MIDI-and-lock entries learns of a list.
struct ListSummary {
    int32_t learnable = 0;
    // An index into the list, not a count. It is used when learnable is 1, where the last
    // learnable parameter is also the only one.
    int32_t lastLearnable = -1;
    bool anyLockable = false;
    // Covers lockable parameters only; a locked flag on one that is not lockable does not count.
    bool anyLocked = false;
};
// Null entries are allowed, since the predicates reject them. The cap on the count is the same as
// in the loops that build the entries, so the summary never promises a parameter those loops would
// leave out.
ListSummary summarise(const OX_parameter* const* list, int32_t count) {
    ListSummary s;
    for (int32_t i = 0; i < count && i < kMaxMenuParameters; ++i) {
        const OX_parameter* p = list[i];
        if (midiLearnable(p)) {
            ++s.learnable;
            s.lastLearnable = i;
        }
        if (isLockable(p)) {
            s.anyLockable = true;
            if (isLocked(p)) s.anyLocked = true;
        }
    }
    return s;
}

// The kind takes the low 16 bits and the argument the bits above: argument 3 adds 0x30000. A kind
// that needs more than 16 bits would run into the argument.
int32_t paramMenuCommand(int32_t kind, int32_t argument) { return kind | (argument << 16); }

// The MIDI learn entries of the native form: one pair, or two submenus.
void addNativeLearnEntries(int32_t menu, OX_ViewMan* vm, const OX_parameter* const* list, int32_t count,
                           const ListSummary& s, bool separators) {
    auto separator = [&] {
        if (separators) vm->addMenuItem(menu, 0, "-", nullptr, kParamMenuSeparator, nullptr);
    };
    // A lone learnable parameter gets the two entries directly in the menu, titled with the
    // action. With several, the action moves to the submenu title and the entries carry the
    // parameter names. Callers return early when there is none, so the code below can count on at
    // least two.
    if (s.learnable == 1) {
        const OX_parameter* p = list[s.lastLearnable];
        vm->addMenuItem(menu, paramMenuCommand(OX_ParamMenuCmd_MidiLearn, s.lastLearnable), vm->translate("MidiLearn").c_str(),
                        nullptr, kParamMenuCopyTitle, const_cast<OX_parameter*>(p));
        vm->addMenuItem(menu, paramMenuCommand(OX_ParamMenuCmd_MidiUnLearn, s.lastLearnable),
                        vm->translate("MidiUnLearn").c_str(), nullptr, kParamMenuCopyTitle, const_cast<OX_parameter*>(p));
        separator();
        return;
    }
    const int32_t learn = vm->addSubMenu(menu, vm->translate("MidiLearn").c_str(), nullptr, true);
    const int32_t unlearn = vm->addSubMenu(menu, vm->translate("MidiUnLearn").c_str(), nullptr, true);
    for (int32_t i = 0; i < count && i < kMaxMenuParameters; ++i) {
        const OX_parameter* p = list[i];
        if (!midiLearnable(p)) continue;
        // The command holds the parameter's place in the full list, gaps included: if entry 1 of
        // three is not learnable, the third still gets index 2.
        vm->addMenuItem(learn, paramMenuCommand(OX_ParamMenuCmd_MidiLearn, i), p->longName, nullptr, 0,
                        const_cast<OX_parameter*>(p));
        vm->addMenuItem(unlearn, paramMenuCommand(OX_ParamMenuCmd_MidiUnLearn, i), p->longName, nullptr, 0,
                        const_cast<OX_parameter*>(p));
    }
    separator();
}

}  // namespace

// ---------------------------------------------------------------------------
// Native form

void OX_ViewControl::addMIDIandLockItems(int32_t menu, OX_ViewMan* vm, const OX_parameter* const* list,
                                         int32_t count) {
    if (!vm || !list) return;
    // The summary comes first because the titles, the check marks and the choice between entries
    // and submenus all depend on the whole list.
    const ListSummary s = summarise(list, count);
    // One entry stands for all the parameters. A single locked one among several is enough for it
    // to read "Locked" and be checked.
    if (s.anyLockable)
        vm->addMenuItem(menu, OX_ParamMenuCmd_Lock, vm->translate(s.anyLocked ? "Locked" : "Lock").c_str(), nullptr,
                        (s.anyLocked ? kParamMenuCheckable | kParamMenuChecked : kParamMenuCheckable) | kParamMenuCopyTitle, nullptr);
    // Placed after the lock entry, so locking stays available while the learn pane is open or when
    // nothing can be learned. The wheel raster entry depends on the same test and appears only
    // together with the learn entries.
    if (vm->isMidiLearnPaneShown() || s.learnable == 0) return;
    if (s.anyLockable) vm->addMenuItem(menu, 0, "-", nullptr, kParamMenuSeparator, nullptr);
    // The closing separator sets the raster entry apart. It is dropped only when a single learn
    // pair stands alone without a lock entry.
    addNativeLearnEntries(menu, vm, list, count, s, s.anyLockable || s.learnable > 1);
    vm->addMenuItem(menu, paramMenuCommand(OX_ParamMenuCmd_MouseWheelRaster, 1), vm->translate("MouseWheel is rastered").c_str(),
                    nullptr, (wheelRasterOn(vm) ? kParamMenuCheckable | kParamMenuChecked : kParamMenuCheckable) | kParamMenuCopyTitle, nullptr);
}

// Just the learn entries, without lock, raster or separators. Unlike addMIDIandLockItems it does
// not ask whether the learn pane is open.
void OX_ViewControl::addMIDILearnItems(int32_t menu, OX_ViewMan* vm, const OX_parameter* const* list, int32_t count) {
    if (!vm || !list) return;
    const ListSummary s = summarise(list, count);
    if (s.learnable == 0) return;
    addNativeLearnEntries(menu, vm, list, count, s, false);
}

// Ports without a parameter stay in the list as null, so a list index is also the port number, and
// that is the number the commands carry. Ports beyond kMaxMenuParameters are not offered.
void OX_ViewControl::fillMenuInfo(int32_t nativeMenu) {
    const OX_parameter* list[kMaxMenuParameters] = {};
    const int32_t n = numPorts < kMaxMenuParameters ? numPorts : kMaxMenuParameters;
    for (int32_t i = 0; i < n; ++i) list[i] = ports[i].parameter;
    addMIDIandLockItems(nativeMenu, viewMan, list, n);
}

// Here the index in a command is a place in the collected list and not a port number; each row
// also carries the parameter pointer itself.
void OX_ViewControl::fillMidiLearnMenu(int32_t nativeMenu) {
    std::vector<const OX_parameter*> collected;
    collectMidiParameters(collected);
    // Cuts off the surplus at the end, so the order and the indices of the entries kept do not
    // change.
    if (collected.size() > static_cast<size_t>(kMaxMenuParameters)) collected.resize(kMaxMenuParameters);
    addMIDILearnItems(nativeMenu, viewMan, collected.data(), static_cast<int32_t>(collected.size()));
}

// ---------------------------------------------------------------------------
// Tree form

void OX_ViewControl::addMIDIandLockMenu(OX_Menu::Menu* menu, OX_ViewMan* vm, OX_ViewControl* control,
                                        const OX_parameter* const* list, int32_t count) {
    if (!menu || !vm || !list) return;
    const ListSummary s = summarise(list, count);
    const int32_t controlId = control ? control->getInstanceId() : -1;
    if (s.anyLockable) {
        // The direction is fixed when the menu is built. If any port is locked, the choice
        // unlocks, so a mix of locked and unlocked ports ends up unlocked and needs a second
        // choice to lock all.
        const bool lock = !s.anyLocked;
        OX_Menu::Action* a = menu->addAction(s.anyLocked ? "Locked" : "Lock", false, nullptr, [vm, controlId, lock] {
            if (OX_ViewControl* c = vm->findControlByInstanceId(controlId)) c->lockPorts(lock);
        });
        a->setCheckable();
        a->setChecked(s.anyLocked);
    }
    if (vm->isMidiLearnPaneShown() || s.learnable == 0) return;
    const bool separators = s.anyLockable || s.learnable > 1;
    if (s.anyLockable) menu->addSeparator();
    // Each helper returns a new callback that owns a copy of the parameter id. The tree form
    // therefore works with ids and not with the list indices of the native form. The view manager
    // is held as a plain pointer and must outlive the menu.
    auto learn = [vm](int32_t id) { return [vm, id] { vm->learnMidiTarget(id); }; };
    auto unlearn = [vm](int32_t id) { return [vm, id] { vm->sendMidiLearnValue(id); }; };
    if (s.learnable == 1) {
        const int32_t id = list[s.lastLearnable]->ParamID;
        menu->addAction("MidiLearn", false, nullptr, learn(id));
        menu->addAction("MidiUnLearn", false, nullptr, unlearn(id));
    } else {
        OX_Menu::Menu* learnMenu = menu->addSubMenu("MidiLearn", false, nullptr);
        OX_Menu::Menu* unlearnMenu = menu->addSubMenu("MidiUnLearn", false, nullptr);
        // Both submenus have to exist, as each parameter adds one action to each of them.
        for (int32_t i = 0; learnMenu && unlearnMenu && i < count && i < kMaxMenuParameters; ++i) {
            const OX_parameter* p = list[i];
            if (!midiLearnable(p)) continue;
            learnMenu->addAction(p->longName, true, nullptr, learn(p->ParamID));
            unlearnMenu->addAction(p->longName, true, nullptr, unlearn(p->ParamID));
        }
    }
    if (separators) menu->addSeparator();
    // The callback reads the preference again at the moment of the choice, so it flips the setting
    // in force then, even if it changed while the menu was open.
    OX_Menu::Action* raster = menu->addAction("MouseWheel is rastered", false, nullptr, [vm] {
        vm->setPreference("All", "MouseWheel Raster", wheelRasterOn(vm) ? "NO" : "YES", 0, 0, true);
    });
    raster->setCheckable();
    raster->setChecked(wheelRasterOn(vm));
}

// Builds the same port list as the native overload, but passes the control too, whose id the lock
// action needs to find it again.
void OX_ViewControl::fillMenuInfo(OX_Menu::Menu* menu) {
    const OX_parameter* list[kMaxMenuParameters] = {};
    const int32_t n = numPorts < kMaxMenuParameters ? numPorts : kMaxMenuParameters;
    for (int32_t i = 0; i < n; ++i) list[i] = ports[i].parameter;
    addMIDIandLockMenu(menu, viewMan, this, list, n);
}

// Adds one submenu per port whose parameter is of kind 1 and a modulation target, listing every
// meta parameter. Nothing is added if the bridge reports no metas.
void OX_ViewControl::addMetaAssignMenu(OX_Menu::Menu* menu) {
    OX_View_Interface* vi = viewInterface();
    if (!menu || !vi || !viewMan) return;
    // This call both rewinds the bridge's name iterator and returns the number of metas, which
    // bounds the loops below.
    const int32_t metas = vi->resetMetaIterator();
    const int32_t slots = vi->getNumMetaTargets();
    if (metas <= 0) return;
    OX_ViewMan* vm = viewMan;
    const int32_t controlId = getInstanceId();
    for (int32_t port = 0; port < numPorts; ++port) {
        const OX_parameter* p = ports[port].parameter;
        if (!p || p->baseKind() != 1 || !(p->flags & ParamInfo::kFlagModTarget)) continue;
        OX_Menu::Menu* assign = menu->addSubMenu("assign to", false, nullptr);
        if (!assign) continue;
        // The names come from a running iterator, so it is rewound for each port; otherwise the
        // second submenu would carry on where the first one stopped. For the same reason
        // nextMetaParameterName must be called exactly once per meta, or names and numbers drift
        // apart.
        vi->resetMetaIterator();
        for (int32_t j = 0; j < metas; ++j) {
            bool held = false;
            // A meta has several target slots, and the row is checked if any of them holds this
            // parameter.
            for (int32_t s = 0; s < slots; ++s) held = held || vi->getMetaTarget(j, s) == p->ParamID;
            OX_Menu::Action* a = assign->addAction(vi->nextMetaParameterName(), true, nullptr, [vm, controlId, j, port] {
                // Nothing but numbers is kept from the time the menu was built. Control, bridge,
                // port count and parameter are all fetched again, so a port that has since been
                // given another parameter assigns that one.
                OX_ViewControl* c = vm->findControlByInstanceId(controlId);
                OX_View_Interface* bridge = vm->getViewInterface();
                if (!c || !bridge) return;
                if (port >= c->getNumPorts()) {
                    OX_STD::print("AssignMeta Parameter Port exceeded");
                    return;
                }
                const OX_parameter* target = c->getParamInfo(port);
                if (!target) {
                    OX_STD::print("AssignMeta Parameter Port empty");
                    return;
                }
                bridge->describeMetaAssignment(j, target->ParamID, -1);
            });
            a->setCheckable();
            a->setChecked(held);
        }
    }
}

// Native twin of addMetaAssignMenu, with the same port filter and the same rewinding of the name
// iterator for each submenu. With no callback to carry them, the meta and port numbers must fit
// into the command.
void OX_ViewControl::addMetaAssignItems(int32_t menu) {
    OX_View_Interface* vi = viewInterface();
    if (!vi || !viewMan) return;
    const int32_t metas = vi->resetMetaIterator();
    const int32_t slots = vi->getNumMetaTargets();
    if (metas <= 0) return;
    for (int32_t port = 0; port < numPorts; ++port) {
        const OX_parameter* p = ports[port].parameter;
        if (!p || p->baseKind() != 1 || !(p->flags & ParamInfo::kFlagModTarget)) continue;
        const int32_t assign = viewMan->addSubMenu(menu, "assign to", nullptr, false);
        vi->resetMetaIterator();
        // The meta number starts at bit 16 and the port at bit 24, so meta 2 on port 1 adds
        // 0x1020000 to the command code. A meta number of 256 or more would spill into the port's
        // bits.
        for (int32_t j = 0; j < metas; ++j) {
            bool held = false;
            for (int32_t s = 0; s < slots; ++s) held = held || vi->getMetaTarget(j, s) == p->ParamID;
            // The bridge's name buffer changes with the iteration: the row keeps a copy.
            viewMan->addMenuItem(assign, OX_ParamMenuCmd_AssignMeta | (j << 16) | (port << 24),
                                 vi->nextMetaParameterName(), nullptr, 0x100000 | (held ? kParamMenuCheckable | kParamMenuChecked : 0u),
                                 nullptr);
        }
    }
}

// ---------------------------------------------------------------------------
// Source drops

namespace {

// The source's index: the given one, or the name's place in the bridge's list.
int32_t resolveSource(OX_View_Interface* vi, const char* name, const void* info, bool fromNames) {
    // The info pointer is read as an optional index and may be null. With fromNames set, a
    // non-negative index wins over the name, and the name is searched only without one; otherwise
    // the bridge gets both and decides. In the name search, -1 stands for not found.
    const auto* index = static_cast<const int32_t*>(info);
    if (!vi) return -1;
    if (!fromNames) return vi->findModSourceIndex(name, index);
    if (index && *index >= 0) return *index;
    if (!name) return -1;
    const auto& names = vi->getModulatorNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (std::strncmp(names[i].data(), name, names[i].size()) == 0) return static_cast<int32_t>(i);
    return -1;
}

bool isSourceSelector(const OX_parameter* p) { return p && (p->flags & ParamInfo::kFlagModSource); }
bool isModTarget(const OX_parameter* p) { return p && (p->flags & ParamInfo::kFlagModTarget); }

}  // namespace

// Asks whether a drop of kind 0 fits: one port that selects a source and whose mask admits this
// one is enough. An unresolved source is refused before any port is examined.
bool OX_ViewControl::canAcceptSourceDrop(int32_t kind, const char* sourceName, void* info) {
    if (kind != 0) return false;
    const int32_t source = resolveSource(viewInterface(), sourceName, info, true);
    if (source < 0) return false;
    for (int32_t i = 0; i < numPorts; ++i) {
        const OX_parameter* p = getParamInfo(i);
        if (isSourceSelector(p) && acceptsSource(p, source)) return true;
    }
    return false;
}

// The same question for kind 1, where the port must be a modulation target. The source is resolved
// through the bridge's own lookup and not the name list.
bool OX_ViewControl::canAcceptModTargetDrop(int32_t kind, const char* sourceName, void* info) {
    if (kind != 1) return false;
    const int32_t source = resolveSource(viewInterface(), sourceName, info, false);
    if (source < 0) return false;
    for (int32_t i = 0; i < numPorts; ++i) {
        const OX_parameter* p = getParamInfo(i);
        if (isModTarget(p) && acceptsSource(p, source)) return true;
    }
    return false;
}

void OX_ViewControl::applySourceDrop(int32_t kind, const char* sourceName, void* info) {
    if (kind != 0) return;
    OX_View_Interface* vi = viewInterface();
    const int32_t source = resolveSource(vi, sourceName, info, false);
    if (source < 0 || !vi) return;
    for (int32_t i = 0; i < numPorts; ++i) {
        const OX_parameter* p = getParamInfo(i);
        // Ports are tried in order, and one that does not admit the source is passed over, so a
        // later port can still take the drop.
        if (!p || !acceptsSource(p, source)) continue;
        if (isSourceSelector(p)) {
            // A source selector stores the source's index as its value, so source 5 is sent to the
            // parameter as 5.0. The first fitting selector ends the search, and further ones keep
            // their value.
            const auto value = static_cast<float>(source);
            vi->view_setParameter(p->ParamID, &value);
            return;
        }
        if (isModTarget(p)) {
            OX_STD::print("%s doesn't know how to actually handle %s", name, sourceName ? sourceName : "");
            return;
        }
    }
}

// Returns the first modulation target in port order, or null. An unresolved source does not end
// the search here, in contrast to canAcceptModTargetDrop: the mask is then skipped and any target
// will do.
const OX_parameter* OX_ViewControl::findModTargetForDrop(int32_t kind, const char* sourceName, void* info) {
    if (kind != 1) return nullptr;
    const int32_t source = resolveSource(viewInterface(), sourceName, info, false);
    for (int32_t i = 0; i < numPorts; ++i) {
        const OX_parameter* p = getParamInfo(i);
        if (isModTarget(p) && (source < 0 || acceptsSource(p, source))) return p;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Value formatters, graphics, value-string choices

void OX_ViewControl::addValueToStringEditMenu(OX_Menu::Menu* menu) {
    // The menu deals with port 0 alone, so a control without ports has to leave before ports[0] is
    // touched.
    if (!menu || numPorts == 0 || !viewMan) return;
    OX_View_ControlsRegistrar* registrar = OX_View_ControlsRegistrar::existing();
    OX_Menu::Menu* formats = menu->addSubMenu("Value To String", true, nullptr);
    if (!formats || !registrar) return;
    // A port without a converter gets the "generic" one as soon as the menu is built, even if the
    // user then chooses nothing. This lets the menu show a checked row for it when that converter
    // exists.
    if (!ports[0].valueToString) ports[0].valueToString = registrar->findValueToString("generic");
    const OX_ValueToString::Converter* current = ports[0].valueToString;
    OX_ViewMan* vm = viewMan;
    const int32_t controlId = getInstanceId();
    for (const OX_ValueToString::Converter* converter : registrar->getValueToStringObjects()) {
        // Kept as a string of its own because the callback captures it by value and uses it after
        // this loop has ended.
        const std::string converterName = converter->getName();
        OX_Menu::Action* a = formats->addAction(converterName, true, nullptr, [vm, controlId, converterName] {
            OX_ViewControl* c = vm->findControlByInstanceId(controlId);
            OX_View_ControlsRegistrar* r = OX_View_ControlsRegistrar::existing();
            OX_ControlPort* port = c ? c->getPort(0) : nullptr;
            if (!port || !r) return;
            // Looked up again: the registrar keeps its converters by name.
            port->valueToString = r->findValueToString(converterName.c_str());
            c->redraw();
        });
        a->setCheckable();
        // Compared by name and not by address, in line with the lookup by name in the callback.
        a->setChecked(current && converterName == current->getName());
    }
}

// Offers the usable graphics sorted into folders and reports the choice through the callback. The
// control is looked up by id at that moment, and an empty callback is tolerated. With enabled
// false the rows are still listed but cannot be chosen.
void OX_ViewControl::addGraphicsMenu(OX_Menu::Menu* menu, GraphicChosen callback, OX_Graphic* current,
                                     bool enabled, bool offerNone) {
    if (!menu || !viewMan) return;
    OX_ViewMan* vm = viewMan;
    const int32_t controlId = getInstanceId();
    // The choice reaches the control only while it exists.
    auto choose = [vm, controlId, callback](OX_Graphic* graphic) {
        return [vm, controlId, callback, graphic] {
            if (OX_ViewControl* c = vm->findControlByInstanceId(controlId); c && callback) callback(c, graphic);
        };
    };
    if (offerNone) {
        OX_Menu::Action* none = menu->addAction("none", true, nullptr, choose(nullptr));
        none->setEnabled(enabled);
        none->setCheckable();
        none->setChecked(current == nullptr);
    }
    // The folders are built in a menu of their own, so sorting them does not disturb what the
    // caller's menu already holds, such as the "none" row. They are merged in at the end.
    OX_Menu::Menu folders(viewMan);
    // Folder numbers run from 1 to 9 and index the array directly, so element 0 stays null and the
    // loops have to check for it.
    OX_Menu::Menu* byFolder[10] = {};
    for (int32_t f = 1; f <= 9; ++f) byFolder[f] = folders.addSubMenu(OX_ViewMan::getPathName(f), true, nullptr);
    for (OX_Graphic* g = viewMan->getFirstGraphic(); g; g = static_cast<OX_Graphic*>(g->getNext())) {
        const int32_t folder = g->getPathIndex();
        if (!g->getStateBitA() || folder < 1 || folder > 9 || !byFolder[folder]) continue;
        // A graphic with children shows its first child as the icon, but choosing the row still
        // hands over the parent graphic.
        OX_Graphic* icon = g->getFirstChild() ? static_cast<OX_Graphic*>(g->getFirstChild()) : g;
        OX_Menu::Action* a = byFolder[folder]->addAction(g->getName(), true, icon, choose(g));
        a->setEnabled(enabled);
        a->setCheckable();
        a->setChecked(g == current);
    }
    // Sorting waits until all graphics are in: first the folders among themselves, then the
    // contents of each.
    folders.sortItems(false);
    for (OX_Menu::Menu* sub : byFolder)
        if (sub) sub->sortItems(false);
    menu->mergeItems(folders, 1);
}

// Returns the id of the new submenu, or 0 without a view manager. The given commandCode is used
// for the "None" row only; the converter rows share one fixed command and are told apart by the
// converter passed as their data.
int32_t OX_ViewControl::addValueStringChoices(int32_t port, const char* title, int32_t commandCode) {
    if (!viewMan) return 0;
    const int32_t menu = viewMan->addSubMenu(0, title, nullptr, false);
    const OX_ControlPort* p = getPort(port);
    // A port number that yields no port is treated like a port without a converter, and "None" is
    // then the checked row.
    const OX_ValueToString::Converter* current = p ? p->valueToString : nullptr;
    viewMan->addMenuItem(menu, commandCode, "None", nullptr, current ? 0 : 0x60000, nullptr);
    // Without a registrar the submenu is still returned, holding just "None".
    if (OX_View_ControlsRegistrar* registrar = OX_View_ControlsRegistrar::existing()) {
        for (const OX_ValueToString::Converter* converter : registrar->getValueToStringObjects()) {
            const bool checked = current && std::strcmp(converter->getNameText(), current->getNameText()) == 0;
            viewMan->addMenuItem(menu, 0x10010, converter->getNameText(), nullptr, checked ? 0x60000 : 0,
                                 const_cast<OX_ValueToString::Converter*>(converter));
        }
    }
    return menu;
}

// Falls back to the text itself when there is no view manager, and to an empty string for null, so
// the result can always be used.
std::string OX_ViewControl::translateText(const char* text) {
    return viewMan && text ? viewMan->translate(text) : std::string(text ? text : "");
}

// Finds the nearest enclosing control of type "Rack". The search starts at the parent, so a rack
// never finds itself, and an ancestor without a type name ends it with null even if a rack lies
// further up.
OX_ViewControl* OX_ViewControl::findRackChild() {
    for (OX_ViewControl* p = getParentControl(); p; p = p->getParentControl()) {
        const char* type = p->getTypeName();
        if (!type) return nullptr;
        if (std::strcmp(type, "Rack") == 0) return p;
    }
    return nullptr;
}
