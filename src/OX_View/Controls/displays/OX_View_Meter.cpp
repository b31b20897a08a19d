/*
 * Polls up to three engine-side ports on the view timer, keeps copies of what it read, and draws
 * only from those copies. The timer takes the level record, the surround record and the single
 * value in that order, and each step asks for a redraw only when the picture would differ. Both
 * record ports share one levels array and one skip counter, while the single value has its own
 * field, which is clamped during drawing. The options that choose bar, light or trigger behaviour
 * come from script properties or the edit menu and are written back as properties.
 */
#include "OX_View/Controls/displays/OX_View_Meter.h"

#include <cmath>
#include <cstring>

#include "OX_View/Controls/common/OX_View_PolledBlock.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"
#include "OrvexFrame/std/OX_Scan.h"

const char OX_View_Meter::kTypeName[] = "Meter";

namespace {

// Low 16 bits of the menu ids this class adds; the high bits hold the item number. Dimming is item
// 3, so its id is 3 * 65536 + 5 = 196613. The menu builder and the menu handler must agree on this
// split.
constexpr int32_t kMeterOwnItems = 5;
// An unchanged record is read again after this many skipped ticks.
constexpr int32_t kUnchangedPollSkip = 4;
// Full scale of the markers while the record names none.
constexpr float kDefaultDivisor = 254.0f;

const int32_t kMeterMeterKinds[] = {ParamInfo::kMeter};
const int32_t kRecordKinds[] = {ParamInfo::kKindLevels};
const OX_PortType kMeterPorts[] = {
    {0, "Meter Value", 1, kMeterMeterKinds},
    {1, "MultiMeter", 1, kRecordKinds},
    {2, "SurroundVU", 1, kRecordKinds},
};
// The order must follow the Colour enum. Value to Value8 have to stay consecutive, because channel
// i of a level record is drawn with slot kValue + i.
const OX_String32 kMeterColours[] = {"Background", "Border", "Value",  "Value2", "Value3",
                                "Value4",     "Value5", "Value6", "Value7", "Value8"};
const OX_String32 kMeterGraphics[] = {"MeterBackground", "MeterValue", "MeterHandle"};

void writeLine(FILE* file, const char* control, const char* property, const char* value) {
    std::fprintf(file, "\nPROPERTY control='%s' name='%s' id='0' value='%s'", control, property, value);
}

}  // namespace

OX_View_Meter::OX_View_Meter(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_Meter::create;
    // The counts 3, 10 and 3 are the lengths of the port, colour and graphic tables above and must
    // change together with them.
    initControl(0, 3, kMeterPorts, 0, nullptr, 10, kMeterColours, 3, kMeterGraphics, true);
}

OX_ViewControl* OX_View_Meter::create(OX_ViewMan* owner, const OX_Rect& rect) { return new OX_View_Meter(owner, rect); }

void OX_View_Meter::connectParameterPort(int32_t port, const OX_parameter* parameter) {
    // The parameter brings its own range, which scales the bar. A null parameter leaves the last
    // range in place, but the base still gets the call.
    if (port == kPortValue && parameter) {
        minValue = parameter->minValue;
        maxValue = parameter->maxValue;
    }
    OX_ViewControl::connectParameterPort(port, parameter);
}

// There is one float to hand out, so the port number is ignored.
const void* OX_View_Meter::getPortValue(int32_t) { return &value; }

// The data for the value port must be a float; it is copied bytewise. A null pointer leaves the
// value alone, and the base sees the call in either case.
void OX_View_Meter::setParameterValue(int32_t port, const void* v) {
    if (v && port == kPortValue) std::memcpy(&value, v, sizeof value);
    OX_ViewControl::setParameterValue(port, v);
}

// ---------------------------------------------------------------------------
// Polling

bool OX_View_Meter::inWindow(float v) const {
    // The upper end is excluded so that neighbouring lights never both claim a value. With step 2
    // and range 1, the value 2 is lit and 3 already belongs to the next window.
    const float d = v - runningStep;
    return d >= 0.0f && d < runningRange;
}

// Returns false only when the read of the record with a divisor fails, which ends the tick. An
// unconnected port, a hidden meter, a skipped tick or a block that is too small all count as
// success.
bool OX_View_Meter::pollRecord(int32_t port, bool withDivisor) {
    const OX_parameter* p = getParamInfo(port);
    if (!p || !isShown(true)) return true;
    // After an unchanged read the counter is 4: four calls see 4, 3, 2 and 1 and leave here, and
    // the fifth sees 0 and reads.
    if (pollCountdown-- > 0) return true;
    if (!OX_PolledBlock::fits(p, sizeof(OX_MultiMeterRecord))) {
        // A block shorter than a record would be read past its end.
        if (!shortRecordLogged)
            OX_STD::print("ERROR: meter %s: parameter %s holds %d bytes, a level record needs %d", name,
                          p->longName, static_cast<int32_t>(p->maxValue),
                          static_cast<int32_t>(sizeof(OX_MultiMeterRecord)));
        shortRecordLogged = true;
        return true;
    }
    // Reading into a local record lets the new bytes be compared with the old ones before anything
    // the drawing uses is touched.
    OX_MultiMeterRecord record;
    if (!OX_PolledBlock::read(viewInterface(), p, &record, sizeof record)) {
        if (!withDivisor) return true;
        OX_STD::print("OX_MultiMeterRecord* mr = (OX_MultiMeterRecord*) is NULL");
        return false;
    }
    // A new divisor moves every marker even if the levels are equal, so it needs its own redraw.
    // The surround grid scales by a fixed 15 and has no use for it.
    if (withDivisor && record.divisor != divisor) {
        divisor = record.divisor;
        pollCountdown = 0;
        redraw();
    }
    if (std::memcmp(record.levels, levels, sizeof levels) == 0) {
        pollCountdown = kUnchangedPollSkip;
    } else {
        std::memcpy(levels, record.levels, sizeof levels);
        pollCountdown = 0;
        redraw();
    }
    return true;
}

void OX_View_Meter::refreshModule(const OX_parameter* p) {
    OX_View_Interface* vi = viewInterface();
    if (!vi) return;
    const int32_t count = vi->getNumParameters();
    // Subtracting the local index gives the module's first parameter: id 57 with local index 7
    // starts at 50. The walk ends at the first id of another module, so it relies on a module's
    // ids being consecutive.
    for (int32_t id = p->ParamID - p->localIndex; id >= 0 && id < count; ++id) {
        const ParamInfo* info = vi->getParamInfo(id, false);
        if (!info || info->moduleId != p->moduleId) break;
        // Meters are skipped, as are parameters flagged as never saved or preset-only; the rest
        // get their present value sent again.
        if (info->baseKind() == ParamInfo::kMeter ||
            info->hasAnyFlag(ParamInfo::kFlagsNeverSaved | ParamInfo::kFlagPresetOnly))
            continue;
        if (const void* current = vi->getParameterValue(id)) vi->extern_setParameter(id, current, 0);
    }
}

void OX_View_Meter::pollValue() {
    const OX_parameter* p = getParamInfo(kPortValue);
    if (!p || !isShown(true)) return;
    float v = 0.0f;
    if (!OX_PolledBlock::readFloat(viewInterface(), p, &v)) return;
    // An unchanged value falls through to the tests below, which find no difference and return as
    // well.
    if (runningLight && v != value) {
        // Must be worked out before value is overwritten, since the old state decides whether the
        // light has just gone on or off.
        const bool wasLit = inWindow(value);
        if (!inWindow(v)) {
            value = v;
            // Leaving the window needs one update to switch the light off. Moves between two
            // values outside it are only stored, as nothing visible changes.
            if (wasLit) setParameterValue(kPortValue, &v);
        } else {
            value = v;
            // Without dimming a light that stays lit looks the same.
            if (dimming || !wasLit) setParameterValue(kPortValue, &v);
        }
        return;
    }
    if (moduleUpdate) {
        if (v == value) return;
        // Storing the value first also makes the comparisons below see equal numbers, so a trigger
        // meter leaves without a redraw.
        value = v;
        refreshModule(p);
    }
    if (OX_Graphic* g = graphics[kMeterValue]) {
        // Compares the rounded frame numbers. With 11 frames, going from 0.42 to 0.44 stays on
        // frame 4, while 0.46 reaches frame 5 and redraws.
        const auto frames = static_cast<float>(g->countChildren() - 1);
        if (std::trunc(frames * value + 0.5f) == std::trunc(frames * v + 0.5f)) return;
    } else if (std::fabs(v - value) <= 0.01f) {
        // The stored value is kept here, so slow drift adds up against the last accepted value:
        // steps of 0.004 trigger a redraw on the third.
        return;
    }
    value = v;
    redraw();
}

void OX_View_Meter::timer() {
    if (!pollRecord(kPortMulti, true)) return;
    pollRecord(kPortSurround, false);
    pollValue();
}

// ---------------------------------------------------------------------------
// Drawing

void OX_View_Meter::draw(OX_Context* context) {
    if (!context) return;
    // The clamp changes the field itself, so later polls compare against the clamped value.
    if (value > maxValue) value = maxValue;
    if (value < minValue) value = minValue;
    const OX_Rect b = bounds;
    if (OX_Graphic* g = graphics[kMeterBackground]) g->drawScaled(context, b, 1.0f);
    if (OX_Colour* c = colours[kBackground]) {
        context->setColour(c);
        context->fillRect(b);
    }
    if (OX_Colour* c = colours[kBorder]) {
        context->setColour(c);
        // The half-pixel inset centres the one-unit stroke inside the outermost pixels, so the
        // border stays within the bounds.
        context->strokeRect(OX_Rect{b.x + 0.5f, b.y + 0.5f, b.w - 1.0f, b.h - 1.0f}, 1.0f);
    }

    if (getParamInfo(kPortValue)) {
        const float range = maxValue - minValue;
        // A parameter without a range shows an empty meter.
        float level = range > 0.0f ? std::fmin((value - minValue) / range, 1.0f) : 0.0f;
        if (OX_Graphic* g = graphics[kMeterValue]) {
            if (runningLight) {
                // A light with its own graphic needs just the first or last position. The return
                // ends the whole drawing, so no handle, markers or grid follow.
                g->drawScaled(context, b, inWindow(value) ? 1.0f : 0.0f);
                return;
            }
            g->drawScaled(context, b, level);
        }
        if (runningLight) {
            const float d = value - runningStep;
            if (d < 0.0f || d >= runningRange) return;
            // Brightness falls from 1 at the start of the window towards 0 at its end. With step 2
            // and range 4, a value of 3 gives 1 - 1/4 = 0.75, which scales the alpha below.
            level = dimming ? 1.0f - d / runningRange : 1.0f;
        }
        if (OX_Colour* c = colours[kValue]) {
            const OX_Rect inner{b.x + 1.0f, b.y + 1.0f, b.w - 2.0f, b.h - 2.0f};
            if (runningLight) {
                context->setColourRGBA(c->getRed(), c->getGreen(), c->getBlue(), c->getAlpha() * level);
                context->fillRect(inner);
            } else if (range > 0.0f) {
                context->setColour(c);
                if (!vertical) {
                    // The bar grows from the position of zero, not from the left edge. For a range
                    // of -1 to 1 and a width of 100, zero lies at 50; a value of -0.5 has length
                    // 25 and fills 25 to 50.
                    const float zero = inner.x - minValue * inner.w / range;
                    const float length = std::fabs(value / range) * inner.w;
                    context->fillRect(OX_Rect{value < 0.0f ? zero - length : zero, inner.y, length, inner.h});
                } else {
                    // Here y grows downwards, so zero is measured up from the bottom edge and a
                    // positive bar starts above it.
                    const float zero = inner.y + inner.h + minValue * inner.h / range;
                    const float length = std::fabs(value / range) * inner.h;
                    context->fillRect(OX_Rect{inner.x, value > 0.0f ? zero - length : zero, inner.w, length});
                }
            }
        }
        // The size test protects the divisions by width and height below.
        if (OX_Graphic* g = graphics[kMeterHandle]; g && g->getWidth() > 0 && g->getHeight() > 0) {
            if (!vertical) {
                // The handle keeps the proportions of its graphic: 20 by 40 in a meter 60 high
                // becomes 30 wide. Its travel is the remaining width, so at level 1 it ends flush
                // with the right edge.
                const float hw = b.h * g->getWidth() / g->getHeight();
                g->drawScaled(context, OX_Rect{b.x + (b.w - hw) * level, b.y, hw, b.h}, level);
            } else {
                const float hh = b.w * g->getHeight() / g->getWidth();
                g->drawScaled(context, OX_Rect{b.x, b.y + (b.h - hh) * (1.0f - level), b.w, hh}, level);
            }
        }
    }

    if (getParamInfo(kPortMulti)) {
        float step = divisor ? 1.0f / static_cast<float>(divisor) : 1.0f / kDefaultDivisor;
        if (!divisor && !divisorLogged) {
            OX_STD::print("div not set - %d", 0);
            divisorLogged = true;
        }
        for (int32_t i = 0; i < 8; ++i) {
            if (levels[i] == 255) continue;
            // An empty colour slot leaves the colour set before it in force.
            if (OX_Colour* c = colours[kValue + i]) context->setColour(c);
            // With a divisor of 200, a level of 100 gives 0.5. The extent is reduced by the line's
            // own thickness, so a full-scale marker still falls inside the bounds.
            const float l = static_cast<float>(levels[i]) * step;
            if (!vertical)
                context->fillRect(OX_Rect{b.x + (b.w - 1.0f) * l, b.y, 1.0f, b.h});
            else
                context->fillRect(OX_Rect{b.x, b.y + (1.0f - l) * (b.h - 1.0f), b.w, 1.0f});
        }
    }

    if (getParamInfo(kPortSurround)) {
        if (OX_Graphic* g = graphics[kMeterValue]) {
            // Rounds an eighth of a whole-number width up, so the eight columns leave no gap at
            // the right. A width of 100 gives 13, and the columns then span 104.
            const float cw = std::trunc((b.w + 7.0f) * 0.125f);
            const float ch = std::trunc(b.h * 0.5f);
            OX_Rect cell{b.x, b.y, cw, ch};
            for (uint8_t l : levels) {
                // The high nibble goes in the upper row and the low one beneath it: 0xF8 draws
                // 15/15 = 1 above 8/15. The cell then steps right and back up for the next
                // channel.
                g->drawScaled(context, cell, static_cast<float>(l >> 4) / 15.0f);
                cell.y += ch;
                g->drawScaled(context, cell, static_cast<float>(l & 15) / 15.0f);
                cell.x += cw;
                cell.y -= ch;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Script and edit menu

void OX_View_Meter::copyStyleTo(OX_ViewControl* other) {
    auto* target = dynamic_cast<OX_View_Meter*>(other);
    if (!target) return;
    target->vertical = vertical;
    target->dimming = dimming;
    // Only a running light passes on its parameter and window; other meters copy just direction
    // and dimming.
    if (!runningLight) return;
    // A cloned running light becomes the light of the next window.
    if (const OX_parameter* p = getParamInfo(kPortValue)) target->connectParameterPort(kPortValue, p);
    target->runningLight = true;
    // A light covering 0 to 0.1 yields a copy starting at 0.1, so repeated cloning builds a chain
    // without gaps.
    target->runningStep = runningStep + runningRange;
    target->runningRange = runningRange;
}

void OX_View_Meter::writeControl(FILE* file) {
    OX_ViewControl::writeControl(file);
    if (!file) return;
    writeLine(file, name, "direction", vertical ? "vertical" : "horizontal");
    // Options are written only when on, because reading the property switches the option on
    // whatever its value.
    if (moduleUpdate) writeLine(file, name, "ModuleUpdate", "Yes");
    if (dimming) writeLine(file, name, "Dimming", "Yes");
    if (runningLight) {
        writeLine(file, name, "RunningLight", "Yes");
        // Two decimals are kept, so a step of one third is read back as 0.33.
        std::fprintf(file, "\nPROPERTY control='%s' name='runningStep' id='0' value='%.2f'", name,
                     static_cast<double>(runningStep));
        std::fprintf(file, "\nPROPERTY control='%s' name='runningRange' id='0' value='%.2f'", name,
                     static_cast<double>(runningRange));
    }
}

void OX_View_Meter::setProperty(const char* property, int32_t id, const char* text) {
    if (property && text) {
        // The three options are switched on by any value, "No" included.
        if (std::strcmp(property, "direction") == 0) vertical = std::strcmp(text, "vertical") == 0;
        if (std::strcmp(property, "ModuleUpdate") == 0) moduleUpdate = true;
        if (std::strcmp(property, "Dimming") == 0) dimming = true;
        if (std::strcmp(property, "RunningLight") == 0) runningLight = true;
        if (std::strcmp(property, "runningStep") == 0) OX_STD::SScanf(text, "%f", &runningStep);
        if (std::strcmp(property, "runningRange") == 0) OX_STD::SScanf(text, "%f", &runningRange);
    }
    // The base receives every property, including those handled above.
    OX_ViewControl::setProperty(property, id, text);
}

// A standalone call opens the menu and shows it itself. Otherwise the items are appended to a menu
// the caller has begun and will show.
bool OX_View_Meter::performEditMenu(const vec2* point, bool standalone) {
    if (!viewMan) return false;
    if (standalone) {
        beginEditMenu(point);
    }
    OX_ViewControl::performEditMenu(point, false);
    viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    // The order fixes the item numbers: entry i is sent as number i + 1 and must match the cases
    // in handleMenuItem.
    const struct {
        const char* title;
        bool on;
    } items[] = {{"vertical", vertical}, {"ModuleUpdate", moduleUpdate}, {"Dimming", dimming},
                 {"RunningLight", runningLight}};
    for (int32_t i = 0; i < 4; ++i)
        viewMan->addMenuItem(0, (i + 1) * 65536 + kMeterOwnItems, items[i].title, nullptr,
                             items[i].on ? 0x60000 : 0x20000, nullptr);
    if (standalone) return viewMan->popupItemMenu() != 0;
    return true;
}

bool OX_View_Meter::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    if (index == 0) return true;
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    if (entry && tag == kEditMenuTag && (entry->id & 0xffff) == kMeterOwnItems) {
        // The high bits select the option: id 131077 is 2 * 65536 + 5 and toggles ModuleUpdate.
        // Unknown numbers and other tags go to the base.
        switch (static_cast<uint32_t>(entry->id) >> 16) {
            case 1: vertical = !vertical; return true;
            case 2: moduleUpdate = !moduleUpdate; return true;
            case 3: dimming = !dimming; return true;
            case 4: runningLight = !runningLight; return true;
            default: break;
        }
    }
    return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
}
