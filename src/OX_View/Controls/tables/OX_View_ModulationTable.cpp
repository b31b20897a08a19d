// The modulation table: its columns and interactions, the selector lists,
// row syncing, the add and delete flows and the watched-source menu.
#include "OX_View/Controls/tables/OX_View_ModulationTable.h"

#include <algorithm>
#include <cstring>

#include "OX_View/OX_ViewControlUndo.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_View_Interface.h"
#include "OrvexFrame/params/OX_ValueToString.h"
#include "OrvexFrame/std/OX_STD.h"

const char OX_View_ModulationTable::kTypeName[] = "ModulationTable";

namespace {

// Raised in the constructor and lowered in the destructor. It is a plain integer, which is enough
// as long as tables are made and destroyed on the main thread.
int32_t gInstanceCount = 0;
constexpr int32_t kModulationTableCheckable = 0x20000;
constexpr int32_t kModulationTableSeparator = 0x80000;
constexpr int32_t kModulationTableCopyTitle = 0x100000;
constexpr int32_t kDisabled = 0x400000;
constexpr int32_t kModulationTableChecked = 0x40000;

// The cast is unchecked, so the columns and interactions below must be attached to an
// OX_View_ModulationTable. A null table comes back as null.
OX_View_ModulationTable* modTable(OX_View_AbstractTableControl* t) { return static_cast<OX_View_ModulationTable*>(t); }

// "Parameter": the module and selector names; a menu of free selectors on
// the extra row.
class ModulationTableParameterInteraction : public ValueChooserMenuInteraction {
public:
    // The cell holds no number of its own: the value is a constant and setting it does nothing. A
    // choice arrives through the menu and handleMenuItem() instead.
    int32_t getValue(int32_t) override { return 1; }
    void setValue(int32_t, int32_t) override {}
    // Acts on the extra row alone, whose index equals getNumRows(): with 3 assignments listed,
    // that is row 3. The answer is false on every path, also after the menu has run.
    bool onMouseDown(const vec2* point, uint32_t, int32_t r) override {
        OX_STD::print("ModulationTableTableColumn_ParameterInteraction::onMouseDown");
        if (!table || !table->hasExtraRow() || r != table->getNumRows()) return false;
        OX_STD::print("ModulationTableTableColumn_ParameterInteraction::onMouseDown hier");
        OX_ViewMan* vm = table->getViewMan();
        if (!vm || !point) return false;
        // The menu must be begun before fillAddMenu() adds to it, and run once it is filled.
        vm->beginMenu(table, *point, 0);
        modTable(table)->fillAddMenu();
        vm->runNativeMenu(0, 0);
        return false;
    }
};

class ModulationTableParameterColumn : public AbstractTableColumn {
public:
    ModulationTableParameterColumn() : AbstractTableColumn("Parameter", 0, 0, new ModulationTableParameterInteraction) {}
    void drawCell(OX_Context* context, int32_t dataIndex, OX_Colour* borderColour, OX_Colour* text,
                  OX_Colour* backgroundColour, float y, float) override {
        if (!table) return;
        // This text stays for the extra row, since rowAt() has no entry there. For a listed row it
        // is overwritten, and a long pair of names is cut to 127 characters.
        char buffer[128] = "-click to assign-";
        if (const OX_View_ModulationTable::Entry* e = modTable(table)->rowAt(dataIndex))
            std::snprintf(buffer, sizeof buffer, "%s:%s", e->module ? e->module->longName : "",
                          e->selector->longName);
        table->drawCellText(context, buffer, borderColour, text, backgroundColour, offsetX, y, width, textAlignment);
    }
};

// The depth of a row; a drag is one undo step.
class DragDepthInteraction : public DragFloatValueInteraction {
public:
    using DragFloatValueInteraction::DragFloatValueInteraction;
    // Null for the extra row, for a row out of range and for a selector without a depth parameter.
    // The methods below rely on this one test.
    const ParamInfo* depthOf(int32_t r) {
        const OX_View_ModulationTable::Entry* e = table ? modTable(table)->rowAt(r) : nullptr;
        return e ? e->depth : nullptr;
    }
    // True for a listed row whose selector has no depth parameter. The extra row answers false
    // although depthOf() is null there too.
    bool hasNoValue(int32_t r) override { return !isExtraRow(r) && !depthOf(r); }
    // Opens the undo step before the first value change, so that it covers the whole drag; onEnd()
    // commits it. Without a depth parameter nothing is opened and no drag starts.
    bool onMouseDown(const vec2*, uint32_t modifiers, int32_t r) override {
        const ParamInfo* depth = depthOf(r);
        OX_ViewMan* vm = table ? table->getViewMan() : nullptr;
        if (!depth || !vm) return false;
        vm->addUndo(new OX_ViewControl_ParameterUndo(vm, "Change Parameter", depth, table));
        undoOpen = true;
        loadLimits(r, modifiers);
        return true;
    }
    // The undoOpen flag keeps a call without a matching onMouseDown(), or a second call, from
    // committing a step this drag did not open.
    void onEnd(const vec2*) override {
        fine = false;
        if (!undoOpen) return;
        undoOpen = false;
        if (OX_ViewMan* vm = table ? table->getViewMan() : nullptr) vm->commitUndo();
    }
    // Reads the live parameter value, not the entry's cachedDepth, which syncRows() keeps just to
    // notice changes.
    float getValue(int32_t r) override {
        const ParamInfo* depth = depthOf(r);
        OX_View_Interface* vi = table && table->getViewMan() ? table->getViewMan()->getViewInterface() : nullptr;
        return depth && vi ? vi->getParameterValue(depth->ParamID, false) : 0.0f;
    }
    void setValue(int32_t r, float value) override {
        const ParamInfo* depth = depthOf(r);
        OX_View_Interface* vi = table && table->getViewMan() ? table->getViewMan()->getViewInterface() : nullptr;
        if (depth && vi) vi->view_setParameter(depth->ParamID, &value);
    }
    // Without a depth parameter the three limits are 0, the same value getValue() gives.
    float getMinimum(int32_t r) override { return depthOf(r) ? depthOf(r)->minValue : 0.0f; }
    float getMaximum(int32_t r) override { return depthOf(r) ? depthOf(r)->maxValue : 0.0f; }
    float getDefault(int32_t r) override { return depthOf(r) ? depthOf(r)->defaultValue : 0.0f; }

private:
    bool undoOpen = false;
};

class ModulationTableDeleteInteraction : public AbstractTriggerColumnInteraction {
public:
    bool onMouseDown(const vec2*, uint32_t, int32_t r) override {
        if (!table) return false;
        // The extra row stands for an assignment not made yet, so there is no selector to clear;
        // the rows are refreshed without it.
        if (isExtraRow(r)) {
            table->refreshRows(false);
            return false;
        }
        modTable(table)->deleteRow(r);
        return false;
    }
};

}  // namespace

OX_ViewControl* OX_View_ModulationTable::create(OX_ViewMan* viewMan, const OX_Rect& bounds) {
    // The two depth columns show the same parameter, one dragged horizontally and one vertically.
    // Each gets its own interaction object, because the object holds the state of its drag.
    std::vector<AbstractTableColumn*> columns{
        new ModulationTableParameterColumn,
        new GenericTableColumn_FloatValueSlider("Mod Depth", 1, 1,
                                                new DragDepthInteraction(DragFloatValueInteraction::kHorizontal)),
        new GenericTableColumn_FloatValueDisplay("Mod Depth 2", 1, 2,
                                                 new DragDepthInteraction(DragFloatValueInteraction::kVertical)),
        new GenericTableColumn_NoHeaderTrigger("Delete", 1, 3, new ModulationTableDeleteInteraction, "deleteRow")};
    auto* table = new OX_View_ModulationTable(viewMan, bounds, columns,
                                              {new TableToolbarButton("Add", new TableAddRowInteraction, 0)});
    table->createPageActions();
    return table;
}

OX_View_ModulationTable::OX_View_ModulationTable(OX_ViewMan* vm, const OX_Rect& rect,
                                                 const std::vector<AbstractTableColumn*>& tableColumns,
                                                 const std::vector<TableToolbarButton*>& tableButtons)
    : OX_View_AbstractTableControl(vm, rect, tableColumns, tableButtons) {
    factory = &OX_View_ModulationTable::create;
    // Parsed into a local list, so the table's own candidates stay empty until setProperty() picks
    // a source. No source is watched yet, hence no selector is filtered out by its maximum.
    std::vector<Entry> all;
    parseParameterList(&all);
    // The widest selector names every source.
    const ParamInfo* widest = nullptr;
    int32_t widestRange = 0;
    for (const Entry& e : all) {
        const int32_t r = static_cast<int32_t>(e.selector->maxValue) - static_cast<int32_t>(e.selector->minValue);
        // The strict comparison keeps the first of equally wide selectors: with ranges 12, 24 and
        // 24 the second one wins. A selector with range 0 is not chosen.
        if (r > widestRange) {
            widestRange = r;
            widest = e.selector;
        }
    }
    if (widest) {
        sourceMinimum = static_cast<int32_t>(widest->minValue);
        sourceMaximum = static_cast<int32_t>(widest->maxValue);
        // Position p in this list names the value sourceMinimum + p; sourceNameOf(), setProperty()
        // and the menu all count on that. The list is not changed afterwards, so pointers to its
        // names stay good for the table's lifetime.
        sourceNames = OX_ValueToString::buildValueNameList(provider(), *widest, 0);
    }
    setWantsTimer(true);
    updateLayout();
    ++gInstanceCount;
}

OX_View_ModulationTable::~OX_View_ModulationTable() {
    --gInstanceCount;
    OX_STD::print("instantCounter: %d", gInstanceCount);
}

int32_t OX_View_ModulationTable::getInstanceCount() { return gInstanceCount; }

// Can be null. parseParameterList() then yields an empty list, so the constructor asks for value
// names just when there is an interface.
OX_View_Interface* OX_View_ModulationTable::provider() { return viewMan ? viewMan->getViewInterface() : nullptr; }

// The pointer goes into the rows vector and is good until the next syncRows(), which may erase or
// append entries.
const OX_View_ModulationTable::Entry* OX_View_ModulationTable::rowAt(int32_t row) const {
    return row >= 0 && row < static_cast<int32_t>(rows.size()) ? &rows[static_cast<size_t>(row)] : nullptr;
}

// With a minimum of 1, value 3 gives position 2, the third name.
const char* OX_View_ModulationTable::sourceNameOf(int32_t value) const {
    const int32_t p = value - sourceMinimum;
    return p >= 0 && p < static_cast<int32_t>(sourceNames.size()) ? sourceNames[static_cast<size_t>(p)].data() : "?";
}

// Clears the target before looking for the interface, so without one the result is empty and not
// stale. A selector whose module is unknown is still listed, with null module and depth;
// fillAddMenu() leaves it out, while syncRows() can show it.
void OX_View_ModulationTable::parseParameterList(std::vector<Entry>* out) {
    std::vector<Entry>& list = out ? *out : candidates;
    list.clear();
    OX_View_Interface* vi = provider();
    if (!vi) return;
    const int32_t n = vi->getNumParameters();
    for (int32_t i = 0; i < n; ++i) {
        const ParamInfo* p = vi->getParamInfo(i, false);
        if (!p || !(p->flags & ParamInfo::kFlagModSource)) continue;
        Entry e;
        e.selector = p;
        e.module = vi->getModuleInfo(p->moduleId);
        if (e.module) {
            // One byte longer than the field and zeroed, so the copy ends in a zero even when the
            // name fills the whole field.
            char partner[sizeof p->partnerName + 1] = {};
            std::memcpy(partner, p->partnerName, sizeof p->partnerName);
            e.depth = partner[0] ? vi->findParameter(e.module->shortId, partner) : nullptr;
        } else {
            OX_STD::print("WARNING! OX_View_ModulationTable::parseParameterList: no module info???");
        }
        // A selector's maximum is an exclusive bound, as in the "Mod Source" menu.
        if (watchedSource != -1 && watchedSource >= static_cast<int32_t>(p->maxValue)) continue;
        // With source 10 watched, a selector with maximum 10 was skipped above and one with
        // maximum 11 gets here. A watched source of -1 switches that test off.
        list.push_back(e);
    }
}

// Works in two passes over live parameter values: rows that no longer select the watched source
// go, then candidates that select it and are not listed are appended. Remaining rows keep their
// order, and a redraw is asked for just when something changed.
void OX_View_ModulationTable::syncRows() {
    OX_View_Interface* vi = provider();
    if (!vi) return;
    bool changed = false;
    for (auto it = rows.begin(); it != rows.end();) {
        const int32_t value = static_cast<int32_t>(vi->getParameterValue(it->selector->ParamID, false));
        if (it->depth) {
            const float depth = vi->getParameterValue(it->depth->ParamID, false);
            // A fresh row starts with cachedDepth 0, so a depth other than 0 counts as a change at
            // the next sync.
            if (depth != it->cachedDepth) {
                it->cachedDepth = depth;
                changed = true;
            }
        }
        if (value != watchedSource) {
            OX_STD::print("removing %s %s", it->module ? it->module->longName : "", it->selector->longName);
            // erase() returns the following element, so the iterator is advanced only in the other
            // branch; doing both would skip a row.
            it = rows.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    // The root table's candidates are used because a continuation table receives the watched
    // source when attached, but no candidate list.
    auto* root = static_cast<OX_View_ModulationTable*>(getRootTable());
    for (const Entry& c : root->candidates) {
        if (static_cast<int32_t>(vi->getParameterValue(c.selector->ParamID, false)) != watchedSource) continue;
        const bool listed = std::any_of(rows.begin(), rows.end(),
                                        [&](const Entry& r) { return r.selector->ParamID == c.selector->ParamID; });
        if (listed) continue;
        OX_STD::print("updating / adding %s %s", c.module ? c.module->longName : "", c.selector->longName);
        rows.push_back(c);
        changed = true;
    }
    if (changed) redraw();
}

void OX_View_ModulationTable::timer() {
    if (!isShown(true)) return;
    // The counter stands still while the table is hidden. When shown, ticks 1 to 15 return here
    // and tick 16 syncs and starts over.
    if (++tickCounter < kSyncTicks) return;
    tickCounter = 0;
    syncRows();
}

bool OX_View_ModulationTable::attachContinuationTable(OX_View_AbstractTableControl* table) {
    if (!OX_View_AbstractTableControl::attachContinuationTable(table)) return false;
    // The attached table needs the same source, because its own syncRows() compares selector
    // values with it. A table of another kind is attached without this step.
    if (auto* other = dynamic_cast<OX_View_ModulationTable*>(table)) other->watchedSource = watchedSource;
    return true;
}

// Groups the root table's selectors by module, in the order the modules first appear. Modules come
// from the candidates themselves, so a submenu has at least one item.
void OX_View_ModulationTable::fillAddMenu() {
    OX_View_Interface* vi = provider();
    if (!vi || !viewMan) return;
    auto* root = static_cast<OX_View_ModulationTable*>(getRootTable());
    std::vector<const OX_ModuleTableEntry*> modules;
    for (const Entry& c : root->candidates)
        if (c.module && std::find(modules.begin(), modules.end(), c.module) == modules.end()) modules.push_back(c.module);
    for (const OX_ModuleTableEntry* m : modules) {
        if (!vi->getModuleFlag(m->shortId)) continue;
        const int32_t sub = viewMan->addSubMenu(0, m->longName, nullptr, true);
        for (const Entry& c : root->candidates) {
            if (c.module != m) continue;
            // Value 0 means the selector is free; it is the value deleteRow() writes.
            const int32_t value = static_cast<int32_t>(vi->getParameterValue(c.selector->ParamID, false));
            if (value != 0) {
                char text[128];
                std::snprintf(text, sizeof text, "%s (%s)", c.selector->longName, sourceNameOf(value));
                // A used selector is shown disabled with its source in brackets and carries no
                // data. The text sits in a local buffer that is gone before the menu runs, so the
                // title has to be copied.
                viewMan->addMenuItem(sub, kItemAssign, text, nullptr, kDisabled | kModulationTableCopyTitle, nullptr);
            } else {
                // The parameter rides along as the item's data; handleMenuItem() casts it back and
                // passes it to assignSelector().
                viewMan->addMenuItem(sub, kItemAssign, c.selector->longName, nullptr, kModulationTableCheckable | kModulationTableCopyTitle,
                                     const_cast<ParamInfo*>(c.selector));
            }
        }
    }
}

// The undo object is made before the value is set and committed after it. syncRows() then lists
// the new row at once, without waiting for the timer, and the refresh drops the extra row.
void OX_View_ModulationTable::assignSelector(const ParamInfo* selector) {
    OX_View_Interface* vi = provider();
    if (!selector || !vi || !viewMan || watchedSource < 0) return;
    viewMan->addUndo(new OX_ViewControl_ParameterUndo(viewMan, "Change Parameter", selector, this));
    const float value = static_cast<float>(watchedSource);
    vi->view_setParameter(selector->ParamID, &value);
    viewMan->commitUndo();
    syncRows();
    refreshRows(false);
}

void OX_View_ModulationTable::deleteRow(int32_t row) {
    const Entry* e = rowAt(row);
    OX_View_Interface* vi = provider();
    if (!e || !vi || !viewMan) return;
    // Taken before the row goes, to compare with the page count afterwards.
    const int32_t lastPage = getLastPage();
    const bool onLastPage = getPage() == lastPage;
    viewMan->addUndo(new OX_ViewControl_ParameterUndo(viewMan, "Change Parameter", e->selector, this));
    const float none = 0;
    vi->view_setParameter(e->selector->ParamID, &none);
    viewMan->commitUndo();
    // From here on e may dangle, since the sync erases the row it points to.
    syncRows();
    const int32_t newLast = getLastPage();
    // If page 2 was the last and is shown, and its single row goes, the last page becomes 1 and
    // the table moves there. On an earlier page the view stays put.
    if (onLastPage && newLast != lastPage) {
        setPage(newLast);
        rebuildRows();
    }
}

void OX_View_ModulationTable::setProperty(const char* propertyName, int32_t id, const char* value) {
    if (propertyName && value && std::strcmp(propertyName, "watchedModSource") == 0 && !master) {
        char word[64] = {};
        std::sscanf(value, "%63s", word);
        // The maximum is an exclusive bound: with 0 to 24 the positions 0 to 23 are searched, or
        // fewer if there are fewer names.
        const int32_t count = std::min(sourceMaximum - sourceMinimum, static_cast<int32_t>(sourceNames.size()));
        int32_t found = -1;
        for (int32_t p = 0; p < count && found < 0; ++p)
            if (std::strcmp(sourceNames[static_cast<size_t>(p)].data(), word) == 0) found = p;
        if (found >= 0) {
            // The source must be set first, because parseParameterList() filters by it; syncRows()
            // then reads the new candidates and drops rows of the old source. An unknown name
            // leaves the source as it was.
            watchedSource = sourceMinimum + found;
            parseParameterList();
            syncRows();
        } else {
            OX_STD::print("ERROR: mod source '%s' not found.. that's suboptimal..", word);
        }
    }
    OX_View_AbstractTableControl::setProperty(propertyName, id, value);
}

// A source of 0 or -1 is not written, nor is a position beyond the names.
void OX_View_ModulationTable::outputProperties(FILE* file) {
    if (!file) {
        OX_STD::print("ERROR! OX_View_ModulationTable::outputProperties file NULL?");
        return;
    }
    OX_View_AbstractTableControl::outputProperties(file);
    // The name is read back as minimum + position, so it is written from
    // the same position.
    if (watchedSource > 0 && watchedSource - sourceMinimum < static_cast<int32_t>(sourceNames.size()))
        std::fprintf(file, "\nPROPERTY control='%s' name='%s' id='1' value='%s'", getName(), "watchedModSource",
                     sourceNameOf(watchedSource));
}

// With begin set it starts the menu, fills it and pops it up; otherwise it just adds items to a
// menu the caller has begun. The base class is therefore called with false, so both sets of items
// land in one menu.
bool OX_View_ModulationTable::performEditMenu(const vec2* point, bool begin) {
    if (!viewMan) return false;
    if (begin) {
        beginEditMenu(point);
    }
    OX_View_AbstractTableControl::performEditMenu(point, false);
    viewMan->addMenuItem(0, 0, "-", nullptr, kModulationTableSeparator, nullptr);
    const int32_t sources = viewMan->addSubMenu(0, "Mod Source", nullptr, false);
    const int32_t count = std::min(sourceMaximum - sourceMinimum, static_cast<int32_t>(sourceNames.size()));
    for (int32_t p = 0; p < count; ++p)
        viewMan->addMenuItem(sources, kItemSource, sourceNames[static_cast<size_t>(p)].data(), nullptr,
                             kModulationTableCheckable | (p == watchedSource - sourceMinimum ? kModulationTableChecked : 0),
                             sourceNames[static_cast<size_t>(p)].data());
    viewMan->addMenuItem(0, 0, "-", nullptr, kModulationTableSeparator, nullptr);
    if (begin) return viewMan->popupItemMenu() != 0;
    return true;
}

bool OX_View_ModulationTable::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    if (index == 0) return true;
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    // Goes through setProperty(), so a choice in the menu and a line in a script take the same
    // path. The data is a pointer to a name in sourceNames.
    if (entry && tag == kEditMenuTag && entry->id == kItemSource && entry->userData) {
        setProperty("watchedModSource", 0, static_cast<const char*>(entry->userData));
        return true;
    }
    // Accepted from the edit menu and from the extra row's menu, which is begun with 0. An item
    // without data, a selector in use, counts as handled and changes nothing.
    if (entry && (tag == kEditMenuTag || tag == 0) && entry->id == kItemAssign) {
        if (entry->userData) assignSelector(static_cast<const ParamInfo*>(entry->userData));
        return true;
    }
    return OX_View_AbstractTableControl::handleMenuItem(point, tag, index, entryData);
}
