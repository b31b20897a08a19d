// The desktop's file chooser: the portal on a private session bus (a
// stand-in that answers, cancels or never answers), zenity and kdialog as
// stand-in scripts on PATH that record their arguments, and the message
// when there is none. The main run loop is pumped, never waited on.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <boost/filesystem.hpp>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "TestEnv.h"
#include "guihost/AlertPresenter.h"
#include "platform/os/FileURL.h"
#include "platform/runloop/RunLoop.h"
#include "platform/x11/DesktopFileChooser.h"
#include "platform/x11/desktop/DesktopBus.h"

namespace {

using desktop_test::PrivateSessionBus;
using desktop_test::ScopedPath;
using desktop_test::StandInHelper;
using desktop_test::StandInPortal;
using platform::x11::DesktopFileChooser;
using platform::x11::OpenPanel;

constexpr double kBound = 30.0;  // seconds any awaited answer may take
constexpr unsigned long kParent = 0x2a00007;

// Runs the main loop in short slices until `done` (a child that prints
// nothing runs no callback to look again after).
bool pumpUntil(const std::function<bool()>& done) {
    const double end = platform::runloop::absoluteTimeNow() + kBound;
    while (!done()) {
        if (platform::runloop::absoluteTimeNow() > end) return false;
        platform::runloop::RunLoop::main()->runFor(0.005);
    }
    return true;
}

// A start folder and a file with the characters a shell would take apart
// (the helpers print one path a line, so the file's path has no line break).
struct Awkward {
    std::string folder, file;
    Awkward() {
        const std::string root = velorin::test::makeTempDir("chooser");
        folder = root + "/Down loads 'quoted' $HOME\nnext";
        boost::filesystem::create_directories(folder);
        boost::filesystem::create_directories(root + "/Sets 'a' $x");
        file = root + "/Sets 'a' $x/My \"Set\" $1.zka-soundset";
        velorin::test::writeFile(file, "set");
    }
};

OpenPanel soundsetPanel(const std::string& folder) {
    OpenPanel panel;
    panel.message = "Select zka Soundset";
    panel.allowedFileTypes = {"zka-soundset"};
    panel.directory = folder;
    return panel;
}

// One open request and what it answered.
struct Asked {
    bool answered = false;
    std::optional<std::string> answer;
    std::shared_ptr<platform::x11::FileChooserRequest> request;

    void open(DesktopFileChooser& chooser, const OpenPanel& panel) {
        request = chooser.open(panel, [this](std::optional<std::string> chosen) {
            answered = true;
            answer = std::move(chosen);
        });
    }
};

class PortalChooser : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (platform::os::findExecutable("dbus-daemon").empty()) GTEST_SKIP() << "dbus-daemon is not installed";
        ASSERT_TRUE(bus.start(why)) << why;
        // No helper can stand in for a portal that fails.
        noHelpers = std::make_unique<ScopedPath>(velorin::test::makeTempDir("no-helpers"));
    }
    PrivateSessionBus bus;
    std::unique_ptr<ScopedPath> noHelpers;
};

TEST_F(PortalChooser, ThePortalIsAskedWithTheParentTitleFilterAndFolderAndItsAnswerComesThroughTheLoop) {
    StandInPortal portal;
    std::string why;
    ASSERT_TRUE(portal.start(why)) << why;
    const Awkward names;
    portal.mode = StandInPortal::Mode::Answer;
    portal.answerUri = platform::os::fileURLFromPath(names.file).absoluteString;

    DesktopFileChooser chooser(kParent, nullptr);
    Asked asked;
    asked.open(chooser, soundsetPanel(names.folder));
    EXPECT_FALSE(asked.answered) << "the answer never comes from inside open()";
    EXPECT_TRUE(asked.request->isOpen());
    ASSERT_TRUE(pumpUntil([&] { return asked.answered; }));
    EXPECT_EQ(asked.answer, names.file);
    EXPECT_FALSE(asked.request->isOpen());
    EXPECT_EQ(chooser.lastChooser(), "portal");

    ASSERT_EQ(portal.calls.size(), 1u);
    const StandInPortal::Call& call = portal.calls[0];
    EXPECT_EQ(call.parent, "x11:2a00007");
    EXPECT_EQ(call.title, "Select zka Soundset");
    EXPECT_TRUE(call.modal);
    EXPECT_FALSE(call.multiple);
    EXPECT_FALSE(call.directory);
    const StandInPortal::Filter filter{"*.zka-soundset *.ZKA-SOUNDSET", {"*.zka-soundset", "*.ZKA-SOUNDSET"}};
    EXPECT_EQ(call.filters, std::vector<StandInPortal::Filter>{filter});
    EXPECT_EQ(call.currentFilter, filter);
    EXPECT_EQ(call.folder, names.folder + std::string(1, '\0')) << "a byte string with its NUL";
    EXPECT_TRUE(portal.closed.empty());
}

// What the portal answers, and what the caller gets: only an existing file
// the panel allows.
TEST_F(PortalChooser, OnlyAnExistingAllowedFileIsAnswered) {
    StandInPortal portal;
    std::string why;
    ASSERT_TRUE(portal.start(why)) << why;
    const std::string dir = velorin::test::makeTempDir("answers");
    const std::string good = dir + "/good.ZKA-soundset", wrong = dir + "/wrong.zip";
    velorin::test::writeFile(good, "set");
    velorin::test::writeFile(wrong, "zip");
    boost::filesystem::create_directories(dir + "/folder.zka-soundset");
    const auto url = [](const std::string& path) { return platform::os::fileURLFromPath(path).absoluteString; };
    struct Case {
        const char* what;
        uint32_t code;
        std::optional<std::string> uri;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"chosen", 0, url(good), good},
        {"cancelled", 1, std::nullopt, std::nullopt},
        {"ended otherwise", 2, std::nullopt, std::nullopt},
        {"another extension", 0, url(wrong), std::nullopt},
        {"a folder", 0, url(dir + "/folder.zka-soundset"), std::nullopt},
        {"a missing file", 0, url(dir + "/gone.zka-soundset"), std::nullopt},
        {"not a local file", 0, std::string("https://example.invalid/x.zka-soundset"), std::nullopt},
        {"a remote host", 0, std::string("file://elsewhere") + good, std::nullopt},
        {"chosen, but no URI", 0, std::nullopt, std::nullopt},
    };
    DesktopFileChooser chooser(kParent, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Asked asked;
        asked.open(chooser, soundsetPanel(dir));
        const size_t before = portal.calls.size();
        ASSERT_TRUE(pumpUntil([&] { return portal.calls.size() > before; }));
        portal.respond(c.code, c.uri);
        ASSERT_TRUE(pumpUntil([&] { return asked.answered; }));
        EXPECT_EQ(asked.answer, c.expected);
    }
    EXPECT_EQ(chooser.openCount(), 0u);
}

// A portal that never answers: the loop keeps serving its timers, and the
// request is closed through the portal when it is cancelled or when the
// chooser (the editor's window) goes.
TEST_F(PortalChooser, APendingRequestBlocksNothingAndIsClosedWhenCancelledOrWhenTheChooserGoes) {
    StandInPortal portal;
    std::string why;
    ASSERT_TRUE(portal.start(why)) << why;
    int ticks = 0;
    auto timer = platform::runloop::RunLoopTimer::createAfter(0.0, 0.001, [&](auto&) { ++ticks; });
    platform::runloop::RunLoop::main()->addTimer(timer);

    auto chooser = std::make_unique<DesktopFileChooser>(kParent, nullptr);
    Asked first, again, second;
    first.open(*chooser, soundsetPanel("/"));
    ASSERT_TRUE(pumpUntil([&] { return portal.calls.size() == 1; }));
    // One chooser at a time: asked again meanwhile, nothing more is shown.
    again.open(*chooser, soundsetPanel("/"));
    ASSERT_TRUE(pumpUntil([&] { return again.answered; }));
    EXPECT_EQ(again.answer, std::nullopt);
    const int seen = ticks;
    ASSERT_TRUE(pumpUntil([&] { return ticks >= seen + 20; })) << "the loop's timer stopped while the chooser was open";
    EXPECT_EQ(portal.calls.size(), 1u);
    EXPECT_TRUE(first.request->isOpen());
    EXPECT_EQ(chooser->openCount(), 1u);

    first.request->cancel();
    EXPECT_FALSE(first.request->isOpen());
    ASSERT_TRUE(pumpUntil([&] { return portal.closed.size() == 1; }));
    EXPECT_EQ(portal.closed[0], portal.calls[0].handle);
    // Closed, the next request shows a chooser again.
    second.open(*chooser, soundsetPanel("/"));
    ASSERT_TRUE(pumpUntil([&] { return portal.calls.size() == 2; }));

    chooser.reset();
    ASSERT_TRUE(pumpUntil([&] { return portal.closed.size() == 2; }));
    EXPECT_EQ(portal.closed[1], portal.calls[1].handle);
    // An answer the portal sends after all reaches nobody.
    portal.respond(0, std::string("file:///etc/hostname"));
    platform::runloop::RunLoop::main()->runFor(0.05);
    EXPECT_FALSE(first.answered);
    EXPECT_FALSE(second.answered);
    EXPECT_FALSE(second.request->isOpen());
    timer->invalidate();
}

// Without a portal on the bus, zenity shows the chooser; its arguments go as
// a list, so quotes, "$", spaces and line breaks in the title and the folder
// arrive as they are.
TEST_F(PortalChooser, WithoutAPortalZenityIsRunWithItsArgumentsAsAList) {
    const Awkward names;
    StandInHelper zenity("zenity", names.file);
    noHelpers.reset();
    ScopedPath path(zenity.folder);
    DesktopFileChooser chooser(kParent, nullptr);
    OpenPanel panel = soundsetPanel(names.folder);
    panel.message = "Pick 'one' \"set\" for $USER\nplease";
    Asked asked;
    asked.open(chooser, panel);
    ASSERT_TRUE(pumpUntil([&] { return asked.answered; }));
    EXPECT_EQ(chooser.lastChooser(), "zenity");
    EXPECT_EQ(asked.answer, names.file);
    EXPECT_EQ(zenity.arguments(),
              (std::vector<std::string>{"--file-selection", "--title=Pick 'one' \"set\" for $USER\nplease",
                                        "--attach=" + std::to_string(kParent), "--filename=" + names.folder + "/",
                                        "--file-filter=*.zka-soundset *.ZKA-SOUNDSET | *.zka-soundset *.ZKA-SOUNDSET"}));
}

}  // namespace

// Helpers without a bus at all (the test program's session bus address
// names nothing).
namespace {

TEST(HelperChooser, KdialogUnderKdeWithTheWindowAttachedAndTheFilterAfterTheFolder) {
    const Awkward names;
    StandInHelper kdialog("kdialog", names.file);
    StandInHelper zenity("zenity", std::string("/wrong"));
    ScopedPath path(kdialog.folder + ":" + zenity.folder);
    ::setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
    DesktopFileChooser chooser(kParent, nullptr);
    OpenPanel panel = soundsetPanel(names.folder);
    panel.message = "-x $(touch /tmp/x) `y`";
    panel.filterName = "zka Soundset";
    Asked asked;
    asked.open(chooser, panel);
    ASSERT_TRUE(pumpUntil([&] { return asked.answered; }));
    ::unsetenv("XDG_CURRENT_DESKTOP");
    EXPECT_EQ(chooser.lastChooser(), "kdialog");
    EXPECT_EQ(asked.answer, names.file);
    EXPECT_EQ(kdialog.arguments(),
              (std::vector<std::string>{"--title=-x $(touch /tmp/x) `y`", "--attach=" + std::to_string(kParent),
                                        "--getopenfilename", names.folder,
                                        "*.zka-soundset *.ZKA-SOUNDSET|zka Soundset"}));
    EXPECT_TRUE(zenity.arguments().empty()) << "zenity was not run";
}

// What a helper answers, and what the caller gets.
TEST(HelperChooser, ACancelOrAnAnswerThePanelRefusesChoosesNothing) {
    const std::string dir = velorin::test::makeTempDir("helper-answers");
    const std::string good = dir + "/a.zka-soundset", wrong = dir + "/a.txt";
    velorin::test::writeFile(good, "set");
    velorin::test::writeFile(wrong, "text");
    struct Case {
        const char* what;
        std::optional<std::string> printed;
        int code;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"chosen", good, 0, good},
        {"cancelled", std::nullopt, 1, std::nullopt},
        {"a path, but exit code 1", good, 1, std::nullopt},
        {"another extension", wrong, 0, std::nullopt},
        {"a relative path", std::string("a.zka-soundset"), 0, std::nullopt},
        {"two lines: the first counts", good + "\n/etc/passwd", 0, good},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StandInHelper zenity("zenity", c.printed, c.code);
        ScopedPath path(zenity.folder);
        DesktopFileChooser chooser(kParent, nullptr);
        Asked asked;
        asked.open(chooser, soundsetPanel(dir));
        ASSERT_TRUE(pumpUntil([&] { return asked.answered; }));
        EXPECT_EQ(asked.answer, c.expected);
    }
}

TEST(HelperChooser, AHelperStillOpenIsEndedWhenTheChooserGoes) {
    StandInHelper zenity("zenity", std::nullopt, 0, true);
    ScopedPath path(zenity.folder);
    auto chooser = std::make_unique<DesktopFileChooser>(kParent, nullptr);
    Asked asked;
    asked.open(*chooser, soundsetPanel("/"));
    ASSERT_TRUE(pumpUntil([&] { return zenity.pid() > 0; }));
    const pid_t pid = zenity.pid();
    platform::runloop::RunLoop::main()->runFor(0.02);
    EXPECT_TRUE(asked.request->isOpen());
    chooser.reset();
    EXPECT_EQ(::kill(pid, 0), -1) << "the helper was ended and reaped";
    EXPECT_EQ(errno, ESRCH);
    platform::runloop::RunLoop::main()->runFor(0.02);
    EXPECT_FALSE(asked.answered);
}

// One chooser at a time: asked again while it is open, the open one is
// raised and the second request ends with nothing; no second helper runs.
TEST(HelperChooser, ASecondRequestBringsTheOpenChooserForward) {
    StandInHelper zenity("zenity", std::nullopt, 0, true);
    ScopedPath path(zenity.folder);
    DesktopFileChooser chooser(kParent, nullptr);
    std::vector<int> raised;
    chooser.setRaiser([&](int pid) { raised.push_back(pid); });
    Asked first, second;
    first.open(chooser, soundsetPanel("/"));
    ASSERT_TRUE(pumpUntil([&] { return zenity.pid() > 0; }));
    const pid_t pid = zenity.pid();
    second.open(chooser, soundsetPanel("/"));
    ASSERT_TRUE(pumpUntil([&] { return second.answered; }));
    EXPECT_EQ(second.answer, std::nullopt);
    EXPECT_EQ(raised, std::vector<int>{static_cast<int>(pid)});
    platform::runloop::RunLoop::main()->runFor(0.1);
    EXPECT_EQ(zenity.pid(), pid) << "no second helper was started";
    EXPECT_TRUE(first.request->isOpen());
    EXPECT_FALSE(first.answered);
    EXPECT_EQ(chooser.openCount(), 1u);
}

// A helper printing one huge line is logged in a line of bounded length.
TEST(HelperChooser, AHugeAnswerIsLoggedBounded) {
    StandInHelper zenity("zenity", std::string(60000, 'x'), 0);
    ScopedPath path(zenity.folder);
    DesktopFileChooser chooser(kParent, nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Asked asked;
    asked.open(chooser, soundsetPanel("/"));
    const bool answered = pumpUntil([&] { return asked.answered; });
    const std::string log = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    ASSERT_TRUE(answered);
    EXPECT_EQ(asked.answer, std::nullopt);
    size_t longest = 0;
    for (size_t at = 0; at < log.size();) {
        const size_t end = std::min(log.find('\n', at), log.size());
        longest = std::max(longest, end - at);
        at = end + 1;
    }
    EXPECT_LT(longest, 1000u) << "no log line carries the whole answer";
}

TEST(HelperChooser, WithNoChooserAtAllOneMessageSaysWhatToInstall) {
    ScopedPath path(velorin::test::makeTempDir("nothing"));
    platform::x11::HeadlessAlertPresenter alerts;
    DesktopFileChooser chooser(kParent, &alerts);
    Asked asked;
    asked.open(chooser, soundsetPanel("/"));
    EXPECT_FALSE(asked.answered);
    ASSERT_TRUE(pumpUntil([&] { return asked.answered; }));
    EXPECT_EQ(asked.answer, std::nullopt);
    EXPECT_EQ(chooser.lastChooser(), "none");
    ASSERT_EQ(alerts.shown().size(), 1u);
    EXPECT_EQ(alerts.shown()[0].message, DesktopFileChooser::kNoChooserMessage);
    for (const char* named : {"xdg-desktop-portal", "zenity", "kdialog"})
        EXPECT_NE(alerts.shown()[0].message.find(named), std::string::npos) << named;
}

}  // namespace
