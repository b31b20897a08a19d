// How a control takes part in painting and in the timer: drawing the tree
// over a dirty rectangle, asking for repaints, the edit, keyboard, lock and
// MIDI-learn markers, and the timer and display chains.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "ObjectLibrary/OX_MIDIAssign.h"
#include "ObjectLibrary/OX_PreferencesView.h"
#include "OrvexFrame/object/OX_Types.h"

namespace {

bool touches(const OX_Rect& a, const OX_Rect& b) {
    return a.x + a.w >= b.x && b.x + b.w >= a.x && a.y + a.h >= b.y && b.y + b.h >= a.y;
}

// Bumped whenever a control announces its deletion: a timer walk that sees
// it change stops, as its next link may be gone.
uint32_t gChainGeneration = 0;

}  // namespace

void OX_ViewControl::noteChainChange() { ++gChainGeneration; }

// ---------------------------------------------------------------------------
// Drawing the tree

void OX_ViewControl::drawTree(OX_Context* context, const OX_Rect& dirty, bool drawSelf, bool drawOverlay,
                              bool withSiblings) {
    if (!context) return;
    for (OX_ViewControl* c = this; c; c = withSiblings ? c->getNextControl() : nullptr) {
        // Each sibling through its own drawTree, so classes that work before
        // drawing (layout containers, image filters) do so wherever they sit.
        if (c != this) {
            c->drawTree(context, dirty, drawSelf, drawOverlay, false);
            continue;
        }
        if (!c->isShown(true)) continue;
        context->setFont(nullptr);
        OX_ViewControl* child = c->getFirstChildControl();
        if (touches(c->bounds, dirty)) {
            context->setFont(nullptr);
            if (drawSelf) c->draw(context);
            if (drawOverlay) c->drawEditOverlay(context);
            if (child) child->drawTree(context, dirty, drawSelf, drawOverlay, true);
            context->setFont(nullptr);
            if (drawOverlay) c->drawOverlays(context);
        } else if (child && !(c->isContainer() && !c->isInEditMode())) {
            child->drawTree(context, dirty, drawSelf, drawOverlay, true);
        }
    }
}

void OX_ViewControl::drawWithChildren(OX_Context* context, bool withSiblings) {
    for (OX_ViewControl* c = this; c; c = withSiblings ? c->getNextControl() : nullptr) {
        c->draw(context);
        if (OX_ViewControl* child = c->getFirstChildControl()) child->drawWithChildren(context, true);
    }
}

void OX_ViewControl::draw(OX_Context*) {}

OX_Rect OX_ViewControl::getVisibleRect() {
    if (isInEditMode()) {
        OX_Rect total = bounds;
        getTotalBounds(&total, false);
        return total;
    }
    OX_ViewControl* p = getParentControl();
    if (!p) return bounds;
    OX_Rect r = *getBounds();
    if (!p->isContainer()) return r;
    const OX_Rect& pr = *p->getRect();
    float left = r.x, top = r.y, right = r.x + r.w, bottom = r.y + r.h;
    if (left < pr.x) left = pr.x;
    if (top < pr.y) top = pr.y;
    if (right > pr.x + pr.w) right = pr.x + pr.w;
    if (bottom > pr.y + pr.h) bottom = pr.y + pr.h;
    if (right - left < 0 || bottom - top < 0) return OX_Rect{bounds.x, bounds.y, 0, 0};
    return OX_Rect{left, top, right - left, bottom - top};
}

void OX_ViewControl::redraw() {
    if (!viewMan || (editFlags & kEditHidden)) return;
    const OX_Rect r = getVisibleRect();
    if (isInEditMode()) {
        viewMan->invalidateRect(&r);
        return;
    }
    if (r.w <= 0 || r.h <= 0) return;
    // An area already to be painted is marked once more (which changes
    // nothing) without the walk up the parents and over the overlays: an
    // editor that opens shows every control into the whole panel's region.
    if (viewMan->invalidationChangesNothing(r)) {
        viewMan->invalidateRect(&r);
        return;
    }
    // Under a parent that is not shown nothing of the control is drawn (the
    // tree's paint skips the whole branch): its area has nothing new to show.
    // A hidden browser's lists and inspector change as presets come and go,
    // and the paint of their area would draw the panel under it again.
    for (OX_ViewControl* c = this; c; c = c->getParentControl())
        if (!c->isShown(true)) return;
    if (viewMan->isCoveredByOverlay(&r)) {
        for (OX_ViewControl* c = this; c; c = c->getParentControl()) {
            if (c->hitPriority > 0) {
                viewMan->invalidateRect(&r);
                return;
            }
        }
        return;
    }
    viewMan->invalidateRect(&r);
}

// ---------------------------------------------------------------------------
// Markers

void OX_ViewControl::drawEditOverlay(OX_Context* context) {
    if (!context || !viewMan) return;
    if (!isInEditMode()) {
        // Every control drawn passes here: the focus is asked before the
        // preference, whose look-up is a search of the preference entries.
        if (viewMan->getKeyFocusControl() == this && viewMan->getKeyControlPreference() && acceptsKeyValueControl() &&
            viewMan->drawsKeyFrames()) {
            context->setColourComponents(0xff800080u);
            drawEditFrame(context, false, nullptr, nullptr);
            keyFrameDrawn = true;
        }
        return;
    }
    const bool selected = (editFlags & kEditSelected) != 0;
    const bool highlighted = (editFlags & kEditHighlighted) != 0;
    const uint32_t classFlags = messageMask;
    const int column = (classFlags & kClassLight) ? 0 : (classFlags & (kClassSurface | kClassFilter)) ? 1 : 2;
    static const uint32_t kFrameColours[4][3] = {
        {0x00ff00ffu, 0x00ffffffu, 0xff0000ffu},  // selected
        {0x00ff00a0u, 0x00ffffa0u, 0xff0000a0u},  // selected and highlighted
        {0x80ff80a0u, 0x8080ffa0u, 0x8080ffa0u},  // highlighted
        {0x80ff8040u, 0x80ffff40u, 0x8080ff40u},  // neither
    };
    const int row = selected ? (highlighted ? 1 : 0) : (highlighted ? 2 : 3);
    context->setColourComponents(kFrameColours[row][column]);
    const OX_Rect r{bounds.x + 0.5f, bounds.y + 0.5f, bounds.w - 1.0f, bounds.h - 1.0f};
    context->strokeRect(r, 1.0f);
    if (selected && !highlighted && (editFlags & (kEditLocked | kEditNoLockEntry | kEditNoResize)) == 0 &&
        viewMan->isResizeEnabled()) {
        const float x = bounds.x, y = bounds.y, w = bounds.w, h = bounds.h;
        const vec2 corners[8] = {{x, y},
                                 {x + w / 2 - 2, y},
                                 {x + w - 5, y},
                                 {x, y + h / 2 - 2},
                                 {x + w - 5, y + h / 2 - 2},
                                 {x, y + h - 5},
                                 {x + w / 2 - 2, y + h - 5},
                                 {x + w - 5, y + h - 5}};
        for (const vec2& c : corners) context->fillRect(OX_Rect{c.x, c.y, 5, 5});
    }
    if (classFlags & (kClassSurface | kClassFilter | kClassLight)) {
        context->setFontSize(10);
        context->drawText(name, r, 1, 0);
    }
}

void OX_ViewControl::drawEditFrame(OX_Context* context, bool fill, OX_Colour* stroke, OX_Colour* fillColour) {
    if (!context) return;
    const OX_Rect r{bounds.x + 1, bounds.y + 1, bounds.w - 2, bounds.h - 2};
    if (isRound()) {
        const vec2 centre{r.x + r.w / 2, r.y + r.h / 2};
        const float radius = (r.w < r.h ? r.w : r.h) / 2 - 1;
        if (fill) {
            if (fillColour) context->setColour(fillColour);
            context->fillArc(centre, 0, radius, 0, 360);
        }
        if (stroke) context->setColour(stroke);
        context->strokeCircle(centre, radius, 2);
        return;
    }
    if (fill) {
        if (fillColour) context->setColour(fillColour);
        context->fillRect(r);
    }
    if (stroke) context->setColour(stroke);
    context->strokeRect(r, 2);
}

void OX_ViewControl::drawOverlays(OX_Context* context) {
    if (shown) drawLockOverlay(context, *getRect());
}

void OX_ViewControl::drawTopLayer(OX_Context*, const OX_Rect&) {}

bool OX_ViewControl::coversRectOpaquely(const OX_Rect*) { return false; }

void OX_ViewControl::drawLockOverlay(OX_Context* context, const OX_Rect& target) {
    if (!context || container || !viewMan) return;
    bool locked = false;
    for (int32_t i = 0; i < numPorts && !locked; ++i)
        locked = ports[i].parameter && (ports[i].parameter->flags & ParamInfo::kFlagLocked);
    if (!locked) return;
    OX_Graphic* lock = viewMan->findGraphic("Lock");
    if (!lock) {
        drawLockGlyph(context, target);
        return;
    }
    lock->acquire();
    float gw = lock->getWidth(), gh = lock->getHeight();
    if (gh > target.h && gh > 0) {
        gw *= target.h / gh;
        gh = target.h;
    }
    if (gw > target.w && gw > 0) {
        gh *= target.w / gw;
        gw = target.w;
    }
    lock->drawScaled(context, OX_Rect{target.x + (target.w - gw) / 2, target.y + target.h - gh, gw, gh}, 0.0f);
}

// Without a lock picture in the skin: a small padlock in the target's
// lower right corner, inside it (a word would run over the neighbours).
void OX_ViewControl::drawLockGlyph(OX_Context* context, const OX_Rect& target) {
    const float side = std::clamp(0.5f * std::min(target.w, target.h), 6.0f, 12.0f);
    if (side > target.w || side > target.h) return;
    const float x = target.x + target.w - side, y = target.y + target.h - side;
    const float bodyTop = y + 0.45f * side;
    const vec2 hinge{x + 0.5f * side, bodyTop};
    const float radius = 0.28f * side;
    vec2 shackle[9];
    for (int32_t i = 0; i < 9; ++i) {
        const float a = 3.14159265f * (1.0f + static_cast<float>(i) / 8.0f);
        shackle[i] = vec2{hinge.x + radius * std::cos(a), hinge.y + radius * std::sin(a)};
    }
    context->saveState();
    context->setClipRect(target);
    context->setColourComponents(0xff8800ffu);
    context->strokePath(shackle, 9, false, std::max(1.0f, 0.14f * side));
    context->fillRect(OX_Rect{x + 0.1f * side, bodyTop, 0.8f * side, y + side - bodyTop});
    context->restoreState();
}

void OX_ViewControl::collectMidiParameters(std::vector<const OX_parameter*>& out) {
    for (int32_t i = 0; i < numPorts; ++i) {
        const OX_parameter* p = ports[i].parameter;
        if (!p) continue;
        const int32_t kind = p->baseKind();
        if (kind == 3 || kind == 4 || kind == 5) continue;
        if (p->hasAnyFlag(ParamInfo::kFlagsNeverSaved | ParamInfo::kFlagHiddenFromMidiLearn)) continue;
        if (p->minValue == p->maxValue) continue;
        out.push_back(p);
    }
}

void OX_ViewControl::drawMidiCCOverlay(OX_Context* context) {
    if (!context || !viewMan) return;
    std::vector<const OX_parameter*> parameters;
    collectMidiParameters(parameters);
    if (parameters.empty()) return;
    bool assigned = false, learning = false;
    OX_PreferencesView* prefs = viewMan->getPreferencesView();
    MidiAssignMap* map = prefs ? prefs->getMidiAssignMap() : nullptr;
    for (const OX_parameter* p : parameters) {
        if (map && map->findAssignmentForParameter(p->ParamID)) assigned = true;
        if (viewMan->isMidiLearnSelected(p->ParamID)) learning = true;
    }
    drawEditFrame(context, assigned, viewMan->findColour(learning ? "CC select" : "CC unset"),
                  viewMan->findColour("CC set"));
}

void OX_ViewControl::collectVisibleControls(std::vector<OX_ViewControl*>& out, int32_t maxPriority) {
    if (!isShown(true) || !viewMan) return;
    if (hitPriority <= maxPriority) {
        if (OX_ViewControl* root = viewMan->getRootControl()) {
            const vec2 centre{bounds.x + bounds.w / 2, bounds.y + bounds.h / 2};
            if (root->getControlInPoint(&centre, false, nullptr) == this) out.push_back(this);
        }
    }
    for (OX_ViewControl* c = getFirstChildControl(); c; c = c->getNextControl()) c->collectVisibleControls(out, maxPriority);
}

bool OX_ViewControl::hasDrawnKeyFrame() { return keyFrameDrawn; }
bool OX_ViewControl::isRound() { return false; }

// ---------------------------------------------------------------------------
// Timer and display chains

bool OX_ViewControl::wantsTimer() { return (messageMask & kTakesTimer) != 0; }

void OX_ViewControl::setWantsTimer(bool wants) {
    if (wants == wantsTimer()) return;
    if (wants)
        messageMask |= kTakesTimer;
    else
        messageMask &= ~kTakesTimer;
    if (viewMan) viewMan->requestTimerChainUpdate();
}

void OX_ViewControl::collectTimerControls(OX_ViewControl* first, OX_ViewControl*** link) {
    for (OX_ViewControl* c = first; c && link; c = c->getNextControl()) {
        if (!c->isInEditMode() && c->wantsTimer()) {
            c->nextTimer = nullptr;
            **link = c;
            *link = &c->nextTimer;
        }
        if (OX_ViewControl* child = c->getFirstChildControl()) collectTimerControls(child, link);
    }
}

void OX_ViewControl::runTimerChain(OX_ViewControl* first) {
    // Each walk has its own number: a control stamped with it was met before.
    static uint32_t walk = 0;
    ++walk;
    const uint32_t generation = gChainGeneration;
    for (OX_ViewControl* c = first; c; c = c->nextTimer) {
        if (c->timerWalk == walk) {
            OX_STD::print("circular timer!");
            break;
        }
        c->timerWalk = walk;
        c->timer();
        if (gChainGeneration != generation) break;  // a control went away: the links may dangle
    }
}

void OX_ViewControl::collectDisplayControls(OX_ViewControl* first, OX_ViewControl*** link) {
    for (OX_ViewControl* c = first; c && link; c = c->getNextControl()) {
        if (c->messageMask & kStatusDisplay) {
            c->nextDisplay = nullptr;
            **link = c;
            *link = &c->nextDisplay;
        }
        if (OX_ViewControl* child = c->getFirstChildControl()) collectDisplayControls(child, link);
    }
}
