// Showing, scrolling and loading: layouts, drawing, hit test, mouse, wheel,
// keys and messages. The menu, clipboard and drag-and-drop side is in
// OX_View_PresetSelectorCommands.cpp.
#include "OX_View/Controls/PresetViews/OX_View_PresetSelector.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "OX_View/Controls/common/OX_CapsuleRect.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "ObjectLibrary/OX_PreferencesView.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"
#include "OrvexFrame/std/OX_StringUtils.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetListHost.h"
#include "OX_View/Controls/PresetViews/OX_ViewPresetLists.h"

// Shows the rows of a preset list in columns, scrolls them, and turns clicks, wheel steps and keys
// into loading, marking or dragging presets. The list pointer is looked up by module name and
// cached, while scrollOffset counts columns in the horizontal layout and lines in the vertical
// one. Drawing recomputes the row counts, pulls scrollOffset back into range and stores trackRect,
// thumbRect and scrollStep, and the mouse code reads those stored values. Input handlers can
// therefore leave an offset too large and rely on the redraw to limit it. Messages about the list
// lead back to the same scrolling and redraw steps.
const char OX_View_PresetSelector::kTypeName[] = "PresetSelector";

namespace {

const int32_t kTextKinds[] = {1540};
const OX_PortType kPorts[] = {{0, "MPreset", 1, kTextKinds}};
// initControl gets this array with kNumColours as its count, so names and colour slots have to be
// changed together.
const OX_String32 kColourNames[] = {"PresetSelectorBackground",
                                    "Text",
                                    "HiliteBack",
                                    "HiliteText",
                                    "ScrollBorder",
                                    "ScrollBar",
                                    "FavText",
                                    "FavHiliteText",
                                    "FavBack",
                                    "FavHiliteBack",
                                    "JunkText",
                                    "JunkHiliteText",
                                    "JunkBack",
                                    "JunkHiliteBack"};
// Ten entries, matching the literal 10 given to initControl. Drawing here reads slot 0 alone.
const OX_String32 kGraphicNames[] = {"PresetSelectorBackground", "unused", "unused", "unused", "unused",
                                     "unused",                   "unused", "unused", "unused", "unused"};
const OX_String32 kScrollTypeNames[] = {"vertical", "horizontal", "auto", ""};
const OX_String32 kAlignmentNames[] = {"left", "center", "right", ""};
const OX_String32 kVAlignmentNames[] = {"top", "center", "bottom", ""};
// No empty string ends this array, unlike the ones above; the preference descriptor passes its
// length of 2 explicitly.
const OX_String32 kScrollHorizontalNames[] = {"standard", "inverted"};

enum : int32_t {
    kMsgDisplayChanged = 71,
    kMsgListChanged = 72,
    kMsgFoldersChanged = 73,
    kMsgSetupDone = 75,
    kMsgRescanNeeded = 123,
    kMsgRowsOrMarks = 127,
};
// Bit values that are combined in one mask, so a single key is tested with & and an exact
// combination with ==.
enum : uint32_t { kShift = 1, kControl = 2, kOption = 4, kCommand = 8 };
enum : int32_t { kKeyLeft = 28, kKeyRight = 29, kKeyUp = 30, kKeyDown = 31 };

// Rounds up, so 13 rows at 5 to a column need 3 columns. A divisor of zero or less gives 0 rather
// than a division by zero.
int32_t ceilDiv(int32_t a, int32_t b) { return b > 0 ? (a + b - 1) / b : 0; }

// The right and bottom edges are outside, so touching rectangles never share a point and a
// rectangle without size contains none. clearScrollBar depends on the latter.
bool inside(const OX_Rect& r, vec2 p) { return p.x >= r.x && p.x < r.x + r.w && p.y >= r.y && p.y < r.y + r.h; }

// Rectangles that do not meet give a width or height of 0, never a negative one.
OX_Rect intersect(const OX_Rect& a, const OX_Rect& b) {
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    return OX_Rect{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

}  // namespace

OX_View_PresetSelector::OX_View_PresetSelector(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    resizeTypeH = 0;
    resizeTypeV = 0;
    weightH = 100;
    weightV = 100;
    makeDefaultName("PresetSelector");
    factory = &OX_View_PresetSelector::create;
    initControl(0, 1, kPorts, 0, nullptr, kNumColours, kColourNames, 10, kGraphicNames, false);
    // Text needs some colour even when none is set for the slot, so black is used if the view
    // manager has it.
    if (!getColour(kText) && viewMan)
        if (OX_Colour* black = viewMan->findColour("black")) setColour(black, kText);
}

OX_View_PresetSelector::~OX_View_PresetSelector() = default;

OX_ViewControl* OX_View_PresetSelector::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_PresetSelector(owner, rect);
}

int32_t OX_View_PresetSelector::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    // Each row holds the address of a member, so the descriptors are tied to this one control and
    // must not outlive it.
    const OX_PropertyDescriptor own[] = {
        intRow("Columns", &columns, nullptr, 1, 10, 1, 1),
        intRow("ScrollType", &scrollType, kScrollTypeNames, 0, 2, 0, 1),
        floatRow("Line Height", &lineHeight, 4, 99, 16, 1),
        floatRow("Font Size", &fontSize, 4, 99, 11, 1),
        floatRow("Text V-Offset", &textOffset, -40, 40, -2, 1),
        intRow("Label Text Alignment", &labelAlignment, kAlignmentNames, 0, 2, 0, 1),
        intRow("Label Text V-Alignment", &labelVAlignment, kVAlignmentNames, 0, 2, 1, 1),
    };
    return appendResizeProperties(out, 0, own, static_cast<int32_t>(std::size(own)));
}

// The base class handles the property first; this part adds what a changed column count or scroll
// type means for the layout.
void OX_View_PresetSelector::setProperty(const char* propertyName, int32_t id, const char* value) {
    OX_ViewControl::setProperty(propertyName, id, value);
    if (!propertyName || !value) return;
    if (std::strcmp(propertyName, "Columns") == 0) {
        columns = static_cast<int32_t>(std::strtol(value, nullptr, 10));
        // The column count decides the direction in auto mode alone; a fixed scroll type is not
        // affected by it.
        if (scrollType == kAuto) applyLayoutRule();
    } else if (std::strcmp(propertyName, "ScrollType") == 0) {
        // A value that matches none of the three names leaves scrollType as it was.
        if (std::strcmp(value, "horizontal") == 0) scrollType = kHorizontal;
        else if (std::strcmp(value, "vertical") == 0) scrollType = kVertical;
        else if (std::strcmp(value, "auto") == 0) scrollType = kAuto;
        applyLayoutRule();
    }
}

// Derives horizontalLayout from scrollType and columns, and returns whether it flipped. In auto
// mode one column scrolls vertically and 3 columns scroll sideways.
bool OX_View_PresetSelector::applyLayoutRule() {
    const bool before = horizontalLayout;
    if (scrollType == kHorizontal) horizontalLayout = true;
    else if (scrollType == kVertical) horizontalLayout = false;
    else horizontalLayout = columns != 1;
    return before != horizontalLayout;
}

OX_ViewControl* OX_View_PresetSelector::clone(uint32_t flags, OX_ViewControl* parentControl, float dx, float dy) {
    OX_ViewControl* copy = OX_ViewControl::clone(flags, parentControl, dx, dy);
    // The text settings are copied only if the base class really produced a selector; any other
    // result, null included, is returned untouched.
    if (auto* selector = dynamic_cast<OX_View_PresetSelector*>(copy)) {
        selector->fontSize = fontSize;
        selector->redraw();
        selector->labelAlignment = labelAlignment;
        selector->redraw();
        selector->labelVAlignment = labelVAlignment;
        selector->redraw();
        selector->textOffset = textOffset;
        selector->redraw();
    }
    return copy;
}

void OX_View_PresetSelector::getPreferenceDescriptors(std::vector<OX_PreferenceDescriptor*>& out) {
    // Shared by every control that scrolls sideways: one setting for all.
    static OX_PreferenceDescriptor scrollHorizontal{"All", "Scroll Horizontal", "standard", 0, 1,
                                                    kScrollHorizontalNames, 2, 4, 1};
    // The setting is offered in the horizontal layout alone because mouseWheel reads it only
    // there. The descriptor is static, so the pointer stays valid after the return.
    if (horizontalLayout) out.push_back(&scrollHorizontal);
}

// ---------------------------------------------------------------------------
// The list

ModulePresetList* OX_View_PresetSelector::getList() {
    // A failed lookup leaves the cache null, so the next call tries again. Code that changes
    // moduleName must reset the cache, or the control would keep showing the former list.
    if (list) return list;
    OX_View_Interface* vi = viewInterface();
    auto* wrapped = vi ? dynamic_cast<OX_ViewModulePresetList*>(vi->getModulePresetList(moduleName)) : nullptr;
    list = wrapped ? &wrapped->getList() : nullptr;
    return list;
}

// A list without a shared database passes at once. mouseDown asks this before it starts a drag.
bool OX_View_PresetSelector::isListReadyOrWithoutDatabase(ModulePresetList& l) {
    return !l.getSharedDatabase() || l.getDatabase(1);
}

// Gives the list to input handlers only when its database, if it shares one, can be had. This is
// the same test under which draw shows the updating text, so clicks and keys do nothing while that
// text is up.
ModulePresetList* OX_View_PresetSelector::usableList() {
    ModulePresetList* l = getList();
    if (!l) return nullptr;
    if (l->getSharedDatabase() && !l->getDatabase(0)) return nullptr;
    return l;
}

void OX_View_PresetSelector::connectParameterPort(int32_t port, const OX_parameter* parameter) {
    if (port == 0 && parameter) {
        // The length is bounded by the field size, so a name that fills the whole field without a
        // terminating zero is still read within its bounds.
        moduleName.assign(parameter->longName, strnlen(parameter->longName, sizeof parameter->longName));
        std::string display(parameter->shortName, strnlen(parameter->shortName, sizeof parameter->shortName));
        while (!display.empty() && std::isspace(static_cast<unsigned char>(display.back()))) display.pop_back();
        // The cached pointer belongs to the former module name and has to go before getList runs
        // again.
        list = nullptr;
        if (OX_View_Interface* vi = viewInterface()) {
            const float max = parameter->maxValue;
            // Converting a float that does not fit into uint32_t is undefined, so the range is
            // tested first. Zero, negative values, NaN and anything from 2^32 up become 0.
            const uint32_t options = max > 0 && max < 4294967296.0f ? static_cast<uint32_t>(max) : 0;
            // The list is created before getList, which looks it up under the same module name.
            vi->createModulePresetList(moduleName, display, 2, options);
            getList();
        }
    }
    OX_ViewControl::connectParameterPort(port, parameter);
}

void OX_View_PresetSelector::setListName(const std::string& name, OX_PresetNameTarget* saver) {
    moduleName = name;
    ownerSaver = saver;
    // The same object is kept under a second type so that receive can recognise it when its
    // deletion is announced. Both pointers become null for a null saver.
    ownerControl = dynamic_cast<OX_ViewControl*>(saver);
    list = nullptr;
    getList();
    redraw();
}

void OX_View_PresetSelector::setTargetPresetList(const std::string& name, OX_ViewControl* saver) {
    // A control that is not an OX_PresetNameTarget turns into null here, and the selector then has
    // nobody to notify.
    setListName(name, dynamic_cast<OX_PresetNameTarget*>(saver));
}

OX_ViewControl* OX_View_PresetSelector::getTargetOwnerSaver() const { return ownerControl; }

void OX_View_PresetSelector::setColumns(int32_t count) {
    if (count == columns) return;
    columns = count;
    // Scrolling to the current preset is needed only if the direction flipped, because
    // scrollOffset then changes its unit between lines and columns.
    if (scrollType == kAuto && applyLayoutRule()) makeCurrentPresetVisible();
}

void OX_View_PresetSelector::notifySaver(const std::string& presetName) {
    if (ownerSaver) ownerSaver->setPresetName(0, presetName);
}

void OX_View_PresetSelector::buildMarkIcons() {
    markIcons.clear();
    ModulePresetList* l = getList();
    OX_PresetListHost* host = l ? l->getHost() : nullptr;
    if (!host) return;
    // The position in markIcons is the mark number itself, with 0 for junk. A graphic that is not
    // found is still pushed as null, so the later icons keep their places; drawRow tests for null.
    const int count = l->getFavouriteMarkCount();
    for (int mark = 0; mark < count; ++mark)
        markIcons.push_back(host->findGraphic(mark == 0 ? std::string("JunkIcon") : "FavIcon-" + std::to_string(mark)));
}

// ---------------------------------------------------------------------------
// Layout numbers

void OX_View_PresetSelector::updateRowsPerColumn(ModulePresetList& l) {
    // Whole rows only: a height of 100 with a line height of 16 gives 6.
    int32_t rows = lineHeight > 0 ? static_cast<int32_t>(bounds.h / lineHeight) : 0;
    if (rows == 0) return;  // the height holds no row: keep what was there
    const auto n = static_cast<int32_t>(l.getItems().size());
    // The horizontal scroll bar takes the place of the last row. A fixed horizontal type gives it
    // up only on overflow: with 2 columns of 6 rows, 12 presets keep 6 rows but 13 leave 5. Auto
    // mode gives it up whatever the list length.
    if (scrollType == kHorizontal && columns * rows < n) --rows;
    else if (scrollType == kAuto) --rows;
    // Giving up the scroll bar's row may leave none: one row stays.
    rowsPerColumn = std::max(1, rows);
}

// drawRows and presetAtPoint both divide the width by this number, so a click in the horizontal
// layout lands in the column that was drawn there.
int32_t OX_View_PresetSelector::shownColumns(int32_t n) const {
    const int32_t cols = std::max(1, columns);
    // Rows that all fit in fewer columns than there are share the width
    // among those: a row's bar then spans the list, not a part of it.
    if (!horizontalLayout || rowsPerColumn <= 0 || cols * rowsPerColumn < n) return cols;
    // For example, 7 presets at 5 rows per column fill 2 of 3 columns, so each gets half the
    // width. An empty list still counts as one column, which keeps the divisor above zero.
    return std::clamp(ceilDiv(n, rowsPerColumn), 1, cols);
}

// Sets how many presets one column holds from top to bottom of the scrolled area. It is at least
// the visible height, so 10 presets in 2 columns with 8 visible rows split 8 and 2, while 30
// presets give 15 lines each.
void OX_View_PresetSelector::updateVerticalLines(int32_t n) {
    visibleRows = lineHeight > 0 ? static_cast<int32_t>(bounds.h / lineHeight) : 0;
    lines = std::max(ceilDiv(n, std::max(1, columns)), visibleRows);
}

// Pulls scrollOffset back after the list has become shorter, without waiting for the next drawing.
void OX_View_PresetSelector::clampScrollOffset() {
    ModulePresetList* l = getList();
    if (!l) return;
    const auto n = static_cast<int32_t>(l->getItems().size());
    if (horizontalLayout) {
        updateRowsPerColumn(*l);
        if (rowsPerColumn <= 0) return;
        if (columns * rowsPerColumn < n) {
            const int32_t total = ceilDiv(n, rowsPerColumn);
            // The last page has to stay full: 13 presets at 5 rows make 3 columns, so with 2 shown
            // the offset can be 1 at most. The lower limit comes second because the subtraction
            // can go below zero.
            if (scrollOffset + columns > total) scrollOffset = total - columns;
            scrollOffset = std::max(0, scrollOffset);
        } else {
            scrollOffset = 0;
        }
    } else {
        updateVerticalLines(n);
        // With 15 lines and 8 visible, an offset of 10 would leave 5 lines on screen and is set
        // back to 7.
        if (lines - scrollOffset < visibleRows) scrollOffset = std::max(0, lines - visibleRows);
    }
}

// ---------------------------------------------------------------------------
// Drawing

void OX_View_PresetSelector::clearScrollBar() {
    // Empty rectangles contain no point and a step of 0 stops the thumb code, so a bar that is no
    // longer drawn cannot be clicked or dragged.
    trackRect = OX_Rect{};
    thumbRect = OX_Rect{};
    scrollStep = 0;
}

void OX_View_PresetSelector::draw(OX_Context* context) {
    ModulePresetList* l = getList();
    if (!l || !context) return;
    context->setFontSize(fontSize);
    if (OX_Graphic* background = getGraphic(0)) background->drawScaled(context, bounds, 0);
    // The colour is filled over the background graphic just drawn, so the order of the two
    // matters.
    if (OX_Colour* background = getColour(kBackground)) {
        context->setColour(background);
        context->fillRect(bounds);
    }
    if (OX_Colour* text = getColour(kText)) context->setColour(text);
    else context->setColourComponents(0x000000ffu);
    // Both message cases clear the scroll bar before they return, since the rectangles of an
    // earlier drawing would otherwise still react to the mouse.
    if (l->getSharedDatabase() && !l->getDatabase(0)) {
        clearScrollBar();
        const std::string text = viewMan ? viewMan->translate("updating database...") : "updating database...";
        context->drawText(text.c_str(), bounds, 1, 1);
        return;
    }
    if (l->getItems().empty()) {
        clearScrollBar();
        const std::string text = viewMan ? viewMan->translate("folder empty") : "folder empty";
        context->drawText(text.c_str(), bounds, 1, 1);
        return;
    }
    drawRows(context, *l);
}

// Paints one row in the order background, frame, text, icon. Both layouts use it and differ only
// in the rectangles they pass.
void OX_View_PresetSelector::drawRow(OX_Context* context, ModulePresetList& l, const PresetListItem& row,
                                     const OX_Rect& cell, const OX_Rect& text, const OX_Rect& icon) {
    const bool marked = l.isPresetMarked(&row);
    const int32_t mark = row.getFavouriteMark();
    // Marks from 1 up are favourites and 0 is junk; a negative value is neither and gets no icon.
    const bool favourite = mark >= 1, junk = mark == 0;
    OX_Colour* back = nullptr;
    // A marked row prefers the favourite or junk highlight and falls back to the general one. If
    // no highlight colour is set at all, the next block uses the unmarked colour, and with none of
    // these the row has no fill.
    if (marked) {
        back = getColour(kHiliteBack);
        if (favourite && getColour(kFavHiliteBack)) back = getColour(kFavHiliteBack);
        if (junk && getColour(kJunkHiliteBack)) back = getColour(kJunkHiliteBack);
    }
    if (!back) {
        if (favourite) back = getColour(kFavBack);
        if (junk) back = getColour(kJunkBack);
    }
    if (back) {
        context->setColour(back);
        context->fillRect(cell);
    }
    // The row is recognised by its path, not by pointer or index, so the frame stays with the
    // right preset when the rows are rebuilt. A marked row already stands out and gets no frame.
    if (!marked && !menuRowPath.empty() && row.getFilePath() == menuRowPath)
        if (OX_Colour* frame = getColour(kHiliteBack)) {
            context->setColour(frame);
            context->strokeRect(cell, 2);
        }

    OX_Colour* ink = getColour(kText);
    // Replaces the ink only if the slot holds a colour, so later calls refine earlier ones and an
    // unset slot keeps the more general colour.
    const auto over = [&](int32_t slot) {
        if (OX_Colour* c = getColour(slot)) ink = c;
    };
    if (marked) {
        over(kHiliteText);
        if (favourite) over(kFavHiliteText);
        if (junk) over(kJunkHiliteText);
    } else {
        if (favourite) over(kFavText);
        if (junk) over(kJunkText);
    }
    if (ink) context->setColour(ink);
    else context->setColourComponents(0x000000ffu);
    // The text clip has to end before the icon is drawn, because the icon lies to the left of the
    // text rectangle.
    context->saveState();
    context->setClipRect(intersect(text, bounds));
    context->drawText(row.getDisplayName().c_str(), text, labelAlignment, labelVAlignment);
    context->restoreState();

    // markIcons is empty until the setup message has been received, and a mark can exceed its
    // size, so the index is tested before use.
    if (mark >= 0 && static_cast<size_t>(mark) < markIcons.size() && markIcons[static_cast<size_t>(mark)])
        markIcons[static_cast<size_t>(mark)]->drawScaled(context, icon, 0);
}

// Lays out the visible rows, column by column from top to bottom, and leaves behind the scroll bar
// geometry for the mouse code. Row counts and scrollOffset are brought up to date first, since
// every position below is derived from them.
void OX_View_PresetSelector::drawRows(OX_Context* context, ModulePresetList& l) {
    const std::vector<PresetListItem>& rows = l.getItems();
    const auto n = static_cast<int32_t>(rows.size());
    const int32_t cols = std::max(1, columns);
    const float lh = lineHeight;

    if (!horizontalLayout) {
        // Rows step by the line height, which also sets how many are visible.
        columnWidth = static_cast<float>((static_cast<int32_t>(bounds.w) - static_cast<int32_t>(kScrollReserve)) / cols);
        updateVerticalLines(n);
        if (lines - scrollOffset < visibleRows) scrollOffset = std::max(0, lines - visibleRows);
        const float firstTop = bounds.y + textOffset - lh * static_cast<float>(scrollOffset);
        // Only the lines inside the band can pass the test below.
        const int32_t from = std::max(0, scrollOffset - 1);
        const int32_t to = std::min(lines, scrollOffset + visibleRows + 2);
        for (int32_t c = 0; c < cols; ++c) {
            const float x = bounds.x + static_cast<float>(c) * columnWidth;
            for (int32_t i = from; i < to; ++i) {
                const int32_t index = c * lines + i;
                if (index >= n) break;
                const float top = firstTop + static_cast<float>(i) * lh;
                // A row may start up to 8 units above the list, which leaves room for a negative
                // textOffset, but must start more than 8 units above the lower edge.
                if (!(top > bounds.y - 8 && top < bounds.y + bounds.h - 8)) continue;
                const OX_Rect cell{x, top + 3, columnWidth, lh - 2};
                const OX_Rect text{x + lh, top, columnWidth - lh, lh};
                const OX_Rect icon{x, top + 3, lh - 2, lh - 2};
                drawRow(context, l, rows[static_cast<size_t>(index)], cell, text, icon);
            }
        }
        if (lines > visibleRows && lines > 0) {
            trackRect = OX_Rect{bounds.x + static_cast<float>(cols) * columnWidth + 2.5f, bounds.y + 2.5f, 11,
                                bounds.h - 5};
            if (OX_Colour* border = getColour(kScrollBorder)) {
                context->setColour(border);
                context->strokeRect(trackRect, 1);
            }
            const float usable = trackRect.h - 1;
            // The thumb covers the visible share of the track. With 100 usable units, 8 of 20
            // lines visible, it is 40 high and scrollStep is 60 / 12 = 5. The largest offset, 12,
            // then puts its lower end exactly at the end of the track.
            const float thumbHeight = usable * static_cast<float>(visibleRows) / static_cast<float>(lines);
            scrollStep = (usable - thumbHeight) / static_cast<float>(lines - visibleRows);
            thumbRect = OX_Rect{trackRect.x + 0.5f, trackRect.y + 0.5f + static_cast<float>(scrollOffset) * scrollStep,
                                10, thumbHeight};
            if (OX_Colour* bar = getColour(kScrollBar)) fillCapsuleRect(context, bar, thumbRect, true, false);
        } else {
            clearScrollBar();
        }
        return;
    }

    updateRowsPerColumn(l);
    if (rowsPerColumn <= 0) return;
    const int32_t rows_ = rowsPerColumn;
    const int32_t capacity = cols * rows_;
    int32_t totalColumns = 0;
    if (capacity < n) {
        totalColumns = ceilDiv(n, rows_);
        // Input handlers leave the upper limit open, and it is applied here, before any row
        // position is computed.
        if (scrollOffset + cols > totalColumns) scrollOffset = totalColumns - cols;
        scrollOffset = std::max(0, scrollOffset);
    } else {
        scrollOffset = 0;
    }
    columnWidth = static_cast<float>(static_cast<int32_t>(bounds.w) / shownColumns(n));
    const int32_t first = scrollOffset * rows_;
    // The last page may be only partly filled, so the number of rows left also limits the count.
    const int32_t count = std::min(capacity, n - first);
    for (int32_t k = 0; k < count; ++k) {
        const int32_t col = k / rows_, r = k % rows_;
        const float x = bounds.x + static_cast<float>(col) * columnWidth;
        const float top = bounds.y + textOffset + static_cast<float>(r) * lh;
        context->saveState();
        // Limits the row to its own column and to the list, so nothing spills into the
        // neighbouring column or below the control.
        context->setClipRect(intersect(OX_Rect{x, top, columnWidth, bounds.h}, bounds));
        const OX_Rect cell{x, top + 3, columnWidth, lh - 2};
        const OX_Rect text{x + lh, top, columnWidth - lh, lh};
        const OX_Rect icon{x, top + 3, lh - 2, lh - 2};
        drawRow(context, l, rows[static_cast<size_t>(first + k)], cell, text, icon);
        context->restoreState();
    }
    if (capacity < n) {
        trackRect = OX_Rect{bounds.x + 0.5f, bounds.y + bounds.h - 12 + 0.5f, bounds.w - 1, 11};
        if (OX_Colour* border = getColour(kScrollBorder)) {
            context->setColour(border);
            context->strokeRect(trackRect, 1);
        }
        // One step is the share of a single column, and the thumb is as wide as the columns on
        // screen. A usable width of 300 with 6 columns in all and 2 shown gives a step of 50 and a
        // thumb of 100.
        scrollStep = (trackRect.w - 1) / static_cast<float>(totalColumns);
        thumbRect = OX_Rect{trackRect.x + 0.5f + static_cast<float>(scrollOffset) * scrollStep, trackRect.y + 0.5f,
                            static_cast<float>(cols) * scrollStep, 10};
        if (OX_Colour* bar = getColour(kScrollBar)) fillCapsuleRect(context, bar, thumbRect, true, true);
    } else {
        clearScrollBar();
    }
}

// ---------------------------------------------------------------------------
// Hit test and scrolling to a row

const PresetListItem* OX_View_PresetSelector::presetAtPoint(vec2 point) {
    ModulePresetList* l = getList();
    if (!l || bounds.w <= 0 || lineHeight <= 0) return nullptr;
    const auto n = static_cast<int32_t>(l->getItems().size());
    const int32_t cols = std::max(1, columns);
    int32_t index = -1;
    if (horizontalLayout) {
        if (rowsPerColumn <= 0) return nullptr;
        // With 3 columns over a width of 300, x = 150 and offset 2 give 1.5 + 2, so column 3. At 5
        // rows per column, row 2 in it is preset 17.
        const auto column = static_cast<int32_t>(static_cast<float>(shownColumns(n)) * (point.x - bounds.x) / bounds.w +
                                                 static_cast<float>(scrollOffset));
        const auto row = static_cast<int32_t>((point.y - bounds.y) / lineHeight);
        // A point below the last row, such as on the scroll bar, would otherwise count as a row of
        // the next column.
        if (row >= rowsPerColumn) return nullptr;
        index = column * rowsPerColumn + row;
    } else {
        if (n == 0) return nullptr;
        const int32_t visible = static_cast<int32_t>(bounds.h / lineHeight);
        // Has to follow the same rule as updateVerticalLines, or the column part of the index
        // would be wrong.
        const int32_t hitLines = std::max(ceilDiv(n, cols), visible);
        const float usable = hitLines > visible ? bounds.w - kScrollReserve : bounds.w;
        if (point.x >= bounds.x + usable) return nullptr;
        const auto row = static_cast<int32_t>((point.y - bounds.y) / lineHeight);
        const int32_t width = static_cast<int32_t>(usable) / cols;
        if (width <= 0) return nullptr;
        const auto column = static_cast<int32_t>((point.x - bounds.x) / static_cast<float>(width));
        index = column * hitLines + row + scrollOffset;
    }
    return index >= 0 && index < n ? l->getPresetAt(index) : nullptr;
}

void OX_View_PresetSelector::scrollToIndex(int32_t index) {
    ModulePresetList* l = getList();
    if (!l) return;
    const auto n = static_cast<int32_t>(l->getItems().size());
    if (horizontalLayout) {
        if (rowsPerColumn <= 0) updateRowsPerColumn(*l);
        if (rowsPerColumn <= 0) return;
        // A row already on screen causes no movement. Otherwise its column becomes the first one:
        // at 5 rows and 2 columns, index 12 sets the offset to 2, and drawing reduces that if the
        // last page would not be full.
        if (index < scrollOffset * rowsPerColumn || index >= (scrollOffset + columns) * rowsPerColumn)
            scrollOffset = index / rowsPerColumn;
        return;
    }
    const int32_t visible = lineHeight > 0 ? static_cast<int32_t>(bounds.h / lineHeight) : 0;
    const int32_t lineCount =
        std::max(ceilDiv(n, std::max(1, columns)), visible - (scrollType == kAuto ? 1 : 0));
    if (lineCount <= 0) return;
    const int32_t r = index % lineCount;
    if (r >= scrollOffset + visible) scrollOffset = r - visible + 1;
    if (r < scrollOffset) scrollOffset = r;
}

void OX_View_PresetSelector::makeCurrentPresetVisible() {
    if (ModulePresetList* l = getList()) scrollToRow(l->findCurrentPreset().second, __LINE__);
}

void OX_View_PresetSelector::makePresetFileVisible(const std::string& fileName) {
    if (ModulePresetList* l = getList()) scrollToRow(l->findPresetByFileName(fileName).second, __LINE__);
}

// A negative index means the preset was not found; that is only logged, with the caller's line
// number, and the scroll position stays. The redraw happens in both cases.
void OX_View_PresetSelector::scrollToRow(int32_t index, int32_t line) {
    ModulePresetList* l = getList();
    if (!l) return;
    if (index < 0) {
        OX_STD::print("makeCurrentPresetVisible failed. name: %s%s (%s:%d)", l->getCurrentPresetName().c_str(),
                      l->getCurrentPresetExtension().c_str(), "OX_View/OX_View_PresetSelector", line);
    } else {
        scrollToIndex(index);
    }
    redraw();
}

bool OX_View_PresetSelector::isAnyPresetFileVisible(const std::vector<std::string>& fileNames) {
    ModulePresetList* l = getList();
    if (!l) return false;
    const auto n = static_cast<int32_t>(l->getItems().size());
    int32_t first = 0, last = 0;  // the visible index range [first, last)
    if (horizontalLayout) {
        first = scrollOffset * rowsPerColumn;
        last = first + columns * rowsPerColumn;
    } else {
        updateVerticalLines(n);
        // Every column shows the lines offset .. offset + visible rows.
        for (const std::string& file : fileNames) {
            const int32_t index = l->findPresetByFileName(file).second;
            if (index < 0 || lines <= 0) continue;
            // All columns scroll together, so only the line within the column decides whether a
            // preset is on screen.
            const int32_t line = index % lines;
            if (line >= scrollOffset && line < scrollOffset + visibleRows) return true;
        }
        return false;
    }
    for (const std::string& file : fileNames) {
        const int32_t index = l->findPresetByFileName(file).second;
        // The last page can reach past the end of the list, so the range is cut at the number of
        // presets.
        if (index >= first && index < std::min(last, n)) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Mouse

bool OX_View_PresetSelector::mouseDown(const vec2* point, uint32_t modifiers) {
    ModulePresetList* l = usableList();
    if (!l || !point) return false;
    // 0 means that this press has not taken the thumb; mouseDrag relies on the reset at each
    // press.
    thumbDrag = 0;

    if (inside(trackRect, *point)) {
        if (scrollStep <= 0) return false;
        if (inside(thumbRect, *point)) {
            grabPoint = *point;
            thumbDrag = 1;
            return true;
        }
        if (horizontalLayout) {
            scrollOffset = point->x < thumbRect.x ? std::max(0, scrollOffset - 1) : scrollOffset + 1;
        } else {
            // The thumb is as high as the visible rows times the step, so this is about one
            // screenful of lines. The upper limit is left to the redraw.
            const auto page = static_cast<int32_t>(thumbRect.h / scrollStep);
            scrollOffset = point->y < thumbRect.y ? std::max(0, scrollOffset - page) : scrollOffset + page;
        }
        redraw();
        return false;
    }

    const PresetListItem* clicked = presetAtPoint(*point);
    // Control goes before any marking or loading, so opening the menu leaves those alone. The row
    // may be null here, for a click on empty space.
    if (modifiers & kControl) return optionsMenu(*point, modifiers, clicked);
    if (!clicked) {
        l->clearMarkedPresets(true);
        redraw();
        return false;
    }
    // Loading and marking may rebuild the rows: the row is found again by path.
    const std::string path = clicked->getFilePath();
    const auto again = [l, &path] { return l->findPresetByPath(path); };
    const bool shift = (modifiers & kShift) != 0, command = (modifiers & kCommand) != 0;

    // Neither key and both keys together count as a plain click.
    if (shift == command) {
        // Pressing on one of several marked rows keeps them all marked, so that the whole group
        // can be dragged; nothing is loaded.
        if (l->isPresetMarked(clicked) && l->getMarkedPaths().size() > 1) {
            redraw();
        } else {
            // The name is copied before loadPreset, because a rebuild of the rows would leave the
            // clicked pointer dangling.
            const std::string presetName = clicked->getName();
            l->loadPreset(clicked);
            redraw();
            if (ownerSaver) {
                // Whole characters in fewer bytes than the list's longest name.
                const uint64_t max = l->getMaxNameLength();
                // A maximum of 0 means no limit, and the name is passed on whole.
                notifySaver(max > 0 ? OX_STD::truncateUtf8String(presetName, static_cast<size_t>(max)) : presetName);
            }
        }
    } else if (command) {
        if (l->isPresetMarked(clicked)) l->unmarkPreset(clicked, true);
        else l->markPreset(clicked, true);
        redraw();
    } else {
        const auto current = l->findCurrentPreset();
        if (!current.first) {
            l->markPreset(clicked, false);
        } else if (l->isPresetMarked(clicked)) {
            // Takes back marks from the most recent one until the clicked row is the last marked,
            // which shortens an extended selection.
            while (const PresetListItem* last = l->getLastMarkedPreset()) {
                if (last->getFilePath() == path) break;
                l->unmarkPreset(last, false);
            }
        } else {
            // The pointer difference is valid only while the clicked row still lies in the current
            // row array, so it is taken before any mark changes.
            const auto clickedIndex = static_cast<int32_t>(clicked - l->getItems().data());
            std::vector<std::string> range;
            const int32_t a = std::min(clickedIndex, current.second), b = std::max(clickedIndex, current.second);
            // Paths are collected up front, since pointers and indexes could go stale while the
            // loop below changes marks.
            for (int32_t i = a; i <= b && i >= 0; ++i) range.push_back(l->getPresetAt(i)->getFilePath());
            // The clicked row ends up the most recent mark: walk towards it.
            if (clickedIndex < current.second) std::reverse(range.begin(), range.end());
            for (const std::string& p : range) {
                const PresetListItem* r = l->findPresetByPath(p);
                if (!r) continue;
                // A row that is already marked is unmarked first so that marking it again moves it
                // to the end of the order. Extending from row 5 back to row 2 marks 5, 4, 3, 2.
                if (l->isPresetMarked(r)) l->unmarkPreset(r, false);
                l->markPreset(r, false);
            }
        }
        l->sendPresetListViewUpdate();
        redraw();
    }

    const PresetListItem* now = again();
    // A command-click that just removed the mark ends here without a drag, as does a row that has
    // vanished from the list.
    if (now && l->isPresetMarked(now) && isListReadyOrWithoutDatabase(*l)) {
        dragModifiers = modifiers;
        if (viewMan) viewMan->startDrag(this, *point);
        return true;
    }
    return false;
}

void OX_View_PresetSelector::mouseDrag(const vec2* point) {
    // A drag that did not begin on the thumb is set to -1 and stays ignored until the next press,
    // even if the pointer crosses the thumb.
    if (thumbDrag == 0) thumbDrag = -1;
    if (thumbDrag != 1 || !point || scrollStep <= 0) return;
    if (horizontalLayout) {
        const auto steps = static_cast<int32_t>((point->x - grabPoint.x) / scrollStep);
        if (steps == 0) return;
        scrollOffset = std::max(0, scrollOffset + steps);
        // The grab point advances only by the whole steps used, so the rest is not lost: 13 units
        // at a step of 5 scroll by 2 and leave 3 for the next movement.
        grabPoint.x += static_cast<float>(steps) * scrollStep;
        redraw();
        return;
    }
    auto steps = static_cast<int32_t>((point->y - grabPoint.y) / scrollStep);
    if (steps == 0) return;
    ModulePresetList* l = getList();
    const int32_t n = l ? static_cast<int32_t>(l->getItems().size()) : 0;
    const int32_t maxOffset = std::max(0, ceilDiv(n, std::max(1, columns)) - visibleRows);
    // The movement is limited here so that the grab point does not run ahead at either end of the
    // list. An offset already beyond maxOffset is accepted as the upper limit, which avoids a
    // sudden jump back.
    steps = std::clamp(scrollOffset + steps, 0, std::max(scrollOffset, maxOffset)) - scrollOffset;
    if (steps == 0) return;
    scrollOffset += steps;
    grabPoint.y += static_cast<float>(steps) * scrollStep;
    redraw();
}

void OX_View_PresetSelector::mouseUp(const vec2*) { redraw(); }

void OX_View_PresetSelector::doubleClick(const vec2* point, uint32_t modifiers) {
    // The second press of a quick pair on the track counts as one more scroll step. The thumb and
    // the rows are left out, so a double click there does not load or grab again.
    if (point && scrollStep > 0 && inside(trackRect, *point) && !inside(thumbRect, *point))
        mouseDown(point, modifiers);
}

void OX_View_PresetSelector::mouseWheel(int32_t amount, uint32_t) {
    if (!usableList()) return;
    if (horizontalLayout) {
        const char* direction = viewMan ? viewMan->getPreferenceValue("All", "Scroll Horizontal", 0) : nullptr;
        // The inversion applies sideways only. Without the inverted setting, a positive amount
        // raises the offset in the horizontal layout and lowers it in the vertical one.
        if (direction && std::strcmp(direction, "inverted") == 0) amount = -amount;
        scrollOffset += amount;
    } else {
        scrollOffset -= amount;
    }
    // Only the lower limit is applied here; the redraw takes care of the upper one.
    scrollOffset = std::max(0, scrollOffset);
    redraw();
}

// ---------------------------------------------------------------------------
// Keys

bool OX_View_PresetSelector::handleKeyEvent(int32_t code, uint32_t modifiers) {
    ModulePresetList* l = usableList();
    if (!l) return false;
    // Runs after the selection has moved: the row count is refreshed first because scrolling
    // sideways depends on it, and the owner is told the new name last.
    const auto followUp = [this, l] {
        updateRowsPerColumn(*l);
        makeCurrentPresetVisible();
        notifySaver(l->getCurrentPresetName());
    };
    switch (code) {
        case kKeyUp:
            // The key counts as handled even though there is no listed preset to move from.
            if (!l->isCurrentPresetListed()) return true;
            l->selectPreviousPreset();
            followUp();
            return true;
        case kKeyDown:
            if (l->isCurrentPresetListed()) {
                l->selectNextPreset();
                followUp();
                return true;
            }
            // With no listed preset, Down starts at the first row. If there is none, the key is
            // reported as not handled.
            if (const PresetListItem* first = l->getPresetAt(0)) {
                l->loadPreset(first);
                redraw();
                return true;
            }
            return false;
        case kKeyLeft:
        case kKeyRight: {
            if (columns <= 1 || !l->isCurrentPresetListed()) return false;
            // A column holds rowsPerColumn rows sideways and `lines` rows
            // in the vertical layout.
            if (horizontalLayout) updateRowsPerColumn(*l);
            else updateVerticalLines(static_cast<int32_t>(l->getItems().size()));
            const int32_t perColumn = horizontalLayout ? rowsPerColumn : lines;
            if (perColumn <= 0) return false;
            const int32_t current = l->findCurrentPreset().second;
            // Moves by one full column and so stays on the same line: with 15 rows per column,
            // preset 3 leads to 18. A target outside the list loads nothing.
            const int32_t target = current + (code == kKeyLeft ? -perColumn : perColumn);
            if (target >= 0 && target < static_cast<int32_t>(l->getItems().size()))
                l->loadPreset(l->getPresetAt(target));
            if (horizontalLayout) {
                // One column of scrolling is enough, since the target lies exactly one column away
                // from the current preset.
                if (target < scrollOffset * perColumn) scrollOffset = std::max(0, scrollOffset - 1);
                else if (target >= (scrollOffset + columns) * perColumn) ++scrollOffset;
            }
            redraw();
            notifySaver(l->getCurrentPresetName());
            return true;
        }
        default:
            break;
    }
    // The comparison is exact, so the shortcut does not fire when another modifier is held as
    // well.
    if (modifiers == kCommand && (code == 'c' || code == 'C')) {
        copyMarked();
        return true;
    }
    if (modifiers == kCommand && (code == 'v' || code == 'V')) {
        pasteIntoSelectedFolder();
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Messages

intptr_t OX_View_PresetSelector::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    switch (message) {
        case kMsgControlDeleted:
            // Forgetting the deleted owner keeps notifySaver from calling a destroyed object. The
            // cast makes both sides the same pointer type for the comparison.
            if (sender && ownerControl && sender == static_cast<OX_Object*>(ownerControl)) {
                ownerSaver = nullptr;
                ownerControl = nullptr;
            }
            break;
        case kMsgDisplayChanged:
        case kMsgListChanged:
            // The message carries a list name, and changes to other lists are ignored. A non-zero
            // argument scrolls to the current preset, while zero keeps the position as far as the
            // list length allows.
            if (data && moduleName == static_cast<const char*>(data) && getList()) {
                if (argument != 0) {
                    makeCurrentPresetVisible();
                } else {
                    clampScrollOffset();
                    redraw();
                }
            }
            break;
        case kMsgFoldersChanged:
        case kMsgRescanNeeded:
            redraw();
            break;
        case kMsgSetupDone:
            getList();
            buildMarkIcons();
            redraw();
            break;
        case kMsgRowsOrMarks:
            // getList runs before the cached pointer is used, and a match with non-null data
            // proves that list is set. The view follows only a single marked row; with several
            // marked it stays where it is.
            if (data && data == static_cast<void*>(getList()) && list->getMarkedPaths().size() == 1)
                makeCurrentPresetVisible();
            break;
        default:
            break;
    }
    // Handled messages are passed on as well, so the base class sees everything.
    return OX_ViewControl::receive(sender, message, argument, data);
}
