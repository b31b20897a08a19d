// The text controls as a user sees them, labels included: displays of a
// number, a value name and a modulation target, a label on one line and
// wrapped, a text input showing its placeholder and its text.
#include <gtest/gtest.h>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/displays/OX_View_Display.h"
#include "OX_View/Controls/displays/OX_View_Label.h"
#include "OX_View/Controls/displays/OX_View_TextInput.h"
#include "OX_View/graphics/OX_Colour.h"

using namespace controltest;

namespace {

// Renders text controls on a dark panel and compares the result with stored pictures. The bench
// registers three named colours that the tests assign to the controls' colour slots, so the
// pictures share one palette. Each test sets up values, texts and colours first and compares once
// at the end, so a change to one control's look fails the whole picture.
struct TextBench : Bench {
    TextBench() : Bench(220, 120) {
        root->setColour(vm.findColour("grey20"), 0);
        face = colour("Face", 0x3a4048ffu);
        ink = colour("Ink", 0xe8e8e8ffu);
        dim = colour("Dim", 0x8a9098ffu);
    }
    // The value is packed as red, green, blue and alpha, so a low byte of ff means opaque.
    OX_Colour* colour(const char* colourName, uint32_t rgba) {
        auto* c = new OX_Colour(&vm, colourName, rgba);
        vm.addColour(c);
        return c;
    }
    OX_Colour* face = nullptr;
    OX_Colour* ink = nullptr;
    OX_Colour* dim = nullptr;
};

}  // namespace

TEST(TextGoldens, Displays) {
    Quiet quiet;
    TextBench b;
    b.vi.values[static_cast<size_t>(b.vi.bits[7])] = 5;
    b.vi.values[static_cast<size_t>(b.vi.select)] = 2;
    // A target parameter holds another parameter's id as a float; here it points at "Level", and
    // the next one gets -1, which is no id.
    b.vi.values[static_cast<size_t>(b.vi.target[0])] = static_cast<float>(b.vi.level);
    b.vi.values[static_cast<size_t>(b.vi.target[1])] = -1;
    const int32_t ids[] = {b.vi.bits[7], b.vi.select, b.vi.target[0], b.vi.target[1]};
    for (int32_t i = 0; i < 4; ++i) {
        // Rows are 22 apart and 16 high, so the fourth ends at 92 and stays inside the 120 high
        // panel.
        auto* d = b.add<OX_View_Display>(OX_Rect{10, 10.0f + 22 * i, 90, 16}, ("D" + std::to_string(i)).c_str());
        d->setColour(b.face, 0);
        d->setColour(b.dim, 1);
        d->setColour(b.ink, 2);
        d->setProperty("FontSize", 0, "11");
        b.bind(d, 0, ids[i]);
    }
    EXPECT_TRUE(b.golden("displays_text.png"));
}

TEST(TextGoldens, LabelsAndTextInputs) {
    Quiet quiet;
    TextBench b;
    auto* single = b.add<OX_View_Label>(OX_Rect{10, 10, 90, 14}, "One");
    single->setText("Filter cutoff");
    auto* wrapped = b.add<OX_View_Label>(OX_Rect{10, 30, 90, 44}, "Wrapped");
    wrapped->setText("A longer caption that wraps over several lines");
    wrapped->wordWrap = true;  // as the code that sizes a label to its text sets them
    wrapped->lineHeight = 13;
    for (OX_View_Label* l : {single, wrapped}) {
        l->setColour(b.face, 0);
        l->setColour(b.ink, 1);
    }
    auto* empty = b.add<OX_View_TextInput>(OX_Rect{115, 10, 95, 16}, "Search");
    // This input is given no text, so the replacement is what it shows.
    empty->setProperty("empty string replace", 0, "search presets");
    auto* filled = b.add<OX_View_TextInput>(OX_Rect{115, 32, 95, 16}, "Name");
    filled->setText("Warm pad");
    for (OX_View_TextInput* t : {empty, filled}) {
        t->setColour(b.face, 0);
        t->setColour(b.ink, 2);
        t->setColour(b.dim, 4);
    }
    EXPECT_TRUE(b.golden("labels_text_inputs.png"));
}
