// The platform editor of the VST formats: once installed, an editor opened
// by a host is the platform's view manager with its view, sized and set up
// (the skin's graphic types registered), and closing takes it down.
#include <gtest/gtest.h>

#include <cstdlib>
#include <dlfcn.h>
#include <cstring>
#include <string>
#include <initializer_list>
#include <tuple>

#include "TestEnv.h"

#include "OX_VST/common/OX_VST_Editor.h"
#include "OX_PluginCore/editor/OX_EmbeddedEditor.h"
#include "OX_VST/common/OX_VST_base.h"
#include "OX_View/Controls/tables/OX_View_PreferencesMenu.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "guihost/FileChooserPresenter.h"
#include "platform/x11/view/FakeX11.h"
#include "platform/x11/view/OX_X11EditorView.h"
#include "platform/x11/view/X11Window.h"
#include "presets/OX_ModulePresetList.h"

namespace {

using namespace vst2;

intptr_t host(AEffect*, int32_t opcode, int32_t, intptr_t, void* ptr, float) {
    if (opcode == audioMasterVersion) return 2400;
    if (opcode == audioMasterGetProductString) {
        std::strcpy(static_cast<char*>(ptr), "Velorin Test Host");
        return 1;
    }
    return 0;
}

velorin::test::Screen gScreen;
std::unique_ptr<platform::x11::Connection> standIn() {
    return std::make_unique<velorin::test::FakeConnection>(gScreen, velorin::test::trueColor24());
}

TEST(VstPlatformEditor, OpensThePlatformEditorAndClosesIt) {
    // Before any editor: the skin's types are unknown to the reader. They
    // stay registered for the process once an editor started, as earlier
    // tests of this program did: asked in a process of its own.
    EXPECT_EXIT(
        {
            OX_ViewMan reader;
            reader.readScriptText("GRAPHIC name='knob' path='0' type='circ'\n", 1, nullptr);
            std::exit(reader.findGraphic("knob") == nullptr ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    testing::internal::CaptureStderr();
    OX_EmbeddedEditor::install();
    AEffect* record = OX_VST_pluginMain(&host);
    ASSERT_NE(record, nullptr);
    auto* editor = dynamic_cast<OX_VST_Editor*>(static_cast<OX_VST_base*>(record->object)->getEditor());
    ASSERT_NE(editor, nullptr);

    // No parent (no window to embed in): the editor is built and runs unseen.
    EXPECT_EQ(record->dispatcher(record, effEditOpen, 0, 0, nullptr, 0.0f), 1);
    auto* platform = dynamic_cast<OX_EmbeddedEditor*>(editor->getViewMan());
    ASSERT_NE(platform, nullptr);
    EXPECT_EQ(platform->getWindow(), nullptr);
    ERect* rect = nullptr;
    record->dispatcher(record, effEditGetRect, 0, 0, &rect, 0.0f);
    ASSERT_NE(rect, nullptr);
    EXPECT_GT(rect->right - rect->left, 0);
    EXPECT_EQ(rect->right - rect->left, static_cast<int>(platform->getView()->getWidth()));
    // The preset browser's preference keys come from the preset lists, as
    // in the other formats.
    EXPECT_EQ(OX_View_PreferencesMenu::getMenuPreferenceKeysSource(), &ModulePresetList::makeMenuPreferenceKeys);
    EXPECT_EQ(OX_ViewMan::getPresetBrowserPreferenceSource(), &ModulePresetList::collectPreferenceKeys);
    // The script reader knows the skin's graphics once an editor started.
    OX_ViewMan reader;
    reader.readScriptText("GRAPHIC name='knob' path='0' type='circ'\n", 1, nullptr);
    EXPECT_NE(reader.findGraphic("knob"), nullptr);

    record->dispatcher(record, effEditClose, 0, 0, nullptr, 0.0f);
    EXPECT_EQ(editor->getViewMan(), nullptr);

    // With the host's window: the editor's own window is its child, and its
    // ticks put the picture up.
    platform::x11::setConnectionFactory(&standIn);
    EXPECT_EQ(record->dispatcher(record, effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t{55}), 0.0f), 1);
    platform = dynamic_cast<OX_EmbeddedEditor*>(editor->getViewMan());
    ASSERT_NE(platform, nullptr);
    ASSERT_NE(platform->getWindow(), nullptr);
    EXPECT_EQ(gScreen.parent, 55u);
    EXPECT_EQ(gScreen.width, platform->getView()->getSurfaceWidth());
    // Menus and message boxes show in popups of the window.
    EXPECT_EQ(platform->getMenuPresenter(), platform->getWindow()->getMenuPresenter());
    EXPECT_EQ(platform->getAlertPresenter(), platform->getWindow()->getAlertPresenter());
    EXPECT_EQ(platform::x11::currentAlertPresenter(), platform->getWindow()->getAlertPresenter());
    const size_t puts = gScreen.puts.size();
    platform->invalidateAll();
    platform->timerTick();
    EXPECT_GT(gScreen.puts.size(), puts);
    record->dispatcher(record, effEditClose, 0, 0, nullptr, 0.0f);
    EXPECT_TRUE(gScreen.destroyed);
    EXPECT_TRUE(gScreen.closed);
    EXPECT_EQ(platform::x11::currentAlertPresenter(), nullptr);
    platform::x11::setConnectionFactory(nullptr);
    record->dispatcher(record, effClose, 0, 0, nullptr, 0.0f);
    OX_EditorBridge::setEditorFactory(nullptr);
    testing::internal::GetCapturedStderr();
}

// Opens the editor in a host window and takes it through GUI size steps
// (as the background menu sets them, 1 first: the size it opens at): the
// host's rectangle is the size the host hears, the editor's view and its
// own window come out at the pixels the host's window then takes, at the
// editor's pixels per view point.
void expectSizeSteps(float pixelsPerPoint, std::initializer_list<std::tuple<float, int, int, int, int>> steps) {
    testing::internal::CaptureStderr();
    ASSERT_TRUE(velorin::test::installKnobScript());  // 400 x 300 points
    OX_EmbeddedEditor::install();
    platform::x11::setConnectionFactory(&standIn);
    AEffect* record = OX_VST_pluginMain(&host);
    ASSERT_NE(record, nullptr);
    auto* editor = dynamic_cast<OX_VST_Editor*>(static_cast<OX_VST_base*>(record->object)->getEditor());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(record->dispatcher(record, effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t{55}), 0.0f), 1);
    auto* platform = dynamic_cast<OX_EmbeddedEditor*>(editor->getViewMan());
    ASSERT_NE(platform, nullptr);
    EXPECT_EQ(platform->getHostScale(), pixelsPerPoint);
    bool opening = true;
    for (const auto& [step, w, h, pixelsW, pixelsH] : steps) {
        SCOPED_TRACE(step);
        if (!opening) platform->setScale(step);
        opening = false;
        ERect* rect = nullptr;
        record->dispatcher(record, effEditGetRect, 0, 0, &rect, 0.0f);
        ASSERT_NE(rect, nullptr);
        EXPECT_EQ(rect->right - rect->left, w);
        EXPECT_EQ(rect->bottom - rect->top, h);
        EXPECT_EQ(platform->getView()->getSurfaceWidth(), pixelsW);
        EXPECT_EQ(platform->getView()->getSurfaceHeight(), pixelsH);
        EXPECT_EQ(gScreen.width, pixelsW) << "the editor's window follows";
        EXPECT_EQ(gScreen.height, pixelsH);
    }
    record->dispatcher(record, effEditClose, 0, 0, nullptr, 0.0f);
    platform::x11::setConnectionFactory(nullptr);
    record->dispatcher(record, effClose, 0, 0, nullptr, 0.0f);
    OX_EditorBridge::setEditorFactory(nullptr);
    testing::internal::GetCapturedStderr();
}

TEST(VstPlatformEditor, AGuiSizeStepResizesTheHostWindowTheViewAndTheWindow) {
    expectSizeSteps(1.0f, {{1.0f, 400, 300, 400, 300}, {1.5f, 600, 450, 600, 450}, {0.7f, 280, 210, 280, 210},
                           {1.0f, 400, 300, 400, 300}});
}

// A Qt host at scale 2 for one test: Qt's library in the process (it stays)
// and its scale factor in the environment (restored after).
struct QtHostAtScaleTwo {
    QtHostAtScaleTwo() {
        qt = dlopen("libQt6Gui.so.6", RTLD_LAZY | RTLD_LOCAL);
        if (qt) setenv("QT_SCALE_FACTOR", "2", 1);
    }
    ~QtHostAtScaleTwo() { unsetenv("QT_SCALE_FACTOR"); }
    void* qt = nullptr;
};

// VST 2 has no scale call: in a Qt host at scale 2, which makes its window
// twice the size it hears, the editor draws at 2 and the host hears its
// size in view points at every size step.
TEST(VstPlatformEditor, InAScaledQtHostTheEditorDrawsAtItsScaleAndReportsPoints) {
    const QtHostAtScaleTwo host;
    if (!host.qt) GTEST_SKIP() << "Qt 6 is not installed";
    expectSizeSteps(2.0f, {{1.0f, 400, 300, 800, 600}, {1.5f, 600, 450, 1200, 900}, {0.7f, 280, 210, 560, 420}});
}

}  // namespace
