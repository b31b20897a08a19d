// The commands every curve controller shares: flips, copy, copy as SVG and
// paste, run as the editor runs them (menu entry, key), with the clipboard
// classification and the menu labels.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EditorKit.h"
#include "OX_View/OX_ViewMan.h"
#include "OrvexFrame/std/LogCapture.h"
#include "TestEnv.h"
#include "clipboard/OX_Clipboard.h"
#include "clipboard/OX_CopyPaste.h"
#include "spline/editor/UNO_CurveCommands.h"
#include "spline/editor/UNO_CurveEditController.h"
#include "spline/editor/UNO_GuideOperations.h"
#include "spline/editor/UNO_SinOMatic.h"

namespace {

using editorkit::curveOf;
using OX_Clipboard::Type;
using UnoSpline::Array;
using UnoSpline::PF_SEGMENT_SELECTED;
using UnoSpline::PF_SELECTED;
namespace cmd = UNO_CurveCommands;

// Wires an edit controller to a view manager and one curve, without a window. The curve fills a
// 400 by 100 box at the origin, and the points start evenly spaced over x 0 to 1, with y growing
// upwards while screen y grows downwards. So point 1 of five with value 0.25 lies at screen (100,
// 75), which is how the tests aim the menu at a point.
struct Rig {
    // Must be declared before ctl: the controller is built from this object's raw pointer, and
    // members are destroyed in reverse order, so the tools outlive it.
    std::unique_ptr<UNO_SharedTools> shared = std::make_unique<UNO_SharedTools>();
    std::unique_ptr<UNO_Curve_EditController> ctl = std::make_unique<UNO_Curve_EditController>(shared.get());
    std::unique_ptr<OX_ViewMan> vm = std::make_unique<OX_ViewMan>();
    std::unique_ptr<Array> curve;

    explicit Rig(std::initializer_list<float> ys) : curve(curveOf(ys)) {
        vm->registerControls();
        ctl->setupColours(vm.get(), nullptr);
        ctl->setLayout(OX_Rect{0, 0, 400, 100}, curve.get(), nullptr, 0, 1);
    }
    // Sets the flag straight on the points and clears nothing, so calls add up. A test that wants
    // a smaller selection has to drop the old flags itself.
    void select(std::initializer_list<int32_t> indices) {
        for (int32_t i : indices) curve->points[i].flags |= PF_SELECTED;
    }
    // A menu entry chosen with the menu opened at a screen position (by
    // default over empty space).
    bool run(int32_t code, vec2 menuAt = {200, -500}) {
        // The menu comes first because opening it makes the controller remember the point below
        // it, and the command then acts on that point. The default position is far above the box,
        // so there no point is hit and the command falls back on the selection or the whole curve.
        openMenu(menuAt);
        return ctl->handleToolCode(code, 1);
    }
    // The collected codes and titles are thrown away; the call is made for what it leaves in the
    // controller, the point the menu belongs to. A test can call this alone and change the curve
    // or the clipboard before it sends the command.
    void openMenu(vec2 at) {
        std::vector<int32_t> codes;
        std::map<int32_t, std::string> titles;
        vec2 hover;
        ctl->mouseMoved(at, hover);
        ctl->getContextMenuCodes(at, codes, titles);
    }
    // Puts the text on this rig's own clipboard, marked as plain text. What it pastes as is
    // decided later from the content, so "25" becomes a value and curve text becomes a curve.
    void putText(const std::string& text) {
        OX::Copy copy = vm->beginCopy();
        OX_Clipboard::Item item;
        item.addText(text, Type::Text);
        copy.clipboard().addItem(std::move(item));
    }
    std::string clipboardText() { return vm->getClipboard().getText(Type::Text).value_or("<none>"); }
    std::vector<float> ys() const {
        std::vector<float> out;
        for (int32_t i = 0; i < curve->numPoints; ++i) out.push_back(curve->points[i].XY.y);
        return out;
    }
    int32_t selected() const { return cmd::countSelected(*curve); }
};

// Counts the lines that begin with the given text, jumping from one newline to the next. A match
// in the middle of a line does not count, and a last line without a newline is still checked
// before the loop ends.
size_t countLines(const std::string& text, const std::string& start) {
    size_t n = 0;
    for (size_t at = 0; at < text.size();) {
        if (text.compare(at, start.size(), start) == 0) ++n;
        const size_t next = text.find('\n', at);
        if (next == std::string::npos) break;
        at = next + 1;
    }
    return n;
}

TEST(CurveCommands, CopyPutsAValueOrTheCurveText) {
    Rig rig({0, 0.5f, 1, 0.25f});
    // Capturing has to start before the first command, because the messages the commands log are
    // checked at the end of the test.
    velorin::test::StderrFile log;
    rig.select({1});
    ASSERT_TRUE(rig.run(ToolCode::Copy));
    // One selected point copies as a number in percent with five decimals: 0.5 becomes "50.00000".
    EXPECT_EQ(rig.clipboardText(), "50.00000");
    ASSERT_EQ(rig.vm->getClipboard().items().size(), 1u);

    // Nothing selected: every point, under curve ID 1; by its key this time.
    rig.curve->points[1].flags &= ~PF_SELECTED;
    EXPECT_TRUE(rig.ctl->handleKeyEvent('c', 8));
    std::string text = rig.clipboardText();
    EXPECT_NE(text.find("// z-ka Bezier Curve\n// Version 1.0\nCurve ID = 1\n"), std::string::npos) << text;
    // One "PX " line is written for each copied point, so the count shows whether the whole curve
    // or just the selection was copied.
    EXPECT_EQ(countLines(text, "PX "), 4u);

    rig.select({2, 3});
    rig.run(ToolCode::Copy);
    EXPECT_EQ(countLines(rig.clipboardText(), "PX "), 2u);

    rig.run(ToolCode::CopySVG);
    text = rig.clipboardText();
    // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
    // test.
    EXPECT_TRUE(text.rfind("<?xml version", 0) == 0) << text;
    EXPECT_NE(text.find("svg version"), std::string::npos);
    const std::string logged = log.text();
    EXPECT_NE(logged.find("Copy!"), std::string::npos);
    EXPECT_NE(logged.find("Copy SVG!"), std::string::npos);
}

TEST(CurveCommands, PasteAValueIntoTheSelection) {
    Rig rig({0, 0.5f, 1, 0.25f});
    // Nothing on the clipboard: the command is not offered.
    rig.openMenu({200, -500});
    // Asks whether the command is available without running it.
    EXPECT_FALSE(rig.ctl->activateToolCode(ToolCode::Paste, 1));
    rig.putText("25");
    // The menu is not opened again, so the answer follows the clipboard as it is now. A value
    // makes paste available here although nothing is selected yet, while the menu leaves the entry
    // out in that state.
    EXPECT_TRUE(rig.ctl->activateToolCode(ToolCode::Paste, 1));
    rig.select({1, 3});
    velorin::test::StderrFile log;
    EXPECT_TRUE(rig.ctl->handleKeyEvent('v', 8));
    // The number is read as percent, the reverse of copying: 25 becomes 0.25 at points 1 and 3,
    // and the unselected points keep their values.
    EXPECT_EQ(rig.ys(), (std::vector<float>{0, 0.25f, 1, 0.25f}));

    // Clamped to the box; only the active range.
    rig.putText("250");
    // Points 1 and 3 are both still selected, but the range holds point 3 alone. So 250, which is
    // 2.5 and is clamped to 1.0, reaches point 3 and leaves point 1 at 0.25.
    rig.curve->rangeFirst = 3;
    rig.curve->rangeLast = 3;
    rig.ctl->handleKeyEvent('v', 8);
    EXPECT_EQ(rig.ys(), (std::vector<float>{0, 0.25f, 1, 1.0f}));
    // The narrow range is taken back, so that the next check fails to change anything because of
    // the text and not because of the range.
    rig.curve->rangeFirst = 0;
    rig.curve->rangeLast = -1;

    // Text that is nothing pasteable changes nothing.
    rig.putText("just some words here");
    const auto before = rig.ys();
    rig.run(ToolCode::Paste);
    EXPECT_EQ(rig.ys(), before);
    const std::string logged = log.text();
    EXPECT_NE(logged.find("Paste!"), std::string::npos);
    EXPECT_NE(logged.find("has a value of 25.0"), std::string::npos);
    EXPECT_NE(logged.find("Pasted Text looks like neither .svg nor .zkm"), std::string::npos);
}

TEST(CurveCommands, CopiedSVGPastesBackWhole) {
    Rig from({0, 0.8f, 0.2f, 1});
    from.run(ToolCode::CopySVG);
    Rig to({0.5f, 0.5f});
    // Each rig has its own view manager and so its own clipboard; the content has to be carried
    // over by hand.
    to.vm->getClipboard().assignFrom(from.vm->getClipboard());
    ASSERT_TRUE(to.run(ToolCode::Paste));
    // With nothing selected the paste replaces the curve: the two points of the target give way to
    // the four that were copied.
    ASSERT_EQ(to.curve->numPoints, 4);
    for (int32_t i = 0; i < 4; ++i) {
        // The coordinates went through SVG text and back, so they are compared with a tolerance
        // instead of exactly.
        EXPECT_NEAR(to.curve->points[i].XY.x, from.curve->points[i].XY.x, 1e-3f) << i;
        EXPECT_NEAR(to.curve->points[i].XY.y, from.curve->points[i].XY.y, 1e-3f) << i;
    }
}

TEST(CurveCommands, FlipY) {
    // Nothing selected: the whole curve, and nothing selected afterwards.
    Rig rig({0, 0.25f, 1});
    rig.run(ToolCode::FlipY);
    // A flip maps y to 1 - y. These values are exact in binary, so the floats can be compared with
    // EXPECT_EQ.
    EXPECT_EQ(rig.ys(), (std::vector<float>{1, 0.75f, 0}));
    EXPECT_EQ(rig.selected(), 0);
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(rig.curve->points[i].flags & PF_SEGMENT_SELECTED, 0);

    // A selection: only its points.
    rig.select({1});
    rig.run(ToolCode::FlipY);
    // Point 1 goes back from 0.75 to 0.25 while the ends stay flipped from the first run. Unlike
    // the fallback to the whole curve, a selection made by the user is kept.
    EXPECT_EQ(rig.ys(), (std::vector<float>{1, 0.25f, 0}));
    EXPECT_EQ(rig.selected(), 1);

    // From a menu opened over an unselected point: that point alone.
    Rig menu({0, 0.25f, 1, 0.5f, 0});
    menu.select({3});
    // Screen (100, 75) is point 1: x 0.25 of 400, and value 0.25 measured up from the bottom of
    // 100.
    menu.run(ToolCode::FlipY, {100, 75});
    EXPECT_EQ(menu.ys(), (std::vector<float>{0, 0.75f, 1, 0.5f, 0}));
    EXPECT_EQ(menu.curve->points[1].flags & PF_SELECTED, 0);
}

TEST(CurveCommands, FlipXMirrorsEachRunInItsOwnSpan) {
    Rig rig({0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f});
    rig.curve->points[1].XY.x = 0.1f;  // an uneven run: 0 .. 0.1 .. 1/3
    // Point 3 is left out and splits the selection into two runs, 0 to 2 and 4 to 6. Each is
    // mirrored between its own first and last x, so point 3 and the other run stay where they are.
    rig.select({0, 1, 2, 4, 5, 6});
    rig.run(ToolCode::FlipX);
    ASSERT_EQ(rig.curve->numPoints, 7);
    EXPECT_EQ(rig.ys(), (std::vector<float>{0.2f, 0.1f, 0, 0.3f, 0.6f, 0.5f, 0.4f}));
    // Mirroring maps x to first + last - x. In the run from 0 to 1/3 the point at 0.1 lands at 1/3
    // - 0.1, about 0.233, so the uneven spacing is mirrored along with the values.
    EXPECT_NEAR(rig.curve->points[1].XY.x, 1.0f / 3.0f - 0.1f, 1e-6f);
    EXPECT_NEAR(rig.curve->points[3].XY.x, 0.5f, 1e-6f);

    // Everything selected: the whole curve once.
    Rig all({0, 0.5f, 1});
    all.select({0, 1, 2});
    all.run(ToolCode::FlipX);
    EXPECT_EQ(all.ys(), (std::vector<float>{1, 0.5f, 0}));
}

// Checks which kind the paste code sees in a clipboard: 0 nothing usable, 1 curve text or script,
// 2 a value, 3 a wave file, 4 an SVG. The pairs of near misses pin the limits: a number may have
// 19 characters but not 20, blanks around it are ignored, and words after it rule it out. When a
// number and a wave file are both there, the number wins.
TEST(CurveCommands, ClipboardClassification) {
    struct Case {
        const char* name;
        std::vector<std::pair<Type, std::string>> texts;
        std::string wavPath;
        int32_t kind;
    };
    const std::string svg = "<?xml version=\"1.0\"?><svg version=\"1.2\"></svg>";
    const Case cases[] = {
        {"empty", {}, "", 0},
        {"value", {{Type::Text, "42.5"}}, "", 2},
        {"19 characters", {{Type::Text, "1234567890.12345678"}}, "", 2},
        {"20 characters", {{Type::Text, "1234567890.123456789"}}, "", 0},
        {"words", {{Type::Text, "hello"}}, "", 0},
        {"number and words", {{Type::Text, "25 dB"}}, "", 0},
        {"blanks around", {{Type::Text, " -3.5\n"}}, "", 2},
        {"value before wave", {{Type::Text, "7"}}, "/x/a.wav", 2},
        {"wave", {}, "/x/a.wav", 3},
        {"script", {{Type::ZKMScript, "anything"}}, "", 1},
        {"svg image", {{Type::SVGImage, svg}}, "", 4},
        {"svg image without markers", {{Type::SVGImage, "<svg/>"}}, "", 0},
        {"svg text", {{Type::Text, "see " + svg}}, "", 4},
        {"curve text", {{Type::Text, "// z-ka Bezier Curve\n// Version 1.0\nCurve ID = 1\n"}}, "", 1},
        {"fit snippet", {{Type::Text, "FitCurve 4\nMaxPoints 12"}}, "", 1},
        {"fit without blank", {{Type::Text, "FitCurve\nMaxPoints 12"}}, "", 0},
    };
    for (const Case& c : cases) {
        OX_Clipboard::Clipboard clipboard;
        OX_Clipboard::Item item;
        // The type matters as well as the text: a script item is accepted whatever it says, but an
        // SVG image item still needs the expected markers in its text.
        for (const auto& [type, text] : c.texts) item.addText(text, type);
        if (!c.wavPath.empty()) item.addFile(c.wavPath, Type::WavAudio);
        clipboard.addItem(std::move(item));
        EXPECT_EQ(cmd::classifyPasteContent(clipboard), c.kind) << c.name;
        // The item count is separate from the kind: "hello" is of kind 0 and still counts as one
        // item. An item is added in the empty case too, but it holds nothing and counts as zero.
        EXPECT_EQ(cmd::countPasteItemsOnClipboard(clipboard), c.texts.empty() && c.wavPath.empty() ? 0u : 1u) << c.name;
    }
}

// An empty label means that the entry is left out of the menu. That is why a single point has no
// SVG copy, and why a curve cannot be pasted onto one selected point.
TEST(CurveCommands, MenuLabels) {
    EXPECT_STREQ(cmd::copyLabel(0), "Copy Curve");
    EXPECT_STREQ(cmd::copyLabel(1), "Copy Value");
    EXPECT_STREQ(cmd::copyLabel(3), "Copy Selection");
    EXPECT_STREQ(cmd::copySVGLabel(0), "Copy Curve As SVG");
    EXPECT_STREQ(cmd::copySVGLabel(1), "");
    EXPECT_STREQ(cmd::copySVGLabel(2), "Copy Selection As SVG");
    struct Row {
        int32_t kind;
        const char* none;
        const char* one;
        const char* two;
    };
    // The columns are the labels for no, one and two selected points. Kinds 1, 3 and 4 all paste
    // as a curve and share their labels; a value needs at least one point to go to.
    const Row rows[] = {
        {0, "", "", ""},
        {1, "Paste Curve", "", "Paste Into Selection"},
        {2, "", "Paste Value", "Paste Value"},
        {3, "Paste Curve", "", "Paste Into Selection"},
        {4, "Paste Curve", "", "Paste Into Selection"},
    };
    for (const Row& r : rows) {
        EXPECT_STREQ(cmd::pasteLabel(r.kind, 0), r.none) << r.kind;
        EXPECT_STREQ(cmd::pasteLabel(r.kind, 1), r.one) << r.kind;
        EXPECT_STREQ(cmd::pasteLabel(r.kind, 2), r.two) << r.kind;
    }
}

// --- the edit controller's own commands ---

std::vector<float> xsOf(const Array& a) {
    std::vector<float> out;
    for (int32_t i = 0; i < a.numPoints; ++i) out.push_back(a.points[i].XY.x);
    return out;
}

// The right-click menu as one line: codes by name, titles after '=',
// separators as '-'.
std::string menuAt(UNO_Curve_EditController& ctl, vec2 at) {
    std::vector<int32_t> codes;
    std::map<int32_t, std::string> titles;
    EXPECT_TRUE(ctl.getContextMenuCodes(at, codes, titles));
    std::string out;
    for (int32_t code : codes) {
        if (!out.empty()) out += ",";
        if (code == ToolCode::Spacer) {
            out += "-";
            continue;
        }
        out += ToolCode::name(code);
        if (const auto t = titles.find(code); t != titles.end()) out += "=" + t->second;
    }
    return out;
}

// Selecting adds the similar, invert and delete entries, the clipboard and the selection size
// together decide on the paste entry, and the envelope option swaps the wave export for loop
// entries. The loop start and end entries need a point under the menu as well.
TEST(CurveCommands, ContextMenuBySelectionClipboardAndCurveKind) {
    const std::string commands = "-,FlipX,FlipY,Beautify,Simplify,SinOMatic,LineUp,DistributeX,CleanUp,-,SelectAll";
    const std::string selection = ",SelectSimilar,InvertSelection,-,Delete";
    const std::string curveText = "// z-ka Bezier Curve\n// Version 1.0\nCurve ID = 1\n";
    struct Case {
        const char* name;
        std::vector<int32_t> selected;
        std::string clipboard;
        bool envelope;
        vec2 at;
        std::string menu;
    };
    const Case cases[] = {
        {"nothing selected, curve text", {}, curveText, false, {200, -500},
         "Copy=Copy Curve,CopySVG=Copy Curve As SVG,Paste=Paste Curve," + commands + ",-,ExportWav"},
        {"nothing selected, a value", {}, "25", false, {200, -500},
         "Copy=Copy Curve,CopySVG=Copy Curve As SVG," + commands + ",-,ExportWav"},
        {"one selected, curve text", {1}, curveText, false, {200, -500},
         "Copy=Copy Value," + commands + selection + ",-,ExportWav"},
        {"one selected, a value", {1}, "25", false, {200, -500},
         "Copy=Copy Value,Paste=Paste Value," + commands + selection + ",-,ExportWav"},
        {"two selected, curve text", {1, 2}, curveText, false, {200, -500},
         "Copy=Copy Selection,CopySVG=Copy Selection As SVG,Paste=Paste Into Selection," + commands + selection +
             ",-,ExportWav"},
        {"20 characters are no value", {1}, "1234567890.123456789", false, {200, -500},
         "Copy=Copy Value," + commands + selection + ",-,ExportWav"},
        {"envelope point pressed", {1}, "", true, {100, 50},
         "SetLoopStart,SetLoopEnd,-,Copy=Copy Value," + commands + selection + ",-,SetLoopToSelection"},
        {"envelope, off the points", {}, "", true, {150, 10},
         "Copy=Copy Curve,CopySVG=Copy Curve As SVG," + commands},
        {"waveform point pressed", {}, "", false, {100, 50},
         "Copy=Copy Curve,CopySVG=Copy Curve As SVG," + commands + ",-,ExportWav"},
    };
    for (const Case& c : cases) {
        // A new rig for each case, so that no selection, clipboard text or option carries over
        // into the next one.
        Rig rig({0, 0.5f, 1, 0.5f, 0});
        if (c.envelope) rig.curve->options |= UnoSpline::OPT_ENVELOPE;
        for (int32_t i : c.selected) rig.curve->points[i].flags |= PF_SELECTED;
        if (!c.clipboard.empty()) rig.putText(c.clipboard);
        EXPECT_EQ(menuAt(*rig.ctl, c.at), c.menu) << c.name;
    }
}

TEST(CurveCommands, ContextMenuGuideTitlesAndEmptyCurve) {
    {
        // The guide titles follow which curve is edited.
        Rig rig({0, 1});
        auto guide = curveOf({0.5f, 0.5f});
        // The controller gets a bare pointer; the test keeps the guide and has to keep it alive
        // while the controller is used.
        rig.ctl->guides = {guide.get()};
        rig.ctl->handleKeyEvent('g', 0);  // guide edited
        const std::string editingGuide = menuAt(*rig.ctl, {200, -500});
        // The edited curve is the source and the other one is changed. With the guide being edited
        // the titles therefore name the curve as the target, and after the switch below they are
        // turned round.
        EXPECT_EQ(editingGuide.rfind("MaxTo=Max Curve To Guide,MinTo=Min Curve To Guide,ScaleBelow=Scale Curve Below "
                                     "Guide,ScaleAbove=Scale Curve Above Guide,CutAbove=Cut Away Curve Above Guide,"
                                     "CutBelow=Cut Away Curve Below Guide,PrintTo=Print Guide To Curve,AddFitting=Add "
                                     "Guide To Curve,-,Copy=Copy Curve",
                                     0),
                  0u)
            << editingGuide;
        rig.ctl->handleKeyEvent('G', 1);  // edit curve edited, guide shown
        const std::string editingCurve = menuAt(*rig.ctl, {200, -500});
        EXPECT_EQ(editingCurve.rfind("MaxTo=Max Guide To Curve,", 0), 0u) << editingCurve;
        EXPECT_NE(editingCurve.find("PrintTo=Print Curve To Guide,AddFitting=Add Curve To Guide,-,Copy"),
                  std::string::npos);
    }
    {
        // A curve without points: never a value paste, no selection items.
        Rig rig({0, 1});
        // Set directly, since the controller is meant to cope with a curve that has no points at
        // all.
        rig.curve->numPoints = 0;
        rig.putText("25");
        EXPECT_EQ(menuAt(*rig.ctl, {200, -500}),
                  "Copy=Copy Curve,CopySVG=Copy Curve As SVG,-,FlipX,FlipY,Beautify,Simplify,SinOMatic,LineUp,"
                  "DistributeX,CleanUp,-,SelectAll,-,ExportWav");
    }
}

TEST(CurveCommands, MenuEntryActsOnThePointUnderTheMenu) {
    // SetLoopStart marks the point the menu was opened on, wherever the
    // pointer went since.
    Rig rig({0, 0.5f, 1, 0.5f, 0});
    rig.curve->options |= UnoSpline::OPT_ENVELOPE;
    // (100, 50) is point 1, at x 0.25 with value 0.5. The pointer then goes to (300, 50), which is
    // point 3, and the mark must still land on point 1.
    menuAt(*rig.ctl, {100, 50});
    vec2 hover;
    rig.ctl->mouseMoved({300, 50}, hover);
    EXPECT_TRUE(rig.ctl->handleToolCode(ToolCode::SetLoopStart, 1));
    EXPECT_TRUE(rig.curve->points[1].flags & UnoSpline::PF_LOOP_START);
    EXPECT_FALSE(rig.curve->points[3].flags & UnoSpline::PF_LOOP_START);
}

// Covers the two spacing commands, which share one rule: with fewer than two selected points they
// work on the whole curve and leave nothing selected, otherwise they work between the first and
// the last selected point.
TEST(EditCommands, LineUpAndDistribute) {
    Rig rig({0, 0.9f, 1});
    EXPECT_TRUE(rig.ctl->handleKeyEvent('l', 0));  // nothing selected: all three
    EXPECT_EQ(rig.ys(), (std::vector<float>{0, 0.5f, 1}));
    EXPECT_EQ(rig.selected(), 0);

    // Only the selection, between its first and last point.
    Rig part({0, 0.9f, 0.1f, 0.5f, 1});
    part.select({0, 1, 3});
    part.run(ToolCode::LineUp);
    // The line runs from (0, 0) to (0.75, 0.5), the first and last selected points. At x 0.25 it
    // has the value 0.5 / 0.75 * 0.25, about 0.167. Point 2 lies in between but is not selected
    // and keeps 0.1.
    EXPECT_FLOAT_EQ(part.curve->points[1].XY.y, 0.5f / 0.75f * 0.25f);
    EXPECT_EQ(part.curve->points[2].XY.y, 0.1f);
    EXPECT_EQ(part.curve->points[3].XY.y, 0.5f);
    EXPECT_EQ(part.selected(), 3);

    Rig spread({0, 0.2f, 0.8f, 1});
    spread.curve->points[1].XY.x = 0.1f;
    spread.curve->points[2].XY.x = 0.1f;
    spread.select({0, 1, 2, 3});
    spread.run(ToolCode::DistributeX);
    // Points at the same x stay together and take one place. The x values 0, 0.1, 0.1, 1 are three
    // distinct positions, so the step is 0.5 and both middle points move to 0.5.
    EXPECT_EQ(xsOf(*spread.curve), (std::vector<float>{0, 0.5f, 0.5f, 1}));

    // One selected point falls back to all; a zero span moves nothing.
    Rig flat({0, 0.5f, 1});
    for (int32_t i = 0; i < 3; ++i) flat.curve->points[i].XY.x = 0.25f;
    flat.select({1});
    flat.run(ToolCode::DistributeX);
    // The first and last x are equal, so there is no width to share out and the points are left
    // alone.
    EXPECT_EQ(xsOf(*flat.curve), (std::vector<float>{0.25f, 0.25f, 0.25f}));
    EXPECT_EQ(flat.selected(), 0);
}

TEST(EditCommands, DeleteKeepsEndsAndUsesTheMenuPoint) {
    Rig rig({0, 0.5f, 1, 0.5f, 0});
    // Delete has no fallback to the whole curve, unlike the flips; the key still counts as
    // handled.
    EXPECT_TRUE(rig.ctl->handleKeyEvent(8, 0));  // nothing selected: nothing goes
    EXPECT_EQ(rig.curve->numPoints, 5);
    // These flags are what protects the ends. Points 0, 2 and 4 are selected, but only point 2 is
    // removed.
    rig.curve->points[0].flags |= UnoSpline::PF_FIRST;
    rig.curve->points[4].flags |= UnoSpline::PF_LAST;
    rig.select({0, 2, 4});
    rig.ctl->handleKeyEvent(8, 0);
    EXPECT_EQ(rig.ys(), (std::vector<float>{0, 0.5f, 0.5f, 0}));

    // From the menu over an unselected point: the run is narrowed to that
    // point, so it goes alone and the selection stays.
    Rig menu({0, 0.25f, 1, 0.5f, 0.75f, 0});
    menu.select({3, 5});
    // Six points lie 0.2 apart, so x 80 is point 1, and 75 matches its value 0.25.
    menu.run(ToolCode::Delete, {80, 75});
    EXPECT_EQ(menu.ys(), (std::vector<float>{0, 1, 0.5f, 0.75f, 0}));
    EXPECT_EQ(menu.selected(), 2);
    // Removing point 1 moves the later points down by one, so the selected points 3 and 5 are now
    // found at 2 and 4, with their flags intact.
    EXPECT_NE(menu.curve->points[2].flags & PF_SELECTED, 0);
    EXPECT_NE(menu.curve->points[4].flags & PF_SELECTED, 0);
}

TEST(EditCommands, SelectionKeysAndStatus) {
    Rig rig({0, 0.25f, 1, 0.5f, 0});
    EXPECT_TRUE(rig.ctl->handleKeyEvent(27, 1));  // Shift+Escape
    EXPECT_EQ(rig.selected(), 5);
    EXPECT_TRUE(rig.ctl->handleKeyEvent(27, 0));
    EXPECT_EQ(rig.selected(), 0);
    rig.select({0, 2});
    rig.run(ToolCode::InvertSelection);
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ((rig.curve->points[i].flags & PF_SELECTED) != 0, i != 0 && i != 2) << i;

    Rig move({0, 0.25f, 1, 0.5f, 0});
    move.select({2});
    // Shift+Option matches neither Shift (expand) nor Option (move).
    move.ctl->handleKeyEvent(28, 5);
    EXPECT_NE(move.curve->points[2].flags & PF_SELECTED, 0);
    EXPECT_EQ(move.selected(), 1);
    // Option with the left key hands the selection to the previous point instead of adding to it:
    // point 2 is released and point 1 taken, so the count stays at one.
    EXPECT_TRUE(move.ctl->handleKeyEvent(28, 4));
    EXPECT_NE(move.curve->points[1].flags & PF_SELECTED, 0);
    EXPECT_EQ(move.selected(), 1);
    std::string label, value;
    ASSERT_TRUE(move.ctl->getInfoText(label, value));
    EXPECT_EQ(label, "Point");
    // The text is x, a bar and y, with six decimals each. It also confirms that point 1 is the
    // selected one, at x 0.25 with value 0.25.
    EXPECT_EQ(value, "0.250000|0.250000");
    EXPECT_TRUE(move.ctl->handleKeyEvent(29, 1));  // Shift+right expands
    EXPECT_EQ(move.selected(), 2);
}

TEST(EditCommands, CleanUp) {
    Rig line({0, 0.5f, 1});  // default handles lie on the diagonal
    line.run(ToolCode::CleanUp);
    // The middle point adds nothing to a straight line and is dropped; the two ends stay.
    EXPECT_EQ(line.ys(), (std::vector<float>{0, 1}));

    Rig level({0.3f, 0.3f, 0.3f, 0.3f});
    // This handle is off the diagonal, but it sits between two points of equal height and does not
    // save the point: the level curve still comes down to its two ends.
    level.curve->points[1].OV = {0.1f, 0.9f};
    level.run(ToolCode::CleanUp);
    EXPECT_EQ(level.curve->numPoints, 2);
    EXPECT_EQ(xsOf(*level.curve), (std::vector<float>{0, 1}));

    Rig bent({0, 0.5f, 1});
    // Here the segment rises from 0 to 0.5, so the same kind of handle bends the curve, and the
    // point has to stay.
    bent.curve->points[1].IV = {0.5f, 0.9f};
    bent.run(ToolCode::CleanUp);
    EXPECT_EQ(bent.curve->numPoints, 3);
}

// Turns the rig's curve into an envelope whose x values may go past 1. There must be no more x
// values than points, as nothing checks the index. The returned pointer is still owned by the rig.
Array* envelope(Rig& rig, std::initializer_list<float> xs) {
    int32_t i = 0;
    for (float x : xs) rig.curve->points[i++].XY.x = x;
    rig.curve->options |= UnoSpline::OPT_ENVELOPE;
    return rig.curve.get();
}

// Adding moves the last point alone and stops at 128, so 126 plus 4 gives 128. Doubling and
// halving scale every x and are refused as a whole when the result would not fit: 65 would become
// 130, and a curve that ends at 2 is not halved, while one that ends at 4 is.
TEST(EditCommands, EnvelopeRange) {
    struct Case {
        const char* name;
        std::vector<float> xs;
        int32_t code;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {"add 1", {0, 1, 2}, ToolCode::Add1, {0, 1, 3}},
        {"add 4", {0, 1, 2}, ToolCode::Add4, {0, 1, 6}},
        {"add 4 stops at 128", {0, 1, 126}, ToolCode::Add4, {0, 1, 128}},
        {"double", {0, 1, 2}, ToolCode::Double, {0, 2, 4}},
        {"double up to 128", {0, 1, 64}, ToolCode::Double, {0, 2, 128}},
        {"double past 128 refused", {0, 1, 65}, ToolCode::Double, {0, 1, 65}},
        {"half a span of exactly 2", {0, 1, 2}, ToolCode::Half, {0, 1, 2}},
        {"half", {0, 1, 4}, ToolCode::Half, {0, 0.5f, 2}},
    };
    for (const Case& c : cases) {
        Rig rig({0, 0.5f, 1});
        Array* a = envelope(rig, {c.xs[0], c.xs[1], c.xs[2]});
        rig.run(c.code);
        EXPECT_EQ(xsOf(*a), c.expected) << c.name;
        // Without the envelope option nothing changes.
        Rig plain({0, 0.5f, 1});
        plain.run(c.code);
        EXPECT_EQ(xsOf(*plain.curve), (std::vector<float>{0, 0.5f, 1})) << c.name;
    }
}

TEST(EditCommands, LoopCommands) {
    Rig rig({0, 0.25f, 1, 0.5f, 0});
    Array* a = envelope(rig, {0, 1, 2, 3, 4});
    rig.select({1, 2, 3});
    rig.run(ToolCode::SetLoopToSelection);
    // The first selected point becomes the loop start and the last one the loop end.
    EXPECT_NE(a->points[1].flags & UnoSpline::PF_LOOP_START, 0);
    EXPECT_NE(a->points[3].flags & UnoSpline::PF_LOOP_END, 0);

    // The menu opened over the last point; the curve has lost points since.
    Rig stale({0, 0.25f, 1, 0.5f, 0});
    Array* b = envelope(stale, {0, 1, 2, 3, 4});
    stale.openMenu({400, 100});
    // The higher index goes first, so that removing it does not shift the other. Three points are
    // left, and the point the menu was opened on is gone; the loop commands must then mark nothing
    // instead of some other point.
    b->removePoint(4);
    b->removePoint(3);
    stale.ctl->handleToolCode(ToolCode::SetLoopStart, 1);
    stale.ctl->handleToolCode(ToolCode::SetLoopEnd, 1);
    for (int32_t i = 0; i < b->numPoints; ++i)
        EXPECT_EQ(b->points[i].flags & (UnoSpline::PF_LOOP_START | UnoSpline::PF_LOOP_END), 0) << i;
}

TEST(EditCommands, SinOMaticWithOneSelectedPointShapesTheWholeCurve) {
    Rig rig({0, 1});
    rig.select({1});
    rig.run(ToolCode::SinOMatic);
    // Two points have a single segment, shaped by the outgoing handle of the first and the
    // incoming handle of the second. The one selected point is no segment, so the whole curve is
    // used and the selection is dropped.
    EXPECT_EQ(rig.curve->points[0].OV, cmd::kSineFirstControl);
    EXPECT_EQ(rig.curve->points[1].IV, cmd::kSineSecondControl);
    EXPECT_EQ(rig.selected(), 0);
}

// --- guide operations ---

// The main curve is the source and the guide the target, or the other way
// round while the guide is edited.
struct GuideRig : Rig {
    std::unique_ptr<Array> guide;
    GuideRig(std::initializer_list<float> curveYs, std::initializer_list<float> guideYs, bool editGuide)
        : Rig(curveYs), guide(curveOf(guideYs)) {
        ctl->guides = {guide.get()};
        ctl->handleKeyEvent('g', 0);  // guide mode, editing the guide
        if (!editGuide) ctl->handleKeyEvent('G', 1);
    }
    // The curve that is not being edited is the one the operations change, so this turns round
    // with the mode.
    Array& target() { return ctl->isEditingGuide() ? *curve : *guide; }
    std::vector<float> targetYs() {
        std::vector<float> out;
        for (int32_t i = 0; i < target().numPoints; ++i) out.push_back(target().points[i].XY.y);
        return out;
    }
};

void expectNear(const std::vector<float>& got, const std::vector<float>& want, const char* name) {
    // ASSERT_EQ leaves just this helper when the sizes differ, which keeps the loop from reading
    // past the shorter list; the calling test goes on.
    ASSERT_EQ(got.size(), want.size()) << name;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << name << " point " << i;
}

TEST(GuideOperations, PointwiseAgainstAConstantSource) {
    struct Case {
        int32_t code;
        std::vector<float> want;
    };
    // The source has a point at x 0.5 where the target has one too: the
    // target point is changed once, not once per source segment.
    const Case cases[] = {
        {ToolCode::MaxTo, {0.2f, 0.5f, 0.5f}},
        {ToolCode::MinTo, {0.5f, 0.6f, 1.0f}},
        {ToolCode::ScaleBelow, {0.1f, 0.3f, 0.5f}},
        {ToolCode::ScaleAbove, {0.6f, 0.8f, 1.0f}},
    };
    for (bool editGuide : {false, true}) {
        for (const Case& c : cases) {
            // The two modes swap which curve holds which values, so source and target are the same
            // in both and one list of results serves for either direction.
            GuideRig rig(editGuide ? std::initializer_list<float>{0.2f, 0.6f, 1.0f} : std::initializer_list<float>{0.5f, 0.5f, 0.5f},
                         editGuide ? std::initializer_list<float>{0.5f, 0.5f, 0.5f} : std::initializer_list<float>{0.2f, 0.6f, 1.0f},
                         editGuide);
            rig.run(c.code);
            expectNear(rig.targetYs(), c.want, ToolCode::name(c.code));
            Array& source = editGuide ? *rig.guide : *rig.curve;
            EXPECT_EQ(cmd::countSelected(source), 0);  // the fallback ends deselected
        }
    }
}

TEST(GuideOperations, SourceIsStretchedAndItsSelectionLimitsTheReach) {
    // A source over half the width is stretched onto the target's span.
    GuideRig half({0.5f, 0.5f}, {1, 1, 1}, false);
    // The source now ends at x 0.5. Without stretching, the target point at x 1 would have no
    // source above it and would keep the value 1.
    half.curve->points[1].XY.x = 0.5f;
    half.run(ToolCode::MaxTo);
    expectNear(half.targetYs(), {0.5f, 0.5f, 0.5f}, "stretched");
    EXPECT_EQ(half.curve->points[1].XY.x, 0.5f);  // the source itself stays

    // A selected run reaches only the target points over its segments.
    GuideRig run({0.5f, 0.5f, 0.5f, 0.5f, 0.5f}, {1, 1, 1, 1, 1}, false);
    // Points 0 and 1 enclose the segment from x 0 to 0.25, so just the first two target points are
    // lowered.
    run.select({0, 1});
    run.run(ToolCode::MaxTo);
    expectNear(run.targetYs(), {0.5f, 0.5f, 1, 1, 1}, "run");
}

TEST(GuideOperations, PrintToReplacesTheTargetOverEachRun) {
    GuideRig rig({0.1f, 0.2f, 0.3f, 0.4f, 0.5f}, {0.9f, 0.9f, 0.9f, 0.9f, 0.9f}, false);
    // Two runs, x 0 to 0.25 and 0.75 to 1, with a gap around point 2 where the target must keep
    // its 0.9.
    rig.select({0, 1, 3, 4});
    rig.run(ToolCode::PrintTo);
    const Array& t = rig.target();
    // Halfway along the first run the printed line is midway between 0.1 and 0.2. The last check
    // does the same for 0.4 and 0.5.
    EXPECT_NEAR(t.evaluate(false, 0.125f), 0.15f, 1e-3f);
    EXPECT_NEAR(t.evaluate(false, 0.5f), 0.9f, 1e-6f);
    EXPECT_NEAR(t.evaluate(false, 0.875f), 0.45f, 1e-3f);
}

TEST(GuideOperations, CutAboveLeavesTheTargetAtOrBelowTheSource) {
    GuideRig rig({0.5f, 0.5f}, {0.2f, 0.9f, 0.2f}, false);
    rig.run(ToolCode::CutAbove);
    const Array& t = rig.target();
    // The target passes 0.5 on its way up to 0.9 and again on its way down, at about x 0.21 and
    // 0.79. Points are needed there, because moving the existing ones alone would change the parts
    // that lie below the source.
    EXPECT_GT(t.numPoints, 3);  // points at both crossings
    for (float x = 0.0f; x <= 1.0f; x += 0.05f) EXPECT_LE(t.evaluate(false, x), 0.5f + 1e-3f) << x;
}

// The source is added as an offset from 0.5, so a source of 0.5 changes nothing. If the sum leaves
// the box but spans no more than its height, it is shifted: -0.2, 0.5, 0.7 goes up by 0.2 to 0,
// 0.7, 0.9. A span greater than 1 is scaled about its middle instead: -0.2 to 1.1 has the middle
// 0.45 and is divided by 1.3, which puts the ends at 0 and 1.
TEST(GuideOperations, AddFittingShiftsOrScalesBackIntoTheBox) {
    struct Case {
        const char* name;
        std::initializer_list<float> source, target;
        std::vector<float> want;
    };
    const Case cases[] = {
        {"inside: no change", {0.5f, 0.5f, 0.5f}, {0.2f, 0.5f, 0.9f}, {0.2f, 0.5f, 0.9f}},
        {"-0.2..0.7 shifts up", {0.3f, 0.5f, 0.5f}, {0, 0.5f, 0.7f}, {0, 0.7f, 0.9f}},
        {"0.2..1.1 shifts down", {0.5f, 0.5f, 0.7f}, {0.2f, 0.5f, 0.9f}, {0.1f, 0.4f, 1.0f}},
        {"-0.5..1.5 halves", {0, 0.5f, 1}, {0, 0.5f, 1}, {0, 0.5f, 1}},
        {"-0.2..1.1 scales", {0.3f, 0.5f, 0.7f}, {0, 0.5f, 0.9f},
         {(-0.2f - 0.45f) / 1.3f + 0.5f, (0.5f - 0.45f) / 1.3f + 0.5f, (1.1f - 0.45f) / 1.3f + 0.5f}},
    };
    for (const Case& c : cases) {
        GuideRig rig(c.source, c.target, false);
        rig.run(ToolCode::AddFitting);
        expectNear(rig.targetYs(), c.want, c.name);
    }
}

TEST(GuideOperations, LabelsAndNoTargetWithoutAGuide) {
    // The flag says whether the guide is being edited, and the label names the other curve as the
    // one that changes. A code that is no guide operation gets an empty label.
    EXPECT_STREQ(cmd::guideOperationLabel(ToolCode::MaxTo, false), "Max Guide To Curve");
    EXPECT_STREQ(cmd::guideOperationLabel(ToolCode::MaxTo, true), "Max Curve To Guide");
    EXPECT_STREQ(cmd::guideOperationLabel(ToolCode::CutBelow, false), "Cut Away Guide Below Curve");
    EXPECT_STREQ(cmd::guideOperationLabel(ToolCode::PrintTo, false), "Print Curve To Guide");
    EXPECT_STREQ(cmd::guideOperationLabel(ToolCode::AddFitting, true), "Add Guide To Curve");
    EXPECT_STREQ(cmd::guideOperationLabel(ToolCode::Copy, true), "");

    Rig rig({0.2f, 0.8f});
    rig.run(ToolCode::MaxTo);  // no guide shown: nothing to change
    EXPECT_EQ(rig.ys(), (std::vector<float>{0.2f, 0.8f}));
}

}  // namespace
