// State exchange and preset identity: the state text of the parameter
// interface, the two-phase state cache, loads that never overlap a render
// block, the preset's name and folder in "PCore", and the preset adapters.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "OrvexFrame/engine/OX_ThreadCheck.h"
#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/engine/OX_EngineMemory.h"
#include "OrvexFrame/engine/OX_ParameterInterface.h"
#include "OrvexFrame/engine/OX_PresetAdapter.h"
#include "OrvexFrame/files/OX_FileNames.h"

namespace {

// Size of the stack buffers that names pass through, terminator included, so a longer name is cut
// to 255 characters.
constexpr int32_t kNameWork = 256;

// A name shown to the user is unusable when empty, a lone extension or a
// relative folder.
bool usableName(const char* name) {
    const size_t n = std::strlen(name);
    if (n == 0) return false;
    // Refuses "." and two-character names such as ".a".
    if (name[0] == '.' && n < 3) return false;
    // Refuses whatever begins with two dots, so "../x" as well as "..".
    if (name[0] == '.' && name[1] == '.') return false;
    return true;
}

// Copies at most size - 1 characters and terminates.
void copyBounded(char* out, int32_t size, const char* text, size_t length) {
    // With a size of 0, size - 1 would turn into a huge size_t below; nothing is written then, not
    // even a terminator.
    if (!out || size <= 0) return;
    // The source needs no terminator, as length bounds the read. With size 4 and length 10, three
    // characters are copied and out[3] gets the zero.
    const size_t n = std::min(length, static_cast<size_t>(size - 1));
    std::memcpy(out, text, n);
    out[n] = 0;
}

}  // namespace

// --- the state text ---------------------------------------------------------------------

const char* OX_AudioMan::getStateInfoLocked(int32_t* outLength, int32_t option, const char* header) {
    // Callers hold their lock in a unique_lock, so this throw releases it on the way out.
    if (!activeParameterCore) throw std::runtime_error("ParameterInterface was NULL. Cannot get state info.");
    return activeParameterCore->getStateInfo(outLength, option != 0, header);
}

// The caller must keep the returned object for as long as it needs the lock. On the render thread
// it comes back unlocked, so a block never waits here for another thread's state request. The
// mutex is recursive: a thread that already holds it can ask again without blocking itself.
std::unique_lock<std::recursive_mutex> OX_AudioMan::lockStateRequests() {
    std::unique_lock<std::recursive_mutex> lock(stateMutex, std::defer_lock);
    if (!isRenderThread()) lock.lock();
    return lock;
}

// Hands on the interface's own pointer uncopied; prepareStateInfo is the variant that keeps a copy
// in the engine.
const char* OX_AudioMan::getStateInfo(int32_t* outLength, int32_t option, const char* header) {
    OX_ASSERT_NOT_RENDER_THREAD(this);
    const auto lock = lockStateRequests();
    return getStateInfoLocked(outLength, option, header);
}

// First of two phases: takes a copy of the state and returns its length without the terminator,
// then fetchStateInfo hands out that same copy. A phase out of step is only logged, and a repeated
// prepare replaces the earlier copy.
int32_t OX_AudioMan::prepareStateInfo(const char* header) {
    OX_ASSERT_NOT_RENDER_THREAD(this);
    const auto lock = lockStateRequests();
    if (stateCachePhase != 0) OX_STD::print("stateInfoCachePhase not 0 during prepare");
    if (stateCache) OX_ENGINE_FREE(stateCache);
    // Cleared before the state is read: getStateInfoLocked can throw, and a freed pointer left
    // here would be freed again by the next prepare.
    stateCache = nullptr;
    stateCacheLength = 0;
    int32_t length = 0;
    const char* state = getStateInfoLocked(&length, 1, header);
    // A missing text becomes an empty one: one byte is allocated for the terminator, and
    // fetchStateInfo later reports the cache as empty.
    if (!state || length < 0) length = 0;
    stateCache = static_cast<char*>(OX_ENGINE_ALLOC(static_cast<size_t>(length) + 1, 16));
    if (length > 0) std::memcpy(stateCache, state, static_cast<size_t>(length));
    stateCache[length] = 0;
    stateCacheLength = length;
    stateCachePhase = 1;
    return length;
}

const char* OX_AudioMan::fetchStateInfo(int32_t* outLength) {
    OX_ASSERT_NOT_RENDER_THREAD(this);
    const auto lock = lockStateRequests();
    if (stateCachePhase != 1) OX_STD::print("stateInfoCachePhase not 1 during fetch");
    if (stateCache && stateCacheLength != 0) {
        if (outLength) *outLength = stateCacheLength;
        // Only the phase goes back; the block stays the engine's and the next prepare frees it, so
        // the caller must not free it or use it after that.
        stateCachePhase = 0;
        return stateCache;
    }
    OX_STD::print("stateInfoCache was empty during fetchStateInfo");
    if (outLength) *outLength = 0;
    return nullptr;
}

OX_AudioMan::StateLoadScope::StateLoadScope(OX_AudioMan* e) : engine(e) {
    engine->setPresetFade(0.0f, 0);
    // fetch_add returns the count before this load, so above 0 means another is still open. Being
    // a count and not a flag, it keeps the render out until the last load has ended.
    if (engine->stateLoads.fetch_add(1, std::memory_order_seq_cst) > 0)
        OX_STD::print("ALERT: setStateInfo interrupts setStateInfo");
    // On the render thread the wait below would be for the caller's own block, which cannot end
    // meanwhile.
    if (engine->isRenderThread()) return;
    // A block that started before the load was announced finishes first;
    // every later block sees the load and leaves the modules alone.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kLoadWaitSeconds);
    while (engine->renderRunning.load(std::memory_order_seq_cst)) {
        // The wait is bounded: past kLoadWaitSeconds the load goes on with a message and does not
        // hang its caller.
        if (std::chrono::steady_clock::now() > deadline) {
            OX_STD::print("ALERT PRESET INTERRUPTS RENDER");
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

// Ends the load however the reader leaves: the render may run its circuits
// again and fade in.
OX_AudioMan::StateLoadScope::~StateLoadScope() {
    engine->stateLoads.fetch_sub(1, std::memory_order_seq_cst);
    // The gain stays 0 and only the stage changes from 0 to 1, so the sound starts again from
    // silence.
    engine->setPresetFade(0.0f, 1);
}

void OX_AudioMan::setStateInfo(const char* data, int32_t length, int32_t option) {
    // Checked before the lock and the load scope, so a refused state neither mutes the output nor
    // holds up the render.
    if (!data || length < 0 || length > kMaxStateBytes) {
        OX_STD::print("ERROR: OX_AudioMan::setStateInfo refused a state of %d bytes%s", length,
                      data ? "" : " without data");
        return;
    }
    // Hosts pass the load mode as a number; one the reader does not know
    // would mix the modes' rules, so it reads as a preset.
    OX_StateLoadMode mode = OX_StateLoadMode::Preset;
    // Relies on ModulePreset being the highest mode; one added after it would be read as Preset
    // until this bound moves.
    if (option >= 0 && option <= static_cast<int32_t>(OX_StateLoadMode::ModulePreset))
        mode = static_cast<OX_StateLoadMode>(option);
    else
        OX_STD::print("ERROR: OX_AudioMan::setStateInfo read unknown mode %d as a preset", option);
    const auto lock = lockStateRequests();
    // Declared after the lock and before the copy, so on leaving, the text is freed first, then
    // the load ends, and the lock goes last.
    const StateLoadScope load(this);

    // The reader always gets a terminated text.
    struct Copy {
        char* text;
        // Frees the text even when the reader throws.
        ~Copy() {
            if (text) OX_ENGINE_FREE(text);
        }
    } copy{static_cast<char*>(OX_ENGINE_ALLOC(static_cast<size_t>(length) + 1, 16))};
    if (length > 0) std::memcpy(copy.text, data, static_cast<size_t>(length));
    copy.text[length] = 0;
    if (activeParameterCore)
        activeParameterCore->setStateInfo(copy.text, length, mode);
    else
        OX_STD::print("ERROR: OX_AudioMan::setStateInfo without a parameter interface");
}

// --- preset identity ----------------------------------------------------------------------

const char* OX_AudioMan::corePresetText(const char* shortName) {
    if (findModuleIndex("PCore") < 0) return nullptr;
    const ParamInfo* info = findParameter("PCore", shortName);
    if (!info) return nullptr;
    // The parameter's index is its distance from the start of the table: the fourth entry gives 3.
    // The cast holds only for parameters whose complex value is text.
    return static_cast<const char*>(
        getParameterValueComplex(static_cast<int32_t>(info - parameterCore->getParamInfoTable())));
}

// Leaves out untouched when there is no text to give.
void OX_AudioMan::getPresetFileName(char* out, int32_t size) {
    const char* text = corePresetText("PFile");
    if (!text || !out || size <= 0) return;
    char work[kNameWork];
    copyBounded(work, kNameWork, text, strnlen(text, kNameWork - 1));
    // Works on the copy, so the stored parameter keeps its extension.
    OX_STD::removeExtension(work, kPresetExtensions);
    // Tested after the removal: a name that it leaves empty reads as "initialize".
    const char* name = usableName(work) ? work : "initialize";
    copyBounded(out, size, name, std::strlen(name));
}

void OX_AudioMan::setPresetFileName(const char* name) {
    const ParamInfo* info = findModuleIndex("PCore") >= 0 ? findParameter("PCore", "PFile") : nullptr;
    if (!info) return;
    char work[kNameWork] = {};
    // A null name clears the stored one.
    const char* source = name ? name : "";
    copyBounded(work, kNameWork, source, strnlen(source, kNameWork - 1));
    OX_STD::removeExtension(work, kPresetExtensions);
    // maxValue serves as the size of the parameter's block. The upper bound keeps the read inside
    // work: 64 passes 64 bytes, 1024 only 256.
    const int32_t size = std::clamp(static_cast<int32_t>(info->maxValue), 0, kNameWork);
    setParameterValueComplex(static_cast<int32_t>(info - parameterCore->getParamInfoTable()), work, size);
}

// Gives two results: a bounded copy in out, which may be null, and the parameter's own text as the
// return value.
const char* OX_AudioMan::getPresetFolder(char* out, int32_t size) {
    const ParamInfo* info = findModuleIndex("PCore") >= 0 ? findParameter("PCore", "PFold") : nullptr;
    if (!info) return nullptr;
    const auto* text = static_cast<const char*>(
        getParameterValueComplex(static_cast<int32_t>(info - parameterCore->getParamInfoTable())));
    if (!text) return nullptr;
    // Bounds the scan to the parameter's block; a maxValue of 0 or less gives an empty copy.
    const size_t limit = info->maxValue > 0.0f ? static_cast<size_t>(info->maxValue) : 0;
    copyBounded(out, size, text, strnlen(text, limit));
    return text;
}

// Unlike getPresetFileName, keeps the extension and has no 255-character limit of its own.
std::string OX_AudioMan::getPresetName() {
    const ParamInfo* info = findModuleIndex("PCore") >= 0 ? findParameter("PCore", "PFile") : nullptr;
    if (!info) return std::string();
    const auto* text = static_cast<const char*>(
        getParameterValueComplex(static_cast<int32_t>(info - parameterCore->getParamInfoTable())));
    if (!text) return std::string();
    const size_t limit = info->maxValue > 0.0f ? static_cast<size_t>(info->maxValue) : 0;
    std::string name(text, strnlen(text, limit));
    return usableName(name.c_str()) ? name : std::string("initialize");
}

void OX_AudioMan::setPresetNameText(const std::string& name) {
    const ParamInfo* info = findModuleIndex("PCore") >= 0 ? findParameter("PCore", "PFile") : nullptr;
    if (!info) return;
    // The whole block, zero-padded: a shorter name must not leave the tail of
    // the previous one in the block (and so in saved patches).
    char work[kNameWork] = {};
    // At least 1, so there is always room for the terminator. With a maxValue of 32, up to 31
    // characters are kept.
    const int32_t size = std::clamp(static_cast<int32_t>(info->maxValue), 1, kNameWork);
    copyBounded(work, size, name.data(), name.size());
    setParameterValueComplex(static_cast<int32_t>(info - parameterCore->getParamInfoTable()), work, size);
}

// --- preset adapters ------------------------------------------------------------------------

void OX_AudioMan::addPresetAdapter(OX_PresetAdapter* adapter) {
    if (!adapter) return;
    // By reference, so that the assignment fills the array's slot and not a local copy. Slots fill
    // from the front, which findPresetAdapter relies on.
    for (OX_PresetAdapter*& slot : presetAdapters) {
        if (!slot) {
            slot = adapter;
            return;
        }
    }
    OX_STD::print("ERROR: OX_AudioMan::addPresetAdapter: all %d slots are used; \"%s\" is not kept", kPresetAdapters,
                  adapter->getName());
}

OX_PresetAdapter* OX_AudioMan::findPresetAdapter(const char* name) {
    if (!name) return nullptr;
    for (OX_PresetAdapter* adapter : presetAdapters) {
        // The first empty slot ends the list. Of two adapters with the same name, the one added
        // first is found.
        if (!adapter) break;
        if (std::strcmp(adapter->getName(), name) == 0) return adapter;
    }
    return nullptr;
}

// Ignores its arguments and loads nothing; setStateInfo is the way in for a state.
void OX_AudioMan::importStateInfo(const char*, int32_t) {
    OX_STD::print("Call to deprecated method OX_AudioMan::importStateInfo()");
}
