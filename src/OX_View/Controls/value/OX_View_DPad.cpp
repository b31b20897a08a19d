/*
 * Turns presses on the arrow areas into cursor moves over the engine's mode table and sends the
 * resulting cell and mode back as parameters. A press is matched against the areas built by
 * layoutRegions, the table is fetched and checked anew, and moveTo sends Coord first and Mode
 * second. In the other direction, connectParameterPort takes range and value names from the Mode
 * parameter, and setParameterValue keeps cursorRow, cursorColumn and modeValue, which the status
 * line and the menus work from. Arrows do nothing until a Coord value has arrived since that port
 * was last connected.
 */
#include "OX_View/Controls/value/OX_View_DPad.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "OX_View/Controls/displays/OX_View_Display.h"
#include "OX_View/Controls/common/OX_View_PolledBlock.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewControlUndo.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/object/OX_ValueLabelList.h"
#include "OrvexFrame/params/OX_ValueToString.h"
#include "OrvexFrame/std/OX_STD.h"
#include "OrvexFrame/std/OX_Scan.h"

namespace OX_View_DPad {

const char Control::kTypeName[] = "DPad";

namespace {

// Kinds are compared with the low byte of a parameter's kind field, see kindOf.
constexpr int32_t kKindBlock = ParamInfo::kComplex;
constexpr int32_t kKindReference = 5;
constexpr uint32_t kFlagCommand = 0x80000000u;
constexpr uint32_t kFlagSourceSelector = 0x10u;
constexpr uint32_t kFlagNoHover = 0x100u;

const int32_t kModeKinds[] = {ParamInfo::kInteger, kKindReference};
const int32_t kCoordKinds[] = {kKindBlock};
const int32_t kMatrixKinds[] = {kKindBlock, kKindReference};
// The first number of a row is the port number and must agree with the Port enum; the third is the
// length of the kind array behind it.
const OX_PortType kPorts[] = {
    {0, "Mode", 2, kModeKinds},
    {1, "Coord", 1, kCoordKinds},
    {2, "Matrix", 2, kMatrixKinds},
};
const OX_String32 kColours[] = {"Text"};
// The order is that of the Graphic enum, which indexes the graphics array.
const OX_String32 kGraphics[] = {"Background", "Value", "Up", "Down", "Left", "Right"};

// Halves go up: 2.5 gives 3 and -2.5 gives -2.
inline float nearest(float x) { return std::floor(x + 0.5f); }
// A missing parameter gives -1, which equals no real kind because the mask leaves 0 to 255.
inline int32_t kindOf(const OX_parameter* p) { return p ? (p->kind & 0xff) : -1; }

// All four edges count as inside, so two areas that touch share their common edge; the caller's
// search order decides which one gets it.
bool inside(const OX_Rect& r, vec2 p) { return p.x >= r.x && p.x <= r.x + r.w && p.y >= r.y && p.y <= r.y + r.h; }

}  // namespace

// "LP_low_pass" gives the code "LP" and the label "low pass"; "Off" gives "Off" for both. A null
// text counts as empty.
Entry splitValueName(const char* text) {
    const std::string t = text ? text : "";
    const size_t cut = t.find('_');
    if (cut == std::string::npos) return {t, t};
    Entry e{t.substr(cut + 1), t.substr(0, cut)};
    for (char& c : e.label)
        if (c == '_') c = ' ';
    return e;
}

// The counts 3, 1 and 6 belong to kPorts, kColours and kGraphics and have to change together with
// those arrays.
Control::Control(OX_ViewMan* owner, const OX_Rect& rect) : OX_FontControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &Control::create;
    initControl(0, 3, kPorts, 0, nullptr, 1, kColours, 6, kGraphics, false);
}

OX_ViewControl* Control::create(OX_ViewMan* owner, const OX_Rect& rect) { return new Control(owner, rect); }

// The two rows go behind those of the base class, so the caller's array needs room for the base
// count plus two. They carry the addresses of the fields themselves.
int32_t Control::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    int32_t n = OX_FontControl::getPropertyDescriptors(out);
    out[n++] = boolRow("Wrap Table", &wrapTable, false);
    out[n++] = floatRow("TextVMargin", &textVMargin, 0, 99, 0, 1);
    return n;
}

// The areas depend on the graphics and bounds the script sets, so they are built when the script
// has been loaded, before the base class handles the message.
intptr_t Control::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == kMsgScriptLoaded) layoutRegions();
    return OX_FontControl::receive(sender, message, argument, data);
}

// ---------------------------------------------------------------------------
// Ports and the table

void Control::connectParameterPort(int32_t port, const OX_parameter* p) {
    // Only an integer Mode parameter brings a range and value names. The names come either from a
    // shared value list or from entries, never from both: entries is filled only when no list was
    // found.
    if (port == kPortMode && p && kindOf(p) == ParamInfo::kInteger) {
        paramMin = p->minValue;
        paramMax = p->maxValue;
        paramDefault = p->defaultValue;
        entries.clear();
        valueList = nullptr;
        bool listed = false;
        // A source selector with a range above 5 tries the shared modulation list first. If that
        // list is not found, the next two steps still get their turn.
        if (paramMax > 5 && (p->flags & kFlagSourceSelector)) {
            valueList = viewMan ? viewMan->findValueLabelList("ModulationMenu") : nullptr;
            dragMode = 2;
            listed = valueList != nullptr;
        }
        if (!listed && (p->flags2 & 0x4u)) {
            // The parameter names its own list in its unit text.
            valueList = viewMan ? viewMan->findValueLabelList(p->unitText) : nullptr;
            dragMode = 2;
            listed = valueList != nullptr;
        }
        OX_View_Interface* vi = viewInterface();
        if (!listed && vi) {
            // Both ends of the range count: 0 to 7 gives 8 entries. Entry i belongs to the value
            // paramMin + i, and the lookups in publishStatus and draw rely on that.
            const auto count = static_cast<int32_t>(std::trunc(paramMax - paramMin)) + 1;
            for (int32_t i = 0; i < count; ++i) {
                const OX_ValueString t =
                    vi->valueToText(p->ParamID, OX_ParamValue::fromFloat(paramMin + static_cast<float>(i)), 0);
                entries.push_back(splitValueName(t.value));
            }
        }
    }
    // A new cursor parameter brings its own cursor (set from its value).
    if (port == kPortCoord) cursorSet = false;
    OX_FontControl::connectParameterPort(port, p);
}

// The base class sees the value first, even a null one; a null leaves the cursor and the mode as
// they were.
void Control::setParameterValue(int32_t port, const void* value) {
    OX_FontControl::setParameterValue(port, value);
    if (!value) return;
    if (port == kPortCoord) {
        // The cursor block must hold both ints before it is read.
        const OX_parameter* p = getParamInfo(kPortCoord);
        // Two ints need 8 bytes. A smaller block is not read, and cursorSet keeps its state.
        if (p && !OX_PolledBlock::fits(p, 2 * sizeof(int32_t))) return;
        int32_t coord[2];
        // The bytes are copied out, so the value pointer need not be aligned for an int.
        std::memcpy(coord, value, sizeof coord);
        cursorRow = coord[0];
        cursorColumn = coord[1];
        cursorSet = true;
    } else if (port == kPortMode) {
        float v = 0;
        std::memcpy(&v, value, sizeof v);
        // The mode is kept as a whole number, 2.7 as 2, so that comparisons with a chosen value
        // are exact.
        modeValue = std::trunc(v);
    }
}

// Fills the table only when it returns true. The cells are not copied: they point into the block
// owned by the view interface, so a Table is meant for the current call and must not be stored.
bool Control::fetchTable(Table* table) {
    const OX_parameter* p = getParamInfo(kPortMatrix);
    OX_View_Interface* vi = viewInterface();
    // The two counts at the head are read below, so the block must hold at least 8 bytes.
    if (!p || !vi || !OX_PolledBlock::fits(p, 2 * sizeof(int32_t))) return false;
    const auto* block = static_cast<const int32_t*>(vi->getParameterValue(p->ParamID));
    if (!block) return false;
    const int32_t rows = block[0], columns = block[1];
    // For this block parameter maxValue is the size in bytes. A table of 4 rows and 8 columns
    // needs 8 + 4 * 32 = 136 of them.
    const auto size = static_cast<int64_t>(p->maxValue);
    const bool fits = rows > 0 && columns > 0 &&
                      8 + 4 * static_cast<int64_t>(rows) * static_cast<int64_t>(columns) <= size;
    if (!fits) {
        // The table is fetched at each press, so the message is printed once per control and not
        // again.
        if (!tableErrorLogged)
            OX_STD::print("ERROR: D-pad %s: table of %d x %d does not fit its %d bytes", name, rows, columns,
                          static_cast<int32_t>(size));
        tableErrorLogged = true;
        return false;
    }
    table->rows = rows;
    table->columns = columns;
    table->cells = block + 2;
    return true;
}

// Walks from the cursor until the absolute value changes, then looks for the home cell of the
// group it has reached. In the row 1, 2, -2, -2, 3 a step right from column 1 passes columns 2 and
// 3 and returns 4. A step left from column 4 reaches column 3 and returns 1, the positive cell of
// that group. The cursor must be inside the table, which mouseDown checks.
int32_t Control::nextGroupColumn(const Table& t, int32_t direction) const {
    const int32_t row = cursorRow, start = cursorColumn;
    const int32_t own = std::abs(t.at(row, start));
    int32_t c = start;
    for (;;) {
        c += direction;
        if (c < 0 || c >= t.columns) {
            if (!wrapTable) return -1;
            // Adding the column count first keeps the remainder from being negative: with 5
            // columns, -1 becomes 4.
            c = (c + t.columns) % t.columns;
        }
        // After a full turn the row holds no other group. Without this test a wrapping row made of
        // a single mode would loop forever.
        if (c == start) return -1;
        if (std::abs(t.at(row, c)) != own) break;
    }
    const int32_t reached = t.at(row, c);
    // A cell of 0 belongs to no mode, since the mode is the absolute value less one.
    if (reached == 0) return -2;
    const int32_t group = std::abs(reached);
    int32_t home = -1;
    // The group is searched both ways from the reached cell, because a step left enters it at its
    // right end. The search stops at the row's ends even when the table wraps.
    for (int32_t k = c; k >= 0 && std::abs(t.at(row, k)) == group; --k)
        if (t.at(row, k) > 0) home = k;
    for (int32_t k = c + 1; k < t.columns && std::abs(t.at(row, k)) == group; ++k)
        if (t.at(row, k) > 0) home = k;
    // A group without a positive cell has no home, so the cell reached first is used.
    return home < 0 ? c : home;
}

// Row and column must lie inside the table, as Table::at does not check them.
void Control::moveTo(const Table& t, int32_t row, int32_t column) {
    const OX_parameter* coordParameter = getParamInfo(kPortCoord);
    const int32_t coord[2] = {row, column};
    // The engine copies the block's whole size: send it in a buffer of that size.
    std::vector<char> block = OX_PolledBlock::sizedBuffer(coordParameter, coord, sizeof coord, false);
    if (block.size() >= sizeof coord)
        ParameterValueSet(kPortCoord, block.data());
    else
        ParameterValueSet(kPortCoord, coord);
    // The cursor is moved here at once, so the next press starts from the new cell without waiting
    // for the value to come back.
    cursorRow = row;
    cursorColumn = column;
    // Cells count modes from 1, which leaves the sign free to mark the home cell: 3 and -3 both
    // give mode 2.
    const float mode = static_cast<float>(std::abs(t.at(row, column)) - 1);
    ParameterValueSet(kPortMode, &mode);
}

// ---------------------------------------------------------------------------
// Mouse

bool Control::mouseDown(const vec2* point, uint32_t) {
    if (!point) return false;
    // The areas are stored relative to the control's top left corner, so the point is brought
    // there first.
    const vec2 p{point->x - bounds.x, point->y - bounds.y};
    pressedRegion = kNone;
    // The map runs in key order, so where areas overlap or touch the value area wins, then up,
    // down, left and right.
    for (const auto& [key, rect] : regions)
        if (inside(rect, p)) {
            pressedRegion = key;
            break;
        }
    Table t;
    // moveTo and nextGroupColumn index the cells without checks of their own, so both table and
    // cursor are checked before either is called. The engine may have published a smaller table
    // since the cursor was set.
    const bool ready = fetchTable(&t) && cursorSet && cursorRow >= 0 && cursorRow < t.rows && cursorColumn >= 0 &&
                       cursorColumn < t.columns;
    if (ready) {
        if (pressedRegion == kUp || pressedRegion == kDown) {
            int32_t row = cursorRow + (pressedRegion == kUp ? -1 : 1);
            // With 4 rows, going up from row 0 gives (-1 + 4) % 4 = 3 when the table wraps;
            // otherwise -1 stands for no move.
            if (row < 0 || row >= t.rows) row = wrapTable ? (row + t.rows) % t.rows : -1;
            if (row >= 0) moveTo(t, row, cursorColumn);
        } else if (pressedRegion == kLeft || pressedRegion == kRight) {
            const int32_t column = nextGroupColumn(t, pressedRegion == kLeft ? -1 : 1);
            if (column == -2)
                OX_STD::print("table not valid!");
            else if (column >= 0)
                moveTo(t, cursorRow, column);
        }
    }
    redraw();
    // The press is taken even when nothing moves, and the area under it is still shown as pressed.
    return true;
}

void Control::mouseUp(const vec2*) {
    pressedRegion = kNone;
    redraw();
}

void Control::mouseWheel(int32_t amount, uint32_t) {
    const OX_parameter* p = modeParameter();
    if (!p) return;
    // The undo entry is added before the value changes. Holding the group keeps further wheel
    // turns from adding entries until it is released.
    if (viewMan && !viewMan->isUndoGroupHeld()) {
        viewMan->addUndo(new OX_ViewControl_ParameterUndo(viewMan, "Change Parameter", p, this));
        viewMan->setUndoGroupHeld(true);
    }
    // The wheel leaves command parameters and references alone and steps integers only.
    if ((p->flags & kFlagCommand) || kindOf(p) != ParamInfo::kInteger || amount == 0) return;
    float v = 0;
    // modeValue is the starting point of the step, and a step that ends on the same value is not
    // sent.
    if (OX_View_Display::wheelStep(p, valueList, modeValue, amount, &v) && v != modeValue)
        ParameterValueSet(kPortMode, &v);
}

// ---------------------------------------------------------------------------
// Status, menus and drops

void Control::publishStatus() {
    // Chooses the text by where the value names come from: entries, then the value list, then the
    // bare number, or the generic converter for a reference.
    const OX_parameter* p = modeParameter();
    OX_View_Interface* vi = viewInterface();
    OX_ViewStatusInfo* info = viewMan ? viewMan->getStatusInfo(0) : nullptr;
    if (!p || !info) return;
    nameStatus(info, p);
    if (!entries.empty()) {
        // Entries are counted from paramMin: with a minimum of 1 the value 3 is entry 2. An index
        // outside the entries shows an empty text.
        const float i = nearest(modeValue - paramMin);
        if (i >= 0 && i < static_cast<float>(entries.size())) {
            const Entry& e = entries[static_cast<size_t>(i)];
            info->setValueTextString(e.label + " " + e.code);
        } else {
            info->setValueTextString("");
        }
    } else if (valueList) {
        // The list is searched by the value itself, not by its distance from paramMin.
        const auto* e = valueList->findByValue(static_cast<int32_t>(nearest(modeValue)));
        info->setValueTextString(e ? e->label : "");
    } else if (kindOf(p) != kKindReference) {
        info->setValueTextString(std::to_string(static_cast<int32_t>(modeValue)));
    } else {
        const OX_ValueToString::Converter generic("generic");
        const OX_ValueString s =
            generic.toValueString(vi, p, OX_ParamValue::fromInt(static_cast<int32_t>(modeValue)), 0);
        info->setValueTextString(s.value);
    }
    // No check of viewMan is needed here, since info can only be non-null when it exists.
    viewMan->setStatusInfoState(0, 1);
}

// The question has a side effect: unless the parameter is flagged against hovering, asking it also
// refreshes the status line.
bool Control::wantsMouseMoved() {
    const OX_parameter* p = modeParameter();
    if (!p) return true;
    if (p->flags & kFlagNoHover) return false;
    publishStatus();
    return true;
}

// The chosen number is an offset from the minimum for integers: with a minimum of 1, choosing 2
// sets 3. A carried parameter other than the Mode is set directly through the view interface and
// leaves modeValue untouched.
void Control::setChosenValue(int32_t chosen, const OX_parameter* carried) {
    const OX_parameter* p = modeParameter();
    OX_View_Interface* vi = viewInterface();
    if (carried && carried != p) {
        OX_STD::print("Display sets alien parameter!");
        // A block cannot be set from a single float, so it is refused.
        if (kindOf(carried) == kKindBlock) {
            OX_STD::print("ALERT! InfoDisplay sets value for unknown parameter (nullptr or complex)");
            return;
        }
        const float a = static_cast<float>(chosen) + carried->minValue;
        OX_STD::print("InfoDisplay sets alien parameter value %d for %s", static_cast<int32_t>(a), carried->longName);
        if (vi) vi->view_setParameter(carried->ParamID, &a);
        redraw();
        return;
    }
    float v = static_cast<float>(chosen);
    // Choosing 0 for a reference resets the slot's integers through defaultSlotIntegers before the
    // 0 itself is sent.
    if (p && kindOf(p) == kKindReference && chosen == 0) {
        OX_View_Display::defaultSlotIntegers(vi, this, p);
        v = 0;
    } else if (p && kindOf(p) == ParamInfo::kInteger) {
        v += paramMin;
    }
    v = nearest(v);
    // An unchanged value is not sent, except for a command parameter, where choosing the same
    // value again still has to reach the engine.
    if (v != modeValue || (p && (p->flags & kFlagCommand))) {
        OX_STD::print("OX_View_Display::ParameterValueSet ( 0, &inValue ); %f", static_cast<double>(v));
        ParameterValueSet(kPortMode, &v);
    }
}

bool Control::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    if (!entry) return true;
    // An entry id packs two numbers: the kind in the low 16 bits and an argument in the high 16.
    // 0x00C80005 is kind 5 with argument 200. The shift is done unsigned so that a large argument
    // does not turn negative.
    const int32_t kind = entry->id & 0xffff;
    const auto argument = static_cast<int32_t>(static_cast<uint32_t>(entry->id) >> 16);
    if (tag == kEditMenuTag) {
        if (kind == 5 && (argument == 1 || argument == 2)) {
            // The same two arguments belong to the option rows added in performEditMenu.
            bool& flag = argument == 1 ? iterate : invisibleDefault;
            flag = !flag;
            redraw();
            return true;
        }
        if (kind == 16) {
            redraw();
            return true;
        }
    } else if (tag == 0 && kind == 27) {
        // The item names the parameter it sets when that is not the Mode.
        setChosenValue(argument, static_cast<const OX_parameter*>(entry->userData));
        return true;
    } else if (tag == 0 && kind == 5 && (argument == 200 || argument == 201)) {
        // After starting or clearing MIDI learning the item still goes on to the base class below.
        if (const OX_parameter* p = modeParameter(); p && viewMan) {
            if (argument == 200)
                viewMan->learnMidiTarget(p->ParamID);
            else
                viewMan->clearMidiLearn();
        }
    }
    return OX_FontControl::handleMenuItem(point, tag, index, entryData);
}

// Drops are accepted only with a value list, since both kinds handled here look their value up in
// it. On false, out is left untouched.
bool Control::dropValue(int32_t kind, const char* dropName, void* info, int32_t* out) {
    const OX_parameter* p = modeParameter();
    OX_View_Interface* vi = viewInterface();
    if (!p || !vi || (entries.empty() && !valueList)) return false;
    if (kind == 0 && dropName) {
        if ((p->flags & kFlagSourceSelector) || !valueList) return false;
        // The abbreviation is tried first; only then is the name compared with the text of each
        // Mode value in turn.
        if (const auto* e = valueList->findByAbbreviation(dropName)) {
            *out = e->value;
            return true;
        }
        const auto count = static_cast<int32_t>(std::trunc(paramMax - paramMin)) + 1;
        for (int32_t i = 0; i < count; ++i) {
            const OX_ValueString t =
                vi->valueToText(p->ParamID, OX_ParamValue::fromFloat(paramMin + static_cast<float>(i)), 0);
            if (std::strcmp(t.value, dropName) != 0) continue;
            // A name that matches a Mode text is still refused when the list has no entry for its
            // index.
            if (!valueList->findByValue(i)) return false;
            *out = i;
            return true;
        }
        return false;
    }
    if (kind == 4 && info && valueList) {
        const auto* ref = static_cast<const ParamInfo*>(info);
        const OX_ModuleTableEntry* module = vi->getModuleInfo(ref->moduleId);
        if (!module) return false;
        char wanted[80];
        // A dropped parameter is looked up as module and parameter short name joined by a colon. A
        // name too long for the buffer is cut short by snprintf, not written past its end.
        std::snprintf(wanted, sizeof wanted, "%s:%s", module->shortId, ref->shortName);
        if (const auto* e = valueList->findByAbbreviation(wanted)) {
            *out = e->value;
            return true;
        }
    }
    return false;
}

// Must accept what applySourceDrop can carry out, so both ask dropValue; the value found is not
// needed here.
bool Control::canAcceptSourceDrop(int32_t kind, const char* dropName, void* info) {
    int32_t v = 0;
    return OX_FontControl::canAcceptSourceDrop(kind, dropName, info) || dropValue(kind, dropName, info, &v);
}

// The pad's own meaning of a drop comes first, and the base class gets only what dropValue turns
// down.
void Control::applySourceDrop(int32_t kind, const char* dropName, void* info) {
    int32_t v = 0;
    if (!dropValue(kind, dropName, info, &v)) {
        OX_FontControl::applySourceDrop(kind, dropName, info);
        return;
    }
    const auto f = static_cast<float>(v);
    ParameterValueSet(kPortMode, &f);
}

const OX_parameter* Control::findModTargetForDrop(int32_t kind, const char* dropName, void* info) {
    // A drop of kind 1 with neither name nor info is aimed at the table parameter when one is
    // connected.
    if (kind == 1 && !dropName && !info && getParamInfo(kPortMatrix)) return getParamInfo(kPortMatrix);
    return OX_FontControl::findModTargetForDrop(kind, dropName, info);
}

bool Control::performEditMenu(const vec2* point, bool show) {
    if (!viewMan) return false;
    if (show) {
        beginEditMenu(point);
    }
    // The base class is called with false so that it only adds its rows; the menu must not open
    // before the pad's own rows are in it. With show false the rows join a menu that the caller
    // has begun.
    OX_FontControl::performEditMenu(point, false);
    viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    OX_View_Display::addOptionRows(viewMan, iterate, invisibleDefault);
    if (show) return viewMan->popupItemMenu() != 0;
    return true;
}

void Control::addEditMenuItems(OX_Menu::Menu* menu, const vec2* point, uint32_t modifiers) {
    OX_FontControl::addEditMenuItems(menu, point, modifiers);
    if (!menu || !viewMan) return;
    menu->addSeparator();
    // The callback finds the two flags in whichever control it is given; a control of another type
    // yields null pointers.
    OX_View_Display::addOptionActions(menu, viewMan, getInstanceId(), iterate, invisibleDefault,
                                      [](OX_ViewControl* c) {
                                          auto* d = dynamic_cast<Control*>(c);
                                          return d ? std::pair<bool*, bool*>{&d->iterate, &d->invisibleDefault}
                                                   : std::pair<bool*, bool*>{};
                                      });
}

// ---------------------------------------------------------------------------
// Layout and drawing

void Control::layoutRegions() {
    // Clearing first drops the area of a graphic that is no longer set. An area without a graphic
    // is absent from the map and cannot be pressed.
    regions.clear();
    // The control takes the size of its background, and this comes first because the areas below
    // are placed by that size.
    if (OX_Graphic* g = graphics[kBackground]; g && (bounds.w != g->getWidth() || bounds.h != g->getHeight())) {
        bounds.w = g->getWidth();
        bounds.h = g->getHeight();
    }
    const float W = bounds.w, H = bounds.h;
    if (OX_Graphic* g = graphics[kUpGraphic])
        regions[kUp] = {W / 2 - g->getWidth() / 2, 0, g->getWidth(), g->getHeight()};
    if (OX_Graphic* g = graphics[kDownGraphic])
        regions[kDown] = {W / 2 - g->getWidth() / 2, H - g->getHeight(), g->getWidth(), g->getHeight()};
    if (OX_Graphic* g = graphics[kLeftGraphic])
        regions[kLeft] = {0, H / 2 - g->getHeight() / 2, g->getWidth(), g->getHeight()};
    if (OX_Graphic* g = graphics[kRightGraphic])
        regions[kRight] = {W - g->getWidth(), H / 2 - g->getHeight() / 2, g->getWidth(), g->getHeight()};
    if (OX_Graphic* g = graphics[kValueGraphic]) {
        regions[kValue] = {W / 2 - g->getWidth() / 2, H / 2 - g->getHeight() / 2, g->getWidth(), g->getHeight()};
    } else if (regions.count(kUp) && regions.count(kLeft)) {
        const OX_Rect up = regions[kUp], left = regions[kLeft];
        // Without a value graphic the middle is what the arrows leave over, taking right to be as
        // wide as left and down as high as up. In a 100 by 100 pad with a left arrow 10 wide and
        // an up arrow 20 high it is x 10, y 20, 80 wide and 60 high.
        regions[kValue] = {left.x + left.w, up.y + up.h, W - 2 * left.w, H - 2 * up.h};
    }
}

OX_Rect Control::region(int32_t key) const {
    // Searched with find because the [] operator would insert an empty area for a missing key.
    const auto it = regions.find(key);
    return it == regions.end() ? OX_Rect{0, 0, 0, 0} : it->second;
}

void Control::draw(OX_Context* context) {
    if (!context) return;
    // In edit mode graphics and size can change between two draws, so the areas are rebuilt before
    // use.
    if (isInEditMode()) layoutRegions();
    // At the default value nothing is painted, the background included, yet the arrows still react
    // because mouseDown does not look at this flag.
    if (invisibleDefault && nearest(modeValue) == paramDefault) return;
    context->setFont(font);
    context->setFontSize(fontSize);
    const float x = bounds.x, y = bounds.y;
    if (OX_Graphic* g = graphics[kBackground]) g->drawScaled(context, bounds, 1.0f);
    const OX_Rect v = region(kValue);
    if (OX_Graphic* g = graphics[kValueGraphic]) {
        // The value graphic gets the position within the range: 3 in 0 to 7 gives about 0.43. An
        // empty range gives 0 and avoids a division by zero.
        const float range = paramMax - paramMin;
        g->drawScaled(context, OX_Rect{x + v.x, y + v.y, v.w, v.h}, range > 0 ? (modeValue - paramMin) / range : 0);
    }
    if (OX_Colour* c = colours[0]) {
        const float i = nearest(getValue(kPortMode) - paramMin);
        if (i >= 0 && i < static_cast<float>(entries.size())) {
            const Entry& e = entries[static_cast<size_t>(i)];
            context->setColour(c);
            context->drawText(e.label.c_str(),
                              OX_Rect{x + v.x, y + v.y - fontSize / 2 + textVMargin + vOffset, v.w, 2 * fontSize}, 1,
                              1);
            context->drawText(e.code.c_str(),
                              OX_Rect{x + v.x, y + v.y + v.h - fontSize - textVMargin + vOffset, v.w, 2 * fontSize},
                              1, 1);
        }
    }
    for (int32_t key = kUp; key <= kRight; ++key)
        if (OX_Graphic* g = graphics[kUpGraphic + key - kUp]) {
            const OX_Rect r = region(key);
            g->drawScaled(context, OX_Rect{x + r.x, y + r.y, r.w, r.h}, pressedRegion == key ? 1.0f : 0.0f);
        }
}

void Control::getBoundsCopy(OX_Rect* out) {
    // Callers get an empty rectangle in place of the pad's bounds.
    if (out) *out = OX_Rect{0, 0, 0, 0};
}

// ---------------------------------------------------------------------------
// Script and style

void Control::copyStyleTo(OX_ViewControl* other) {
    OX_FontControl::copyStyleTo(other);
    // A control of another type receives only the font style from the base class.
    auto* d = dynamic_cast<Control*>(other);
    if (!d) return;
    d->iterate = iterate;
    d->dragMode = dragMode;
    d->invisibleDefault = invisibleDefault;
}

void Control::outputProperties(FILE* file) {
    OX_FontControl::outputProperties(file);
    if (!file) return;
    // A flag is written only when it is on, so a script without the line leaves it at its default
    // of false.
    if (iterate) std::fprintf(file, "\nPROPERTY control='%s' name='iterate' id='1' value='yes'", name);
    if (invisibleDefault) std::fprintf(file, "\nPROPERTY control='%s' name='invisibleDefault' id='1' value='yes'", name);
}

void Control::setProperty(const char* property, int32_t id, const char* value) {
    OX_FontControl::setProperty(property, id, value);
    if (!property || !value) return;
    // The presence of the property switches the flag on; the text of its value is not looked at.
    if (std::strcmp(property, "iterate") == 0) iterate = true;
    if (std::strcmp(property, "forceDrag") == 0) dragMode = 1;
    if (std::strcmp(property, "invisibleDefault") == 0) invisibleDefault = true;
    int32_t i = 0;
    float f = 0;
    // Older scripts name the font settings after the display text.
    if (std::strcmp(property, "displayTextAlignment") == 0 && OX_STD::SScanf(value, "%d", &i) == 1) setFontAlignment(i);
    if (std::strcmp(property, "displayTextVAlignment") == 0 && OX_STD::SScanf(value, "%d", &i) == 1)
        setFontVAlignment(i);
    if (std::strcmp(property, "displayTextSize") == 0 && OX_STD::SScanf(value, "%f", &f) == 1) setFontSize(f);
    if (std::strcmp(property, "displayTextVOffset") == 0 && OX_STD::SScanf(value, "%f", &f) == 1) setFontVOffset(f);
}

}  // namespace OX_View_DPad
