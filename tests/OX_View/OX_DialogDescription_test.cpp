// The JSON dialog description parser: what each key gives, what is dropped,
// and the lines logged for problems.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "OX_DialogTestKit.h"
#include "OX_View/OX_DialogDescription.h"

using namespace OX_Dialog;
using dialogtest::Log;
using json = nlohmann::json;

namespace {

// Feeds small JSON documents to the dialog description parser and checks both the resulting
// control tree and the lines logged on the way. parse takes a whole document, while parseOne puts
// control text under a VStack root, so those tests read their results from d.root.children in
// document order. Parameters are string pairs whose keys join a control's tag and a suffix, such
// as NameText for the tag Name. A Log is declared ahead of the parse whose messages it is to
// collect.
DialogDescription parse(const std::string& text, const DialogParameters& parameters = {},
                        const TextTranslator& translator = {}) {
    return parseDialogDescription(json::parse(text), "Test", parameters, translator);
}

// A dialog whose root VStack holds the one control given.
DialogDescription parseOne(const std::string& control, const DialogParameters& parameters = {},
                           const TextTranslator& translator = {}) {
    // The text is pasted between the brackets of the Controls array, so it may hold several
    // controls separated by commas; they become root.children 0, 1, 2 and so on. Malformed text
    // makes json::parse throw, which ends the test here rather than giving an empty description.
    return parse(R"({"Type": "Dialog", "Controls": {"Type": "VStack", "Controls": [)" + control + "]}}", parameters,
                 translator);
}

// Wraps the text in angle brackets and leaves its case alone, so a test sees whether the
// translator ran and how often: a second pass over a would give <<a>>.
const TextTranslator kUpper = [](const std::string& text) { return "<" + text + ">"; };

}  // namespace

// Problems with the root control leave the type at Dialog and the root at Unknown, whereas a
// dialog type that is missing, written in lower case or not supported makes both Unknown.
TEST(DialogDescription, TopLevelShapesAndTheirMessages) {
    struct Case {
        const char* document;
        Type type;
        ControlType root;
        const char* logged;
    } cases[] = {
        {R"({"Type": "Dialog", "Text": "T", "Controls": {"Type": "VStack"}})", Type::Dialog, ControlType::VStack, ""},
        {R"({"Type": "Dialog", "Controls": [{"Type": "HStack"}]})", Type::Dialog, ControlType::HStack, ""},
        {R"({"Type": "Dialog", "Controls": [{"Type": "VStack"}, {"Type": "VStack"}]})", Type::Dialog,
         ControlType::Unknown, "ERROR(dialog): dialog 'Test' needs exact one root control."},
        {R"({"Type": "Dialog"})", Type::Dialog, ControlType::Unknown,
         "ERROR(dialog): dialog 'Test' needs exact one root control."},
        {R"({"Type": "dialog"})", Type::Unknown, ControlType::Unknown,
         "ERROR(dialog): dialog description Test has no type."},
        {R"([1, 2])", Type::Unknown, ControlType::Unknown, "ERROR(dialog): dialog description Test has no type."},
        {R"({"Type": "Alert"})", Type::Unknown, ControlType::Unknown,
         "ERROR(dialog): type OX_Dialog::Type::Alert not implemented."},
        {R"({"Type": "Dialog", "Controls": {"Type": "vstack", "Controls": [{"Type": "Label"}]}})", Type::Dialog,
         ControlType::Unknown, "ERROR(dialog): Dialog contains controls without Type field."},
        {R"({"Type": "Dialog", "Controls": {"Type": 7}})", Type::Dialog, ControlType::Unknown,
         "ERROR(dialog): Dialog contains controls without Type field."},
    };
    for (const Case& c : cases) {
        Log log;
        const DialogDescription d = parse(c.document);
        EXPECT_EQ(d.type, c.type) << c.document;
        EXPECT_EQ(d.root.type, c.root) << c.document;
        EXPECT_TRUE(d.root.children.empty()) << c.document << ": a dropped control takes its subtree along";
        // An empty expected text is a check of its own: the parse must then log nothing at all,
        // while otherwise the log just has to contain the text.
        if (*c.logged) EXPECT_TRUE(log.has(c.logged)) << c.document << "\n" << log.text();
        else EXPECT_EQ(log.text(), "") << c.document;
    }
    // nlohmann::json keeps the kind of number as it was written: 300 is an integer, but 2.0 is a
    // floating-point value although it is whole, so height stays unset.
    const DialogDescription titled = parse(R"({"Type": "Dialog", "Text": "Title", "Width": 300, "Height": 2.0,
                                               "Controls": {"Type": "VStack"}})");
    EXPECT_EQ(titled.text, "Title");
    EXPECT_EQ(titled.width, 300);
    EXPECT_FALSE(titled.height) << "a number with a fraction is no integer";
}

TEST(DialogDescription, ControlKeysParametersAndTranslation) {
    {
        Log log;
        // The tag Name with the suffixes Text and Size names the two parameters; 32 replaces the
        // document's 5 just as abc replaces doc.
        const auto d = parseOne(R"({"Type": "TextInput", "Tag": "Name", "Text": "doc", "MaxTextSize": 5})",
                                {{"NameText", "abc"}, {"NameSize", "32"}});
        const ControlDescription& input = d.root.children.at(0);
        EXPECT_EQ(input.text, "abc") << "the parameter overrides the document";
        EXPECT_EQ(input.maxTextSize, 32);
        EXPECT_EQ(describeControl(input), "TextInput:'abc' [Name]");
    }
    {
        const auto d = parseOne(R"({"Type": "TextInput", "Tag": "Name"})", {{"NameText", "abc"}, {"NameSize", " +7x"}});
        EXPECT_EQ(d.root.children.at(0).text, "abc") << "a parameter creates a missing text";
        EXPECT_EQ(d.root.children.at(0).maxTextSize, 7) << "blanks and a sign lead, reading stops at the x";
    }
    {
        Log log;
        // The word big has no leading digits to read, so the conversion fails, the problem is
        // logged and the document's 5 stays in force.
        const auto d = parseOne(R"({"Type": "TextInput", "Tag": "Name", "MaxTextSize": 5})", {{"NameSize", "big"}});
        EXPECT_EQ(d.root.children.at(0).maxTextSize, 5);
        EXPECT_TRUE(log.has("ERROR(dialog): MaxTextSize parameter error: stoi"));
    }
    // The document's TranslateText decides when it is present, so its false beats a parameter of
    // true. Without it LTranslateText counts, where true switches translation on and TRUE does
    // not. Translation comes after the parameters: the text p supplied through LText ends up as
    // <p>.
    struct Translation {
        const char* control;
        DialogParameters parameters;
        const char* text;
    } translations[] = {
        {R"({"Type": "Label", "Tag": "L", "Text": "a", "TranslateText": true})", {}, "<a>"},
        {R"({"Type": "Label", "Tag": "L", "Text": "a", "TranslateText": false})", {{"LTranslateText", "true"}}, "a"},
        {R"({"Type": "Label", "Tag": "L", "Text": "a"})", {{"LTranslateText", "true"}}, "<a>"},
        {R"({"Type": "Label", "Tag": "L", "Text": "a"})", {{"LTranslateText", "TRUE"}}, "a"},
        {R"({"Type": "Label", "Tag": "L"})", {{"LText", "p"}, {"LTranslateText", "true"}}, "<p>"},
    };
    for (const auto& t : translations)
        EXPECT_EQ(parseOne(t.control, t.parameters, kUpper).root.children.at(0).text, t.text) << t.control;

    // The value is held as text: a JSON true becomes the string true. For C the parameter CValue
    // replaces the false of the document.
    const auto checks = parseOne(R"({"Type": "CheckBox", "Tag": "A", "Value": true},
                                    {"Type": "CheckBox", "Tag": "B", "Value": "TRUE"},
                                    {"Type": "CheckBox", "Tag": "C", "Value": false})",
                                 {{"CValue", "true"}});
    EXPECT_EQ(checks.root.children.at(0).value, "true");
    EXPECT_EQ(checks.root.children.at(1).value, "TRUE") << "a string is taken unchanged";
    EXPECT_EQ(checks.root.children.at(2).value, "true");
}

TEST(DialogDescription, NumbersPaddingAlignmentAndStyles) {
    Log log;
    const auto d = parseOne(R"({"Type": "Button", "Text": "OK", "Padding": 4, "Width": 100.0, "Height": 20,
                                "HAlign": "Trailing", "VAlign": "middle", "TabIndex": 2, "Default": true},
                               {"Type": "Label", "Text": "x", "Padding": {"Leading": 1, "Trailing": 2, "Top": 3}},
                               {"Type": "Label", "Text": "y", "Padding": 2.5},
                               {"Type": "Label", "Text": "z", "Padding": {"Leading": 1, "Trailing": 2, "Top": 3,
                                                                          "Bottom": 4}, "Default": false})");
    const auto& button = d.root.children.at(0);
    EXPECT_EQ(button.padding, (Padding{4, 4, 4, 4}));
    EXPECT_FALSE(button.width) << "100.0 is no integer";
    EXPECT_EQ(button.height, 20);
    EXPECT_EQ(button.hAlign, Alignment::Trailing);
    // The name middle is no alignment the parser knows, so vAlign stays unset, and the other keys
    // of the button are still read.
    EXPECT_FALSE(button.vAlign);
    EXPECT_EQ(button.tabIndex, 2);
    EXPECT_TRUE(hasStyle(button.styles, "Default"));
    EXPECT_EQ(button.action, "OK") << "a button without action reports its text";
    EXPECT_TRUE(log.has("NOTE(dialog): Button 'OK' has no action. Will use name as action."));
    // Padding given as an object is all or nothing: this one lacks Bottom, so not even the three
    // sides it names are kept.
    EXPECT_FALSE(d.root.children.at(1).padding);
    EXPECT_TRUE(log.has(
        "ERROR(dialog): object for key Padding requires int member for keys Leading, Trailing, Top, Bottom."));
    EXPECT_FALSE(d.root.children.at(2).padding);
    EXPECT_TRUE(log.has("ERROR(dialog): element for key Padding is neither object nor number"));
    // Four different values pin the member order of Padding as Leading, Trailing, Top, Bottom.
    EXPECT_EQ(d.root.children.at(3).padding, (Padding{1, 2, 3, 4}));
    EXPECT_TRUE(d.root.children.at(3).styles.empty());
}

// A control that lacks a name, action or tag is reported but stays in the tree, so later indices
// do not shift.
TEST(DialogDescription, ChecksByTypeLogAndKeepTheControl) {
    Log log;
    const auto d = parseOne(R"({"Type": "Label"}, {"Type": "Button", "Action": "Go"}, {"Type": "Button"},
                               {"Type": "CheckBox", "Text": "Agree"}, {"Type": "MultilineTextInput"},
                               {"Type": "Label", "Text": "L", "MaxTextSize": 10}, {"Type": "Unknown"})");
    EXPECT_EQ(d.root.children.size(), 7u);
    for (const char* line : {"ERROR(dialog): Label requries name.", "ERROR(dialog): Button requries name.",
                             "ERROR(dialog): Button '' requires name & action.",
                             "ERROR(dialog): CheckBox 'Agree' requires tag.",
                             "ERROR(dialog): TextInput/MultilineTextInput '' requires tag.",
                             "ERROR(dialog): Only (Multiline)TextInput can have key 'MaxTextSize'."})
        EXPECT_TRUE(log.has(line)) << line;
    // The type name Unknown, written out, is accepted and the control stays, whereas an
    // unrecognised name such as vstack drops the control with its subtree.
    EXPECT_EQ(d.root.children.at(6).type, ControlType::Unknown);
}

TEST(DialogDescription, DescribeControlAndDeepNesting) {
    ControlDescription input;
    input.type = ControlType::TextInput;
    input.tag = "name";
    // An empty text leaves out the colon and the quoted part altogether.
    EXPECT_EQ(describeControl(input), "TextInput [name]");
    ControlDescription button;
    button.type = ControlType::Button;
    button.text = "OK";
    button.tag = "ok";
    EXPECT_EQ(describeControl(button), "Button:'OK' [ok]");

    // Hostile nesting stops at a fixed depth instead of exhausting the stack.
    std::string deep = R"({"Type": "VStack"})";
    // Each round wraps the text once more, so the VStack ends up below 200 HStacks. Controls is a
    // single object here, which the parser takes like an array of one.
    for (int i = 0; i < 200; ++i) deep = R"({"Type": "HStack", "Controls": )" + deep + "}";
    Log log;
    const auto d = parse(R"({"Type": "Dialog", "Controls": )" + deep + "}");
    int32_t depth = 0;
    // Counts steps down the first children, not levels: the root is a level too, so a tree of
    // three levels gives a depth of 2, and kMaxNesting levels give kMaxNesting - 1.
    for (const ControlDescription* c = &d.root; !c->children.empty(); c = &c->children.front()) ++depth;
    EXPECT_EQ(depth, kMaxNesting - 1);
    EXPECT_TRUE(log.has("levels are left out"));
}
