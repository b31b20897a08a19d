// The data graph's user actions: hover read-out over frequency curves
// (frequency, note and cents, level, relation to the highest peak), peak
// markers set and erased with the mouse, the context menu (graph mode,
// hover mode, "Copy Peaks") with the peak text it copies, and modulation
// sources or parameters dropped onto an oscilloscope to choose its signals.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include <fmt/format.h>

#include "OX_View/Controls/graphs/OX_View_DataGraph.h"
#include "OX_View/Controls/common/OX_View_PolledBlock.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_Interface.h"
#include "clipboard/OX_Clipboard.h"
#include "clipboard/OX_CopyPaste.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

// Both reaches are distances in pixels: how far the pointer may be from a curve point to pick it,
// and from a marker to erase it.
constexpr float kHoverReach = 100;
constexpr float kMarkerReach = 6;
// Hovering by mouse movement and its menu entries need a graph of at least this size.
constexpr float kLargeWidth = 800, kLargeHeight = 500;
constexpr uint32_t kContextClick = 2;
constexpr int32_t kSourceKindModulation = 0, kSourceKindParameter = 4;

// Smaller y is higher on screen, so a peak is a local minimum of y. Both comparisons are strict,
// so a flat top is no peak. j needs a neighbour on each side.
bool isPeak(const std::vector<vec2>& p, size_t j) { return p[j].y < p[j - 1].y && p[j].y < p[j + 1].y; }

}  // namespace

// Exact up to rounding at powers of two; 440 gives about 8.786. Zero, negative and NaN input give
// 0.
float OX_View_DataGraph::fastLog2(float x) {
    if (!(x > 0)) return 0;
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int32_t e = static_cast<int32_t>((bits >> 23) & 0xff) - 127;
    const float m = 1.0f + static_cast<float>(bits & 0x7fffff) / 8388608.0f;
    return static_cast<float>(e - 1) + ((-1.0f / 3.0f * m + 2.0f) * m - 2.0f / 3.0f);
}

// Each pixel multiplies the frequency by the same factor q, from axisValues[1] at the left edge to
// axisValues[0] at the right. An axis from 100 to 10000 gives 1000 at half the width. Limits that
// are not positive, or no width, give 0.
float OX_View_DataGraph::frequencyAt(float x) const {
    const double fMin = axisValues[1], fMax = axisValues[0];
    if (!(fMin > 0) || !(fMax > 0) || !(bounds.w > 0)) return 0;
    const double q = std::exp(std::log(fMax / fMin) / bounds.w);
    return static_cast<float>(fMin * std::pow(q, static_cast<double>(x - bounds.x)));
}

// Turns a pixel height back into a curve value. With bounds.y = 0, h = 200, offset 0.5 and scale
// 0.02, value 0 lies at y = 100, and y = 60 gives 10.
float OX_View_DataGraph::levelAt(int32_t curve, float y) const {
    const float h = bounds.h;
    return (y - (bounds.y + (1 - curveOffset[curve]) * h)) * (-1 / (curveScale[curve] * h));
}

// Picks the curve point nearest to p, fills the callout texts for it and returns its position, or
// {-1, -1} when nothing is within reach. hoverCurve keeps the chosen curve for peaksText; without
// a frequency curve it is left unchanged.
vec2 OX_View_DataGraph::analyseHover(vec2 p, int32_t* curveOut) {
    hoverPoint = {-1, -1};
    if (!getParamInfo(kPortValue) || !frequencyAxis) {
        if (curveOut) *curveOut = hoverCurve;
        return hoverPoint;
    }
    hoverCurve = -1;
    std::vector<vec2> peaks[kMaxCurves];
    vec2 highest[kMaxCurves];
    for (int32_t c = 0; c < kMaxCurves; ++c) {
        // The start height lies far down, so the first peak above it takes over.
        highest[c] = {-1, 2000};
        const std::vector<vec2>& cp = curvePoints[c];
        if (cp.size() < 3) continue;
        // The first and last point are left out because isPeak reads both neighbours.
        for (size_t j = 1; j + 1 < cp.size(); ++j) {
            if (!isPeak(cp, j)) continue;
            peaks[c].push_back(cp[j]);
            if (cp[j].y < highest[c].y) highest[c] = cp[j];
        }
    }
    float best = 1000;
    vec2 chosen{-1, -1};
    for (int32_t c = 0; c < kMaxCurves; ++c) {
        // Peak mode searches the local peaks alone, closest mode each point of the curve.
        const std::vector<vec2>& list = hoverMode == kHoverClosest ? curvePoints[c] : peaks[c];
        if (hoverMode == kHoverClosest && list.size() < 3) continue;
        for (const vec2& q : list) {
            const float d = std::hypot(q.x - p.x, q.y - p.y);
            // Strict, so at equal distance the earlier curve and the earlier point win.
            if (d < best) {
                best = d;
                chosen = q;
                hoverCurve = c;
            }
        }
    }
    if (!(best < kHoverReach)) {
        hoverCurve = -1;
        if (curveOut) *curveOut = hoverCurve;
        return hoverPoint;
    }
    const int32_t c = hoverCurve;
    const vec2 m = highest[c];
    hoverPoint = chosen;
    const float f = frequencyAt(chosen.x), fm = frequencyAt(m.x);
    // MIDI note number with fraction: 440 Hz is 69 and an octave adds 12. For 450 Hz B is about
    // 69.39, which gives note 69 and 39 cents; rounding to the nearest note keeps the cents
    // between -50 and 50.
    const float B = (fastLog2(f) - fastLog2(440.0f)) * 12 + 69;
    const int32_t note = static_cast<int32_t>(std::floor(B + 0.5f));
    const int32_t cents = static_cast<int32_t>(std::floor((B - static_cast<float>(note)) * 100 + 0.5f));
    HoverCallout& t = hoverCallout;
    OX_STD::snprintf(t.hoverFrequencyText, sizeof t.hoverFrequencyText, "%f Hz (%M %d Cents)", static_cast<double>(f),
                     note, cents);
    const float ratio = f / fm;
    // Ratios under one half are easier to read inverted: 110 Hz against a maximum at 440 Hz shows
    // 1/4 instead of 0.25.
    if (ratio >= 0.5f)
        OX_STD::snprintf(t.hoverMaxText, sizeof t.hoverMaxText, "max @ %fHz (x %f)", static_cast<double>(fm),
                         static_cast<double>(ratio));
    else
        OX_STD::snprintf(t.hoverMaxText, sizeof t.hoverMaxText, "max @ %fHz (x 1/%f)", static_cast<double>(fm),
                         static_cast<double>(1 / ratio));
    const float lv = levelAt(c, chosen.y), lm = levelAt(c, m.y);
    OX_STD::snprintf(t.hoverLevelText, sizeof t.hoverLevelText, "%.1fdB", static_cast<double>(lv));
    OX_STD::snprintf(t.hoverMaxLevelText, sizeof t.hoverMaxLevelText, "max @ %.1fdB (d %.1fdB )",
                     static_cast<double>(lm), static_cast<double>(lv - lm));
    redraw();
    if (curveOut) *curveOut = hoverCurve;
    return hoverPoint;
}

void OX_View_DataGraph::mouseMoved(const vec2*, const vec2* current) {
    if (!current) return;
    if (bounds.w >= kLargeWidth && bounds.h >= kLargeHeight && getParamInfo(kPortValue) && frequencyAxis)
        analyseHover(*current);
}

// hoverCurve is kept when the pointer leaves, so peaksText still limits itself to the curve
// hovered last.
void OX_View_DataGraph::mouseExited() {
    if (hoverPoint.x >= 0) redraw();
    hoverPoint = {-1, -1};
}

// Decides what the following drag does: a press on a marker starts erasing, a press elsewhere on a
// frequency curve graph starts marking. The result is true when one of the two began.
bool OX_View_DataGraph::mouseDown(const vec2* point, uint32_t modifiers) {
    peakEditMode = 0;
    if (!point) return false;
    if (modifiers & kContextClick) return performContextMenu(point, modifiers);
    if (getParamInfo(kPortValue) && frequencyAxis) {
        peakEditMode = 1;
        for (int32_t i = 0; i < kMaxCurves; ++i)
            for (vec2& marker : peakMarkers[i]) {
                vec2 at;
                if (markerPosition(i, marker, &at) && std::hypot(at.x - point->x, at.y - point->y) < kMarkerReach) {
                    // Overwriting the entry instead of removing it keeps the list intact while
                    // this loop walks through it.
                    marker = {-1, -1};
                    peakEditMode = 2;
                }
            }
        // Runs the first drag step now, so a plain click without movement already sets a marker.
        mouseDrag(point);
    }
    redraw();
    return peakEditMode != 0;
}

// Marking adds a marker at each curve point the pointer snaps to, so one drag can set several;
// erasing clears each marker the pointer comes near.
void OX_View_DataGraph::mouseDrag(const vec2* point) {
    if (!point) return;
    if (peakEditMode == 1) {
        int32_t c = -1;
        const vec2 d = analyseHover(*point, &c);
        if ((d.x == -1 && d.y == -1) || c < 0) return;
        // Markers are kept as frequency and level, not pixels, so they can be placed again after
        // the size or the axis changes.
        const vec2 marker{frequencyAt(d.x), levelAt(c, d.y)};
        // The same curve point gives exactly the same frequency, so equality is enough to update
        // its level instead of adding a second marker.
        auto same = std::find_if(peakMarkers[c].begin(), peakMarkers[c].end(),
                                 [&](vec2 m) { return m.x == marker.x; });
        if (same != peakMarkers[c].end())
            same->y = marker.y;
        else
            peakMarkers[c].push_back(marker);
        redraw();
    } else if (peakEditMode == 2) {
        for (int32_t i = 0; i < kMaxCurves; ++i)
            for (vec2& marker : peakMarkers[i]) {
                vec2 at;
                if (markerPosition(i, marker, &at) && std::hypot(at.x - point->x, at.y - point->y) < kMarkerReach)
                    marker = {-1, -1};
            }
    }
}

// The edit mode may stay set here because the next mouseDown resets it first.
void OX_View_DataGraph::mouseUp(const vec2*) {}

// ---------------------------------------------------------------------------
// Context menu and the peak text

bool OX_View_DataGraph::performContextMenu(const vec2* point, uint32_t modifiers) {
    if (!viewMan) return false;
    OX_Menu::Menu menu(viewMan);
    // The last two modes are offered just with a scope parameter; an empty name also ends the
    // list.
    const int32_t offered = getParamInfo(kPortScope) ? 5 : 3;
    OX_ViewMan* vm = viewMan;
    for (int32_t i = 0; i < offered && graphModeNames[i][0]; ++i) {
        const std::string name = graphModeNames[i];
        // The action holds copies of the index, name and view manager, not this control, because
        // the mode belongs to the whole process.
        OX_Menu::Action* action = menu.addSimpleAction(name, [i, name, vm] {
            graphMode = i;
            vm->setPreference("DataGraph", "Graph Mode", name.c_str(), 1, 1, true);
        });
        if (action) action->setChecked(i == graphMode);
    }
    const bool frequencyCurves = getParamInfo(kPortValue) && frequencyAxis;
    // Same size limit as in mouseMoved, since the choice has no effect on movement in a smaller
    // graph.
    if (frequencyCurves && bounds.w >= kLargeWidth && bounds.h >= kLargeHeight) {
        menu.addSeparator();
        if (OX_Menu::Action* a = menu.addSimpleAction("Hover Peaks", [this] { hoverMode = kHoverPeaks; }))
            a->setChecked(hoverMode == kHoverPeaks);
        if (OX_Menu::Action* a = menu.addSimpleAction("Hover Closest", [this] { hoverMode = kHoverClosest; }))
            a->setChecked(hoverMode == kHoverClosest);
    }
    if (frequencyCurves) {
        menu.addSeparator();
        menu.addActionNoData("Copy Peaks", true, [this] { copyPeaksToClipboard(); });
    }
    viewMan->popupMenu(*point, static_cast<int32_t>(modifiers), &menu);
    return true;
}

// Lists markers if there are some, otherwise peaks found on the curves, as lines of "frequency
// ratio,level" against a chosen fundamental. Peaks found on the curves are limited to the hovered
// curve when there is one.
std::string OX_View_DataGraph::peaksText() {
    if (!getParamInfo(kPortValue) || !frequencyAxis) return {};
    auto listed = [this](int32_t c) { return hoverCurve == -1 || hoverCurve == c; };
    std::vector<vec2> L[kMaxCurves];
    int32_t count = 0;
    bool markers = false;
    for (const auto& list : peakMarkers) markers = markers || !list.empty();
    if (markers) {
        // Erased markers wait for the next tick to leave the lists; they are
        // no peaks.
        for (int32_t c = 0; c < kMaxCurves; ++c)
            for (const vec2& m : peakMarkers[c])
                if (!(m.x == -1 && m.y == -1)) {
                    L[c].push_back(m);
                    ++count;
                }
    } else {
        const float bottom = bounds.y + bounds.h;
        for (int32_t c = 0; c < kMaxCurves; ++c) {
            const std::vector<vec2>& cp = curvePoints[c];
            if (!listed(c) || cp.size() < 3) continue;
            // Keeps one peak for each stretch above the bottom edge. With the bottom at 300,
            // heights 310, 200, 250, 180, 320, 220, 330 give two entries: 180 replaces 200 as the
            // higher level, 320 arms again and 220 starts the second.
            bool armed = true;
            for (size_t j = 1; j + 1 < cp.size(); ++j) {
                if (isPeak(cp, j) && cp[j].y < bottom) {
                    const vec2 peak{frequencyAt(cp[j].x), levelAt(c, cp[j].y)};
                    if (armed) {
                        L[c].push_back(peak);
                        ++count;
                        armed = false;
                    } else if (peak.y > L[c].back().y) {
                        // back() is valid because armed is cleared only after an entry was added.
                        L[c].back() = peak;
                    }
                } else if (cp[j].y > bottom) {
                    armed = true;
                }
            }
        }
    }
    // The fundamental is the first marker of the first curve that has one, else the hovered point,
    // else the peak that explains most others as harmonics.
    float F = 0;
    if (markers) {
        for (int32_t c = 0; c < kMaxCurves && F == 0; ++c)
            if (!L[c].empty()) F = L[c].front().x;
    } else if (hoverCurve >= 0 && hoverPoint.x >= 0) {
        F = frequencyAt(hoverPoint.x);
    } else {
        int32_t bestCount = 0;
        for (int32_t c = 0; c < kMaxCurves; ++c) {
            if (L[c].size() < 3) continue;
            for (size_t k = 0; k + 1 < L[c].size(); ++k) {
                const float fk = L[c][k].x;
                // Also rejects NaN and keeps the division below away from zero.
                if (!(fk >= 50)) continue;
                int32_t harmonics = 0;
                for (size_t i = k + 1; i < L[c].size(); ++i) {
                    const float r = L[c][i].x / fk;
                    // A higher peak counts when its ratio is within 0.05 of a whole number. Among
                    // 110, 220, 330 and 500 Hz, 110 collects two (2 and 3, but not 4.55) and 220
                    // none, so 110 is chosen.
                    if (std::fabs(r - std::floor(r + 0.5f)) < 0.05f) ++harmonics;
                }
                // Strict, so on a tie the earlier candidate stays.
                if (harmonics > bestCount) {
                    bestCount = harmonics;
                    F = fk;
                }
            }
        }
    }
    if (count == 0) return {};
    // Without a fundamental the ratios become plain frequencies in Hz.
    if (!(F > 0)) F = 1.0f;
    std::string text = fmt::format("Spectral Peaks Fundamental 1.0 = {}Hz\n", static_cast<double>(F));
    for (int32_t c = 0; c < kMaxCurves; ++c) {
        if (!listed(c) || L[c].empty()) continue;
        text += fmt::format("Graph {} ({} peaks)\n", curveNames[c], L[c].size());
        for (const vec2& peak : L[c])
            text += fmt::format("{},{}\n", static_cast<double>(peak.x / F), static_cast<double>(peak.y));
    }
    return text;
}

void OX_View_DataGraph::copyPeaksToClipboard() {
    std::string text = peaksText();
    // Tested before the copy begins, so an empty list does not start one.
    if (text.empty() || !viewMan) return;
    OX::Copy copy = viewMan->beginCopy();
    OX_Clipboard::Item item;
    item.addTextMove(std::move(text), OX_Clipboard::Text);
    copy.clipboard().addItem(std::move(item));
}

// ---------------------------------------------------------------------------
// Wave file drops

OX_DragDrop::DropStatus OX_View_DataGraph::validateDrop(OX_DragDrop::Session& session) {
    OX_DragDrop::DropStatus status;
    if (getParamInfo(kPortSamplePath) && session.clipboard().getPath(OX_Clipboard::WavAudio)) {
        status.chooseOperation(session, 1, false);
        status.text = "Load Sample";
    }
    redraw();
    return status;
}

void OX_View_DataGraph::dragExited(OX_DragDrop::Session&) { redraw(); }

bool OX_View_DataGraph::performDrop(OX_DragDrop::Session& session) {
    const OX_parameter* p = getParamInfo(kPortSamplePath);
    // No sample path is set while the preset system is busy.
    if (!p || !viewMan || viewMan->isPresetSystemBusy()) return false;
    const std::vector<const OX_Clipboard::Item*> items =
        session.clipboard().findItems(OX_Clipboard::Filter{std::nullopt, {OX_Clipboard::WavAudio}, false});
    if (items.empty()) {
        OX_STD::print("No Wav files in clipboard...");
        return false;
    }
    // The text parameter keeps its closing zero: one byte less than its size.
    const size_t room = std::min(kMaxSamplePathBytes, static_cast<size_t>(std::max(p->maxValue, 1.0f)) - 1);
    bool done = false;
    // Each fitting path is set in turn on the same port, so with several files the last one is the
    // final value. A file that is refused does not stop the others.
    for (const OX_Clipboard::Item* item : items) {
        const std::optional<std::string> path = item->getPath(OX_Clipboard::WavAudio);
        if (!path) {
            OX_STD::print("Paste has no value");
            continue;
        }
        if (path->size() > room) {
            OX_STD::print("Drop refused: path of %d bytes does not fit Sample Path (%d): %s",
                          static_cast<int32_t>(path->size()), static_cast<int32_t>(room), path->c_str());
            continue;
        }
        OX_STD::print("Drop: %s", path->c_str());
        const std::vector<char> text = OX_PolledBlock::sizedBuffer(p, path->data(), path->size(), true);
        if (text.empty()) continue;
        ParameterValueSet(kPortSamplePath, text.data());
        done = true;
    }
    redraw();
    return done;
}

// ---------------------------------------------------------------------------
// Scope sources

bool OX_View_DataGraph::canAcceptSourceDrop(int32_t kind, const char*, void* info) {
    // One bound scope source port is enough to take a drop.
    bool bound = false;
    for (int32_t port = kPortScopeSource1; port < kPortScopeSource1 + 4; ++port) bound = bound || getParamInfo(port);
    if (!bound) return false;
    if (kind == kSourceKindModulation) return true;
    // info is an OX_parameter just for the parameter kind; the kind is compared before the pointer
    // is read, and that order must stay.
    const auto* parameter = static_cast<const OX_parameter*>(info);
    return kind == kSourceKindParameter && parameter && (parameter->flags & ParamInfo::kFlagScopeSource);
}

void OX_View_DataGraph::applySourceDrop(int32_t kind, const char* sourceName, void* info) {
    OX_View_Interface* vi = viewInterface();
    const auto* parameter = static_cast<const OX_parameter*>(info);
    if (kind == kSourceKindModulation && vi) {
        OX_STD::print("OX_View_DataGraph figure out assigning %s", sourceName ? sourceName : "");
        // A negative index is ignored by assignScopeSource.
        assignScopeSource(vi->findModSourceIndex(sourceName, static_cast<const int32_t*>(info)));
    } else if (kind == kSourceKindParameter && parameter && (parameter->flags & ParamInfo::kFlagScopeSource) &&
               !scopeSourceNames.empty() && vi) {
        const OX_ModuleTableEntry* module = vi->getModuleInfo(parameter->moduleId);
        // The length is bounded to 32 so that an id filling its whole field is not read past its
        // end.
        const std::string moduleName = module ? std::string(module->shortId, strnlen(module->shortId, 32)) : "";
        // Source names are matched as "module:parameter", so the key must be built in exactly this
        // form.
        const std::string key = moduleName + ":" + parameter->shortName;
        for (size_t n = 0; n < scopeSourceNames.size() && scopeSourceNames[n][0]; ++n) {
            if (key != scopeSourceNames[n].data()) continue;
            OX_STD::print("Entry %d - %s", static_cast<int32_t>(n), scopeSourceNames[n].data());
            // The position in the name list is itself the value stored in the port.
            assignScopeSource(static_cast<int32_t>(n));
            break;
        }
    }
    // The base class gets each drop, whether or not a source was assigned above.
    OX_FontControl::applySourceDrop(kind, sourceName, info);
}

// Fills the first free port, and once none is free replaces the sources in turn.
void OX_View_DataGraph::assignScopeSource(int32_t index) {
    if (index < 0) return;
    const float v = static_cast<float>(index);
    for (int32_t port = kPortScopeSource1; port < kPortScopeSource1 + 4; ++port) {
        // Value 0 marks a port as free.
        if (!getParamInfo(port) || getValue(port) != 0) continue;
        OX_STD::print("v %f", static_cast<double>(getValue(port)));
        ParameterValueSet(port, &v);
        // After a free port was filled, replacement starts over at the first source.
        scopeSourceCursor = 0;
        return;
    }
    for (int32_t tries = 0; tries < 4; ++tries) {
        const int32_t port = kPortScopeSource1 + scopeSourceCursor;
        // Moves on before the port is checked, so an unbound one is passed over. With four bound
        // ports in use, successive drops go to ports 8, 9, 10, 11 and then 8 again.
        scopeSourceCursor = (scopeSourceCursor + 1) % 4;
        if (!getParamInfo(port)) continue;
        ParameterValueSet(port, &v);
        return;
    }
}
