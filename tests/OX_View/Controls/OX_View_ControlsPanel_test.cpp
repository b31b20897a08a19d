// Several controls together: how knobs look at the ends and the middle of
// their range with a modulation ring, and a panel of every control type
// written, read back and written again.
#include <gtest/gtest.h>

#include "ControlTestKit.h"
#include "OX_View/Controls/OX_View_Knob.h"
#include "OX_View/Controls/OX_View_ValueDisplay.h"
#include "OX_View/graphics/OX_Colour.h"

using namespace controltest;

// Checks how knobs are drawn and how a panel survives being saved as text. The first test gives
// three knobs their own values and modulation depths and compares the whole panel once with a
// picture. The second sets properties on named controls, writes the panel out, lets a fresh bench
// read that text, and expects the fresh bench to write the same text again. The first bench is
// gone by then, so the string is all that passes between them.
TEST(ControlsPanel, KnobsWithRings) {
    Quiet quiet;
    Bench b(180, 64);
    auto* face = new DiscGraphic(&b.vm, "Face", 0x505860ffu);
    auto* pointer = new DiscGraphic(&b.vm, "Dot", 0xf0f0f0ffu);
    b.vm.addGraphic(face);
    b.vm.addGraphic(pointer);
    b.root->setColour(b.vm.findColour("grey20"), 0);
    const float values[] = {0, 50, 100};
    const float depths[] = {40, -30, -60};
    for (int i = 0; i < 3; ++i) {
        const int32_t id = b.vi.spare[i];
        b.vi.values[static_cast<size_t>(id)] = values[i];
        auto* k = b.add<OX_View_Knob>(OX_Rect{12.0f + 56.0f * i, 8, 48, 48});
        k->setGraphic(face, 0);
        k->setGraphic(pointer, 2);
        k->setProperty("pointerSize", 0, "16");
        k->setProperty("pointerRadius", 0, "70");
        b.bind(k, 0, id);
        // Slots count from 1, so knob 0 takes the depth of slot 1. The depth is positive at value
        // 0 and negative at 100, so both end knobs are modulated back into their range.
        const int32_t depth = b.vi.slotParam(i + 1, "Depth1");
        b.vi.values[static_cast<size_t>(depth)] = depths[i];
        k->receive(nullptr, 29, id, b.vi.param(depth));
    }
    EXPECT_TRUE(b.golden("knobs_rings.png"));
}

TEST(ControlsPanel, ScriptWriteReadWriteIsIdentical) {
    Quiet quiet;
    std::string first;
    {
        Bench b;
        // The names appear in the written lines, which lets the searches below tell the properties
        // of Cutoff from those of Plain.
        auto* k = b.add<OX_View_Knob>(OX_Rect{10, 10, 48, 48}, "Cutoff");
        b.bind(k, 0, b.vi.level);
        k->setProperty("touchSelect", 0, "NO");
        k->setProperty("pointerSize", 0, "14");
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
    // The comparison at the end would also pass if a property were missing from both texts, so
    // these searches make sure the first one holds it.
    EXPECT_NE(first.find("PROPERTY control='Cutoff' name='touchSelect' id='0' value='NO'"), std::string::npos);
    EXPECT_NE(first.find("name='mouseTravelInPercentageOfUISize' id='0' value='40'"), std::string::npos);
    EXPECT_NE(first.find("name='normedMouseTravel'"), std::string::npos);

    Bench again;
    again.vm.readScriptText(first.c_str(), 1, nullptr);
    for (OX_ViewControl* c = again.root->getFirstChildControl(); c; c = c->getNextControl()) c->setEditMode(true);
    const std::string second = again.writePanel();
    EXPECT_EQ(second, first);
}
