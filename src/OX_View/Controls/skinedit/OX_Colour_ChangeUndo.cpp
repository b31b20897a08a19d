/*
 * Undoes and redoes a colour edit by writing whole snapshots back to the colour. The constructor
 * reads the state before the edit, captureAfterState reads it again after the edit, and undo and
 * redo both go through apply. Each of these later steps looks the colour up afresh by its id, so
 * none relies on a pointer from an earlier step.
 */
#include "OX_View/Controls/skinedit/OX_Colour_ChangeUndo.h"

#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Colour.h"

namespace {

// Depth first through a colour and its gradient elements, then its followers.
OX_Colour* findIn(OX_Tree* first, int32_t id) {
    for (OX_Tree* t = first; t; t = t->getNext()) {
        auto* colour = dynamic_cast<OX_Colour*>(t);
        if (colour && colour->getInstanceId() == id) return colour;
        if (OX_Colour* inner = findIn(t->getFirstChild(), id)) return inner;
    }
    return nullptr;
}

}  // namespace

OX_Colour_ChangeUndo::OX_Colour_ChangeUndo(OX_ViewMan* viewMan, OX_Colour* target, const char* undoName)
    : OX_UndoObject(viewMan, undoName), targetId(target ? target->getInstanceId() : -1) {
    // Until captureAfterState runs, both snapshots are equal, so a redo would write the old state.
    // With a null target the id stays -1, which findColour rejects, so the record does nothing.
    if (target) before = after = take(target);
}

OX_Colour* OX_Colour_ChangeUndo::findColour(OX_ViewMan* viewMan, int32_t instanceId) {
    if (!viewMan || instanceId < 0) return nullptr;
    if (OX_ObjectHost* host = viewMan->getObjectHost()) {
        for (int32_t i = 0; i < host->getCount(); ++i) {
            const OX_ObjectHost::Entry e = host->entryAt(i);
            if (!(e.mask & OX_GuiObject::kColourFlag)) continue;
            auto* colour = dynamic_cast<OX_Colour*>(e.object);
            if (colour && colour->getInstanceId() == instanceId) return colour;
        }
    }
    // Colours the host does not list, such as gradient elements, can still be found by walking the
    // view manager's own colour chain.
    return findIn(viewMan->getFirstColour(), instanceId);
}

OX_Colour_ChangeUndo::Snapshot OX_Colour_ChangeUndo::take(OX_Colour* colour) {
    Snapshot s;
    s.red = colour->red;
    s.green = colour->green;
    s.blue = colour->blue;
    s.alpha = colour->alpha;
    s.name = colour->getName();
    s.stateA = colour->getStateBitA();
    s.stateB = !colour->isStateBitBClear();
    s.element = colour->isElementColour();
    s.hue = *colour->componentPointer(5);
    s.saturation = *colour->componentPointer(6);
    s.value = *colour->componentPointer(7);
    s.location = *colour->componentPointer(4);
    return s;
}

bool OX_Colour_ChangeUndo::captureAfterState() {
    OX_Colour* target = findColour(owner, targetId);
    if (!target) return false;
    after = take(target);
    return before.red != after.red || before.green != after.green || before.blue != after.blue ||
           before.alpha != after.alpha || before.name != after.name || before.stateA != after.stateA ||
           before.stateB != after.stateB || before.location != after.location || before.element != after.element;
}

void OX_Colour_ChangeUndo::apply(const Snapshot& s) {
    OX_Colour* target = findColour(owner, targetId);
    if (!target) return;
    // The channels go first and hue, saturation and value later, so the snapshot's own numbers
    // stand last. A grey's hue, for one, cannot be worked out from its channels.
    target->setRGBA(s.red, s.green, s.blue, s.alpha);
    target->setName(s.name);
    target->setStateBits(s.stateA, s.stateB, false);
    target->setElement(s.element);
    *target->componentPointer(5) = s.hue;
    *target->componentPointer(6) = s.saturation;
    *target->componentPointer(7) = s.value;
    *target->componentPointer(4) = s.location;
    // Sent last, so receivers see the fully restored colour.
    target->send(0, OX_ViewControl::kMsgColourChanged, 0, target);
}

void OX_Colour_ChangeUndo::undo(bool) { apply(before); }
void OX_Colour_ChangeUndo::redo(bool) { apply(after); }
