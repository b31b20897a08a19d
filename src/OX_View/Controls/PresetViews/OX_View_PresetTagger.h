#pragma once
// OX_View_PresetTagger ("PresetTagger"): the tags of one tag group of the
// current preset as a grid of toggle cells. The engine parameter bound to
// its port ("MetaCat", "MetaF" or "MetaCha") picks the group and its text
// (the preset's tag names of that group) selects the cells; clicks add and
// remove tags of the current preset in the preset database through the main
// list "Presets", which rewrites the preset file and tells the engine.
//
// Three layouts, chosen when the group is set:
// - two columns: the group's child groups carry sub-tags and the tag
//   description displays groups; the child groups on the left, the chosen
//   child's sub-tags on the right, joined by an arrow;
// - pairs: a group of mutually exclusive pairs, two cells a row;
// - flat: every other group, cells down the columns, "Rows" a column.
//
// Without a current preset in the database a click changes only the cells.
//
// Threads: [main thread] only.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "OX_View/OX_FontControl.h"

class ModulePresetList;
namespace OX_Tags {
struct Group;
class Description;
}  // namespace OX_Tags

class OX_View_PresetTagger : public OX_FontControl {
public:
    using OX_FontControl::isSelected;
    static const char kTypeName[];
    // Sent through the root control when a two-column tagger is shown or
    // hidden: integer the new state, pointer the tagger.
    static constexpr int32_t kMsgTwoColumnShown = 196;
    enum Colour : int32_t { kBackground = 0, kBorder, kText, kBackSelect, kTextSelect, kNumColours };

    OX_View_PresetTagger(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~OX_View_PresetTagger() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    void connectParameterPort(int32_t port, const OX_parameter* parameter) override;
    void setParameterValue(int32_t port, const void* value) override;
    void doubleClick(const vec2* point, uint32_t modifiers) override { mouseDown(point, modifiers); }
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void draw(OX_Context* context) override;
    void setShown(bool shown, int32_t layerMask, bool withSiblings) override;

    // Edits the group of that name ("" none). Nothing happens while the main
    // list or its database is missing.
    void setTagGroup(const std::string& groupName);

    struct CellRect {
        float x, y, w, h;
    };
    // The cell's rectangle in view coordinates, each value rounded down to
    // a multiple of 1/20 pixel. `column` counts only in two-column mode.
    CellRect tagCellRect(int32_t column, int32_t index) const;
    // The text of cell `index` of the first column list.
    std::string tagText(int32_t index) const;
    // A refused add: the cell goes back to unselected and the user is told.
    void rejectTag(int64_t tagID);

    // ---- State, for the browser and tests ----------------------------------------
    // The edited group, looked up in the database's current tag description
    // (null without a group or a database).
    const OX_Tags::Group* getGroup() const;
    const std::vector<int64_t>& getSelectedTags() const { return selectedTags; }
    bool isTwoColumn() const { return twoColumn; }
    bool isPairs() const;
    int32_t getRows() const { return rows; }
    int32_t getChosenChild() const { return chosenChild; }
    // Cells of the first column list.
    int32_t cellCount() const;
    // The tag of cell `index` of the first column list; -1 when none.
    int64_t cellTag(int32_t index) const;

private:
    ModulePresetList* mainList() const;
    const OX_Tags::Description* description() const;
    // The child groups of the group, in description order.
    std::vector<const OX_Tags::Group*> childGroups() const;
    const OX_Tags::Group* childGroup(int32_t index) const;
    bool isSelected(int64_t tagID) const;
    void select(int64_t tagID);
    void deselect(int64_t tagID);
    // The selected sub-tags (tags after the first) of a child group.
    std::vector<int64_t> selectedSubTags(const OX_Tags::Group& child) const;
    // The database ID of the main list's current preset, when it has one.
    std::optional<int64_t> currentPresetID() const;
    // Database edits of the current preset (none without one).
    void removeFromPreset(int64_t tagID, int32_t mode);
    void addToPreset(int64_t tagID, bool removedBefore);
    void clickFirstColumn(int32_t index);
    void clickSubTag(int32_t index);
    int32_t cellAt(int32_t column, int32_t count, vec2 point) const;

    // The group is kept by ID: the description belongs to the database,
    // which may close while the tagger lives.
    int64_t groupID = 0;
    bool hasGroup = false;
    std::vector<int64_t> selectedTags;
    std::vector<int64_t> flattenedChildTags;
    bool twoColumn = false;
    int32_t rows = 10;
    int32_t chosenChild = -1;
    float arrowWidth = 20;
};
