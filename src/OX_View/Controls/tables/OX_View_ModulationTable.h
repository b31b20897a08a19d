#pragma once
// OX_View_ModulationTable ("ModulationTable"): every modulation assignment
// of one modulation source. A row is a modulation-source selector (an
// integer parameter flagged as such) of some module whose value selects the
// watched source, with the depth parameter named by the selector's partner
// name. The user picks the watched source ("watchedModSource" or the edit
// menu), adds an assignment by choosing a free selector from a menu, drags
// the depth and deletes a row with its button; each change is one undo
// step. Changes made elsewhere reach the list within 16 timer ticks.
//
// Threads: [main thread] only.
#include <cstdint>
#include <vector>

#include "OX_View/Controls/tables/OX_View_AbstractTable.h"
#include "OrvexFrame/params/OX_MidiControllerNames.h"

struct OX_ModuleTableEntry;

class OX_View_ModulationTable : public OX_View_AbstractTableControl {
public:
    static const char kTypeName[];
    static constexpr int32_t kSyncTicks = 16;
    static constexpr int32_t kItemSource = (1 << 16) | 5;
    static constexpr int32_t kItemAssign = (2 << 16) | 5;

    struct Entry {
        const ParamInfo* selector = nullptr;
        const ParamInfo* depth = nullptr;
        const OX_ModuleTableEntry* module = nullptr;
        float cachedDepth = 0;
    };

    OX_View_ModulationTable(OX_ViewMan* viewMan, const OX_Rect& bounds, const std::vector<AbstractTableColumn*>& columns,
                            const std::vector<TableToolbarButton*>& buttons);
    ~OX_View_ModulationTable() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    const char* getTypeName() override { return kTypeName; }
    void timer() override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    bool performEditMenu(const vec2* point, bool begin) override;
    bool attachContinuationTable(OX_View_AbstractTableControl* table) override;
    int32_t getNumRows() override { return static_cast<int32_t>(rows.size()); }
    void rebuildRows() override { syncRows(); }

    // Every selector (skipping those whose maximum does not reach the watched
    // source) into `out`, or into the table's own candidates.
    void parseParameterList(std::vector<Entry>* out = nullptr);
    void syncRows();
    // Fills the menu begun by the caller with the free and used selectors.
    void fillAddMenu();
    // Sets the selector to the watched source as one undo step.
    void assignSelector(const ParamInfo* selector);
    // Clears the row's selector as one undo step; pages back when the last
    // page went away.
    void deleteRow(int32_t row);

    int32_t getWatchedSource() const { return watchedSource; }
    void setWatchedSource(int32_t source) { watchedSource = source; }
    const Entry* rowAt(int32_t row) const;
    const OX_String32List& getSourceNames() const { return sourceNames; }
    // The source name of a selector value; "?" outside the names.
    const char* sourceNameOf(int32_t value) const;
    static int32_t getInstanceCount();

private:
    OX_View_Interface* provider();

    int32_t watchedSource = -1;
    int32_t tickCounter = 0;
    OX_String32List sourceNames;
    std::vector<Entry> candidates;
    std::vector<Entry> rows;
    int32_t sourceMinimum = 0;
    int32_t sourceMaximum = 0;
};
