// Key dispatch: modal input, the undo shortcuts, the control under the
// mouse, arrow-key navigation between value controls, the preset selector
// and the key control; and, for products whose skin may be edited, the skin
// editor's keys (delete, cycle and nudge the selection, panels).
//
// Threads: GUI thread only.
#include <cstdio>
#include <cstring>

#include "OX_View/OX_RootView.h"
#include "OX_View/OX_EditValueField.h"
#include "OX_View/OX_PresetListOperations.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewManImpl.h"
#include "OX_View/OX_View_Interface.h"
#include "OrvexFrame/object/OX_Types.h"

namespace {

// The switch below uses these as case labels, so the values must stay distinct. Return (13) and
// Enter (3) are separate codes: typed numbers take both, while modal text input commits on Return
// alone.
constexpr int32_t kKeysBackspace = 8, kTab = 9, kKeysReturn = 13, kEscape = 27;
// The arrows must stay consecutive, because isArrow tests the range 28 to 31 and not the four
// values.
constexpr int32_t kLeft = 28, kRight = 29, kUp = 30, kDown = 31;
// Hit priority given to an editor panel when it is raised. For the inspector it is a minimum, not
// a fixed value.
constexpr int32_t kPanelPriority = 100;
constexpr int32_t kMsgGrid = 65;
constexpr int32_t kMsgPanelOpened = 75;

bool isArrow(int32_t key) { return key >= kLeft && key <= kDown; }
constexpr int32_t kKeysEnter = 3;
constexpr uint32_t kModAnyCommand = kModCommand | kModControl | kModOption;

// Returns null for a null start, a missing name or an object that isn't a control. The flag test
// comes before the static_cast because the name search can return any GUI object.
OX_ViewControl* findPanelByName(OX_ViewControl* first, const char* name) {
    OX_GuiObject* hit = first ? OX_GuiObject::findSiblingByName(first, name) : nullptr;
    return hit && (hit->getFlags() & OX_ViewControl::kControlMask) ? static_cast<OX_ViewControl*>(hit) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Modes and selection

void OX_ViewMan::setEditMode(bool on) {
    // The first child of the edit root stands for the whole tree: its own state decides whether
    // anything changes, so asking for the current mode again leaves it alone. The timer chain is
    // rebuilt and the root redrawn in either case.
    if (!editRoot) return;
    if (OX_ViewControl* first = editRoot->getFirstChildControl()) {
        if (first->isInEditMode() && !on) {
            editMode = false;
            first->setEditMode(false);
        } else if (!first->isInEditMode() && on) {
            editMode = true;
            first->setEditMode(true);
        }
    }
    // Controls in edit mode get no timer calls.
    rebuildTimerChain();
    editRoot->redraw();
}

// A null control clears the selection and the hover state and counts as success, whatever select
// says. For a real control, true means the flag was applied, except for locked controls and the
// edit root, which report their existing state.
bool OX_ViewMan::selectEditControl(OX_ViewControl* control, bool select) {
    if (!control) {
        rebuildEditSelection(nullptr, true);
        hoverControl = nullptr;
        hoverPosition = vec2{-1.0f, -1.0f};
        hoverWantsMoves = false;
        return true;
    }
    if (!control->isStateBitBClear()) {
        OX_STD::print("Can't select immutable control");
        return false;
    }
    uint32_t flags = control->getEditFlags();
    // Locked controls and the edit root keep their flags. The result says whether the control is
    // already selected, so a caller can't read it as "the request was carried out".
    if ((flags & (OX_ViewControl::kEditNoLockEntry | OX_ViewControl::kEditLocked)) || control == editRoot)
        return (flags & OX_ViewControl::kEditSelected) != 0;
    flags = select ? flags | OX_ViewControl::kEditSelected : flags & ~OX_ViewControl::kEditSelected;
    control->setEditFlags(flags);
    control->redraw();
    // The new flags are stored on the control before the selection is rebuilt, so the rebuild runs
    // with them in place.
    rebuildEditSelection(nullptr, false);
    return true;
}

bool OX_ViewMan::hasSelectionTarget() { return editSelection && editSelection->getSelectionTarget(); }

// The highlight gives way while the selection has a target of its own. The 'h' key flips only the
// enabled flag, so the highlight can stay hidden after it is switched on.
bool OX_ViewMan::isEditHighlightShown() { return editHighlightEnabled && !hasSelectionTarget(); }

// The result tells whether the panel exists, not whether it is now open; callers that need to know
// test isShown afterwards. Hiding a panel leaves its raised hit priority as it is.
bool OX_ViewMan::toggleEditPanel(const char* name, bool raisePriority) {
    OX_ViewControl* panel = findPanelByName(rootControl, name);
    if (!panel) return false;
    if (!panel->isShown(false)) {
        panel->moveToLast();  // drawn on top
        panel->setShown(true, OX_ViewControl::kAllLayers, false);
        if (raisePriority) panel->setHitPriority(kPanelPriority);
        panel->redraw();
    } else {
        // Redraw is requested before hiding here and after showing above, so both requests are
        // made while the panel is shown.
        panel->redraw();
        panel->setShown(false, OX_ViewControl::kAllLayers, false);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Keys

bool OX_ViewMan::handleModalKey(int32_t key, uint32_t modifiers) {
    // A described dialog takes every key while it is up.
    if (OX_Dialog::Delegate* dialog = getDialogDelegate())
        return dialog->handleKeyEvent(key, static_cast<int32_t>(modifiers));
    // Modes 1 and 2 commit on Return and cancel on Escape; mode 4 only cancels on Escape. Every
    // other key returns false, and handleKeyEvent passes that on without trying its normal
    // shortcuts.
    if (textInputMode == 1 || textInputMode == 2) {
        if (key == kKeysReturn) {
            commitModalInput();
            return true;
        }
        if (key == kEscape) {
            cancelModalInput();
            return true;
        }
    } else if (textInputMode == 4 && key == kEscape) {
        cancelModalInput();
        return true;
    }
    return false;
}

// Typing a number into the control that took the last press works without
// the keyboard-control preference (which adds key navigation and the focus
// frame): digits and the decimal point start the number, and so does a sign
// on a control that takes numbers; the exponent, Return and Enter belong to
// it only while it is being typed.
bool OX_ViewMan::isValueEntryKey(int32_t key, uint32_t modifiers) const {
    // Command, Control and Option combinations are shortcuts, not digits. Shift is let through,
    // since some layouts need it for these characters.
    if (modifiers & kModAnyCommand) return false;
    if ((key >= '0' && key <= '9') || key == '.' || key == ',') return true;
    // Typing counts as under way only when the entry is still open and already holds characters.
    // For "-5e3", the minus needs a control that takes numbers, the 5 always passes, and the e
    // passes because the buffer is no longer empty. An e as the first key is refused.
    const bool typing = keyTyping.continues && !keyTyping.buffer.empty();
    if (key == '-' || key == '+') return typing || (mouseControl && mouseControl->takesTypedNumber());
    return typing && (key == 'e' || key == 'E' || key == kKeysReturn || key == kKeysEnter);
}

bool OX_ViewMan::forwardKeyToKeyControl(int32_t key, uint32_t modifiers) {
    return keyControl ? keyControl->handleKeyEvent(key, modifiers) : false;
}

namespace {
// Clears eventBusy on every way out.
struct KeyBusy {
    // Holds a reference to the manager's flag, so the flag must outlive the guard. Build it only
    // after eventBusy was found clear; a nested guard would clear the flag while the outer call is
    // still running.
    explicit KeyBusy(bool& flag) : busy(flag) { busy = true; }
    ~KeyBusy() { busy = false; }
    bool& busy;
};
}  // namespace

bool OX_ViewMan::handleKeyEvent(int32_t key, uint32_t modifiers) {
    // Modal input is tested before eventBusy, so a dialog still gets its keys while another event
    // is being handled. This path neither sets the busy flag nor records the modifiers.
    if (modal) {
        OX_STD::print("handleKeyEventDuringModal...");
        return handleModalKey(key, modifiers);
    }
    // Stops re-entry: a handler that sends another key from inside this call gets false back.
    if (eventBusy) {
        OX_STD::print("not taking Key Event");
        return false;
    }
    // The cast to int8_t affects only the log text, where key 200 prints as -56. The dispatch
    // below uses the full value.
    OX_STD::print("OX_ViewMan::handleKeyEvent - '%d' - %d", static_cast<int32_t>(static_cast<int8_t>(key)),
                  static_cast<int32_t>(modifiers));
    KeyBusy busy(eventBusy);
    // Recorded before the two refusals below, so the stored modifiers are current even when the
    // key itself is turned away.
    lastModifiers = modifiers;
    if (excludedRect.w > 0) return false;
    if (mouseButtonDown) {
        std::printf("no key events while mousing please!\n");
        std::fflush(stdout);
        return false;
    }
    // These shortcuts come before the skin editor branch, so they work in both kinds of product.
    // Command with any other key falls through to the code below.
    if (modifiers & kModCommand) {
        if (key == 'z' || key == 'Z') {
            if (modifiers & kModShift)
                redo();
            else
                undo();
            return true;
        }
        // Ctrl+Y (Command-Y here) redoes, as on the other desktops.
        if (key == 'r' || key == 'y' || key == 'Y') {
            redo();
            return true;
        }
        if (key == 'u') {
            undo();
            return true;
        }
    }

    // This branch returns at its end, so with the flag set none of the navigation, number entry or
    // preset code further down runs. Arrows nudge the selection here instead of moving between
    // controls.
    if (impl->processDescription.controlFlag0 != 0) {
        bool result = false;
        // Only 'f' clears this; it changes a click setting and leaves pending undo and dirty
        // regions for a later event.
        bool commitAfter = true;
        switch (key) {
            case kKeysBackspace:
                if (editSelection) {
                    // An open nudge group or a pending step is committed first, so that the
                    // deletion doesn't become part of it.
                    if (undoGroupOpen || pendingUndo) commitUndo();
                    editSelection->deleteControl();
                    rebuildEditSelection(nullptr, true);
                    result = true;
                }
                break;
            case kTab:
                // Cycling is off while the selection has a target.
                if (editSelection && !hasSelectionTarget()) {
                    OX_ViewControl* start = editSelection;
                    OX_ViewControl* c = start;
                    do {
                        OX_ViewControl* step = c->getNextControl();
                        // After the last sibling the walk wraps to the parent's first child. With
                        // siblings A, B and C where B is hidden, Tab on A passes B and stops at C,
                        // and Tab on C wraps round to A.
                        if (!step && c->getParentControl()) step = c->getParentControl()->getFirstChildControl();
                        if (!step || step == c) break;  // nowhere to go
                        c = step;
                        if (c->isShown(false)) break;
                    } while (c != start);
                    // Coming back to the start means no other sibling is shown. The selection then
                    // stays put and the key is reported as not handled.
                    if (c != start) {
                        selectEditControl(start, false);
                        selectEditControl(c, true);
                        c->buildColourRider();
                        result = true;
                    }
                }
                break;
            case kEscape:
                // Escape toggles edit mode in this branch, in both directions; it does not reach
                // the learn mode and overlay handling below.
                setEditMode(!isEditMode());
                result = true;
                break;
            case kLeft:
            case kRight:
            case kUp:
            case kDown:
                if (editSelection) {
                    // Only the first nudge of a group saves an undo state. Three presses of Right
                    // save one state and move the control three times by dx 1.
                    if (!undoGroupOpen) editSelection->pushEditUndo("move", 1, false, false);
                    const float dx = key == kLeft ? -1.0f : key == kRight ? 1.0f : 0.0f;
                    // Up is negative because y grows downwards.
                    const float dy = key == kUp ? -1.0f : key == kDown ? 1.0f : 0.0f;
                    editSelection->setPosition(false, true, dx, dy);
                    // The nudges form one step, committed at the next click.
                    undoGroupOpen = true;
                    result = true;
                }
                break;
            case 'C':
                OX_STD::print("opening Colours Panel!");
                // True also when the key closed the panel, so the message below appears only if no
                // such panel exists.
                result = toggleEditPanel("*i*Colours", true);
                if (!result) std::printf("no ColoursPane detected!\n");
                break;
            case 'c':
                OX_STD::print("opening ColourLab!");
                result = toggleEditPanel("*i*GradientLab", true);
                if (!result) std::printf("no colourlab detected!\n");
                break;
            case 'd': result = toggleEditPanel("editInfoPane", false); break;
            case 'f':
                firstClickEnabled = !firstClickEnabled;
                result = true;
                commitAfter = false;
                break;
            case 'g':
                if (editRoot) {
                    editRoot->receive(this, kMsgGrid, 0, nullptr);
                    result = true;
                }
                break;
            case 'h':
                editHighlightEnabled = !editHighlightEnabled;
                result = true;
                break;
            case 'i':
                if (OX_ViewControl* inspector = findPanelByName(rootControl, "*i*Inspector")) {
                    // Raises the priority only if it is below 100, then passes false so that
                    // toggleEditPanel doesn't overwrite it. An inspector at 150 stays at 150,
                    // whereas passing true would set it to 100.
                    if (inspector->getHitPriority() < kPanelPriority) inspector->setHitPriority(kPanelPriority);
                    result = toggleEditPanel("*i*Inspector", false);
                    // The toggle may just have closed the panel, so the edit root is told only
                    // when it is now shown.
                    if (inspector->isShown(false) && editRoot)
                        editRoot->receive(this, kMsgPanelOpened, 0, &guiOpenCount);
                }
                break;
            case 'k':
                OX_STD::print("opening Cursors View!");
                result = toggleEditPanel("editCursorViewPane", true);
                if (!result) OX_STD::print("no editCursorViewPane detected!\n");
                break;
            case 'p':
                OX_STD::print("opening Pictures!");
                result = toggleEditPanel("*i*GraphicsLab", true);
                if (!result) std::printf("no GraphicsLab detected!\n");
                break;
            case 's': result = toggleEditPanel("editShapeLabPane", true); break;
            case 't':
                OX_STD::print("opening Tree View!");
                result = toggleEditPanel("*i*TreeViewPane", true);
                if (!result) OX_STD::print("no TreeViewPane detected!\n");
                break;
            case 'x':
                if (OX_ViewControl* tools = findPanelByName(rootControl, "*i*XFormTools")) {
                    result = toggleEditPanel("*i*XFormTools", true);
                    // Runs only when the tools were opened. The clone-mode field is given the
                    // address of cloneMode, so the member must stay valid as long as the field
                    // uses it; a missing field or one of another type is skipped.
                    if (tools->isShown(false) && editRoot) {
                        editRoot->receive(this, kMsgPanelOpened, 0, &guiOpenCount);
                        // The clone-mode field edits the view manager's own setting.
                        if (auto* field = dynamic_cast<OX_EditValueField*>(
                                OX_GuiObject::findSiblingByName(editRoot, "*i*CloneMode")))
                            field->bindValue(editRoot, nullptr, &cloneMode, OX_RootView::cloningModeNames(), 0,
                                             OX_RootView::kCloningModes - 1);
                    }
                } else {
                    OX_STD::print("no XForms tool available");
                }
                break;
            // Keys without an editor meaning go to the control under the mouse, and its answer
            // becomes the result.
            default: result = mouseControl ? mouseControl->handleKeyEvent(key, modifiers) : false; break;
        }
        if (commitAfter) {
            // An open nudge group holds the commit back, so a run of arrow keys stays one step.
            // Other pending changes are committed at once.
            if (pendingUndo && !undoGroupOpen) commitUndo();
            if (hasDirtyRegions) drawRegion(nullptr);
        }
        return result;
    }

    // Escape ends learn mode, else closes the overlay that is open (the
    // preset browser, a table).
    if (key == kEscape && (modifiers & kModAll) == 0 && (endMidiLearnMode() || closeOpenOverlayPane())) return true;
    // With no control under the mouse, every remaining key goes to the key control, including
    // arrows and 'p', so the code below can rely on mouseControl being set.
    if (!mouseControl) return forwardKeyToKeyControl(key, modifiers);
    // The control gets first refusal on arrows and number keys, and on all keys when the keyboard
    // preference is on. If it uses an arrow, for instance to change its value, no navigation takes
    // place.
    if ((isArrow(key) || getKeyControlPreference() || isValueEntryKey(key, modifiers)) &&
        mouseControl->clickThroughKeyEvent(key, modifiers))
        return true;
    if (!keyFocusControl) keyFocusControl = mouseControl;

    if (isArrow(key)) {
        // Directions are stored as 1 left, 2 up, 3 right, 4 down, and 0 for none. Turning from a
        // row to a column, or starting from 0, makes the current control the new anchor.
        const bool horizontal = key == kLeft || key == kRight;
        const bool wasHorizontal = keyNavigationDirection == 1 || keyNavigationDirection == 3;
        const bool wasVertical = keyNavigationDirection == 2 || keyNavigationDirection == 4;
        // The focus control keeps the row (or column) while moving along it.
        if ((horizontal && !wasHorizontal) || (!horizontal && !wasVertical)) keyFocusControl = mouseControl;
        keyNavigationDirection = key == kLeft ? 1 : key == kRight ? 3 : key == kUp ? 2 : 4;
        const OX_Rect& m = *mouseControl->getRect();
        const OX_Rect& f = *keyFocusControl->getRect();
        NeighbourSearch search;
        // Each search area combines the current control with the anchor. With the current control
        // at x 100, y 50, size 20 by 10, and the anchor at x 40, y 48, size 30 by 16, the
        // horizontal area is 100, 48, 20, 16 and the vertical one 40, 50, 30, 10. Small offsets
        // between neighbours thus don't make a row drift.
        search.horizontal = OX_Rect{m.x, f.y, m.w, f.h};
        search.vertical = OX_Rect{f.x, m.y, f.w, m.h};
        search.focus = mouseControl;
        for (float& d : search.distance) d = 100000.0f;
        findNeighbourControls(search, rootControl);
        // Result slots are 0 left, 1 right, 2 up, 3 down. This is a different numbering from
        // keyNavigationDirection, so the two can't be swapped.
        const int32_t slot = key == kLeft ? 0 : key == kRight ? 1 : key == kUp ? 2 : 3;
        if (OX_ViewControl* candidate = search.best[slot]) {
            const OX_Rect& c = *candidate->getRect();
            const vec2 centre{c.x + c.w / 2, c.y + c.h / 2};
            // Focus goes to whatever control the hit test finds at the candidate's centre, which
            // need not be the candidate itself. If it finds none, the arrow is passed on to the
            // key control.
            if (OX_ViewControl* hit = rootControl ? rootControl->getControlInPoint(&centre, false, nullptr) : nullptr) {
                if (OX_ControlPort* port = hit->getPort(0); port && port->parameter && viewInterface) {
                    // Host and bound controls learn the value of the newly focused control.
                    if (const void* value = viewInterface->getParameterValue(port->parameter->ParamID)) {
                        // The value is copied to a local first, so view_setParameter gets a
                        // pointer to the copy and not to the interface's own storage.
                        const float v = *static_cast<const float*>(value);
                        viewInterface->view_setParameter(port->parameter->ParamID, &v);
                    }
                }
                setMouseControl(hit, false);
                hit->redraw();
                return true;
            }
        }
        // With no neighbour in that direction the key control gets a try, but its answer is
        // dropped: an arrow that reaches this block is always reported as handled.
        forwardKeyToKeyControl(key, modifiers);
        return true;
    }

    if (key == 'p') {
        // Looks for the first selector bound to the "Presets" module. A null object host ends the
        // loop at once.
        for (int32_t i = 0; objectHost && i < objectHost->getCount(); ++i) {
            const OX_ObjectHost::Entry e = objectHost->entryAt(i);
            // The manager itself and non-controls are skipped by mask before the costlier casts.
            // An entry must then pass both casts and have the exact type name.
            if (e.object == this || !(e.mask & OX_ViewControl::kControlMask)) continue;
            auto* control = dynamic_cast<OX_ViewControl*>(e.object);
            auto* selector = dynamic_cast<OX_PresetModuleControl*>(e.object);
            const char* type = control ? control->getTypeName() : nullptr;
            if (!selector || !type || std::strcmp(type, "PresetSelector") != 0) continue;
            const char* module = selector->getPresetModuleName();
            OX_STD::print("OX_View_PresetSelector %s has Module %s", control->getName(), module ? module : "");
            // The module name may be null, so it is tested before strcmp.
            if (module && std::strcmp(module, "Presets") == 0) {
                setMouseControl(nullptr, false);
                control->ensureVisible();
                setMouseControl(control, false);
                return true;
            }
        }
        // When no selector matches, 'p' is reported as unhandled and is not offered to the key
        // control.
        return false;
    }

    // Any other key that gets this far ends the row or column, so the next arrow in either axis
    // starts again from the control under the mouse.
    keyNavigationDirection = 0;
    return forwardKeyToKeyControl(key, modifiers);
}
