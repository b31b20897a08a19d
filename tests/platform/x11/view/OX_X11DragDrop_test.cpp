// Drag and drop through the editor view's one session core, headless: a drag
// from outside (entered, updated, prepare, perform, conclude, ended), a drag
// started by a control and dropped in the same editor, the not-allowed
// cursor, dragging items (labels, locations, images) and the operation masks.
#include <gtest/gtest.h>

#include <boost/filesystem/operations.hpp>

#include <memory>
#include <string>
#include <vector>

#include "OX_View/OX_Cursor.h"
#include "OX_View/OX_ViewControl.h"
#include "HeadlessEditor.h"
#include "TestEnv.h"
#include "clipboard/OX_DragDrop.h"
#include "platform/x11/Pasteboard.h"
#include "platform/x11/view/CursorPresenter.h"
#include "platform/x11/view/OX_X11PasteboardBridge.h"
#include "platform/x11/view/OX_X11ViewMan.h"
#include "platform/x11/view/OX_X11EditorView.h"
#include "platform/os/FileURL.h"

namespace {

using namespace OX_Clipboard;
using platform::x11::PasteboardItem;
namespace PT = platform::x11::PasteboardType;
namespace M = DragOperationMask;
using DragDropEditorView = OX_X11EditorView;

// Holds GoogleTest's single stderr capture from construction to destruction and drops the text, so
// two of these must not overlap.
struct DragDropQuiet {
    DragDropQuiet() { testing::internal::CaptureStderr(); }
    ~DragDropQuiet() { testing::internal::GetCapturedStderr(); }
};

class Plain : public OX_ViewControl {
public:
    Plain(OX_ViewMan* vm, const OX_Rect& r) : OX_ViewControl(vm, r) {}
    const char* getTypeName() override { return "Plain"; }
    // Records the session's text on message 62 and then passes every message on to the base class,
    // so the control still reacts as a plain one would. A null data pointer is recorded as an
    // empty string, which is how the tests see that a text was taken away.
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override {
        // No session: the drag ended and its text goes.
        if (message == 62)
            statusTexts.push_back(data ? static_cast<OX_DragDrop::Session*>(data)->getString() : std::string());
        return OX_ViewControl::receive(sender, message, argument, data);
    }
    std::vector<std::string> statusTexts;
};

// A data graph as a drop target: it loads ".wav" files.
class SampleTarget : public Plain, public OX_DragDrop::Receiver {
public:
    using Plain::Plain;
    void dragEntered(OX_DragDrop::Session&) override { ++entered; }
    // Without a path of type WavAudio the status goes back as constructed, with no operation
    // chosen, and that is what makes the view refuse the drop. Kick.wav passes this test and
    // Notes.txt doesn't, although both are offered as nothing but a file URL.
    OX_DragDrop::DropStatus validateDrop(OX_DragDrop::Session& session) override {
        OX_DragDrop::DropStatus status;
        const std::optional<std::string> path = session.clipboard().getPath(WavAudio);
        if (!path) return status;
        status.validItemCount = 1;
        status.text = "Load Sample";
        status.chooseOperation(session, OX_DragDrop::Copy, false);
        return status;
    }
    void dragExited(OX_DragDrop::Session&) override { ++exited; }
    // Reads the path from the session again instead of keeping the one seen by validateDrop, so
    // the session's items must still be there when the drop is performed.
    bool performDrop(OX_DragDrop::Session& session) override {
        dropped = session.clipboard().getPath(WavAudio).value_or("");
        return true;
    }
    int entered = 0, exited = 0;
    std::string dropped;
};

// A control that offers a drag of one text item when pressed.
class TextSource : public Plain, public OX_Clipboard::Initiator {
public:
    using Plain::Plain;
    // Only opens the drag session. The system drag starts later, out of the view's mouseDragged,
    // so a press alone shows no dragging items.
    bool mouseDown(const vec2* point, uint32_t) override {
        getViewMan()->startDrag(this, *point);
        return true;
    }
    // The position is attached only if a test has set one; the dragging item's frame then starts
    // there.
    void writeItems(OX_Clipboard::Clipboard& clipboard) override {
        Item item;
        item.addText(text, Text);
        if (position) item.setUserData(kPathItemPosition, *position);
        clipboard.addItem(std::move(item));
    }
    // The view turns these bits into its source mask, where the private operation is added: copy,
    // move and private.
    int dragOperations() override { return OX_DragDrop::Copy | OX_DragDrop::Move; }
    std::string getDragLabel() override { return label; }
    // Keeps the operation of each finished drag in order; 0 means that it ended without a drop.
    void dragSourceEnded(int32_t operation, vec2) override { endings.push_back(operation); }
    std::string text = "dragged";
    std::optional<vec2> position;
    std::string label;
    std::vector<int32_t> endings;
};

// A text drop target in the same editor.
class TextTarget : public Plain, public OX_DragDrop::Receiver {
public:
    using Plain::Plain;
    void dragEntered(OX_DragDrop::Session&) override {}
    // Accepts whatever item carries a text, and picks Copy, so a source that offers both Copy and
    // Move is told of Copy alone.
    OX_DragDrop::DropStatus validateDrop(OX_DragDrop::Session& session) override {
        OX_DragDrop::DropStatus status;
        if (!session.clipboard().getText(Text)) return status;
        status.validItemCount = 1;
        status.text = "Paste Text";
        status.chooseOperation(session, OX_DragDrop::Copy, false);
        return status;
    }
    void dragExited(OX_DragDrop::Session&) override {}
    bool performDrop(OX_DragDrop::Session& session) override {
        dropped = session.clipboard().getText(Text).value_or("");
        return true;
    }
    std::string dropped;
};

// Three 80 by 80 controls stand side by side in a 300 by 100 view, starting at x = 10, 110 and
// 210. The tests aim by these numbers: (50, 50) hits the sample target, (150, 50) the text source
// and (250, 50) the text target, while x = 400 or 500 is outside the view.
struct DragDropEditor : HeadlessEditor {
    // A base is built before the members, so the capture begins once the view and its manager
    // exist, and it ends before HeadlessEditor tears them down.
    DragDropQuiet quiet;
    HeadlessCursorPresenter cursors;
    Plain* root = nullptr;
    SampleTarget* graph = nullptr;
    TextSource* source = nullptr;
    TextTarget* target = nullptr;
    DragDropEditor() : HeadlessEditor(300, 100) {
        vm->setCursorPresenter(&cursors);
        root = new Plain(vm.get(), OX_Rect{0, 0, 300, 100});
        vm->addControl(root, nullptr);
        graph = new SampleTarget(vm.get(), OX_Rect{10, 10, 80, 80});
        source = new TextSource(vm.get(), OX_Rect{110, 10, 80, 80});
        target = new TextTarget(vm.get(), OX_Rect{210, 10, 80, 80});
        // The list's type is spelled out because the three pointers have different classes and
        // only their common base lets one loop handle them.
        for (OX_ViewControl* c : std::initializer_list<OX_ViewControl*>{graph, source, target}) {
            root->addSubControl(c, OX_ViewControl::kAllLayers, false);
            c->setEditMode(false);
        }
        root->setEditMode(false);
        root->setShown(true, OX_ViewControl::kAllLayers, false);
    }
};

// The item carries a file URL and nothing about the kind of file, so a type such as WavAudio has
// to be found when the item is read.
std::shared_ptr<PasteboardItem> fileItem(const std::string& path) {
    auto item = std::make_shared<PasteboardItem>();
    item->setString(platform::os::fileURLFromPath(path).absoluteString, PT::kFileURL);
    return item;
}

}  // namespace

// The two directions aren't mirror images. Towards the platform the private operation is added to
// every row of the table, even to no bits at all, and Assign has no platform bit of its own: Link
// with Assign gives link and private only.
TEST(CocoaDragOperations, MasksConvertBothWaysWithThePrivateOperation) {
    struct Case {
        int bits;
        uint32_t mask;
    };
    const Case cases[] = {
        {0, M::kPrivate},
        {OX_DragDrop::Generic, M::kGeneric | M::kPrivate},
        {OX_DragDrop::Move | OX_DragDrop::Copy, M::kMove | M::kCopy | M::kPrivate},
        {OX_DragDrop::Link | OX_DragDrop::Assign, M::kLink | M::kPrivate},
    };
    for (const Case& c : cases) EXPECT_EQ(toPlatformDragOperation(c.bits), c.mask) << c.bits;
    // On the way back the private operation stands for Assign and Add together.
    EXPECT_EQ(fromPlatformDragOperation(M::kPrivate), OX_DragDrop::Assign | OX_DragDrop::Add);
    // Delete has no counterpart and is dropped; without the private bit, Assign and Add stay away
    // too.
    EXPECT_EQ(fromPlatformDragOperation(M::kCopy | M::kMove | M::kDelete), OX_DragDrop::Copy | OX_DragDrop::Move);
}

TEST(CocoaDragDestination, AnOutsideDropRunsEveryStepAndLoadsTheSample) {
    DragDropEditor e;
    const std::string dir = velorin::test::makeTempDir("drop");
    // Four bytes are enough, as nothing in this test decodes the sound.
    velorin::test::writeFile(dir + "/Kick.wav", "RIFF");
    platform::x11::Pasteboard dragging;
    dragging.writeObjects({fileItem(dir + "/Kick.wav")});
    DragDropEditorView::DraggingInfo info{&dragging, M::kCopy | M::kGeneric, vec2{50, 50}, 0};

    // Entering already reads the items and opens the session, yet answers with no operation. The
    // target's choice is returned only by draggingUpdated, so a caller must not take this first
    // answer for a refusal.
    EXPECT_EQ(e.view->draggingEntered(info), M::kNone) << "the first answer comes with the update";
    EXPECT_EQ(e.view->getSessionCore().state, 2);
    // The view writes this count into the caller's info, so the same object has to be passed
    // through all the steps.
    EXPECT_EQ(info.numberOfValidItemsForDrop, 1);
    ASSERT_NE(e.vm->getDragSession(), nullptr);
    EXPECT_EQ(e.vm->getDragSession()->clipboard().items()[0].entries()[0].type, WavAudio);

    // The source allows copy and generic, the target chose Copy, and the private bit is added:
    // copy and private come back.
    EXPECT_EQ(e.view->draggingUpdated(info), M::kCopy | M::kPrivate);
    EXPECT_EQ(e.graph->statusTexts.back(), "Load Sample");
    EXPECT_EQ(e.cursors.shownName(), "System.Arrow");

    // Leaving and coming back keeps the items read at the first entry.
    info.location = vec2{400, 50};
    e.view->draggingExited(info);
    EXPECT_EQ(info.numberOfValidItemsForDrop, 1);
    // With the pasteboard emptied, a second reading would find nothing. The one item seen after
    // the next entry can therefore only be the one kept from the first.
    dragging.clearContents();
    info.location = vec2{50, 50};
    e.view->draggingEntered(info);
    EXPECT_EQ(e.vm->getDragSession()->clipboard().items().size(), 1u);
    EXPECT_EQ(e.view->draggingUpdated(info), M::kCopy | M::kPrivate);

    // The steps run in the order prepare, perform, conclude, ended. The target stores the path
    // during perform, which is why it can still be checked after the core has gone back to state 0
    // and lost its items.
    EXPECT_TRUE(e.view->prepareForDragOperation(info));
    EXPECT_TRUE(e.view->performDragOperation(info));
    e.view->concludeDragOperation(info);
    e.view->draggingEnded(info);
    EXPECT_EQ(e.graph->dropped, dir + "/Kick.wav");
    EXPECT_EQ(e.view->getSessionCore().state, 0);
    EXPECT_TRUE(e.view->getSessionCore().clipboard.items().empty());
}

TEST(CocoaDragDestination, AReceiverWithoutOperationRefusesAndTheNotAllowedCursorShows) {
    DragDropEditor e;
    const std::string dir = velorin::test::makeTempDir("refuse");
    velorin::test::writeFile(dir + "/Notes.txt", "x");
    // Over the graph, a text file finds no operation; over the text target the
    // file's text entry is welcome.
    e.vm->setCursorByName("System.Crosshair");
    // Runs a whole outside drag in one call and returns whether the drop was taken. The sample
    // target finds no WavAudio path in Notes.txt, so its status names no operation.
    EXPECT_FALSE(e.view->dropFromOutside({fileItem(dir + "/Notes.txt")}, vec2{50, 50}, 0, M::kCopy));
    EXPECT_EQ(e.graph->dropped, "");
    EXPECT_EQ(e.view->getSessionCore().state, 0) << "ended resets the core after a refusal";
    const std::vector<std::string>& shown = e.cursors.history();
    // Stops the test if the history is too short, since size() - 2 is unsigned and would wrap
    // round to a huge index.
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[shown.size() - 2], "System.NotAllowed");
    EXPECT_EQ(shown.back(), "System.Arrow") << "the drag's end takes the not-allowed cursor away";

    // Moving on to a receiver with an operation takes it away as well.
    platform::x11::Pasteboard dragging;
    // A plain text instead of a file: the sample target has no use for it, the text target does,
    // so one drag can pass from a refusing receiver to a welcoming one.
    auto text = std::make_shared<PasteboardItem>();
    text->setString("hello", PT::kUTF8PlainText);
    dragging.writeObjects({text});
    DragDropEditorView::DraggingInfo info{&dragging, M::kCopy, vec2{50, 50}, 0};
    e.view->draggingEntered(info);
    e.view->draggingUpdated(info);
    EXPECT_TRUE(e.view->isNotAllowedCursorShown());
    info.location = vec2{250, 50};
    EXPECT_EQ(e.view->draggingUpdated(info), M::kCopy | M::kPrivate);
    EXPECT_FALSE(e.view->isNotAllowedCursorShown());
    // The && keeps perform from running when prepare refuses, as in a real drag.
    EXPECT_TRUE(e.view->prepareForDragOperation(info) && e.view->performDragOperation(info));
    // concludeDragOperation is left out here, so the cleared pasteboard checked below doesn't
    // depend on that step.
    e.view->draggingEnded(info);
    EXPECT_EQ(e.target->dropped, "hello");
    EXPECT_TRUE(dragging.pasteboardItems().empty()) << "the dragging pasteboard is cleared at the end";
}

TEST(CocoaDragSource, ADragStartedByAControlDropsInTheSameEditor) {
    DragDropEditor e;
    // The last argument is the time of the event. The press is at 10.0; a move of 10 across at
    // 10.1 doesn't start the system drag yet, while the move at 10.5 does.
    e.view->mouseDown(150, 50, DragDropEditorView::kLeft, 0, 10.0);
    // The session is there from the press on, in state 1, before any system drag. A drag from
    // outside runs in state 2 instead.
    ASSERT_NE(e.vm->getDragSession(), nullptr);
    EXPECT_EQ(e.view->getSessionCore().state, 1);
    e.view->mouseDragged(160, 55, 10.1);
    EXPECT_FALSE(e.view->isSystemDragActive()) << "too soon";
    e.view->mouseDragged(170, 55, 10.5);
    ASSERT_TRUE(e.view->isSystemDragActive());
    ASSERT_EQ(e.view->getDraggingItems().size(), 1u);
    EXPECT_EQ(e.view->getDraggingItems()[0].label, "Item") << "no label, no file, no icon";
    EXPECT_EQ(e.view->sourceOperationMask(), M::kCopy | M::kMove | M::kPrivate);

    // Over the text target of the same editor, then released there.
    e.view->mouseDragged(250, 50, 10.6);
    // Passing over a receiver in the same editor doesn't switch the core to the outside state 2,
    // so the source's session and items stay in use.
    EXPECT_EQ(e.view->getSessionCore().state, 1) << "both sides run on the one core";
    EXPECT_EQ(e.target->statusTexts.back(), "Paste Text");
    e.view->mouseUp(250, 50, 10.7);
    EXPECT_EQ(e.target->dropped, "dragged");
    EXPECT_EQ(e.target->statusTexts.back(), "") << "the drag's text goes when it ends";
    // The source offered Copy and Move and hears the one operation that the target chose, exactly
    // once.
    EXPECT_EQ(e.source->endings, std::vector<int32_t>{OX_DragDrop::Copy});
    EXPECT_FALSE(e.view->isSystemDragActive());
    EXPECT_EQ(e.view->getSessionCore().state, 0);
    EXPECT_EQ(e.view->getCurrentMouseButton(), 0);

    // Released outside the view: no drop, the source hears of no operation.
    e.view->mouseDown(150, 50, DragDropEditorView::kLeft, 0, 20.0);
    // The 0.5 since the press starts the system drag again; the next move then takes it to x =
    // 500, past the view's width of 300.
    e.view->mouseDragged(170, 50, 20.5);
    e.view->mouseDragged(500, 50, 20.6);
    e.view->mouseUp(500, 50, 20.7);
    EXPECT_EQ(e.source->endings.back(), 0);
    EXPECT_EQ(e.target->dropped, "dragged");
}

TEST(CocoaDragSource, DraggingItemsTakeTheirPlaceLabelAndImage) {
    DragDropEditor e;
    // Differs from the press at (150, 50), so the frame checks below tell the item's own position
    // from the pointer's.
    e.source->position = vec2{120, 20};
    e.source->label = "Bass";
    e.view->mouseDown(150, 50, DragDropEditorView::kLeft, 0, 10.0);
    e.view->mouseDragged(170, 50, 10.5);
    ASSERT_EQ(e.view->getDraggingItems().size(), 1u);
    const DraggingItem& item = e.view->getDraggingItems()[0];
    EXPECT_EQ(item.frame.x, 120.0f) << "at the item's own position";
    EXPECT_EQ(item.frame.y, 20.0f);
    EXPECT_EQ(item.label, "Bass");
    EXPECT_GT(item.labelWidth, 4.0f);
    // The frame takes the size of the label box, not the 80 by 80 of the control that started the
    // drag.
    EXPECT_EQ(item.frame.w, item.labelWidth);
    EXPECT_EQ(item.frame.h, item.textHeight);

    // The label box is 4 points wider than the text, the text 2 points in.
    DraggingItem same;
    const std::string label = "Bass";
    OX_X11::Clipboard::setDraggingImage(same, &label, nullptr, 0, 0, 0, 0, 12.0f);
    DraggingItem longer;
    const std::string longerLabel = "Bass Bass";
    OX_X11::Clipboard::setDraggingImage(longer, &longerLabel, nullptr, 0, 0, 0, 0, 12.0f);
    // The same label measured directly gives the same width as through the view, so both ways must
    // keep using the same text size.
    EXPECT_EQ(same.labelWidth, item.labelWidth);
    EXPECT_GT(longer.labelWidth, same.labelWidth);

    const DraggingImage image = OX_X11::Clipboard::renderDraggingImage(item);
    // An assertion that stops the test, because the pixel lookups below index by this width.
    ASSERT_EQ(image.width, static_cast<int32_t>(std::ceil(item.frame.w)));
    auto at = [&](int x, int y) { return &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4]; };
    // The box: grey at 0.8 alpha inside, clear at the rounded corner.
    EXPECT_NEAR(at(image.width - 2, image.height / 2)[3], 204, 2);
    // 0.8 of 255 is 204 for the alpha. The colour isn't multiplied by it: half grey stays near
    // 128, where a premultiplied image would hold about 102. The tolerance of 2 leaves room for
    // rounding.
    EXPECT_NEAR(at(image.width - 2, image.height / 2)[0], 128, 2);
    EXPECT_EQ(at(0, 0)[3], 0);
    // White text pixels only right of the 2-point inset.
    int whiteLeft = image.width;
    // Finds the leftmost pixel that is nearly white and nearly opaque; the grey box, at 128 and
    // 204, passes neither limit. The search starts from the image's width, so in an image at least
    // 6 wide a missing text fails the upper check.
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (at(x, y)[0] > 240 && at(x, y)[3] > 240) whiteLeft = std::min(whiteLeft, x);
    EXPECT_GE(whiteLeft, 2);
    EXPECT_LT(whiteLeft, 6);
    // The drag is kept open until here because the item under test belongs to it.
    e.view->mouseUp(170, 50, 10.6);
}
