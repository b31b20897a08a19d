// Platform services of the X11 view manager, headless: the image folder
// scan, the natural file-name order, in-place text and the text panels
// through the scripted presenter (length rules, commit and cancel, the
// key-view loop, outside clicks and focus loss), and cursors through the
// recording presenter.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OX_View/OX_Cursor.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_View_ControlsRegistrar.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/std/LogCapture.h"
#include "TestEnv.h"
#include "platform/x11/Pasteboard.h"
#include "platform/x11/view/CursorPresenter.h"
#include "platform/x11/view/OX_X11ViewMan.h"
#include "platform/x11/view/OX_X11EditorView.h"
#include "platform/cairo/OX_CairoGraphic.h"
#include "platform/cairo/PngCodec.h"

namespace {

using platform::x11::HeadlessTextInputPresenter;
using platform::x11::TextInputRequest;
using platform::x11::TextInputSession;
using ServicesEditorView = OX_X11EditorView;

// Keeps the log off the test output; nests (only the outermost captures).
struct ServicesQuiet {
    // Google Test allows one stderr capture at a time, so the depth is shared by all instances.
    // The image scan test holds two editors at once: the second raises it from 1 to 2 and starts
    // no capture of its own.
    static inline int depth = 0;
    ServicesQuiet() {
        if (depth++ == 0) testing::internal::CaptureStderr();
    }
    ~ServicesQuiet() {
        if (--depth == 0) testing::internal::GetCapturedStderr();
    }
};

// A control that records the end messages of its text inputs and can set a
// cursor while hovered.
class Field : public OX_ViewControl {
public:
    Field(OX_ViewMan* vm, const OX_Rect& r) : OX_ViewControl(vm, r) {}
    const char* getTypeName() override { return "Field"; }
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override {
        // Message 68 carries the end of a text input. The tests below see argument 0 after a
        // commit and 1 after a cancel, and the message still goes on to the base class.
        if (message == 68) ends.push_back(argument);
        return OX_ViewControl::receive(sender, message, argument, data);
    }
    bool wantsMouseMoved() override { return true; }
    void mouseMoved(const vec2*, const vec2*) override {
        // Counted so that a test can prove that a pointer move over this control was held back
        // while a text field was open.
        ++moves;
        if (!hoverCursor.empty()) getViewMan()->setCursorByName(hoverCursor);
    }
    std::vector<int32_t> ends;
    int moves = 0;
    std::string hoverCursor;
};

// One headless editor with a root and two fields. The view and the presenters are passed to the
// manager as plain pointers, so they have to outlive it. The destructor body sees to that by
// resetting the manager before the members are destroyed.
struct ServicesEditor {
    ServicesQuiet quiet;
    std::unique_ptr<ServicesEditorView> view = std::make_unique<ServicesEditorView>(400, 300);
    std::unique_ptr<OX_X11ViewMan> vm;
    HeadlessTextInputPresenter texts;
    HeadlessCursorPresenter cursors;
    Field* field = nullptr;
    Field* other = nullptr;
    ServicesEditor() {
        vm = std::make_unique<OX_X11ViewMan>(nullptr, 0, nullptr, view.get());
        // The manager got the view in its constructor; this is the link back, without which the
        // view has no manager to work with.
        view->setViewMan(vm.get(), false);
        // Both presenters are set before a control exists, so the inputs and cursors of the tests
        // go to the scripted and recording ones.
        vm->setTextInputPresenter(&texts);
        vm->setCursorPresenter(&cursors);
        auto* root = new Field(vm.get(), OX_Rect{0, 0, 400, 300});
        vm->addControl(root, nullptr);
        field = new Field(vm.get(), OX_Rect{10, 10, 100, 20});
        other = new Field(vm.get(), OX_Rect{10, 50, 100, 20});
        for (Field* f : {field, other}) {
            // The fields hang under the root before the root is shown. Edit mode is turned off on
            // all three controls, so that they act as in a running GUI.
            root->addSubControl(f, OX_ViewControl::kAllLayers, false);
            f->setEditMode(false);
        }
        root->setEditMode(false);
        root->setShown(true, OX_ViewControl::kAllLayers, false);
    }
    ~ServicesEditor() {
        // The order matters: the view lets go of the manager first, then beforeDelete runs on a
        // manager that is still whole, and only then is it destroyed.
        view->setViewMan(nullptr, false);
        vm->beforeDelete();
        vm.reset();
    }
    // Without a target the input opens on field. The buffer is the caller's: it supplies the
    // starting text and receives the result, and size counts its closing zero.
    void openInPlace(char* buffer, int32_t size, Field* target = nullptr) {
        vm->startTextInputInplace(target ? target : field, size, buffer, nullptr);
    }
};

std::string writePng(const std::string& folder, const std::string& name) {
    platform::cairo::RGBAImage image;
    image.width = image.height = 2;
    // 2 x 2 pixels of 4 bytes make 16 bytes; all at 255 they are opaque white.
    image.pixels.assign(16, 255);
    const std::string path = folder + "/" + name;
    EXPECT_TRUE(velorin::test::writeFile(path, ""));  // makes the folders
    EXPECT_TRUE(platform::cairo::writePngFile(path, image));
    return path;
}

// Walks the manager's graphics in list order. When frames is given it is filled in step with the
// names: the frame count for a multi-frame graphic, -1 for a plain one.
std::vector<std::string> graphicNames(OX_ViewMan& vm, std::vector<int32_t>* frames = nullptr) {
    std::vector<std::string> names;
    for (OX_Tree* t = vm.getGraphics(); t; t = t->getNext()) {
        auto* g = static_cast<OX_Graphic*>(t);
        names.push_back(g->getName());
        if (frames) {
            auto* multi = dynamic_cast<OX_MultiFrameGraphic*>(g);
            frames->push_back(multi ? multi->getFrameCount() : -1);
        }
    }
    return names;
}

// ---------------------------------------------------------------------------
// Images

TEST(CocoaServices, ImageScanMakesGraphicsFramesAndSkipsOtherFiles) {
    ServicesEditor e;
    const std::string images = velorin::test::makeTempDir("images");
    writePng(images, "x10.png");
    writePng(images, "x2.PNG");
    writePng(images, "mixed.Png");  // neither extension
    velorin::test::writeFile(images + "/notes.txt", "no image");
    velorin::test::writeFile(images + "/wave.svg",
                             "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'>"
                             "<rect x='1' y='1' width='8' height='8' fill='#ff0000'/></svg>");
    // An Animations folder directly below the scanned one becomes a single graphic named after the
    // folder, with one frame for each file, here two.
    writePng(images + "/Animations", "f1.png");
    writePng(images + "/Animations", "f2.png");
    writePng(images + "/Icons/Animations", "g1.png");  // one level deeper: plain graphics
    writePng(images + "/Icons/Animations", "g2.png");

    // The 3 is the scan's origin and comes back below as the setup index of g1.
    e.vm->loadImages(images, 3);
    std::vector<int32_t> frames;
    const std::vector<std::string> names = graphicNames(*e.vm, &frames);
    // Nine files give six graphics: f1 and f2 share one, while mixed.Png and notes.txt give none.
    // Graphics from subfolders stand before those of the top folder, PNG names lose their
    // extension and the SVG keeps its own.
    ASSERT_EQ(names.size(), 6u) << ::testing::PrintToString(names);
    EXPECT_EQ(names[0], "Animations");
    EXPECT_EQ(frames[0], 2);
    EXPECT_EQ(names[1], "g1");
    EXPECT_EQ(names[2], "g2");
    EXPECT_EQ(frames[1], -1);
    EXPECT_EQ(names[3], "wave.svg");
    EXPECT_EQ(names[4], "x10");
    EXPECT_EQ(names[5], "x2");
    // Each graphic carries its folder's path index and the scan's origin.
    auto* g1 = static_cast<OX_Graphic*>(e.vm->getGraphics()->getNext());
    // The index is looked up by the last folder name, so Icons/Animations and the top Animations
    // give the same value here.
    EXPECT_EQ(g1->getPathIndex(), OX_ViewMan::findPathIndex("Animations"));  // its own folder's
    EXPECT_EQ(g1->getSetupIndex(), 3);
    EXPECT_EQ(static_cast<OX_Graphic*>(e.vm->getGraphics())->getPathIndex(), OX_ViewMan::findPathIndex("Animations"));

    // An image folder registered by the base is scanned as well.
    ServicesEditor f;
    // Scanned as the starting folder, the same Animations gives two plain graphics; the grouping
    // into frames applies to it only as a subfolder.
    f.vm->addImageFolder(images + "/Animations", 0);
    EXPECT_EQ(graphicNames(*f.vm), (std::vector<std::string>{"f1", "f2"}));
}

// One level down, folders named after another GUI than the one chosen are
// reported, and their images still load.
TEST(CocoaServices, FoldersOfOtherGuisAreReportedAndStillLoaded) {
    ServicesEditor e;
    const std::string images = velorin::test::makeTempDir("images-guis");
    writePng(images + "/Skins/Velorin", "mine.png");
    writePng(images + "/Skins/Other", "theirs.png");
    // The current GUI's name is taken from this path: the file name without folder and extension.
    e.vm->setPath(6, "/product/Scripts/Velorin.txt");
    EXPECT_EQ(e.vm->getCurrentGuiName(), "Velorin");
    velorin::test::StderrPieces log;
    e.vm->loadImages(images, 0);
    const std::string text = log.text();
    // Only the level below Skins is compared with the GUI name. Skins itself differs from Velorin
    // too, yet must not be reported.
    EXPECT_NE(text.find("omitting dir Other"), std::string::npos) << text;
    EXPECT_EQ(text.find("omitting dir Velorin"), std::string::npos) << text;
    EXPECT_EQ(text.find("omitting dir Skins"), std::string::npos) << text;
    EXPECT_EQ(graphicNames(*e.vm), (std::vector<std::string>{"theirs", "mine"}));
}

TEST(CocoaServices, LongFileNamesAreNotGraphics) {
    ServicesEditor e;
    // The bound lies between 59 and 60 letters before the extension, that is 63 and 64 characters
    // with ".png". A name over it gives null instead of a shortened name.
    EXPECT_EQ(e.vm->createGraphicFromFile("/x/" + std::string(60, 'n') + ".png", 0), nullptr);
    std::unique_ptr<OX_CairoGraphic> fits(e.vm->createGraphicFromFile("/x/" + std::string(59, 'n') + ".png", 0));
    EXPECT_NE(fits, nullptr);
}

TEST(CocoaServices, FileNamesCompareInNaturalOrder) {
    struct Case {
        const char* a;
        const char* b;
        int32_t expected;
    };
    // Digits compare by value, so 2 comes before 10, and letters compare without case, so a comes
    // before B. Ties are then broken: the capital K goes first, and 09 follows 9. Only identical
    // names give 0, and the results are exactly -1, 0 or 1.
    for (const Case& c : {Case{"x2", "x10", -1}, Case{"a", "B", -1}, Case{"B", "a", 1}, Case{"Knob 7", "knob 7", -1},
                          Case{"same", "same", 0}, Case{"pad09", "pad9", 1}})
        EXPECT_EQ(OX_X11ViewMan::compareFileNames(c.a, c.b), c.expected) << c.a << " " << c.b;
}

// ---------------------------------------------------------------------------
// Text input

TEST(CocoaTextInput, LengthRulesCountTheDecomposedBytes) {
    ServicesEditor e;
    char buffer[32] = "";
    // A script has to be set before the input opens, because it runs during the opening call; the
    // buffer can be checked as soon as that returns. Of 40 letters 31 stay, as the last of the 32
    // bytes is for the zero.
    e.texts.typeAndCommit(std::string(40, 'a'));
    e.openInPlace(buffer, 32);
    EXPECT_EQ(std::string(buffer), std::string(31, 'a'));
    EXPECT_EQ(e.field->ends, std::vector<int32_t>{0});

    // A precomposed e-acute costs three bytes of the 31.
    const std::string acute = "\xC3\xA9";
    // Emptied so that the next input starts with no text and the whole limit is free.
    buffer[0] = 0;
    // 29 + 3 = 32 is over 31, so the accented letter is refused whole and the 29 letters before it
    // stay.
    e.texts.typeAndCommit(std::string(29, 'b') + acute);
    e.openInPlace(buffer, 32);
    EXPECT_EQ(std::string(buffer), std::string(29, 'b'));
    buffer[0] = 0;
    // 28 + 3 = 31 just fits. The buffer then holds the precomposed form, 28 + 2 = 30 bytes, so the
    // limit is stricter than the stored length.
    e.texts.typeAndCommit(std::string(28, 'c') + acute);
    e.openInPlace(buffer, 32);
    EXPECT_EQ(std::string(buffer), std::string(28, 'c') + acute);

    // The field takes no line break: a pasted one is refused as a whole.
    bool pasted = true;
    // The steps run in order within one input. pasted starts as true, so finding it false proves
    // both that the first step ran and that the paste was refused.
    e.texts.script({[&](TextInputSession& s) { pasted = s.paste("one\ntwo"); },
                    [](TextInputSession& s) { s.paste("three"); }, [](TextInputSession& s) { s.commit(); }});
    std::strcpy(buffer, "");
    e.openInPlace(buffer, 32);
    EXPECT_FALSE(pasted);
    EXPECT_STREQ(buffer, "three");
    EXPECT_EQ(e.texts.shown().back().form, TextInputRequest::kInPlace);
    // The in-place form sits on its control: 10 is the left edge of field.
    EXPECT_FLOAT_EQ(e.texts.shown().back().frame.x, 10.0f);
}

TEST(CocoaTextInput, PanelsCommitCutAtACharacterBoundaryAndLoopTheKeyViews) {
    ServicesEditor e;
    char buffer[8] = "init";
    // A multi-line panel has no limit while typing; the buffer still fits.
    e.texts.script({[](TextInputSession& s) {
                        // The panel opens with "init" in it; with all of it selected the paste
                        // replaces the text instead of adding to it.
                        s.state().selectAll();
                        s.paste("\xC3\xA9\xC3\xA9\n\xC3\xA9\xC3\xA9");  // 9 bytes
                    },
                    [](TextInputSession& s) {
                        s.key(13, 1);  // Shift-Return breaks the line too
                        EXPECT_EQ(s.focused(), TextInputSession::kEditor);
                        // Key 9 is Tab and modifier 1 is Shift. Two Tabs go from the editor over
                        // Apply to Cancel, Shift-Tab steps back to Apply, and Return then presses
                        // the focused button instead of breaking a line.
                        s.key(9, 0);
                        s.key(9, 0);
                        EXPECT_EQ(s.focused(), TextInputSession::kCancel);
                        s.key(9, 1);
                        EXPECT_EQ(s.focused(), TextInputSession::kApply);
                        s.key(13, 0);  // Apply
                    }});
    e.vm->setTextInputTarget(e.field, 8, buffer, 5, true);
    // Seven bytes are free beside the zero: 2 + 2 + 1 + 2 = 7 uses them up, and the last letter
    // and the added line break are dropped.
    EXPECT_STREQ(buffer, "\xC3\xA9\xC3\xA9\n\xC3\xA9");  // 7 bytes and the zero
    EXPECT_EQ(e.field->ends, std::vector<int32_t>{0});
    EXPECT_EQ(e.texts.shown().back().form, TextInputRequest::kMultiLinePanel);
    EXPECT_FLOAT_EQ(e.texts.shown().back().frame.w, 318.0f);
    EXPECT_FLOAT_EQ(e.texts.shown().back().frame.h, 226.0f);

    // The single-line panel: field -> Apply -> Cancel -> field; Escape cancels.
    std::vector<int> focus;
    OX_Rect excluded;
    e.texts.script({[&](TextInputSession& s) {
        // Read inside the script because the exclusion exists only while the panel is open.
        excluded = e.vm->getExcludedRect();
        for (int i = 0; i < 3; ++i) {
            s.key(9, 0);
            focus.push_back(s.focused());
        }
        // Typed before Escape, so that the unchanged buffer below shows that a cancel throws the
        // text away.
        s.type("zz");
        s.key(27, 0);
    }});
    e.vm->setTextInputTarget(e.field, 8, buffer, 0);
    EXPECT_EQ(focus, (std::vector<int>{TextInputSession::kApply, TextInputSession::kCancel, TextInputSession::kEditor}));
    EXPECT_FLOAT_EQ(excluded.w, 400.0f);             // nothing under the panel repaints
    EXPECT_FLOAT_EQ(e.vm->getExcludedRect().w, 0.0f);  // until it closes
    EXPECT_STREQ(buffer, "\xC3\xA9\xC3\xA9\n\xC3\xA9");
    // The list still holds the 0 of the first panel; the 1 is this cancel.
    EXPECT_EQ(e.field->ends, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(e.texts.shown().back().form, TextInputRequest::kSingleLinePanel);
    EXPECT_EQ(e.vm->getTextInputMode(), 0);
    EXPECT_FALSE(e.vm->isModal());
}

// Each way of leaving the field without Return or Escape must act as a commit: the buffer takes
// the new text and the field gets exactly one end message.
TEST(CocoaTextInput, ClicksElsewhereAndFocusLossKeepWhatWasTyped) {
    struct Case {
        const char* name;
        std::function<void(ServicesEditor&)> end;
    };
    const Case cases[] = {
        {"click outside the view", [](ServicesEditor& e) { e.vm->mouseDownOutsideView(); }},
        {"focus lost", [](ServicesEditor& e) { e.vm->windowDidResignKey(); }},
        {"click in the GUI",
         [](ServicesEditor& e) {
             // This point lies on the root and outside both fields, so the press is one beside the
             // open input.
             vec2 p{200, 200};
             e.vm->handleMouseDown(&p, 0);
         }},
        {"another field opens",
         [](ServicesEditor& e) {
             char second[16] = "";
             e.texts.leaveOpen();
             e.openInPlace(second, 16, e.other);
         }},
    };
    for (const Case& c : cases) {
        ServicesEditor e;
        char buffer[16] = "old";
        // The script neither commits nor cancels, so the input is still open when openInPlace
        // returns and the case itself has to end it.
        e.texts.script({[](TextInputSession& s) {
            s.state().selectAll();
            s.type("new");
        }});
        e.openInPlace(buffer, 16);
        ASSERT_TRUE(e.vm->isTextEditorOpen()) << c.name;
        // While the field is open the pointer moves nothing.
        vec2 over{20, 20};
        // The point lies inside field, which would count the move if the open input did not hold
        // it back.
        e.vm->handleMouseMoved(&over);
        EXPECT_EQ(e.field->moves, 0) << c.name;
        c.end(e);
        EXPECT_STREQ(buffer, "new") << c.name;
        EXPECT_EQ(e.field->ends, std::vector<int32_t>{0}) << c.name;
    }
}

TEST(CocoaTextInput, KeysCommandEquivalentsAndUnscriptedInputs) {
    ServicesEditor e;
    char buffer[32] = "draft";
    // Without this the input would be cancelled at once as unscripted. It covers one input only,
    // as the second opening below shows.
    e.texts.leaveOpen();
    e.openInPlace(buffer, 32);
    // Keys reach the open field through the modal key handling.
    EXPECT_TRUE(e.vm->handleKeyEvent('!', 0));
    EXPECT_TRUE(e.vm->handleKeyEvent('a', 8));  // Command-A selects all
    EXPECT_TRUE(e.vm->handleKeyEvent('x', 8));  // Command-X cuts it
    // The cut takes "draft!" to the pasteboard and leaves the field empty. Two pastes give
    // "draft!draft!", BackSpace removes the last sign, and Return commits "draft!draft".
    EXPECT_EQ(e.vm->getTextSession().state().text(), "");
    EXPECT_TRUE(e.vm->handleKeyEvent('v', 8));  // and Command-V brings it back twice
    EXPECT_TRUE(e.vm->handleKeyEvent('v', 8));
    EXPECT_FALSE(e.vm->getTextSession().state().performKeyEquivalent('a', 8 | 4));  // Command-Option-A is not taken
    EXPECT_TRUE(e.vm->handleKeyEvent(8, 0));                                         // BackSpace
    EXPECT_TRUE(e.vm->handleKeyEvent(13, 0));
    EXPECT_STREQ(buffer, "draft!draft");
    EXPECT_FALSE(e.vm->isModal());

    // An input nobody scripted is cancelled and counted.
    std::strcpy(buffer, "keep");
    e.openInPlace(buffer, 32);
    EXPECT_EQ(e.texts.unscriptedCount(), 1);
    EXPECT_STREQ(buffer, "keep");
    EXPECT_EQ(e.field->ends.back(), 1);
    // The general pasteboard is shared by the process, so the text cut above would otherwise stay
    // there for later tests.
    platform::x11::Pasteboard::general().clearContents();
}

// ---------------------------------------------------------------------------
// Cursors

TEST(CocoaCursors, AppliedOnChangeOnlyAndFollowTheHover) {
    ServicesEditor e;
    // The system cursors are added first, because getCursor and setCursorByName find cursors by
    // name among those the manager holds.
    for (int32_t kind = 0; kind < OX_Cursor::kSystemKinds; ++kind) e.vm->addCursor(OX_Cursor::initSystem(kind));
    OX_Cursor* hand = e.vm->getCursor("System.PointingHand");
    ASSERT_NE(hand, nullptr);
    e.vm->setCursor(hand);
    e.vm->setCursor(hand);
    // Setting the shown cursor again leaves the history at one entry. A null cursor then means the
    // arrow and adds the second.
    EXPECT_EQ(e.cursors.history(), std::vector<std::string>{"System.PointingHand"});
    e.vm->setCursor(nullptr);
    EXPECT_EQ(e.cursors.shownName(), "System.Arrow");
    EXPECT_EQ(e.cursors.history().size(), 2u);

    e.other->hoverCursor = "System.Crosshair";
    vec2 over{20, 60};
    e.vm->handleMouseMoved(&over);
    // The second move makes the control ask for the same cursor again, and the crosshair must
    // simply stay.
    over.x += 1;
    e.vm->handleMouseMoved(&over);
    EXPECT_EQ(e.cursors.shownName(), "System.Crosshair");

    // The default is "System.Arrow" exactly.
    std::unique_ptr<OX_Cursor> lower(OX_Cursor::create("system.arrow", nullptr, vec2{}, vec2{}, false));
    EXPECT_FALSE(lower->isDefaultCursor());
    EXPECT_TRUE(e.vm->getCursor("System.Arrow")->isDefaultCursor());
}

TEST(CocoaCursors, CustomCursorsKeepTheirGraphicSizeAndHotSpot) {
    ServicesEditor e;
    // The graphic has no surface behind it, so its size comes only from the two setters below.
    cairo_surface_t* none = nullptr;
    OX_CairoGraphic arrow(none, "pointer");
    arrow.setWidth(24);
    arrow.setHeight(20);
    std::unique_ptr<OX_Cursor> custom(OX_Cursor::create("Grab", &arrow, vec2{3, 4.5f}, vec2{}, false));
    // The cursor was created with a zero size and takes the graphic's 24 x 20; a size set later
    // replaces that.
    EXPECT_FLOAT_EQ(custom->getSize().x, 24.0f);
    custom->setSize(vec2{16, 16}, true);
    EXPECT_FLOAT_EQ(custom->getSize().y, 16.0f);
    std::unique_ptr<OX_Cursor> system(OX_Cursor::initSystem(0));
    system->setHotSpot(vec2{5, 5});
    // A system cursor ignores a hot spot set from outside and stays at zero.
    EXPECT_FLOAT_EQ(system->getHotSpot().x, 0.0f);

    char* text = nullptr;
    size_t length = 0;
    FILE* file = open_memstream(&text, &length);
    // With a zero size the written line has no size entry.
    custom->setSize(vec2{}, false);
    custom->write(file);
    // open_memstream makes text and length valid only once the stream is flushed or closed, so it
    // is closed before the comparison. The buffer then belongs to the caller and is released with
    // free.
    std::fclose(file);
    EXPECT_STREQ(text, "CURSOR name='Grab' graphic='pointer' hotspot='3.00, 4.50'\n");
    std::free(text);
}

}  // namespace

// The editor's own process set-up hands the curve editor's classes to the
// type table, so scripts can name them; sizes and flags come from the table.
TEST(CocoaServices, TheCurveEditorControlsAreKnownToEveryEditor) {
    // This comes before the editor is built, so that the curve editor's classes are known when
    // registerControls fills the registrar.
    OX_X11ViewMan::prepareProcess();  // as setUpGUI does before the GUI is built
    ServicesEditor e;
    ASSERT_NE(e.vm->getRegistrar(), nullptr);
    e.vm->registerControls();
    struct Row {
        const char* name;
        float width, height;
    };
    // And the skin editor's controls that build shapes and stacks.
    for (const Row& row : {Row{"UnoSplineWave", 256, 64}, Row{"UnoSplineSelect", 200, 16}, Row{"SplineWave", 256, 64},
                           Row{"ShapeEditView", 300, 100}, Row{"GraphicControl", 128, 128},
                           Row{"CompositeView", 128, 128}}) {
        const OX_ControlTypeInfo* info = e.vm->getRegistrar()->findControlType(row.name);
        ASSERT_NE(info, nullptr) << row.name;
        EXPECT_EQ(info->defaultWidth, row.width) << row.name;
        EXPECT_EQ(info->defaultHeight, row.height) << row.name;
        // The type table finds the class by name, and getTypeName confirms that the right one was
        // built. The control is added to no tree, so the test deletes it.
        OX_ViewControl* made = e.vm->createControl(row.name, nullptr);
        ASSERT_NE(made, nullptr) << row.name;
        EXPECT_STREQ(made->getTypeName(), row.name);
        delete made;
    }
}
