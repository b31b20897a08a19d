/*
 * Keeps a local copy of two parameters' limits and values and converts between them and positions
 * inside the control's rectangle. connectParameterPort fills the limits and setParameterValue the
 * current value; draw turns these into a puck position, and mouseDrag turns a point back into
 * values for ParameterValueSet. A press with the control modifier opens a menu instead, whose
 * wizard entries write a table of assignments through the view interface. The wizard depends on
 * padNumber, which is learned when port 0 is connected.
 */
#include "OX_View/Controls/value/OX_View_XY.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "guihost/OX_Menu.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"

const char OX_View_XY::kTypeName[] = "XY";
const char OX_View_XY::kWizardProduct[] = "Strion2";

namespace {

const int32_t kAxisKinds[] = {1, 2};
const OX_PortType kXYPorts[] = {{0, "X Value", 2, kAxisKinds}, {1, "Y Value", 2, kAxisKinds}};
enum XYColour : int32_t { kXYBackground, kXYBorder, kXYValue };
const OX_String32 kXYColours[] = {"Background", "Border", "Value"};
enum XYGraphic : int32_t { kXYPadBackground, kXYPuck };
const OX_String32 kXYGraphics[] = {"XYBackground", "XYPuck"};

// One assignment of a wizard. upper and lower are offsets from the target's current value, not
// positions: on a range of 0 to 200, 25 means 50 above wherever the parameter stands now.
struct WizardRow {
    int32_t axis;  // 0 X, 1 Y
    const char* module;
    const char* parameter;
    float upper, lower;  // percent of the target's range
};
struct Wizard {
    const char* label;
    const char* title;
    // Room for eight assignments and the closing row, whose module "-" ends the walk in
    // runXYWizard.
    WizardRow rows[9];
};
const Wizard kWizards[] = {
    {"Filters",
     "Cutoff & Resonance",
     {{0, "VCF1", "Res", 50, -100}, {1, "VCF1", "Cut", 50, -50}, {0, "VCF2", "Res", 50, -100},
      {1, "VCF2", "Cut", 50, -50}, {0, "VCF3", "Res", 50, -100}, {1, "VCF3", "Cut", 50, -50},
      {0, "VCF4", "Res", 50, -100}, {1, "VCF4", "Cut", 50, -50}, {0, "-", "", 0, 0}}},
    {"FilterMod",
     "Filter Modulation",
     {{0, "VCF1", "FM1", 25, -50}, {1, "VCF1", "FM2", 25, -25}, {0, "VCF2", "FM1", 25, -50},
      {1, "VCF2", "FM2", 25, -25}, {0, "VCF3", "FM1", 25, -50}, {1, "VCF3", "FM2", 25, -25},
      {0, "VCF4", "FM1", 25, -50}, {1, "VCF4", "FM2", 25, -25}, {0, "-", "", 0, 0}}},
    {"EnvSpeed",
     "Envelope Decay & Release Times",
     {{0, "ENV1", "Dec", 50, -50}, {1, "ENV1", "Rel", 50, -25}, {0, "ENV2", "Dec", 50, -50},
      {1, "ENV2", "Rel", 50, -25}, {0, "ENV3", "Dec", 50, -50}, {1, "ENV3", "Rel", 50, -25},
      {0, "ENV4", "Dec", 50, -50}, {1, "ENV4", "Rel", 50, -25}, {0, "-", "", 0, 0}}},
    {"EnvDyn",
     "Envelope Velocity & Sustain",
     {{0, "ENV1", "Vel", 50, -50}, {1, "ENV1", "Sus", 50, -50}, {0, "ENV2", "Vel", 50, -50},
      {1, "ENV2", "Sus", 50, -50}, {0, "ENV3", "Vel", 50, -50}, {1, "ENV3", "Sus", 50, -50},
      {0, "ENV4", "Vel", 50, -50}, {1, "ENV4", "Sus", 50, -50}, {0, "-", "", 0, 0}}},
};

// The share of a range a value lies at; NaN for a range without extent.
float share(const OX_View_XY::Range& r) { return (r.value - r.min) / (r.max - r.min); }

}  // namespace

OX_View_XY::OX_View_XY(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_XY::create;
    initControl(0, 2, kXYPorts, 0, nullptr, 3, kXYColours, 2, kXYGraphics, false);
}

OX_ViewControl* OX_View_XY::create(OX_ViewMan* owner, const OX_Rect& rect) { return new OX_View_XY(owner, rect); }

void OX_View_XY::connectParameterPort(int32_t port, const OX_parameter* parameter) {
    if (parameter && (port == 0 || port == 1)) {
        Range& r = port == 0 ? xRange : yRange;
        r.min = parameter->minValue;
        r.max = parameter->maxValue;
        r.def = parameter->defaultValue;
        if (port == 0) {
            int32_t n = 0;
            // The short name "X_3" gives pad 3. A name that does not match, or the number 0,
            // leaves padNumber as it was; at its initial -1 the wizard stops before writing
            // anything.
            if (std::sscanf(parameter->shortName, "X_%d", &n) == 1 && n != 0) padNumber = n;
        }
    }
    OX_ViewControl::connectParameterPort(port, parameter);
}

void OX_View_XY::setParameterValue(int32_t port, const void* value) {
    if (port != 0 && port != 1) return;
    // A null value keeps the cached one but is still passed to the base class; ports other than 0
    // and 1 do not get that far.
    if (value) (port == 0 ? xRange : yRange).value = *static_cast<const float*>(value);
    OX_ViewControl::setParameterValue(port, value);
}

void OX_View_XY::addSubControl(OX_ViewControl* child, int32_t layerMask, bool) {
    OX_ViewControl::addSubControl(child, layerMask, true);
}

void OX_View_XY::draw(OX_Context* context) {
    const OX_Rect b = bounds;
    if (colours[kXYBackground]) {
        context->setColour(colours[kXYBackground]);
        context->fillRect(b);
    }
    if (colours[kXYBorder]) {
        context->setColour(colours[kXYBorder]);
        context->strokeRect(OX_Rect{b.x + 0.5f, b.y + 0.5f, b.w - 1, b.h - 1}, 0.8f);
    }
    if (graphics[kXYPadBackground]) graphics[kXYPadBackground]->drawScaled(context, b, 1.0f);
    const float nx = share(xRange), ny = share(yRange);
    // A range without extent or a pad too small for the puck has no position.
    if (!std::isfinite(nx) || !std::isfinite(ny) || b.w <= 7 || b.h <= 7) return;
    if (OX_Graphic* puck = graphics[kXYPuck]) {
        const float pw = puck->getWidth(), ph = puck->getHeight();
        // Scaling by the free space, not the full size, keeps the puck inside the pad for shares 0
        // to 1. Y is flipped so that the maximum lies at the top: with a pad 120 high and a puck
        // of 20, a share of 0.75 puts its top edge 25 below b.y.
        puck->drawScaled(context, OX_Rect{b.x + nx * (b.w - pw), b.y + (1 - ny) * (b.h - ph), pw, ph}, 1.0f);
    } else if (colours[kXYValue]) {
        context->setColour(colours[kXYValue]);
        context->strokeRect(OX_Rect{b.x + 0.5f + nx * (b.w - 7), b.y + 0.5f + (1 - ny) * (b.h - 7), 6, 6}, 0.8f);
    }
}

bool OX_View_XY::mouseDown(const vec2* point, uint32_t modifiers) {
    if (!point) return false;
    downPoint = *point;
    if (!(modifiers & kModControl)) {
        mouseDrag(point);
        return true;
    }
    if (!viewMan) return false;
    OX_Menu::Menu menu(viewMan, 0);
    fillMenuInfo(&menu);
    addXYWizardMenu(&menu);
    viewMan->popupMenu(*point, static_cast<int32_t>(modifiers), &menu);
    return true;
}

void OX_View_XY::mouseDrag(const vec2* point) {
    const OX_Rect b = bounds;
    if (!point || b.w <= 7 || b.h <= 7) return;
    // Reverses the placement of the square in draw, with the same margin of 7 and half its size as
    // the offset. With b.w at 107, a point 53 right of b.x gives 0.5, which is 0 on a range of
    // -100 to 100. The clamp holds the puck at the edge when the pointer leaves the pad.
    const float tx = std::clamp((point->x - (b.x + 3)) / (b.w - 7), 0.0f, 1.0f);
    const float ty = std::clamp(1 - (point->y - (b.y + 3)) / (b.h - 7), 0.0f, 1.0f);
    const float x = xRange.min + tx * (xRange.max - xRange.min);
    const float y = yRange.min + ty * (yRange.max - yRange.min);
    // Each axis is sent only when it changes, so a purely horizontal drag sets no Y value.
    if (x != xRange.value) ParameterValueSet(0, &x);
    if (y != yRange.value) ParameterValueSet(1, &y);
}

void OX_View_XY::mouseUp(const vec2* point) { mouseDrag(point); }

void OX_View_XY::doubleClick(const vec2*, uint32_t) {
    const float x = xRange.def, y = yRange.def;
    ParameterValueSet(0, &x);
    ParameterValueSet(1, &y);
}

// ---------------------------------------------------------------------------
// The wizard

bool OX_View_XY::wizardAvailable() {
    OX_View_Interface* vi = viewInterface();
    if (!vi) return false;
    OX_ProcessDescription d{};
    vi->getProcessDescription(&d);
    return std::strncmp(d.productName, kWizardProduct, sizeof d.productName) == 0;
}

void OX_View_XY::addXYWizardMenu(OX_Menu::Menu* menu) {
    if (!menu || !wizardAvailable()) return;
    menu->addSeparator();
    // kind is captured by value because the action runs when an entry is chosen, after the loop
    // has moved on. this is captured too, so the control must still exist then.
    for (int32_t kind = 0; kind < 4; ++kind)
        menu->addActionNoData(kWizards[kind].label, true, [this, kind] { runXYWizard(kind); });
}

// Gives each usable target the next slot of its axis, then names the pad and clears the slots left
// over. A return midway leaves the assignments written so far in place.
void OX_View_XY::runXYWizard(int32_t kind) {
    OX_View_Interface* vi = viewInterface();
    if (!vi || !wizardAvailable() || kind < 0 || kind > 3) {
        OX_STD::print("NO WIZARD SELECTED");
        return;
    }
    const Wizard& w = kWizards[kind];
    const int32_t n = padNumber;
    int32_t slots[2] = {0, 0};  // assigned X and Y slots
    char name[32];
    // Sends a value through both view_setParameter and extern_setParameter. v is a local copy, so
    // its address is valid only during the two calls.
    auto set = [vi](const ParamInfo* p, float v) {
        vi->view_setParameter(p->ParamID, &v);
        vi->extern_setParameter(p->ParamID, &v, 0);
    };
    for (const WizardRow& row : w.rows) {
        if (std::strcmp(row.module, "-") == 0) break;
        if (!vi->getModuleFlag(row.module)) {
            OX_STD::print("XY Wizard: Module inactive: %s\n", row.module);
            continue;
        }
        const ParamInfo* target = vi->findParameter(row.module, row.parameter);
        if (!target) {
            OX_STD::print("XY Wizard can't find parameter %s:%s\n", row.module, row.parameter);
            continue;
        }
        // Each pad has two neighbouring sources, odd for X and even for Y: pad 2 uses 3 and 4. The
        // limit of 8 therefore admits pads 1 to 4.
        const int32_t source = row.axis == 0 ? 2 * n - 1 : 2 * n;
        if (source < 1 || source > 8) {
            OX_STD::print("XY Wizard: Meta out of range...");
            return;
        }
        // Counted only after the checks above, so skipped rows leave no gap: with VCF1 inactive,
        // VCF2 gets slot 1 on both axes. Source 3 with slot 1 gives the name "MT31".
        const int32_t slot = ++slots[row.axis];
        std::snprintf(name, sizeof name, "MT%d%d", source, slot);
        const ParamInfo* mt = vi->findParameter("PCore", name);
        std::snprintf(name, sizeof name, "ML%d%d", source, slot);
        const ParamInfo* ml = vi->findParameter("PCore", name);
        std::snprintf(name, sizeof name, "MR%d%d", source, slot);
        const ParamInfo* mr = vi->findParameter("PCore", name);
        if (!mt || !ml || !mr) {
            OX_STD::print("XY Wizard: Can't find meta parameters...");
            return;
        }
        OX_STD::print("XY Setup: %s - %s - %s -> %s\n", mt->longName, ml->longName, mr->longName, target->longName);
        OX_STD::print("setting %s to %f -> %s\n", mt->longName, static_cast<double>(target->ParamID), target->longName);
        set(mt, static_cast<float>(target->ParamID));
        // The end points are clamped to the target's range, then turned back into distances from
        // cur. On a range of 0 to 100 with cur 80, upper 50 and lower -50, ML gets 20 because 130
        // is cut to 100, and MR gets -50.
        const float cur = vi->getParameterValue(target->ParamID, false);
        const float range = target->maxValue - target->minValue;
        set(ml, std::clamp(cur + range * row.upper / 100, target->minValue, target->maxValue) - cur);
        set(mr, std::clamp(cur + range * row.lower / 100, target->minValue, target->maxValue) - cur);
    }
    if (slots[0] == 0 || slots[1] == 0) return;
    std::snprintf(name, sizeof name, "XY%dL", n);
    if (const ParamInfo* label = vi->findParameter("QMas", name)) {
        vi->view_setParameter(label->ParamID, w.label);
        vi->extern_setParameter(label->ParamID, w.label, 0);
    }
    std::snprintf(name, sizeof name, "XY%dT", n);
    if (const ParamInfo* title = vi->findParameter("QMas", name)) {
        vi->view_setParameter(title->ParamID, w.title);
        vi->extern_setParameter(title->ParamID, w.title, 0);
    }
    for (int32_t axis = 0; axis < 2; ++axis) {
        const int32_t source = axis == 0 ? 2 * n - 1 : 2 * n;
        // The slots after those just written may still hold targets from an earlier setup, so
        // their MT value becomes -1. With four X rows used, slots 5 to 8 are cleared.
        for (int32_t slot = slots[axis] + 1; slot <= 8; ++slot) {
            std::snprintf(name, sizeof name, "MT%d%d", source, slot);
            const ParamInfo* mt = vi->findParameter("PCore", name);
            if (!mt) {
                OX_STD::print(axis == 0 ? "XY Wizard: Can't find X meta parameters for clearing..."
                                        : "XY Wizard: Can't find Y meta parameters for clearing...");
                return;
            }
            set(mt, -1.0f);
        }
    }
}
