// The instance core: construction, interface lookup, initialize and
// terminate with the engine's creation and shutdown, the buses, the engine's
// host callbacks with the restart flags they collect, the hand-over of
// engine values to the editor, and the main-thread service that runs the
// engine's idle timer from the host's run loop.
#include "OX_VST3/OX_VST3_Processor.h"
#include "OX_VST3/OX_VST3_ViewInterface.h"
#include "OX_VST3/ZkaParameter.h"

#include <strings.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <vector>

#include "ObjectLibrary/OX_PreferencesAudio.h"
#include "OrvexFrame/manager/OX_PluginRegistry.h"
#include "OrvexFrame/files/OX_FilesystemSupport.h"
#include "OrvexFrame/engine/OX_ParameterInterface.h"
#include "OrvexFrame/std/OX_STD.h"
#include "guihost/ModalFiber.h"
#include "platform/runloop/RunLoop.h"
#include "platform/runloop/RunLoopTimer.h"
#include "platform/vst3/Vst3Strings.h"
#include "OX_PluginCore/OX_IdleEditorDrain.h"
#include "OX_PluginCore/OX_PluginProduct.h"
#include "OX_PluginCore/OX_RestLookout.h"
#include "OrvexFrame/manager/OX_AudioMan.h"

using namespace vst3;

namespace {

int64_t epochSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

// The three fixed words of every class id of the product line.
constexpr uint32_t kClassIdWords[3] = {0xD39D5B69u, 0xD6AF42FAu, 0x12345678u};

}  // namespace

vst3::Iid makeVST3ClassId(int32_t plugInID) {
    return makeIid(kClassIdWords[0], kClassIdWords[1], kClassIdWords[2], static_cast<uint32_t>(plugInID));
}

// The host's run loop calls back into the instance through this object: a
// timer keeps the engine's idle tick going, the main loop's wake-up
// descriptor serves work other threads queued; a second one carries a
// resting instance's beat. It outlives the processor's use of it only as
// long as the host holds references.
class OX_VST3_Processor::RunLoopLink : public ITimerHandler, public IEventHandler {
public:
    explicit RunLoopLink(OX_VST3_Processor* owner) : owner(owner) {}

    tresult queryInterface(const TUID iid, void** obj) override {
        if (!obj) return kInvalidArgument;
        *obj = nullptr;
        if (iidEqual(iid, ITimerHandler::iid) || iidEqual(iid, FUnknown::iid))
            *obj = static_cast<ITimerHandler*>(this);
        else if (iidEqual(iid, IEventHandler::iid))
            *obj = static_cast<IEventHandler*>(this);
        if (!*obj) return kNoInterface;
        addRef();
        return kResultOk;
    }
    uint32 addRef() override { return refCount.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32 release() override {
        const uint32 left = refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }
    // Through the instance's modal fiber: a menu or message box the loop's
    // work opens parks the work and the host's run loop goes on, other
    // instances' work with it (guihost/ModalFiber.h).
    void onTimer() override {
        platform::x11::modal::hostCall(owner, [this] {
            if (owner) owner->onHostTimer();
        });
    }
    void onFDIsSet(FileDescriptor fd) override {
        if (owner && owner->lookOnlyAtBeat(fd)) return;
        platform::x11::modal::hostCall(
            owner,
            [this, fd] {
                if (owner) owner->onHostDescriptor(fd);
            },
            [this, fd] {
                if (owner) owner->consumeHostDescriptor(fd);
            });
    }

    OX_VST3_Processor* owner;
    IRunLoop* runLoop = nullptr;
    bool timerRegistered = false;
    bool handlerRegistered = false;

private:
    virtual ~RunLoopLink() {
        if (runLoop) runLoop->release();
    }
    std::atomic<uint32> refCount{1};
};

// --- construction ------------------------------------------------------------------------

OX_VST3_Processor::OX_VST3_Processor(int32_t id)
    : plugInID(id),
      epochClock(&epochSeconds),
      mainThread(std::this_thread::get_id()),
      steadyClock(&platform::runloop::absoluteTimeNow) {
    for (auto& v : proxyValues) v.store(0, std::memory_order_relaxed);
}

FUnknown* OX_VST3_Processor::createInstance(void*) {
    auto* processor = new OX_VST3_Processor(OX_PluginProduct::plugInID());
    return static_cast<IAudioProcessor*>(processor);
}

OX_VST3_Processor::~OX_VST3_Processor() {
    OX_STD::print("OX_VST3_Processor::~OX_VST3_Processor");
    // Work waiting for a popup ends first, while the instance stands.
    platform::x11::modal::release(this);
    stopMainThreadService();
    if (OX_VST3_ViewInterface* editorView = view.exchange(nullptr, std::memory_order_acq_rel)) editorView->release();
    destroyEngine();
    if (componentHandler) componentHandler->release();
    componentHandler = nullptr;
    handlerSet.store(false, std::memory_order_release);
    drainDeferredLog();
}

bool OX_VST3_Processor::isTypeOf(const char* name, bool askBaseClass) const {
    if (name && std::strcmp(name, "OX_VST3_Processor") == 0) return true;
    return askBaseClass && AudioEffect::isTypeOf(name, true);
}

tresult OX_VST3_Processor::queryInterface(const TUID iid, void** obj) {
    if (!obj) return kInvalidArgument;
    void* face = nullptr;
    if (iidEqual(iid, IEditController::iid))
        face = static_cast<IEditController*>(this);
    else if (iidEqual(iid, IMidiMapping::iid))
        face = static_cast<IMidiMapping*>(this);
    else if (iidEqual(iid, IUnitInfo::iid))
        face = static_cast<IUnitInfo*>(this);
    else if (iidEqual(iid, IAudioProcessor::iid))
        face = static_cast<IAudioProcessor*>(this);
    else if (iidEqual(iid, IProcessContextRequirements::iid))
        face = static_cast<IProcessContextRequirements*>(this);
    else if (iidEqual(iid, IComponent::iid))
        face = static_cast<IComponent*>(this);
    else if (iidEqual(iid, IPluginBase::iid))
        face = static_cast<IPluginBase*>(static_cast<IComponent*>(this));
    else if (iidEqual(iid, IConnectionPoint::iid))
        face = static_cast<IConnectionPoint*>(this);
    if (!face) return AudioEffect::queryInterface(iid, obj);
    *obj = face;
    addRef();
    return kResultOk;
}

uint32 OX_VST3_Processor::addRef() { return AudioEffect::addRef(); }

uint32 OX_VST3_Processor::release() { return AudioEffect::release(); }

bool OX_VST3_Processor::isCubaseName(const char* hostName) {
    return hostName && hostName[0] && strcasecmp(hostName, "cubase") == 0;
}

// --- initialize and terminate ----------------------------------------------------------------

tresult OX_VST3_Processor::initialize(FUnknown* context) {
    const tresult base = AudioEffect::initialize(context);
    if (base != kResultOk) return base;
    mainThread = std::this_thread::get_id();

    char hostName[kHostNameBytes] = "Unknown";
    IHostApplication* application = nullptr;
    if (context && context->queryInterface(IHostApplication::iid.bytes, reinterpret_cast<void**>(&application)) ==
                       kResultOk &&
        application) {
        String128 name{};
        if (application->getName(name) == kResultOk) copyFromUtf16(name, 128, hostName, kHostNameBytes);
        application->release();
    }
    cubaseHost = isCubaseName(hostName);

    createEngine();
    addBuses();
    startMainThreadService();
    return kResultOk;
}

void OX_VST3_Processor::createEngine() {
    OX_STD::print("INIT AudioProcessor %d", plugInID);
    engine = OX_PluginProduct::createEngine(plugInID);
    engine->setHostName(OX_FilesystemSupport::processName().c_str());
    engine->setPluginAPI("VST3");
    {
        // The engine's timers are this instance's (guihost/ModalFiber.h).
        platform::runloop::OwnerScope owner(this);
        engine->engage();
    }
    if (OX_ParameterInterface* core = engine->getParameterCore()) core->setMeterListener(this);
    // Older patches name their file "default.vxp" or "..."; both mean the
    // initial patch.
    const std::string name = rawPresetText();
    if (name == "default.vxp" || name == "...") engine->setPresetNameText("initialize");
    creationTime = epochClock();
    engine->setHostCallback(&audioManHostCallback, this);
    engine->setHostCallback2(&idleCallback, this);
    editorParams.setEngine(engine.get());
    AudioPrefEnum* shortNames = engine->getPreference("ShortModuleName");
    shortModuleNames = shortNames && shortNames->value != 0;
    OX_STD::print("Created AudioMan at %d", static_cast<int32_t>(creationTime));
    OX_STD::print("/ INIT AudioProcessor %d", plugInID);
}

void OX_VST3_Processor::addBuses() {
    const OX_PluginDefinition* definition = findPluginDefinitionById(engine->getPlugInID());
    const SpeakerArrangement arrangement =
        !definition || definition->maxChannelsPerBus == 2 ? SpeakerArr::kStereo : SpeakerArrangement{255};
    const int32_t inputs = definition ? definition->numInputBuses : 0;
    if (inputs >= 1) addAudioInput("Audio Input", arrangement, kMain, BusInfo::kDefaultActive);
    if (inputs >= 2) addAudioInput("Audio Sidechain", arrangement, kAux, BusInfo::kDefaultActive);
    addAudioOutput("Audio Output", arrangement, kMain, BusInfo::kDefaultActive);
    addEventInput("Midi In", 16, kMain, BusInfo::kDefaultActive);
    processContextRequirements = IProcessContextRequirements::kNeedProjectTimeMusic |
                                 IProcessContextRequirements::kNeedBarPositionMusic |
                                 IProcessContextRequirements::kNeedTempo |
                                 IProcessContextRequirements::kNeedTimeSignature |
                                 IProcessContextRequirements::kNeedTransportState;
}

tresult OX_VST3_Processor::terminate() {
    OX_STD::print("OX_VST3_Processor::terminate");
    stopMainThreadService();
    destroyEngine();
    return AudioEffect::terminate();
}

void OX_VST3_Processor::destroyEngine() {
    if (!engine) return;
    // An editor still attached lets go of the engine first.
    if (OX_VST3_ViewInterface* editorView = view.load(std::memory_order_acquire); editorView && editorView->isOpen())
        editorView->removed();
    if (engine->getNumInstances() == 1) engine->writeMidiBankCache();
    engine->disengage();
    if (OX_ParameterInterface* core = engine->getParameterCore()) core->setMeterListener(nullptr);
    editorParams.setEngine(nullptr);
    engine.reset();
    drainDeferredLog();
}

// --- the main-thread service -------------------------------------------------------------------
// The engine's idle timer lives on the main thread's run loop; a Linux host
// runs its own loop and offers it to plug-ins, so the instance runs ours
// from the host's timer and from the loop's wake-up descriptor.

void OX_VST3_Processor::startMainThreadService() {
    rest.reset(steadyClock());
    serviceLoop = platform::runloop::RunLoop::current();
    FUnknown* context = getHostContext();
    IRunLoop* runLoop = nullptr;
    if (!context ||
        context->queryInterface(IRunLoop::iid.bytes, reinterpret_cast<void**>(&runLoop)) != kResultOk || !runLoop) {
        OX_STD::print("OX_VST3_Processor: the host offers no run loop; the engine's idle tick runs only while the "
                      "host runs the main thread's loop");
        return;
    }
    runLoopLink = new RunLoopLink(this);
    runLoopLink->runLoop = runLoop;
    runLoopLink->timerRegistered =
        runLoop->registerTimer(static_cast<ITimerHandler*>(runLoopLink), kTimerPeriodMs) == kResultOk;
    // A wake-up descriptor of the instance's own: while its work waits for
    // a popup its calls read it without running the loop, and the other
    // instances' calls must still hear what woke the loop.
    const int fd = serviceLoop->addWakeUpDescriptor();
    if (fd >= 0)
        runLoopLink->handlerRegistered =
            runLoop->registerEventHandler(static_cast<IEventHandler*>(runLoopLink), fd) == kResultOk;
    if (runLoopLink->handlerRegistered)
        wakeFd = fd;
    else
        serviceLoop->removeWakeUpDescriptor(fd);
    // The resting beat is a descriptor of our own: a host may poll its
    // timers often whatever their period. An instance rests only when the
    // host serves both descriptors (the timer goes away from the wake-up
    // descriptor's call, never from its own).
    if (!runLoopLink->timerRegistered || !runLoopLink->handlerRegistered) return;
    const int beat = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (beat < 0) return;
    runLoop->addRef();
    beatLink = new RunLoopLink(this);
    beatLink->runLoop = runLoop;
    restBeatFd = beat;
    beatLink->handlerRegistered =
        runLoop->registerEventHandler(static_cast<IEventHandler*>(beatLink), beat) == kResultOk;
    if (!beatLink->handlerRegistered) {
        beatLink->owner = nullptr;
        beatLink->release();
        beatLink = nullptr;
        ::close(beat);
        restBeatFd = -1;
        return;
    }
    // The looks between beats wake the host's loop only for what they find
    // (a wake-up of the host's whole loop costs the host several times what
    // one of its own threads' would).
    auto watch = std::make_unique<OX_RestLookout>();
    if (!watch->open()) return;
    runLoop->addRef();
    lookoutLink = new RunLoopLink(this);
    lookoutLink->runLoop = runLoop;
    lookoutLink->handlerRegistered =
        runLoop->registerEventHandler(static_cast<IEventHandler*>(lookoutLink), watch->descriptor()) == kResultOk;
    if (lookoutLink->handlerRegistered) {
        lookout = std::move(watch);
    } else {
        lookoutLink->owner = nullptr;
        lookoutLink->release();
        lookoutLink = nullptr;
    }
}

void OX_VST3_Processor::stopMainThreadService() {
    // No look runs past this: what it reads goes away after.
    if (lookout) lookout->disarm();
    if (lookoutLink) {
        lookoutLink->owner = nullptr;
        lookoutLink->runLoop->unregisterEventHandler(static_cast<IEventHandler*>(lookoutLink));
        lookoutLink->release();
        lookoutLink = nullptr;
    }
    lookout.reset();
    rest.reset();
    timerChangeDeferred = false;
    if (beatLink) {
        beatLink->owner = nullptr;
        beatLink->runLoop->unregisterEventHandler(static_cast<IEventHandler*>(beatLink));
        beatLink->release();
        beatLink = nullptr;
    }
    if (restBeatFd >= 0) ::close(restBeatFd);
    restBeatFd = -1;
    restBeatMs = 0;
    if (!runLoopLink) return;
    RunLoopLink* link = runLoopLink;
    runLoopLink = nullptr;
    link->owner = nullptr;
    if (link->timerRegistered) link->runLoop->unregisterTimer(static_cast<ITimerHandler*>(link));
    if (link->handlerRegistered) link->runLoop->unregisterEventHandler(static_cast<IEventHandler*>(link));
    link->release();
    if (serviceLoop) serviceLoop->removeWakeUpDescriptor(wakeFd);
    wakeFd = -1;
}

// --- rest ------------------------------------------------------------------------------------------
// An instance left alone (no editor, nothing pending) rests instead of
// waking the host's main thread 30 times a second for nothing: a session
// holds many instances.

void OX_VST3_Processor::onHostTimer() {
    runMainLoopOnce();
    inTimerCall = true;
    restWhenQuiet();
    inTimerCall = false;
}

bool OX_VST3_Processor::lookOnlyAtBeat(int fd) {
    const bool asked = lookout && fd == lookout->descriptor();  // by the lookout
    if (!asked && (fd != restBeatFd || restBeatFd < 0)) return false;
    if (!asked) ++beats;
    // Awake, a change of timers waiting, an editor: the full look as ever.
    if (!rest.isResting() || timerChangeDeferred) return false;
    if (OX_VST3_ViewInterface* editorView = view.load(std::memory_order_acquire); editorView && editorView->isOpen())
        return false;
    // The lookout takes the looks in between: its beats are the full looks.
    if (!asked && ((lookout && lookout->isArmed()) || ++beatsSinceFullLook >= kBeatsPerFullLook)) return false;
    // The idle tick's stall check keeps the beat's pace; the editor's edits
    // a stalled host left are work the look below finds.
    blockWatch.checkStalled(isProcessing(), steadyClock());
    if (hasMainThreadWork()) return false;
    consumeHostDescriptor(fd);
    return true;
}

void OX_VST3_Processor::onHostDescriptor(int fd) {
    if (fd == restBeatFd || (lookout && fd == lookout->descriptor())) {
        consumeHostDescriptor(fd);
        beatsSinceFullLook = 0;
        ++fullLooks;
        applyDeferredTimerChange();
        runMainLoopOnce();
        restWhenQuiet();
        return;
    }
    consumeHostDescriptor(fd);
    applyDeferredTimerChange();
    runMainLoopOnce();
    // Work queued for the run loop, or by another thread, may leave more
    // for the ticks (a preset load's result applied, say).
    if (hasMainThreadWork()) wakeMainThreadService();
}

void OX_VST3_Processor::consumeHostDescriptor(int fd) {
    if (fd == restBeatFd) {
        uint64_t expirations = 0;
        if (::read(restBeatFd, &expirations, sizeof expirations) < 0) expirations = 0;
    } else if (fd == wakeFd) {
        platform::runloop::RunLoop::consumeWakeUp(fd);
    } else if (lookout && fd == lookout->descriptor()) {
        lookout->consume();
    }
}

uint32_t OX_VST3_Processor::getLookPeriodMs() const {
    if (runLoopLink && runLoopLink->timerRegistered && !(timerChangeDeferred && !deferredTimerOn))
        return kTimerPeriodMs;
    if (lookout && lookout->isArmed()) return lookout->periodMs();
    return restBeatMs;
}

bool OX_VST3_Processor::isLookoutArmed() const { return lookout && lookout->isArmed(); }
int64_t OX_VST3_Processor::getLookoutLooks() const { return lookout ? lookout->looks() : 0; }
int64_t OX_VST3_Processor::getLookoutAsks() const { return lookout ? lookout->asks() : 0; }

bool OX_VST3_Processor::lookoutLook(void* instance) {
    auto* self = static_cast<OX_VST3_Processor*>(instance);
    if (self->hasWorkLeftByOtherThreads()) return true;
    // What only the main thread knows is left (the editor's edits) comes
    // from its own calls, which wake the instance or wait for the full look.
    const bool stopped = self->blockWatch.noBlockSince(self->lookoutBlocks);
    // Not processing, the host sends no blocks and none are missed.
    return stopped && self->isProcessing() && !self->blockWatch.isStalled();
}

bool OX_VST3_Processor::hasWorkLeftByOtherThreads() const {
    if (handlerSet.load(std::memory_order_acquire) && restartFlags.load(std::memory_order_acquire) != 0) return true;
    if (controllerEdits.size() != 0 || viewPresetRefresh.load(std::memory_order_acquire) || !deferredLog.isEmpty())
        return true;
    return engine && engine->hasIdleWork();
}

void OX_VST3_Processor::restWhenQuiet() {
    if (!beatLink || !engine) return;
    if (OX_VST3_ViewInterface* editorView = view.load(std::memory_order_acquire); editorView && editorView->isOpen())
        return;
    // Whatever another thread leaves once the instance rests sees it; what
    // it left before is seen by the check.
    if (rest.quiet(steadyClock(), kAwakeSeconds, [this] { return hasMainThreadWork(); })) restTimers();
}

// The beat while active, with the lookout's looks in between where it
// runs; nothing while inactive.
void OX_VST3_Processor::restTimers() {
    const bool beat = active.load(std::memory_order_relaxed) && restBeatFd >= 0;
    // The first look already tells blocks that stopped coming (the lookout
    // thread takes the count with the arming's lock).
    if (beat && lookout && !lookout->isArmed()) lookoutBlocks = blockWatch.blockCount();
    const bool watched = beat && lookout && lookout->arm(kRestPeriodMs, &lookoutLook, this);
    if (!watched && lookout) lookout->disarm();
    setRestBeat(beat ? (watched ? kRestPeriodMs * kBeatsPerFullLook : kRestPeriodMs) : 0);
    setHostTimer(false);
}

void OX_VST3_Processor::wakeMainThreadService() {
    if (!rest.wake(steadyClock())) return;
    if (lookout) lookout->disarm();
    setHostTimer(true);
    setRestBeat(0);
}

void OX_VST3_Processor::setHostTimer(bool on) {
    if (!runLoopLink) return;
    if (on == runLoopLink->timerRegistered) {
        timerChangeDeferred = false;
        return;
    }
    if (inTimerCall) {
        // Asked again at each tick while it waits: a wake-up the popup's
        // hold consumed brings no call.
        deferredTimerOn = on;
        timerChangeDeferred = true;
        serviceLoop->wakeUp();
        return;
    }
    timerChangeDeferred = false;
    IRunLoop* runLoop = runLoopLink->runLoop;
    if (on)
        runLoopLink->timerRegistered =
            runLoop->registerTimer(static_cast<ITimerHandler*>(runLoopLink), kTimerPeriodMs) == kResultOk;
    else if (runLoop->unregisterTimer(static_cast<ITimerHandler*>(runLoopLink)) == kResultOk)
        runLoopLink->timerRegistered = false;
    // A host that refused the timer back leaves the beat looking in.
    if (on && !runLoopLink->timerRegistered) setRestBeat(kRestPeriodMs);
}

void OX_VST3_Processor::applyDeferredTimerChange() {
    if (timerChangeDeferred) setHostTimer(deferredTimerOn);
}

void OX_VST3_Processor::setRestBeat(uint32_t periodMs) {
    if (restBeatFd < 0 || periodMs == restBeatMs) return;
    if (armRestBeat(restBeatFd, periodMs)) restBeatMs = periodMs;
}

bool OX_VST3_Processor::hasMainThreadWork() const {
    // Restart flags wait for a component handler to take them.
    if (componentHandler && restartFlags.load(std::memory_order_acquire) != 0) return true;
    if (controllerEdits.size() != 0 || editorParams.hasQueuedEvents() || editorParams.hasUnpublishedEdit()) return true;
    if (viewPresetRefresh.load(std::memory_order_acquire) || !deferredLog.isEmpty()) return true;
    return engine && engine->hasIdleWork();
}

void OX_VST3_Processor::askForMainThreadIfResting() {
    // Only an inactive instance rests without a beat, and then no audio
    // thread runs: a write to the run loop's descriptor is no system call
    // on a render path.
    if (rest.restingSeen() && !active.load(std::memory_order_acquire) && serviceLoop)
        serviceLoop->wakeUp();
}

tresult OX_VST3_Processor::setActive(TBool state) {
    active.store(state != 0, std::memory_order_release);
    if (onMainThread()) wakeMainThreadService();
    return AudioEffect::setActive(state);
}

void OX_VST3_Processor::runMainLoopOnce() {
    platform::runloop::RunLoop::current()->runOnce();
    drainDeferredLog();
}

void OX_VST3_Processor::drainDeferredLog() { deferredLog.drain(); }

// --- engine callbacks -----------------------------------------------------------------------------

void OX_VST3_Processor::audioManHostCallback(int32_t code, int32_t value, void* context) {
    auto* self = static_cast<OX_VST3_Processor*>(context);
    if (!self || !self->engine) return;
    // A state's own changes: the editor shows them, the host hears nothing
    // (it set the state itself and reads the values it needs).
    if (self->editorParams.isRestoringOnThisThread()) {
        if (code == kParameterChanged) self->queueForView(value);
        if (code == kParameterChanged || code == kPresetChanged) return;
    }
    switch (code) {
        case kParameterChanged:
            self->engineParameterChanged(value);
            break;
        case kPresetChanged:
            self->addRestartFlags(kParamValuesChanged);
            break;
        case kLatencyChanged:
            if (self->onMainThread())
                OX_STD::print("%s VST3 telling %s host about latency change on next timer, host should request "
                              "number of latency samples next",
                              self->engine->getProcessDescription()->productName, self->engine->getHostName());
            else
                self->deferredLog.postText("%s VST3 telling host about latency change on next timer, host should "
                                           "request number of latency samples next",
                                           self->engine->getProcessDescription()->productName);
            self->latencyLog.store(true, std::memory_order_relaxed);
            self->addRestartFlags(vst3::kLatencyChanged);
            break;
        case kMidiAssignments:
            self->addRestartFlags(kMidiCCAssignmentChanged);
            break;
        case kIdleFlush:
            self->flushRestartFlags();
            break;
        case kParameterTitles:
            self->addRestartFlags(kParamTitlesChanged);
            break;
        default:  // NKS key colours and assignments: no NKS host on this platform
            break;
    }
    if (!self->onMainThread() && !self->onProcessingThread()) self->askForMainThreadIfResting();
}

void OX_VST3_Processor::flushRestartFlags() {
    if (!componentHandler) return;
    const int32_t flags = restartFlags.exchange(0, std::memory_order_acq_rel);
    if (flags != 0) componentHandler->restartComponent(flags);
}

void OX_VST3_Processor::engineParameterChanged(int32_t index) {
    if (index < 0 || index >= engine->getNumParameters(false)) return;
    const ParamInfo* info = engine->getParamInfo(index, false);
    if (!info) return;
    // The engine already holds the value: it is only reported, never set
    // again. On the audio thread the host hears it in this block's output
    // changes; elsewhere (a state load, a controller set from the main
    // thread) it is asked to read the values again.
    if (info->baseKind() != ParamInfo::kComplex && (info->flags & ParamInfo::kFlagAutomatable)) {
        if (onProcessingThread()) {
            parameterChanged(index, engine->getParameterValue(index, false));
            // A learned controller's move is the player's edit: the host
            // records it from the main thread's edit calls.
            if (controllerDispatch && !controllerEdits.push(index))
                deferredLog.post("VST3: a controller's edit of parameter %d did not reach the host", index);
        } else {
            addRestartFlags(kParamValuesChanged);
        }
    }
    queueForView(index);
}

void OX_VST3_Processor::queueForView(int32_t index) {
    // Without an open editor there is nobody to tell; a full ring drops the
    // value, which the editor's next full refresh shows anyway.
    editorParams.noteHostValue(index);
}

void OX_VST3_Processor::drainViewRing() {
    if (OX_VST3_ViewInterface* editorView = view.load(std::memory_order_acquire); editorView && engine) {
        editorView->showHostValues();
    } else {
        int32_t index = 0;
        while (editorParams.takeHostValue(&index)) {
        }
    }
    if (viewPresetRefresh.exchange(false, std::memory_order_acq_rel)) viewPresetChanged();
}

tresult OX_VST3_Processor::setProcessing(TBool state) {
    processing.store(state != 0, std::memory_order_release);
    return AudioEffect::setProcessing(state);
}

void OX_VST3_Processor::serviceEditorTick() {
    drainEditorWhileIdle();
    drainViewRing();
}

// The host tells its editor's edits to the processor itself; the engine
// takes them here only when the host does not process or has stopped
// sending blocks.
void OX_VST3_Processor::drainEditorWhileIdle() {
    OX_IdleEditorDrain::drainWhileIdle(editorParams, blockWatch, isProcessing());
}

void OX_VST3_Processor::takeEditsBeforeSave() {
    OX_IdleEditorDrain::takeBeforeSave(editorParams, blockWatch, isProcessing());
}

void OX_VST3_Processor::tellHostControllerEdits() {
    int32_t index = 0;
    std::vector<int32_t> told;
    while (controllerEdits.pop(&index)) {
        // Several moves since the last tick: the latest value, once.
        if (std::find(told.begin(), told.end(), index) != told.end()) continue;
        told.push_back(index);
        const ParamInfo* info = index >= 0 && index < engine->getNumParameters(false) ? engine->getParamInfo(index, false)
                                                                                      : nullptr;
        if (!info || !componentHandler) continue;
        const ZkaParameter parameter(*info, &deferredLog);
        const ParamID id = parameter.getInfo().id;
        componentHandler->beginEdit(id);
        componentHandler->performEdit(id, parameter.toNormalized(engine->getParameterValue(index, false)));
        componentHandler->endEdit(id);
    }
}

void OX_VST3_Processor::tellHostStateChanged() { addRestartFlags(kParamValuesChanged); }

void OX_VST3_Processor::deliverToView(int32_t index) {
    OX_VST3_ViewInterface* editorView = view.load(std::memory_order_acquire);
    if (editorView && engine) editorView->showHostValue(index);
}

void OX_VST3_Processor::viewPresetChanged() {
    if (OX_VST3_ViewInterface* editorView = view.load(std::memory_order_acquire)) editorView->presentPresetChanged();
}

void OX_VST3_Processor::idleCallback(void* context) {
    auto* self = static_cast<OX_VST3_Processor*>(context);
    if (!self || !self->engine) return;
    // Edits a closed editor left wait for a host that does not process, or
    // that stopped sending blocks without saying so.
    self->blockWatch.checkStalled(self->isProcessing(), self->steadyClock());
    self->drainEditorWhileIdle();
    self->tellHostControllerEdits();
    // A value the host has no parameter for changed what the patch saves:
    // the host re-reads the values and learns that the state changed.
    if (self->editorParams.takeUnpublishedEdit()) self->tellHostStateChanged();
    self->drainViewRing();
    self->drainDeferredLog();
}

// --- small operations ----------------------------------------------------------------------------------

tresult OX_VST3_Processor::canProcessSampleSize(int32 symbolicSampleSize) {
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

uint32 OX_VST3_Processor::getTailSamples() { return 0; }

uint32 OX_VST3_Processor::getLatencySamples() {
    if (!engine) return 0;
    const int32_t latency = engine->getProcessDescription()->latency;
    if (latencyLog.exchange(false, std::memory_order_relaxed))
        OX_STD::print("OX_VST3_Processor::getLatencySamples (%d)", latency);
    return latency > 0 ? static_cast<uint32>(latency) : 0;
}

tresult OX_VST3_Processor::setComponentState(IBStream*) { return kResultOk; }

tresult OX_VST3_Processor::setComponentHandler(IComponentHandler* handler) {
    if (handler == componentHandler) return kResultOk;
    if (componentHandler) componentHandler->release();
    componentHandler = handler;
    if (componentHandler) componentHandler->addRef();
    handlerSet.store(componentHandler != nullptr, std::memory_order_release);
    // Restart flags may have waited for a handler.
    if (engine) wakeMainThreadService();
    return kResultOk;
}

IPlugView* OX_VST3_Processor::createView(FIDString name) {
    if (!name || (std::strcmp(name, "editor") != 0 && std::strcmp(name, "Editor") != 0)) return nullptr;
    OX_VST3_ViewInterface* editorView = view.load(std::memory_order_acquire);
    if (!editorView) {
        editorView = new OX_VST3_ViewInterface(this);  // the instance's own reference
        view.store(editorView, std::memory_order_release);
    }
    editorView->addRef();
    return editorView;
}
