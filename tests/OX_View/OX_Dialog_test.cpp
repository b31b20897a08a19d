// Message boxes and the file chooser, answered by the headless presenters.
#include "OX_View/OX_Dialog.h"

#include <gtest/gtest.h>

#include <memory>

#include "OX_DialogTestKit.h"
#include "ViewTestKit.h"
#include "guihost/AlertPresenter.h"
#include "guihost/FileChooserPresenter.h"

using dialogtest::Log;
using platform::x11::HeadlessAlertPresenter;
using platform::x11::HeadlessFileChooserPresenter;

namespace {

// A view manager with German button labels and the scripted alerts. Every
// alert must have been answered by the end of the test.
struct Boxes : testing::Test {
    // The strings must be written before makeLocale(), which loads them at once. "Yes" and "No"
    // are left out on purpose of the table, so they show up untranslated in the button lists
    // below.
    void SetUp() override {
        files.write("strings.json", R"({"OK": "Gut", "Cancel": "Abbrechen", "Add": "Dazu", "Title": "Titel"})");
        vm.setLocale(files.makeLocale());
        vm.setAlertPresenter(&alerts);
    }
    // Reports each leftover alert by its title instead of stopping at the first, so one run names
    // them all.
    void TearDown() override {
        for (const auto& alert : alerts.unanswered()) ADD_FAILURE() << "unanswered alert: " << alert.title;
    }
    dialogtest::LocaleFolder files;
    viewtest::TestViewMan vm;
    HeadlessAlertPresenter alerts;
};

}  // namespace

TEST_F(Boxes, ButtonSetsAnswerTheResultCodeOfThePressedButton) {
    // Each row gives the button set, the index of the pressed button, the labels expected on
    // screen and the code returned. The code belongs to the button and not to its position: Cancel
    // answers 2 at index 2 of set 14 and also at index 1 of set 3, while No answers 8 at index 1
    // of set 12.
    struct Case {
        int32_t buttons;
        int index;
        std::vector<std::string> shown;
        int32_t result;
    } cases[] = {
        {14, 2, {"Yes", "No", "Abbrechen"}, 2},
        {3, 0, {"Gut", "Abbrechen"}, 1},
        {3, 1, {"Gut", "Abbrechen"}, 2},
        {12, 1, {"Yes", "No"}, 8},
        {1, 0, {"Gut"}, 1},
    };
    for (const Case& c : cases) {
        // The answer has to be scripted first, since showMessageBox returns the result from the
        // same call.
        alerts.answerIndex(c.index);
        EXPECT_EQ(OX_Dialog::showMessageBox(&vm, {"Title", false}, {"Text", false}, c.buttons, 1), c.result);
        EXPECT_EQ(alerts.shown().back().buttons, c.shown) << c.buttons;
        EXPECT_EQ(alerts.shown().back().title, "Title") << "translate 0 shows the title unchanged";
        EXPECT_EQ(alerts.shown().back().style, 1);
    }
    alerts.answerIndex(0);
    OX_Dialog::showMessageBox(&vm, {"Title", true}, {"Text", false}, 1, 4);
    EXPECT_EQ(alerts.shown().back().title, "Titel");

    // An unknown set is shown as set 1 instead of reading past the table.
    Log log;
    // Index 0 is the only button of set 1, so the expected code is that of OK, 1.
    alerts.answerIndex(0);
    EXPECT_EQ(OX_Dialog::showMessageBox(&vm, {"T", false}, {"M", false}, 5, 0), 1);
    EXPECT_EQ(alerts.shown().back().buttons, std::vector<std::string>{"Gut"});
    EXPECT_TRUE(log.has("unknown message box button set 5"));
}

TEST_F(Boxes, PlainFormsShowTextsUnchangedAndLabelsComeBackAsGiven) {
    // The process's presenter serves the form without a view manager.
    HeadlessAlertPresenter process;
    // This presenter lives on the stack, so it must be taken out again before the test ends.
    // Taking it out also sets up the last check, which needs a process without a presenter.
    platform::x11::setAlertPresenter(&process);
    process.answer("OK");
    EXPECT_EQ(OX_Dialog::showMessageBox("Title", "Could not find Locale files.", 1, 4), 1);
    EXPECT_EQ(process.shown().back().buttons, std::vector<std::string>{"OK"});
    EXPECT_EQ(process.shown().back().title, "Title");
    platform::x11::setAlertPresenter(nullptr);

    alerts.answerIndex(1);
    // The box shows "Abbrechen" and "Dazu", but the caller gets back "Add", the label it passed
    // in, and so can compare answers without knowing the language.
    EXPECT_EQ(OX_Dialog::showMessageBoxWithButtons(&vm, {"Title", true}, {"m", false}, {"Cancel", "Add"}, 0), "Add");
    EXPECT_EQ(alerts.shown().back().buttons, (std::vector<std::string>{"Abbrechen", "Dazu"}));
    // Here the answer is scripted by the label on screen, which must be mapped back to "Cancel".
    alerts.answer("Abbrechen");
    EXPECT_EQ(OX_Dialog::showMessageBoxWithButtons(&vm, {"t", false}, {"m", false}, {"Cancel", "Add"}, 0), "Cancel");

    Log log;
    alerts.answerIndex(0);
    // An empty button list still gives a box that can be answered, and the answer is the plain
    // "OK".
    EXPECT_EQ(OX_Dialog::showMessageBoxWithButtons(&vm, {"t", false}, {"m", false}, {}, 0), "OK");
    EXPECT_TRUE(log.has("has no buttons"));

    // Without any presenter nothing is shown and the answer says so.
    Log none;
    // Googletest captures stderr once at a time; the has() call on the first log has ended that
    // capture, so the second one may begin.
    EXPECT_EQ(OX_Dialog::showMessageBox("Lost", "m", 1, 0), std::nullopt);
    EXPECT_TRUE(none.has("ERROR: no alert can be shown for 'Lost'."));
}

TEST(FileChooser, FilterStartFolderAndCancel) {
    const std::string folder = velorin::test::makeTempDir("choose");
    for (const char* name : {"a.wav", "b.WAV", "c.aif", "d.av"}) velorin::test::writeFile(folder + "/" + name, "x");
    HeadlessFileChooserPresenter chooser;
    platform::x11::setFileChooserPresenter(&chooser);
    const OX_Dialog::FileFilter sample{"Sample", {".wav"}};

    chooser.choose(folder + "/a.wav");
    EXPECT_EQ(OX_Dialog::chooseFileToOpen("Select a Sample", sample, folder), folder + "/a.wav");
    const auto& panel = chooser.shown().back();
    // The panel gets extensions without the leading dot, so ".wav" arrives as "wav".
    EXPECT_EQ(panel.allowedFileTypes, std::vector<std::string>{"wav"});
    EXPECT_EQ(panel.directory, folder) << "the start folder is a path, not a URL";
    EXPECT_EQ(panel.message, "Select a Sample");

    // The rows pin down the comparison: "b.WAV" passes because case is ignored, and "d.av" fails
    // because the extension must match as a whole, not as the tail of "wav". Without a filter any
    // of the files would do, but a folder would not.
    struct Case {
        std::optional<OX_Dialog::FileFilter> filter;
        const char* file;
        bool allowed;
    } cases[] = {
        {sample, "b.WAV", true},  {sample, "c.aif", false}, {sample, "d.av", false},
        {OX_Dialog::FileFilter{"Sample", {"wav"}}, "a.wav", true},  // no dot: the extension stays whole
        {std::nullopt, "c.aif", true},
        {std::nullopt, "", false},  // the folder itself: folders are never chosen
    };
    for (const Case& c : cases) {
        chooser.choose(folder + "/" + c.file);
        const auto chosen = OX_Dialog::chooseFileToOpen("m", c.filter, std::nullopt);
        EXPECT_EQ(chosen.has_value(), c.allowed) << c.file;
    }

    chooser.cancel();
    const auto cancelled = OX_Dialog::chooseFileToOpen("m", sample, std::nullopt);
    EXPECT_FALSE(cancelled.has_value()) << "an empty optional, not an empty string";
    // With nothing scripted the chooser acts like a cancel and records the panel as unanswered.
    EXPECT_FALSE(OX_Dialog::chooseFileToOpen("unscripted", sample, std::nullopt));
    EXPECT_EQ(chooser.unanswered().back().message, "unscripted");
    platform::x11::setFileChooserPresenter(nullptr);
}

TEST(FileChooser, DownloadsFolderFollowsTheUserFolderSetting) {
    const std::string downloads = velorin::test::makeTempDir("downloads");
    setenv("XDG_DOWNLOAD_DIR", downloads.c_str(), 1);
    EXPECT_EQ(OX_Dialog::downloadsFolder(), downloads);
    // The changed variable takes effect on the next call, so the folder is looked up each time; a
    // path that does not exist gives no folder.
    setenv("XDG_DOWNLOAD_DIR", (downloads + "/missing").c_str(), 1);
    EXPECT_EQ(OX_Dialog::downloadsFolder(), std::nullopt);
    unsetenv("XDG_DOWNLOAD_DIR");
}
