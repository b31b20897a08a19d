// The control base's message handling, the selection message and the colour
// and graphic slots.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "ObjectLibrary/OX_PreferencesView.h"
#include "OrvexFrame/object/OX_Types.h"

namespace {

// Payload of kMsgLinkedResize, reached by a cast from void*, so its layout has to match what the
// sender fills in. The four floats go on to moveAndResizeBy unchanged.
struct ResizeRecord {
    int32_t zero;
    float left, top, right, bottom;
};

// Payload of kMsgListControlsOfType. The type name is compared over at most its 32 bytes, so a
// name that fills the array needs no terminator. The control equal to current gets the checked
// entry, and command becomes the command of each entry added.
struct TypeListRecord {
    char typeName[32];
    OX_ViewControl* current;
    int32_t command;
};

// The rename command keeps the control whose name is edited and its old name.
OX_ViewControl* gRenameTarget = nullptr;
OX_GuiName gRenameOldName = {};

// Message 43 travels along chains of linked controls; a control already on
// the way stops it, so a cycle of links cannot recurse without end.
std::vector<OX_ViewControl*> gLinkedResizeWalk;

}  // namespace

// The rename command (skin editor) names its target through this.
void OX_ViewControl_beginRename(OX_ViewControl* control) {
    // Passing null ends a pending rename, because no control then matches the target when the text
    // input finishes.
    gRenameTarget = control;
    // A copy is needed, since the edit happens in the control's own name buffer and would
    // overwrite the old name.
    if (control) OX_STD::Strcpy32(gRenameOldName, control->getName());
}

// Handles what concerns every control and then hands each message on to OX_GuiObject::receive,
// whichever case ran; that is why the cases leave with break and never return. Since data is an
// untyped pointer, each case casts it to the type its message implies. The sender is cast to a
// control only when its mask carries kControlMask, so from is null for other objects.
intptr_t OX_ViewControl::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    const bool senderIsControl = sender && (sender->messageMask & kControlMask) != 0;
    OX_ViewControl* from = senderIsControl ? static_cast<OX_ViewControl*>(sender) : nullptr;
    const bool disposed = (editFlags & kEditDispose) != 0;
    switch (message) {
        // The asker puts the message number it wants for the answer into argument, so the reply
        // goes back with that number as its message and kMsgCollectSelected as its argument.
        case kMsgCollectSelected:
            if (isSelected() && sender) sender->receive(this, argument, kMsgCollectSelected, data);
            break;
        case kMsgBeforeSave:
            if (disposed) announceDeletion();
            break;
        // Drops every pointer this control holds to the one going away: link, prototype, listeners
        // and selection chain. The two chains are spliced past the sender rather than cut, so with
        // A -> B -> C, deleting B leaves A -> C.
        case kMsgControlDeleted:
            if (senderIsControl) {
                if (linkedControl == from) {
                    // Skip the sender, but never link to ourselves.
                    OX_ViewControl* after = from->linkedControl;
                    linkedControl = after == this ? nullptr : after;
                }
                if (prototype == from) prototype = nullptr;
                // Listeners point at ports inside the deleted control, so they are disconnected
                // through connectListener and not merely overwritten here.
                for (int32_t i = 0; i < numListeners; ++i)
                    if (listeners[i] && listeners[i]->owner == from) connectListener(i, nullptr);
                if (nextSelected == from) nextSelected = from->nextSelected;
            }
            break;
        // Controls marked for disposal are left out of the written output, here and for the
        // properties below.
        case kMsgWriteControl:
            if (isInEditMode() && !disposed) writeControl(static_cast<FILE*>(data));
            break;
        case kMsgWriteProperties:
            if (isInEditMode() && !disposed) outputProperties(static_cast<FILE*>(data));
            break;
        // Only a control linked directly to the sender follows it, and a selected one stays put.
        // The control is on the walk list just while its own move runs, so whatever that move
        // sends on finds it there, and a later, separate resize starts with it absent again.
        case kMsgLinkedResize:
            if (senderIsControl && linkedControl == from && !isSelected() && data) {
                bool seen = false;
                for (OX_ViewControl* c : gLinkedResizeWalk) seen = seen || c == this;
                if (!seen) {
                    gLinkedResizeWalk.push_back(this);
                    const auto* r = static_cast<const ResizeRecord*>(data);
                    moveAndResizeBy(false, r->left, r->top, r->right, r->bottom);
                    gLinkedResizeWalk.pop_back();
                }
            }
            break;
        case kMsgLinkedGraphic:
            if (senderIsControl && linkedControl == from) setGraphic(static_cast<OX_Graphic*>(data), argument);
            break;
        case kMsgLinkedColour:
            if (senderIsControl && linkedControl == from) setColour(static_cast<OX_Colour*>(data), argument);
            break;
        // Fewer than two items leaves nothing to page between, so such containers are not listed.
        // The flags 0x60000 mark the entry of the container passed in data as checkable and
        // checked; the other entries get none.
        case kMsgListPagedContainers:
            if (!disposed && isContainer() && getNumItems() >= 2 && viewMan)
                viewMan->addMenuItem(argument, 16, name, nullptr, data == this ? 0x60000 : 0, this);
            break;
        case kMsgListControlsOfType:
            if (!disposed && data && viewMan) {
                const auto* record = static_cast<const TypeListRecord*>(data);
                const char* type = getTypeName();
                if (type && std::strncmp(type, record->typeName, sizeof record->typeName) == 0)
                    viewMan->addMenuItem(argument, record->command, name, nullptr,
                                         record->current == this ? 0x60000 : 0, this);
            }
            break;
        case kMsgListContainers:
            if (!disposed && isContainer() && viewMan)
                viewMan->addMenuItem(argument, 16, name, nullptr, data == this ? 0x60000 : 0, this);
            break;
        // The asking control wants ports that can feed its listener number argument. Only controls
        // whose name starts with an underscore offer theirs, and data points at the id of the menu
        // to extend.
        case kMsgFindListenerProviders:
            if (!disposed && name[0] == '_' && senderIsControl && data && viewMan) {
                OX_STD::print("potential PortProvider: %s", name);
                const OX_PortType* decl = from->getListenerDecl(argument);
                int32_t submenu = -1;
                // A port matches as soon as one of its kinds equals one of the kinds the listener
                // declares. If the sender has no declaration for that listener, the loop does not
                // run at all.
                for (int32_t p = 0; decl && p < numPorts; ++p) {
                    OX_STD::print("testing for Port %d", p);
                    const OX_PortType* type = ports[p].type;
                    bool match = false;
                    for (int32_t a = 0; a < decl->numKinds; ++a) {
                        OX_STD::print("testing for ListenerParamType %d, being %d", p, decl->kinds[a]);
                        for (int32_t b = 0; type && b < type->numKinds; ++b) {
                            OX_STD::print("testing for ProviderParamType %d which is %d", p, type->kinds[b]);
                            if (decl->kinds[a] == type->kinds[b])
                                match = true;
                            else
                                OX_STD::print("fail");
                        }
                    }
                    if (!match) continue;
                    OX_STD::print("found...");
                    // The submenu is created at the first match and reused for later ones, so a
                    // control without a fitting port adds no empty submenu.
                    if (submenu < 0) submenu = viewMan->addSubMenu(*static_cast<int32_t*>(data), name, nullptr, false);
                    // The listener number sits above bit 16 and the command below it: listener 2
                    // gives 0x20018. The port's address travels as the entry's data.
                    viewMan->addMenuItem(submenu, (argument << 16) | 24, type ? type->name : "", nullptr, 0,
                                         &ports[p]);
                }
            }
            break;
        // The argument is the type index of the sender's port. One port may feed several listeners
        // of this control, so the loop goes on after a hit and reports each with its own listener
        // number.
        case kMsgListenerValue:
            if (senderIsControl) {
                for (int32_t i = 0; i < numListeners; ++i) {
                    OX_ControlPort* link = listeners[i];
                    if (link && link->owner == from && link->type && link->type->index == argument)
                        listenerValueChanged(i, data);
                }
            }
            break;
        // A graphic used in several slots asks for a redraw once per slot; empty slots are skipped
        // first, so a null data pointer matches nothing.
        case kMsgGraphicChanged:
            for (int32_t i = 0; i < numGraphics; ++i)
                if (graphics[i] && graphics[i] == data) redraw();
            break;
        case kMsgColourChanged:
            for (int32_t i = 0; i < numColours; ++i)
                if (colours[i] && colours[i] == data) redraw();
            break;
        case kMsgTextInputDone:
            // The address of the name buffer is compared, not its text, so input finished in
            // another field is ignored even if it reads the same.
            if (isInEditMode() && gRenameTarget == this && data == static_cast<void*>(name)) {
                // Cleared before the name is judged, so the rename is over on every path below,
                // including the early exit for an unchanged name.
                gRenameTarget = nullptr;
                if (std::strncmp(name, gRenameOldName, sizeof name) == 0) break;
                // Names of one or two characters, and empty ones, are refused and the old name
                // comes back; "abc" is the shortest accepted.
                if (std::strlen(name) <= 2) {
                    setName(gRenameOldName);
                } else {
                    OX_GuiName wanted;
                    std::memcpy(wanted, name, sizeof wanted);
                    // The control already carries the wanted name at this point and the search
                    // would find the control itself. It is parked under a placeholder until the
                    // search is done, and both branches then replace that placeholder.
                    setName("###");
                    OX_GuiObject* root = viewMan ? static_cast<OX_GuiObject*>(viewMan->getRootControl()) : nullptr;
                    if (OX_GuiObject::findSiblingByName(root, wanted)) {
                        std::printf("A Control called %s already exists!\n", wanted);
                        setName(gRenameOldName);
                    } else {
                        setName(wanted);
                    }
                }
                redraw();
            }
            break;
        // Moves ports from one block of parameters to another. Here argument is the offset within
        // the block and data points at the new base. A port with idBase 100 and ParamID 103
        // answers to argument 3; with a new base of 200 it ends up on parameter 203.
        case kMsgRetargetPorts:
            if (data) {
                const int32_t base = *static_cast<const int32_t*>(data);
                OX_View_Interface* vi = viewInterface();
                for (int32_t i = 0; vi && i < numPorts; ++i) {
                    OX_ControlPort& port = ports[i];
                    // The offset is worked out from the old base, so this test has to come before
                    // idBase is changed. Ports already on the new base are left alone, which makes
                    // a repeated message harmless to them.
                    if (!port.parameter || port.idBase == base || port.parameter->ParamID - port.idBase != argument)
                        continue;
                    port.idBase = base;
                    const int32_t id = base + argument;
                    vi->connect(&port, id, true);
                    port.parameter = vi->getParamInfo(id, false);
                    // The port's own state still reflects the old parameter, so the current value
                    // of the new one is pushed in, if there is one.
                    if (const void* value = vi->getParameterValue(id)) setParameterValue(i, value);
                }
            }
            break;
        // Each declared preference that has a value is reported singly, and preferencesReloaded
        // follows once after all of them. Preferences without a stored value are passed over.
        case kMsgPreferencesReloaded: {
            std::vector<OX_PreferenceDescriptor*> records;
            getPreferenceDescriptors(records);
            for (OX_PreferenceDescriptor* record : records) {
                if (!viewMan) break;
                if (const char* value = viewMan->getPreferenceValue(record->group, record->name, record->id))
                    notifyPreferenceChanged(record->name, value);
            }
            preferencesReloaded();
            break;
        }
        case kMsgBoundsChanged: boundsChanged(); break;
        // A control that is not shown passes the request to its parent, so it climbs until it
        // meets a shown control or runs out of parents.
        case kMsgEnsureVisible:
            if (!isShown(true)) {
                if (OX_ViewControl* p = getParentControl()) p->receive(this, kMsgEnsureVisible, 0, nullptr);
            }
            break;
        // The colour is stored first, so that buildColourRider runs with the new slot contents.
        case kMsgApplyColour:
            setColour(static_cast<OX_Colour*>(data), argument);
            buildColourRider();
            break;
        default: break;
    }
    return OX_GuiObject::receive(sender, message, argument, data);
}

// Sends the message once for each control from this one to the end of the selection chain, with
// that control as the sender. A chain that loops back ends the walk at the first control met
// twice. The next pointer is read after the target has answered, so the target must not destroy
// the sender while handling it.
void OX_ViewControl::selectionMessage(OX_Object* target, int32_t message, int32_t argument, void* data) {
    std::vector<OX_ViewControl*> visited;
    for (OX_ViewControl* c = this; c; c = c->nextSelected) {
        for (OX_ViewControl* v : visited)
            if (v == c) return;
        visited.push_back(c);
        OX_STD::print("OX_ViewControl::selectionMessage %s", c->name);
        if (target) target->receive(c, message, argument, data);
    }
}

// ---------------------------------------------------------------------------
// Slots

void OX_ViewControl::setGraphic(OX_Graphic* graphic, int32_t slot) {
    if (slot < 0 || slot >= numGraphics) {
        OX_STD::print("Error! Index out of bounds in OX_ViewControl::setGraphic(graphic*, index). Call will be ignored.");
        return;
    }
    // A selected control does not write its own slot here. It hands the change to the head of the
    // selection, where slots are matched by name, because the same graphic may have another slot
    // number in another selected control.
    if (isSelected()) {
        if (viewMan && viewMan->getSelection()) viewMan->getSelection()->setGraphicByName(graphic, graphicNames[slot]);
        if (graphic) graphic->acquire();
        return;
    }
    graphics[slot] = graphic;
    if (graphic) graphic->acquire();
    redraw();
    // Controls linked to this one receive the slot number and call setGraphic in turn, so the
    // change travels down the chain of links. They match by number, not by name.
    if (viewMan && viewMan->isLinkPropagationEnabled()) send(kControlMask, kMsgLinkedGraphic, slot, graphic);
}

// Works as setGraphic does: out-of-range slots are logged and ignored, a selected control passes
// the change on by slot name, and otherwise the slot is set and linked controls are told.
void OX_ViewControl::setColour(OX_Colour* colour, int32_t slot) {
    if (slot < 0 || slot >= numColours) {
        OX_STD::print(
            "Error! Index out of bounds in OX_ViewControl::setColour(colour*, index). Call will be ignored. Still, "
            "please fix this!");
        return;
    }
    if (isSelected()) {
        if (viewMan && viewMan->getSelection()) viewMan->getSelection()->setColourByName(colour, colourNames[slot]);
        return;
    }
    colours[slot] = colour;
    redraw();
    if (viewMan && viewMan->isLinkPropagationEnabled()) send(kControlMask, kMsgLinkedColour, slot, colour);
}

// Applies the graphic along the selection chain starting at this control. It writes the slots
// directly and does not go through setGraphic, which would send a selected control straight back
// here. Every slot with the name is set, not just the first, and each one takes its own reference.
void OX_ViewControl::setGraphicByName(OX_Graphic* graphic, const char* slotName) {
    if (!slotName) return;
    std::vector<OX_ViewControl*> visited;
    for (OX_ViewControl* c = this; c; c = c->nextSelected) {
        for (OX_ViewControl* v : visited)
            if (v == c) return;
        visited.push_back(c);
        for (int32_t i = 0; i < c->numGraphics; ++i) {
            if (std::strcmp(c->graphicNames[i], slotName) != 0) continue;
            c->graphics[i] = graphic;
            if (graphic) graphic->acquire();
            c->redraw();
            if (c->viewMan && c->viewMan->isLinkPropagationEnabled())
                c->send(kControlMask, kMsgLinkedGraphic, i, graphic);
        }
    }
}

// The colour counterpart, also writing directly to avoid bouncing between itself and setColour. A
// null slot name changes nothing, while a null colour is stored as it is.
void OX_ViewControl::setColourByName(OX_Colour* colour, const char* slotName) {
    if (!slotName) return;
    std::vector<OX_ViewControl*> visited;
    for (OX_ViewControl* c = this; c; c = c->nextSelected) {
        for (OX_ViewControl* v : visited)
            if (v == c) return;
        visited.push_back(c);
        for (int32_t i = 0; i < c->numColours; ++i) {
            if (std::strcmp(c->colourNames[i], slotName) != 0) continue;
            c->colours[i] = colour;
            c->redraw();
        }
    }
}

// The slot getters below share one rule: a slot number outside the range gives null, so callers
// can probe without checking the count first.
const char* OX_ViewControl::getGraphicName(int32_t slot) {
    return slot >= 0 && slot < numGraphics ? graphicNames[slot] : nullptr;
}
int32_t OX_ViewControl::getNumGraphics() { return numGraphics; }
OX_Graphic* OX_ViewControl::getGraphic(int32_t slot) { return slot >= 0 && slot < numGraphics ? graphics[slot] : nullptr; }
const char* OX_ViewControl::getColourName(int32_t slot) {
    return slot >= 0 && slot < numColours ? colourNames[slot] : nullptr;
}
OX_Colour* OX_ViewControl::getColour(int32_t slot) { return slot >= 0 && slot < numColours ? colours[slot] : nullptr; }
int32_t OX_ViewControl::getNumColours() { return numColours; }

// Copies by name, so the two controls may be of different types; whatever has no namesake in the
// source keeps its value. Colours and graphics go through the setters and so follow the selection
// and link rules, whereas properties are written straight into the members their descriptors point
// at.
void OX_ViewControl::takeColoursAndGraphicsFrom(OX_ViewControl* source) {
    if (!source || source == this) return;
    for (int32_t i = 0; i < numColours; ++i) {
        for (int32_t j = 0; j < source->numColours; ++j) {
            if (std::strcmp(colourNames[i], source->colourNames[j]) == 0) {
                setColour(source->colours[j], i);
                break;
            }
        }
    }
    for (int32_t i = 0; i < numGraphics; ++i) {
        for (int32_t j = 0; j < source->numGraphics; ++j) {
            if (std::strcmp(graphicNames[i], source->graphicNames[j]) == 0) {
                setGraphic(source->graphics[j], i);
                break;
            }
        }
    }
    OX_PropertyDescriptor mine[kMaxDescriptors];
    OX_PropertyDescriptor theirs[kMaxDescriptors];
    // The counts are clamped to the array size, so the loops below stay inside both arrays even if
    // a larger count is returned.
    const int32_t a = std::min(getPropertyDescriptors(mine), kMaxDescriptors);
    const int32_t b = std::min(source->getPropertyDescriptors(theirs), kMaxDescriptors);
    for (int32_t i = 0; i < a; ++i) {
        for (int32_t j = 0; j < b; ++j) {
            // The type has to agree as well as the name, since the switch reads both values
            // through the same pointer type.
            if (std::strcmp(mine[i].name, theirs[j].name) != 0 || mine[i].type != theirs[j].type) continue;
            switch (mine[i].type) {
                case OX_PropertyDescriptor::kFloat:
                    *static_cast<float*>(mine[i].value) = *static_cast<const float*>(theirs[j].value);
                    break;
                case OX_PropertyDescriptor::kInteger:
                    *static_cast<int32_t*>(mine[i].value) = *static_cast<const int32_t*>(theirs[j].value);
                    break;
                case OX_PropertyDescriptor::kString: {
                    // Within the destination's buffer (its declared capacity).
                    const auto capacity = static_cast<size_t>(mine[i].max >= 1.0f ? mine[i].max : 1.0f);
                    const char* text = static_cast<const char*>(theirs[j].value);
                    // One byte is kept for the terminator: a max of 32 copies at most 31
                    // characters, and a max of 0 counts as capacity 1 and yields an empty string.
                    const size_t n = strnlen(text, capacity - 1);
                    std::memcpy(mine[i].value, text, n);
                    static_cast<char*>(mine[i].value)[n] = '\0';
                    break;
                }
                case OX_PropertyDescriptor::kBoolean:
                    *static_cast<uint8_t*>(mine[i].value) = *static_cast<const uint8_t*>(theirs[j].value);
                    break;
                default: break;
            }
            break;
        }
    }
}
