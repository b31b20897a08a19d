// The segment selector: rows from integer parameters, painting drags, the
// row buttons and their echo, the digit and letter keys, meter steps with
// the brightness fade, and the 2x2 drawing with pinch.
#include <gtest/gtest.h>

#include <string>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/editors/OX_View_SegmentSelector.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/Controls/editors/SegmentTestKit.h"

using namespace controltest;
using Sel = OX_View_SegmentSelector;

namespace {

struct SelBench : Bench {
    explicit SelBench(float w = 300, float h = 120, float at = 0) : Bench(w, h) {
        sel = add<Sel>(OX_Rect{at, at, 256, 64}, "Sel");
    }
    void setRow(int32_t port, float v) { sel->setParameterValue(port, &v); }
    Sel* sel = nullptr;
};

}  // namespace

TEST(SegmentSelector, RowValuesBecomeCellsFromTheirLowBits) {
    Quiet quiet;
    SelBench b;
    const struct {
        float value;
        std::vector<int> on;  // columns of row 1
    } rows[] = {{5, {0, 2}}, {5.6f, {1, 2}}, {0, {}}, {255, {0, 1, 2, 3, 4, 5, 6, 7}}, {256 + 3, {0, 1}}};
    for (const auto& row : rows) {
        b.setRow(1, row.value);
        std::vector<int> on;
        for (int k = 0; k < 8; ++k)
            if (b.sel->cell(1, k)) on.push_back(k);
        EXPECT_EQ(on, row.on) << row.value;
        EXPECT_EQ(b.sel->cell(0, 0), 0) << "other rows untouched";
    }
}

TEST(SegmentSelector, PaintingDragAndGeometry) {
    Quiet quiet;
    SelBench b;
    Sel* s = b.sel;
    s->setLayout(0);  // rows: cells 32 x 16
    b.bind(s, 2, b.vi.huge);
    OX_Rect c = s->cellRect(3, 2, false);
    EXPECT_FLOAT_EQ(c.x, 96);
    EXPECT_FLOAT_EQ(c.y, 32);
    // A press on an off cell paints "on" across the row.
    const vec2 press{100, 40};
    s->mouseDown(&press, 0);
    for (float x : {140.0f, 170.0f, 200.0f}) {
        const vec2 p{x, 40};
        s->mouseDrag(&p);
    }
    EXPECT_FLOAT_EQ(b.value(b.vi.huge), 8 + 16 + 32 + 64);
    // A press on an on cell paints "off".
    s->mouseDown(&press, 0);
    EXPECT_FLOAT_EQ(b.value(b.vi.huge), 16 + 32 + 64);

    // 2x2: even rows are the left cells of a pair; pinch X narrows both and
    // moves them towards each other.
    s->setLayout(1);
    c = s->cellRect(1, 3, false);
    EXPECT_FLOAT_EQ(c.x, 48);
    EXPECT_FLOAT_EQ(c.y, 32);
    s->setPinch(20, 0);
    const OX_Rect left = s->cellRect(0, 0, true), right = s->cellRect(0, 1, true);
    EXPECT_FLOAT_EQ(left.w, 12.8f);
    EXPECT_FLOAT_EQ(left.x, 1.6f);
    EXPECT_FLOAT_EQ(right.x, 14.4f);
    EXPECT_FLOAT_EQ(right.x + right.w, 27.2f);
}

TEST(SegmentSelector, RowButtonsAndKeys) {
    Quiet quiet;
    SelBench b;
    Sel* s = b.sel;
    b.bind(s, 1, b.vi.bits[7]);
    Recorder* r[4];
    for (int k = 0; k < 4; ++k) {
        r[k] = b.add<Recorder>(OX_Rect{260.0f, 10.0f * k, 8, 8});
        s->connectListener(k, r[k]->getPort(0));
    }
    const int32_t on = 1, off = 0;
    // Row 2 switched on: only its button lit.
    s->listenerValueChanged(1, &on);
    EXPECT_EQ(s->getSelectedRow(), 1);
    EXPECT_FALSE(s->isAllRows());
    EXPECT_EQ((std::vector<float>{r[0]->last, r[1]->last, r[2]->last, r[3]->last}),
              (std::vector<float>{0, 1, 0, 0}));
    // Switched off again: all rows, every button lit.
    s->listenerValueChanged(1, &off);
    EXPECT_TRUE(s->isAllRows());
    EXPECT_EQ((std::vector<float>{r[0]->last, r[1]->last, r[2]->last, r[3]->last}),
              (std::vector<float>{1, 1, 1, 1}));
    // Another row switched off selects it.
    s->listenerValueChanged(3, &off);
    EXPECT_EQ(s->getSelectedRow(), 3);

    // "b" chooses row 1; "3" toggles its column 2 and sends the row.
    EXPECT_TRUE(s->handleKeyEvent('b', 0));
    EXPECT_EQ(s->getSelectedRow(), 1);
    s->handleKeyEvent('3', 0);
    EXPECT_EQ(s->cell(1, 2), 1);
    EXPECT_FLOAT_EQ(b.value(b.vi.bits[7]), 4);
    s->handleKeyEvent('3', 0);
    EXPECT_FLOAT_EQ(b.value(b.vi.bits[7]), 0);
    // Backspace never clears the cells.
    s->handleKeyEvent('1', 0);
    EXPECT_TRUE(s->handleKeyEvent(8, 0));
    EXPECT_EQ(s->cell(1, 0), 1);
}

TEST(SegmentSelector, MeterStepsLightAndFadeBySoftFadePerTick) {
    Quiet quiet;
    SelBench b;
    Sel* s = b.sel;
    b.bind(s, 4, b.vi.meter);
    b.setRow(0, 1);  // column 0 on
    s->timer();
    EXPECT_EQ(s->getMeterStep(0), 0);
    EXPECT_FLOAT_EQ(s->getBrightness(0, 0), 1);
    EXPECT_FLOAT_EQ(s->getBrightness(0, 1), 0.1f);
    b.vi.values[static_cast<size_t>(b.vi.meter)] = 3;
    s->timer();
    EXPECT_EQ(s->getMeterStep(0), 3);
    EXPECT_FLOAT_EQ(s->getBrightness(0, 3), 1);
    EXPECT_NEAR(s->getBrightness(0, 0), 0.9f, 1e-6);
    s->timer();
    EXPECT_NEAR(s->getBrightness(0, 0), 0.8f, 1e-6);
    s->timer();
    EXPECT_NEAR(s->getBrightness(0, 0), 0.7f, 1e-6);
    s->timer();
    EXPECT_NEAR(s->getBrightness(0, 0), 0.7f, 1e-6) << "stops at value high";
    // A row without a meter parameter keeps its step.
    EXPECT_EQ(s->getMeterStep(1), 0);
}

TEST(SegmentSelector, GoldenTwoByTwoWithPinch) {
    Quiet quiet;
    SelBench b(272, 80, 8);
    Sel* s = b.sel;
    auto* bg = new OX_Colour(&b.vm, "SelBg", 0x1c2230ffu);
    auto* border = new OX_Colour(&b.vm, "SelBorder", 0x5a6478ffu);
    auto* row1 = new OX_Colour(&b.vm, "SelRow1", 0x60c0f0ffu);
    auto* row2 = new OX_Colour(&b.vm, "SelRow2", 0xf0a040ffu);
    for (OX_Colour* c : {bg, border, row1, row2}) b.vm.addColour(c);
    s->setColourByName(bg, "Background");
    s->setColourByName(border, "Border");
    s->setColourByName(row1, "Row1");
    s->setColourByName(row2, "Row2");
    s->setPinch(20, 10);
    s->setHandleShape(1);
    b.setRow(0, 0x55);
    b.setRow(1, 0x0f);
    b.setRow(2, 0xf0);
    b.setRow(3, 0x81);
    s->timer();
    EXPECT_TRUE(b.golden("segment_selector_2x2.png"));
}
