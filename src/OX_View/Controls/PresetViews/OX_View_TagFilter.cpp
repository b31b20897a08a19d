/*
 * Holds the tag selection of a filter pane and tells a delegate when its buttons change it.
 * includedTags lists the chosen tags, allInGroupGroups the categories picked without any of their
 * tags, and currentCategory, valid while hasCurrentCategory is set, the open category. Button
 * clicks enter at mouseDelegate_mouseDown, which sends them by button type to a handler that edits
 * the lists and calls notify. Costlier work on the rows is left to layoutChanged through the
 * pending flags. prepareContent lays out the content and moves it by the scroll position.
 */
#include "OX_View/Controls/PresetViews/OX_View_TagFilter.h"

#include <algorithm>
#include <climits>
#include <iterator>

#include "OX_View/Controls/buttons/OX_StateButton.h"
#include "OX_View/Controls/displays/OX_View_Header.h"
#include "OX_View/OX_LayoutLineFlow.h"
#include "OX_View/OX_LayoutStack.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/std/OX_STD.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/tags/OX_Tags.h"
#include "OX_View/Controls/PresetViews/OX_ViewPresetLists.h"

const char OX_View_TagFilter::kTypeName[] = "TagFilter";
// These keys name the user data on the buttons. A reader must ask for the stored type: Type is
// read as int32_t, while TagID, SubGroupID and PairTagID are read as int64_t.
const char OX_View_TagFilter::kTypeKey[] = "Type";
const char OX_View_TagFilter::kTagIDKey[] = "TagID";
const char OX_View_TagFilter::kTagGroupIDKey[] = "TagGroupID";
const char OX_View_TagFilter::kSubGroupIDKey[] = "SubGroupID";
const char OX_View_TagFilter::kPairTagIDKey[] = "PairTagID";

namespace {

// The position of a name is its colour slot, so a new name must go in at the place its enum value
// has.
const OX_String32 kColours[] = {"Background",
                                "Frame",
                                "Header Background",
                                "Header Text",
                                "Header Frame",
                                "Header Line",
                                "Tag Separator Line",
                                "Tag Background Off",
                                "Tag Frame Off",
                                "Tag Text Off",
                                "Tag Background On",
                                "Tag Frame On",
                                "Tag Text On",
                                "Tag Background Delete",
                                "Tag Frame Delete",
                                "Tag Text Delete",
                                "Scrollbar Background",
                                "Scrollbar Frame",
                                "Scrollbar Handle",
                                "Tag Background Off alt",
                                "Category Background Off VS",
                                "Category Frame VS",
                                "Category Text On",
                                "Category Background On VS"};
const OX_String32 kGraphics[] = {"Background",   "Tag Background Off", "Tag Background On",
                                 "Tag Delete",   "Triangle Open",      "Triangle Closed"};
// The item kind that once embedded a client pane.
constexpr int32_t kClientPaneItemKind = 16;
constexpr int32_t kReturnKey = 13;

// Compares the counts only; two swapped names would still compile.
static_assert(std::size(kColours) == OX_View_TagFilter::kNumColours);
static_assert(std::size(kGraphics) == OX_View_TagFilter::kNumGraphics);
using Filter = OX_View_TagFilter;
// The base class reaches these slots through its own constants, so both sets of numbers have to
// agree.
static_assert(Filter::kBackground == OX_SectionListControl::kBackgroundColour &&
              Filter::kHeaderBackground == OX_SectionListControl::kHeaderBackgroundColour &&
              Filter::kHeaderText == OX_SectionListControl::kHeaderTextColour &&
              Filter::kHeaderLine == OX_SectionListControl::kHeaderLineColour &&
              Filter::kGraphicBackground == OX_SectionListControl::kBackgroundGraphic);

bool contains(const std::vector<int64_t>& list, int64_t id) {
    return std::find(list.begin(), list.end(), id) != list.end();
}

// Appends and sorts; an ID already present is not added again.
void insertSorted(std::vector<int64_t>& list, int64_t id) {
    if (contains(list, id)) return;
    list.push_back(id);
    std::sort(list.begin(), list.end());
}

// The result tells whether the ID was there, which lets callers use one call both as the test and
// as the removal.
bool erase(std::vector<int64_t>& list, int64_t id) {
    const auto it = std::find(list.begin(), list.end(), id);
    if (it == list.end()) return false;
    list.erase(it);
    return true;
}

// A null button and a missing key both give the fallback, so T must be the type the value was
// stored with.
template <class T>
T buttonValue(const OX_StateButton::Control* button, const char* key, T fallback) {
    const T* value = button ? button->findUserData<T>(key) : nullptr;
    return value ? *value : fallback;
}

}  // namespace

// No rows are built here. That waits for kMsgViewInitialized, or for a later layoutChanged when
// there is no platform context yet, which is why other methods test content for null.
OX_View_TagFilter::OX_View_TagFilter(OX_ViewMan* owner, const OX_Rect& rect)
    : OX_SectionListControl(owner, rect, RowNames{"tag", 9, false}) {
    makeDefaultName(kTypeName);
    factory = &OX_View_TagFilter::create;
    initControl(0, 0, nullptr, 0, nullptr, kNumColours, kColours, kNumGraphics, kGraphics, false);
    scrollBar.init(OX_ScrollBar::kVertical, OX_ScrollBar::kAlways, OX_ScrollBar::kNextToView, OX_ScrollBar::kSquare);
    setGeometry();
}

OX_View_TagFilter::~OX_View_TagFilter() = default;

OX_ViewControl* OX_View_TagFilter::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_TagFilter(owner, rect);
}

// ---------------------------------------------------------------------------
// Where the data comes from

ModulePresetList* OX_View_TagFilter::presetList() {
    OX_View_Interface* vi = viewInterface();
    // The cast gives null for a null list as well as for a list of another kind, so both cases end
    // in nullptr.
    auto* wrapped = vi ? dynamic_cast<OX_ViewModulePresetList*>(vi->getModulePresetList("Presets")) : nullptr;
    return wrapped ? &wrapped->getList() : nullptr;
}

// The tags are there as soon as the database is open, also while it still
// needs its rows (the first scan of a new database): a filter set up then
// must not stay empty for the life of the editor.
const OX_Tags::Description* OX_View_TagFilter::tagDescription() {
    ModulePresetList* list = presetList();
    return list ? list->getTagDescription() : nullptr;
}

// Hands over both lists at once, so handlers call it after the last change to either of them.
void OX_View_TagFilter::notify() {
    if (delegate) delegate->tagFilterDelegate_selectionChanged(includedTags, allInGroupGroups);
}

void OX_View_TagFilter::markForLayout() {
    if (content) content->invalidateLayoutTree();
}

// The scroll bar takes a fixed strip on the right and the content gets the rest, never less than
// zero wide in a narrow pane. lastBounds records what this was computed for, so that
// prepareContent can notice a change.
void OX_View_TagFilter::setGeometry() {
    contentRect = OX_Rect{bounds.x, bounds.y, std::max(0.0f, bounds.w - kScrollBarWidth), bounds.h};
    scrollBar.setGeometry(contentRect, OX_Rect{bounds.x + bounds.w - kScrollBarWidth, bounds.y, kScrollBarWidth, bounds.h},
                          kScrollBarWidth);
    lastBounds = bounds;
}

void OX_View_TagFilter::layoutContent() {
    OX_Context* context = viewMan ? viewMan->getContext() : nullptr;
    if (!content || !context) return;
    // A header places its row below its bar only after the row was laid
    // out, and the stack places the headers after them: three passes settle
    // rows, headers and stack.
    for (int pass = 0; pass < 3; ++pass) {
        content->invalidateLayoutTree();
        content->layout(context, bounds);
    }
}

// ---------------------------------------------------------------------------
// Messages

intptr_t OX_View_TagFilter::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    switch (message) {
        case kMsgControlDeleted:
            // The sender is cast to the delegate type before comparing, because pointers to
            // different bases of one object can differ. Dropping the pointer keeps notify from
            // calling a deleted delegate.
            if (sender && delegate && dynamic_cast<OX_TagFilterDelegate*>(sender) == delegate) delegate = nullptr;
            break;
        case kMsgPaneShown:
            updateCategoryButtons();
            updateRowVisibility();
            markForLayout();
            redraw();
            break;
        case kMsgShowTagGroup:
            // Asking for the category already open does nothing. A new one is remembered in any
            // case, but a rebuild is requested only when the grouped \"Categories\" row exists.
            if (!hasCurrentCategory || currentCategory != argument) {
                currentCategory = argument;
                hasCurrentCategory = true;
                if (groupedCategories && getRow("Categories")) subCategoriesPending = refreshPending = true;
            }
            break;
        case kMsgViewInitialized: {
            // Runs the pane-shown case by a direct call, so the buttons and row visibility are
            // brought up to date before any content is built.
            receive(this, kMsgPaneShown, 0, nullptr);
            setGeometry();
            OX_Context* context = viewMan ? viewMan->getContext() : nullptr;
            if (context && context->isPlatformContext()) {
                buildContent();
                markForLayout();
                redraw();
            } else {
                // Without a platform context building is put off; layoutChanged tries again.
                buildPending = true;
            }
            break;
        }
        default: break;
    }
    // Handled messages reach the base class as well, since the cases leave the switch with break.
    return OX_ViewControl::receive(sender, message, argument, data);
}

void OX_View_TagFilter::layoutChanged() {
    // A refresh goes before a pending build, which then waits for the next call.
    // subCategoriesPending is looked at only in here, so code that sets it must set refreshPending
    // too.
    if (refreshPending) {
        refreshPending = false;
        if (subCategoriesPending) {
            // Cleared before the work starts, so that a request raised during the rebuild is not
            // lost.
            subCategoriesPending = false;
            rebuildSubCategories();
        }
        // The button states are set after the rebuild, so that they reach the new buttons.
        updateCategoryButtons();
        updateSubCategoryButtons();
        updateCategoryActiveTagsButtons();
        redraw();
    } else if (buildPending) {
        OX_Context* context = viewMan ? viewMan->getContext() : nullptr;
        // buildPending stays set, and the next call tries again.
        if (!context || !context->isPlatformContext()) return;
        buildPending = false;
        buildContent();
    } else {
        return;
    }
    markForLayout();
    redraw();
}

// ---------------------------------------------------------------------------
// Selection

void OX_View_TagFilter::setSelection(const std::vector<int64_t>& tags, const std::vector<int64_t>& groups) {
    // The lists are taken over as given, without sorting, and notify is not called, so a delegate
    // may call this from its own callback without a loop.
    includedTags = tags;
    allInGroupGroups = groups;
    updateButtons();
    markForLayout();
    redraw();
}

void OX_View_TagFilter::clearSelection() {
    includedTags.clear();
    allInGroupGroups.clear();
    // currentCategory keeps its old number; it means nothing while this flag is false.
    hasCurrentCategory = false;
    // Without a current category the sub-category row goes at the next
    // layout pass; it would otherwise keep showing the old category's tags.
    subCategoriesPending = refreshPending = true;
    updateButtons();
    markForLayout();
    redraw();
}

bool OX_View_TagFilter::anyIncludedIn(const OX_Tags::Group& group) const {
    return std::any_of(includedTags.begin(), includedTags.end(), [&](int64_t t) { return group.containsID(t); });
}

// The button must not be null; mouseDelegate_mouseDown ensures that by reading its type first.
void OX_View_TagFilter::toggleTag(OX_StateButton::Control* button) {
    const int64_t tag = buttonValue<int64_t>(button, kTagIDKey, -1);
    if (erase(includedTags, tag)) {
        button->setState(0);
    } else {
        insertSorted(includedTags, tag);
        button->setState(1);
        // A button with a pair tag excludes its partner: with {12} included and 12 paired to 13,
        // clicking 13 gives {12, 13} and then {13}, and the button of 12 is switched off. If the
        // partner was not included, the search through the row is skipped.
        const int64_t* pair = button->findUserData<int64_t>(kPairTagIDKey);
        if (pair && erase(includedTags, *pair)) {
            // The partner is looked up by its tag, wherever the row placed it.
            if (OX_ViewControl* row = button->getParentControl())
                for (OX_ViewControl* c = row->getFirstChildControl(); c; c = c->getNextControl()) {
                    auto* partner = dynamic_cast<OX_StateButton::Control*>(c);
                    if (partner && buttonValue<int64_t>(partner, kTagIDKey, -1) == *pair) partner->setState(0);
                }
        }
    }
    notify();
    redraw();
}

void OX_View_TagFilter::selectCategory(OX_StateButton::Control* button, uint32_t modifiers) {
    const int64_t group = buttonValue<int64_t>(button, kSubGroupIDKey, -1);
    // A click on the open category closes it. Tags of it in includedTags stay, and the delegate
    // hears of it only if the group itself was listed.
    if (hasCurrentCategory && currentCategory == group) {
        hasCurrentCategory = false;
        if (erase(allInGroupGroups, group)) notify();
        subCategoriesPending = refreshPending = true;
        redraw();
        return;
    }
    currentCategory = group;
    hasCurrentCategory = true;
    // The other groups survive only when Command is the sole modifier; Command with a further key
    // clears them like a plain click. includedTags is left alone either way.
    if (modifiers != kModCommand) allInGroupGroups.clear();
    const OX_Tags::Description* description = tagDescription();
    const OX_Tags::Group* g = description ? description->findGroup(group) : nullptr;
    // A tag already included from this category is the narrower choice and stands, so the whole
    // group is not added: with tag 51 of group 5 included, opening 5 does not list 5.
    if (!(g && anyIncludedIn(*g))) insertSorted(allInGroupGroups, group);
    notify();
    subCategoriesPending = refreshPending = true;
    redraw();
}

// Call it after the tag has left includedTags, or anyIncludedIn would still find it. When the last
// tag of the open category goes, the category counts as a whole again: with group 5 open, removing
// its last tag 51 puts 5 into allInGroupGroups. Groups that are not open are not put back.
void OX_View_TagFilter::restoreCurrentCategoryIfEmpty(int64_t removedTag) {
    if (!hasCurrentCategory) return;
    const OX_Tags::Description* description = tagDescription();
    const OX_Tags::Group* g = description ? description->findGroupOfTag(removedTag) : nullptr;
    if (g && g->tagGroupID == currentCategory && !anyIncludedIn(*g)) insertSorted(allInGroupGroups, currentCategory);
}

void OX_View_TagFilter::toggleSubCategoryTag(OX_StateButton::Control* button) {
    const int64_t tag = buttonValue<int64_t>(button, kTagIDKey, -1);
    if (!contains(includedTags, tag)) {
        insertSorted(includedTags, tag);
        // The reverse of restoreCurrentCategoryIfEmpty: one chosen tag replaces the whole group.
        // The group is found through the tag, so this does not depend on which category is open.
        const OX_Tags::Description* description = tagDescription();
        if (const OX_Tags::Group* g = description ? description->findGroupOfTag(tag) : nullptr)
            erase(allInGroupGroups, g->tagGroupID);
    } else {
        erase(includedTags, tag);
        restoreCurrentCategoryIfEmpty(tag);
    }
    notify();
    // The button's state is not set here; layoutChanged brings the buttons in line with the lists.
    refreshPending = true;
    markForLayout();
    redraw();
}

void OX_View_TagFilter::removeSelectedTag(OX_StateButton::Control* button) {
    const int64_t tag = buttonValue<int64_t>(button, kTagIDKey, -1);
    erase(includedTags, tag);
    // Has to run before notify, so the delegate gets the lists with the category already put back.
    restoreCurrentCategoryIfEmpty(tag);
    notify();
    refreshPending = true;
}

// ---------------------------------------------------------------------------
// Buttons, headers and keys

bool OX_View_TagFilter::mouseDelegate_mouseDown(OX_ViewControl* control, const vec2&, uint32_t modifiers) {
    auto* button = dynamic_cast<OX_StateButton::Control*>(control);
    const int32_t* type = button ? button->findUserData<int32_t>(kTypeKey) : nullptr;
    // Buttons without a type are none of the filter's own and are ignored.
    if (!type) return false;
    switch (*type) {
        case Tag: toggleTag(button); break;
        case Category: selectCategory(button, modifiers); break;
        case SubCategoryTag: toggleSubCategoryTag(button); break;
        case RemoveTag: removeSelectedTag(button); break;
        default: break;
    }
    return false;
}

bool OX_View_TagFilter::keyDelegate_handleKey(OX_ViewControl* control, int32_t key, uint32_t modifiers) {
    if (auto* header = dynamic_cast<OX_View_Header*>(control)) {
        // '-' acts on an open header and '+' on a collapsed one; in the other state the key is
        // still used up without effect. Return passes setOpen the value that the fitting key of
        // the two would pass, and so toggles.
        if (key == '-') {
            if (!header->isCollapsed()) header->setOpen(true);
        } else if (key == '+') {
            if (header->isCollapsed()) header->setOpen(false);
        } else if (key == kReturnKey) {
            header->setOpen(!header->isCollapsed());
        } else {
            return false;
        }
        return true;
    }
    if (key != kReturnKey || !dynamic_cast<OX_StateButton::Control*>(control)) return false;
    // Return on a button takes the same path as a click, modifiers included, so Command with
    // Return keeps the other categories just as a Command click does.
    mouseDelegate_mouseDown(control, vec2{control->getRect()->x, control->getRect()->y}, modifiers);
    return true;
}

void OX_View_TagFilter::headerChanged() {
    if (content)
        for (OX_ViewControl* c = content->getFirstChildControl(); c; c = c->getNextControl()) {
            auto* header = dynamic_cast<OX_View_Header*>(c);
            // The walk ends at the first child that is not a header, so the headers have to come
            // first in the content.
            if (!header) break;
            OX_ViewControl* inner = header->getFirstChildControl();
            if (!inner) continue;
            const bool open = !header->isCollapsed();
            // Called only when the row's state really differs, which spares rows that already
            // match their header.
            if (inner->isShown(true) != open) inner->setShown(open, kAllLayers, false);
        }
    markForLayout();
    // Laid out at once instead of at the next pass, so the redraw and updateRowVisibility work
    // with the new positions.
    layoutContent();
    redraw();
    updateRowVisibility();
}

// ---------------------------------------------------------------------------
// Mouse and wheel: only the scroll bar; the buttons take their own clicks.

bool OX_View_TagFilter::mouseDown(const vec2* point, uint32_t) {
    if (!point) return false;
    bool grabbed = false;
    // The scroll bar gives two answers: its return value asks for a redraw, while grabbed tells
    // the caller whether the bar has taken hold of the mouse.
    if (scrollBar.mouseDown(*point, &grabbed)) redraw();
    return grabbed;
}

void OX_View_TagFilter::mouseDrag(const vec2* point) {
    // Without a press that began on the bar, moving the mouse changes nothing.
    if (point && scrollBar.isPressed() && scrollBar.dragThumb(*point)) redraw();
}

void OX_View_TagFilter::mouseUp(const vec2* point) {
    if (point && scrollBar.isPressed() && scrollBar.mouseUp(*point)) redraw();
}

void OX_View_TagFilter::mouseWheel(int32_t amount, uint32_t) {
    // The wheel stays here even when nothing scrolled: the browser behind
    // the pane must not scroll instead.
    const float before = scrollBar.getPosition();
    scrollBar.scrollBy(amount);
    // An exact comparison is right here, because a position that did not move is the same value.
    if (scrollBar.getPosition() == before) return;
    markForLayout();
    redraw();
}

bool OX_View_TagFilter::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) {
    // Index 0 is reported as handled with nothing done.
    if (index == 0) return true;
    const auto* item = static_cast<const OX_ViewMan::MenuEntry*>(entry);
    // Only the low 16 bits of the ID hold the item kind: 0x30010 & 0xffff is 0x10, which is 16 and
    // matches.
    if (tag == kEditMenuTag && item && (item->id & 0xffff) == kClientPaneItemKind) {
        OX_STD::print("adding clientPane to %s", getName());
        OX_STD::print("done adding clientPane to %s", getName());
        redraw();
        return true;
    }
    return OX_ViewControl::handleMenuItem(point, tag, index, entry);
}

void OX_View_TagFilter::setShown(bool shown, int32_t layerMask, bool withSiblings) {
    // Read before the base class changes it, so that the updates below run just on the step from
    // hidden to shown and not on repeated calls.
    const bool before = isShown(false);
    OX_ViewControl::setShown(shown, layerMask, withSiblings);
    if (before || !isShown(false)) return;
    updateSubCategoryButtons();
    updateCategoryActiveTagsButtons();
    redraw();
    headerChanged();
}

// ---------------------------------------------------------------------------
// Drawing

void OX_View_TagFilter::prepareContent(OX_Context* context) {
    if (!content || !context) return;
    // A move or resize is noticed by comparison with the bounds setGeometry last used. The content
    // gets its new x and width here, while its y follows from the scroll position below.
    if (bounds.x != lastBounds.x || bounds.y != lastBounds.y || bounds.w != lastBounds.w ||
        bounds.h != lastBounds.h) {
        setGeometry();
        content->getRect()->x = contentRect.x;
        content->getRect()->w = contentRect.w;
        markForLayout();
    }
    if (content->getNeedsLayout() || getEditFlags() != 0) layoutContent();
    // The content's height is a result of the layout, so the scroll bar can be given it only now.
    scrollBar.setContentSize(content->getRect()->h);
    // Scrolling moves the content up: with the pane at y 40 and a position of 100, the content
    // starts at -60.
    const float top = contentRect.y - scrollBar.getPosition();
    if (content->getRect()->y != top) {
        content->getRect()->y = top;
        // The rows are placed from the content's rectangle, so a new top calls for a second
        // layout; an unchanged one skips it.
        markForLayout();
        layoutContent();
    }
}

void OX_View_TagFilter::draw(OX_Context* context) {
    if (!context || !content) return;
    // The background covers the content area only, as the strip at the right belongs to the scroll
    // bar.
    drawBackground(context, contentRect);
    scrollBar.draw(context, getColour(kScrollbarBackground), getColour(kScrollbarFrame), getColour(kScrollbarHandle));
}
