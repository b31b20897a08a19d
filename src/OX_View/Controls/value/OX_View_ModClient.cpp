/*
 * Lets a control show and edit the depth of a modulation routed to its own parameter. An assigner
 * announces itself through receive with the depth parameter, which becomes matrixTarget; without
 * that target the spot, the ring and the edits stay inactive. The MC_ input methods return whether
 * they used the event, so a caller can fall back to its normal handling. Depth is read and written
 * through the view interface, with displayedDepth kept only to detect changes. The menu builder
 * offers removal of the parameter's modulation destinations.
 */
#include "OX_View/Controls/value/OX_View_ModClient.h"

#include <cmath>
#include <cstring>

#include "guihost/OX_Menu.h"
#include "OX_View/OX_ModMatrixSlots.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewControlUndo.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/object/OX_Types.h"


OX_View_ModClient::OX_View_ModClient(OX_ViewMan* viewMan, const OX_Rect& bounds) : OX_ViewControl(viewMan, bounds) {}

OX_View_ModClient::~OX_View_ModClient() {
    // Signs off so the assigner does not keep a pointer to a destroyed control.
    if (assigner) assigner->removeClient(this);
}

void OX_View_ModClient::assignerGone(OX_View_ModAssignerLink* gone) {
    // Only the current assigner is forgotten; a late call from a previous one must not cut a newer
    // link. There is no removeClient call, as the other side is going away.
    if (assigner == gone) assigner = nullptr;
}

intptr_t OX_View_ModClient::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    // Data with a parameter means attach, and counts only if argument is the id of the parameter
    // on port 0. Null data with a negative argument means detach.
    if (message == kMsgModAttach && (argument < 0 || data)) {
        const OX_parameter* main = getNumPorts() > 0 ? getParamInfo(0) : nullptr;
        if (data && main && main->ParamID == argument) {
            // Leaving the old assigner must precede the overwrite, or it would keep this control
            // in its list. It also keeps a repeated attach from the same assigner balanced.
            if (assigner) assigner->removeClient(this);
            matrixTarget = static_cast<const OX_parameter*>(data);
            assigner = dynamic_cast<OX_View_ModAssignerLink*>(sender);
            redraw();
            if (assigner) assigner->addClient(this);
        } else if (!data && matrixTarget) {
            if (assigner) assigner->removeClient(this);
            matrixTarget = nullptr;
            assigner = nullptr;
            redraw();
        }
    } else if (message == kMsgControlDeleted && sender && assigner &&
               dynamic_cast<OX_View_ModAssignerLink*>(sender) == assigner) {
        assigner = nullptr;
    }
    return OX_ViewControl::receive(sender, message, argument, data);
}

// Spot X and Y are percentages of the control's rectangle and the drawn radius is a percentage of
// its width. MatrixSpot Active, however, is a hit radius in plain coordinate units.
int32_t OX_View_ModClient::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using OX_PropertyRows::floatRow;
    out[0] = floatRow("MatrixSpot X", &spotX, 0, 100, 90, 1);
    out[1] = floatRow("MatrixSpot Y", &spotY, 0, 100, 10, 1);
    out[2] = floatRow("MatrixSpot Radius", &spotRadius, 4, 30, 8, 0.2f);
    out[3] = floatRow("MatrixSpot Active", &hitRadius, 5, 50, 10, 1);
    return 4;
}

bool OX_View_ModClient::hitsMatrixSpot(const vec2& point) {
    const OX_Rect& r = *getRect();
    const float cx = r.x + spotX * 0.01f * r.w;
    const float cy = r.y + spotY * 0.01f * r.h;
    // The distances are cut to whole numbers before the comparison, which is strict. With a hit
    // radius of 10, offsets 6.9 and 8.2 become 6 and 8, sum to 100 and miss; 6.9 and 7.9 give 85
    // and hit.
    const auto dx = static_cast<int64_t>(point.x - cx);
    const auto dy = static_cast<int64_t>(point.y - cy);
    return dx * dx + dy * dy < static_cast<int64_t>(hitRadius * hitRadius);
}

float OX_View_ModClient::matrixValue() {
    OX_View_Interface* vi = viewInterface();
    return matrixTarget && vi ? vi->getParameterValue(matrixTarget->ParamID, false) : 0.0f;
}

// Clamps to the target's range before writing, so callers can add offsets without checking limits.
void OX_View_ModClient::setMatrixValue(float value) {
    if (!matrixTarget) return;
    if (value > matrixTarget->maxValue) value = matrixTarget->maxValue;
    if (value < matrixTarget->minValue) value = matrixTarget->minValue;
    if (OX_View_Interface* vi = viewInterface()) vi->view_setParameter(matrixTarget->ParamID, &value);
    redraw();
}

// Prefers the assigner's colour, then two named colours of the view manager. The result can be
// null, in which case drawMatrixSpot keeps the colour already set in the context.
OX_Colour* OX_View_ModClient::ringColour() {
    if (assigner)
        if (OX_Colour* c = assigner->getBeamColour()) return c;
    if (!viewMan) return nullptr;
    if (OX_Colour* c = viewMan->findColour("ModMatrixBeamOver")) return c;
    return viewMan->findColour("orange");
}

OX_Colour* OX_View_ModClient::highlightColour() {
    if (assigner)
        if (OX_Colour* c = assigner->getBeamHighlightColour()) return c;
    return ringColour();
}

void OX_View_ModClient::drawMatrixSpot(OX_Context* context) {
    if (!context || !matrixTarget || !isShown(true)) return;
    const OX_Rect& r = *getRect();
    if (OX_Colour* c = ringColour()) context->setColour(c);
    context->fillCircle(vec2{r.x + spotX * 0.01f * r.w, r.y + spotY * 0.01f * r.h}, spotRadius * 0.01f * r.w);
}

void OX_View_ModClient::drawModulationRing(OX_Context*, int32_t, OX_Colour*, OX_Colour*, float) {}

void OX_View_ModClient::drawOverlays(OX_Context* context) {
    // The ring is drawn before the base overlays, which therefore end up on top of it.
    if (context && matrixTarget && isShown(true))
        drawModulationRing(context, 0, ringColour(), highlightColour(), matrixValue());
    OX_ViewControl::drawOverlays(context);
}

OX_ViewControl* OX_View_ModClient::getControlInPoint(const vec2* point, bool relative, OX_ViewControl* best) {
    OX_ViewControl* hit = OX_ViewControl::getControlInPoint(point, relative, best);
    // The spot overrides whatever the base search found, including a child control lying over it.
    // In edit mode the base result stands.
    if (point && !isInEditMode() && isShown(true) && matrixTarget && hitsMatrixSpot(*point)) return this;
    return hit;
}

bool OX_View_ModClient::MC_mouseDown(const vec2& point, uint32_t modifiers) {
    if (!matrixTarget || !isShown(true) || !hitsMatrixSpot(point)) return false;
    // Fine mode is fixed at the press and holds for the whole drag. The undo entry below is made
    // before any movement changes the depth.
    depthDrag = true;
    fine = (modifiers & kModShift) != 0;
    lastDragPoint = point;
    if (viewMan) viewMan->addUndo(new OX_ViewControl_ParameterUndo(viewMan, "Change Mod Depth", matrixTarget, this));
    return true;
}

bool OX_View_ModClient::MC_adjustMatrixParameter(const vec2& point) {
    if (!depthDrag) return false;
    if (matrixTarget)
        setMatrixValue(matrixValue() + (lastDragPoint.y - point.y) * (fine ? 0.01f : 1.0f));
    else
        OX_STD::print("OX_View_ModClient::MC_adjustMatrixParameter /w nullptr");
    // Updated even without a target, so a target attached during the drag does not cause a jump.
    lastDragPoint = point;
    return true;
}

bool OX_View_ModClient::MC_mouseUp() {
    const bool was = depthDrag;
    depthDrag = false;
    return was;
}

bool OX_View_ModClient::MC_mouseWheel(int32_t amount, uint32_t modifiers) {
    // The wheel event brings no position, so the last known mouse position decides whether the
    // spot is meant.
    if (!viewMan || !matrixTarget || !isShown(true) || !hitsMatrixSpot(viewMan->getLastMousePosition())) return false;
    fine = (modifiers & kModShift) != 0;
    setMatrixValue(matrixValue() + static_cast<float>(amount) * (fine ? 0.01f : 1.0f));
    viewMan->setUndoGroupHeld(true);
    return true;
}

bool OX_View_ModClient::MC_doubleClick(const vec2& point, uint32_t) {
    if (!matrixTarget || !isShown(true) || !hitsMatrixSpot(point)) return false;
    if (viewMan) viewMan->addUndo(new OX_ViewControl_ParameterUndo(viewMan, "Reset Parameter", matrixTarget, this));
    const float value = matrixTarget->defaultValue;
    if (OX_View_Interface* vi = viewInterface()) vi->view_setParameter(matrixTarget->ParamID, &value);
    redraw();
    return true;
}

void OX_View_ModClient::beginWheelEdit() {
    OX_ViewControl::beginWheelEdit();
    // In edit mode, any of the low 16 edit flags blocks the start of a parameter gesture.
    const bool moving = isInEditMode() && (editFlags & 0xffffu) != 0;
    if (moving || !isWheelEditable() || !isShown(true) || !matrixTarget) return;
    if (OX_View_Interface* vi = viewInterface()) vi->setParameterGesture(matrixTarget->ParamID, true);
    if (viewMan) viewMan->addUndo(new OX_ViewControl_ParameterUndo(viewMan, "Change Mod Depth", matrixTarget, this));
    // Remembers the id so that endWheelEdit closes the gesture on the same parameter even if the
    // target has changed or gone by then; -1 means none is open.
    wheelEditParameter = matrixTarget->ParamID;
}

void OX_View_ModClient::endWheelEdit() {
    if (wheelEditParameter >= 0) {
        if (OX_View_Interface* vi = viewInterface()) vi->setParameterGesture(wheelEditParameter, false);
        wheelEditParameter = -1;
    }
    OX_ViewControl::endWheelEdit();
}

void OX_View_ModClient::checkMC_ModValueUpdate() {
    if (!matrixTarget) {
        OX_STD::print("OX_View_ModClient::checkMC_ModValueUpdate /w nullptr");
        return;
    }
    const float v = matrixValue();
    // NaN compares unequal to everything, so such a depth triggers a redraw on every call.
    if (v != displayedDepth || std::isnan(v)) {
        displayedDepth = v;
        redraw();
    }
}

// Builds a menu with one removal entry per destination of the parameter. Returns null when there
// is none, or when the parameter or the interface is missing.
std::unique_ptr<OX_Menu::Menu> OX_View_ModClient::MC_createMenu(const OX_parameter* parameter) {
    OX_View_Interface* vi = viewInterface();
    if (!parameter || !vi) return nullptr;
    OX_Menu::Menu sub(viewMan, "remove modulation", false, nullptr);
    const OX_ModMatrixSlots& matrix = vi->getModMatrixInfo();
    const int32_t instance = getInstanceId();
    OX_ViewMan* vm = viewMan;
    for (const OX_ModMatrixDestination& d : matrix.findDestinationsOfParameter(parameter->ParamID)) {
        // The destination is shown counting from 1, so index 0 of a module reads as 1.
        const std::string title = matrix.sourceName(d.sourceIndex) + " (" + d.slot.moduleName() + ":" +
                                  std::to_string(d.destinationIndex + 1) + ")";
        const OX_parameter* dest = d.slot.destinationParameter(OX_ModMatrixSlot::kDest, d.destinationIndex);
        const int32_t destId = dest ? dest->ParamID : -1;
        // The action runs after this loop has ended, so it captures copies of the slot, index and
        // id instead of the loop reference.
        const OX_ModMatrixSlot slot = d.slot;
        const int32_t index = d.destinationIndex;
        // The menu may outlive this control: find it again by instance id.
        sub.addActionNoData(title, true, [vm, instance, slot, index, destId]() {
            slot.clearDestination(index);
            auto* self = vm ? dynamic_cast<OX_View_ModClient*>(vm->findControlByInstanceId(instance)) : nullptr;
            // The destination has been cleared by now in any case; only the refresh depends on
            // this control still existing and on its assigner showing the matrix.
            if (!self || !self->assigner || !self->assigner->showsMatrix() || !vm->getRootControl()) return;
            forEachViewControl(vm->getRootControl(), [destId](OX_ViewControl* c) {
                for (int32_t p = 0; p < c->getNumPorts(); ++p) {
                    const OX_parameter* bound = c->getPort(p) ? c->getPort(p)->parameter : nullptr;
                    if (bound && bound->ParamID == destId) {
                        // Notifies a control once, even if several of its ports are bound to the
                        // cleared destination.
                        c->childChanged(c, 0, nullptr);
                        break;
                    }
                }
            });
        });
    }
    if (sub.getNumItems() == 0) return nullptr;
    auto root = std::make_unique<OX_Menu::Menu>(OX_Menu::Menu::NoViewMan{});
    root->appendSubMenu(std::move(sub));
    return root;
}

// Visits start, its following siblings and their descendants, a parent before its children. The
// links are read after the visit, so the callback must not delete the control it is given. A null
// start does nothing.
void forEachViewControl(OX_ViewControl* start, const std::function<void(OX_ViewControl*)>& visit) {
    for (OX_ViewControl* c = start; c; c = c->getNextControl()) {
        visit(c);
        if (OX_ViewControl* child = c->getFirstChildControl()) forEachViewControl(child, visit);
    }
}
