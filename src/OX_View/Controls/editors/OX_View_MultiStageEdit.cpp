// Mouse editing and the two context menus of the multi-stage envelope editor.
// Every edit changes the local copy of the current envelope and sends the
// whole block; the view manager's press undo holds the block from before, so
// one undo step restores all of it.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "OX_View/Controls/editors/OX_View_MultiStage.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

// Turns presses, drags and menu choices into changes of one envelope block. mouseDown picks a mode
// from what lies under the pointer, testing icons, loop markers, points, segments and empty space
// in that order; applyDrag then carries that mode out for each movement, and mouseUp ends it and
// sends the block. Menu choices take a separate path: the menu builders put a command in the item
// id, handleMenuItem unpacks it and runCommand edits the block. Both paths share selectedPoint, so
// it must stay set until the drag or the menu is done.
constexpr uint32_t kMultiStageEditShift = 1, kMultiStageEditControl = 2, kMultiStageEditOption = 4, kMultiStageEditCommand = 8;
constexpr int32_t kMultiStageEditSeparator = 0x80000, kMultiStageEditCheckable = 0x20000, kMultiStageEditChecked = 0x40000;
constexpr int32_t kMenuTag = 5;

// The process-wide copy buffer, shared by every editor of the process.
OX_MSEGEnvelope copyBuffer{};
bool copyBufferFull = false;

// The menus hand out the address of value as the item's data and runCommand reads it back through
// that pointer, so these tables have to outlive the menu, which their static storage gives them.
struct SnapEntry {
    char title[16];
    float value;
};
SnapEntry unitSnaps[] = {{"Unit snap off", 0}, {"Unit snap 3", 3}, {"Unit snap 4", 4}, {"Unit snap 6", 6},
                         {"Unit snap 8", 8}};
SnapEntry valueSnaps[] = {{"Value snap off", 0}, {"Value snap 12", 12}, {"Value snap 24", 24},
                          {"Value snap 36", 36}, {"Value snap 48", 48}, {"Value snap 15", 15}};
SnapEntry pointers[] = {{"Pointer off", 0}, {"Pointer coarse", 1}, {"Pointer fine", 2}};

bool insideStageBox(const OX_Rect& r, float x, float y) { return x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h; }

}  // namespace

void OX_View_MultiStage::clearCopyBuffer() {
    copyBuffer = OX_MSEGEnvelope{};
    copyBufferFull = false;
}

// ---------------------------------------------------------------------------
// Points and segments

int32_t OX_View_MultiStage::nearestPoint(float x, float y, float* dx, float* dy) const {
    const OX_MSEGEnvelope& env = blocks[currentEnvelope];
    int32_t best = -1;
    // The limit is a squared distance, so a point is caught within about 7.7 pixels. The strict
    // comparison below gives the lower index when two points are equally near.
    float bestDistance = 59;
    for (int32_t i = 0; i <= segments(); ++i) {
        const float ex = timeToX(env.points[i].time) - x, ey = levelToY(env.points[i].level) - y;
        const float d = ex * ex + ey * ey;
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
            // The offset runs from the pointer to the point; mouseDown keeps it so that a dragged
            // point does not jump to the pointer. Without a hit, dx and dy stay as the caller set
            // them.
            if (dx) *dx = ex;
            if (dy) *dy = ey;
        }
    }
    return best;
}

int32_t OX_View_MultiStage::hitTestSegment(float x, float y) {
    const OX_MSEGEnvelope& env = blocks[currentEnvelope];
    const int32_t n = segments();
    const float t = xToTime(x);
    if (t < env.points[0].time) return -1;
    int32_t j = -1;
    // Relies on the times running in ascending order: the first end point later than t closes the
    // segment that holds t, and a segment of zero length is passed over.
    for (int32_t i = 0; i < n; ++i)
        if (env.points[i + 1].time > t) {
            j = i;
            break;
        }
    if (j < 0) return -1;
    const OX_MSEGPoint& a = env.points[j];
    const OX_MSEGPoint& b = env.points[j + 1];
    // The data-space cubic, as drawn.
    const float x0 = a.time, y0 = a.level, x1 = b.time, y1 = b.level;
    vec2 c1, c2;
    segmentControls(vec2{x0, y0}, vec2{x1, y1}, a.sCurve, a.bend, &c1, &c2);
    const float c1x = c1.x, c1y = c1.y, c2x = c2.x, c2y = c2.y;
    // Rewrites the Bezier as a polynomial in u. The third coefficient is what is left to reach the
    // end point: at u = 1 the three coefficients and x0 add up to x1.
    const float a1x = 3 * (c1x - x0), a1y = 3 * (c1y - y0);
    const float a2x = 3 * (c2x - c1x) - a1x, a2y = 3 * (c2y - c1y) - a1y;
    const float a3x = (x1 - x0) - a1x - a2x, a3y = (y1 - y0) - a1y - a2y;
    auto at = [&](float u) {
        return vec2{timeToX(((a3x * u + a2x) * u + a1x) * u + x0), levelToY(((a3y * u + a2y) * u + a1y) * u + y0)};
    };
    // Five boxes cover the fifths of the curve and four more straddle their joints, so a pointer
    // near a corner where two boxes meet is still caught.
    const float pairs[][2] = {{0, 0.2f},   {0.2f, 0.4f}, {0.4f, 0.6f}, {0.6f, 0.8f}, {0.8f, 1.0f},
                              {0.1f, 0.3f}, {0.3f, 0.5f}, {0.5f, 0.7f}, {0.7f, 0.9f}};
    for (const auto& pair : pairs) {
        const vec2 p = at(pair[0]), q = at(pair[1]);
        OX_Rect box{std::min(p.x, q.x), std::min(p.y, q.y), std::fabs(q.x - p.x), std::fabs(q.y - p.y)};
        // A flat stretch gives a box with hardly any height, so 2.5 pixels are added above and
        // below: a level piece of height 0 becomes 5 pixels high.
        if (box.h < 5) {
            box.y -= 2.5f;
            box.h += 5;
        }
        hitBox = box;
        if (insideStageBox(box, x, y)) return j;
    }
    return -1;
}

void OX_View_MultiStage::insertPoint(float time, float level) {
    OX_MSEGEnvelope& env = blocks[currentEnvelope];
    const int32_t n = segments();
    if (n >= kMaxSegments) return;
    const float t = std::clamp(time, 0.0f, kMaxTime);
    // d is the new point's index. It starts one past the end and becomes the place of the first
    // point later than t, so a new point follows existing ones of the same time. The search begins
    // at point 1, so point 0 keeps its place.
    int32_t d = n + 1;
    for (int32_t j = 0; j < n; ++j)
        if (env.points[j + 1].time > t) {
            d = j + 1;
            break;
        }
    // Runs from the back so that no point is overwritten before it has moved. With n at most 31
    // the highest place written is 32, the last of the 33.
    for (int32_t i = n; i >= d; --i) env.points[i + 1] = env.points[i];
    const OX_MSEGPoint& before = env.points[d - 1];
    env.points[d] = OX_MSEGPoint{t, std::clamp(level, 0.0f, 1.0f), before.sCurve, before.bend};
    // Marks at or beyond d move up with their points. With times 0, 1, 2 and loopEnd 2, a point at
    // 1.5 gets d = 2, the old point 2 becomes 3 and so does loopEnd.
    if (env.loopStart >= d) ++env.loopStart;
    if (env.loopEnd >= d) ++env.loopEnd;
    env.numSegments = n + 1;
}

// Point 0 is refused, so the envelope keeps its start. The minimum of one segment is not kept
// here: the mouse paths and the point menu test n beforehand.
void OX_View_MultiStage::removePoint(int32_t s) {
    OX_MSEGEnvelope& env = blocks[currentEnvelope];
    const int32_t n = segments();
    if (s < 1 || s > n) return;
    for (int32_t i = s; i < n; ++i) env.points[i] = env.points[i + 1];
    env.points[n] = OX_MSEGPoint{};
    // A start mark on the removed point keeps its index and so passes to the next point, while an
    // end mark there steps back to the previous one. If both were on that point they would cross,
    // which the minimum below undoes: 2 and 2 become 2 and 1, then 1 and 1.
    if (env.loopStart > s) --env.loopStart;
    if (env.loopEnd >= s) --env.loopEnd;
    env.loopStart = std::min(env.loopStart, env.loopEnd);
    env.numSegments = n - 1;
}

// ---------------------------------------------------------------------------
// Mouse

bool OX_View_MultiStage::mouseDown(const vec2* point, uint32_t modifiers) {
    if (!point) return false;
    const float x = point->x, y = point->y;
    OX_MSEGEnvelope& env = blocks[currentEnvelope];
    const int32_t n = segments();
    downPoint = lastPoint = *point;
    downWindow = viewMan ? viewMan->getLastMousePosition() : *point;
    didChange = false;

    if (y > bounds.y + bounds.h - 14) {
        for (int32_t k = 0; k < 3; ++k) {
            if (!iconRecorded[k] || !insideStageBox(iconRects[k], x, y)) continue;
            if (k != dragMode) {
                dragMode = k;
                writeSnapWord();
                sendBlock();
            }
            return false;
        }
    }
    if (y < bounds.y + 10) {
        const float xs = timeToX(env.points[std::clamp(env.loopStart, 0, n)].time);
        const float xe = timeToX(env.points[std::clamp(env.loopEnd, 0, n)].time);
        // The markers are hit 3 pixels to the outside of their points, and the start is tested
        // first. When both sit on one point their ranges overlap, so the side of the pointer
        // decides: at xs = 100, a press at 103 takes the end and one at 98 the start.
        if (std::fabs(xs - 3 - x) < 8) {
            mouseMode = env.loopStart == env.loopEnd && x > xs ? kLoopEnd : kLoopStart;
            redraw();
            return true;
        }
        if (std::fabs(xe + 3 - x) < 8) {
            mouseMode = kLoopEnd;
            redraw();
            return true;
        }
    }
    float dx = 0, dy = 0;
    const int32_t hit = nearestPoint(x, y, &dx, &dy);
    if (hit >= 0) {
        grabDx = dx;
        grabDy = dy;
        selectedPoint = hit;
        if (modifiers & kMultiStageEditControl) return showPointMenu(point);
        if (modifiers & kMultiStageEditCommand) {
            selectedPoint = -1;
            if (n < 2) return false;
            removePoint(hit);
            sendBlock();
            mouseMode = kErase;
            return true;
        }
        snapOff = (modifiers & kMultiStageEditShift) != 0;
        mouseMode = dragMode == 2 ? kPaint : kMovePoint;
        if (modifiers & kMultiStageEditOption) mouseMode = mouseMode == kPaint ? kMovePoint : kPaint;
        redraw();
        return true;
    }
    selectedPoint = -1;
    if (modifiers & kMultiStageEditCommand) {
        if (n <= 31) {
            const OX_Rect p = plotRect();
            insertPoint(xToTime(x), p.h > 0 ? (p.h - (y - p.y)) / p.h : 0.0f);
            sendBlock();
        }
        return false;
    }
    const int32_t segment = hitTestSegment(x, y);
    if (segment >= 0) {
        hitSegment = segment;
        mouseMode = kBend;
        OX_MSEGPoint& s = env.points[segment];
        // Bending starts from one shape field, so the weaker one is cleared; on a tie sCurve goes.
        // An sCurve of 0.3 with a bend of -0.5 leaves the bend. Nothing is sent yet; a later drag
        // step or mouseUp does that.
        if (std::fabs(s.sCurve) > std::fabs(s.bend))
            s.bend = 0;
        else
            s.sCurve = 0;
        curveA = s.sCurve;
        curveB = s.bend;
        allSegments = (modifiers & kMultiStageEditOption) != 0;
        redraw();
        return true;
    }
    if (modifiers & kMultiStageEditControl) return showMainMenu(point);
    mouseMode = kPanZoom;
    curveA = curveB = 0;
    return true;
}

void OX_View_MultiStage::mouseDrag(const vec2* point) {
    // Each mode moves the last handled position itself: pan and zoom keeps
    // its vertical start until the movement makes a whole step.
    if (!point || (point->x == lastPoint.x && point->y == lastPoint.y)) return;
    applyDrag(point, true);
}

// Carries out one step of the current mode. With send false the local data changes but the block
// is not passed on, which lets the display follow the pointer between drag events.
void OX_View_MultiStage::applyDrag(const vec2* point, bool send) {
    if (!point) return;
    const float x = point->x, y = point->y;
    // Both differences are last minus current, so positive means left and up.
    const float ddx = lastPoint.x - x, ddy = lastPoint.y - y;
    OX_MSEGEnvelope& env = blocks[currentEnvelope];
    const int32_t n = segments();
    const OX_Rect plot = plotRect();
    switch (mouseMode) {
        case kMovePoint: {
            const int32_t s = selectedPoint;
            if (s < 0 || s > n) return;
            OX_MSEGPoint& pt = env.points[s];
            float level = std::clamp(yToLevel(y + grabDy), 0.0f, 1.0f);
            float time = 0;
            // Point 0 gets time 0 and moves in level alone. A later point cannot be dragged past
            // the one before it; in drag mode 1 the following points are pushed along, so the next
            // point is no limit there.
            if (s > 0) {
                time = std::max(xToTime(x + grabDx), env.points[s - 1].time);
                if (s == n)
                    time = std::min(time, kMaxTime);
                else if (dragMode != 1)
                    time = std::min(time, env.points[s + 1].time);
            }
            if (time == pt.time && level == pt.level) return;
            if (time > pt.time && time - viewLength > viewStart) viewStart = time - viewLength;
            if (time < pt.time && time < viewStart) viewStart = time;
            if (!snapOff) {
                // Rounds to the nearest grid step: with a unit snap of 4, a time of 1.3 gives
                // trunc(5.7) / 4 = 1.25.
                if (unitSnap > 0) time = std::min(kMaxTime, std::trunc(time * unitSnap + 0.5f) / unitSnap);
                if (valueSnap > 0) level = std::min(1.0f, std::trunc(level * valueSnap + 0.5f) / valueSnap);
            }
            if (dragMode == 1) {
                // The shift is taken before the loop because the first pass already changes
                // pt.time. Each point stops at 128 by itself, so points pushed against the limit
                // lose their spacing.
                const float shift = time - pt.time;
                for (int32_t i = s; i <= n; ++i) env.points[i].time = std::min(kMaxTime, env.points[i].time + shift);
            } else {
                pt.time = time;
            }
            pt.level = level;
            if (send) sendBlock();
            return;
        }
        case kPanZoom: {
            // Four pixels make a quarter unit of length, so 10 pixels up give trunc(2.5) * 0.25 =
            // 0.5. Small movements add up, because lastPoint.y stays put while the step is 0.
            float step = std::trunc(ddy * 0.25f) * 0.25f;
            step = std::clamp(step, 1.0f - zoomLength, kMaxTime - zoomLength);
            if (step != 0 && plot.w > 0) {
                zoomLength += step;
                // Moves the start against the change in length so that the time under the pointer
                // holds still: at the middle of the plot, a step of 0.5 takes 0.25 off the start.
                zoomStart += (plot.x - x) * step / plot.w;
                lastPoint.y = y;
            }
            if (plot.w > 0) zoomStart = std::max(0.0f, zoomStart + ddx * zoomLength / plot.w);
            zoomStart = std::min(zoomStart, kMaxTime - zoomLength);
            lastPoint.x = x;
            deriveView();
            if (send) redraw();
            return;
        }
        case kBend: {
            if (hitSegment < 0 || hitSegment >= n) return;
            if (ddy == 0) {
                lastPoint = *point;
                return;
            }
            lastPoint = *point;
            // 100 pixels make a change of 1. The sums themselves are not limited, so after an
            // overshoot to 1.3 the pointer must come back 30 pixels before the shape changes.
            curveA += ddx * 0.01f;
            curveB += ddy * 0.01f;
            const float sc = std::clamp(curveA, -1.0f, 1.0f), bd = std::clamp(curveB, -1.0f, 1.0f);
            for (int32_t j = allSegments ? 0 : hitSegment; j < (allSegments ? n : hitSegment + 1); ++j) {
                env.points[j].sCurve = sc;
                env.points[j].bend = bd;
            }
            didChange = true;
            if (send) sendBlock();
            return;
        }
        case kPaint: {
            int32_t found = -1;
            for (int32_t i = 0; i <= n; ++i)
                if (std::fabs(timeToX(env.points[i].time) - x) < 6) found = i;
            if (found < 0) return;
            const float level = std::clamp(yToLevel(y), 0.0f, 1.0f);
            if (level == env.points[found].level) return;
            env.points[found].level = level;
            if (send) sendBlock();
            return;
        }
        case kErase: {
            // Erasing is not repeatable without moving: the redraw between
            // drag events must not take further points at a resting pointer.
            if (!send) return;
            const int32_t s = nearestPoint(x, y, nullptr, nullptr);
            if (s < 0 || n < 2) return;
            removePoint(s);
            sendBlock();
            return;
        }
        case kLoopStart: {
            const float t = xToTime(x);
            int32_t chosen = env.loopStart;
            // Moving left, the mark goes to the first point right of the pointer; otherwise it
            // goes to the last point left of it, searched down from loopEnd so that the start
            // cannot pass the end. With points at 0, 1, 2, 3 and the start on 3, a pointer going
            // left to 1.4 gives 2.
            if (ddx > 0) {
                for (int32_t i = 0; i < env.loopStart; ++i)
                    if (env.points[i].time > t) {
                        chosen = i;
                        break;
                    }
            } else {
                for (int32_t i = env.loopEnd; i > env.loopStart; --i)
                    if (env.points[i].time < t) {
                        chosen = i;
                        break;
                    }
            }
            lastPoint = *point;
            if (chosen != env.loopStart) {
                env.loopStart = chosen;
                if (send) sendBlock();
            }
            return;
        }
        case kLoopEnd: {
            const float t = xToTime(x);
            int32_t chosen = env.loopEnd;
            if (ddx > 0) {
                for (int32_t i = env.loopStart; i < env.loopEnd; ++i)
                    if (env.points[i].time > t) {
                        chosen = i;
                        break;
                    }
            } else {
                for (int32_t i = n; i > env.loopEnd; --i)
                    if (env.points[i].time < t) {
                        chosen = i;
                        break;
                    }
            }
            lastPoint = *point;
            if (chosen != env.loopEnd) {
                env.loopEnd = chosen;
                if (send) sendBlock();
            }
            return;
        }
        default:
            return;
    }
}

void OX_View_MultiStage::mouseUp(const vec2*) {
    selectedPoint = -1;
    OX_STD::print("void OX_View_MultiStage::mouseUp ( OX_Point *inPoint )");
    OX_STD::print("mode %d", mouseMode);
    OX_STD::print("didMouse %d", didChange ? 1 : 0);
    OX_MSEGEnvelope& env = blocks[currentEnvelope];
    const int32_t n = segments();
    if (mouseMode == kBend && !didChange && hitSegment >= 0 && hitSegment < n) {
        // A plain click on a segment straightens it.
        for (int32_t j = allSegments ? 0 : hitSegment; j < (allSegments ? n : hitSegment + 1); ++j)
            env.points[j].sCurve = env.points[j].bend = 0;
    }
    hitSegment = -1;
    // Sent after every mode, which also passes on the shape field that mouseDown cleared without a
    // send.
    sendBlock();
    mouseMode = kIdle;
}

// ---------------------------------------------------------------------------
// Menus

bool OX_View_MultiStage::showPointMenu(const vec2* point) {
    if (!viewMan) return false;
    const OX_MSEGEnvelope& env = blocks[currentEnvelope];
    const int32_t n = segments();
    redraw();
    viewMan->beginMenu(this, *point, 0);
    if (n >= 2 && selectedPoint != 0) viewMan->addMenuItem(0, itemId(kRemovePoint), "remove point", nullptr, 0, nullptr);
    if (selectedPoint < env.loopEnd) viewMan->addMenuItem(0, itemId(kSetLoopStart), "loop start", nullptr, 0, nullptr);
    if (selectedPoint > env.loopStart) viewMan->addMenuItem(0, itemId(kSetLoopEnd), "loop end", nullptr, 0, nullptr);
    // The menu takes the whole press: nothing is dragged after it.
    viewMan->popupItemMenu();
    // runCommand reads selectedPoint, so it is cleared after the menu has returned and not before.
    selectedPoint = -1;
    redraw();
    return false;
}

bool OX_View_MultiStage::showMainMenu(const vec2* point) {
    if (!viewMan) return false;
    const OX_MSEGEnvelope& env = blocks[currentEnvelope];
    viewMan->beginMenu(this, *point, 0);
    auto item = [this](int32_t command, const char* title, int32_t flags, void* data) {
        viewMan->addMenuItem(0, itemId(command), title, nullptr, flags, data);
    };
    auto separator = [this] { viewMan->addMenuItem(0, 0, "-", nullptr, kMultiStageEditSeparator, nullptr); };
    item(kCopy, "Copy", 0, nullptr);
    if (copyBufferFull) item(kPaste, "Paste", 0, nullptr);
    separator();
    item(kHalf, "Half Size", 0, nullptr);
    // Doubling is offered up to an end time of 64, so the result stays within 128; runCommand
    // itself does not check this.
    if (env.points[segments()].time <= 64) item(kDouble, "Double Size", 0, nullptr);
    item(kUpsideDown, "Upside Down", 0, nullptr);
    separator();
    for (SnapEntry& e : unitSnaps) item(kUnitSnap, e.title, kMultiStageEditCheckable | (e.value == unitSnap ? kMultiStageEditChecked : 0), &e.value);
    separator();
    for (SnapEntry& e : valueSnaps)
        item(kValueSnap, e.title, kMultiStageEditCheckable | (e.value == valueSnap ? kMultiStageEditChecked : 0), &e.value);
    separator();
    if (unitSnap != 0 || valueSnap != 0) item(kQuantise, "Quantise to Snap", 0, nullptr);
    item(kUnitSpacing, "Unit Spacing", 0, nullptr);
    item(kEvenSpacing, "Even Spacing", 0, nullptr);
    separator();
    for (SnapEntry& e : pointers)
        item(kPointer, e.title, kMultiStageEditCheckable | (e.value == static_cast<float>(pointerMode) ? kMultiStageEditChecked : 0), &e.value);
    separator();
    addParameterMenu();
    // The menu takes the whole press: nothing is dragged after it.
    viewMan->popupItemMenu();
    return false;
}

bool OX_View_MultiStage::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    if (index == 0) return true;
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    // itemId puts the command in the upper half and the tag in the lower: Paste is 2 * 65536 + 5 =
    // 131077. The separators have id 0 and so do not match.
    const bool own = entry && (entry->id & 0xffff) == kMenuTag;
    if (own) runCommand(entry->id >> 16, static_cast<const float*>(entry->userData));
    const bool handled = OX_ViewControl::handleMenuItem(point, tag, index, entryData);
    return own || handled;
}

// Commands that change the block leave the switch by break and reach sendBlock; return skips the
// send when the block was left alone.
void OX_View_MultiStage::runCommand(int32_t command, const float* value) {
    OX_MSEGEnvelope& env = blocks[currentEnvelope];
    const int32_t n = segments();
    const int32_t chosen = selectedPoint;
    switch (command) {
        case kCopy:
            copyBuffer = env;
            copyBufferFull = true;
            return;
        case kPaste:
            if (!copyBufferFull) return;
            env = copyBuffer;
            break;
        case kHalf:
            for (int32_t i = 0; i <= n; ++i) env.points[i].time *= 0.5f;
            break;
        case kDouble:
            for (int32_t i = 0; i <= n; ++i) env.points[i].time *= 2;
            break;
        case kUpsideDown:
            for (int32_t i = 0; i <= n; ++i) env.points[i].level = 1 - env.points[i].level;
            break;
        case kUnitSnap:
            if (value) unitSnap = *value;
            writeSnapWord();
            break;
        case kValueSnap:
            if (value) valueSnap = *value;
            writeSnapWord();
            break;
        case kQuantise:
            for (int32_t i = 0; i <= n; ++i) {
                OX_MSEGPoint& p = env.points[i];
                if (unitSnap > 0) p.time = std::clamp(std::trunc(p.time * unitSnap + 0.5f) / unitSnap, 0.0f, kMaxTime);
                if (valueSnap > 0) p.level = std::clamp(std::trunc(p.level * valueSnap + 0.5f) / valueSnap, 0.0f, 1.0f);
            }
            break;
        case kUnitSpacing:
            for (int32_t i = 0; i <= n; ++i) env.points[i].time = static_cast<float>(i);
            break;
        case kEvenSpacing: {
            if (n < 2) return;
            // Keeps the end time: four segments ending at 6 get points 1.5 apart.
            const float each = env.points[n].time / static_cast<float>(n);
            for (int32_t i = 0; i <= n; ++i) env.points[i].time = static_cast<float>(i) * each;
            break;
        }
        case kPointer:
            if (value) pointerMode = std::clamp(static_cast<int32_t>(*value), 0, 2);
            redraw();
            return;
        case kRemovePoint:
            removePoint(chosen);
            selectedPoint = -1;
            break;
        case kSetLoopStart:
            // Limited by the other mark, so the start cannot pass the end; the end mark below is
            // limited the same way.
            if (chosen >= 0 && chosen <= n) env.loopStart = std::min(chosen, env.loopEnd);
            selectedPoint = -1;
            break;
        case kSetLoopEnd:
            if (chosen >= 0 && chosen <= n) env.loopEnd = std::max(chosen, env.loopStart);
            selectedPoint = -1;
            break;
        default:
            return;
    }
    sendBlock();
}
