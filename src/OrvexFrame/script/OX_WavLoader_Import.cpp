// Import and Export: whole tables between a running script and files.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "OrvexFrame/script/OX_WavFile.h"
#include "OrvexFrame/script/OX_WaveSource.h"
#include "OrvexFrame/script/OX_WavLoader.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

// The script's folder (everything before the last path component of
// scriptPath) joined with the file argument by exactly one separator; a file
// argument that starts with a separator still counts from the script's
// folder. Without a folder the file argument is the path.
std::string filePathFor(const char* scriptPath, const char* fileName) {
    const std::string name = fileName ? fileName : "";
    const std::string script = scriptPath ? scriptPath : "";
    const size_t slash = script.rfind('/');
    if (slash == std::string::npos) return name;
    std::string path = script.substr(0, slash + 1);  // the folder and its separator
    path.append(name, !name.empty() && name.front() == '/' ? 1 : 0, std::string::npos);
    return path;
}

bool hasParentStep(const std::string& name) {
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

int32_t OX_WavLoader::importFrames() {
    if (importDepth > 5) return kImportTooDeep;

    const int32_t first = std::min(startFrame, endFrame);
    const int32_t last = std::max(startFrame, endFrame);
    int32_t count = last - first + 1;
    // The frames written are first .. first + count - 1 of this table.
    if (first + count > frameCount) {
        OX_STD::print("trying to import past number of frames");
        return kImportFailed;
    }

    const std::string path = filePathFor(scriptPath, fileName);
    auto source = std::make_unique<OX_WaveSource>();
    source->importDepth = importDepth + 1;
    OX_WaveRef ref;
    const int32_t loaded = loadWaveSource(*source, ref, path.c_str());
    if (loaded != OX_WaveSource::kLoaded) {
        OX_STD::print("Wave Import error: %d", loaded);
        return kImportFailed;
    }
    OX_STD::print("Loaded %s", fileName ? fileName : "");

    const int32_t cycles = int32_t(std::min<uint32_t>(ref.cycleCount, 0x7FFFFFFF));
    if (cycles < toFrame) {
        OX_STD::print("Wave has fewer frames than From");
        return kImportFewerFrames;
    }
    if (cycles < toFrame + count) {
        OX_STD::print("Wave has fewer frames than End, adjusting accordingly");
        count = cycles - toFrame;
    }
    const uint32_t length = ref.samplesPerCycle;
    if (length < 2) return kImportShortCycle;

    // Each cycle is stretched to one frame by taking the nearest lower
    // sample; the position steps by length / 2048, exact for every length
    // up to 2048.
    const float step = float(length) / float(kSamplesPerFrame);
    for (int32_t i = 0; i < count; ++i) {
        const float* cycle = source->samples + uint64_t(toFrame + i) * length;
        float position = 0.0f;
        for (int32_t j = 0; j < kSamplesPerFrame; ++j) {
            const uint32_t index = std::min(uint32_t(position), length - 1);
            scratchRow_[j] = cycle[index];
            position += step;
        }
        blendWave(frameOf(targetTable, first + i), scratchRow_, kSamplesPerFrame, blendMode);
    }
    return kOk;
}

bool OX_WavLoader::writeWavetable(const OX_WaveRef& ref, const char* path, const char* name, const float* frames) {
    return writeWavFile(ref, path, name, frames);
}

int32_t OX_WavLoader::exportFrames() {
    const std::string name = fileName ? fileName : "";
    const std::string path = filePathFor(scriptPath, fileName);
    OX_STD::print("Wave path: '%s'", path.c_str());
    if (!allowFileWriting) {
        OX_STD::print("ERROR: Export to '%s' refused: this script may not write files", name.c_str());
        return kExportFailed;
    }
    // A script writes only into its own folder: scripts come with sound sets
    // and must not be able to overwrite files elsewhere.
    const bool hasFolder = std::strchr(scriptPath, '/') != nullptr;
    if (name.empty() || hasParentStep(name) || (!hasFolder && name.front() == '/')) {
        OX_STD::print("ERROR: Export to '%s' refused: the file must lie in the script's folder", name.c_str());
        return kExportFailed;
    }

    OX_WaveRef ref;
    ref.cycleCount = uint32_t(frameCount);
    ref.samplesPerCycle = kSamplesPerFrame;
    ref.checksum = 0;
    if (!writeWavFile(ref, path.c_str(), message, tableFor(sourceTable))) return kExportFailed;
    return kOk;
}
