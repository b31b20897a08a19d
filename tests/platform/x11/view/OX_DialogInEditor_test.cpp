// A described dialog drawn over the editor's GUI by the editor view's own
// paint, as the user sees it.
#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>

#include "GoldenImage.h"
#include "OX_View/OX_DialogEditorDelegate.h"
#include "OX_View/OX_DialogShow.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/graphics/OX_Context.h"
#include "platform/x11/view/OX_X11ViewMan.h"
#include "platform/x11/view/OX_X11EditorView.h"

namespace {

using DialogEditorView = OX_X11EditorView;

// The GUI under the dialog: a dark panel with a lighter band.
class Backdrop : public OX_ViewControl {
public:
    Backdrop(OX_ViewMan* vm, const OX_Rect& r) : OX_ViewControl(vm, r) {}
    const char* getTypeName() override { return "Backdrop"; }
    void draw(OX_Context* context) override {
        context->setColourRGBA(0.16f, 0.17f, 0.2f, 1.0f);
        context->fillRect(bounds);
        context->setColourRGBA(0.3f, 0.32f, 0.38f, 1.0f);
        context->fillRect(OX_Rect{bounds.x, bounds.y, bounds.w, 40});
    }
};

// The view comes first because the manager takes its raw pointer; setViewMan then gives the view
// its way back to the manager. GoogleTest allows one stderr capture at a time, and this struct
// holds one for its whole life, so two of these can't be alive in the same test.
struct DialogEditor {
    std::unique_ptr<DialogEditorView> view;
    std::unique_ptr<OX_X11ViewMan> vm;
    DialogEditor(float w, float h) : view(std::make_unique<DialogEditorView>(w, h)) {
        testing::internal::CaptureStderr();
        vm = std::make_unique<OX_X11ViewMan>(nullptr, 0, nullptr, view.get());
        view->setViewMan(vm.get(), false);
        auto* root = new Backdrop(vm.get(), OX_Rect{0, 0, w, h});
        vm->addControl(root, nullptr);
        root->setEditMode(false);
        root->setShown(true, OX_ViewControl::kAllLayers, false);
    }
    // Undoes the constructor backwards: the view lets go of the manager, the manager runs
    // beforeDelete while the view still exists, and only then do both go.
    ~DialogEditor() {
        view->setViewMan(nullptr, false);
        vm->beforeDelete();
        vm.reset();
        view.reset();
        // The capture ends last, so output from the teardown is swallowed as well; the returned
        // text is dropped.
        testing::internal::GetCapturedStderr();
    }
    void show(const char* document) {
        // The parse throws on malformed JSON, so a typo in a test's document fails that test
        // instead of showing no dialog.
        OX_Dialog::showDialog(vm.get(), nlohmann::json::parse(document), "Test", nullptr, {});
    }
    void paintAll() { view->drawRect(OX_Rect{0, 0, view->getWidth(), view->getHeight()}); }
    velorin::test::SurfaceView surface() const {
        return {view->getSurfacePixels(), view->getSurfaceWidth(), view->getSurfaceHeight(), view->getSurfaceWidth()};
    }
    // Four bytes a pixel and rows without padding: in a surface 400 wide, point (60, 120) starts
    // at byte (120 * 400 + 60) * 4 = 192240.
    const uint8_t* pixel(int x, int y) const {
        return view->getSurfacePixels() + (y * view->getSurfaceWidth() + x) * 4;
    }
};

const char* const kRename = R"({"Type": "Dialog", "Text": "Rename", "Width": 300, "Controls": {
    "Type": "VStack", "HAlign": "Leading", "Controls": [
      {"Type": "Label", "Text": "New name of the preset:"},
      {"Type": "TextInput", "Tag": "Name", "Text": "Warm Pad", "TabIndex": 0},
      {"Type": "CheckBox", "Tag": "Keep", "Text": "Keep a copy", "Value": true, "TabIndex": 1},
      {"Type": "HStack", "Controls": [
        {"Type": "Spacer"},
        {"Type": "Button", "Text": "Cancel", "TabIndex": 2},
        {"Type": "Button", "Text": "Rename", "Default": true, "TabIndex": 3}]}]}})";

}  // namespace

TEST(DialogInEditor, RenameDialogOverTheGui) {
    DialogEditor e(400, 240);
    e.show(kRename);
    ASSERT_NE(e.vm->getDialogDelegate(), nullptr);
    e.paintAll();
    EXPECT_TRUE(velorin::test::matchesGolden(e.surface(), "view/dialog_rename.png"));
}

TEST(DialogInEditor, AReplacedOrEndedDialogLeavesNothingBehind) {
    DialogEditor e(400, 240);
    e.paintAll();
    // A copy, since the later paints may write into the same surface memory.
    const std::vector<uint8_t> bare(e.view->getSurfacePixels(),
                                    e.view->getSurfacePixels() + e.view->getSurfaceWidth() * e.view->getSurfaceHeight() * 4);
    e.show(kRename);
    e.paintAll();
    // x = 60 lies inside a centred dialog 300 wide (50 to 350) but outside a centred one 120 wide
    // (140 to 260). The literal 400 is the surface's row length, so the index holds only while one
    // point is one pixel.
    EXPECT_NE(e.pixel(60, 120)[0], bare[(120 * 400 + 60) * 4]) << "the first dialog covers this point";

    // The first dialog isn't ended before this call, so the second has to replace it.
    e.show(R"({"Type": "Dialog", "Width": 120, "Height": 60, "Controls": {"Type": "VStack", "Controls": [
        {"Type": "Button", "Text": "Close"}]}})");
    e.paintAll();
    EXPECT_EQ(e.pixel(60, 120)[0], bare[(120 * 400 + 60) * 4]) << "nothing of the replaced dialog is drawn";

    auto* second = dynamic_cast<OX_Dialog::Impl::EditorDelegate*>(e.vm->getDialogDelegate());
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(second->press("Close"));
    e.paintAll();
    // Compares every byte of the saved picture, not just the probed point.
    EXPECT_TRUE(std::equal(bare.begin(), bare.end(), e.view->getSurfacePixels())) << "the GUI shows as before";
}
