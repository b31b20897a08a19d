// The controls registrar's filling by the view manager: built-in colours,
// the control types of the libraries built so far, the value-to-string
// converters and the system cursors; and the generic controls of a module.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <map>
#include <string>

#include "OrvexFrame/object/OX_SharedTables.h"
#include "OrvexFrame/params/OX_ValueToString.h"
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

// The GUI size step ("PCore"/"GScale") as the size it stands for: -5 reads
// "50%", 0 "100%", 10 "200%".
class SizeStepConverter : public OX_ValueToString::Converter {
public:
    // The key "uiscale" is the name this converter is registered under by registerControls, so it
    // has to differ from the keys of the other converters.
    SizeStepConverter() : Converter("uiscale") {}
    OX_ValueString formatInt(int32_t value, int32_t) const override {
        // The clamp comes before the shift, so the index stays within 0 to kUiScaleCount - 1 for
        // any int32 value and the addition cannot overflow. A step of 3 gives index 8, and a step
        // of -40 is first raised to -5 and gives index 0.
        const int32_t index = std::clamp(value, -5, kUiScaleCount - 6) + 5;
        return OX_ValueToString::makeValueString(uiScaleNames[index], "");
    }
    OX_ValueString formatFloat(float value, int32_t flags) const override {
        // The value is limited to -100..100 before rounding so that the result fits an int32. It
        // rounds to the nearest step, halves away from zero: 2.6 becomes 3. formatInt then narrows
        // it to the range of the table.
        return formatInt(static_cast<int32_t>(std::lround(std::clamp(value, -100.0f, 100.0f))), flags);
    }
};

struct ColourRow {
    const char* name;
    // Red is the highest byte and alpha the lowest: 0xff8800ff is opaque orange, 0xff000080 is red
    // at about half opacity.
    uint32_t rgba;
};

// Names are part of what scripts can refer to, so renaming a row breaks the scripts that use it.
// The "trans" rows repeat an opaque colour with alpha 0x80, and "invisible" has alpha 0.
constexpr ColourRow kColoursFixed[] = {
    {"black", 0x000000ffu},       {"white", 0xffffffffu},       {"grey", 0x7f7f7fffu},
    {"red", 0xff0000ffu},         {"green", 0x00ff00ffu},       {"blue", 0x0000ffffu},
    {"yellow", 0xffff00ffu},      {"orange", 0xff8800ffu},      {"trans white", 0xffffff80u},
    {"trans black", 0x00000080u}, {"trans red", 0xff000080u},   {"trans green", 0x00ff0080u},
    {"trans blue", 0x0000ff80u},  {"trans grey", 0x7f7f7f80u},  {"invisible", 0x00000000u},
    {"grey20", 0x202020ffu},      {"grey40", 0x404040ffu},      {"grey60", 0x606060ffu},
    {"greyA0", 0xa0a0a0ffu},      {"greyC0", 0xc0c0c0ffu},
};
// Kept apart from the fixed colours because registerControls adds these only after it has set the
// state bits on the list, so they do not receive them.
constexpr ColourRow kColoursScript[] = {
    {"WireC1", 0xff8800ffu},   {"WireC2", 0x8080ffffu}, {"WireC3", 0xff0000ffu}, {"WireC4", 0xffff00ffu},
    {"WireC5", 0x60ff00ffu},   {"WireC6", 0xafafafffu}, {"CC unset", 0x00ff003fu}, {"CC set", 0x00ff005fu},
    {"CC select", 0x00ff00ffu},
};

// One row is the fixed description of a control type. The class behind it may come from the row
// itself or from the map filled by registerControlClass.
struct TypeRow {
    const char* name;
    float width, height;
    // A generic control uses only the bits under 0x3f00 to place its name label. A row with 0 gets
    // no label from buildGenericModuleControls.
    uint32_t labelFlags;
    // Null means that the class is looked up by type name when registerControls runs. A factory
    // given here takes precedence, and the map is then not consulted for that row.
    OX_ControlFactory factory;
    uint32_t instanceSize;
    int32_t group;
};

// Every control type in registration order. A row's class comes from the
// library that builds it: the layouts of this library are named here, the
// controls (velorin_viewcontrols, registered by velorin_viewregistry) and
// the classes of the libraries above arrive through
// OX_ViewMan::registerControlClass. A row without a class is not
// registered, so its type stays unknown to scripts. (The class named in
// each row's comment is the one its factory makes.)
const TypeRow kTypes[] = {
    {"BumpFilter", 128, 32, 0, nullptr, 0, 6},  // OX_View_BumpFilter
    {"Button On-Off", 26, 12, 0x1700, nullptr, 0, 0},  // OX_View_Button
    {"CollPane", 200, 200, 0, nullptr, 0, 5},  // OX_View_Pane
    {"ColourView", 100, 100, 0x1700, nullptr, 0, 6},  // OX_View_ColourView
    {"CompositeView", 128, 128, 0, nullptr, 0, 6},  // OX_CompositeView
    {"ControlLink", 28, 28, 0x1700, nullptr, 0, 1},  // OX_View_ControlLink
    {"DataGraph", 128, 128, 0x1700, nullptr, 0, 3},  // OX_View_DataGraph
    {"Display", 64, 12, 0x1100, nullptr, 0, 0},  // OX_View_Display
    {"EditMenus", 64, 12, 0x1100, nullptr, 0, 1},  // OX_View_EditMenus
    {"EncoderRGB", 64, 64, 0x1700, nullptr, 0, 5},  // OX_View_EncoderRGB
    {"EQ6_View", 221, 117, 0x1700, nullptr, 0, 3},  // OX_View_EQ6_View
    {"EQView", 221, 117, 0x1700, nullptr, 0, 3},  // OX_View_EQView
    {"FaderBox16", 161, 103, 0x1700, nullptr, 0, 5},  // OX_View_FaderBox
    {"GenericEQ_View", 221, 117, 0x1700, nullptr, 0, 3},  // OX_View_GenericEQ_View
    {"GenericStep", 132, 68, 0x1700, nullptr, 0, 3},  // OX_View_GenericStep
    {"GraphicControl", 128, 128, 0x1700, nullptr, 0, 6},  // OX_ViewGraphicControl
    {"GraphicsScene", 100, 103, 0x1700, nullptr, 0, 6},  // OX_View_GraphicsPlotter
    {"Grid", 200, 100, 0x1700, nullptr, 0, 1},  // OX_View_Grid
    {"GSwitch", 16, 16, 0x1100, nullptr, 0, 5},  // OX_View_GSwitch
    {"Header", 64, 12, 0, nullptr, 0, 4},  // OX_View_Header
    {"Hotspot", 24, 24, 0x1700, nullptr, 0, 6},  // OX_View_Hotspot
    {"KeyFocusViz", 64, 64, 0x1700, nullptr, 0, 0},  // OX_KeyFocusVisualizer
    {"InfoDisplay", 200, 24, 0, nullptr, 0, 1},  // OX_View_InfoDisplay
    {"Keyboard", 720, 108, 0x1700, nullptr, 0, 5},  // OX_View_Keyboard
    {"KeyboardV2", 720, 108, 0x1700, nullptr, 0, 1},  // OX_View_KeyboardV2
    {"Knob", 48, 48, 0x1700, nullptr, 0, 0},  // OX_View_Knob
    {"Label", 64, 12, 0, nullptr, 0, 0},  // OX_View_Label
    {"LayerSelector", 200, 16, 0, nullptr, 0, 0},  // OX_View_LayerSelector
    {"Layout-LineFlow", 100, 100, 0, &OX_Layout::LineFlow::create, sizeof(OX_Layout::LineFlow), 4},  // OX_Layout::LineFlow
    {"Layout-Spacer", 10, 10, 0, &OX_Layout::Spacer::create, sizeof(OX_Layout::Spacer), 4},  // OX_Layout::Spacer
    {"Layout-Stack", 100, 100, 0, &OX_Layout::Stack::create, sizeof(OX_Layout::Stack), 4},  // OX_Layout::Stack
    {"MetaRange", 167, 167, 0x1700, nullptr, 0, 6},  // OX_View_MetaRange
    {"MetaXY", 28, 28, 0x1700, nullptr, 0, 5},  // OX_View_MetaXY
    {"Meter", 103, 16, 0x1700, nullptr, 0, 0},  // OX_View_Meter
    {"MidiAssignMenu", 430, 12, 0x1100, nullptr, 0, 1},  // OX_View_MidiAssignMenu
    {"MidiLearnPane", 200, 200, 0, nullptr, 0, 1},  // OX_View_MidiLearnPane
    {"ModAssigner", 64, 12, 0, nullptr, 0, 1},  // OX_View_ModAssigner
    {"ModulationTable", 430, 12, 0x1100, nullptr, 0, 5},  // OX_View_ModulationTable
    {"MultiDataGraph", 128, 128, 0x1700, nullptr, 0, 3},  // OX_View_MultiDataGraph
    {"MultiOrder", 200, 16, 0x1700, nullptr, 0, 3},  // OX_View_MultiOrder
    {"MultiPoint", 200, 100, 0x1700, nullptr, 0, 3},  // OX_View_Multipoint
    {"MultiStage", 200, 100, 0x1700, nullptr, 0, 3},  // OX_View_MultiStage
    {"MultiXY", 128, 128, 0x1100, nullptr, 0, 5},  // OX_View_MultiXY
    {"NodeView", 240, 240, 0x1700, nullptr, 0, 6},  // OX_View_NodeView
    {"Palette", 24, 103, 0x1700, nullptr, 0, 1},  // OX_View_Palette
    {"Pane", 200, 200, 0, nullptr, 0, 0},  // OX_View_Pane
    {"PNoise", 128, 32, 0, nullptr, 0, 6},  // OX_View_PNoise
    {"Radio/Buttongroup", 30, 100, 0x1700, nullptr, 0, 1},  // OX_View_Radio
    {"RadiusDial", 64, 64, 0x1700, nullptr, 0, 1},  // OX_View_RadiusDial
    {"RangeSlider", 24, 103, 0x1700, nullptr, 0, 1},  // OX_View_RangeSlider
    {"Rec_Knob", 28, 28, 0x1700, nullptr, 0, 5},  // OX_View_Rec_Knob
    {"Rotary Switch", 28, 28, 0x1700, nullptr, 0, 0},  // OX_View_KnobInt
    {"RoundedPane", 200, 200, 0, nullptr, 0, 5},  // OX_View_Pane framed by an OX_RoundRect
    {"PreferencesMenu", 430, 12, 0x1100, nullptr, 0, 1},  // OX_View_PreferencesMenu
    {"PresetBrowser", 200, 100, 0, nullptr, 0, 2},  // OX_View_PresetBrowser
    {"PresetInspector", 200, 100, 0, nullptr, 0, 2},  // OX_View_PresetInspector
    {"PresetManager", 400, 400, 0, nullptr, 0, 2},  // OX_View_PresetManager
    {"PresetSaver", 26, 12, 0x1700, nullptr, 0, 2},  // OX_View_PresetSaver
    {"PresetSelector", 400, 400, 0, nullptr, 0, 2},  // OX_View_PresetSelector
    {"PresetTagger", 64, 12, 0x1100, nullptr, 0, 2},  // OX_View_PresetTagger
    {"Rack", 200, 400, 0, nullptr, 0, 1},  // OX_View_Rack
    {"Scale4", 132, 68, 0x1700, nullptr, 0, 3},  // OX_View_Scale4
    {"SegmentEnvelope", 256, 64, 0x1700, nullptr, 0, 3},  // OX_View_SegmentEnvelope
    {"SegmentSelector", 256, 64, 0x1700, nullptr, 0, 3},  // OX_View_SegmentSelector
    {"Shadow", 128, 32, 0, nullptr, 0, 6},  // OX_View_Shadow
    {"ShapeEditView", 300, 100, 0x1700, nullptr, 0, 6},  // OX_View_ShapeView
    {"Slider", 24, 103, 0x1700, nullptr, 0, 0},  // OX_View_Slider
    {"SnapshotDial", 129, 129, 0x1700, nullptr, 0, 1},  // OX_View_SnapshotDial
    {"SplineEQ_View", 221, 117, 0x1700, nullptr, 0, 3},  // OX_View_SplineEQ
    {"SplineWave", 256, 64, 0x1100, nullptr, 0, 5},  // OX_SplineWaveEditor
    {"StandardFilter", 128, 32, 0, nullptr, 0, 6},  // OX_View_StandardFilter
    {"StateButton", 26, 12, 0, nullptr, 0, 1},  // OX_StateButton::Control
    {"Surface", 32, 32, 0, nullptr, 0, 6},  // OX_View_Surface
    {"TagFilter", 200, 100, 0, nullptr, 0, 2},  // OX_View_TagFilter
    {"TextInput", 64, 12, 0, nullptr, 0, 1},  // OX_View_TextInput
    {"TreeGraph", 24, 24, 0x1700, nullptr, 0, 6},  // OX_View_TreeGraph
    {"UnoSplineWave", 256, 64, 0x1100, nullptr, 0, 3},  // OX_UnorderedSplineEditor
    {"UnoSplineSelect", 200, 16, 0x1700, nullptr, 0, 3},  // OX_View_UnoSplineSelect
    {"ValueDisplay", 64, 12, 0x1100, nullptr, 0, 1},  // OX_View_ValueDisplay
    {"ViewLight", 128, 32, 0, nullptr, 0, 6},  // OX_ViewLight
    {"ViewPrimitive", 128, 32, 0x1700, nullptr, 0, 6},  // OX_ViewPrimitive
    {"WavetableSelector On-Off", 26, 12, 0x1700, nullptr, 0, 2},  // OX_View_WavetableSelector
    {"Wire In", 24, 24, 0x1700, nullptr, 0, 1},  // OX_View_WireIn
    {"ScrollView", 100, 100, 0, nullptr, 0, 1},  // OX_View_ScrollView
    {"StackedRack", 200, 400, 0, nullptr, 0, 1},  // OX_View_StackedRack
    {"Wire Out", 24, 24, 0x1700, nullptr, 0, 1},  // OX_View_WireOut
    {"XY", 167, 167, 0x1700, nullptr, 0, 1},  // OX_View_XY
    {"CursorsListView", 24, 24, 0x1700, nullptr, 0, 6},  // OX_Edit_Cursors::ListView
    {"CursorsDetailView", 24, 24, 0x1700, nullptr, 0, 6},  // OX_Edit_Cursors::DetailView
    {"ModuleSelector", 200, 100, 0, nullptr, 0, 1},  // OX_View_ModuleSelector
    {"DPad", 64, 64, 0x1100, nullptr, 0, 1},  // OX_View_DPad::Control
    {"FilePad", 64, 64, 0x1700, nullptr, 0, 1},  // OX_FilePad
    {"Groups", 200, 100, 0x1700, nullptr, 0, 1},  // OX_View_Groups::Control
};

// Classes of the libraries above this one, by type name (process-wide, set
// before the first editor opens).
struct ControlClass {
    // Factory and size describe the same class and are replaced together. A stored entry has a
    // non-null factory, because registerControlClass erases the entry instead when it is given
    // null.
    OX_ControlFactory factory = nullptr;
    uint32_t instanceSize = 0;
};
// The map is built on the first call, so a library can register its classes even while static
// objects are still being constructed. Access is not locked: registration has to be over before
// another thread opens an editor.
std::map<std::string, ControlClass>& controlClasses() {
    static std::map<std::string, ControlClass> classes;
    return classes;
}

// Holds each kind from 0 to 11 once. The order is that in which registerControls creates and adds
// the cursors, so reordering changes the order of registration but not the set.
constexpr int32_t kCursorOrder[] = {0, 4, 5, 6, 7, 8, 1, 2, 3, 9, 10, 11};

}  // namespace

// Fills this view manager's lists in a fixed sequence: colours, control types, converters,
// cursors. The control types depend on the class map as it is at this moment, so classes
// registered later do not reach a view manager that has already run this.
void OX_ViewMan::registerControls() {
    for (const ColourRow& row : kColoursFixed) addColour(new OX_Colour(this, row.name, row.rgba));
    // These are never written to a script.
    if (colours) colours->setStateBits(true, true, true);
    // These must come after setStateBits above. Added earlier, they would be in the list when the
    // bits are set and would be treated like the fixed colours.
    for (const ColourRow& row : kColoursScript) addColour(new OX_Colour(this, row.name, row.rgba));

    for (const TypeRow& row : kTypes) {
        // Without a registrar only the control types are left out; the converters and cursors
        // below are still registered.
        if (!registrar) break;
        // A copy of the row's class, because the table is constant and the map may have to supply
        // the class instead. For "Layout-Stack" the row's own factory is kept; for "Knob" the row
        // has none and the map decides.
        ControlClass cls{row.factory, row.instanceSize};
        if (!cls.factory) {
            const auto found = controlClasses().find(row.name);
            // A missing class is a normal state, not an error: the row is passed over silently and
            // the later rows keep their relative order.
            if (found == controlClasses().end()) continue;
            cls = found->second;
        }
        // Made anew for each row so that nothing set for one type carries over to the next.
        OX_ControlTypeInfo info;
        OX_STD::Strcpy32(info.name, row.name);
        info.defaultWidth = row.width;
        info.defaultHeight = row.height;
        info.labelFlags = row.labelFlags;
        info.factory = cls.factory;
        // getControlInstanceSize later answers with this number, so it has to belong to the same
        // class as the factory above.
        info.instanceSize = cls.instanceSize;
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
    // The three BooleanConverter registrations share one class and differ in their key and their
    // two texts, the text for off first. The word "On" is also what buildGenericModuleControls
    // compares a parameter's text with, so changing it here calls for a look there.
    registerValueToString(new OX_ValueToString::BooleanConverter("onoff", "Off", "On"));
    registerValueToString(new OX_ValueToString::EmptyConverter());
    registerValueToString(new OX_ValueToString::BooleanConverter("onetwo", "1", "2"));
    registerValueToString(new OX_ValueToString::BooleanConverter("bipolarUnipolar", "Bipolar", "Unipolar"));
    registerValueToString(new SizeStepConverter());

    for (int32_t kind : kCursorOrder) addCursor(OX_Cursor::initSystem(kind));
}

// Gives a type of the table its class, or takes it away with a null factory. Only the process-wide
// map changes: a registrar that is already filled keeps what it has, and the change shows in the
// next registerControls.
void OX_ViewMan::registerControlClass(const char* typeName, OX_ControlFactory factory, uint32_t instanceSize) {
    if (!typeName) return;
    if (!factory) {
        // Erasing a name that has no entry does nothing, so a library may withdraw its classes
        // without checking that they were set.
        controlClasses().erase(typeName);
        return;
    }
    // The name has to equal a table row exactly, including case: "Knob" is accepted and "knob" is
    // reported below. This keeps the map free of entries that no row would ever look up.
    for (const TypeRow& row : kTypes) {
        if (std::strcmp(row.name, typeName) != 0) continue;
        // A second call for the same type replaces the earlier class, so the last registration
        // before registerControls is the one used.
        controlClasses()[typeName] = ControlClass{factory, instanceSize};
        return;
    }
    OX_STD::print("ERROR: no control type '%s' to give a class", typeName);
}

// Counts the rows of the table, including those without a class, so it can be larger than the
// number of types the registrar holds.
int32_t OX_ViewMan::getControlTypeTableSize() { return static_cast<int32_t>(std::size(kTypes)); }

// Finds the size by factory, not by type name. Several types may share one factory, and the first
// in the registrar's list answers for them all. The result is 0 without a registrar or when no
// registered type uses the factory.
uint32_t OX_ViewMan::getControlInstanceSize(OX_ControlFactory factory) {
    for (OX_ControlTypeInfo* t = registrar ? registrar->getFirstType() : nullptr; t; t = t->next)
        if (t->factory == factory) return t->instanceSize;
    return 0;
}

// Lays out one control for each visible parameter of a module, left to right in rows. The first
// control of a type is made by its factory and later ones are cloned. Classes have to be
// registered first, since a type unknown to the registrar yields no control.
void OX_ViewMan::buildGenericModuleControls(OX_ViewControl* container, int32_t module) {
    if (!container || !viewInterface || !registrar) return;
    const int32_t n = viewInterface->getNumParameters();
    // Leaves a margin of 12 on the right to match the starting x. In a container 400 wide the
    // limit is 388, so knobs 48 wide stand at x 12, 72, 132, 192, 252 and 312; the next would end
    // at 420 and starts a new row.
    const float widthLimit = container->getRect()->w - 12.0f;
    // rowHeight holds the greatest default height placed so far and sets the distance to the next
    // row. With knobs 48 high, the second row starts at 12 + 48 + 24 = 84.
    float x = 12, y = 12, rowHeight = 0;
    // One slot for each entry of kTypeNames, null until the first control of that type exists.
    OX_ViewControl* prototypes[3] = {};
    // The order is tied to the values given to "which" below: 0 knob, 1 button, 2 display. The
    // strings have to match names in kTypes.
    static const char* const kTypeNames[3] = {"Knob", "Button On-Off", "Display"};
    for (int32_t i = 0; i < n; ++i) {
        OX_STD::print("ParamID %d", i);
        const ParamInfo* info = viewInterface->getParamInfo(i, false);
        if (!info || info->hasAnyFlag(ParamInfo::kFlagPresetOnly | ParamInfo::kFlagHidden) || info->moduleId != module)
            continue;
        OX_STD::print("Parameter %s", info->longName);
        // Stays -1 for a parameter kind that has no generic control; such a parameter is skipped
        // and takes up no space.
        int32_t which = -1;
        const int32_t kind = info->baseKind();
        if (kind == 1 || kind == 2) {
            which = 0;
        } else if (kind == 0) {
            // The parameter is asked for its own text at 1.0, because its range alone does not
            // tell a switch from another two-value choice.
            const OX_ValueString on = viewInterface->valueToText(i, OX_ParamValue::fromFloat(1.0f), 0);
            // The conditional covers the whole chain of conditions. A 0..1 parameter reading "On"
            // at 1 becomes a button; one reading "2" at 1, or with a range of 0..3, becomes a
            // display.
            which = info->minValue == 0 && info->maxValue == 1 && std::strcmp(on.value, "On") == 0 ? 1 : 2;
        }
        if (which < 0) continue;
        OX_ControlTypeInfo* type = registrar->findControlType(kTypeNames[which]);
        // Skipping here leaves x and y unchanged, so a type without a class leaves no gap in the
        // row.
        if (!type || !type->factory) continue;
        if (x + type->defaultWidth > widthLimit) {
            y += rowHeight + 24;
            x = 12;
        }
        // Relative to the container: its origin is not included. The cloning branch below adds
        // that origin itself, because moveTo is given a position that includes it.
        const OX_Rect rect{x, y, type->defaultWidth, type->defaultHeight};
        OX_ViewControl* control = nullptr;
        if (!prototypes[which]) {
            control = type->factory(this, rect);
            if (!control) continue;
            container->addSubControl(control, OX_ViewControl::kAllLayers, true);
            // 0x1700 and 0x1100 both pass the mask unchanged, so all three generic types ask for a
            // label. This call is made only for the control the factory creates, not for clones.
            if (type->labelFlags & 0x3f00u) control->createNameLabel(type->labelFlags & 0x3f00u);
        } else {
            control = prototypes[which]->clone(0, container, 0, 0);
            if (!control) continue;
            const vec2 to{container->getRect()->x + x, container->getRect()->y + y};
            control->moveTo(&to, false);
        }
        // The newest control becomes the source of the next clone, so it is cloned after its port,
        // edit mode and visibility have been set below.
        prototypes[which] = control;
        // Done for clones too, since each control has to follow its own parameter and not that of
        // the control it was cloned from.
        if (control->getNumPorts() > 0) control->connectParameterPort(0, info);
        control->setEditMode(true);
        control->setShown(true, OX_ViewControl::kAllLayers, true);
        x += type->defaultWidth + 12;
        if (type->defaultHeight > rowHeight) rowHeight = type->defaultHeight;
    }
}
