/*
 * Implements a pad that shows up to eight handles and turns mouse input into writes to the bound
 * parameters. Positions, handle states and focus are read back through portValue whenever they are
 * needed, so drawing, hit testing and dragging all start from the same parameter values. A press
 * snapshots the handle into the drag fields, dragHandleTo derives new values from that snapshot,
 * and setHandlePosition is the one place that writes a position. The context menu is built from
 * the state ports and a block of named commands, and a chosen command ends in callCommand, which
 * writes it to the last port.
 */
#include "OX_View/Controls/value/OX_View_MultiXY.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "OX_View/Controls/common/OX_EditMenuKit.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OX_View/graphics/OX_Shape.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"

const char OX_View_MultiXY::kTypeName[] = "MultiXY";

namespace {

// One focus port, one state port and two axis ports per handle, then the menu and command ports: 3
// * 8 + 3 = 27, numbered 0 to 26.
constexpr int32_t kNumPorts = 3 * OX_View_MultiXY::kHandles + 3;
constexpr int32_t kCommandBytes = 4;

const int32_t kKindInteger[] = {ParamInfo::kInteger};
const int32_t kKindFloat[] = {ParamInfo::kContinuous};
const int32_t kKindComplex[] = {ParamInfo::kComplex};

// The tables are built once; initControl keeps pointers into them.
struct Tables {
    std::vector<OX_PortType> ports;
    std::vector<std::array<char, 32>> colours;
    std::vector<std::array<char, 32>> graphics;
    // Cuts names to 31 characters plus the terminating zero, so a slot is a valid C string.
    static void copyName(char* to, const std::string& from) { std::snprintf(to, 32, "%s", from.c_str()); }
    Tables() {
        const int32_t n = OX_View_MultiXY::kHandles;
        // The order of the names is the port numbering and must match statePort, xPort and yPort.
        // For handle index 2, xPort gives 8 + 1 + 4 = 13, and entry 13 here is "XY 3 X".
        std::vector<std::string> names{"FocusedXY"};
        for (int32_t i = 0; i < n; ++i) names.push_back(fmt::format("XY {} State", i + 1));
        for (int32_t i = 0; i < n; ++i) {
            names.push_back(fmt::format("XY {} X", i + 1));
            names.push_back(fmt::format("XY {} Y", i + 1));
        }
        names.emplace_back("Context Menu");
        names.emplace_back("Command");
        ports.resize(kNumPorts);
        for (int32_t p = 0; p < kNumPorts; ++p) {
            OX_PortType& t = ports[static_cast<size_t>(p)];
            t.index = p;
            copyName(t.name, names[static_cast<size_t>(p)]);
            t.numKinds = 1;
            // With eight handles, ports 0 to 8 are integer, 9 to 24 float, and 25 and 26 complex.
            t.kinds = p <= n ? kKindInteger : p <= 3 * n ? kKindFloat : kKindComplex;
        }
        colours.resize(8);
        for (int32_t i = 0; i < 8; ++i) copyName(colours[static_cast<size_t>(i)].data(), fmt::format("XY {} Colour", i + 1));
        // Slots 0 and 1 hold the backgrounds, so the graphic of handle i is slot i + 2; drawHandle
        // relies on this offset.
        graphics.resize(static_cast<size_t>(n + 2));
        copyName(graphics[0].data(), "Background");
        copyName(graphics[1].data(), "Background Focused");
        for (int32_t i = 0; i < n; ++i)
            copyName(graphics[static_cast<size_t>(i + 2)].data(), fmt::format("XY {} Handle", i + 1));
    }
};

const Tables& tables() {
    // Being const, the vectors are not resized after construction, so the addresses handed to
    // initControl stay valid for every pad.
    static const Tables t;
    return t;
}

float roundHalfAway(float v) { return std::round(v); }

// "-05.5": the sign before rounding, then the magnitude with one decimal.
std::string signedText(float v) {
    char buffer[48];
    // The width of four pads the magnitude with a zero, so 5.5 gives "+05.5". Because the sign is
    // chosen first, -0.04 gives "-00.0".
    std::snprintf(buffer, sizeof buffer, "%s%04.1f", v < 0 ? "-" : "+", static_cast<double>(std::fabs(v)));
    return buffer;
}

}  // namespace

OX_View_MultiXY::OX_View_MultiXY(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_MultiXY::create;
    const Tables& t = tables();
    // The constructor casts the name arrays to OX_String32 pointers; equal element sizes keep
    // every later slot at the right address.
    static_assert(sizeof(std::array<char, 32>) == sizeof(OX_String32), "name slots are 32 bytes");
    initControl(0, kNumPorts, t.ports.data(), 0, nullptr, static_cast<int32_t>(t.colours.size()),
                reinterpret_cast<const OX_String32*>(t.colours.data()), static_cast<int32_t>(t.graphics.size()),
                reinterpret_cast<const OX_String32*>(t.graphics.data()), true);
}

OX_ViewControl* OX_View_MultiXY::create(OX_ViewMan* owner, const OX_Rect& rect) { return new OX_View_MultiXY(owner, rect); }

// The caller must provide room for three rows. Each row is given the address of its field, and no
// rows of the base class are added.
int32_t OX_View_MultiXY::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    out[0] = floatRow("Handle Radius", &handleRadius, 2, 100, 10, 1);
    out[1] = floatRow("Border Offset", &borderOffset, 0, 100, 0, 1);
    out[2] = boolRow("Allow Disable", &allowDisable, false);
    return 3;
}

// ---------------------------------------------------------------------------
// Handles

std::optional<float> OX_View_MultiXY::portValue(int32_t port) {
    const void* v = getPortValue(port);
    if (!v) return std::nullopt;
    float f = 0;
    // The port value arrives as an untyped pointer; copying the bytes avoids assuming its
    // alignment or type.
    std::memcpy(&f, v, sizeof f);
    return f;
}

int32_t OX_View_MultiXY::getHandleState(int32_t i) {
    // A handle exists only when both its axes have a value. The range check also covers a focus
    // value that names no handle, which draw passes in unchecked.
    if (i < 0 || i >= numHandles || !portValue(xPort(i)) || !portValue(yPort(i))) return kAbsent;
    const std::optional<float> state = portValue(statePort(i));
    // An unbound state port counts as enabled, and a bound one is off when its value rounds to
    // zero.
    const bool disabled = state && roundHalfAway(*state) == 0;
    const std::optional<float> f = portValue(kPortFocus);
    // The comparison is exact: a focus value of 2 matches handle 2, while 2.4 matches none,
    // although readCurrentHandle rounds it to 2.
    const bool focused = f && *f == static_cast<float>(i);
    if (disabled && allowDisable) return kDisabled;
    if (focused || disabled) return kFocused;
    return kNormal;
}

bool OX_View_MultiXY::axisUsable(int32_t port, float length) {
    const OX_parameter* p = getParamInfo(port);
    const float e = borderOffset + handleRadius;
    // Both conditions protect the divisions in getHandleCentre and dragHandleTo. With radius 10
    // and border 0 a length of 20 leaves 20 - 20 = 0 pixels of travel, so the axis is not usable.
    return p && p->maxValue != p->minValue && length - 2 * e > 0;
}

vec2 OX_View_MultiXY::getHandleCentre(int32_t i) {
    const float e = borderOffset + handleRadius;
    // The result is relative to the pad's corner; callers add bounds.x and bounds.y. An axis that
    // is not usable keeps this middle position.
    vec2 c{bounds.w / 2, bounds.h / 2};
    if (axisUsable(xPort(i), bounds.w)) {
        const OX_parameter* p = getParamInfo(xPort(i));
        const float x = portValue(xPort(i)).value_or(0);
        // Maps the value range onto the width less the margin at both ends. With width 120, margin
        // 10 and range 0 to 1, a value of 0.25 lands at 10 + 100 * 0.25 = 35.
        c.x = e + (bounds.w - 2 * e) * (x - p->minValue) / (p->maxValue - p->minValue);
    }
    if (axisUsable(yPort(i), bounds.h)) {
        const OX_parameter* p = getParamInfo(yPort(i));
        const float y = portValue(yPort(i)).value_or(0);
        // Screen y grows downwards, so the fraction is inverted and the maximum sits at the top:
        // 0.25 on a height of 120 with margin 10 gives 10 + 100 * 0.75 = 85.
        c.y = e + (bounds.h - 2 * e) * (1 - (y - p->minValue) / (p->maxValue - p->minValue));
    }
    return c;
}

std::vector<int32_t> OX_View_MultiXY::getDrawOrder() {
    const std::optional<float> f = portValue(kPortFocus);
    std::vector<std::pair<int32_t, int32_t>> keyed;
    for (int32_t i = 0; i < numHandles; ++i) {
        const int32_t s = getHandleState(i);
        if (s == kAbsent) continue;
        // The handle named by the focus port is ranked as focused even when it is disabled, so it
        // is still drawn on top.
        keyed.emplace_back(f && *f == static_cast<float>(i) ? kFocused : s, i);
    }
    // Sorts from bottom to top: disabled, normal, focused, and within one rank the lower index
    // later. Three normal handles with focus on 1 give the order 2, 0, 1.
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return a.first != b.first ? a.first < b.first : a.second > b.second;
    });
    std::vector<int32_t> order;
    for (const auto& k : keyed) order.push_back(k.second);
    return order;
}

std::optional<int32_t> OX_View_MultiXY::findHandleAt(const vec2& point) {
    float best = 1000;
    std::optional<int32_t> candidate;
    const std::vector<int32_t> order = getDrawOrder();
    // Walks the draw order backwards so that the topmost of several overlapping handles is hit
    // first.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        const vec2 c = getHandleCentre(*it);
        const float d = std::hypot(point.x - (bounds.x + c.x), point.y - (bounds.y + c.y));
        if (d <= handleRadius) return *it;
        // A near miss is only remembered, because a handle lower in the stack may still be hit
        // directly and then wins. With radius 10, a point 12 pixels away can become the candidate
        // and one 15 pixels away cannot; the nearest candidate is kept.
        if (d < best && d < 1.4f * handleRadius) {
            best = d;
            candidate = *it;
        }
    }
    return candidate;
}

void OX_View_MultiXY::setHandlePosition(int32_t i, vec2 v) {
    const OX_parameter* px = getParamInfo(xPort(i));
    const OX_parameter* py = getParamInfo(yPort(i));
    if (!px || !py) return;
    // A parameter may have its minimum above its maximum, and std::clamp requires ordered limits,
    // hence the min and max.
    v.x = std::clamp(v.x, std::min(px->minValue, px->maxValue), std::max(px->minValue, px->maxValue));
    v.y = std::clamp(v.y, std::min(py->minValue, py->maxValue), std::max(py->minValue, py->maxValue));
    // Values snap to whole numbers, or to hundredths during a fine drag: 3.456 becomes 3 or 3.46.
    // Testing dragging as well matters because dragFine keeps its last setting after the button is
    // released.
    const float t = dragging && dragFine ? 100.0f : 1.0f;
    v.x = roundHalfAway(v.x * t) / t;
    v.y = roundHalfAway(v.y * t) / t;
    ParameterValueSet(xPort(i), &v.x);
    ParameterValueSet(yPort(i), &v.y);
    if (OX_ViewStatusInfo* info = viewMan ? viewMan->getStatusInfo(0) : nullptr) {
        // Label and value text are cut to 31 characters before they are passed on.
        info->setLabelString(("X/Y" + std::to_string(i + 1)).substr(0, 31));
        info->setValueTextString((signedText(v.x) + "/" + signedText(v.y)).substr(0, 31));
        viewMan->setStatusInfoState(0, 1);
    }
}

void OX_View_MultiXY::focus(int32_t h) {
    // The member is set even when the focus port is unbound, so the pad can still track a current
    // handle by itself.
    currentHandle = h;
    if (getParamInfo(kPortFocus)) {
        const auto v = static_cast<float>(h);
        ParameterValueSet(kPortFocus, &v);
    }
}

int32_t OX_View_MultiXY::readCurrentHandle() {
    // Without a focus value the last known handle stays. The clamp precedes the cast because
    // converting a float outside the integer's range is undefined; the result may still lie
    // outside 0 to 7.
    if (const std::optional<float> f = portValue(kPortFocus))
        currentHandle = static_cast<int32_t>(std::clamp(roundHalfAway(*f), -1e9f, 1e9f));
    return currentHandle;
}

std::optional<int32_t> OX_View_MultiXY::onlyHandle() {
    std::optional<int32_t> found;
    for (int32_t i = 0; i < numHandles; ++i) {
        if (getHandleState(i) == kAbsent) continue;
        // A second present handle settles the answer, so an empty result means either none or
        // several.
        if (found) return std::nullopt;
        found = i;
    }
    return found;
}

// ---------------------------------------------------------------------------
// Mouse

bool OX_View_MultiXY::mouseDown(const vec2* point, uint32_t modifiers) {
    if (!point) return false;
    if (modifiers & kModControl) {
        // With a single handle there is no doubt which one is meant, so it takes the focus before
        // the menu opens.
        if (const std::optional<int32_t> only = onlyHandle()) focus(*only);
        return createAndExecContextMenu(point, modifiers);
    }
    if (const std::optional<int32_t> h = findHandleAt(*point)) {
        // A press on a disabled handle starts no drag and leaves the focus alone, but still counts
        // as handled.
        if (getHandleState(*h) != kDisabled) {
            focus(*h);
            dragFine = (modifiers & kModShift) != 0;
            dragHandle = *h;
            // Centre, mouse point and values are frozen here, and each drag step is computed from
            // them rather than from the previous step, so rounding errors don't add up.
            dragStartCentre = getHandleCentre(*h);
            dragStartPoint = *point;
            dragStartValue = {portValue(xPort(*h)).value_or(0), portValue(yPort(*h)).value_or(0)};
            dragging = true;
        }
    } else if (const std::optional<int32_t> only = onlyHandle()) {
        // A press on empty ground focuses the only handle without moving it.
        focus(*only);
    }
    redraw();
    return true;
}

void OX_View_MultiXY::dragHandleTo(const vec2& point) {
    if (!dragging) return;
    const int32_t i = dragHandle;
    const OX_parameter* px = getParamInfo(xPort(i));
    const OX_parameter* py = getParamInfo(yPort(i));
    if (!px || !py) return;
    // An axis that is not usable passes its start value on, since setHandlePosition writes both
    // axes.
    vec2 v = dragStartValue;
    const bool useX = axisUsable(xPort(i), bounds.w), useY = axisUsable(yPort(i), bounds.h);
    if (dragFine) {
        // A fine drag moves 0.01 per pixel whatever the range or pad size: 25 pixels to the right
        // add 0.25. The y line subtracts because moving up must raise the value.
        if (useX) v.x = dragStartValue.x + (point.x - dragStartPoint.x) * 0.01f;
        if (useY) v.y = dragStartValue.y - (point.y - dragStartPoint.y) * 0.01f;
    } else {
        const float e = borderOffset + handleRadius;
        // Subtracting the grab offset keeps the handle from jumping to the pointer and yields
        // pad-relative coordinates. With the centre at 35, a press at 238 and the pointer now at
        // 258, local.x is 258 - (238 - 35) = 55.
        const vec2 local{point.x - (dragStartPoint.x - dragStartCentre.x),
                         point.y - (dragStartPoint.y - dragStartCentre.y)};
        // The inverse of getHandleCentre: local.x 55 with margin 10 and width 120 is (55 - 10) /
        // 100 = 0.45 of the range. Positions beyond the margin are limited later by
        // setHandlePosition.
        if (useX) v.x = px->minValue + (px->maxValue - px->minValue) * (local.x - e) / (bounds.w - 2 * e);
        if (useY) v.y = py->minValue + (py->maxValue - py->minValue) * (1 - (local.y - e) / (bounds.h - 2 * e));
    }
    setHandlePosition(i, v);
}

void OX_View_MultiXY::mouseDrag(const vec2* point) {
    if (!point || !dragging) return;
    dragHandleTo(*point);
    redraw();
}

void OX_View_MultiXY::mouseUp(const vec2* point) {
    if (point && dragging) {
        dragHandleTo(*point);
        redraw();
    }
    // Cleared last, because dragHandleTo does nothing once it is false and the fine rounding
    // depends on it. A null point ends the drag without a final move.
    dragging = false;
}

void OX_View_MultiXY::doubleClick(const vec2* point, uint32_t) {
    if (!point) return;
    const std::optional<int32_t> h = findHandleAt(*point);
    if (!h || getHandleState(*h) == kDisabled) return;
    // Both axes are pushed for undo before either is written; the focus change gets no undo entry
    // here.
    pushParameterUndo(xPort(*h));
    pushParameterUndo(yPort(*h));
    focus(*h);
    setHandlePosition(*h, {getParamInfo(xPort(*h))->defaultValue, getParamInfo(yPort(*h))->defaultValue});
}

void OX_View_MultiXY::mouseWheel(int32_t amount, uint32_t) {
    const int32_t c = readCurrentHandle();
    // Any amount moves one step whatever its size, and zero counts as a step down.
    const int32_t s = amount > 0 ? 1 : -1;
    // The remainder of a negative number is negative in C++, so the count is added before the
    // second modulo: -1 becomes 7 with eight handles. The 64-bit argument keeps c + s from
    // overflowing.
    const auto wrap = [this](int64_t j) { return static_cast<int32_t>(((j % numHandles) + numHandles) % numHandles); };
    int32_t j = wrap(static_cast<int64_t>(c) + s);
    // Stops on returning to the start. The try counter is needed when the current handle is
    // outside 0 to 7, since j then never equals c.
    for (int32_t tried = 0; j != c && tried < numHandles; ++tried) {
        // Disabled and absent handles are skipped; if no normal one is found, the focus stays
        // where it is.
        if (getHandleState(j) == kNormal) {
            focus(j);
            redraw();
            return;
        }
        j = wrap(static_cast<int64_t>(j) + s);
    }
}

// ---------------------------------------------------------------------------
// Drawing

void OX_View_MultiXY::drawHandle(OX_Context* context, int32_t i) {
    const vec2 c = getHandleCentre(i);
    const vec2 at{bounds.x + c.x, bounds.y + c.y};
    const int32_t state = getHandleState(i);
    if (OX_Graphic* g = graphics[2 + i]) {
        // The graphic receives the state as a value: 1 for focused, 0.5 for normal, 0 for
        // disabled. A shape of type "circ" gets 1 in every state.
        float v = state == kFocused ? 1.0f : state == kNormal ? 0.5f : 0.0f;
        if (dynamic_cast<OX_Shape*>(g) && std::strcmp(g->getTypeName(), "circ") == 0) v = 1.0f;
        g->drawScaled(context, OX_Rect{at.x - handleRadius, at.y - handleRadius, 2 * handleRadius, 2 * handleRadius},
                      v);
        return;
    }
    // Without a graphic the handle is a plain circle that looks the same in all states, in its own
    // colour or a fixed fallback.
    if (OX_Colour* colour = colours[i])
        context->setColour(colour);
    else
        context->setColourRGBA(254 / 255.0f, 127 / 255.0f, 156 / 255.0f, 1.0f);
    context->fillCircle(at, handleRadius);
}

void OX_View_MultiXY::draw(OX_Context* context) {
    if (!context) return;
    const int32_t c = readCurrentHandle();
    // The focused background needs both a focused current handle and a graphic in slot 1;
    // otherwise slot 0 is used, which may be empty too.
    OX_Graphic* background = getHandleState(c) == kFocused && graphics[1] ? graphics[1] : graphics[0];
    if (background) background->drawScaled(context, bounds, 1.0f);
    for (int32_t i : getDrawOrder()) drawHandle(context, i);
}

// ---------------------------------------------------------------------------
// Menus and commands

bool OX_View_MultiXY::createAndExecContextMenu(const vec2* point, uint32_t modifiers) {
    if (!viewMan || !point) return false;
    OX_Menu::Menu menu(viewMan, 0);
    // Menu callbacks keep the instance id and look the pad up again when they run, so they do
    // nothing if it has been deleted meanwhile.
    const int32_t instance = getInstanceId();
    OX_ViewMan* vm = viewMan;
    if (allowDisable) {
        for (int32_t i = 0; i < numHandles; ++i) {
            const int32_t state = getHandleState(i);
            if (state == kAbsent || !portValue(statePort(i))) continue;
            const bool enabled = state != kDisabled;
            OX_Menu::Action* a = menu.addSimpleAction("Enable XY" + std::to_string(i + 1), [vm, instance, i, enabled] {
                auto* pad = dynamic_cast<OX_View_MultiXY*>(vm->findControlByInstanceId(instance));
                if (!pad || !pad->getParamInfo(statePort(i))) return;
                // The entry toggles the state seen when the menu was built: a handle that was
                // enabled then gets 0, a disabled one gets 1.
                const float v = enabled ? 0.0f : 1.0f;
                pad->ParameterValueSet(statePort(i), &v);
            });
            a->setCheckable();
            a->setChecked(enabled);
        }
    }
    // The last two ports are the menu block and the command word, 25 and 26 here.
    addMenuItemsFromPort(&menu, getNumPorts() - 2, getNumPorts() - 1);
    viewMan->popupMenu(*point, static_cast<int32_t>(modifiers), &menu);
    return true;
}

void OX_View_MultiXY::addMenuItemsFromPort(OX_Menu::Menu* menu, int32_t port, int32_t toPort) {
    const OX_parameter* p = getParamInfo(port);
    if (!menu || !p || p->baseKind() != ParamInfo::kComplex || !(p->maxValue > 0)) return;
    // For a complex parameter maxValue is the block size in bytes, so the division gives the
    // number of whole entries and drops a partial one. The cap keeps the cast within range.
    const auto count = static_cast<int32_t>(std::min(p->maxValue, 1.0e6f)) / OX_Commands::NamedCommand::kSize;
    const auto* block = static_cast<const uint8_t*>(getPortValue(port));
    // No block: no entries.
    if (!block || count <= 0) return;
    std::vector<OX_Commands::NamedCommand> commands;
    commands.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) commands.push_back(OX_Commands::NamedCommand::read(block, i));
    const int32_t instance = getInstanceId();
    OX_ViewMan* vm = viewMan;
    addMenusFromNamedCommands(menu, commands.data(), count,
                              [vm, instance, toPort](OX_Commands::Command command, const std::string& title) {
                                  if (auto* pad = dynamic_cast<OX_View_MultiXY*>(vm->findControlByInstanceId(instance)))
                                      pad->callCommand(toPort, command, title.c_str());
                              });
}

void OX_View_MultiXY::addMenusFromNamedCommands(OX_Menu::Menu* menu, const OX_Commands::NamedCommand* commands,
                                                int32_t count, const CommandCallback& callback) {
    if (!menu || !commands) return;
    // Holds the parents of the submenu being filled, innermost last. If entry A opens a submenu, B
    // follows with a close count of 1 and then C, B lands inside A and C next to A.
    std::vector<OX_Menu::Menu*> open;
    OX_Menu::Menu* current = menu;
    for (int32_t i = 0; i < count; ++i) {
        const OX_Commands::NamedCommand& e = commands[i];
        if (e.command.isEnd()) break;
        // Titles are copied and cut, so a title without its zero stays inside the entry.
        const std::string title(e.name, strnlen(e.name, OX_Commands::NamedCommand::kNameBytes - 1));
        if (e.command.isSeparator()) {
            current->addSeparator();
        } else if (e.command.opensSubMenu()) {
            open.push_back(current);
            current = current->addSubMenu(title, e.command.noTranslate(), nullptr);
        } else {
            const OX_Commands::Command command = e.command;
            // Command, title and callback are captured by value, because the entry array may be
            // gone by the time the action runs.
            current->addActionNoData(title, e.command.noTranslate(),
                                     [callback, command, title] { callback(command, title); });
        }
        // Closing more levels than are open stays in the top-level menu.
        for (int32_t k = 0; k < e.command.closeCount() && !open.empty(); ++k) {
            current = open.back();
            open.pop_back();
        }
    }
}

// Writes the command only to a complex parameter of exactly four bytes; in every other case it
// prints an error and leaves the parameter untouched.
void OX_View_MultiXY::callCommand(int32_t port, OX_Commands::Command command, const char* title) {
    const OX_parameter* p = getParamInfo(port);
    const char* t = title ? title : "";
    if (!p) {
        OX_STD::print("%s", fmt::format("ERROR:[callCommand] Control '{}' called for Command {}:{}:'{}', but port not set.",
                                        name, command.number, command.argument, t)
                                .c_str());
        return;
    }
    if (p->baseKind() != ParamInfo::kComplex) {
        OX_STD::print("%s", fmt::format("ERROR:[callCommand] Control '{}' called for Command {}:{}:'{}', but connected "
                                        "parameter is not complex.",
                                        name, command.number, command.argument, t)
                                .c_str());
        return;
    }
    // A negative size is raised to zero first, since converting a negative float to an unsigned
    // integer is undefined; zero then fails the size check.
    const auto size = static_cast<uint32_t>(std::max(p->maxValue, 0.0f));
    if (size != kCommandBytes) {
        OX_STD::print("%s", fmt::format("ERROR:[callCommand] Control '{}' called for Command {}:{}:'{}', size of complex "
                                        "parameter is {}, expected {}.",
                                        name, command.number, command.argument, t, size, kCommandBytes)
                                .c_str());
        return;
    }
    uint8_t word[kCommandBytes];
    command.write(word);
    ParameterValueSet(port, word);
}

bool OX_View_MultiXY::performEditMenu(const vec2* point, bool ownMenu) {
    if (ownMenu && !viewMan) return false;
    OX_EditMenuKit::begin(this, point, ownMenu);
    // When adding to someone else's menu, the result is true once the items are in. With its own
    // menu it is popped up here, and the result tells whether popupItemMenu returned nonzero.
    return !ownMenu || viewMan->popupItemMenu() != 0;
}

bool OX_View_MultiXY::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) {
    // Index 0 is reported as handled without any action; the base class deals with every other
    // entry.
    if (index == 0) return true;
    return OX_ViewControl::handleMenuItem(point, tag, index, entry);
}
