/*
 * Ties the type names that scripts use to the C++ classes behind them. The one function is a flat
 * run of calls to the view manager, each handing over a name, the address of a factory function
 * and the byte size of the class. It creates no control itself and keeps no state of its own; what
 * the calls leave behind lies with the view manager. The headers are included in full because
 * sizeof and the factory addresses need complete class definitions, for which a forward
 * declaration would not do.
 */
#include "OX_View/registry/ViewControlClasses.h"

#include "OX_View/Controls/buttons/OX_StateButton.h"
#include "OX_View/Controls/buttons/OX_View_Button.h"
#include "OX_View/Controls/buttons/OX_View_GSwitch.h"
#include "OX_View/Controls/buttons/OX_View_ModAssigner.h"
#include "OX_View/Controls/buttons/OX_View_PresetSaver.h"
#include "OX_View/Controls/buttons/OX_View_Radio.h"
#include "OX_View/Controls/buttons/OX_View_WavetableSelector.h"
#include "OX_View/Controls/containers/OX_View_MidiLearnPane.h"
#include "OX_View/Controls/containers/OX_View_Pane.h"
#include "OX_View/Controls/containers/OX_View_Rack.h"
#include "OX_View/Controls/containers/OX_View_ScrollView.h"
#include "OX_View/Controls/containers/OX_View_StackedRack.h"
#include "OX_View/Controls/containers/OX_View_Surface.h"
#include "OX_View/Controls/displays/OX_ViewLight.h"
#include "OX_View/Controls/displays/OX_ViewPrimitive.h"
#include "OX_View/Controls/displays/OX_View_Display.h"
#include "OX_View/Controls/displays/OX_View_Header.h"
#include "OX_View/Controls/displays/OX_View_Hotspot.h"
#include "OX_View/Controls/displays/OX_View_ImageFilter.h"
#include "OX_View/Controls/displays/OX_View_InfoDisplay.h"
#include "OX_View/Controls/displays/OX_View_Label.h"
#include "OX_View/Controls/displays/OX_View_Meter.h"
#include "OX_View/Controls/displays/OX_View_PNoise.h"
#include "OX_View/Controls/displays/OX_View_Shadow.h"
#include "OX_View/Controls/displays/OX_View_TextInput.h"
#include "OX_View/Controls/displays/OX_View_ValueDisplay.h"
#include "OX_View/Controls/editors/OX_View_GenericStep.h"
#include "OX_View/Controls/editors/OX_View_MultiOrder.h"
#include "OX_View/Controls/editors/OX_View_MultiStage.h"
#include "OX_View/Controls/editors/OX_View_Multipoint.h"
#include "OX_View/Controls/editors/OX_View_Scale4.h"
#include "OX_View/Controls/editors/OX_View_SegmentEnvelope.h"
#include "OX_View/Controls/editors/OX_View_SegmentSelector.h"
#include "OX_View/Controls/eq/OX_View_BandEQ.h"
#include "OX_View/Controls/eq/OX_View_GenericEQ_View.h"
#include "OX_View/Controls/eq/OX_View_SplineEQ.h"
#include "OX_View/Controls/graphs/OX_View_DataGraph.h"
#include "OX_View/Controls/graphs/OX_View_GraphicsPlotter.h"
#include "OX_View/Controls/graphs/OX_View_MultiDataGraph.h"
#include "OX_View/Controls/grid/OX_View_Grid.h"
#include "OX_View/Controls/grid/OX_View_Groups.h"
#include "OX_View/Controls/grid/OX_View_ModuleSelector.h"
#include "OX_View/Controls/grid/OX_View_Wires.h"
#include "OX_View/Controls/skinedit/OX_Edit_Cursors.h"
#include "OX_View/Controls/skinedit/OX_View_ColourView.h"
#include "OX_View/Controls/skinedit/OX_View_EditMenus.h"
#include "OX_View/Controls/skinedit/OX_View_NodeView.h"
#include "OX_View/Controls/skinedit/OX_View_Palette.h"
#include "OX_View/Controls/skinedit/OX_View_TreeGraph.h"
#include "OX_View/Controls/tables/OX_View_MidiAssignMenu.h"
#include "OX_View/Controls/tables/OX_View_ModulationTable.h"
#include "OX_View/Controls/tables/OX_View_PreferencesMenu.h"
#include "OX_View/Controls/value/OX_FilePad.h"
#include "OX_View/Controls/value/OX_KeyFocusVisualizer.h"
#include "OX_View/Controls/value/OX_View_ControlLink.h"
#include "OX_View/Controls/value/OX_View_DPad.h"
#include "OX_View/Controls/value/OX_View_EncoderRGB.h"
#include "OX_View/Controls/value/OX_View_FaderBox.h"
#include "OX_View/Controls/value/OX_View_Keyboard.h"
#include "OX_View/Controls/value/OX_View_KeyboardV2.h"
#include "OX_View/Controls/value/OX_View_Knob.h"
#include "OX_View/Controls/value/OX_View_KnobInt.h"
#include "OX_View/Controls/value/OX_View_LayerSelector.h"
#include "OX_View/Controls/value/OX_View_MetaRange.h"
#include "OX_View/Controls/value/OX_View_MetaXY.h"
#include "OX_View/Controls/value/OX_View_MultiXY.h"
#include "OX_View/Controls/value/OX_View_RadiusDial.h"
#include "OX_View/Controls/value/OX_View_RangeSlider.h"
#include "OX_View/Controls/value/OX_View_Rec_Knob.h"
#include "OX_View/Controls/value/OX_View_Slider.h"
#include "OX_View/Controls/value/OX_View_SnapshotDial.h"
#include "OX_View/Controls/value/OX_View_XY.h"
#include "OX_View/OX_ViewMan.h"

namespace ViewControlClasses {

// A new control needs its header included above and one call here. The factory and the sizeof in a
// call must name the same class: the size arrives as a plain number, so the compiler cannot notice
// when a copied line still carries the size of its neighbour.
void registerControlClasses() {
    // In the order of the view manager's type table (OX_ViewManControls.cpp).
    OX_ViewMan::registerControlClass("BumpFilter", &OX_View_BumpFilter::create, sizeof(OX_View_BumpFilter));
    // The space and the hyphen are part of the type name, while the class is plain OX_View_Button.
    // Tidying the string to match the class would register a different name from the one scripts
    // use.
    OX_ViewMan::registerControlClass("Button On-Off", &OX_View_Button::create, sizeof(OX_View_Button));
    // Three type names share the class OX_View_Pane: this one, Pane and RoundedPane further down.
    // They pass the same size and differ only in the factory, so a change to the class reaches all
    // three.
    OX_ViewMan::registerControlClass("CollPane", &OX_View_Pane::createCollapsible, sizeof(OX_View_Pane));
    OX_ViewMan::registerControlClass("ColourView", &OX_View_ColourView::create, sizeof(OX_View_ColourView));
    OX_ViewMan::registerControlClass("ControlLink", &OX_View_ControlLink::create, sizeof(OX_View_ControlLink));
    OX_ViewMan::registerControlClass("DataGraph", &OX_View_DataGraph::create, sizeof(OX_View_DataGraph));
    OX_ViewMan::registerControlClass("Display", &OX_View_Display::create, sizeof(OX_View_Display));
    OX_ViewMan::registerControlClass("EditMenus", &OX_View_EditMenus::create, sizeof(OX_View_EditMenus));
    OX_ViewMan::registerControlClass("EncoderRGB", &OX_View_EncoderRGB::create, sizeof(OX_View_EncoderRGB));
    // EQ6_View and EQView are two classes, each with its own factory and size, not two names for
    // one. No included header is named after either; they are declared through other headers of
    // the list, so an include that looks unused may still be needed here.
    OX_ViewMan::registerControlClass("EQ6_View", &OX_View_EQ6_View::create, sizeof(OX_View_EQ6_View));
    OX_ViewMan::registerControlClass("EQView", &OX_View_EQView::create, sizeof(OX_View_EQView));
    // The 16 occurs only in the type name. The class is the general OX_View_FaderBox, and no count
    // is passed along with it.
    OX_ViewMan::registerControlClass("FaderBox16", &OX_View_FaderBox::create, sizeof(OX_View_FaderBox));
    OX_ViewMan::registerControlClass("GenericEQ_View", &OX_View_GenericEQ_View::create, sizeof(OX_View_GenericEQ_View));
    OX_ViewMan::registerControlClass("GenericStep", &OX_View_GenericStep::create, sizeof(OX_View_GenericStep));
    // The type name and the class differ completely here: a script's GraphicsScene is an
    // OX_View_GraphicsPlotter, so searching the sources for a class called after the type name
    // finds nothing.
    OX_ViewMan::registerControlClass("GraphicsScene", &OX_View_GraphicsPlotter::create, sizeof(OX_View_GraphicsPlotter));
    OX_ViewMan::registerControlClass("Grid", &OX_View_Grid::create, sizeof(OX_View_Grid));
    OX_ViewMan::registerControlClass("GSwitch", &OX_View_GSwitch::create, sizeof(OX_View_GSwitch));
    OX_ViewMan::registerControlClass("Header", &OX_View_Header::create, sizeof(OX_View_Header));
    OX_ViewMan::registerControlClass("Hotspot", &OX_View_Hotspot::create, sizeof(OX_View_Hotspot));
    // The type name is a shortened form and the class lacks the usual OX_View_ prefix, so neither
    // can be derived from the other. The entry also stands before InfoDisplay: sorting the list by
    // name would lose the order of the type table.
    OX_ViewMan::registerControlClass("KeyFocusViz", &OX_KeyFocusVisualizer::create, sizeof(OX_KeyFocusVisualizer));
    OX_ViewMan::registerControlClass("InfoDisplay", &OX_View_InfoDisplay::create, sizeof(OX_View_InfoDisplay));
    OX_ViewMan::registerControlClass("Keyboard", &OX_View_Keyboard::create, sizeof(OX_View_Keyboard));
    // This does not replace the entry before it. Keyboard and KeyboardV2 stay separate types, and
    // a script that names Keyboard gets the class without the V2.
    OX_ViewMan::registerControlClass("KeyboardV2", &OX_View_KeyboardV2::create, sizeof(OX_View_KeyboardV2));
    OX_ViewMan::registerControlClass("Knob", &OX_View_Knob::create, sizeof(OX_View_Knob));
    OX_ViewMan::registerControlClass("Label", &OX_View_Label::create, sizeof(OX_View_Label));
    OX_ViewMan::registerControlClass("LayerSelector", &OX_View_LayerSelector::create, sizeof(OX_View_LayerSelector));
    OX_ViewMan::registerControlClass("MetaRange", &OX_View_MetaRange::create, sizeof(OX_View_MetaRange));
    OX_ViewMan::registerControlClass("MetaXY", &OX_View_MetaXY::create, sizeof(OX_View_MetaXY));
    OX_ViewMan::registerControlClass("Meter", &OX_View_Meter::create, sizeof(OX_View_Meter));
    OX_ViewMan::registerControlClass("MidiAssignMenu", &OX_View_MidiAssignMenu::create, sizeof(OX_View_MidiAssignMenu));
    OX_ViewMan::registerControlClass("MidiLearnPane", &OX_View_MidiLearnPane::create, sizeof(OX_View_MidiLearnPane));
    OX_ViewMan::registerControlClass("ModAssigner", &OX_View_ModAssigner::create, sizeof(OX_View_ModAssigner));
    OX_ViewMan::registerControlClass("ModulationTable", &OX_View_ModulationTable::create, sizeof(OX_View_ModulationTable));
    OX_ViewMan::registerControlClass("MultiDataGraph", &OX_View_MultiDataGraph::create, sizeof(OX_View_MultiDataGraph));
    OX_ViewMan::registerControlClass("MultiOrder", &OX_View_MultiOrder::create, sizeof(OX_View_MultiOrder));
    // The type name has a capital P, the class name a small one. The compiler checks the class but
    // not the string, so a slip in the string would still build.
    OX_ViewMan::registerControlClass("MultiPoint", &OX_View_Multipoint::create, sizeof(OX_View_Multipoint));
    OX_ViewMan::registerControlClass("MultiStage", &OX_View_MultiStage::create, sizeof(OX_View_MultiStage));
    OX_ViewMan::registerControlClass("MultiXY", &OX_View_MultiXY::create, sizeof(OX_View_MultiXY));
    OX_ViewMan::registerControlClass("NodeView", &OX_View_NodeView::create, sizeof(OX_View_NodeView));
    OX_ViewMan::registerControlClass("Palette", &OX_View_Palette::create, sizeof(OX_View_Palette));
    OX_ViewMan::registerControlClass("Pane", &OX_View_Pane::create, sizeof(OX_View_Pane));
    OX_ViewMan::registerControlClass("PNoise", &OX_View_PNoise::create, sizeof(OX_View_PNoise));
    // The slash belongs to one single name; it does not list two alternatives. Splitting it into
    // two calls would register two other names and drop this one.
    OX_ViewMan::registerControlClass("Radio/Buttongroup", &OX_View_Radio::create, sizeof(OX_View_Radio));
    OX_ViewMan::registerControlClass("RadiusDial", &OX_View_RadiusDial::create, sizeof(OX_View_RadiusDial));
    OX_ViewMan::registerControlClass("RangeSlider", &OX_View_RangeSlider::create, sizeof(OX_View_RangeSlider));
    OX_ViewMan::registerControlClass("Rec_Knob", &OX_View_Rec_Knob::create, sizeof(OX_View_Rec_Knob));
    // Another name that hides its class: this is OX_View_KnobInt, a class apart from the
    // OX_View_Knob that is registered as Knob.
    OX_ViewMan::registerControlClass("Rotary Switch", &OX_View_KnobInt::create, sizeof(OX_View_KnobInt));
    // Same class and size as Pane, with createRounded as the factory. Passing create here would
    // still compile, but would leave nothing to tell the two types apart except their names.
    OX_ViewMan::registerControlClass("RoundedPane", &OX_View_Pane::createRounded, sizeof(OX_View_Pane));
    OX_ViewMan::registerControlClass("PreferencesMenu", &OX_View_PreferencesMenu::create, sizeof(OX_View_PreferencesMenu));
    OX_ViewMan::registerControlClass("PresetSaver", &OX_View_PresetSaver::create, sizeof(OX_View_PresetSaver));
    OX_ViewMan::registerControlClass("Rack", &OX_View_Rack::create, sizeof(OX_View_Rack));
    OX_ViewMan::registerControlClass("Scale4", &OX_View_Scale4::create, sizeof(OX_View_Scale4));
    OX_ViewMan::registerControlClass("SegmentEnvelope", &OX_View_SegmentEnvelope::create, sizeof(OX_View_SegmentEnvelope));
    OX_ViewMan::registerControlClass("SegmentSelector", &OX_View_SegmentSelector::create, sizeof(OX_View_SegmentSelector));
    OX_ViewMan::registerControlClass("Shadow", &OX_View_Shadow::create, sizeof(OX_View_Shadow));
    OX_ViewMan::registerControlClass("Slider", &OX_View_Slider::create, sizeof(OX_View_Slider));
    OX_ViewMan::registerControlClass("SnapshotDial", &OX_View_SnapshotDial::create, sizeof(OX_View_SnapshotDial));
    // The _View ending is in the type name only; the class is OX_View_SplineEQ. With
    // GenericEQ_View the ending is in both.
    OX_ViewMan::registerControlClass("SplineEQ_View", &OX_View_SplineEQ::create, sizeof(OX_View_SplineEQ));
    // Like BumpFilter at the top, this class has no included header of its own name and is
    // declared through another one.
    OX_ViewMan::registerControlClass("StandardFilter", &OX_View_StandardFilter::create, sizeof(OX_View_StandardFilter));
    // OX_StateButton is only the enclosing scope; the control is the Control nested in it. Both
    // the factory and the sizeof have to name that inner class. DPad and Groups below follow the
    // same form.
    OX_ViewMan::registerControlClass("StateButton", &OX_StateButton::Control::create, sizeof(OX_StateButton::Control));
    OX_ViewMan::registerControlClass("Surface", &OX_View_Surface::create, sizeof(OX_View_Surface));
    OX_ViewMan::registerControlClass("TextInput", &OX_View_TextInput::create, sizeof(OX_View_TextInput));
    OX_ViewMan::registerControlClass("TreeGraph", &OX_View_TreeGraph::create, sizeof(OX_View_TreeGraph));
    OX_ViewMan::registerControlClass("ValueDisplay", &OX_View_ValueDisplay::create, sizeof(OX_View_ValueDisplay));
    // The word View is part of the type name here, and also for ViewPrimitive: only the OX_ in
    // front of the class name is left out, where other entries leave out OX_View_ as a whole.
    OX_ViewMan::registerControlClass("ViewLight", &OX_ViewLight::create, sizeof(OX_ViewLight));
    OX_ViewMan::registerControlClass("ViewPrimitive", &OX_ViewPrimitive::create, sizeof(OX_ViewPrimitive));
    // As with the button type above, the ending On-Off is in the type name and not in the class
    // name.
    OX_ViewMan::registerControlClass("WavetableSelector On-Off", &OX_View_WavetableSelector::create, sizeof(OX_View_WavetableSelector));
    // Wire In and Wire Out are separate classes and their calls are not adjacent, so a change to
    // the way one is registered should be checked against the other, a few lines down.
    OX_ViewMan::registerControlClass("Wire In", &OX_View_WireIn::create, sizeof(OX_View_WireIn));
    OX_ViewMan::registerControlClass("ScrollView", &OX_View_ScrollView::create, sizeof(OX_View_ScrollView));
    OX_ViewMan::registerControlClass("StackedRack", &OX_View_StackedRack::create, sizeof(OX_View_StackedRack));
    OX_ViewMan::registerControlClass("Wire Out", &OX_View_WireOut::create, sizeof(OX_View_WireOut));
    OX_ViewMan::registerControlClass("XY", &OX_View_XY::create, sizeof(OX_View_XY));
    // This and the next entry are two classes in the scope OX_Edit_Cursors, each with its own
    // factory and size. The type names put Cursors in front because ListView or DetailView alone
    // would not say whose view it is.
    OX_ViewMan::registerControlClass("CursorsListView", &OX_Edit_Cursors::ListView::create, sizeof(OX_Edit_Cursors::ListView));
    OX_ViewMan::registerControlClass("CursorsDetailView", &OX_Edit_Cursors::DetailView::create, sizeof(OX_Edit_Cursors::DetailView));
    OX_ViewMan::registerControlClass("ModuleSelector", &OX_View_ModuleSelector::create, sizeof(OX_View_ModuleSelector));
    OX_ViewMan::registerControlClass("DPad", &OX_View_DPad::Control::create, sizeof(OX_View_DPad::Control));
    // The class is OX_FilePad, without View in its name, so a search for OX_View_FilePad would
    // miss it.
    OX_ViewMan::registerControlClass("FilePad", &OX_FilePad::create, sizeof(OX_FilePad));
    OX_ViewMan::registerControlClass("Groups", &OX_View_Groups::Control::create, sizeof(OX_View_Groups::Control));
}

}  // namespace ViewControlClasses
