// The MIDI learn pane: learn commands from the mouse, pass-through of layer
// selectors and racks, revision following and the masked cover.
#include "OX_View/Controls/containers/OX_View_MidiLearnPane.h"

#include <algorithm>
#include <cstring>

#include "OX_View/Controls/buttons/OX_View_Button.h"
#include "OX_View/Controls/value/OX_View_ControlLink.h"
#include "OX_View/Controls/value/OX_View_LayerSelector.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"

const char OX_View_MidiLearnPane::kTypeName[] = "MidiLearnPane";

namespace {

// Compares the exact type name, so a derived class that reports another name does not match. A
// null control or a null name gives false.
bool typeIs(OX_ViewControl* c, const char* type) {
    const char* t = c ? c->getTypeName() : nullptr;
    return t && std::strcmp(t, type) == 0;
}

// For these two kinds, clicks treat all connected parameters as one group instead of asking which
// one is meant.
bool isLinkOrButton(OX_ViewControl* c) {
    return dynamic_cast<OX_View_ControlLink*>(c) || dynamic_cast<OX_View_Button*>(c);
}

}  // namespace

// A per-instance phase keeps several panes from polling on one tick.
OX_View_MidiLearnPane::OX_View_MidiLearnPane(OX_ViewMan* vm, const OX_Rect& rect)
    : OX_View_Pane(vm, rect), follower(getInstanceId() % 50) {
    makeDefaultName(kTypeName);
    factory = &OX_View_MidiLearnPane::create;
    // The pane's own resources ("LayerMem"; Background, Border, BackHighlight,
    // Tint) serve as they are; the learn pane adds timer calls.
    setWantsTimer(true);
    // collectControls passes one less than this priority, 29, when it gathers the controls.
    setHitPriority(kHitPriority);
}

// Both contexts are owned and may still be null if no cover was ever built, which delete accepts.
OX_View_MidiLearnPane::~OX_View_MidiLearnPane() {
    delete image;
    delete mask;
}

OX_ViewControl* OX_View_MidiLearnPane::create(OX_ViewMan* viewMan, const OX_Rect& bounds) {
    return new OX_View_MidiLearnPane(viewMan, bounds);
}

// Offers this one row only; the base class is not asked for its rows.
int32_t OX_View_MidiLearnPane::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    out[0] = OX_PropertyRows::floatRow("clickThroughAlpha", &clickThroughAlpha, 0, 1, 0.2f, 0.1f);
    return 1;
}

// ---------------------------------------------------------------------------
// Looking through the pane

OX_ViewControl* OX_View_MidiLearnPane::getControlInPoint(const vec2* point, bool relative, OX_ViewControl* best) {
    OX_ViewControl* hit = OX_ViewControl::getControlInPoint(point, relative, best);
    // While clickThrough is set the pane does not report itself as hit. In edit mode it still
    // does, so that it can be picked like other controls.
    if (hit == this && clickThrough && !(viewMan && viewMan->isEditMode())) return nullptr;
    return hit;
}

OX_ViewControl* OX_View_MidiLearnPane::controlUnder(const vec2* point) {
    OX_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
    if (!root || !point) return nullptr;
    // The flag is raised only for the length of the search. Left on, the pane would no longer be
    // found under the mouse and would lose its clicks.
    setClickThrough(true);
    OX_ViewControl* hit = root->getControlInPoint(point, false, nullptr);
    setClickThrough(false);
    // In edit mode the pane can still be the hit; that counts as nothing underneath.
    return hit == this ? nullptr : hit;
}

// Builds the list anew from the root. The entries are plain pointers that receive must drop when a
// control is deleted.
void OX_View_MidiLearnPane::collectControls() {
    controls.clear();
    OX_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
    if (!root) return;
    setClickThrough(true);
    root->collectVisibleControls(controls, getHitPriority() - 1);
    setClickThrough(false);
    // Takes the pane out should the walk have gathered it, or it would be treated as one of the
    // controls it covers.
    std::erase(controls, static_cast<OX_ViewControl*>(this));
}

bool OX_View_MidiLearnPane::isThroughLayerSelector(OX_ViewControl* c) {
    auto* selector = dynamic_cast<OX_View_LayerSelector*>(c);
    // Needs both the class and the exact type name, so a derived selector with a different name is
    // not passed through.
    return selector && typeIs(c, "LayerSelector") && selector->isThroughMidiLearn();
}

bool OX_View_MidiLearnPane::passesClicks(OX_ViewControl* c) { return isThroughLayerSelector(c) || typeIs(c, "Rack"); }

// Finds the nearest rack above the control, starting at its parent. An ancestor without a type
// name ends the walk with null, even if a rack lies further up.
OX_ViewControl* OX_View_MidiLearnPane::enclosingRack(OX_ViewControl* c) {
    for (OX_ViewControl* p = c ? c->getParentControl() : nullptr; p; p = p->getParentControl()) {
        const char* t = p->getTypeName();
        if (!t) return nullptr;
        if (std::strcmp(t, "Rack") == 0) return p;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Mouse

bool OX_View_MidiLearnPane::mouseDown(const vec2* point, uint32_t modifiers) {
    OX_ViewControl* c = controlUnder(point);
    // Pass-through comes before learning, but only for controls that cannot be learned; a
    // learnable one goes on to the learn branch.
    if (c && !c->isMidiLearnable() && passesClicks(c)) {
        const bool handled = c->mouseDown(point, modifiers);
        // The click may change what lies under the pane, so the list and cover are refreshed for
        // the next 30 ticks, whether or not it was handled.
        refreshCountdown = kRefreshTicks;
        // Only a handled press captures the control, so mouseDrag has a target only after a
        // successful pass-through.
        if (handled) captured = c;
        return handled;
    }
    if (c && c->isMidiLearnable()) {
        std::vector<const OX_parameter*> params;
        c->collectMidiParameters(params);
        // A control was found, so controlUnder had a view manager and viewMan needs no test in
        // this branch.
        if (params.size() == 1) {
            viewMan->learnMidiTarget(params[0]->ParamID);
        } else if (params.size() > 1 && isLinkOrButton(c)) {
            OX_STD::print("weird control with many learnable params is OX_View_ControlLink...");
            // The first parameter goes through learnMidiTarget and the others are added to it:
            // with IDs 5, 9 and 12, 5 is learned, then 9 and 12 are added.
            viewMan->learnMidiTarget(params[0]->ParamID);
            for (size_t i = 1; i < params.size(); ++i) viewMan->addMidiLearnTarget(params[i]->ParamID);
        } else if (params.size() > 1) {
            OX_STD::print("weird control has many learnable params...");
            // For other controls with several parameters the user picks from a menu. This path
            // returns false and does not reach the base mouseDown.
            viewMan->beginMenu(this, point ? *point : vec2{}, 0);
            OX_ViewControl::addMIDILearnItems(0, viewMan, params.data(), static_cast<int32_t>(params.size()));
            viewMan->runNativeMenu(0, 0);
            redraw();
            return false;
        } else {
            OX_STD::print("weird control has no learnable params connected?");
        }
    } else if (viewMan) {
        // Reached by a click on empty space or on a control that neither learns nor passes clicks.
        viewMan->cancelMidiLearn();
    }
    redraw();
    return OX_View_Pane::mouseDown(point, modifiers);
}

void OX_View_MidiLearnPane::mouseDrag(const vec2* point) {
    if (!captured) return;
    captured->mouseDrag(point);
    redraw();
    // Each drag step restarts the countdown, so refreshing goes on for 30 ticks after the last
    // movement.
    refreshCountdown = kRefreshTicks;
}

void OX_View_MidiLearnPane::mouseUp(const vec2*) { captured = nullptr; }

void OX_View_MidiLearnPane::doubleClick(const vec2* point, uint32_t) {
    OX_ViewControl* c = controlUnder(point);
    if (!c || !c->isMidiLearnable() || !viewMan) return;
    std::vector<const OX_parameter*> params;
    c->collectMidiParameters(params);
    if (params.size() == 1) {
        viewMan->sendMidiLearnValue(params[0]->ParamID);
    } else if (params.size() > 1 && isLinkOrButton(c)) {
        OX_STD::print("weird control is OX_View_ControlLink, will unlearn all midi assigns of connected controls");
        for (const OX_parameter* p : params) viewMan->sendMidiLearnValue(p->ParamID);
    } else if (params.size() > 1) {
        // Several parameters on another kind of control are ambiguous, so no assignment is
        // touched.
        OX_STD::print("weird control has many learnable params...don't know what to do..");
    }
    // The press that began the double click may have made this control the learn target in
    // mouseDown, so learning is ended in every case that gets here.
    viewMan->cancelMidiLearn();
    redraw();
}

void OX_View_MidiLearnPane::mouseWheel(int32_t amount, uint32_t modifiers) {
    OX_STD::print("OX_View_MidiLearnPane::mouseWheel( int amount, UInt32 inModifiers )");
    // The wheel call brings no position, so the pane's centre stands in for it: x 100 and w 400
    // give 300.
    const vec2 centre{bounds.x + 0.5f * bounds.w, bounds.y + 0.5f * bounds.h};
    OX_ViewControl* rack = enclosingRack(controlUnder(&centre));
    if (!rack) return;
    rack->mouseWheel(amount, modifiers);
    if (viewMan) viewMan->setWheelEditControl(this);
    redraw();
    refreshCountdown = kRefreshTicks;
}

bool OX_View_MidiLearnPane::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) {
    // Entry 0 is reported as handled without doing anything; other entries go to the base pane.
    if (index == 0) return true;
    return OX_View_Pane::handleMenuItem(point, tag, index, entry);
}

// ---------------------------------------------------------------------------
// Showing, timer, messages

void OX_View_MidiLearnPane::setShown(bool show, int32_t layerMask, bool withSiblings) {
    // Through the pane, so that "hideOnInit" keeps the cover down when the
    // editor shows its whole tree; what counts is the state it ends in.
    OX_View_Pane::setShown(show, layerMask, withSiblings);
    const bool nowShown = isShown(false);
    // The overlay panes are put away before collectControls runs, so that the list is gathered
    // from what remains visible.
    hideOverlayPanesTemporarily(overlayMemory, nowShown, viewMan);
    if (nowShown) collectControls();
    // Runs on showing and on hiding alike, so no learn target outlives the change.
    if (viewMan) viewMan->cancelMidiLearn();
}

void OX_View_MidiLearnPane::timer() {
    OX_View_Pane::timer();
    if (refreshCountdown > 0) {
        --refreshCountdown;
        // Setting rebuild makes the next draw renew the cover even if size and alpha are
        // unchanged, because the selectors may have moved.
        rebuild = true;
        collectControls();
        redraw();
    }
    if (follower.poll(isShown(true), viewMan)) redraw();
}

intptr_t OX_View_MidiLearnPane::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMsgMidiAssignChanged) {
        if (isShown(true)) OX_STD::print("OX_View_MidiLearnPane::receiveMessage OX_Message_MidiAssignChanged will redraw");
        // A short countdown of 5 ticks lets timer do the refresh, so a burst of these messages
        // just restarts it. The message ends here and is not passed to the base.
        refreshCountdown = 5;
        return 0;
    }
    if (message == kMsgControlDeleted && sender) {
        // Compares addresses only and never calls into the control, which is being deleted. The
        // captured pointer must go too, or the next drag would use it.
        std::erase_if(controls, [sender](OX_ViewControl* c) { return static_cast<OX_Object*>(c) == sender; });
        if (static_cast<OX_Object*>(captured) == sender) captured = nullptr;
    }
    return OX_ViewControl::receive(sender, message, argument, data);
}

void OX_View_MidiLearnPane::receiveCom(const char* subject, const char* text) {
    OX_STD::print("OX_View_MidiLearnPane::receiveCom: %s %s", subject ? subject : "", text ? text : "");
    if (!subject || std::strcmp(subject, "MIDI_ASSIGN_MAP_CHANGED") != 0) return;
    // If the follower does not accept the announcement, nothing is redrawn and learning goes on.
    if (!follower.announce(text, viewMan)) return;
    redraw();
    // A completed assignment ends the learning.
    if (viewMan) viewMan->cancelMidiLearn();
}

// ---------------------------------------------------------------------------
// Drawing

void OX_View_MidiLearnPane::rebuildCover(int32_t w, int32_t h) {
    cachedArea = w * h;
    cachedAlpha = clickThroughAlpha;
    delete image;
    delete mask;
    image = mask = nullptr;
    // This return and the one after a failed createContext leave rebuild set, so the next draw
    // tries again.
    if (!viewMan || w <= 0 || h <= 0) return;
    const OX_Rect area{0, 0, static_cast<float>(w), static_cast<float>(h)};
    mask = viewMan->createContext(area);
    image = viewMan->createContext(area);
    if (!image || !mask) return;
    image->setColour(getColour(0));
    image->fillRect(area);
    // At full alpha the mask is skipped: the cover stays a plain fill without windows.
    if (clickThroughAlpha < 1.0f) {
        if (OX_Colour* white = viewMan->findColour("white")) mask->setColour(white);
        mask->fillRect(area);
        // Alpha 0.5 gives 127 and the colour 0x7f7f7fff, an even grey with a full low byte. The
        // clamp keeps an alpha outside 0 to 1 from spilling into the neighbouring bytes.
        const int32_t g = std::clamp(static_cast<int32_t>(clickThroughAlpha * 255.0f), 0, 255);
        mask->setColourComponents((static_cast<uint32_t>(g) << 24) | (static_cast<uint32_t>(g) << 16) |
                                  (static_cast<uint32_t>(g) << 8) | 0xffu);
        for (OX_ViewControl* c : controls) {
            // Racks pass clicks as well but get no window; only the marked selectors do.
            if (c->isMidiLearnable() || !isThroughLayerSelector(c)) continue;
            const OX_Rect* r = c->getRect();
            // The mask starts at 0,0 while controls use the pane's coordinates: a selector at x
            // 130 in a pane at x 100 is drawn at 30.
            mask->fillRect(OX_Rect{r->x - bounds.x, r->y - bounds.y, r->w, r->h});
        }
        // Brightness becomes opacity, softened at the window edges.
        mask->redToAlpha();
        mask->smearRamped(0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f);
        // Must come last: the windows have to be in the mask, turned to opacity and softened
        // before the image takes them over.
        image->applyMask(mask, false, 1.0f);
    }
    rebuild = false;
}

bool OX_View_MidiLearnPane::coversRect(const OX_Rect& rect) {
    // Pass-through selectors show through windows in the cover.
    return clickThroughAlpha >= 1.0f && OX_View_Pane::coversRect(rect);
}

void OX_View_MidiLearnPane::draw(OX_Context* context) {
    if (!context) return;
    // Without a background colour there is no cover, but the overlays and the instruction line are
    // still drawn.
    if (getColour(0)) {
        const int32_t w = static_cast<int32_t>(bounds.w);
        const int32_t h = static_cast<int32_t>(bounds.h);
        if (rebuild || !image || w * h != cachedArea || clickThroughAlpha != cachedAlpha) rebuildCover(w, h);
        if (image) image->drawContext(context, bounds, 1);
    }
    for (OX_ViewControl* c : controls) {
        if (!c->isMidiLearnable()) continue;
        if (OX_ViewControl* rack = enclosingRack(c)) {
            context->saveState();
            // Clipping to the rack keeps the overlay of a control that is partly outside it from
            // spilling over its edge.
            context->setClipRect(*rack->getRect());
            c->drawMidiCCOverlay(context);
            context->restoreState();
        } else {
            c->drawMidiCCOverlay(context);
        }
    }
    // Drawn last so that the line lies over the cover and the overlays.
    drawInstruction(context);
}

OX_Rect OX_View_MidiLearnPane::instructionRect() const {
    // A pane lower than 14 gets a strip of its own height, so the line never reaches below the
    // pane.
    return OX_Rect{bounds.x, bounds.y, bounds.w, std::min(kInstructionHeight, bounds.h)};
}

// One line along the pane's top edge says what learning takes.
void OX_View_MidiLearnPane::drawInstruction(OX_Context* context) {
    const OX_Rect strip = instructionRect();
    if (strip.w < 1 || strip.h < 1) return;
    context->saveState();
    context->setClipRect(strip);
    if (OX_Colour* cover = getColour(0)) {
        context->setColour(cover);
        // Filling the strip again covers overlays that reach into it, as far as the colour is
        // opaque.
        context->fillRect(strip);
    }
    if (OX_Colour* ink = getColour(1))
        context->setColour(ink);
    else
        context->setColourComponents(0xffffffffu);
    context->setFontSize(kInstructionFontSize);
    // The whole sentence where it fits, else its short form, cut to fit.
    const float room = strip.w - 2 * kInstructionFontSize;
    // Text widths are measured in surface pixels.
    const float unit = context->getScale() > 0 ? context->getScale() : 1.0f;
    // Dividing by the scale brings the width into the units of room: 600 pixels at scale 2 count
    // as 300.
    const auto width = [&](const char* text) { return context->getTextWidth(text) / unit; };
    const char* line = width(kInstruction) <= room ? kInstruction : kShortInstruction;
    // The short form can still be too wide and is then cut; a null result draws no text.
    if (width(line) > room) line = context->fitTextToWidth(line, room);
    if (line) context->drawText(line, strip, 1, 1);
    context->restoreState();
}
