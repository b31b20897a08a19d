// The bundle inside a host's process, run by velorin-claphost as a user's
// host runs it: what it leaves on the host's standard output and error, where
// its log goes, what it writes (the user's folders only: the machine's data
// folder is read-only to it) and what a restored session reports back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "TestEnv.h"
#include "ToolRun.h"

namespace {

namespace fs = std::filesystem;
using tooltest::ToolRun;
using velorin::test::readFile;

const std::string kHostedBundle = VELORIN_CLAP_PATH;

// A user of their own for the life of a test: a fresh home (data, state and
// configuration folders) and a machine data folder holding a whole copy of
// the staged product data, the factory presets and a "MIDI Programs" folder
// with a bank of its own.
class HostedUser {
public:
    HostedUser() {
        root = velorin::test::makeTempDir("hosted");
        home = root + "/home";
        machine = root + "/machine";
        presets = machine + "/Audio/Presets/z-ka/Velorin";
        fs::create_directories(home + "/Desktop");
        fs::create_directories(machine + "/z-ka/Velorin");
        fs::copy(VELORIN_DATA_STAGE, machine + "/z-ka/Velorin", fs::copy_options::recursive);
        fs::create_directories(presets);
        fs::copy(VELORIN_PRESETS_STAGE, presets, fs::copy_options::recursive);
        const std::string programs = presets + "/MIDI Programs";
        fs::create_directories(programs + "/Bank B");
        for (const char* name : {"Glass Pad.vxp", "Warm Pad.vxp"}) {
            fs::copy_file(presets + "/" + name, programs + "/" + name);
            fs::copy_file(presets + "/" + name, programs + "/Bank B/" + name);
        }
        set("HOME", home);
        set("XDG_DATA_HOME", home + "/.local/share");
        set("XDG_STATE_HOME", home + "/.local/state");
        set("XDG_CONFIG_HOME", home + "/.config");
        set("XDG_CACHE_HOME", home + "/.cache");
        set("XDG_DESKTOP_DIR", home + "/Desktop");
        set("XDG_DATA_DIRS", machine);
        set("VELORIN_LOG", std::nullopt);
    }
    ~HostedUser() {
        makeWritable(true);
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }
    HostedUser(const HostedUser&) = delete;
    HostedUser& operator=(const HostedUser&) = delete;

    void set(const std::string& name, const std::optional<std::string>& value) {
        const char* old = std::getenv(name.c_str());
        saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
    ToolRun host(const std::vector<std::string>& args) const { return tooltest::runTool(VELORIN_CLAPHOST, args); }
    // The plug-in's own log of the latest run, and of the run before it.
    std::string logFolder() const { return home + "/.local/state/velorin"; }
    std::string log() const { return readFile(logFolder() + "/Velorin-velorin-claphost.log"); }

    // Every entry below the machine folder with its size, mode and time.
    std::map<std::string, std::string> machineSnapshot() const {
        std::map<std::string, std::string> entries;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(machine)) {
            struct stat st {};
            ::lstat(e.path().c_str(), &st);
            std::ostringstream line;
            line << st.st_size << " " << std::oct << (st.st_mode & 07777) << std::dec << " " << st.st_mtim.tv_sec << "."
                 << st.st_mtim.tv_nsec;
            entries[e.path().string().substr(machine.size())] = line.str();
        }
        return entries;
    }
    // Takes write permission from the machine folder, as an installation
    // under /usr/local/share has none for its users (or gives it back).
    void makeWritable(bool writable) const {
        std::error_code ec;
        const fs::perm_options how = writable ? fs::perm_options::add : fs::perm_options::remove;
        const fs::perms write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
        fs::permissions(machine, write, how, ec);
        for (fs::recursive_directory_iterator it(machine, ec), end; !ec && it != end; it.increment(ec))
            fs::permissions(it->path(), write, how, ec);
    }

    std::string root, home, machine, presets;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// Standard output holds nothing but the host's report: lines that begin
// with the words the command reports with.
void expectOnlyReport(const ToolRun& run, const std::vector<std::string>& reportLines) {
    std::istringstream lines(run.out);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        bool known = false;
        for (const std::string& start : reportLines) known = known || line.rfind(start, 0) == 0;
        EXPECT_TRUE(known) << "not the host's: \"" << line << "\"";
    }
    EXPECT_GT(count, 0);
}

// Lines of the plug-in's log that report a failure, or a folder made or a
// file written below `machine`.
std::vector<std::string> failureLines(const std::string& log, const std::string& machine) {
    std::vector<std::string> found;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        bool failed = line.find(machine) != std::string::npos &&
                      (line.find("Creating") != std::string::npos || line.find("writ") != std::string::npos ||
                       line.find("ermission") != std::string::npos);
        for (const char* start : {"ERROR", "Error", "Can't", "Could not"}) failed = failed || line.rfind(start, 0) == 0;
        if (failed) found.push_back(line);
    }
    return found;
}

struct Command {
    std::vector<std::string> args;
    std::vector<std::string> report;  // the beginnings of the host's report lines
    bool instance = true;             // the command makes a plug-in instance
};

// The patch files below a folder: the factory bank and the program copies.
size_t presetFiles(const std::string& folder) {
    size_t n = 0;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(folder)) n += e.path().extension() == ".vxp";
    return n;
}

std::vector<Command> sessionCommands(const HostedUser& user) {
    const std::string dir = velorin::test::makeTempDir("hosted-run");
    return {
        {{"state-save", kHostedBundle, dir + "/a.state"}, {"saved "}},
        {{"state-load", kHostedBundle, dir + "/a.state", "--out", dir + "/b.state"}, {"loaded ", "after the load: ", "saved "}},
        {{"render", kHostedBundle, "--seconds", "0.5", "--program", "1", "--out", dir + "/out.wav"}, {"wrote ", "peak ", "speed "}},
        {{"editor", kHostedBundle, dir + "/editor.png", "--seconds", "0.3"}, {"editor ", "  "}},
        {{"presets", kHostedBundle, user.presets},
         {"provider ", "  ", "preset ", std::to_string(presetFiles(user.presets)) + " preset file(s), 0 failure(s)"},
         false},
    };
}

}  // namespace

TEST(HostedInstance, LeavesTheHostsStreamsToTheHostAndLogsToItsOwnFile) {
    HostedUser user;
    for (const Command& c : sessionCommands(user)) {
        SCOPED_TRACE(c.args[0]);
        const ToolRun run = user.host(c.args);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.err, "") << "the plug-in wrote to the host's standard error";
        expectOnlyReport(run, c.report);
        if (c.instance) {
            EXPECT_NE(user.log().find("Plugin API: 'CLAP'"), std::string::npos) << "the plug-in's log is in its own file";
        }
    }
    // One file per process: the latest run's, and the one before it rotated.
    std::vector<std::string> files;
    for (const fs::directory_entry& e : fs::directory_iterator(user.logFolder()))
        files.push_back(e.path().filename().string());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"Velorin-velorin-claphost.log", "Velorin-velorin-claphost.log.1"}));
    for (const std::string& file : files) EXPECT_LE(fs::file_size(user.logFolder() + "/" + file), 1u << 20);
}

TEST(HostedInstance, TheConsoleLogIsThereWhenAskedFor) {
    HostedUser user;
    const std::string dir = velorin::test::makeTempDir("hosted-console");
    const std::vector<std::string> save{"state-save", kHostedBundle, dir + "/a.state"};

    user.set("VELORIN_LOG", std::string("stderr"));
    ToolRun run = user.host(save);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.err.find("Plugin API: 'CLAP'"), std::string::npos) << run.err;
    expectOnlyReport(run, {"saved "});

    user.set("VELORIN_LOG", std::nullopt);
    run = user.host({"--verbose", "state-save", kHostedBundle, dir + "/b.state"});
    EXPECT_NE(run.err.find("Plugin API: 'CLAP'"), std::string::npos) << run.err;

    run = user.host({"--log", dir + "/plugin.log", "state-save", kHostedBundle, dir + "/c.state"});
    EXPECT_EQ(run.err, "");
    EXPECT_NE(readFile(dir + "/plugin.log").find("Plugin API: 'CLAP'"), std::string::npos);
}

TEST(HostedInstance, TheMachineDataFolderIsOnlyRead) {
    HostedUser user;
    user.makeWritable(false);
    const std::map<std::string, std::string> before = user.machineSnapshot();
    ASSERT_GT(before.size(), 20u);
    for (const Command& c : sessionCommands(user)) {
        SCOPED_TRACE(c.args[0]);
        const ToolRun run = user.host(c.args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(failureLines(user.log(), user.machine), std::vector<std::string>{});
    }
    const std::map<std::string, std::string> after = user.machineSnapshot();
    for (const auto& [path, entry] : after) {
        const auto was = before.find(path);
        EXPECT_TRUE(was != before.end() && was->second == entry) << "changed or new in the machine folder: " << path;
    }
    EXPECT_EQ(after.size(), before.size());
    // What the engine made went to the user's own folders.
    EXPECT_EQ(readFile(user.home + "/.local/share/z-ka/Velorin/Midi.Bank.Cache.txt"),
              "// Cache file that speeds up loading of MIDI Banks\n\n\n#Banks: up to date\nBank 0: Bank B (2)\n");
}

// A host restoring a session creates the instance, loads the state it saved
// and runs it: the instance reports no change of its own (Qtractor would ask
// to save a session the user only opened).
TEST(HostedInstance, ARestoredSessionReportsNoChange) {
    HostedUser user;
    const std::string dir = velorin::test::makeTempDir("hosted-restore");
    ASSERT_EQ(user.host({"state-save", kHostedBundle, dir + "/first.state"}).exitCode, 0);
    // A factory preset under its program name, as a session holds it.
    ASSERT_TRUE(velorin::test::writeFile(dir + "/glass.state",
                                         "#pgm=Glass Pad\n" + readFile(user.presets + "/Glass Pad.vxp")));
    for (const char* state : {"first", "glass"}) {
        SCOPED_TRACE(state);
        const std::string in = dir + "/" + state + ".state";
        const ToolRun load = user.host({"state-load", kHostedBundle, in, "--out", in + ".again"});
        ASSERT_EQ(load.exitCode, 0) << load.err;
        EXPECT_NE(load.out.find("after the load: 0 mark_dirty, 0 parameter value event(s)\n"), std::string::npos)
            << load.out;
        const ToolRun reload = user.host({"state-load", kHostedBundle, in + ".again", "--out", in + ".third"});
        EXPECT_NE(reload.out.find("after the load: 0 mark_dirty, 0 parameter value event(s)\n"), std::string::npos)
            << reload.out;
        EXPECT_TRUE(readFile(in + ".again") == readFile(in + ".third")) << "save, load, save differ";
    }
}
