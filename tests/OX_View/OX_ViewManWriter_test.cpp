// Writing the edited GUI back: a saved editable GUI reads back into the same
// objects; a control's children save as a piece that loads under any parent;
// a failed save leaves the old script whole.
#include <gtest/gtest.h>

#include <map>

#include "InitTestKit.h"
#include "OX_View/Controls/containers/OX_View_Pane.h"
#include "OX_View/OX_RootView.h"
#include "OX_View/OX_Cursor.h"
#include "OX_View/OX_ViewMenu.h"
#include "OrvexFrame/files/OX_AtomicFile.h"

// Named, not anonymous: the test program is built in unity batches.
namespace view_man_writer_test {

using namespace viewtest;
using viewtest::Quiet;

namespace {

// A graphic kind of the test scripts that writes its own GRAPHIC line.
class ScriptGraphic : public TestGraphic {
public:
    // The path string handed to the base is empty; a script sets the path index through its
    // GRAPHIC line instead.
    ScriptGraphic(OX_ViewMan* vm, int32_t theme) : TestGraphic(vm, "", theme) {}
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override {
        // On message 40 the data is an open FILE* and the graphic appends its own script line to
        // it. The message still goes on to TestGraphic::receive afterwards, whether or not a line
        // was written. The attributes must match what the loader reads: path='9' in the test
        // script has to come back as path index 9.
        if (message == 40 && data && isStateBitBClear())
            std::fprintf(static_cast<FILE*>(data), "\n\nGRAPHIC name='%s' path='%d' type='scriptgraphic'", getName(),
                         getPathIndex());
        return TestGraphic::receive(sender, message, argument, data);
    }
    static OX_Graphic* make(OX_ViewMan* vm, int32_t theme) { return new ScriptGraphic(vm, theme); }
};

// A control that shows the cursor "Grab".
class GrabControl : public TestControl, public OX_CursorProtocol {
public:
    // The inherited factory is pointed at this class's own create, the same function that
    // registerWriterTypes hands to the registrar.
    GrabControl(OX_ViewMan* vm, const OX_Rect& r) : TestControl(vm, r) { factory = &GrabControl::create; }
    static OX_ViewControl* create(OX_ViewMan* vm, const OX_Rect& r) { return new GrabControl(vm, r); }
    const char* getTypeName() override { return "GrabControl"; }
    // This name is what ties a control to the CURSOR line 'Grab'. No control here returns
    // "Unused", so the writer is expected to drop that cursor.
    std::vector<std::string> getCursorNames() override { return {"Grab"}; }
};

// Has to run before a script naming 'scriptgraphic' or 'GrabControl' is loaded. It runs again for
// every editor that prepare sets up, so the same names are registered many times in one test
// program.
void registerWriterTypes() {
    OX_ViewMan::registerGraphicType("scriptgraphic", &ScriptGraphic::make);
    OX_ControlTypeInfo t;
    OX_STD::Strcpy32(t.name, "GrabControl");
    t.defaultWidth = 20;
    t.defaultHeight = 20;
    t.factory = &GrabControl::create;
    OX_View_ControlsRegistrar::instance()->registerControlType(t);
}

// An editor with its main pane and root view, ready to load scripts.
void prepare(InitViewMan& vm) {
    vm.registerControls();
    registerWriterTypes();
    auto* pane = new OX_View_Pane(&vm, OX_Rect{0, 0, 800, 600});
    pane->setName("editRootControl");
    pane->setEditFlags(0);
    vm.setMainPane(pane);
    vm.addControl(pane, nullptr);
    vm.resetRootView();
}

// Bounds are relative to the parent, while getRect gives places summed over the parents: Cutoff at
// 10,10 in FxPane at 300,200 in Main at 10,20 lands at 320,230. Parents stand before their
// children. Several tests compare files with this exact text or search for its numbers, so a
// change here must be followed through them.
const char kEditable[] =
    "DEFAULT type='AllViews' property='KeyControl' id='0' value='YES'\n"
    "COLOUR name='back' rgba='203040ff'\n"
    "COLOUR name='ramp' rgba='ff0000ff'\n"
    "COL_ELEMENT name='rampEnd' parent='ramp' rgba='0000ffff' location='1.000000'\n"
    "GRAPHIC name='Hand' path='9' type='scriptgraphic'\n"
    "CURSOR name='Grab' graphic='Hand' hotspot='3, 4.5'\n"
    "CURSOR name='Unused' graphic='Hand' hotspot='1, 1'\n"
    "CONTROL type='Pane' name='Main' bounds='10 20 700 500' parent='root'\n"
    "PROPERTY control='Main' name='colours' id='0' value='back'\n"
    "CONTROL type='Pane' name='FxPane' bounds='300 200 300 200' parent='Main'\n"
    "CONTROL type='TestControl' name='Cutoff' bounds='10 10 40 40' parent='FxPane'\n"
    "PROPERTY control='Cutoff' name='Gain' id='0' value='0.25'\n"
    "PROPERTY control='Cutoff' name='Flip' id='0' value='NO'\n"
    "PROPERTY control='Cutoff' name='Caption' id='0' value='cut'\n"
    "PROPERTY control='Cutoff' name='colours' id='1' value='ramp'\n"
    "CONTROL type='TestControl' name='Reso' bounds='60 10 40 40' parent='FxPane'\n"
    "CONTROL type='GrabControl' name='Mover' bounds='20 20 30 30' parent='Main'\n"
    "PARAMETER control='Reso' port='Value' module='Osc1' parameter='Tune'\n"
    "LISTENER control='Reso' port='Follow' listento='Cutoff' extport='Value'\n";

// Loaded with 0 as the second argument, so it is not editable, although it hangs under the
// editable Main. That makes it visible to shapesOf but absent from a saved script.
const char kFixed[] = "CONTROL type='TestControl' name='FixedPart' bounds='0 0 5 5' parent='Main'\n";

// The defaulted comparison is exact, floats included. That works because the bounds in the test
// scripts are whole numbers and the writer keeps two decimals: 40 is saved as 40.00 and reads back
// equal. A bound such as 10.125 would not survive the trip.
struct ControlShape {
    std::string type, parent;
    float x, y, w, h;
    std::string colour0, colour1;
    bool operator==(const ControlShape&) const = default;
};

// Collects the controls below the edit root, keyed by name, so two controls sharing a name would
// leave one entry. Without an edit root the map is empty.
std::map<std::string, ControlShape> shapesOf(OX_ViewMan& vm) {
    std::map<std::string, ControlShape> out;
    // A std::function, because the lambda calls itself: the loop follows the siblings and the
    // recursion goes down into the children.
    std::function<void(OX_ViewControl*)> walk = [&](OX_ViewControl* c) {
        for (; c; c = c->getNextControl()) {
            // The main pane and controls without a type name get no entry, but their children are
            // still visited below.
            if (c->getTypeName() && c != vm.getMainPane()) {
                auto colour = [c](int32_t i) {
                    // The index is checked against the colour count first, so a control with fewer
                    // than two colours yields "none" rather than a read past its end.
                    OX_Colour* k = i < c->getNumColours() ? c->getColour(i) : nullptr;
                    return std::string(k ? k->getName() : "none");
                };
                out[c->getName()] = ControlShape{c->getTypeName(),
                                                 c->getParentControl() ? c->getParentControl()->getName() : "",
                                                 c->getRect()->x,
                                                 c->getRect()->y,
                                                 c->getRect()->w,
                                                 c->getRect()->h,
                                                 colour(0),
                                                 colour(1)};
            }
            walk(c->getFirstChildControl());
        }
    };
    walk(vm.getEditRoot() ? vm.getEditRoot()->getFirstChildControl() : nullptr);
    return out;
}

// The result is null when the object found is not a control, so pass only names the loaded script
// defines; many callers use the result unchecked.
OX_ViewControl* control(OX_ViewMan& vm, const char* name) {
    return dynamic_cast<OX_ViewControl*>(OX_GuiObject::findSiblingByName(vm.getRootControl(), name));
}

// Null for a control of another kind, such as the pane "FxPane". "Mover" passes, since GrabControl
// derives from TestControl.
TestControl* testControl(OX_ViewMan& vm, const char* name) { return dynamic_cast<TestControl*>(control(vm, name)); }

}  // namespace

// One editor loads, saves and goes away; a second one loads the saved file. Both the text of the
// file and the objects read back from it are checked.
TEST(GuiScriptWriter, SavedGuiReadsBackAlike) {
    Quiet quiet;
    const std::string dir = velorin::test::makeTempDir("writer");
    const std::string path = dir + "/Velorin.txt";
    ASSERT_TRUE(velorin::test::writeFile(path, kEditable));

    std::map<std::string, ControlShape> before;
    std::string saved;
    {
        // Declared before the editor that keeps a pointer to it, so it is destroyed after the
        // editor.
        RecordingInterface vi;
        InitViewMan vm(&vi, "writer-roundtrip");
        prepare(vm);
        vm.loadSetup(path, 1, nullptr);
        // Must follow loadSetup, since FixedPart names Main as its parent.
        vm.readScriptText(kFixed, 0, nullptr);
        before = shapesOf(vm);
        // Main, FxPane, Cutoff, Reso, Mover and FixedPart.
        ASSERT_EQ(before.size(), 6u);
        EXPECT_TRUE(vm.saveSetup());
        saved = velorin::test::readFile(path);
    }
    // The fixed part and defaults are not written; the unused cursor neither.
    EXPECT_EQ(saved.find("FixedPart"), std::string::npos);
    EXPECT_EQ(saved.find("Unused"), std::string::npos);
    EXPECT_EQ(saved.find("name='Gain' id='0' value='0.00000'"), std::string::npos);
    // Reso never sets Flip, so it is still at its default and gets no line. Cutoff's Flip was set
    // to NO and is checked after the reload.
    EXPECT_EQ(saved.find("control='Reso' name='Flip'"), std::string::npos);
    EXPECT_NE(saved.find("CURSOR name='Grab' graphic='Hand' hotspot='3.00, 4.50'"), std::string::npos);
    EXPECT_NE(saved.find("DEFAULT type='AllViews' property='KeyControl' id='0' value='YES'"), std::string::npos);
    // The search stops at the opening quote, so the value itself is left open.
    EXPECT_NE(saved.find("V_PROPERTY name='ObjectInstance' id='0' value='"), std::string::npos);
    // The sections in their order.
    const size_t colours = saved.find("Colours"), graphics = saved.find("Graphics"), cursors = saved.find("Cursors"),
                 controls = saved.find("Controls"), properties = saved.find("\tProperties");
    EXPECT_LT(colours, graphics);
    EXPECT_LT(graphics, cursors);
    EXPECT_LT(cursors, controls);
    EXPECT_LT(controls, properties);
    // The top of a section box: a slash and 56 stars, then a star, 55 spaces and a star, so both
    // lines are 57 characters wide.
    EXPECT_NE(saved.find("\n\n/" + std::string(56, '*') + "\n*" + std::string(55, ' ') + "*"), std::string::npos);

    RecordingInterface vi;
    InitViewMan vm(&vi, "writer-roundtrip");
    prepare(vm);
    vm.loadSetup(path, 1, nullptr);
    std::map<std::string, ControlShape> after = shapesOf(vm);
    // The saved file holds no fixed part, so it has to leave the expected map before the two are
    // compared.
    before.erase("FixedPart");
    EXPECT_EQ(after, before);
    TestControl* cutoff = testControl(vm, "Cutoff");
    EXPECT_FLOAT_EQ(cutoff->gain, 0.25f);
    EXPECT_EQ(cutoff->flip, 0);
    EXPECT_STREQ(cutoff->caption, "cut");
    TestControl* reso = testControl(vm, "Reso");
    ASSERT_NE(reso->getParamInfo(0), nullptr);
    // The PARAMETER line came back: Reso's port is tied to the id that the interface holds for
    // Tune.
    EXPECT_EQ(reso->getParamInfo(0)->ParamID, vi.tune);
    const float v = 3.0f;
    // Reso follows Cutoff's Value port, so a change made on Cutoff must turn up in what Reso has
    // heard.
    cutoff->setParameterValue(0, &v);
    ASSERT_FALSE(reso->heard.empty());  // the listener link came back
    OX_Colour* rampEnd = vm.findColour("rampEnd");
    ASSERT_NE(rampEnd, nullptr);
    EXPECT_TRUE(rampEnd->isElementColour());
    // rampEnd is 0000ffff, so its blue byte is ff, or 255 / 255 = 1.0.
    EXPECT_EQ(rampEnd->getBlue(), 1.0f);
    ASSERT_NE(vm.findGraphic("Hand"), nullptr);
    // The 9 went through the line that ScriptGraphic::receive printed.
    EXPECT_EQ(vm.findGraphic("Hand")->getPathIndex(), 9);
    const std::vector<std::string> cursorNames = vm.getCursorNames();
    EXPECT_NE(std::find(cursorNames.begin(), cursorNames.end(), "Grab"), cursorNames.end());
    EXPECT_EQ(std::find(cursorNames.begin(), cursorNames.end(), "Unused"), cursorNames.end());
    EXPECT_STREQ(vm.getPreferenceValue("AllViews", "KeyControl", 0), "YES");
}

// Drives the save through the edit menu instead of calling saveSetup directly.
TEST(GuiScriptWriter, SaveChangesFromTheRootMenuWritesTheEditedGui) {
    Quiet quiet;
    const std::string dir = velorin::test::makeTempDir("writer-menu");
    const std::string path = dir + "/Velorin.txt";
    ASSERT_TRUE(velorin::test::writeFile(path, kEditable));
    InitViewMan vm(nullptr, "writer-menu");
    OX_ScriptedMenuPresenter menus;
    vm.setMenuPresenter(&menus);
    prepare(vm);
    vm.loadSetup(path, 1, nullptr);
    vm.setEditModeFlag(true);  // the editable GUI is in edit mode already
    // The 7 and 0 are an offset, not a place: Reso goes from x 60 to 67 inside FxPane and stays at
    // y 10.
    control(vm, "Reso")->setPosition(false, false, 7, 0);
    // The answer is set up before the menu opens, because performEditMenu asks the presenter for
    // it while it runs.
    menus.choose("save changes");
    vm.getEditRoot()->performEditMenu(nullptr, true);
    const std::string saved = velorin::test::readFile(path);
    EXPECT_NE(saved.find("name='Reso' bounds='67.00 10.00 40.00 40.00' parent='FxPane'"), std::string::npos)
        << saved;
}

// The same script loaded with 0 instead of 1: its objects are then fixed and stay out of the file,
// while defaults and view properties are still written.
TEST(GuiScriptWriter, FixedGuiSavesNoObjects) {
    Quiet quiet;
    const std::string dir = velorin::test::makeTempDir("writer-fixed");
    const std::string path = dir + "/Velorin.txt";
    ASSERT_TRUE(velorin::test::writeFile(path, kEditable));
    InitViewMan vm(nullptr, "writer-fixed");
    prepare(vm);
    vm.loadSetup(path, 0, nullptr);
    EXPECT_TRUE(vm.saveSetup());
    const std::string saved = velorin::test::readFile(path);
    EXPECT_EQ(saved.find("CONTROL "), std::string::npos);
    // Only the built-in colours a skin may change are written.
    EXPECT_EQ(saved.find("COLOUR name='back'"), std::string::npos);
    // WireC1 does not occur in the test script, so this line can only come from the editor's own
    // colours.
    EXPECT_NE(saved.find("COLOUR name='WireC1'"), std::string::npos);
    EXPECT_EQ(saved.find("GRAPHIC "), std::string::npos);
    EXPECT_NE(saved.find("DEFAULT type='AllViews'"), std::string::npos);
    EXPECT_NE(saved.find("V_PROPERTY name='ObjectInstance'"), std::string::npos);
}

TEST(GuiScriptWriter, ControlPieceLoadsUnderAnotherParent) {
    Quiet quiet;
    const std::string dir = velorin::test::makeTempDir("writer-piece");
    const std::string path = dir + "/Velorin.txt";
    ASSERT_TRUE(velorin::test::writeFile(
        path, std::string(kEditable) + "CONTROL type='Pane' name='OtherPane' bounds='0 300 200 100' parent='Main'\n"));
    InitViewMan vm(nullptr, "writer-piece");
    prepare(vm);
    vm.loadSetup(path, 1, nullptr);
    EXPECT_TRUE(vm.saveControlSetup(control(vm, "FxPane")));
    const std::string piece = velorin::test::readFile(dir + "/VelorinFxPane.txt");
    // Direct children name a placeholder as parent instead of FxPane. The third argument of
    // loadSetup later supplies the real parent.
    EXPECT_NE(piece.find("name='Cutoff' bounds='10.00 10.00 40.00 40.00' parent='*placeholder*'"), std::string::npos);
    // The placeholder belongs to the file only; the pane in the editor must still have its own
    // name after the save.
    EXPECT_STREQ(control(vm, "FxPane")->getName(), "FxPane");
    // A control without children leaves an empty file.
    EXPECT_TRUE(vm.saveControlSetup(control(vm, "Cutoff")));
    EXPECT_EQ(velorin::test::readFile(dir + "/VelorinCutoff.txt"), "");

    // Removed and loaded under OtherPane, the children come back there.
    control(vm, "Cutoff")->destroyControl();
    control(vm, "Reso")->destroyControl();
    vm.loadSetup(dir + "/VelorinFxPane.txt", 1, "OtherPane");
    TestControl* cutoff = testControl(vm, "Cutoff");
    ASSERT_NE(cutoff, nullptr);
    EXPECT_STREQ(cutoff->getParentControl()->getName(), "OtherPane");
    EXPECT_EQ(cutoff->getRect()->x, 20.0f);  // 10 inside OtherPane at 10 + 0
    // Main at 20, OtherPane at 300 inside it and Cutoff at 10 inside that: 20 + 300 + 10 = 330.
    EXPECT_EQ(cutoff->getRect()->y, 330.0f);
    EXPECT_FLOAT_EQ(cutoff->gain, 0.25f);
    // The loaded script is still the main one.
    EXPECT_EQ(vm.getScriptPath(), path);
}

TEST(GuiScriptWriter, RefusedOrFailedSavesLeaveTheScript) {
    Quiet quiet;
    const std::string dir = velorin::test::makeTempDir("writer-fail");
    const std::string path = dir + "/Velorin.txt";
    ASSERT_TRUE(velorin::test::writeFile(path, kEditable));
    InitViewMan vm(nullptr, "writer-fail");
    prepare(vm);
    vm.loadSetup(path, 1, nullptr);
    // The replacement fails after the temporary file is written.
    OX_AtomicFile::setAfterTemporaryWriteHook([](const char* temporary) { std::remove(temporary); });
    EXPECT_FALSE(vm.saveSetup());
    OX_AtomicFile::setAfterTemporaryWriteHook(nullptr);
    EXPECT_EQ(velorin::test::readFile(path), kEditable);
    EXPECT_NE(Quiet::take().find("Contact us - I'll have our support team assigned to you"), std::string::npos);

    // A script path without ".txt" saves no piece.
    InitViewMan other(nullptr, "writer-fail2");
    prepare(other);
    const std::string odd = dir + "/GUI";
    velorin::test::writeFile(odd, kEditable);
    other.loadSetup(odd, 1, nullptr);
    // The piece's name is built around the ".txt" ending, so without it the save is refused. A
    // null control is refused as well.
    EXPECT_FALSE(other.saveControlSetup(control(other, "FxPane")));
    EXPECT_FALSE(other.saveControlSetup(nullptr));
}

// A script loaded from the installed folder is saved to a folder under the user's data home, and
// the installed file stays as it was. A second editor then has to find that copy.
TEST(GuiScriptWriter, InstalledScriptsSaveToTheUserSkinFolderWhichLaterLoadsPrefer) {
    namespace fs = boost::filesystem;
    Quiet quiet;
    const fs::path installed = fs::path(velorin::test::makeTempDir("writer-installed")) / "Scripts";
    fs::create_directories(installed);
    const std::string script = (installed / "Velorin.txt").string();
    ASSERT_TRUE(velorin::test::writeFile(script, kEditable));
    // XDG_DATA_HOME must be set when the tests run. The editor's name, "writer-user", is part of
    // the path, so each name has its own skin folder.
    const fs::path user = fs::path(std::getenv("XDG_DATA_HOME")) / "writer-user" / "Velorin" / "Scripts";
    {
        InitViewMan vm(nullptr, "writer-user");
        OX_ScriptedMenuPresenter menus;
        vm.setMenuPresenter(&menus);
        prepare(vm);
        // Path 3 is the folder of installed scripts. The tests that leave it unset save over the
        // script they loaded.
        vm.setPath(3, installed.string());
        vm.loadSetup(script, 1, nullptr);
        vm.setEditModeFlag(true);
        EXPECT_EQ(vm.getSaveTarget(), (user / "Velorin.txt").string());
        // An edited cursor is written with its hot spot and custom size.
        OX_Cursor* grab = vm.getCursor("Grab");
        ASSERT_NE(grab, nullptr);
        grab->setHotSpot(vec2{5, 6});
        grab->setSize(vec2{64, 32}, true);
        control(vm, "Reso")->setPosition(false, false, 7, 0);
        menus.choose("save changes");
        vm.getEditRoot()->performEditMenu(nullptr, true);
        // A save that works shows no message box; the failing one in the next test shows exactly
        // one.
        EXPECT_TRUE(vm.boxes.empty());
    }
    EXPECT_EQ(velorin::test::readFile(script), kEditable) << "the installed script is never written";
    const std::string saved = velorin::test::readFile((user / "Velorin.txt").string());
    EXPECT_NE(saved.find("name='Reso' bounds='67.00 10.00 40.00 40.00' parent='FxPane'"), std::string::npos) << saved;
    EXPECT_NE(saved.find("CURSOR name='Grab' graphic='Hand' hotspot='5.00, 6.00' size='64.00, 32.00'\n"),
              std::string::npos)
        << saved;

    // The next editor of the product picks the user's copy, and saves it in place.
    InitViewMan next(nullptr, "writer-user");
    next.setPath(3, installed.string());
    next.setPath(6, script);
    // Replaces path 6, the script to load, with the user's copy. It needs paths 3 and 6 set
    // beforehand, and its result must be read before loadSetup.
    next.preferUserScript();
    EXPECT_EQ(next.getPath(6), (user / "Velorin.txt").string());
    prepare(next);
    next.loadSetup(next.getPath(6), 1, nullptr);
    // Once loaded from the user folder, the script is its own save target, so saving again does
    // not move it elsewhere.
    EXPECT_EQ(next.getSaveTarget(), (user / "Velorin.txt").string());
    EXPECT_TRUE(next.saveSetup());
    EXPECT_EQ(velorin::test::readFile(script), kEditable);
}

// The user's folder cannot be made, so the save must fail, name the target in the log, tell the
// user in a box and leave the installed script alone.
TEST(GuiScriptWriter, AFailedSaveIsLoggedAndReportedByTheMenu) {
    namespace fs = boost::filesystem;
    Quiet quiet;
    const fs::path installed = fs::path(velorin::test::makeTempDir("writer-blocked")) / "Scripts";
    fs::create_directories(installed);
    const std::string script = (installed / "Velorin.txt").string();
    ASSERT_TRUE(velorin::test::writeFile(script, kEditable));
    // A file where the user's skin folder should be: nothing can be written there.
    const fs::path product = fs::path(std::getenv("XDG_DATA_HOME")) / "writer-blocked" / "Velorin";
    fs::create_directories(product);
    // A plain file with the folder's name keeps the folder from being created.
    ASSERT_TRUE(velorin::test::writeFile((product / "Scripts").string(), "in the way"));
    InitViewMan vm(nullptr, "writer-blocked");
    OX_ScriptedMenuPresenter menus;
    vm.setMenuPresenter(&menus);
    prepare(vm);
    vm.setPath(3, installed.string());
    vm.loadSetup(script, 1, nullptr);
    vm.setEditModeFlag(true);
    // Throws away what loading has logged, so the text taken after the menu call comes from the
    // save alone.
    Quiet::take();
    menus.choose("save changes");
    vm.getEditRoot()->performEditMenu(nullptr, true);
    const std::string log = Quiet::take();
    EXPECT_NE(log.find("could not write GUI script " + (product / "Scripts" / "Velorin.txt").string()),
              std::string::npos)
        << log;
    // An ASSERT, because the next line reads the first box and must not run when there is none.
    ASSERT_EQ(vm.boxes.size(), 1u);
    EXPECT_NE(vm.boxes[0].find("could not write GUI script"), std::string::npos) << vm.boxes[0];
    EXPECT_EQ(velorin::test::readFile(script), kEditable);
}

}  // namespace view_man_writer_test
