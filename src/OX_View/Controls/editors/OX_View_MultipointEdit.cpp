// Mouse editing, the two context menus and the waveset clipboard of the
// multipoint wave-set editor. Every edit changes the local blocks and sends
// the changed one whole; the view manager's press undo holds the block from
// before, so one undo step restores it.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "OX_View/Controls/editors/OX_View_MultiOrder.h"
#include "OX_View/Controls/editors/OX_View_Multipoint.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

// Bits of the raw press mask handed to mouseDown. dragModifiers uses its own numbering, 1 for
// Option and 2 for Command, so the two masks must not be mixed.
constexpr uint32_t kShift = 1, kControl = 2, kOption = 4, kCommand = 8;
constexpr int32_t kSeparator = 0x80000;
// Must equal the low half of OX_View_Multipoint::itemCode, since handleMenuItem uses it to
// recognise the editor's own entries.
constexpr int32_t kMenuKind = 5;

// The process-wide waveset clipboard: the curve block then the wave block.
struct WavesetClipboard {
    OX_MultipointCurve curve;
    OX_MultipointWavevalues waves;
};
// 8196 bytes of curve block plus 8192 of wave block, with no padding between them.
static_assert(sizeof(WavesetClipboard) == 16388);
WavesetClipboard gClipboard{};
// Tells an empty clipboard from a copied set that happens to be all zeros; both menus and the
// paste command test this flag, not the data.
bool gClipboardFilled = false;

// All four edges count as inside, so a press exactly on the plot border is still accepted.
bool inside(const OX_Rect& r, float x, float y) { return x >= r.x && x <= r.x + r.w && y >= r.y && y <= r.y + r.h; }

}  // namespace

void OX_View_Multipoint::clearClipboard() {
    gClipboard = WavesetClipboard{};
    gClipboardFilled = false;
}

// Flags and count have to change together: dragTo and runCommand rely on selectedCount matching
// the non-zero entries of selected.
void OX_View_Multipoint::clearSelection() {
    std::fill(std::begin(selected), std::end(selected), 0);
    selectedCount = 0;
}

// The dot nearest to the point within the grab distance; the end dot
// answers point 0, so no index at or past the count is ever handed on.
int32_t OX_View_Multipoint::hitDot(float px, float py) const {
    const OX_Rect plot = getPlotRect();
    const int32_t n = points();
    int32_t best = -1;
    // A squared pixel distance, compared without a root: 59 is a reach of about 7.7 pixels. A dot
    // 5 across and 5 down gives 50 and is hit; 6 and 5 gives 61 and is missed.
    float bestDistance = 59;
    // The loop runs one step past the last point to test the end dot as well. With no points it
    // does not run and the answer is -1.
    for (int32_t i = 0; i <= n && n > 0; ++i) {
        const float x = i < n ? curve.x[selectedWave][i] : 1.0f;
        // The end dot sits at the height of point 0, except in the one-shot mode, where it is
        // fixed at the bottom of the plot.
        const float y = i < n || mode != kOneShot ? curve.y[selectedWave][i < n ? i : 0] : 1.0f;
        const float dx = plot.x + plot.w * x - px, dy = plot.y + plot.h * (y + 1) / 2 - py;
        const float d = dx * dx + dy * dy;
        if (d < bestDistance) {
            bestDistance = d;
            best = i < n ? i : 0;
        }
    }
    return best;
}

// ---------------------------------------------------------------------------
// Mouse

void OX_View_Multipoint::paintColumn(float px, float py, int32_t column) {
    const OX_Rect plot = getPlotRect();
    const float half = plot.h / 2;
    float value = 0;
    // The plot's middle is 0 and its top +1: with a plot at y = 10 and 100 high, a pointer at 35
    // gives (60 - 35) / 50 = 0.5. The kModControl stroke skips this and erases to 0.
    if (dragModifiers != kModControl && half > 0) value = std::clamp(((plot.y + half) - py) / half, -1.0f, 1.0f);
    // std::clamp lets a NaN through, so it is caught here before it can enter the block.
    if (!std::isfinite(value)) value = 0;
    (void)px;
    waveValues.values[selectedWave][column] = value;
}

// Returns true when a drag should follow the press and false when the press is already complete,
// as after a menu, a toggle or a direct insertion or removal.
bool OX_View_Multipoint::mouseDown(const vec2* point, uint32_t modifiers) {
    if (!point) return false;
    const float px = point->x, py = point->y;
    const OX_Rect plot = getPlotRect();
    downPoint = lastDragPoint = anchorLocal = *point;
    anchorWindow = viewMan ? viewMan->getLastMousePosition() : *point;

    if (mode == kWaveTable) {
        // A new stroke has no previous column, so its first drag step cannot draw a line from
        // where the last stroke ended.
        lastColumn = -1;
        if (modifiers & kControl) return waveTableMenu(point);
        dragModifiers = (modifiers & kCommand) ? 2 : ((modifiers & kOption) ? 1 : 0);
        if (inside(plot, px, py) && plot.w > 0) {
            // Scaling by 127 maps the right edge of the plot, which inside accepts, to column 127
            // and not to one past the row.
            const float c = std::trunc((px - plot.x) * 127 / plot.w);
            if (c >= 0 && c <= 127) {
                const int32_t column = static_cast<int32_t>(c);
                paintColumn(px, py, column);
                lastColumn = column;
                sendWaves();
            }
        }
        return true;
    }

    const int32_t n = points();
    const int32_t hit = hitDot(px, py);
    dragModifiers = 0;
    if (modifiers & kControl) {
        // Control with Command edits directly, without the menu. Five points are needed so that at
        // least four remain; when neither shortcut applies, the press falls through to the menu.
        if ((modifiers & kCommand) && hit > 0 && n >= 5) {
            removePoint(hit);
            return false;
        }
        if ((modifiers & kCommand) && hit < 0 && n <= 31 && plot.w > 0 && plot.h > 0) {
            insertPoint((px - plot.x) / plot.w, 2 * (py - plot.y) / plot.h - 1);
            // insertPoint changes the local block without sending it, so each caller sends;
            // removePoint sends by itself.
            sendCurve();
            markAllChanged();
            return false;
        }
        return curveMenu(point, hit);
    }
    if (hit < 0) {
        // With Shift held the old selection stays, and mouseUp adds the dots inside the band to
        // it.
        if (!(modifiers & kShift)) clearSelection();
        bandRect = OX_Rect{px, py, 0, 0};
        bandOpen = true;
        redraw();
        return true;
    }
    if (modifiers & kShift) {
        selected[hit] = selected[hit] ? 0 : 1;
        // Reads the flag after the toggle, so the count goes up for a dot just selected and down
        // for one just released.
        selectedCount += selected[hit] ? 1 : -1;
        redraw();
        return false;
    }
    // Pressing a dot that is already selected keeps the whole group, so that several points can be
    // dragged together.
    if (!selected[hit]) {
        clearSelection();
        selected[hit] = 1;
        selectedCount = 1;
    }
    dragModifiers = ((modifiers & kOption) ? 1 : 0) | ((modifiers & kCommand) ? 2 : 0);
    // The limit rectangle keeps every selected point inside the plot.
    float dxMin = -1, dxMax = 1, dyMin = -2, dyMax = 2;
    // Narrows the allowed shift to what every selected point can take. Points at x = 0.25 and 0.75
    // leave -0.25 to 0.25; a point at y = -0.5 leaves -0.5 to 1.5.
    for (int32_t i = 0; i < n; ++i) {
        if (!selected[i]) continue;
        const float x = curve.x[selectedWave][i], y = curve.y[selectedWave][i];
        dyMin = std::max(dyMin, -(y + 1));
        dyMax = std::min(dyMax, 1 - y);
        // Point 0 does not move sideways, so it limits the vertical shift alone.
        if (i == 0) continue;
        dxMin = std::max(dxMin, -x);
        dxMax = std::min(dxMax, 1 - x);
    }
    // While bandOpen is false, bandRect holds the pointer's limits for this drag, in pixels.
    // Heights are halved because y spans 2 units over the plot height.
    bandRect = OX_Rect{downPoint.x + dxMin * plot.w, downPoint.y + dyMin * plot.h / 2, (dxMax - dxMin) * plot.w,
                       (dyMax - dyMin) * plot.h / 2};
    bandOpen = false;
    redraw();
    return true;
}

void OX_View_Multipoint::mouseDrag(const vec2* point) {
    if (!point) return;
    // Repeated positions are dropped, except with an open band: a click without movement must
    // still reach dragTo from mouseUp to give the band its small margin.
    if (point->x == lastDragPoint.x && point->y == lastDragPoint.y && !bandOpen) return;
    lastDragPoint = *point;
    dragTo(point, true);
}

void OX_View_Multipoint::mouseUp(const vec2* point) {
    // Applies the release position first, so the band or the edit below is complete even if no
    // drag event came for it.
    mouseDrag(point);
    dragging = false;
    if (mode != kWaveTable && bandOpen) {
        const OX_Rect plot = getPlotRect();
        const int32_t n = points();
        for (int32_t i = 0; i <= n && n > 0; ++i) {
            const int32_t source = i < n ? i : 0;
            const float x = i < n ? curve.x[selectedWave][i] : 1.0f;
            const float y = i < n || mode != kOneShot ? curve.y[selectedWave][source] : 1.0f;
            // Point 0 can be met twice, at its own place and as the end dot. Skipping points
            // already selected keeps selectedCount right.
            if (!inside(bandRect, plot.x + plot.w * x, plot.y + plot.h * (y + 1) / 2) || selected[source]) continue;
            selected[source] = 1;
            ++selectedCount;
        }
    } else {
        // dragTo sends blocks but does not mark the wave, so the marking happens once, at the end
        // of the press.
        markChanged(selectedWave);
    }
    bandOpen = false;
    dragModifiers = 0;
    redraw();
}

void OX_View_Multipoint::dragTo(const vec2* point, bool send) {
    if (!point) return;
    const OX_Rect plot = getPlotRect();
    const float px = point->x, py = point->y;
    if (mode == kWaveTable) {
        if (!(plot.w > 0)) return;
        const float c = std::trunc((px - plot.x) * 128 / plot.w);
        // Written as a negated range test so that a NaN also fails, before the cast to an integer.
        if (!(c >= 0 && c <= 127)) return;
        const int32_t column = static_cast<int32_t>(c);
        paintColumn(px, py, column);
        float* row = waveValues.values[selectedWave];
        // With column 10 at 0 and the pointer now at column 14 with 1, the loop walks back from 13
        // and writes 0.75, 0.5 and 0.25. Adjacent columns leave no gap to fill.
        if (lastColumn >= 0 && std::abs(column - lastColumn) >= 2) {
            // A fast stroke fills the columns it skipped with a straight line.
            const float from = row[column], to = row[lastColumn];
            const int32_t step = lastColumn > column ? 1 : -1;
            const int32_t span = std::abs(lastColumn - column);
            for (int32_t k = column + step, j = 1; k != lastColumn; k += step, ++j)
                row[k] = from + (to - from) * static_cast<float>(j) / static_cast<float>(span);
        }
        // In the kModShift stroke lastColumn stays at the first column touched, so each step draws
        // a straight line from there to the pointer. In other strokes it follows the pointer.
        if (dragModifiers != kModShift || lastColumn < 0) lastColumn = column;
        if (send) sendWaves();
        return;
    }
    if (bandOpen) {
        const float x0 = std::min(downPoint.x, px), y0 = std::min(downPoint.y, py);
        // One pixel of margin on each side gives even a click or a perfectly straight drag an area
        // that can catch a dot.
        bandRect = OX_Rect{x0 - 1, y0 - 1, std::fabs(px - downPoint.x) + 2, std::fabs(py - downPoint.y) + 2};
        if (send) redraw();
        return;
    }
    const int32_t n = points();
    if (n == 0 || selectedCount == 0) return;
    float (*tin)[kMaxPoints] = curve.tensionIn;
    float (*tout)[kMaxPoints] = curve.tensionOut;
    const int32_t w = selectedWave;
    vec2 d{0, 0};
    if (dragModifiers) {
        // One pixel is worth 0.01 of tension, and moving up lowers it towards peaks: 50 pixels up
        // takes 0.5 off.
        const float k = (downPoint.y - py) * 0.01f;
        for (int32_t i = 0; i < n; ++i) {
            if (!selected[i]) continue;
            if (dragModifiers & kModShift) tin[w][i] = std::clamp(tin[w][i] - k, -1.0f, 1.0f);
            if (dragModifiers & kModControl) tout[w][i] = std::clamp(tout[w][i] - k, -1.0f, 1.0f);
        }
        // Each step bends from the position the last one reached.
        d = vec2{downPoint.x - px, downPoint.y - py};
    } else {
        // Clamping the pointer, not each point, keeps the distances within a selected group when
        // the drag runs against the plot's edge.
        const float cx = std::clamp(px, bandRect.x, bandRect.x + bandRect.w);
        const float cy = std::clamp(py, bandRect.y, bandRect.y + bandRect.h);
        d = vec2{downPoint.x - cx, downPoint.y - cy};
        const float dy = plot.h > 0 ? d.y * 2 / plot.h : 0.0f;
        // 2 marks a selected point that has not moved in this step; it returns to 1 once handled.
        // Reordering below shifts points to other indexes, so a plain index loop could move one
        // twice or miss one.
        for (int32_t i = 0; i < n; ++i)
            if (selected[i]) selected[i] = 2;
        for (int32_t step = 0; step < selectedCount; ++step) {
            int32_t k = -1;
            for (int32_t i = 0; i < n; ++i)
                if (selected[i] == 2) {
                    k = i;
                    break;
                }
            if (k < 0) break;
            selected[k] = 1;
            const float dx = k == 0 || !(plot.w > 0) ? 0.0f : d.x / plot.w;
            // d is the old position minus the new one, hence the subtraction: a pointer moving
            // right gives a negative dx and a larger x.
            float x = curve.x[w][k] - dx;
            const float y = std::clamp(curve.y[w][k] - dy, -1.0f, 1.0f);
            // Exchanges everything belonging to the two points, including the selection flag, and
            // lets k follow the moved point. Only the edited wave is reordered.
            auto swapWith = [&](int32_t other) {
                std::swap(curve.x[w][k], curve.x[w][other]);
                std::swap(curve.y[w][k], curve.y[w][other]);
                std::swap(tin[w][k], tin[w][other]);
                std::swap(tout[w][k], tout[w][other]);
                std::swap(selected[k], selected[other]);
                k = other;
            };
            // Keeps x ascending by passing neighbours one at a time. With points at 0, 0.3 and
            // 0.5, moving the middle one to 0.6 swaps it to index 2. Equal positions do not swap.
            if (dx < 0) {
                x = std::min(x, 1.0f);
                while (k + 1 < n && x > curve.x[w][k + 1]) swapWith(k + 1);
            } else if (dx > 0) {
                x = std::max(x, 0.0f);
                while (k > 0 && curve.x[w][k - 1] > x) swapWith(k - 1);
            }
            curve.x[w][k] = x;
            curve.y[w][k] = y;
        }
    }
    dragging = true;
    if (send) sendCurve();
    // Moves the reference to the clamped pointer, so the next step adds just the difference. When
    // the pointer is outside the limits the reference waits at the edge, and the points stay put
    // until it comes back.
    downPoint = vec2{downPoint.x - d.x, downPoint.y - d.y};
}

// ---------------------------------------------------------------------------
// Points

void OX_View_Multipoint::insertPoint(float x, float y) {
    const int32_t n = points();
    if (n >= kMaxPoints) return;
    if (!std::isfinite(x)) x = 0.5f;
    if (!std::isfinite(y)) y = 0;
    // A position outside the plot is put just inside, clear of the places of point 0 and the end
    // dot.
    if (x > 1) x = 0.999f;
    if (x < 0) x = 0.001f;
    // Old selection indexes would name different points after the insertion.
    clearSelection();
    curve.numPoints = n + 1;
    int32_t placed = 0;
    for (int32_t w = 0; w < kWaves; ++w) {
        // The new point goes into the first free slot and then sinks left to its place. Waves have
        // their own x values, so the final index can differ from wave to wave.
        int32_t k = n;
        curve.x[w][k] = x;
        curve.y[w][k] = y;
        curve.tensionIn[w][k] = curve.tensionOut[w][k] = 0;
        // Stopping at index 1 keeps point 0 first, even if the new x lies to its left.
        while (k > 1 && x < curve.x[w][k - 1]) {
            for (auto* rows : {curve.x, curve.y, curve.tensionIn, curve.tensionOut}) std::swap(rows[w][k], rows[w][k - 1]);
            --k;
        }
        // The selection refers to the edited wave, so its index is the one to remember.
        if (w == selectedWave) placed = k;
        // The other waves keep their shape: the new point lies on the curve
        // that ran from its left to its right neighbour.
        if (w == selectedWave || n == 0 || (k == 1 && x < curve.x[w][0])) continue;
        WavePoints p{};
        // The wave without the new point, its end point appended.
        int32_t m = 0;
        for (int32_t i = 0; i <= n; ++i) {
            if (i == k) continue;
            p.x[m] = curve.x[w][i];
            p.y[m] = curve.y[w][i];
            p.in[m] = curve.tensionIn[w][i];
            p.out[m] = curve.tensionOut[w][i];
            ++m;
        }
        // Completes the old curve with its end point, so a new last point also has a right
        // neighbour to be measured against.
        p.n = n;
        p.x[n] = 1;
        p.y[n] = mode != kOneShot ? p.y[0] : 1.0f;
        p.in[n] = p.in[0];
        p.out[n] = p.out[0];
        const int32_t a = k - 1;  // the left neighbour; the right one follows it
        const float xa = p.x[a], xb = p.x[a + 1];
        // The position inside the old segment: between 0.25 and 0.75, x = 0.375 gives t = 0.25.
        // Two neighbours at the same x would divide by zero, so the middle is taken.
        const float t = xb == xa ? 0.5f : (x - xa) / (xb - xa);
        const float value = evaluate(p, a, t, mode == kOneShot);
        if (std::isfinite(value)) curve.y[w][k] = value;
    }
    selected[placed] = 1;
    selectedCount = 1;
}

void OX_View_Multipoint::removePoint(int32_t r) {
    const int32_t n = points();
    // Point 0 (and the end dot standing for it) never goes.
    if (r < 1 || r >= n) return;
    // The flag is cleared before the rotation below, so the slot that falls out of use carries no
    // stale selection.
    if (selected[r]) --selectedCount;
    selected[r] = 0;
    for (int32_t w = 0; w < kWaves; ++w) {
        // Moves column r behind the last point and closes the gap: with five points and r = 2 the
        // order becomes 0, 1, 3, 4, 2, and lowering the count then drops the last.
        for (auto* rows : {curve.x, curve.y, curve.tensionIn, curve.tensionOut})
            std::rotate(rows[w] + r, rows[w] + r + 1, rows[w] + n);
        markChanged(w);
    }
    // The flags shift exactly as the points did, so the remaining selection stays on the same
    // points.
    std::rotate(selected + r, selected + r + 1, selected + n);
    curve.numPoints = n - 1;
    sendCurve();
}

// ---------------------------------------------------------------------------
// Menus

bool OX_View_Multipoint::curveMenu(const vec2* point, int32_t hit) {
    if (!viewMan) return false;
    const OX_Rect plot = getPlotRect();
    const int32_t n = points();
    viewMan->beginMenu(this, *point, 0);
    auto item = [this](int32_t command, const char* title) {
        viewMan->addMenuItem(0, itemCode(command), title, nullptr, 0, nullptr);
    };
    auto separator = [this] { viewMan->addMenuItem(0, 0, "-", nullptr, kSeparator, nullptr); };
    if (hit < 0 && n <= 31 && plot.w > 0 && plot.h > 0) {
        // The command runs later through handleMenuItem, so the place of the press is kept in plot
        // units until then.
        insertX = (point->x - plot.x) / plot.w;
        insertY = 2 * (point->y - plot.y) / plot.h - 1;
        item(kInsert, "insert point");
        separator();
    } else if (hit > 0 && n >= 5) {
        // Point 0 (and the end dot standing for it) is never offered.
        removeIndex = hit;
        item(kRemove, "remove point");
        separator();
    }
    const bool some = selectedCount > 0;
    item(kSmooth, some ? "smooth selected" : "all smooth");
    item(kLinear, some ? "linear selected" : "all linear");
    item(kPeaks, some ? "peaks selected" : "all peaks");
    separator();
    item(kDistribute, "distribute all");
    // The title follows the same threshold of three selected points that runCommand uses to choose
    // between the two actions.
    item(kLineUp, selectedCount >= 3 ? "line up selected" : "clear");
    separator();
    item(kCopyWaveset, "copy waveset");
    if (gClipboardFilled) item(kPasteWaveset, "paste waveset");
    separator();
    addParameterMenu();
    // The menu takes the whole press: nothing is dragged after it.
    viewMan->popupItemMenu();
    return false;
}

bool OX_View_Multipoint::waveTableMenu(const vec2* point) {
    if (!viewMan) return false;
    viewMan->beginMenu(this, *point, 0);
    auto item = [this](int32_t command, const char* title) {
        viewMan->addMenuItem(0, itemCode(command), title, nullptr, 0, nullptr);
    };
    item(kBlur, "blur");
    item(kSharpen, "sharpen");
    item(kMaximize, "maximize");
    viewMan->addMenuItem(0, 0, "-", nullptr, kSeparator, nullptr);
    item(kCopyWaveset, "copy waveset");
    if (gClipboardFilled) item(kPasteWaveset, "paste waveset");
    // The menu takes the whole press: nothing is dragged after it.
    viewMan->popupItemMenu();
    return false;
}

// Takes entries made by itemCode and hands others to the base class. For 0x230005 the low half is
// 5 and the high half is 0x23, which is kInsert.
bool OX_View_Multipoint::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    if (index == 0) return true;
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    if (tag == 0 && entry && (entry->id & 0xffff) == kMenuKind) {
        runCommand(entry->id >> 16);
        return true;
    }
    return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
}

namespace {

// Two passes of a circular three-tap filter, then back to the peak before.
void filterTwice(float* v, float side, float centre) {
    float before = 0;
    for (int32_t k = 0; k < 128; ++k) before = std::max(before, std::fabs(v[k]));
    for (int pass = 0; pass < 2; ++pass) {
        // Each pass reads from a copy, since a value already filtered must not feed its neighbour.
        // Column 0 and column 127 are neighbours.
        float in[128];
        std::copy(v, v + 128, in);
        for (int32_t k = 0; k < 128; ++k) v[k] = side * in[(k + 127) % 128] + centre * in[k] + side * in[(k + 1) % 128];
    }
    float after = 0;
    for (int32_t k = 0; k < 128; ++k) after = std::max(after, std::fabs(v[k]));
    // A row that is all zero afterwards has no peak to scale by and is left as it is.
    if (after > 0)
        for (int32_t k = 0; k < 128; ++k) v[k] *= before / after;
}

}  // namespace

void OX_View_Multipoint::runCommand(int32_t command) {
    const int32_t n = points();
    const int32_t w = selectedWave;
    // Sets both sides of the selected points, or of the whole edited wave when nothing is
    // selected.
    auto setTensions = [&](float value) {
        for (int32_t i = 0; i < kMaxPoints; ++i)
            if (selectedCount == 0 || selected[i]) curve.tensionIn[w][i] = curve.tensionOut[w][i] = value;
    };
    switch (command) {
        case kCopyWaveset:
            gClipboard.curve = curve;
            gClipboard.waves = waveValues;
            gClipboardFilled = true;
            return;
        case kPasteWaveset:
            if (!gClipboardFilled) return;
            curve = gClipboard.curve;
            waveValues = gClipboard.waves;
            // Passes the pasted count through points() before it is stored and sent.
            curve.numPoints = points();
            clearSelection();
            sendCurve();
            sendWaves();
            markAllChanged();
            return;
        case kInsert:
            // The point count is tested again here, because the block may have changed since the
            // menu was built.
            if (n >= kMaxPoints) return;
            insertPoint(insertX, insertY);
            sendCurve();
            markAllChanged();
            return;
        case kRemove:
            if (n >= 5) removePoint(removeIndex);
            return;
        case kSmooth:
            setTensions(1.0f / 3.0f);
            break;
        case kLinear:
            setTensions(0);
            break;
        case kPeaks:
            setTensions(-1);
            break;
        case kDistribute: {
            if (n < 2) return;
            // The spacing is 1/n because the end dot takes the place at x = 1: four points land at
            // 0, 0.25, 0.5 and 0.75.
            const float each = 1.0f / static_cast<float>(n);
            float x = 0;
            for (int32_t i = 1; i < n; ++i) {
                x += each;
                curve.x[w][i] = x;
            }
            break;
        }
        case kLineUp: {
            if (selectedCount < 3) {
                if (n < 2) return;
                // With fewer than three points selected, the wave becomes flat at the height of
                // point 0.
                for (int32_t i = 1; i < n; ++i) curve.y[w][i] = curve.y[w][0];
                break;
            }
            // Finds the first and last selected points, which define the line the others are
            // placed on.
            int32_t s = -1, e = -1;
            for (int32_t i = 0; i < n; ++i)
                if (selected[i]) {
                    if (s < 0) s = i;
                    e = i;
                }
            if (s < 0) {
                OX_STD::print("damn, havn't found selected start...");
                return;
            }
            if (e < 0) {
                OX_STD::print("damn, havn't found selected end...");
                return;
            }
            float dy = curve.y[w][e] - curve.y[w][s], dx = curve.x[w][e] - curve.x[w][s];
            // Avoids a division by zero when both ends share the same x; the clamp below bounds
            // the result.
            if (dx == 0) dx = 1e-9f;
            // With point 0 in the selection the slope is zero, so the selected points all take its
            // height.
            if (s == 0) {
                dy = 0;
                dx = 1;
            }
            // From (0.25, -0.5) to (0.75, 0.5), a selected point at x = 0.5 gets -0.5 + 0.25 * 1 /
            // 0.5 = 0. Unselected points in between keep their height.
            for (int32_t j = s + 1; j < n; ++j)
                if (selected[j])
                    curve.y[w][j] = std::clamp(curve.y[w][s] + (curve.x[w][j] - curve.x[w][s]) * dy / dx, -1.0f, 1.0f);
            break;
        }
        case kBlur:
        case kSharpen:
        case kMaximize: {
            float* v = waveValues.values[w];
            if (command == kBlur) filterTwice(v, 0.25f, 0.5f);
            if (command == kSharpen) filterTwice(v, -0.1f, 0.8f);
            if (command == kMaximize) {
                // Both start at 0, so the measured range includes zero: a row running from 0 to
                // 0.5 is stretched to -1 to 1, while an all-zero row is left alone.
                float hi = 0, lo = 0;
                for (int32_t k = 0; k < kColumns; ++k) {
                    hi = std::max(hi, v[k]);
                    lo = std::min(lo, v[k]);
                }
                if (hi - lo > 0)
                    for (int32_t k = 0; k < kColumns; ++k) v[k] = (v[k] - (hi + lo) / 2) * 2 / (hi - lo);
            }
            // These commands change the wave block, so they send it and return before the curve
            // block is sent below.
            sendWaves();
            markChanged(w);
            return;
        }
        default:
            return;
    }
    sendCurve();
    markChanged(w);
}
