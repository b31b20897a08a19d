#pragma once
// OX_View_DPad::Control ("DPad"): a direction pad of four arrow areas around
// a value area. It moves a cursor ("Coord", row and column) over a table of
// modes the engine publishes as a data block ("Matrix": rows, columns, then
// one int per cell, row by row) and sets the integer "Mode" to the mode in
// the cell under the cursor. Neighbouring cells of a row with the same
// absolute value are one mode spanning several columns; the positive one is
// its home cell. The value area shows the mode's label and code, taken from
// the Mode parameter's value names ("CODE_long_label").
//
// The table is fetched from the view interface at each use and checked:
// rows and columns above 0, a block large enough for every cell and the
// cursor inside the table; anything else moves nothing.
//
// Threads: [main thread] only.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "OX_View/OX_FontControl.h"

class OX_ValueLabelList;

namespace OX_View_DPad {

enum Region : int32_t { kNone = 0, kValue = 1, kUp = 2, kDown = 3, kLeft = 4, kRight = 5 };

// A value name split at its first '_': the code before it, the label after
// it with further '_' as blanks; without '_' both are the whole text.
struct Entry {
    std::string label;
    std::string code;
};
Entry splitValueName(const char* text);

class Control : public OX_FontControl {
public:
    using OX_FontControl::moveTo;
    static const char kTypeName[];
    enum Port : int32_t { kPortMode = 0, kPortCoord = 1, kPortMatrix = 2 };
    enum Graphic : int32_t { kBackground = 0, kValueGraphic = 1, kUpGraphic = 2, kDownGraphic = 3,
                             kLeftGraphic = 4, kRightGraphic = 5 };
    static constexpr int32_t kMsgScriptLoaded = 75;

    Control(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    void connectParameterPort(int32_t port, const OX_parameter* parameter) override;
    void setParameterValue(int32_t port, const void* value) override;
    void doubleClick(const vec2*, uint32_t) override {}
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2*) override {}
    void mouseUp(const vec2* point) override;
    void mouseWheel(int32_t amount, uint32_t modifiers) override;
    bool wantsMouseMoved() override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    bool canAcceptSourceDrop(int32_t kind, const char* name, void* info) override;
    void applySourceDrop(int32_t kind, const char* name, void* info) override;
    const OX_parameter* findModTargetForDrop(int32_t kind, const char* name, void* info) override;
    void draw(OX_Context* context) override;
    void drawTopLayer(OX_Context*, const OX_Rect&) override {}
    void getBoundsCopy(OX_Rect* out) override;
    void copyStyleTo(OX_ViewControl* other) override;
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    bool isMidiLearnable() override { return true; }
    bool performEditMenu(const vec2* point, bool show) override;
    void addEditMenuItems(OX_Menu::Menu* menu, const vec2* point, uint32_t modifiers) override;

    void layoutRegions();
    OX_Rect region(int32_t key) const;
    // The value a drop would set; false when it sets none.
    bool dropValue(int32_t kind, const char* name, void* info, int32_t* out);

    bool hasCursor() const { return cursorSet; }
    int32_t getCursorRow() const { return cursorRow; }
    int32_t getCursorColumn() const { return cursorColumn; }
    float getModeValue() const { return modeValue; }
    int32_t getPressedRegion() const { return pressedRegion; }
    int32_t getDragMode() const { return dragMode; }
    bool isIterate() const { return iterate; }
    bool isInvisibleDefault() const { return invisibleDefault; }
    bool isWrapTable() const { return wrapTable != 0; }
    const std::vector<Entry>& getEntries() const { return entries; }
    const OX_ValueLabelList* getValueList() const { return valueList; }

private:
    // The checked mode table of port 2, or null.
    struct Table {
        int32_t rows = 0;
        int32_t columns = 0;
        const int32_t* cells = nullptr;
        int32_t at(int32_t row, int32_t column) const { return cells[row * columns + column]; }
    };
    bool fetchTable(Table* table);
    // The column of the next group left (-1) or right (+1); -1 when none,
    // -2 when the table is malformed.
    int32_t nextGroupColumn(const Table& table, int32_t direction) const;
    void moveTo(const Table& table, int32_t row, int32_t column);
    const OX_parameter* modeParameter() { return getPort(kPortMode) ? getPort(kPortMode)->parameter : nullptr; }
    void publishStatus();
    void setChosenValue(int32_t chosen, const OX_parameter* carried);

    bool iterate = false;
    bool invisibleDefault = false;
    int32_t dragMode = 0;
    int32_t pressedRegion = kNone;
    std::map<int32_t, OX_Rect> regions;
    bool cursorSet = false;
    int32_t cursorRow = 0;
    int32_t cursorColumn = 0;
    uint8_t wrapTable = 0;
    float paramMin = 0;
    float paramMax = 0;
    float paramDefault = 0;
    float modeValue = 0;
    std::vector<Entry> entries;
    const OX_ValueLabelList* valueList = nullptr;
    float textVMargin = 0;
    bool tableErrorLogged = false;
};

}  // namespace OX_View_DPad
