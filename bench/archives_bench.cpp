// Sound-set archives at the size the limits allow: 100,000 members (the
// most an archive may hold) read, indexed and installed. The budget: the
// whole install in seconds, each member found in constant time.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <zip.h>

#include <boost/filesystem/operations.hpp>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "OrvexFrame/files/OX_ArchiveLimits.h"
#include "OrvexFrame/files/OX_FileArchive.h"
#include "OrvexFrame/std/OX_STD.h"
#include "archives/OX_DisplayInfo.h"
#include "archives/OX_InstallWorker.h"

namespace {

namespace bfs = boost::filesystem;
namespace fa = OX_FileArchive;

constexpr int kMembers = 100000;

// VELORIN_BENCH_SETS, when it names a folder, keeps everything a run makes
// there: the sets, written once for every later run, and the run's scratch
// folder with what it installed (the caller removes it). Then a count of an
// install's system calls (strace -f -c) holds neither the writing of the set
// nor the removal of the installed files.
const char* keptFolder() {
    const char* kept = std::getenv("VELORIN_BENCH_SETS");
    return kept && *kept && bfs::is_directory(kept) ? kept : nullptr;
}

// A scratch folder for the whole run, with the user's and the machine's
// folders pointed into it; removed (with the 100,000 installed files) when
// the program ends.
struct Scratch {
    Scratch() {
        std::string pattern = std::string(keptFolder() ? keptFolder() : "/tmp") + "/velorin-bench-archives-XXXXXX";
        if (!::mkdtemp(pattern.data())) std::abort();
        path = pattern;
        ::setenv("XDG_DATA_HOME", (path + "/user").c_str(), 1);
        ::setenv("XDG_DATA_DIRS", (path + "/machine").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (path + "/state").c_str(), 1);
        bfs::create_directories(path + "/machine/z-ka/Velorin");
    }
    ~Scratch() {
        if (keptFolder()) return;
        boost::system::error_code ec;
        bfs::remove_all(path, ec);
    }
    std::string path;
};

const std::string& scratch() {
    static const Scratch root;
    return root.path;
}

std::string setFolder() { return keptFolder() ? std::string(keptFolder()) : scratch(); }

// A set of `count` presets (the config is one more member) in folders of a
// hundred, written once.
std::string bigSet(int count) {
    const std::string path = setFolder() + "/Big" + std::to_string(count) + ".zka-soundset";
    if (bfs::exists(path)) return path;
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    static const std::string config =
        R"({"type": "zka-soundset", "title": "Big", "main_product": "Velorin", "sub_product": ["Velorin"]})";
    zip_file_add(zip, "config.json", zip_source_buffer(zip, config.data(), config.size(), 0), ZIP_FL_ENC_UTF_8);
    static const std::string body = "#OX=Velorin\n#cm=Osc1\nVol=0.50\n";
    for (int i = 1; i < count; ++i) {
        const std::string name = "Presets/Velorin/Big/F" + std::to_string(i / 100) + "/P" + std::to_string(i) + ".vxp";
        zip_source_t* source = zip_source_buffer(zip, body.data(), body.size(), 0);
        const zip_int64_t at = zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
        zip_set_file_compression(zip, static_cast<zip_uint64_t>(at), ZIP_CM_STORE, 0);
    }
    zip_close(zip);
    return path;
}

// Opening the archive and finding every member once by its name.
void BM_ArchiveLoadAndFindEveryMember(benchmark::State& state) {
    OX_STD::logMuted = 1;
    const std::string path = bigSet(kMembers);
    for (auto _ : state) {
        fa::ZIP::Reader reader;
        reader.load(path, fa::Reader::RootPathType::Contents);
        size_t found = 0;
        for (const fa::Entry& e : reader.entries()) found += reader.findEntry(e.path) == &e;
        benchmark::DoNotOptimize(found);
        state.counters["members"] = static_cast<double>(reader.entries().size());
    }
}
BENCHMARK(BM_ArchiveLoadAndFindEveryMember)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole install of a set into empty folders: read, planned, every
// member extracted (a temporary file each, checked and renamed), the
// receipt written.
void installSet(benchmark::State& state, int members) {
    OX_STD::logMuted = 1;
    fa::Limits limits;
    limits.freeSpaceReserve = 0;
    fa::ScopedArchiveLimits anySpace(limits);
    const std::string path = bigSet(members);
    std::string outcome;
    // The process's own time in the kernel and outside it, for the timed
    // part only (the removal of the last run's files is not timed).
    double userSeconds = 0, systemSeconds = 0;
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * t.tv_usec; };
    for (auto _ : state) {
        state.PauseTiming();
        boost::system::error_code ec;
        bfs::remove_all(scratch() + "/user", ec);
        state.ResumeTiming();
        rusage before{}, after{};
        ::getrusage(RUSAGE_SELF, &before);
        auto progress = std::make_shared<OX_DisplayInfo::SingleReporterProgress>();
        auto context = std::make_shared<fa::InstallThreadContext>();
        context->mode = fa::Backup;
        context->productInfo = {"z-ka", "Velorin", "Velorin", true};
        fa::installThreadMain({path}, fa::Quiet, progress, context, nullptr);
        outcome = progress->getText();
        ::getrusage(RUSAGE_SELF, &after);
        userSeconds += seconds(after.ru_utime) - seconds(before.ru_utime);
        systemSeconds += seconds(after.ru_stime) - seconds(before.ru_stime);
    }
    state.counters["user_s"] = benchmark::Counter(userSeconds, benchmark::Counter::kAvgIterations);
    state.counters["system_s"] = benchmark::Counter(systemSeconds, benchmark::Counter::kAvgIterations);
    state.SetLabel(outcome);
}

void BM_InstallTheLargestSet(benchmark::State& state) { installSet(state, kMembers); }
BENCHMARK(BM_InstallTheLargestSet)->Unit(benchmark::kSecond)->Iterations(1);

// A tenth of it: the size to count an install's system calls per member on.
void BM_InstallATenthOfTheLargestSet(benchmark::State& state) { installSet(state, kMembers / 10); }
BENCHMARK(BM_InstallATenthOfTheLargestSet)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
