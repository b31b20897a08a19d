// GUI scripts: the line form, the reader's line kinds, loading files with
// includes, themes and placeholders, the controls registrar and the
// preference storage.
#include <gtest/gtest.h>

#include <cstring>

#include "OX_View/OX_Cursor.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "ObjectLibrary/OX_ScriptLine.h"
#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/params/OX_ValueToString.h"
#include "TestEnv.h"
#include "TextMutation.h"
#include "ViewTestKit.h"

// Named, not anonymous: the test program is built in unity batches.
namespace view_man_script_test {

using namespace viewtest;

namespace {

// Keeps stderr captured while a test runs. A test that wants to read the log ends this capture
// with GetCapturedStderr and opens another at once, because only one may be open and the
// destructor needs one to end.
struct Quiet {
    Quiet() { ::testing::internal::CaptureStderr(); }
    ~Quiet() { ::testing::internal::GetCapturedStderr(); }
};

// Parses a single line from the start of the text. The words are copied into strings because the
// line object they are read from ends with this function.
std::vector<std::string> tokens(const std::string& text) {
    OX_ScriptLine line;
    int32_t position = 0;
    OX_ScriptLine::parse(&position, text.c_str(), static_cast<int32_t>(text.size()), &line);
    std::vector<std::string> out;
    for (int32_t i = 0; i < line.wordCount; ++i) out.emplace_back(line.words[i]);
    return out;
}

// Passes the length along with the text. Scripts are read as not editable unless the test asks
// otherwise, which decides the edit mode of the controls they make.
void read(OX_ViewMan& vm, const std::string& script, bool editable = false) {
    vm.readScript(script.c_str(), static_cast<int32_t>(script.size()), editable);
}

// Starts at the root and also finds controls nested deeper, such as B below A. The cast holds only
// while the named controls are of the test type; a name that is not found stays null.
TestControl* named(OX_ViewMan& vm, const char* name) {
    return static_cast<TestControl*>(OX_GuiObject::findSiblingByName(vm.getRootControl(), name));
}

}  // namespace

TEST(GuiScriptLine, TokensAttributesAndNumbers) {
    Quiet quiet;
    struct Case {
        const char* text;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"CONTROL type = 'Knob' name = 'K1'", {"CONTROL", "type", "Knob", "name", "K1"}},
        {"PROPERTY value='a=b'", {"PROPERTY", "value", "a b"}},
        {"PROPERTY value='a\tb'", {"PROPERTY", "value", "a b"}},
        {"COLOUR name='x' // comment rgba='ff'", {"COLOUR", "name", "x"}},
        {"/* lead */COLOUR name='x'", {"COLOUR", "name", "x"}},
        {"COLOUR name='http://a' rgba='1'", {"COLOUR", "name", "http:"}},
        {"PROPERTY name='' id='0'", {"PROPERTY", "name", "id", "0"}},
        {"  \t== KEY", {"KEY"}},
    };
    for (const Case& c : cases) EXPECT_EQ(tokens(c.text), c.words) << c.text;

    // '' is an empty word in the preference files, no token in GUI scripts.
    OX_ScriptLine prefs;
    int32_t position = 0;
    const std::string pref = "V_PROPERTY name='' id='0'";
    tokenizeScriptLine(&position, pref.c_str(), static_cast<int32_t>(pref.size()), &prefs);
    // The five words are V_PROPERTY, name, the empty word, id and 0. The same attributes in a GUI
    // script give four.
    EXPECT_EQ(prefs.wordCount, 5);
    EXPECT_STREQ(findScriptWordAfter(prefs, "name"), "");

    // Line ends: CR LF, LF and none read alike.
    for (const std::string& text : {std::string("A x='1'\r\nB y='2'"), std::string("A x='1'\nB y='2'"),
                                   std::string("A x='1'\nB y='2'\n")}) {
        OX_ScriptLine line;
        int32_t pos = 0;
        std::vector<std::string> keywords;
        // parse moves the position past the line it has read, so the loop ends when the text is
        // used up.
        while (pos < static_cast<int32_t>(text.size())) {
            OX_ScriptLine::parse(&pos, text.c_str(), static_cast<int32_t>(text.size()), &line);
            // A line may hold no words, and words[0] may be read only when there is at least one.
            if (line.wordCount) keywords.emplace_back(line.words[0]);
        }
        EXPECT_EQ(keywords, (std::vector<std::string>{"A", "B"}));
    }

    // Numbers: fewer read 0, the count says how many.
    OX_ScriptLine line;
    const std::string bounds = "CONTROL bounds='10 20' last";
    position = 0;
    OX_ScriptLine::parse(&position, bounds.c_str(), static_cast<int32_t>(bounds.size()), &line);
    // Starts at -1 so that a count of 2 can only come from the call.
    int32_t n = -1;
    const OX_ScriptAttribute b{"bounds", OX_ScriptAttribute::Float};
    ASSERT_NE(OX_ScriptLine::getAttribute(&line, b, &n), nullptr);
    // Two of the four bounds are given: the count says 2 and the remaining floats read 0, so a
    // caller who needs all four must look at the count.
    EXPECT_EQ(n, 2);
    EXPECT_EQ(line.floats[2], 0.0f);
    EXPECT_EQ(line.floats[3], 0.0f);
    // A key that is the last token has no value.
    EXPECT_EQ(OX_ScriptLine::getAttribute(&line, OX_ScriptAttribute{"last", OX_ScriptAttribute::Text}, &n), nullptr);
    EXPECT_EQ(n, 0);
    const OX_ScriptAttribute mask{"m", OX_ScriptAttribute::Hex};
    const std::string hex = "X m='ffffffff 1A'";
    position = 0;
    OX_ScriptLine::parse(&position, hex.c_str(), static_cast<int32_t>(hex.size()), &line);
    OX_ScriptLine::getAttribute(&line, mask, &n);
    EXPECT_EQ(n, 2);
    // All 32 bits are kept, without a sign, and capital digits are read too: 1A is 26.
    EXPECT_EQ(line.hex[0], 0xffffffffu);
    EXPECT_EQ(line.hex[1], 0x1au);

    // Too many tokens: dropped with a log line, never written past the line.
    std::string longLine = "X";
    // Eighty attributes and the keyword make 161 tokens. The words and the bytes of text have
    // separate limits, and both are checked below.
    for (int i = 0; i < 80; ++i) longLine += " a" + std::to_string(i) + "='" + std::string(20, 'v') + "'";
    position = 0;
    OX_ScriptLine::parse(&position, longLine.c_str(), static_cast<int32_t>(longLine.size()), &line);
    EXPECT_LE(line.wordCount, OX_ScriptLine::kMaxGuiWords);
    EXPECT_LE(line.textUsed, OX_ScriptLine::kTextBytes);
}

TEST(GuiScriptReader, ControlsPropertiesParentsAndBounds) {
    Quiet quiet;
    TestViewMan vm;
    registerTestTypes();
    // The root must be there before the script is read, since controls without a parent that can
    // be found are put under it.
    makeRoot(vm, 500, 500)->setName("top");
    ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    // The capture was restarted just before, so the log holds only what this script causes. Order
    // matters in the script: a colour or a control comes before the lines that refer to it.
    read(vm,
         "# a comment line\n"
         "1 digits are ignored\n"
         "lowercase ignored\n"
         "COLOUR name='red' rgba='ff0000ff'\n"
         "COLOUR name='ghost' rgba='00000000'\n"
         "CONTROL type='TestControl' name='A' bounds='100 200 50 50'\n"
         "CONTROL type='TestControl' name='B' bounds='10 20 30 40' parent='A'\n"
         "CONTROL type='TestControl' name='C' bounds='1 1 5 5' parent='B'\n"
         "CONTROL type='TestControl' name='D' bounds='2 2 5 5' parent='A'\n"
         "CONTROL type='TestControl' name='Odd' bounds='10.5 0 20 10' parent='A'\n"
         "CONTROL type='TestControl' name='Even' bounds='10.5 0 9.5 10' parent='A'\n"
         "CONTROL type='TestControl' name='Twin' bounds='0 0 5 5' parent='B'\n"
         "CONTROL type='TestControl' name='Twin' bounds='0 0 6 6' parent='D'\n"
         "CONTROL type='knob' name='NoType'\n"
         "PROPERTY value='red' id='0' name='colours' control='B'\n"
         "PROPERTY control='Twin' name='Gain' id='0' value='0.5'\n"
         "PROPERTY control='Nobody' name='Gain' id='0' value='0.5'\n");
    const std::string log = ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();

    TestControl* a = named(vm, "A");
    TestControl* b = named(vm, "B");
    TestControl* c = named(vm, "C");
    TestControl* d = named(vm, "D");
    // The checks below dereference all four, so the test stops here if one was not made.
    ASSERT_TRUE(a && b && c && d);
    EXPECT_EQ(a->getParentControl(), vm.getRootControl());  // no parent: under the root, logged
    // The line for A has no parent attribute, so the message shows an empty name before the comma.
    EXPECT_NE(log.find("CONSISTENCY ERROR: Control A wants parent , but couldn't find it"), std::string::npos);
    EXPECT_EQ(b->getParentControl(), a);
    EXPECT_EQ(c->getParentControl(), b);
    EXPECT_EQ(d->getParentControl(), a);  // found up the last control's chain
    // Bounds in a script are relative to the parent while getRect is absolute: 100 + 10 + 1 = 111
    // across and 200 + 20 + 1 = 221 down.
    EXPECT_EQ(c->getRect()->x, 111.0f);   // relative to B at (110, 220)
    EXPECT_EQ(c->getRect()->y, 221.0f);
    // Both controls start at 10.5. Odd ends at 10.5 + 20 = 30.5 and is reported; Even ends at 10.5
    // + 9.5 = 20 and is not.
    EXPECT_NE(log.find("Crazy Bounds - Odd"), std::string::npos);
    EXPECT_EQ(log.find("Crazy Bounds - Even"), std::string::npos);
    // The odd position is reported but kept as it is, not rounded: 100 + 10.5.
    EXPECT_EQ(named(vm, "Odd")->getRect()->x, 110.5f);
    EXPECT_NE(log.find("WARNING:  NO SUCH CONTROL TYPE INFO KNOWN: knob"), std::string::npos);
    // The attributes of this PROPERTY line stand in another order than in the next one; they are
    // found by key, not by place. The control holds the very colour object that the view manager
    // finds by name.
    EXPECT_EQ(b->getColour(0), vm.findColour("red"));
    EXPECT_EQ(vm.findColour("ghost"), nullptr);  // rgba 0 changes nothing
    // Duplicate names: the first one found takes the line.
    TestControl* twin = named(vm, "Twin");
    // B comes before D in the tree, so the search reaches the Twin under B first, and the PROPERTY
    // line has set the gain of that same one.
    EXPECT_EQ(twin->getParentControl(), b);
    EXPECT_EQ(twin->gain, 0.5f);
    // Not editable: out of the written script, not in edit mode.
    EXPECT_FALSE(b->isStateBitBClear());
    EXPECT_FALSE(b->isInEditMode());
}

TEST(GuiScriptReader, ParametersListenersGradientsCursorsDefaultsAndDotLines) {
    Quiet quiet;
    // Declared before the view manager that is given its address, so it is destroyed after it.
    TestViewInterface vi;
    const int32_t vol = vi.addParameter(1, "Vol", "Volume", 1, 0, 1, 0.5f);
    TestViewMan vm(&vi);
    registerTestTypes();
    makeRoot(vm, 500, 500);
    // Registers the value converters, among them "percent", which a PARAMETER line below asks for
    // by name.
    vm.registerControls();
    // The CURSOR line looks for its graphic by name, so the graphic has to be added before the
    // script is read.
    vm.addGraphic(new TestGraphic(&vm, "arrow"));
    // Notes the argument of message 190, which is sent for a script line that starts with a dot.
    // The start value of -1 tells a message that never came from one with a count of 0.
    struct DotWatcher : OX_Object {
        int count = -1;
        intptr_t receive(OX_Object* s, int32_t m, int32_t a, void* d) override {
            if (m == 190) count = a;
            return OX_Object::receive(s, m, a, d);
        }
    } watcher;
    watcher.setHost(vm.getObjectHost());
    read(vm,
         "CONTROL type='TestControl' name='Src' bounds='0 0 10 10'\n"
         "CONTROL type='TestControl' name='Dst' bounds='0 0 10 10'\n"
         "PARAMETER control='Src' port='Value' module='Osc1' parameter='Vol' valuestring='generic'\n"
         "PARAMETER control='Dst' port='Value' module='Osc1' parameter='Vol' valuestring='percent'\n"
         "LISTENER control='Dst' port='Follow' listento='Src' extport='Value'\n"
         "LISTENER control='Dst' port='Nope' listento='Src' extport='Value'\n"
         "COLOUR name='grad' rgba='ff0000ff'\n"
         "COL_ELEMENT name='g1' parent='grad' rgba='0000ffff' location='0.5'\n"
         "COL_ELEMENT name='g2' parent='missing' rgba='0000ffff'\n"
         "CURSOR name='Hand' graphic='arrow' hotspot='3.00, 4.00'\n"
         "CURSOR name='Hand' graphic='none' hotspot='9, 9'\n"
         "DEFAULT type='AllViews' property='Speed' id='0' value='7'\n"
         "DEFAULT type='AllViews' id='0' value='7'\n"
         ".hello a='1' b='2'\n",
         true);
    TestControl* src = named(vm, "Src");
    TestControl* dst = named(vm, "Dst");
    ASSERT_TRUE(src && dst);
    // The module and parameter names in the line lead to the same parameter record that the
    // interface returns for its index.
    EXPECT_EQ(src->getParamInfo(0), vi.getParamInfo(vol, false));
    EXPECT_EQ(src->getPort(0)->valueToString, nullptr);  // "generic" is no converter
    EXPECT_NE(dst->getPort(0)->valueToString, nullptr);
    // Two LISTENER lines name this port, but Dst has no port "Nope", so only the first one is
    // linked.
    EXPECT_EQ(src->getPort(0)->listenerCount, 1);
    EXPECT_TRUE(dst->isInEditMode());  // editable
    OX_Colour* element = vm.findColour("g1");
    ASSERT_NE(element, nullptr);
    EXPECT_TRUE(element->isElementColour());
    EXPECT_EQ(element->getParent(), vm.findColour("grad"));
    EXPECT_FLOAT_EQ(element->getLocation(), 0.5f);
    // A colour element whose parent is not known is not made at all, unlike a control, which falls
    // back to the root.
    EXPECT_EQ(vm.findColour("g2"), nullptr);
    OX_Cursor* hand = vm.getCursor("Hand");
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(hand->getHotSpot().x, 3.0f);  // the second CURSOR of the name is ignored
    // A DEFAULT line is stored as a preference that can be read at once. The second line names no
    // property and leaves this value alone.
    EXPECT_STREQ(vm.getPreferenceValue("AllViews", "Speed", 0), "7");
    // The keyword counts as a word as well: .hello, a, 1, b and 2.
    EXPECT_EQ(watcher.count, 5);
    watcher.setHost(nullptr);
}

TEST(GuiScriptReader, IncludesThemesPlaceholdersAndNesting) {
    Quiet quiet;
    TestViewMan vm;
    registerTestTypes();
    makeRoot(vm, 500, 500);
    const std::string dir = velorin::test::makeTempDir("scripts");
    // Path kind 3 is the folder in which loadScriptByName looks for its files.
    vm.setPath(3, dir);
    OX_ProcessDescription d{};
    // The product name is part of the script file names: "default" leads to Velorindefault.txt.
    std::strcpy(d.productName, "Velorin");
    vm.setProcessDescription(&d);
    // The CONTROL line stands before the INCLUDE, so each level leaves one control before it goes
    // deeper. No control is called x, so the copies end up directly under the root, where the loop
    // below counts them.
    velorin::test::writeFile(dir + "/Self.txt", "CONTROL type='TestControl' name='S' parent='x'\nINCLUDE filename='Self.txt'\n");
    velorin::test::writeFile(dir + "/Velorindefault.txt", "THEME name='Dark'\n");
    const std::string darkDir = velorin::test::makeTempDir("dark");
    velorin::test::writeFile(darkDir + "/Velorin.txt", "CONTROL type='TestControl' name='DarkOne'\n");
    velorin::test::writeFile(dir + "/Panel.txt",
                             "CONTROL type='TestControl' name='*placeholder* knob' parent='*placeholder*'\n");

    // A self-including script stops at the nesting limit.
    ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    vm.loadScriptByName("Self.txt");
    std::string log = ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    EXPECT_NE(log.find("scripts nest deeper than 16"), std::string::npos);
    int copies = 0;
    for (OX_ViewControl* c = vm.getRootControl()->getFirstChildControl(); c; c = c->getNextControl())
        copies += std::strcmp(c->getName(), "S") == 0 ? 1 : 0;
    // One copy for each of the 16 levels allowed; the next one is refused before its CONTROL line
    // is read.
    EXPECT_EQ(copies, 16);

    // "default" reads the default-theme file, whose THEME line loads Dark.
    vm.addTheme(darkDir + "/Velorin.txt", "Dark", 1, 0);
    vm.loadScriptByName("default");
    EXPECT_NE(named(vm, "DarkOne"), nullptr);
    EXPECT_EQ(vm.getCurrentThemeIndex(), 1);

    // The placeholder takes the parent name, in one pass even when the name holds it.
    TestControl* host = addChildControl(static_cast<TestControl*>(vm.getRootControl()), OX_Rect{0, 0, 50, 50});
    // The parent name contains the placeholder itself. If the replaced text were searched again,
    // the name would grow with each pass; one pass gives "Host*placeholder* knob".
    host->setName("Host*placeholder*");
    vm.loadSetup(dir + "/Panel.txt", 0, "Host*placeholder*");
    TestControl* knob = named(vm, "Host*placeholder* knob");
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->getParentControl(), host);
    // Self.txt has no placeholder, so the parent name given here has no place to go and that is
    // logged. The call adds more controls named S, which is why they were counted earlier.
    vm.loadSetup(dir + "/Self.txt", 0, "Host");
    log = ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    EXPECT_NE(log.find("'*placeholder*' not found but parent set in loadSetup!"), std::string::npos);

    // Missing and empty files only log.
    velorin::test::writeFile(dir + "/Empty.txt", "");
    vm.loadSetup(dir + "/Empty.txt", 0, nullptr);
    vm.loadSetup(dir + "/Missing.txt", 0, nullptr);
    EXPECT_EQ(vm.injectSetup(0, nullptr), 0);
}

TEST(GuiControlsRegistrar, SecondEditorRegistersQuietlyAndWorksGenericControls) {
    Quiet quiet;
    TestViewInterface vi;
    vi.addParameter(1, "A", "Alpha", 0, 0, 1, 0);
    vi.addParameter(1, "B", "Beta", 0, 0, 1, 0);
    vi.addParameter(0, "C", "Core", 1, 0, 1, 0);  // another module: left out
    TestViewMan first(&vi);
    // Fills the shared registrar first, so that the second editor finds all its types and
    // converters already known.
    first.registerControls();
    ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    TestViewMan second(&vi);
    second.registerControls();
    const std::string log = ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    // Counts the places where the text occurs in the log. The search goes on one character after
    // each hit, so it ends when find reports no more.
    auto count = [&log](const std::string& text) {
        int n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    // The same types and converters again: a host's messages stay quiet.
    EXPECT_EQ(count("already registered"), 0) << log;
    // Another definition under a known name is a conflict, and says so.
    OX_View_ControlsRegistrar* registrar = OX_View_ControlsRegistrar::instance();
    // A copy of a known row with one value changed: the name is the same but the definition is
    // not. The link is cleared so that the copy does not point into the registrar's list.
    OX_ControlTypeInfo other = *registrar->getFirstType();
    other.next = nullptr;
    other.defaultWidth += 1.0f;
    EXPECT_FALSE(registrar->registerControlType(other));
    // This is the plain converter class under a name that already belongs to a converter of
    // another kind.
    second.registerValueToString(new OX_ValueToString::Converter("percent"));
    const std::string conflicts = ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    EXPECT_NE(conflicts.find("warning: control type " + std::string(other.name) +
                             " already registered with another definition"),
              std::string::npos)
        << conflicts;
    EXPECT_NE(conflicts.find("warning: ValueToStringObject percent already registered with another kind"),
              std::string::npos)
        << conflicts;
    EXPECT_NE(second.findValueToString("percent"), nullptr);
    EXPECT_NE(second.findColour("CC set"), nullptr);
    // This is the bit that keeps objects out of the written script: it is set for the built-in
    // black and clear for WireC1.
    EXPECT_FALSE(second.findColour("black")->isStateBitBClear());
    EXPECT_TRUE(second.findColour("WireC1")->isStateBitBClear());
    // The test adds no cursor of its own, so all twelve come from the registration.
    EXPECT_EQ(second.getCursorNames().size(), 12u);
    // The test types are not registered here, and a create function that is not known has size 0.
    EXPECT_EQ(second.getControlInstanceSize(&TestControl::create), 0u);
    // Type names are case sensitive: "Knob" is in the table, "knob" is not.
    EXPECT_EQ(second.createControl("knob", nullptr), nullptr);

    // Generic controls: "Button On-Off" for the on/off integers, the second a clone.
    struct OnOff : TestViewInterface {
        OX_ValueString valueToText(int32_t, OX_ParamValue v, int32_t) override {
            OX_ValueString s;
            std::strcpy(s.value, v.asFloat() >= 1.0f ? "On" : "Off");
            return s;
        }
    };
    OnOff onOff;
    onOff.addParameter(1, "A", "Alpha", 0, 0, 1, 0);
    onOff.addParameter(1, "B", "Beta", 0, 0, 1, 0);
    TestViewMan third(&onOff);
    TestControl* root = makeRoot(third, 400, 200);
    third.buildGenericModuleControls(root, 1);
    OX_ViewControl* firstButton = root->getFirstChildControl();
    ASSERT_NE(firstButton, nullptr);
    EXPECT_STREQ(firstButton->getTypeName(), "Button On-Off");
    EXPECT_EQ(firstButton->getRect()->x, 12.0f);
    EXPECT_EQ(firstButton->getRect()->y, 12.0f);
    OX_ViewControl* clone = firstButton->getNextControl();
    ASSERT_NE(clone, nullptr);
    // The second button sits 38 to the right of the first, 12 + 38 = 50, in the same row.
    EXPECT_EQ(clone->getRect()->x, 50.0f);
    EXPECT_EQ(clone->getRect()->y, 12.0f);
    // The clone keeps a pointer to the button it was made from.
    EXPECT_EQ(clone->getPrototype(), firstButton);
}

TEST(GuiControlsRegistrar, TypeTableOrderAndClassesFromOtherLibraries) {
    Quiet quiet;
    // Classes have to be announced before registerControls runs, and a registrar left over from
    // another test would already hold its types.
    ASSERT_EQ(OX_View_ControlsRegistrar::existing(), nullptr);  // a fresh registrar for this test
    EXPECT_EQ(OX_ViewMan::getControlTypeTableSize(), 93);
    // A class built above the view library: its row's size, flags and group stay the table's.
    auto makeStub = [](OX_ViewMan* v, const OX_Rect& r) -> OX_ViewControl* { return new TestControl(v, r); };
    // The size is any number that can be recognised again; it comes back from
    // getControlInstanceSize below.
    OX_ViewMan::registerControlClass("UnoSplineSelect", makeStub, 123);
    OX_ViewMan::registerControlClass("UnoSplineSelectX", makeStub, 123);  // not a type of the table
    // Lives outside the block and holds copies, because the view manager and its registrar are
    // gone by the time the names are compared.
    std::vector<std::string> names;
    {
        TestViewMan vm;
        vm.registerControls();
        // The types form a linked list in the order of their registration, which is the order
        // checked below.
        for (OX_ControlTypeInfo* t = vm.getRegistrar()->getFirstType(); t; t = t->next) names.emplace_back(t->name);
        const OX_ControlTypeInfo* row = vm.getRegistrar()->findControlType("UnoSplineSelect");
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->defaultWidth, 200.0f);
        EXPECT_EQ(row->labelFlags, 0x1700u);
        EXPECT_EQ(row->group, 3);
        EXPECT_EQ(vm.getControlInstanceSize(makeStub), 123u);
        OX_ViewControl* made = vm.createControl("UnoSplineSelect", nullptr);
        ASSERT_NE(made, nullptr);
        // Made without a rectangle, so the height is the default of the table row.
        EXPECT_EQ(made->getRect()->h, 16.0f);
        // The control was never added to the view manager, so the test deletes it itself.
        delete made;
        // A class does not add a type: a name without a row in the table is left out.
        EXPECT_EQ(vm.getRegistrar()->findControlType("UnoSplineSelectX"), nullptr);
        // Without the skin's shapes a rounded pane is a plain pane.
        OX_ViewControl* rounded = vm.createControl("RoundedPane", nullptr);
        ASSERT_NE(rounded, nullptr);
        EXPECT_STREQ(rounded->getTypeName(), "Pane");
        EXPECT_EQ(rounded->getGraphic(0), nullptr);
        delete rounded;
    }
    // Registered in table order, types without a class left out.
    const std::vector<std::string> expectedStart{
        "BumpFilter", "Button On-Off", "CollPane", "ColourView", "ControlLink", "DataGraph", "Display",
        "EditMenus", "EncoderRGB", "EQ6_View", "EQView", "FaderBox16", "GenericEQ_View", "GenericStep",
        "GraphicsScene", "Grid", "GSwitch", "Header", "Hotspot", "KeyFocusViz", "InfoDisplay", "Keyboard",
        "KeyboardV2", "Knob", "Label", "LayerSelector", "Layout-LineFlow", "Layout-Spacer", "Layout-Stack",
        "MetaRange", "MetaXY", "Meter", "MidiAssignMenu", "MidiLearnPane", "ModAssigner", "ModulationTable",
        "MultiDataGraph", "MultiOrder", "MultiPoint", "MultiStage", "MultiXY", "NodeView", "Palette", "Pane",
        "PNoise", "Radio/Buttongroup", "RadiusDial", "RangeSlider", "Rec_Knob", "Rotary Switch",
        "RoundedPane", "PreferencesMenu", "PresetSaver", "Rack", "Scale4", "SegmentEnvelope",
        "SegmentSelector", "Shadow", "Slider", "SnapshotDial", "SplineEQ_View", "StandardFilter",
        "StateButton", "Surface", "TextInput", "TreeGraph", "UnoSplineSelect", "ValueDisplay", "ViewLight",
        "ViewPrimitive", "WavetableSelector On-Off", "Wire In", "ScrollView", "StackedRack", "Wire Out", "XY",
        "CursorsListView", "CursorsDetailView", "ModuleSelector", "DPad", "FilePad", "Groups"};
    // Must stop the test when the list is too short, because the next line forms an iterator that
    // many steps from the start. Only the beginning is compared, so further types may follow.
    ASSERT_GE(names.size(), expectedStart.size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + expectedStart.size()), expectedStart);

    // Taken back, the type is unknown to the next registrar.
    OX_ViewMan::registerControlClass("UnoSplineSelect", nullptr, 0);
    TestViewMan later;
    later.registerControls();
    EXPECT_EQ(later.createControl("UnoSplineSelect", nullptr), nullptr);
}

TEST(GuiPreferences, TypedGettersStoreDefaultsOnce) {
    Quiet quiet;
    TestViewMan vm;
    OX_ProcessDescription d{};
    std::strcpy(d.productName, "Velorin");
    std::strcpy(d.makerName, "z-ka");
    vm.setProcessDescription(&d);
    // Nothing is stored yet, so the default 3 is returned and also written down. The later call
    // with default 9 therefore still gets 3.
    EXPECT_EQ(vm.getPreferenceInt("AllViews", "Count", 0, 3, 1), 3);
    EXPECT_STREQ(vm.getPreferenceValue("AllViews", "Count", 0), "3");
    EXPECT_EQ(vm.getPreferenceInt("AllViews", "Count", 0, 9, 1), 3);
    EXPECT_EQ(vm.getPreferenceFloat("AllViews", "Half", 0, 0.5f, 1), 0.5f);
    // Floats are stored as text with six decimals.
    EXPECT_STREQ(vm.getPreferenceValue("AllViews", "Half", 0), "0.500000");
    vm.setPreference("AllViews", "Word", "abc", 0, 1, false);
    // The stored text is not a number and reads as 0. The default 5 does not take its place, since
    // it only serves when nothing is stored, and the text itself is not overwritten.
    EXPECT_EQ(vm.getPreferenceInt("AllViews", "Word", 0, 5, 1), 0);
    EXPECT_STREQ(vm.getPreferenceValue("AllViews", "Word", 0), "abc");
    const char* fallback = "fallback";
    // Both sides are char pointers, so this compares addresses: with nothing stored, the caller
    // gets back the very pointer it passed in.
    EXPECT_EQ(vm.getPreferenceString("AllViews", "Text", 0, fallback, 1), fallback);

    struct Listener : OX_View_IPreferenceListener {
        int calls = 0;
        void preferenceChanged(const char*, const char*) override { ++calls; }
    } listener;
    vm.registerPreferenceListener("AllViews", "Word", 0, &listener);
    // The value is stored without a call to the listener, so the change to "y" below is the first
    // one it hears of.
    vm.setPreferenceSilently("AllViews", "Word", "x", 0, 1, false);
    EXPECT_EQ(listener.calls, 0);
    vm.setPreference("AllViews", "Word", "y", 0, 1, false);
    EXPECT_EQ(listener.calls, 1);
    // The listener is a local object and must be taken off the list before it goes out of scope.
    vm.unregisterPreferenceListener("AllViews", "Word", 0, &listener);
}

// There are no expectations here: the test passes when all 300 texts are read without a crash or a
// hang.
TEST(GuiScriptReader, MutatedScriptsReadWithoutHarm) {
    Quiet quiet;
    const std::string seeds[] = {velorin::test::readFile(velorin::test::fixturePath("fuzz/guiscript/basic.txt")),
                                 velorin::test::readFile(velorin::test::fixturePath("fuzz/guiscript/comments.txt"))};
    // The fixed seed gives the same sequence of texts in each run, so a failure can be repeated.
    std::mt19937 random(1234);
    for (int i = 0; i < 300; ++i) {
        const std::string text = velorin::test::mutateText(seeds[i % 2], random, "'=/* \n\r\t.#", 64);
        // A new view manager for each text, so that what one script leaves behind cannot change
        // how the next one is read.
        TestViewMan vm;
        vm.registerControls();
        makeRoot(vm);
        // The round number picks both the seed text and the mode: basic.txt is read as not
        // editable, comments.txt as editable.
        read(vm, text, (i & 1) != 0);
        // Lets the periodic work run once over whatever the mutated script has built.
        vm.timerTick();
    }
}

// A script that says how many lines it has is whole only with every line up
// to its end line: cut at any byte, a line boundary included, it is cut
// short; lines missing or added before its end, garbage or zero bytes make
// it damaged. Lines after its end line (an overlay added to it) are part of
// it; a script without the count is judged by its last line alone.
TEST(GuiScriptCheck, ACutAtAnyByteOrGarbageIsRecognised) {
    using Check = OX_ViewMan::ScriptCheck;
    // The count covers all the lines, with the leading comment, the count line and the end line
    // among them: seven here. Whoever adds a line must raise it.
    const std::string small =
        "// A small panel.\n"
        "//#lines 7\n"
        "COLOUR name='c' rgba='14171cff'\n"
        "CONTROL type='Pane' name='Main' bounds='0 0 100 100' parent='root'\n"
        "CONTROL type='Knob' name='K' bounds='10 10 36 36' parent='Main'\n"
        "PROPERTY control='K' name='font' id='0' value='DejaVuSans'\n"
        "//#end\n";
    EXPECT_EQ(OX_ViewMan::checkScriptText(small), Check::Whole);
    // Cut before its count is whole, the text is then two comment lines (a
    // script without a count); from there on every cut is found.
    const size_t counted = small.find("//#lines 7") + std::strlen("//#lines 7");
    // The last round removes only the final line break, and even that counts as cut short.
    for (size_t cut = 0; cut < small.size(); ++cut)
        EXPECT_EQ(OX_ViewMan::checkScriptText(small.substr(0, cut)), cut < counted ? Check::Whole : Check::CutShort)
            << "cut at byte " << cut;
    struct Case {
        const char* what;
        std::string text;
        Check check;
    };
    std::string zeros = small;
    // Eight bytes are exchanged for eight zeros. The number of lines stays at seven, so the count
    // alone would not show this damage.
    zeros.replace(small.find("CONTROL"), 8, std::string(8, '\0'));
    std::string garbage = small;
    // Four bytes for four again, so neither the length nor the number of lines changes.
    garbage.replace(small.find("Knob"), 4, "\xff\x01\x9c\x07");
    // What follows the end line is not held against the count, but its last line still has to be
    // complete. Zeros in place of the seven bytes of the end line are a cut, not damage, because
    // the end is what is missing. Without a line the script has six lines, with an extra one
    // eight, and both disagree with the 7 it states.
    const Case cases[] = {
        {"no final line break", small.substr(0, small.size() - 1), Check::CutShort},
        {"CR LF line ends", "//#lines 2\r\n//#end\r\n", Check::Whole},
        {"an overlay after the end", small + "CONTROL type='Knob' name='L' bounds='50 10 36 36' parent='Main'\n",
         Check::Whole},
        {"an overlay after the end, cut inside its line", small + "CONTROL type='Knob' name='L' bou", Check::CutShort},
        {"a line missing", small.substr(0, small.find("PROPERTY")) + "//#end\n", Check::Damaged},
        {"a line added", small.substr(0, small.find("//#end")) + "COLOUR name='d' rgba='000000ff'\n//#end\n",
         Check::Damaged},
        {"zero bytes in the middle", zeros, Check::Damaged},
        {"zero bytes at the end", small.substr(0, small.size() - 7) + std::string(7, '\0'), Check::CutShort},
        {"garbage in the middle", garbage, Check::Damaged},
        {"an unsigned script cut inside a line", "CONTROL type='Pane' name", Check::CutShort},
        {"an unsigned script cut at a line end", "CONTROL type='Pane' name='Main'\n", Check::Whole},
    };
    for (const Case& c : cases) EXPECT_EQ(OX_ViewMan::checkScriptText(c.text), c.check) << c.what;
}

// The product's own script carries its count and end line: whole as
// installed, and every way it is found cut or damaged is recognised.
TEST(GuiScriptCheck, TheProductScriptsCutsAreRecognised) {
    using Check = OX_ViewMan::ScriptCheck;
    const std::string whole = velorin::test::readFile(std::string(VELORIN_FIXTURES) + "/../../data/Scripts/Velorin.txt");
    // Stops the test if the file is missing or much too short. It also makes sure that the blocks
    // overwritten below, 512 bytes from the middle and 4096 from a third, lie inside the text.
    ASSERT_GT(whole.size(), 100000u);
    ASSERT_EQ(OX_ViewMan::checkScriptText(whole), Check::Whole);
    // The line boundary nearest a share of the text.
    const auto atLine = [&](double share) {
        return whole.substr(0, whole.find('\n', static_cast<size_t>(share * static_cast<double>(whole.size()))) + 1);
    };
    std::string garbage = whole;
    uint32_t seed = 11;
    // Each byte is the top eight bits of a 32-bit number that wraps around as it is multiplied on.
    // The start value is fixed, so the garbage is the same in each run.
    for (size_t i = whole.size() / 2; i < whole.size() / 2 + 512; ++i)
        garbage[i] = static_cast<char>((seed = seed * 1664525u + 1013904223u) >> 24);
    std::string zeros = whole;
    std::fill(zeros.begin() + static_cast<std::ptrdiff_t>(whole.size() / 3),
              zeros.begin() + static_cast<std::ptrdiff_t>(whole.size() / 3 + 4096), '\0');
    struct Case {
        const char* what;
        std::string text;
        Check check;
    };
    // The cuts range from 2 % of the text to a single missing byte, at line ends and inside lines.
    // The two blocks keep the length of the file, so its size would not reveal them.
    const Case cases[] = {
        {"2 % at a line end", atLine(0.02), Check::CutShort},
        {"10 % at a line end", atLine(0.10), Check::CutShort},
        {"50 % at a line end", atLine(0.50), Check::CutShort},
        {"90 % at a line end", atLine(0.90), Check::CutShort},
        {"50 % inside a line", whole.substr(0, whole.size() / 2), Check::CutShort},
        {"one byte short", whole.substr(0, whole.size() - 1), Check::CutShort},
        {"two bytes short", whole.substr(0, whole.size() - 2), Check::CutShort},
        {"its last line missing", whole.substr(0, whole.rfind("//#end")), Check::CutShort},
        {"512 bytes of garbage in the middle", garbage, Check::Damaged},
        {"a block of zero bytes", zeros, Check::Damaged},
    };
    for (const Case& c : cases) EXPECT_EQ(OX_ViewMan::checkScriptText(c.text), c.check) << c.what;
}

}  // namespace view_man_script_test
