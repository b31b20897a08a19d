#pragma once
// OX_View_MidiAssignMenu ("MidiAssignMenu"): the editor's list of MIDI-learn
// assignments, one row per record of the view-side MIDI assign map, with
// parameter, channel, controller, mode and controller type columns, a delete
// button per row and "Add" / "Delete All" buttons.
//
// The table never owns the assignments: it edits the view-side copy for
// immediate display and sends each change to the engine-side preferences
// ("Preferences"), which changes the shared map, rewrites the file and
// announces a new revision; the table then reloads the view-side map. A
// drag gesture sends one change, at mouse up. Edits make no undo steps.
// The shared revision is polled every 25th timer tick while shown; it is an
// atomic, so the poll never waits for the MIDI thread.
//
// Threads: [main thread] only.
#include <cstdint>
#include <string>
#include <vector>

#include "ObjectLibrary/OX_MIDIAssign.h"
#include "OX_View/Controls/common/OX_MidiAssignFollower.h"
#include "OX_View/Controls/tables/OX_View_AbstractTable.h"
#include "OX_View/Controls/containers/OX_View_OverlayPanes.h"

class OX_View_MidiAssignMenu : public OX_View_AbstractTableControl {
public:
    static const char kTypeName[];
    static constexpr int32_t kParameterKind = 6;
    static constexpr int32_t kItemMode = (3 << 16) + 5;
    static constexpr int32_t kItemType = (4 << 16) + 5;
    static constexpr int32_t kItemLastClicked = (5 << 16) + 5;
    static constexpr int32_t kItemLastClickedFine = (6 << 16) + 5;
    // Parameter items carry the id in the high half of a 32-bit id.
    static constexpr int32_t kMaxMenuParameterId = 32767;

    OX_View_MidiAssignMenu(OX_ViewMan* viewMan, const OX_Rect& bounds, const std::vector<AbstractTableColumn*>& columns,
                           const std::vector<TableToolbarButton*>& buttons);
    ~OX_View_MidiAssignMenu() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    void receiveCom(const char* subject, const char* text) override;
    const char* getTypeName() override { return kTypeName; }
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    void timer() override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void setShown(bool shown, int32_t layerMask, bool withSiblings) override;
    void copyStyleTo(OX_ViewControl*) override {}
    void refreshRows(bool extraRow) override;
    int32_t getNumRows() override;
    void rebuildRows() override {}

    void deleteAllMidiAssigns();
    void saveCurrentControlAB_asDefault();
    void sendAssignmentChanged();
    void buildParameterMenu();
    // Removes record `row` from the view-side map and tells the engine side.
    void deleteRow(int32_t row);
    void hideExtraRow();

    // The record of a data index; the pending assignment for the extra row;
    // null outside.
    MidiAssignEntry* recordAt(int32_t dataIndex);
    MidiAssignMap* getMap();
    MidiAssignEntry& getPending() { return pending; }
    const std::vector<const ParamInfo*>& getLearnableParameters() const { return learnable; }
    const std::vector<std::string>& getModuleNames() const { return moduleNames; }
    const std::string& getUnprefixedModule() const { return unprefixedModule; }
    int32_t getLastMode() const { return lastMode; }
    int32_t getLastRevision() const { return follower.getLastRevision(); }
    // The parameter cell's text of a data row.
    std::string parameterText(const MidiAssignEntry& record);
    // A parameter by the panel's names: the title of the panel showing it
    // ("FILTER 1") and its control's caption ("CUTOFF"); the engine's long
    // names where no control shows it.
    struct PanelName {
        std::string title, caption;
    };
    PanelName panelNameOf(const ParamInfo& parameter);

    // Module-name order: "name9" before "name10", else byte order.
    static bool moduleNameBefore(const std::string& a, const std::string& b);
    static void sortModuleNames(std::vector<std::string>& names);

private:
    void collectLearnableParameters();
    void sendToPreferences(const char* subject, const char* text);

    bool dragChanged = false;
    MidiAssignEntry pending{};
    std::vector<const ParamInfo*> learnable;
    std::vector<std::string> moduleNames;
    std::string unprefixedModule;
    int32_t lastMode = 3;
    OX_MidiAssignFollower follower;
    OX_OverlayMemory overlayMemory;
};

class OX_View_MidiAssignMenu_Control_AB_MakeDefaultAction : public View_ButtonAction {
public:
    explicit OX_View_MidiAssignMenu_Control_AB_MakeDefaultAction(OX_View_MidiAssignMenu* t)
        : View_ButtonAction(t, "Control A/B make default", true), table(t) {}
    void executeAction(View_ButtonActionClient* client) override;

private:
    OX_View_MidiAssignMenu* table;
};
