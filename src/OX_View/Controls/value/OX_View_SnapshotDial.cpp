/*
 * Draws a ring of snapshots around a centre dial and points other controls at the parameter copies
 * that belong to the snapshot being edited. A slot pairs a base parameter id with an alias id, and
 * the distance between the two is the stride from one snapshot's copy to the next; selection,
 * copy, paste and interpolation all derive their ids from it. Pointer presses go through
 * snapshotAt(), which tells ring from centre: the ring selects a snapshot or opens its menu, the
 * centre turns the dial through turnBy(). A value arriving on the edit port is only noted and
 * takes effect in timer(). Slots are filled from script properties or the edit menu, and -1 marks
 * an empty one.
 */
#include "OX_View/Controls/value/OX_View_SnapshotDial.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "OX_View/Controls/common/OX_View_PolledBlock.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_ViewControlUndo.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"

const char OX_View_SnapshotDial::kTypeName[] = "SnapshotDial";

namespace {

constexpr float kSnapshotDialPi = 3.14159265358979323846f;
// A fraction of half the control's width: on a control 100 wide, points up to 27 from the middle
// belong to the centre and the rest to the ring.
constexpr float kCentreRadius = 0.54f;
// The longest module and parameter parts of an "s_parameter" value.
constexpr size_t kModulePart = 15;
constexpr size_t kParameterPart = 23;

const int32_t kSnapshotDialFloatKinds[] = {ParamInfo::kContinuous};
const int32_t kSnapshotDialMeterKinds[] = {ParamInfo::kMeter};
const int32_t kSnapshotDialIntegerKinds[] = {ParamInfo::kInteger};
const OX_PortType kSnapshotDialPorts[] = {
    {0, "SnapshotDial Value", 1, kSnapshotDialFloatKinds},
    {1, "Snapshot Meter", 1, kSnapshotDialMeterKinds},
    {2, "Edit Snapshot", 1, kSnapshotDialIntegerKinds},
};
const OX_String32 kSnapshotDialColours[] = {"Background", "Border", "Value"};
const OX_String32 kSnapshotDialGraphics[] = {"SnapshotDialBackground", "SnapshotDialValue", "SelectCirc", "DialCirc",
                                 "DialHighlite", "DialDownlite", "DialMeter"};

}  // namespace

OX_View_SnapshotDial::OX_View_SnapshotDial(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_SnapshotDial::create;
    // The counts 3, 3 and 7 are the lengths of the port, colour and graphic tables above and have
    // to change with them.
    initControl(0, 3, kSnapshotDialPorts, 0, nullptr, 3, kSnapshotDialColours, 7, kSnapshotDialGraphics, true);
    // -1 is the empty mark because 0 can be a parameter id; the loops over the slots test for a
    // negative base.
    for (int32_t i = 0; i < kMaxParams; ++i) snapshotParams[i] = snapshotAliases[i] = -1;
}

OX_ViewControl* OX_View_SnapshotDial::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_SnapshotDial(owner, rect);
}

// ---------------------------------------------------------------------------
// Ports

void OX_View_SnapshotDial::connectParameterPort(int32_t port, const OX_parameter* parameter) {
    // The ring size is the maximum of the value parameter, so a parameter with maximum 8 gives
    // eight snapshots. It is kept as a float because the angle and turn calculations divide by it.
    if (port == kPortValue && parameter) numSnapshots = parameter->maxValue;
    OX_ViewControl::connectParameterPort(port, parameter);
}

// Hands out the address of the live field, not a copy, so what it points to follows later changes
// and lasts as long as the control.
const void* OX_View_SnapshotDial::getPortValue(int32_t port) { return port == kPortValue ? &dialValue : &meterValue; }

void OX_View_SnapshotDial::setParameterValue(int32_t port, const void* value) {
    if (value) {
        float v = 0;
        std::memcpy(&v, value, sizeof v);
        if (port == kPortEditSnapshot) {
            // A snapshot the ring does not have would rebind the controls to
            // copies beyond the last one.
            const auto k = static_cast<int32_t>(v);
            // Only stored here; timer() performs the selection. If several values arrive between
            // two ticks, the last valid one wins.
            if (k >= 0 && k < ringCount()) pendingEditSnapshot = k;
        } else if (port == kPortMeter) {
            meterValue = v;
        } else if (port == kPortValue) {
            dialValue = v;
        }
    }
    OX_ViewControl::setParameterValue(port, value);
}

int32_t OX_View_SnapshotDial::ringCount() {
    // Besides returning the count, this repairs numSnapshots: a size below 1 becomes 8. Methods
    // that divide by numSnapshots call it first, some of them for this effect alone.
    if (static_cast<int32_t>(numSnapshots) < 1) {
        OX_STD::print("numSnapSots == 0");
        numSnapshots = 8;
    }
    return static_cast<int32_t>(numSnapshots);
}

void OX_View_SnapshotDial::addUndoFor(int32_t port) {
    if (viewMan && getParamInfo(port))
        viewMan->addUndo(new OX_ViewControl_ParameterUndoPort(viewMan, "Change Parameter", port, this));
}

// ---------------------------------------------------------------------------
// Selection and pointer

void OX_View_SnapshotDial::selectEditSnapshot(int32_t k) {
    // Selecting the current snapshot again sends nothing, so a slot filled in the meantime is not
    // retargeted until the selection really changes. The edit port is not written here either;
    // callers that need it updated do so themselves.
    if (k == editSnapshot) return;
    editSnapshot = k;
    for (int32_t i = 0; i < snapshotParamCount; ++i) {
        const int32_t a = snapshotParams[i];
        if (a < 0) continue;
        // The offset runs from the base id to copy k: base 100 with alias 110 gives 30 for
        // snapshot 3. An unset alias of -1 makes the product negative for k above 0, so nothing is
        // sent; for k = 0 the offset is 0 and the controls return to the base.
        int32_t offset = (snapshotAliases[i] - a) * k;
        // The message carries the address of a loop local, which is valid only while the call
        // runs.
        if (offset >= 0) send(kControlMask, kMsgRetarget, a, &offset);
    }
    redraw();
}

int32_t OX_View_SnapshotDial::snapshotAt(const vec2& p) {
    const float cx = bounds.x + bounds.w / 2, cy = bounds.y + bounds.h / 2;
    const float dx = cx - p.x, dy = cy - p.y;
    // The width test also keeps the division below it from running on an empty control. There is
    // no outer limit, so the corners of the bounds count as ring.
    if (!(bounds.w > 0) || std::hypot(dx, dy) / (bounds.w / 2) <= kCentreRadius) return -1;
    const int32_t n = ringCount();
    // Yields half the clockwise angle from the top, 0 to pi, so that dividing by pi gives the
    // fraction of a full turn. A point straight to the right gives 0.25.
    const float a = (std::atan2(dx, -dy) + kSnapshotDialPi) * 0.5f;
    // Adding half a step centres each sector on its snapshot. With eight snapshots, 0.25 becomes
    // (0.25 + 0.0625) * 8 = 2.5, hence snapshot 2; just left of the top the sum passes 8 and the
    // modulo brings it back to 0.
    return static_cast<int32_t>((a / kSnapshotDialPi + 0.5f / numSnapshots) * numSnapshots) % n;
}

void OX_View_SnapshotDial::doubleClick(const vec2* point, uint32_t) {
    if (!point) return;
    // Both undo steps are added before any value changes.
    addUndoFor(kPortValue);
    addUndoFor(kPortEditSnapshot);
    const int32_t k = snapshotAt(*point);
    // On the ring, dial and edit selection both jump to the snapshot hit. In the centre the dial
    // returns to 0, and the edit selection follows only when autoSelect is on.
    if (k >= 0) {
        selectEditSnapshot(k);
        const auto v = static_cast<float>(k);
        ParameterValueSet(kPortValue, &v);
        ParameterValueSet(kPortEditSnapshot, &v);
        return;
    }
    const float zero = 0;
    ParameterValueSet(kPortValue, &zero);
    if (autoSelect) {
        selectEditSnapshot(0);
        ParameterValueSet(kPortEditSnapshot, &zero);
    }
}

bool OX_View_SnapshotDial::mouseDown(const vec2* point, uint32_t modifiers) {
    if (!point || !viewMan) return false;
    const int32_t k = snapshotAt(*point);
    const int32_t instance = getInstanceId();
    OX_ViewMan* vm = viewMan;
    // Menu actions hold the instance id instead of this and look the control up when they run, so
    // an action whose control has gone by then does nothing.
    auto on = [vm, instance](auto act) {
        return [vm, instance, act] {
            if (auto* d = dynamic_cast<OX_View_SnapshotDial*>(vm->findControlByInstanceId(instance))) act(d);
        };
    };
    if (k >= 0 && (modifiers & kModControl)) {
        // The actions take no arguments: copySnapshot() and pasteSnapshot() read menuSnapshot, and
        // interpolateSnapshots() reads interpolationPartner, so both must be set before the menu
        // opens.
        menuSnapshot = k;
        OX_Menu::Menu menu(viewMan, 0);
        menu.addActionNoData("Copy", true, on([](OX_View_SnapshotDial* d) { d->copySnapshot(); }));
        menu.addActionNoData("Paste", true, on([](OX_View_SnapshotDial* d) { d->pasteSnapshot(); }))
            ->setEnabled(scrapBookFilled);
        // Interpolation needs two different ends, so on the snapshot being edited both entries are
        // disabled and the earlier partner stays.
        const bool other = k != editSnapshot;
        if (other) interpolationPartner = k;
        menu.addActionNoData("Interpolate <-", true, on([](OX_View_SnapshotDial* d) { d->interpolateSnapshots(false); }))
            ->setEnabled(other);
        menu.addActionNoData("Interpolate ->", true, on([](OX_View_SnapshotDial* d) { d->interpolateSnapshots(true); }))
            ->setEnabled(other);
        viewMan->popupMenu(*point, static_cast<int32_t>(modifiers), &menu);
        return true;
    }
    if (k >= 0) {
        selectEditSnapshot(k);
        const auto v = static_cast<float>(k);
        ParameterValueSet(kPortEditSnapshot, &v);
        return false;
    }
    if (modifiers & kModControl) {
        OX_Menu::Menu menu(viewMan, 0);
        OX_Menu::Action* a = menu.addActionNoData(
            "AutoSelect", true, on([](OX_View_SnapshotDial* d) { d->autoSelect = d->autoSelect ? 0 : 1; }));
        a->setCheckable();
        a->setChecked(autoSelect != 0);
        fillMenuInfo(&menu);
        addMetaAssignMenu(&menu);
        viewMan->popupMenu(*point, static_cast<int32_t>(modifiers), &menu);
        return true;
    }
    // A plain press in the centre starts a relative drag: mouseDrag() measures from this anchor,
    // and the press alone does not move the dial.
    dragAnchorY = point->y;
    sendParameterValue(kPortValue, &dialValue);
    return true;
}

void OX_View_SnapshotDial::turnBy(float dy) {
    const int32_t n = ringCount();
    // Works in turn units, where a full turn is kUnitsPerTurn however many snapshots there are.
    // With 336 units and eight snapshots, one snapshot is 42 units: from dial value 7.5, a dy of
    // 42 gives 315 + 42 = 357, which wraps to 21, or 0.5.
    const float unit = kUnitsPerTurn / numSnapshots;
    float pos = dy + unit * dialValue;
    // fmod keeps a huge step from looping; the result lies in [0, 336].
    pos = std::fmod(pos, kUnitsPerTurn);
    // fmod keeps the sign of its input, so turning back past 0 needs one more turn added: -42
    // becomes 294, which is snapshot 7 of eight.
    if (pos < 0) pos += kUnitsPerTurn;
    dialValue = pos / kUnitsPerTurn * numSnapshots;
    if (autoSelect) {
        // Rounds to the nearest snapshot; the modulo is needed because values from 7.5 upwards
        // round to 8 on a ring of eight, which is snapshot 0 again.
        const int32_t k = static_cast<int32_t>(dialValue + 0.5f) % n;
        selectEditSnapshot(k);
        const auto v = static_cast<float>(k);
        ParameterValueSet(kPortEditSnapshot, &v);
    }
    const float v = dialValue;
    ParameterValueSet(kPortValue, &v);
}

void OX_View_SnapshotDial::mouseDrag(const vec2* point) {
    if (!point) return;
    const float dy = dragAnchorY - point->y;
    // The anchor moves with the pointer, so each event adds only the distance since the last one.
    // Moving up gives a positive dy and raises the value.
    dragAnchorY = point->y;
    turnBy(dy);
}

// The release counts as a last drag step, so movement since the last drag event is not lost.
void OX_View_SnapshotDial::mouseUp(const vec2* point) { mouseDrag(point); }

void OX_View_SnapshotDial::mouseWheel(int32_t amount, uint32_t modifiers) {
    // While the undo group is held, further wheel steps add no undo entry, so a run of them is
    // undone as one change.
    if (const OX_parameter* p = getParamInfo(kPortValue); p && viewMan && !viewMan->isUndoGroupHeld()) {
        viewMan->addUndo(new OX_ViewControl_ParameterUndo(viewMan, "Change Parameter", p, this));
        viewMan->setUndoGroupHeld(true);
    }
    // Called for its repair of numSnapshots, which the line below divides by before turnBy() would
    // get to it.
    ringCount();
    const auto a = static_cast<float>(amount);
    // A wheel amount of 1 moves the dial by one whole snapshot; with Shift it moves by one turn
    // unit, which is 1/42 of a snapshot on a ring of eight.
    turnBy((modifiers & kModShift) ? a : a * kUnitsPerTurn / numSnapshots);
}

void OX_View_SnapshotDial::timer() {
    if (const OX_parameter* p = getParamInfo(kPortMeter)) {
        float v = 0;
        // Changes of 0.01 or less are ignored, measured against the last accepted value, so a slow
        // drift still gets through once it adds up.
        if (OX_PolledBlock::readFloat(viewInterface(), p, &v) && std::fabs(v - meterValue) > 0.01f)
            setParameterValue(kPortMeter, &v);
    }
    // Applies the selection noted by setParameterValue(). The port is not written back, since the
    // value came from there.
    if (pendingEditSnapshot >= 0) {
        selectEditSnapshot(pendingEditSnapshot);
        pendingEditSnapshot = -1;
    }
}

// ---------------------------------------------------------------------------
// Copy, paste, interpolation

const OX_parameter* OX_View_SnapshotDial::copyOf(int32_t i, int32_t k) {
    OX_View_Interface* vi = viewInterface();
    const int32_t base = snapshotParams[i];
    if (!vi || base <= 0) return nullptr;
    // Copy k lies k strides above the base: base 100 and alias 110 put snapshot 3 at 130. For k =
    // 0 the result is the base itself, whatever the alias holds.
    const int32_t id = base + (snapshotAliases[i] - base) * k;
    if (id == 0) return nullptr;
    const ParamInfo* p = vi->getParamInfo(id, false);
    // Kinds beyond kMeter are turned away; the callers read and write the copies as single floats.
    return p && p->baseKind() <= ParamInfo::kMeter ? p : nullptr;
}

void OX_View_SnapshotDial::copySnapshot() {
    OX_View_Interface* vi = viewInterface();
    if (!vi) return;
    OX_STD::print("copy Snapshotdial");
    // The walk ends at the first empty slot, unlike selectEditSnapshot(), which steps over empty
    // slots.
    for (int32_t i = 0; i < kMaxParams && snapshotParams[i] >= 0; ++i) {
        const OX_parameter* p = copyOf(i, menuSnapshot);
        if (!p) continue;
        // Values are filed by slot, not by parameter id, which is what lets pasteSnapshot() write
        // them to the same slots of another snapshot.
        scrapBook[i] = vi->getParameterValue(p->ParamID, false);
        OX_STD::print("scrapBook[ %d ] = %f", i, static_cast<double>(scrapBook[i]));
    }
    scrapBookFilled = true;
}

void OX_View_SnapshotDial::pasteSnapshot() {
    OX_View_Interface* vi = viewInterface();
    if (!vi || !viewMan) return;
    OX_STD::print("paste Snapshotdial");
    for (int32_t i = 0; i < kMaxParams && snapshotParams[i] >= 0; ++i) {
        const OX_parameter* p = copyOf(i, menuSnapshot);
        if (!p) continue;
        // Each parameter gets its own undo step, added before the new value is written.
        viewMan->addUndo(new OX_ViewControl_ParameterUndo(viewMan, "Change Parameter", p, this));
        OX_STD::print("setting %d to %f", p->ParamID, static_cast<double>(scrapBook[i]));
        vi->view_setParameter(p->ParamID, &scrapBook[i]);
    }
}

void OX_View_SnapshotDial::interpolateSnapshots(bool clockwise) {
    OX_View_Interface* vi = viewInterface();
    if (!vi || !viewMan) return;
    ringCount();
    const auto m = static_cast<int32_t>(std::floor(numSnapshots + 0.5f));
    OX_STD::print(clockwise ? "interpolate Snapshotdial clockwise %d - %d"
                            : "interpolate Snapshotdial counter clockwise %d - %d",
                  editSnapshot, interpolationPartner);
    // Both directions are reduced to one upward walk from start to end. On a ring of eight with
    // snapshot 1 edited and partner 6, clockwise runs from 6 to 1; counter clockwise runs from 1
    // to 6.
    const int32_t start = clockwise ? interpolationPartner : editSnapshot;
    int32_t end = clockwise ? editSnapshot : interpolationPartner;
    // Unwraps the end past the top of the ring: 6 to 1 becomes 6 to 9, a span of 3. Steps 7 and 8
    // are then filled, 8 being snapshot 0, with factors 1/3 and 2/3.
    if (end < start) end += m;
    const int32_t span = end - start;
    if (span <= 1) {
        OX_STD::print("two adjacent steps, nothing to interpolate");
        return;
    }
    float factor = 0;
    for (int32_t s = start + 1; s < end; ++s) {
        const int32_t k = s % m;
        factor += 1.0f / static_cast<float>(span);
        OX_STD::print("interpolating for step %d with factor %f", k, static_cast<double>(factor));
        // The two ends are never written, since s stays strictly between them, so reading them
        // again for each step gives the same source values.
        for (int32_t i = 0; i < kMaxParams && snapshotParams[i] >= 0; ++i) {
            const OX_parameter* p = copyOf(i, k);
            // Both ends are checked like the copy itself.
            const OX_parameter* from = copyOf(i, start % m);
            const OX_parameter* to = copyOf(i, end % m);
            if (!p || !from || !to) continue;
            viewMan->addUndo(new OX_ViewControl_ParameterUndo(viewMan, "Change Parameter", p, this));
            const float vs = vi->getParameterValue(from->ParamID, false);
            const float ve = vi->getParameterValue(to->ParamID, false);
            const float v = vs + (ve - vs) * factor;
            vi->view_setParameter(p->ParamID, &v);
        }
    }
}

// ---------------------------------------------------------------------------
// Drawing

void OX_View_SnapshotDial::draw(OX_Context* context) {
    if (!context) return;
    const OX_Rect b = bounds;
    // Drawing uses its own fallback of 8 and leaves numSnapshots as it is.
    const float n = numSnapshots > 0 ? numSnapshots : 8;
    const auto count = static_cast<int32_t>(n);
    if (OX_Graphic* g = graphics[kDialBackground]) g->drawScaled(context, b, 1.0f);
    if (OX_Colour* c = colours[kBackground]) {
        context->setColour(c);
        context->fillRect(b);
    }
    if (OX_Colour* c = colours[kBorder]) {
        context->setColour(c);
        // Moving in by half a pixel keeps the one-pixel stroke inside the bounds.
        context->strokeRect(OX_Rect{b.x + 0.5f, b.y + 0.5f, b.w - 1, b.h - 1}, 1.0f);
    }
    // From here on the order is the stacking order: later graphics cover earlier ones, with the
    // dial position on top. A graphic that is not set is skipped.
    if (OX_Graphic* g = graphics[kSelectCirc])
        for (int32_t i = 0; i < count; ++i) g->drawScaled(context, b, static_cast<float>(i) / n);
    if (OX_Graphic* g = graphics[kDialHighlite])
        for (int32_t i = 0; i < count; ++i)
            if (i != editSnapshot) g->drawScaled(context, b, static_cast<float>(i) / n);
    if (OX_Graphic* g = graphics[kDialMeter]) g->drawScaled(context, b, meterValue / n);
    // A ring of one snapshot has nothing to divide by: it shows position 0.
    if (OX_Graphic* g = graphics[kDialDownlite])
        g->drawScaled(context, b, n > 1 ? static_cast<float>(editSnapshot) / (n - 1) : 0.0f);
    if (OX_Graphic* g = graphics[kDialCirc]) g->drawScaled(context, b, dialValue / n);
}

// ---------------------------------------------------------------------------
// Script

void OX_View_SnapshotDial::writeControl(FILE* file) {
    OX_ViewControl::writeControl(file);
    OX_View_Interface* vi = viewInterface();
    if (!file || !vi) return;
    auto write = [&](const char* property, int32_t i, int32_t id) {
        const ParamInfo* p = vi->getParamInfo(id, false);
        const OX_ModuleTableEntry* m = p ? vi->getModuleInfo(p->moduleId) : nullptr;
        // Parameters are written by module and parameter name, not by id, so one that cannot be
        // resolved to both is left out of the script.
        if (!p || !m) return;
        std::fprintf(file, "\nPROPERTY control='%s' name='%s' id='%d' value='%s:%s'", name, property, i, m->shortId,
                     p->shortName);
    };
    for (int32_t i = 0; i < snapshotParamCount; ++i) {
        write("s_parameter", i, snapshotParams[i]);
        // An unset alias is not written; reading the script back leaves such a slot at -1.
        if (snapshotAliases[i] > 0) write("s_offset", i, snapshotAliases[i]);
    }
}

int32_t OX_View_SnapshotDial::lookUp(const char* value) {
    const char* colon = std::strchr(value, ':');
    // Two kinds of failure are kept apart: -2 for text that is not a usable "module:parameter"
    // pair, -1 for a well-formed pair that names no parameter. "osc1:level" splits into "osc1" and
    // "level".
    if (!colon || static_cast<size_t>(colon - value) > kModulePart || std::strlen(colon + 1) > kParameterPart)
        return -2;
    const std::string module(value, static_cast<size_t>(colon - value));
    OX_View_Interface* vi = viewInterface();
    const ParamInfo* p = vi ? vi->findParameter(module.c_str(), colon + 1) : nullptr;
    return p ? p->ParamID : -1;
}

void OX_View_SnapshotDial::setProperty(const char* property, int32_t id, const char* value) {
    const bool base = property && std::strcmp(property, "s_parameter") == 0;
    const bool alias = property && std::strcmp(property, "s_offset") == 0;
    if ((base || alias) && value) {
        // An index outside the slots is treated like malformed text: it is reported and changes
        // nothing. A result of -1 is stored and leaves the slot empty.
        const int32_t found = id >= 0 && id < kMaxParams ? lookUp(value) : -2;
        if (found == -2) {
            OX_STD::print("ERROR: SnapshotDial %s: refusing %s %d '%s'", name, property, id, value);
        } else if (base) {
            snapshotParams[id] = found;
            // The count covers the highest index seen, so properties may come in any order; if
            // index 5 comes first the count is 6, and slots 0 to 4 stay empty until their own
            // lines arrive.
            if (snapshotParamCount < id + 1) snapshotParamCount = id + 1;
        } else {
            snapshotAliases[id] = found;
        }
    }
    OX_ViewControl::setProperty(property, id, value);
}

// ---------------------------------------------------------------------------
// Edit-mode menu

bool OX_View_SnapshotDial::performEditMenu(const vec2* point, bool show) {
    OX_View_Interface* vi = viewInterface();
    if (!viewMan) return false;
    if (show) {
        beginEditMenu(point);
    }
    // The base class adds its entries with show off, because the menu may only pop up at the end,
    // once the entries below are in it.
    OX_ViewControl::performEditMenu(point, false);
    viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    const int32_t add = viewMan->addSubMenu(0, "Add SnapShotParam", nullptr, false);
    const int32_t modules = vi ? vi->getNumModules() : 0;
    const int32_t params = vi ? vi->getNumParameters() : 0;
    std::vector<int32_t> moduleMenus(static_cast<size_t>(modules > 0 ? modules : 0), 0);
    for (int32_t m = 0; m < modules; ++m)
        if (const OX_ModuleTableEntry* e = vi->getModuleInfo(m))
            moduleMenus[static_cast<size_t>(m)] = viewMan->addSubMenu(add, e->longName, nullptr, false);
    for (int32_t id = 0; id < params; ++id) {
        const ParamInfo* p = vi->getParamInfo(id, false);
        if (!p || (p->flags & ParamInfo::kFlagHidden) || p->moduleId < 0 || p->moduleId >= modules) continue;
        // Entry ids carry the action in the upper 16 bits and the marker 5 in the lower ones,
        // which handleMenuItem() takes apart: 1 adds, 2 removes, and 3 + i sets the alias of slot
        // i.
        viewMan->addMenuItem(moduleMenus[static_cast<size_t>(p->moduleId)], 1 * 65536 + 5, p->longName, nullptr, 0,
                             const_cast<ParamInfo*>(p));
    }
    if (snapshotParamCount > 0 && vi) {
        const int32_t remove = viewMan->addSubMenu(0, "Remove SnapShotParam", nullptr, false);
        for (int32_t i = 0; i < snapshotParamCount; ++i)
            if (const ParamInfo* p = vi->getParamInfo(snapshotParams[i], false))
                viewMan->addMenuItem(remove, 2 * 65536 + 5, p->longName, nullptr, 0,
                                     reinterpret_cast<void*>(static_cast<intptr_t>(snapshotParams[i])));
        const int32_t aliasMenu = viewMan->addSubMenu(0, "Set AliasParam", nullptr, false);
        for (int32_t i = 0; i < snapshotParamCount; ++i) {
            const ParamInfo* p = vi->getParamInfo(snapshotParams[i], false);
            if (!p) continue;
            const int32_t sub = viewMan->addSubMenu(aliasMenu, p->longName, nullptr, false);
            // Alias candidates are the kMaxParams ids starting at the base, cut off at the last
            // parameter, so the stride chosen here is never negative.
            const int32_t last = std::min(snapshotParams[i] + kMaxParams, params);
            for (int32_t id = snapshotParams[i]; id < last; ++id)
                if (const ParamInfo* q = vi->getParamInfo(id, false))
                    viewMan->addMenuItem(sub, (3 + i) * 65536 + 5, q->longName, nullptr,
                                         id == snapshotAliases[i] ? 0x60000 : 0x20000, const_cast<ParamInfo*>(q));
        }
    }
    if (show) return viewMan->popupItemMenu() != 0;
    return true;
}

bool OX_View_SnapshotDial::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    if (!entry) return true;
    // Entries without the marker 5, or from another menu, belong to the base class.
    if (tag != kEditMenuTag || (entry->id & 0xffff) != 5)
        return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
    // The shift is done unsigned so that a large action number cannot come out negative. An id of
    // 5 * 65536 + 5 gives action 5, the alias of slot 2.
    const auto action = static_cast<int32_t>(static_cast<uint32_t>(entry->id) >> 16);
    if (action == 1) {
        const auto* p = static_cast<const ParamInfo*>(entry->userData);
        if (!p) return true;
        if (snapshotParamCount >= kMaxParams) {
            OX_STD::print("ALERT! Trying to assign more than %d snapshot parameters", kMaxParams);
            return true;
        }
        snapshotParams[snapshotParamCount] = p->ParamID;
        // Without an alias there is no stride yet, so the new slot can only address snapshot 0
        // until one is set.
        snapshotAliases[snapshotParamCount] = -1;
        ++snapshotParamCount;
    } else if (action == 2) {
        if (snapshotParamCount <= 0) return true;
        const auto base = static_cast<int32_t>(reinterpret_cast<intptr_t>(entry->userData));
        --snapshotParamCount;
        // The last slot moves into the gap, which keeps the used slots together but not in order.
        // Base and alias must move as a pair, or the stride would change. When the last slot is
        // the one removed, clearing it below is enough.
        for (int32_t i = 0; i < snapshotParamCount; ++i)
            if (snapshotParams[i] == base) {
                snapshotParams[i] = snapshotParams[snapshotParamCount];
                snapshotAliases[i] = snapshotAliases[snapshotParamCount];
                break;
            }
        snapshotParams[snapshotParamCount] = snapshotAliases[snapshotParamCount] = -1;
    } else if (action >= 3 && action - 3 < snapshotParamCount) {
        const auto* p = static_cast<const ParamInfo*>(entry->userData);
        if (!p) return true;
        const int32_t j = action - 3;
        // The alias is stored before the comparison below, which only prints: a stride that
        // differs from those of the other slots brings a warning but is kept. With another slot at
        // stride 10, choosing stride 11 gives the warning.
        snapshotAliases[j] = p->ParamID;
        int32_t largest = -1, second = -1;
        for (int32_t i = 0; i < snapshotParamCount; ++i) {
            if (i == j || snapshotAliases[i] < 0) continue;
            const int32_t s = snapshotAliases[i] - snapshotParams[i];
            if (s >= largest)
                largest = s;
            else
                second = std::max(second, s);
        }
        const int32_t stride = snapshotAliases[j] - snapshotParams[j];
        OX_STD::print("Largest common offsets: %d %d", largest, second);
        OX_STD::print("Offset assigned now: %d", stride);
        if (largest > 0 && stride != largest && stride != second)
            OX_STD::print(
                "WARNING! Snapshot offset seems off... is %d, should be %d or %d (if latter is -1 then that may be "
                "okay...)",
                stride, largest, second);
    }
    return true;
}
