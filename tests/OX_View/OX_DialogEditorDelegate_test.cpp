// Described dialogs shown in an editor: the delegate's controls, focus and
// keys, the values handed to the handler, and showing by name.
#include "OX_View/OX_DialogEditorDelegate.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "OX_DialogTestKit.h"
#include "OX_View/OX_DialogShow.h"
#include "ViewTestKit.h"

using OX_Dialog::Impl::EditorDelegate;
using dialogtest::Log;
using Values = std::map<std::string, std::string>;

namespace {

// Opens described dialogs in a view manager, drives them by keys, focus changes and button
// presses, and checks controls, focus and results. The Editor fixture gives each test a 400 x 300
// root and a list of endings, to which the handler adds the action and the collected values when a
// dialog ends. Ending a dialog also removes its delegate from the view manager, so tests inspect
// the controls before that and ask for the delegate again after another show. Keys go either
// straight to the delegate's key or through the view manager's handleKeyEvent, which hands them
// on.
constexpr int32_t kTab = 9, kReturn = 13, kEscape = 27, kSpace = 32;

// Document order gives the indices used in the tests: 0 check box, 1 text input, 2 Cancel, 3 OK;
// the stacks take no index. Tab follows TabIndex instead and visits 1, 0, 3, 2. Reordering the
// controls here changes the numbers passed to focus and controls below.
const char* const kForm = R"({"Type": "Dialog", "Text": "Form", "Controls": {"Type": "VStack", "Controls": [
    {"Type": "CheckBox", "Tag": "Agree", "Text": "I agree", "TabIndex": 1},
    {"Type": "TextInput", "Tag": "Name", "Text": "Bob\tby", "TabIndex": 0},
    {"Type": "HStack", "Controls": [
        {"Type": "Button", "Text": "Cancel", "TabIndex": 3},
        {"Type": "Button", "Text": "OK", "Default": true, "TabIndex": 2}]}]}})";

// An editor (root control 400 x 300) whose handler records every ending.
struct Editor : testing::Test {
    // The root has to exist before a dialog is shown; without one the delegate is installed but
    // stays hidden.
    void SetUp() override { viewtest::makeRoot(vm, 400, 300); }

    void show(const std::string& document, const Values& parameters = {}) {
        OX_Dialog::showDialog(
            &vm, nlohmann::json::parse(document), "Test",
            [this](const std::string& action, const Values& values) { endings.emplace_back(action, values); },
            parameters);
    }
    // Asks the view manager at each call, so it gives null after an ending and the new delegate
    // after another show. A pointer kept from an earlier call does not follow these changes.
    EditorDelegate* dialog() { return dynamic_cast<EditorDelegate*>(vm.getDialogDelegate()); }
    // No focus, index -1, gives an empty text, and so does a focused field that is empty. Tests
    // about missing focus therefore compare focused() itself.
    std::string focusedText() {
        const int32_t f = dialog()->focused();
        return f < 0 ? "" : dialog()->controls().at(static_cast<size_t>(f)).text;
    }

    viewtest::TestViewMan vm;
    std::vector<std::pair<std::string, Values>> endings;
};

}  // namespace

TEST_F(Editor, ControlsAreBuiltInsideTheCentredDialog) {
    show(kForm);
    EditorDelegate* d = dialog();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(vm.isModal());
    EXPECT_TRUE(d->isShown());
    EXPECT_EQ(d->title(), "Form");
    // The document gives no size, so the width is 80 % of 400, which is 320, and centring leaves
    // (400 - 320) / 2 = 40 on the left.
    EXPECT_EQ(d->dialogRect().w, 320.0f) << "80 % of the editor";
    EXPECT_EQ(d->dialogRect().x, 40.0f);
    ASSERT_EQ(d->controls().size(), 4u);
    const auto& name = d->controls()[1];
    EXPECT_EQ(name.type, OX_Dialog::ControlType::TextInput);
    // The raw string leaves the escape to the JSON parser, which turns it into a real tab; that
    // tab is the character missing from the field.
    EXPECT_EQ(name.text, "Bobby") << "control characters leave a one-line input";
    EXPECT_EQ(name.maxLength, -1) << "no MaxTextSize: no limit, edits allowed";
    EXPECT_GT(name.frame.w, 250.0f) << "the input stretches across the column";
    EXPECT_EQ(d->controls()[3].nativeTag, 3) << "a native tag is the item's index";
    EXPECT_EQ(d->defaultControl(), 3);
    EXPECT_EQ(focusedText(), "Bobby") << "tab index 0 takes the focus";
    // Items run parallel to the controls. Item 0 holds the key under which the check box reports
    // its value, and item 2 the action of Cancel, taken from its text because the document names
    // none.
    EXPECT_EQ(d->items().at(0).key, "AgreeValue");
    EXPECT_EQ(d->items().at(2).action, "Cancel");
}

TEST_F(Editor, TabChainsFollowIndicesUpToTheFirstGap) {
    show(R"({"Type": "Dialog", "Controls": {"Type": "HStack", "Controls": [
        {"Type": "Button", "Text": "A", "TabIndex": 0}, {"Type": "Button", "Text": "B", "TabIndex": 1},
        {"Type": "Button", "Text": "D", "TabIndex": 3}]}})");
    EditorDelegate* d = dialog();
    EXPECT_EQ(focusedText(), "A");
    EXPECT_EQ(d->controls()[0].nextKeyView, 1);
    EXPECT_EQ(d->controls()[1].nextKeyView, 0) << "the chain closes back to index 0";
    EXPECT_EQ(d->controls()[2].nextKeyView, -1) << "index 3 lies beyond the gap";
    EXPECT_TRUE(d->key(kTab, 0));
    EXPECT_EQ(focusedText(), "B");
    EXPECT_TRUE(d->key(kTab, 0));
    EXPECT_EQ(focusedText(), "A");
    // The second argument carries the modifiers, 1 for Shift and 4 for Option. Going back from A
    // wraps around to B, since the ring holds just these two.
    EXPECT_TRUE(d->key(kTab, 1)) << "Shift-Tab goes back";
    EXPECT_EQ(focusedText(), "B");
    EXPECT_FALSE(d->key(kTab, 4)) << "Option-Tab is not taken";

    // Showing again replaces the open dialog, so the checks from here on call dialog() instead of
    // using d.
    show(R"({"Type": "Dialog", "Controls": {"Type": "HStack", "Controls": [
        {"Type": "Button", "Text": "A", "TabIndex": 1}, {"Type": "Button", "Text": "B", "TabIndex": 2}]}})");
    EXPECT_EQ(dialog()->focused(), -1) << "without index 0 nothing is linked and nothing focused";
    EXPECT_EQ(dialog()->controls()[0].nextKeyView, -1);

    // With no TabIndex anywhere the document order forms the ring, unlike the case before, where
    // indices exist but 0 is absent and no ring is built.
    show(R"({"Type": "Dialog", "Controls": {"Type": "HStack", "Controls": [
        {"Type": "Button", "Text": "A"}, {"Type": "Button", "Text": "B"}]}})");
    EXPECT_EQ(focusedText(), "A") << "the plain chain, closed, focus on its first view";
    EXPECT_EQ(dialog()->controls()[1].nextKeyView, 0);
}

TEST_F(Editor, ReturnEscapeAndSpaceEndTheDialogAsTheUserExpects) {
    // Return in a field without an action borrows the default button's.
    show(kForm);
    EXPECT_TRUE(dialog()->key(kReturn, 0));
    ASSERT_EQ(endings.size(), 1u);
    EXPECT_EQ(endings[0].first, "OK");
    // An untouched check box reports the text false, and the buttons add no entries of their own.
    EXPECT_EQ(endings[0].second, (Values{{"AgreeValue", "false"}, {"NameText", "Bobby"}}));
    EXPECT_EQ(vm.getDialogDelegate(), nullptr);
    EXPECT_FALSE(vm.isModal());

    // Escape presses Cancel; an ended dialog consumes the key.
    show(kForm);
    // The focus starts on Name with tab index 0, so one Tab reaches the check box with tab index
    // 1.
    EXPECT_TRUE(dialog()->key(kTab, 0));
    EXPECT_EQ(dialog()->focused(), 0) << "the check box";
    EXPECT_TRUE(dialog()->key(kSpace, 0)) << "Space toggles a focused check box";
    EXPECT_TRUE(vm.handleKeyEvent(kEscape, 0)) << "the view manager hands the key to the dialog";
    ASSERT_EQ(endings.size(), 2u);
    EXPECT_EQ(endings[1].first, "Cancel");
    EXPECT_EQ(endings[1].second.at("AgreeValue"), "true");

    // Return on a focused button presses the default one, and says so.
    show(kForm);
    dialog()->focus(3);
    EXPECT_TRUE(vm.handleKeyEvent(kReturn, 0));
    EXPECT_EQ(endings.back().first, "OK");

    // Space on a focused button presses that button.
    show(kForm);
    // Control 2 is Cancel. Space acts on the focused button itself, while Return in the step
    // before went to the default.
    dialog()->focus(2);
    EXPECT_TRUE(vm.handleKeyEvent(kSpace, 0));
    EXPECT_EQ(endings.back().first, "Cancel");

    // A Cancel button that is the default is not pressed by Escape.
    show(R"({"Type": "Dialog", "Controls": {"Type": "HStack", "Controls": [
        {"Type": "Button", "Text": "OK"}, {"Type": "Button", "Text": "Cancel", "Default": true}]}})");
    const size_t before = endings.size();
    // False means that the key was not used: no ending is recorded and the dialog stays open.
    EXPECT_FALSE(vm.handleKeyEvent(kEscape, 0));
    EXPECT_EQ(endings.size(), before);
    EXPECT_NE(vm.getDialogDelegate(), nullptr);
}

TEST_F(Editor, KeysOfTheEditorTypeIntoTheFocusedField) {
    show(kForm);
    dialog()->focus(1);  // a click into the field: the caret at the end
    // The editor view hands keys to the view manager as signed Mac OS Roman
    // codes; the focused field takes them.
    for (int32_t code : {8, 8, int32_t{'e'}, static_cast<int32_t>(static_cast<int8_t>(0x8E)), int32_t{'!'}})
        EXPECT_TRUE(vm.handleKeyEvent(code, 0));
    // The two codes 8 cut Bobby to Bob, then e, the accented letter and the exclamation mark
    // follow. 0x8E passes through int8_t and arrives as -114; the field has to read it as the Mac
    // OS Roman code and store the letter as the UTF-8 bytes C3 A9.
    EXPECT_EQ(dialog()->controls()[1].text, "Bobe\xC3\xA9!");
    EXPECT_TRUE(vm.handleKeyEvent(kTab, 0));
    EXPECT_EQ(dialog()->focused(), 0) << "Tab leaves the field for the check box";
    EXPECT_FALSE(vm.handleKeyEvent('x', 0)) << "a check box takes no typing";
    EXPECT_TRUE(vm.handleKeyEvent(kTab, 1));
    EXPECT_TRUE(vm.handleKeyEvent(kReturn, 0));
    ASSERT_EQ(endings.size(), 1u);
    EXPECT_EQ(endings[0].second.at("NameText"), "Bobe\xC3\xA9!");
}

// A field that takes the focus as the dialog opens, or by Tab, starts with
// its whole text selected: the first key typed replaces it (a saved name is
// not appended to), Delete empties it; after a click the caret is at the end.
TEST_F(Editor, AFieldFocusedByTheDialogStartsWithItsTextSelected) {
    show(kForm);
    // The result is the index of the control whose whole text is selected, here the Name field, or
    // -1 when there is none.
    EXPECT_EQ(dialog()->wholeTextSelected(), 1);
    // The M replaces Bobby and ends the selection, so the remaining characters are appended one by
    // one.
    for (char k : std::string("My Bass")) EXPECT_TRUE(vm.handleKeyEvent(k, 0));
    EXPECT_EQ(dialog()->controls()[1].text, "My Bass");
    EXPECT_EQ(dialog()->wholeTextSelected(), -1);
    EXPECT_TRUE(vm.handleKeyEvent(kTab, 0));
    EXPECT_TRUE(vm.handleKeyEvent(kTab, 1));
    EXPECT_EQ(dialog()->wholeTextSelected(), 1) << "back by Tab: selected again";
    EXPECT_TRUE(vm.handleKeyEvent(8, 0));
    EXPECT_EQ(dialog()->controls()[1].text, "");
    dialog()->setText("Name", "Pad");
    dialog()->focus(1);
    EXPECT_EQ(dialog()->wholeTextSelected(), -1);
    EXPECT_TRUE(vm.handleKeyEvent('s', 0));
    EXPECT_EQ(dialog()->controls()[1].text, "Pads");
}

// The values handed to the handler use the same keys that the parameters accept, so the result of
// one dialog can be passed unchanged to the next. The second ending must equal the first for this
// round trip to hold.
TEST_F(Editor, ValuesReopenTheDialogAsItWasLeft) {
    show(kForm);
    ASSERT_TRUE(dialog()->toggle("Agree"));
    ASSERT_TRUE(dialog()->setText("Name", "Alice"));
    ASSERT_TRUE(dialog()->press("OK"));
    // A copy, because the second ending makes the vector grow, which may invalidate references
    // into it.
    const Values first = endings.at(0).second;
    EXPECT_EQ(first, (Values{{"AgreeValue", "true"}, {"NameText", "Alice"}}));

    show(kForm, first);
    EXPECT_TRUE(dialog()->controls()[0].checked);
    EXPECT_EQ(dialog()->controls()[1].text, "Alice");
    dialog()->press("OK");
    EXPECT_EQ(endings.at(1).second, first);
}

TEST_F(Editor, LimitsLineBreaksDefaultsAndTagProblems) {
    Log log;
    show(R"({"Type": "Dialog", "Controls": {"Type": "VStack", "Controls": [
        {"Type": "TextInput", "Tag": "Short", "MaxTextSize": 4},
        {"Type": "MultilineTextInput", "Tag": "Notes", "Default": true, "TabIndex": 0},
        {"Type": "CheckBox", "Text": "one", "Value": "TRUE"}, {"Type": "CheckBox", "Text": "two", "Value": true},
        {"Type": "Button", "Text": "Go", "Default": true, "TabIndex": 1},
        {"Type": "Button", "Text": "Other", "Default": true, "TabIndex": 2}]}})");
    EditorDelegate* d = dialog();
    EXPECT_TRUE(log.has("multi-line input 'Notes' cannot be the default; ignored."));
    // Go and Other clash and give a single line; the multi-line input is already ruled out and
    // does not count as a candidate.
    EXPECT_EQ(log.count("ERROR: More than one view has default flag."), 1u);
    EXPECT_EQ(d->defaultControl(), 5) << "the last flagged button wins";
    ASSERT_TRUE(d->setText("Short", "abcdef"));
    EXPECT_EQ(d->controls()[0].text, "abc") << "size 4 holds 3 bytes";
    // The parser keeps the string TRUE as written, but it does not tick the box; the JSON true of
    // the next box becomes lower-case text.
    EXPECT_FALSE(d->controls()[2].checked) << "TRUE in capitals starts unchecked";

    for (int32_t c : {int32_t{'a'}, kReturn, int32_t{'b'}}) d->key(c, c == kReturn ? 1 : 0);  // Shift-Return breaks the line
    // The field stores a line break as U+2028, the bytes E2 80 A8, and the value handed over later
    // has a plain newline instead. The literal is split before b because a hex escape would
    // otherwise take the b as a further digit.
    EXPECT_EQ(d->controls()[1].text, "a\xE2\x80\xA8" "b");
    d->focus(4);
    // Opened just before the ending, so the counts below concern the messages written while the
    // values are collected.
    Log values;
    EXPECT_TRUE(vm.handleKeyEvent(kReturn, 0)) << "Return on a button presses the real default";
    ASSERT_EQ(endings.size(), 1u);
    EXPECT_EQ(endings[0].first, "Other");
    EXPECT_EQ(endings[0].second.at("NotesText"), "a\nb");
    // Without tags both check boxes use the bare key Value; the first says false and the second
    // true. The untagged buttons carry no value and are not among the two empty tags counted next.
    EXPECT_EQ(endings[0].second.at("Value"), "true") << "of two equal keys the later control's value";
    EXPECT_EQ(values.count("ERROR(Dialog): empty tag in controls found."), 2u);
    EXPECT_EQ(values.count("ERROR(Dialog): tag 'Value' is given in more than one control."), 1u);
}

TEST_F(Editor, ANewDialogReplacesTheOpenOneWithoutCallingItsHandler) {
    show(kForm);
    std::vector<std::string> second;
    OX_Dialog::showDialog(
        &vm, nlohmann::json::parse(R"({"Type": "Dialog", "Controls": {"Type": "VStack", "Controls": [
            {"Type": "Label", "Text": "Only this"}, {"Type": "Button", "Text": "Close"}]}})"),
        "Second", [&](const std::string& action, const Values&) { second.push_back(action); }, {});
    ASSERT_NE(dialog(), nullptr);
    EXPECT_EQ(dialog()->controls().size(), 2u) << "nothing of the first dialog is left";
    EXPECT_FALSE(dialog()->press("OK")) << "actions of the first dialog are gone";
    // Close is not flagged as default, so either Return or the direct press may end the dialog.
    // The || skips the press once Return has worked, and the handler runs just once.
    EXPECT_TRUE(dialog()->key(kReturn, 0) || dialog()->press("Close"));
    EXPECT_TRUE(endings.empty()) << "the replaced dialog's handler is never called";
    EXPECT_EQ(second, std::vector<std::string>{"Close"});
}

TEST_F(Editor, WithoutAnEditorViewNothingIsShownOrHandled) {
    viewtest::TestViewMan bare;
    OX_Dialog::showDialog(&bare, nlohmann::json::parse(kForm), "Bare", nullptr, {});
    auto* d = dynamic_cast<EditorDelegate*>(bare.getDialogDelegate());
    // The delegate is installed even here, so its presence alone does not prove that a dialog is
    // visible; isShown tells the difference.
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->isShown());
    EXPECT_FALSE(d->handleKeyEvent(kEscape, 0));
}

TEST(DialogByName, DescriptionsComeFromTheLocaleFolder) {
    dialogtest::LocaleFolder files;
    files.write("strings.json", R"({"Greeting": "Hallo"})");
    files.write("dialogs/Hello.json", R"({"Type": "Dialog", "Controls": {"Type": "VStack", "Controls": [
        {"Type": "Label", "Text": "Greeting", "TranslateText": true}, {"Type": "Button", "Text": "OK"}]}})");
    // Plain JSON has no comments, so this file exists but cannot be parsed.
    files.write("dialogs/Commented.json", R"({"Type": "Dialog", /* no */ "Controls": {"Type": "VStack"}})");
    viewtest::TestViewMan vm;
    viewtest::makeRoot(vm, 400, 300);
    vm.setLocale(files.makeLocale());

    std::string action;
    OX_Dialog::showDialog(&vm, "Hello", [&](const std::string& a, const Values&) { action = a; }, {});
    auto* d = dynamic_cast<EditorDelegate*>(vm.getDialogDelegate());
    ASSERT_NE(d, nullptr);
    // TranslateText sends Greeting through strings.json of the same locale, which gives Hallo.
    EXPECT_EQ(d->controls().at(0).text, "Hallo");
    d->press("OK");
    EXPECT_EQ(action, "OK");

    // No file was written for Rename, and Commented is malformed; both take the same path, with a
    // logged error, no delegate and no call of the handler.
    struct Case {
        const char* name;
        const char* logged;
    } cases[] = {
        {"Rename", "ERROR(dialog): Could not parse dialogs named 'Rename'. Error: "},
        {"Commented", "ERROR(dialog): Could not parse dialogs named 'Commented'. Error: "},
    };
    for (const Case& c : cases) {
        Log log;
        bool called = false;
        OX_Dialog::showDialog(&vm, c.name, [&](const std::string&, const Values&) { called = true; }, {});
        EXPECT_TRUE(log.has(c.logged)) << c.name << "\n" << log.text();
        EXPECT_EQ(vm.getDialogDelegate(), nullptr) << c.name << ": nothing is shown";
        EXPECT_FALSE(vm.isModal());
        EXPECT_FALSE(called);
    }

    // The view manager's presenter shows described dialogs by name.
    OX_Dialog::DescribedDialogPresenter presenter(&vm);
    std::string presented;
    EXPECT_TRUE(presenter.show("Hello", {}, [&](const std::string& a, const Values&) { presented = a; }));
    dynamic_cast<EditorDelegate*>(vm.getDialogDelegate())->press("OK");
    EXPECT_EQ(presented, "OK");
    // The result tells whether a dialog was opened, so a caller learns of a missing description
    // without reading the log.
    EXPECT_FALSE(presenter.show("Rename", {}, nullptr));
}
