// The label: bounded texts, bound string parameters short and long, left and
// end shortening, word wrap, the meta display and its height animation, the
// edit dialog, click-through to the parent, keys, menus and script lines.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include <nlohmann/json.hpp>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/value/OX_View_Knob.h"
#include "OX_View/Controls/displays/OX_View_Label.h"
#include "OX_View/OX_DialogDescription.h"

using namespace controltest;

namespace {

// Drives a label control on a small test panel and checks what it stores, draws, sends to its
// parameter and writes as script. A test builds a bench, adds a label, optionally binds it to a
// string parameter, then reads the getters or the text pieces collected by drawn(). Drawing is
// also where wrapped text gets measured, so tests of the needed height and the timer draw first.
// Scripted dialog and menu answers must be queued before the click or call that consumes them.
// Cases in a loop build a fresh bench, so no text carries over between them.
struct LabelBench : Bench {
    // The default rect spans 10..70 by 10..22, so the double clicks at (20, 15) further down land
    // on the label. The name "Lbl" is what the script test looks for.
    OX_View_Label* label(OX_Rect rect = {10, 10, 60, 12}) { return add<OX_View_Label>(rect, "Lbl"); }
    // Draws the label into a measuring context and answers what it drew.
    std::vector<TextContext::Drawn> drawn(OX_View_Label* l, float wrappedHeight = -1) {
        TextContext c;
        // This is the height the context reports for wrapped text. A test passing 40 sees a needed
        // height of 50, because the label adds 10.
        c.wrappedHeight = wrappedHeight;
        l->draw(&c);
        return c.drawn;
    }
    // Plays the user's answers to the edit dialog. It takes part only after a test hands its
    // address to setDialogPresenter.
    OX_ScriptedDialogPresenter dialogs;
};

}  // namespace

TEST(Label, TextsAreBounded) {
    Quiet quiet;
    LabelBench b;
    // This label is made without joining the panel, so the test deletes it itself.
    OX_ViewControl* made = OX_View_Label::create(&b.vm, OX_Rect{0, 0, 64, 12});
    auto* fresh = static_cast<OX_View_Label*>(made);
    // rfind with position 0 can match only at the start, which makes this a prefix check.
    EXPECT_EQ(std::string(fresh->getText()).rfind("Label ", 0), 0u) << fresh->getText();
    EXPECT_STREQ(fresh->getText(), fresh->getName());
    delete made;

    OX_View_Label* l = b.label();
    // 300 characters here and 400 through the property both end at 254, so the direct setter and
    // the script route keep the same limit.
    l->setText(std::string(300, 'x').c_str());
    EXPECT_EQ(std::strlen(l->getText()), 254u);
    l->setProperty("labeltext", 0, std::string(400, 'y').c_str());
    EXPECT_EQ(std::strlen(l->getText()), 254u);
    // The rejected text starts with 's' and the kept one with 'y', so the first character alone
    // tells whether the lock held.
    l->setTextLocked(true);
    l->setProperty("labeltext", 0, "script");
    EXPECT_EQ(l->getText()[0], 'y') << "a locked label ignores the script's text";
}

TEST(Label, BoundStringParametersShortAndLong) {
    Quiet quiet;
    LabelBench b;
    // The value is stored before binding, and the label has to show it straight after bind, with
    // no tick in between.
    b.vi.texts[b.vi.text16] = "Lead";
    OX_View_Label* shortLabel = b.label();
    b.bind(shortLabel, 0, b.vi.text16);
    EXPECT_STREQ(shortLabel->getText(), "Lead");
    // A null long text marks a short parameter: its value lives in the ordinary text, and no
    // separate buffer exists.
    EXPECT_EQ(shortLabel->getLongText(), nullptr);

    // 63 characters plus the terminator fill the 64-byte buffer exactly.
    b.vi.texts[b.vi.text1540] = std::string(63, 'w');
    OX_View_Label* longLabel = b.label(OX_Rect{10, 30, 60, 12});
    b.bind(longLabel, 0, b.vi.text1540);
    ASSERT_NE(longLabel->getLongText(), nullptr);
    EXPECT_EQ(std::strlen(longLabel->getLongText()), 63u);
    EXPECT_EQ(longLabel->getLongTextSize(), 64);
    // The reported height of 40 becomes a needed height of 50, against a rect only 12 high. The
    // text arrives as one piece flagged as wrapped, since the context does the wrapping here.
    const auto drawn = b.drawn(longLabel, 40);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_TRUE(drawn[0].wrapped);
    EXPECT_FLOAT_EQ(longLabel->getNeededHeight(), 50.0f);
    EXPECT_TRUE(longLabel->wantsTimer());

    // A longer value than the buffer is cut to it.
    const std::string huge(500, 'z');
    longLabel->setParameterValue(0, huge.c_str());
    EXPECT_EQ(std::strlen(longLabel->getLongText()), 63u);
    // A bound label writes no text line.
    EXPECT_EQ(b.writePanel().find("name='labeltext'"), std::string::npos);
}

TEST(Label, ShorteningFromTheLeftAndAtTheEnd) {
    Quiet quiet;
    LabelBench b;
    OX_View_Label* l = b.label(OX_Rect{10, 10, 60, 12});  // 54 px available, 9 characters
    l->setProperty("text truncation", 0, "left");
    // Sixteen characters exceed the nine that fit, so the front gives way to dots and the tail
    // ending in 'p' stays.
    l->setText("abcdefghijklmnop");
    auto drawn = b.drawn(l);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].text.substr(0, 3), "...");
    EXPECT_EQ(drawn[0].text.back(), 'p');

    b.vi.texts[b.vi.text16] = "abcdefghijklmno";
    OX_View_Label* bound = b.label(OX_Rect{10, 30, 60, 12});
    // No truncation mode is set on this label, so it shortens at the end: six letters and three
    // dots make up the nine characters that fit.
    b.bind(bound, 0, b.vi.text16);
    drawn = b.drawn(bound);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].text, "abcdef...");
    // A width of 3 leaves no room for a single character, yet the dots are still drawn.
    bound->getRect()->w = 3;
    EXPECT_EQ(b.drawn(bound)[0].text, "...");
}

TEST(Label, WordWrapBreaksAfterPunctuationAndAtBlanks) {
    Quiet quiet;
    LabelBench b;
    OX_View_Label* l = b.label(OX_Rect{10, 10, 40, 12});  // 6 characters a line
    l->wordWrap = true;
    l->lineHeight = 10;
    // Line ends force a break, while the other breaks depend on the width. "ab,cdef-" would be
    // eight characters, so it splits after the comma, and "cdef-gh" splits after the hyphen. "gh
    // ij" fits with its blank kept. "unbreakable" offers no break point and stays whole although
    // it is too long.
    l->setMultilineText("ab,cdef-gh ij\nshort\nunbreakable");
    TextContext c;
    l->wrapLines(&c);
    EXPECT_EQ(l->getWrappedLines(), (std::vector<std::string>{"ab,", "cdef-", "gh ij", "short", "unbreakable"}));
    const auto drawn = b.drawn(l);
    ASSERT_EQ(drawn.size(), 5u);
    // The fifth line lies four line heights of 10 below the first.
    EXPECT_FLOAT_EQ(drawn[4].rect.y - drawn[0].rect.y, 40.0f);
}

TEST(Label, MetaDisplayJoinsThePresetTexts) {
    Quiet quiet;
    // The texts follow the order of the bench's meta parameters, which is not the order shown: the
    // description comes before the author. Empty texts are left out together with their separator,
    // so no double gaps appear.
    struct Case {
        std::vector<std::string> texts;  // author, description, usage, categories, features, character
        std::string shown;
    } cases[] = {
        {{"Ann", "", "", "", "", ""}, "Ann"},
        {{"", "Warm pad", "Mod wheel opens", "", "", ""}, "Warm pad\n\nMod wheel opens"},
        {{"Ann", "Pad", "", "Keys", "", "Dark"}, "Pad\n\nAnn\n\nKeys\n\nDark"},
        {{"", "", "", "", "", ""}, "- no information available -"},
        {{"a\\nb", "", "", "", "", ""}, "a\rb"},  // the system's escapes: \n is a line end
    };
    for (const Case& c : cases) {
        LabelBench b;
        // The texts are stored before metaDisplay is switched on, because the result is read right
        // after that without a tick.
        for (size_t i = 0; i < 6; ++i) b.vi.texts[b.vi.meta[i]] = c.texts[i];
        OX_View_Label* l = b.label();
        l->setProperty("metaDisplay", 0, "yes");
        ASSERT_NE(l->getLongText(), nullptr);
        EXPECT_EQ(std::string(l->getLongText()), c.shown);
        // The joined text has its own fixed buffer size, unlike a bound label, whose size follows
        // the parameter.
        EXPECT_EQ(l->getLongTextSize(), 4096);
        EXPECT_EQ(b.vi.texts[b.vi.meta[0]], c.texts[0]) << "the stored text keeps its escapes";
    }
}

TEST(Label, MetaLabelGrowsInStepsWithItsParent) {
    Quiet quiet;
    LabelBench b;
    // The parent starts 20 higher than the label, and that difference must survive each step of
    // the growth.
    auto* box = b.add<viewtest::TestControl>(OX_Rect{0, 0, 100, 40});
    auto* l = new OX_View_Label(&b.vm, OX_Rect{0, 0, 100, 20});
    box->addSubControl(l, OX_ViewControl::kAllLayers, false);
    l->setProperty("metaDisplay", 0, "yes");
    b.drawn(l, 50);  // needs 50 + 10 = 60: 40 more
    ASSERT_TRUE(l->wantsTimer());
    // The missing 40 is covered in steps of 16, 16 and 8: 20, 36, 52, 60. The last step is cut to
    // the remainder so the height does not overshoot.
    const float heights[] = {36, 52, 60};
    for (float h : heights) {
        l->timer();
        EXPECT_FLOAT_EQ(l->getRect()->h, h);
        EXPECT_FLOAT_EQ(box->getRect()->h, h + 20);
    }
    // Once the height is reached the label gives up its timer.
    EXPECT_FALSE(l->wantsTimer());
}

TEST(Label, DoubleClickEditsTheBoundTextThroughTheDialog) {
    Quiet quiet;
    for (bool isLong : {false, true}) {
        LabelBench b;
        b.vm.setDialogPresenter(&b.dialogs);
        const int32_t id = isLong ? b.vi.text1540 : b.vi.text16;
        b.vi.texts[id] = "Old";
        OX_View_Label* l = b.label();
        b.bind(l, 0, id);
        l->setProperty("edit dialog name", 0, "Rename");
        // 300 characters exceed both limits. The long parameter keeps 63 because its 64 bytes
        // include the terminator. The short one keeps 16, although the dialog is told a size of
        // 32.
        b.dialogs.answer("Edit", {{"NameText", std::string(300, 'n')}});
        b.doubleClick(20, 15);
        EXPECT_EQ(b.dialogs.lastDialog(), isLong ? "OX_View_Label.editLong" : "OX_View_Label.edit");
        EXPECT_EQ(b.dialogs.lastValues().at("TitleText"), "Rename");
        EXPECT_EQ(b.dialogs.lastValues().at("NameText"), "Old");
        EXPECT_EQ(b.dialogs.lastValues().at("NameSize"), isLong ? "64" : "32");
        EXPECT_EQ(b.vi.texts[id], std::string(isLong ? 63 : 16, 'n')) << "cut to the buffer and the parameter";
        // The answer 'x' differs from the stored 'n', so a cancelled dialog that still wrote its
        // text would show.
        b.dialogs.answer("Cancel", {{"NameText", "x"}});
        b.doubleClick(20, 15);
        EXPECT_EQ(b.vi.texts[id][0], 'n');
    }
    // Unbound outside edit mode: no dialog.
    LabelBench b;
    // The presenter is installed here too, so a dialog opened by mistake would be recorded.
    b.vm.setDialogPresenter(&b.dialogs);
    b.label();
    b.doubleClick(20, 15);
    EXPECT_EQ(b.dialogs.lastDialog(), "");
}

TEST(Label, ClicksGoThroughToTheParentWithItsUndo) {
    Quiet quiet;
    LabelBench b;
    auto* knob = b.add<OX_View_Knob>(OX_Rect{10, 10, 48, 48});
    b.bind(knob, 0, b.vi.level);
    // The rect is relative to the knob: 36 down inside a knob at y 10 covers 46..58 on the panel,
    // so the point (30, 52) hits the caption.
    auto* caption = new OX_View_Label(&b.vm, OX_Rect{0, 36, 48, 12});
    knob->addSubControl(caption, OX_ViewControl::kAllLayers, true);
    caption->setEditMode(false);
    caption->setShown(true, OX_ViewControl::kAllLayers, false);
    vec2 on{30, 52};
    // This has to hold before the drag, otherwise the mouse would reach the knob directly and
    // nothing would be passed on.
    ASSERT_EQ(b.root->getControlInPoint(&on, false, nullptr), caption);
    b.press(30, 52);
    b.drag(30, 42);
    b.release(30, 42);
    EXPECT_FLOAT_EQ(b.value(b.vi.level), 55.0f);
    // Press, drag and release on the caption leave a single undo entry, as a drag on the knob
    // itself would.
    EXPECT_EQ(b.undoNames(), (std::vector<std::string>{"Change Parameter"}));
    // With this property the caption drops out of hit testing altogether instead of passing the
    // mouse on.
    caption->setProperty("clickThrough", 0, "yes");
    EXPECT_NE(b.root->getControlInPoint(&on, false, nullptr), caption);
}

TEST(Label, EditModeKeysMenuAndScript) {
    Quiet quiet;
    LabelBench b;
    OX_View_Label* l = b.label();
    // 3 is the smallest size: '-' is still taken as a key but changes nothing, while '+' moves to
    // 4.
    l->setFontSize(3.0f);
    EXPECT_FALSE(l->handleKeyEvent('-', 0)) << "outside edit mode keys are not taken";
    l->setEditMode(true);
    EXPECT_TRUE(l->handleKeyEvent('-', 0));
    EXPECT_FLOAT_EQ(l->getFontSize(), 3.0f);
    EXPECT_TRUE(l->handleKeyEvent('+', 0));
    EXPECT_FLOAT_EQ(l->getFontSize(), 4.0f);

    // The choice is queued first because performEditMenu consumes it. The recorded menu still
    // marks centre, since it was built before the choice took effect.
    b.menus.choose("align right");
    l->performEditMenu(nullptr, true);
    const std::string& menu = b.menus.lastMenuText();
    EXPECT_NE(menu.find("parentClickThrough\nmetaDisplay\n-\nalign left\nalign center [x]\nalign right\nhasShadow\n"),
              std::string::npos)
        << menu;
    EXPECT_EQ(l->getFontAlignment(), OX_FontControl::kAlignRight);

    l->setText("Cutoff");
    l->setProperty("hasShadow", 0, "yes");
    l->setProperty("fitTextToRect", 0, "yes");
    const std::string text = b.writePanel();
    EXPECT_NE(text.find("PROPERTY control='Lbl' name='labeltext' id='0' value='Cutoff'"), std::string::npos);
    EXPECT_NE(text.find("name='hasShadow' id='0' value='yes'"), std::string::npos);
    // A plain bench is enough, because reading the script creates the label again.
    Bench again;
    again.vm.readScriptText(text.c_str(), 1, nullptr);
    // The label was in edit mode when the first text was written, so the reread controls enter it
    // too before the two texts are compared.
    for (OX_ViewControl* c = again.root->getFirstChildControl(); c; c = c->getNextControl()) c->setEditMode(true);
    EXPECT_EQ(again.writePanel(), text);
}

TEST(Label, EditDialogsTakeTheTitleAndTextAndEndWithEdit) {
    Quiet quiet;
    for (const char* file : {"OX_View_Label.edit", "OX_View_Label.editLong"}) {
        const std::string path = std::string(VELORIN_FIXTURES) + "/../../data/dialogs/" + file + ".json";
        std::ifstream in(path);
        // A missing file ends the test here, before the parser is given an empty stream.
        ASSERT_TRUE(in) << path;
        const nlohmann::json document = nlohmann::json::parse(in);
        const OX_Dialog::DialogParameters values = {{"TitleText", "Rename"}, {"NameText", "Old"}, {"NameSize", "32"}};
        const OX_Dialog::DialogDescription d = OX_Dialog::parseDialogDescription(document, file, values, nullptr);
        // These pointers refer into the tree held by d, so d must stay alive and unchanged while
        // they are used.
        std::vector<const OX_Dialog::ControlDescription*> all;
        // A std::function is needed because the lambda calls itself by name.
        std::function<void(const OX_Dialog::ControlDescription&)> walk = [&](const OX_Dialog::ControlDescription& c) {
            all.push_back(&c);
            for (const auto& child : c.children) walk(child);
        };
        walk(d.root);
        // Returns the first control carrying the tag or null, which is why each lookup is asserted
        // before its fields are read.
        auto tagged = [&](const char* tag) -> const OX_Dialog::ControlDescription* {
            for (const auto* c : all)
                if (c->tag == std::optional<std::string>(tag)) return c;
            return nullptr;
        };
        ASSERT_NE(tagged("Title"), nullptr) << file;
        EXPECT_EQ(tagged("Title")->text, std::optional<std::string>("Rename"));
        ASSERT_NE(tagged("Name"), nullptr) << file;
        EXPECT_EQ(tagged("Name")->text, std::optional<std::string>("Old"));
        // The size goes in as the text "32" and must come out as a number limiting the input.
        EXPECT_EQ(tagged("Name")->maxTextSize, std::optional<int32_t>(32));
        bool edit = false;
        // One control with this action is enough; "Edit" is the answer that makes the label accept
        // the new text.
        for (const auto* c : all) edit = edit || c->action == std::optional<std::string>("Edit");
        EXPECT_TRUE(edit) << file;
    }
}
