// The state: one setState and one getState serve the component and the
// controller alike. The saved bytes are the host state text ("#pgm=" line
// with the raw preset name, then the patch text); restoring also accepts the
// text inside the older envelopes (OX_VST3_StateEnvelope), learns from the
// host's attributes whether a project is being loaded and which preset file
// is opened, and tells the editor.
//
// Threads: the host's main thread (or its loading thread); the engine
// detects loads that race with its render itself.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "OX_VST3/OX_VST3_Processor.h"
#include "OX_VST3/OX_VST3_StateEnvelope.h"
#include "OrvexFrame/files/OX_FileNames.h"
#include "OrvexFrame/std/OX_StringUtils.h"
#include "presets/OX_HostStateCheck.h"
#include "OrvexFrame/std/OX_STD.h"
#include "platform/vst3/Vst3Strings.h"
#include "OrvexFrame/manager/OX_AudioMan.h"

using namespace vst3;

namespace {

constexpr int32_t kStateTypeUnits = 128;
constexpr int32_t kFilePathUnits = 1024;
constexpr int32_t kLoggedNameCharacters = 28;
constexpr size_t kDumpThreshold = 300;
constexpr size_t kDumpBytes = 256;
constexpr size_t kTailBytes = 100;

// Reads the whole stream; false (logged) when it cannot be read whole.
tresult readStream(IBStream* stream, std::vector<char>* bytes, size_t length) {
    bytes->assign(length + 1, 0);  // a zero after the bytes ends every text
    size_t done = 0;
    while (done < length) {
        int32 got = 0;
        const int32 ask = static_cast<int32>(std::min<size_t>(length - done, 1 << 30));
        const tresult result = stream->read(bytes->data() + done, ask, &got);
        if (result != kResultOk || got <= 0 || got > ask) return result != kResultOk ? result : kInternalError;
        done += static_cast<size_t>(got);
    }
    return kResultOk;
}

// The attribute `key` as 8-bit text of at most `units` characters; false
// when the host has none.
bool readStringAttribute(IAttributeList* attributes, const char* key, int32_t units, std::string* out) {
    std::vector<TChar> text(static_cast<size_t>(units) + 1, 0);
    if (attributes->getString(key, text.data(), static_cast<uint32>(units * sizeof(TChar))) != kResultOk)
        return false;
    std::vector<char> narrow(static_cast<size_t>(units) + 1, 0);
    copyFromUtf16(text.data(), units, narrow.data(), units + 1);
    *out = narrow.data();
    return true;
}

// Diagnostics of a long stream whose text at the start offset is empty.
void logStateDump(const char* data, size_t length) {
    uint32_t words[kDumpBytes / 4];
    std::memcpy(words, data, sizeof words);
    for (size_t i = 0; i < kDumpBytes / 16; ++i)
        OX_STD::print("%X %X %X %X", words[4 * i], words[4 * i + 1], words[4 * i + 2], words[4 * i + 3]);
    for (size_t off = 0; off < length;) {
        const size_t n = OX_VST3_State::textLength(data, length, off);
        if (n > 0 && off + n > length - kTailBytes) {
            OX_STD::print("found possible state after %d bytes", static_cast<int32_t>(off));
            return;
        }
        off += n + 1;
    }
}

}  // namespace

std::string OX_VST3_Processor::rawPresetText() {
    const ParamInfo* info = engine ? engine->findParameter("PCore", "PFile") : nullptr;
    if (!info) return std::string();
    const auto* text = static_cast<const char*>(engine->getParameterValueComplex(info->ParamID));
    if (!text) return std::string();
    const size_t limit = info->maxValue > 0.0f ? static_cast<size_t>(info->maxValue) : 0;
    return std::string(text, strnlen(text, limit));
}

tresult OX_VST3_Processor::setState(IBStream* stream) {
    OX_STD::print("setState called on processor");
    if (!stream) return kInvalidArgument;
    if (!engine) return kNotInitialized;
    // A load leaves work for the ticks (the values shown, a preset's
    // follow-ups), loaded or not.
    wakeMainThreadService();
    int64 length = -1;
    if (stream->seek(0, IBStream::kIBSeekEnd, &length) != kResultOk) {
        OX_STD::print("Failed to seek the plugin state stream end");
        OX_STD::print("Getting stream length failed.");
        return kInternalError;
    }
    int64 rewound = -1;
    if (stream->seek(0, IBStream::kIBSeekSet, &rewound) != kResultOk) {
        OX_STD::print("Failed to rewind plugin state");
        OX_STD::print("Getting stream length failed.");
        return kInternalError;
    }
    if (length == 0) {
        // As the other formats: an empty state holds no patch, the instance keeps its own.
        OX_STD::print("ERROR: plugin state refused (0 bytes): it is empty");
        return kInvalidArgument;
    }
    if (length < 0) {
        OX_STD::print("Getting stream length failed.");
        return kInternalError;
    }
    if (length <= 8) {
        OX_STD::print("Incorrect plugin state, streamLength: %d", static_cast<int32_t>(length));
        return kInvalidArgument;
    }
    if (length > OX_AudioMan::kMaxHostStateBytes) {
        // The log's formatter knows no "ll": the count goes as text.
        OX_STD::print("ERROR: plugin state refused: %s bytes, far more than any patch", std::to_string(length).c_str());
        return kInvalidArgument;
    }
    const size_t size = static_cast<size_t>(length);
    std::vector<char> bytes;
    if (const tresult read = readStream(stream, &bytes, size); read != kResultOk) {
        OX_STD::print("Failed to read plugin state");
        return read;
    }
    const char* data = bytes.data();

    const OX_VST3_StateStart start = OX_VST3_State::findStart(data, size);
    if (!start.valid) {
        OX_STD::print("ERROR: plugin state envelope points beyond its %d bytes", static_cast<int32_t>(size));
        return kInvalidArgument;
    }
    if (start.envelope == OX_VST3_StateStart::kBank)
        OX_STD::print("FXB Bank Offset measured %d, strlen %d", static_cast<int32_t>(start.offsetBeforeSearch),
                      static_cast<int32_t>(OX_VST3_State::textLength(data, size, start.offsetBeforeSearch)));
    else if (start.envelope == OX_VST3_StateStart::kProgram)
        OX_STD::print("FXP Preset Offset measured %d, strlen %d",
                      static_cast<int32_t>(OX_VST3_State::kProgramHeaderBytes),
                      static_cast<int32_t>(start.programTextLength));
    if (start.searched) {
        OX_STD::print("somehow still not a valid z-ka state after %d offset - trying alternatives",
                      static_cast<int32_t>(start.offsetBeforeSearch));
        if (start.marker)
            OX_STD::print("alternative successful: found '%s' after %d bytes", start.marker,
                          static_cast<int32_t>(start.offset));
    }

    // Only a patch of this product replaces the instance's: anything else
    // (garbage, another product's patch) would load as the default patch.
    std::string why;
    if (!OX_HostState::holdsReadablePatch(*engine, std::string_view(data + start.offset, size - start.offset), &why)) {
        OX_STD::print("ERROR: plugin state refused (%d bytes): %s", static_cast<int32_t>(size), why.c_str());
        return kInvalidArgument;
    }

    const bool inSong = epochClock() - creationTime < 1 || strcasecmp(engine->getHostName(), "Cakewalk") == 0;
    if (inSong) {
        engine->getProcessDescription()->restoredOnLoad = 1;
        OX_STD::print("IN SONG!");
    }

    if (size >= 5 && std::memcmp(data, "#pgm=", 5) == 0) {
        char name[kLoggedNameCharacters + 1] = {};
        for (int32_t i = 0; i < kLoggedNameCharacters && 5 + static_cast<size_t>(i) < size; ++i) {
            const char c = data[5 + i];
            if (c == '\n' || c == 0) break;
            name[i] = c;
        }
        OX_STD::print("hasProgramName %s", OX_STD::printableName(name).c_str());
    } else {
        OX_STD::print("hasProgramName false");
    }
    const size_t textLength = OX_VST3_State::textLength(data, size, start.offset);
    OX_STD::print("setting stateinfo startOffset %d streamLength %d inSong %d", static_cast<int32_t>(start.offset),
                  static_cast<int32_t>(size), inSong ? 1 : 0);
    OX_STD::print("strlen of state %d", static_cast<int32_t>(textLength));
    if (size > kDumpThreshold && textLength == 0) logStateDump(data, size);

    // The host put this state back itself: nothing of it is announced to the
    // host (no value rescan through restartComponent).
    const OX_EditorParamCore::RestoreScope restoring(editorParams);
    try {
        engine->setStateInfo(data + start.offset, static_cast<int32_t>(size - start.offset), inSong ? 1 : 0);
    } catch (const std::exception& e) {
        OX_STD::print("ERROR: setState failed: %s", e.what());
        return kInternalError;
    }

    IStreamAttributes* streamAttributes = nullptr;
    if (stream->queryInterface(IStreamAttributes::iid.bytes, reinterpret_cast<void**>(&streamAttributes)) !=
            kResultOk ||
        !streamAttributes) {
        OX_STD::print("No streamAttributes pointer");
    } else {
        // The list belongs to the stream: no reference of its own.
        IAttributeList* attributes = streamAttributes->getAttributes();
        if (!attributes) {
            OX_STD::print("No streamAttributes attributes");
        } else {
            std::string stateType;
            if (!readStringAttribute(attributes, PresetAttributes::kStateType, kStateTypeUnits, &stateType))
                OX_STD::print("No PresetAttributes::kStateType");
            else if (stateType.compare(0, 7, StateType::kProject) == 0)
                engine->getProcessDescription()->restoredOnLoad = 1;
            else
                OX_STD::print("Not StateType::kProject");
            std::string path;
            if (!readStringAttribute(attributes, PresetAttributes::kFilePathStringType, kFilePathUnits, &path)) {
                OX_STD::print("No PresetAttributes::kFilePathStringType");
            } else {
                OX_STD::print("Preset path: '%s'", path.c_str());
                std::vector<char> work(path.begin(), path.end());
                work.push_back(0);
                OX_STD::removeExtension(work.data(), "vstpreset,fxp,fxb,vxp");
                const char* name = OX_STD::fileNameOf(work.data());
                OX_STD::print("Preset name: '%s'", name);
                engine->setPresetFileName(name);
            }
        }
        streamAttributes->release();
    }

    viewPresetChanged();
    OX_STD::print("done with setState on processor");
    return kResultOk;
}

tresult OX_VST3_Processor::getState(IBStream* stream) {
    if (!stream) return kInvalidArgument;
    if (!engine) return kNotInitialized;
    // The editor's last edits belong to the state saved now: outside
    // processing they go in here, while processing by the next block (or
    // here, when the host sends none).
    editorParams.queueGathered();
    takeEditsBeforeSave();
    char header[kStateHeaderBytes];
    std::snprintf(header, sizeof header, "#pgm=%s", rawPresetText().c_str());
    try {
        int32_t length = 0;
        const char* text = engine->getStateInfo(&length, 1, header);
        if (!text || length <= 0) {
            OX_STD::print("ERROR: getState found no state to write");
            return kInternalError;
        }
        int32 written = 0;
        stream->write(const_cast<char*>(text), length, &written);
    } catch (const std::exception& e) {
        OX_STD::print("ERROR: getState failed: %s", e.what());
        return kInternalError;
    }
    return kResultOk;
}
