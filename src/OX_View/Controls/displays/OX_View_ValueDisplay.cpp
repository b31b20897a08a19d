/*
 * Turns one bound parameter into something readable on screen, refreshed by polling. Binding port
 * 0 copies the parameter's range and asks for the view timer; a tick while the control is shown
 * compares the engine value with shownValue and requests a redraw when they differ. draw() then
 * takes one of two paths: with a value graphic it turns shownValue into a frame position,
 * otherwise it prints formatValueText(), which reads the engine afresh. The text depends on
 * textFormat and on the pair altFormatValid and altFormatKind, which properties, preference
 * changes and the edit menu set; the kind counts for nothing until the flag is true.
 */
#include "OX_View/Controls/displays/OX_View_ValueDisplay.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "guihost/OX_Menu.h"
#include "OX_View/Controls/displays/OX_TextControls.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/params/OX_ValueToString.h"

const char OX_View_ValueDisplay::kTypeName[] = "ValueDisplay";

namespace {

const int32_t kKinds[] = {3, 1, 0x604};
const OX_PortType kValueDisplayPorts[] = {{0, "meter / parameter", 3, kKinds}};
// draw() fetches these colours by position, as 0, 1 and 2, and the graphics below as 0 and 1, so
// reordering a row changes what is painted with it.
const OX_String32 kValueDisplayColours[] = {"Background", "Border", "Text"};
const OX_String32 kValueDisplayGraphics[] = {"DisplayBackground", "DisplayValue"};
// The names as scripts have always written them.
const OX_String32 kTextFormatNames[] = {"None", "Generic", "Alterantive", "Seconds", ""};

bool isTextKind(const OX_parameter* p) { return p && (p->kind & ParamInfo::kKindTextLike) != 0; }

// The lowest alternative converter kind of the parameter, or -1.
int32_t lowestAltKind(const OX_parameter* p) {
    int32_t lowest = -1;
    // A null parameter skips the loop and leaves -1; kinds 7, 3 and 5 give 3.
    for (int32_t i = 0; p && i < p->altUnitCount && i < ParamInfo::kMaxAltUnits; ++i)
        if (lowest < 0 || p->altUnitKinds[i] < lowest) lowest = p->altUnitKinds[i];
    return lowest;
}

std::string fixed(double v, int32_t places) {
    char text[64];
    // The decimals are limited to 0..10 here because decimalPlaces can hold whatever number a
    // property string gave. The buffer suffices: the largest float times 1000, which the seconds
    // format can ask for, has 42 digits, and sign, point and ten decimals make 54 characters.
    std::snprintf(text, sizeof text, "%.*f", places < 0 ? 0 : places > 10 ? 10 : places, v);
    return text;
}

}  // namespace

OX_View_ValueDisplay::OX_View_ValueDisplay(OX_ViewMan* owner, const OX_Rect& rect) : OX_FontControl(owner, rect) {
    initControl(0, 1, kValueDisplayPorts, 0, nullptr, 3, kValueDisplayColours, 2, kValueDisplayGraphics, false);
    makeDefaultName(kTypeName);
    factory = &OX_View_ValueDisplay::create;
}

OX_ViewControl* OX_View_ValueDisplay::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_ValueDisplay(owner, rect);
}

int32_t OX_View_ValueDisplay::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    // The base class fills the first rows and returns their count, so the caller's array needs
    // room for two more.
    int32_t n = OX_FontControl::getPropertyDescriptors(out);
    out[n++] = OX_PropertyRows::intRow("Decimal Places", &decimalPlaces, nullptr, 0, 10, 0, 1);
    out[n++] = OX_PropertyRows::intRow("Text Format", &textFormat, kTextFormatNames, 0, 3, 0, 1);
    return n;
}

void OX_View_ValueDisplay::connectParameterPort(int32_t port, const OX_parameter* parameter) {
    if (port == 0 && parameter) {
        minimum = parameter->minValue;
        maximum = parameter->maxValue;
        // Starting from the default gives a value graphic a sensible frame before the first timer
        // tick has read the engine.
        defaultValue = shownValue = parameter->defaultValue;
        setWantsTimer(true);
    }
    OX_FontControl::connectParameterPort(port, parameter);
}

void OX_View_ValueDisplay::timer() {
    const OX_parameter* p = getParamInfo(0);
    OX_View_Interface* vi = viewInterface();
    if (!p || !vi || !isShown(true)) return;
    const float v = vi->getParameterValue(p->ParamID, false);
    // A NaN compares unequal even to itself, so a NaN value asks for a redraw on each tick.
    if (v != shownValue || std::isnan(v)) {
        shownValue = v;
        redraw();
    }
}

std::string OX_View_ValueDisplay::formatValueText() {
    const OX_parameter* p = getParamInfo(0);
    OX_View_Interface* vi = viewInterface();
    if (!p || !vi) return {};
    auto engineText = [&] { return OX_ValueToString::formatValueString(vi->getParameterValueText(p->ParamID, 0)); };
    // Text-like parameters have no useful number to format, so they take the engine's text
    // whatever textFormat says.
    if (isTextKind(p)) return engineText();
    const float v = vi->getParameterValue(p->ParamID, false);
    switch (textFormat) {
        case kNone: return fixed(v, decimalPlaces);
        case kGeneric: return engineText();
        case kAlternative:
            // Until a kind has been chosen, altFormatKind is just its initial 0, so the engine's
            // own text stands in.
            if (!altFormatValid) return engineText();
            return OX_ValueToString::formatValueString(vi->getParameterValueTextInUnit(p->ParamID, altFormatKind, 0));
        // Values below 1 are shown in milliseconds: with no decimals 0.25 gives "250ms", while 1.5
        // with one decimal gives "1.5s". Negative values also take the millisecond branch.
        case kSeconds: return v < 1 ? fixed(v * 1000.0, decimalPlaces) + "ms" : fixed(v, decimalPlaces) + "s";
        default: return {};
    }
}

void OX_View_ValueDisplay::draw(OX_Context* context) {
    if (!context) return;
    const OX_Rect& b = *getRect();
    context->setFont(font);
    context->setFontSize(fontSize);
    if (OX_Graphic* g = getGraphic(0)) g->drawScaled(context, b, 1.0f);
    if (OX_Colour* c = getColour(0)) {
        context->setColour(c);
        context->fillRect(b);
    }
    if (OX_Colour* c = getColour(1)) {
        context->setColour(c);
        // The half-unit inset keeps a stroke one unit wide wholly inside the bounds.
        context->strokeRect(OX_Rect{b.x + 0.5f, b.y + 0.5f, b.w - 1, b.h - 1}, 1.0f);
    }
    if (OX_Graphic* g = getGraphic(1)) {
        // A range of zero width stands at the start.
        const float position = maximum != minimum ? (shownValue - minimum) / (maximum - minimum) : 0.0f;
        // The frame follows the polled shownValue: in a range of 0 to 10, a value of 2.5 gives
        // position 0.25. The return that follows means a value graphic replaces the text.
        g->drawScaled(context, b, position);
        return;
    }
    // Without a Text colour the context would still hold the border or background colour set
    // above, so a fixed colour is set instead.
    if (OX_Colour* c = getColour(2))
        context->setColour(c);
    else
        context->setColourComponents(0x000000ffu);
    if (getParamInfo(0)) context->drawText(formatValueText().c_str(), b, alignment, vAlignment);
}

void OX_View_ValueDisplay::outputProperties(FILE* file) {
    // The kind is written by name, the form setProperty() reads back through
    // converterKindFromName(). Without a valid kind the line is left out.
    if (file && textFormat == kAlternative && altFormatValid)
        std::fprintf(file, "\nPROPERTY control='%s' name='%s' id='1' value='%s'", name, "Alt Format",
                     getConverterKindName(altFormatKind));
    OX_FontControl::outputProperties(file);
}

void OX_View_ValueDisplay::setProperty(const char* propertyName, int32_t id, const char* value) {
    OX_FontControl::setProperty(propertyName, id, value);
    if (!propertyName || !value) return;
    const auto is = [propertyName](const char* n) { return std::strcmp(propertyName, n) == 0; };
    if (OX_TextControls::readFontAlias(*this, propertyName, value))
        return;
    // Text that isn't a number gives 0; the range is enforced later, in fixed().
    if (is("Decimal Places"))
        decimalPlaces = std::atoi(value);
    else if (is("Alt Format")) {
        int32_t kind = 0;
        // An unknown kind name leaves the earlier choice as it was.
        if (converterKindFromName(value, &kind)) {
            altFormatValid = true;
            altFormatKind = kind;
        }
    } else if (is("Text Format")) {
        // Resetting first makes an unrecognised name end as None. The names sit at the index of
        // their TextFormat value, so the matching index is the format itself.
        textFormat = kNone;
        for (int32_t i = 0; i < 4; ++i)
            if (std::strcmp(value, kTextFormatNames[i]) == 0) textFormat = i;
    }
}

void OX_View_ValueDisplay::notifyPreferenceChanged(const char* prefName, const char* value) {
    const OX_parameter* p = getParamInfo(0);
    if (prefName && std::strcmp(prefName, "Text Format") == 0 && p) {
        // A change of format drops a kind picked earlier from the menu. The alternative format
        // then starts again at the parameter's lowest kind; if there is none, the flag stays false
        // and formatValueText() falls back to the engine's text.
        altFormatValid = false;
        if (isTextKind(p)) {
            textFormat = kGeneric;
        } else if (textFormat == kAlternative) {
            const int32_t kind = lowestAltKind(p);
            if (kind >= 0) {
                altFormatKind = kind;
                altFormatValid = true;
            } else {
                OX_STD::print(
                    "OX_ValueDisplay uses alternative value representation but parameter does not provide any");
            }
        }
    }
    OX_STD::print("notifyPreferenceChanged %s, %s", prefName ? prefName : "", value ? value : "");
}

bool OX_View_ValueDisplay::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) {
    if (index == 0) return true;
    return OX_FontControl::handleMenuItem(point, tag, index, entry);
}

bool OX_View_ValueDisplay::performEditMenu(const vec2* point, bool topLevel) {
    if (!viewMan) return false;
    OX_Menu::Menu menu(OX_Menu::Menu::NoViewMan{});
    if (topLevel) {
        beginEditMenu(point);
        const OX_parameter* p = getParamInfo(0);
        if (p && p->baseKind() != 4 && textFormat == kAlternative && lowestAltKind(p) >= 0) {
            // Kinds in ascending order, each once.
            int32_t kinds[ParamInfo::kMaxAltUnits];
            int32_t count = 0;
            for (int32_t i = 0; i < p->altUnitCount && i < ParamInfo::kMaxAltUnits; ++i) {
                // Insertion sort that skips duplicates: 5, 2, 5, 3 grows as 5, then 2 5, then 2 5
                // again, then 2 3 5.
                int32_t k = p->altUnitKinds[i], at = count;
                bool seen = false;
                for (int32_t j = 0; j < count; ++j) seen = seen || kinds[j] == k;
                if (seen) continue;
                while (at > 0 && kinds[at - 1] > k) kinds[at] = kinds[at - 1], --at;
                kinds[at] = k;
                ++count;
            }
            menu.addSeparator();
            OX_Menu::Menu* sub = menu.addSubMenu(translateText("Alt. Format"), true, nullptr);
            // The menu action keeps the instance id instead of a pointer to this control. It looks
            // the control up when chosen and does nothing if the lookup finds none or one of
            // another type.
            const int32_t instance = getInstanceId();
            OX_ViewMan* vm = viewMan;
            for (int32_t i = 0; i < count; ++i) {
                const int32_t kind = kinds[i];
                OX_Menu::Action* a = sub->addActionNoData(translateText(getConverterKindName(kind)), true,
                                                          [vm, instance, kind] {
                                                              auto* d = dynamic_cast<OX_View_ValueDisplay*>(
                                                                  vm->findControlByInstanceId(instance));
                                                              if (!d) return;
                                                              d->altFormatKind = kind;
                                                              d->altFormatValid = true;
                                                              d->redraw();
                                                          });
                a->setCheckable();
                a->setChecked(altFormatValid && kind == altFormatKind);
            }
        }
    }
    OX_FontControl::performEditMenu(point, false);
    if (!topLevel) return true;
    viewMan->showMenu(&menu, 0);
    return true;
}
