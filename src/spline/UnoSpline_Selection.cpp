// Selection, point moves and loop marks of the curve block: what the editor's
// point, region and grid tools and its selection and loop commands do to a
// curve. Runs on the editor's thread on its working copy; no locking.
#include <cmath>

#include "OrvexFrame/std/OX_STD.h"
#include "spline/UnoSpline_Array.h"

namespace UnoSpline {

namespace {

// PF_SEGMENT_SELECTED on a point describes the segment to its right. Deselecting a point drops
// both of its own flags, but its left neighbour keeps a segment flag until getSelectedRanges or
// toSVG recomputes it.
constexpr uint16_t kAnySelectionFlags = PF_SELECTED | PF_SEGMENT_SELECTED;
// updateLoopMarks settles within two swaps; more rounds mean marks that
// disagree with their own x values (a NaN, for instance).
constexpr int kMaxLoopMarkRounds = 8;

inline bool isSelected(const Point& p) { return (p.flags & PF_SELECTED) != 0; }
inline void select(Point& p) { p.flags |= PF_SELECTED; }
inline void clearPointSelection(Point& p) { p.flags &= static_cast<uint16_t>(~kAnySelectionFlags); }
inline void setSelected(Point& p, bool on) { on ? select(p) : clearPointSelection(p); }

inline bool isClosedShape(const Array& a) { return (a.options & (OPT_CLOSE_SHAPE_LEFT | OPT_CLOSE_SHAPE_RIGHT)) != 0; }

inline float selectionDistance(Float2 a, Float2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

int32_t indexOfUnsorted(const Array& a, int32_t unsortedIndex) {
    const int32_t n = a.pointsInUse();
    for (int32_t i = 0; i < n; ++i)
        if (a.points[i].indexUnsorted == unsortedIndex) return i;
    return -1;
}

}  // namespace

// Modes 0, 1 and 3 first limit delta for the selection as a whole; in other modes only the clamp
// in moveBy applies, point by point, so points can pile up at an edge. Mode 0 also stops at
// unselected neighbours, and mode 3 drags the later points along in x.
void Array::moveSelectedPoints(int32_t mode, Float2 delta) {
    const int32_t n = pointsInUse();
    if (n < 1) return;
    const bool envelope = (options & OPT_ENVELOPE) != 0;
    const float x0 = points[0].XY.x;
    const float xl = points[n - 1].XY.x;
    const bool firstSelected = isSelected(points[0]);
    const bool lastSelected = n > 1 && isSelected(points[n - 1]);

    if (mode == 0 || mode == 1 || mode == 3) {
        OX_Rect box;
        bool haveBox = false;
        for (int32_t i = 1; i <= n - 2; ++i) {
            if (!isSelected(points[i])) continue;
            if (haveBox) {
                box.includePoint(points[i].XY);
            } else {
                box.fromPoints(points[i].XY, points[i].XY);
                haveBox = true;
            }
        }
        // The ends contribute their y only: they never move sideways here
        // (or the last one moves as far as the others do).
        for (int32_t end : {0, n - 1}) {
            if (end == n - 1 && n == 1) break;
            if (!isSelected(points[end])) continue;
            if (haveBox) {
                box.includePoint({box.x, points[end].XY.y});
            } else {
                box.fromPoints(points[end].XY, points[end].XY);
                haveBox = true;
            }
        }
        const float X = envelope ? ((mode == 3 || lastSelected) ? 128.0f : xl) : 1.0f;
        Float2 lower = {-box.x, -box.y};
        // The room left around the box. With selected y values from 0.2 to 0.9, delta.y is held
        // between -0.2 and 0.1, so a drag of 0.3 lifts the selected points by 0.1.
        Float2 upper = {X - (box.x + box.w), 1.0f - (box.y + box.h)};
        if (mode == 0) {
            // A selected point may reach an unselected neighbour but not pass it: at 0.5 between
            // 0.4 and 0.7 it allows delta.x from -0.1 to 0.2. The loop leaves out both ends, so i
            // - 1 and i + 1 exist.
            for (int32_t i = 1; i <= n - 2; ++i) {
                if (!isSelected(points[i])) continue;
                const float x = points[i].XY.x;
                if (!isSelected(points[i - 1])) lower.x = std::fmax(lower.x, points[i - 1].XY.x - x);
                if (!isSelected(points[i + 1])) upper.x = std::fmin(upper.x, points[i + 1].XY.x - x);
            }
        }
        // Later points follow by the same amount, so moving left can only close the gap before the
        // first selected point. If that is point 0, which is fixed in x, its followers would run
        // into it, hence no leftward move at all.
        if (mode == 3 && delta.x < 0.0f) {
            if (firstSelected) {
                lower.x = 0.0f;
            } else {
                for (int32_t i = 1; i < n; ++i) {
                    if (isSelected(points[i]) && !isSelected(points[i - 1])) {
                        lower.x = points[i - 1].XY.x - points[i].XY.x;
                        break;
                    }
                }
            }
        }
        delta.x = delta.x <= lower.x ? lower.x : std::fmin(delta.x, upper.x);
        delta.y = delta.y <= lower.y ? lower.y : std::fmin(delta.y, upper.y);
    }

    const float xmax = envelope ? 128.0f : xl;
    const auto moveBy = [&](Point& p, float dx, float dy) {
        p.XY.x = std::fmin(xmax, std::fmax(x0, p.XY.x + dx));
        p.XY.y = std::fmin(1.0f, std::fmax(0.0f, p.XY.y + dy));
    };
    if (firstSelected) moveBy(points[0], 0.0f, delta.y);
    if (n > 1) {
        if (lastSelected) {
            moveBy(points[n - 1], envelope ? delta.x : 0.0f, delta.y);
        } else if (mode == 3) {
            moveBy(points[n - 1], delta.x, 0.0f);
        }
    }
    // In mode 3 an unselected point joins in x once a selected one has been passed: with only
    // point 2 of 0 to 4 selected, point 1 stays and 3 shifts by delta.x. The last point was
    // handled above.
    bool following = firstSelected;
    for (int32_t i = 1; i <= n - 2; ++i) {
        if (isSelected(points[i])) {
            moveBy(points[i], delta.x, delta.y);
            following = true;
        } else if (mode == 3 && following) {
            moveBy(points[i], delta.x, 0.0f);
        }
    }
    // Points can pass one another outside mode 0, so the order is restored before updateLoopMarks
    // reads the marked points.
    sortByX(2);
    if (envelope) updateLoopMarks();
}

// Refreshes the segment flags, then appends first and last pairs to ranges without clearing it.
// True means the whole curve: all points selected, no selected segment, or fewer than two points.
// That pair holds positions 0 and n - 1, whereas partial runs are given as indexUnsorted values.
bool Array::getSelectedRanges(std::vector<int32_t>& ranges) {
    const int32_t n = pointsInUse();
    int32_t selectedSegments = 0;
    bool all = true;
    for (int32_t i = 0; i < n; ++i) {
        all = all && isSelected(points[i]);
        if (i + 1 >= n) break;
        if (isSelected(points[i]) && isSelected(points[i + 1])) {
            points[i].flags |= PF_SEGMENT_SELECTED;
            ++selectedSegments;
        } else {
            points[i].flags &= static_cast<uint16_t>(~PF_SEGMENT_SELECTED);
        }
    }
    if (selectedSegments == 0 || all || n < 2) {
        if (n >= 2) {
            ranges.push_back(0);
            ranges.push_back(n - 1);
        }
        return true;
    }
    int32_t first, end;
    activeRange(first, end);
    bool open = false;
    int32_t runFirst = 0, runLast = 0;
    const auto close = [&] {
        // A lone selected point has equal ends and makes no range. Where indexUnsorted equals the
        // position, selecting 1, 2, 3 and 5 yields just the pair 1, 3.
        if (open && runFirst < runLast) {
            ranges.push_back(runFirst);
            ranges.push_back(runLast);
        }
        open = false;
    };
    for (int32_t i = first; i < end; ++i) {
        const Point& p = points[i];
        if (isSelected(p)) {
            if (!open) {
                open = true;
                runFirst = runLast = p.indexUnsorted;
            } else {
                runLast = p.indexUnsorted;
            }
        } else {
            close();
        }
    }
    close();
    return false;
}

// An empty selection counts as a result, with y 0. False means that x lies at an unselected point,
// in a segment without both ends selected, or outside the curve; *yOut is then left untouched.
bool Array::evaluateSelection(float* yOut, float x) const {
    const int32_t n = pointsInUse();
    bool any = false;
    for (int32_t i = 0; i < n && !any; ++i) any = isSelected(points[i]);
    if (!any) {
        if (yOut) *yOut = 0.0f;
        return true;
    }
    int32_t first, end;
    activeRange(first, end);
    // Going backwards, the last of several selected points at the same x gives the value: with y
    // 0.2 and then 0.8 at x 0.5 the result is 0.8.
    for (int32_t i = end - 1; i >= first; --i) {
        if (isSelected(points[i]) && points[i].XY.x == x) {
            if (yOut) *yOut = points[i].XY.y;
            return true;
        }
    }
    for (int32_t i = 0; i + 1 < n; ++i) {
        if (points[i].XY.x < x && x < points[i + 1].XY.x) {
            if (!isSelected(points[i]) || !isSelected(points[i + 1])) return false;
            if (yOut) *yOut = evaluate(true, x);
            return true;
        }
    }
    return false;
}

void Array::modifySelection(int32_t mode) {
    const int32_t n = pointsInUse();
    if (n == 0 || mode < 0 || mode > 4) return;
    const bool closed = isClosedShape(*this);
    bool old[kCapacity];
    for (int32_t i = 0; i < n; ++i) old[i] = isSelected(points[i]);
    int32_t first, end;
    activeRange(first, end);
    const auto noneSelected = [&] {
        for (int32_t i = 0; i < n; ++i)
            if (isSelected(points[i])) return false;
        return true;
    };

    switch (mode) {
        case 0: {  // move left
            for (int32_t i = 0; i + 1 < n; ++i) setSelected(points[i], old[i + 1]);
            clearPointSelection(points[n - 1]);
            // A closed shape treats the first and last points as one, so they are selected
            // together. With five points and 0 and 4 selected, the move left leaves just point 3,
            // where both old selections land.
            if (closed) {
                setSelected(points[n - 1], isSelected(points[0]));
                if (n >= 2) setSelected(points[n - 2], old[0]);
                if (n == 2) setSelected(points[n - 1], old[0]);
            }
            // The selection has run off the left end, or there was none, so it starts again at the
            // last point.
            if (noneSelected()) {
                select(points[n - 1]);
                if (closed) select(points[0]);
            }
            break;
        }
        case 1: {  // move right
            for (int32_t i = first; i < end; ++i) setSelected(points[i], i > first && old[i - 1]);
            clearPointSelection(points[0]);
            if (closed && n >= 3) {
                clearPointSelection(points[n - 1]);
                // Reaching the last point of a closed shape means reaching point 0 too: with five
                // points and 3 selected, the move right selects 4 and 0.
                if (old[n - 2]) {
                    select(points[n - 1]);
                    select(points[0]);
                }
            }
            if (noneSelected()) {
                select(points[0]);
                if (closed) select(points[n - 1]);
            }
            break;
        }
        case 2: {  // expand left
            for (int32_t i = 0; i + 1 < n; ++i)
                if (old[i] || old[i + 1]) select(points[i]);
            if (closed) setSelected(points[n - 1], isSelected(points[0]));
            if (noneSelected()) {
                select(points[n - 1]);
                if (closed) select(points[0]);
            }
            break;
        }
        case 3: {  // expand right
            // Reading old matters here: with the live flags, point 2 would select 3, then 3 would
            // select 4, and so on to the end of the range.
            for (int32_t i = first; i < end; ++i)
                if (old[i] || (i > 0 && old[i - 1])) select(points[i]);
            if (noneSelected()) {
                select(points[0]);
                if (closed) select(points[n - 1]);
            }
            break;
        }
        case 4: {  // select similar, from the selection as it was at the start
            uint16_t flags[kCapacity];
            for (int32_t i = 0; i < n; ++i) flags[i] = points[i].flags;
            std::vector<int32_t> group, singles;
            bool inGroup = false;
            for (int32_t i = first; i < end; ++i) {
                const bool selected = (flags[i] & PF_SELECTED) != 0;
                const bool segment = (flags[i] & PF_SEGMENT_SELECTED) != 0;
                const int32_t id = points[i].indexUnsorted;
                // A group is a run of selected segments plus the point that ends it: segment flags
                // on 2 and 3 give 2, 3, 4, and the missing flag on 4 closes it. Selected points
                // outside such runs go to singles. The segment flags are used as they were last
                // computed, not refreshed here.
                if (inGroup) {
                    group.push_back(id);
                    if (!segment) {
                        selectSimilarShapes(group);
                        group.clear();
                        inGroup = false;
                    }
                } else if (selected && segment) {
                    group.push_back(id);
                    inGroup = true;
                } else if (selected) {
                    singles.push_back(id);
                }
            }
            if (!singles.empty()) selectSimilarPoints(singles);
            break;
        }
        default:
            break;
    }
}

// Looks for runs of consecutive points that are a shifted copy of the group; rotation and scaling
// do not match, and handles are not compared. Refusing fewer than two indices also keeps the
// divisor m - 1 from being zero.
void Array::selectSimilarShapes(const std::vector<int32_t>& indices) {
    const int32_t n = pointsInUse();
    const int32_t m = static_cast<int32_t>(indices.size());
    if (m < 2 || m > n) return;
    std::vector<int32_t> g(static_cast<size_t>(m));
    for (int32_t j = 0; j < m; ++j) {
        g[size_t(j)] = indexOfUnsorted(*this, indices[size_t(j)]);
        if (g[size_t(j)] < 0) return;
    }
    float length = 0.0f;
    for (int32_t j = 1; j < m; ++j) length += selectionDistance(points[g[size_t(j)]].XY, points[g[size_t(j - 1)]].XY);
    // One percent of the group's mean point distance: for (0.1, 0.2) and (0.3, 0.6) that is about
    // 0.0045.
    const float tolerance = 0.01f * length / static_cast<float>(m - 1);
    for (int32_t s = 0; s <= n - m - 1; ++s) {
        // The shift of the run's first point, which the other points must share within the
        // tolerance. For the group (0.1, 0.2), (0.3, 0.6) the run (0.5, 0.2), (0.7, 0.6) has the
        // shift (0.4, 0) twice and matches.
        const Float2 o = points[s].XY - points[g[0]].XY;
        bool match = true;
        for (int32_t j = 1; j < m && match; ++j)
            match = selectionDistance(points[s + j].XY - points[g[size_t(j)]].XY, o) <= tolerance;
        if (!match) continue;
        OX_STD::print("found similar shape");
        for (int32_t j = 0; j < m; ++j) {
            OX_STD::print("P %d", s + j);
            select(points[s + j]);
        }
    }
}

void Array::selectSimilarPoints(const std::vector<int32_t>& indices) {
    const int32_t n = pointsInUse();
    // The unit direction from point k to a neighbour, when that segment is
    // longer than 0.001.
    const auto direction = [&](int32_t k, int32_t neighbour, Float2& out) {
        if (neighbour < 0 || neighbour >= n) return false;
        const Float2 d = points[neighbour].XY - points[k].XY;
        const float len = std::hypot(d.x, d.y);
        // The negated test refuses a NaN length too. When a direction is missing for either point,
        // the caller skips the direction test and the handles alone decide.
        if (!(len > 0.001f)) return false;
        out = d / len;
        return true;
    };
    for (int32_t id : indices) {
        OX_STD::print("index_ref %d", id);
        const int32_t r = indexOfUnsorted(*this, id);
        if (r < 0) continue;
        const Point& ref = points[r];
        for (int32_t q = 0; q < n; ++q) {
            OX_STD::print("p %d", q);
            Point& p = points[q];
            if (isSelected(p)) continue;
            bool similar = true;
            // The in side is compared only when neither point is flagged PF_FIRST, and the out
            // side below only when neither is flagged PF_LAST. A side left out counts as similar.
            if (!((ref.flags | p.flags) & PF_FIRST)) {
                if (selectionDistance(ref.IV, p.IV) > 0.1f) {
                    OX_STD::print("Hier1");
                    similar = false;
                } else {
                    Float2 a, b;
                    if (direction(r, r - 1, a) && direction(q, q - 1, b)) {
                        const float d = selectionDistance(a, b);
                        OX_STD::print("Hier2 %f", double(d));
                        // Between unit vectors a distance of 0.2 means an angle of about 11.5
                        // degrees, from 2 sin(angle / 2) = 0.2.
                        if (d > 0.2f) similar = false;
                    }
                }
            }
            if (similar && !((ref.flags | p.flags) & PF_LAST)) {
                if (selectionDistance(ref.OV, p.OV) > 0.1f) {
                    OX_STD::print("Hier3");
                    similar = false;
                } else {
                    Float2 a, b;
                    if (direction(r, r + 1, a) && direction(q, q + 1, b)) {
                        const float d = selectionDistance(a, b);
                        OX_STD::print("Hier4 %f", double(d));
                        if (d > 0.2f) similar = false;
                    }
                }
            }
            if (similar) {
                OX_STD::print("SELECTING %d", q);
                select(p);
            } else {
                // p is unselected here, so the segment it starts cannot count as selected.
                p.flags &= static_cast<uint16_t>(~PF_SEGMENT_SELECTED);
            }
        }
    }
}

namespace {

// Puts the start (or end) mark on one point. The last point of the range
// carrying the other mark, when it lies on the wrong side of the point,
// gives its mark to the point as well: the loop then has zero length.
void markLoopPoint(Array& a, int32_t index, bool start) {
    const int32_t n = a.pointsInUse();
    if (index < 0 || index >= n) return;
    const uint16_t mark = start ? PF_LOOP_START : PF_LOOP_END;
    const uint16_t other = start ? PF_LOOP_END : PF_LOOP_START;
    int32_t first, end;
    a.activeRange(first, end);
    Point& p = a.points[index];
    if (first == end) {
        p.flags |= mark;
        return;
    }
    int32_t R = -1;
    // Clears the mark throughout the active range, p included if it lies there, which is why p
    // gets it only after the loop. R ends as the last carrier of the other mark, or -1.
    for (int32_t i = first; i < end; ++i) {
        a.points[i].flags &= static_cast<uint16_t>(~mark);
        if (a.points[i].flags & other) R = i;
    }
    p.flags |= mark;
    if (R >= 0) {
        const Point& r = a.points[R];
        const bool wrongSide = start ? (r.XY.x < p.XY.x || r.indexUnsorted < p.indexUnsorted)
                                     : (r.XY.x > p.XY.x || p.indexUnsorted < r.indexUnsorted);
        // With the end mark at x 0.4, placing the start at 0.6 takes the end mark to 0.6 as well;
        // updateLoopMarks then sets both loopStartX and loopEndX to 0.6.
        if (wrongSide) {
            a.points[R].flags &= static_cast<uint16_t>(~other);
            p.flags |= other;
        }
    }
    a.updateLoopMarks();
}

}  // namespace

void Array::setLoopStartPoint(int32_t index) {
    OX_STD::print("setLoopStartPoint");
    markLoopPoint(*this, index, true);
}

void Array::setLoopEndPoint(int32_t index) {
    OX_STD::print("setLoopEndPoint");
    markLoopPoint(*this, index, false);
}

// Works by exact x, so several points at x can all get the start mark. An end mark left of x moves
// to the last point at x; if no point lies there it is dropped, and loopStartX alone holds the
// start.
void Array::setLoopStart(float x) {
    OX_STD::print("setLoopStart");
    int32_t first, end;
    activeRange(first, end);
    bool removedEnd = false;
    int32_t lastAtX = -1;
    for (int32_t i = first; i < end; ++i) {
        Point& p = points[i];
        if (p.XY.x == x) {
            p.flags |= PF_LOOP_START;
            lastAtX = i;
        } else {
            p.flags &= static_cast<uint16_t>(~PF_LOOP_START);
        }
        if (p.XY.x < x && (p.flags & PF_LOOP_END)) {
            p.flags &= static_cast<uint16_t>(~PF_LOOP_END);
            removedEnd = true;
        }
    }
    if (removedEnd && lastAtX >= 0) points[lastAtX].flags |= PF_LOOP_END;
    loopStartX = x;
}

// Of several points at x only the last gets the end mark, and a start mark from further right goes
// to the first. With points 3 and 4 at 0.5 and the start at 0.8, setLoopEnd(0.5) puts the start on
// 3 and the end on 4.
void Array::setLoopEnd(float x) {
    OX_STD::print("setLoopEnd");
    int32_t first, end;
    activeRange(first, end);
    bool removedStart = false;
    int32_t firstAtX = -1, lastAtX = -1;
    for (int32_t i = first; i < end; ++i) {
        Point& p = points[i];
        if (p.XY.x > x && (p.flags & PF_LOOP_START)) {
            p.flags &= static_cast<uint16_t>(~PF_LOOP_START);
            removedStart = true;
        }
        if (p.XY.x != x) {
            p.flags &= static_cast<uint16_t>(~PF_LOOP_END);
        } else {
            if (firstAtX < 0) firstAtX = i;
            lastAtX = i;
        }
    }
    if (lastAtX >= 0) {
        points[lastAtX].flags |= PF_LOOP_END;
        if (removedStart) points[firstAtX].flags |= PF_LOOP_START;
    }
    loopEndX = x;
}

void Array::logLoopMarks(const char* label) const {
    int32_t first, end;
    activeRange(first, end);
    int32_t starts = 0, ends = 0, both = 0;
    for (int32_t i = first; i < end; ++i) {
        const uint16_t f = points[i].flags;
        starts += (f & PF_LOOP_START) ? 1 : 0;
        ends += (f & PF_LOOP_END) ? 1 : 0;
        both += ((f & PF_LOOP_START) && (f & PF_LOOP_END)) ? 1 : 0;
    }
    if (starts > 1 || ends > 1) OX_STD::print("%s numStarts %d numEnds %d identical %d", label, starts, ends, both);
}

// Brings marks and stored x values into agreement. A mark sets its value; a value without a mark
// stays and is compared with the other mark. Changing a mark leads to another round, which reads
// the values again from the new marks.
void Array::updateLoopMarks() {
    int32_t first, end;
    activeRange(first, end);
    for (int round = 0;; ++round) {
        if (round == kMaxLoopMarkRounds) {
            OX_STD::print("Warning: loop marks still inconsistent after %d rounds", kMaxLoopMarkRounds);
            return;
        }
        logLoopMarks("eval1");
        int32_t S = -1, E = -1;
        for (int32_t i = first; i < end; ++i) {
            if (points[i].flags & PF_LOOP_START) S = i;
            if (points[i].flags & PF_LOOP_END) E = i;
        }
        if (S >= 0) loopStartX = points[S].XY.x;
        if (E >= 0) loopEndX = points[E].XY.x;
        logLoopMarks("eval2");
        if (S == E) return;  // the same point, or neither
        if (S >= 0 && E >= 0) {
            // Marks in the wrong order trade places: with the start at 0.8 and the end at 0.3, the
            // next round stores 0.3 and 0.8 and returns.
            if (points[S].XY.x <= points[E].XY.x) return;
            logLoopMarks("eval3");
            points[S].flags = static_cast<uint16_t>((points[S].flags & ~PF_LOOP_START) | PF_LOOP_END);
            points[E].flags = static_cast<uint16_t>((points[E].flags & ~PF_LOOP_END) | PF_LOOP_START);
            logLoopMarks("eval4");
        } else if (S >= 0) {
            // No point carries the end mark, so loopEndX decides. With the start at 0.8 and
            // loopEndX 0.6 the point gets both marks, and the next round finds S == E with both
            // values at 0.8. The branch below mirrors this for a missing start.
            if (points[S].XY.x < loopEndX) return;
            points[S].flags |= PF_LOOP_END;
            logLoopMarks("eval5");
        } else {
            if (loopStartX < points[E].XY.x) return;
            points[E].flags |= PF_LOOP_START;
            logLoopMarks("eval6");
        }
    }
}

}  // namespace UnoSpline
