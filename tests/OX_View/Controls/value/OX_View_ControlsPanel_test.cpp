// Several controls together: how knobs look at the ends and the middle of
// their range with a modulation ring, and a panel of every control type
// written, read back and written again.
#include <gtest/gtest.h>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/displays/OX_View_Header.h"
#include "OX_View/Controls/value/OX_View_Knob.h"
#include "OX_View/Controls/value/OX_View_KnobInt.h"
#include "OX_View/Controls/displays/OX_View_Label.h"
#include "OX_View/Controls/displays/OX_View_TextInput.h"
#include "OX_View/Controls/displays/OX_View_ValueDisplay.h"
#include "OX_View/graphics/OX_Colour.h"

using namespace controltest;

TEST(ControlsPanel, KnobsWithRings) {
    Quiet quiet;
    Bench b(180, 64);
    // The three knobs share these two graphics: slot 0 takes the face, slot 2 the pointer.
    auto* face = new DiscGraphic(&b.vm, "Face", 0x505860ffu);
    auto* pointer = new DiscGraphic(&b.vm, "Dot", 0xf0f0f0ffu);
    b.vm.addGraphic(face);
    b.vm.addGraphic(pointer);
    b.root->setColour(b.vm.findColour("grey20"), 0);
    // The depths point into the range: upwards from the lowest value, downwards from the middle
    // and from the top. Positive and negative rings thus appear in one picture.
    const float values[] = {0, 50, 100};
    const float depths[] = {40, -30, -60};
    for (int i = 0; i < 3; ++i) {
        const int32_t id = b.vi.spare[i];
        b.vi.values[static_cast<size_t>(id)] = values[i];
        // Steps of 56 put the 48 wide knobs at x = 12, 68 and 124 with gaps of 8; the last ends at
        // 172, inside the 180 wide bench.
        auto* k = b.add<OX_View_Knob>(OX_Rect{12.0f + 56.0f * i, 8, 48, 48});
        k->setGraphic(face, 0);
        k->setGraphic(pointer, 2);
        k->setProperty("pointerSize", 0, "16");
        k->setProperty("pointerRadius", 0, "70");
        b.bind(k, 0, id);
        const int32_t depth = b.vi.slotParam(i + 1, "Depth1");
        b.vi.values[static_cast<size_t>(depth)] = depths[i];
        // The depth value is already in the interface when this message hands the knob its depth
        // parameter, so the ring has a real depth to show.
        k->receive(nullptr, 29, id, b.vi.param(depth));
    }
    EXPECT_TRUE(b.golden("knobs_rings.png"));
}

TEST(ControlsPanel, ScriptWriteReadWriteIsIdentical) {
    Quiet quiet;
    // Declared outside the block because the first bench is destroyed at its end. The text is then
    // the only thing that can carry state into the second bench.
    std::string first;
    {
        Bench b;
        auto* k = b.add<OX_View_Knob>(OX_Rect{10, 10, 48, 48}, "Cutoff");
        b.bind(k, 0, b.vi.level);
        k->setProperty("touchSelect", 0, "NO");
        k->setProperty("pointerSize", 0, "14");
        // The two travel properties are set to the same number, and the checks below want both
        // names in the text, so neither may replace the other.
        k->setProperty("normedMouseTravel", 0, "40");
        k->setProperty("mouseTravelInPercentageOfUISize", 0, "40");
        k->setProperty("modulo", 0, "12");
        k->setProperty("MatrixSpot X", 0, "75");
        auto* plain = b.add<OX_View_Knob>(OX_Rect{70, 10, 48, 48}, "Plain");
        b.bind(plain, 0, b.vi.curved);
        auto* d = b.add<OX_View_ValueDisplay>(OX_Rect{10, 70, 64, 12}, "Readout");
        b.bind(d, 0, b.vi.level);
        d->setProperty("Text Format", 0, "Seconds");
        d->setProperty("Decimal Places", 0, "2");
        first = b.writePanel();
    }
    // A knob that keeps its initial state writes none of its properties.
    EXPECT_EQ(first.find("control='Plain' name='backgroundNeedsValue'"), std::string::npos) << first;
    // The comparison at the end cannot notice a property that both writings leave out, so a few
    // changed ones are looked up by name here.
    EXPECT_NE(first.find("PROPERTY control='Cutoff' name='touchSelect' id='0' value='NO'"), std::string::npos);
    EXPECT_NE(first.find("name='mouseTravelInPercentageOfUISize' id='0' value='40'"), std::string::npos);
    EXPECT_NE(first.find("name='normedMouseTravel'"), std::string::npos);

    Bench again;
    again.vm.readScriptText(first.c_str(), 1, nullptr);
    // Controls made by the script reader are put into edit mode before the panel is written. The
    // loop follows the siblings only, which is enough as no control here has children.
    for (OX_ViewControl* c = again.root->getFirstChildControl(); c; c = c->getNextControl()) c->setEditMode(true);
    const std::string second = again.writePanel();
    // Comparing the whole text also covers the order of the lines and the format of the numbers,
    // not just the set of properties.
    EXPECT_EQ(second, first);
}

TEST(ControlsPanel, EveryControlTypeWritesReadsAndWritesAlike) {
    Quiet quiet;
    std::string first;
    {
        Bench b(300, 200);
        auto* k = b.add<OX_View_Knob>(OX_Rect{10, 10, 48, 48}, "Cutoff");
        b.bind(k, 0, b.vi.level);
        // A second binding on the same knob, so the text has to keep apart which parameter belongs
        // to which index.
        b.bind(k, 1, b.vi.select);
        k->setProperty("backgroundNeedsValue", 0, "YES");
        k->setProperty("radialExtent", 0, "0.25");
        auto* r = b.add<OX_View_KnobInt>(OX_Rect{70, 10, 28, 28}, "Shape");
        // This control is written under the type name "Rotary Switch", unlike its class name; the
        // reader has to find it by that name.
        b.bind(r, 0, b.vi.lists[4]);
        r->setProperty("angleValueN", 0, "80");
        auto* d = b.add<OX_View_ValueDisplay>(OX_Rect{10, 70, 64, 12}, "Readout");
        b.bind(d, 0, b.vi.level);
        d->setProperty("Text Format", 0, "Seconds");
        auto* l = b.add<OX_View_Label>(OX_Rect{10, 90, 64, 12}, "Caption");
        l->setText("Filter cutoff");
        l->setProperty("clickThrough", 0, "yes");
        auto* h = b.add<OX_View_Header>(OX_Rect{100, 10, 120, 16}, "Section");
        h->setProperty("labeltext", 0, "Envelopes");
        h->setProperty("triangle position", 0, "right");
        auto* t = b.add<OX_View_TextInput>(OX_Rect{100, 40, 120, 14}, "Search");
        t->setProperty("empty string replace", 0, "find");
        t->setProperty("fitTextToRect", 0, "yes");
        first = b.writePanel();
    }
    // The closing quote is part of the search, so "Knob" cannot be satisfied by a longer type name
    // that starts the same way.
    for (const char* type : {"Knob", "Rotary Switch", "ValueDisplay", "Label", "Header", "TextInput"})
        EXPECT_NE(first.find(std::string("CONTROL type='") + type + "'"), std::string::npos) << type;
    // Same size as the first bench, so a difference in the text cannot come from the panel's
    // dimensions.
    Bench again(300, 200);
    again.vm.readScriptText(first.c_str(), 1, nullptr);
    for (OX_ViewControl* c = again.root->getFirstChildControl(); c; c = c->getNextControl()) c->setEditMode(true);
    EXPECT_EQ(again.writePanel(), first);
}

TEST(ControlsPanel, ForEachViewControlVisitsTheSubtreeAndFollowers) {
    Quiet quiet;
    Bench b;
    auto* a = b.add<viewtest::TestControl>(OX_Rect{0, 0, 10, 10}, "A");
    // Placed inside A, so the expected order can tell a walk that goes down before moving on from
    // one that takes the siblings first.
    auto* inner = viewtest::addChildControl(a, OX_Rect{0, 0, 5, 5});
    inner->setName("A1");
    b.add<viewtest::TestControl>(OX_Rect{20, 0, 10, 10}, "B");
    std::vector<std::string> seen;
    forEachViewControl(a, [&](OX_ViewControl* c) { seen.push_back(c->getName()); });
    // Starting at A, the walk does not stay in A's subtree but goes on to the sibling B. The extra
    // parentheses keep the macro from splitting the list at its commas.
    EXPECT_EQ(seen, (std::vector<std::string>{"A", "A1", "B"}));
    seen.clear();
    forEachViewControl(b.root, [&](OX_ViewControl* c) { seen.push_back(c->getName()); });
    EXPECT_EQ(seen, (std::vector<std::string>{"Main", "A", "A1", "B"}));
    // Calling an empty std::function throws, so this shows that the walk calls its function
    // without testing it and lets the exception out.
    EXPECT_THROW(forEachViewControl(a, std::function<void(OX_ViewControl*)>()), std::bad_function_call);
}
