#pragma once
// The parts a table control is made of: columns (one cell per row) and
// toolbar buttons (under the rows), each owning an interaction that turns
// mouse input on it into edits of the table's data. The generic column
// kinds draw enum names, trigger squares, "%f" values and value bars; the
// generic interactions drag floats and ints, open choice menus or trigger
// once. Concrete tables derive small classes from these.
//
// An element declares the colour and graphic names it draws with; the table
// appends them to its own resource tables and tells the element each name's
// index there.
//
// Threads: [main thread] only.
#include <cstdint>
#include <string>
#include <vector>

#include "OX_View/OX_GuiObject.h"

class OX_Context;
class OX_Colour;
class OX_View_AbstractTableControl;

// One declared resource: its name and the element's field that receives the
// index in the owning control's table (-1 until then).
struct OX_ElementResource {
    OX_String32 name;
    int32_t* index;
};

class OX_ViewControl_Element : public iView_PropertyInterface {
public:
    virtual ~OX_ViewControl_Element() = default;
    int32_t getPropertyDescriptors(OX_PropertyDescriptor*) override { return 0; }
    virtual int32_t getNumGraphics() const { return static_cast<int32_t>(graphicResources.size()); }
    virtual const OX_ElementResource* getGraphicInfo(int32_t i) const;
    virtual int32_t getNumColours() const { return static_cast<int32_t>(colourResources.size()); }
    virtual const OX_ElementResource* getColourInfo(int32_t i) const;
    // Every record of that name gets the position; false when none has it.
    bool setGraphicIndex(const char* resourceName, int32_t position);
    bool setColourIndex(const char* resourceName, int32_t position);

protected:
    void declareGraphic(const char* resourceName, int32_t* field);
    void declareColour(const char* resourceName, int32_t* field);

private:
    std::vector<OX_ElementResource> graphicResources;
    std::vector<OX_ElementResource> colourResources;
};

class AbstractTableColumnInteraction {
public:
    virtual ~AbstractTableColumnInteraction() = default;
    virtual void onTableSet(OX_View_AbstractTableControl*) {}
    void setTable(OX_View_AbstractTableControl* t) {
        table = t;
        onTableSet(t);
    }
    // True for a row that has nothing to show: value columns draw "-".
    virtual bool hasNoValue(int32_t) { return false; }
    bool begin(const vec2* point, uint32_t modifiers, int32_t r) {
        row = r;
        active = true;
        return onMouseDown(point, modifiers, r);
    }
    virtual bool onMouseDown(const vec2* point, uint32_t modifiers, int32_t row) = 0;
    virtual bool onMouseDrag(const vec2* point, vec2 delta) = 0;
    virtual void onEnd(const vec2*) {}
    void end(const vec2* point) {
        active = false;
        onEnd(point);
    }
    virtual void onDoubleClick(const vec2*, uint32_t) {}
    void doubleClick(const vec2* point, uint32_t modifiers) {
        end(point);
        onDoubleClick(point, modifiers);
    }
    virtual bool isActive() { return active; }
    OX_View_AbstractTableControl* getTable() const { return table; }
    int32_t getRow() const { return row; }

protected:
    // True when `r` is the row past the last data row the table shows.
    bool isExtraRow(int32_t r) const;

    OX_View_AbstractTableControl* table = nullptr;
    int32_t row = -1;
    bool active = false;
};

class DragFloatValueInteraction : public AbstractTableColumnInteraction {
public:
    enum : int32_t { kVertical = 0, kHorizontal = 1 };
    explicit DragFloatValueInteraction(int32_t dragDirection, float dragSensitivity = 0.25f)
        : sensitivity(dragSensitivity), direction(dragDirection) {}
    virtual float getValue(int32_t row) = 0;
    virtual void setValue(int32_t row, float value) = 0;
    virtual float getMinimum(int32_t row) = 0;
    virtual float getMaximum(int32_t row) = 0;
    virtual float getDefault(int32_t row) = 0;
    // Up (vertical) or right (horizontal) raises the value; 400 pixels cover
    // the range at sensitivity 0.25, a hundred times more with fine.
    bool onMouseDrag(const vec2* point, vec2 delta) override;
    void onDoubleClick(const vec2* point, uint32_t modifiers) override;

protected:
    // Loads the row's limits and the fine flag (Shift).
    void loadLimits(int32_t row, uint32_t modifiers);

    float sensitivity;
    float minimum = 0, maximum = 0, defaultValue = 0, range = 0;
    bool fine = false;
    int32_t direction;
};

class IntValueInteraction : public AbstractTableColumnInteraction {
public:
    virtual int32_t getValue(int32_t row) = 0;
    virtual void setValue(int32_t row, int32_t value) = 0;
    // The index into an enum column's name table.
    virtual int32_t getDisplayIndex(int32_t row) = 0;
};

class DragIntValueInteraction : public IntValueInteraction {
public:
    DragIntValueInteraction(float factor, int32_t min, int32_t max) : pixelFactor(factor), minimum(min), maximum(max) {}
    bool onMouseDown(const vec2*, uint32_t, int32_t) override { return true; }
    // One step per 1 / pixel factor pixels; up raises the value.
    bool onMouseDrag(const vec2* point, vec2 delta) override;

protected:
    float pixelFactor;
    int32_t minimum, maximum;
};

class ValueChooserMenuInteraction : public IntValueInteraction {
public:
    bool isActive() override { return false; }
    bool onMouseDrag(const vec2*, vec2) override { return false; }
    int32_t getDisplayIndex(int32_t r) override { return getValue(r); }
};

class AbstractTriggerColumnInteraction : public AbstractTableColumnInteraction {
public:
    bool isActive() override { return false; }
    bool onMouseDrag(const vec2*, vec2) override { return false; }
};

// "Add": shows the table's extra row.
class TableAddRowInteraction : public AbstractTriggerColumnInteraction {
public:
    bool onMouseDown(const vec2* point, uint32_t modifiers, int32_t row) override;
};

class AbstractTableColumn : public OX_ViewControl_Element {
public:
    // Takes ownership of the interaction.
    AbstractTableColumn(const char* columnName, int32_t alignment, int32_t kind,
                        AbstractTableColumnInteraction* interaction);
    ~AbstractTableColumn() override;
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;

    AbstractTableColumnInteraction* getInteraction() const { return interaction; }
    std::string getName() const { return name; }
    virtual std::string getHeaderTitle() const { return name; }
    int32_t getKind() const { return kind; }
    float getWidth() const { return width; }
    void setWidth(float w) { width = w; }
    void setOffsetX(float x) { offsetX = x; }
    float getOffsetX() const { return offsetX; }
    int32_t getTextAlignment() const { return textAlignment; }
    virtual std::string getWidthPropertyName() const { return "width" + name; }
    // Trigger columns are laid out as squares of the row height.
    virtual bool isSquare() const { return false; }
    void attachToTable(OX_View_AbstractTableControl* t);
    virtual void onAttachedToTable() {}
    virtual void drawCell(OX_Context* context, int32_t dataIndex, OX_Colour* border, OX_Colour* text,
                          OX_Colour* background, float y, float rowHeight) = 0;

protected:
    std::string name;
    float width = 100;
    float offsetX = 0;
    int32_t kind;
    int32_t textAlignment;
    OX_View_AbstractTableControl* table = nullptr;
    AbstractTableColumnInteraction* interaction;
};

class GenericTableColumn_Enum : public AbstractTableColumn {
public:
    // `names` (not owned) holds `count` entries; an index outside shows "?".
    GenericTableColumn_Enum(const char* columnName, int32_t alignment, int32_t kind, IntValueInteraction* interaction,
                            const OX_String32* names, int32_t count);
    void drawCell(OX_Context* context, int32_t dataIndex, OX_Colour* border, OX_Colour* text, OX_Colour* background,
                  float y, float rowHeight) override;

protected:
    const OX_String32* names;
    int32_t count;
};

class GenericTableColumn_Trigger : public AbstractTableColumn {
public:
    GenericTableColumn_Trigger(const char* columnName, int32_t alignment, int32_t kind,
                               AbstractTableColumnInteraction* interaction, const char* graphicName);
    bool isSquare() const override { return true; }
    void drawCell(OX_Context* context, int32_t dataIndex, OX_Colour* border, OX_Colour* text, OX_Colour* background,
                  float y, float rowHeight) override;

protected:
    std::string graphicName;
    int32_t graphicIndex = -1;
};

class GenericTableColumn_NoHeaderTrigger : public GenericTableColumn_Trigger {
public:
    using GenericTableColumn_Trigger::GenericTableColumn_Trigger;
    std::string getHeaderTitle() const override { return {}; }
};

class GenericTableColumn_FloatValueDisplay : public AbstractTableColumn {
public:
    GenericTableColumn_FloatValueDisplay(const char* columnName, int32_t alignment, int32_t kind,
                                         DragFloatValueInteraction* interaction);
    void drawCell(OX_Context* context, int32_t dataIndex, OX_Colour* border, OX_Colour* text, OX_Colour* background,
                  float y, float rowHeight) override;
};

class GenericTableColumn_FloatValueSlider : public AbstractTableColumn {
public:
    GenericTableColumn_FloatValueSlider(const char* columnName, int32_t alignment, int32_t kind,
                                        DragFloatValueInteraction* interaction);
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    void drawCell(OX_Context* context, int32_t dataIndex, OX_Colour* border, OX_Colour* text, OX_Colour* background,
                  float y, float rowHeight) override;

    // The bar's position 0..1 (0.5 is the centre of a bipolar bar); 0 when
    // the range is empty.
    static float barPosition(float value, float minimum, float maximum);

protected:
    int32_t uniImage = -1, biImage = -1;
    int32_t handleNeutralColour = -1, handleColour = -1, meterColour = -1;
    float valueBarHeightShrink = 5;
    float valueBarHeightYOffset = 0;
};

class TableToolbarButton : public OX_ViewControl_Element {
public:
    // Takes ownership of the interaction; with `defaultOffset` the x-offset
    // property defaults to 50, else 0.
    TableToolbarButton(const char* label, AbstractTableColumnInteraction* interaction, int32_t defaultOffset);
    ~TableToolbarButton() override;
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    void attachToTable(OX_View_AbstractTableControl* t);
    virtual void onAttachedToTable() {}
    // State 1 draws in the table's inactive colours.
    virtual void draw(OX_Context* context, int32_t state, int32_t flag, float rowHeight);
    float getX() const { return x; }
    float getY() const { return y; }
    float getHeight() const { return height; }
    float getWidth() const { return width; }
    std::string getLabel() const { return name; }
    float getOffsetX() const { return offsetX; }
    void setX(float v) { x = v; }
    void setY(float v) { y = v; }
    void setHeight(float v) { height = v; }
    void setWidth(float v) { width = v; }
    virtual std::string getWidthPropertyName() const { return "width" + name; }
    virtual std::string getOffsetXPropertyName() const { return "offsetX" + name; }
    AbstractTableColumnInteraction* getInteraction() const { return interaction; }
    float defaultOffsetX() const { return defaultOffsetFlag ? 50.0f : 0.0f; }

protected:
    int32_t defaultOffsetFlag;
    float x = 0, y = 0, width = 100, height = 100, offsetX = 10;
    std::string name;
    AbstractTableColumnInteraction* interaction;
    OX_View_AbstractTableControl* table = nullptr;
};

// Inactive while the table shows its extra row.
class TableToolbarAddRowButton : public TableToolbarButton {
public:
    using TableToolbarButton::TableToolbarButton;
    void draw(OX_Context* context, int32_t state, int32_t flag, float rowHeight) override;
};

// Active only with a delete-all pane that is not shown and at least one row.
class TableToolbarDeleteAllButton : public TableToolbarButton {
public:
    using TableToolbarButton::TableToolbarButton;
    void draw(OX_Context* context, int32_t state, int32_t flag, float rowHeight) override;
};
