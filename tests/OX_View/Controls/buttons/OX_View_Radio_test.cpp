// The bit button column: which buttons a maximum gives, which are lit,
// which bit a click flips, and rows that match the drawn rows.
#include <gtest/gtest.h>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/buttons/OX_View_Radio.h"

using namespace controltest;

namespace {

// A column at (10, 10), 30 wide and 90 high, drawn once so clicks know
// the button count.
struct RadioBench : Bench {
    OX_View_Radio* radio(std::initializer_list<std::pair<int32_t, float>> ports) {
        auto* r = add<OX_View_Radio>(OX_Rect{10, 10, 30, 90}, "R");
        r->setColour(vm.findColour("grey"), 0);
        r->setColour(vm.findColour("black"), 1);
        r->setColour(vm.findColour("orange"), 3);
        int32_t port = 0;
        for (auto [id, v] : ports) {
            vi.values[static_cast<size_t>(id)] = v;
            bind(r, port++, id);
        }
        r->packedValue();
        return r;
    }
    // A click `rowsDown` button heights below the top of an n-button column.
    void clickRow(float rowsDown, int32_t n) { press(20, 10 + rowsDown * 90.0f / static_cast<float>(n)); }
};

}  // namespace

TEST(Radio, BitHelpers) {
    struct Case {
        int32_t max, count;
    } counts[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {5, 2}, {7, 3}, {15, 4}};
    for (const Case& c : counts) EXPECT_EQ(OX_View_Radio::countBits(c.max), c.count) << c.max;
    EXPECT_EQ(OX_View_Radio::flipBitForMaxValue(0, 5, 0), 1);
    EXPECT_EQ(OX_View_Radio::flipBitForMaxValue(0, 5, 1), 4);
    EXPECT_EQ(OX_View_Radio::flipBitForMaxValue(5, 7, 1), 7);
    Quiet quiet;
    EXPECT_EQ(OX_View_Radio::flipBitForMaxValue(3, 5, 2), 3);
    EXPECT_NE(Quiet::take().find("can't flipBitForMaxValue"), std::string::npos);
}

TEST(Radio, LitButtonsAndClicksAgree) {
    Quiet quiet;
    {
        // 0..7 at 5: first and third lit; the second flips to 7.
        RadioBench b;
        const int32_t id = b.vi.bits[7];
        auto* r = b.radio({{id, 5}});
        EXPECT_EQ(r->packedValue(), 0b101u);
        EXPECT_TRUE(b.golden("radio_bits.png"));
        b.clickRow(1.5f, 3);
        EXPECT_EQ(b.value(id), 7);
    }
    {
        // Maximum 5 gives two buttons for bits 0 and 2; value 4 lights the
        // second, and a click on it clears the bit the light showed.
        RadioBench b;
        const int32_t id = b.vi.bits[5];
        auto* r = b.radio({{id, 4}});
        EXPECT_EQ(r->getButtonCount(), 2);
        EXPECT_EQ(r->packedValue(), 0b10u);
        b.clickRow(1.5f, 2);
        EXPECT_EQ(b.value(id), 0);
        b.clickRow(0.5f, 2);
        EXPECT_EQ(b.value(id), 1);
    }
    {
        // Ports stack: 0..1 then 0..3 at 2 gives three buttons, the third lit;
        // a click on it reaches port 1's bit 1.
        RadioBench b;
        const int32_t low = b.vi.bits[1], high = b.vi.lists[4];
        auto* r = b.radio({{low, 0}, {high, 2}});
        EXPECT_EQ(r->getButtonCount(), 3);
        EXPECT_EQ(r->packedValue(), 0b100u);
        b.clickRow(2.5f, 3);
        EXPECT_EQ(b.value(high), 0);
        EXPECT_EQ(b.value(low), 0);
    }
}

TEST(Radio, ClickRowsAreTheDrawnRows) {
    Quiet quiet;
    // Four buttons in 90 units: 85 below the top is in the last drawn row.
    RadioBench b;
    const int32_t low = b.vi.bits[1], high = b.vi.bits[7];
    b.radio({{low, 0}, {high, 0}});
    b.press(20, 10 + 85);
    EXPECT_EQ(b.value(high), 4) << "the bottom row flips bit 2 of the second port";
    // The lower part of the first row flips the first row's bit.
    b.press(20, 10 + 20);
    EXPECT_EQ(b.value(low), 1);
    EXPECT_EQ(b.value(high), 4);
}

TEST(Radio, WithoutButtonsClicksAreIgnored) {
    RadioBench b;
    auto* r = b.radio({});
    EXPECT_EQ(r->getButtonCount(), 0);
    b.press(20, 20);
    EXPECT_FALSE(r->mouseDown(nullptr, 0));
}
