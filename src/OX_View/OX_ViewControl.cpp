// The control base: construction, the declaration of a class's tables,
// destruction (with the deletion announcement), preferences, and the base
// bodies of the input and edit operations that later classes refine.
#include "OX_View/OX_ViewControl.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "ObjectLibrary/OX_PreferencesView.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/object/OX_Types.h"

namespace {
// Keyboard value entry keeps typing across controls while this is set; a new
// control starts a new entry.
bool gTypingContinues = false;
}  // namespace

OX_ViewControl::OX_ViewControl(OX_ViewMan* owner, const OX_Rect& rect) : OX_GuiObject(owner), bounds(rect) {
    // This bit marks a GUI object as a control. Code that walks the GUI tree, such as the name
    // lookup for button actions, tests it before casting to OX_ViewControl.
    messageMask |= kControlMask;
    makeDefaultName("Control");
    gTypingContinues = false;
}

// Builds the slot tables that a control class declares. The arrays are allocated without freeing
// earlier ones, so this is to run once per control. The port types, listener declarations and name
// tables are kept as pointers and must outlive the control.
void OX_ViewControl::initControl(uint32_t classFlags, int32_t portCount, const OX_PortType* portTypes,
                                 int32_t listenerCount, const OX_PortType* decls, int32_t colourCount,
                                 const OX_String32* colourSlotNames, int32_t graphicCount,
                                 const OX_String32* graphicSlotNames, bool timerCalls) {
    // Counts are stored in 8 bits, so a table that is too long is refused whole instead of being
    // cut. A negative count is refused as well; the control then simply has no slots of that kind.
    auto tooMany = [this](const char* what, int32_t count) {
        if (count >= 0 && count <= kMaxSlots) return false;
        OX_STD::print("ERROR: control %s declares %d %s; at most 255 fit, none are kept", name, count, what);
        return true;
    };
    messageMask |= classFlags;
    if (timerCalls) messageMask |= kTakesTimer;

    if (colourCount != 0 && !tooMany("colour slots", colourCount)) {
        // The trailing parentheses set each slot to null.
        colours = new OX_Colour*[static_cast<size_t>(colourCount)]();
        for (int32_t i = 0; i < colourCount; ++i) {
            // A slot named "Back" starts with the colour registered as "defaultBack", or with null
            // when there is no view manager.
            const std::string lookup = std::string("default") + colourSlotNames[i];
            colours[i] = viewMan ? viewMan->findColour(lookup.c_str()) : nullptr;
        }
        numColours = static_cast<uint8_t>(colourCount);
        colourNames = colourSlotNames;
    }
    if (graphicCount != 0 && !tooMany("graphic slots", graphicCount)) {
        graphics = new OX_Graphic*[static_cast<size_t>(graphicCount)]();
        // Default graphics are looked up only for non-containers while the skin editor is on;
        // otherwise the slots exist but stay null.
        if (!container && viewMan && viewMan->isSkinEditorOn()) {
            for (int32_t i = 0; i < graphicCount; ++i) {
                const std::string lookup = std::string("default") + graphicSlotNames[i];
                graphics[i] = viewMan->findGraphic(lookup.c_str());
                // Each filled slot takes its own reference on the graphic, as clone does for the
                // slots it copies.
                if (graphics[i]) graphics[i]->acquire();
            }
        }
        numGraphics = static_cast<uint8_t>(graphicCount);
        graphicNames = graphicSlotNames;
    }
    if (portCount != 0 && !tooMany("ports", portCount)) {
        ports = new OX_ControlPort[static_cast<size_t>(portCount)];
        for (int32_t i = 0; i < portCount; ++i) {
            // Points into the caller's table; the type is not copied.
            ports[i].type = portTypes + i;
            ports[i].owner = this;
        }
        numPorts = static_cast<uint8_t>(portCount);
    }
    if (listenerCount != 0 && !tooMany("listener slots", listenerCount)) {
        listenerDecls = decls;
        listeners = new OX_ControlPort*[static_cast<size_t>(listenerCount)]();
        numListeners = static_cast<uint8_t>(listenerCount);
    }
}

OX_ViewControl::~OX_ViewControl() {
    // Disconnects the ports while the port array and its count are still intact. The qualified
    // name fixes the call to this class's version, the only one that can run once the derived
    // parts are destroyed.
    for (int32_t i = 0; i < numPorts; ++i) OX_ViewControl::connectParameterPort(i, nullptr);

    // Read before the next line clears the other edit flags, the selected mark among them.
    const bool disposed = (editFlags & kEditDispose) != 0;
    editFlags &= kEditDispose;
    // When the whole tree or the view manager is going away, the chains are not updated and no
    // deletion is announced.
    if (viewMan && !viewMan->isTearingDownTree() && !viewMan->isDeleting()) {
        if (disposed) {
            if (messageMask & kTakesTimer) {
                // The bit is cleared before the update, so code that tests messageMask during it
                // no longer takes this control for a timer user. The status display bit below is
                // handled in the same way.
                messageMask &= ~kTakesTimer;
                std::printf("%s ViewMan->updateTimerChain();\n", name);
                viewMan->updateTimerChain();
            }
            if (messageMask & kStatusDisplay) {
                messageMask &= ~kStatusDisplay;
                std::printf("%s ViewMan->updateDisplayChain();\n", name);
                viewMan->updateDisplayChain();
            }
        }
        // Sent whether or not the control was marked for disposal, and while its slot arrays still
        // exist.
        announceDeletion();
    }

    if (viewMan) {
        // Takes this control out of the selection, a singly linked list through nextSelected. This
        // also happens during a teardown, since only the view manager is tested here.
        OX_ViewControl* head = viewMan->getSelection();
        if (head == this) {
            // The head has no predecessor to relink, so the view manager is given the next control
            // as the new head.
            viewMan->setSelection(nextSelected);
        } else {
            for (OX_ViewControl* c = head; c; c = c->nextSelected) {
                if (c->nextSelected == this) {
                    c->nextSelected = nextSelected;
                    break;
                }
            }
        }
    }

    delete[] graphics;
    delete[] colours;
    delete[] ports;
    delete[] listeners;
    graphics = nullptr;
    colours = nullptr;
    ports = nullptr;
    listeners = nullptr;
    // With the counts at zero, loops over the slots that run during the removal below find nothing
    // to read.
    numGraphics = numColours = numPorts = numListeners = 0;
    // Leave the host now (this node only), so the announcements of the
    // children that the tree teardown destroys next do not reach a half
    // destroyed control.
    if (host) host->remove(this);
}

// Announces once at most: if it was called before destruction, the call in the destructor does
// nothing.
void OX_ViewControl::announceDeletion() {
    if (deletionAnnounced) return;
    deletionAnnounced = true;
    noteChainChange();
    send(0, kMsgControlDeleted, 0, nullptr);
}

OX_View_Interface* OX_ViewControl::viewInterface() { return viewMan ? viewMan->getViewInterface() : nullptr; }

const char* OX_ViewControl::labelTypeName() { return kLabelTypeName; }

// ---------------------------------------------------------------------------
// Preferences

namespace {
// Chooses the preference section by scope: the control's own name for 0, its type name for 1,
// "All" for 4. Null means that the record has no section and callers skip it. For scope 1 the
// result points into the caller's buffer, so it is valid only as long as that buffer is left
// unchanged.
const char* sectionOf(OX_ViewControl* control, const OX_PreferenceDescriptor* record, std::string& buffer) {
    switch (record->scope) {
        case 0: return control->getName();
        case 1: {
            const char* type = control->getTypeName();
            if (!type) return nullptr;
            buffer = type;
            return buffer.c_str();
        }
        case 4: return "All";
        default: return nullptr;
    }
}
}  // namespace

void OX_ViewControl::getPreferenceDescriptors(std::vector<OX_PreferenceDescriptor*>&) {}

void OX_ViewControl::notifyPreferenceChanged(const char*, const char*) {}

bool OX_ViewControl::listensToPreference(const char*) { return false; }

// Enters the preferences of this control and of the tree below it with the view manager, and
// collects the descriptors met on the way into registered.
void OX_ViewControl::registerPreferences(bool withSiblings, std::vector<OX_PreferenceDescriptor*>& registered) {
    // Siblings iterate; only the descent into children recurses.
    for (OX_ViewControl* c = this; c; c = withSiblings ? c->getNextControl() : nullptr) {
        if (c->viewMan) {
            std::vector<OX_PreferenceDescriptor*> records;
            c->getPreferenceDescriptors(records);
            for (OX_PreferenceDescriptor* record : records) {
                std::string buffer;
                const char* section = sectionOf(c, record, buffer);
                if (!section) continue;
                // The default is written only when no value is stored yet, so a value that was set
                // earlier survives registration.
                if (!c->viewMan->getPreferenceValue(section, record->name, record->id))
                    c->viewMan->setPreferenceValue(section, record->name, record->defaultValue, record->id,
                                                   record->scope == 0 ? 0 : 1, false);
                // Controls may hand out the same descriptor, so it is collected once, compared by
                // address. The GUI info and the listener below are still registered for each
                // control.
                bool known = false;
                for (OX_PreferenceDescriptor* r : registered) known = known || r == record;
                if (!known) registered.push_back(record);
                c->viewMan->setPreferenceGUIInfo(section, record->name, record->id, record);
                if (c->listensToPreference(record->name))
                    c->viewMan->registerPreferenceListener(section, record->name, record->id, c);
            }
        }
        // Children are always walked with their siblings; withSiblings only decides about the
        // level on which the call was made.
        if (OX_ViewControl* child = c->getFirstChildControl()) child->registerPreferences(true, registered);
    }
}

// Mirrors registerPreferences for the listeners only; stored values and GUI info stay. The section
// is computed afresh, so the control must still have the name it had when it registered, or the
// listener is looked for under another section.
void OX_ViewControl::unregisterPreferences(bool withSiblings) {
    for (OX_ViewControl* c = this; c; c = withSiblings ? c->getNextControl() : nullptr) {
        if (c->viewMan) {
            std::vector<OX_PreferenceDescriptor*> records;
            c->getPreferenceDescriptors(records);
            for (OX_PreferenceDescriptor* record : records) {
                // The same test decided about registration, so its answer for a given name should
                // not change between the two calls.
                if (!c->listensToPreference(record->name)) continue;
                std::string buffer;
                const char* section = sectionOf(c, record, buffer);
                if (!section) continue;
                if (record->scope == 0)
                    OX_STD::print("unregister %s:'%s' from prefs", c->name, record->name);
                else if (record->scope == 1)
                    OX_STD::print("unregister %s:%s:'%s' from prefs", c->name, section, record->name);
                c->viewMan->unregisterPreferenceListener(section, record->name, record->id, c);
            }
        }
        if (OX_ViewControl* child = c->getFirstChildControl()) child->unregisterPreferences(true);
    }
}

// ---------------------------------------------------------------------------
// Keyboard value control

namespace {
// Limits keyboard entry to parameters of base kind 0, 1 or 5 that are not flagged as not saved. A
// null parameter, as on an unconnected port, is refused.
bool keyEditable(const OX_parameter* p) {
    if (!p) return false;
    const int32_t kind = p->baseKind();
    return (kind == 0 || kind == 1 || kind == 5) && !p->hasFlag(ParamInfo::kFlagNotSaved);
}
}  // namespace

// Only port 0 counts for keyboard entry; further ports of the control are not considered.
bool OX_ViewControl::acceptsKeyValueControl() {
    if (!viewMan || !viewMan->getKeyControlPreference()) return false;
    if (container || numPorts == 0) return false;
    const OX_parameter* p = ports[0].parameter;
    if (!keyEditable(p)) return false;
    // A parameter whose minimum equals its maximum has no other value to enter.
    return p->minValue != p->maxValue;
}

void OX_ViewControl::displayKeyValue() {
    if (numPorts == 0 || !keyEditable(ports[0].parameter)) return;
    // Nothing is shown when the port has no value to point to.
    if (const void* value = getPortValue(0)) displayParameterValue(0, value);
}

// ---------------------------------------------------------------------------
// Input: base bodies

bool OX_ViewControl::acceptsDoubleClick(const vec2*, uint32_t) { return true; }
void OX_ViewControl::doubleClick(const vec2*, uint32_t) {}
bool OX_ViewControl::mouseDown(const vec2*, uint32_t) { return false; }
void OX_ViewControl::mouseDrag(const vec2*) {}
void OX_ViewControl::mouseUp(const vec2*) {}
void OX_ViewControl::clearMouseState() {}
// Passes the wheel up to the parent, so a movement over a control that does not handle it reaches
// the nearest ancestor that overrides this. At the top of the tree it is dropped.
void OX_ViewControl::mouseWheel(int32_t amount, uint32_t modifiers) {
    if (OX_ViewControl* p = getParentControl()) p->mouseWheel(amount, modifiers);
}
bool OX_ViewControl::isWheelEditable() { return wheelEditable; }
bool OX_ViewControl::wantsMouseMoved() { return false; }
void OX_ViewControl::mouseMoved(const vec2*, const vec2*) {}
void OX_ViewControl::mouseExited() {}
void OX_ViewControl::timer() {}


void OX_ViewControl::clickThroughDoubleClick(const vec2* point, uint32_t modifiers) {
    // Raised only for the duration of the call, so that code run by doubleClick can tell a
    // click-through from a direct double click.
    clickThroughActive = true;
    if (mouseInputEnabled) doubleClick(point, modifiers);
    clickThroughActive = false;
}

bool OX_ViewControl::clickThroughKeyEvent(int32_t charCode, uint32_t modifiers) {
    // With mouse input disabled the key is reported as not handled and handleKeyEvent is not
    // called.
    return mouseInputEnabled ? handleKeyEvent(charCode, modifiers) : false;
}

bool OX_ViewControl::isKeyEventSink() { return false; }
OX_ViewControl* OX_ViewControl::getContentView() { return nullptr; }
OX_Context* OX_ViewControl::getContentContext() { return nullptr; }
void OX_ViewControl::wireQuery(std::vector<OX_ViewControl*>*, std::vector<OX_ViewControl*>*, int32_t, bool) {}
void OX_ViewControl::preferencesReloaded() {}
bool OX_ViewControl::isContainer() { return container; }
int32_t OX_ViewControl::getNumItems() { return numItems; }
int32_t OX_ViewControl::getCurrentItem() { return currentItem; }
void OX_ViewControl::selectItem(int32_t) {}
const char* OX_ViewControl::getItemName(int32_t) { return nullptr; }
void OX_ViewControl::addItem() {}
uint32_t OX_ViewControl::getLastMouseModifiers() { return lastMouseModifiers; }
bool OX_ViewControl::isMidiLearnable() { return false; }
bool OX_ViewControl::isMouseInputEnabled() { return mouseInputEnabled; }
void OX_ViewControl::setMouseInputEnabled(bool enabled) {
    // Redraws even when the value stays the same.
    mouseInputEnabled = enabled;
    redraw();
}
void OX_ViewControl::addEditMenuItems(OX_Menu::Menu*, const vec2*, uint32_t) {}
void* OX_ViewControl::getAuxObject(bool) { return nullptr; }
// Null means that the control offers no actions; the action menu and the "buttonAction" property
// then pass over it.
View_AbstractButtonActionProvider* OX_ViewControl::getButtonActionProvider() { return nullptr; }
void OX_ViewControl::propertyChanged(const char*) {}

// ---------------------------------------------------------------------------
// Edit mode and selection: base bodies


void OX_ViewControl::setEditFlags(uint32_t flags) { editFlags = flags; }
uint32_t OX_ViewControl::getEditFlags() { return editFlags; }


// Prints from this control to the end of the selection; call it on the head to see the whole list.
void OX_ViewControl::printSelection() {
    for (OX_ViewControl* c = this; c; c = c->nextSelected) std::printf("selected: %s\n", c->name);
}

OX_ViewControl* OX_ViewControl::getNextSelected() { return nextSelected; }
bool OX_ViewControl::isSelected() { return (editFlags & kEditSelected) != 0; }

namespace {
// Property values of `from` into `to`, paired by position and type.
void copyProperties(OX_ViewControl* from, OX_ViewControl* to) {
    // getPropertyDescriptors receives a bare array without its size, so both buffers have room for
    // the largest number of descriptors.
    std::vector<OX_PropertyDescriptor> a(iView_PropertyInterface::kMaxDescriptors);
    std::vector<OX_PropertyDescriptor> b(iView_PropertyInterface::kMaxDescriptors);
    const int32_t na = from->getPropertyDescriptors(a.data());
    const int32_t nb = to->getPropertyDescriptors(b.data());
    for (int32_t i = 0; i < na && i < nb && i < iView_PropertyInterface::kMaxDescriptors; ++i) {
        const OX_PropertyDescriptor& s = a[static_cast<size_t>(i)];
        const OX_PropertyDescriptor& d = b[static_cast<size_t>(i)];
        // A pair whose types differ, or with a missing value pointer on either side, is skipped
        // and the copy keeps its own value.
        if (s.type != d.type || !s.value || !d.value) continue;
        switch (s.type) {
            case OX_PropertyDescriptor::kFloat: *static_cast<float*>(d.value) = *static_cast<const float*>(s.value); break;
            case OX_PropertyDescriptor::kInteger:
                *static_cast<int32_t*>(d.value) = *static_cast<const int32_t*>(s.value);
                break;
            case OX_PropertyDescriptor::kBoolean:
                *static_cast<uint8_t*>(d.value) = *static_cast<const uint8_t*>(s.value);
                break;
            case OX_PropertyDescriptor::kString: {
                // For strings, max is the size of the target buffer including the terminator: with
                // 32, at most 31 characters are copied and byte 31 is set to 0. A max of zero or
                // less copies nothing.
                const auto capacity = static_cast<size_t>(d.max > 0 ? d.max : 0);
                if (capacity == 0) break;
                std::strncpy(static_cast<char*>(d.value), static_cast<const char*>(s.value), capacity - 1);
                static_cast<char*>(d.value)[capacity - 1] = 0;
                break;
            }
            default: break;
        }
    }
}
}  // namespace

// Copies this control with its children and, through the selection links, the controls selected
// after it. Returns null when the control has no factory or view manager, or when the factory
// fails; no copies of children, siblings or further selected controls are made then.
OX_ViewControl* OX_ViewControl::clone(uint32_t withSiblings, OX_ViewControl* newParent, float dx, float dy) {
    if (!factory || !viewMan) return nullptr;
    // Made at its place relative to the parent, then added under the new
    // parent at that relative place (children keep theirs under the copy).
    OX_ViewControl* sourceParent = getParentControl();
    OX_Rect rect = bounds;
    if (sourceParent) {
        // A control at x = 110 in a parent at x = 100 has the relative place 10; with dx = 5 the
        // copy is made at 15.
        rect.x -= sourceParent->bounds.x;
        rect.y -= sourceParent->bounds.y;
    }
    rect.x += dx;
    rect.y += dy;
    OX_ViewControl* copy = factory(viewMan, rect);
    if (!copy) return nullptr;
    copy->layerMask = layerMask;
    copy->hitPriority = hitPriority;
    // Slots are paired by index up to the shorter table. Colours are shared by pointer, while each
    // graphic gains a reference for the copy.
    for (int32_t i = 0; i < numColours && i < copy->numColours; ++i) copy->colours[i] = colours[i];
    for (int32_t i = 0; i < numGraphics && i < copy->numGraphics; ++i) {
        copy->graphics[i] = graphics[i];
        if (graphics[i]) graphics[i]->acquire();
    }
    // Without a new parent the copy goes beside the source; a source at the top level gives a copy
    // added directly to the view manager.
    OX_ViewControl* parentControl = newParent ? newParent : sourceParent;
    if (parentControl)
        parentControl->addSubControl(copy, layerMask, true);
    else
        viewMan->addControl(copy, nullptr);
    copy->setShown(shown, kAllLayers, false);
    // The copy takes over the edit state and the selection.
    copy->editFlags = editFlags;
    // Remembers which control the copy was made from.
    copy->prototype = this;
    copy->caption = caption;
    copy->setStateBits(getStateBitA(), !isStateBitBClear(), false);
    // Must come after the edit flags were copied: cleared earlier, the selected mark would be
    // missing on the copy too.
    editFlags &= ~kEditSelected;
    copyProperties(this, copy);
    // Ports: the same parameters (Command-Option cloning), or `offset` ids
    // further, or the same-named parameter of the next module.
    OX_View_Interface* vi = viewInterface();
    const int32_t offset = viewMan->getCloneParameterOffset();
    for (int32_t i = 0; vi && i < numPorts && i < copy->numPorts; ++i) {
        const OX_parameter* p = ports[i].parameter;
        if (!p) continue;
        const OX_parameter* target = nullptr;
        if (viewMan->cloneKeepsParameters()) {
            // Both controls then operate the same parameter.
            target = p;
        } else if (offset >= 1 && offset <= 16) {
            // With an offset of 3, a port on parameter 40 leads to a copy on parameter 43.
            target = vi->getParamInfo(p->ParamID + offset, false);
        } else if (offset >= 17) {
            // From 17 on the amount no longer matters: a parameter of module 2 is replaced by the
            // one with the same short name in module 3. If there is no next module, there is no
            // target.
            const OX_ModuleTableEntry* next = vi->getModuleInfo(p->moduleId + 1);
            target = next ? vi->findParameter(next->shortId, p->shortName) : nullptr;
        }
        // Without a target, as with an offset below 1, this step leaves the copy's port as its
        // factory made it.
        if (target) copy->connectParameterPort(i, target);
    }
    if (OX_ViewControl* child = getFirstChildControl()) {
        // Starts at the first child and reaches the others through withSiblings. The offset is
        // zero because children keep their place relative to the parent, which has already moved.
        if (!child->clone(1, copy, 0, 0)) {
            std::printf("ERROR: couldn't clone child of %s\n", name);
            std::fflush(stdout);
        }
    }
    copyStyleTo(copy);
    // Siblings get no offset; dx and dy apply to the control on which the clone was started.
    if (withSiblings)
        if (OX_ViewControl* sibling = getNextControl()) sibling->clone(1, newParent, 0, 0);
    // Each selected control clones the next one with the same offset, so one call on the head
    // covers the whole selection. The comparison with this keeps a control linked to itself from
    // recursing without end.
    if (nextSelected && nextSelected != this) nextSelected->clone(0, nullptr, dx, dy);
    return copy;
}

void OX_ViewControl::copyStyleTo(OX_ViewControl*) {}


// Sets or clears the dispose mark on this control and on the tree below it. The destructor reads
// the same mark to decide whether the timer and display chains are updated.
void OX_ViewControl::setNotSaved(bool notSaved, bool withSiblings) {
    for (OX_ViewControl* c = this; c; c = withSiblings ? c->getNextControl() : nullptr) {
        if (notSaved)
            c->editFlags |= kEditDispose;
        else
            c->editFlags &= ~kEditDispose;
        if (OX_ViewControl* child = c->getFirstChildControl()) child->setNotSaved(notSaved, true);
    }
}

void OX_ViewControl::setLinkedControl(OX_ViewControl* control) { linkedControl = control; }
OX_ViewControl* OX_ViewControl::getLinkedControl() { return linkedControl; }

// ---------------------------------------------------------------------------
// Overlay operations: base bodies

bool OX_ViewControl::coversRect(const OX_Rect& rect) { return coversRectOpaquely(&rect); }
void OX_ViewControl::overlayListChanged(OX_ViewControl**, void**, bool, bool) {}
// The overlay area is the control's own bounds unless a class overrides this; a null out is
// ignored.
void OX_ViewControl::getOverlayRect(OX_Rect* out) {
    if (out) *out = bounds;
}
