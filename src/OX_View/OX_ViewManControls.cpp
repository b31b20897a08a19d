// The controls registrar's filling by the view manager: built-in colours,
// the control types of the libraries built so far, the value-to-string
// converters and the system cursors; and the generic controls of a module.
#include <cstring>

#include "OX_View/Controls/OX_View_Button.h"
#include "OX_View/Controls/OX_View_ControlLink.h"
#include "OX_View/Controls/OX_View_Display.h"
#include "OX_View/Controls/OX_View_Header.h"
#include "OX_View/Controls/OX_View_ImageFilter.h"
#include "OX_View/Controls/OX_View_Knob.h"
#include "OX_View/Controls/OX_View_KnobInt.h"
#include "OX_View/Controls/OX_View_Label.h"
#include "OX_View/Controls/OX_View_PNoise.h"
#include "OX_View/Controls/OX_View_Radio.h"
#include "OX_View/Controls/OX_View_Shadow.h"
#include "OX_View/Controls/OX_View_TextInput.h"
#include "OX_View/Controls/OX_View_Pane.h"
#include "OX_View/Controls/OX_View_ValueDisplay.h"
#include "OX_View/OX_LayoutLineFlow.h"
#include "OX_View/OX_LayoutStack.h"
#include "OX_View/OX_Cursor.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewManImpl.h"
#include "OX_View/OX_View_ControlsRegistrar.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/params/OX_ValueToString.h"

namespace {

struct ColourRow {
    const char* name;
    uint32_t rgba;
};

constexpr ColourRow kColoursFixed[] = {
    {"black", 0x000000ffu},       {"white", 0xffffffffu},       {"grey", 0x7f7f7fffu},
    {"red", 0xff0000ffu},         {"green", 0x00ff00ffu},       {"blue", 0x0000ffffu},
    {"yellow", 0xffff00ffu},      {"orange", 0xff8800ffu},      {"trans white", 0xffffff80u},
    {"trans black", 0x00000080u}, {"trans red", 0xff000080u},   {"trans green", 0x00ff0080u},
    {"trans blue", 0x0000ff80u},  {"trans grey", 0x7f7f7f80u},  {"invisible", 0x00000000u},
    {"grey20", 0x202020ffu},      {"grey40", 0x404040ffu},      {"grey60", 0x606060ffu},
    {"greyA0", 0xa0a0a0ffu},      {"greyC0", 0xc0c0c0ffu},
};
constexpr ColourRow kColoursScript[] = {
    {"WireC1", 0xff8800ffu},   {"WireC2", 0x8080ffffu}, {"WireC3", 0xff0000ffu}, {"WireC4", 0xffff00ffu},
    {"WireC5", 0x60ff00ffu},   {"WireC6", 0xafafafffu}, {"CC unset", 0x00ff003fu}, {"CC set", 0x00ff005fu},
    {"CC select", 0x00ff00ffu},
};

struct TypeRow {
    const char* name;
    float width, height;
    uint32_t labelFlags;
    OX_ControlFactory factory;
    uint32_t instanceSize;
    int32_t group;
};

// The control types in registration order; each control library adds its
// rows here as its classes are built.
const TypeRow kTypes[] = {
    {"Button On-Off", 26, 12, 0x1700, &OX_View_Button::create, sizeof(OX_View_Button), 0},
    {"CollPane", 200, 200, 0, &OX_View_Pane::createCollapsible, sizeof(OX_View_Pane), 5},
    {"ControlLink", 28, 28, 0x1700, &OX_View_ControlLink::create, sizeof(OX_View_ControlLink), 0},
    {"Display", 64, 12, 0x1100, &OX_View_Display::create, sizeof(OX_View_Display), 0},
    {"Header", 64, 12, 0, &OX_View_Header::create, sizeof(OX_View_Header), 0},
    {"Knob", 48, 48, 0x1700, &OX_View_Knob::create, sizeof(OX_View_Knob), 0},
    {"Label", 64, 12, 0, &OX_View_Label::create, sizeof(OX_View_Label), 0},
    {"Layout-LineFlow", 100, 100, 0, &OX_Layout::LineFlow::create, sizeof(OX_Layout::LineFlow), 4},
    {"Layout-Spacer", 10, 10, 0, &OX_Layout::Spacer::create, sizeof(OX_Layout::Spacer), 4},
    {"Layout-Stack", 100, 100, 0, &OX_Layout::Stack::create, sizeof(OX_Layout::Stack), 4},
    {"Pane", 200, 200, 0, &OX_View_Pane::create, sizeof(OX_View_Pane), 0},
    {"Radio/Buttongroup", 30, 100, 0x1700, &OX_View_Radio::create, sizeof(OX_View_Radio), 0},
    {"Rotary Switch", 28, 28, 0x1700, &OX_View_KnobInt::create, sizeof(OX_View_KnobInt), 0},
    {"TextInput", 64, 12, 0, &OX_View_TextInput::create, sizeof(OX_View_TextInput), 0},
    {"ValueDisplay", 64, 12, 0x1100, &OX_View_ValueDisplay::create, sizeof(OX_View_ValueDisplay), 0},
    {"BumpFilter", 128, 32, 0, &OX_View_BumpFilter::create, sizeof(OX_View_BumpFilter), 6},
    {"PNoise", 128, 32, 0, &OX_View_PNoise::create, sizeof(OX_View_PNoise), 6},
    {"Shadow", 128, 32, 0, &OX_View_Shadow::create, sizeof(OX_View_Shadow), 6},
    {"StandardFilter", 128, 32, 0, &OX_View_StandardFilter::create, sizeof(OX_View_StandardFilter), 6},
};

constexpr int32_t kCursorOrder[] = {0, 4, 5, 6, 7, 8, 1, 2, 3, 9, 10, 11};

}  // namespace

void OX_ViewMan::registerControls() {
    for (const ColourRow& row : kColoursFixed) addColour(new OX_Colour(this, row.name, row.rgba));
    // These are never written to a script.
    if (colours) colours->setStateBits(true, true, true);
    for (const ColourRow& row : kColoursScript) addColour(new OX_Colour(this, row.name, row.rgba));

    for (const TypeRow& row : kTypes) {
        if (!registrar) break;
        OX_ControlTypeInfo info;
        OX_STD::Strcpy32(info.name, row.name);
        info.defaultWidth = row.width;
        info.defaultHeight = row.height;
        info.labelFlags = row.labelFlags;
        info.factory = row.factory;
        info.instanceSize = row.instanceSize;
        info.group = row.group;
        registrar->registerControlType(info);
    }

    registerValueToString(new OX_ValueToString::Converter("generic"));
    registerValueToString(new OX_ValueToString::RatioConverter());
    registerValueToString(new OX_ValueToString::HertzConverter());
    registerValueToString(new OX_ValueToString::MillisecondsConverter());
    registerValueToString(new OX_ValueToString::PercentConverter());
    registerValueToString(new OX_ValueToString::MixConverter());
    registerValueToString(new OX_ValueToString::BalanceConverter());
    registerValueToString(new OX_ValueToString::DecibelConverter());
    registerValueToString(new OX_ValueToString::IpsConverter());
    registerValueToString(new OX_ValueToString::BooleanConverter("onoff", "Off", "On"));
    registerValueToString(new OX_ValueToString::EmptyConverter());
    registerValueToString(new OX_ValueToString::BooleanConverter("onetwo", "1", "2"));
    registerValueToString(new OX_ValueToString::BooleanConverter("bipolarUnipolar", "Bipolar", "Unipolar"));

    for (int32_t kind : kCursorOrder) addCursor(OX_Cursor::initSystem(kind));
}

uint32_t OX_ViewMan::getControlInstanceSize(OX_ControlFactory factory) {
    for (OX_ControlTypeInfo* t = registrar ? registrar->getFirstType() : nullptr; t; t = t->next)
        if (t->factory == factory) return t->instanceSize;
    return 0;
}

void OX_ViewMan::buildGenericModuleControls(OX_ViewControl* container, int32_t module) {
    if (!container || !viewInterface || !registrar) return;
    const int32_t n = viewInterface->getNumParameters();
    const float widthLimit = container->getRect()->w - 12.0f;
    float x = 12, y = 12, rowHeight = 0;
    OX_ViewControl* prototypes[3] = {};
    static const char* const kTypeNames[3] = {"Knob", "Button On-Off", "Display"};
    for (int32_t i = 0; i < n; ++i) {
        OX_STD::print("ParamID %d", i);
        const ParamInfo* info = viewInterface->getParamInfo(i, false);
        if (!info || (info->flags & 0x10000100u) || info->moduleId != module) continue;
        OX_STD::print("Parameter %s", info->longName);
        int32_t which = -1;
        const int32_t kind = info->kind & 0xff;
        if (kind == 1 || kind == 2) {
            which = 0;
        } else if (kind == 0) {
            const OX_ValueString on = viewInterface->valueToText(i, OX_ParamValue::fromFloat(1.0f), 0);
            which = info->minValue == 0 && info->maxValue == 1 && std::strcmp(on.value, "On") == 0 ? 1 : 2;
        }
        if (which < 0) continue;
        OX_ControlTypeInfo* type = registrar->findControlType(kTypeNames[which]);
        if (!type || !type->factory) continue;
        if (x + type->defaultWidth > widthLimit) {
            y += rowHeight + 24;
            x = 12;
        }
        const OX_Rect rect{x, y, type->defaultWidth, type->defaultHeight};
        OX_ViewControl* control = nullptr;
        if (!prototypes[which]) {
            control = type->factory(this, rect);
            if (!control) continue;
            container->addSubControl(control, OX_ViewControl::kAllLayers, true);
            if (type->labelFlags & 0x3f00u) control->createNameLabel(type->labelFlags & 0x3f00u);
        } else {
            control = prototypes[which]->clone(0, container, 0, 0);
            if (!control) continue;
            const vec2 to{container->getRect()->x + x, container->getRect()->y + y};
            control->moveTo(&to, false);
        }
        prototypes[which] = control;
        if (control->getNumPorts() > 0) control->connectParameterPort(0, info);
        control->setEditMode(true);
        control->setShown(true, OX_ViewControl::kAllLayers, true);
        x += type->defaultWidth + 12;
        if (type->defaultHeight > rowHeight) rowHeight = type->defaultHeight;
    }
}
