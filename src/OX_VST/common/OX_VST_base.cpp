// The instance core: construction from the plug-in definition, the engine's
// notifications, the host's inquiries and state calls, the one program's
// name, the chunks carrying the host state text, and the main-thread
// service that hands engine values and names to the editor and the host.
#include "OX_VST/common/OX_VST_base.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <pthread.h>
#include <string>

#include "OX_VST/common/OX_VST_Editor.h"
#include "OX_VST/common/OX_VST_View_Interface.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/engine/OX_Globals.h"
#include "OrvexFrame/engine/OX_Transport.h"
#include "OrvexFrame/files/OX_FilesystemSupport.h"
#include "OrvexFrame/manager/OX_PluginRegistry.h"
#include "OrvexFrame/std/OX_StringUtils.h"
#include "presets/OX_HostStateCheck.h"
#include "OrvexFrame/std/OX_STD.h"
#include "OX_PluginCore/OX_IdleEditorDrain.h"
#include "OX_PluginCore/OX_PluginProduct.h"
#include "OrvexFrame/manager/OX_AudioMan.h"
#include "guihost/ModalFiber.h"
#include "platform/runloop/RunLoop.h"

using namespace vst2;

namespace {

constexpr int32_t kHostNameBytes = 256;
constexpr int32_t kChunkHeaderBytes = 64;
constexpr int32_t kChunkNameCharacters = 255;
constexpr int32_t kStateOnLoad = 1;
constexpr int32_t kStatePreset = 0;

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

OX_VST_base::Clock gClock = &steadySeconds;

// The instance whose beat runs an idle tick on this thread.
thread_local const OX_VST_base* tBeatInstance = nullptr;

// Copies at most size - 1 characters and the zero.
void copyBounded(char* out, size_t size, const char* text) {
    if (!out || size == 0) return;
    const size_t n = text ? strnlen(text, size - 1) : 0;
    if (n > 0) std::memcpy(out, text, n);
    out[n] = 0;
}

// The host process's name, asked once.
const std::string& processName() {
    static const std::string name = OX_FilesystemSupport::processName();
    return name;
}

// The definition the effect reports: the first one, unless a later one
// (before the end of the table) is the collision guard, which replaces it.
const OX_PluginDefinition* effectDefinition() {
    const OX_PluginDefinition* first = findPluginDefinitionByIndex(0);
    if (!first || first->plugInID == 0) return first;
    if (first->productName && std::strcmp(first->productName, "VelorinANTICOLLIDE") == 0) return first;
    for (int32_t i = 1;; ++i) {
        const OX_PluginDefinition* d = findPluginDefinitionByIndex(i);
        if (!d || d->plugInID == 0) break;
        if (d->productName && std::strcmp(d->productName, "VelorinANTICOLLIDE") == 0) return d;
    }
    return first;
}

}  // namespace

void OX_VST_base::setClock(Clock clock) { gClock = clock ? clock : &steadySeconds; }

double OX_VST_base::now() { return gClock(); }

// --- construction ------------------------------------------------------------------------------------

std::recursive_mutex& OX_VST_base::mainThreadLock() {
    // Never destroyed: a host may close instances from its exit handlers.
    static std::recursive_mutex* const lock = new std::recursive_mutex;
    return *lock;
}

OX_VST_base::OX_VST_base(HostCallback host) : AudioEffectX(host, 1, 1) {
    // Other instances' beats run their engines' idle ticks meanwhile.
    const std::lock_guard<std::recursive_mutex> mainThread(mainThreadLock());
    OX_STD::print("preset=%s", programName);
    OX_PluginProduct::registerDefinition();
    const OX_PluginDefinition* definition = effectDefinition();
    const int32_t plugInID = definition ? definition->plugInID : 0;
    instrument = definition && definition->kind == 0;
    OX_STD::print("Setting plugin's unique ID to %d", plugInID);
    setUniqueID(plugInID);

    engine = OX_PluginProduct::createEngine(plugInID);
    editorParams.setEngine(engine.get());
    // The host's product name goes through a buffer of our own: the host
    // writes at most the interface's product size, and the engine copies
    // it bounded.
    char hostName[kHostNameBytes] = {};
    if (getHostProductString(hostName)) {
        hostName[kVstMaxProductStrLen - 1] = 0;
        engine->setHostName(hostName);
    } else {
        engine->setHostName(processName().c_str());
    }
    if (std::strcmp(engine->getHostName(), "zkaStandAlone") == 0) engine->setStandAloneData(nullptr);
    engine->setPluginAPI("VST2");
    {
        // The engine's timers are this instance's (guihost/ModalFiber.h).
        platform::runloop::OwnerScope owner(this);
        engine->engage();
    }
    // A host's scan reads the version from the record as well as asking for
    // it: both say the vendor version.
    setVersion(getVendorVersion());

    OX_ProcessDescription* d = engine->getProcessDescription();
    if (instrument && std::strcmp(engine->getHostName(), "Digital Performer") == 0) {
        OX_STD::print("fix for Digital Performer VST2 (no inputs)");
        d->numInputBuses = 0;
    }
    setNumParams(engine->getNumParameters(true));
    std::memset(keyStates, 0, sizeof keyStates);

    if (getHostCallback()) {
        const int32_t c = d->maxChannelsPerBus;
        OX_STD::print("setNumInputs ( %d );", c * d->numInputBuses);
        OX_STD::print("setNumOutputs ( %d );", c * d->numOutputBuses);
        OX_STD::print("allocateArrangement ( &plugInput, %d );", c);
        OX_STD::print("allocateArrangement ( &plugOutput, %d );", c);
        setNumInputs(c * d->numInputBuses);
        setNumOutputs(c * d->numOutputBuses);
        if (d->numInputBuses != 0 && allocateArrangement(&plugInput, c)) plugInput->type = kSpeakerArrStereo;
        if (allocateArrangement(&plugOutput, c)) plugOutput->type = kSpeakerArrStereo;
        surroundAware = false;
        canProcessReplacing(true);
        OX_STD::print("LATENCY %s:%d", d->productName, d->latency);
        setInitialDelay(d->latency);
        isSynth(instrument);
        noTail(false);
        programsAreChunks(true);
    }
    suspend();
    creationTime = now();
    engine->setHostCallback(&engineCallback, this);
    keyStateParameter = engine->findParameterIndex("VCC", "KeyP");
    if (keyStateParameter <= 0) keyStateParameter = engine->findParameterIndex("MIDI", "KeyP");
}

OX_VST_base::~OX_VST_base() {
    OX_STD::print("OX_VST_base::~OX_VST_base ()");
    // The beat ends first (effClose ended it already, before the derived
    // classes went); nothing of this instance runs on it afterwards.
    stopBeat();
    const std::lock_guard<std::recursive_mutex> mainThread(mainThreadLock());
    // Work waiting for a popup ends first, while the instance stands.
    platform::x11::modal::release(this);
    // The editor goes first, while the engine it shows still exists.
    vst2::AEffEditor* editor = getEditor();
    setEditor(nullptr);
    delete editor;
    if (engine) {
        if (engine->getNumInstances() == 1) engine->writeMidiBankCache();
        engine->setHostCallback(nullptr, nullptr);
        engine->disengage();
        editorParams.setEngine(nullptr);
        engine.reset();
    }
    deallocateArrangement(&plugInput);
    deallocateArrangement(&plugOutput);
    OX_STD::print("done OX_VST_base::~OX_VST_base () %s", "Velorin");
}

OX_VST_Editor* OX_VST_base::getVstEditor() const { return static_cast<OX_VST_Editor*>(getEditor()); }

// --- engine notifications ---------------------------------------------------------------------------

void OX_VST_base::engineCallback(int32_t code, int32_t value, void* context) {
    if (context) static_cast<OX_VST_base*>(context)->audioManHostCallback(code, value);
}

void OX_VST_base::audioManHostCallback(int32_t code, int32_t value) {
    if (!engine) return;
    // A chunk's own changes: the editor shows them, the host hears nothing
    // (it set the chunk itself; an automation call would mark its project
    // changed).
    if (editorParams.isRestoringOnThisThread()) {
        if (code == kParameterChanged) queueForEditor(value);
        if (code == kParameterChanged || code == kPresetNameChanged) return;
    }
    // A tick on the host's main thread: some host's run loop (this instance's
    // editor or another instance's) runs the engine's idle timer.
    if (code == OX_HostCode::kIdleTick && tBeatInstance != this)
        lastMainThreadTick.store(steadySeconds(), std::memory_order_relaxed);
    if (tBeatInstance == this) {
        // The beat's idle tick calls the host for nothing: the host hears
        // of it at its next main-thread opcode (serviceMainThread).
        if (code == kParameterChanged) {
            if (const ParamInfo* info = engine->getParamInfo(value, false)) queueForEditor(info->ParamID);
            valuesForHost.store(true, std::memory_order_release);
            return;
        }
        if (code == kLatencyChanged) {
            latencyForHost.store(true, std::memory_order_release);
            return;
        }
    }
    switch (code) {
        case kParameterChanged: {
            // The engine already holds the value: the host hears it, the
            // editor shows it from the main thread; nothing is written back.
            const ParamInfo* info = engine->getParamInfo(value, false);
            if (!info) return;
            if (info->baseKind() != ParamInfo::kComplex && (info->flags & ParamInfo::kFlagAutomatable)) {
                const float v = engine->getParameterValue(value, false);
                const float range = info->maxValue - info->minValue;
                const float normalized = range == 0.0f ? 0.0f : std::clamp((v - info->minValue) / range, 0.0f, 1.0f);
                automateHost(hostIndexOf(*info), normalized);
            }
            queueForEditor(info->ParamID);
            break;
        }
        case kPresetNameChanged:
            presetNameChanged.store(true, std::memory_order_release);
            break;
        case kLatencyChanged: {
            const OX_ProcessDescription* d = engine->getProcessDescription();
            OX_STD::print("%s VST telling %s about %d samples latency", d->productName, engine->getHostName(),
                          d->latency);
            setInitialDelay(d->latency);
            ioChanged();
            break;
        }
        default:
            break;
    }
}

void OX_VST_base::queueForEditor(int32_t index) {
    // Nobody to tell without an open editor; a full ring drops the value,
    // which the next full refresh of the editor shows anyway.
    editorParams.noteHostValue(index);
}

void OX_VST_base::serviceMainThread() {
    if (!engine) return;
    // A suspended effect renders nothing, and a host may stop calling a
    // resumed one: the editor's values go in here then.
    blockWatch.checkStalled(isResumed(), now());
    drainEditorWhileIdle();
    // What the beat's idle tick had for the host.
    if (latencyForHost.exchange(false, std::memory_order_acq_rel)) {
        setInitialDelay(engine->getProcessDescription()->latency);
        ioChanged();
    }
    if (valuesForHost.exchange(false, std::memory_order_acq_rel)) updateDisplay();
    // A value the host has no parameter for changed what the patch saves:
    // the host re-reads the display and learns that the state changed.
    if (editorParams.takeUnpublishedEdit()) updateDisplay();
    OX_VST_Editor* editor = getVstEditor();
    OX_VST_View_Interface* view = editor ? editor->getViewInterface() : nullptr;
    if (view && editor->isOpen()) {
        view->showHostValues();
    } else {
        int32_t index = 0;
        while (editorParams.takeHostValue(&index)) {
        }
    }
    NameSlot name{};
    while (programNames.pop(&name)) {
        name.back() = 0;
        storeProgramName(name.data());
        if (view) view->presentPresetChanged();
    }
    if (presetNameChanged.exchange(false, std::memory_order_acq_rel)) {
        char text[kProgramNameBytes] = {};
        engine->getPresetFileName(text, kProgramNameBytes);
        text[kProgramNameBytes - 1] = 0;
        setProgramName(text);
    }
    deferredLog.drain();
}

void OX_VST_base::drainEditorWhileIdle() { OX_IdleEditorDrain::drainWhileIdle(editorParams, blockWatch, isResumed()); }

void OX_VST_base::takeEditsBeforeSave() { OX_IdleEditorDrain::takeBeforeSave(editorParams, blockWatch, isResumed()); }

bool OX_VST_base::isMainThreadOpcode(int32_t opcode) {
    return opcode != effProcessEvents && opcode != effStartProcess && opcode != effStopProcess &&
           opcode != effClose;
}

intptr_t OX_VST_base::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
    // The beat ends before the close takes the instance down: it may call
    // this object's virtual functions until then.
    if (opcode == effClose) stopBeat();
    if (!isMainThreadOpcode(opcode)) return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
    const std::lock_guard<std::recursive_mutex> mainThread(mainThreadLock());
    serviceMainThread();
    return AudioEffectX::dispatcher(opcode, index, value, ptr, opt);
}

// --- the beat ------------------------------------------------------------------------------------------------

void OX_VST_base::startBeat() {
    if (beat.joinable()) return;
    {
        const std::lock_guard<std::mutex> guard(beatMutex);
        beatStop = false;
    }
    beat = std::thread([this] { beatLoop(); });
}

void OX_VST_base::stopBeat() {
    if (!beat.joinable()) return;
    {
        const std::lock_guard<std::mutex> guard(beatMutex);
        beatStop = true;
    }
    beatWake.notify_all();
    beat.join();
}

void OX_VST_base::beatLoop() {
    pthread_setname_np(pthread_self(), kBeatThreadName);
    std::unique_lock<std::mutex> guard(beatMutex);
    while (!beatStop) {
        // A suspended effect gets no blocks and so no program changes: once
        // the last blocks' work is done the beat sleeps until resume wakes it.
        if (!isResumed() && !(engine && engine->hasIdleWork())) {
            beatWake.wait(guard);
            continue;
        }
        if (beatWake.wait_for(guard, std::chrono::milliseconds(kBeatPeriodMs), [this] { return beatStop; })) break;
        guard.unlock();
        beatLook();
        guard.lock();
    }
}

void OX_VST_base::beatLook() {
    if (!engine || !engine->hasIdleWork()) return;
    // Main-thread work runs (this instance's or another's): the next look.
    std::unique_lock<std::recursive_mutex> mainThread(mainThreadLock(), std::try_to_lock);
    if (!mainThread.owns_lock()) return;
    // The host idles an open editor, which runs the tick on its own thread.
    if (OX_VST_Editor* editor = getVstEditor(); editor && editor->isOpen()) return;
    // Another instance's editor (of any format) runs the main loop and this
    // engine's idle timer with it: the beat stays out of its way.
    if (steadySeconds() - lastMainThreadTick.load(std::memory_order_relaxed) < kMainThreadTickSeconds) return;
    tBeatInstance = this;
    engine->processIdleTick();
    tBeatInstance = nullptr;
    beatTicks.fetch_add(1, std::memory_order_relaxed);
}

// --- host state calls ----------------------------------------------------------------------------------

void OX_VST_base::suspend() {
    OX_STD::print("OX_VST_base::suspend ()");
    resumed.store(false, std::memory_order_release);
    processStateChanged.store(1, std::memory_order_relaxed);
    OX_STD::print("done OX_VST_base::suspend ()");
}

void OX_VST_base::resume() {
    AudioEffectX::resume();
    OX_STD::print("OX_VST_base::resume ()");
    if (engine) engine->reset();
    const float rate = getSampleRate();
    blockWatch.restart(rate > 0.0f ? static_cast<double>(getBlockSize()) / rate : 0.0);
    processStateChanged.store(1, std::memory_order_relaxed);
    resumed.store(true, std::memory_order_release);
    // The beat wakes (or starts: the host resumes once the editor exists).
    {
        const std::lock_guard<std::mutex> guard(beatMutex);
    }
    beatWake.notify_all();
    startBeat();
    OX_STD::print("done OX_VST_base::resume ()");
}

int32_t OX_VST_base::startProcess() {
    processStateChanged.store(1, std::memory_order_relaxed);
    return 1;
}

int32_t OX_VST_base::stopProcess() {
    processStateChanged.store(1, std::memory_order_relaxed);
    return 1;
}

void OX_VST_base::setSampleRate(float rate) {
    AudioEffectX::setSampleRate(rate);
    if (!engine) return;
    if (!OX_Transport::setSampleRate(engine->getGlobals(), rate))
        OX_STD::print("OX_VST_base::setSampleRate: sample rate %f refused", static_cast<double>(rate));
    engine->reset();
}

// --- inquiries ----------------------------------------------------------------------------------------------

int32_t OX_VST_base::canDo(const char* text) {
    static const char* const kCanDo[] = {"receiveVstEvents", "receiveVstMidiEvent", "receiveVstTimeInfo",
                                         "2in2out",          "plugAsChannelInsert", "plugAsSend"};
    if (!text) return 0;
    for (const char* c : kCanDo)
        if (std::strcmp(text, c) == 0) return 1;
    return 0;
}

int32_t OX_VST_base::getPlugCategory() { return instrument ? kPlugCategSynth : kPlugCategEffect; }

bool OX_VST_base::getEffectName(char* name) {
    copyBounded(name, kVstMaxEffectNameLen, engine ? engine->getProcessDescription()->productName : "empty fx");
    return true;
}

bool OX_VST_base::getProductString(char* text) {
    copyBounded(text, kVstMaxProductStrLen, engine ? engine->getProcessDescription()->productTitle : "empty fx");
    return true;
}

bool OX_VST_base::getVendorString(char* text) {
    if (!engine) {
        copyBounded(text, kVstMaxVendorStrLen, "z-ka fx");
        return true;
    }
    OX_STD::print("OX_VST_base::getVendorString (char* text)");
    copyBounded(text, kVstMaxVendorStrLen, engine->getProcessDescription()->makerName);
    OX_STD::print("/ OX_VST_base::getVendorString (char* text)");
    return true;
}

int32_t OX_VST_base::getVendorVersion() { return engine ? engine->getProcessDescription()->versionNumber : 0; }

// --- the program name ------------------------------------------------------------------------------------

void OX_VST_base::storeProgramName(const char* text) {
    copyBounded(programName, sizeof programName, text);
    updateDisplay();
}

void OX_VST_base::setProgramName(const char* name) {
    if (!name) return;
    if (strncmp(name, programName, sizeof programName) == 0) return;
    storeProgramName(name);
    OX_VST_Editor* editor = getVstEditor();
    if (OX_VST_View_Interface* view = editor ? editor->getViewInterface() : nullptr) view->externSetPresetName(name);
}

void OX_VST_base::shownProgramName(char* out) {
    const size_t length = strnlen(programName, sizeof programName);
    if (length <= static_cast<size_t>(kShownNameCharacters)) {
        std::memcpy(out, programName, length);
        out[length] = 0;
    } else {
        std::memcpy(out, programName, 20);
        std::memcpy(out + 20, "...", 4);
    }
    if (engine && std::strcmp(engine->getHostName(), "Tracktion") == 0)
        for (char* c = out; *c; ++c)
            if (static_cast<uint8_t>(*c) == 0xAB) *c = '_';
}

void OX_VST_base::getProgramName(char* name) {
    if (name) shownProgramName(name);
}

bool OX_VST_base::getProgramNameIndexed(int32_t, int32_t, char* text) {
    getProgramName(text);
    return true;
}

// --- chunks ------------------------------------------------------------------------------------------------

int32_t OX_VST_base::getChunk(void** data, bool isPreset) {
    if (data) *data = nullptr;
    if (!engine || !data) return 0;
    // The editor's last edits belong to the state saved now: a suspended
    // effect takes them here, a resumed one in its next block (or here,
    // when the host sends none).
    editorParams.queueGathered();
    takeEditsBeforeSave();
    try {
        int32_t length = 0;
        const char* text = nullptr;
        if (isPreset) {
            text = engine->getStateInfo(&length, 0, nullptr);
        } else {
            char name[kVstMaxProgNameLen];
            shownProgramName(name);
            char header[kChunkHeaderBytes];
            std::snprintf(header, sizeof header, "#pgm=%s", name);
            text = engine->getStateInfo(&length, 1, header);
        }
        if (!text || length <= 0) return 0;
        *data = const_cast<char*>(text);
        return length;
    } catch (const std::exception& e) {
        OX_STD::print("ERROR: OX_VST_base::getChunk failed: %s", e.what());
        return 0;
    }
}

int32_t OX_VST_base::setChunk(void* data, int32_t byteSize, bool) {
    if (!engine) return 0;
    // As the other formats: an empty chunk holds no patch, the instance keeps its own.
    if (!data || byteSize <= 0) {
        OX_STD::print("ERROR: chunk refused (%d bytes): it is empty", byteSize < 0 ? byteSize : 0);
        return 0;
    }
    const auto* bytes = static_cast<const char*>(data);
    // Only a patch of this product replaces the instance's: anything else
    // (garbage, another product's patch) would load as the default patch.
    if (byteSize > OX_AudioMan::kMaxHostStateBytes) {
        OX_STD::print("ERROR: chunk refused: %d bytes, far more than any patch", byteSize);
        return 0;
    }
    // A chunk of the older form: its text follows four bytes of its own, as
    // the other formats read it.
    const int32_t fullSize = byteSize;
    const auto prefix = static_cast<int32_t>(
        OX_HostState::olderPrefixBytes(std::string_view(bytes, static_cast<size_t>(byteSize))));
    bytes += prefix;
    byteSize -= prefix;
    std::string why = "too short to hold a patch";
    if (byteSize < 9 || !OX_HostState::holdsReadablePatch(*engine, std::string_view(bytes, static_cast<size_t>(byteSize)), &why)) {
        OX_STD::print("ERROR: chunk refused (%d bytes): %s", fullSize, why.c_str());
        return 0;
    }
    const double age = now() - creationTime;
    const bool onLoad = age < kOnLoadSeconds;
    if (onLoad) engine->getProcessDescription()->restoredOnLoad = 1;

    // The host put this state back itself: nothing of it is announced to
    // the host (no automation, no display update that marks a change).
    const OX_EditorParamCore::RestoreScope restoring(editorParams);
    bool named = false;
    if (std::memcmp(bytes, "#pgm=", 5) == 0) {
        // The name runs to the first line feed, within the chunk.
        const size_t room = std::min<size_t>(static_cast<size_t>(byteSize) - 5, kChunkNameCharacters);
        const char* start = bytes + 5;
        const void* feed = std::memchr(start, '\n', room);
        const size_t length = feed ? static_cast<size_t>(static_cast<const char*>(feed) - start) : room;
        const std::string name = OX_STD::printableName(std::string_view(start, strnlen(start, length)));
        copyBounded(programName, sizeof programName, name.c_str());
        named = true;
    }
    engine->setStateInfo(bytes, byteSize, onLoad ? kStateOnLoad : kStatePreset);

    OX_VST_Editor* editor = getVstEditor();
    if (OX_VST_View_Interface* view = editor ? editor->getViewInterface() : nullptr) {
        view->presentPresetChanged();
        if (named) {
            if (std::strcmp(programName, "...") == 0)
                OX_STD::print("Program Name is ...");
            else
                view->externSetPresetName(programName);
        }
    } else if (named && std::strcmp(programName, "...") == 0) {
        OX_STD::print("Program Name is ...");
    }
    // The age in whole seconds.
    const double seconds = std::clamp(std::floor(age), 0.0, 2147483647.0);
    engine->send(0, kMsgStateAge, static_cast<int32_t>(seconds), nullptr);
    return 1;
}

// --- entries ------------------------------------------------------------------------------------------------

AEffect* OX_VST_pluginMain(HostCallback host) {
    if (!host || host(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    OX_VST_base* effect = createEffectInstance(host);
    return effect ? effect->getAeffect() : nullptr;
}
