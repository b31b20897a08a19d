// The instance core: construction and start-up, the engine's host callbacks
// and their routing to the main and audio threads, activation, sample rate,
// render mode, latency, the host thread pool, the main-thread services that
// run the engine's idle timer, and tear-down.
#include "OX_CLAP/OX_CLAP_Plugin.h"

#include "OrvexFrame/std/OX_HostedLog.h"

#include <cstring>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>
#include <thread>

#include "OX_CLAP/OX_CLAP_TestEditor.h"
#include "OX_View/OX_ViewMenu.h"
#include "OrvexFrame/engine/OX_Globals.h"
#include "OrvexFrame/engine/OX_Transport.h"
#include "OrvexFrame/std/OX_HotPath.h"
#include "guihost/AlertPresenter.h"
#include "guihost/ModalFiber.h"
#include "platform/x11/TextInput.h"
#include "platform/x11/view/CursorPresenter.h"
#include "platform/x11/view/X11Window.h"
#include "guihost/FileChooserPresenter.h"
#include "OrvexFrame/manager/OX_PluginRegistry.h"
#include "OrvexFrame/params/OX_ParaMan.h"
#include "OrvexFrame/std/OX_HostedLog.h"
#include "ObjectLibrary/OX_PreferencesAudio.h"
#include "platform/runloop/RunLoop.h"
#include "OX_PluginCore/OX_PluginProduct.h"
#include "OX_PluginCore/OX_RestLookout.h"
#include "OrvexFrame/manager/OX_AudioMan.h"

const OX_PluginDefinition* OX_CLAP_definitionAt(int32_t index) { return findPluginDefinitionByIndex(index); }

OX_CLAP_Plugin::OX_CLAP_Plugin(int32_t index, const clap_plugin_descriptor_t* descriptor, const clap_host_t* host)
    : ClapPluginBase(descriptor, host), definitionIndex(index), clock_(&platform::runloop::absoluteTimeNow) {
    definition = OX_CLAP_definitionAt(index);
    wrapperHostMap = {{"Clap-As-VST3-Wrapper", "VST3*"}, {"Clap-As-AUV2-Wrapper", "AUv2*"}};
    eventQueue.instance = this;

    engine = OX_PluginProduct::createEngine(definition ? definition->plugInID : 0);
    eventQueue.engine = engine.get();
    editorParams.setEngine(engine.get());
    editorParams.setFlushRequest([](void* self) { static_cast<OX_CLAP_Plugin*>(self)->requestParameterFlush(); }, this);
    engine->setPluginAPI("CLAP");
    const char* hostName = host && host->name ? host->name : "";
    engine->setHostName(hostName);
    const auto wrapper = wrapperHostMap.find(hostName);
    if (wrapper != wrapperHostMap.end()) {
        engine->setPluginAPI(wrapper->second.c_str());
        OX_STD::print("Wrapper Version: %s", host->version ? host->version : "");
    }

    const bool several = definition && definition->maxChannelsPerBus > 1;
    if (!audioPortsSetConfig(several ? 1 : 0)) OX_STD::print("CLAP: Failed to set default audio port configuration!");
}

OX_CLAP_Plugin::~OX_CLAP_Plugin() {
    // Work waiting for a popup ends first, while the instance stands.
    platform::x11::modal::release(this);
    OX_STD::removeLogForward(this);
    // The editor leaves the host's window before the engine shuts down.
    closeEditor();
    stopMainThreadService();
    if (engine) {
        if (engine->getNumInstances() == 1) engine->writeMidiBankCache();
        engine->disengage();
        if (OX_ParameterInterface* core = engine->getParameterCore()) core->setMeterListener(nullptr);
        editorParams.setEngine(nullptr);
        engine.reset();
    }
    drainDeferredLog();
}

// --- start-up -------------------------------------------------------------------------

bool OX_CLAP_Plugin::init() {
    // The engine's timers are this instance's (guihost/ModalFiber.h).
    platform::runloop::OwnerScope owner(this);
    // Warnings and errors of the log also go to the host's log.
    if (canUseHostLog()) OX_STD::addLogForward(this, &forwardLogLine);
    const bool pool = canUseThreadPool();
    OX_STD::print("CLAP host supports thread pool: %s", pool ? "yes" : "no");
    if (pool)
        engine->setHostPoolRequest(
            [](void* context, int32_t count) { return static_cast<OX_CLAP_Plugin*>(context)->threadPoolRequest(count); },
            this);
    engine->engage();
    if (OX_ParameterInterface* core = engine->getParameterCore()) core->setMeterListener(this);

    // Older patches name their file "default.vxp" or "..."; both mean the
    // initial patch.
    const std::string name = engine->getPresetName();
    if (name == "default.vxp" || name == "...") engine->setPresetNameText("initialize");

    engine->setRenderMode(0);
    engine->setHostCallback(&audioManHostCallback, this);
    engine->setHostCallback2(&idleCallback, this);
    OX_STD::print("OX_CLAP_Plugin::init with latency of %d samples", engine->getProcessDescription()->latency);
    startupEpochSeconds = static_cast<int64_t>(std::time(nullptr));
    startupTime = clock_();
    started = true;

    AudioPrefEnum* shortNames = engine->getPreference("ShortModuleName");
    shortModuleNames = shortNames && shortNames->value != 0;

    if (!hasHostThreadCheck())
        OX_STD::print("OX_CLAP_Plugin::audioManHostCallback: Cannot use thread checks!");
    startMainThreadService();
    return true;
}

bool OX_CLAP_Plugin::withinRestoreWindow() const {
    return started && clock_() - startupTime < kRestoreWindowSeconds;
}

void OX_CLAP_Plugin::reportFailure(const char* text) {
    OX_STD::print("%s", text);
    logToHost(CLAP_LOG_HOST_MISBEHAVING, text);
}

void OX_CLAP_Plugin::forwardLogLine(void* context, int severity, const char* line) {
    static_cast<const OX_CLAP_Plugin*>(context)->logToHost(
        severity == OX_STD::kLogError ? CLAP_LOG_ERROR : CLAP_LOG_WARNING, line);
}

void OX_CLAP_Plugin::log(clap_log_severity severity, const char* text) {
    OX_STD::print("[CLAP] %s", text);
    logToHost(severity, text);
}

// --- main-thread services ------------------------------------------------------------------
// The engine's idle timer is a timer of the main thread's run loop; a Linux
// host runs its own loop, so the instance runs ours from the host's.
//
// An instance left alone (no editor, nothing pending) rests instead of
// ticking 30 times a second for nothing: every tick is a wake-up of the
// host's main thread, and a session holds many instances. What the main
// thread must still do comes to it as a request: the audio thread checks
// after each block, other threads when they queue, and the host's own
// main-thread calls wake the instance themselves.

void OX_CLAP_Plugin::startMainThreadService() {
    if (canUseTimerSupport()) {
        rest.reset(clock_());
        setInstanceTimer(kTimerPeriodMs);
        timerSupported = timerRegistered;
    }
    if (canUsePosixFdSupport()) {
        // A wake-up descriptor of the instance's own: while its work waits
        // for a popup its calls read it without running the loop, and the
        // other instances' hosts must still hear what woke the loop.
        const auto loop = platform::runloop::RunLoop::current();
        const int fd = loop->addWakeUpDescriptor();
        if (fd >= 0 && hostPosixFd_->register_fd(host(), fd, CLAP_POSIX_FD_READ)) {
            fdRegistered = true;
            registeredFd = fd;
        } else if (fd >= 0) {
            loop->removeWakeUpDescriptor(fd);
        }
        // The resting beat is a descriptor of our own rather than a host
        // timer: a host may poll its timers often whatever their period
        // (Qtractor's loop woke 50 times a second while any was registered).
        if (timerSupported) {
            const int beat = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
            if (beat >= 0 && hostPosixFd_->register_fd(host(), beat, CLAP_POSIX_FD_READ))
                restBeatFd = beat;
            else if (beat >= 0)
                ::close(beat);
            // The looks between beats wake the host's loop only for what
            // they find (a wake-up of the host's whole loop costs the host
            // several times what one of its own threads' would).
            if (restBeatFd >= 0) {
                auto watch = std::make_unique<OX_RestLookout>();
                if (watch->open() && hostPosixFd_->register_fd(host(), watch->descriptor(), CLAP_POSIX_FD_READ))
                    lookout = std::move(watch);
            }
        }
    }
    if (!timerRegistered && host() && host()->request_callback) {
        callbackRequested.store(true, std::memory_order_relaxed);
        host()->request_callback(host());
    }
}

void OX_CLAP_Plugin::stopMainThreadService() {
    // No look runs past this: what it reads goes away after.
    if (lookout) {
        lookout->disarm();
        if (hostPosixFd_) hostPosixFd_->unregister_fd(host(), lookout->descriptor());
        lookout->close();
        lookout.reset();
    }
    if (timerRegistered && hostTimerSupport_) hostTimerSupport_->unregister_timer(host(), timerId);
    timerRegistered = false;
    timerId = kNoTimer;
    timerPeriodMs = 0;
    timerSupported = false;
    rest.reset();
    if (fdRegistered && hostPosixFd_) hostPosixFd_->unregister_fd(host(), registeredFd);
    if (fdRegistered) platform::runloop::RunLoop::current()->removeWakeUpDescriptor(registeredFd);
    fdRegistered = false;
    registeredFd = -1;
    if (restBeatFd >= 0) {
        if (hostPosixFd_) hostPosixFd_->unregister_fd(host(), restBeatFd);
        ::close(restBeatFd);
        restBeatFd = -1;
    }
    restBeatMs = 0;
}

void OX_CLAP_Plugin::setRestBeat(uint32_t periodMs) {
    if (restBeatFd < 0 || periodMs == restBeatMs) return;
    if (armRestBeat(restBeatFd, periodMs)) restBeatMs = periodMs;
}

// What keeps a resting instance looking: the beat while active (the host
// timer is kept only by a host without descriptors), with the lookout's
// looks in between where it runs, nothing while inactive.
void OX_CLAP_Plugin::restTimers() {
    const bool beat = isActive() && restBeatFd >= 0;
    // The first look already tells blocks that stopped coming (the lookout
    // thread takes the count with the arming's lock).
    if (beat && lookout && !lookout->isArmed()) lookoutBlocks = blockWatch.blockCount();
    const bool watched = beat && lookout && lookout->arm(kRestPeriodMs, &lookoutLook, this);
    if (!watched && lookout) lookout->disarm();
    setRestBeat(beat ? (watched ? kRestPeriodMs * kBeatsPerFullLook : kRestPeriodMs) : 0);
    setInstanceTimer(isActive() && !beat ? kRestPeriodMs : 0);
}

bool OX_CLAP_Plugin::lookoutLook(void* instance) {
    auto* self = static_cast<OX_CLAP_Plugin*>(instance);
    if (self->hasMainThreadWork()) return true;
    // What only the main thread knows is left (hasIdleTickWork) comes from
    // its own calls, which wake the instance or wait for the full look.
    const bool stopped = self->blockWatch.noBlockSince(self->lookoutBlocks);
    return stopped && !self->blockWatch.isStalled();
}

uint32_t OX_CLAP_Plugin::getLookPeriodMs() const {
    if (lookout && lookout->isArmed()) return lookout->periodMs();
    return restBeatMs != 0 ? restBeatMs : getTimerPeriodMs();
}

bool OX_CLAP_Plugin::isLookoutArmed() const { return lookout && lookout->isArmed(); }
int64_t OX_CLAP_Plugin::getLookoutLooks() const { return lookout ? lookout->looks() : 0; }
int64_t OX_CLAP_Plugin::getLookoutAsks() const { return lookout ? lookout->asks() : 0; }

void OX_CLAP_Plugin::setInstanceTimer(uint32_t periodMs) {
    if (periodMs == (timerRegistered ? timerPeriodMs : 0)) {
        timerChangeDeferred = false;
        return;
    }
    if (inTimerCall) {
        if (timerChangeDeferred && deferredTimerPeriodMs == periodMs) return;
        deferredTimerPeriodMs = periodMs;
        timerChangeDeferred = true;
        callSoonOutsideOnTimer();
        return;
    }
    timerChangeDeferred = false;
    if (!hostTimerSupport_) return;
    // The new timer first: should the host refuse it, the old one goes on.
    clap_id id = kNoTimer;
    if (periodMs != 0 && !hostTimerSupport_->register_timer(host(), periodMs, &id)) return;
    if (timerRegistered) hostTimerSupport_->unregister_timer(host(), timerId);
    timerRegistered = periodMs != 0;
    timerId = timerRegistered ? id : kNoTimer;
    timerPeriodMs = periodMs;
}

void OX_CLAP_Plugin::applyDeferredTimerChange() {
    if (timerChangeDeferred) setInstanceTimer(deferredTimerPeriodMs);
}

void OX_CLAP_Plugin::wakeMainThreadService() {
    if (!rest.wake(clock_()) || !timerSupported) return;
    if (lookout) lookout->disarm();
    setRestBeat(0);
    setInstanceTimer(kTimerPeriodMs);
}

void OX_CLAP_Plugin::restWhenQuiet() {
    if (!timerSupported || editorViewMan) return;
    // Whatever another thread leaves once the instance rests sees it and
    // asks for a callback; what it left before is seen by the check.
    if (rest.quiet(clock_(), kAwakeSeconds, [this] { return hasMainThreadWork() || hasIdleTickWork(); }))
        restTimers();
}

bool OX_CLAP_Plugin::hasIdleTickWork() {
    // Edits waiting for a host that has stopped, values to re-read, a rescan
    // waiting for deactivation.
    return hostValuesStale || editorParams.hasQueuedEvents() ||
           (!isActive() && fullRescanPending.load(std::memory_order_relaxed));
}

OX_RESTING_PATH bool OX_CLAP_Plugin::hasMainThreadWork() const {
    if (mainRingPushes.mayHold() || editorParams.mayHoldRingEvents() || !deferredLog.isEmpty())
        return true;
    if (voiceCount.load(std::memory_order_relaxed) != reportedVoiceCount.load(std::memory_order_relaxed)) return true;
    return engine && engine->hasIdleWork();
}

OX_RESTING_PATH void OX_CLAP_Plugin::askForMainThreadIfResting() {
    // Awake, or asked already and not yet called back (a host may never
    // answer while the editor is closed): nothing to look at.
    if (!rest.restingSeen() || callbackRequested.load(std::memory_order_relaxed)) return;
    if (hasMainThreadWork()) requestCallbackOnce();
}

void OX_CLAP_Plugin::requestCallbackOnce() {
    if (!callbackRequested.exchange(true, std::memory_order_acq_rel) && host() && host()->request_callback)
        host()->request_callback(host());
}

// The run loop's descriptor brings on_fd soon after; a host that watches no
// descriptor calls on_main_thread.
void OX_CLAP_Plugin::callSoonOutsideOnTimer() {
    if (fdRegistered)
        platform::runloop::RunLoop::current()->wakeUp();
    else
        requestCallbackOnce();
}

void OX_CLAP_Plugin::runMainLoopOnce() {
    platform::runloop::RunLoop::current()->runOnce();
    drainDeferredLog();
}

// Every call of the host's main thread runs its work through the
// instance's modal fiber: a menu or message box opened inside parks the
// work and the call returns. While one is parked, this instance's calls
// serve the popup only (the editor's events, the run loop's wake-up read so
// the host does not call again at once) and resume the work when the answer
// has come; other instances' calls run their own work meanwhile, and the
// shared run loop holds back what this one owns.

// The instance's own timer and the editor's both run the main loop; an id
// that is neither (a timer already unregistered) does nothing.
void OX_CLAP_Plugin::onTimer(clap_id id) {
    platform::x11::modal::hostCall(this, [this, id] {
        const bool gui = guiTimerId != kNoTimer && id == guiTimerId;
        const bool own = timerRegistered && id == timerId;
        if (own || gui) runMainLoopOnce();
        // What the ticks painted goes to the editor's window (through the
        // instance's own timer while the editor idles without its own).
        if (editorWindow && (gui || (guiTimerId == kNoTimer && own))) editorWindow->present();
        followEditorIdleLater();
        if (own) {
            inTimerCall = true;
            restWhenQuiet();
            inTimerCall = false;
        }
    });
}

// An editor left alone ticks slowly (OX_X11ViewMan::isIdle): the instance's
// own timer drives it then, and the host's loop wakes no more often than
// with the editor closed; input or something to paint brings the editor's
// timer back.
void OX_CLAP_Plugin::followEditorIdle() {
    if (!editorWindow || !editorViewMan || editorHeadless || editorHidden || !timerRegistered) return;
    if (editorViewMan->isIdle())
        unregisterGuiTimer();
    else
        registerGuiTimer();
}

// Registering or unregistering a timer from inside on_timer upsets hosts
// that walk their timers while calling them (Qtractor's heap was corrupted
// by it): from there the editor's timer follows its idleness at the next
// on_fd, which the run loop's wake-up brings, or on_main_thread.
void OX_CLAP_Plugin::followEditorIdleLater() {
    if (!editorWindow || !editorViewMan || editorHeadless || editorHidden || !timerRegistered) return;
    if (editorViewMan->isIdle() != (guiTimerId != kNoTimer)) return;
    callSoonOutsideOnTimer();
}

bool OX_CLAP_Plugin::lookOnly(int fd) {
    const bool asked = fd != restBeatFd;  // by the lookout
    if (!asked) ++beats;
    // Awake, a change of timers waiting, an editor: the full look as ever.
    if (!rest.isResting() || timerChangeDeferred || editorWindow) return false;
    // The lookout takes the looks in between: its beats are the full looks.
    if (!asked && ((lookout && lookout->isArmed()) || ++beatsSinceFullLook >= kBeatsPerFullLook)) return false;
    // The idle tick's stall check keeps the looks' pace; the editor's edits
    // a stalled host left are work the look below finds.
    blockWatch.checkStalled(isActive(), clock_());
    if (hasMainThreadWork() || hasIdleTickWork()) return false;
    if (asked) {
        lookout->consume();
    } else {
        uint64_t expirations = 0;
        if (::read(restBeatFd, &expirations, sizeof expirations) < 0) expirations = 0;
    }
    return true;
}

void OX_CLAP_Plugin::onFd(int fd, clap_posix_fd_flags_t) {
    const bool lookoutFd = lookout && fd == lookout->descriptor();
    if (((fd == restBeatFd && restBeatFd >= 0) || lookoutFd) && lookOnly(fd)) return;
    platform::x11::modal::hostCall(
        this,
        [this, fd, lookoutFd] {
            if (editorWindow && fd == editorWindowFd) {
                editorWindow->dispatch();
            } else if (fd == restBeatFd || lookoutFd) {
                uint64_t expirations = 0;
                if (lookoutFd)
                    lookout->consume();
                else if (::read(restBeatFd, &expirations, sizeof expirations) < 0)
                    expirations = 0;
                beatsSinceFullLook = 0;
                ++fullLooks;
                applyDeferredTimerChange();
                runMainLoopOnce();
                restWhenQuiet();
            } else {
                if (fd == registeredFd) platform::runloop::RunLoop::consumeWakeUp(fd);
                applyDeferredTimerChange();
                runMainLoopOnce();
                // Work queued for the run loop may leave more for the ticks
                // (a preset load's result applied, say).
                if (hasMainThreadWork() || hasIdleTickWork()) wakeMainThreadService();
            }
            followEditorIdle();
        },
        [this, fd, lookoutFd] {
            if (editorWindow && fd == editorWindowFd)
                editorWindow->dispatch();
            else if (fd == registeredFd)
                platform::runloop::RunLoop::consumeWakeUp(fd);
            else if (lookoutFd)
                lookout->consume();
            else if (fd == restBeatFd) {
                uint64_t expirations = 0;
                if (::read(restBeatFd, &expirations, sizeof expirations) < 0) expirations = 0;
            }
        });
}

void OX_CLAP_Plugin::onMainThread() {
    callbackRequested.store(false, std::memory_order_relaxed);
    applyDeferredTimerChange();
    // Asked for by other threads with work left: ordinary ticks for a while
    // (asked for by a rest deferred out of on_timer: the rest stands).
    if (hasMainThreadWork() || hasIdleTickWork()) wakeMainThreadService();
    platform::x11::modal::hostCall(this, [this] {
        runMainLoopOnce();
        // A resting instance was asked for by other threads: what they left
        // is done now, not at the next tick of its timer.
        if (engine && hasMainThreadWork()) engine->processIdleTick();
        followEditorIdle();
    });
}

void OX_CLAP_Plugin::drainDeferredLog() { deferredLog.drain(); }

// --- engine callbacks ------------------------------------------------------------------------

void OX_CLAP_Plugin::audioManHostCallback(int32_t code, int32_t value, void* instance) {
    auto* self = static_cast<OX_CLAP_Plugin*>(instance);
    if (!self || !self->engine) return;
    // A restore's own changes: the editor shows them, the host hears nothing
    // (it put the state back itself).
    if (self->editorParams.isRestoringOnThisThread()) {
        if (code == kParameterChanged) self->editorParams.noteHostValue(value);
        if (code == kParameterChanged || code == kPresetChanged) return;
    }
    switch (code) {
        case kKeyStates:
        case kIdleFlush:
            return;
        case kParameterChanged:
        case kMidiAssignments:
        case kVoiceEnded:
        case kVoiceCounts:
            // Only the thread inside this instance's process call touches
            // the audio-thread lists; voice workers and pool jobs queue.
            if (self->processingThread.isCurrent())
                self->handleAudioThreadMessage(code, value);
            else
                self->enqueue(true, code, value);
            return;
        case kPresetChanged:
        case kLatencyChanged:
        case kNksAssignments:
        case kParameterTitles:
            if (self->isMainThread())
                self->handleMainThreadMessage(code, value);
            else
                self->enqueue(false, code, value);
            return;
        default:
            self->deferredLog.post("Detecting thread for hostcallback message failed! (code %d)", code);
            return;
    }
}

void OX_CLAP_Plugin::enqueue(bool audio, int32_t code, int32_t value) {
    const CallbackMessage message{code, value, this};
    const bool queued = audio ? audioRing.push(message) : mainRing.push(message);
    if (queued)
        (audio ? audioRingPushes : mainRingPushes).counted();
    else
        deferredLog.post("CLAP: Host Callback couldn't be enqueued and will be dropped!");
    // The audio thread asks once its block is done.
    if (!processingThread.isCurrent()) askForMainThreadIfResting();
}

OX_RESTING_PATH void OX_CLAP_Plugin::drainAudioRing() {
    if (!audioRingPushes.beginDrain()) return;
    CallbackMessage message;
    while (audioRing.pop(&message)) handleAudioThreadMessage(message.code, message.value);
}

void OX_CLAP_Plugin::drainMainRing() {
    if (!mainRingPushes.beginDrain()) return;
    CallbackMessage message;
    while (mainRing.pop(&message)) handleMainThreadMessage(message.code, message.value);
}

void OX_CLAP_Plugin::handleAudioThreadMessage(int32_t code, int32_t value) {
    if (!engine) return;
    switch (code) {
        case kParameterChanged:
            if (controllerDispatch)
                tellHostControllerValue(value);
            else
                echoParameter(value);
            editorParams.noteHostValue(value);
            break;
        case kVoiceEnded:
            if (noteEndCount < kListEntries)
                noteEnds[noteEndCount++] = static_cast<uint32_t>(value);
            else
                listDrops.fetch_add(1, std::memory_order_relaxed);
            break;
        case kVoiceCounts:
            voiceCapacity.store(static_cast<int16_t>(static_cast<uint32_t>(value) >> 16), std::memory_order_relaxed);
            voiceCount.store(value & 0x7F, std::memory_order_relaxed);
            break;
        default:  // MIDI-controller assignments: nothing for CLAP
            break;
    }
}

void OX_CLAP_Plugin::handleMainThreadMessage(int32_t code, int32_t value) {
    if (!engine) return;
    switch (code) {
        case kPresetChanged:
            if (canUseParams()) hostParams_->rescan(host(), CLAP_PARAM_RESCAN_VALUES);
            if (canUseState()) hostState_->mark_dirty(host());
            break;
        case kParameterTitles:
            // Names or ranges changed. A host may re-read ranges only while
            // the plug-in is inactive: an active instance refreshes its texts
            // now and asks for a restart; the full rescan follows when the
            // host deactivates it.
            if (canUseParams()) {
                if (isActive()) {
                    hostParams_->rescan(host(), CLAP_PARAM_RESCAN_TEXT);
                    if (!fullRescanPending.exchange(true, std::memory_order_relaxed) && host() &&
                        host()->request_restart)
                        host()->request_restart(host());
                } else {
                    fullRescanPending.store(false, std::memory_order_relaxed);
                    hostParams_->rescan(host(), CLAP_PARAM_RESCAN_ALL);
                }
            }
            // A restored state is what the host saved: no change to save again.
            if (!editorParams.isRestoringOnThisThread() && canUseState()) hostState_->mark_dirty(host());
            break;
        case kLatencyChanged:
            OX_STD::print("CLAP %s asks for restart in order to notify about latency change to %d samples",
                          engine->getProcessDescription()->productTitle, value);
            latencyChangePending.store(true, std::memory_order_relaxed);
            if (host() && host()->request_restart) host()->request_restart(host());
            break;
        default:  // NKS: nothing for CLAP
            break;
    }
}

void OX_CLAP_Plugin::idleCallback(void* instance) {
    auto* self = static_cast<OX_CLAP_Plugin*>(instance);
    if (!self || !self->engine) return;
    // An offline render runs an idle tick on the audio thread as well; what
    // this passes on to the host is the main thread's, which comes next.
    if (!self->isMainThread()) return;
    self->drainMainRing();
    self->blockWatch.checkStalled(self->isActive(), self->clock_());
    self->drainEditorWhileIdle();
    if (self->editorParams.takeUnpublishedEdit()) self->tellHostStateChanged();
    self->drainDeferredLog();
    self->rescanPendingRanges();
    const int32_t count = self->voiceCount.load(std::memory_order_relaxed);
    if (count != self->reportedVoiceCount.load(std::memory_order_relaxed)) {
        self->reportedVoiceCount.store(count, std::memory_order_relaxed);
        if (self->canUseVoiceInfo()) self->hostVoiceInfo_->changed(self->host());
    }
}

// --- activation and settings -----------------------------------------------------------------

bool OX_CLAP_Plugin::activate(double sampleRate, uint32_t, uint32_t maxFrames) {
    wakeMainThreadService();
    rescanPendingRanges();
    blockWatch.restart(sampleRate > 0.0 ? maxFrames / sampleRate : 0.0);
    setSampleRate(sampleRate);
    if (canUseLatency() && latencyChangePending.exchange(false, std::memory_order_relaxed))
        hostLatency_->changed(host());
    return true;
}

// The host timer stays registered until destruction: the idle tick also
// serves an inactive instance (state loads, parameter changes). A resting
// instance's timer stops while inactive; deactivation wakes it so that what
// waited for an inactive instance (range rescans) is done.
void OX_CLAP_Plugin::deactivate() { wakeMainThreadService(); }

// Ranges that changed while active are re-read once the host holds the
// instance inactive: at the next idle tick, or at the latest just before it
// activates it again.
void OX_CLAP_Plugin::rescanPendingRanges() {
    if (!isActive() && fullRescanPending.exchange(false, std::memory_order_relaxed) && canUseParams())
        hostParams_->rescan(host(), CLAP_PARAM_RESCAN_ALL);
}

void OX_CLAP_Plugin::setSampleRate(double rate) {
    if (!engine) {
        reportFailure("OX_CLAP_Plugin::setSampleRate failed because AudioMan is NULL");
        return;
    }
    OX_Globals* g = engine->getGlobals();
    if (!g) {
        reportFailure("OX_CLAP_Plugin::setSampleRate failed because globals is NULL");
        return;
    }
    if (!OX_Transport::setSampleRate(g, rate)) {
        reportFailure("OX_CLAP_Plugin::setSampleRate refused a rate that is not a positive number");
        return;
    }
    engine->reset();
}

void OX_CLAP_Plugin::reset() {
    if (!engine) {
        deferredLog.post("OX_CLAP_Plugin::reset failed because AudioMan is NULL");
        return;
    }
    engine->reset();
}

uint32_t OX_CLAP_Plugin::latencyGet() {
    if (!engine) return 0;
    const int32_t latency = engine->getProcessDescription()->latency;
    return latency > 0 ? static_cast<uint32_t>(latency) : 0;
}

bool OX_CLAP_Plugin::renderSetMode(clap_plugin_render_mode mode) {
    if (!engine || (mode != CLAP_RENDER_REALTIME && mode != CLAP_RENDER_OFFLINE)) return false;
    engine->setRenderMode(mode == CLAP_RENDER_OFFLINE ? 1 : 0);
    wakeMainThreadService();
    return true;
}

bool OX_CLAP_Plugin::threadPoolRequest(int32_t taskCount) {
    if (taskCount <= 0 || !hostThreadPool_ || !checkAudioThread("clap_host_thread_pool.request_exec")) return false;
    return hostThreadPool_->request_exec(host(), static_cast<uint32_t>(taskCount));
}

void OX_CLAP_Plugin::threadPoolExec(uint32_t taskIndex) {
    if (engine) engine->runHostPoolJob(static_cast<int32_t>(taskIndex));
}

bool OX_CLAP_Plugin::voiceInfoGet(clap_voice_info_t*) { return false; }

const void* OX_CLAP_Plugin::extension(const char* id) {
    // A placeholder the original bundle answered for one id; its functions
    // answer 0.
    static const struct {
        uint32_t (*zero)(const clap_plugin_t*);
    } disabled{[](const clap_plugin_t*) -> uint32_t { return 0; }};
    if (std::strcmp(id, "DISABLED") == 0) return &disabled;
    if (std::strcmp(id, VELORIN_EXT_TEST_EDITOR) == 0) return testEditorExtension();
    return nullptr;
}

uint32_t OX_CLAP_Plugin::heardMeterFlags() const { return ParamInfo::kFlagAutomatable; }

void OX_CLAP_Plugin::parameterChanged(int32_t index, float value) {
    if (parameterChangeCount < kListEntries)
        parameterChanges[parameterChangeCount++] = {index, value};
    else
        listDrops.fetch_add(1, std::memory_order_relaxed);
}
