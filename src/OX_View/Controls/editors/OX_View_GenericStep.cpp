// The step editor's construction, binding, value traffic, timer and drawing.
// Mouse editing is in OX_View_GenericStepMouse.cpp, the context menu in
// OX_View_GenericStepMenu.cpp.
#include "OX_View/Controls/editors/OX_View_GenericStep.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "OX_View/Controls/common/OX_GuiRandom.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"

const char OX_View_GenericStep::kTypeName[] = "GenericStep";
// Indices 0 to 10 give the counts 2 to 12, then the gaps widen: index 11 is 16 steps and index 17
// is 128.
const int32_t OX_View_GenericStep::stepCountTable[kStepCounts] = {2,  3,  4,  5,  6,  7,  8,  9,  10,
                                                                  11, 12, 16, 24, 32, 48, 64, 96, 128};

namespace {

const int32_t kGenericStepStepKinds[] = {0x0904};
const int32_t kGenericStepMeterKinds[] = {3};
const int32_t kIntKinds[] = {0};
const OX_PortType kGenericStepPorts[] = {
    {0, "Steps", 1, kGenericStepStepKinds},    {1, "Meter", 1, kGenericStepMeterKinds},   {2, "NumSteps", 1, kIntKinds},
    {3, "StepMode", 1, kIntKinds},  {4, "WaveMode", 1, kGenericStepMeterKinds}, {5, "WaveVal", 1, kGenericStepMeterKinds},
};
// The order must match kGenericStepColours below, since the drawing code indexes the colours array
// with these values.
enum GenericStepColour : int32_t { kGenericStepBackground, kGenericStepBorder, kGenericStepDot, kGenericStepLineColour, kGenericStepText, kGenericStepSelectDot, kGenericStepMeterColour, kGenericStepFill };
const OX_String32 kGenericStepColours[] = {"Background", "Border", "Dot", "Line", "Text", "SelectDot", "Meter", "Fill"};
const OX_String32 kGenericStepGraphics[] = {"Background"};
const OX_String32 kGenericStepDotShapes[] = {"square", "circle", ""};

// The wave display redraws while its phase moves by more than this.
constexpr float kPhaseEpsilon = 0.002f;

// A missing interface, parameter or value reads as 0, so the timer needs no null checks of its own
// before calling this.
float readFloat(OX_View_Interface* vi, const OX_parameter* p) {
    if (!vi || !p) return 0.0f;
    const void* v = vi->getParameterValue(p->ParamID);
    return v ? *static_cast<const float*>(v) : 0.0f;
}

}  // namespace

OX_View_GenericStep::OX_View_GenericStep(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_GenericStep::create;
    initControl(0, 6, kGenericStepPorts, 0, nullptr, 8, kGenericStepColours, 1, kGenericStepGraphics, true);
    // The margin of 5 leaves room for dots on the edge: at the property row's largest size, 10, a
    // dot centred on a step of 1 or -1 reaches just to the bounds.
    innerRect = OX_Rect{rect.x + 5, rect.y + 5, rect.w - 10, rect.h - 10};
    // An unbound editor (the skin editor's) shows a random row.
    for (float& s : steps) s = 2.0f * OX_GuiRandom::next() - 1.0f;
    // The tool is shared by the whole process, so constructing an editor also sets the other
    // editors back to Erase.
    setModifierDrawMode(kErase);
}

OX_ViewControl* OX_View_GenericStep::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_GenericStep(owner, rect);
}

int32_t OX_View_GenericStep::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    out[0] = floatRow("line width", &lineWidth, 1, 10, 1, 0.1f);
    out[1] = floatRow("dot size", &dotSize, 3, 10, 5, 0.1f);
    out[2] = intRow("dot shape", &dotShape, kGenericStepDotShapes, 0, 1, 0, 1);
    return 3;
}

// ---------------------------------------------------------------------------
// Binding and values

void OX_View_GenericStep::connectParameterPort(int32_t port, const OX_parameter* parameter) {
    // A maximum between these limits marks the value as an index into stepCountTable, whose last
    // index is 17. A maximum of 16 or of 128 means the value is the count itself.
    if (parameter && port == kNumSteps) stepCountIsIndex = parameter->maxValue > 16 && parameter->maxValue < 32;
    if (parameter && port == kSteps && !stepCountIsIndex) {
        // A block carries at most 128 steps; an empty one still shows one.
        const int32_t bytes = static_cast<int32_t>(std::clamp(parameter->maxValue, 0.0f, 65536.0f));
        // The block parameter's maximum is its size in bytes and a step is a 4-byte float, so 64
        // gives 16 steps.
        stepCount = std::clamp(bytes >> 2, 1, kMaxSteps);
    }
    OX_ViewControl::connectParameterPort(port, parameter);
}

void OX_View_GenericStep::setParameterValue(int32_t port, const void* value) {
    if (port == kStepMode && value) {
        const auto m = static_cast<int32_t>(*static_cast<const float*>(value));
        if (m != stepMode) {
            stepMode = m;
            redraw();
        }
    } else if (port == kNumSteps && value) {
        const float raw = *static_cast<const float*>(value);
        // Converting a float outside the integer range is undefined, so the value is limited
        // before the cast and a non-finite one becomes 0.
        int32_t n = std::isfinite(raw) ? static_cast<int32_t>(std::clamp(raw, -1e6f, 1e6f)) : 0;
        // In index mode 11 selects 16 steps, and 40 is held to the last entry, 128. A direct count
        // of 0 ends as 1 step through the clamp below, which keeps stepCount within the step
        // arrays.
        if (stepCountIsIndex) n = stepCountTable[std::clamp(n, 0, kStepCounts - 1)];
        n = std::clamp(n, 1, kMaxSteps);
        if (n != stepCount) {
            stepCount = n;
            redraw();
        }
    } else if (port == kSteps && value && value != steps) {
        if (const OX_parameter* p = getParamInfo(kSteps)) {
            // The block is the parameter's size; the copy holds 128 values.
            const auto size = static_cast<int32_t>(std::clamp(p->maxValue, 0.0f, static_cast<float>(kMaxBlockBytes)));
            // The size is at most 512 bytes, the whole of steps. A smaller block replaces the
            // leading steps and leaves the rest as they were. The caller's own steps array is
            // excluded by the condition above, as memcpy must not be given overlapping memory.
            std::memcpy(steps, value, static_cast<size_t>(size));
            if (size >= 4)
                for (int32_t i = 0; i < std::max(1, size / 4); ++i) steps[i] = std::clamp(steps[i], -1.0f, 1.0f);
        }
    }
    OX_ViewControl::setParameterValue(port, value);
}

void OX_View_GenericStep::sendParameterValue(int32_t port, const void* value) {
    if (port != kSteps) {
        OX_ViewControl::sendParameterValue(port, value);
        return;
    }
    const OX_parameter* p = getParamInfo(kSteps);
    if (!p) return;
    // The value pointer is handed over as the whole step block, bypassing the base class, which
    // gets the other ports.
    if (OX_View_Interface* vi = viewInterface()) vi->view_setParameter(p->ParamID, value);
    // lastStep may date from a longer row, so it is brought back inside the current one before its
    // value is shown.
    showStepStatus(std::clamp(lastStep, 0, stepCount - 1));
}

void OX_View_GenericStep::showStepStatus(int32_t step) {
    const OX_parameter* p = getParamInfo(kSteps);
    if (!p || !viewMan || step < 0 || step >= kMaxSteps) return;
    OX_ViewStatusInfo* status = viewMan->getStatusInfo(0);
    if (!status) return;
    nameStatus(status, p);
    if (getCaption().empty()) status->setLabel("Step Value");
    char text[64];
    // Steps count from 1 for the user and values are shown as percent: index 2 holding 0.5 reads
    // "#3=50.00".
    std::snprintf(text, sizeof text, "#%d=%.2f", step + 1, static_cast<double>(steps[step] * 100.0f));
    status->setValueTextString(text);
    viewMan->setStatusInfoState(0, 1);
}

bool OX_View_GenericStep::showsSteps() const { return waveMode != 0 && ports[kSteps].parameter != nullptr; }

float OX_View_GenericStep::currentStepWidth() const {
    // Whole units while a step gets a few of them (crisp steps); a long row
    // in a narrow editor spreads over the whole width instead of crowding
    // into its left part. Never 0: pointer positions divide by it.
    const float exact = innerRect.w / static_cast<float>(std::max(stepCount, 1));
    // An inner width of 300 with 16 steps gives 18.75, rounded down to 18. With 128 steps it gives
    // about 2.34, which is below kWholeStepUnits and is kept exact.
    const float whole = std::floor(exact);
    if (whole >= kWholeStepUnits) return whole;
    return std::max(exact, 0.25f);
}

bool OX_View_GenericStep::hasRoomForDots() const { return currentStepWidth() >= dotSize + 1.0f; }

OX_Rect OX_View_GenericStep::getInnerRect() const { return innerRect; }

// The empty override makes the wheel do nothing here, so a step row can't be changed by scrolling
// over it.
void OX_View_GenericStep::mouseWheel(int32_t, uint32_t) {}

// ---------------------------------------------------------------------------
// Timer

void OX_View_GenericStep::timer() {
    if (!isShown(true)) return;
    OX_View_Interface* vi = viewInterface();
    if (const OX_parameter* p = ports[kWaveMode].parameter) {
        const float raw = readFloat(vi, p);
        const int32_t m = std::isfinite(raw) ? static_cast<int32_t>(std::clamp(raw, -1e6f, 1e6f)) : 0;
        if (m != waveMode) redraw();
        waveMode = m;
    } else {
        // Without a wave mode parameter the editor counts as being in step display, provided a
        // step block is bound.
        waveMode = 1;
    }
    const OX_parameter* meter = ports[kMeter].parameter;
    if (waveMode != 0 && meter) {
        float v = readFloat(vi, meter);
        // With a meter range of 0 to 15, a reading of 15.5 becomes 0, while 3.9 is truncated to
        // step 3 below.
        if (v > meter->maxValue) v = meter->minValue;  // the play position wraps to the start
        const int32_t step = std::isfinite(v) ? static_cast<int32_t>(std::clamp(v, -1e6f, 1e6f)) : 0;
        if (step != playStep) {
            playStep = step;
            redraw();
        }
        // The meter port serves both displays, as a play step here and as a phase below. With a
        // step block bound the phase isn't needed; without one the wave display is on screen and
        // the code carries on.
        if (ports[kSteps].parameter) return;
    }
    if (!meter) return;
    const float phase = readFloat(vi, meter);
    // Counts the ticks since the phase last moved. drawWave() moves its trail on by one place per
    // draw, so redraws must go on for a while after the wave stops, up to waveHoldTicks.
    ++waveStillTicks;
    if (std::fabs(wavePhase - phase) > kPhaseEpsilon) {
        waveStillTicks = 0;
        wavePhase = phase;
        redraw();
    } else if (waveStillTicks < waveHoldTicks) {
        redraw();  // the trail fades out
    }
    if (const OX_parameter* p = ports[kWaveVal].parameter) waveValue = readFloat(vi, p);
}

// ---------------------------------------------------------------------------
// Drawing

float OX_View_GenericStep::stepY(const OX_Rect& inner, int32_t i) const {
    // Screen y grows downwards, so 1 lies on the top edge, 0 in the middle and -1 on the bottom.
    // With y 5 and height 100, a step of 0.5 lands at 5 + 50 - 25 = 30.
    return inner.y + inner.h / 2 - inner.h / 2 * steps[i];
}

void OX_View_GenericStep::drawDot(OX_Context* context, int32_t i, float x, float y) {
    // The plain dot colour is set first so that it remains in force when the skin has no Meter or
    // SelectDot colour.
    context->setColour(colours[kGenericStepDot]);
    if (i == playStep && !selectionMode && colours[kGenericStepMeterColour]) context->setColour(colours[kGenericStepMeterColour]);
    if (selectionMode && selected[i]) {
        if (colours[kGenericStepSelectDot]) context->setColour(colours[kGenericStepSelectDot]);
        if (colours[kGenericStepMeterColour]) context->setColour(colours[kGenericStepMeterColour]);
    }
    const OX_Rect dot{x - dotSize / 2, y - dotSize / 2, dotSize, dotSize};
    const OX_Rect& r = bounds;
    // Dots wholly outside the control are skipped; one that overlaps an edge is still drawn.
    if (dot.x > r.x + r.w || dot.x + dot.w < r.x || dot.y > r.y + r.h || dot.y + dot.h < r.y) return;
    if (dotShape == 1)
        context->fillCircle(vec2{x, y}, dotSize / 2);
    else
        context->fillRect(dot);
}

void OX_View_GenericStep::drawStaircase(OX_Context* context, const OX_Rect& in, float yc) {
    const float sw = currentStepWidth();
    if (colours[kGenericStepFill]) {
        // Two corners per step plus one point on the centre line at each end: 258 points at 128
        // steps. This relies on stepCount never exceeding kMaxSteps.
        vec2 poly[2 * kMaxSteps + 2];
        int32_t n = 0;
        poly[n++] = vec2{in.x, yc};
        for (int32_t i = 0; i < stepCount; ++i) {
            const float xi = in.x + static_cast<float>(i) * sw, yv = stepY(in, i);
            poly[n++] = vec2{xi + 0.5f, yv + 0.5f};
            poly[n++] = vec2{xi + 0.5f + sw, yv + 0.5f};
        }
        poly[n] = vec2{poly[n - 1].x, yc};
        ++n;
        context->setColour(colours[kGenericStepFill]);
        context->fillPolygon(poly, n, nullptr);
    }
    if (colours[kGenericStepLineColour]) {
        context->setColour(colours[kGenericStepLineColour]);
        // level carries the height of the previous tread, so each step draws a riser from there
        // and then its own tread. Starting at the centre line gives the first step a riser too,
        // and the line after the loop leads the last one back.
        float level = yc, end = in.x;
        for (int32_t i = 0; i < stepCount; ++i) {
            const float xi = in.x + static_cast<float>(i) * sw + 0.5f, yv = stepY(in, i) + 0.5f;
            context->drawLine(vec2{xi, level}, vec2{xi, yv}, lineWidth);
            context->drawLine(vec2{xi, yv}, vec2{xi + sw, yv}, lineWidth);
            level = yv;
            end = xi + sw;
        }
        context->drawLine(vec2{end, level}, vec2{end, yc}, lineWidth);
    }
    drawDots(context, in, sw);
}

void OX_View_GenericStep::drawDots(OX_Context* context, const OX_Rect& in, float sw) {
    if (!colours[kGenericStepDot]) return;
    // Steps closer than a dot are read from the line; the playing one keeps
    // its dot.
    const bool all = hasRoomForDots();
    // The dots use the same step width and the same stepY() as the outline, which keeps them on
    // its corners.
    for (int32_t i = 0; i < stepCount; ++i)
        if (all || i == playStep) drawDot(context, i, in.x + static_cast<float>(i) * sw, stepY(in, i));
}

void OX_View_GenericStep::drawPolyline(OX_Context* context, const OX_Rect& in, float yc) {
    const float sw = currentStepWidth();
    const float lastX = in.x + static_cast<float>(stepCount - 1) * sw;
    if (colours[kGenericStepFill]) {
        // One start point, up to 128 steps, the repeat of step 0 and the closing point make
        // kMaxSteps + 3.
        vec2 poly[kMaxSteps + 3];
        int32_t n = 0;
        poly[n++] = vec2{in.x, yc};
        for (int32_t i = 0; i < stepCount; ++i)
            poly[n++] = vec2{in.x + static_cast<float>(i) * sw, stepY(in, i) + 0.5f};
        // The right end returns to step 0's level: the row repeats.
        poly[n++] = vec2{lastX + sw, stepY(in, 0) + 0.5f};
        poly[n++] = vec2{lastX + sw, yc};
        context->setColour(colours[kGenericStepFill]);
        context->fillPolygon(poly, n, nullptr);
    }
    if (colours[kGenericStepLineColour]) {
        context->setColour(colours[kGenericStepLineColour]);
        // Starting from step 0 lets the loop begin at 1. With a single step the loop is skipped
        // and the closing segment alone draws a level line one step wide.
        vec2 previous{in.x + 0.5f, stepY(in, 0) + 0.5f};
        for (int32_t i = 1; i < stepCount; ++i) {
            const vec2 p{in.x + static_cast<float>(i) * sw + 0.5f, stepY(in, i) + 0.5f};
            context->drawLine(previous, p, lineWidth);
            previous = p;
        }
        context->drawLine(previous, vec2{previous.x + sw, stepY(in, 0) + 0.5f}, lineWidth);
    }
    drawDots(context, in, sw);
}

void OX_View_GenericStep::drawBars(OX_Context* context, const OX_Rect& in, float yc) {
    const float sw = currentStepWidth();
    if (colours[kGenericStepLineColour]) {
        for (int32_t i = 0; i < stepCount; ++i) {
            // A missing "Meter" colour paints the hover bar in the default colour.
            context->setColour(i == hoverStep ? colours[kGenericStepMeterColour] : colours[kGenericStepLineColour]);
            if (i == playStep && !selectionMode && colours[kGenericStepMeterColour]) context->setColour(colours[kGenericStepMeterColour]);
            if (selectionMode && selected[i]) {
                if (colours[kGenericStepSelectDot]) context->setColour(colours[kGenericStepSelectDot]);
                if (colours[kGenericStepMeterColour]) context->setColour(colours[kGenericStepMeterColour]);
            }
            const float xb = in.x + static_cast<float>(i) * sw + 0.5f, yv = stepY(in, i);
            // The bar is stretched by half a unit at both ends, away from its middle. A step of 0
            // whose height falls on the centre line therefore still shows as a mark one unit high.
            const bool above = yv < yc;
            const float top = above ? yv - 0.5f : yv + 0.5f, bottom = above ? yc + 0.5f : yc - 0.5f;
            // Below 3 units the step width is a fraction, and a bar with a gap would nearly
            // vanish, so a thin line is drawn instead.
            if (sw < 3) {
                context->drawLine(vec2{xb, top}, vec2{xb, bottom}, 1.0f);
            } else {
                // From 3 units up the step width is whole, so this leaves a gap of one unit: a
                // width of 18 gives a bar of 17. The line is drawn down the bar's middle, hence
                // the offset by half its width.
                const float wb = std::floor(sw - 1);
                const float x = std::floor(xb) + wb / 2;
                context->drawLine(vec2{x, top}, vec2{x, bottom}, wb);
            }
        }
    }
    if (colours[kGenericStepDot]) {
        context->setColour(colours[kGenericStepDot]);
        // Bars closer than their squares are read from the bars alone; the
        // playing one keeps its square.
        const bool all = sw >= 4.0f;
        for (int32_t i = 0; i < stepCount; ++i) {
            if (!all && i != playStep) continue;
            if (i == playStep) {
                if (colours[kGenericStepMeterColour]) context->setColour(colours[kGenericStepMeterColour]);
            } else {
                // The playing step may have switched the context to the Meter colour, so the dot
                // colour is set again for the squares after it.
                context->setColour(colours[kGenericStepDot]);
            }
            const float xi = in.x + static_cast<float>(i) * sw, yv = stepY(in, i);
            const OX_Rect square{std::trunc(xi - 1), std::trunc(yv - 1), 3, 3};
            // Repeated filling strengthens a translucent colour: with ordinary alpha blending,
            // four passes at half opacity cover about 94 percent.
            for (int k = 0; k < 4; ++k) context->fillRect(square);
        }
    }
}

void OX_View_GenericStep::drawWave(OX_Context* context) {
    OX_Colour* dot = colours[kGenericStepDot];
    if (!dot) return;
    const OX_Rect& b = bounds;
    // Copying from the oldest slot down keeps values from being overwritten before they have moved
    // on. Slot 0 is then free for the current position.
    for (int32_t k = 7; k > 0; --k) {
        trailX[k] = trailX[k - 1];
        trailY[k] = trailY[k - 1];
    }
    float lo = -1, hi = 1;
    // Without a bound value parameter the display assumes a range of -1 to 1.
    if (const OX_parameter* p = ports[kWaveVal].parameter) lo = p->minValue, hi = p->maxValue;
    const float r = hi - lo;
    if (r == 0) return;  // a value without range has no place on the display
    // y0 is the height of value 0, measured from the top by the share of the range above it. A
    // range of -1 to 1 puts it in the middle, and 0 to 1 puts it at the bottom.
    const float y0 = b.y + 2.5f + (hi / r) * (b.h - 5);
    trailX[0] = b.x + 2.5f + (b.w - 5) * wavePhase;
    // Bars start at y0, so in a range of -1 to 1 a value of 1 rises by half the usable height and
    // reaches the top.
    trailY[0] = y0 - (waveValue / r) * (b.h - 5);
    float fade = 1.0f;
    for (int32_t k = 1; k < 8; ++k) {
        fade *= 0.7f;
        // The trail arrays start zeroed, so an x of 0 is taken as a slot not yet filled. The fade
        // has already been applied, so opacity depends on age: 0.7 for the newest trail bar, about
        // 0.08 for the seventh.
        if (trailX[k] == 0) continue;
        context->setColourRGBA(dot->red, dot->green, dot->blue, dot->alpha * fade);
        context->drawLine(vec2{trailX[k], y0}, vec2{trailX[k], trailY[k]}, 2.0f);
    }
    // The current bar comes last, in full colour, so the trail never covers it.
    context->setColour(dot);
    context->drawLine(vec2{trailX[0], y0}, vec2{trailX[0], trailY[0]}, 2.0f);
}

void OX_View_GenericStep::draw(OX_Context* context) {
    const OX_Rect b = bounds;
    // Recomputed on each draw because the bounds may have changed since construction;
    // currentStepWidth() divides this rectangle.
    innerRect = OX_Rect{b.x + 5, b.y + 5, b.w - 10, b.h - 10};
    if (colours[kGenericStepBackground]) {
        context->setColour(colours[kGenericStepBackground]);
        context->fillRect(b);
    }
    if (colours[kGenericStepBorder]) {
        context->setColour(colours[kGenericStepBorder]);
        context->strokeRect(OX_Rect{b.x + 0.5f, b.y + 0.5f, b.w - 1, b.h - 1}, 0.8f);
    }
    if (graphics[0]) graphics[0]->drawScaled(context, b, 1.0f);
    if (colours[kGenericStepDot]) {
        context->setColour(colours[kGenericStepDot]);
        // The centre line belongs to both displays, so it is drawn before the choice between steps
        // and wave.
        const float y = b.y + 2.5f + (b.h - 5) / 2;
        context->drawLine(vec2{b.x + 2.5f, y}, vec2{b.x + b.w - 2.5f, y}, 0.5f);
    }
    if (!showsSteps()) {
        drawWave(context);
        return;
    }
    const OX_Rect& in = innerRect;
    // Truncating the height puts the centre on a whole or half unit when the top edge is whole.
    // The first two modes add 0.5 to match the half unit they add to their step heights;
    // drawBars() does its own half-unit adjustment.
    const float yc = in.y + std::trunc(in.h) / 2;
    switch (stepMode) {
        case 0:
            drawStaircase(context, in, yc + 0.5f);
            break;
        case 1:
            drawPolyline(context, in, yc + 0.5f);
            break;
        case 2:
            drawBars(context, in, yc);
            break;
        // An unknown mode still leaves the background, border and centre line, but no steps, and
        // the message is printed on each draw.
        default:
            OX_STD::print("unknown step mode in generic Step view");
            break;
    }
}
