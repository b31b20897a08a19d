// The generic EQ's model: ports and value cells, the band layouts chosen by
// the "EQ Mode" parameter, the formant presets and the meter poll.
#include "OX_View/Controls/eq/OX_View_GenericEQ_View.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewControlUndo.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_Interface.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"

const char OX_View_GenericEQ_View::kTypeName[] = "GenericEQ_View";

namespace {

const int32_t kIntegerKind[] = {ParamInfo::kInteger};
const int32_t kFloatKind[] = {ParamInfo::kContinuous};
const int32_t kMeterKind[] = {ParamInfo::kMeter};

struct PortTable {
    OX_PortType types[OX_View_GenericEQ_View::kNumPorts];
    // Ports are numbered in the order add() is called, so this order must match the Port enum:
    // eight Freq, eight Gain, eight Q and the output gain give 0-24, the second pass with " M"
    // gives 25-49, then come the mode at 50 and the actions at 51. "Gain band3", for example, is
    // the eleventh call and gets index 10, which is kPortGain + 2.
    PortTable() {
        int32_t i = 0;
        auto add = [&](const char* text, const int32_t* kinds) {
            OX_PortType& t = types[i];
            t.index = i;
            std::snprintf(t.name, sizeof t.name, "%s", text);
            t.numKinds = 1;
            t.kinds = kinds;
            ++i;
        };
        char text[32];
        for (const char* suffix : {"", " M"}) {
            const int32_t* kind = *suffix ? kMeterKind : kFloatKind;
            for (const char* base : {"Freq", "Gain", "Q"}) {
                for (int32_t b = 1; b <= 8; ++b) {
                    std::snprintf(text, sizeof text, "%s band%d%s", base, b, suffix);
                    add(text, kind);
                }
            }
            std::snprintf(text, sizeof text, "Output Gain%s", suffix);
            add(text, kind);
        }
        add("EQ Mode", kIntegerKind);
        add("EQ Actions", kIntegerKind);
    }
};

// The table is built on the first call and shared by the controls, so the pointer given to
// initControl() stays valid for as long as a control lives.
const PortTable& portTable() {
    static const PortTable table;
    return table;
}

// The position of a name is its Colour enum value, so entries can't be reordered alone: "EQ_Fill1"
// stands at 14 (kFill1) and "EQ_Outline1" at 22 (kOutline1).
const OX_String32 kColourNames[OX_View_GenericEQ_View::kNumColours] = {
    "Background",   "Border",       "Value",        "Meter",        "EQ_Handle1",   "EQ_Handle2",
    "EQ_Handle3",   "EQ_Handle4",   "EQ_Handle5",   "EQ_Handle6",   "EQ_Handle7",   "EQ_Handle8",
    "EQ_HandleOutline", "EQ_HandleText", "EQ_Fill1", "EQ_Fill2",    "EQ_Fill3",     "EQ_Fill4",
    "EQ_Fill5",     "EQ_Fill6",     "EQ_Fill7",     "EQ_Fill8",     "EQ_Outline1",  "EQ_Outline2",
    "EQ_Outline3",  "EQ_Outline4",  "EQ_Outline5",  "EQ_Outline6",  "EQ_Outline7",  "EQ_Outline8",
    "EQ_NeutralLine", "GainHanlde"};  // the last name is spelled as skins store it
// Slots 1 to 4 follow the Source enum, whose values are one higher than the index into stores.
const OX_String32 kGraphicNames[] = {"Background", "Peaking (SVG-Anim)", "Shelving (SVG-Anim)",
                                     "Bandpass (SVG-Anim)", "Highpass (SVG-Anim)"};

// The numbers in kinds are Kind values. Only the first bandCount of them are copied into a
// configuration; the rest of the six are zero filler.
struct NamedLayout {
    const char* name;
    int32_t bandCount;
    int32_t kinds[6];
    bool bandpassFamily;
};
// Names are compared exactly with the text of the mode parameter's values, so a changed space or
// capital turns that mode into the fallback layout. "LP-BP-BP-HP" reads 3, 1, 1, 5: low pass, two
// band passes, high pass.
const NamedLayout kLayouts[] = {
    {"4 Peaks", 4, {0, 0, 0, 0}, false},
    {"LS-Peak-Peak-HS", 4, {2, 0, 0, 4}, false},
    {"LS-P-P-P-P-HS", 6, {2, 0, 0, 0, 0, 4}, false},
    {"LP-BP-BP-HP", 4, {3, 1, 1, 5}, true},
    {"4 Bandpasses", 4, {1, 1, 1, 1}, true},
    {"Panned Bandpasses", 4, {1, 1, 1, 1}, true},
};
// The same six bands as "LS-P-P-P-P-HS" and as the initial value of bandKinds, so the picture
// doesn't change when the fallback replaces the starting state.
const int32_t kFallbackKinds[6] = {2, 0, 0, 0, 0, 4};

// Entry i is 100 / i, with 0 for the first: entry 3 is 33.33 and entry 7 is 14.29.
const float kInitialFreq[8] = {0, 100, 50, 33.333332f, 25, 20, 16.666666f, 14.285714f};

// Twelve floats per row: frequency in Hz, gain in dB and Q of four formants.
struct FormantRow {
    const char* name;
    float values[12];
};
const FormantRow kFormants[] = {
    {"Male A", {600.32f, 0, 70, 1003.41f, -7, 64, 2453.11f, -9, 52, 2755.25f, -20, 47}},
    {"Male E", {400, 0, 70, 1620, -12, 64, 2400, -9, 52, 2800, -12, 47}},
    {"Male I", {250, 0, 70, 1750, -24, 64, 2600, -16, 52, 3050, -22, 47}},
    {"Male O", {400, 0, 70, 750, -11, 64, 2400, -21, 52, 2600, -20, 47}},
    {"Male U", {350, 0, 70, 600, -20, 64, 2400, -24, 52, 2675, -24, 47}},
    {"Child A", {825.41f, 0, 62, 1444.51f, -8, 58, 3172.64f, -16, 54, 4450.25f, -24, 52}},
    {"Child E", {589.33f, 0, 62, 2391.57f, -8, 58, 3425.88f, -14, 54, 4394.13f, -24, 52}},
    {"Child I", {359.25f, 0, 62, 2290.25f, -10, 58, 3561.06f, -12, 56, 4439.99f, -24, 38}},
    {"Child O", {529.05f, 0, 60, 948.22f, -6, 58, 3105.53f, -14, 54, 4351.25f, -24, 44}},
    {"Child U", {466.5f, 0, 62, 1075.96f, -12, 58, 2978.93f, -20, 48, 4200.81f, -24, 25}},
    {"Female A", {800.53f, 0, 70, 1154.42f, 0, 64, 2803.46f, -12.5f, 54, 3499.77f, -24, 44}},
    {"Female E", {450.32f, 0, 70, 1782.59f, -12, 64, 2847.56f, -16, 54, 4109.73f, -24, 44}},
    {"Female I", {350.23f, 0, 65, 2077.51f, -15, 64, 3922.06f, -20, 54, 4954.64f, -24, 45}},
    {"Female O", {450.58f, 0, 70, 710.66f, -5, 64, 2829.51f, -14, 54, 3499.77f, -24, 44}},
    {"Female U", {325.44f, 0, 70, 630.52f, -10, 64, 2532.3f, -24, 54, 3499.77f, -24, 44}},
};

// L(440): the formant conversion is the inverse of the frequency scale.
constexpr float kLog440 = 8.7861328125f;

}  // namespace

OX_View_GenericEQ_View::OX_View_GenericEQ_View(OX_ViewMan* owner, const OX_Rect& rect)
    : OX_FontControl(owner, rect),
      work(std::make_unique<UnoSpline::Array>()),
      morphData(std::make_unique<UnoSpline::UNO_MorphLogic::morphData>()),
      morph(std::make_unique<UnoSpline::PointByPoint_Morph>()) {
    makeDefaultName("EQ_Generic_View");
    factory = &OX_View_GenericEQ_View::create;
    // The counts here must agree with the tables: 52 ports, 32 colours and 5 graphics.
    initControl(0, kNumPorts, portTable().types, 0, nullptr, kNumColours, kColourNames, 5, kGraphicNames, false);
    std::copy(std::begin(kInitialFreq), std::end(kInitialFreq), freq);
    std::copy(std::begin(kInitialFreq), std::end(kInitialFreq), freqM);
    // morph works on a raw pointer while morphData keeps the ownership. The header declares
    // morphData before morph, so it is destroyed after it; keep that order.
    morph->setMorphData(morphData.get());
    updateScale();
}

OX_View_GenericEQ_View::~OX_View_GenericEQ_View() = default;

OX_ViewControl* OX_View_GenericEQ_View::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_GenericEQ_View(owner, rect);
}

// The base class writes its rows first and returns their number; the eight rows here continue from
// there. The caller's array must have room for both.
int32_t OX_View_GenericEQ_View::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    int32_t n = OX_FontControl::getPropertyDescriptors(out);
    out[n++] = floatRow("MeterLineWidth", &meterLineWidth, 0.01f, 10, 0.1f, 0.01f);
    out[n++] = floatRow("NeutralLineWidth", &neutralLineWidth, 0.01f, 10, 0.1f, 0.01f);
    out[n++] = floatRow("HandleSize", &handleSize, 5, 20, 10, 0.1f);
    out[n++] = floatRow("BandOutlineWidth", &bandOutlineWidth, 0.01f, 10, 0.1f, 0.01f);
    out[n++] = floatRow("HandleInactiveAlpha", &handleInactiveAlpha, 0, 1, 0.5f, 0.01f);
    out[n++] = floatRow("BandOutlineAlpha", &bandOutlineAlpha, 0, 1, 0.5f, 0.01f);
    out[n++] = floatRow("HandleHighlightAlpha", &handleHighlightAlpha, 0, 0.3f, 0.1f, 0.01f);
    out[n++] = boolRow("BandOutlineCompleteEQ", &bandOutlineCompleteEQ, false);
    return n;
}

// ---------------------------------------------------------------------------
// Values

float* OX_View_GenericEQ_View::cell(int32_t port) {
    // Each range is turned into an array index by subtracting its first port: port 10 is gain[2]
    // and port 44 is qM[3]. Negative ports, the mode port and the actions port match no range and
    // give null.
    if (port >= kPortFreq && port < kPortGain) return &freq[port - kPortFreq];
    if (port >= kPortGain && port < kPortQ) return &gain[port - kPortGain];
    if (port >= kPortQ && port < kPortOutputGain) return &q[port - kPortQ];
    if (port == kPortOutputGain) return &outputGain;
    if (port >= kPortFreqM && port < kPortGainM) return &freqM[port - kPortFreqM];
    if (port >= kPortGainM && port < kPortQM) return &gainM[port - kPortGainM];
    if (port >= kPortQM && port < kPortOutputGainM) return &qM[port - kPortQM];
    if (port == kPortOutputGainM) return &outputGainM;
    return nullptr;
}

// The const_cast only reuses the port lookup of cell(); nothing is written through the pointer.
// Ports without a cell read as 0.
float OX_View_GenericEQ_View::getCell(int32_t port) const {
    const float* c = const_cast<OX_View_GenericEQ_View*>(this)->cell(port);
    return c ? *c : 0.0f;
}

// Only the static values, ports 0-24, can be read back here; meter ports give null although they
// have cells.
const void* OX_View_GenericEQ_View::getPortValue(int32_t port) { return port <= kPortOutputGain ? cell(port) : nullptr; }

// The base class sees each call first, even one with a null value or an unknown port; the checks
// after it protect only the cells of this class.
void OX_View_GenericEQ_View::setParameterValue(int32_t port, const void* value) {
    OX_FontControl::setParameterValue(port, value);
    if (!value || port < 0 || port >= kNumPorts) return;
    float v = *static_cast<const float*>(value);
    const OX_parameter* p = getParamInfo(port);
    // Meter values are held within the range of their parameter. Other values, and those of ports
    // without a parameter, are stored as they come.
    if (p && p->baseKind() == ParamInfo::kMeter) v = std::clamp(v, p->minValue, p->maxValue);
    // The mode port has no cell, so it reaches the second branch, where the float is rounded to
    // the nearest integer: 1.9999 selects mode 2, not 1.
    if (float* c = cell(port))
        *c = v;
    else if (port == kPortMode)
        setEQMode(static_cast<int32_t>(std::floor(v + 0.5f)));
}

bool OX_View_GenericEQ_View::pollsMeters() const {
    for (int32_t port = kPortFreqM; port < kPortOutputGainM; ++port)
        if (ports && ports[port].parameter) return true;
    return false;
}

void OX_View_GenericEQ_View::connectParameterPort(int32_t port, const OX_parameter* parameter) {
    // The base call comes first because pollsMeters() looks at the bindings in ports, and the
    // answer has to include this change.
    OX_FontControl::connectParameterPort(port, parameter);
    // Meter values reach the control only through the poll: ask for timer
    // calls while any meter port is bound, so the meter curve moves.
    setWantsTimer(pollsMeters());
}

// Polled values go through setParameterValue(), so they get the same clamping as pushed ones. The
// loop covers the same ports as pollsMeters(); a change to one range needs the same change in the
// other.
void OX_View_GenericEQ_View::timer() {
    OX_View_Interface* vi = viewInterface();
    if (!vi) return;
    for (int32_t port = kPortFreqM; port < kPortOutputGainM; ++port) {
        const OX_parameter* p = ports[port].parameter;
        if (!p) continue;
        const float v = vi->getParameterValue(p->ParamID, false);
        setParameterValue(port, &v);
    }
}

// ---------------------------------------------------------------------------
// Layouts

void OX_View_GenericEQ_View::applyFallbackLayout() {
    // Sets only the layout. currentMode and the redraw are left to the caller.
    std::copy(std::begin(kFallbackKinds), std::end(kFallbackKinds), bandKinds);
    bandCount = 6;
    bandpassFamily = false;
}

// Turns the mode parameter's value names into configurations, then applies the pending mode or the
// default. While the mode port is unbound it returns with configurationsBuilt still false, so the
// next setEQMode() tries again.
void OX_View_GenericEQ_View::buildFilterConfigurations() {
    const OX_parameter* p = ports ? ports[kPortMode].parameter : nullptr;
    if (!p) {
        OX_STD::print("no ports yet?");
        if (currentMode < 0 && pendingMode < 0) {
            applyFallbackLayout();
            currentMode = -1;
        }
        return;
    }
    configurations.clear();
    // Stands for "no usable default" when the parameter isn't an integer one: -1.1 + 0.5 floors to
    // -1, which equals the initial currentMode, so setEQMode() returns without touching the
    // layout.
    float defaultValue = -1.1f;
    if (p->baseKind() == ParamInfo::kInteger && p->maxValue >= p->minValue) {
        defaultValue = p->defaultValue;
        OX_View_Interface* vi = viewInterface();
        // Every value name is kept: a local list, however many values the
        // parameter has.
        const auto count = static_cast<int32_t>(p->maxValue - p->minValue) + 1;
        // Both ends of the range count: a parameter from 0 to 5 gives six values. The id stored
        // with a layout is the parameter value itself, not its position, so a range starting at 1
        // gives ids from 1.
        for (int32_t i = 0; i < count; ++i) {
            const float v = p->minValue + static_cast<float>(i);
            const std::string text =
                vi ? std::string(vi->valueToText(p->ParamID, OX_ParamValue::fromFloat(v), 0).value).substr(0, 31)
                   : std::string();
            addFilterConfigurationForName(static_cast<int32_t>(v), text.c_str());
        }
    }
    // This has to be set before the calls below. setEQMode() calls back into this method while the
    // flag is false, and the two would recurse without end.
    configurationsBuilt = true;
    // With no mode chosen yet the default applies. Otherwise a mode that arrived before the port
    // was bound is waiting in pendingMode, and setEQMode() clears it.
    if (currentMode < 0 && pendingMode < 0) setEQMode(static_cast<int32_t>(std::floor(defaultValue + 0.5f)));
    if (pendingMode >= 0) setEQMode(pendingMode);
}

// A name that isn't in the table adds nothing and is only logged; choosing its id later leads to
// the fallback layout.
void OX_View_GenericEQ_View::addFilterConfigurationForName(int32_t id, const char* text) {
    if (!text) text = "";
    OX_STD::print("addFilterConfigurationForName is called with id %d and string %s", id, text);
    for (const NamedLayout& layout : kLayouts) {
        if (std::strcmp(layout.name, text) != 0) continue;
        auto c = std::make_unique<FilterConfiguration>();
        c->id = id;
        c->bandCount = layout.bandCount;
        c->kinds.assign(layout.kinds, layout.kinds + layout.bandCount);
        c->bandpassFamily = layout.bandpassFamily;
        OX_STD::print("adding configuration for id %d, %s", id, text);
        configurations.push_back(std::move(c));
        return;
    }
    OX_STD::print("Error: no configuration found for mode: %s.", text);
}

// Before the configurations exist the request is parked in pendingMode and a build is tried. If
// the build succeeds, it has already applied a mode of 0 or more, and the comparison with
// currentMode ends the outer call.
void OX_View_GenericEQ_View::setEQMode(int32_t mode) {
    if (!configurationsBuilt) {
        pendingMode = mode;
        buildFilterConfigurations();
        if (!configurationsBuilt) return;
    }
    pendingMode = -1;
    if (mode == currentMode) return;
    bool matched = false;
    for (const auto& c : configurations) {
        if (c->id != mode) continue;
        // A layout may have fewer than six bands, so the old kinds are wiped first; otherwise a
        // four-band layout would keep kinds 5 and 6 of the previous one.
        std::fill(std::begin(bandKinds), std::end(bandKinds), 0);
        std::copy(c->kinds.begin(), c->kinds.begin() + std::min<size_t>(c->kinds.size(), 6), bandKinds);
        bandCount = c->bandCount;
        bandpassFamily = c->bandpassFamily;
        matched = true;
    }
    if (!matched) {
        OX_STD::print("no matching filter configuration found for mode: %d. will use 6 band as fallback", mode);
        applyFallbackLayout();
    }
    // The requested number is stored even when the fallback was used, so repeating it does no
    // work. baseline() in the header also depends on this number, not on the layout.
    currentMode = mode;
    redraw();
}

// ---------------------------------------------------------------------------
// Formants

void OX_View_GenericEQ_View::fillFormantPresets() {
    formants.clear();
    for (const FormantRow& row : kFormants) formants[row.name].assign(row.values, row.values + 12);
    formantsFilled = true;
}

float OX_View_GenericEQ_View::fastLog2(float x) {
    if (!(x > 0.0f)) return 0.0f;
    int e = 0;
    const float m = 2.0f * std::frexp(x, &e);  // m in [1, 2)
    return static_cast<float>(e - 1) + (-m / 3.0f + 2.0f) * m - 5.0f / 3.0f;
}

float OX_View_GenericEQ_View::fastPow2(float x) {
    const float whole = std::floor(x);
    const float r = x - whole;
    const float m = 1.0f + r * (0.69606566f + r * (0.22449434f + r * 0.079440236f));
    return std::ldexp(m, static_cast<int>(whole));
}

// Writes the four formants to bands 1 to 4 and leaves the other bands and the output gain alone. A
// null or unknown name changes nothing. The preset table is filled on first use.
void OX_View_GenericEQ_View::applyFormantPreset(const char* presetName) {
    if (!formantsFilled) fillFormantPresets();
    auto it = presetName ? formants.find(presetName) : formants.end();
    if (it == formants.end()) {
        OX_STD::print("not in it?!?");
        return;
    }
    const std::vector<float>& row = it->second;
    // The twelve values are one undo step.
    for (int32_t port : {0, 1, 2, 3, 8, 9, 10, 11, 16, 17, 18, 19})
        if (const OX_parameter* p = getParamInfo(port); p && viewMan)
            viewMan->addUndo(new OX_ViewControl_ParameterUndo(viewMan, "Change Parameter", p, this));
    for (int32_t j = 0; j < 4; ++j) {
        // The frequency port counts semitones with 440 Hz at 36. The 400 Hz of "Male E" gives
        // 8.6445 - 8.7861 = -0.1416 octaves, times 12 plus 36, so 34.3 is sent. kLog440 must come
        // from fastLog2(), not from an exact logarithm, or 440 Hz would miss 36.
        sendValue(kPortFreq + j, 12.0f * (fastLog2(row[3 * j]) - kLog440) + 36.0f);
        sendValue(kPortGain + j, row[3 * j + 1]);
        sendValue(kPortQ + j, row[3 * j + 2]);
    }
    if (viewMan) viewMan->commitUndo();
    redraw();
}

void OX_View_GenericEQ_View::sendValue(int32_t port, float value) { ParameterValueSet(port, &value); }
