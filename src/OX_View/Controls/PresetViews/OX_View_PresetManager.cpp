// The folder tree view: connecting, drawing, scrolling, clicks, keys,
// messages, the timer (auto-scroll, database notices, folder counts) and
// folder drags and drops.
#include "OX_View/Controls/PresetViews/OX_View_PresetManager.h"

#include <boost/filesystem.hpp>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <utility>

#include "OX_View/Controls/common/OX_CapsuleRect.h"
#include "OX_View/OX_PresetDisplayChange.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"
#include "clipboard/OX_CopyPaste.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetFileFolder.h"
#include "OX_View/Controls/PresetViews/OX_ViewPresetLists.h"

const char OX_View_PresetManager::kTypeName[] = "PresetManager";

namespace {

const int32_t kTextKinds[] = {1540};
// The view has a single port, number 0. connectParameterPort() takes the names of the module and
// its list from the parameter connected there.
const OX_PortType kPorts[] = {{0, "MPreset", 1, kTextKinds}};
const OX_String32 kColourNames[] = {"PresetManagerBackground", "Text", "HiliteBack", "HiliteText", "ScrollBorder",
                                    "ScrollBar"};
const OX_String32 kGraphicNames[] = {"PresetManagerBackground"};
// The position in the list is the stored value: 0 is left, 1 is center, 2 is right. The property
// rows below limit the choice to 0 to 2, so reordering these names changes what existing settings
// mean.
const OX_String32 kAlignmentNames[] = {"left", "center", "right", ""};
const OX_String32 kVAlignmentNames[] = {"top", "center", "bottom", ""};

// These numbers are shared with other controls: timer() sends 73 and 72 to the root control with
// the list name as data, and receive() answers the same numbers here.
enum : int32_t {
    kMsgDisplayChanged = 71,
    kMsgListChanged = 72,
    kMsgFoldersChanged = 73,
    kMsgModuleFoldersChanged = 74,
    kMsgSetupDone = 75,
    kMsgRootUp = 112,
    kMsgRootTop = 113,
    kMsgSelectedFolderChanged = 117,
    kMsgShowSelectedFolder = 118,
    kMsgDatabaseReady = 121,
};
// Single bits, so that a mask can test combinations; mouseDownInTree() tells Shift alone from
// Shift with Command this way.
enum : uint32_t { kShift = 1, kControl = 2, kCommand = 8 };
enum : int32_t { kKeyReturn = 13, kKeyUp = 30, kKeyDown = 31 };

// Half-open: the right and bottom edges are outside, so a point on the border of two adjoining
// rectangles belongs to one of them only.
bool inside(const OX_Rect& r, vec2 p) { return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h; }

// Unlike inside(), rectangles that merely touch count as overlapping.
bool overlaps(const OX_Rect& a, const OX_Rect& b) {
    return a.x + a.w >= b.x && b.x + b.w >= a.x && a.y + a.h >= b.y && b.y + b.h >= a.y;
}

// Exact comparison is enough because the rectangle compared is a plain copy of earlier bounds; the
// smallest move or resize has to count as a change.
bool sameRect(const OX_Rect& a, const OX_Rect& b) { return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h; }

// What a row shows beside its text, icon and depth, packed into one byte so that two DrawnRow
// records compare in one go.
enum : uint8_t { kLookExpanded = 1, kLookParent = 2, kLookSelected = 4, kLookMenu = 8, kLookDropTarget = 16 };

// The steady clock does not jump when the system time is set. Its zero point has no meaning, so
// only differences between two readings may be used, as the auto-scroll wait does.
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

OX_View_PresetManager::OX_View_PresetManager(OX_ViewMan* owner, const OX_Rect& rect)
    : OX_ViewControl(owner, rect), clock(&steadySeconds) {
    makeDefaultName("PresetManager");
    factory = &OX_View_PresetManager::create;
    initControl(0, 1, kPorts, 0, nullptr, kNumColours, kColourNames, 1, kGraphicNames, true);
    // Runs after initControl(), which sets up the colour slots. If there is no "black" either, the
    // slot stays empty, and draw() copes with that by setting a fixed colour.
    if (!getColour(kText) && viewMan)
        if (OX_Colour* black = viewMan->findColour("black")) setColour(black, kText);
}

OX_View_PresetManager::~OX_View_PresetManager() = default;

OX_ViewControl* OX_View_PresetManager::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_PresetManager(owner, rect);
}

int32_t OX_View_PresetManager::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    const OX_PropertyDescriptor own[] = {
        floatRow("Line Height", &lineHeight, 6, 99, 16, 1),
        floatRow("Text Size", &textSize, 4, 99, 11, 1),
        floatRow("Text Y Correction", &textYCorrection, -40, 40, 3, 1),
        floatRow("Scrollbar Width", &scrollbarWidth, 0, 99, 16, 1),
        floatRow("Row Intend per Level", &indent, 0, 99, 16, 1),
        floatRow("Text Distance to Icon", &iconDistance, 0, 99, 12, 1),
        intRow("Text Alignment", &textAlignment, kAlignmentNames, 0, 2, 0, 1),
        intRow("Text V-Alignment", &textVAlignment, kVAlignmentNames, 0, 2, 1, 1),
    };
    return appendResizeProperties(out, 0, own, static_cast<int32_t>(std::size(own)));
}

// The base makes the copy and only the text settings are carried over here. A null result or a
// control of another type fails the cast and is returned as it came. The list connection is not
// copied in this method.
OX_ViewControl* OX_View_PresetManager::clone(uint32_t flags, OX_ViewControl* parentControl, float dx, float dy) {
    OX_ViewControl* copy = OX_ViewControl::clone(flags, parentControl, dx, dy);
    if (auto* manager = dynamic_cast<OX_View_PresetManager*>(copy)) {
        manager->textSize = textSize;
        manager->redraw();
        manager->textAlignment = textAlignment;
        manager->redraw();
        manager->textVAlignment = textVAlignment;
        manager->redraw();
        manager->textOffset = textOffset;
        manager->redraw();
    }
    return copy;
}

bool OX_View_PresetManager::performEditMenu(const vec2* point, bool begin) {
    // Without `begin` the menu belongs to the caller, so the base alone handles it. With it, the
    // menu is started here, the base is called with `begin` false, and only then does the menu pop
    // up.
    if (!begin || !viewMan) return OX_ViewControl::performEditMenu(point, begin);
    beginEditMenu(point);
    OX_ViewControl::performEditMenu(point, false);
    return viewMan->popupItemMenu() != 0;
}

// ---------------------------------------------------------------------------
// Connecting

void OX_View_PresetManager::fetchList(const std::string& moduleName) {
    OX_View_Interface* vi = viewInterface();
    // A null interface, an unknown name or a list of another kind all end as a null `list`. The
    // methods below therefore test `list` before they use it.
    auto* wrapped = vi ? dynamic_cast<OX_ViewModulePresetList*>(vi->getModulePresetList(moduleName)) : nullptr;
    list = wrapped ? &wrapped->getList() : nullptr;
    // The list has a shared database that cannot be used yet. timer() watches this flag and
    // announces the lists once databaseUsable() holds.
    if (list && list->getSharedDatabase() && !list->getDatabase(0)) pendingDatabaseNotice = true;
}

// A list without a shared database counts as usable. Dragging, the clipboard and the counting in
// draw() ask for more: they test getDatabase(1) instead of getDatabase(0).
bool OX_View_PresetManager::databaseUsable() const { return list && (!list->getSharedDatabase() || list->getDatabase(0)); }

void OX_View_PresetManager::setPresetListName(const std::string& moduleName) {
    listName = moduleName;
    // An empty name leaves the connected list as it is, but it also makes the next setShown() fall
    // back to the list "Presets".
    if (!listName.empty()) fetchList(listName);
    redraw();
}

void OX_View_PresetManager::connectParameterPort(int32_t port, const OX_parameter* parameter) {
    if (port == 0 && parameter) {
        // The names are fixed-size fields that may be filled to the last byte without a closing
        // zero, so strnlen() bounds the read.
        listName.assign(parameter->longName, strnlen(parameter->longName, sizeof parameter->longName));
        std::string type(parameter->shortName, strnlen(parameter->shortName, sizeof parameter->shortName));
        // Trailing digits and blanks go ("Osc 2" is of type "Osc"); UTF-8 stops it.
        while (!type.empty()) {
            // Unsigned, because std::isdigit() is undefined for negative values, which bytes from
            // 0x80 up can be as plain char. A name of digits alone, such as "12", ends as an empty
            // type.
            const auto c = static_cast<unsigned char>(type.back());
            if (c >= 0x80 || !(std::isdigit(c) || c == ' ')) break;
            type.pop_back();
        }
        if (OX_View_Interface* vi = viewInterface()) {
            if (vi->getModulePresetList(listName)) {
                OX_STD::print("ERROR: Module '%s' got connected again with ModulePresetList in PresetManager",
                              listName.c_str());
            } else {
                const float max = parameter->maxValue;
                // The range is tested before the cast because converting a float outside the range
                // of uint32_t is undefined. Zero, negative values, NaN and values from 2^32 up
                // give 0; 3.7 gives 3.
                const uint32_t options = max > 0 && max < 4294967296.0f ? static_cast<uint32_t>(max) : 0;
                vi->createModulePresetList(listName, type, 2, options);
            }
        }
        // Must come after the creation above, or the first connection would find no list. After
        // the error message it picks up the list that exists already.
        if (!listName.empty()) fetchList(listName);
    }
    OX_ViewControl::connectParameterPort(port, parameter);
}

void OX_View_PresetManager::setShown(bool show, int32_t layerMask, bool withSiblings) {
    // Read before and after the base call, since only a real change of state should cost a full
    // repaint and a new reading of the tree.
    const bool before = isShown(false);
    OX_ViewControl::setShown(show, layerMask, withSiblings);
    // Shown again, the tree is painted whole.
    if (before != isShown(false)) drawnCount = -1;
    // A view that was never given a name joins the list "Presets" at its first call, whether that
    // call shows or hides it. The return skips the re-reading below for that call.
    if (listName.empty()) {
        listName = "Presets";
        fetchList(listName);
        return;
    }
    // Showing the view re-reads the tree the list has; only message 74 goes
    // back to the disk.
    if (before != isShown(false) && list) list->handlePresetFoldersChanged(list->getSharedDatabase().get(), false);
}

// ---------------------------------------------------------------------------
// Rows

std::vector<OX_View_PresetManager::Row> OX_View_PresetManager::displayedRows() {
    // Collected anew at each call. The rows hold plain pointers into the folder tree, so they are
    // for use at once and must not be kept across events; what has to last is stored as a path and
    // looked up with folderAt().
    std::vector<Row> rows;
    if (!list) return rows;
    for (const ModulePresetList::DisplayedFolder& d : list->collectDisplayedFolders(false))
        rows.push_back({d.depth, d.folder});
    return rows;
}

PresetFolder* OX_View_PresetManager::folderAt(const std::string& path) const {
    // The menu, drop and drag folders are remembered by database path. If the folder has gone in
    // the meantime, the result is null instead of a dangling pointer, so callers must test it.
    if (!list || path.empty()) return nullptr;
    return list->findFolderByDBPath(path);
}

float OX_View_PresetManager::treeWidth() const {
    // Cut to whole pixels twice: a width of 200.7 with a scroll bar of 16.5 gives 200 - 16.5 =
    // 183.5, so 183. The bar's width is taken off even when no bar is drawn, which keeps rows and
    // click zones the same.
    return static_cast<float>(static_cast<int32_t>(static_cast<float>(static_cast<int32_t>(bounds.w)) - scrollbarWidth));
}

int32_t OX_View_PresetManager::rowIndexAt(float y) const {
    // With bounds.y 10, lineHeight 16 and first 3, a point at y 45 gives 35 / 16, cut to 2, so row
    // 5. The result can lie past the last row, so callers compare it with the number of rows. A
    // line height of 0 gives -1.
    return lineHeight > 0 ? first + static_cast<int32_t>((y - bounds.y) / lineHeight) : -1;
}

// ---------------------------------------------------------------------------
// Drawing

void OX_View_PresetManager::redraw() {
    // Tells timer() that a paint is due, so that it leaves the counting to that paint.
    // redrawPart() does not set this flag.
    paintAsked = true;
    OX_ViewControl::redraw();
}

void OX_View_PresetManager::draw(OX_Context* context) {
    paintAsked = false;
    // Consumed by this paint. When the timer has just counted, the paint that shows the result
    // must not start the counts over.
    const bool counted = std::exchange(countedInTimer, false);
    // -1 means there is no valid record of what is on screen. It stays so if the paint ends early,
    // and redrawChangedRows() then asks for a full paint.
    drawnCount = -1;
    if (!context || !databaseUsable()) return;
    // The paint's area, before the tree narrows it to itself.
    const OX_Rect painted = context->getClipRect();
    context->setFontSize(textSize);
    if (OX_Graphic* background = getGraphic(0)) background->drawScaled(context, bounds, 0);
    if (OX_Colour* background = getColour(kBackground)) {
        context->setColour(background);
        context->fillRect(bounds);
    }
    OX_Colour* textColour = getColour(kText);
    // The fixed colour matters when a text colour is missing: the context still has the
    // background's colour at that point, and the text would vanish into it.
    const auto useText = [&](OX_Colour* c) {
        if (c) context->setColour(c);
        else context->setColourComponents(0x000000ffu);
    };
    useText(textColour);

    const float tree = treeWidth();
    // Whole rows only: a height of 100 with lines of 16 gives 6, and the 4 pixels left over stay
    // empty.
    visibleRows = lineHeight > 0 ? static_cast<int32_t>(bounds.h / lineHeight) : 0;
    OX_Rect box{bounds.x, bounds.y + textOffset, tree, lineHeight};
    const std::vector<Row> rows = displayedRows();
    rowCount = static_cast<int32_t>(rows.size());
    // What the last paint put at each row's place stands for the screen
    // where this paint does not reach, as long as the places stayed.
    std::vector<DrawnRow> before = std::move(drawnRows);
    drawnRows.clear();
    // Has to be compared before drawnBounds takes the new bounds on the next line, otherwise it
    // would be true at each paint.
    const bool placesStayed = sameRect(drawnBounds, bounds);
    drawnBounds = bounds;
    drawnVisible = visibleRows;
    // An empty tree is a valid paint: with a count of 0 instead of -1, redrawChangedRows() can
    // later see that rows have come.
    if (rowCount == 0) {
        drawnFirst = first;
        drawnCount = 0;
        return;
    }
    // Closes the gap at the bottom after rows have gone: with 10 rows, room for 6 and first at 7,
    // only 3 rows would show, so first becomes 4.
    if (rowCount - first < visibleRows) first = std::max(0, rowCount - visibleRows);
    drawnFirst = first;

    context->saveState();
    OX_Rect clip = bounds;
    // Keeps long names out of the scroll bar. The bar is drawn after restoreState() because this
    // clip would cut it off.
    if (rowCount > visibleRows) clip.w -= scrollbarWidth;
    context->setClipRect(clip);
    // Cleared over the whole tree from its root, so that folders which were scrolled away, lie
    // under a collapsed parent or are outside the display root lose the mark too. The loop below
    // sets it again for the rows on show.
    if (PresetRootFolder* root = list->getRoot()) root->forEachInTree([](PresetFolder* f) { f->setOnScreen(false); });

    // Stale counts of the rows about to show are taken before they are
    // drawn (briefly: what the budget leaves goes on in the timer), so that
    // the first paint shows them. Drawn as placeholders, their counts came
    // in at the next tick and the whole tree was painted a second time:
    // opening the browser painted most of it twice.
    const int32_t last = std::min(first + visibleRows, rowCount);
    bool anyPlaceholder = false;
    for (int32_t i = first; i < last; ++i) {
        PresetFolder* folder = rows[static_cast<size_t>(i)].folder;
        folder->setOnScreen(true);
        anyPlaceholder = anyPlaceholder || (folder->isCountDirty() && !folder->hasShownCount());
    }
    // Only the rows that would show a placeholder are counted here, and only
    // by a paint of the whole tree: one of some rows leaves the others on
    // screen as they were, and a count that changed one of those would not
    // show. A row with a number keeps it until the timer has counted it
    // again and painted the rows whose number changed.
    if (anyPlaceholder && !counted && painted.holds(bounds) && list->getDatabase(1)) {
        // Afterwards the names are fetched row by row in the drawing loop, so counts taken here
        // are in this same paint.
        list->restartFolderCounts();
        // Counting pauses while the user drags or scrolls.
        if (!mouseBusy) list->updateFolderCountsStep(true, kDrawCountBudgetSeconds, true);
    }

    PresetFolder* selected = list->getSelectedFolder();
    PresetFolder* menuFolder = folderAt(menuFolderPath);
    PresetFolder* dropTarget = folderAt(dropTargetPath);
    for (int32_t i = first; i < last; ++i) {
        const Row& row = rows[static_cast<size_t>(i)];
        PresetFolder* folder = row.folder;
        // One pixel less than the line, which leaves a gap between neighbouring highlights.
        // textYCorrection moves the highlight, the drop frame and the icon, while the text itself
        // stays where it is.
        const OX_Rect hilite{box.x, box.y + textYCorrection, tree, lineHeight - 1};
        OX_Colour* hiliteBack = getColour(kHiliteBack);
        // The selection wins: a selected folder whose context menu is open gets the filled bar and
        // not the outline as well.
        if (folder == selected) {
            if (hiliteBack) {
                context->setColour(hiliteBack);
                context->fillRect(hilite);
            }
            useText(getColour(kHiliteText) ? getColour(kHiliteText) : textColour);
        } else if (folder == menuFolder) {
            if (hiliteBack) {
                context->setColour(hiliteBack);
                context->strokeRect(hilite, 2);
            }
            useText(textColour);
        } else {
            useText(textColour);
        }
        if (folder == dropTarget)
            context->strokeRect(OX_Rect{box.x + 0.5f, box.y + textYCorrection + 0.5f, tree - 1, lineHeight - 2}, 1);
        // Depth 1 has no indent. With indent 16, iconDistance 12 and lineHeight 16, a row of depth
        // 3 starts at 32, its icon at 44 and its text at 60. mouseDownInTree() and doubleClick()
        // repeat this arithmetic and must change along with it.
        const float levelX = static_cast<float>(row.depth - 1) * indent;
        if (folder->childCount() > 0) {
            // A line of 16 gives a triangle of 14 * 0.45 = 6.3 pixels, centred in the line.
            // textOffset is taken off again, so the triangle stays in the unshifted line when the
            // text is moved.
            const float s = (lineHeight - 2) * 0.45f;
            const float x0 = levelX + box.x + 2;
            const float y0 = (box.y - textOffset) + (lineHeight - s) / 2;
            const vec2 right[] = {{x0, y0}, {x0 + s, y0 + s / 2}, {x0, y0 + s}};
            const vec2 down[] = {{x0, y0}, {x0 + s, y0}, {x0 + s / 2, y0 + s}};
            context->fillPolygon(folder->isExpanded() ? down : right, 3, nullptr);
        }
        float offset = levelX + iconDistance;
        // The icon sits on whole pixels, inside the row's highlight: half a
        // pixel off, every icon was resampled at every paint.
        OX_Graphic* icon = folder->getIcon(list->getHost(), true);
        // Without an icon the text moves up into the icon's place instead of leaving a gap.
        if (icon) {
            icon->drawScaled(context, OX_Rect{box.x + offset, box.y + textYCorrection, lineHeight - 2, lineHeight - 2},
                             0);
            offset += lineHeight;
        }
        const std::string text = folder->getDisplayName();
        context->drawText(text.c_str(), OX_Rect{box.x + offset, box.y, box.w - offset, box.h}, textAlignment,
                          textVAlignment);
        // The place on screen, not the index in the tree. A place this paint does not reach keeps
        // its earlier record; if there is none that still holds, it gets an empty one, which makes
        // redrawChangedRows() paint that row next time.
        const size_t k = static_cast<size_t>(i - first);
        if (overlaps(rowBand(i - first), painted))
            drawnRows.push_back(describeRow(row, selected, menuFolder, dropTarget, icon));
        else
            drawnRows.push_back(placesStayed && k < before.size() ? before[k] : DrawnRow{});
        box.y += lineHeight;
    }
    // Set only now that a record exists for each row on show; from here on redrawChangedRows() may
    // rely on it.
    drawnCount = rowCount;
    context->restoreState();
    if (rowCount > visibleRows) {
        drawScrollBar(context, tree);
    } else {
        // With no bar there is nothing to hit or drag: an empty rectangle contains no point, and
        // mouseDrag() gives up when pixelsPerRow is 0.
        trackRect = thumbRect = OX_Rect{};
        pixelsPerRow = 0;
    }
}

// Needs more rows than fit. With equal numbers the division for pixelsPerRow would be by zero,
// which is why draw() tests this before the call.
void OX_View_PresetManager::drawScrollBar(OX_Context* context, float tree) {
    context->saveState();
    context->setClipRect(bounds);
    // The half pixels put the one-pixel outline in the middle of a pixel, so that it is drawn
    // sharp.
    trackRect = OX_Rect{tree + 2 + bounds.x + 0.5f, bounds.y + 2 + 0.5f, 11, bounds.h - 4 - 1};
    if (OX_Colour* border = getColour(kScrollBorder)) {
        context->setColour(border);
        context->strokeRect(trackRect, 1);
    }
    const float usable = trackRect.h - 1;
    // The thumb's share of the track is the share of rows on show. With 99 usable pixels, 6 of 18
    // rows visible, the thumb is 33 high and a row is worth 66 / 12 = 5.5 pixels. At first 12, the
    // last position, it starts at 66 and ends exactly at 99.
    const float thumbHeight = usable * static_cast<float>(visibleRows) / static_cast<float>(rowCount);
    pixelsPerRow = (usable - thumbHeight) / static_cast<float>(rowCount - visibleRows);
    thumbRect = OX_Rect{trackRect.x + 0.5f, trackRect.y + 0.5f + static_cast<float>(first) * pixelsPerRow, 10,
                        thumbHeight};
    fillCapsuleRect(context, getColour(kScrollBar), thumbRect, true, false);
    context->restoreState();
}

OX_Rect OX_View_PresetManager::rowBand(int32_t place) const {
    // Everything a row draws (highlight, triangle, icon, text) lies within a
    // line of its place; half a line more on each side takes in glyphs that
    // reach out of it.
    const float top = bounds.y + textOffset + static_cast<float>(place) * lineHeight;
    // A positive textOffset counts upwards because the triangle is drawn without it and so lies
    // above the rest of the row. With lineHeight 16, textYCorrection 3 and no offset, `up` is 8,
    // `down` is 11 and the band is 35 high.
    const float up = std::max({0.0f, -textYCorrection, textOffset}) + lineHeight / 2;
    const float down = std::max(0.0f, textYCorrection) + lineHeight / 2;
    return OX_Rect{bounds.x, top - up, bounds.w, lineHeight + up + down};
}

OX_View_PresetManager::DrawnRow OX_View_PresetManager::describeRow(const Row& row, const PresetFolder* selected,
                                                                   const PresetFolder* menuFolder,
                                                                   const PresetFolder* dropTarget,
                                                                   OX_Graphic* icon) const {
    // Has to cover whatever makes one row look different from another in draw(). Something new
    // drawn there but not recorded here would keep its old look on screen until the next full
    // paint.
    DrawnRow d;
    d.folder = row.folder;
    d.icon = icon;
    d.text = row.folder->getDisplayName();
    d.depth = row.depth;
    d.look = static_cast<uint8_t>((row.folder->isExpanded() ? kLookExpanded : 0) |
                                  (row.folder->childCount() > 0 ? kLookParent : 0) |
                                  (row.folder == selected ? kLookSelected : 0) |
                                  (row.folder == menuFolder ? kLookMenu : 0) |
                                  (row.folder == dropTarget ? kLookDropTarget : 0));
    return d;
}

void OX_View_PresetManager::redrawChangedRows() {
    // Row by row works only against a valid record at the same bounds. Without one, or in edit
    // mode, the whole view is painted.
    if (!list || drawnCount < 0 || !databaseUsable() || !sameRect(drawnBounds, bounds) || isInEditMode()) {
        redraw();
        return;
    }
    const std::vector<Row> rows = displayedRows();
    const auto count = static_cast<int32_t>(rows.size());
    // The same correction draw() makes, but in a local variable: the check must foresee where the
    // next paint would start without moving the view itself.
    int32_t top = first;
    if (count - top < visibleRows) top = std::max(0, count - visibleRows);
    const int32_t last = std::min(top + visibleRows, count);
    // Rows that came, went or moved change the places and the scroll bar.
    if (count != drawnCount || top != drawnFirst || visibleRows != drawnVisible ||
        static_cast<size_t>(std::max(0, last - top)) != drawnRows.size()) {
        redraw();
        return;
    }
    PresetFolder* selected = list->getSelectedFolder();
    PresetFolder* menuFolder = folderAt(menuFolderPath);
    PresetFolder* dropTarget = folderAt(dropTargetPath);
    OX_PresetListHost* host = list->getHost();
    for (int32_t i = top; i < last; ++i) {
        const Row& row = rows[static_cast<size_t>(i)];
        const size_t k = static_cast<size_t>(i - top);
        if (describeRow(row, selected, menuFolder, dropTarget, row.folder->getIcon(host, true)) == drawnRows[k])
            continue;
        // The band reaches into the neighbouring rows. draw() sees that they overlap its clip and
        // records them anew as well.
        redrawPart(rowBand(i - top));
        // Painted with its look of now; until then it counts as changed.
        drawnRows[k] = DrawnRow{};
    }
}

void OX_View_PresetManager::redrawPart(const OX_Rect& part) {
    if (!viewMan || (editFlags & kEditHidden) || !isShown(true)) return;
    // Cut to the part that can be seen. An empty or zero-wide remainder, as for a row scrolled out
    // of an enclosing view, asks for no paint.
    const OX_Rect visible = getVisibleRect();
    const float x0 = std::max(part.x, visible.x), y0 = std::max(part.y, visible.y);
    const float x1 = std::min(part.x + part.w, visible.x + visible.w);
    const float y1 = std::min(part.y + part.h, visible.y + visible.h);
    if (x1 <= x0 || y1 <= y0) return;
    const OX_Rect r{x0, y0, x1 - x0, y1 - y0};
    // Under a parent that is not shown nothing of the tree is drawn; under
    // an overlay only a control of the overlay is (as redraw() decides).
    for (OX_ViewControl* c = getParentControl(); c; c = c->getParentControl())
        if (!c->isShown(true)) return;
    if (viewMan->isCoveredByOverlay(&r)) {
        bool onOverlay = false;
        // The view belongs to the overlay if it or one of its parents has a hit priority above 0.
        for (OX_ViewControl* c = this; c && !onOverlay; c = c->getParentControl()) onOverlay = c->getHitPriority() > 0;
        if (!onOverlay) return;
    }
    viewMan->invalidateRect(&r);
}

// ---------------------------------------------------------------------------
// Scrolling and mouse

void OX_View_PresetManager::mouseWheel(int32_t amount, uint32_t) {
    if (!list) return;
    // Positive amounts go towards the top. The last step also catches a tree shorter than the
    // view: with 4 rows and room for 6 the line above gives -2, which becomes 0.
    first -= amount;
    if (amount < 0 && rowCount - first < visibleRows) first = rowCount - visibleRows;
    first = std::max(0, first);
    redraw();
}

void OX_View_PresetManager::scrollToSelection() {
    if (!list) return;
    PresetFolder* selected = list->getSelectedFolder();
    const std::vector<Row> rows = displayedRows();
    // Worked out here and not taken from the last paint, because the view may have been resized,
    // or not painted at all, since then.
    visibleRows = lineHeight > 0 ? static_cast<int32_t>(bounds.h / lineHeight) : 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].folder != selected) continue;
        const auto index = static_cast<int32_t>(i);
        // Scrolls as little as needed: a row above the view becomes the first, one below it the
        // last, so index 12 with room for 6 gives first 7. A selection hidden under a collapsed
        // folder changes nothing. Only `first` is set; repainting is up to the caller.
        if (index < first) first = index;
        else if (index >= first + visibleRows) first = index - visibleRows + 1;
        return;
    }
}

bool OX_View_PresetManager::mouseDown(const vec2* point, uint32_t modifiers) {
    // Nothing to click before a list is connected.
    if (!list || !point) return false;
    // Divides the view into the tree and the scroll bar's zone. The zone does nothing while all
    // rows fit.
    if (point->x < bounds.x + treeWidth()) return mouseDownInTree(*point, modifiers);
    if (rowCount <= visibleRows) return false;
    if (modifiers & kControl) return performContextMenu(*point, modifiers, nullptr);
    if (inside(thumbRect, *point) && pixelsPerRow > 0) {
        thumbDrag = true;
        anchor = *point;
        return true;
    }
    if (pixelsPerRow <= 0) return false;
    // Elsewhere in the zone: the thumb jumps towards the click by whole rows.
    thumbDrag = true;
    // Pretends the thumb was grabbed at its centre and dragged to the click. With the centre at
    // 40, a click at 73 and 5.5 pixels per row, that moves 6 rows. The mouseUp() right after ends
    // the drag, so later movement does not scroll on.
    anchor = vec2{point->x, thumbRect.y + thumbRect.h / 2};
    mouseDrag(point);
    mouseUp(point);
    return true;
}

void OX_View_PresetManager::selectFolder(PresetFolder* folder) {
    // A null folder is ignored, so a failed lookup cannot clear the selection.
    if (list && folder) list->setSelectedFolder(folder, true);
}

// Expects a connected list; mouseDownInTree() has tested it. A folder without children takes the
// collapsing branch.
void OX_View_PresetManager::toggleExpansion(PresetFolder* folder) {
    PresetFolder* selected = list->getSelectedFolder();
    bool expanded = false;
    if (!folder->isExpanded() && folder->childCount() > 0) {
        folder->setExpanded(true);
        expanded = true;
    } else {
        folder->setExpanded(false);
        // Collapsing over the selection selects the collapsed folder.
        if (selected && folder->isSelfOrAncestorOf(selected)) selectFolder(folder);
    }
    // Expanding brings rows into view whose counts may be out of date. Collapsing restarts the
    // counts only if nothing was selected.
    if (expanded || !selected) list->restartFolderCounts();
    redraw();
}

bool OX_View_PresetManager::mouseDownInTree(vec2 point, uint32_t modifiers) {
    if (!list) return false;
    const std::vector<Row> rows = displayedRows();
    const int32_t index = rowIndexAt(point.y);
    const bool onRow = index >= 0 && index < static_cast<int32_t>(rows.size());
    // A context click works on empty space too; the menu then gets a null folder.
    if (modifiers & kControl)
        return performContextMenu(point, modifiers, onRow ? rows[static_cast<size_t>(index)].folder : nullptr);
    if (!onRow) return false;
    const Row row = rows[static_cast<size_t>(index)];
    const float localX = point.x - bounds.x;
    const float levelX = static_cast<float>(row.depth - 1) * indent;
    if (localX < levelX) return false;
    // For depth 2 with indent 16 and iconDistance 12, a click below 16 does nothing, one from 16
    // up to 28 opens or closes the folder, and one from 28 on selects it. Opening returns false
    // and starts no drag.
    if (localX < levelX + iconDistance) {
        toggleExpansion(row.folder);
        return false;
    }
    // Read before selectFolder(), so this is the path that was selected before the click.
    const std::string storedPath = list->getSelectedFolderPath();
    selectFolder(row.folder);
    PresetFolder* selected = list->getSelectedFolder();
    if (!selected) {
        // A file folder whose directory is gone: its parent's first child.
        const boost::filesystem::path parentPath = boost::filesystem::path(storedPath).parent_path();
        PresetFolder* parentFolder =
            list->getRoot() ? list->getRoot()->findDBPathInPresets(parentPath, false) : nullptr;
        if (parentFolder) selectFolder(parentFolder->childCount() > 0 ? parentFolder->childAt(0) : parentFolder);
        selected = list->getSelectedFolder();
        if (!selected) {
            redraw();
            return false;
        }
    }
    // Kept as a path because the tree can be rebuilt while the drag runs; writeItems(),
    // dragOperations() and promise() look the folder up again. It is taken from the selection,
    // which may differ from the clicked row after the fallback above.
    draggedPath = selected->getDBPath();
    if (list->getSharedDatabase() && !list->getDatabase(1)) {
        redraw();
        return false;
    }
    bool handled = false;
    if (selected->isDraggable(static_cast<int>(modifiers))) {
        const uint32_t keys = modifiers & (kShift | kCommand);
        // 1 for Shift alone, 2 for Shift with Command, 0 for the rest, Command alone included. The
        // folder's clipboard, drag operation and export calls all receive this mode.
        dragMode = keys == kShift ? 1 : keys == (kShift | kCommand) ? 2 : 0;
        dragClock = clock();
        if (viewMan) viewMan->startDrag(this, point);
        handled = true;
    }
    redraw();
    return handled;
}

void OX_View_PresetManager::mouseDrag(const vec2* point) {
    // Set for each drag, not just the thumb's, so that draw() and timer() leave the counting until
    // mouseUp().
    mouseBusy = true;
    if (!thumbDrag || !point || pixelsPerRow <= 0) return;
    // Cut to whole rows; the rest is kept because the anchor moves only by the rows taken. At 5.5
    // pixels per row, a move of 13 scrolls 2 rows, shifts the anchor by 11 and leaves 2 pixels for
    // the next call.
    auto steps = static_cast<int32_t>((point->y - anchor.y) / pixelsPerRow);
    if (steps == 0) return;
    // Steps become what the ends of the list allow. Past an end the anchor stays behind, so the
    // thumb does not move again until the mouse has come back to it.
    steps = std::clamp(first + steps, 0, std::max(0, rowCount - visibleRows)) - first;
    first += steps;
    anchor.y += static_cast<float>(steps) * pixelsPerRow;
    redraw();
}

void OX_View_PresetManager::mouseUp(const vec2*) {
    mouseBusy = false;
    thumbDrag = false;
}

void OX_View_PresetManager::doubleClick(const vec2* point, uint32_t) {
    if (!doubleClickSetsRoot || !list || !point || point->x >= bounds.x + treeWidth()) return;
    const std::vector<Row> rows = displayedRows();
    const int32_t index = rowIndexAt(point->y);
    if (index < 0 || index >= static_cast<int32_t>(rows.size())) return;
    const Row& row = rows[static_cast<size_t>(index)];
    // One indent further right than the limit for a click. At depth 2 with indent 16 and
    // iconDistance 12 it is 44, where the text starts after an icon 16 wide, so double clicks on
    // the triangle or icon do not change the root.
    if (point->x - bounds.x >= static_cast<float>(row.depth) * indent + iconDistance)
        list->setDisplayRootFolder(row.folder, true);
}

// ---------------------------------------------------------------------------
// Keys

bool OX_View_PresetManager::handleKeyEvent(int32_t code, uint32_t modifiers) {
    if (!list) return false;
    PresetFolder* selected = list->getSelectedFolder();
    switch (code) {
        case kKeyReturn:
            if (selected) {
                if (!selected->isExpanded() && selected->childCount() > 0) {
                    selected->setExpanded(true);
                    list->restartFolderCounts();
                } else {
                    selected->setExpanded(false);
                }
            }
            redraw();
            return true;
        case kKeyUp:
        case kKeyDown: {
            const std::vector<Row> rows = displayedRows();
            // Stays at the number of rows when the selection is not on show. Up then goes to the
            // last row, while Down finds no target and is passed to the base, as are both keys at
            // the ends of the tree.
            auto at = static_cast<int32_t>(rows.size());
            for (size_t i = 0; i < rows.size(); ++i)
                if (rows[i].folder == selected) at = static_cast<int32_t>(i);
            const bool shown = at < static_cast<int32_t>(rows.size());
            int32_t target = -1;
            if (code == kKeyUp) target = at - 1;  // not shown: the last row
            else if (shown) target = at + 1;
            if (target < 0 || target >= static_cast<int32_t>(rows.size()))
                return OX_ViewControl::handleKeyEvent(code, modifiers);
            selectFolder(rows[static_cast<size_t>(target)].folder);
            scrollToSelection();
            redraw();
            return true;
        }
        // Plus only opens and minus only closes, whereas Return switches between the two. All
        // three count as handled even without a selection.
        case '+':
            if (selected && !selected->isExpanded() && selected->childCount() > 0) {
                selected->setExpanded(true);
                list->restartFolderCounts();
            }
            redraw();
            return true;
        case '-':
            if (selected && selected->isExpanded()) selected->setExpanded(false);
            redraw();
            return true;
        default:
            break;
    }
    const bool ready = !list->getSharedDatabase() || list->getDatabase(1);
    // Compared for equality, so Command together with another modifier goes on to the base class.
    if (modifiers == kCommand && (code == 'c' || code == 'C') && ready && !list->getMarkedPaths().empty() && viewMan) {
        OX::Copy session = viewMan->beginCopy();
        list->writeToClipboard(list->getMarkedPaths(), session.clipboard());
        return true;
    }
    if (modifiers == kCommand && (code == 'v' || code == 'V') && ready && viewMan) {
        OX::Paste session = viewMan->beginPaste();
        list->copyFromClipboard(list->getSelectedFolder(), session.clipboard());
        return true;
    }
    return OX_ViewControl::handleKeyEvent(code, modifiers);
}

// ---------------------------------------------------------------------------
// Messages and timer

intptr_t OX_View_PresetManager::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    // For the messages that use this, `data` must be a C string with a list name; null matches no
    // list. It keeps a tree from following another module's messages.
    const auto named = [&] { return data && listName == static_cast<const char*>(data); };
    switch (message) {
        case kMsgFoldersChanged:
            // A save or a folder change: the rows whose look changed. Their
            // counts come in the tick after the change's own repaint.
            if (drawnCount >= 0) countsAfterChange = true;
            redrawChangedRows();
            break;
        // Asks for no paint of its own. If the counts that follow change a number, timer()
        // repaints the rows concerned. The flag is set only when there is a painted tree to
        // update.
        case kMsgListChanged:
            if (drawnCount >= 0) countsAfterChange = true;
            break;
        case kMsgSelectedFolderChanged:
            redraw();
            break;
        case kMsgModuleFoldersChanged:
            // The folders changed on disk: the tree is read again from there.
            if (list && data && list->getPresetFolderName() == static_cast<const char*>(data))
                list->handlePresetFoldersChanged(list->getSharedDatabase().get(), true);
            break;
        // The list may have been created after this view looked for it, so it is fetched again.
        // scrollToSelection() copes if there is still none.
        case kMsgSetupDone:
            if (!listName.empty()) fetchList(listName);
            scrollToSelection();
            break;
        case kMsgRootUp:
            if (list && named()) {
                PresetFolder* displayRoot = list->getDisplayRootFolder();
                // Going up ends at the list's root; a display root already there, or one without a
                // parent, stays.
                if (displayRoot && displayRoot != list->getRoot() && displayRoot->getParent())
                    list->setDisplayRootFolder(displayRoot->getParent(), true);
            }
            break;
        case kMsgRootTop:
            if (list && named()) list->setDisplayRootFolder(list->getRoot(), true);
            break;
        case kMsgShowSelectedFolder:
            if (list) {
                scrollToSelection();
                redraw();
            }
            break;
        case kMsgDatabaseReady:
            // A drag begun before the database was ready must not find a folder by its old path.
            draggedPath.clear();
            if (list) {
                if (!isInEditMode()) scrollToSelection();
                redraw();
            }
            break;
        default:
            break;
    }
    return OX_ViewControl::receive(sender, message, argument, data);
}

void OX_View_PresetManager::timer() {
    if (autoScroll != 0) {
        const double now = clock();
        // One row per interval, however often the timer runs. validateDrop() chooses the
        // direction, 1 for up and 2 for down, and restarts the wait on entering a zone.
        if (now - dragClock > kAutoScrollSeconds) {
            dragClock = now;
            const int32_t lastFirst = std::max(0, rowCount - visibleRows);
            if (autoScroll == 2) {
                if (first < lastFirst) {
                    ++first;
                    redraw();
                } else {
                    first = lastFirst;
                }
            } else if (first > 0) {
                --first;
                redraw();
            }
        }
    }
    if (pendingDatabaseNotice && databaseUsable()) {
        // Cleared before sending, so that the notice goes out once even if a receiver causes
        // another tick. The messages go through the root control and so can reach this view's own
        // receive() too.
        pendingDatabaseNotice = false;
        if (OX_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr) {
            for (int32_t message : {kMsgFoldersChanged, kMsgListChanged})
                root->send(0, message, 0, const_cast<char*>(listName.c_str()));
            // What the lists show, not the parameters: no full refresh.
            broadcastPresetDisplayChange(*viewMan, listName.c_str());
        }
    } else if (list) {
        if (list->isFolderListStale()) {
            list->updateFolderList();
        } else if (databaseUsable() && list->getSharedDatabase() && list->getSharedDatabase()->updateFailed()) {
            // Cleared before the box opens, so that a tick during the box does not report the same
            // failure again.
            list->getSharedDatabase()->clearUpdateFailed();
            if (viewMan) viewMan->showMessageBox("Refresh failed", "Preset database was not updated.", 1, 4);
        }
    }
    // Counting pauses while the user drags or scrolls, for a tick whose
    // paint of the tree counts the rows it shows, and for the tick that
    // paints a change just announced. What it counted repaints the rows whose
    // number changed.
    const bool paintComing = std::exchange(paintAsked, false);
    // Held one tick at most: changes announced at every tick (an install's
    // stream of presets) still let the counts come in every other tick.
    countsHeld = std::exchange(countsAfterChange, false) && !countsHeld;
    countedInTimer = false;
    // The counting step comes last in the condition, so it does not run when one of the tests
    // before it fails.
    if (list && !mouseBusy && !paintComing && !countsHeld && list->updateFolderCountsStep(isShown(true))) {
        // Set before asking for the repaint, because draw() reads it to avoid counting a second
        // time.
        countedInTimer = true;
        redrawChangedRows();
    }
    setWantsTimer(true);
}

// ---------------------------------------------------------------------------
// Drag source

void OX_View_PresetManager::writeItems(OX_Clipboard::Clipboard& clipboard) {
    PresetFolder* dragged = folderAt(draggedPath);
    if (!dragged) return;
    dragged->writeToClipboard(&clipboard, this, dragMode);
    // The position below describes one dragged row, so it is given only when exactly one item was
    // written.
    if (clipboard.items().size() != 1) return;
    const std::vector<Row> rows = displayedRows();
    int32_t depth = 0;
    auto index = static_cast<int32_t>(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].folder == dragged) {
            depth = rows[i].depth;
            index = static_cast<int32_t>(i);
        }
    // Where the dragged row's icon column begins. A row scrolled out of view, or not shown at all,
    // is held to the view's top or bottom edge. With first 4, index 7, lineHeight 16 and bounds.y
    // 20, y is 48 + 20 + 8 = 76.
    vec2 point{static_cast<float>(depth) * indent + iconDistance + bounds.x,
               static_cast<float>(std::clamp(index - first, 0, visibleRows)) * lineHeight + bounds.y + 8};
    if (viewMan) point = viewMan->viewToWindowPoint(point);
    clipboard.items().front().setUserData(OX_Clipboard::kPathItemPosition, vecT<float>{point.x, point.y});
}

int OX_View_PresetManager::dragOperations() {
    PresetFolder* dragged = folderAt(draggedPath);
    return dragged ? dragged->getDragOperations(dragMode) : OX_DragDrop::Copy;
}

std::string OX_View_PresetManager::getDragLabel() { return list ? list->getPresetType() : std::string(); }

OX_Clipboard::DragPreview OX_View_PresetManager::getDragPreview(const OX_Clipboard::Item& item, float, float) {
    OX_Clipboard::DragPreview preview;
    const OX_Clipboard::Entry* entry = item.entries().empty() ? nullptr : &item.entries().front();
    if (!entry || entry->flavour != OX_Clipboard::FileFlavour || !list) return preview;
    PresetFolder* folder = folderAt(draggedPath);
    // A promised file does not exist yet, so the folder being dragged stands for it. An entry with
    // a real path is looked up in the tree by that path; if it is not there, the preview stays
    // empty.
    if (!entry->promised) {
        const std::optional<std::string> path = item.getPath(std::nullopt);
        folder = path && list->getRoot() ? list->getRoot()->findFSPathInPresets(*path) : nullptr;
    }
    if (!folder) return preview;
    preview.width = bounds.w - 16;
    preview.height = lineHeight;
    if (entry->type != OX_Clipboard::PackedFolder) preview.graphic = folder->getIcon(list->getHost(), true);
    preview.label = folder->getDisplayName();
    preview.fontSize = textSize;
    return preview;
}

std::optional<std::string> OX_View_PresetManager::promise(const OX_Clipboard::Item& item, OX_Clipboard::Type,
                                                          const std::string& folder) {
    PresetFolder* dragged = folderAt(draggedPath);
    if (!dragged) return std::nullopt;
    const boost::filesystem::path written =
        dragged->exportTo(const_cast<OX_Clipboard::Item*>(&item), dragMode, boost::filesystem::path(folder));
    // An empty path means that nothing was written, and the receiver gets no file name.
    if (written.empty()) return std::nullopt;
    promisedPath = written.string();
    return promisedPath;
}

// ---------------------------------------------------------------------------
// Drop target

OX_DragDrop::DropStatus OX_View_PresetManager::validateDrop(OX_DragDrop::Session& session) {
    OX_DragDrop::DropStatus refused{0, "Not Allowed", "", "", 0};
    if (viewMan && viewMan->isPresetSystemBusy()) return refused;
    // A drag from a view of this editor must come from this module's list: the
    // tree labels its drags with the preset type, the preset rows with the
    // module name.
    if (OX_Clipboard::Initiator* initiator = session.clipboard().getInitiator()) {
        // Drags without an initiator skip this test; for them the target folder's checkDrop()
        // decides.
        const std::string label = initiator->getDragLabel();
        if (!list || (label != list->getPresetType() && label != list->getModuleName())) return refused;
    }
    if (!list) return refused;
    const vecT<float> at = session.location();
    if (at.y < bounds.y + kAutoScrollZone && first > 0) {
        // The wait restarts only on entering the zone. This method is called over and over during
        // a drag, and restarting it each time would keep the interval from ever running out. At
        // the end of the list the zone no longer scrolls, so its rows accept drops.
        if (autoScroll != 1) dragClock = clock();
        autoScroll = 1;
        return refused;
    }
    if (at.y > bounds.y + bounds.h - kAutoScrollZone && first + visibleRows < rowCount) {
        if (autoScroll != 2) dragClock = clock();
        autoScroll = 2;
        return refused;
    }
    autoScroll = 0;
    const std::vector<Row> rows = displayedRows();
    const int32_t index = rowIndexAt(at.y);
    PresetFolder* folder =
        index >= 0 && index < static_cast<int32_t>(rows.size()) ? rows[static_cast<size_t>(index)].folder : nullptr;
    if (!folder) {
        if (!dropTargetPath.empty()) redraw();
        dropTargetPath.clear();
        return refused;
    }
    OX_DragDrop::DropStatus status = folder->checkDrop(&session);
    // A refused drop gives an empty path, which also removes the frame from the folder marked
    // before. Comparing paths saves a repaint for each mouse move within the same row.
    const std::string path = status.operation != 0 ? folder->getDBPath() : std::string();
    if (path != dropTargetPath) redraw();
    dropTargetPath = path;
    return status;
}

void OX_View_PresetManager::dragExited(OX_DragDrop::Session&) {
    dropTargetPath.clear();
    autoScroll = 0;
    // Cleared here as well as in mouseUp(): if a drag ended without that call, the folder counts
    // would stay paused.
    mouseBusy = false;
    redraw();
}

bool OX_View_PresetManager::performDrop(OX_DragDrop::Session& session) {
    if ((viewMan && viewMan->isPresetSystemBusy()) || !list) return false;
    const std::vector<Row> rows = displayedRows();
    // The target is found again from the drop point and not from dropTargetPath, so the tree as it
    // is now decides. A drop below the last row makes nothing and returns false.
    const int32_t index = rowIndexAt(session.location().y);
    std::vector<std::string> made;
    if (index >= 0 && index < static_cast<int32_t>(rows.size()))
        made = rows[static_cast<size_t>(index)].folder->handleDrop(&session);
    // The drag's state is reset whether or not the folder took anything, or the frame and the
    // auto-scroll would outlive the drag.
    dropTargetPath.clear();
    autoScroll = 0;
    mouseBusy = false;
    redraw();
    return !made.empty();
}
