#include "TestEnv.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

namespace velorin::test {
namespace {

std::string& rootStorage() {
    static std::string root;
    return root;
}

void removeRoot() {
    const std::string& r = rootStorage();
    // Only the process that made the folder removes it (forked children exit
    // through _exit or share the parent's atexit list otherwise).
    static const pid_t owner = getpid();
    if (!r.empty() && getpid() == owner) {
        std::error_code ec;
        fs::remove_all(r, ec);
    }
}

}  // namespace

// Runs before any static initialiser of the code under test can log or look up
// a folder.
__attribute__((constructor(101))) static void setUpTestHome() {
    // A death-test child is this binary run again by its test process: it
    // makes its folder inside the parent's, which the parent removes even
    // when the child dies without running its exit handlers.
    const char* parent = std::getenv("VELORIN_TEST_ROOT");
    const char* tmp = std::getenv("TMPDIR");
    std::error_code ec;
    std::string pattern = parent && *parent && fs::is_directory(parent, ec)
                              ? std::string(parent) + "/child-XXXXXX"
                              : std::string(tmp && *tmp ? tmp : "/tmp") + "/velorin-test-XXXXXX";
    char* made = mkdtemp(pattern.data());
    if (!made) {
        std::perror("mkdtemp");
        std::abort();
    }
    rootStorage() = made;
    setenv("VELORIN_TEST_ROOT", made, 1);
    const std::string home = rootStorage() + "/home";
    fs::create_directories(home + "/Desktop");
    fs::create_directories(rootStorage() + "/machine");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    setenv("XDG_STATE_HOME", (home + "/.local/state").c_str(), 1);
    // The plug-in's log goes where it would for a user, never where the
    // caller's environment points it.
    unsetenv("VELORIN_LOG");
    setenv("XDG_DATA_DIRS", (rootStorage() + "/machine").c_str(), 1);
    setenv("XDG_DESKTOP_DIR", (home + "/Desktop").c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // Nor the desktop's scale, which an editor takes when its host names none.
    unsetenv("GDK_SCALE");
    unsetenv("QT_SCALE_FACTOR");
    unsetenv("QT_SCREEN_SCALE_FACTORS");
    // Nor the user's session bus: a test that needs one starts its own.
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + rootStorage() + "/no-session-bus").c_str(), 1);
    unsetenv("XDG_RUNTIME_DIR");
    std::atexit(removeRoot);
}

const std::string& homeRoot() { return rootStorage(); }

std::string makeTempDir(const std::string& hint) {
    static std::atomic<int> counter{0};
    std::string dir = rootStorage() + "/" + hint + "-" + std::to_string(getpid()) + "-" +
                      std::to_string(counter.fetch_add(1));
    fs::create_directories(dir);
    return dir;
}

bool writeFile(const std::string& path, const std::string& bytes) {
    std::error_code ec;
    fs::path p(path);
    if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string fixturePath(const std::string& relative) {
#ifdef VELORIN_FIXTURES
    return std::string(VELORIN_FIXTURES) + "/" + relative;
#else
    return "tests/fixtures/" + relative;
#endif
}

std::string dataPath(const std::string& relative) {
    // tests/fixtures/../../data
    return (fs::path(fixturePath("")).parent_path().parent_path().parent_path() / "data" / relative).string();
}

bool installKnobScript() {
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    if (!dirs) return false;
    const std::string machine = dirs;
    const std::filesystem::path script =
        std::filesystem::path(machine.substr(0, machine.find(':'))) / "z-ka" / "Velorin" / "Scripts" / "Velorin.txt";
    return writeFile(script.string(),
                     "CONTROL type='Pane' name='Main' bounds='0.00 0.00 400.00 300.00' parent='root' "
                     "layerMask='ffffffff'\n"
                     "CONTROL type='Knob' name='Knob' bounds='100.00 100.00 60.00 60.00' parent='Main' "
                     "layerMask='ffffffff'\n"
                     "PARAMETER control='Knob' port='Knob Value' module='Osc1' parameter='Tune'\n");
}

}  // namespace velorin::test
