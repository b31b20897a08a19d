/*
 * Passes mouse, wheel and key input on to one or two other controls, so that one gesture moves
 * both. The links are set by name in setProperty or from the submenus of performEditMenu, and
 * receive clears them when a linked control is deleted. mouseDown records the press point, the
 * drag direction and which control sits out, and mouseDrag and mouseUp work from that state. Drags
 * and wheel steps can reach linked1 reversed, while linked2 gets them as they come. Both links may
 * be null, so each forwarding call is guarded by a pointer test or by takesPart.
 */
#include "OX_View/Controls/value/OX_View_ControlLink.h"

#include <cstdio>
#include <cstring>

#include <algorithm>

#include "OX_View/Controls/common/OX_EditMenuKit.h"
#include "OX_View/Controls/value/OX_View_Knob.h"
#include "OX_View/Controls/value/OX_View_ModClient.h"
#include "OX_View/Controls/value/OX_View_Slider.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/object/OX_Types.h"

namespace {
// Tells the link's own context menu from its edit menu in handleMenuItem; lock entries are acted
// on under this tag alone.
constexpr int32_t kContextTag = 0;
constexpr uint32_t kControlLinkSeparator = 0x80000, kControlLinkChecked = 0x40000;
// Compared with the low 16 bits of a menu entry's id.
constexpr int32_t kKindControl = 16, kKindLock = 33;

// A dynamic_cast of a null pointer gives null, so a missing control counts as neither.
bool isKnobOrSlider(OX_ViewControl* c) {
    return dynamic_cast<OX_View_Knob*>(c) != nullptr || dynamic_cast<OX_View_Slider*>(c) != nullptr;
}
}  // namespace

const char OX_View_ControlLink::kTypeName[] = "ControlLink";

namespace {

constexpr int32_t kReturn = 13;
const int32_t kControlLinkValueKinds[] = {0};
const OX_PortType kControlLinkPorts[] = {{0, "dummyParam", 1, kControlLinkValueKinds}};
const OX_String32 kControlLinkGraphics[] = {"ControlLinkBackground", "ControlLinkActiveState"};

// All four edges count as inside. A point on the edge shared by two neighbouring controls is
// therefore in both, and callers that test linked1 first give it to that one.
bool containsPoint(const OX_Rect& r, const vec2& p) {
    return p.x >= r.x && p.x <= r.x + r.w && p.y >= r.y && p.y <= r.y + r.h;
}

// A linked knob or slider whose matrix spot is under the point.
bool onMatrixSpot(OX_ViewControl* c, const vec2& point) {
    // A null link, or a control of another type, becomes null here, so decideSkips can pass both
    // links unchecked.
    auto* client = dynamic_cast<OX_View_ModClient*>(c);
    return client && containsPoint(*client->getRect(), point) && client->isShown(true) &&
           client->getMatrixTarget() && client->hitsMatrixSpot(point);
}

}  // namespace

OX_View_ControlLink::OX_View_ControlLink(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_ControlLink::create;
    initControl(0, 1, kControlLinkPorts, 0, nullptr, 0, nullptr, 2, kControlLinkGraphics, true);
}

OX_ViewControl* OX_View_ControlLink::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_ControlLink(owner, rect);
}

// The two links are not among these rows; outputProperties and setProperty carry them by control
// name.
int32_t OX_View_ControlLink::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using OX_PropertyRows::boolRow;
    out[0] = boolRow("isMidiLearnable", &midiLearnable, true);
    out[1] = boolRow("switchProportionalCtrl", &switchProportionalCtrl, false);
    out[2] = boolRow("forwardRightClick", &forwardRightClick, false);
    return 3;
}

intptr_t OX_View_ControlLink::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMsgControlDeleted && sender) {
        // Two separate tests, because the same control may be linked in both slots and then both
        // pointers have to go.
        if (sender == static_cast<OX_Object*>(linked1)) linked1 = nullptr;
        if (sender == static_cast<OX_Object*>(linked2)) linked2 = nullptr;
    }
    return OX_ViewControl::receive(sender, message, argument, data);
}

// ---------------------------------------------------------------------------
// Mouse

void OX_View_ControlLink::decideSkips(const vec2& point) {
    // Over a matrix spot the gesture is meant for that one control, so the other is marked to sit
    // out. If the spots overlap, linked1 wins; away from both spots neither is skipped.
    skip1 = skip2 = false;
    if (onMatrixSpot(linked1, point))
        skip2 = true;
    else if (onMatrixSpot(linked2, point))
        skip1 = true;
}

bool OX_View_ControlLink::mouseDown(const vec2* point, uint32_t modifiers) {
    if (!point) return false;
    pressed = true;
    highlightCountdown = kHighlightTicks;
    pressPoint = lastPoint = *point;
    // Either the command key or the property reverses linked1, and both together cancel out: with
    // the property on and the key held, the two controls move the same way.
    invertDrag = ((modifiers & kModCommand) != 0) != (switchProportionalCtrl != 0);
    if (modifiers & kModControl) {
        // Stays true while the forwarded press or the menu runs, so that mouseDrag ignores
        // movement in that time; it is reset before returning.
        rightPressed = true;
        pressed = false;
        if (forwardRightClick) {
            // The press goes to one control at most, the first whose rectangle holds the point.
            if (linked1 && containsPoint(*linked1->getRect(), *point))
                linked1->mouseDown(point, modifiers);
            else if (linked2 && containsPoint(*linked2->getRect(), *point))
                linked2->mouseDown(point, modifiers);
        } else if ((linked1 || linked2) && viewMan) {
            // The menu has to be begun before fillMenuInfo adds its items and shown after that.
            viewMan->beginMenu(this, *point, kContextTag);
            fillMenuInfo(0);
            viewMan->popupItemMenu();
        }
        redraw();
        rightPressed = pressed = false;
        return false;
    }
    rightPressed = false;
    decideSkips(*point);
    bool handled = false;
    // takesPart has to vouch for a non-null link, because the calls behind it use the pointer
    // unchecked. The |= form doesn't short-circuit, so linked2 gets the press even when linked1
    // has taken it.
    if (takesPart(1)) handled |= linked1->editModeMouseDown(point, modifiers);
    if (takesPart(2)) handled |= linked2->editModeMouseDown(point, modifiers);
    redraw();
    if (handled) return true;
    // Neither control took the press, so the link doesn't stay in the pressed state.
    rightPressed = pressed = false;
    return false;
}

void OX_View_ControlLink::mouseDrag(const vec2* point) {
    if (!point || rightPressed) return;
    highlightCountdown = kHighlightTicks;
    lastPoint = *point;
    if (takesPart(1)) {
        // Reflects the pointer through the press point: pressed at (100, 100) and dragged to (110,
        // 90), linked1 sees (90, 110). linked2 gets the real point, which makes the controls move
        // in opposite directions.
        const vec2 mirrored{2 * pressPoint.x - point->x, 2 * pressPoint.y - point->y};
        linked1->mouseDrag(invertDrag ? &mirrored : point);
    }
    if (takesPart(2)) linked2->mouseDrag(point);
    redraw();
}

void OX_View_ControlLink::mouseUp(const vec2* point) {
    // Applies the final position first. It has to come before the flags are reset, since mouseDrag
    // depends on rightPressed to ignore a context press.
    mouseDrag(point);
    rightPressed = pressed = false;
    if (takesPart(1)) linked1->editModeMouseUp(point);
    if (takesPart(2)) linked2->editModeMouseUp(point);
    redraw();
}

void OX_View_ControlLink::doubleClick(const vec2* point, uint32_t modifiers) {
    if (!point) return;
    // Decided afresh from this point, since the flags may stem from a gesture at another place.
    decideSkips(*point);
    if (takesPart(1)) linked1->clickThroughDoubleClick(point, modifiers);
    if (takesPart(2)) linked2->clickThroughDoubleClick(point, modifiers);
    redraw();
}

void OX_View_ControlLink::mouseWheel(int32_t amount, uint32_t modifiers) {
    highlightCountdown = kHighlightTicks;
    // A wheel event brings no point, so the last mouse position stands in, or the origin without a
    // view manager.
    decideSkips(viewMan ? viewMan->getLastMousePosition() : vec2{});
    // Only the property reverses the wheel, not the command key: an amount of 3 reaches linked1 as
    // -3 and linked2 as 3.
    if (takesPart(1)) linked1->mouseWheel(switchProportionalCtrl ? -amount : amount, modifiers);
    if (takesPart(2)) linked2->mouseWheel(amount, modifiers);
    redraw();
}

bool OX_View_ControlLink::wantsMouseMoved() {
    if (linked1) linked1->wantsMouseMoved();
    if (linked2) linked2->wantsMouseMoved();
    return true;
}

void OX_View_ControlLink::mouseExited() {
    if (linked1) linked1->mouseExited();
    if (linked2) linked2->mouseExited();
}

// ---------------------------------------------------------------------------
// Keys

bool OX_View_ControlLink::handleKeyEvent(int32_t key, uint32_t modifiers) {
    bool handled = false;
    // linked1 gets the key first, and what follows depends on whether it took it. Keys that don't
    // return early go on to linked2 as well, so both controls can act on one key press.
    if (linked1 && linked1->handleKeyEvent(key, modifiers)) {
        // A value typed into the link goes to the first control alone.
        if ((key >= '0' && key <= '9') || key == '.' || key == ';') return true;
        // A minus inside a number being typed belongs to linked1; otherwise it goes on to linked2
        // too.
        if (key == '-' && viewMan && viewMan->getKeyTyping().continues) return true;
        const OX_parameter* p1 = linked1->getPort(0) ? linked1->getPort(0)->parameter : nullptr;
        const OX_parameter* p2 = linked2 && linked2->getPort(0) ? linked2->getPort(0)->parameter : nullptr;
        // linked1 has already handled Return at this point, so its port value is read and copied
        // to linked2: if linked1 now holds 0.5, linked2 is set to 0.5. This needs a parameter on
        // both first ports; without one, Return is passed on like other keys.
        if (key == kReturn && p1 && p2) {
            const void* cell = linked1->getPortValue(0);
            const float v = cell ? *static_cast<const float*>(cell) : 0.0f;
            OX_STD::print("setting %s to %f", p2->longName, static_cast<double>(v));
            linked2->ParameterValueSet(0, &v);
            return true;
        }
        handled = true;
    }
    if (linked2 && linked2->handleKeyEvent(key, modifiers)) handled = true;
    // The base class gets the key when neither control took it.
    if (!handled) return OX_ViewControl::handleKeyEvent(key, modifiers);
    return true;
}

// ---------------------------------------------------------------------------
// Timer, drawing, hit test

void OX_View_ControlLink::timer() {
    // Presses, drags and wheel steps restart the countdown. The test for a positive value comes
    // first, so the link redraws once as the highlight ends and idle ticks do nothing.
    if (highlightCountdown > 0 && --highlightCountdown == 0) redraw();
}

void OX_View_ControlLink::draw(OX_Context* context) {
    if (!context) return;
    const OX_Rect& b = *getRect();
    if (OX_Graphic* g = getGraphic(0)) g->drawScaled(context, b, 1.0f);
    if (isHighlighted())
        if (OX_Graphic* g = getGraphic(1)) g->drawScaled(context, b, 1.0f);
}

void OX_View_ControlLink::drawMidiCCOverlay(OX_Context* context) {
    if (!midiLearnable) return;
    // One linked control stands for the pair: linked1 if there is one, otherwise linked2.
    if (linked1)
        linked1->drawMidiCCOverlay(context);
    else if (linked2)
        linked2->drawMidiCCOverlay(context);
    else
        OX_ViewControl::drawMidiCCOverlay(context);
}

OX_ViewControl* OX_View_ControlLink::hitSelf(const vec2* point, bool relative, OX_ViewControl* best) {
    // Makes the link invisible to the search in findControlBeneath, so that the control under it
    // can be found. In edit mode it stays visible, which is why that method still checks for
    // finding itself.
    if (searchingBeneath && !isInEditMode()) return nullptr;
    return OX_ViewControl::hitSelf(point, relative, best);
}

OX_ViewControl* OX_View_ControlLink::findControlBeneath() {
    OX_ViewControl* first = viewMan ? viewMan->getRootControl() : nullptr;
    if (!first) return nullptr;
    const OX_Rect& b = *getRect();
    // The search looks under the middle of the link: {10, 10, 40, 20} gives (30, 20).
    const vec2 centre{b.x + b.w / 2, b.y + b.h / 2};
    // Has to be set back right after the search, or normal hit tests would keep passing through
    // the link.
    searchingBeneath = true;
    OX_ViewControl* found = first->getControlInPoint(&centre, false, nullptr);
    searchingBeneath = false;
    return found == this ? nullptr : found;
}

// ---------------------------------------------------------------------------
// MIDI and script

void OX_View_ControlLink::collectMidiParameters(std::vector<const OX_parameter*>& out) {
    if (linked1) linked1->collectMidiParameters(out);
    if (linked2) linked2->collectMidiParameters(out);
}

void OX_View_ControlLink::outputProperties(FILE* file) {
    OX_ViewControl::outputProperties(file);
    if (!file) return;
    if (linked1)
        std::fprintf(file, "\nPROPERTY control='%s' name='linkedControl1' id='1' value='%s'", name, linked1->getName());
    if (linked2)
        std::fprintf(file, "\nPROPERTY control='%s' name='linkedControl2' id='1' value='%s'", name, linked2->getName());
    // Only "no" is written, because learnable is the default; setProperty likewise reacts to "no"
    // alone.
    if (!midiLearnable) std::fprintf(file, "\nPROPERTY control='%s' name='isMidiLearnable' id='1' value='no'", name);
}

void OX_View_ControlLink::setProperty(const char* propertyName, int32_t id, const char* v) {
    if (propertyName && v) {
        const bool first = std::strcmp(propertyName, "linkedControl1") == 0;
        if (first || std::strcmp(propertyName, "linkedControl2") == 0) {
            OX_GuiObject* root = viewMan ? static_cast<OX_GuiObject*>(viewMan->getRootControl()) : nullptr;
            // Looks the name up at once, so the named control has to exist before this property is
            // set. An unknown name clears the link and is logged.
            OX_GuiObject* found = root ? OX_GuiObject::findSiblingByName(root, v) : nullptr;
            // The flag test comes before the cast because the search can return objects that are
            // not controls. The link itself is refused, since it would forward its input to itself
            // without end.
            OX_ViewControl* c =
                found && (found->getFlags() & kControlMask) && found != this ? static_cast<OX_ViewControl*>(found)
                                                                             : nullptr;
            (first ? linked1 : linked2) = c;
            if (!c) OX_STD::print("WOOOPS... %s wants %s %s, but it doesn't exist...", name, propertyName, v);
        } else if (std::strcmp(propertyName, "isMidiLearnable") == 0 && std::strcmp(v, "no") == 0) {
            midiLearnable = 0;
        }
    }
    OX_ViewControl::setProperty(propertyName, id, v);
}

// ---------------------------------------------------------------------------
// Menus

void OX_View_ControlLink::fillMenuInfo(int32_t nativeMenu) {
    if (!viewMan) return;
    const OX_parameter* list[2] = {};
    int32_t n = 0;
    // Collects at most two parameters and packs them from the front, so a lone linked2 lands in
    // list[0].
    for (OX_ViewControl* c : {linked1, linked2})
        if (c && isKnobOrSlider(c) && c->getPort(0) && c->getPort(0)->parameter) list[n++] = c->getPort(0)->parameter;
    // Sorting by long name makes the menu order independent of which slot a control is in:
    // "Cutoff" and "Attack" are listed as Attack, Cutoff. With fewer than two entries list[1] is
    // null and can't be compared.
    if (n == 2 && std::strcmp(list[1]->longName, list[0]->longName) < 0) std::swap(list[0], list[1]);
    addMIDIandLockItems(nativeMenu, viewMan, list, n);
}

bool OX_View_ControlLink::performEditMenu(const vec2* point, bool show) {
    if (!viewMan) return false;
    OX_ViewMan* vm = viewMan;
    OX_EditMenuKit::begin(this, point, show);
    vm->addMenuItem(0, 0, "-", nullptr, kControlLinkSeparator, nullptr);
    // The id is kept because it goes out with the message that collects the targets, and
    // handleMenuItem later uses it to tell which of the two links the choice is for.
    linkMenuId1 = vm->addSubMenu(0, "Linked Control 1", nullptr, false);
    send(OX_ViewMan::kGuiMask, kMsgCollectLinkTargets, linkMenuId1, linked1);
    linkMenuId2 = vm->addSubMenu(0, "Linked Control 2", nullptr, false);
    send(OX_ViewMan::kGuiMask, kMsgCollectLinkTargets, linkMenuId2, linked2);
    if (show) return vm->popupItemMenu() != 0;
    return true;
}

bool OX_View_ControlLink::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    if (index == 0) return true;
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    if (entry && (tag == kEditMenuTag || tag == kContextTag)) {
        // An id packs the kind in its low 16 bits and the submenu above them: 0x00030010 is kind
        // 16, a control, from submenu 3.
        const int32_t kind = entry->id & 0xffff, subCode = (entry->id >> 16) & 0xffff;
        // A zero submenu code is ruled out first, so an entry outside a submenu can't match a link
        // id that is still zero.
        if (kind == kKindControl && subCode != 0 && (subCode == linkMenuId1 || subCode == linkMenuId2)) {
            auto* chosen = static_cast<OX_ViewControl*>(entry->userData);
            const int which = subCode == linkMenuId1 ? 1 : 2;
            setLinked(which, chosen);
            OX_STD::print(which == 1 ? "linked control 1: %s" : "linked control 2: %s",
                          chosen ? chosen->getName() : "");
            redraw();
            return true;
        }
        if (kind == kKindLock && tag == kContextTag) {
            // The new state is the opposite of the entry's check mark and is applied to both links
            // alike, so they end up the same even if they differed before.
            const bool lock = !(entry->flags & kControlLinkChecked);
            OX_View_Interface* vi = viewInterface();
            for (OX_ViewControl* c : {linked1, linked2}) {
                const OX_parameter* p = c && dynamic_cast<OX_View_Knob*>(c) ? c->getPort(0)->parameter : nullptr;
                if (!p || !vi) continue;
                vi->setParameterLocked(const_cast<OX_parameter*>(p), lock);
                c->redraw();
            }
            redraw();
            return true;
        }
    }
    return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
}
