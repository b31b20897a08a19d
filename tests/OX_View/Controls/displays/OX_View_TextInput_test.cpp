// The text input: editing in place through the view manager's editor, the
// delegate and the bound parameter, the placeholder and its colours.
#include <gtest/gtest.h>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/displays/OX_View_TextInput.h"
#include "OX_View/graphics/OX_Colour.h"

using namespace controltest;

namespace {

// Keeps the result of each finished edit in call order, so a test can check how often the delegate
// was told as well as the text and cancel flag it got.
struct Recorder : OX_TextInputDelegate {
    void textInputEnded(OX_View_TextInput*, const std::string& text, bool cancelled) override {
        ended.emplace_back(text, cancelled);
    }
    std::vector<std::pair<std::string, bool>> ended;
};

struct InputBench : Bench {
    // The presenter answers from a script, so an edit opened by a press or a key runs to its end
    // by itself. The input holds only the address of the delegate, which is a member of this
    // bench.
    InputBench() {
        vm.setDialogPresenter(&dialogs);
        input = add<OX_View_TextInput>(OX_Rect{10, 10, 120, 14}, "Search");
        input->editDelegate = &delegate;
    }
    OX_ScriptedDialogPresenter dialogs;
    Recorder delegate;
    OX_View_TextInput* input = nullptr;
};

}  // namespace

TEST(TextInput, CommitsAreCutToTheBufferAndReachTheParameter) {
    Quiet quiet;
    InputBench b;
    // The answer is longer than both limits in this test, so each commit has to cut it: to 255
    // characters in the input's own buffer and to 63 with the 64-byte parameter, one byte going to
    // the terminator each time.
    b.dialogs.answer("OK", {{"NameText", std::string(400, 'q')}});
    b.press(20, 15);
    EXPECT_EQ(b.dialogs.lastDialog(), "OX_View.TextInput");
    EXPECT_EQ(b.dialogs.lastValues().at("NameSize"), "256");
    EXPECT_FALSE(b.input->isEditing());
    EXPECT_EQ(std::strlen(b.input->getText()), 255u);
    ASSERT_EQ(b.delegate.ended.size(), 1u);
    EXPECT_EQ(b.delegate.ended[0], std::make_pair(std::string(255, 'q'), false));

    b.bind(b.input, 0, b.vi.text1540);
    // Dropping the first commit makes the later counts of 1 and 2 belong to the bound input alone.
    b.delegate.ended.clear();
    b.dialogs.answer("OK", {{"NameText", std::string(400, 'q')}});
    b.press(20, 15);
    EXPECT_EQ(b.vi.texts[b.vi.text1540], std::string(63, 'q')) << "the 64-byte parameter takes what fits";
    EXPECT_EQ(std::strlen(b.input->getText()), 63u);
    ASSERT_EQ(b.delegate.ended.size(), 1u);

    // A cancel still tells the delegate and sends the unchanged text.
    b.vi.texts[b.vi.text1540] = "";
    // The engine's text was emptied without telling the input, so finding the 63 letters there
    // afterwards shows that the cancel really sent the input's own text.
    b.dialogs.answer("Cancel", {});
    b.input->handleKeyEvent(13, 0);
    ASSERT_EQ(b.delegate.ended.size(), 2u);
    EXPECT_TRUE(b.delegate.ended[1].second);
    EXPECT_EQ(b.vi.texts[b.vi.text1540], std::string(63, 'q'));
    EXPECT_FALSE(b.input->isEditing()) << "an answer without a text still ends the edit";
}

TEST(TextInput, PlaceholderAndTextColours) {
    Quiet quiet;
    InputBench b;
    auto* grey = new OX_Colour(&b.vm, "PlaceholderGrey", 0x808080ffu);
    auto* ink = new OX_Colour(&b.vm, "Ink", 0x102030ffu);
    b.vm.addColour(grey);
    b.vm.addColour(ink);
    // Slot 4 colours the placeholder and slot 2 the real text; the two draws below tell them
    // apart.
    b.input->setColour(grey, 4);
    b.input->setColour(ink, 2);
    b.input->setProperty("empty string replace", 0, "search presets");
    struct ColourContext : TextContext {
        void setColour(OX_Colour* c) override { last = c; }
        OX_Colour* last = nullptr;
    } c;
    b.input->draw(&c);
    ASSERT_EQ(c.drawn.size(), 1u);
    EXPECT_EQ(c.drawn[0].text, "search presets");
    EXPECT_EQ(c.last, grey);
    b.input->setText("pad");
    // Without this, index 0 would still be the placeholder of the first draw.
    c.drawn.clear();
    b.input->draw(&c);
    EXPECT_EQ(c.drawn[0].text, "pad");
    EXPECT_EQ(c.last, ink);
    // The script text is read, never written; the placeholder is written.
    b.input->setProperty("labeltext", 0, "bass");
    EXPECT_STREQ(b.input->getText(), "bass");
    const std::string text = b.writePanel();
    EXPECT_EQ(text.find("bass"), std::string::npos);
    EXPECT_NE(text.find("name='empty string replace' id='0' value='search presets'"), std::string::npos) << text;
}
