// The tag filter's content: one section per known tag group, each a header
// holding rows (line flows) of state buttons, and the refresh of the button
// states and of the two rows that change with the selection (the current
// category's tags and the included category tags with remove buttons).
#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

#include "OX_View/Controls/buttons/OX_StateButton.h"
#include "OX_View/Controls/displays/OX_View_Header.h"
#include "OX_View/Controls/PresetViews/OX_View_TagFilter.h"
#include "OX_View/OX_LayoutLineFlow.h"
#include "OX_View/OX_LayoutStack.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Context.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetFavouriteFolders.h"
#include "presets/tags/OX_Tags.h"

namespace {

const char* const kCategoriesGroup = "Categories";
const char* const kCategoriesRow = "Categories";
const char* const kSubCategoriesRow = "SubCategories";
const char* const kSelectedRow = "SelectedCategoryTags";
// The highest tag ID of the favourite marks (group 0).
constexpr int64_t kLastMarkTagID = 9999;

// Returns 0 only for names that are the same byte for byte, so letter case counts when the section
// groups are looked up by name.
int exactCompare(const char* a, const char* b) { return std::strcmp(a, b); }

// A null button gives null, so the result of a failed cast can be passed straight in. Callers test
// the pointer before reading it, because not every button carries every key: category buttons have
// no tag ID, for example.
template <class T>
const T* buttonValue(const OX_StateButton::Control* button, const char* key) {
    return button ? button->findUserData<T>(key) : nullptr;
}

// A plain linear search that does not rely on the ascending order of the lists, so a selection
// passed in unsorted is still matched.
bool contains(const std::vector<int64_t>& list, int64_t id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

// Every state button below `node` (depth first), in drawing order.
template <class F>
void forEachButton(OX_ViewControl* node, F&& f) {
    // The next sibling is read only after `f` and the recursion have returned, so `f` must not
    // unlink or delete the button it is given. A null node visits nothing, which lets callers pass
    // the result of getRow unchecked.
    for (OX_ViewControl* c = node ? node->getFirstChildControl() : nullptr; c; c = c->getNextControl()) {
        if (auto* button = dynamic_cast<OX_StateButton::Control*>(c)) f(button);
        forEachButton(c, f);
    }
}

// Generated controls are never in edit mode: the skin editor does not own them.
void clearEditFlags(OX_ViewControl* node) {
    node->setEditFlags(0);
    for (OX_ViewControl* c = node->getFirstChildControl(); c; c = c->getNextControl()) clearEditFlags(c);
}

}  // namespace

// Null means the row is not in the present layout: nothing has been built, the description lacks
// the group, or the flat category layout is in use, which has no "SubCategories" or
// "SelectedCategoryTags" row. The refresh methods rely on this to skip such rows.
OX_Layout::LineFlow* OX_View_TagFilter::getRow(const std::string& rowName) const {
    const auto it = rows.find(rowName);
    return it == rows.end() ? nullptr : it->second;
}

int32_t OX_View_TagFilter::categoryState(int32_t flags) {
    // Whole category, some of its tags and current (7) has no state of its
    // own among the five: it shows as whole and current.
    if (flags == 7) return 3;
    // Flags 0 to 3 are their own state and 4 to 6 move down by two: current only (4) gives 2,
    // whole and current (5) gives 3, some tags and current (6) gives 4. Without the test above, 7
    // would give 5, one past the last state.
    return flags <= 3 ? flags : flags - 2;
}

// ---------------------------------------------------------------------------
// Building

void OX_View_TagFilter::deleteContent() {
    // The map holds bare pointers to rows inside the content tree, so it is emptied before the
    // tree is deleted. Both resets also run when there is no content, so a build starts from the
    // flat assumption that only buildGroupedCategories changes.
    rows.clear();
    groupedCategories = false;
    if (!content) return;
    content->unlink();
    delete content;
    content = nullptr;
}

void OX_View_TagFilter::buildContent() {
    ModulePresetList* list = presetList();
    const OX_Tags::Description* description = tagDescription();
    // Tested before deleteContent, so when the list or its description is missing the present
    // content stays as it is.
    if (!list || !description) return;
    deleteContent();
    content = new OX_Layout::Stack(viewMan, contentRect);
    content->setStateBits(false, true, false);
    content->settings.spacing = layoutLineHeight;
    content->settings.align = OX_Layout::Spacer::kAlignMin;
    content->setSizeToContent(true);
    addSubControl(content, kAllLayers, false);
    content->setEditFlags(0);
    *content->getRect() = contentRect;

    // displaysGroups picks one of two layouts: a button per category with two further rows that
    // follow the selection, or a single row with the tags of all child groups. Without a
    // "Categories" group neither is built and the category refreshes find no row.
    if (const OX_Tags::Group* categories = description->findGroupByName(kCategoriesGroup, &exactCompare)) {
        if (description->displaysGroups)
            buildGroupedCategories(*description, *categories);
        else
            buildFlatCategories(*description, *categories);
    }
    // The second value picks the button text: kAltName takes the tag's display name, kName its
    // plain name. These names are also the keys in `rows`, and updateButtons looks the sections up
    // by the same strings, so a new section has to be added there too.
    const std::pair<const char*, int32_t> sections[] = {
        {"Features", OX_Tags::Description::kName},
        {"Character", OX_Tags::Description::kName},
        {"Favourites", OX_Tags::Description::kAltName}};
    for (const auto& [groupName, nameMode] : sections)
        if (const OX_Tags::Group* g = description->findGroupByName(groupName, &exactCompare))
            rows[groupName] = buildTagSection(*g, nameMode);

    // Done once the whole tree stands, so that one walk reaches the headers, rows, separators and
    // buttons together.
    clearEditFlags(content);
    content->setShown(isShown(false), kAllLayers, true);
    // Both rows are still empty here. rebuildSubCategories and updateCategoryActiveTagsButtons
    // show them again once they have something to hold. In the flat layout getRow gives null and
    // nothing happens.
    for (const char* hidden : {kSubCategoriesRow, kSelectedRow})
        if (OX_ViewControl* row = getRow(hidden)) showWithSeparator(row, false);
    layoutContent();
    // The selection lives outside the content and survives a rebuild, so the new buttons have to
    // be given their states from it.
    if (!includedTags.empty() || !allInGroupGroups.empty()) {
        updateButtons();
        // updateButtons only sets states on sub-category buttons that already exist, and the new
        // row has none, so the flags leave filling it to a later refresh.
        refreshPending = subCategoriesPending = true;
    }
}

// The header is returned without a parent; the caller adds it to the content after filling it. It
// carries its group's ID as a user value.
OX_View_Header* OX_View_TagFilter::makeHeader(const OX_Tags::Group& group) {
    OX_View_Header* header = makeSectionHeader(OX_Rect{contentRect.x, contentRect.y, contentRect.w, layoutLineHeight},
                                               group.name, kGraphicTriangleOpen);
    header->setStateBits(false, true, false);
    header->keyDelegate = this;
    header->setUserData(kTagGroupIDKey, group.tagGroupID);
    return header;
}

// Starts with height 0 and takes its height from its rows. It becomes a child of the header, so
// the caller uses the returned pointer only to add rows and does not delete it.
OX_Layout::Stack* OX_View_TagFilter::makeInnerStack(OX_View_Header* header) {
    auto* inner = new OX_Layout::Stack(viewMan, OX_Rect{contentRect.x, contentRect.y, contentRect.w, 0});
    inner->settings.align = OX_Layout::Spacer::kAlignMin;
    inner->setSizeToContent(true);
    header->addSubControl(inner, kAllLayers, false);
    return inner;
}

// The row is returned without a parent and the caller must add it to one. Its control name gets a
// "-LineFlow" suffix and so differs from its key in `rows`: the row stored as "Features" is named
// "Features-LineFlow".
OX_Layout::LineFlow* OX_View_TagFilter::makeRow(const std::string& rowName, int32_t lineMode) {
    auto* row = new OX_Layout::LineFlow(viewMan, OX_Rect{contentRect.x, contentRect.y, contentRect.w, 0});
    row->setName(rowName + "-LineFlow");
    row->lineHeight = layoutLineHeight;
    row->itemSpacing = itemSpacing;
    row->alignLine = itemSeparatorLineAlign;
    row->lineFlowMode = lineMode;
    return row;
}

// Each call makes a new spacer, since a separator belongs to the one row that follows it and is
// shown and hidden with that row.
OX_ViewControl* OX_View_TagFilter::makeSeparator() {
    auto* spacer = new OX_Layout::Spacer(viewMan, OX_Rect{contentRect.x, contentRect.y, contentRect.w, layoutLineHeight});
    spacer->setColour(getColour(kTagSeparatorLine), 1);
    spacer->setLineSize(itemSeparatorLineSize);
    spacer->setLineAlign(OX_Layout::Spacer::kAlignCenter);
    return spacer;
}

// The button's text and its tag ID user value must be set before this call: the ID decides on a
// mark icon and the text decides the width. It may run again on the same button, as
// buildFlatCategories does to replace the two-state look by the five-state one.
void OX_View_TagFilter::styleButton(OX_StateButton::Control* button, bool categoryLook, bool withKeyDelegate) {
    if (categoryLook) {
        struct Look {
            Colour background, frame, text;
        };
        // The index is the result of categoryState: 0 nothing, 1 whole group, 2 some tags or
        // merely current, 3 whole group with some tags or current, 4 some tags and current. The
        // order here and the arithmetic there must change together.
        const Look looks[5] = {{kTagBackgroundOff, kTagFrameOff, kTagTextOff},
                               {kTagBackgroundOn, kTagFrameOff, kTagTextOn},
                               {kTagBackgroundOff, kTagFrameOff, kTagTextOn},
                               {kTagBackgroundOn, kCategoryFrameVS, kTagTextOn},
                               {kCategoryBackgroundOffVS, kCategoryFrameVS, kTagTextOn}};
        button->setNumStates(5);
        for (int32_t s = 0; s < 5; ++s) {
            button->setStateColour(s, 0, getColour(looks[s].background));
            button->setStateColour(s, 1, getColour(looks[s].frame));
            button->setStateColour(s, 2, getColour(looks[s].text));
        }
    } else {
        button->setNumStates(2);
        for (int32_t e = 0; e < 3; ++e) {
            // Counts on the Colour enum listing background, frame and text next to each other in
            // that order: kTagBackgroundOff + 1 is kTagFrameOff and + 2 is kTagTextOff. A colour
            // inserted between them would shift the look of the buttons.
            button->setStateColour(0, e, getColour(kTagBackgroundOff + e));
            button->setStateColour(1, e, getColour(kTagBackgroundOn + e));
        }
    }
    button->mouseDelegate = this;
    button->menuDelegate = this;
    if (withKeyDelegate) button->keyDelegate = this;
    button->marginX = itemTextMarginH;
    button->marginY = itemTextMarginV;
    button->setFontVOffset(itemFontVOffset);
    button->setFontSize(itemFontSize);
    button->getRect()->h = itemHeight;
    const int64_t* tag = button->findUserData<int64_t>(kTagIDKey);
    // Both ends count: tag 9999 can get an icon, tag 10000 cannot. Category buttons have no tag
    // ID, so the pointer is null and they keep their text alone. The same goes for a mark without
    // an icon.
    if (tag && *tag >= 0 && *tag <= kLastMarkTagID) {
        ModulePresetList* list = presetList();
        if (OX_Graphic* icon = list ? PresetFavouriteFolder::getMarkIcon(static_cast<int>(*tag), list->getHost())
                                    : nullptr) {
            button->setStateGraphic(0, 0, icon);
            button->setStateGraphic(1, 0, icon);
            button->iconMode = 1;
        }
    }
    // Comes last because the width depends on the text, margins and font size set before it.
    button->fitWidthToText(viewMan ? viewMan->getContext() : nullptr);
}

// The user values and the text are set before styleButton, which reads them. A tag that belongs to
// no group simply goes without a group ID. SelectedTag buttons get no key delegate, so they do not
// take part in key handling here.
OX_StateButton::Control* OX_View_TagFilter::makeTagButton(int64_t tagID, const std::string& text, ItemType type) {
    auto* button = static_cast<OX_StateButton::Control*>(OX_StateButton::Control::create(viewMan, OX_Rect{}));
    button->setStateBits(false, true, false);
    button->setEditFlags(0);
    button->setUserData(kTypeKey, static_cast<int32_t>(type));
    button->setUserData(kTagIDKey, tagID);
    const OX_Tags::Description* description = tagDescription();
    if (const OX_Tags::Group* g = description ? description->findGroupOfTag(tagID) : nullptr)
        button->setUserData(kTagGroupIDKey, g->tagGroupID);
    button->text = text;
    styleButton(button, false, type != SelectedTag);
    return button;
}

// Does not go through styleButton, as this button has a single state and a fixed square size of
// itemHeight instead of a width fitted to text.
OX_StateButton::Control* OX_View_TagFilter::makeRemoveButton(int64_t tagID) {
    auto* button = static_cast<OX_StateButton::Control*>(OX_StateButton::Control::create(viewMan, OX_Rect{}));
    button->setStateBits(false, true, false);
    button->setEditFlags(0);
    button->setUserData(kTypeKey, static_cast<int32_t>(RemoveTag));
    button->setUserData(kTagIDKey, tagID);
    button->setNumStates(1);
    OX_Graphic* cross = getGraphic(kGraphicTagDelete);
    button->setStateGraphic(0, 0, cross);
    // Uses the enum order again: kTagBackgroundDelete, kTagFrameDelete and kTagTextDelete must
    // stay adjacent.
    for (int32_t e = 0; e < 3; ++e) button->setStateColour(0, e, getColour(kTagBackgroundDelete + e));
    // Without a graphic the button would show nothing, so it falls back to a letter.
    if (!cross) button->text = "X";
    button->mouseDelegate = this;
    button->menuDelegate = this;
    button->keyDelegate = this;
    button->setFontSize(itemFontSize);
    button->setFontVOffset(itemFontVOffset);
    button->getRect()->w = itemHeight;
    button->getRect()->h = itemHeight;
    return button;
}

void OX_View_TagFilter::buildGroupedCategories(const OX_Tags::Description& description,
                                               const OX_Tags::Group& categories) {
    OX_View_Header* header = makeHeader(categories);
    OX_Layout::Stack* inner = makeInnerStack(header);
    OX_Layout::LineFlow* categoryRow = makeRow(kCategoriesRow, categories.mode);
    OX_Layout::LineFlow* subRow = makeRow(kSubCategoriesRow, 0);
    OX_Layout::LineFlow* selectedRow = makeRow(kSelectedRow, 1);
    // The order matters: showWithSeparator takes the control just before a row as its separator.
    // The category row comes first and has none, while the other two each follow their own.
    for (OX_ViewControl* c : {static_cast<OX_ViewControl*>(categoryRow), makeSeparator(),
                              static_cast<OX_ViewControl*>(subRow), makeSeparator(),
                              static_cast<OX_ViewControl*>(selectedRow)})
        inner->addSubControl(c, kAllLayers, false);
    for (const OX_Tags::Group* child : description.getChildGroups(categories)) {
        auto* button = static_cast<OX_StateButton::Control*>(OX_StateButton::Control::create(viewMan, OX_Rect{}));
        button->setStateBits(false, true, false);
        button->setUserData(kTypeKey, static_cast<int32_t>(Category));
        // A category button carries two group IDs: its own category under kSubGroupIDKey and the
        // parent "Categories" group under kTagGroupIDKey. State and focus look-ups must use the
        // first, since the second is the same for the whole row.
        button->setUserData(kSubGroupIDKey, child->tagGroupID);
        button->setUserData(kTagGroupIDKey, categories.tagGroupID);
        button->text = child->name;
        styleButton(button, true, true);
        categoryRow->addSubControl(button, kAllLayers, true);
    }
    content->addSubControl(header, kAllLayers, true);
    rows[kCategoriesRow] = categoryRow;
    rows[kSubCategoriesRow] = subRow;
    rows[kSelectedRow] = selectedRow;
    // From here on updateButtons leaves the "Categories" row to updateCategoryButtons, because its
    // buttons stand for groups and have no tag ID to look up.
    groupedCategories = true;
}

// Only the "Categories" row is registered and groupedCategories stays false, so updateButtons
// treats these buttons like any other tag button and the sub-category and selected-tag refreshes
// return early.
void OX_View_TagFilter::buildFlatCategories(const OX_Tags::Description& description,
                                            const OX_Tags::Group& categories) {
    OX_View_Header* header = makeHeader(categories);
    OX_Layout::Stack* inner = makeInnerStack(header);
    OX_Layout::LineFlow* row = makeRow(kCategoriesRow, categories.mode);
    inner->addSubControl(row, kAllLayers, false);
    for (const OX_Tags::Group* child : description.getChildGroups(categories))
        for (const OX_Tags::Tag& tag : child->tags) {
            OX_StateButton::Control* button = makeTagButton(tag.tagID, tag.getDisplayName(), Tag);
            // The category look on a plain tag button: five states, of which
            // the selection uses 0 and 1.
            styleButton(button, true, true);
            row->addSubControl(button, kAllLayers, true);
        }
    content->addSubControl(header, kAllLayers, true);
    rows[kCategoriesRow] = row;
}

// The section's row is a direct child of its header, with no inner stack, since there is just one
// row. The returned row is already in the content tree; the caller only records it.
OX_Layout::LineFlow* OX_View_TagFilter::buildTagSection(const OX_Tags::Group& group, int32_t nameMode) {
    OX_View_Header* header = makeHeader(group);
    OX_Layout::LineFlow* row = makeRow(group.name, group.mode);
    header->addSubControl(row, kAllLayers, false);
    const auto mode = static_cast<OX_Tags::Description::NameMode>(nameMode);
    for (const OX_Tags::Tag& tag : group.tags) {
        if (tag.tagID == 0) continue;  // junk is no filter
        const std::string text = mode == OX_Tags::Description::kAltName ? tag.getDisplayName() : tag.name;
        OX_StateButton::Control* button = makeTagButton(tag.tagID, text, Tag);
        // In mode 1 an even tag and the odd one after it form a pair, and each button stores its
        // partner's ID: 10400 stores 10401 and 10401 stores 10400. The odd one gets the other off
        // colour, which must be set after makeTagButton because styling would overwrite it.
        if (group.mode == 1) {
            const bool odd = (tag.tagID & 1) != 0;
            if (odd) button->setStateColour(0, 0, getColour(kTagBackgroundOffAlt));
            button->setUserData(kPairTagIDKey, odd ? tag.tagID - 1 : tag.tagID + 1);
        }
        row->addSubControl(button, kAllLayers, true);
    }
    content->addSubControl(header, kAllLayers, true);
    return row;
}

// ---------------------------------------------------------------------------
// Refreshing

void OX_View_TagFilter::clearRow(OX_ViewControl* row) {
    // The first child is fetched anew each round, so unlinking is what moves the loop on. Pointers
    // to the row's buttons are dead afterwards, and a null row ends the loop at once.
    while (OX_ViewControl* c = row ? row->getFirstChildControl() : nullptr) {
        c->unlink();
        delete c;
    }
    // The layout still describes the deleted children and has to be worked out again.
    if (auto* flow = dynamic_cast<OX_Layout::Base*>(row)) flow->invalidateLayoutTree();
}

void OX_View_TagFilter::showWithSeparator(OX_ViewControl* row, bool shown) {
    if (!row) return;
    // Row and separator are each compared with the wanted state first, so a repeated call with the
    // same value changes nothing.
    if (row->isShown(true) != shown) row->setShown(shown, kAllLayers, false);
    auto* separator = dynamic_cast<OX_ViewControl*>(row->getPrevious());
    if (separator && separator->isShown(true) != shown) separator->setShown(shown, kAllLayers, false);
}

// Sets states only and never fills the "SubCategories" row, but the last step does rebuild the
// selected-tags row. Callers must therefore not hold pointers to buttons of that row across this
// call.
void OX_View_TagFilter::updateButtons() {
    for (const char* rowName : {kCategoriesRow, "Features", "Character", "Favourites"}) {
        // The grouped "Categories" row holds category buttons, set below.
        if (groupedCategories && std::strcmp(rowName, kCategoriesRow) == 0) continue;
        forEachButton(getRow(rowName), [this](OX_StateButton::Control* button) {
            const int64_t* tag = buttonValue<int64_t>(button, kTagIDKey);
            button->setState(tag && contains(includedTags, *tag) ? 1 : 0);
        });
    }
    updateCategoryButtons();
    updateSubCategoryButtons();
    updateCategoryActiveTagsButtons();
    redraw();
}

// Works out three independent flags per category and lets categoryState reduce them. A category
// that is wanted whole and is current has 1 + 4 = 5 and shows state 3.
void OX_View_TagFilter::updateCategoryButtons() {
    if (!groupedCategories) return;
    const OX_Tags::Description* description = tagDescription();
    if (!description) return;
    forEachButton(getRow(kCategoriesRow), [&](OX_StateButton::Control* button) {
        const int64_t* group = buttonValue<int64_t>(button, kSubGroupIDKey);
        const OX_Tags::Group* g = group ? description->findGroup(*group) : nullptr;
        // A button whose group the description does not know keeps the state it had.
        if (!g) return;
        int32_t flags = 0;
        if (contains(allInGroupGroups, g->tagGroupID)) flags |= 1;
        if (anyIncludedIn(*g)) flags |= 2;
        if (hasCurrentCategory && currentCategory == g->tagGroupID) flags |= 4;
        button->setState(categoryState(flags));
    });
}

void OX_View_TagFilter::updateSubCategoryButtons() {
    OX_Layout::LineFlow* row = getRow(kSubCategoriesRow);
    // A hidden row can be skipped because rebuildSubCategories sets the states itself when it
    // fills and shows the row.
    if (!row || !row->isShown(true)) return;
    for (OX_ViewControl* c = row->getFirstChildControl(); c; c = c->getNextControl()) {
        auto* button = dynamic_cast<OX_StateButton::Control*>(c);
        if (!button) break;
        const int32_t* type = buttonValue<int32_t>(button, kTypeKey);
        if (!type || *type != SubCategoryTag) continue;
        const int64_t* tag = buttonValue<int64_t>(button, kTagIDKey);
        button->setState(tag && contains(includedTags, *tag) ? 1 : 0);
    }
}

// Used when the current category changes: the row's buttons are replaced, not just restyled. The
// category buttons are refreshed first, ahead of the early returns, because the current category
// is part of their state.
void OX_View_TagFilter::rebuildSubCategories() {
    updateCategoryButtons();
    OX_Layout::LineFlow* row = getRow(kSubCategoriesRow);
    if (!row) return;
    clearRow(row);
    const OX_Tags::Description* description = tagDescription();
    // hasCurrentCategory is tested apart from the ID because currentCategory is 0 when unset. No
    // current category and an ID the description does not know both give null, and the row is then
    // left empty and hidden.
    const OX_Tags::Group* category =
        hasCurrentCategory && description ? description->findGroup(currentCategory) : nullptr;
    if (!category) {
        showWithSeparator(row, false);
        return;
    }
    showWithSeparator(row, true);
    for (const OX_Tags::Tag& tag : category->tags) {
        OX_StateButton::Control* button = makeTagButton(tag.tagID, tag.name, SubCategoryTag);
        button->setState(contains(includedTags, tag.tagID) ? 1 : 0);
        row->addSubControl(button, kAllLayers, true);
        // Buttons added after the build have missed the content's setShown call, so each takes
        // over the shown state of its row.
        button->setShown(row->isShown(false), kAllLayers, false);
    }
}

// Keeps the order of includedTags. Without a description, a "Categories" group or child groups the
// result is empty.
std::vector<int64_t> OX_View_TagFilter::selectedCategoryTags() const {
    std::vector<int64_t> selected;
    const OX_Tags::Description* description = const_cast<OX_View_TagFilter*>(this)->tagDescription();
    const OX_Tags::Group* categories =
        description ? description->findGroupByName(kCategoriesGroup, &exactCompare) : nullptr;
    if (!categories) return selected;
    const std::vector<const OX_Tags::Group*> children = description->getChildGroups(*categories);
    if (children.empty()) return selected;
    // One range spans from the first child's first ID to the last child's last, both included,
    // which relies on the children being in ascending ID order. With children 100 to 199 and 300
    // to 399, tag 250 passes here too; the row builder drops it with its containsID test.
    const int64_t first = children.front()->firstTagID;
    const int64_t last = children.back()->lastTagID;
    for (int64_t t : includedTags)
        if (t >= first && t <= last) selected.push_back(t);
    return selected;
}

void OX_View_TagFilter::updateCategoryActiveTagsButtons() {
    OX_Layout::LineFlow* row = getRow(kSelectedRow);
    if (!row) return;
    // The row is rebuilt under the focused button: remember what it stood for.
    struct Focus {
        int32_t type = -1;
        int64_t id = 0;
    };
    std::optional<Focus> focus;
    if (OX_ViewControl* focused = viewMan ? viewMan->getKeyFocusControl() : nullptr) {
        auto* button = dynamic_cast<OX_StateButton::Control*>(focused);
        bool mine = false;
        // Walks the whole filter, not just this row, to see whether the focus is on one of its
        // buttons. If the focused control is no state button the cast gives null, which matches
        // none, and the focus is left alone.
        forEachButton(this, [&](OX_StateButton::Control* b) { mine = mine || b == button; });
        if (mine) {
            Focus f;
            if (const int32_t* type = buttonValue<int32_t>(button, kTypeKey)) f.type = *type;
            const int64_t* id = buttonValue<int64_t>(button, f.type == Category ? kSubGroupIDKey : kTagIDKey);
            if (id) f.id = *id;
            focus = f;
            // Must happen before clearRow: the focused button may be one of those deleted, and the
            // view manager would be left with a pointer to it.
            viewMan->setKeyFocusControlField(nullptr);
        }
    }

    clearRow(row);
    const std::vector<int64_t> selected = selectedCategoryTags();
    const OX_Tags::Description* description = tagDescription();
    const OX_Tags::Group* categories =
        description ? description->findGroupByName(kCategoriesGroup, &exactCompare) : nullptr;
    if (selected.empty() || !categories) {
        showWithSeparator(row, false);
    } else {
        showWithSeparator(row, true);
        // Tags are grouped by category in child order, and within a category they follow
        // includedTags. Each tag adds two buttons, itself and its remove button, so three tags
        // make six controls. A tag the description no longer knows gets none.
        for (const OX_Tags::Group* child : description->getChildGroups(*categories))
            for (int64_t t : selected) {
                if (!child->containsID(t) || !description->findTag(t)) continue;
                OX_StateButton::Control* tagButton =
                    makeTagButton(t, description->getTagName(t, OX_Tags::Description::kGroupAndName), SelectedTag);
                tagButton->setState(1);
                row->addSubControl(tagButton, kAllLayers, true);
                row->addSubControl(makeRemoveButton(t), kAllLayers, true);
            }
        for (OX_ViewControl* c = row->getFirstChildControl(); c; c = c->getNextControl())
            c->setShown(row->isShown(false), kAllLayers, false);
    }

    if (!focus || !viewMan) return;
    OX_StateButton::Control* target = nullptr;
    OX_StateButton::Control* firstCategory = nullptr;
    // Looks for the button with the same type and ID, which may be a new object after the rebuild.
    // SelectedTag buttons are passed over as they have no key delegate.
    forEachButton(this, [&](OX_StateButton::Control* b) {
        const int32_t* type = buttonValue<int32_t>(b, kTypeKey);
        if (!type) return;
        if (*type == Category && !firstCategory) firstCategory = b;
        if (*type != focus->type || focus->type == SelectedTag) return;
        const int64_t* id = buttonValue<int64_t>(b, *type == Category ? kSubGroupIDKey : kTagIDKey);
        if (id && *id == focus->id) target = b;
    });
    // After a tag is removed its remove button no longer exists, so the focus moves to the first
    // category button. In other cases without a match the target stays null and the focus stays
    // cleared.
    if (!target && focus->type == RemoveTag) target = firstCategory;
    viewMan->setKeyFocusControlField(target);
}

// Only shows and hides; filling the rows is left to the rebuild methods. The flat layout has
// neither row, so the missing sub-category row ends the method.
void OX_View_TagFilter::updateRowVisibility() {
    OX_Layout::LineFlow* sub = getRow(kSubCategoriesRow);
    if (!sub) return;
    showWithSeparator(sub, hasCurrentCategory);
    showWithSeparator(getRow(kSelectedRow), !selectedCategoryTags().empty() || !allInGroupGroups.empty());
}
