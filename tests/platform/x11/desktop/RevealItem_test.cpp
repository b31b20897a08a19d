// Revealing an item: selected by the file manager on the session bus
// (org.freedesktop.FileManager1.ShowItems) where one owns that name, its
// folder through xdg-open otherwise.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "TestEnv.h"
#include "platform/os/FileURL.h"
#include "platform/os/Workspace.h"
#include "platform/runloop/RunLoop.h"
#include "platform/x11/desktop/DesktopBus.h"

namespace {

using desktop_test::PrivateSessionBus;
using desktop_test::ServedConnection;

// The file manager's one method, recorded.
struct StandInFileManager {
    // One entry per ShowItems call, in order of arrival. A call whose list cannot be read, or is
    // empty, still adds an empty entry, so the size counts calls.
    std::vector<std::vector<std::string>> shown;
    ServedConnection connection;

    bool start(std::string& why) {
        if (!connection.open("org.freedesktop.FileManager1", why)) return false;
        // Static because sd-bus keeps a pointer to the table instead of copying it. "ass" means an
        // array of strings (the URIs) followed by one more string, which the handler leaves
        // unread.
        static const sd_bus_vtable vtable[] = {
            SD_BUS_VTABLE_START(0),
            SD_BUS_METHOD("ShowItems", "ass", "", &StandInFileManager::onShowItems, SD_BUS_VTABLE_UNPRIVILEGED),
            SD_BUS_VTABLE_END};
        // `this` comes back as the handler's `data`, so the struct must stay where it is while the
        // connection is served.
        return sd_bus_add_object_vtable(connection.bus, nullptr, "/org/freedesktop/FileManager1",
                                        "org.freedesktop.FileManager1", vtable, this) >= 0;
    }
    static int onShowItems(sd_bus_message* m, void* data, sd_bus_error*) {
        char** uris = nullptr;
        std::vector<std::string> got;
        if (sd_bus_message_read_strv(m, &uris) >= 0 && uris) {
            // sd_bus_message_read_strv hands over both the strings and the array that holds them,
            // so each string is freed once copied and the array after the loop.
            for (char** u = uris; *u; ++u) got.emplace_back(*u), std::free(*u);
            std::free(uris);
        }
        static_cast<StandInFileManager*>(data)->shown.push_back(got);
        return sd_bus_reply_method_return(m, "");
    }
};

struct Session {
    // DISPLAY and the launcher belong to the whole process, so the destructor resets both, even
    // when an ASSERT leaves the test early.
    Session() { ::setenv("DISPLAY", ":99", 1); }
    ~Session() {
        ::unsetenv("DISPLAY");
        platform::os::setLauncherForTesting({});
    }
};

TEST(RevealItem, TheFileManagerOnTheBusSelectsTheItemElseItsFolderOpens) {
    if (platform::os::findExecutable("dbus-daemon").empty()) GTEST_SKIP() << "dbus-daemon is not installed";
    PrivateSessionBus bus;
    std::string why;
    ASSERT_TRUE(bus.start(why)) << why;
    Session session;
    std::vector<std::vector<std::string>> launched;
    // Records the command and reports success, so no real xdg-open is started.
    platform::os::setLauncherForTesting([&](const std::vector<std::string>& argv) {
        launched.push_back(argv);
        return true;
    });
    const std::string dir = velorin::test::makeTempDir("reveal") + "/My 'Presets' $x";
    const std::string file = dir + "/A #1.vxp";
    velorin::test::writeFile(file, "x");

    // No file manager on the bus: the folder opens.
    EXPECT_TRUE(platform::os::revealItem(file));
    EXPECT_EQ(launched, (std::vector<std::vector<std::string>>{{"xdg-open", dir}}));

    // The name gains an owner only now, so the same call on the same file takes the other way from
    // here on.
    StandInFileManager manager;
    ASSERT_TRUE(manager.start(why)) << why;
    EXPECT_TRUE(platform::os::revealItem(file));
    // The slash at the end is dropped on the way: the URI expected below is built from `dir`
    // without it.
    EXPECT_TRUE(platform::os::revealItem(dir + "/"));
    // revealItem has returned before the calls are recorded, so the loop is run until both have
    // arrived, for 30 seconds at most.
    EXPECT_TRUE(platform::runloop::RunLoop::main()->runUntil([&] { return manager.shown.size() == 2; }, 30.0));
    EXPECT_EQ(manager.shown, (std::vector<std::vector<std::string>>{
                                 {platform::os::fileURLFromPath(file).absoluteString},
                                 {platform::os::fileURLFromPath(dir, false).absoluteString}}));
    EXPECT_EQ(launched.size(), 1u) << "xdg-open was not run again";
    // An item that does not exist is refused even with a file manager on the bus.
    EXPECT_FALSE(platform::os::revealItem(dir + "/missing.vxp"));
}

}  // namespace
