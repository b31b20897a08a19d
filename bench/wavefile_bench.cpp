// Cost of the wave files: reading a 256-frame wavetable file, importing it
// into a 256-frame table through a wave script, and writing it.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem/operations.hpp>

#include "OrvexFrame/script/OX_WavFile.h"
#include "OrvexFrame/script/OX_WavLoader.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

// The import benchmark repeats these two sizes as plain numbers (256, 2048, End=255 and the index
// it reads), so a change here has to be made there too.
constexpr uint32_t kFrames = 256;
constexpr uint32_t kSamples = 2048;

// A folder with a 256-frame float table, removed when the program ends.
struct TableFolder {
    // mkdtemp fills in the X's in place, which is why the pattern is a writable array. It returns
    // null on failure, and folder then stays empty.
    TableFolder() {
        char pattern[] = "/tmp/velorin-bench-wavefile-XXXXXX";
        if (const char* made = mkdtemp(pattern)) folder = made;
        std::vector<float> samples(size_t(kFrames) * kSamples);
        // Each frame is a sine whose cycle count is 1 plus the frame number modulo 7: frame 0
        // holds one cycle, frame 6 seven, and frame 7 one again.
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = float(std::sin(6.283185307179586 * double(i % kSamples) / kSamples * (1 + i / kSamples % 7)));
        OX_WaveRef ref;
        ref.cycleCount = kFrames;
        ref.samplesPerCycle = kSamples;
        OX_STD::logMuted = 1;
        writeWavFile(ref, path().c_str(), "bench", samples.data());
        OX_STD::logMuted = 0;
    }
    // The error_code overload reports a failed removal through its argument instead of throwing
    // out of a destructor, and an empty folder name skips the removal.
    ~TableFolder() {
        boost::system::error_code ignored;
        if (!folder.empty()) boost::filesystem::remove_all(folder, ignored);
    }
    std::string path() const { return folder + "/table.wav"; }
    std::string folder;
};

// Built on the first call and then shared, so the table is written once, outside the timed loops.
const TableFolder& tableFolder() {
    static TableFolder t;
    return t;
}

void BM_ReadWavetableFile256Frames(benchmark::State& state) {
    // Called before the log is muted, because the first call runs the constructor, which leaves
    // logMuted at 0. The other two benchmarks keep the same order.
    const std::string path = tableFolder().path();
    OX_STD::logMuted = 1;
    OX_WavData wav;
    for (auto _ : state) {
        if (!readWavFile(wav, path.c_str())) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(wav.samples.getChannel(0));
    }
    OX_STD::logMuted = 0;
}
BENCHMARK(BM_ReadWavetableFile256Frames)->Unit(benchmark::kMillisecond);

void BM_ImportWavetableFile256Frames(benchmark::State& state) {
    const TableFolder& t = tableFolder();
    // The script text is passed in directly and nothing here writes this file; the path only
    // places the script in the folder that holds table.wav.
    const std::string script = t.folder + "/import.zkm";
    OX_STD::logMuted = 1;
    for (auto _ : state) {
        // A new loader for each pass, so its construction and destruction are part of the measured
        // time.
        auto loader = std::make_unique<OX_WavLoader>();
        std::snprintf(loader->scriptPath, sizeof loader->scriptPath, "%s", script.c_str());
        const int32_t result = loader->runWaveScript(256, 2048, "Import End=255 \"table.wav\"", nullptr);
        if (result != 0) state.SkipWithError(loader->message);
        benchmark::DoNotOptimize(loader->mainTable[2048 * 255 + 7]);
    }
    OX_STD::logMuted = 0;
}
BENCHMARK(BM_ImportWavetableFile256Frames)->Unit(benchmark::kMillisecond);

void BM_WriteWavetableFile256Frames(benchmark::State& state) {
    const TableFolder& t = tableFolder();
    std::vector<float> samples(size_t(kFrames) * kSamples, 0.25f);
    OX_WaveRef ref;
    ref.cycleCount = kFrames;
    ref.samplesPerCycle = kSamples;
    // A name of its own, so that the table the other benchmarks read is not overwritten.
    const std::string path = t.folder + "/written.wav";
    OX_STD::logMuted = 1;
    for (auto _ : state)
        if (!writeWavFile(ref, path.c_str(), "bench", samples.data())) state.SkipWithError("write failed");
    OX_STD::logMuted = 0;
}
BENCHMARK(BM_WriteWavetableFile256Frames)->Unit(benchmark::kMillisecond);

}  // namespace
