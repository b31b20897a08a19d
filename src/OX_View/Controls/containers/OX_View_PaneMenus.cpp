// The pane's two context menus and the messages other controls send it:
// the standard menu (themes, interface size, text antialiasing, gamma), the
// skin editor's edit-mode menu (embedding, layer rename, flags, blend mode,
// script and housekeeping), embedding by message, layer highlight by name
// and rack-member reassignment.
#include <cmath>
#include <cstring>

#include <boost/filesystem/path.hpp>

#include "OX_View/Controls/containers/OX_ContainerKit.h"
#include "OX_View/Controls/containers/OX_View_Pane.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_ViewControlUndo.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OX_View/OX_View_Interface.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/object/OX_SharedTables.h"
#include "OrvexFrame/object/OX_Types.h"

namespace {

namespace MF = platform::x11::MenuFlag;

// Both menus report to handleMenuItem, which tells them apart by this tag; the edit menu carries
// kEditMenuTag instead.
constexpr int32_t kStandardMenuTag = 0;
// Kinds sit in the low half of an entry id. kCmdPane serves both menus: under the standard tag its
// argument is a size step, under the edit tag it is a pane command, so the tag has to be tested
// before the argument is read.
enum : int32_t { kCmdPane = 5, kCmdModule = 26, kCmdTheme = 27, kCmdAntialias = 35, kCmdGamma = 36 };
enum : int32_t {
    kMsgEmbedToLayer = 60,
    kMsgHighlight = 79,
    kMsgUnitMask = 100,
};
// Shares the argument range of kCmdTheme with the theme indices, so the theme list has to stay
// shorter than this.
constexpr int32_t kMakeDefaultTheme = 999;
// Order matters: entry i travels as argument i + 1, and handleMenuItem counts the GScale step from
// 1.0, the sixth entry. Inserting a scale before it means changing that offset too.
constexpr float kScales[kUiScaleCount] = {0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f, 1.1f, 1.2f,
                                          1.3f, 1.4f, 1.5f, 1.6f, 1.7f, 1.8f, 1.9f, 2.0f};

// Packs the kind into the low 16 bits and the argument into the high 16: item(5, 3) is 3 * 65536 +
// 5 = 196613, which handleMenuItem splits again into 5 and 3.
int32_t item(int32_t kind, int32_t argument) { return kind | (argument << 16); }

// Compares the text of the paths without touching the disk, so "a/./b" equals "a/b" but a link and
// its target differ. An empty path matches nothing, which leaves every theme unticked while no
// script is loaded.
bool samePath(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    return boost::filesystem::path(a).lexically_normal() == boost::filesystem::path(b).lexically_normal();
}

// A preference that was never stored counts as on; a stored one has to read exactly "YES".
bool antialiasOn(OX_ViewMan* vm) {
    const char* v = vm->getPreferenceValue("AllViews", "Text Antialiasing", 0);
    return !v || std::strcmp(v, "YES") == 0;
}

// Shared by every pane: one enumeration runs at a time.
int32_t gEnumerationCounter = 0;

// Recurses along the siblings and loops down into the children, so the call depth grows with the
// length of a sibling list. For siblings A and B with one child each the numbers are A 0, B 1, B's
// child 2, A's child 3.
void enumerateNode(OX_ViewControl* node, const char* paneName) {
    while (node) {
        const char* type = node->getTypeName();
        const char c0 = type && type[0] ? type[0] : ' ';
        const char c1 = type && type[0] && type[1] ? type[1] : ' ';
        char text[96];
        // Pane "Main", type "Knob" and counter 7 give "MainKn7". A missing type letter becomes a
        // space.
        std::snprintf(text, sizeof text, "%s%c%c%d", paneName, c0, c1, gEnumerationCounter);
        // A name that is too long is rebuilt with the letters and the number in front, so that the
        // cut below takes the end of the pane's name and not the number that keeps the names
        // distinct.
        if (std::strlen(text) >= 32) std::snprintf(text, sizeof text, "%c%c%d%s", c0, c1, gEnumerationCounter, paneName);
        // Limits the name to 31 characters and the terminator. For a shorter name this writes
        // behind its end and changes nothing.
        text[31] = '\0';
        node->setName(text);
        ++gEnumerationCounter;
        // A node's children are numbered after all of its following siblings.
        OX_ViewControl* child = node->getFirstChildControl();
        enumerateNode(node->getNextControl(), paneName);
        node = child;
    }
}

// Walks the tree in the same order as enumerateNode and writes straight into each control's own
// rectangle, which is why boundsChanged has to be called by hand afterwards.
void integerizeNode(OX_ViewControl* node) {
    while (node) {
        // Each node on its own: its children keep their positions and are
        // made whole in their turn.
        OX_Rect& r = *node->getRect();
        // Asked for before the rectangle changes and again after it, so that both the old and the
        // new area are repainted.
        node->redraw();
        // trunc goes toward zero: 12.9 becomes 12 and -3.7 becomes -3.
        r.x = std::trunc(r.x);
        r.y = std::trunc(r.y);
        r.w = std::trunc(r.w);
        r.h = std::trunc(r.h);
        // Compares the sizes already made whole, and the width takes the height: 41.6 x 40.9
        // becomes 41 x 40 and then 40 x 40.
        if (std::fabs(r.w - r.h) <= 1) r.w = r.h;
        node->boundsChanged();
        node->redraw();
        OX_ViewControl* child = node->getFirstChildControl();
        integerizeNode(node->getNextControl());
        node = child;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Standard pane menu

bool OX_View_Pane::showStandardMenu(const vec2& point, uint32_t modifiers) {
    if (!viewMan) return false;
    OX_ViewMan* vm = viewMan;
    // The entries added from here on come back to handleMenuItem with this tag once one is chosen.
    vm->beginMenu(this, point, kStandardMenuTag);
    int32_t themes = 0;
    // Tests for a second theme: with a single one there is nothing to choose, and the theme
    // section is left out with its separators.
    if (vm->getTheme(1)) {
        const std::string current = vm->getLoadedScriptPath();
        for (int32_t i = 0; const OX_ViewTheme* theme = vm->getTheme(i); ++i) {
            const bool ticked = samePath(theme->scriptFile, current);
            vm->addMenuItem(0, item(kCmdTheme, i), theme->name.c_str(), nullptr,
                            MF::CopyTitle | MF::Checkable | (ticked ? MF::Checked : 0u), nullptr);
            ++themes;
        }
    }
    // While a MIDI learn pane exists the menu shrinks to themes and sizes; "make default",
    // antialiasing and gamma are left out.
    const bool midiLearnPane = vm->hasMidiLearnPane();
    if (themes > 0 && !midiLearnPane) {
        vm->addMenuItem(0, 0, "-", nullptr, MF::Separator, nullptr);
        vm->addMenuItem(0, item(kCmdTheme, kMakeDefaultTheme), "make default", nullptr, 0, nullptr);
    }
    if (themes > 0) vm->addMenuItem(0, 0, "-", nullptr, MF::Separator, nullptr);
    const float scale = vm->getScale();
    int32_t maxW = 0, maxH = 0;
    // Holding Shift lifts the limit, so sizes beyond the maximum can be chosen too.
    const bool limited = vm->getMaxEditorSize(maxW, maxH) && !(modifiers & kModShift);
    for (int32_t i = 0; i < kUiScaleCount; ++i) {
        const float f = kScales[i];
        // The window's size in the host's pixels, as the step asks the host for.
        int32_t sw = static_cast<int32_t>(bounds.w * f), sh = static_cast<int32_t>(f * bounds.h);
        vm->getEditorPixelsAt(f, sw, sh);
        char text[96];
        std::snprintf(text, sizeof text, "%.31s - %d x %d", uiScaleNames[i], sw, sh);
        // An exact comparison, meant for scales that come from kScales itself; a scale between two
        // steps ticks no entry.
        uint32_t flags = MF::CopyTitle | MF::Checkable | (scale == f ? MF::Checked : 0u);
        // Reaching the maximum in one direction is enough to disable a step: with maxW 1600 a step
        // of exactly 1600 pixels is greyed out.
        if (limited && (sw >= maxW || sh >= maxH)) flags |= MF::Disabled;
        // Arguments start at 1, so 0.5 is sent as 1 and 1.0 as 6; handleMenuItem subtracts the 1
        // again.
        vm->addMenuItem(0, item(kCmdPane, i + 1), text, nullptr, static_cast<int32_t>(flags), nullptr);
    }
    if (!midiLearnPane) {
        vm->addMenuItem(0, 0, "-", nullptr, MF::Separator, nullptr);
        vm->addMenuItem(0, item(kCmdAntialias, 0), "Text Antialiasing", nullptr,
                        MF::Checkable | (antialiasOn(vm) ? MF::Checked : 0u), nullptr);
        const int32_t gamma = vm->addSubMenu(0, "Gamma", nullptr, false);
        const int32_t currentGamma = vm->getGraphicsGamma();
        // The name table ends with an empty string, which stops the loop; the position in the
        // table is the gamma value passed on.
        for (int32_t i = 0; graphicsGammaNames[i][0]; ++i)
            vm->addMenuItem(gamma, item(kCmdGamma, i), graphicsGammaNames[i], nullptr,
                            MF::Checkable | (i == currentGamma ? MF::Checked : 0u), nullptr);
    }
    vm->popupItemMenu();
    return false;
}

// ---------------------------------------------------------------------------
// Edit-mode menu

bool OX_View_Pane::performEditMenu(const vec2* point, bool begin) {
    if (!viewMan) return false;
    OX_ViewMan* vm = viewMan;
    // With begin set this call opens the menu and shows it at the end. Without it the caller has
    // already begun the menu and shows it itself, and entries are merely appended.
    if (begin) {
        beginEditMenu(point);
    }
    // Passes false so that the base class adds its entries to this same menu and does not pop it
    // up before the pane's own are in.
    OX_ViewControl::performEditMenu(point, false);
    if (vm->getSelection()) {
        vm->addMenuItem(0, 0, "-", nullptr, MF::Separator, nullptr);
        const int32_t sub = vm->addSubMenu(0, "Selection", nullptr, false);
        vm->addMenuItem(sub, item(kCmdPane, 2), "embed to Layer", nullptr, 0, nullptr);
    }
    vm->addMenuItem(0, 0, "-", nullptr, MF::Separator, nullptr);
    char title[64];
    std::snprintf(title, sizeof title, "rename %s", layerNames[currentItem]);
    // The title is a local buffer, and with begin false the menu is shown after this method has
    // returned, hence CopyTitle.
    vm->addMenuItem(0, item(kCmdPane, 4), title, nullptr, MF::CopyTitle, nullptr);
    vm->addMenuItem(0, 0, "-", nullptr, MF::Separator, nullptr);
    // The arguments here and in the command table below have to match the case labels under
    // kEditMenuTag in handleMenuItem.
    const struct {
        int32_t argument;
        const char* text;
        bool on;
    } flags[] = {{1, "movable", movable != 0},
                 {3, "hideOnInit", hideOnInit != 0},
                 {5, "RackMember", rackMember != 0},
                 {6, "collapsible", collapsible},
                 {10, "keepOffscreenCached", keepOffscreenCached != 0},
                 {12, "filtersOnBackground", filtersOnBackground != 0}};
    for (const auto& f : flags)
        vm->addMenuItem(0, item(kCmdPane, f.argument), f.text, nullptr, MF::Checkable | (f.on ? MF::Checked : 0u),
                        nullptr);
    const int32_t blend = vm->addSubMenu(0, "Blendmode", nullptr, false);
    // Blend modes start at 100 to stay clear of the fixed commands, which end at 16; mode 2 is
    // sent as 102.
    for (int32_t i = 0; i < kBlendModeCount; ++i)
        vm->addMenuItem(blend, item(kCmdPane, 100 + i), blendModeNames[i], nullptr,
                        MF::Checkable | (i == blendMode ? MF::Checked : 0u), nullptr);
    vm->addMenuItem(0, 0, "-", nullptr, MF::Separator, nullptr);
    const struct {
        int32_t argument;
        const char* text;
    } commands[] = {{7, "save to file"}, {8, "edit script"}, {9, "enumerate children"}, {11, "integerize children"},
                    {13, "resize"},      {14, "un-cache"},    {16, "inject file"}};
    for (const auto& c : commands) vm->addMenuItem(0, item(kCmdPane, c.argument), c.text, nullptr, 0, nullptr);
    if (begin) return vm->popupItemMenu() != 0;
    return true;
}

// ---------------------------------------------------------------------------
// Choices

bool OX_View_Pane::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    // Index 0 stands for no choice: nothing changes and the call counts as handled.
    if (index == 0) return true;
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    if (!entry || !viewMan) return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
    OX_ViewMan* vm = viewMan;
    // The masks undo item(), so an argument comes back as 0 to 65535 and never negative.
    const int32_t kind = entry->id & 0xffff, argument = (entry->id >> 16) & 0xffff;
    if (tag == kStandardMenuTag) {
        OX_View_Interface* vi = viewInterface();
        switch (kind) {
            case kCmdPane: {
                // Guards the index into kScales below.
                if (argument < 1 || argument > kUiScaleCount) return false;
                // One undo step for the size parameters.
                if (vi) {
                    // GScale counts steps from 1.0: argument 6 gives 0, argument 1 (scale 0.5)
                    // gives -5 and argument 16 (scale 2.0) gives 10.
                    const float step = static_cast<float>(argument - 6), set = 1.0f;
                    if (const ParamInfo* p = vi->findParameter("PCore", "GScale")) {
                        // The undo entry is built while the parameter still holds its old value;
                        // setting the parameter first would lose that.
                        vm->pushUndo(new OX_ViewControl_ParameterUndo(vm, "Change Parameter", p, this));
                        vi->view_setParameter(p->ParamID, &step);
                    }
                    if (const ParamInfo* p = vi->findParameter("PCore", "GScSet")) {
                        vm->pushUndo(new OX_ViewControl_ParameterUndo(vm, "Change Parameter", p, this));
                        vi->view_setParameter(p->ParamID, &set);
                    }
                }
                // Runs even without an interface or without the two parameters, so the window
                // still changes size.
                vm->setScale(kScales[argument - 1]);
                vm->commitUndo();
                return true;
            }
            case kCmdTheme:
                if (argument == kMakeDefaultTheme) {
                    vm->makeDefaultTheme();
                } else {
                    vm->requestTheme(argument);
                    // The parameter receives the theme's name, not its index. An index past the
                    // end of the list gives null here and leaves the parameter alone.
                    if (const OX_ViewTheme* theme = vm->getTheme(argument))
                        if (vi) vi->setStringParameterByName("PCore", "GFile", theme->name.c_str());
                }
                return true;
            case kCmdAntialias:
                // Since an unset preference counts as on, the first choice of this entry writes
                // "NO".
                vm->setPreference("AllViews", "Text Antialiasing", antialiasOn(vm) ? "NO" : "YES", 0, 1, true);
                vm->invalidateRect(nullptr);
                return true;
            case kCmdGamma:
                vm->setGraphicsGamma(argument);
                return true;
            default:
                return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
        }
    }
    if (tag == kEditMenuTag && kind == kCmdPane) {
        switch (argument) {
            case 1: movable = !movable; break;
            case 2:
                OX_STD::print("wanna send OX_Message_PaneEmbedToLayerReply");
                if (OX_ViewControl* selection = vm->getSelection()) {
                    OX_STD::print("sending!");
                    // The message has to reach the pane with the selected control as its sender,
                    // because handlePaneMessage embeds whoever sent it. The argument is a layer
                    // mask, not an index: layer 3 is sent as 8.
                    selection->selectionMessage(this, kMsgEmbedToLayer, 1 << currentItem, nullptr);
                }
                break;
            case 3: hideOnInit = !hideOnInit; break;
            case 4:
                // The layer's name is edited in place; message 68 ends it.
                vm->startTextInputInplace(this, 32, layerNames[currentItem], layerNames[currentItem]);
                break;
            case 5: rackMember = !rackMember; break;
            case 6:
                // Switching off just clears the flag, while switching on goes through the virtual
                // setCollapsible.
                if (collapsible)
                    collapsible = false;
                else
                    setCollapsible();
                break;
            case 7: vm->saveControlSetup(this); break;
            case 8: vm->openTextEditor(); break;
            case 9: enumerateChildren(); break;
            case 10: keepOffscreenCached = !keepOffscreenCached; break;
            case 11: integerizeChildren(); break;
            case 12: filtersOnBackground = !filtersOnBackground; break;
            case 13:
                boundsChanged();
                if (!getOffScreenContext()) OX_STD::print("getOffScreenContext() == NULL");
                break;
            case 14: offscreenValid = false; break;
            case 16: vm->injectSetup(1, name); break;
            default:
                // Arguments outside the blend modes are ignored but still count as handled, so the
                // base class never sees a kCmdPane choice from the edit menu.
                if (argument >= 100 && argument < 100 + kBlendModeCount) {
                    blendMode = argument - 100;
                    redraw();
                }
                break;
        }
        return true;
    }
    // A rack member takes the name of the chosen module first; the base class then handles the
    // same choice as for any other control.
    if (tag == kEditMenuTag && kind == kCmdModule && rackMember) reassignRackMember(argument);
    return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
}

void OX_View_Pane::addAttachMenu(OX_ViewControl* owner, OX_Menu::Menu* menu, OX_View_Pane** target) {
    OX_ViewMan* vm = owner ? owner->getViewMan() : nullptr;
    if (!menu || !vm) return;
    OX_Menu::Menu* attach = menu->addSubMenu("Attach Pane", true, nullptr);
    OX_ObjectHost* host = owner->getHost();
    if (!attach || !host) return;
    // The action keeps instance ids instead of control pointers, as controls may go away before it
    // runs. It does hold the view manager by plain pointer, so that has to outlive the menu.
    const int32_t controlId = owner->getInstanceId();
    // The slot belongs to the owner: it is written only while the owner
    // still exists, and only with a pane that still exists.
    for (int32_t i = 0; i < host->getCount(); ++i) {
        auto* pane = dynamic_cast<OX_View_Pane*>(host->entryAt(i).object);
        // Leaves out the owner itself, panes marked for disposal and panes with fewer than two
        // layers.
        if (!pane || pane == owner || (pane->getEditFlags() & kEditDispose) || pane->getNumItems() < 2) continue;
        const int32_t paneId = pane->getInstanceId();
        OX_Menu::Action* a = attach->addAction(pane->getName(), true, nullptr, [vm, controlId, paneId, target] {
            OX_ViewControl* c = vm->findControlByInstanceId(controlId);
            auto* chosen = dynamic_cast<OX_View_Pane*>(vm->findControlByInstanceId(paneId));
            if (!c || !chosen || !target) return;
            *target = chosen;
            c->redraw();
        });
        a->setCheckable();
        a->setChecked(target && *target == pane);
    }
}

void OX_View_Pane::enumerateChildren() {
    if (!getFirstChildControl()) return;
    // Restarted for each run, so enumerating an unchanged tree again gives the same names.
    gEnumerationCounter = 0;
    // The walk starts below this pane, so its own name, the prefix of all the new ones, stays
    // fixed meanwhile.
    enumerateNode(getFirstChildControl(), name);
}

void OX_View_Pane::integerizeChildren() {
    if (OX_ViewControl* first = getFirstChildControl()) integerizeNode(first);
}

void OX_View_Pane::reassignRackMember(int32_t moduleId) {
    OX_STD::print("reassigning Rackmember!");
    OX_View_Interface* vi = viewInterface();
    const OX_ModuleTableEntry* module = vi ? vi->getModuleInfo(moduleId) : nullptr;
    // Without an interface or with an unknown id the pane keeps its name and its layers.
    if (!module) return;
    // One byte longer than shortId and zeroed, so the copy is terminated even when the id fills
    // its whole field.
    char moduleName[sizeof module->shortId + 1] = {};
    std::memcpy(moduleName, module->shortId, sizeof module->shortId);
    OX_STD::print("setting first layer name to %s", moduleName);
    // The first layer's name is what ties the member to its unit, so it changes before the parent
    // is asked for the new mask.
    setItemName(0, moduleName);
    OX_STD::print("asking parent to set us straight from %X", static_cast<uint32_t>(layerMask));
    // A parent rack looks the name up among its units and sets this pane's layer mask to that
    // unit; if it has no such unit the mask stays. The name is a local buffer and valid just for
    // the duration of the call.
    if (OX_ViewControl* p = getParentControl()) p->receive(this, kMsgUnitMask, 0, moduleName);
    OX_STD::print("to %X", static_cast<uint32_t>(layerMask));
}

// ---------------------------------------------------------------------------
// Messages

void OX_View_Pane::highlightLayer(const char* layerName, bool on) {
    if (!layerName) return;
    bool matched = false;
    // Colour 2 decides what highlighting means. Without it the pane merely switches to the named
    // layer, and "off" does nothing; with it the index is kept in highlight as well.
    const bool withColour = getColour(2) != nullptr;
    // Does not stop at the first match: with two layers of the same name the later one ends up
    // selected and highlighted.
    for (int32_t i = 0; i < numItems; ++i) {
        if (std::strcmp(layerNames[i], layerName) != 0) continue;
        matched = true;
        if (!withColour) {
            if (on && numItems > 1 && i != currentItem) selectItem(i);
        } else if (!on) {
            // Clears the highlight whichever layer holds it, as long as the given name exists in
            // this pane.
            highlight = kHighlightOff;
        } else {
            highlight = i;
            // Layer 0 can be highlighted while another layer stays in view; a higher layer is
            // brought up as well.
            if (i != 0 && i != currentItem) selectItem(i);
        }
        if (shown) redraw();
    }
    // A hidden pane that knows the name asks its parent to bring it into view, for "off" as well
    // as for "on".
    if (matched && !shown)
        if (OX_ViewControl* p = getParentControl()) p->receive(this, kMsgEnsureVisible, 0, nullptr);
}

bool OX_View_Pane::handlePaneMessage(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    // The mask is tested before the cast, since a sender may be an object that is not a control;
    // control is then null.
    const bool fromControl = sender && (sender->messageMask & kControlMask);
    auto* control = fromControl ? static_cast<OX_ViewControl*>(sender) : nullptr;
    switch (message) {
        case kMsgEmbedToLayer: {
            if (!OX_ContainerKit::mayEmbed(this, control)) return false;
            const float before = control->getRect()->x;
            // Redrawn while still linked at its old place, then unlinked before it is added, so
            // that it never sits in two child lists. The argument is the layer mask that
            // handleMenuItem sent.
            control->redraw();
            control->unlink();
            addSubControl(control, argument, false);
            OX_STD::print("%s - %f %f", control->getName(), before, control->getRect()->x);
            return true;
        }
        case kMsgTextInputDone:
            // Compares addresses, not text: the message belongs to the layer name only if it
            // carries the buffer handed to startTextInputInplace. The text was edited in that
            // buffer, so a redraw is enough.
            if (data == layerNames[currentItem]) redraw();
            return true;
        case kMsgHighlight:
            highlightLayer(static_cast<const char*>(data), argument != 0);
            return true;
        default:
            return false;
    }
}
