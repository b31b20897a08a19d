// Table elements: the generic columns, toolbar buttons and interactions.
#include "OX_View/Controls/tables/OX_View_TableColumns.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "OX_View/Controls/tables/OX_View_AbstractTable.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/std/OX_STD.h"

// ---------------------------------------------------------------------------
// Element resources

namespace {
// Keeps the address of the caller's field, not a copy, so the field must outlive the list entry
// and stay where it is. The name is cut to fit r.name with its terminating zero. A null field is
// accepted and simply gets no index later.
void addResource(std::vector<OX_ElementResource>& list, const char* resourceName, int32_t* field) {
    OX_ElementResource r{};
    std::snprintf(r.name, sizeof r.name, "%s", resourceName ? resourceName : "");
    r.index = field;
    if (field) *field = -1;
    list.push_back(r);
}

// Goes through the whole list instead of stopping at the first match, because one name may be
// declared for several fields and each needs the index. A matching record with a null field still
// counts as found.
bool assign(std::vector<OX_ElementResource>& list, const char* resourceName, int32_t position) {
    bool found = false;
    for (OX_ElementResource& r : list)
        if (std::strncmp(r.name, resourceName, sizeof r.name) == 0) {
            if (r.index) *r.index = position;
            found = true;
        }
    return found;
}
}  // namespace

// The pointer goes into the vector's storage, so a later declareGraphic may invalidate it. The
// bound comes from the virtual getNumGraphics, so a subclass that reports another count must
// override this method too.
const OX_ElementResource* OX_ViewControl_Element::getGraphicInfo(int32_t i) const {
    return i >= 0 && i < getNumGraphics() ? &graphicResources[static_cast<size_t>(i)] : nullptr;
}

const OX_ElementResource* OX_ViewControl_Element::getColourInfo(int32_t i) const {
    return i >= 0 && i < getNumColours() ? &colourResources[static_cast<size_t>(i)] : nullptr;
}

bool OX_ViewControl_Element::setGraphicIndex(const char* resourceName, int32_t position) {
    return assign(graphicResources, resourceName, position);
}

// Colours and graphics are separate lists, so the same name can be declared in both and receive a
// different index in each.
bool OX_ViewControl_Element::setColourIndex(const char* resourceName, int32_t position) {
    return assign(colourResources, resourceName, position);
}

void OX_ViewControl_Element::declareGraphic(const char* resourceName, int32_t* field) {
    addResource(graphicResources, resourceName, field);
}

void OX_ViewControl_Element::declareColour(const char* resourceName, int32_t* field) {
    addResource(colourResources, resourceName, field);
}

// ---------------------------------------------------------------------------
// Interactions

bool AbstractTableColumnInteraction::isExtraRow(int32_t r) const {
    return table && table->hasExtraRow() && r == table->getNumRows();
}

// Must run for the row before a drag starts: until then minimum and maximum are both 0 and
// onMouseDrag would clamp each new value to 0. Shift is sampled here once, so pressing or
// releasing it mid-drag has no effect until the next call.
void DragFloatValueInteraction::loadLimits(int32_t r, uint32_t modifiers) {
    minimum = getMinimum(r);
    maximum = getMaximum(r);
    defaultValue = getDefault(r);
    range = maximum - minimum;
    fine = (modifiers & kModShift) != 0;
}

bool DragFloatValueInteraction::onMouseDrag(const vec2*, vec2 delta) {
    // Negative means raise the value, since the step is subtracted below. Upward movement already
    // has a negative y; the horizontal case flips the sign so that right raises. An unknown
    // direction leaves 0, which the threshold then rejects.
    float a = 0;
    if (direction == kVertical)
        a = delta.y;
    else if (direction == kHorizontal)
        a = -delta.x;
    else
        OX_STD::print("DragFloatValueInteraction::onMouseDrag: you forgot something here");
    // Movement under 0.2 is dropped, not added up for the next call.
    if (std::fabs(a) < 0.2f) return false;
    // With a range of 200 and sensitivity 0.25 the step is 0.5 per pixel, so 10 pixels up adds 5.
    // With fine set the step is 0.005 and the same drag adds 0.05.
    float step = range / 100.0f * sensitivity;
    if (fine) step *= 0.01f;
    const float current = getValue(row);
    const float next = std::clamp(current - a * step, minimum, maximum);
    // At a limit the clamp returns the current value, so dragging further neither calls setValue
    // nor reports a change.
    if (next == current) return false;
    setValue(row, next);
    return true;
}

// Works on the row stored by the last begin(), and asks getDefault again instead of using
// defaultValue, so it doesn't depend on loadLimits. The extra row lies past the data rows, so it
// is left alone.
void DragFloatValueInteraction::onDoubleClick(const vec2*, uint32_t) {
    if (isExtraRow(row)) return;
    setValue(row, getDefault(row));
}

bool DragIntValueInteraction::onMouseDrag(const vec2*, vec2 delta) {
    const float a = delta.y * pixelFactor;
    // Less than one whole step changes nothing, and the remainder is not kept.
    if (std::fabs(a) < 1.0f) return false;
    const int32_t current = getValue(row);
    // The result is truncated to a whole number: with a pixel factor of 0.1, 25 pixels up from 5
    // gives 7.5, stored as 7. The clamp needs minimum <= maximum, which the constructor doesn't
    // check.
    const int32_t next = std::clamp(static_cast<int32_t>(static_cast<float>(current) - a), minimum, maximum);
    if (next == current) return false;
    setValue(row, next);
    return true;
}

// Returns false as there is nothing to drag afterwards; the trigger base likewise reports itself
// inactive and ignores drags.
bool TableAddRowInteraction::onMouseDown(const vec2*, uint32_t, int32_t) {
    if (table) table->refreshRows(true);
    return false;
}

// ---------------------------------------------------------------------------
// Columns

AbstractTableColumn::AbstractTableColumn(const char* columnName, int32_t alignment, int32_t columnKind,
                                         AbstractTableColumnInteraction* columnInteraction)
    : name(columnName ? columnName : ""), kind(columnKind), textAlignment(alignment), interaction(columnInteraction) {
    // The width property is "width" plus the name, so two unnamed columns without an override
    // would share one property name.
    if (name.empty())
        OX_STD::print("if you want to define a column without header/headline. you should override "
                      "getWidthPropertyName as the name is defining the with propertys name.");
}

// The interaction must come from new and belong to this column alone: sharing it with another
// column or a toolbar button would delete it twice. Null is fine.
AbstractTableColumn::~AbstractTableColumn() { delete interaction; }

// The caller provides room for at least one descriptor. The row is bound to the width member
// itself. The cut to 30 characters leaves 25 for the column name after "width", so names that
// differ only later get the same property.
int32_t AbstractTableColumn::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    const std::string property = getWidthPropertyName().substr(0, 30);
    out[0] = OX_PropertyRows::floatRow(property.c_str(), &width, 10, 350, 100, 1);
    return 1;
}

// The order matters to overrides: onAttachedToTable can already use the column's table, but the
// interaction receives its table only after that hook returns.
void AbstractTableColumn::attachToTable(OX_View_AbstractTableControl* t) {
    table = t;
    onAttachedToTable();
    if (interaction) interaction->setTable(t);
}

GenericTableColumn_Enum::GenericTableColumn_Enum(const char* columnName, int32_t alignment, int32_t columnKind,
                                                 IntValueInteraction* columnInteraction, const OX_String32* nameTable,
                                                 int32_t nameCount)
    : AbstractTableColumn(columnName, alignment, columnKind, columnInteraction), names(nameTable), count(nameCount) {}

void GenericTableColumn_Enum::drawCell(OX_Context* context, int32_t dataIndex, OX_Colour* borderColour,
                                       OX_Colour* text, OX_Colour* backgroundColour, float y, float) {
    if (!table) return;
    // The cast is unchecked and relies on the constructor accepting nothing but an
    // IntValueInteraction; a subclass must not put another kind into this member.
    auto* values = static_cast<IntValueInteraction*>(interaction);
    // A missing interaction gives -1, which fails the range test below and shows "?". With 4
    // names, indices 0 to 3 show a name and 4 shows "?".
    const int32_t i = values ? values->getDisplayIndex(dataIndex) : -1;
    // Records from a file may hold values the name table has no entry for.
    const char* shown = names && i >= 0 && i < count ? names[i] : "?";
    table->drawCellText(context, shown, borderColour, text, backgroundColour, offsetX, y, width, textAlignment);
}

GenericTableColumn_Trigger::GenericTableColumn_Trigger(const char* columnName, int32_t alignment, int32_t columnKind,
                                                       AbstractTableColumnInteraction* columnInteraction,
                                                       const char* graphic)
    : AbstractTableColumn(columnName, alignment, columnKind, columnInteraction), graphicName(graphic ? graphic : "") {
    // Cut to the length a resource record can hold, while graphicName keeps the full text. The
    // index stays -1 until the table assigns one through setGraphicIndex.
    declareGraphic(graphicName.substr(0, 31).c_str(), &graphicIndex);
}

void GenericTableColumn_Trigger::drawCell(OX_Context* context, int32_t, OX_Colour* borderColour, OX_Colour*,
                                          OX_Colour*, float y, float) {
    if (!table) return;
    const OX_Rect* tr = table->getRect();
    // Both sides come from the width, not the row height. The half-pixel inset centres the
    // one-pixel border on pixels: a 20 wide cell at 100 runs from 100.5 to 119.5, so its stroke
    // covers exactly 100 to 120.
    const OX_Rect square{tr->x + offsetX + 0.5f, tr->y + y + 0.5f, width - 1, width - 1};
    if (borderColour) {
        context->setColour(borderColour);
        context->strokeRect(square, 1);
    }
    if (OX_Graphic* g = table->getGraphicAt(graphicIndex)) g->draw(context, square, 0, 0, 0, 0, 0);
}

GenericTableColumn_FloatValueDisplay::GenericTableColumn_FloatValueDisplay(const char* columnName, int32_t alignment,
                                                                           int32_t columnKind,
                                                                           DragFloatValueInteraction* columnInteraction)
    : AbstractTableColumn(columnName, alignment, columnKind, columnInteraction) {}

void GenericTableColumn_FloatValueDisplay::drawCell(OX_Context* context, int32_t dataIndex, OX_Colour* borderColour,
                                                    OX_Colour* text, OX_Colour* backgroundColour, float y, float) {
    if (!table) return;
    auto* values = static_cast<DragFloatValueInteraction*>(interaction);
    // The dash stays for a row without a value, and getValue is then not called. 64 bytes are
    // enough for "%f" of the largest float: sign, 39 digits, point, 6 decimals and the terminator
    // make 48.
    char buffer[64] = "-";
    if (values && !values->hasNoValue(dataIndex))
        std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(values->getValue(dataIndex)));
    table->drawCellText(context, buffer, borderColour, text, backgroundColour, offsetX, y, width, textAlignment);
}

GenericTableColumn_FloatValueSlider::GenericTableColumn_FloatValueSlider(const char* columnName, int32_t alignment,
                                                                         int32_t columnKind,
                                                                         DragFloatValueInteraction* columnInteraction)
    : AbstractTableColumn(columnName, alignment, columnKind, columnInteraction) {
    // Both backgrounds are declared up front because the choice is made per cell, by the sign of
    // the row's minimum.
    declareGraphic("backGroundImageUni", &uniImage);
    declareGraphic("backGroundImageBi", &biImage);
    declareColour("SliderHandleNeutral", &handleNeutralColour);
    declareColour("SliderHandle", &handleColour);
    declareColour("ValueMeter", &meterColour);
}

// The base class fills the first slot and its count is where this class continues, so the caller
// needs room for three descriptors.
int32_t GenericTableColumn_FloatValueSlider::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    int32_t n = AbstractTableColumn::getPropertyDescriptors(out);
    out[n++] = OX_PropertyRows::floatRow("valueBarHeightShrink", &valueBarHeightShrink, 0, 20, 5, 0.1f);
    out[n++] = OX_PropertyRows::floatRow("valueBarHeightYOffset", &valueBarHeightYOffset, -10, 10, 0, 0.1f);
    return n;
}

// A negative minimum selects the bipolar scale, where zero sits at 0.5 and only the maximum sets
// the scale. For -12 to 24, the value 24 gives 1 and -12 gives 0.25. For -48 to 24, the value -48
// gives -0.5, so callers must clamp.
float GenericTableColumn_FloatValueSlider::barPosition(float value, float minimum, float maximum) {
    // An empty range (or a bipolar one without positive side) has no bar.
    if (minimum < 0) return maximum != 0 ? value / maximum * 0.5f + 0.5f : 0.5f;
    // Unipolar: 30 in a range of 20 to 40 gives 0.5.
    return maximum - minimum != 0 ? (value - minimum) / (maximum - minimum) : 0.0f;
}

void GenericTableColumn_FloatValueSlider::drawCell(OX_Context* context, int32_t dataIndex, OX_Colour* borderColour,
                                                   OX_Colour* text, OX_Colour* backgroundColour, float y,
                                                   float rowHeight) {
    auto* values = static_cast<DragFloatValueInteraction*>(interaction);
    if (!table || !values) return;
    // These getters also run for rows where hasNoValue is true, as that test comes later, so
    // implementations must cope with such rows.
    const float value = values->getValue(dataIndex);
    const float def = values->getDefault(dataIndex);
    const float minimum = values->getMinimum(dataIndex);
    const float maximum = values->getMaximum(dataIndex);
    const bool bipolar = minimum < 0;
    const float p = std::clamp(barPosition(value, minimum, maximum), 0.0f, 1.0f);
    OX_Colour* handle = table->getColourAt(handleColour);
    // Half the handle's width. Keeping this margin at both ends of the bar lets the triangle stay
    // inside the cell at positions 0 and 1. Without a handle colour the bar takes the full cell.
    const float h = handle ? 3.5f : 0.0f;
    const OX_Rect* tr = table->getRect();
    const OX_Rect cell{tr->x + offsetX + 0.5f, tr->y + y + 0.5f, width - 1, rowHeight - 1};
    if (backgroundColour) {
        context->setColour(backgroundColour);
        // Inset by another half pixel, which puts the fill back on whole pixels just inside the
        // border.
        context->fillRect(OX_Rect{cell.x + 0.5f, cell.y + 0.5f, cell.w - 1, cell.h - 1});
    }
    if (borderColour) {
        context->setColour(borderColour);
        context->strokeRect(cell, 1.2f);
    }
    const OX_Rect bar{cell.x + h, cell.y, cell.w - 2 * h, cell.h};
    if (OX_Graphic* g = table->getGraphicAt(bipolar ? biImage : uniImage)) g->draw(context, bar, 0, 0, 0, 0, 0);
    // Comes after the background graphic, so an empty row still shows the bar's backdrop but gets
    // no meter or handle.
    if (values->hasNoValue(dataIndex)) {
        table->drawCellText(context, "-", borderColour, text, backgroundColour, offsetX, y, width, textAlignment);
        return;
    }
    const float w = bar.w;
    float from = bar.x;
    float length = p * w;
    // The meter of a bipolar bar grows from the centre. With a bar 100 wide, position 0.25 fills
    // 25 to 50 and 0.75 fills 50 to 75; at exactly 0.5 the length is 0 and no meter is drawn.
    if (bipolar && p <= 0.5f) {
        from = bar.x + p * w;
        length = (0.5f - p) * w;
    } else if (bipolar) {
        from = bar.x + 0.5f * w;
        length = (p - 0.5f) * w;
    }
    // The extra half pixel makes up for the cell's own inset. With a shrink of 5 and a row height
    // of 20, the cell is 19 high, s is 5.5 and the meter is 8 high.
    const float s = valueBarHeightShrink + 0.5f;
    if (OX_Colour* meter = table->getColourAt(meterColour); meter && length > 0) {
        context->setColour(meter);
        context->fillRect(OX_Rect{from, cell.y + s + valueBarHeightYOffset, length, cell.h - 2 * s});
    }
    if (handle) {
        const float hx = bar.x + p * w;
        // Points down from the cell's top edge to its middle, with the tip at the value. Drawn
        // last so that it lies over the meter.
        const vec2 triangle[3] = {{hx - 3.5f, cell.y}, {hx, cell.y + 0.5f * cell.h}, {hx + 3.5f, cell.y}};
        // Exact comparison, so the neutral colour appears only when the value equals the default
        // to the last bit. If that colour is missing, the handle disappears at the default
        // although its margin is still reserved.
        OX_Colour* fill = value == def ? table->getColourAt(handleNeutralColour) : handle;
        if (fill) {
            context->setColour(fill);
            context->fillPolygon(triangle, 3, nullptr);
        }
    }
}

// ---------------------------------------------------------------------------
// Toolbar buttons

TableToolbarButton::TableToolbarButton(const char* label, AbstractTableColumnInteraction* buttonInteraction,
                                       int32_t defaultOffset)
    : defaultOffsetFlag(defaultOffset), name(label ? label : ""), interaction(buttonInteraction) {}

// As with columns, the button is the sole owner of its interaction, which must have been created
// with new.
TableToolbarButton::~TableToolbarButton() { delete interaction; }

// Needs room for two descriptors. After the 30-character cut the label contributes at most 25
// characters to the width name and 23 to the offset name.
int32_t TableToolbarButton::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    const std::string w = getWidthPropertyName().substr(0, 30);
    const std::string o = getOffsetXPropertyName().substr(0, 30);
    out[0] = OX_PropertyRows::floatRow(w.c_str(), &width, 1, 200, 100, 1);
    out[1] = OX_PropertyRows::floatRow(o.c_str(), &offsetX, 1, 200, defaultOffsetX(), 1);
    return 2;
}

// Same order as for columns: the hook runs before the interaction knows its table.
void TableToolbarButton::attachToTable(OX_View_AbstractTableControl* t) {
    table = t;
    onAttachedToTable();
    if (interaction) interaction->setTable(t);
}

// Places the label by x, y and width alone; offsetX and height are not read here, so a layout that
// wants them must work them into the position beforehand.
void TableToolbarButton::draw(OX_Context* context, int32_t state, int32_t, float) {
    if (!table) return;
    if (state == 1)
        table->drawCellText(context, name.c_str(), table->getInactiveBorderColour(), table->getInactiveTextColour(),
                            table->getInactiveBackgroundColour(), x, y + table->getHeaderOffsetY(), width, 1);
    else
        table->drawCellText(context, name.c_str(), table->getBorderColour(), table->getTextColour(),
                            table->getBackgroundColour(), x, y + table->getHeaderOffsetY(), width, 1);
}

// Ignores the state passed in and derives it from the table on each draw. Without a table the base
// method returns before drawing.
void TableToolbarAddRowButton::draw(OX_Context* context, int32_t, int32_t flag, float rowHeight) {
    TableToolbarButton::draw(context, table && table->hasExtraRow() ? 1 : 0, flag, rowHeight);
}

void TableToolbarDeleteAllButton::draw(OX_Context* context, int32_t, int32_t flag, float rowHeight) {
    OX_ViewControl* pane = table ? table->getDeleteAllPane() : nullptr;
    // The pane test must come first: a non-null pane implies a non-null table, which is what makes
    // the getNumRows call valid.
    const bool usable = pane && !pane->isShown(true) && table->getNumRows() > 0;
    TableToolbarButton::draw(context, usable ? 0 : 1, flag, rowHeight);
}
