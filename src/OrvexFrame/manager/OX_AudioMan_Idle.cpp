// The idle tick and what the engine tells its host outside the audio
// callback: latency reports, the render watchdog, the render mode, the
// engine's own messages and intercom subjects, and the parameter name maps.
#include <atomic>
#include <cstring>

#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/manager/OX_MidiLearnState.h"
#include "OrvexFrame/engine/OX_InterComObject.h"
#include "OrvexFrame/engine/OX_MainLoopCircuit.h"
#include "OrvexFrame/engine/OX_StopWatch.h"
#include "OrvexFrame/files/OX_ProductFolders.h"
#include "OrvexFrame/object/OX_Messages.h"
#include "OrvexFrame/std/OX_HotPath.h"

namespace {

// Once per process, shared by every engine.
std::atomic<uint8_t> renderAlertGiven{0};
std::atomic<uint8_t> meterHoldMessageSent{0};

constexpr uint64_t kRenderAlertTicks = 2000000000ull;  // 2 s
constexpr float kMeterHoldSeconds = 311.0f;
// processIdleTick counts this many calls between two checks of the kReportEverySecond bit, so the
// real interval depends on how often the tick is called.
constexpr int32_t kTicksPerReport = 20;

// Engine messages.
constexpr int32_t kMsgMeterHold = OX_EngineMessage::kMeterHold;
constexpr int32_t kMsgObjectData = OX_EngineMessage::kObjectData;
constexpr int32_t kMsgObjectDataNone = OX_EngineMessage::kObjectDataNone;
constexpr int32_t kMsgSwingRestart = OX_EngineMessage::kSwingRestart;
constexpr int32_t kMsgPresetChanged = OX_EngineMessage::kPresetChanged;
constexpr int32_t kMsgRenderMode = OX_EngineMessage::kRenderMode;
constexpr int32_t kMsgHostMessage = OX_EngineMessage::kHostMessage;
constexpr int32_t kMsgPluginInitState = OX_EngineMessage::kPluginInitState;

// Report mask bits.
constexpr int32_t kReportEveryTick = 1;
// The bits combine in latencyReportMask: 10 (2 + 8) checks on the countdown and after a reset.
// With a mask of 0, reportLatencyChange returns before it clears latencyPending, so the change
// stays pending.
constexpr int32_t kReportEverySecond = 2;
constexpr int32_t kReportAfterReset = 8;
constexpr int32_t kReportAfterTransport = 16;

}  // namespace

// The order matters: latency changes already pending are reported first, the one-time alerts and
// the timed hook follow, then the circuit's latency is compared again. Render notices, host tasks
// and posted messages come next, and the outside callbacks run last, after the engine's own work.
void OX_AudioMan::processIdleTick() {
    if (latencyReportMask & kReportEveryTick) reportLatencyChange();
    // The test sees the value before the decrement: starting from 20, the 20th tick sees 1,
    // reloads the counter and checks the mask. A counter at 0 or below fires at once.
    if (idleTickCountdown-- <= 1) {
        idleTickCountdown = kTicksPerReport;
        if (latencyReportMask & kReportEverySecond) reportLatencyChange();
    }
    // The exchange reads and clears the flag in one step, so a reset that arrives later in the
    // tick is kept for the next one.
    if (resetHappened.exchange(0, std::memory_order_relaxed)) {
        // A reset may have switched the base latency on or off.
        setLatency(lastLatency);
        // This must follow setLatency, which raises latencyPending if the reset changed the
        // figure; without a pending change the call does nothing.
        if (latencyReportMask & kReportAfterReset) reportLatencyChange();
    }
    // The flag is cleared even when the mask asks for no report here; left set, it would make
    // hasIdleWork return true from then on.
    if (transportChanged.exchange(0, std::memory_order_relaxed))
        if (latencyReportMask & kReportAfterTransport) reportLatencyChange();

    // The render watchdog only logs; a render that never returns cannot be
    // helped from here.
    if (stopWatch && !renderAlertGiven.load(std::memory_order_relaxed) && stopWatch->isRunning() &&
        stopWatch->elapsed() > kRenderAlertTicks && !renderAlertGiven.exchange(1))
        OX_STD::print("ALERT: Render longer than 2 sec. Crash?");

    // The plain load settles the usual case without a write. If several engines pass the limit
    // together, the exchange lets one of them send the message.
    if (!meterHoldMessageSent.load(std::memory_order_relaxed) && outputPeakHoldAge > kMeterHoldSeconds &&
        !meterHoldMessageSent.exchange(1))
        send(0, kMsgMeterHold, 1, nullptr);

    // The clock counts nanoseconds, so the factor 1e-6 gives milliseconds: a difference of
    // 50000000 becomes 50.0. The subtraction is done in integers before the conversion, which
    // keeps small steps exact.
    const uint64_t now = OX_StopWatch::now();
    const float milliseconds = static_cast<float>(static_cast<double>(now - lastTickTime) * 1e-6);
    lastTickTime = now;
    idleTick(milliseconds);

    // The total is compared with the last total seen here, not with lastLatency, so a value set
    // through setLatency by other code stays until the circuit's own total changes. The report
    // checks above have already run, so they see a change found here on a later tick.
    const int32_t total = getLatency();
    if (total != lastTotalLatency) setLatency(total);
    lastTotalLatency = total;

    // What the render noticed, and what it posted for the editor.
    handleRenderNotices();
    serviceHostTasks();
    // Delivers what messageToInterCom posted from the render thread.
    if (interCom) interCom->sendPostedMessages();

    if (idleCallback) idleCallback(idleCallbackContext);
    if (hostCallback) hostCallback(OX_HostCode::kIdleTick, 0, hostCallbackContext);
}

void OX_AudioMan::idleTick(float) {}

// Looks for waiting work without taking it: the flags are loaded, not exchanged, so
// processIdleTick still finds them set. The latency countdown, the render watchdog and the
// elapsed-time hook do not count as work here.
OX_RESTING_PATH bool OX_AudioMan::hasIdleWork() const {
    if (rangesChanged.load(std::memory_order_acquire) || blockRender.notices.load(std::memory_order_acquire) ||
        resetHappened.load(std::memory_order_relaxed) || transportChanged.load(std::memory_order_relaxed))
        return true;
    if (hasPendingMidiProgram() || !serviceLog.isEmpty()) return true;
    if (interCom && interCom->hasPostedMessages()) return true;
    // Different read and write positions mean that MIDI-learn entries are waiting; dirty files
    // count as work too. An engine without a MIDI-learn state skips both tests.
    if (const OX_MidiLearnState* s = midiLearn.get())
        if (s->pendingRead.load(std::memory_order_acquire) != s->pendingWrite.load(std::memory_order_acquire) ||
            s->filesDirty.load(std::memory_order_acquire))
            return true;
    return false;
}

// lastLatency keeps the figure without the base latency, so the sum can be redone when the base
// latency is switched: 64 samples are reported as 80 with it on and as 64 with it off. Passing the
// reported figure back in would add the 16 twice.
void OX_AudioMan::setLatency(int32_t samples) {
    lastLatency = samples;
    const int32_t reported = isBaseLatencyOn() ? samples + 16 : samples;
    if (reported != processDescription.latency) {
        processDescription.latency = reported;
        latencyPending = 1;
    }
}

int32_t OX_AudioMan::getLatency() { return rootCircuit ? rootCircuit->getTotalLatency() : 0; }

void OX_AudioMan::reportLatencyChange() {
    if (latencyReportMask == 0 || !latencyPending) return;
    // Cleared before the host is called, so a latency change made during that call raises the flag
    // again and is not lost.
    latencyPending = 0;
    callHost(OX_HostCode::kLatencyChanged, processDescription.latency);
}

void OX_AudioMan::setRenderMode(int32_t mode) {
    // The exchange returns the previous mode, so setting the same mode again, even from two
    // threads at once, sends no second message.
    if (renderMode.exchange(mode, std::memory_order_relaxed) == mode) return;
    OX_STD::print("OX_Message_RenderModeChanged! %d", mode);
    send(0, kMsgRenderMode, mode, nullptr);
}

void OX_AudioMan::messageToInterCom(const char* addressee, const char* subject, const char* payload) {
    if (isRenderThread()) {
        // The render neither locks nor logs: the idle tick sends it on.
        if (interCom) interCom->postMessage(addressee, subject, payload);
        return;
    }
    if (!interCom) {
        OX_STD::print("OX_AudioMan::messageToInterCom can't send InterCom is NULL");
        return;
    }
    interCom->queueMessage(addressee, subject, payload);
}

// --- messages -------------------------------------------------------------------------

intptr_t OX_AudioMan::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    switch (message) {
        case OX_AudioObject::kMsgInterCom:
            // The cast gives null for a null sender or one that carries no intercom message; such
            // a message is not decoded.
            if (auto* source = dynamic_cast<OX_InterComMessageSource*>(sender))
                receiveInterCom(source->getSubject(), source->getPayload());
            break;
        case OX_AudioObject::kMsgCountAnswer:
            ++numModules;
            break;
        case kMsgObjectData:
            receiveObjectData(data);
            break;
        case kMsgObjectDataNone:
            receiveObjectData(nullptr);
            break;
        case kMsgSwingRestart:
            // Restarts the swing at the current quarter, and only while swing sync is on.
            if (globals && globals->swingSync) {
                globals->swingOrigin = globals->currentQuarter;
                globals->swingPosition = 0.0;
            }
            break;
        case kMsgHostMessage:
            if (hostCallback) hostCallback(OX_HostCode::kEngineMessage, 0, hostCallbackContext);
            break;
        case kMsgPluginInitState:
            receivePluginInitState(data);
            break;
        default:
            break;
    }
    // Handled messages also go on to the base class, whose result is the one returned.
    return OX_Object::receive(sender, message, argument, data);
}

void OX_AudioMan::receiveInterCom(const char* subject, const char* payload) {
    if (!subject) return;
    if (!payload) payload = "";
    if (std::strcmp(subject, OX_InterCom::COM_SET_AUDIO_PREF) == 0) {
        // The payload has the form name:value and is split at the first colon: "a:b:c" gives the
        // name "a" and the value "b:c". A name therefore cannot contain a colon, but a value can.
        const char* colon = std::strchr(payload, ':');
        if (!colon) {
            OX_STD::print("error: OX_PreferencesAudio::decodeIntercomMessage no delimiter ':' found");
            return;
        }
        const std::string name(payload, static_cast<size_t>(colon - payload));
        setPreference(name.c_str(), colon + 1);
    } else if (std::strcmp(subject, OX_InterCom::COM_REQUEST_AUDIO_PREF) == 0) {
        std::string report;
        if (getPreferenceStateReport(payload, &report))
            messageToInterCom(OX_InterCom::kViewMan, OX_InterCom::COM_AUDIO_PREF_STATE_REPORT, report.c_str());
        else
            OX_STD::print("OX_AudioMan received INTERCOM_MESSAGE_REQUEST_AUDIO_PREF but didn't find matching "
                          "preference for message: %s",
                          payload);
    } else if (std::strcmp(subject, OX_InterCom::PRESET_CHANGED_VIA_GUI) == 0) {
        send(OX_AudioObject::AudioObject, kMsgPresetChanged, 0, nullptr);
    } else if (std::strcmp(subject, OX_InterCom::SET_PLUGIN_INIT_STATE) == 0) {
        // The cast only fits the message signature. The text may be the empty literal set above,
        // so receivers must not write to it.
        void* text = const_cast<char*>(payload);
        // The engine handles the state itself before the modules receive the same text.
        receive(this, kMsgPluginInitState, 0, text);
        send(OX_AudioObject::AudioObject, kMsgPluginInitState, 0, text);
    } else if (std::strcmp(subject, OX_InterCom::COM_VIEW_INITIALIZED) == 0) {
        const OX_ProductInfo product =
            makeProductInfo(processDescription.productTitle, processDescription.makerName,
                            processDescription.productName, processDescription.componentName);
        // ExistingOnly keeps the lookup from creating the folders, which would hide the missing
        // installation this check is meant to find.
        const auto data = SFindDirectoryForProduct(OX_FolderKind::ProductData, OX_FolderDomain::Local, &product,
                                                   OX_FolderCreate::ExistingOnly);
        const auto support = SFindDirectoryForProduct(OX_FolderKind::MakerSupport, OX_FolderDomain::Local, &product,
                                                      OX_FolderCreate::ExistingOnly);
        if (!data || !support)
            messageToInterCom(OX_InterCom::kViewMan, OX_InterCom::COM_WARNING_DIALOG,
                              "Plugin data could not be found. Did the Installation go wrong?");
    }
}

void OX_AudioMan::receiveObjectData(void*) {}

void OX_AudioMan::receivePluginInitState(void*) {}

// --- name maps ------------------------------------------------------------------------

std::map<std::string, std::string> OX_AudioMan::getParameterGroups() { return {}; }

std::vector<std::string> OX_AudioMan::getParameterList() { return {}; }

std::map<std::string, std::vector<std::string>> OX_AudioMan::buildModuleNameMap() {
    std::map<std::string, std::vector<std::string>> map;
    for (int32_t i = 0; i < getNumModules(); ++i) {
        OX_AudioObject* module = getModuleObject(i);
        if (!module) continue;
        const std::string key = module->getDisplayName();
        // The first module with a given display name supplies the list; later ones with the same
        // name are skipped without building theirs.
        if (map.count(key) == 0) map.emplace(key, module->getParameterNameList());
    }
    return map;
}

// Looks for a display name of at most 8 characters in three steps: the module's own name map, then
// the parameter's long name if it fits, then the name passed in. A long name of 6 characters is
// returned, one of 13 is logged and parameterName comes back.
std::string OX_AudioMan::getParamStr8(const std::string& moduleLongName, const std::string& parameterName) {
    OX_AudioObject* module = findObjectByName(moduleLongName.c_str());
    if (!module) {
        OX_STD::print("ERROR: OX_AudioMan::getParamStr8 -> module not found for long name %s",
                      moduleLongName.c_str());
        return parameterName;
    }
    const std::map<std::string, std::string> names = module->getParameterNameMap();
    const auto mapped = names.find(parameterName);
    // A name from the module's map is returned as it is; its length is not checked here.
    if (mapped != names.end()) return mapped->second;
    const ParamInfo* info = findParameter(module->getShortId(), parameterName.c_str());
    if (!info) return parameterName;
    if (strnlen(info->longName, sizeof info->longName) <= 8) return std::string(info->longName);
    OX_STD::print("WARNING: OX_AudioMan::getParamStr8 -> orig param name too long %s", info->longName);
    return parameterName;
}

std::map<std::pair<std::string, std::string>, std::string> OX_AudioMan::buildParameterNameMap() {
    std::map<std::pair<std::string, std::string>, std::string> map;
    for (int32_t i = 0; i < getNumModules(); ++i) {
        OX_AudioObject* module = getModuleObject(i);
        if (!module) continue;
        const std::string display = module->getDisplayName();
        // Unlike in buildModuleNameMap, a later module with the same display name replaces equal
        // keys of an earlier one.
        for (const auto& [key, value] : module->getParameterNameMap()) map[{display, key}] = value;
    }
    return map;
}

std::map<std::pair<std::string, std::string>, std::string> OX_AudioMan::takeParameterNameMap(
    std::map<std::pair<std::string, std::string>, std::string> map) {
    // Returning a by-value parameter moves it, so a caller that moves its map in pays for no copy
    // of the entries.
    return map;
}
