// The generic EQ's editing: handle drags (frequency and gain, Q, output
// gain), double-click resets, the band status, the context menu and the
// skin-edit menu.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "OX_View/Controls/eq/OX_View_GenericEQ_View.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_ViewControlUndo.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OX_View/OX_View_Interface.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

// Bits of the modifiers word that mouseDown tests. On a band, shift makes the drag fine, control
// turns it into a Q drag and option moves every band. Control on empty space opens the context
// menu, and command resends the values.
constexpr uint32_t kShift = 1, kControl = 2, kOption = 4, kCommand = 8;

// One copy for every generic EQ of the process: a copy made in one editor
// pastes in another.
float gCopyBuffer[OX_View_GenericEQ_View::kCopyCount] = {};
// Kept apart from the buffer because a buffer of zeros is also a valid copy. openContextMenu reads
// it to enable Paste.
bool gCopied = false;

// All four edges count as inside.
bool inside(const OX_Rect& r, const vec2& p) { return p.x >= r.x && p.x <= r.x + r.w && p.y >= r.y && p.y <= r.y + r.h; }

}  // namespace

// Clears the values and the flag together. With the flag left set, Paste would stay enabled and
// send zeros.
void OX_View_GenericEQ_View::resetCopyBuffer() {
    std::fill(std::begin(gCopyBuffer), std::end(gCopyBuffer), 0.0f);
    gCopied = false;
}

// Returns the clickable box round a band's handle, 15% larger than the handle. One unit of
// frequency is 2 * sx pixels and one dB is 2 * sy pixels upwards. At scale 1, frequency 50 and
// gain 6 put the centre 100 pixels right of left() and 12 above the middle. mouseDrag uses the
// inverse of these factors, so change both together.
OX_Rect OX_View_GenericEQ_View::bandHitBox(int32_t k) const {
    const float w = 1.15f * handleW[k] * sx, h = 1.15f * handleH[k] * sy;
    const float cx = left() + 2.0f * freq[k] * sx, cyBox = bounds.y + bounds.h / 2.0f - 2.0f * gain[k] * sy;
    return OX_Rect{cx - w / 2.0f, cyBox - h / 2.0f, w, h};
}

OX_Rect OX_View_GenericEQ_View::gainHitBox() const {
    // A drag can take the output gain to 36 dB either way, but the box stops at 24, which is 48 *
    // sy pixels from the middle.
    const float g = std::clamp(outputGain, -24.0f, 24.0f);
    return OX_Rect{bounds.x + bounds.w - 20.0f, bounds.y + (bounds.h - 1.0f) / 2.0f - 10.0f - 2.0f * g * sy, 20.0f,
                   20.0f};
}

// Where boxes overlap, the band with the lowest index wins. The result is -1 when no band is hit.
int32_t OX_View_GenericEQ_View::hitBand(const vec2& point) const {
    for (int32_t k = 0; k < bandCount; ++k)
        if (inside(bandHitBox(k), point)) return k;
    return -1;
}

bool OX_View_GenericEQ_View::hitGain(const vec2& point) const { return inside(gainHitBox(), point); }

// ---------------------------------------------------------------------------
// Mouse

bool OX_View_GenericEQ_View::mouseDown(const vec2* point, uint32_t modifiers) {
    // Cleared before the early returns, so a click that starts no band drag does not inherit the
    // modifiers of the previous one.
    fine = false;
    allBands = false;
    if (!point) return false;
    // Has to come before the hit tests, whose boxes are built from sx and sy.
    updateScale();
    // A command click starts no drag. It sends the current value of each port again and relies on
    // the ports from kPortFreq to kPortOutputGain being numbered without gaps.
    if (modifiers & kCommand) {
        for (int32_t port = kPortFreq; port <= kPortOutputGain; ++port) sendValue(port, getCell(port));
        return false;
    }
    if (viewMan) viewMan->invalidateRect(&bounds);
    qDrag = (modifiers & kControl) != 0;
    // Band drags are computed from these start values and not step by step, so a pointer that runs
    // past a limit and returns gives the old value back. All bands are stored because an option
    // drag moves them all.
    for (int32_t k = 0; k < bandCount; ++k) {
        startFreq[k] = freq[k];
        startGain[k] = gain[k];
        startQ[k] = q[k];
    }
    // Bands are tested before the output gain handle, so a band lying over it takes the click.
    if (const int32_t k = hitBand(*point); k >= 0) {
        activeBand = k;
        dragStart = *point;
        fine = (modifiers & kShift) != 0;
        allBands = (modifiers & kOption) != 0;
        return true;
    }
    if (hitGain(*point)) {
        // An activeBand equal to bandCount stands for the output gain handle, and -1 for no drag.
        // mouseDrag tells its cases apart by these values.
        activeBand = bandCount;
        lastY = point->y;
        return true;
    }
    activeBand = -1;
    if (modifiers & kControl) openContextMenu(*point, modifiers);
    return true;
}

void OX_View_GenericEQ_View::mouseDrag(const vec2* point) {
    if (!point || activeBand < 0) return;
    if (activeBand >= bandCount) {
        const float dy = point->y - lastY;
        if (dy != 0.0f) {
            lastY = point->y;
            // Works step by step from lastY, unlike the band drags. The factor is the inverse of 2
            // * sy pixels per dB: at sy 1, moving up 10 pixels adds 5 dB. Movement beyond the
            // clamp is lost, so turning back takes effect at once.
            outputGain = std::clamp(outputGain - 0.5f * dy / sy, -36.0f, 36.0f);
            sendValue(kPortOutputGain, outputGain);
        }
        return;
    }
    const int32_t first = allBands ? 0 : activeBand, last = allBands ? bandCount - 1 : activeBand;
    if (qDrag) {
        // One pixel is one unit of Q whatever the view's scale, and moving up raises it: from 40,
        // 15 pixels up gives 55. A fine drag needs 100 pixels for one unit.
        float d = point->y - dragStart.y;
        if (fine) d *= 0.01f;
        for (int32_t k = first; k <= last; ++k) sendValue(kPortQ + k, std::clamp(startQ[k] - d, 0.0f, 100.0f));
        return;
    }
    const float dx = point->x - dragStart.x, dy = point->y - dragStart.y;
    // The normal factors undo the scaling in bandHitBox, so the handle keeps up with the pointer:
    // 10 pixels right at sx 1 is 5 units. The fine factors leave the scale out, so 100 pixels make
    // one unit or one dB.
    const vec2 delta = fine ? vec2{0.01f * dx, -0.01f * dy} : vec2{0.5f * dx / sx, -0.5f * dy / sy};
    for (int32_t k = first; k <= last; ++k) {
        // Each band is clamped on its own. In an option drag one band can rest at its limit while
        // the others go on, and the spacing returns when the pointer does.
        sendValue(kPortFreq + k, std::clamp(startFreq[k] + delta.x, 0.0f, 100.0f));
        sendValue(kPortGain + k, std::clamp(startGain[k] + delta.y, -24.0f, 24.0f));
    }
    showBandStatus(activeBand);
}

void OX_View_GenericEQ_View::mouseUp(const vec2* point) {
    // Applies the release position first, while activeBand still names the dragged handle. With a
    // null point this does nothing and the drag simply ends.
    mouseDrag(point);
    activeBand = -1;
    redraw();
}

void OX_View_GenericEQ_View::resetToDefault(int32_t port) {
    const OX_parameter* p = getParamInfo(port);
    if (!p) return;
    // The undo entry is added before the value is sent and committed after it, so keep this order.
    // Without a view manager the default is still sent, with no undo entry.
    if (viewMan) viewMan->addUndo(new OX_ViewControl_ParameterUndo(viewMan, "Change Parameter", p, this));
    sendValue(port, p->defaultValue);
    if (viewMan) viewMan->commitUndo();
}

void OX_View_GenericEQ_View::doubleClick(const vec2* point, uint32_t) {
    if (!point) return;
    updateScale();
    if (const int32_t k = hitBand(*point); k >= 0) {
        // Resets the gain alone; the band's frequency and Q stay as they are.
        resetToDefault(kPortGain + k);
        redraw();
        // Ends the drag that a preceding mouseDown may have begun, so further mouseDrag calls
        // return at once.
        activeBand = -1;
        return;
    }
    if (hitGain(*point)) {
        resetToDefault(kPortOutputGain);
        redraw();
    }
}

// ---------------------------------------------------------------------------
// Status

std::string OX_View_GenericEQ_View::bandStatusText(float frequency, float gainDb) {
    // Twelve units are one octave, and 12 stands for 110 Hz: 24 gives 220 Hz and 100 about 17.7
    // kHz. The result is cut to whole Hz before the kHz test, so 999.9 still prints as 999 Hz.
    const auto hz = static_cast<int32_t>(110.0f * fastPow2((frequency - 12.0f) / 12.0f));
    char text[64];
    if (hz > 999)
        std::snprintf(text, sizeof text, "%.2f dB @ %.2f kHz", static_cast<double>(gainDb),
                      static_cast<double>(hz) * 0.001);
    else
        std::snprintf(text, sizeof text, "%.2f dB @ %d Hz", static_cast<double>(gainDb), hz);
    return text;
}

void OX_View_GenericEQ_View::showBandStatus(int32_t band) {
    if (!viewMan || band < 0 || band >= kMaxBands) return;
    OX_ViewStatusInfo* status = viewMan->getStatusInfo(0);
    if (!status) return;
    status->setLabel(("Band " + std::to_string(activeBand + 1)).c_str());
    status->setText(bandStatusText(freq[band], gain[band]).c_str());
    viewMan->setStatusInfoState(0, 1);
}

// ---------------------------------------------------------------------------
// Context menu

void OX_View_GenericEQ_View::openContextMenu(const vec2& point, uint32_t modifiers) {
    if (!viewMan) return;
    OX_Menu::Menu menu(viewMan, 0);
    // The buffer is indexed by port number. A port without a parameter is stored as 0, and Paste
    // skips ports that the receiving editor lacks.
    menu.addAction("Copy", false, nullptr, [this] {
        for (int32_t port = 0; port < kCopyCount; ++port) gCopyBuffer[port] = getParamInfo(port) ? getCell(port) : 0.0f;
        gCopied = true;
    });
    OX_Menu::Action* paste = menu.addAction("Paste", false, nullptr, [this] {
        for (int32_t port = 0; port < kCopyCount; ++port)
            if (getParamInfo(port)) sendValue(port, gCopyBuffer[port]);
    });
    paste->setEnabled(gCopied);
    menu.addSeparator();
    menu.addAction("Clear", false, nullptr, [this] {
        for (int32_t port = 0; port < kCopyCount; ++port)
            if (const OX_parameter* p = getParamInfo(port)) sendValue(port, p->defaultValue);
    });
    if (bandCount == 4) {
        // The presets are filled when the menu first needs them, not when the view is made.
        if (!formantsFilled) fillFormantPresets();
        OX_Menu::Menu* presets = menu.addSubMenu("Preset Formants", true, nullptr);
        for (const auto& entry : formants) {
            // Copied so that the callback owns its name and does not refer to the loop's entry.
            const std::string presetName = entry.first;
            presets->addAction(presetName, true, nullptr, [this, presetName] { applyFormantPreset(presetName.c_str()); });
        }
    }
    menu.addSeparator();
    OX_View_Interface* vi = viewInterface();
    // Entries send the value they name (minimum + index), so parameters
    // whose range does not start at 0 work too.
    auto valueText = [vi](const OX_parameter* p, float v) {
        // Value names are cut to 31 characters.
        return vi ? std::string(vi->valueToText(p->ParamID, OX_ParamValue::fromFloat(v), 0).value).substr(0, 31)
                  : std::string();
    };
    if (const OX_parameter* p = getParamInfo(kPortMode)) {
        menu.addSeparator();
        if (p->baseKind() == ParamInfo::kInteger && p->maxValue - p->minValue >= 1.0f) {
            // Both ends of the range get an entry: minimum 1 and maximum 3 give a count of 2 and
            // the values 1, 2 and 3.
            const auto count = static_cast<int32_t>(p->maxValue - p->minValue);
            for (int32_t i = 0; i <= count; ++i) {
                const auto value = static_cast<int32_t>(p->minValue) + i;
                OX_Menu::Action* a = menu.addAction(valueText(p, static_cast<float>(value)), false, nullptr, [this, value] {
                    OX_STD::print("handled perform menu is called. switching eq mode to %d", value);
                    sendValue(kPortMode, static_cast<float>(value));
                });
                a->setCheckable();
                a->setChecked(value == currentMode);
            }
        }
    }
    if (const OX_parameter* p = getParamInfo(kPortActions)) {
        menu.addSeparator();
        if (p->baseKind() == ParamInfo::kInteger && p->maxValue - p->minValue >= 1.0f) {
            const auto count = static_cast<int32_t>(p->maxValue - p->minValue);
            const auto minimum = static_cast<int32_t>(p->minValue);
            // Starts at 1 because the minimum is the resting value and gets no entry. A range of 0
            // to 3 offers actions 1 to 3.
            for (int32_t i = 1; i <= count; ++i) {
                const std::string text = valueText(p, static_cast<float>(minimum + i));
                // A value named "-" becomes a separator but still uses up its number, so the
                // entries after it keep their own values.
                if (text == "-") {
                    menu.addSeparator();
                    continue;
                }
                const int32_t value = minimum + i;
                menu.addAction(text, true, nullptr, [this, value, minimum] {
                    OX_STD::print("handled eqAction is called. Action %d", value);
                    // A momentary action: the value, then back to rest.
                    sendValue(kPortActions, static_cast<float>(value));
                    sendValue(kPortActions, static_cast<float>(minimum));
                });
            }
        }
    }
    viewMan->popupMenu(point, static_cast<int32_t>(modifiers), &menu);
}

// ---------------------------------------------------------------------------
// Skin edit mode

bool OX_View_GenericEQ_View::performEditMenu(const vec2* point, bool ownMenu) {
    if (!viewMan) return false;
    // Without its own menu the control just adds the base class entries and leaves showing them to
    // the caller. Otherwise the menu is begun, filled and shown, in that order.
    if (!ownMenu) return OX_FontControl::performEditMenu(point, false);
    beginEditMenu(point);
    OX_FontControl::performEditMenu(point, false);
    return viewMan->popupItemMenu() != 0;
}

bool OX_View_GenericEQ_View::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    if (index == 0) return true;
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    // The command sits in the low 16 bits of the id, so the upper bits are masked off before
    // comparing. Control-specific entries end here and the rest go to the base class.
    if (entry && tag == kEditMenuTag && (entry->id & 0xffff) == OX_EditMenuCmd_ControlSpecific) return true;
    return OX_FontControl::handleMenuItem(point, tag, index, entryData);
}
