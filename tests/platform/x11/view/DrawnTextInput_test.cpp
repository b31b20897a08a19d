// Text input drawn in the editor's own window: the in-place field over its
// control and the single-line panel, compared with their goldens, and the
// field's area repainted when it closes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "GoldenImage.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/graphics/OX_Context.h"
#include "platform/x11/view/DrawnTextInput.h"
#include "platform/x11/view/OX_X11ViewMan.h"
#include "platform/x11/view/OX_X11EditorView.h"

namespace {

using View = OX_X11EditorView;

// A control that fills its bounds with one flat colour, so a pixel tells which control was drawn
// there. Blue is 0.03 above red and green.
class Panel : public OX_ViewControl {
public:
    Panel(OX_ViewMan* vm, const OX_Rect& r, float grey) : OX_ViewControl(vm, r), grey(grey) {}
    const char* getTypeName() override { return "Panel"; }
    void draw(OX_Context* context) override {
        context->setColourRGBA(grey, grey, grey + 0.03f, 1.0f);
        context->fillRect(bounds);
    }
    float grey;
};

// A view, its manager, the presenter that draws text input, and two panels: a dark root over the
// whole window and a lighter field on it. Stderr is captured from constructor to destructor, and
// gtest allows one such capture at a time, so two editors must not be alive together.
struct Editor {
    std::unique_ptr<View> view;
    std::unique_ptr<OX_X11ViewMan> vm;
    std::unique_ptr<DrawnTextInputPresenter> texts;
    Panel* field = nullptr;
    Editor(float w, float h) : view(std::make_unique<View>(w, h)) {
        testing::internal::CaptureStderr();
        vm = std::make_unique<OX_X11ViewMan>(nullptr, 0, nullptr, view.get());
        view->setViewMan(vm.get(), false);
        texts = std::make_unique<DrawnTextInputPresenter>(view.get());
        vm->setTextInputPresenter(texts.get());
        auto* root = new Panel(vm.get(), OX_Rect{0, 0, w, h}, 0.16f);
        vm->addControl(root, nullptr);
        field = new Panel(vm.get(), OX_Rect{20, 20, 120, 22}, 0.3f);
        root->addSubControl(field, OX_ViewControl::kAllLayers, false);
        for (OX_ViewControl* c : {static_cast<OX_ViewControl*>(root), static_cast<OX_ViewControl*>(field)}) {
            c->setEditMode(false);
            c->setShown(true, OX_ViewControl::kAllLayers, false);
        }
        // Everything is drawn once here, so a test starts from a complete picture and not from an
        // empty surface.
        vm->invalidateAll();
        vm->timerTick();
    }
    ~Editor() {
        // A test that fails early can leave its input open. It is ended while the view and the
        // manager are still joined.
        if (vm->isTextEditorOpen()) vm->abortTextInput(true);
        // The view outlives the manager, so it must let go of its pointer before the manager is
        // deleted.
        view->setViewMan(nullptr, false);
        vm->beforeDelete();
        vm.reset();
        testing::internal::GetCapturedStderr();
    }
    velorin::test::SurfaceView surface() {
        return {view->getSurfacePixels(), view->getSurfaceWidth(), view->getSurfaceHeight(), view->getSurfaceWidth()};
    }
    // Sends each character as its own key event, then ticks once, so the surface shows the text
    // after the last key.
    void type(const char* keys) {
        for (const char* k = keys; *k; ++k) vm->handleKeyEvent(*k, 0);
        vm->timerTick();
    }
};

TEST(DrawnTextInput, TheInPlaceFieldOverItsControl) {
    Editor e(160, 60);
    char buffer[32] = "Cutoff";
    e.vm->startTextInputInplace(e.field, 32, buffer, nullptr);
    // The input starts with its caret after the existing text, so the typed characters are
    // appended: "Cutoff" becomes "Cutoff 2".
    e.type(" 2");
    EXPECT_TRUE(velorin::test::matchesGolden(e.surface(), "gfx/text_inplace.png", 8));
    // Return commits; the field's area shows the control again.
    e.vm->handleKeyEvent(13, 0);
    // The tick repaints the area the field covered; the pixel below is read only after it.
    e.vm->timerTick();
    EXPECT_STREQ(buffer, "Cutoff 2");
    EXPECT_FALSE(e.texts->isOpen());
    // The pixel at (30, 30), four bytes each, lies 10 pixels inside the field's corner at (20,
    // 20). The field's grey is 0.3 * 255 = 76.5, so about 77, while the root's 0.16 would give
    // about 41.
    const uint8_t* p = e.view->getSurfacePixels() + (30 * e.view->getSurfaceWidth() + 30) * 4;
    EXPECT_NEAR(p[0], 77, 2) << "the control's own grey is back";
}

// A control that lends its own text to the input.
class NamedPanel : public Panel {
public:
    using Panel::Panel;
    // Part of the control, so it is freed with it, unlike the local buffers of the other tests.
    char text[32] = "Cutoff";
};

TEST(DrawnTextInput, AFieldWhoseControlIsDestroyedClosesWithoutWriting) {
    // The in-place field and the panel are opened by different calls, and both must let go of a
    // control that dies.
    for (const bool inPlace : {true, false}) {
        Editor e(400, 220);
        auto* named = new NamedPanel(e.vm.get(), OX_Rect{20, 50, 120, 22}, 0.3f);
        e.field->addSubControl(named, OX_ViewControl::kAllLayers, false);
        if (inPlace)
            e.vm->startTextInputInplace(named, sizeof named->text, named->text, nullptr);
        else
            e.vm->setTextInputTarget(named, sizeof named->text, named->text, 0);
        e.type(" 2");
        ASSERT_TRUE(e.texts->isOpen());
        // The control and its text go while the field is open: the field
        // closes, and a later Return writes nowhere.
        named->destroyControl();
        // Checked with no tick in between: the destruction itself must close the input.
        EXPECT_FALSE(e.texts->isOpen()) << inPlace;
        EXPECT_FALSE(e.vm->isTextEditorOpen()) << inPlace;
        // If the input still held the old pointer, this Return would write into freed memory.
        e.vm->handleKeyEvent(13, 0);
        e.vm->timerTick();
    }
}

TEST(DrawnTextInput, TheSingleLinePanel) {
    Editor e(400, 220);
    char buffer[32] = "Init";
    e.vm->setTextInputTarget(e.field, 32, buffer, 0);
    e.type(" Bass");
    // Tab moves the focus off the text, so the golden shows Apply focused and the Return below
    // presses it.
    e.vm->handleKeyEvent(9, 0);  // to Apply
    e.vm->timerTick();
    EXPECT_TRUE(velorin::test::matchesGolden(e.surface(), "gfx/text_panel.png", 8));
    e.vm->handleKeyEvent(13, 0);
    EXPECT_STREQ(buffer, "Init Bass");
}

}  // namespace
