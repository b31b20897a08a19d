/*
 * Turns mouse drags on four points into changes of a packed scaling block and draws the curve
 * those points describe. Incoming values land in scaleBlock, and secondary picks which pair of its
 * words is drawn, hit and edited. A press picks a point through nearestPoint, a drag rewrites both
 * words of the pair and hands the block to ParameterValueSet, and sendParameterValue passes a
 * value to the view interface and the status display. pointPosition also refreshes plotRect, so
 * code that reads plotRect has to call it first.
 */
#include "OX_View/Controls/editors/OX_View_Scale4.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "OX_View/Controls/common/OX_View_PolledBlock.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"

const char OX_View_Scale4::kTypeName[] = "Scale4";

namespace {

const int32_t kScale4BlockKinds[] = {772};
const int32_t kScale4MeterKinds[] = {ParamInfo::kMeter};
const OX_PortType kScale4Ports[] = {{0, "Scale", 1, kScale4BlockKinds}, {1, "Meter", 1, kScale4MeterKinds}};
// These values index the colours array, so their order must match the names in kScale4Colours.
enum { kScale4Background, kScale4Border, kScale4Dot, kScale4Line, kScale4Text, kScale4SelectDot, kScale4Meter, kScale4Fill };
const OX_String32 kScale4Colours[] = {"Background", "Border", "Dot", "Line", "Text", "SelectDot", "Meter", "Fill"};
const OX_String32 kScale4Graphics[] = {"Background"};
const OX_String32 kScale4DotShapes[] = {"square", "circle", ""};
const char* const kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
// Compared with squared distances, which saves a square root: a point is hit within 7 pixels.
constexpr float kHitRadiusSquared = 49.0f;

}  // namespace

// Replaces one 7-bit number and leaves the other bits of the word alone. For 0x30405060 with index
// 1 and number 70 the shift is 16, 0x40 is cleared and 0x46 put in, giving 0x30465060. The index
// must stay within 0 to 3, since 4 would make the shift negative. A number above 127 loses its
// upper bits (128 becomes 0), so callers clamp first.
uint32_t OX_View_Scale4::withPoint(uint32_t word, int32_t index, int32_t number) {
    const int32_t shift = 24 - 8 * index;
    return (word & ~(0x7fu << shift)) | (static_cast<uint32_t>(number & 0x7f) << shift);
}

OX_View_Scale4::OX_View_Scale4(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_Scale4::create;
    // The counts passed here must agree with the arrays beside them: two ports, eight colours, one
    // graphic.
    initControl(0, 2, kScale4Ports, 0, nullptr, 8, kScale4Colours, 1, kScale4Graphics, false);
}

OX_ViewControl* OX_View_Scale4::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_Scale4(owner, rect);
}

int32_t OX_View_Scale4::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    // Each row holds the address of a member, so the rows are only good while this control lives.
    // The caller's array needs room for three.
    out[0] = floatRow("line width", &lineWidth, 1, 10, 1, 0.1f);
    out[1] = floatRow("dot size", &dotSize, 3, 10, 5, 0.1f);
    out[2] = intRow("dot shape", &dotShape, kScale4DotShapes, 0, 1, 0, 1);
    return 3;
}

// ---------------------------------------------------------------------------
// Values

void OX_View_Scale4::setParameterValue(int32_t port, const void* value) {
    // For the scale port the parameter's maxValue serves as its size in bytes, and the copy takes
    // the smaller of that and the 16 bytes of scaleBlock. A value that already is scaleBlock is
    // not copied onto itself. Meter values go straight to the base class, and other ports are
    // dropped.
    if (port == kPortScale) {
        const OX_parameter* p = getParamInfo(kPortScale);
        if (value && value != scaleBlock && p && p->maxValue > 0.0f)
            std::memcpy(scaleBlock, value, std::min(static_cast<size_t>(p->maxValue), kBlockBytes));
    } else if (port != kPortMeter) {
        return;
    }
    OX_ViewControl::setParameterValue(port, value);
}

void OX_View_Scale4::ParameterValueSet(int32_t port, const void* value) {
    // Only the scale port gets special handling. A parameter smaller than the block is refused
    // with a message, because the block would not fit. Otherwise the block is placed in a buffer
    // of the parameter's size, so that a reader of the whole parameter does not run past the four
    // words.
    const OX_parameter* p = getParamInfo(port);
    if (port != kPortScale || !p) return OX_ViewControl::ParameterValueSet(port, value);
    if (p->maxValue < static_cast<float>(kBlockBytes)) {
        OX_STD::print("ERROR: scale editor %s: parameter %s holds %d bytes, the scale block needs %d", name,
                      p->longName, static_cast<int32_t>(p->maxValue), static_cast<int32_t>(kBlockBytes));
        return;
    }
    std::vector<char> buffer = OX_PolledBlock::sizedBuffer(p, value, kBlockBytes, false);
    if (!buffer.empty()) OX_ViewControl::ParameterValueSet(port, buffer.data());
}

void OX_View_Scale4::sendParameterValue(int32_t port, const void* value) {
    const OX_parameter* p = getParamInfo(port);
    if (!p) return;
    if (OX_View_Interface* vi = viewInterface()) vi->view_setParameter(p->ParamID, value);
    // The status text comes from shownPosition and shownValue, not from the value passed in, so
    // mouseDown and mouseDrag set both before they call ParameterValueSet.
    showScaleStatus(port, static_cast<int32_t>(shownPosition), static_cast<int32_t>(shownValue));
}

// ---------------------------------------------------------------------------
// Geometry

void OX_View_Scale4::velocityPointPosition(uint32_t positions, uint32_t values, int32_t index, float* x, float* y) {
    *x = plotRect.x + plotRect.w * static_cast<float>(pointOf(positions, index)) / 127.0f;
    *y = plotRect.y + plotRect.h * (1.0f - static_cast<float>(pointOf(values, index)) / 127.0f);
}

// Spreads positions 20 to 110 over the plot width and pins others to the nearer edge. Position 65
// gives (65 - 20) / 90 = 0.5, the middle. Values run upwards: 127 is the top edge and 0 the
// bottom.
void OX_View_Scale4::keyPointPosition(uint32_t positions, uint32_t values, int32_t index, float* x, float* y) {
    const auto q = static_cast<float>(std::clamp(pointOf(positions, index), 20, 110));
    *x = plotRect.x + plotRect.w * (q - 20.0f) / 90.0f;
    *y = plotRect.y + plotRect.h * (1.0f - static_cast<float>(pointOf(values, index)) / 127.0f);
}

// Beyond returning a pixel position, this sets plotRect from the current bounds with a margin of 5
// pixels on each side. mouseDrag and draw rely on that side effect.
vec2 OX_View_Scale4::pointPosition(int32_t index) {
    // The plot area as the last draw set it, or as the next one will.
    plotRect = OX_Rect{bounds.x + 5.0f, bounds.y + 5.0f, bounds.w - 10.0f, bounds.h - 10.0f};
    vec2 p{0, 0};
    if (secondary == 0)
        keyPointPosition(scaleBlock[kKeyPositions], scaleBlock[kKeyValues], index, &p.x, &p.y);
    else if (secondary == 1)
        velocityPointPosition(scaleBlock[kVelocityPositions], scaleBlock[kVelocityValues], index, &p.x, &p.y);
    else
        velocityPointPosition(0, 0, index, &p.x, &p.y);
    return p;
}

// Returns the index of the closest point, or -1 if none lies within the hit radius. A distance of
// exactly 7 pixels still hits, and where two points are equally close the lower index wins.
int32_t OX_View_Scale4::nearestPoint(const vec2& point) {
    float best = 1000.0f;
    int32_t found = -1;
    for (int32_t i = 0; i < 4; ++i) {
        const vec2 p = pointPosition(i);
        const float d = (p.x - point.x) * (p.x - point.x) + (p.y - point.y) * (p.y - point.y);
        if (d < best) {
            best = d;
            found = i;
        }
    }
    return best > kHitRadiusSquared ? -1 : found;
}

// ---------------------------------------------------------------------------
// Status

void OX_View_Scale4::statusTexts(int32_t position, int32_t value, std::string* label, std::string* text) const {
    char buffer[64];
    if (secondary != 0) {
        *label = "Velocity Scale";
        std::snprintf(buffer, sizeof buffer, "Vel%d -> %d", position, value);
    } else {
        *label = "Key Scale";
        // Adding 12 before the second remainder keeps the index within the name table even for a
        // negative position. Position 60 gives name 0 and 60 / 12 - 3 = 2, so the text starts with
        // C2.
        const int32_t pc = ((position % 12) + 12) % 12;
        std::snprintf(buffer, sizeof buffer, "%s%d -> %d", kNoteNames[pc], position / 12 - 3, value);
    }
    *text = buffer;
}

void OX_View_Scale4::showScaleStatus(int32_t port, int32_t position, int32_t value) {
    const OX_parameter* p = getParamInfo(port);
    // Does nothing without a parameter, a view manager or a status slot. The owner is set to null
    // when there is no view interface, so that an earlier owner does not stay on display.
    if (!p || !viewMan) return;
    OX_ViewStatusInfo* status = viewMan->getStatusInfo(0);
    if (!status) return;
    OX_View_Interface* vi = viewInterface();
    status->owner = vi ? vi->getModuleInfo(p->moduleId) : nullptr;
    std::string label, text;
    statusTexts(position, value, &label, &text);
    status->setLabel(label.c_str());
    status->setText(text.c_str());
    viewMan->setStatusInfoState(0, 1);
}

// ---------------------------------------------------------------------------
// Mouse

bool OX_View_Scale4::mouseDown(const vec2* point, uint32_t) {
    if (!point) return false;
    lastMouse = *point;
    // Cleared before the hit test, so that after a missed press mouseDrag returns at once.
    dragIndex = -1;
    const int32_t i = nearestPoint(*point);
    if (i < 0) return false;
    dragIndex = i;
    // The drag moves the point's own position, not the pointer's, so a press a few pixels off
    // centre does not make the point jump.
    dragAnchor = pointPosition(i);
    // The values word follows its positions word in the block, hence base and base + 1 here and in
    // mouseDrag and mouseMoved.
    const int32_t base = editsKeys() ? kKeyPositions : kVelocityPositions;
    shownValue = static_cast<float>(pointOf(scaleBlock[base + 1], i));
    shownPosition = static_cast<float>(pointOf(scaleBlock[base], i));
    ParameterValueSet(kPortScale, scaleBlock);
    return true;
}

// Adds the pointer's movement to dragAnchor, converts that to a position and a value, and keeps
// the four points sorted. The anchor itself is not limited: after an overshoot past the edge the
// pointer must come back by the same distance before the point leaves its limit.
void OX_View_Scale4::mouseDrag(const vec2* point) {
    if (!point || dragIndex < 0 || dragIndex > 3 || (secondary != 0 && secondary != 1)) return;
    const float dx = point->x - lastMouse.x;
    dragAnchor.x += dx;
    dragAnchor.y += point->y - lastMouse.y;
    lastMouse = *point;
    pointPosition(0);  // refreshes the plot area
    const OX_Rect r = plotRect;
    if (r.w <= 0.0f || r.h <= 0.0f) return;
    int32_t k = 0;
    if (editsKeys()) {
        // Across the plot width the position runs from 21 to 109. An anchor in the middle gives 44
        // + 21 = 65, the same place where keyPointPosition draws 65.
        const auto n = static_cast<int32_t>((dragAnchor.x - r.x) / r.w * 88.0f);
        k = std::min(n >= 0 ? n + 21 : 21, 109);
    } else {
        const auto n = static_cast<int32_t>((dragAnchor.x - r.x) / r.w * 127.0f);
        k = std::min(std::max(n, 0), 127);
    }
    // Pixel rows grow downwards and values upwards, hence the subtraction. An anchor a quarter of
    // the way down gives 127 - 31 = 96.
    const int32_t v = std::clamp(127 - static_cast<int32_t>((dragAnchor.y - r.y) / r.h * 127.0f), 0, 127);
    const int32_t base = editsKeys() ? kKeyPositions : kVelocityPositions;
    uint32_t positions = withPoint(scaleBlock[base], dragIndex, k);
    uint32_t values = withPoint(scaleBlock[base + 1], dragIndex, v);
    // Swaps position and value together, so that a point keeps its own value when it changes
    // places with a neighbour.
    auto exchange = [&](int32_t a, int32_t b) {
        const int32_t pa = pointOf(positions, a), va = pointOf(values, a);
        positions = withPoint(withPoint(positions, a, pointOf(positions, b)), b, pa);
        values = withPoint(withPoint(values, a, pointOf(values, b)), b, va);
    };
    // Only the neighbours in the direction of movement can have been passed. With positions 48,
    // 64, 80, 96 and point 0 dragged to 70, the word first holds 70, 64, 80, 96. One exchange
    // gives 64, 70, 80, 96, and dragIndex becomes 1, so the next drag still moves the same point.
    // Equal positions are not exchanged.
    if (dx > 0) {
        while (dragIndex < 3 && pointOf(positions, dragIndex + 1) < k) {
            exchange(dragIndex, dragIndex + 1);
            ++dragIndex;
        }
    } else if (dx < 0) {
        while (dragIndex > 0 && pointOf(positions, dragIndex - 1) > k) {
            exchange(dragIndex, dragIndex - 1);
            --dragIndex;
        }
    }
    scaleBlock[base] = positions;
    scaleBlock[base + 1] = values;
    shownValue = static_cast<float>(v);
    shownPosition = static_cast<float>(k);
    ParameterValueSet(kPortScale, scaleBlock);
}

void OX_View_Scale4::mouseMoved(const vec2*, const vec2* current) {
    // A null current position counts as no point. Redrawing only when the index changes keeps
    // plain pointer movement cheap, and the status display keeps its last text when the pointer
    // leaves a point.
    const int32_t i = current ? nearestPoint(*current) : -1;
    if (i == hoverIndex) return;
    if (i >= 0) {
        const int32_t base = editsKeys() ? kKeyPositions : kVelocityPositions;
        showScaleStatus(kPortScale, pointOf(scaleBlock[base], i), pointOf(scaleBlock[base + 1], i));
    }
    redraw();
    hoverIndex = i;
}

void OX_View_Scale4::mouseExited() {
    if (hoverIndex == -1) return;
    hoverIndex = -1;
    redraw();
}

// ---------------------------------------------------------------------------
// Drawing

void OX_View_Scale4::draw(OX_Context* context) {
    if (!context) return;
    const OX_Rect b = bounds;
    vec2 p[4];
    // Must run before plotRect is read, because pointPosition sets it from the bounds of this
    // draw.
    for (int32_t i = 0; i < 4; ++i) p[i] = pointPosition(i);
    const OX_Rect r = plotRect;
    if (OX_Colour* c = colours[kScale4Background]) {
        context->setColour(c);
        context->fillRect(b);
    }
    if (OX_Colour* c = colours[kScale4Border]) {
        context->setColour(c);
        context->strokeRect(OX_Rect{b.x + 0.5f, b.y + 0.5f, b.w - 1.0f, b.h - 1.0f}, 0.8f);
    }
    if (OX_Graphic* g = graphics[0]) g->drawScaled(context, b, 1.0f);
    // The curve continues flat from the first point to the left edge and from the last point to
    // the right edge.
    const vec2 left{r.x, p[0].y}, right{r.x + r.w, p[3].y};
    if (OX_Colour* c = colours[kScale4Fill]) {
        // The curve from left to right, then the two bottom corners, which close the area beneath
        // it.
        const vec2 area[8] = {left, p[0], p[1], p[2], p[3], right, vec2{r.x + r.w, r.y + r.h}, vec2{r.x, r.y + r.h}};
        context->setColour(c);
        context->fillPolygon(area, 8, nullptr);
    }
    if (OX_Colour* c = colours[kScale4Line]) {
        context->setColour(c);
        context->drawLine(left, p[0], lineWidth);
        for (int32_t i = 0; i < 3; ++i) context->drawLine(p[i], p[i + 1], lineWidth);
        context->drawLine(p[3], right, lineWidth);
    }
    if (OX_Colour* c = colours[kScale4Dot]) {
        context->setColour(c);
        const float s = dotSize;
        for (int32_t i = 0; i < 4; ++i) {
            const OX_Rect dot{p[i].x - s / 2.0f, p[i].y - s / 2.0f, s, s};
            // Skips a dot only when it lies wholly outside the control; one that straddles the
            // edge is drawn.
            if (dot.x > b.x + b.w || dot.x + s < b.x || dot.y > b.y + b.h || dot.y + s < b.y) continue;
            const bool hovered = i == hoverIndex;
            if (dotShape == 1) {
                context->fillCircle(p[i], s / 2.0f + (hovered ? 1.25f : 0.0f));
            } else {
                // A hovered square grows by a quarter of its size on each side, so size 5 is drawn
                // 7.5 wide. The circle above gains 1.25 pixels of radius instead.
                const float grow = hovered ? s / 4.0f : 0.0f;
                context->fillRect(OX_Rect{dot.x - grow, dot.y - grow, s + 2.0f * grow, s + 2.0f * grow});
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Script and edit menu

void OX_View_Scale4::writeControl(FILE* file) {
    OX_ViewControl::writeControl(file);
    // The key scale is the starting state, so only the velocity scale needs a line, which
    // setProperty reads back.
    if (file && secondary != 0)
        std::fprintf(file, "\nPROPERTY control='%s' name='scaleVal' id='0' value='YES'", name);
}

void OX_View_Scale4::setProperty(const char* property, int32_t id, const char* text) {
    OX_ViewControl::setProperty(property, id, text);
    // Only YES has an effect. Other text leaves the curve choice as it is and does not switch back
    // to the key scale.
    if (property && text && std::strcmp(property, "scaleVal") == 0 && std::strcmp(text, "YES") == 0) secondary = 1;
}

bool OX_View_Scale4::performEditMenu(const vec2* point, bool standalone) {
    if (!viewMan) return false;
    // When standalone, this opens the menu and shows it. Otherwise a caller has begun the menu,
    // and only rows are added.
    if (standalone) {
        beginEditMenu(point);
    }
    OX_ViewControl::performEditMenu(point, false);
    viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    // The upper half of the id is 1, which handleMenuItem looks for after shifting by 16.
    viewMan->addMenuItem(0, 0x10005, "secondary", nullptr, secondary != 0 ? 0x60000 : 0x20000, nullptr);
    if (standalone) return viewMan->popupItemMenu() != 0;
    return true;
}

// Index 0 is taken as handled with no action. Control-specific commands with another number in the
// upper half are also consumed without effect, and the rest go to the base class.
bool OX_View_Scale4::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    if (index == 0) return true;
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    if (entry && tag == kEditMenuTag && (entry->id & 0xffff) == OX_EditMenuCmd_ControlSpecific) {
        if ((static_cast<uint32_t>(entry->id) >> 16) == 1) {
            secondary = secondary == 0 ? 1 : 0;
            redraw();
        }
        return true;
    }
    return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
}
