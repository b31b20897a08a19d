// The modulation-target side of the Display: a Display on a module-parameter
// index picks the parameter a matrix slot modulates, by dragging a beam onto
// another control or from its context menu, and edits the slot's other
// integer parameters ("alien" parameters: they belong to no port).
#include <cmath>
#include <string>

#include "OX_View/Controls/displays/OX_View_Display.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/object/OX_Types.h"

namespace {

// Fallback for the beam's wide stroke when no "ModMatrixBeamOut" colour is found. The beam and its
// marker are each stroked twice, 3 wide in the outer colour and then 1 wide in kBeamCore, which
// leaves a coloured edge on both sides.
constexpr uint32_t kBeamColour = 0x00CCFFDDu;
constexpr uint32_t kBeamCore = 0xFFFFFFBBu;
constexpr uint16_t kModuleOffered = 0x100;
// Counts items over all submenus of one addModMatrixOptions call, not per submenu: with two
// options of 64 values, the second stops after 36.
constexpr int32_t kMaxOptionItems = 100;
constexpr int32_t kSlotWalk = 7;

// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2. An exact -1 stays -1, which the
// "not assigned" test relies on.
inline float roundToNearest(float x) { return std::floor(x + 0.5f); }
inline int32_t targetKindOf(const OX_parameter* p) { return p ? p->baseKind() : -1; }
// Adds 3 on each side, so the size grows by 6: {10, 10, 20, 20} becomes {7, 7, 26, 26}.
inline OX_Rect grown(const OX_Rect& r) { return OX_Rect{r.x - 3, r.y - 3, r.w + 6, r.h + 6}; }

bool isModTarget(const OX_parameter* p) { return p && (p->flags & ParamInfo::kFlagModTarget); }

// The search resumes behind the inserted text, so a replacement that itself contains the key is
// not expanded again. The key must not be empty, or the loop would match forever.
std::string replaceAll(std::string text, const std::string& key, const std::string& with) {
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + with.size()))
        text.replace(at, key.size(), with);
    return text;
}

// An option's menu title: the long name, or, when it holds markers of the
// form "#<digit> ", the text after the last one.
std::string optionTitle(const char* longName) {
    const std::string name = longName;
    size_t cut = std::string::npos;
    // Later markers overwrite the cut, so the last one wins: "Slot #2 Curve" has '#' at 5, cuts at
    // 8 and gives "Curve". The bound i + 3 demands at least one character after a marker, so a
    // name ending in one never yields an empty title.
    for (size_t i = 0; i + 3 < name.size(); ++i)
        if (name[i] == '#' && static_cast<unsigned char>(name[i + 1]) <= '9' && name[i + 2] == ' ') cut = i + 3;
    return cut == std::string::npos ? name : name.substr(cut);
}

}  // namespace

// ---------------------------------------------------------------------------
// The slot's parameters

namespace {

// Whether P sits in a matrix slot; logs when not.
bool isSlotTarget(OX_View_Interface* vi, const OX_parameter* p) {
    // P must not be null; both callers test it first. A null interface or an unknown module leaves
    // `module` null and so answers false.
    const OX_ModuleTableEntry* module = vi ? vi->getModuleInfo(p->moduleId) : nullptr;
    const bool ok = (p->flags & ParamInfo::kFlagSlotParameter) && module &&
                    (module->longName[0] == 'M' || module->longName[0] == 'X');
    if (!ok) OX_STD::print("Not a Modmatrix target %s", p->longName);
    return ok;
}

// Calls `visit` on each integer parameter after P up to the next target or
// the end of P's module.
template <class Visit>
void forEachSlotInteger(OX_View_Interface* vi, const OX_parameter* p, Visit visit) {
    // The walk goes by parameter id and gaps use up steps too. From id 40 it looks at 41 to 47 at
    // most; if 41 and 43 are integers, 42 is continuous and 44 is a parameter reference, it visits
    // 41 and 43 and stops at 44. A visitor ends the walk early by returning false.
    for (int32_t k = 1; k <= kSlotWalk; ++k) {
        const ParamInfo* q = vi->getParamInfo(p->ParamID + k, false);
        if (!q) continue;
        if (targetKindOf(q) == ParamInfo::kParamReference || q->moduleId != p->moduleId) return;
        if (targetKindOf(q) != ParamInfo::kInteger) continue;
        if (!visit(q)) return;
    }
}

}  // namespace

void OX_View_Display::defaultAlienParameters() { defaultSlotIntegers(viewInterface(), this, mainParameter()); }

void OX_View_Display::defaultSlotIntegers(OX_View_Interface* vi, OX_ViewControl* owner, const OX_parameter* p) {
    if (!p || !vi || !owner || !isSlotTarget(vi, p)) return;
    forEachSlotInteger(vi, p, [&](const ParamInfo* q) {
        // A local copy, because the interface takes the new value by address.
        const float v = q->defaultValue;
        OX_STD::print("InfoDisplay defaults alien parameter value %d for %s", static_cast<int32_t>(v), q->longName);
        vi->view_setParameter(q->ParamID, &v);
        owner->redraw();
        return true;
    });
}

bool OX_View_Display::addModMatrixOptions(OX_Menu::Menu* menu) {
    const OX_parameter* p = mainParameter();
    OX_View_Interface* vi = viewInterface();
    if (!p || !vi || !menu || !isSlotTarget(vi, p)) return false;
    bool added = false;
    int32_t items = 0;
    // The actions hold the instance id instead of `this`: the control is looked up when an item is
    // chosen, and if it is no longer found the choice does nothing.
    const int32_t instance = getInstanceId();
    OX_ViewMan* vm = viewMan;
    forEachSlotInteger(vi, p, [&](const ParamInfo* q) {
        // An option that already has a connected control gets no submenu; the walk goes on with
        // the next one.
        if (vi->hasConnectedControl(q->ParamID)) return true;
        OX_Menu::Menu* sub = menu->addSubMenu(optionTitle(q->longName), true, nullptr);
        if (!sub) return true;
        added = true;
        const auto lo = static_cast<int32_t>(q->minValue), hi = static_cast<int32_t>(q->maxValue);
        const auto current = static_cast<int32_t>(roundToNearest(vi->getParameterValue(q->ParamID, false)));
        const int32_t id = q->ParamID;
        // `i` is the offset from the minimum, as setMenuValue expects, and both ends are included:
        // a range of 1 to 4 gives offsets 0 to 3.
        for (int32_t i = 0; i <= hi - lo; ++i) {
            const float v = q->minValue + static_cast<float>(i);
            const OX_ValueString text = vi->valueToText(id, OX_ParamValue::fromFloat(v), 0);
            OX_Menu::Action* a = sub->addActionNoData(text.value, true, [vm, instance, i, id] {
                auto* d = dynamic_cast<OX_View_Display*>(vm->findControlByInstanceId(instance));
                OX_View_Interface* face = d ? d->viewInterface() : nullptr;
                if (face) d->setMenuValue(i, face->getParamInfo(id, false));
            });
            a->setCheckable();
            // Both sides are rounded, so a stored 2.9999 still checks the item for 3.
            a->setChecked(current == static_cast<int32_t>(roundToNearest(v)));
            // Returning false ends the whole walk, not just this submenu. The test comes last so
            // that the final item still gets its check mark.
            if (++items >= kMaxOptionItems) return false;
        }
        return true;
    });
    return added;
}

// ---------------------------------------------------------------------------
// The context menu

bool OX_View_Display::performContextMenu_Parameter(const vec2& at, uint32_t modifiers) {
    const OX_parameter* p = mainParameter();
    OX_View_Interface* vi = viewInterface();
    if (!p || !vi || !viewMan) return false;
    // Stays -1 when there are no modules, so the page loop below does not run. The low byte of
    // menuFlags holds the page number.
    int32_t pages = -1;
    for (int32_t i = 0; i < vi->getNumModules(); ++i)
        if (const OX_ModuleTableEntry* m = vi->getModuleInfo(i); m && (m->menuFlags & 0xff) > pages)
            pages = m->menuFlags & 0xff;

    OX_Menu::Menu menu(viewMan, 0);
    if ((p->flags & ParamInfo::kFlagSlotParameter) && addModMatrixOptions(&menu)) menu.addSeparator();

    // For a target display the float value is a parameter id, with -1 for unassigned.
    const auto current = static_cast<int32_t>(roundToNearest(value));
    const int32_t instance = getInstanceId();
    OX_ViewMan* vm = viewMan;
    // Builds the callback for one menu index. It captures copies, so it does not depend on this
    // method's locals when it runs.
    auto choose = [vm, instance](int32_t index) {
        return [vm, instance, index] {
            if (auto* d = dynamic_cast<OX_View_Display*>(vm->findControlByInstanceId(instance))) d->setMenuValue(index);
        };
    };
    auto moduleName = [vi](const ParamInfo* q) {
        const OX_ModuleTableEntry* m = vi->getModuleInfo(q->moduleId);
        return std::string(m ? m->longName : "");
    };

    OX_Menu::Menu* recent = nullptr;
    // Looks back ten entries at most; skipped ones count too. The submenu is made at the first
    // usable entry, so it never appears empty.
    for (int32_t back = 0; back < 10; ++back) {
        const ParamInfo* r = viewMan->getRecentEntry(back);
        if (!r || targetKindOf(r) != ParamInfo::kContinuous || !isModTarget(r)) continue;
        if (!recent) recent = menu.addSubMenu("Assign Recent", false, nullptr);
        OX_Menu::Action* a = recent->addActionNoData(moduleName(r) + ": " + r->longName, true, choose(r->ParamID));
        a->setCheckable();
        a->setChecked(current == r->ParamID);
    }

    if (current == -1) {
        OX_Menu::Action* a = menu.addActionNoData("not assigned", false, choose(0xffff));
        a->setCheckable();
        a->setChecked(true);
    } else {
        // A value naming no parameter still offers the reset, without names.
        std::string title = "Unassign";
        if (const ParamInfo* t = vi->getParamInfo(current, false)) {
            // The template is translated before the names go in, so a translation can place the
            // two markers in its own order.
            title = translateText("Unassign {moduleName}:{parameterName}");
            title = replaceAll(title, "{moduleName}", moduleName(t));
            title = replaceAll(title, "{parameterName}", t->longName);
        }
        menu.addActionNoData(title, true, choose(0xffff));
    }

    for (int32_t page = 0; page <= pages; ++page) {
        bool firstOfPage = true;
        int32_t previousModule = -1;
        bool accepted = false;
        OX_Menu::Menu* sub = nullptr;
        // Each page scans all parameters again, so modules within a page appear in parameter
        // order.
        for (int32_t l = 0; l < vi->getNumParameters(); ++l) {
            const ParamInfo* q = vi->getParamInfo(l, false);
            if (!q || (q->flags & ParamInfo::kFlagPresetOnly) || !isModTarget(q) || targetKindOf(q) != ParamInfo::kContinuous)
                continue;
            // Acceptance is decided once per run of parameters with the same module id. A module's
            // parameters need to be adjacent, or it would get a second submenu.
            if (q->moduleId != previousModule) {
                previousModule = q->moduleId;
                const OX_ModuleTableEntry* m = vi->getModuleInfo(q->moduleId);
                // A menuFlags of 0x102 is offered on page 2; 0x002 names the same page but is not
                // offered.
                accepted = m && (m->menuFlags & kModuleOffered) && (m->menuFlags & 0xff) == page;
                if (accepted) {
                    // The separator waits for the first accepted module, so a page without one
                    // leaves no stray line.
                    if (firstOfPage) menu.addSeparator();
                    firstOfPage = false;
                    sub = menu.addSubMenu(m->longName, true, nullptr);
                }
            }
            if (!accepted || !sub) continue;
            // The loop index serves as the parameter id here, the same number that endBeam stores
            // from ParamID.
            OX_Menu::Action* a = sub->addActionNoData(q->longName, true, choose(l));
            a->setCheckable();
            a->setChecked(current == l);
        }
    }
    menu.addSeparator();
    fillMenuInfo(&menu);
    viewMan->popupMenu(at, static_cast<int32_t>(modifiers), &menu);
    // False comes back whether or not a menu was shown, so the result does not tell the two cases
    // apart.
    return false;
}

// ---------------------------------------------------------------------------
// The beam

void OX_View_Display::updateBeamRect(bool reset) {
    // Reads point, beamStart and beamTarget as they stand, so callers must set these first.
    // Without `reset` the new area is added to the old one, which keeps a beam's previous position
    // inside the area to repaint.
    OX_Rect r;
    r.fromPoints(point, beamStart);
    r = grown(r);
    if (reset) r.unite(bounds);
    // The marker's arms reach 15 from the point, so 16 on each side covers them even when the beam
    // is short.
    r.includePoint(vec2{point.x - 16, point.y - 16});
    r.includePoint(vec2{point.x + 16, point.y + 16});
    if (beamTarget) r.unite(grown(*beamTarget->getRect()));
    if (reset)
        beamRect = r;
    else
        beamRect.unite(r);
}

void OX_View_Display::getOverlayRect(OX_Rect* out) {
    if (!out) return;
    if (beamActive)
        *out = beamRect;
    else
        OX_FontControl::getOverlayRect(out);
}

void OX_View_Display::drawBeamMarker(OX_Context* context, vec2 at) {
    const float x = at.x, y = at.y;
    auto stroke = [&](float width) {
        context->drawLine(vec2{x, y - 5}, vec2{x, y - 15}, width);
        context->drawLine(vec2{x + 5, y}, vec2{x + 15, y}, width);
        context->drawLine(vec2{x, y + 5}, vec2{x, y + 15}, width);
        context->drawLine(vec2{x - 5, y}, vec2{x - 15, y}, width);
        context->strokeCircle(at, 10, width);
    };
    if (OX_Colour* c = viewMan ? viewMan->findColour("ModMatrixBeamOut") : nullptr)
        context->setColour(c);
    else
        context->setColourComponents(kBeamColour);
    stroke(3.0f);
    context->setColourComponents(kBeamCore);
    stroke(1.0f);
}

void OX_View_Display::drawTopLayer(OX_Context* context, const OX_Rect& dirty) {
    if (!beamActive || !context) {
        OX_FontControl::drawTopLayer(context, dirty);
        return;
    }
    OX_Colour* out = viewMan ? viewMan->findColour("ModMatrixBeamOut") : nullptr;
    // This colour matters just for the target's frame, and "ModMatrixBeamOver" replaces it when
    // found. The beam sets its own colour below, and is drawn after the frame so that it lies on
    // top.
    if (OX_Colour* c = out ? out : getColour(2)) context->setColour(c);
    if (beamTarget) {
        if (OX_Colour* over = viewMan ? viewMan->findColour("ModMatrixBeamOver") : nullptr) context->setColour(over);
        beamTarget->drawEditFrame(context, false, nullptr, nullptr);
    }
    if (out)
        context->setColour(out);
    else
        context->setColourComponents(kBeamColour);
    context->drawLine(point, beamStart, 3.0f);
    context->setColourComponents(kBeamCore);
    context->drawLine(point, beamStart, 1.0f);
    drawBeamMarker(context, point);
}

bool OX_View_Display::startBeam(const vec2& at) {
    point = at;
    const OX_Rect& r = *getRect();
    // The beam starts at the control's centre, not at the press: bounds {10, 20, 40, 16} give (30,
    // 28).
    beamStart = vec2{r.x + r.w * 0.5f, r.y + r.h * 0.5f};
    beamActive = true;
    beamTarget = nullptr;
    // Paired with removeOverlay in endBeam.
    if (viewMan) viewMan->addOverlay(this, true, false);
    updateBeamRect(true);
    if (viewMan) viewMan->invalidateRect(&beamRect);
    return true;
}

void OX_View_Display::moveBeam(const vec2& at) {
    // endBeam hands the same memory back with false to end the hiding.
    hideOverlayPanesTemporarily(overlayMemory, true, viewMan);
    // Must run while point and beamTarget still hold the previous position. It starts the
    // rectangle from the old beam and frame; the call at the end adds the new ones, so a single
    // invalidation erases the one and paints the other.
    updateBeamRect(true);
    point = at;
    beamTarget = nullptr;
    OX_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
    OX_ViewControl* hit = root ? root->getControlInPoint(&at, false, nullptr) : nullptr;
    // The display under its own beam is no target, so releasing over it changes nothing.
    if (hit && hit != this) {
        const OX_parameter* p = mainParameter();
        if (isModTarget(hit->findModTargetForDrop(1, nullptr, nullptr)) || hit->canAcceptSourceDrop(1, nullptr, nullptr) ||
            hit->canAcceptSourceDrop(4, nullptr, const_cast<OX_parameter*>(p)))
            beamTarget = hit;
    }
    updateBeamRect(false);
    if (viewMan) viewMan->invalidateRect(&beamRect);
}

void OX_View_Display::endBeam() {
    hideOverlayPanesTemporarily(overlayMemory, false, viewMan);
    // Taken before beamTarget is cleared, so the repaint also removes the frame around the target.
    updateBeamRect(true);
    beamActive = false;
    if (viewMan) {
        viewMan->removeOverlay(this);
        viewMan->invalidateRect(&beamRect);
    }
    OX_ViewControl* target = beamTarget;
    beamTarget = nullptr;
    if (!target) return;
    const OX_parameter* p = mainParameter();
    if (const OX_parameter* t = target->findModTargetForDrop(1, nullptr, nullptr)) {
        // A control that names a parameter which is no modulation target ends the drop here; the
        // reverse assignment below is not tried.
        if (!isModTarget(t)) return;
        const auto v = static_cast<float>(t->ParamID);
        // Dropping on the parameter already assigned sets nothing.
        if (v != value) ParameterValueSet(0, &v);
        return;
    }
    // The other direction: the target named no parameter of its own, so it is offered this
    // display's parameter instead.
    if (target->canAcceptSourceDrop(4, nullptr, const_cast<OX_parameter*>(p)))
        target->applySourceDrop(4, nullptr, const_cast<OX_parameter*>(p));
}
