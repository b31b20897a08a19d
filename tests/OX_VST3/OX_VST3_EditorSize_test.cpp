// The VST 3 editor on a HiDPI host: the host's content scale is the
// editor's pixels per view point, and every size the host hears (getSize,
// resizeView) is its pixels, for the size the editor opens at, a GUI size
// step and a new content scale; a host that grants the size (onSize) gets
// an editor surface of exactly that size.
#include <gtest/gtest.h>

#include "OX_PluginCore/editor/OX_EmbeddedEditor.h"
#include "OX_VST3/OX_VST3_ViewInterface.h"
#include "TestEnv.h"
#include "Vst3TestKit.h"
#include "platform/x11/view/OX_X11EditorView.h"
#include "platform/x11/view/OX_X11ViewMan.h"

// Named, not anonymous: the test program is built in unity batches.
namespace vst3_editor_size {

using namespace vst3test;

// A host window that takes every size the editor asks for.
class GrantingFrame : public PlugFrame {
public:
    tresult resizeView(IPlugView* view, ViewRect* newSize) override {
        PlugFrame::resizeView(view, newSize);
        return view && newSize ? view->onSize(newSize) : kInvalidArgument;
    }
};

struct SizeRig : Rig {
    IPlugView* view = nullptr;
    OX_VST3_ViewInterface* face = nullptr;
    GrantingFrame frame;
    SizeRig() {
        EXPECT_TRUE(velorin::test::installKnobScript());  // 400 x 300 points
        OX_EmbeddedEditor::install();
        view = controller().createView("editor");
        face = dynamic_cast<OX_VST3_ViewInterface*>(view);
    }
    ~SizeRig() {
        if (view) {
            view->removed();
            view->release();
        }
        OX_VST3_ViewInterface::setEditorFactory(nullptr);
    }
    tresult contentScale(float factor) {
        void* support = nullptr;
        if (view->queryInterface(IPlugViewContentScaleSupport::iid.bytes, &support) != kResultOk) return kNoInterface;
        auto* scale = static_cast<IPlugViewContentScaleSupport*>(support);
        const tresult answer = scale->setContentScaleFactor(factor);
        scale->release();
        return answer;
    }
    OX_X11ViewMan* editor() const { return dynamic_cast<OX_X11ViewMan*>(face->getEditor()); }
    // The host's last request, getSize and the surface agree on w x h.
    void expectSize(int32 w, int32 h, const char* when) {
        SCOPED_TRACE(when);
        ASSERT_FALSE(frame.resizes.empty());
        EXPECT_EQ(frame.resizes.back().right - frame.resizes.back().left, w);
        EXPECT_EQ(frame.resizes.back().bottom - frame.resizes.back().top, h);
        ViewRect size{};
        ASSERT_EQ(view->getSize(&size), kResultOk);
        EXPECT_EQ(size.right - size.left, w);
        EXPECT_EQ(size.bottom - size.top, h);
        ASSERT_NE(editor(), nullptr);
        EXPECT_EQ(editor()->getView()->getSurfaceWidth(), w);
        EXPECT_EQ(editor()->getView()->getSurfaceHeight(), h);
    }
};

TEST(Vst3EditorSize, TheHostsContentScaleSizesTheEditorInItsPixels) {
    SizeRig rig;
    ASSERT_NE(rig.face, nullptr);
    rig.view->setFrame(&rig.frame);
    EXPECT_EQ(rig.contentScale(0.0f), kInvalidArgument);
    ASSERT_EQ(rig.contentScale(2.0f), kResultOk);
    ASSERT_EQ(rig.view->attached(nullptr, kPlatformTypeX11EmbedWindowID), kResultOk);
    rig.expectSize(800, 600, "as it opens at content scale 2");
    EXPECT_EQ(rig.editor()->getHostScale(), 2.0f);

    // A GUI size step (as the background menu's 150 % sets it).
    rig.editor()->setScale(1.5f);
    rig.expectSize(1200, 900, "at 150 %");

    // The host moves the editor to another screen.
    ASSERT_EQ(rig.contentScale(1.0f), kResultOk);
    rig.expectSize(600, 450, "at content scale 1");
    ASSERT_EQ(rig.contentScale(1.5f), kResultOk);
    rig.expectSize(900, 675, "at content scale 1.5");
}

}  // namespace vst3_editor_size
