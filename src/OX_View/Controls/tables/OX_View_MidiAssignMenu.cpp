// The MIDI assignment table: columns and interactions, learnable
// parameters, change messages, revisions, and the parameter, mode and type
// menus with the "Control A/B make default" action.
#include "OX_View/Controls/tables/OX_View_MidiAssignMenu.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "ObjectLibrary/OX_PreferencesView.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_View_Interface.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/object/OX_SharedTables.h"
#include "OrvexFrame/params/OX_MidiControllerNames.h"
#include "OrvexFrame/std/OX_STD.h"

// Edits the MIDI assignments held by the preferences' map, one row per record, plus an extra row
// backed by the member pending for an assignment not yet added. Cell interactions reach records
// through recordAt; drags write values at once and mouseUp reports them, while menu choices come
// back through handleMenuItem. Edits go to "Preferences" as text messages carrying a row index or
// a formatted record. Most actions work on selectedRow, so the selection has to be on the clicked
// row first. The follower, fed by receiveCom and timer, decides when a changed map calls for a
// redraw.
const char OX_View_MidiAssignMenu::kTypeName[] = "MidiAssignMenu";

namespace {

constexpr int32_t kCheckable = 0x20000;
constexpr int32_t kChecked = 0x40000;
constexpr int32_t kCopyTitle = 0x100000;
// Mode values double as indexes into kModesShown: 1 is "normal", 6 "selected", 7 "fine selected".
// Reordering that table means changing these as well.
constexpr uint8_t kModeNormal = 1;
constexpr uint8_t kModeSelected = 6;
constexpr uint8_t kModeFineSelected = 7;
constexpr uint8_t kTypeContinuous14 = 3;

// Rows in these two modes have no fixed target, so their parameter field is ignored for display
// and for menu ticks.
bool followsLastClicked(const MidiAssignEntry& r) { return r.mode == kModeSelected || r.mode == kModeFineSelected; }

OX_View_MidiAssignMenu* midiTable(OX_View_AbstractTableControl* t) { return static_cast<OX_View_MidiAssignMenu*>(t); }

// Gives null without a table or for a row outside the range, but the row just past the last one
// yields the pending record. The pointer leads into the map's own storage, so don't keep it across
// a deletion.
MidiAssignEntry* recordOf(OX_View_AbstractTableControl* t, int32_t row) {
    return t ? midiTable(t)->recordAt(row) : nullptr;
}

// Opens a value menu of one cell at the click.
bool openMenu(OX_View_AbstractTableControl* table, const vec2* point, void (*fill)(OX_View_AbstractTableControl*, MidiAssignEntry&),
              int32_t row) {
    // Returns false on each path; the user's choice is not reported here but arrives in
    // handleMenuItem. The menu must be begun before fill adds items and run only after that.
    OX_ViewMan* vm = table ? table->getViewMan() : nullptr;
    MidiAssignEntry* r = recordOf(table, row);
    if (!vm || !point || !r) return false;
    vm->beginMenu(table, *point, 0);
    fill(table, *r);
    vm->runNativeMenu(0, 0);
    return false;
}

class ParameterInteraction : public ValueChooserMenuInteraction {
public:
    int32_t getValue(int32_t r) override { return recordOf(table, r) ? recordOf(table, r)->parameter : 0; }
    void setValue(int32_t r, int32_t v) override {
        // Writes straight into the record and sends nothing; telling the engine side is left to
        // the caller.
        if (MidiAssignEntry* e = recordOf(table, r)) e->parameter = v;
    }
    bool onMouseDown(const vec2* point, uint32_t, int32_t r) override {
        // The record handed to the callback goes unused, because buildParameterMenu finds its own
        // through selectedRow. The menu therefore fits the clicked row only if that row is already
        // selected.
        return openMenu(table, point, [](OX_View_AbstractTableControl* t, MidiAssignEntry&) { midiTable(t)->buildParameterMenu(); }, r);
    }
};

class ChannelInteraction : public DragIntValueInteraction {
public:
    ChannelInteraction() : DragIntValueInteraction(2.0f / 17.0f, 1, 16) {}
    int32_t getValue(int32_t r) override { return recordOf(table, r) ? recordOf(table, r)->channel : 0; }
    void setValue(int32_t r, int32_t v) override {
        if (MidiAssignEntry* e = recordOf(table, r)) e->channel = static_cast<uint8_t>(v);
    }
    // Channels are stored from 1 but the name table counts from 0: channel 10 shows entry 9. A
    // missing record reads as 0 and gives -1.
    int32_t getDisplayIndex(int32_t r) override { return getValue(r) - 1; }
};

class ControllerInteraction : public DragIntValueInteraction {
public:
    ControllerInteraction() : DragIntValueInteraction(2.0f / 17.0f, 1, 127) {}
    int32_t getValue(int32_t r) override { return recordOf(table, r) ? recordOf(table, r)->controller : 0; }
    void setValue(int32_t r, int32_t v) override {
        if (MidiAssignEntry* e = recordOf(table, r)) e->controller = static_cast<uint8_t>(v);
    }
    // 14-bit controllers 0..31 show their pair name ("07+39").
    int32_t getDisplayIndex(int32_t r) override {
        // Single controllers 1..127 use name entries 0..126, so the pair names start at entry 127.
        // Controller 7 shows entry 6 as 7-bit, but entry 7 + 127 = 134 as 14-bit.
        const MidiAssignEntry* e = recordOf(table, r);
        if (!e) return -1;
        if (e->type == kTypeContinuous14 && e->controller < 32) return e->controller + 127;
        return e->controller - 1;
    }
};

// What the table shows of the modes and controller types: the player's
// words. The stored assignments keep the engine's names.
constinit const OX_String32 kModesShown[kMidiAssignModeCount] = {
    "none", "normal", "integer", "fine", "octaves", "semitone", "selected", "fine selected",
    "page", "page up/down", "page left/right", "page left", "page right", "page up", "page down"};
// The position in the table is the stored type value. handleMenuItem finds a choice by comparing
// its text with these same tables, so the labels within one table must stay distinct.
constinit const OX_String32 kTypesShown[kMidiControllerTypeCount] = {"encoder (127 down)", "encoder (64 centre)",
                                                                      "7-bit", "14-bit"};

class ModeInteraction : public ValueChooserMenuInteraction {
public:
    int32_t getValue(int32_t r) override { return recordOf(table, r) ? recordOf(table, r)->mode : 0; }
    void setValue(int32_t r, int32_t v) override {
        if (MidiAssignEntry* e = recordOf(table, r)) e->mode = static_cast<uint8_t>(v);
    }
    bool onMouseDown(const vec2* point, uint32_t, int32_t r) override {
        // The leading 3 is the code by which handleMenuItem recognises a mode choice. The range
        // starts at 1, so "none" is not offered, and ends at the last mode this plug-in allows.
        // For a row in mode 6 the range is 6..6, a single ticked entry.
        return openMenu(table, point,
                        [](OX_View_AbstractTableControl* t, MidiAssignEntry& e) {
                            // A row that follows the last clicked control offers only its own mode.
                            if (followsLastClicked(e))
                                t->addValueMenuItems(3, e.mode, e.mode, e.mode, kModesShown, kMidiAssignModeCount);
                            else
                                t->addValueMenuItems(3, 1, midiTable(t)->getLastMode(), e.mode, kModesShown,
                                                     kMidiAssignModeCount);
                        },
                        r);
    }
};

class TypeInteraction : public ValueChooserMenuInteraction {
public:
    int32_t getValue(int32_t r) override { return recordOf(table, r) ? recordOf(table, r)->type : 0; }
    void setValue(int32_t r, int32_t v) override {
        if (MidiAssignEntry* e = recordOf(table, r)) e->type = static_cast<uint8_t>(v);
    }
    bool onMouseDown(const vec2* point, uint32_t, int32_t r) override {
        return openMenu(table, point,
                        [](OX_View_AbstractTableControl* t, MidiAssignEntry& e) {
                            // Code 4 marks a type choice in handleMenuItem; the range 0..3 covers
                            // the whole of kTypesShown.
                            t->addValueMenuItems(4, 0, 3, e.type, kTypesShown, kMidiControllerTypeCount);
                        },
                        r);
    }
};

class DeleteInteraction : public AbstractTriggerColumnInteraction {
public:
    bool onMouseDown(const vec2*, uint32_t, int32_t r) override {
        if (!table) return false;
        // Rows below the count are records in the map and are deleted there. The extra row has no
        // record in the map, so it is merely hidden.
        if (r < table->getNumRows())
            midiTable(table)->deleteRow(r);
        else if (isExtraRow(r))
            midiTable(table)->hideExtraRow();
        return false;
    }
};

class DeleteAllInteraction : public AbstractTriggerColumnInteraction {
public:
    bool onMouseDown(const vec2*, uint32_t, int32_t) override {
        // Removes nothing by itself: the table only brings up the attached pane.
        if (table) midiTable(table)->deleteAllMidiAssigns();
        return false;
    }
};

class ParameterColumn : public AbstractTableColumn {
public:
    ParameterColumn() : AbstractTableColumn("Parameter", 0, 0, new ParameterInteraction) {}
    std::string getWidthPropertyName() const override { return "widthParamName"; }
    void drawCell(OX_Context* context, int32_t dataIndex, OX_Colour* borderColour, OX_Colour* text,
                  OX_Colour* backgroundColour, float y, float) override {
        if (!table) return;
        auto* t = midiTable(table);
        // Has to come before recordAt, which returns the pending record for this index; the cell
        // would otherwise show the name of whatever parameter pending holds.
        if (dataIndex == t->getNumRows()) {
            OX_Colour* highlight = t->getHighlightTextColour();
            t->drawCellText(context, " -not assigned- ", highlight, highlight, backgroundColour, offsetX, y, width,
                            t->getFontAlignment());
            return;
        }
        const MidiAssignEntry* r = t->recordAt(dataIndex);
        if (!r) return;
        // The local string keeps the characters alive while drawCellText uses the pointer.
        const std::string shown = t->parameterText(*r);
        t->drawCellText(context, shown.c_str(), borderColour, text, backgroundColour, offsetX, y, width, 0);
    }
};

// Takes the width's property name from the caller, so that columns sharing this class each keep
// their own width setting.
class MidiEnumColumn : public GenericTableColumn_Enum {
public:
    MidiEnumColumn(const char* columnName, int32_t kind, IntValueInteraction* interaction, const OX_String32* names,
                   int32_t count, const char* widthName)
        : GenericTableColumn_Enum(columnName, 1, kind, interaction, names, count), widthProperty(widthName) {}
    std::string getWidthPropertyName() const override { return widthProperty; }

private:
    std::string widthProperty;
};

// Adds caller-chosen property names for width and offset to a toolbar button. Base must have a
// constructor taking label, interaction and default offset, in that order.
template <class Base>
class MidiButton : public Base {
public:
    MidiButton(const char* label, AbstractTableColumnInteraction* interaction, int32_t defaultOffset, const char* w,
               const char* o)
        : Base(label, interaction, defaultOffset), widthName(w), offsetName(o) {}
    std::string getWidthPropertyName() const override { return widthName; }
    std::string getOffsetXPropertyName() const override { return offsetName; }

private:
    std::string widthName, offsetName;
};

}  // namespace

// ---------------------------------------------------------------------------
// Construction

OX_ViewControl* OX_View_MidiAssignMenu::create(OX_ViewMan* viewMan, const OX_Rect& bounds) {
    // The column kinds 3 (mode) and 4 (type) reappear as the codes in the value menus and in
    // handleMenuItem, so the three places must change together.
    std::vector<AbstractTableColumn*> columns{
        new ParameterColumn,
        new MidiEnumColumn("Channel", 1, new ChannelInteraction, midiChannelNames, kMidiChannelNameCount,
                           "widthChannel"),
        new MidiEnumColumn("Controller", 2, new ControllerInteraction, midiControllerNumberNames,
                           kMidiControllerNumberNameCount, "widthControllerNr"),
        new MidiEnumColumn("Mode", 3, new ModeInteraction, kModesShown, kMidiAssignModeCount, "widthMode"),
        new MidiEnumColumn("Type", 4, new TypeInteraction, kTypesShown, kMidiControllerTypeCount, "widthResolution"),
        new GenericTableColumn_NoHeaderTrigger("Delete", 1, 5, new DeleteInteraction, "Delete")};
    std::vector<TableToolbarButton*> buttons{
        new MidiButton<TableToolbarAddRowButton>("Add", new TableAddRowInteraction, 0, "widthAddButton",
                                                 "offsetXAddButton"),
        new MidiButton<TableToolbarDeleteAllButton>("Delete All", new DeleteAllInteraction, 1, "widthDeleteAll",
                                                    "offsetXDeleteAll")};
    auto* table = new OX_View_MidiAssignMenu(viewMan, bounds, columns, buttons);
    table->addAction(new OX_View_MidiAssignMenu_Control_AB_MakeDefaultAction(table));
    return table;
}

OX_View_MidiAssignMenu::OX_View_MidiAssignMenu(OX_ViewMan* vm, const OX_Rect& rect,
                                               const std::vector<AbstractTableColumn*>& tableColumns,
                                               const std::vector<TableToolbarButton*>& tableButtons)
    : OX_View_AbstractTableControl(vm, rect, tableColumns, tableButtons) {
    makeDefaultName(kTypeName);
    OX_STD::print("OX_View_MidiAssignMenu::OX_View_MidiAssignMenu number of graphics: %d", getNumGraphics());
    factory = &OX_View_MidiAssignMenu::create;
    // Starting values of the extra row: channel 1, controller 1, normal mode, and type 2, which is
    // "7-bit" in kTypesShown.
    pending.channel = 1;
    pending.controller = 1;
    pending.parameter = 0;
    pending.mode = kModeNormal;
    pending.page = 0;
    pending.type = 2;
    pending.pageOnly = 0;
    const OX_ProcessDescription* d = vm ? vm->getProcessDescription() : nullptr;
    // Instruments may choose modes up to 5, which adds "octaves" and "semitone"; others stop at 3,
    // "fine". Without a view manager or description the shorter list applies.
    lastMode = d && d->isInstrument ? 5 : 3;
    gapYRow = 5;
    gapXColumn = 10;
    // The learnable list is gathered at construction. If there is no interface yet it stays empty,
    // and the parameter menu then has just the two "Last Clicked" entries.
    collectLearnableParameters();
    updateLayout();
    setWantsTimer(true);
}

OX_View_MidiAssignMenu::~OX_View_MidiAssignMenu() = default;

bool OX_View_MidiAssignMenu::moduleNameBefore(const std::string& a, const std::string& b) {
    // Names of equal length sort correctly by plain comparison, numbers included: "Osc10" comes
    // before "Osc12".
    if (a.size() == b.size()) return a.compare(b) < 0;
    // With unequal lengths, the shorter name goes first if the longer one starts with all but its
    // last character. For "Osc2" and "Osc10" the common part is "Osc", so "Osc2" wins, where plain
    // comparison would put "Osc10" first.
    const std::string& shorter = a.size() < b.size() ? a : b;
    const std::string& longer = a.size() < b.size() ? b : a;
    // "name9" against "name10": equal up to the shorter one's last character.
    if (!shorter.empty() && longer.compare(0, shorter.size() - 1, shorter, 0, shorter.size() - 1) == 0)
        return &shorter == &a;
    return a.compare(b) < 0;
}

void OX_View_MidiAssignMenu::sortModuleNames(std::vector<std::string>& names) {
    // The order is not a strict weak order over every set of names, so a
    // plain insertion sort keeps it well defined.
    for (size_t i = 1; i < names.size(); ++i)
        for (size_t j = i; j > 0 && moduleNameBefore(names[j], names[j - 1]); --j) std::swap(names[j], names[j - 1]);
}

void OX_View_MidiAssignMenu::collectLearnableParameters() {
    OX_View_Interface* vi = viewInterface();
    if (!vi) return;
    const int32_t n = vi->getNumParameters();
    for (int32_t i = 0; i < n; ++i) {
        const ParamInfo* p = vi->getParamInfo(i, false);
        if (!p) continue;
        const int32_t kind = p->baseKind();
        if (kind == 3 || kind == 4 || kind == 5) continue;
        if (p->hasAnyFlag(ParamInfo::kFlagHiddenFromMidiLearn | ParamInfo::kFlagsNeverSaved)) continue;
        // A parameter with a single possible value has nothing for a controller to move.
        if (p->minValue == p->maxValue) continue;
        // Stores the interface's own pointer, not a copy, so the descriptions have to outlive the
        // table. The push comes before the module lookup, so a failed lookup costs only the module
        // name.
        learnable.push_back(p);
        const OX_ModuleTableEntry* m = vi->getModuleInfo(p->moduleId);
        if (!m) {
            OX_STD::print("no module info???");
            continue;
        }
        // strnlen bounds the read to the array, in case the name fills it without a terminating
        // zero.
        const std::string display(m->longName, strnlen(m->longName, sizeof m->longName));
        if (display.empty())
            OX_STD::print("what?? no module name?");
        else if (std::find(moduleNames.begin(), moduleNames.end(), display) == moduleNames.end())
            moduleNames.push_back(display);
    }
    // Sets the order of the entries inside each submenu. Parameters with the same long name keep
    // the order of their interface indexes.
    std::stable_sort(learnable.begin(), learnable.end(),
                     [](const ParamInfo* a, const ParamInfo* b) { return std::strcmp(a->longName, b->longName) < 0; });
    // With exactly one module its name would tell the user nothing, so its parameters go straight
    // into the top menu and the cells leave the prefix out.
    if (moduleNames.size() == 1) unprefixedModule = moduleNames[0];
    sortModuleNames(moduleNames);
}

// ---------------------------------------------------------------------------
// Rows

MidiAssignMap* OX_View_MidiAssignMenu::getMap() {
    // Looked up afresh on each call instead of being cached. Callers must accept null, which they
    // treat as a table without rows.
    OX_PreferencesView* prefs = viewMan ? viewMan->getPreferences() : nullptr;
    return prefs ? prefs->getMidiAssignMap() : nullptr;
}

int32_t OX_View_MidiAssignMenu::getNumRows() {
    MidiAssignMap* map = getMap();
    return map ? map->getNumberOfMIDIassigns() : 0;
}

// With three records, 0..2 lead into the map, 3 is the pending record, and -1 or 4 give null.
// Without a map the count is 0, so index 0 still reaches pending; that is why this test precedes
// the map check.
MidiAssignEntry* OX_View_MidiAssignMenu::recordAt(int32_t dataIndex) {
    MidiAssignMap* map = getMap();
    const int32_t count = map ? map->getNumberOfMIDIassigns() : 0;
    if (dataIndex == count) return &pending;
    if (!map || dataIndex < 0 || dataIndex > count) return nullptr;
    return &map->getAssignments()[dataIndex];
}

std::string OX_View_MidiAssignMenu::parameterText(const MidiAssignEntry& r) {
    // The mode is checked before the parameter, since these rows may carry a leftover or zero
    // parameter that must not be shown.
    if (r.mode == kModeSelected) return "Last Clicked Control";
    if (r.mode == kModeFineSelected) return "Last Clicked Control Fine";
    OX_View_Interface* vi = viewInterface();
    // A record read from a line without target has parameter -1.
    const ParamInfo* p = vi && r.parameter >= 0 ? vi->getParamInfo(r.parameter, false) : nullptr;
    if (!p) return "-";
    const PanelName name = panelNameOf(*p);
    if (name.title.empty() || name.title == unprefixedModule) return name.caption;
    return name.title + " / " + name.caption;
}

OX_View_MidiAssignMenu::PanelName OX_View_MidiAssignMenu::panelNameOf(const ParamInfo& p) {
    // The panel's names where a control shows the parameter: its panel's
    // title and its caption (with the port for a control of several).
    if (OX_View_Interface* vi = viewInterface()) {
        // The first connected control with a caption decides the name; controls without one are
        // passed over.
        for (const auto& [control, port] : vi->getConnectedControls(p.ParamID, false)) {
            if (!control || control->getCaption().empty()) continue;
            PanelName name{control->panelTitle(), control->getCaption()};
            // Counts the ports that carry a parameter. Only with more than one is the port number
            // added, so port 1 of a two-parameter control "Pad" reads "Pad 1", while a plain knob
            // keeps its bare caption.
            int32_t bound = 0;
            for (int32_t i = 0; i < control->getNumPorts(); ++i)
                if (control->getParamInfo(i)) ++bound;
            if (bound > 1) name.caption += " " + std::to_string(port);
            return name;
        }
    }
    // Else the engine's long names of the module and the parameter.
    const OX_ModuleTableEntry* m = viewInterface() ? viewInterface()->getModuleInfo(p.moduleId) : nullptr;
    return PanelName{m ? std::string(m->longName, strnlen(m->longName, sizeof m->longName)) : std::string(),
                     p.longName};
}

void OX_View_MidiAssignMenu::refreshRows(bool withExtraRow) {
    // Brings the extra row back to an ordinary mode before the base class rebuilds the rows, so a
    // new assignment starts with a parameter to choose.
    if (followsLastClicked(pending)) pending.mode = kModeNormal;
    OX_View_AbstractTableControl::refreshRows(withExtraRow);
}

void OX_View_MidiAssignMenu::hideExtraRow() {
    // Only the display changes; pending keeps its channel, controller and type for the next time
    // the row appears.
    extraRow = false;
    redraw();
}

// ---------------------------------------------------------------------------
// Messages to the engine side

void OX_View_MidiAssignMenu::sendToPreferences(const char* subject, const char* text) {
    // Without an interface the message is dropped silently.
    if (OX_View_Interface* vi = viewInterface()) vi->sendInterComMessage("Preferences", subject, text);
}

void OX_View_MidiAssignMenu::sendAssignmentChanged() {
    const int32_t i = dataIndexOfRow(selectedRow);
    MidiAssignMap* map = getMap();
    // The extra row's index equals the count and is turned away here: it is not in the map yet, so
    // there is no record whose change could be reported.
    if (!map || i < 0 || i >= map->getNumberOfMIDIassigns()) return;
    char line[MidiAssignMap::kLineBytes];
    MidiAssignMap::formatEntry(line, sizeof line, map->getAssignments()[i], viewInterface());
    // The 16 extra bytes hold the index prefix: at most ten digits and "->", which makes 12
    // characters, plus the terminating zero.
    char text[MidiAssignMap::kLineBytes + 16];
    std::snprintf(text, sizeof text, "%d->%s", i, line);
    sendToPreferences("SINGLE_MIDI_ASSIGN_CHANGED", text);
}

void OX_View_MidiAssignMenu::deleteRow(int32_t row) {
    MidiAssignMap* map = getMap();
    if (!map || row < 0 || row >= map->getNumberOfMIDIassigns()) return;
    // The record itself goes, so the rows below keep their values until the
    // engine side's reload.
    {
        // removeAssignmentAtLocked leaves the locking to its caller. The scope ends before the
        // message goes out, so the mutex is not held while sending.
        std::lock_guard<std::mutex> lock(map->getMutex());
        map->removeAssignmentAtLocked(row);
    }
    char text[16];
    // Sends the position the record had before removal, so the receiver must apply it to a list
    // that still contains the record.
    std::snprintf(text, sizeof text, "%d", row);
    sendToPreferences("SINGLE_MIDI_ASSIGN_DELETED", text);
    // The following records have moved up by one, so the old selection would now point at a
    // neighbour. Clearing it also stops mouseUp from reporting a change for that row.
    selectedRow = -1;
    selectedDataIndex = -1;
    redraw();
}

void OX_View_MidiAssignMenu::deleteAllMidiAssigns() {
    OX_ViewControl* pane = deleteAllPane;
    // Opens the pane only if it is hidden and there is something to delete. The other branch is
    // taken for a missing pane, and also for one already open or an empty table.
    if (pane && !pane->isShown(true) && getNumRows() > 0) {
        pane->setShown(true, kAllLayers, false);
        if (pane->getHitPriority() != 0 && viewMan) {
            // Removed before being added, so that a pane already among the overlays is not entered
            // twice.
            viewMan->removeOverlay(pane);
            viewMan->addOverlay(pane, true, false);
        }
        pane->redraw();
    } else {
        OX_STD::print("OX_View_MidiAssignMenu::deleteAllMidiAssigns -> no pane attached!");
    }
    redraw();
}

// ---------------------------------------------------------------------------
// Mouse, timer, revisions

void OX_View_MidiAssignMenu::mouseDrag(const vec2* point) {
    if (!point) {
        OX_STD::print("Error, OX_View_AbstractTableControl::mouseDrag: why do i get a NULL pointer?!");
        return;
    }
    const bool changed = handleMouseDrag(point);
    // Remembers that a stored record was altered. Scroll drags change no value, and a drag on the
    // extra row touches only pending, which is sent when its parameter is chosen.
    if (changed && !isScrollDragActive() && dataIndexOfRow(selectedRow) != getNumRows()) dragChanged = true;
}

void OX_View_MidiAssignMenu::mouseUp(const vec2* point) {
    OX_View_AbstractTableControl::mouseUp(point);
    // One message per drag, sent on release and not for every mouse movement. The flag is cleared
    // in either case, so a later plain click sends nothing.
    if (dragChanged && selectedRow >= 0) sendAssignmentChanged();
    dragChanged = false;
}

void OX_View_MidiAssignMenu::timer() {
    // Once the pane is gone or hidden, clears the remembered state and redraws, so the button
    // doesn't stay drawn as active.
    if (deleteAllPaneShown && (!deleteAllPane || !deleteAllPane->isShown(true))) {
        OX_STD::print("OX_View_MidiAssignMenu::timer resetting button state because client pane is null / not visible");
        redraw();
        deleteAllPaneShown = false;
    }
    if (follower.poll(isShown(true), viewMan)) redraw();
}

void OX_View_MidiAssignMenu::receiveCom(const char* subject, const char* text) {
    OX_STD::print("OX_View_MidiAssignMenu::receiveCom: %s %s", subject ? subject : "", text ? text : "");
    // Other subjects are ignored, and a null subject must be caught before strcmp. The text may be
    // null and is handed to the follower as it is.
    if (!subject || std::strcmp(subject, "MIDI_ASSIGN_MAP_CHANGED") != 0) return;
    if (follower.announce(text, viewMan)) redraw();
}

void OX_View_MidiAssignMenu::setShown(bool show, int32_t layerMask, bool withSiblings) {
    // Has to be read before the base call changes it, as the comparison below depends on the
    // earlier state.
    const bool before = isShown(false);
    OX_View_AbstractTableControl::setShown(show, layerMask, withSiblings);
    // Only a change counts: a pane that shows its layers again also hides
    // its children on the other layers first, which must not hand the
    // hidden panes back while the table stays up.
    const bool after = isShown(false);
    if (before != after) hideOverlayPanesTemporarily(overlayMemory, after, viewMan);
}

// ---------------------------------------------------------------------------
// Menus

void OX_View_MidiAssignMenu::buildParameterMenu() {
    OX_View_Interface* vi = viewInterface();
    if (!vi || !viewMan) return;
    const int32_t d = dataIndexOfRow(selectedRow);
    const MidiAssignEntry* r = recordAt(d);
    if (!r) return;
    const bool extra = d == getNumRows();
    for (const std::string& name : moduleNames) {
        int32_t menu = -1;
        std::string menuTitle;
        for (const ParamInfo* p : learnable) {
            // Matched by the module's display name, so a name the module
            // lookup cannot resolve still lists its parameters.
            const OX_ModuleTableEntry* e = vi->getModuleInfo(p->moduleId);
            if (!e || name != std::string(e->longName, strnlen(e->longName, sizeof e->longName))) continue;
            // The ID is shifted into the upper 16 bits of the menu item's id, with the kind in the
            // lower ones. A larger ID would not survive the shift, so the parameter is left out of
            // the menu.
            if (p->ParamID > kMaxMenuParameterId) {
                OX_STD::print("ERROR: parameter %d cannot be offered in a menu", p->ParamID);
                continue;
            }
            // Titled by the panel's names where a control shows them.
            const PanelName shown = panelNameOf(*p);
            // The submenu is created at the first parameter that can be offered, so a module with
            // none leaves no empty submenu. Its title is that parameter's panel title, and menu 0
            // is the top level.
            if (menu < 0) {
                menuTitle = shown.title;
                menu = name == unprefixedModule ? 0 : viewMan->addSubMenu(0, shown.title.c_str(), nullptr, true);
            }
            // A parameter of the module shown on another panel names it.
            const std::string title =
                shown.title == menuTitle ? shown.caption : shown.title + " / " + shown.caption;
            // No tick for the extra row, which has no chosen target yet, nor for a row following
            // the last clicked control, whose parameter has no meaning.
            const bool ticked = !extra && !followsLastClicked(*r) && p->ParamID == r->parameter;
            viewMan->addMenuItem(menu, (p->ParamID << 16) + kParameterKind, title.c_str(), nullptr,
                                 kCheckable | kCopyTitle | (ticked ? kChecked : 0), const_cast<ParamInfo*>(p));
        }
    }
    // handleMenuItem ignores entries without user data, so a non-null pointer is needed here,
    // although the text is not compared for these two items.
    viewMan->addMenuItem(0, kItemLastClicked, "Last Clicked Control", nullptr,
                         kCheckable | (r->mode == kModeSelected ? kChecked : 0),
                         const_cast<char*>(midiAssignModeNames[kModeSelected]));
    viewMan->addMenuItem(0, kItemLastClickedFine, "Last Clicked Control Fine", nullptr,
                         kCheckable | (r->mode == kModeFineSelected ? kChecked : 0),
                         const_cast<char*>(midiAssignModeNames[kModeFineSelected]));
}

bool OX_View_MidiAssignMenu::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    if (index == 0) return true;
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    // The lower 16 bits of the id hold the kind. A missing entry gives -1, which matches neither
    // choice and goes to the base class, so entry is known to be non-null further down.
    const int32_t kind = entry ? entry->id & 0xffff : -1;
    const bool parameterChoice = (tag == 0 || tag == kEditMenuTag) && kind == kParameterKind;
    const bool columnChoice = tag == 0 && kind == OX_EditMenuCmd_ControlSpecific;
    if (!parameterChoice && !columnChoice) {
        const bool handled = OX_View_AbstractTableControl::handleMenuItem(point, tag, index, entryData);
        // In edit mode the base class command may have altered the layout, so positions are
        // computed again before drawing.
        if (isInEditMode()) {
            updateLayout();
            redraw();
        }
        return handled;
    }
    const int32_t d = dataIndexOfRow(selectedRow);
    const bool extra = d == getNumRows();
    MidiAssignEntry* r = recordAt(d);
    if (!r || !entry->userData) return true;
    OX_View_Interface* vi = viewInterface();
    char line[MidiAssignMap::kLineBytes];
    // Formats pending as it stands at the call, so its fields must be set beforehand. The map is
    // not touched: the new row appears once the map itself contains the record.
    auto addPending = [&] {
        MidiAssignMap::formatEntry(line, sizeof line, pending, vi);
        sendToPreferences("ADD_MIDI_ASSIGN", line);
    };
    if (parameterChoice) {
        const auto* p = static_cast<const ParamInfo*>(entry->userData);
        if (extra) {
            pending.parameter = p->ParamID;
            addPending();
            extraRow = false;
        } else {
            // Leaves the last-clicked mode first, since the row would otherwise go on ignoring the
            // parameter set on the next line.
            if (followsLastClicked(*r)) r->mode = kModeNormal;
            r->parameter = p->ParamID;
            sendAssignmentChanged();
        }
        redraw();
        return true;
    }
    const char* chosen = static_cast<const char*>(entry->userData);
    const int32_t code = entry->id >> 16;
    if (code == 3 || code == 4) {
        // Searches the same range the menu offered: modes from 1 to lastMode, types from 0 to 3.
        // Choosing "fine" matches index 3 and stores mode 3. The lone entry of a last-clicked row,
        // such as "selected" at 6, lies beyond lastMode and changes nothing.
        const int32_t first = code == 3 ? 1 : 0;
        const int32_t last = code == 3 ? lastMode : kMidiControllerTypeCount - 1;
        const OX_String32* names = code == 3 ? kModesShown : kTypesShown;
        for (int32_t v = first; v <= last; ++v) {
            if (std::strcmp(names[v], chosen) != 0) continue;
            uint8_t& field = code == 3 ? r->mode : r->type;
            field = static_cast<uint8_t>(v);
            // For the extra row the choice just waits in pending until a parameter or a "Last
            // Clicked" entry is picked.
            if (!extra) sendAssignmentChanged();
            redraw();
        }
    } else if (code == 5 || code == 6) {
        const uint8_t mode = code == 5 ? kModeSelected : kModeFineSelected;
        if (extra) {
            // The mode is lent to pending only while addPending writes the message. It goes back
            // to normal afterwards, so the next extra row does not start out following the last
            // clicked control.
            pending.mode = mode;
            pending.parameter = 0;
            addPending();
            pending.mode = kModeNormal;
            extraRow = false;
        } else {
            r->mode = mode;
            sendAssignmentChanged();
        }
        redraw();
    }
    return true;
}

// Stores the present controller choices of Control A and Control B as preferences. Both parameters
// must be found, otherwise neither is stored.
void OX_View_MidiAssignMenu::saveCurrentControlAB_asDefault() {
    OX_STD::print("OX_View_MidiAssignMenu::saveCurrentControlAB_asDefault()");
    OX_View_Interface* vi = viewInterface();
    const ParamInfo* a = vi ? vi->findParameter("PCore", "CtrlA") : nullptr;
    const ParamInfo* b = vi ? vi->findParameter("PCore", "CtrlB") : nullptr;
    if (!a) {
        OX_STD::print("OX_View_MidiAssignMenu_Control_AB_MakeDefaultAction::executeAction, !controlA");
        return;
    }
    if (!b) {
        OX_STD::print("OX_View_MidiAssignMenu_Control_AB_MakeDefaultAction::executeAction, !controlB");
        return;
    }
    const OX_String32List names = buildMidiControllerMenuNames();
    const std::pair<const ParamInfo*, const char*> both[] = {{a, "Control A Default"}, {b, "Control B Default"}};
    for (const auto& [p, preference] : both) {
        // The parameter's value, cut to an integer, is the index into the controller names; the
        // preference receives the name and not the number. An index outside the list skips that
        // control only, and the other is still stored.
        const int32_t v = static_cast<int32_t>(vi->getParameterValue(p->ParamID, false));
        if (v < 0 || v >= static_cast<int32_t>(names.size())) {
            OX_STD::print("ERROR: controller %d has no name; %s is not stored", v, preference);
            continue;
        }
        if (viewMan) viewMan->setPreference("AudioPrefs", preference, names[static_cast<size_t>(v)].data(), 0, 3, true);
    }
}

// Works on the table given at creation, whose pointer must still be valid when the action runs;
// the calling client is not used.
void OX_View_MidiAssignMenu_Control_AB_MakeDefaultAction::executeAction(View_ButtonActionClient*) {
    OX_STD::print("OX_View_MidiAssignMenu_Control_AB_MakeDefaultAction:executeAction");
    table->saveCurrentControlAB_asDefault();
}
