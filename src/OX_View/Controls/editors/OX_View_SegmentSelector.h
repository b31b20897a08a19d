#pragma once
// OX_View_SegmentSelector ("SegmentSelector"): 4 rows by 8 columns of on/off
// cells. Each row is an integer parameter whose low 8 bits are its cells;
// four meter ports bring in the column each row is playing, which lights up
// and fades out on the view timer. The mouse paints cells (the press decides
// the value for the whole drag), the digit keys toggle the selected row's
// cells, and four linked row buttons or the keys "a".."d" choose the row.
//
// Threads: [main thread] only.
#include <cstdint>

#include "OX_View/OX_ViewControl.h"

class OX_View_SegmentSelector : public OX_ViewControl {
public:
    static const char kTypeName[];
    static constexpr int32_t kRows = 4;
    static constexpr int32_t kColumns = 8;
    enum Colour : int32_t { kBackground = 0, kBorder, kSelectFrame, kRow1 };

    OX_View_SegmentSelector(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    void setParameterValue(int32_t port, const void* value) override;
    void listenerValueChanged(int32_t slot, const void* value) override;
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override { mouseDrag(point); }
    void mouseWheel(int32_t, uint32_t) override {}
    bool wantsMouseMoved() override;
    void mouseMoved(const vec2* previous, const vec2* current) override;
    void mouseExited() override;
    bool handleKeyEvent(int32_t key, uint32_t modifiers) override;
    void timer() override;
    void draw(OX_Context* context) override;

    // The cell's rectangle, with or without the handle geometry (size,
    // offset, pinch).
    OX_Rect cellRect(int32_t column, int32_t row, bool withHandle) const;
    // The cell under the point (plain cells); false when none.
    bool hitCell(vec2 point, int32_t* column, int32_t* row) const;
    void validateRowSelect();
    void sendRow(int32_t row);

    int32_t cell(int32_t row, int32_t column) const { return cells[row][column]; }
    float getBrightness(int32_t row, int32_t column) const { return brightness[row][column]; }
    int32_t getMeterStep(int32_t row) const { return meterStep[row]; }
    int32_t getSelectedRow() const { return selectedRow; }
    bool isAllRows() const { return allRows; }
    void setLayout(int32_t l) { layout = l; }
    void setPinch(float x, float y) { pinchX = x; pinchY = y; }
    void setHandleShape(int32_t s) { handleShape = s; }

private:
    void drawCell(OX_Context* context, int32_t column, int32_t row);

    int32_t cells[kRows][kColumns] = {};
    float brightness[kRows][kColumns] = {};
    int32_t meterStep[kRows] = {-1, 0, 0, 0};
    bool allRows = true;
    int32_t selectedRow = 0;
    int32_t hoverRow = -1, hoverColumn = -1;
    bool paintValue = false;
    vec2 lastPointer{0, 0};
    bool validating = false;
    int32_t layout = 1;
    int32_t handleShape = 0;
    float handleWidth = 100, handleHeight = 100;
    float handleOffsetX = 0, handleOffsetY = 0;
    float pinchX = 0, pinchY = 0;
    float mouseOverInset = 0.5f;
    float valueHigh = 0.7f, valueLow = 0.1f;
    float softFade = 0.1f;
};
