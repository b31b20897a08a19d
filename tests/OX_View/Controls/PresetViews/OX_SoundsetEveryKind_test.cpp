// A sound set with every kind of content, installed by a user who does not own
// the machine's folders: every part lands in the user's own folders, nothing
// in the machine's, and the part of the product that reads each kind finds
// it there (module and tuning lists, the NKS folder, the wavetable tree, the
// help menu's guide and folders) beside what an administrator's install left
// in the machine's folders.
//
// The install runs in a child process: as the user "nobody" when the tests
// run as root (the machine's folders stay root's), else with the machine's
// folders made read-only.
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "OX_View/Controls/buttons/OX_View_Button.h"
#include "OX_View/Controls/buttons/OX_View_WavetableSelector.h"
#include "OX_View/Controls/common/ControlTestKit.h"
#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/files/OX_ArchiveLimits.h"
#include "OrvexFrame/std/OX_STD.h"
#include "RawZip.h"
#include "TestEnv.h"
#include "archives/OX_InstallWorker.h"
#include "platform/os/Workspace.h"
#include "presets/PresetListTestKit.h"

namespace everykind {

namespace bfs = boost::filesystem;
namespace fa = OX_FileArchive;

// Runs `body` in a child process; its exit code, or minus the signal that
// ended it. The child never returns into the test program.
int inChild(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) return -1000;
    if (pid == 0) {
        int code = 125;
        try {
            code = body();
        } catch (...) {
        }
        std::fflush(nullptr);
        std::_Exit(code);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFSIGNALED(status) ? -WTERMSIG(status) : WEXITSTATUS(status);
}

// Points the user's and the machine's folders below `root` while it lives.
class Folders {
public:
    explicit Folders(const std::string& root) {
        for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_STATE_HOME"})
            if (const char* v = std::getenv(name)) saved[name] = v;
        ::setenv("XDG_DATA_HOME", (root + "/user").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (root + "/machine").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
    }
    ~Folders() {
        for (const char* name : {"XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_STATE_HOME"}) {
            const auto it = saved.find(name);
            if (it != saved.end()) ::setenv(name, it->second.c_str(), 1);
            else ::unsetenv(name);
        }
    }

private:
    std::map<std::string, std::string> saved;
};

std::vector<std::string> filesBelow(const std::string& root) {
    std::vector<std::string> files;
    boost::system::error_code ec;
    for (bfs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (bfs::is_regular_file(it->symlink_status()))
            files.push_back(it->path().lexically_relative(root).generic_string());
    std::sort(files.begin(), files.end());
    return files;
}

// The file paths a module or tuning list shows in one of its folders.
std::vector<std::string> listed(ModulePresetList& list, const std::string& folder) {
    std::vector<std::string> paths;
    PresetFolder* f = list.findFolderByDBPath(folder);
    if (!f) return paths;
    list.setSelectedFolder(f, true);
    for (const PresetListItem& row : list.getItems()) paths.push_back(row.getFilePath());
    return paths;
}

bool contains(const std::vector<std::string>& all, const std::string& one) {
    return std::find(all.begin(), all.end(), one) != all.end();
}

// Every file of the wavetable tree by its path below the wavetable folders.
void collectTables(WaveTableTree* node, std::vector<std::string>& out) {
    for (WaveTableTree* c = node ? node->firstChildNode() : nullptr; c; c = c->nextNode()) {
        if (c->isFolder) collectTables(c, out);
        else out.push_back(WaveTableTree::relativePath(c));
    }
}

}  // namespace everykind

TEST(SoundsetEveryKind, InstallsForAUserWhoDoesNotOwnTheMachineFoldersAndEachKindIsRead) {
    using namespace everykind;
    viewtest::Quiet quiet;
    // Outside the test program's private folder, which another user cannot enter.
    char made[] = "/tmp/velorin-everykind-XXXXXX";
    ASSERT_NE(::mkdtemp(made), nullptr);
    const std::string root = made;
    ::chmod(made, 0755);
    const std::string machine = root + "/machine", user = root + "/user";
    for (const std::string& folder : {user, root + "/state", root + "/sets"}) bfs::create_directories(folder);

    // What an administrator's install put into the machine's folders: the
    // product's guide, module and tuning presets, a wavetable, and an NKS
    // folder (so NKS content of sets is installed too).
    const std::map<std::string, std::string> adminFiles = {
        {"doc/z-ka/Velorin/Velorin user guide.md", "# guide"},
        {"z-ka/Velorin/Modules/Warble/Admin.vxp", "/*@Meta\n\n*/\n"},
        {"z-ka/Tunefiles/Admin.tun", "! admin"},
        {"z-ka/Velorin/Wavetables/Admin/a.wav", "RIFF"},
    };
    for (const auto& [path, bytes] : adminFiles) ASSERT_TRUE(velorin::test::writeFile(machine + "/" + path, bytes));
    bfs::create_directories(machine + "/z-ka/Velorin/NKS/Velorin");

    velorin::test::RawZip set;
    set.add("config.json", R"({"type": "zka-soundset", "title": "Kit", "main_product": "Velorin",
                              "sub_product": ["Velorin"], "revision": 1})");
    // Entry -> where it belongs, below the user's data folder.
    const std::map<std::string, std::string> kinds = {
        {"Presets/Velorin/Kit/Warm.vxp", "Audio/Presets/z-ka/Velorin/Kit/Warm.vxp"},
        {"Modules/Warble/Kit.vxp", "z-ka/Velorin/Modules/Warble/Kit.vxp"},
        {"Tunefiles/Kit/Kit.tun", "z-ka/Tunefiles/Kit/Kit.tun"},
        {"Wavetables/Kit/Saw.wav", "z-ka/Velorin/Wavetables/Kit/Saw.wav"},
        {"Documentation/Kit Guide.pdf", "doc/z-ka/Velorin/Kit Guide.pdf"},
        {"NKS Presets/Velorin/Kit/Warm.nksf", "z-ka/Velorin/NKS/Velorin/Kit/Warm.nksf"},
        {"NKS Previews/Velorin/Kit/Warm.nksf.ogg", "z-ka/Velorin/NKS/Velorin/Kit/.previews/Warm.nksf.ogg"},
    };
    for (const auto& [entry, destination] : kinds) set.add(entry, "bytes of " + entry);
    const std::string zip = root + "/sets/Kit.zka-soundset";
    set.write(zip);

    const bool asRoot = ::geteuid() == 0;
    constexpr uid_t kNobody = 65534;
    if (asRoot) {
        // A real other user: the machine's folders stay root's.
        for (const std::string& own : {user, root + "/state"}) ASSERT_EQ(::chown(own.c_str(), kNobody, kNobody), 0);
    } else {
        // This user is the other one: the machine's folders become read-only.
        for (const std::string& f : {machine + "/z-ka/Velorin", machine + "/z-ka", machine + "/doc", machine})
            ::chmod(f.c_str(), 0555);
    }
    const std::vector<std::string> machineBefore = filesBelow(machine);

    const int code = inChild([&] {
        OX_STD::logMuted = 1;
        if (asRoot && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) return 20;
        ::setenv("HOME", user.c_str(), 1);
        Folders folders(root);
        fa::Limits limits;
        limits.freeSpaceReserve = 0;  // not about the machine's disk
        fa::ScopedArchiveLimits scoped(limits);
        auto progress = std::make_shared<OX_DisplayInfo::SingleReporterProgress>();
        auto context = std::make_shared<fa::InstallThreadContext>();
        context->mode = fa::Backup;
        context->productInfo = {"z-ka", "Velorin", "Velorin", true};
        fa::installThreadMain({zip}, fa::Quiet, progress, context, nullptr);
        return std::string(progress->getText()) == fa::kInstallDone && context->errorCount == 0 ? 0 : 21;
    });
    EXPECT_EQ(code, 0) << "the install as a user who does not own the machine's folders";
    for (const auto& [entry, destination] : kinds)
        EXPECT_EQ(velorin::test::readFile(user + "/" + destination), "bytes of " + entry) << entry;
    EXPECT_EQ(filesBelow(machine), machineBefore) << "nothing written into the machine's folders";

    Folders folders(root);
    {
        // Module and tuning presets: the user's folder beside the machine's.
        velorin::test::ManagerReset reset;
        velorin::test::FakeListHost host("Velorin");
        auto& manager = OX_PresetManagerImpl::getInstance();
        auto modules = manager.createModulePresetList(&host, "Warble", "Warble", 2, 0);
        EXPECT_TRUE(contains(listed(*modules, "/User"), user + "/z-ka/Velorin/Modules/Warble/Kit.vxp"));
        EXPECT_TRUE(contains(listed(*modules, "/Local"), machine + "/z-ka/Velorin/Modules/Warble/Admin.vxp"));
        auto tunings = manager.createModulePresetList(&host, "Tuning", "Tuning", 4, 0);
        EXPECT_TRUE(contains(listed(*tunings, "/User/Kit"), user + "/z-ka/Tunefiles/Kit/Kit.tun"));
        EXPECT_TRUE(contains(listed(*tunings, "/Local"), machine + "/z-ka/Tunefiles/Admin.tun"));
        // NKS: the installed preset lies where the product keeps its own.
        const std::optional<std::string> nks = modules->getNKSPresetPath("Kit/Warm.nksf");
        ASSERT_TRUE(nks);
        EXPECT_EQ(*nks, user + "/z-ka/Velorin/NKS/Velorin/Kit/Warm.nksf");
        EXPECT_TRUE(bfs::is_regular_file(*nks));
    }
    {
        // Wavetables: one tree over both folders.
        controltest::BenchOf<> bench;
        OX_ProcessDescription d{};
        std::strncpy(d.makerName, "z-ka", sizeof d.makerName - 1);
        std::strncpy(d.productName, "Velorin", sizeof d.productName - 1);
        std::strncpy(d.productTitle, "Velorin", sizeof d.productTitle - 1);
        bench.vm.setProcessDescription(&d);
        std::vector<std::string> tables;
        collectTables(OX_View_WavetableSelector::buildWaveTableTree(&bench.vm, true), tables);
        OX_View_WavetableSelector::resetWaveTableTree();
        std::sort(tables.begin(), tables.end());
        EXPECT_EQ(tables, (std::vector<std::string>{"Admin/a.wav", "Kit/Saw.wav"}));

        // Documentation: the help menu opens the product's guide and both folders.
        std::vector<std::vector<std::string>> launched;
        ::setenv("DISPLAY", ":99", 1);
        platform::os::setLauncherForTesting([&](const std::vector<std::string>& argv) {
            launched.push_back(argv);
            return true;
        });
        auto* help = bench.add<OX_View_Button>(OX_Rect{10, 10, 26, 12}, "Help");
        help->setAction(0x5F776562u, "", false);  // '_web'
        for (const char* entry : {"", "User Guide", "Sound Set Docs"}) {
            if (*entry) bench.menus.choose(entry);
            bench.press(20, 15);
            bench.release(20, 15);
        }
        platform::os::setLauncherForTesting(nullptr);
        ::unsetenv("DISPLAY");
        EXPECT_EQ(bench.menus.lastMenuText(), "User Guide\nDocs Folder\nSound Set Docs\n-\nInstall Soundset...\n");
        ASSERT_EQ(launched.size(), 2u);
        EXPECT_EQ(launched[0].back(), machine + "/doc/z-ka/Velorin/Velorin user guide.md");
        EXPECT_NE(launched[1].back().find(user + "/doc/z-ka/Velorin"), std::string::npos) << launched[1].back();
    }

    if (!asRoot)
        for (const std::string& f : {machine, machine + "/doc", machine + "/z-ka", machine + "/z-ka/Velorin"})
            ::chmod(f.c_str(), 0755);
    boost::system::error_code ec;
    bfs::remove_all(root, ec);
}
