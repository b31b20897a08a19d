// The headless editor's questions answered through the test hook: a
// described dialog filled in with keys and left with an action, a message
// box and the file chooser.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ClapTestKit.h"
#include "OX_CLAP/OX_CLAP_TestEditor.h"
#include "OX_View/OX_Dialog.h"
#include "OX_View/OX_DialogShow.h"
#include "TestEnv.h"
#include "platform/x11/view/OX_X11ViewMan.h"

namespace {

using clap_test::Rig;

// The hook is used in two orders. A described dialog is answered while it is open, because its
// result arrives in a callback; the message box and the file chooser return their result directly,
// so their answers are left before the question is asked.
TEST(ClapGuiDialogs, TheTestHookAnswersDialogsBoxesAndTheFileChooser) {
    Rig rig;
    ASSERT_NE(rig.plugin, nullptr);
    const auto* editor = rig.ext<velorin_test_editor_t>(VELORIN_EXT_TEST_EDITOR);
    ASSERT_NE(editor, nullptr);
    const clap_plugin_t* p = rig.host->plugin();
    ASSERT_TRUE(editor->open(p, 1.0, nullptr, nullptr));
    OX_X11ViewMan* vm = rig.plugin->getEditorViewMan();

    std::string action;
    std::map<std::string, std::string> values;
    OX_Dialog::showDialog(vm, nlohmann::json::parse(R"({"Type": "Dialog", "Controls": {"Type": "VStack",
        "Controls": [{"Type": "TextInput", "Tag": "Name"}, {"Type": "Button", "Text": "Save"}]}})"),
                          "Save", [&](const std::string& a, const auto& v) { action = a, values = v; }, {});
    ASSERT_NE(vm->getDialogDelegate(), nullptr);
    // No click comes first: the keys land in the text field of the freshly opened dialog, and its
    // content comes back under the tag with "Text" appended, so "Name" is read as "NameText".
    for (int32_t key : {int32_t{'P'}, int32_t{'a'}, int32_t{'d'}}) EXPECT_TRUE(editor->key(p, key, 0));
    // A refused answer has to leave the dialog open, or the "Save" after it would find nothing to
    // answer.
    EXPECT_FALSE(editor->answer(p, VELORIN_TEST_EDITOR_DIALOG, "Nope")) << "the open dialog has no such button";
    EXPECT_TRUE(editor->answer(p, VELORIN_TEST_EDITOR_DIALOG, "Save"));
    EXPECT_EQ(action, "Save");
    EXPECT_EQ(values.at("NameText"), "Pad");
    EXPECT_EQ(vm->getDialogDelegate(), nullptr);

    EXPECT_TRUE(editor->answer(p, VELORIN_TEST_EDITOR_ALERT, "Cancel"));
    EXPECT_EQ(OX_Dialog::showMessageBox(vm, {"Delete?", false}, {"", false}, 3, 4), 2);

    const std::string folder = velorin::test::makeTempDir("pick");
    velorin::test::writeFile(folder + "/a.wav", "x");
    // Both answers wait in line and are taken in order: the first chooser call gets the path, the
    // second gets no file.
    EXPECT_TRUE(editor->answer(p, VELORIN_TEST_EDITOR_FILE, (folder + "/a.wav").c_str()));
    EXPECT_TRUE(editor->answer(p, VELORIN_TEST_EDITOR_FILE, ""));
    const OX_Dialog::FileFilter wav{"Sample", {".wav"}};
    EXPECT_EQ(OX_Dialog::chooseFileToOpen("Select a Sample", wav, std::nullopt), folder + "/a.wav");
    EXPECT_EQ(OX_Dialog::chooseFileToOpen("Select a Sample", wav, std::nullopt), std::nullopt) << "cancelled";
    // The instance goes while its editor is still open, so this covers a chooser called after that
    // teardown.
    rig.host->destroy();
    EXPECT_EQ(OX_Dialog::chooseFileToOpen("no editor", wav, std::nullopt), std::nullopt)
        << "a closed editor answers nothing";
}

}  // namespace
