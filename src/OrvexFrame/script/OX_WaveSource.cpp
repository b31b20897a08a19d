/*
 * Turns a path into cycles of samples, either by running a wavetable script or by reading a WAV
 * file and cutting it by a length marker in its name. loadWaveSource checks the path and its
 * extension, then takes one of the two branches. The script branch reads the whole text into
 * memory and runs it on the loader inside the source, after which the loader's main table serves
 * as the samples. Neither branch copies samples: source.samples points into data reached through
 * the source, so the source must outlive its readers. The OX_WaveRef carries only counts and is
 * filled in on success alone.
 */
#include "OrvexFrame/script/OX_WaveSource.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

#include <boost/filesystem/operations.hpp>
#include <boost/filesystem/path.hpp>
#include <boost/system/error_code.hpp>

#include "OrvexFrame/std/OX_Memory.h"
#include "OrvexFrame/std/OX_STD.h"

namespace fs = boost::filesystem;

namespace {

constexpr const char* kTag = "OrvexFrame/OX_WavLoader";

// Keeps at most capacity - 1 bytes and always terminates, so ten characters going into an array of
// eight leave seven. The capacity must be at least 1, as 0 would wrap around in the subtraction.
void copyCut(char* out, size_t capacity, const char* text) {
    size_t n = std::strlen(text);
    if (n >= capacity) n = capacity - 1;
    std::memcpy(out, text, n);
    out[n] = 0;
}

// The last path component (everything after the last '/').
const char* fileNamePart(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

}  // namespace

// Case does not matter and the marker may stand anywhere in the file name: "Bass-wt256.wav" gives
// 256, and a name without a listed marker gives 2048.
uint32_t cycleLengthFromName(const char* path) {
    static constexpr struct {
        const char* marker;
        uint32_t length;
    } kMarkers[] = {{"-WT64", 64}, {"-WT128", 128}, {"-WT256", 256}, {"-WT512", 512}, {"-WT1024", 1024}};
    // Folders of the path play no part: a folder named "pads-WT64" says
    // nothing about the files in it.
    std::string upper = fileNamePart(path);
    // toupper is undefined for negative values, which bytes above 127 become where char is signed;
    // hence the cast.
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    for (const auto& m : kMarkers)
        if (upper.find(m.marker) != std::string::npos) return m.length;
    return 2048;
}

// Returns true only if the file was read completely into memory and the run returned 0. The text
// is freed right after the run, so the loader must not keep pointers into it.
bool runWaveScriptFile(OX_WavLoader& loader, int32_t frameCapacity, int32_t samplesPerFrame, const char* path,
                       float* progress) {
    if (!path) return false;
    if (std::strlen(path) > OX_WaveSource::kMaxPathChars) {
        OX_STD::print("ERROR: script path longer than %d characters refused", int(OX_WaveSource::kMaxPathChars));
        return false;
    }
    boost::system::error_code ec;
    const uint64_t size = fs::file_size(path, ec);
    if (ec) {
        OX_STD::print("ERROR: cannot read script %s: %s", path, ec.message().c_str());
        return false;
    }
    if (size >= OX_WaveSource::kMaxScriptBytes) {
        OX_STD::print("ERROR: script %s is too large (%d bytes, the limit is %d)", path,
                      size > 0x7FFFFFFF ? 0x7FFFFFFF : int(size), int(OX_WaveSource::kMaxScriptBytes - 1));
        return false;
    }

    // The whole file and a terminating zero; raw bytes, no line-end translation.
    char* text = static_cast<char*>(OX_STD::allocate(size + 1, 16, kTag, __LINE__));
    if (!text) return false;
    bool ok = false;
    if (std::FILE* f = std::fopen(path, "rb")) {
        // An empty file skips the read and runs as an empty text. At most size bytes are read, so
        // the zero at text[got] fits the size + 1 allocation even if the file has grown.
        const size_t got = size ? std::fread(text, 1, size_t(size), f) : 0;
        // The file may have changed since its size was taken: what arrived counts.
        ok = !std::ferror(f);
        text[got] = 0;
        std::fclose(f);
    }
    if (!ok) {
        OX_STD::print("ERROR: cannot read script %s", path);
        OX_STD::deallocate(text, kTag, __LINE__);
        return false;
    }

    // Must be set before the run: Import and Export resolve their file names against the folder in
    // scriptPath.
    copyCut(loader.scriptPath, sizeof loader.scriptPath, path);
    const int32_t result = loader.runWaveScript(frameCapacity, samplesPerFrame, text, progress);
    OX_STD::deallocate(text, kTag, __LINE__);
    if (result != 0) {
        OX_STD::print("ZKM loader aborted with error");
        return false;
    }
    return true;
}

int32_t loadWaveSource(OX_WaveSource& source, OX_WaveRef& ref, const char* path) {
    if (!path) path = "";
    OX_STD::print("Wave path: '%s'", path);
    source.displayName[0] = 0;
    if (std::strlen(path) > OX_WaveSource::kMaxPathChars) {
        OX_STD::print("ERROR: wave source path longer than %d characters refused", int(OX_WaveSource::kMaxPathChars));
        return OX_WaveSource::kRefused;
    }

    boost::system::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    // Tested before ec, so a file that simply isn't there returns without the error message
    // printed for other failures.
    if (status.type() == fs::file_not_found) return OX_WaveSource::kMissing;
    if (ec) {
        OX_STD::print("ERROR: cannot reach %s: %s", path, ec.message().c_str());
        return OX_WaveSource::kMissing;
    }

    const fs::path p(path);
    const std::string extension = p.filename().extension().string();
    if (extension.empty() || extension == ".") return OX_WaveSource::kRefused;
    const bool script = extension == ".zkm" || extension == ".ZKM";
    const bool wave = extension == ".wav" || extension == ".WAV";
    if (!script && !wave) return OX_WaveSource::kRefused;
    if (status.type() != fs::regular_file) {
        OX_STD::print("ERROR: %s is not a file", path);
        return OX_WaveSource::kRefused;
    }

    int32_t result = OX_WaveSource::kLoaded;
    if (script) {
        OX_STD::print("Loading zkm file %s", path);
        OX_WavLoader& loader = source.loader;
        // Carries the nesting level into the script. importFrames gives each nested source a level
        // one higher and refuses above 5, which ends scripts that import each other in a circle.
        loader.importDepth = source.importDepth;
        copyCut(loader.scriptName, sizeof loader.scriptName, fileNamePart(path));
        if (runWaveScriptFile(loader, OX_WavLoader::kMaxFrames, OX_WavLoader::kSamplesPerFrame, path, nullptr)) {
            source.samples = loader.mainTable;
            source.samplesPerCycle = OX_WavLoader::kSamplesPerFrame;
            source.cycleCount = uint32_t(loader.frameCount);
            source.totalSamples = uint32_t(loader.frameCount) * OX_WavLoader::kSamplesPerFrame;
        } else {
            OX_STD::print("zkm_parseError message: %s", loader.message);
            result = OX_WaveSource::kScriptFailed;
        }
        // Copied after a failed run too, so the caller finds the script's message in displayName.
        copyCut(source.displayName, sizeof source.displayName, loader.message);
        source.path = path;
    } else {
        const uint32_t cycle = cycleLengthFromName(path);
        if (!readWavFile(source.wav, path)) return OX_WaveSource::kRefused;
        const uint32_t total = uint32_t(source.wav.samples.getNumFrames());
        source.totalSamples = total;
        source.samples = source.wav.samples.getChannel(0);  // further channels are ignored
        // The division drops an incomplete last cycle: 5000 samples at 2048 give 2 cycles, and the
        // remaining 904 count only in totalSamples.
        if (cycle < total) {
            source.samplesPerCycle = cycle;
            source.cycleCount = total / cycle;
        } else if (total >= 32) {
            // No longer than one marked cycle: one cycle of its own length.
            source.samplesPerCycle = total;
            source.cycleCount = 1;
        } else {
            result = OX_WaveSource::kTooShort;
        }
        copyCut(source.displayName, sizeof source.displayName, source.wav.name);
        source.path = path;
    }

    if (result == OX_WaveSource::kLoaded) {
        ref.totalSamples = source.totalSamples;
        ref.samplesPerCycle = source.samplesPerCycle;
        ref.cycleCount = source.cycleCount;
    }
    return result;
}
