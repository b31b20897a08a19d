/*
 * Draws a status panel that shows one thing at a time: a running job's progress, else a drag hint,
 * else a parameter or edit status, else the preset name or product title with the engine mode
 * faintly behind. receive() stores what arrives and asks for a redraw; timer() runs the tick
 * counters down and polls the job and the mode; draw() chooses from the state they left. Ports are
 * bound when the control is shown, and the mode names gathered then feed both watermark and menu.
 * Clicks, preset drops and the reset reach the preset list through the view interface at the time
 * of use.
 */
#include "OX_View/Controls/displays/OX_View_InfoDisplay.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fmt/format.h>

#include "OX_View/Controls/common/OX_View_PolledBlock.h"
#include "OX_View/OX_Dialog.h"
#include "OX_View/OX_DisplayInfo.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_PresetListOperations.h"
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
#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/object/OX_SharedTables.h"
#include "OrvexFrame/params/OX_ValueToString.h"
#include "OrvexFrame/std/OX_STD.h"
#include "OrvexFrame/std/OX_Scan.h"

const char OX_View_InfoDisplay::kTypeName[] = "InfoDisplay";
// The position is the value written to the "ChLay" parameter, so the order is fixed.
// addChannelLayoutEntries also refers to single entries by index, such as 6 for mono, and has the
// count of 9 in its loop.
const char* const OX_View_InfoDisplay::kChannelLayouts[9] = {
    "auto/surround", "multichannel", "stereo 1+2",      "stereo 3+4",   "stereo 5+6",
    "stereo 7+8",    "mono",         "stereo-surround", "mono-surround"};

namespace fs = std::filesystem;

namespace {

// Drag operations: load the dropped preset, or copy it into a folder first.
constexpr int kDropLoad = OX_DragDrop::Generic;
constexpr int kDropCopy = OX_DragDrop::Copy;

// The editor's "Presets" list, when it has one that offers its rows.
OX_PresetListAccess* presetListOf(OX_ViewMan* vm) {
    // A missing manager, a missing interface or a list of another type all end as null, so callers
    // need one test only.
    OX_View_Interface* vi = vm ? vm->getViewInterface() : nullptr;
    return vi ? dynamic_cast<OX_PresetListAccess*>(vi->getModulePresetList("Presets")) : nullptr;
}
constexpr uint32_t kStatusDisplayFlag = 0x800000;
const int32_t kInfoIntegerKinds[] = {ParamInfo::kInteger};
// The first column is the port number, and the kPort constants used with getParamInfo and
// connectParameterPort have to agree with it. The row count is passed by hand to initControl in
// the constructor.
const OX_PortType kInfoPorts[] = {
    {0, "integer", 1, kInfoIntegerKinds},
    {1, "MIDILearnMode", 1, kInfoIntegerKinds},
    {2, "MIDILearnType", 1, kInfoIntegerKinds},
    {3, "Display PAGES", 1, kInfoIntegerKinds},
};
// These index the colours array in draw, so their order must match kInfoColours below.
enum { kInfoBackground, kInfoBorder, kInfoText };
const OX_String32 kInfoColours[] = {"Background", "Border", "Text"};
const OX_String32 kInfoGraphics[] = {"Background"};
// Preset names that mean "nothing loaded": the product title is shown.
const char* const kNoPresetNames[] = {"...", "initialize", "-- INIT --"};

// Time for pollProgress. The steady clock never jumps when the system time is changed, so
// differences between two readings are true elapsed times.
int64_t steadyMicros() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The array starts zeroed and at most 31 characters are copied, so the result is terminated even
// when the text is cut.
std::array<char, 32> name32(const std::string& text) {
    std::array<char, 32> s{};
    std::strncpy(s.data(), text.c_str(), s.size() - 1);
    return s;
}

// The author as the meta block may hold it: no quote ends its field, no
// line break or comment end leaves the block.
std::string metaSafe(const char* author) {
    std::string out;
    // A null author is read as an empty string and gives an empty result.
    for (const char* c = author ? author : ""; *c; ++c) {
        if (*c == '\'' || *c == '\n' || *c == '\r') {
            out += ' ';
        } else if (*c == '*' && c[1] == '/') {
            out += "* ";
        } else {
            out += *c;
        }
    }
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction, properties, binding

OX_View_InfoDisplay::OX_View_InfoDisplay(OX_ViewMan* owner, const OX_Rect& rect)
    : OX_FontControl(owner, rect), clock(steadyMicros) {
    makeDefaultName(kTypeName);
    factory = &OX_View_InfoDisplay::create;
    // The counts 4, 3 and 1 are the lengths of the port, colour and graphic tables above and must
    // change with them.
    initControl(kStatusDisplayFlag, 4, kInfoPorts, 0, nullptr, 3, kInfoColours, 1, kInfoGraphics, true);
    if (const OX_ProcessDescription* d = owner ? owner->getProcessDescription() : nullptr)
        OX_STD::Strcpy32(productTitle, d->productTitle);
}

// The two button actions are attached here and not in the constructor, so a display built directly
// with new does not have them.
OX_ViewControl* OX_View_InfoDisplay::create(OX_ViewMan* owner, const OX_Rect& rect) {
    auto* display = new OX_View_InfoDisplay(owner, rect);
    display->addAction(new OX_View_InfoDisplay_InitPluginStateAction(display));
    display->addAction(new OX_View_InfoDisplay_InitPluginStateActionWithConfirm(display));
    return display;
}

int32_t OX_View_InfoDisplay::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using OX_PropertyRows::floatRow;
    // The base class writes its rows first and n is their count; this class appends after them and
    // returns the total. `out` therefore needs room for n + 4 rows, and each row points at a
    // member of this object.
    const int32_t n = OX_FontControl::getPropertyDescriptors(out);
    // The defaults are the construction values, so a display left as built
    // writes nothing and reads back as built.
    out[n] = floatRow("bigFontScale", &bigFontScale, 1, 5, 2.4f, 0.1f);
    out[n + 1] = floatRow("topOffset", &topOffset, -1, 1, 0.05f, 0.01f);
    out[n + 2] = floatRow("bottomOffset", &bottomOffset, -1, 1, 0.5f, 0.01f);
    out[n + 3] = floatRow("bigOffset", &bigOffset, -1, 1, -0.1f, 0.01f);
    return n + 4;
}

void OX_View_InfoDisplay::outputProperties(FILE* file) {
    OX_FontControl::outputProperties(file);
    if (!file) return;
    std::fprintf(file, "\nPROPERTY control='%s' name='infodisplaytype' id='0' value='%X'", name, infoDisplayType);
    // The line is written only when the option is on, because setProperty switches it on whatever
    // value the line carries. Leaving the line out is how "off" is stored.
    if (channelMenu) std::fprintf(file, "\nPROPERTY control='%s' name='channel' id='0' value='YES'", name);
}

void OX_View_InfoDisplay::setProperty(const char* property, int32_t id, const char* text) {
    OX_FontControl::setProperty(property, id, text);
    if (!property || !text) return;
    // Read as hexadecimal, to match the %X in outputProperties.
    if (std::strcmp(property, "infodisplaytype") == 0) OX_STD::SScanf(text, "%X", &infoDisplayType);
    if (std::strcmp(property, "channel") == 0) channelMenu = 1;
}

const ParamInfo* OX_View_InfoDisplay::coreParameter(const char* parameterName) {
    OX_View_Interface* vi = viewInterface();
    return vi ? vi->findParameter("PCore", parameterName) : nullptr;
}

// A missing parameter or interface reads as 0, which the menu code takes as "off" for switches
// such as "LFE" and "Cen".
float OX_View_InfoDisplay::coreValue(const ParamInfo* p) {
    OX_View_Interface* vi = viewInterface();
    return p && vi ? vi->getParameterValue(p->ParamID, false) : 0.0f;
}

void OX_View_InfoDisplay::setCoreValue(const ParamInfo* p, float value) {
    if (OX_View_Interface* vi = viewInterface(); p && vi) vi->view_setParameter(p->ParamID, &value);
}

// When the parameter is not found the port stays unbound, and setShown tries again the next time
// the control is shown.
void OX_View_InfoDisplay::bindCoreParameter(int32_t port, const char* parameterName) {
    if (const ParamInfo* p = coreParameter(parameterName)) connectParameterPort(port, p);
}

// The engine-version parameter lives in the module the process description
// names; the watermark and the mode menu need it on port 0.
void OX_View_InfoDisplay::bindVersionParameter() {
    const OX_ProcessDescription* d = viewMan ? viewMan->getProcessDescription() : nullptr;
    OX_View_Interface* vi = viewInterface();
    if (!d || !vi) return;
    // One byte longer than the source field and zeroed, so the name is terminated even if it fills
    // the whole field.
    char module[sizeof d->versionModuleName + 1] = {};
    std::memcpy(module, d->versionModuleName, sizeof d->versionModuleName);
    if (module[0] == 0) return;
    if (const ParamInfo* p = vi->findParameter(module, "Vers")) {
        connectParameterPort(kPortMode, p);
        OX_STD::print("Version Info is up!");
    }
}

void OX_View_InfoDisplay::setShown(bool shownNow, int32_t mask, bool withSiblings) {
    OX_FontControl::setShown(shownNow, mask, withSiblings);
    if (!shownNow) return;
    // Binding waits until the control is shown, and a port that already has its parameter is left
    // alone. The learn mode port stands for both learn ports: if it is bound, the type port is not
    // tried again.
    if (!getParamInfo(kPortMode)) bindVersionParameter();
    if (!getParamInfo(kPortMidiLearnMode)) {
        bindCoreParameter(kPortMidiLearnMode, "MidiL");
        bindCoreParameter(kPortMidiLearnType, "MidiT");
    }
    if (!getParamInfo(kPortPages)) bindCoreParameter(kPortPages, "PagesOn");
}

// Collects the value names for menus and watermark before the base class makes the connection. The
// old names are cleared first, so a parameter that is not an integer leaves an empty list and the
// loops over it add no entries.
void OX_View_InfoDisplay::connectParameterPort(int32_t port, const OX_parameter* parameter) {
    OX_View_Interface* vi = viewInterface();
    if (parameter && vi && (port == kPortMidiLearnMode || port == kPortMidiLearnType)) {
        OX_String32List& names = port == kPortMidiLearnMode ? midiLearnModeNames : midiLearnTypeNames;
        names.clear();
        if (parameter->baseKind() == ParamInfo::kInteger)
            names = OX_ValueToString::buildValueNameList(vi, *parameter, 0);
    } else if (parameter && vi && port == kPortMode) {
        modeNames.clear();
        if (parameter->baseKind() == ParamInfo::kInteger) {
            // This is the highest value, not the number of names. draw shows the watermark only
            // for values below it, so the last mode, the one marked native, has none.
            modeCount = static_cast<int32_t>(parameter->maxValue);
            // With a range of 0 to 3 the span is 3 and the loop builds four names, the last ending
            // in " mode (native)". The list starts at the minimum, so entry i belongs to the value
            // minValue + i.
            const auto span = static_cast<int32_t>(parameter->maxValue - parameter->minValue);
            for (int32_t i = 0; i <= span; ++i) {
                const OX_ValueString v = vi->valueToText(
                    parameter->ParamID, OX_ParamValue::fromFloat(parameter->minValue + static_cast<float>(i)), 0);
                // Cut to the 32-byte name field, suffix included.
                modeNames.push_back(name32(std::string(v.value) + (i == span ? " mode (native)" : " mode")));
            }
        }
    }
    OX_FontControl::connectParameterPort(port, parameter);
}

int32_t OX_View_InfoDisplay::readModeValue() {
    const ParamInfo* p = getParamInfo(kPortMode);
    OX_View_Interface* vi = viewInterface();
    // While the control is hidden or the port unbound, the stored value stays and is returned
    // unchanged.
    if (p && vi && isShown(true)) modeValue = static_cast<int32_t>(vi->getParameterValue(p->ParamID, false));
    return modeValue;
}

// ---------------------------------------------------------------------------
// Messages and timer

intptr_t OX_View_InfoDisplay::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    switch (message) {
        // Argument 0 is the parameter record and 1 the edit record, enabled by bits 1 and 2 of
        // infoDisplayType. Only the parameter record is held back while holdOffTicks runs. The
        // range test comes first, so the shift count can only be 0 or 1. The message goes on to
        // the next display whether or not it was shown here.
        case kMsgStatusChanged:
            // Only the two records exist; other kinds are passed on untouched.
            if ((argument == 0 || argument == 1) && (argument == 1 || holdOffTicks == 0) &&
                (infoDisplayType & (1u << argument))) {
                statusKind = argument;
                statusTicks = kStatusTicks;
                redraw();
            }
            if (OX_ViewControl* next = getNextDisplayControl()) next->receive(sender, message, argument, data);
            return 0;
        case kMsgDragStatus:
            // A message without data clears the text, and draw then falls through to the status or
            // the preset name.
            dragStatusText = data ? static_cast<OX_StringProvider*>(data)->getString() : std::string();
            redraw();
            return 0;
        case kMsgProgress:
            // The message carries a pointer to a shared_ptr. Copying that keeps the job's record
            // alive here until a message without data arrives or pollProgress lets go of it after
            // the job is done.
            progress = data ? *static_cast<std::shared_ptr<OX_DisplayInfo::Progress>*>(data) : nullptr;
            progressDoneSeen = false;
            redraw();
            return 0;
        case kMsgInfoText: {
            const std::string text = data ? static_cast<const char*>(data) : "";
            // Compared before the new text is stored, so the size search in draw runs again only
            // for a different text.
            if (text != infoText) infoTextChanged = true;
            infoText = text;
            // A preset loaded or saved: the patch is that preset again.
            if (viewMan) viewMan->setPatchEdited(false);
            // The edited mark was part of the measured text. When it goes, the size has to be
            // chosen anew even if the name itself is the same.
            if (shownEdited) infoTextChanged = true;
            shownEdited = false;
            // Drops a status that is still showing, so the name becomes visible at once.
            statusTicks = 0;
            redraw();
            if (OX_ViewControl* next = getNextDisplayControl()) next->receive(sender, message, argument, data);
            if (getParamInfo(kPortMode)) readModeValue();
            // For the next kHoldOffTicks timer ticks parameter status messages do not cover the
            // name that has just arrived.
            holdOffTicks = kHoldOffTicks;
            return 0;
        }
        case kMsgPresetListChanged:
            holdOffTicks = kHoldOffTicks;
            break;
        default: break;
    }
    return OX_FontControl::receive(sender, message, argument, data);
}

// Besides answering, this takes down a status that is showing, so the panel returns to the preset
// name once the mouse moves over it.
bool OX_View_InfoDisplay::wantsMouseMoved() {
    if (statusTicks != 0) {
        statusTicks = 0;
        redraw();
    }
    return true;
}

// Runs on each timer tick and asks for a redraw only when something visible changed.
void OX_View_InfoDisplay::pollProgress() {
    if (!progress) return;
    bool changed = false;
    const char* title = progress->getText();
    if (progressTitle != (title ? title : "")) {
        progressTitle = title ? title : "";
        changed = true;
    }
    progressCount = progress->getTotal();
    progressStep = progress->getCurrent();
    // Rounded to whole percents, so a job creeping from 41.6 to 42.4 stays at 42 and causes no
    // redraw; the 0.1 tolerance only compares two whole numbers held as floats.
    const float percent = std::round(progress->getProgress());
    if (std::fabs(percent - progressPercent) > 0.1f) {
        progressPercent = percent;
        changed = true;
    }
    if (progress->isDone()) {
        const int64_t now = clock();
        // The first poll that finds the job done only notes the time. The bar stays up until
        // kFinishedJobMicros have passed since then, so that a short job can still be seen; then
        // the record is released.
        if (!progressDoneSeen) {
            progressDoneTime = now;
            progressDoneSeen = true;
        } else if (now - progressDoneTime >= kFinishedJobMicros) {
            progressDoneSeen = false;
            progress.reset();
            changed = true;
        }
    }
    if (changed) redraw();
}

// Counts the tick counters down and polls what sends no message here: the edited mark, the mode
// value and the job's progress.
void OX_View_InfoDisplay::timer() {
    if (holdOffTicks > 0) --holdOffTicks;
    if (viewMan && viewMan->isPatchEdited() != shownEdited) {
        shownEdited = viewMan->isPatchEdited();
        infoTextChanged = true;  // its size is chosen again, with the mark
        redraw();
    }
    // Redraws once, on the tick that reaches zero; a counter that is already zero is left there
    // and not taken below.
    if (statusTicks != 0 && --statusTicks == 0) redraw();
    // The counter is tested before it is lowered, so a value of 10 means a reread on the eleventh
    // tick. With no mode parameter it is not wound up again, so the value is read on the first
    // tick after one is bound, if the counter has run out.
    if (modeRereadTicks-- <= 0 && getParamInfo(kPortMode)) {
        const int32_t before = modeValue;
        if (readModeValue() != before) redraw();
        modeRereadTicks = kModeRereadTicks;
    }
    pollProgress();
}

std::string OX_View_InfoDisplay::progressTitleLine() const {
    // The counter is shown for two or more steps only: step 2 of 5 with the title "Scan" gives
    // "2/5:Scan", a single job just "Scan".
    if (progressCount < 2) return progressTitle;
    return fmt::format("{}/{}:{}", progressStep, progressCount, progressTitle);
}

// Padded to three places, so the text keeps its length while the number grows: "  7%", " 42%",
// "100%".
std::string OX_View_InfoDisplay::progressPercentText() const { return fmt::format("{:3.0f}%", progressPercent); }

// Puts blanks between the words of a run-together name: "FilterCutoff" becomes "Filter Cutoff" and
// "Osc1Pitch" becomes "Osc 1 Pitch". Only ASCII letters and digits are looked at; other bytes are
// copied as they are. Null gives an empty string.
std::string OX_View_InfoDisplay::readableName(const char* name) {
    std::string out;
    if (!name) return out;
    const auto isUpper = [](char c) { return c >= 'A' && c <= 'Z'; };
    const auto isLower = [](char c) { return c >= 'a' && c <= 'z'; };
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    size_t capitals = 0;  // capitals in a row before this character
    for (size_t i = 0; name[i]; ++i) {
        // The loop stops at the terminator, so name[i + 1] reads the terminator at the furthest.
        // The first character sees a blank before it and so never starts a new word.
        const char c = name[i], before = i > 0 ? name[i - 1] : ' ', after = name[i + 1];
        const bool wordStart = (isUpper(c) && isLower(before)) ||
                               // the last capital of a run of them before a lower-case
                               // letter starts a word: "ADSRMode"; "MMap" stays
                               (isUpper(c) && capitals >= 2 && isLower(after)) ||
                               (isDigit(c) && (isLower(before) || isUpper(before))) ||
                               ((isUpper(c) || isLower(c)) && isDigit(before));
        // Updated after the test, which needs the run before this character. In "ADSRMode" the run
        // is 4 at the M, so a blank goes in; in "MMap" it is 1 at the second M, so none does.
        capitals = isUpper(c) ? capitals + 1 : 0;
        // No second blank is added where the name already has one.
        if (wordStart && !out.empty() && out.back() != ' ') out += ' ';
        out += c;
    }
    return out;
}

std::string OX_View_InfoDisplay::shownInfoText() const {
    return shownEdited ? infoText + kEditedMark : infoText;
}

void OX_View_InfoDisplay::statusLines(float y, float h, float f, float topOffset, float bottomOffset, float* top,
                                      float* bottom) {
    // A line of text takes a little more than its size; the second line
    // starts below the first and both stay inside the box.
    const float line = std::ceil(f * 1.25f);
    // Example with y 0, h 30, size 12 and the default offsets: a line is 15, the tops start as 1.5
    // and 15. The second is pushed to 16.5, would end at 31.5, and is moved back to 15; the first
    // then moves up to 0.
    float upper = y + h * topOffset, lower = y + h * bottomOffset;
    if (lower < upper + line) lower = upper + line;
    if (lower + line > y + h) {
        // In a box lower than two lines the second line is still kept one line below the top, so
        // the texts do not overlap; draw's clip rectangle cuts what hangs over.
        lower = std::max(y + line, y + h - line);
        upper = std::max(y, std::min(upper, lower - line));
    }
    *top = upper;
    *bottom = lower;
}

// ---------------------------------------------------------------------------
// Drawing

void OX_View_InfoDisplay::draw(OX_Context* context) {
    // Nothing returns between saveState and restoreState, so clip, colour and font size are given
    // back on every path. A new branch has to keep to that.
    if (!context || !viewMan) return;
    const OX_Rect b = bounds;
    const float x = b.x, y = b.y, w = b.w, h = b.h;
    const float f = fontSize;
    OX_ViewStatusInfo* s = viewMan->getStatusInfo(statusKind);
    context->saveState();
    context->setClipRect(b);
    // The graphic goes down first and the background colour over it, so an opaque colour hides the
    // graphic.
    if (OX_Graphic* g = graphics[0]) g->drawScaled(context, b, 1.0f);
    if (OX_Colour* c = colours[kInfoBackground]) {
        context->setColour(c);
        context->fillRect(b);
    }
    context->setFontSize(f);
    if (OX_Colour* c = colours[kInfoBorder]) {
        context->setColour(c);
        // The half-pixel inset puts the middle of the 1-pixel line on pixel centres and keeps the
        // whole line inside the clip rectangle.
        context->strokeRect(OX_Rect{x + 0.5f, y + 0.5f, w - 1.0f, h - 1.0f}, 1.0f);
    }
    OX_Colour* textColour = colours[kInfoText];
    if (textColour)
        context->setColour(textColour);
    else
        context->setColourComponents(0x000000FFu);
    float topY = 0, bottomY = 0;
    statusLines(y, h, f, topOffset, bottomOffset, &topY, &bottomY);
    const OX_Rect top{x, topY, w, h};
    const OX_Rect bottom{x, bottomY, w, h};

    // The order of these branches is the order of precedence: job, drag text, status, and last the
    // preset name. A status whose record is missing also falls through to the name.
    if (progress) {
        if (!progressTitle.empty()) context->drawText(progressTitleLine().c_str(), top, 0, 0);
        const OX_Colour::RGBA c = textColour ? textColour->getRGBA() : OX_Colour::RGBA{0, 0, 0, 1};
        // The bar is drawn at half brightness so that the percent text, drawn over it in the full
        // colour, stays readable. Without a text colour both are black.
        context->setColourRGBA(c.red * 0.5f, c.green * 0.5f, c.blue * 0.5f, c.alpha);
        OX_Rect bar{x, y + h * bottomOffset, w, f + 3.0f};
        context->strokeRect(bar, 1.0f);
        // The frame is drawn at full width first; the same rectangle is then cut to the finished
        // part. At 42 percent a bar 200 wide is filled to 84.
        bar.w = w * progressPercent / 100.0f;
        context->fillRect(bar);
        context->setColourRGBA(c.red, c.green, c.blue, c.alpha);
        context->drawText(progressPercentText().c_str(), bottom, 1, 0);
    } else if (!dragStatusText.empty()) {
        context->drawText(dragStatusText.c_str(), b, 1, 1);
    } else if (statusTicks > 0 && s) {
        // The type behind the untyped owner pointer depends on the kind: a GUI object for kind 1,
        // a module table entry for kind 0. The casts rely on whoever fills the record keeping to
        // this.
        if (statusKind == 1 && s->owner) {
            auto* object = static_cast<OX_GuiObject*>(const_cast<void*>(s->owner));
            context->drawText(object->getName(), top, 0, 0);
        } else if (statusKind == 0 && !s->title.empty()) {
            // The names the panel shows, as it shows them.
            context->drawText(s->title.c_str(), top, 0, 0);
        } else if (statusKind == 0 && s->owner) {
            // The module's and the parameter's names as words.
            const std::string module = readableName(static_cast<const OX_ModuleTableEntry*>(s->owner)->longName);
            context->drawText(module.c_str(), top, 0, 0);
        }
        // The label moves to the second line only when there is an owner, a title or a value to
        // show with it; alone it gets the whole box.
        const bool lowerLabel = s->owner || !s->title.empty() || !s->text.empty();
        const OX_Rect labelRect = lowerLabel ? bottom : b;
        // With a title present the label is shown as delivered. Without one it is an internal
        // name, and readableName splits it into words like the module name above.
        const std::string label =
            statusKind == 0 && s->title.empty() ? readableName(s->label.c_str()) : s->label;
        context->drawText(label.c_str(), labelRect, lowerLabel ? 0 : 1, lowerLabel ? 0 : 1);
        // Three layouts for the value: with a display text, the raw value above and the display
        // text beside the label; more than 13 characters, normal size beside the label; anything
        // shorter, in the big size at bigOffset.
        if (s->hasDisplayText()) {
            context->drawText(s->text.c_str(), b, 2, 0);
            context->drawText(s->displayText->c_str(), labelRect, 2, 0);
        } else if (s->text.size() > 13) {
            context->drawText(s->text.c_str(), labelRect, 2, 0);
        } else {
            context->setFontSize(f * bigFontScale);
            context->drawText(s->text.c_str(), OX_Rect{x, y + h * bigOffset, w, h}, 2, 0);
            context->setFontSize(f);
        }
    } else {
        // Names are kept from the parameter's minimum up.
        const OX_parameter* modeParam = getParamInfo(kPortMode);
        // The value is turned into a list position: with a minimum of 1, the value 2 is
        // modeNames[1]. The test below drops positions outside the list as well as the highest
        // mode, since modeCount is the parameter's maximum.
        const int32_t modeIndex = modeValue - (modeParam ? static_cast<int32_t>(modeParam->minValue) : 0);
        if (modeCount > 0 && modeValue < modeCount && modeIndex >= 0 &&
            modeIndex < static_cast<int32_t>(modeNames.size())) {
            if (textColour) {
                const OX_Colour::RGBA c = textColour->getRGBA();
                // A tenth of the text's opacity, as the word lies behind the preset name drawn
                // next. The full colour is set again before that.
                context->setColourRGBA(c.red, c.green, c.blue, c.alpha * 0.1f);
            }
            std::string word = modeNames[static_cast<size_t>(modeIndex)].data();
            // Only the first word is shown, so the " mode" suffix goes. The search starts at 1, so
            // a blank in first place cannot leave an empty word.
            if (const size_t blank = word.find(' ', 1); blank != std::string::npos) word.resize(blank);
            context->setFontSize(f * bigFontScale);
            context->drawText(word.c_str(), OX_Rect{x + 2.0f, y + 1.0f, w - 4.0f, h}, 2, 0);
            context->setFontSize(f);
            if (textColour) context->setColour(textColour);
        }
        const bool placeholder = std::any_of(std::begin(kNoPresetNames), std::end(kNoPresetNames),
                                             [&](const char* n) { return infoText == n; });
        if (!infoText.empty() && !placeholder) {
            const std::string shown = shownInfoText();
            // The size is searched only after a change and kept in infoTextSize, as measuring on
            // each redraw would be wasted work. Any code that changes the shown text has to set
            // this flag.
            if (infoTextChanged) {
                infoTextChanged = false;
                const size_t n = shown.size();
                float size = f * bigFontScale;
                bool tooWide = true;
                // Up to 15 characters try the big size, up to 26 try two thirds of it, and the
                // rest take 1.15 times the normal size; a text wider than the box drops to the
                // next step. With size 10 and scale 2.4 the steps are 24, 16 and 11.5. The length
                // counts bytes and includes the edited mark.
                if (n <= 15) {
                    context->setFontSize(size);
                    tooWide = context->getTextWidth(shown) >= w;
                    infoTextVAlign = 0;
                }
                if (n <= 26 && tooWide) {
                    size = f * bigFontScale * 2.0f / 3.0f;
                    infoTextVAlign = 1;
                    context->setFontSize(size);
                    // The font set for measuring does not matter afterwards, because the chosen
                    // size is set again before the text is drawn.
                    if (context->getTextWidth(shown) >= w) size = f * 1.15f;
                } else if (tooWide) {
                    size = f * 1.15f;
                }
                infoTextSize = size;
            }
            context->setFontSize(infoTextSize);
            context->drawText(shown.c_str(), OX_Rect{x, y + h * bigOffset, w, h}, 1, infoTextVAlign);
            context->setFontSize(f);
        } else {
            // One line: where the skin puts the first.
            context->drawText(productTitle, OX_Rect{x, y + h * topOffset, w, h}, 0, 0);
        }
    }
    context->restoreState();
}

OX_ViewControl* OX_View_InfoDisplay::getControlInPoint(const vec2* point, bool relative, OX_ViewControl* best) {
    // With the channel menu on, the area that reacts reaches 12 units below the box, and the
    // control answers for itself without asking the base class. In all other cases the base class
    // decides.
    if (point && mouseInputEnabled && isShown(true) && channelMenu) {
        const OX_Rect& r = bounds;
        if (point->x >= r.x && point->x <= r.x + r.w && point->y >= r.y && point->y <= r.y + r.h + 12.0f)
            return this;
    }
    return OX_FontControl::getControlInPoint(point, relative, best);
}

// ---------------------------------------------------------------------------
// Menus

void OX_View_InfoDisplay::addChannelLayoutEntries(OX_Menu::Menu& menu, bool* surroundAdded) {
    menu.addSeparator();
    const ParamInfo* layoutParam = coreParameter("ChLay");
    if (!layoutParam) return;
    const auto layout = static_cast<int32_t>(coreValue(layoutParam));
    // Two outputs are assumed until "ChOC" tells the number; a "MonoIn" that is on then overrides
    // it with 1.
    int32_t outs = 2;
    if (const ParamInfo* p = coreParameter("ChOC")) outs = static_cast<int32_t>(coreValue(p));
    if (const ParamInfo* p = coreParameter("MonoIn"); p && coreValue(p) != 0.0f) outs = 1;
    OX_ViewMan* vm = viewMan;
    const int32_t layoutId = layoutParam->ParamID;
    for (int32_t i = 0; i < 9; ++i) {
        // The later pairs need their outputs: more than 3, 5 and 7 for 3+4, 5+6 and 7+8. With 6
        // outputs the first two of these can be chosen and 7+8 cannot. With a single output
        // "stereo 1+2" and "stereo-surround" are disabled too.
        bool enabled = true;
        if (i == 3) enabled = outs > 3;
        if (i == 4) enabled = outs > 5;
        if (i == 5) enabled = outs > 7;
        if (outs < 2 && (i == 2 || i == 7)) enabled = false;
        // The callback holds the parameter id and the value, not this control, and asks for the
        // interface only when the entry is chosen.
        OX_Menu::Action* a = menu.addActionNoData(kChannelLayouts[i], false, [vm, i, layoutId] {
            const auto v = static_cast<float>(i);
            if (OX_View_Interface* vi = vm->getViewInterface()) vi->view_setParameter(layoutId, &v);
        });
        a->setEnabled(enabled);
        a->setCheckable();
        a->setChecked(i == layout);
    }
    const ParamInfo* surroundParam = coreParameter("SurrO");
    // Leaving here keeps surroundAdded false although the layout entries are in the menu; the flag
    // reports the surround block only.
    if (!surroundParam) return;
    const auto surround = static_cast<int32_t>(coreValue(surroundParam));
    const ParamInfo* lfeParam = coreParameter("LFE");
    const ParamInfo* centreParam = coreParameter("Cen");
    const bool lfe = lfeParam && coreValue(lfeParam) != 0.0f;
    const bool centre = centreParam && coreValue(centreParam) != 0.0f;
    const bool monoLayout = layout == 6;
    menu.addSeparator();
    const int32_t surroundId = surroundParam->ParamID;
    // The row number is the value written to "SurrO". "no lfe" needs an LFE channel, "dry c + lfe"
    // an LFE or a centre channel, and in the mono layout only the first row can be chosen.
    const struct {
        const char* title;
        bool enabled;
    } options[3] = {{"all channels", true}, {"no lfe", lfe && !monoLayout}, {"dry c + lfe", (lfe || centre) && !monoLayout}};
    for (int32_t v = 0; v < 3; ++v) {
        OX_Menu::Action* a = menu.addActionNoData(options[v].title, false, [vm, v, surroundId] {
            const auto value = static_cast<float>(v);
            if (OX_View_Interface* vi = vm->getViewInterface()) vi->view_setParameter(surroundId, &value);
        });
        a->setEnabled(options[v].enabled);
        a->setCheckable();
        a->setChecked(v == surround);
    }
    *surroundAdded = true;
}

// Builds the popup afresh on each click. A plain click offers the presets and "init"; with the
// control key it offers the MIDI, channel and mode entries with "init" in between. The result is
// false even when the menu was shown.
bool OX_View_InfoDisplay::mouseDown(const vec2* point, uint32_t modifiers) {
    if (!point || !viewMan || !mouseInputEnabled) return false;
    OX_View_Interface* vi = viewInterface();
    const bool control = (modifiers & kModControl) != 0;
    const ParamInfo* modeParam = getParamInfo(kPortMode);
    const ParamInfo* learnMode = getParamInfo(kPortMidiLearnMode);
    const ParamInfo* learnType = getParamInfo(kPortMidiLearnType);
    OX_Menu::Menu menu(viewMan, 0);
    OX_ViewMan* vm = viewMan;
    bool midiAdded = false, surroundAdded = false;
    // When the editor has a MIDI learn pane of its own, the submenu is left out.
    if (!viewMan->hasMidiLearnPane()) {
        if (control && learnMode && learnType && vi) {
            OX_Menu::Menu* sub = menu.addSubMenu("MIDI Controllers", false, nullptr);
            const auto current = static_cast<int32_t>(vi->getParameterValue(learnMode->ParamID, false));
            const int32_t modeId = learnMode->ParamID, typeId = learnType->ParamID;
            // v is both the value to set and the index into the names, so the loop also ends where
            // the list ends.
            for (auto v = static_cast<int32_t>(learnMode->minValue);
                 v <= static_cast<int32_t>(learnMode->maxValue) && v >= 0 &&
                 v < static_cast<int32_t>(midiLearnModeNames.size());
                 ++v) {
                OX_Menu::Action* a = sub->addActionNoData(midiLearnModeNames[static_cast<size_t>(v)].data(), true, [vm, v, modeId] {
                    const auto value = static_cast<float>(v);
                    if (OX_View_Interface* i = vm->getViewInterface()) i->view_setParameter(modeId, &value);
                });
                a->setCheckable();
                a->setChecked(v == current);
            }
            sub->addSeparator();
            const auto type = static_cast<int32_t>(vi->getParameterValue(typeId, false));
            // Only the four controller modes have titles.
            for (auto v = std::max(static_cast<int32_t>(learnType->minValue), 0);
                 v <= static_cast<int32_t>(learnType->maxValue) && v < kMidiControllerTypeCount; ++v) {
                OX_Menu::Action* a = sub->addActionNoData(midiControllerTypeNames[v], true, [vm, v, typeId] {
                    const auto value = static_cast<float>(v);
                    if (OX_View_Interface* i = vm->getViewInterface()) i->view_setParameter(typeId, &value);
                });
                a->setCheckable();
                a->setChecked(v == type);
            }
            midiAdded = true;
        } else {
            OX_STD::print("( inModifiers & OX_ctrl && ports[ 1 ].ParamInfo != NULL && ports[ 2 ].ParamInfo != NULL ) "
                          "false");
        }
    }
    // A plain click lists the presets of the current folder.
    bool presetsAdded = false;
    // The control key passes over the preset list altogether. Each callback gets its own copy of
    // the path and finds the list again when chosen, so neither the entries nor the list pointer
    // have to outlive this call.
    if (OX_PresetListAccess* presets = control ? nullptr : presetList()) {
        for (OX_PresetListAccess::Entry& entry : presets->presetEntries()) {
            OX_Menu::Action* a = menu.addActionNoData(entry.name, true, [vm, path = entry.path] {
                if (OX_PresetListAccess* l = presetListOf(vm)) l->loadListedPreset(path);
            });
            a->setCheckable();
            a->setChecked(entry.current);
            presetsAdded = true;
        }
    }
    // A separator is added only when there is something above it to separate.
    if (midiAdded || presetsAdded) menu.addSeparator();
    // Callbacks that need this display carry its instance id and look it up when they run. If the
    // control has been deleted by then, the lookup gives null and nothing happens; a captured this
    // would dangle.
    const int32_t instance = getInstanceId();
    menu.addActionNoData("init", true, [vm, instance] {
        if (auto* d = dynamic_cast<OX_View_InfoDisplay*>(vm->findControlByInstanceId(instance))) d->initPluginState();
    });
    if (control && channelMenu) addChannelLayoutEntries(menu, &surroundAdded);
    if (control && modeParam) {
        if (midiAdded || presetsAdded || surroundAdded) menu.addSeparator();
        // Read anew so that the check mark shows the engine's present value and not the last
        // polled one.
        const int32_t current = readModeValue();
        const auto minimum = static_cast<int32_t>(modeParam->minValue);
        if (!modeNames.empty() && modeParam->minValue <= modeParam->maxValue) {
            const auto span = static_cast<int32_t>(modeParam->maxValue - modeParam->minValue);
            for (int32_t i = 0; i <= span && i < static_cast<int32_t>(modeNames.size()); ++i) {
                OX_Menu::Action* a = menu.addActionNoData(modeNames[static_cast<size_t>(i)].data(), true, [vm, instance, i] {
                    auto* d = dynamic_cast<OX_View_InfoDisplay*>(vm->findControlByInstanceId(instance));
                    if (!d) return;
                    const OX_parameter* p = d->getParamInfo(kPortMode);
                    // i counts from the minimum, as the names do, so the minimum is added back:
                    // with a minimum of 1 the first entry sets 1. The check mark below does the
                    // same sum the other way round.
                    const float value = static_cast<float>(i) + (p ? p->minValue : 0.0f);
                    d->ParameterValueSet(kPortMode, &value);
                    // Shortens the wait for the next reread in timer(), so the watermark soon
                    // shows what the engine really took over. A shorter wait that is already
                    // running is kept.
                    if (d->modeRereadTicks > 10) d->modeRereadTicks = 10;
                });
                a->setCheckable();
                a->setChecked(i == current - minimum);
            }
        }
    }
    viewMan->popupMenu(*point, static_cast<int32_t>(modifiers), &menu);
    return false;
}

bool OX_View_InfoDisplay::performEditMenu(const vec2* point, bool standalone) {
    if (!viewMan) return false;
    // A standalone call opens the item list and shows the menu itself. Otherwise the caller does
    // both and this only adds entries, which is also why the base class is always called with
    // false.
    if (standalone) {
        beginEditMenu(point);
    }
    OX_FontControl::performEditMenu(point, false);
    viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    // The low 16 bits of the id are the command and the high 16 bits carry the option: 1 and 2 for
    // the infoDisplayType bits, 100 (0x64) for the channel menu. handleMenuItem takes them apart
    // again.
    viewMan->addMenuItem(0, 0x10005, "parameter info", nullptr, (infoDisplayType & 1) ? 0x60000 : 0x20000, nullptr);
    viewMan->addMenuItem(0, 0x20005, "edit info", nullptr, (infoDisplayType & 2) ? 0x60000 : 0x20000, nullptr);
    viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    viewMan->addMenuItem(0, 0x640005, "channel info", nullptr, channelMenu ? 0x60000 : 0x20000, nullptr);
    if (standalone) return viewMan->popupItemMenu() != 0;
    return true;
}

bool OX_View_InfoDisplay::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    // Index 0 counts as handled, with nothing changed and without asking the base class.
    if (index == 0) return true;
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    if (entry && tag == kEditMenuTag && (entry->id & 0xffff) == OX_EditMenuCmd_ControlSpecific) {
        // 0x20005 gives 2, which flips the edit info bit, while 0x640005 gives 100 and flips the
        // channel menu. Values up to 99 are used directly as a bit mask, so new switches there
        // have to be single bits.
        const auto value = static_cast<uint32_t>(entry->id) >> 16;
        if (value <= 99)
            infoDisplayType ^= value;
        else if (value == 100)
            channelMenu = 1 - channelMenu;
        return true;
    }
    return OX_FontControl::handleMenuItem(point, tag, index, entryData);
}

void OX_View_InfoDisplay::addEditMenuItems(OX_Menu::Menu* menu, const vec2* point, uint32_t modifiers) {
    OX_FontControl::addEditMenuItems(menu, point, modifiers);
    if (!menu || !viewMan) return;
    OX_ViewMan* vm = viewMan;
    const int32_t instance = getInstanceId();
    // Found by id at the time of the click, for the same reason as in mouseDown.
    auto self = [vm, instance] { return dynamic_cast<OX_View_InfoDisplay*>(vm->findControlByInstanceId(instance)); };
    menu->addSeparator();
    for (uint32_t bit : {1u, 2u}) {
        OX_Menu::Action* a = menu->addActionNoData(bit == 1 ? "parameter info" : "edit info", true, [self, bit] {
            if (OX_View_InfoDisplay* d = self()) d->infoDisplayType ^= bit;
        });
        a->setCheckable();
        a->setChecked((infoDisplayType & bit) != 0);
    }
    menu->addSeparator();
    OX_Menu::Action* a = menu->addActionNoData("channel info", true, [self] {
        if (OX_View_InfoDisplay* d = self()) d->channelMenu = 1 - d->channelMenu;
    });
    a->setCheckable();
    a->setChecked(channelMenu != 0);
}

// ---------------------------------------------------------------------------
// Drops and reset

OX_DragDrop::DropStatus OX_View_InfoDisplay::validateDrop(OX_DragDrop::Session& session) {
    // Returned as constructed wherever this display has nothing to offer: the preset system is
    // busy, there is no preset list, or the drag holds no preset.
    OX_DragDrop::DropStatus status;
    if (!viewMan || viewMan->isPresetSystemBusy()) return status;
    OX_PresetListAccess* presets = presetList();
    if (!presets) return status;
    const OX_PresetListAccess::DroppedPreset dropped = presets->findDroppedPreset(session, true);
    if (dropped.result == OX_PresetListAccess::DroppedPreset::kIncompatible) {
        status.text = "Not Allowed (preset not compatible)";
        return status;
    }
    if (dropped.result != OX_PresetListAccess::DroppedPreset::kFound) return status;
    // Option copies the preset into the selected file folder as it loads.
    const bool copy = (session.modifierFlags() & OX_DragDrop::OptionKey) != 0 && !dropped.copyFolder.empty();
    const int wanted = copy ? kDropCopy : kDropLoad;
    status.chooseOperation(session, wanted, false);
    // If the drag source does not allow the wanted operation, the status goes back without item
    // count or text.
    if (status.operation != wanted) return status;
    status.validItemCount = 1;
    if (copy) {
        // The argument name has to match the word in braces in the text, also in translations,
        // because the argument is delivered separately from the text.
        status.text = translateText("Load & Copy to '{folderName}'");
        status.argument = dropped.copyFolder;
        status.argumentName = "folderName";
    } else {
        status.text = translateText("Load Preset '{presetName}'");
        // The file name without folder and extension: "Pads/Warm.vxp" is shown as "Warm".
        status.argument = fs::path(dropped.path).stem().string();
        status.argumentName = "presetName";
    }
    return status;
}

OX_PresetListAccess* OX_View_InfoDisplay::presetList() { return presetListOf(viewMan); }

// Looks the preset up again instead of keeping the result of validateDrop, and loads only when the
// database is ready and the list accepts the file.
bool OX_View_InfoDisplay::performDrop(OX_DragDrop::Session& session) {
    OX_PresetListAccess* presets = presetList();
    if (!presets || !presets->isDatabaseReady()) return false;
    const OX_PresetListAccess::DroppedPreset dropped = presets->findDroppedPreset(session, false);
    if (dropped.result != OX_PresetListAccess::DroppedPreset::kFound) return false;
    if (!presets->acceptsDroppedPreset(dropped.path)) return false;
    if (session.operation() == kDropCopy) {
        const std::vector<std::string> copied = presets->copyDropIntoSelectedFolder(session);
        // After a copy the new file is loaded, not the dropped one, and when several were copied
        // it is the first. If nothing was copied, the drop fails and no load is tried.
        return !copied.empty() && presets->loadPresetByPath(copied.front());
    }
    // What the load gave, not just that one was tried.
    return presets->loadPresetByPath(dropped.path);
}

std::string OX_View_InfoDisplay::initStateText(const char* author) {
    // Without an author the meta block is left out entirely; the settings after it are the same in
    // both cases.
    if (!author || !*author) return "\n#cm=main\nCcOp=100.00\n \n";
    return "\n/*@meta\nAuthor:\n'" + metaSafe(author) + "'\n*/\n#cm=main\nCcOp=100.00\n \n";
}

void OX_View_InfoDisplay::initPluginState() {
    OX_View_Interface* vi = viewInterface();
    if (!vi || !viewMan) return;
    // The folder steps run only when the editor has a "Presets" list.
    OX_PresetListAccess* presets = presetList();
    // Taken before anything changes, because the "PFold" step below sets the folder to "/". The
    // returned function is called near the end to put the folders back.
    std::function<void()> restoreFolders = presets ? presets->keepFoldersForReset() : nullptr;
    // The undo entry is made before the first change and committed after the last, so the whole
    // reset is undone in one step. New steps belong between the two.
    viewMan->addUndo(new OX_ViewControl_StateUndo(viewMan, "preset"));
    auto setText = [vi](const ParamInfo* p, const char* text) {
        // The value is passed as a buffer prepared for this parameter, not as the literal itself;
        // an empty buffer means that nothing is set.
        std::vector<char> buffer = OX_PolledBlock::sizedBuffer(p, text, std::strlen(text), true);
        if (!buffer.empty()) vi->view_setParameter(p->ParamID, buffer.data());
    };
    if (const ParamInfo* file = coreParameter("PFile")) {
        setText(file, "initialize.vxp");
        vi->presentPresetChanged();
    }
    setText(coreParameter("PFold"), "/");
    const char* author = OX_ViewMan::getAuthor();
    const std::string state = initStateText(author);
    // The size counts the terminating zero as well.
    vi->setStateInfo(state.c_str(), static_cast<int32_t>(state.size() + 1), "Presets");
    vi->sendInterComMessage("AudioMan", "SET_PLUGIN_INIT_STATE", author ? author : "");
    if (restoreFolders) restoreFolders();
    // The list is asked for again here, as the pointer from the start may no longer hold after the
    // state has been replaced.
    if (OX_PresetListAccess* again = presetList()) again->clearMarkedPresets();
    viewMan->commitUndo();
    // Last of all, so that the controls and the preset display read the finished state and not one
    // of the steps between.
    vi->refreshAllControls();
    vi->presentPresetChanged();
}

OX_View_InfoDisplay_InitPluginStateAction::OX_View_InfoDisplay_InitPluginStateAction(OX_View_InfoDisplay* d)
    : View_ButtonAction(d, "init plugin state", true), display(d) {}

void OX_View_InfoDisplay_InitPluginStateAction::executeAction(View_ButtonActionClient*) {
    if (display) display->initPluginState();
}

OX_View_InfoDisplay_InitPluginStateActionWithConfirm::OX_View_InfoDisplay_InitPluginStateActionWithConfirm(
    OX_View_InfoDisplay* d)
    : View_ButtonAction(d, "init plugin state confirm", true), display(d) {}

void OX_View_InfoDisplay_InitPluginStateActionWithConfirm::executeAction(View_ButtonActionClient*) {
    if (!display) return;
    const std::optional<int32_t> answer = OX_Dialog::showMessageBox(
        display->getViewMan(), OX_Dialog::Text{"Load Init Preset?", true},
        OX_Dialog::Text{"Beware, current setting will be lost!", true}, 3, 1);
    // The reset runs only on answer 1. Any other answer, or a box that gives none, leaves the
    // current settings as they are.
    if (answer && *answer == 1) display->initPluginState();
}
