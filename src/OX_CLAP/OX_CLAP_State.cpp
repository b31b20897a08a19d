// The host state text: a "#pgm=" program-name line followed by the engine's
// patch text, written to and read from the host's streams.
#include <cstring>
#include <string>
#include <vector>

#include "OX_CLAP/OX_CLAP_Plugin.h"
#include "OX_CLAP/OX_CLAP_Streams.h"
#include "OX_CLAP/OX_CLAP_View_Interface.h"
#include "OrvexFrame/std/OX_StringUtils.h"
#include "presets/OX_HostStateCheck.h"
#include "OrvexFrame/manager/OX_AudioMan.h"

namespace {

constexpr char kProgramTag[] = "#pgm=";
constexpr size_t kProgramTagBytes = sizeof kProgramTag - 1;
constexpr int64_t kReadBlock = 4096;

// The first "#OX=" that begins a line, or `length`: the patch text starts
// there, so a program-name line can only come before it.
size_t patchStart(const char* data, size_t length) {
    for (size_t i = 0; i + 4 <= length; ++i)
        if ((i == 0 || data[i - 1] == '\n' || data[i - 1] == '\r') && std::memcmp(data + i, "#OX=", 4) == 0) return i;
    return length;
}

}  // namespace

bool OX_CLAP_writeAll(const clap_ostream_t* stream, const char* data, size_t length) {
    if (!stream || !stream->write) return false;
    while (length > 0) {
        const int64_t written = stream->write(stream, data, length);
        if (written <= 0 || static_cast<uint64_t>(written) > length) return false;
        data += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

bool OX_CLAP_Plugin::stateSave(const clap_ostream_t* stream) {
    if (!engine) return false;
    // The editor's last edits belong to the state saved now, whether or not
    // the host processes: an inactive instance takes them here (the host
    // re-reads the values at the next idle tick); an active one in its
    // host's next block or flush, or here when none comes.
    if (editorParams.queueGathered() && isActive()) requestParameterFlush();
    if (isActive())
        takeEditsBeforeSave();
    else if (drainEditorOnMainThread())
        hostValuesStale = true;
    try {
        const std::string line = kProgramTag + engine->getPresetName() + "\n";
        if (!OX_CLAP_writeAll(stream, line.data(), line.size())) return false;
        int32_t length = 0;
        const char* text = engine->getStateInfo(&length, 0, nullptr);
        if (!text || length < 0) return false;
        return OX_CLAP_writeAll(stream, text, static_cast<size_t>(length));
    } catch (...) {
        return false;
    }
}

bool OX_CLAP_Plugin::stateLoad(const clap_istream_t* stream) {
    if (!engine || !stream->read) return false;
    wakeMainThreadService();
    try {
        const bool onLoad = withinRestoreWindow();
        // The whole stream first: a read error leaves the engine untouched.
        std::vector<char> data;
        for (;;) {
            const size_t at = data.size();
            data.resize(at + kReadBlock);
            const int64_t got = stream->read(stream, data.data() + at, kReadBlock);
            if (got < 0 || got > kReadBlock) return false;
            data.resize(at + static_cast<size_t>(got));
            if (got == 0) break;
            if (data.size() > static_cast<size_t>(OX_AudioMan::kMaxHostStateBytes)) {
                OX_STD::print("ERROR: CLAP state refused: more than %d bytes, far more than any patch",
                              OX_AudioMan::kMaxHostStateBytes);
                return false;
            }
        }
        return loadStateText(data.data(), static_cast<int64_t>(data.size()), onLoad);
    } catch (...) {
        return false;
    }
}

bool OX_CLAP_Plugin::loadStateText(const char* data, int64_t length, bool onLoad) {
    // Shorter than the four prefix bytes and a character: nothing to load.
    if (length < 5) return false;
    const size_t n = static_cast<size_t>(length);
    const void* zero = std::memchr(data, 0, n);
    const size_t textLength = zero ? static_cast<size_t>(static_cast<const char*>(zero) - data) : n;
    size_t start = textLength < 5 ? 4 : 0;

    // A "#pgm=" inside the patch text is part of the patch, not its header.
    const size_t limit = patchStart(data, n);
    bool header = false;
    size_t nameStart = 0, nameEnd = 0;
    for (size_t i = 0; i + kProgramTagBytes <= limit; ++i) {
        if (std::memcmp(data + i, kProgramTag, kProgramTagBytes) != 0) continue;
        const void* lineEnd = std::memchr(data + i + kProgramTagBytes, '\n', n - i - kProgramTagBytes);
        if (lineEnd) {
            header = true;
            start = i;
            nameStart = i + kProgramTagBytes;
            nameEnd = static_cast<size_t>(static_cast<const char*>(lineEnd) - data);
        }
        break;
    }

    // Only a patch of this product replaces the instance's: anything else
    // (garbage, another product's patch) would load as the default patch.
    std::string why;
    if (!OX_HostState::holdsReadablePatch(*engine, std::string_view(data + start, n - start), &why)) {
        OX_STD::print("ERROR: CLAP state refused (%d bytes): %s", static_cast<int32_t>(n), why.c_str());
        return false;
    }
    if (onLoad) engine->getProcessDescription()->restoredOnLoad = 1;
    {
        // The host put this state back itself: what changes with it is no
        // change to announce or to save again.
        const OX_EditorParamCore::RestoreScope restoring(editorParams);
        engine->setStateInfo(data + start, static_cast<int32_t>(n - start), onLoad ? 1 : 0);
        if (header) {
            if (nameStart >= nameEnd)
                OX_STD::print("CLAP::parseProgramNameHeader: failure due to start >= end");
            else
                engine->setPresetNameText(
                    OX_STD::printableName(std::string_view(data + nameStart, nameEnd - nameStart)));
        }
    }
    // An open editor shows the restored patch and its name.
    if (editorBridge) {
        editorBridge->presentPresetChanged();
        editorBridge->nativePresetChanged(nullptr);
    }
    return true;
}
