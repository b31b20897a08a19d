/*
 * Offers the modules of a grid as buttons sorted into named sections, to be picked by click, with
 * a preset from a menu, or by drag. Port 0 delivers the grid, kept as a copy, and port 1 the
 * section names; readSections joins the two, and buildContent makes headers, flows and items from
 * the result once. Later changes raise needsRebuild or gridChanged, which updateLayout acts on.
 * The mode decides whether a press leads to a choice told to the delegate or to a drag that asks
 * back for its content. Showing and hiding slide the list sideways and switch its parent's
 * visibility.
 */
#include "OX_View/Controls/grid/OX_View_ModuleSelector.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fmt/format.h>

#include "OX_View/Controls/displays/OX_View_Header.h"
#include "OX_View/OX_Animation.h"
#include "OX_View/OX_LayoutLineFlow.h"
#include "OX_View/OX_LayoutStack.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_PresetListOperations.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"
#include "clipboard/OX_ClipboardTypes.h"

const char OX_View_ModuleSelector::kTypeName[] = "ModuleSelector";

namespace {

const int32_t kModuleSelectorGridKinds[] = {0x504};
const int32_t kModuleSelectorTextKinds[] = {0x604};
const OX_PortType kModuleSelectorPorts[] = {{0, "Grid Structure", 1, kModuleSelectorGridKinds}, {1, "Module Display Groups", 1, kModuleSelectorTextKinds}};
// Positions in kModuleSelectorColours, so both lists must keep the same order. Each item look is a
// run of background, frame and text, which buildContent reaches by adding 0, 1 or 2 to the first.
enum ModuleSelectorColour : int32_t {
    kModuleSelectorBackground, kModuleSelectorFrame, kModuleSelectorHeaderBackground, kModuleSelectorHeaderText, kModuleSelectorHeaderFrame, kModuleSelectorHeaderLine,
    kModuleSelectorActiveBackground, kModuleSelectorActiveFrame, kModuleSelectorActiveText, kModuleSelectorInactiveBackground, kModuleSelectorInactiveFrame, kModuleSelectorInactiveText,
    kModuleSelectorDragBackground, kModuleSelectorDragFrame, kModuleSelectorDragText
};
const OX_String32 kModuleSelectorColours[] = {"Background",
                                "Frame",
                                "Header Background",
                                "Header Text",
                                "Header Frame",
                                "Header Line",
                                "Module Active Background",
                                "Module Active Frame",
                                "Module Active Text",
                                "Module Inactive Background",
                                "Module Inactive Frame",
                                "Module Inactive Text",
                                "Module DuringDrag Background",
                                "Module DuringDrag Frame",
                                "Module DuringDrag Text"};
enum ModuleSelectorGraphic : int32_t { kModuleSelectorGraphicBackground, kModuleSelectorTriangleOpen, kModuleSelectorTriangleClosed };
const OX_String32 kModuleSelectorGraphics[] = {"Background", "Triangle Open", "Triangle Closed"};
// The base class uses its own numbers for these entries. An entry inserted in the wrong place
// stops the build here instead of mixing up colours at run time.
static_assert(kModuleSelectorBackground == OX_SectionListControl::kBackgroundColour &&
              kModuleSelectorHeaderBackground == OX_SectionListControl::kHeaderBackgroundColour &&
              kModuleSelectorHeaderText == OX_SectionListControl::kHeaderTextColour &&
              kModuleSelectorHeaderLine == OX_SectionListControl::kHeaderLineColour &&
              kModuleSelectorGraphicBackground == OX_SectionListControl::kBackgroundGraphic);
// Holds the module's objectId as an int32_t. The mouse and drag code looks the module up by it
// again instead of keeping a pointer in the item.
constexpr const char* kModuleIdKey = "ModuleID";
constexpr const char* kInfoKey = "InfoDisplay";

// The parts between commas, as a regex split on "[,]" gives them.
std::vector<std::string> splitAtCommas(const std::string& text) {
    // Empty parts are kept, because a part's position is the display group number: "A,,B" gives
    // three parts with B at 2. An empty text gives one empty part.
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        // After a comma at the very end, start equals the text's length; substr allows that and
        // yields a last empty part.
        start = comma + 1;
    }
    return parts;
}

}  // namespace

// The recorded default of "module font size" is the field's starting value: a
// script writer leaves a value equal to the default out, so any other default
// would turn a chosen size back into 9 at the next load.
OX_View_ModuleSelector::OX_View_ModuleSelector(OX_ViewMan* owner, const OX_Rect& rect)
    : OX_SectionListControl(owner, rect, RowNames{"module", 9, true}) {
    makeDefaultName(kTypeName);
    factory = &OX_View_ModuleSelector::create;
    // The counts go with the tables: two ports, fifteen colours and three graphics.
    initControl(0, 2, kModuleSelectorPorts, 0, nullptr, 15, kModuleSelectorColours, 3, kModuleSelectorGraphics, false);
}

OX_View_ModuleSelector::~OX_View_ModuleSelector() {
    // A running slide refers to this control as its target, so it has to be cancelled before the
    // control is gone.
    if (viewMan) viewMan->getAnimations().cancel(this);
}

OX_ViewControl* OX_View_ModuleSelector::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_ModuleSelector(owner, rect);
}

// ---------------------------------------------------------------------------
// Values

void OX_View_ModuleSelector::setParameterValue(int32_t port, const void* value) {
    if (port == 0) {
        int32_t tag = 0;
        // Copied out rather than read through a cast pointer, as value may have any alignment.
        if (value) std::memcpy(&tag, value, sizeof tag);
        // A null value or a foreign structure leaves the grid as it is, and the base class isn't
        // told of it.
        if (!value || tag != GridStructure::kTag) {
            OX_STD::print("OX_View_Grid::setParameterValue encountered non-Grid parameter structure");
            return;
        }
        // The value may be this control's own grid; copying it onto itself with memcpy would be
        // undefined. The change is flagged all the same.
        if (value != &grid) {
            const OX_parameter* p = getParamInfo(0);
            const int32_t length = p ? static_cast<int32_t>(p->maxValue) : GridStructure::kBytes;
            // Copies no more than the parameter holds and no more than the grid can take. With a
            // shorter parameter, the rest of the grid keeps its former content.
            std::memcpy(&grid, value, static_cast<size_t>(std::clamp(length, 0, GridStructure::kBytes)));
            // Comes straight after the copy, since readSections hands the cell names on as bare
            // char pointers.
            grid.terminateNames();
        }
        // Only a flag is set here; the items change when updateLayout runs next.
        gridChanged = true;
        OX_ViewControl::setParameterValue(port, value);
        return;
    }
    if (port == 1) {
        // The value passed in isn't used for this port: readSections fetches the text from the
        // view interface itself.
        readSections();
        gridChanged = true;
    }
    OX_ViewControl::setParameterValue(port, value);
}

// Rebuilds the section list from the names on port 1 and the grid copy, so it can only sort in
// modules the grid holds at this moment. Without parameter or interface the former sections stay.
void OX_View_ModuleSelector::readSections() {
    const OX_parameter* p = getParamInfo(1);
    OX_View_Interface* vi = viewInterface();
    if (!p || !vi) return;
    const auto* raw = static_cast<const char*>(vi->getParameterValue(p->ParamID));
    // The parameter's maximum is the longest the text may be, so reading ends there even without a
    // closing zero. A negative maximum counts as 0.
    const size_t limit = static_cast<size_t>(std::max(p->maxValue, 0.0f));
    const std::string text = raw ? std::string(raw, strnlen(raw, limit)) : std::string();
    const std::vector<std::string> parts = splitAtCommas(text);
    sections.clear();
    for (const std::string& part : parts) sections.push_back(Section{part, nullptr, {}});
    Section other{"Other", nullptr, {}};
    for (int32_t i = 0; i < GridStructure::kCells; ++i) {
        const GridCell& cell = grid.cells[i];
        // Skips cells whose name starts with 0 or with a byte of 0x80 and above: read as signed,
        // 0xFF is -1.
        if (static_cast<signed char>(cell.name[0]) <= 0) continue;
        const OX_ModuleTableEntry* entry = vi->findModuleInfo(cell.name);
        if (!entry) continue;
        // With two names on port 1, a module of group 1 goes to the second section, one of group
        // -1 to "Other", and one of group 2 is left out.
        if (entry->displayGroup < 0)
            other.modules.push_back(entry);
        else if (static_cast<size_t>(entry->displayGroup) < parts.size())
            sections[static_cast<size_t>(entry->displayGroup)].modules.push_back(entry);
    }
    // Added last, so that the positions before it still equal the display group numbers.
    sections.push_back(std::move(other));
}

// ---------------------------------------------------------------------------
// Content

OX_Layout::Stack* OX_View_ModuleSelector::getStack() {
    // The stack is the first and topmost child; the result is null until buildContent has run.
    return dynamic_cast<OX_Layout::Stack*>(getFirstChildControl());
}

OX_StateButton::Control* OX_View_ModuleSelector::findItem(const std::string& shortName) const {
    auto it = items.find(shortName);
    return it == items.end() ? nullptr : it->second;
}

void OX_View_ModuleSelector::buildContent() {
    // Content is made once. Later calls end here, so a rebuild only updates sizes and states of
    // the existing items.
    if (getFirstChildControl()) return;
    auto* stack = new OX_Layout::Stack(viewMan, bounds);
    stack->setStateBits(false, true, false);
    stack->settings.spacing = 0;
    addSubControl(stack, kAllLayers, false);
    stack->setEditFlags(0);
    OX_Context* measure = viewMan ? viewMan->getContext() : nullptr;
    // Taken by reference, because the header made below is stored in the section for
    // enflateStateChanged.
    for (Section& section : sections) {
        OX_View_Header* header =
            makeSectionHeader(OX_Rect{bounds.x, bounds.y, bounds.w, layoutLineHeight}, section.name, kModuleSelectorTriangleOpen);
        header->setStateBits(false, true, false);
        // Starts with no height and hangs below its header, so that folding a section comes down
        // to hiding the header's first child.
        auto* flow = new OX_Layout::LineFlow(viewMan, OX_Rect{bounds.x, bounds.y, bounds.w, 0});
        flow->setName(section.name + "-LineFlow");
        flow->itemSpacing = itemSpacing;
        flow->alignLine = itemSeparatorLineAlign;
        flow->lineHeight = layoutLineHeight;
        header->addSubControl(flow, kAllLayers, false);
        for (const OX_ModuleTableEntry* module : section.modules) {
            // One item per short name, wherever else the module is listed.
            if (items.count(std::string(module->shortId, strnlen(module->shortId, sizeof module->shortId)))) continue;
            auto* item = static_cast<OX_StateButton::Control*>(OX_StateButton::Control::create(viewMan, OX_Rect{}));
            item->setNumStates(3);
            const int32_t triples[3] = {kModuleSelectorActiveBackground, kModuleSelectorInactiveBackground, kModuleSelectorDragBackground};
            for (int32_t s = 0; s < 3; ++s)
                for (int32_t e = 0; e < 3; ++e) item->setStateColour(s, e, getColour(triples[s] + e));
            // Presses, releases and wheel turns on the item are handled by this selector.
            item->mouseDelegate = this;
            item->marginX = itemTextMarginH;
            item->marginY = itemTextMarginV;
            item->setFontVOffset(itemFontVOffset);
            item->setFontSize(itemFontSize);
            item->getRect()->h = itemHeight;
            item->setUserData(kModuleIdKey, module->objectId);
            item->setUserData(kInfoKey,
                              fmt::format("Install Module {}", std::string(module->longName,
                                                                           strnlen(module->longName,
                                                                                   sizeof module->longName))));
            item->text = std::string(module->shortId, strnlen(module->shortId, sizeof module->shortId));
            // Needs text, margins and font size in place, as the width follows from them.
            item->fitWidthToText(measure);
            // The key is the short name cut at the size of its field, the same way
            // updateItemStates cuts the cell names; otherwise the lookup would miss.
            items[item->text] = item;
            flow->addSubControl(item, kAllLayers, true);
            item->setEditFlags(0);
        }
        flow->setEditFlags(0);
        section.header = header;
        stack->addSubControl(header, kAllLayers, true);
        header->setEditFlags(0);
    }
    // Done once all sections are in, so that content built while the selector is hidden stays
    // hidden with it.
    stack->setShown(isShown(false), kAllLayers, true);
    layoutStack(measure);
}

void OX_View_ModuleSelector::layoutStack(OX_Context* context) {
    // Does nothing before the content exists or without a context, so callers needn't check
    // either.
    if (OX_Layout::Stack* stack = getStack(); stack && context) stack->layout(context, bounds);
}

void OX_View_ModuleSelector::updateItemStates() {
    // A name in several cells has one item: it is in the grid when any of
    // its cells shows the module, so the scan order cannot decide.
    std::map<OX_StateButton::Control*, bool> shown;
    // Runs over the whole array, not just the rows and lanes in use, so that modules left outside
    // a shrunken grid turn available again.
    for (int32_t r = 0; r < GridStructure::kMaxRows; ++r)
        for (int32_t c = 0; c < GridStructure::kMaxLanes; ++c) {
            const GridCell& cell = grid.at(r, c);
            if (static_cast<signed char>(cell.name[0]) <= 0) continue;
            OX_StateButton::Control* item = findItem(std::string(cell.name, strnlen(cell.name, sizeof cell.name)));
            if (!item) continue;
            // A cell may name a module that doesn't count as present: it is marked for switching
            // off, or it lies outside the grid. With GridRows at 4, a module in row 5 is
            // available.
            const bool available =
                (cell.flags & GridStructure::kOffRequest) || r >= grid.GridRows || c >= grid.GridChannels;
            // Once true, the entry stays true, whichever of the module's cells comes later; a new
            // entry starts as false.
            shown[item] = shown[item] || !available;
        }
    // Items whose name appears in no cell aren't in the map and keep their state.
    for (auto [item, inGrid] : shown) item->setState(inGrid ? kItemInGrid : kItemAvailable);
}

void OX_View_ModuleSelector::rebuildNow() {
    // Content comes first, because the states are set on the items it creates. This is the direct
    // way for the view-initialized message; other requests wait for updateLayout.
    buildContent();
    updateItemStates();
    if (OX_Layout::Stack* stack = getStack()) stack->invalidateLayoutTree();
    redraw();
}

void OX_View_ModuleSelector::updateLayout() {
    // Off the platform context the request stays raised for a later call, and a changed grid is
    // still handled by the second branch meanwhile.
    if (needsRebuild && onPlatformContext()) {
        // Cleared before the work, so that a request raised during it isn't lost.
        needsRebuild = false;
        buildContent();
        for (auto& [shortName, item] : items) {
            // Replaces the width fitted to the text with one common width for all items.
            item->getRect()->w = kItemWidth;
            item->getRect()->h = itemHeight;
        }
        updateItemStates();
        if (OX_Layout::Stack* stack = getStack()) stack->invalidateLayoutTree();
        redraw();
    } else if (gridChanged) {
        gridChanged = false;
        updateItemStates();
        if (OX_Layout::Stack* stack = getStack()) stack->invalidateLayoutTree();
        redraw();
    }
}

intptr_t OX_View_ModuleSelector::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    switch (message) {
        case kMsgControlDeleted:
            if (sender && delegate && dynamic_cast<Delegate*>(sender) == delegate) delegate = nullptr;
            break;
        case kMsgVisibility:
            // Compared with the last known state, so a visibility message that changes nothing
            // here causes no rebuild.
            if (isShown(false) != lastShown) {
                needsRebuild = true;
                lastShown = isShown(false);
            }
            break;
        case kMsgPresetDisplay: needsRebuild = true; break;
        case kMsgViewInitialized: {
            // Starts the slide out and skips to its end at once, so the list begins hidden instead
            // of being seen to leave.
            hideAnimated();
            if (viewMan) viewMan->getAnimations().skipToEnd(this);
            // Controls are built right here only on the platform context; otherwise updateLayout
            // takes over.
            if (onPlatformContext())
                rebuildNow();
            else
                needsRebuild = true;
            break;
        }
        case kMsgPresetList: {
            // The message carries the list that sends it, not the bridge's
            // wrapper of it: the wrapper says which object that is.
            OX_View_Interface* vi = viewInterface();
            const OX_ViewPresetList* presets = vi ? vi->getModulePresetList("Presets") : nullptr;
            if (presets && data && data == presets->getMessageSource()) needsRebuild = true;
            break;
        }
        default: break;
    }
    // Names OX_ViewControl, so a version in OX_SectionListControl would be passed over.
    return OX_ViewControl::receive(sender, message, argument, data);
}

void OX_View_ModuleSelector::enflateStateChanged(OX_View_Header*) {
    // Goes over all sections rather than just the header that changed, and touches only flows
    // whose visibility doesn't match their header's.
    for (const Section& section : sections) {
        if (!section.header) continue;
        OX_ViewControl* flow = section.header->getFirstChildControl();
        if (!flow) continue;
        const bool open = !section.header->isCollapsed();
        if (flow->isShown(false) != open) flow->setShown(open, kAllLayers, false);
    }
    // The sections below move when a flow appears or goes, so the stack is laid out before the
    // redraw.
    layoutStack(viewMan ? viewMan->getContext() : nullptr);
    redraw();
}

// ---------------------------------------------------------------------------
// Mouse

bool OX_View_ModuleSelector::mouseDown(const vec2*, uint32_t) {
    // A press beside the items reports -1 in place of a module id, meaning no module.
    if (delegate) delegate->moduleSelectorDelegate_selectModule(-1);
    return false;
}

void OX_View_ModuleSelector::mouseWheel(int32_t amount, uint32_t modifiers) {
    if (OX_ViewControl* owner = getParentControl()) owner->mouseWheel(amount, modifiers);
}

void OX_View_ModuleSelector::mouseDelegate_mouseWheel(OX_ViewControl*, const vec2&, float amount, uint32_t modifiers) {
    // The cast drops the fraction: 1.7 becomes 1, and a turn of less than one step becomes 0.
    mouseWheel(static_cast<int32_t>(amount), modifiers);
}

bool OX_View_ModuleSelector::mouseDelegate_mouseDown(OX_ViewControl* control, const vec2& point, uint32_t modifiers) {
    auto* item = dynamic_cast<OX_StateButton::Control*>(control);
    // Only available items react; a module already in the grid can be neither dragged nor
    // installed from here.
    if (!item || item->getState() != kItemAvailable) return false;
    if (!(modifiers & kModControl)) {
        // Set before startDrag, because writeItems and getDragLabel find their module through it.
        pressedItem = item;
        pressPosition = point;
        // The drag machinery asks the selector for its items (writeItems).
        dragStarted = mode == kDrag;
        if (dragStarted && viewMan) viewMan->startDrag(this, point);
        return true;
    }
    // A right click installs the module with one of its presets.
    if (mode != kInstall) return false;
    // A press that opens the menu isn't the start of a drag, so no item is remembered.
    pressedItem = nullptr;
    OX_View_Interface* vi = viewInterface();
    const int32_t* id = item->findUserData<int32_t>(kModuleIdKey);
    const OX_ModuleTableEntry* module = vi && id ? vi->getModuleInfo(*id) : nullptr;
    if (!module || !viewMan) return false;
    const std::string longName(module->longName, strnlen(module->longName, sizeof module->longName));
    auto* presets = dynamic_cast<OX_PresetListAccess*>(vi->getModulePresetList(longName));
    if (!presets) return false;
    const std::vector<OX_PresetListAccess::Entry> entries = presets->presetEntries();
    // A module without presets gets no menu, and the press counts as not handled.
    if (entries.empty()) return false;
    OX_Menu::Menu menu(viewMan, 0);
    OX_ViewMan* vm = viewMan;
    const int32_t instance = getInstanceId();
    // Copied because id points into the item's user data, which the callback can't rely on later.
    const int32_t moduleId = *id;
    for (const OX_PresetListAccess::Entry& entry : entries)
        // The callback finds list and selector again: the menu may outlive neither.
        menu.addActionNoData(entry.displayName, true, [vm, instance, longName, moduleId, path = entry.path] {
            OX_View_Interface* i = vm->getViewInterface();
            auto* l = i ? dynamic_cast<OX_PresetListAccess*>(i->getModulePresetList(longName)) : nullptr;
            // The preset is loaded before the delegate hears of the module. If the list is gone by
            // then, the module is still chosen, without a preset.
            if (l) l->loadPresetItemFile(path);
            auto* self = dynamic_cast<OX_View_ModuleSelector*>(vm->findControlByInstanceId(instance));
            if (self && self->delegate) self->delegate->moduleSelectorDelegate_selectModule(moduleId);
        });
    viewMan->popupMenu(point, static_cast<int32_t>(modifiers), &menu);
    return true;
}

void OX_View_ModuleSelector::mouseDelegate_mouseUp(OX_ViewControl* control, const vec2&) {
    auto* item = dynamic_cast<OX_StateButton::Control*>(control);
    // In install mode the choice is made on release, not on press.
    if (mode == kInstall && delegate && item)
        if (const int32_t* id = item->findUserData<int32_t>(kModuleIdKey)) delegate->moduleSelectorDelegate_selectModule(*id);
    // Cleared on each release, so that pressedModule can't return the module of an earlier press.
    pressedItem = nullptr;
}

// ---------------------------------------------------------------------------
// Drag source

const OX_ModuleTableEntry* OX_View_ModuleSelector::pressedModule() {
    OX_View_Interface* vi = viewInterface();
    // Each step may come up empty: no pressed item, no id on it or no interface all give null,
    // which callers take as nothing to drag.
    const int32_t* id = pressedItem ? pressedItem->findUserData<int32_t>(kModuleIdKey) : nullptr;
    return vi && id ? vi->getModuleInfo(*id) : nullptr;
}

void OX_View_ModuleSelector::writeItems(OX_Clipboard::Clipboard& clipboard) {
    const OX_ModuleTableEntry* module = pressedModule();
    if (!module) return;
    const std::string shortName(module->shortId, strnlen(module->shortId, sizeof module->shortId));
    OX_Clipboard::Item item;
    item.addCString(shortName.c_str(), OX_Clipboard::ShortModuleName);
    // The module's preset type; the preset manager's mapping is the short name's.
    item.addTextMove(std::string(shortName), OX_Clipboard::ShortModuleType);
    item.setUserData(OX_Clipboard::kDropSource, 2);
    item.setUserData(OX_Clipboard::kDropName, shortName);
    // The press position is stored in window coordinates, as the receiver of the drop doesn't
    // share this control's own; without a view manager it stays as it was.
    item.setUserData(OX_Clipboard::kPathItemPosition, viewMan ? viewMan->viewToWindowPoint(pressPosition) : pressPosition);
    clipboard.addItem(std::move(item));
}

std::string OX_View_ModuleSelector::getDragLabel() {
    const OX_ModuleTableEntry* module = pressedModule();
    return module ? std::string(module->shortId, strnlen(module->shortId, sizeof module->shortId)) : std::string();
}

// ---------------------------------------------------------------------------
// Showing and hiding

void OX_View_ModuleSelector::showAnimated() {
    OX_ViewControl* owner = getParentControl();
    if (!owner || !viewMan) return;
    // With the parent at x 100 and a width of 80, the slide runs from 180 to 100.
    const float px = owner->getRect()->x, py = owner->getRect()->y, w = bounds.w;
    const vec2 start{px + w, py};
    // Moved to the start before the parent is shown, so the list isn't seen at its end position
    // first. While mode is kHidden this control's own setShown does nothing, so the mode must be
    // changed before this call.
    moveTo(&start, false);
    owner->setShown(true, kAllLayers, false);
    viewMan->getAnimations().add(OX::Animation::Animation(
        this, OX::Animation::AnimFunc::createTranslateTo(start, vec2{px, py}), OX::Animation::easeOutCubic, nullptr));
}

void OX_View_ModuleSelector::hideAnimated() {
    OX_ViewControl* owner = getParentControl();
    if (!owner || !viewMan) return;
    // The way back of showAnimated: the same parent at x 100 and width of 80 give a slide from 100
    // to 180.
    const float px = owner->getRect()->x, py = owner->getRect()->y, w = bounds.w;
    viewMan->getAnimations().add(OX::Animation::Animation(
        this, OX::Animation::AnimFunc::createTranslateTo(vec2{px, py}, vec2{px + w, py}), OX::Animation::easeOutCubic,
        [](OX_ViewControl* target, OX::Animation::Manager*) {
            auto* self = dynamic_cast<OX_View_ModuleSelector*>(target);
            if (!self) return;
            // The parent is hidden only at the end, so the slide can be seen. The mode follows
            // last, because from then on setShown ignores every request.
            if (OX_ViewControl* parent = self->getParentControl()) parent->setShown(false, kAllLayers, false);
            self->mode = kHidden;
        }));
}

void OX_View_ModuleSelector::setShown(bool on, int32_t layerMask, bool withSiblings) {
    // Keeps the list hidden even when a parent shows its children; only leaving kHidden makes
    // visibility changes count again.
    if (mode == kHidden) return;
    OX_ViewControl::setShown(on, layerMask, withSiblings);
}

// ---------------------------------------------------------------------------
// Drawing

void OX_View_ModuleSelector::draw(OX_Context* context) {
    // Paints the background alone; headers and items are child controls.
    if (context) drawBackground(context, bounds);
}
