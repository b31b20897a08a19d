// A full preset scan of 10,000 generated presets in 20 folders (each with a
// meta block of author, bank and two category tags), warm file cache:
// walk, parse, one write transaction. Reports presets per second.
#include <benchmark/benchmark.h>

#include <boost/filesystem.hpp>

#include <fstream>
#include <string>

#include "OrvexFrame/std/OX_STD.h"
#include "presets/OX_PresetDatabase.h"

namespace {

namespace fs = boost::filesystem;

constexpr int kPresets = 10000;

struct Library {
    fs::path root = fs::temp_directory_path() / fs::unique_path("velorin-presets-bench-%%%%%%");
    Library() {
        fs::create_directories(root / "Local");
        fs::create_directories(root / "User");
        std::ofstream(root / "Bench_Presets.tags")
            << "Favourites: 98\n\nCategories:\n'Bass:Sub, Synth, Pads:Warm, Cold'\n\nFeatures:\n'Mono, Poly'\n";
        std::ofstream(root / "Bench_Presets.nksmap") << "Synth\nNKSVersion=1.5\n";
        for (int i = 0; i < kPresets; ++i) {
            const fs::path folder = root / "Local" / ("Folder" + std::to_string(i % 20));
            if (i < 20) fs::create_directories(folder);
            std::ofstream(folder / ("Preset " + std::to_string(i) + ".vxp"))
                << "/*@Meta\n\nBank:\n'Bank " << i % 13 << "'\n\nAuthor:\n'Author " << i % 7
                << "'\n\nCategories:\n'Bass:Sub, Pads:Warm'\n\nFeatures:\n'Mono'\n\n*/\n#OX=Velorin\n#Vers=1\n";
        }
    }
    ~Library() {
        boost::system::error_code ec;
        fs::remove_all(root, ec);
    }
};

void BM_FullScan(benchmark::State& state) {
    OX_STD::logMuted = 1;
    Library lib;
    OX_Presets::Database db((lib.root / "Bench_Presets.presetsdb").string());
    db.addPresetRoot("/Local", (lib.root / "Local").string());
    db.addPresetRoot("/User", (lib.root / "User").string());
    db.initialize((lib.root / "Bench_Presets.tags").string(), (lib.root / "Bench_Presets.nksmap").string(), false,
                  false, false);
    db.waitForScan();  // the first scan warms the file cache
    db.timerCallback();
    for (auto _ : state) {
        if (!db.startScan(false, false, false)) state.SkipWithError("scan did not start");
        db.waitForScan();
        db.timerCallback();
    }
    state.counters["presets/s"] =
        benchmark::Counter(static_cast<double>(kPresets) * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FullScan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
