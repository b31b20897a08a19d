/*
 * Shows the current preset's name, path, author, bank, texts and tags as a scrolled stack of rows
 * and sections, and offers menus to change the tags or search by them. Messages and port values
 * mostly just raise needsRebuild or needsUpdate; updateLayout later builds the controls and fills
 * them, reading texts and tags from the engine's parameters. A tag change runs the other way:
 * changeTag alters the preset through the list and leaves pendingTagID, and the next updateLayout
 * writes the group's tag names to a port. The menus read the tags from the database.
 */
#include "OX_View/Controls/PresetViews/OX_View_PresetInfoPanel.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "OX_View/Controls/buttons/OX_StateButton.h"
#include "OX_View/Controls/displays/OX_View_Header.h"
#include "OX_View/Controls/displays/OX_View_Label.h"
#include "OX_View/Controls/value/OX_View_ModClient.h"
#include "OX_View/OX_LayoutLineFlow.h"
#include "OX_View/OX_LayoutStack.h"
#include "guihost/OX_Menu.h"
#include "OX_View/Controls/PresetViews/PresetViewControls.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/object/OX_Types.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetDatabase.h"
#include "presets/OX_PresetMeta.h"
#include "presets/OX_PresetSearchFolders.h"
#include "presets/OX_SearchLists.h"
#include "presets/tags/OX_Tags.h"

const char OX_View_PresetInspector::kTypeName[] = "PresetInspector";

namespace {

const int32_t kTextKinds[] = {0x604};
// The constructor passes this table with kNumPorts as its length, so the two must change together.
// writeGroupTagsToEngine addresses the tag ports by number.
const OX_PortType kPorts[] = {
    {0, "Name", 1, kTextKinds},      {1, "Path", 1, kTextKinds},     {2, "Author", 1, kTextKinds},
    {3, "Description", 1, kTextKinds}, {4, "Usage", 1, kTextKinds},  {5, "Category", 1, kTextKinds},
    {6, "Features", 1, kTextKinds},  {7, "Character", 1, kTextKinds}, {8, "Bank", 1, kTextKinds},
};
// getColour takes a position in this table, so the order must match the class's colour constants,
// such as kNameBackground and kNameText.
const OX_String32 kColours[] = {"Background",        "Frame",           "Header Background", "Header Text",
                                "Header Frame",      "Header Line",     "Tag Background",    "Tag Frame",
                                "Tag Text",          "Name Background", "Name Text",         "Path Background",
                                "Path Text",         "Author Background", "Author Text",     "Scrollbar Background",
                                "Scrollbar Frame",   "Scrollbar Handle"};
const OX_String32 kGraphics[] = {"Background", "Triangle Open", "Triangle Closed"};
using Inspector = OX_View_PresetInspector;
// The base class and this one index the same colour and graphic tables. If an entry is moved in
// one of them alone, the build stops here instead of the panel showing wrong colours.
static_assert(Inspector::kBackground == OX_SectionListControl::kBackgroundColour &&
              Inspector::kHeaderBackground == OX_SectionListControl::kHeaderBackgroundColour &&
              Inspector::kHeaderText == OX_SectionListControl::kHeaderTextColour &&
              Inspector::kHeaderLine == OX_SectionListControl::kHeaderLineColour &&
              Inspector::kGraphicBackground == OX_SectionListControl::kBackgroundGraphic);
// The order is tied to the sections array in createSubViews, which pairs each name with its header
// pointer.
const char* const kGroupNames[] = {"Categories", "Features", "Character"};
// User data keys: tag buttons carry both, section headers the group alone.
// menuDelegate_performMenu reads them back to learn what was clicked.
constexpr const char* kTagIDKey = "TagID";
constexpr const char* kTagGroupIDKey = "TagGroupID";
// Tag changes from the menus: the database, the preset file and the engine.
constexpr int32_t kEverywhere = 2;

// Makes the lookup of group names case-sensitive: "features" does not match "Features".
int exactCompare(const char* a, const char* b) { return std::strcmp(a, b); }

// The result points into meta and is valid only while meta lives and its tags are unchanged. Null
// covers both missing metadata and a group without an entry.
const std::vector<int64_t>* tagsOf(const OX_Presets::MetaData* meta, int64_t groupID) {
    if (!meta) return nullptr;
    const auto it = meta->tags.find(groupID);
    return it == meta->tags.end() ? nullptr : &it->second;
}

}  // namespace

OX_View_PresetInspector::OX_View_PresetInspector(OX_ViewMan* owner, const OX_Rect& rect)
    : OX_SectionListControl(owner, rect, RowNames{"tag", 9, true}) {
    makeDefaultName(kTypeName);
    factory = &OX_View_PresetInspector::create;
    initControl(0, kNumPorts, kPorts, 0, nullptr, kNumColours, kColours, kNumGraphics, kGraphics, false);
    scrollBar.init(OX_ScrollBar::kVertical, OX_ScrollBar::kAlways, OX_ScrollBar::kNextToView, OX_ScrollBar::kSquare);
}

OX_View_PresetInspector::~OX_View_PresetInspector() = default;

OX_ViewControl* OX_View_PresetInspector::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_PresetInspector(owner, rect);
}

// ---------------------------------------------------------------------------
// Where things come from

ModulePresetList* OX_View_PresetInspector::mainList() const { return PresetViewControls::findMainList(viewMan); }

// Null when there is no list or the list has no database 0; callers then skip their work on tags.
const OX_Tags::Description* OX_View_PresetInspector::tagDescription() const {
    ModulePresetList* list = mainList();
    return list && list->getDatabase(0) ? list->getTagDescription() : nullptr;
}

// Copies a text parameter of the engine. An unknown parameter or a null value gives an empty
// string.
std::string OX_View_PresetInspector::engineText(const char* shortName) {
    OX_View_Interface* vi = viewInterface();
    const ParamInfo* p = vi ? vi->findParameter("PCore", shortName) : nullptr;
    if (!p) return {};
    const auto* raw = static_cast<const char*>(vi->getParameterValue(p->ParamID));
    // maxValue is taken as the buffer size and bounds the read, so a text that fills its buffer
    // without a terminator is not overrun. With a limit of 64, a text of 10 characters gives 10; a
    // limit of 0 gives an empty string.
    const size_t limit = p->maxValue > 0 ? static_cast<size_t>(p->maxValue) : 0;
    return raw ? std::string(raw, strnlen(raw, limit)) : std::string();
}

// The stack must stay the first child control. Before the first build, or if another kind of
// control is first, the result is null, which callers check.
OX_Layout::Stack* OX_View_PresetInspector::getContent() const {
    return dynamic_cast<OX_Layout::Stack*>(const_cast<OX_View_PresetInspector*>(this)->getFirstChildControl());
}

// ---------------------------------------------------------------------------
// Messages and ports

intptr_t OX_View_PresetInspector::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    switch (message) {
        // Only addresses are compared, as the sender is being deleted. Each pointer that matches
        // is cleared, and the code that fills the rows tests for null.
        case kMsgControlDeleted: {
            // Skin editing may delete a row or section while the pointers remain.
            for (OX_View_Label** row : {&nameLabel, &pathLabel, &authorLabel, &bankLabel})
                if (*row && static_cast<OX_Object*>(*row) == sender) *row = nullptr;
            for (OX_View_Header** h :
                 {&descriptionHeader, &usageHeader, &categoriesHeader, &featuresHeader, &characterHeader})
                if (*h && static_cast<OX_Object*>(*h) == sender) *h = nullptr;
            break;
        }
        case kMsgVisibility:
            // A rebuild is asked for only when the shown state differs from the last one seen, so
            // repeated visibility messages cost nothing.
            if (isShown(false) != lastShown) {
                lastShown = isShown(false);
                needsRebuild = true;
            }
            break;
        case kMsgPresetDisplay: needsRebuild = true; break;
        case kMsgGuiLoaded: handleGuiLoaded(); break;
        case kMsgTagInspectorSwitched: updateCategoriesVisibility(); break;
        case kMsgPresetList:
            // The list's address tells this inspector's list from others. The test of data keeps a
            // null message from matching when there is no list either.
            if (data && data == static_cast<void*>(mainList())) needsRebuild = true;
            break;
        default: break;
    }
    return OX_ViewControl::receive(sender, message, argument, data);
}

// A value arriving at a port cancels a waiting tag write: with pendingTagID at -1, the next
// updateLayout reads the texts again instead of sending tags.
void OX_View_PresetInspector::setParameterValue(int32_t port, const void* value) {
    if (port >= 0 && port < kNumPorts) {
        needsUpdate = true;
        pendingTagID = -1;
    }
    OX_ViewControl::setParameterValue(port, value);
}

// Takes the first geometry and builds the content at once if the platform context is current;
// otherwise the work is left to updateLayout.
void OX_View_PresetInspector::handleGuiLoaded() {
    if (isShown(false) != lastShown) {
        lastShown = isShown(false);
        needsRebuild = true;
    }
    contentRect = contentArea();
    lastBounds = bounds;
    scrollBar.setGeometry(contentRect, OX_Rect{bounds.x + bounds.w - kScrollBarWidth, bounds.y, kScrollBarWidth, bounds.h},
                          16);
    if (onPlatformContext()) {
        createSubViews();
        updateContent();
        refreshContentLayout();
    } else {
        needsRebuild = true;
    }
}

void OX_View_PresetInspector::updateLayout() {
    // Hidden (the browser closed), the rows wait: a preset list changes
    // many times while presets are installed or loaded, and each rebuild
    // makes some forty controls. The paint that shows the inspector again
    // runs this first and finds the work still asked for.
    for (OX_ViewControl* c = this; c; c = c->getParentControl())
        if (!c->isShown(true)) return;
    // Returning above leaves both flags raised. Below, a rebuild has priority and leaves
    // needsUpdate alone, so a tag write that is still waiting runs on the next call.
    bool ran = false;
    if (needsRebuild && onPlatformContext()) {
        needsRebuild = false;
        createSubViews();
        updateContent();
        ran = true;
    } else if (needsUpdate) {
        needsUpdate = false;
        if (pendingTagID == -1) {
            updateContent();
        } else {
            // Taken and reset before the write, so that whatever the write sets off finds no tag
            // pending.
            const int64_t tag = pendingTagID;
            pendingTagID = -1;
            writeGroupTagsToEngine(tag);
        }
        ran = true;
    }
    if (ran) refreshContentLayout();
}

// Marks the layout as out of date and asks for a repaint, whereas layoutContent lays the stack out
// immediately and needs a context for it.
void OX_View_PresetInspector::refreshContentLayout() {
    if (OX_Layout::Stack* stack = getContent()) stack->invalidateLayoutTree();
    redraw();
}

void OX_View_PresetInspector::layoutContent() {
    OX_Context* context = viewMan ? viewMan->getContext() : nullptr;
    if (OX_Layout::Stack* stack = getContent(); stack && context) stack->layout(context, bounds);
}

// ---------------------------------------------------------------------------
// Building the rows and sections

void OX_View_PresetInspector::releaseKeyFocusWithin(OX_ViewControl* start) {
    // To be called before controls are destroyed: if the key focus is on a control reached from
    // start, the root control takes it over, so the focus does not stay on a deleted control.
    OX_ViewControl* focus = viewMan ? viewMan->getKeyFocusControl() : nullptr;
    if (!start || !focus) return;
    bool inside = false;
    forEachViewControl(start, [&](OX_ViewControl* c) { inside = inside || c == focus; });
    if (inside) viewMan->setKeyFocusControlField(viewMan->getRootControl());
}

// The rows, sections and texts keep off the panel's frame and its scroll bar.
OX_Rect OX_View_PresetInspector::contentArea() const {
    // The inset is taken off on both sides, the scroll bar on the right. With an inset of 4 and a
    // bar 12 wide, a panel 300 wide would leave 300 - 12 - 8 = 280, starting 4 from the left edge.
    return OX_Rect{bounds.x + kContentInset, bounds.y, bounds.w - kScrollBarWidth - 2 * kContentInset, bounds.h};
}

// Adds a one-line label that the user cannot edit. back and ink are positions in the colour table;
// they fill the label's colour slots 0 and 1.
OX_View_Label* OX_View_PresetInspector::addRow(OX_Layout::Stack* stack, const char* rowName, const char* text,
                                               int32_t back, int32_t ink) {
    auto* label = new OX_View_Label(viewMan, OX_Rect{contentRect.x, contentRect.y, contentRect.w, layoutLineHeight});
    label->setName(rowName);
    label->setText(text);
    label->setTextLocked(true);
    label->setFontAlignment(OX_FontControl::kAlignLeft);
    label->setFontVAlignment(OX_FontControl::kAlignMiddle);
    label->setFontSize(contentFontSize);
    label->setColour(getColour(back), 0);
    label->setColour(getColour(ink), 1);
    stack->addSubControl(label, kAllLayers, true);
    label->setEditFlags(0);
    return label;
}

// Leaves a gap one layout line high between blocks of the stack.
void OX_View_PresetInspector::addSpacer(OX_Layout::Stack* stack) {
    auto* spacer = new OX_Layout::Spacer(viewMan, OX_Rect{contentRect.x, contentRect.y, contentRect.w, layoutLineHeight});
    spacer->setResizeTypeH(OX_Layout::ResizeSetable::kFlexible);
    stack->addSubControl(spacer, kAllLayers, true);
    spacer->setEditFlags(0);
}

// The menu delegate lets a menu request on the header reach menuDelegate_performMenu, which
// answers it for the three tag sections.
OX_View_Header* OX_View_PresetInspector::makeHeader(const std::string& title) {
    OX_View_Header* header =
        makeSectionHeader(OX_Rect{contentRect.x, contentRect.y, contentRect.w, layoutLineHeight}, title, kTriangleOpen);
    header->menuDelegate = this;
    return header;
}

// Builds a header with a wrapped text below it. The text starts with height 0 and gets its real
// height in setWrappedText.
OX_View_Header* OX_View_PresetInspector::addTextSection(OX_Layout::Stack* stack, const char* title) {
    OX_View_Header* header = makeHeader(title);
    auto* text = new OX_View_Label(viewMan, OX_Rect{contentRect.x, contentRect.y, contentRect.w, 0});
    text->setName(title);
    // An empty description shows nothing, not the label's default text.
    text->setText("");
    text->setTextLocked(true);
    text->wordWrap = true;
    text->lineHeight = layoutLineHeight;
    text->setFontAlignment(OX_FontControl::kAlignLeft);
    text->setFontSize(contentFontSize);
    text->setColour(getColour(kAuthorBackground), 0);
    text->setColour(getColour(kAuthorText), 1);
    // The text has to be the header's first child, because setWrappedText finds it that way.
    header->addSubControl(text, kAllLayers, false);
    text->setEditFlags(0);
    stack->addSubControl(header, kAllLayers, true);
    header->setEditFlags(0);
    addSpacer(stack);
    return header;
}

// Replaces the whole stack of rows and sections. Without a list, a tag description or a view
// manager it returns before anything is destroyed, so the old content stays.
void OX_View_PresetInspector::createSubViews() {
    ModulePresetList* list = mainList();
    const OX_Tags::Description* tags = tagDescription();
    if (!list || !tags || !viewMan) return;
    if (OX_Layout::Stack* old = getContent()) {
        // Focus and edit selection are released while the old controls still exist; after
        // destroyControl they could refer to deleted ones.
        releaseKeyFocusWithin(old);
        viewMan->setEditSelection(nullptr);
        old->destroyControl();
    }
    // The rows and sections went with the old stack, so no pointer to them may survive. Sections
    // whose group is missing keep this null.
    nameLabel = pathLabel = authorLabel = bankLabel = nullptr;
    descriptionHeader = usageHeader = categoriesHeader = featuresHeader = characterHeader = nullptr;

    auto* stack = new OX_Layout::Stack(viewMan, contentRect);
    stack->setStateBits(false, true, false);
    stack->settings.spacing = 0;
    stack->setSizeToContent(true);
    addSubControl(stack, kAllLayers, false);
    stack->setEditFlags(0);

    // The texts given here are placeholders until updateContent fills the rows.
    nameLabel = addRow(stack, "Name", "name", kNameBackground, kNameText);
    pathLabel = addRow(stack, "Path", "path", kPathBackground, kPathText);
    bankLabel = addRow(stack, "Bank", "bank", kAuthorBackground, kAuthorText);
    authorLabel = addRow(stack, "Author", "by", kAuthorBackground, kAuthorText);
    addSpacer(stack);
    descriptionHeader = addTextSection(stack, "Description");
    usageHeader = addTextSection(stack, "Usage");
    // Same order as kGroupNames: index 0 is the categories section, 1 the features, 2 the
    // character.
    OX_View_Header** sections[] = {&categoriesHeader, &featuresHeader, &characterHeader};
    for (size_t i = 0; i < std::size(kGroupNames); ++i) {
        const OX_Tags::Group* group = tags->findGroupByName(kGroupNames[i], &exactCompare);
        if (!group) continue;
        OX_View_Header* header = makeHeader(group->displayName.empty() ? group->name : group->displayName);
        // Lets a menu opened on the header itself offer the tags of its group, even when the
        // section has no buttons.
        header->setUserData(kTagGroupIDKey, group->tagGroupID);
        auto* flow = new OX_Layout::LineFlow(viewMan, OX_Rect{contentRect.x, bounds.y, contentRect.w, 0});
        flow->setName(group->name + "-LineFlow");
        flow->itemSpacing = itemSpacing;
        flow->alignLine = itemSeparatorLineAlign;
        // createButtonsInGroup looks for the flow as the header's first child, so nothing may be
        // added before it.
        header->addSubControl(flow, kAllLayers, false);
        flow->setEditFlags(0);
        stack->addSubControl(header, kAllLayers, true);
        header->setEditFlags(0);
        *sections[i] = header;
        // Spacers separate the sections; the last one needs none below it.
        if (i < 2) addSpacer(stack);
    }
    stack->setShown(isShown(false), kAllLayers, true);
    // The new author row starts out shown, and updateCategoriesVisibility reads this flag on the
    // next line, so it must be set first.
    authorRowShown = true;
    updateCategoriesVisibility();
    layoutContent();
}

// ---------------------------------------------------------------------------
// Filling them

void OX_View_PresetInspector::setRowShown(OX_ViewControl* row, bool shown) {
    // A null row is accepted, as a row can be deleted during skin editing. For the author row the
    // wanted state is also recorded, since updateCategoriesVisibility depends on it.
    if (!row) return;
    if (row == authorLabel) authorRowShown = shown;
    if (row->isShown(false) != shown) row->setShown(shown, kAllLayers, false);
}

// Fills the rows for one of three cases: a preset known to the database, a loaded one without an
// ID, or a multiple selection. While changeTag holds busy it does nothing, so the list's
// notifications do not refresh the panel halfway through a change.
void OX_View_PresetInspector::updateContent() {
    ModulePresetList* list = mainList();
    if (busy || !list || !nameLabel || !pathLabel) return;
    // A single marked path counts as no multiple selection; the current preset is shown then.
    if (list->getMarkedPaths().size() < 2) {
        isNativePreset = false;
        bool showMeta = true;
        OX_Presets::Database* db = list->getDatabase(0);
        const std::optional<int64_t> id = list->getCurrentPresetID();
        if (id && db) {
            const std::unique_ptr<OX_Presets::PresetInfo> info = db->getPresetInfo(*id);
            // A row the database no longer has: the display stays as it was.
            if (!info) return;
            nameLabel->setText(info->name.c_str());
            pathLabel->setText(info->dbPath.c_str());
            // Only a ".vxp" preset has its metadata shown here. For another extension the author
            // and bank rows are hidden and fillMetaData is not called.
            isNativePreset = info->extension == ".vxp";
            showMeta = isNativePreset;
        } else {
            nameLabel->setText(list->getCurrentPresetName().c_str());
            // Without an ID there is no database path to show. The metadata can still be read,
            // because it comes from the engine and not from a database row.
            pathLabel->setText("[Loaded]");
        }
        if (!showMeta || !db) {
            setRowShown(authorLabel, false);
            setRowShown(bankLabel, false);
        } else {
            setRowShown(authorLabel, true);
            setRowShown(bankLabel, true);
            fillMetaData(readMetaDataFromEngine());
        }
    } else {
        // The text and tag sections keep what they showed.
        nameLabel->setText("[Multiple Selection]");
        pathLabel->setText("");
        setRowShown(authorLabel, false);
        setRowShown(bankLabel, false);
    }
    refreshContentLayout();
}

void OX_View_PresetInspector::updateCategoriesVisibility() {
    ModulePresetList* list = mainList();
    if (categoriesHeader && list) {
        // The section is hidden whenever the tag inspector is off. When it is on, the section
        // comes back only if the author row is shown; otherwise its state is left as it is.
        if (!list->isTagInspectorShown())
            setRowShown(categoriesHeader, false);
        else if (authorRowShown)
            setRowShown(categoriesHeader, true);
    }
    layoutContent();
}

// Builds the metadata from the engine's text parameters, so the panel shows what is loaded.
// Without a tag description the four plain texts are still returned.
OX_Presets::MetaData OX_View_PresetInspector::readMetaDataFromEngine() {
    OX_Presets::MetaData meta;
    meta.author = engineText("MetaA");
    meta.bank = engineText("MetaB");
    meta.description = engineText("MetaD");
    meta.usage = engineText("MetaH");
    const OX_Tags::Description* tags = tagDescription();
    if (!tags) return meta;
    const std::string categories = engineText("MetaCat");
    // Categories are filed under the sub-category that holds the tag, not under "Categories"
    // itself: a tag of child group 12 goes into meta.tags[12]. fillMetaData collects them by child
    // group again.
    if (const OX_Tags::Group* group = tags->findGroupByName("Categories", &exactCompare); group && !categories.empty())
        for (long long id : tags->parseTagNames(categories, *group))
            // A tag outside every sub-category is left out.
            if (const OX_Tags::Group* child = tags->findChildGroupOfTag(id)) meta.tags[child->tagGroupID].push_back(id);
    // These two groups are flat, so their tags are stored directly under the group's own ID.
    for (const auto& [name, parameter] : {std::pair{"Features", "MetaF"}, std::pair{"Character", "MetaCha"}}) {
        const std::string text = engineText(parameter);
        const OX_Tags::Group* group = tags->findGroupByName(name, &exactCompare);
        if (text.empty() || !group) continue;
        const std::vector<long long> ids = tags->parseTagNames(text, *group);
        // Copied element by element because int64_t and long long can be different types, and then
        // one vector cannot be assigned to the other.
        meta.tags[group->tagGroupID].assign(ids.begin(), ids.end());
    }
    return meta;
}

// A section that is missing or has lost its label is skipped.
void OX_View_PresetInspector::setWrappedText(OX_View_Header* section, const std::string& text) {
    auto* label = section ? dynamic_cast<OX_View_Label*>(section->getFirstChildControl()) : nullptr;
    if (!label) return;
    label->setMultilineText(text);
    label->wrapLines(viewMan ? viewMan->getContext() : nullptr);
    // The lines can be counted only after wrapping. Three wrapped lines at a line height of 16
    // give a height of 48; callers must lay the stack out again for the sections below to move.
    label->getRect()->h = static_cast<float>(label->getWrappedLines().size()) * layoutLineHeight;
}

void OX_View_PresetInspector::fillMetaData(const OX_Presets::MetaData& meta) {
    if (authorLabel) authorLabel->setText(("by " + (meta.author.empty() ? std::string("[no Author]") : meta.author)).c_str());
    if (bankLabel) bankLabel->setText(("in " + (meta.bank.empty() ? std::string("[no Bank]") : meta.bank)).c_str());
    setWrappedText(descriptionHeader, meta.description);
    setWrappedText(usageHeader, meta.usage);
    const OX_Tags::Description* tags = tagDescription();
    if (!tags) return;
    if (categoriesHeader) {
        updateCategoriesVisibility();
        if (const OX_Tags::Group* categories = tags->findGroupByName("Categories", &exactCompare)) {
            // The tags of all sub-categories are gathered into one row of buttons, in the order of
            // the child groups.
            std::vector<int64_t> ids;
            for (const OX_Tags::Group* child : tags->getChildGroups(*categories))
                if (const std::vector<int64_t>* carried = tagsOf(&meta, child->tagGroupID))
                    ids.insert(ids.end(), carried->begin(), carried->end());
            // The buttons carry the ID of the parent group, so a menu on any of them lists every
            // sub-category. The name mode adds the group's name or uses the alternative name,
            // depending on displaysGroups.
            createButtonsInGroup(categoriesHeader, ids, *tags,
                                 tags->displaysGroups ? OX_Tags::Description::kGroupAndName
                                                      : OX_Tags::Description::kAltName,
                                 categories->tagGroupID);
        }
    }
    // A group that carries no tags still goes through createButtonsInGroup with an empty list,
    // which removes the previous preset's buttons.
    for (const auto& [header, name] : {std::pair{featuresHeader, "Features"}, std::pair{characterHeader, "Character"}}) {
        const OX_Tags::Group* group = header ? tags->findGroupByName(name, &exactCompare) : nullptr;
        if (!group) continue;
        const std::vector<int64_t>* carried = tagsOf(&meta, group->tagGroupID);
        createButtonsInGroup(header, carried ? *carried : std::vector<int64_t>{}, *tags, OX_Tags::Description::kName,
                             group->tagGroupID);
    }
}

// Replaces the buttons of one section. nameMode is a NameMode passed as an int and cast back when
// the caption is made.
void OX_View_PresetInspector::createButtonsInGroup(OX_View_Header* header, const std::vector<int64_t>& tagIDs,
                                                   const OX_Tags::Description& tags, int nameMode, int64_t groupID) {
    auto* flow = header ? dynamic_cast<OX_Layout::LineFlow*>(header->getFirstChildControl()) : nullptr;
    if (!flow) return;
    // Focus must leave the old buttons before they go. The loop after this relies on
    // destroyControl taking the button out of the flow; otherwise it would not end.
    releaseKeyFocusWithin(flow->getFirstChildControl());
    while (OX_ViewControl* old = flow->getFirstChildControl()) old->destroyControl();
    OX_Context* measure = viewMan ? viewMan->getContext() : nullptr;
    for (int64_t id : tagIDs) {
        auto* button = new OX_StateButton::Control(viewMan, OX_Rect{flow->getRect()->x, flow->getRect()->y, 0, 0});
        button->text = tags.getTagName(id, static_cast<OX_Tags::Description::NameMode>(nameMode));
        // The menu code identifies the button by these IDs; the caption serves only for the title
        // of the remove entry.
        button->setUserData(kTagIDKey, id);
        button->setUserData(kTagGroupIDKey, groupID);
        button->setNumStates(2);
        button->setStateColour(0, OX_StateButton::State::kBackground,
                               getColour(isNativePreset ? kTagBackground : kHeaderBackground));
        button->setStateColour(0, OX_StateButton::State::kFrame, getColour(kTagFrame));
        button->setStateColour(0, OX_StateButton::State::kCaption, getColour(kTagText));
        button->marginX = itemTextMarginH;
        button->marginY = itemTextMarginV;
        button->setFontVOffset(itemFontVOffset);
        button->setFontSize(itemFontSize);
        button->getRect()->h = itemHeight;
        // The width is measured last, once the text, the margins and the font size it depends on
        // are set.
        button->fitWidthToText(measure);
        // Clicks and menu requests on the button are answered by the inspector, not by the button.
        button->mouseDelegate = this;
        button->menuDelegate = this;
        flow->addSubControl(button, kAllLayers, true);
        button->setEditFlags(0);
    }
    flow->invalidateLayoutTree();
}

// ---------------------------------------------------------------------------
// Tag changes

void OX_View_PresetInspector::changeTag(int64_t tagID, bool add) {
    // Changes the tag through the list first and leaves the engine for later. Without a current
    // preset ID there is nothing to change.
    ModulePresetList* list = mainList();
    const std::optional<int64_t> id = list ? list->getCurrentPresetID() : std::nullopt;
    if (!id) return;
    {
        // The list tells every view of the change at once; the inspector
        // refreshes from what the engine is sent afterwards.
        MPL_detail::FlagScope guard(busy);
        if (add)
            list->setPresetCategoryTag(*id, tagID, kEverywhere);
        else
            list->removeTagFromPreset(*id, tagID, kEverywhere);
    }
    // Raised after the busy scope has ended. The next updateLayout sees the pending tag and calls
    // writeGroupTagsToEngine instead of updateContent.
    needsUpdate = true;
    pendingTagID = tagID;
}

// Sends the complete tag text of the changed tag's group, read back from the database after the
// change. The engine's parameter holds all names in one text, so a single tag cannot be sent
// alone.
void OX_View_PresetInspector::writeGroupTagsToEngine(int64_t tagID) {
    ModulePresetList* list = mainList();
    OX_Presets::Database* db = list ? list->getDatabase(0) : nullptr;
    const OX_Tags::Description* tags = tagDescription();
    const std::optional<int64_t> id = list ? list->getCurrentPresetID() : std::nullopt;
    const OX_Tags::Group* group = tags ? tags->findGroupOfTag(tagID) : nullptr;
    if (!db || !group || !id) return;
    const std::unique_ptr<OX_Presets::MetaData> meta = db->getMetaData(*id);
    std::vector<long long> ids;
    auto collect = [&](int64_t groupID) {
        if (const std::vector<int64_t>* carried = tagsOf(meta.get(), groupID))
            ids.insert(ids.end(), carried->begin(), carried->end());
    };
    // A sub-category shares the category port with its siblings, so the tags of every group with
    // the same parent are collected; otherwise changing one sub-category would erase the others'
    // names in the engine.
    if (group->hasParent()) {
        for (const auto& g : tags->groups)
            if (g->parentID == group->parentID) collect(g->tagGroupID);
    } else {
        collect(group->tagGroupID);
    }
    const std::string text = tags->joinTagNames(ids);
    // Any group with a parent counts as a category. Among the top-level groups "Features" is told
    // by its name, and the rest go to the character port.
    const int32_t port = group->hasParent() ? kPortCategory : group->name == "Features" ? kPortFeatures : kPortCharacter;
    // The engine may copy the parameter's whole buffer: the text travels in
    // one of that size.
    const OX_parameter* p = getParamInfo(port);
    const size_t capacity = p && p->maxValue > 0 ? static_cast<size_t>(p->maxValue) : 0;
    // The extra byte and the zero fill keep the text terminated. With a capacity of 64, 10
    // characters go into a buffer of 65; a text of 100 gets a buffer of 101, of which 63
    // characters are filled. With capacity 0 the whole text is copied.
    std::vector<char> buffer(std::max(capacity, text.size()) + 1, 0);
    std::memcpy(buffer.data(), text.data(), capacity ? std::min(text.size(), capacity - 1) : text.size());
    ParameterValueSet(port, buffer.data());
}

// Adds one checkable entry per tag of the group, ticked if the preset carries it. Without metadata
// the entries appear but are disabled.
void OX_View_PresetInspector::addGroupItemsToMenu(OX_Menu::Menu& menu, const OX_Tags::Description& tags,
                                                  const OX_Presets::MetaData* meta, int64_t groupID, bool enabled,
                                                  bool useAlternativeNames) {
    const OX_Tags::Group* group = tags.findGroup(groupID);
    if (!group || !viewMan) return;
    const std::vector<int64_t>* carried = tagsOf(meta, groupID);
    OX_ViewMan* vm = viewMan;
    const int32_t instance = getInstanceId();
    for (const OX_Tags::Tag& tag : group->tags) {
        // The tick is also what the callback captures: choosing an entry applies the opposite of
        // the state the menu showed.
        const bool checked = carried && std::find(carried->begin(), carried->end(), tag.tagID) != carried->end();
        const int64_t tagID = tag.tagID;
        // The callback finds the inspector again: the menu may outlive it.
        OX_Menu::Action* action =
            menu.addActionNoData(useAlternativeNames ? tag.getDisplayName() : tag.name, true, [vm, instance, tagID, checked] {
                if (auto* self = dynamic_cast<OX_View_PresetInspector*>(vm->findControlByInstanceId(instance)))
                    self->changeTag(tagID, !checked);
            });
        action->setCheckable();
        action->setChecked(checked);
        action->setEnabled(meta && enabled);
    }
}

// Shows the menu for a tag button or, with tagID -1, for a section header, which has no tag to
// remove. Without a current preset ID or a tag description no menu appears.
int32_t OX_View_PresetInspector::menuForTag(vec2 point, uint32_t modifiers, const std::string& tagName, int64_t tagID,
                                            int64_t groupID) {
    ModulePresetList* list = mainList();
    const std::optional<int64_t> id = list ? list->getCurrentPresetID() : std::nullopt;
    const OX_Tags::Description* tags = tagDescription();
    if (!id || !tags || !viewMan) return 0;
    // Whether the list yields a database for index 1 decides if the entries can be chosen; the
    // menu opens either way.
    const bool enabled = list->getDatabase(1) != nullptr;
    OX_ViewMan* vm = viewMan;
    const int32_t instance = getInstanceId();
    // Captures the manager and an instance ID, not this, and looks the inspector up on use. If it
    // has been deleted meanwhile, the result is null and the action does nothing.
    auto self = [vm, instance] { return dynamic_cast<OX_View_PresetInspector*>(vm->findControlByInstanceId(instance)); };
    OX_Menu::Menu menu(viewMan, 0);
    if (tagID != -1) {
        std::string title = translateText("Remove Tag '{tagName}'");
        // The name is put in after translation, so translators can place it anywhere. The
        // placeholder is 9 characters long; a translation without it is used unchanged.
        if (const size_t at = title.find("{tagName}"); at != std::string::npos) title.replace(at, 9, tagName);
        menu.addActionNoData(title, true, [self, tagID] {
                if (OX_View_PresetInspector* s = self()) s->changeTag(tagID, false);
            })->setEnabled(enabled);
        menu.addSeparator();
    }
    menu.addActionNoData(translateText("Create Search from Tags"), true, [self, vm] {
            if (OX_View_PresetInspector* s = self()) s->handleCreateSearchFromTags();
            vm->setKeyFocusControlField(nullptr);
        })->setEnabled(enabled);
    menu.addSeparator();
    OX_Presets::Database* db = list->getDatabase(0);
    // The ticks and counts come from the database, which is also what changeTag's result is read
    // back from.
    const std::unique_ptr<OX_Presets::MetaData> meta = db ? db->getMetaData(*id) : nullptr;
    if (const OX_Tags::Group* group = tags->findGroup(groupID)) {
        const std::vector<const OX_Tags::Group*> children = tags->getChildGroups(*group);
        // A flat group lists its tags directly. A group with children gets a submenu for each
        // child if displaysGroups is set, otherwise one long list with the alternative names.
        if (children.empty()) {
            addGroupItemsToMenu(menu, *tags, meta.get(), groupID, enabled, false);
        } else if (tags->displaysGroups) {
            for (const OX_Tags::Group* child : children) {
                const std::vector<int64_t>* carried = tagsOf(meta.get(), child->tagGroupID);
                // The number counts the preset's tags in that child: two in "Bass" give "Bass
                // (2)", none gives "Bass (0)".
                const std::string title = child->name + " (" + std::to_string(carried ? carried->size() : 0) + ")";
                addGroupItemsToMenu(*menu.addSubMenu(title, true, nullptr), *tags, meta.get(), child->tagGroupID,
                                    enabled, false);
            }
        } else {
            for (const OX_Tags::Group* child : children)
                addGroupItemsToMenu(menu, *tags, meta.get(), child->tagGroupID, enabled, true);
        }
    }
    viewMan->popupMenu(point, static_cast<int32_t>(modifiers), &menu);
    return 0;
}

// Tells a tag button from a section header by type, and the three tag sections from the text
// sections by pointer. The description and usage headers get no menu.
std::pair<bool, bool> OX_View_PresetInspector::menuDelegate_performMenu(OX_ViewControl* control, const vec2& point,
                                                                        uint32_t modifiers) {
    if (auto* button = dynamic_cast<OX_StateButton::Control*>(control)) {
        menuForTag(point, modifiers, button->text, button->getUserData<int64_t>(kTagIDKey),
                   button->getUserData<int64_t>(kTagGroupIDKey));
        return {true, false};
    }
    auto* header = dynamic_cast<OX_View_Header*>(control);
    if (header && (header == categoriesHeader || header == featuresHeader || header == characterHeader)) {
        // The -1 stands for no tag and drops the remove entry; the group ID still decides which
        // tags are listed.
        menuForTag(point, modifiers, std::string(), -1, header->getUserData<int64_t>(kTagGroupIDKey));
        return {true, false};
    }
    return {false, false};
}

// Starts a search for presets with the current preset's tags, taken from the database, and selects
// its folder in the list.
void OX_View_PresetInspector::handleCreateSearchFromTags() {
    ModulePresetList* list = mainList();
    OX_Presets::Database* db = list ? list->getDatabase(0) : nullptr;
    const std::optional<int64_t> id = list ? list->getCurrentPresetID() : std::nullopt;
    const OX_Tags::Description* tags = tagDescription();
    if (!db || !id || !tags) return;
    const std::unique_ptr<OX_Presets::MetaData> meta = db->getMetaData(*id);
    if (!meta) return;
    std::vector<int64_t> ids;
    for (const auto& [groupID, carried] : meta->tags) ids.insert(ids.end(), carried.begin(), carried.end());
    if (!ids.empty() && viewMan) {
        // Reading the first entry is allowed because ids is not empty, so the tags hold at least
        // one group. That group is the one announced to the other views.
        const int64_t first = meta->tags.begin()->first;
        const OX_Tags::Group* group = tags->findGroup(first);
        if (group && group->hasParent())
            if (OX_ViewControl* root = viewMan->getRootControl())
                root->send(0, kMsgShowTagGroup, static_cast<int32_t>(first),
                           const_cast<char*>(list->getModuleName().c_str()));
    }
    // If the list shows a folder below its root, the search is limited to that folder, as in the
    // browser's own searches.
    const std::string scope = list->getDisplayRootFolder() != list->getRoot() ? list->getDisplayRootPath() + "*"
                                                                              : std::string();
    const std::shared_ptr<OX_Presets::SearchHistory> history = db->getSearchHistory();
    const auto item = history ? history->addItem("", ids, {}, scope) : nullptr;
    if (!item || !list->getRoot()) return;
    // Finds the folder by the identity of the item just added. If the list has no folder for it,
    // the selection stays as it is.
    PresetFolder* folder = list->getRoot()->findIf([&item](const PresetFolder* f) {
        const auto* search = dynamic_cast<const PresetSearchItemFolder*>(f);
        return search && search->getItem() == item;
    });
    if (folder) list->setSelectedFolder(folder, true);
}

// Folding or unfolding a section changes its height, so the rows below have to move before the
// repaint.
void OX_View_PresetInspector::enflateStateChanged(OX_View_Header*) {
    layoutContent();
    redraw();
}

// ---------------------------------------------------------------------------
// Mouse and drawing

bool OX_View_PresetInspector::mouseDown(const vec2* point, uint32_t) {
    if (!point) return false;
    // Two separate answers: the scroll bar's result asks for a repaint, while grabbed tells the
    // caller whether the bar took the mouse.
    bool grabbed = false;
    if (scrollBar.mouseDown(*point, &grabbed)) redraw();
    return grabbed;
}

void OX_View_PresetInspector::mouseDrag(const vec2* point) {
    if (point && scrollBar.dragThumb(*point)) redraw();
}

void OX_View_PresetInspector::mouseUp(const vec2* point) {
    if (point && scrollBar.mouseUp(*point)) redraw();
}

void OX_View_PresetInspector::mouseWheel(int32_t amount, uint32_t) {
    // Repaints only if the bar reports a change. The rows themselves move in draw, which reads the
    // bar's position.
    if (scrollBar.scrollBy(amount)) redraw();
}

void OX_View_PresetInspector::draw(OX_Context* context) {
    if (!context) return;
    OX_Layout::Stack* stack = getContent();
    // A move or resize of the panel is noticed here by comparing with the last bounds, so the
    // scroll bar and the stack are adjusted before anything is painted.
    if (bounds.x != lastBounds.x || bounds.y != lastBounds.y || bounds.w != lastBounds.w || bounds.h != lastBounds.h) {
        lastBounds = bounds;
        contentRect = contentArea();
        scrollBar.setGeometry(contentRect,
                              OX_Rect{bounds.x + bounds.w - kScrollBarWidth, bounds.y, kScrollBarWidth, bounds.h}, 16);
        if (stack) {
            // Only the left edge and the width follow the panel. The height comes from the
            // content, and the vertical position is set from the scroll bar below.
            stack->getRect()->x = contentRect.x;
            stack->getRect()->w = contentRect.w;
            stack->invalidateLayoutTree();
        }
    }
    if (stack) {
        // The bar must know the content's height before its position is used. Scrolling shifts the
        // stack upwards: with the content area at 100 and a position of 30, the stack's top is 70.
        scrollBar.setContentSize(stack->getRect()->h);
        const float top = contentRect.y - scrollBar.getPosition();
        // Repositioning touches every row, so it is left out while the top has not moved. The
        // headers are updated separately; those of missing groups are null.
        if (stack->getRect()->y != top) {
            stack->getRect()->y = top;
            stack->reposition();
            for (OX_View_Header* h : {descriptionHeader, usageHeader, categoriesHeader, featuresHeader, characterHeader})
                if (h) h->updatePositions();
        }
    }
    // The background stops short of the scroll bar's strip, which the bar paints with its own
    // colours.
    drawBackground(context, OX_Rect{bounds.x, bounds.y, bounds.w - kScrollBarWidth, bounds.h});
    scrollBar.draw(context, getColour(kScrollbarBackground), getColour(kScrollbarFrame), getColour(kScrollbarHandle));
}
