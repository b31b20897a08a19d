/*
 * Shows the tags of one tag group as toggle cells and writes clicks through to the current preset.
 * connectParameterPort picks the group and setParameterValue turns the parameter's text into
 * selectedTags, the sorted ID list that drawing and clicking share. A click goes from mouseDown
 * through cellAt to clickFirstColumn or clickSubTag, which change selectedTags first and the
 * preset list after it. setTagGroup also fixes the layout: twoColumn and flattenedChildTags decide
 * which tag a cell index stands for, so cellCount, cellTag and tagText must read them in the same
 * order.
 */
#include "OX_View/Controls/PresetViews/OX_View_PresetTagger.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "OX_View/OX_PropertyRows.h"
#include "OX_View/Controls/PresetViews/PresetViewControls.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/object/OX_Types.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetDatabase.h"
#include "presets/tags/OX_Tags.h"

const char OX_View_PresetTagger::kTypeName[] = "PresetTagger";

namespace {

const int32_t kTextKinds[] = {0x604};
const OX_PortType kPorts[] = {{0, "meta text", 1, kTextKinds}};
// The order must match enum Colour, because getColour is asked by slot number: kBackSelect is 3
// and means the fourth name.
const OX_String32 kColours[] = {"Background", "Border", "Text", "BackSelect", "TextSelect"};

// Edits of the database only, and of the database, the file and the engine.
constexpr int32_t kDatabaseOnly = 0;
constexpr int32_t kEverywhere = 2;

// Through strcmp the group name has to match in case as well.
int exactCompare(const char* a, const char* b) { return std::strcmp(a, b); }

// Down to a multiple of 1/20 pixel; the small lift keeps exact values (30
// computed as 29.99999) from dropping a step.
float snapDown(float v) { return static_cast<float>(std::floor(static_cast<double>(v) * 20.0 + 1e-6) / 20.0); }

// Left and top edges belong to the cell, right and bottom edges do not, so a point on the edge
// shared by two cells hits one of them.
bool contains(const OX_View_PresetTagger::CellRect& r, vec2 p) {
    return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h;
}

}  // namespace

OX_View_PresetTagger::OX_View_PresetTagger(OX_ViewMan* owner, const OX_Rect& rect) : OX_FontControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_PresetTagger::create;
    initControl(0, 1, kPorts, 0, nullptr, kNumColours, kColours, 0, nullptr, false);
    // A starting group. While the main list or its database is missing this changes nothing, and
    // hasGroup stays false until a later call finds a group.
    setTagGroup("Categories");
}

// The group is held by ID only: clearing it needs neither list nor database,
// which may already be gone while the editor closes.
OX_View_PresetTagger::~OX_View_PresetTagger() { hasGroup = false; }

OX_ViewControl* OX_View_PresetTagger::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_PresetTagger(owner, rect);
}

// The caller's array needs room for two rows beyond those of the base class. The rows are bound to
// the addresses of arrowWidth and rows, so they must not outlive the control.
int32_t OX_View_PresetTagger::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    int32_t n = OX_FontControl::getPropertyDescriptors(out);
    out[n++] = floatRow("ArrowWidth", &arrowWidth, 5, 40, 20, 1);
    out[n++] = intRow("Rows", &rows, nullptr, 5, 20, 10, 1);
    return n;
}

// ---------------------------------------------------------------------------
// The group

ModulePresetList* OX_View_PresetTagger::mainList() const { return PresetViewControls::findMainList(viewMan); }

const OX_Tags::Description* OX_View_PresetTagger::description() const {
    ModulePresetList* list = mainList();
    return list ? list->getTagDescription() : nullptr;
}

const OX_Tags::Group* OX_View_PresetTagger::getGroup() const {
    const OX_Tags::Description* d = hasGroup ? description() : nullptr;
    return d ? d->findGroup(groupID) : nullptr;
}

// The pointers belong to the tag description, so callers use them at once and ask again next time
// instead of storing them.
std::vector<const OX_Tags::Group*> OX_View_PresetTagger::childGroups() const {
    const OX_Tags::Description* d = description();
    const OX_Tags::Group* g = getGroup();
    return d && g ? d->getChildGroups(*g) : std::vector<const OX_Tags::Group*>{};
}

// An index out of range gives null, including -1, which lets callers pass chosenChild without
// testing whether a child was chosen.
const OX_Tags::Group* OX_View_PresetTagger::childGroup(int32_t index) const {
    const std::vector<const OX_Tags::Group*> children = childGroups();
    return index >= 0 && static_cast<size_t>(index) < children.size() ? children[static_cast<size_t>(index)] : nullptr;
}

void OX_View_PresetTagger::setTagGroup(const std::string& groupName) {
    ModulePresetList* list = mainList();
    const OX_Tags::Description* d = list && list->getSharedDatabase() ? list->getTagDescription() : nullptr;
    // The earlier group and its layout stay in force here.
    if (!d) return;
    if (groupName.empty()) {
        hasGroup = false;
        chosenChild = -1;
        return;
    }
    flattenedChildTags.clear();
    chosenChild = -1;
    const OX_Tags::Group* g = d->findGroupByName(groupName, &exactCompare);
    hasGroup = g != nullptr;
    twoColumn = false;
    if (!g) return;
    groupID = g->tagGroupID;
    const int32_t entries = d->countEntries(*g);
    const int32_t subTags = d->maxChildTagIndex(*g);
    // Without sub-tags the cells stand for the group's own entries; twoColumn and
    // flattenedChildTags have both been reset by now.
    if (subTags == 0) return;
    if (d->displaysGroups) {
        twoColumn = true;
        // Both columns share one row height, so Rows grows to the longer list: with Rows 10, 14
        // entries and 6 sub-tags it becomes 14, and a cell is bounds.h / 14 high.
        rows = std::max({rows, entries, subTags});
        return;
    }
    // A description that does not display groups gets one flat list of the children's tags, child
    // after child. Once this list is not empty it takes precedence over the group's own tags in
    // cellCount, cellTag and tagText.
    for (const OX_Tags::Group* child : d->getChildGroups(*g))
        for (const OX_Tags::Tag& t : child->tags) flattenedChildTags.push_back(t.tagID);
}

bool OX_View_PresetTagger::isPairs() const {
    const OX_Tags::Group* g = getGroup();
    return g && !twoColumn && g->mode == 1;
}

int32_t OX_View_PresetTagger::cellCount() const {
    if (!flattenedChildTags.empty()) return static_cast<int32_t>(flattenedChildTags.size());
    const OX_Tags::Description* d = description();
    const OX_Tags::Group* g = getGroup();
    return d && g ? d->countEntries(*g) : 0;
}

// Looks in three places in turn: the flattened list, the group's own tags, then the first tag of
// the child group at that index. With children {7, 8} and {9, 10} and no own tags, cell 1 gives 9.
// An index past the end gives -1, which callers take as no tag.
int64_t OX_View_PresetTagger::cellTag(int32_t index) const {
    if (index < 0) return -1;
    const auto i = static_cast<size_t>(index);
    if (!flattenedChildTags.empty()) return i < flattenedChildTags.size() ? flattenedChildTags[i] : -1;
    const OX_Tags::Group* g = getGroup();
    if (!g) return -1;
    if (!g->tags.empty()) return i < g->tags.size() ? g->tags[i].tagID : -1;
    const OX_Tags::Group* child = childGroup(index);
    return child && !child->tags.empty() ? child->tags.front().tagID : -1;
}

// Follows the same order of sources as cellTag; if the two differed, a cell would show one tag and
// toggle another. Flattened tags use their alternative name.
std::string OX_View_PresetTagger::tagText(int32_t index) const {
    if (index < 0) return {};
    const auto i = static_cast<size_t>(index);
    const OX_Tags::Description* d = description();
    if (!flattenedChildTags.empty())
        return d && i < flattenedChildTags.size() ? d->getTagName(flattenedChildTags[i], OX_Tags::Description::kAltName)
                                                  : std::string();
    const OX_Tags::Group* g = getGroup();
    if (!g) return {};
    if (!g->tags.empty()) return i < g->tags.size() ? g->tags[i].name : std::string();
    const OX_Tags::Group* child = childGroup(index);
    return child && !child->tags.empty() ? child->tags.front().name : std::string();
}

// ---------------------------------------------------------------------------
// The engine's value

void OX_View_PresetTagger::connectParameterPort(int32_t port, const OX_parameter* parameter) {
    if (port == 0 && parameter) {
        // The names are tried in this order and the last match wins (a
        // parameter may carry several names).
        const char* chosen = nullptr;
        if (parameter->matchesShortName("MetaCat")) chosen = "Categories";
        if (parameter->matchesShortName("MetaF")) chosen = "Features";
        if (parameter->matchesShortName("MetaCha")) chosen = "Character";
        // A parameter with none of these names leaves the group as it was.
        if (chosen) setTagGroup(chosen);
    }
    OX_FontControl::connectParameterPort(port, parameter);
}

void OX_View_PresetTagger::setParameterValue(int32_t port, const void* value) {
    OX_FontControl::setParameterValue(port, value);
    const OX_Tags::Group* g = getGroup();
    const OX_Tags::Description* d = description();
    // Another port, or no group to interpret the names with, keeps the selection as it is.
    if (port != 0 || !g || !d) return;
    selectedTags.clear();
    const auto* text = static_cast<const char*>(value);
    const OX_parameter* p = getParamInfo(0);
    // Bounds the read of the text in case it has no terminator: a maxValue of 256 reads at most
    // 256 characters, and without a positive maxValue the bound is 4096.
    const size_t limit = p && p->maxValue > 0 ? static_cast<size_t>(p->maxValue) : 4096;
    // A null value counts as empty text and so clears the selection.
    const std::string names = text ? std::string(text, strnlen(text, limit)) : std::string();
    if (!names.empty())
        for (long long id : d->parseTagNames(names, *g)) selectedTags.push_back(id);
    // isSelected, select and deselect use binary search, which gives wrong answers on an unsorted
    // list.
    std::sort(selectedTags.begin(), selectedTags.end());
    redraw();
}

// ---------------------------------------------------------------------------
// Geometry and drawing

OX_View_PresetTagger::CellRect OX_View_PresetTagger::tagCellRect(int32_t column, int32_t index) const {
    // Keeps the divisions below from dividing by zero when Rows is 0 or less.
    const int32_t perColumn = std::max(rows, 1);
    const float h = bounds.h / static_cast<float>(perColumn);
    float w = 0, shift = 0;
    int32_t col = 0, row = 0;
    if (twoColumn) {
        // The arrow strip is taken off before halving: with a width of 220 and an arrow of 20,
        // each column is 100 wide, and the right one starts at 1 * 100 + 20 = 120 from the left
        // edge.
        w = (bounds.w - arrowWidth) / 2;
        col = column;
        row = index;
        if (column == 1) shift = arrowWidth;
    } else if (isPairs()) {
        w = bounds.w / 2;
        // Neighbouring indices share a row: cell 5 lands in column 1 of row 2, beside cell 4.
        col = index % 2;
        row = index / 2;
    } else {
        // An exact multiple of Rows leaves an empty last column.
        const int32_t columns = cellCount() / perColumn + 1;
        // Cells run down before they run across: 23 cells at 10 rows give 23 / 10 + 1 = 3 columns,
        // and cell 17 sits in column 1, row 7.
        w = bounds.w / static_cast<float>(columns);
        col = index / perColumn;
        row = index % perColumn;
    }
    return CellRect{snapDown(static_cast<float>(col) * w + bounds.x + shift),
                    snapDown(bounds.y + static_cast<float>(row) * h), snapDown(w), snapDown(h)};
}

void OX_View_PresetTagger::draw(OX_Context* context) {
    if (!context) return;
    context->setFont(font);
    context->setFontSize(fontSize);
    // A slot without a colour falls back to a named one, or to null without a view manager. The
    // select slots fall back to the resolved normal colours, so an unset pair makes selected cells
    // look like the others.
    auto colourOr = [this](int32_t slot, OX_Colour* fallback) {
        OX_Colour* c = getColour(slot);
        return c ? c : fallback;
    };
    OX_Colour* background = colourOr(kBackground, viewMan ? viewMan->findColour("grey") : nullptr);
    OX_Colour* border = colourOr(kBorder, viewMan ? viewMan->findColour("black") : nullptr);
    OX_Colour* text = colourOr(kText, viewMan ? viewMan->findColour("white") : nullptr);
    OX_Colour* backSelect = colourOr(kBackSelect, background);
    OX_Colour* textSelect = colourOr(kTextSelect, text);
    if (!getGroup()) return;

    auto drawCell = [&](const CellRect& r, const std::string& label, bool selected) {
        if (OX_Colour* fill = selected ? backSelect : background) {
            context->setColour(fill);
            context->fillRect(OX_Rect{r.x, r.y, r.w, r.h});
        }
        if (border) {
            context->setColour(border);
            // The half pixel inset keeps a one pixel line inside the cell: a cell from 0 to 100 is
            // outlined from 0.5 to 99.5.
            context->strokeRect(OX_Rect{r.x + 0.5f, r.y + 0.5f, r.w - 1, r.h - 1}, 1.0f);
        }
        if (OX_Colour* ink = selected ? textSelect : text) context->setColour(ink);
        context->drawText(label.c_str(), OX_Rect{r.x, r.y + vOffset, r.w, r.h}, alignment, vAlignment);
    };

    const int32_t count = cellCount();
    for (int32_t i = 0; i < count; ++i) {
        bool selected = isSelected(cellTag(i));
        // A category is also lit when just one of its sub-tags is selected, since its own tag is
        // normally off then (see clickSubTag).
        if (twoColumn)
            if (const OX_Tags::Group* child = childGroup(i))
                for (const OX_Tags::Tag& t : child->tags) selected = selected || isSelected(t.tagID);
        const CellRect r = tagCellRect(0, i);
        drawCell(r, tagText(i), selected);
        // Drawing sets state here: while no child is chosen, the first lit cell becomes the chosen
        // one, so its sub-tags appear without a click.
        if (chosenChild < 0 && selected) chosenChild = i;
        if (twoColumn && chosenChild == i && border) {
            const float right = r.x + r.w;
            const vec2 arrow[3] = {{right, r.y}, {right, r.y + r.h}, {right + arrowWidth, r.y + r.h / 2}};
            context->setColour(border);
            context->fillPolygon(arrow, 3, nullptr);
        }
    }
    if (!twoColumn) return;
    const OX_Tags::Group* child = childGroup(chosenChild);
    if (!child) return;
    // Tag 0 is the category itself and is already shown on the left, so sub-tag j goes to row j -
    // 1.
    for (size_t j = 1; j < child->tags.size(); ++j)
        drawCell(tagCellRect(1, static_cast<int32_t>(j - 1)), child->tags[j].name, isSelected(child->tags[j].tagID));
}

void OX_View_PresetTagger::setShown(bool shown, int32_t layerMask, bool withSiblings) {
    OX_FontControl::setShown(shown, layerMask, withSiblings);
    if (!twoColumn || !viewMan) return;
    // Goes out on every call, even when the visible state did not change, so a receiver must cope
    // with repeats.
    if (OX_ViewControl* root = viewMan->getRootControl()) root->send(0, kMsgTwoColumnShown, shown ? 1 : 0, this);
}

// ---------------------------------------------------------------------------
// Selection and clicks

bool OX_View_PresetTagger::isSelected(int64_t tagID) const {
    return std::binary_search(selectedTags.begin(), selectedTags.end(), tagID);
}

// Inserts at the sorted place and ignores a tag already there: {3, 8} with 5 becomes {3, 5, 8}.
void OX_View_PresetTagger::select(int64_t tagID) {
    const auto at = std::lower_bound(selectedTags.begin(), selectedTags.end(), tagID);
    if (at == selectedTags.end() || *at != tagID) selectedTags.insert(at, tagID);
}

void OX_View_PresetTagger::deselect(int64_t tagID) {
    const auto at = std::lower_bound(selectedTags.begin(), selectedTags.end(), tagID);
    if (at != selectedTags.end() && *at == tagID) selectedTags.erase(at);
}

// Returns a copy of the IDs, which lets callers deselect them while they loop over the result.
std::vector<int64_t> OX_View_PresetTagger::selectedSubTags(const OX_Tags::Group& child) const {
    std::vector<int64_t> found;
    for (size_t j = 1; j < child.tags.size(); ++j)
        if (isSelected(child.tags[j].tagID)) found.push_back(child.tags[j].tagID);
    return found;
}

std::optional<int64_t> OX_View_PresetTagger::currentPresetID() const {
    ModulePresetList* list = mainList();
    if (!list || !list->getDatabase(0)) return std::nullopt;
    return list->getCurrentPresetID();
}

void OX_View_PresetTagger::removeFromPreset(int64_t tagID, int32_t mode) {
    // mainList() needs no test of its own, because an ID comes back only when the list exists.
    if (const std::optional<int64_t> id = currentPresetID()) mainList()->removeTagFromPreset(*id, tagID, mode);
}

// Expects the tag to be in selectedTags already; a refused add takes it out again. removedBefore
// says that the caller has just removed tags with kDatabaseOnly, relying on this add to bring file
// and engine up to date.
void OX_View_PresetTagger::addToPreset(int64_t tagID, bool removedBefore) {
    const std::optional<int64_t> id = currentPresetID();
    if (!id) return;
    ModulePresetList* list = mainList();
    if (list->addTagToPreset(*id, tagID, kEverywhere)) return;
    if (removedBefore) {
        // The tags removed on the way (from the database only) stay removed:
        // the file, the engine and the other views follow the database.
        list->rewriteMetaOfPreset(*id);
        list->refreshMetaParameterForTag(tagID);
        if (OX_Presets::Database* db = list->getDatabase(0)) db->notifyPresetTagChanged();
    }
    rejectTag(tagID);
}

void OX_View_PresetTagger::rejectTag(int64_t tagID) {
    deselect(tagID);
    if (viewMan)
        viewMan->showMessageBox("Tag could not be set!", "Preset exceeded maximum number of category tags.", 1, 4);
}

// Tests the same rectangles that draw paints. A point outside them, for example in the arrow
// strip, gives -1.
int32_t OX_View_PresetTagger::cellAt(int32_t column, int32_t count, vec2 point) const {
    for (int32_t i = 0; i < count; ++i)
        if (contains(tagCellRect(column, i), point)) return i;
    return -1;
}

void OX_View_PresetTagger::clickFirstColumn(int32_t index) {
    // In two columns the first click on another category only opens it; a second click on it
    // toggles its tag.
    if (twoColumn && index != chosenChild) {
        chosenChild = index;
        return;
    }
    const int64_t tag = cellTag(index);
    if (tag == -1) return;
    const OX_Tags::Group* child = twoColumn ? childGroup(index) : nullptr;
    if (!isSelected(tag)) {
        if (child) {
            // A category shown selected only through its sub-tags: the click
            // clears them and leaves the category itself off.
            const std::vector<int64_t> subs = selectedSubTags(*child);
            if (!subs.empty()) {
                for (int64_t s : subs) {
                    deselect(s);
                    removeFromPreset(s, kEverywhere);
                }
                return;
            }
        }
        bool removed = false;
        // The partner goes out before the new tag goes in, so the preset does not hold both.
        // Database only is enough, as addToPreset then updates the file and the engine.
        if (isPairs()) {
            const int64_t partner = OX_Tags::Group::oppositeTagID(tag);
            if (isSelected(partner)) {
                deselect(partner);
                removeFromPreset(partner, kDatabaseOnly);
                removed = true;
            }
        }
        select(tag);
        addToPreset(tag, removed);
        return;
    }
    deselect(tag);
    // The sub-tags leave the database alone; the last removal below goes everywhere and carries
    // these changes to the file and the engine with it.
    if (child)
        for (int64_t s : selectedSubTags(*child)) {
            deselect(s);
            removeFromPreset(s, kDatabaseOnly);
        }
    removeFromPreset(tag, kEverywhere);
}

// Keeps the category's own tag and its sub-tags exclusive. In a child {40, 41, 42} with 40
// selected, clicking 41 leaves {41}, and clicking 41 again brings back {40}. The index counts from
// the first sub-tag, hence the + 1.
void OX_View_PresetTagger::clickSubTag(int32_t index) {
    const OX_Tags::Group* child = childGroup(chosenChild);
    if (!child || child->tags.empty() || static_cast<size_t>(index) + 1 >= child->tags.size()) return;
    const int64_t main = child->tags.front().tagID;
    const int64_t sub = child->tags[static_cast<size_t>(index) + 1].tagID;
    if (isSelected(sub)) {
        deselect(sub);
        removeFromPreset(sub, kEverywhere);
        if (selectedSubTags(*child).empty()) {
            select(main);
            // False, because the sub-tag was removed everywhere just before and nothing is left to
            // write if this add is refused.
            addToPreset(main, false);
        }
        return;
    }
    select(sub);
    bool removed = false;
    if (isSelected(main)) {
        deselect(main);
        removeFromPreset(main, kDatabaseOnly);
        removed = true;
    }
    addToPreset(sub, removed);
}

bool OX_View_PresetTagger::mouseDown(const vec2* point, uint32_t) {
    if (!point || !getGroup()) return false;
    bool handled = false;
    // The right column is tried first, and a hit there keeps the same click from reaching the left
    // column too.
    if (twoColumn)
        if (const OX_Tags::Group* child = childGroup(chosenChild); child && child->tags.size() > 1) {
            const int32_t j = cellAt(1, static_cast<int32_t>(child->tags.size() - 1), *point);
            if (j >= 0) {
                clickSubTag(j);
                handled = true;
            }
        }
    if (!handled) {
        const int32_t i = cellAt(0, cellCount(), *point);
        if (i >= 0) clickFirstColumn(i);
    }
    redraw();
    return false;
}
