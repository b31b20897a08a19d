// Parameters: the published parameters as CLAP parameters (id = published
// index), value and text conversion, flush, host automation, the engine's
// echo of its own changes, the editor's gestures and values, the
// remote-control pages and preset loading.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <cstdio>
#include <strings.h>
#include <vector>

#include "OX_CLAP/OX_CLAP_Plugin.h"
#include "OX_CLAP/OX_CLAP_Remote.h"
#include "OX_CLAP/OX_CLAP_Streams.h"
#include "OX_PluginCore/OX_HostParamNames.h"
#include "OrvexFrame/std/OX_HotPath.h"
#include "platform/x11/view/OX_X11ViewMan.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/params/OX_CustomParams.h"
#include "OrvexFrame/params/OX_ValueToString.h"
#include "OrvexFrame/manager/OX_AudioMan.h"

namespace {

bool automatable(const ParamInfo& info) { return info.isAutomatable(); }

}  // namespace

// --- the one place that sets engine values ---------------------------------------------------

void OX_CLAP_Plugin::setEngineParameter(int32_t index, float value) {
    engine->setParameterValue(index, false, value);
}

const ParamInfo* OX_CLAP_Plugin::findPublished(clap_id id) {
    if (!engine || id >= static_cast<clap_id>(engine->getNumParameters(true))) return nullptr;
    return engine->getParamInfo(static_cast<int32_t>(id), true);
}

// --- the parameters extension -------------------------------------------------------------------

uint32_t OX_CLAP_Plugin::paramsCount() {
    if (!engine) return 0;
    const int32_t count = engine->getNumParameters(true);
    return count > 0 ? static_cast<uint32_t>(count) : 0;
}

uint32_t OX_CLAP_paramFlags(const ParamInfo& info) {
    uint32_t flags = 0;
    const int32_t kind = info.baseKind();
    if (kind == ParamInfo::kInteger || kind == ParamInfo::kParamReference) flags |= CLAP_PARAM_IS_STEPPED;
    if (info.flags & ParamInfo::kFlagLocked) flags |= CLAP_PARAM_IS_READONLY;
    if (strcasecmp(info.longName, "Bypass") == 0 || strcasecmp(info.shortName, "Bypass") == 0)
        flags |= CLAP_PARAM_IS_BYPASS;
    if (automatable(info)) {
        flags |= CLAP_PARAM_IS_AUTOMATABLE;
        if (info.flags2 & ParamInfo::kFlag2HostModulatable) {
            flags |= CLAP_PARAM_IS_MODULATABLE;
            if (info.flags2 & ParamInfo::kFlag2PerKey) flags |= CLAP_PARAM_IS_MODULATABLE_PER_KEY;
            if (info.flags2 & ParamInfo::kFlag2PerChannel) flags |= CLAP_PARAM_IS_MODULATABLE_PER_CHANNEL;
        }
    }
    return flags;
}

void OX_CLAP_Plugin::fillParamInfo(const ParamInfo& info, clap_param_info_t* out) {
    std::memset(out, 0, sizeof *out);
    out->id = static_cast<clap_id>(info.automationIndex);
    out->cookie = nullptr;
    const OX_ModuleTableEntry* module = engine->getModuleTableEntry(info.moduleId);
    const char* moduleName = module ? (shortModuleNames ? module->shortId : module->longName) : "";
    OX_CLAP_copyText(out->module, sizeof out->module, moduleName);
    // Hosts that show the name alone (automation menus, generic editors)
    // need the module in it: the same name in every format.
    OX_CLAP_copyText(out->name, sizeof out->name,
                     OX_HostParamNames::nameOf(*engine, info, sizeof out->name - 1).c_str());
    out->min_value = info.minValue;
    out->max_value = info.maxValue;
    out->default_value = info.defaultValue;
    out->flags = OX_CLAP_paramFlags(info);
}

bool OX_CLAP_Plugin::paramsInfo(uint32_t index, clap_param_info_t* info) {
    const ParamInfo* p = findPublished(index);
    if (!p) return false;
    fillParamInfo(*p, info);
    return true;
}

bool OX_CLAP_Plugin::paramsValue(clap_id id, double* value) {
    const ParamInfo* p = findPublished(id);
    if (!p) return false;
    const float v = engine->getParameterValue(static_cast<int32_t>(id), true);
    *value = std::clamp(v, p->minValue, std::max(p->minValue, p->maxValue));
    return true;
}

bool OX_CLAP_Plugin::paramsValueToText(clap_id id, double value, char* buffer, uint32_t capacity) {
    if (!buffer || capacity == 0) return false;
    const ParamInfo* p = findPublished(id);
    if (!p) return false;
    if (p->baseKind() == ParamInfo::kComplex) {
        std::snprintf(buffer, capacity, "%.2f", value);
        return true;
    }
    if (!std::isfinite(value)) return false;
    const int32_t kind = p->baseKind();
    const bool stepped = kind == ParamInfo::kInteger || kind == ParamInfo::kParamReference;
    const OX_ParamValue v =
        stepped ? OX_ParamValue::fromInt(static_cast<int32_t>(std::lround(std::clamp(value, -2.0e9, 2.0e9))))
                : OX_ParamValue::fromFloat(static_cast<float>(value));
    const OX_ValueString text = engine->getDisplayValueTextFor(p->ParamID, v, 0);
    OX_CLAP_copyText(buffer, capacity, OX_ValueToString::formatValueString(text).c_str());
    return true;
}

bool OX_CLAP_Plugin::paramsTextToValue(clap_id id, const char* text, double* value) {
    if (!findPublished(id)) return false;
    const std::optional<float> parsed = engine->parseValueText(static_cast<int32_t>(id), text, true, false);
    if (!parsed) return false;
    *value = *parsed;
    return true;
}

void OX_CLAP_Plugin::paramsFlush(const clap_input_events_t* in, const clap_output_events_t* out) {
    if (!engine) {
        reportFailure("OX_CLAP_Plugin::paramsFlush failed because AudioMan is NULL");
        return;
    }
    if (isMainThread()) wakeMainThreadService();
    // Active: the audio thread between process calls. Inactive: the main
    // thread, which may then take the editor's edits itself.
    const bool audio = isActive() && isAudioThread();
    const bool owner = audio || !isActive();
    // While the main thread holds the engine (the host had stopped sending
    // blocks) the flush leaves it alone; the host's values come again.
    if (audio && !blockWatch.enterBlock()) return;
    if (audio) setProcessingThread(true);
    currentOutputEvents = out;
    currentEventTime = 0;
    if (out && owner) sendGuiParameterEvents(out);
    if (in && in->size && in->get) {
        const uint32_t count = in->size(in);
        for (uint32_t i = 0; i < count; ++i) {
            const clap_event_header_t* e = in->get(in, i);
            if (e && e->space_id == CLAP_CORE_EVENT_SPACE_ID && e->type == CLAP_EVENT_PARAM_VALUE &&
                e->size >= sizeof(clap_event_param_value_t))
                applyParameterValueEvent(reinterpret_cast<const clap_event_param_value_t*>(e));
        }
    }
    currentOutputEvents = nullptr;
    if (audio) {
        setProcessingThread(false);
        blockWatch.leaveBlock(false);
    }
}

// --- automation, echo and the editor's edits --------------------------------------------------------

bool OX_CLAP_Plugin::isGuiHeld(uint32_t id) const {
    for (int32_t i = 0; i < guiHeldCount; ++i)
        if (guiHeld[i] == id) return true;
    return false;
}

void OX_CLAP_Plugin::applyParameterValueEvent(const clap_event_param_value_t* event) {
    const ParamInfo* p = findPublished(event->param_id);
    if (!p) {
        deferredLog.post("host automating unknown parameter %u", static_cast<int32_t>(event->param_id));
        hostMisbehaving("host automating unknown parameter");
        return;
    }
    // While the user drags the control, the drag wins.
    if (isGuiHeld(event->param_id)) return;
    if (!std::isfinite(event->value)) return;
    setEngineParameter(p->ParamID, static_cast<float>(event->value));
    // The open editor moves the control at its next tick.
    editorParams.noteHostValue(p->ParamID);
}

bool OX_CLAP_Plugin::savedWithPatch(const ParamInfo& info) { return OX_EditorParamCore::savedWithPatch(info); }

void OX_CLAP_Plugin::pushParameterValue(const clap_output_events_t* out, uint32_t id, double value, uint32_t flags,
                                        uint16_t type) {
    if (!out || !out->try_push) return;
    if (type == CLAP_EVENT_PARAM_VALUE) {
        clap_event_param_value_t e{};
        e.header = {sizeof e, currentEventTime, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, flags};
        e.param_id = id;
        e.cookie = nullptr;
        e.note_id = -1;
        e.port_index = -1;
        e.channel = -1;
        e.key = -1;
        e.value = value;
        out->try_push(out, &e.header);
    } else {
        clap_event_param_gesture_t e{};
        e.header = {sizeof e, currentEventTime, CLAP_CORE_EVENT_SPACE_ID, type, flags};
        e.param_id = id;
        out->try_push(out, &e.header);
    }
}

void OX_CLAP_Plugin::echoParameter(int32_t index) {
    if (index < 0 || index >= engine->getNumParameters(false)) return;
    const ParamInfo* p = engine->getParamInfo(index, false);
    // Complex data is the editor's alone.
    if (!p || p->baseKind() == ParamInfo::kComplex) return;
    // During the first moments after init the engine sets up its patch; a
    // host hears nothing of it.
    if (withinRestoreWindow()) return;
    if (!automatable(*p) || !currentOutputEvents) return;
    const float value = engine->getParameterValue(index, false);
    pushParameterValue(currentOutputEvents, static_cast<uint32_t>(p->automationIndex), value, CLAP_EVENT_DONT_RECORD,
                       CLAP_EVENT_PARAM_VALUE);
}

void OX_CLAP_Plugin::tellHostControllerValue(int32_t index) {
    if (index < 0 || index >= engine->getNumParameters(false)) return;
    const ParamInfo* p = engine->getParamInfo(index, false);
    if (!p || p->baseKind() == ParamInfo::kComplex || !automatable(*p) || !currentOutputEvents) return;
    const uint32_t id = static_cast<uint32_t>(p->automationIndex);
    const float value = engine->getParameterValue(index, false);
    // The player's hand on a controller is a hand on the knob: the value
    // goes to the host to be recorded, inside a gesture of its own unless
    // the editor holds the parameter in one already.
    const bool framed = !isGuiHeld(id);
    if (framed) pushParameterValue(currentOutputEvents, id, 0.0, 0, CLAP_EVENT_PARAM_GESTURE_BEGIN);
    pushParameterValue(currentOutputEvents, id, value, 0, CLAP_EVENT_PARAM_VALUE);
    if (framed) pushParameterValue(currentOutputEvents, id, 0.0, 0, CLAP_EVENT_PARAM_GESTURE_END);
}

OX_EditorParamCore::Event OX_CLAP_Plugin::toCoreEvent(const GuiParameterEvent& event) {
    using Kind = OX_EditorParamCore::Kind;
    const Kind kind = event.type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? Kind::kGestureBegin
                      : event.type == CLAP_EVENT_PARAM_GESTURE_END ? Kind::kGestureEnd
                                                                   : Kind::kValue;
    return OX_EditorParamCore::Event{event.index, event.value, event.hasValue, event.flags, kind};
}

uint16_t OX_CLAP_Plugin::clapEventType(OX_EditorParamCore::Kind kind) {
    switch (kind) {
        case OX_EditorParamCore::Kind::kGestureBegin: return CLAP_EVENT_PARAM_GESTURE_BEGIN;
        case OX_EditorParamCore::Kind::kGestureEnd: return CLAP_EVENT_PARAM_GESTURE_END;
        default: return CLAP_EVENT_PARAM_VALUE;
    }
}

bool OX_CLAP_Plugin::tryQueueGuiParameterEvent(const GuiParameterEvent& event) {
    return editorParams.tryPush(toCoreEvent(event));
}

bool OX_CLAP_Plugin::queueGuiParameterEvent(const GuiParameterEvent& event) {
    if (!tryQueueGuiParameterEvent(event)) {
        // A host that never flushes fills the ring; say so once per 100.
        if (++guiFlushRequests % 100 == 0)
            OX_STD::print("Host didn't react to our request to flush the parameters. Parameter changes via GUI will "
                          "be dropped.");
        return false;
    }
    guiFlushRequests = 0;
    if (canUseParams()) hostParams_->request_flush(host());
    return true;
}

void OX_CLAP_Plugin::requestParameterFlush() {
    if (canUseParams()) hostParams_->request_flush(host());
}

void OX_CLAP_Plugin::rescanParameterValues() {
    if (canUseParams()) hostParams_->rescan(host(), CLAP_PARAM_RESCAN_VALUES);
}

void OX_CLAP_Plugin::tellHostStateChanged() {
    if (canUseState()) hostState_->mark_dirty(host());
}

bool OX_CLAP_Plugin::requestEditorResize(uint32_t width, uint32_t height) {
    if (!canUseGui()) return true;
    return hostGui_->request_resize(host(), width, height);
}

// The editor's events as the audio side takes them: the engine has the value
// already; automatable parameters go on to the host's output stream, and
// the gestures mark which parameters the user holds.
class OX_CLAP_Plugin::EditorEventSink : public OX_EditorParamCore::Sink {
public:
    EditorEventSink(OX_CLAP_Plugin& plugin, const clap_output_events_t* out) : self(plugin), out(out) {}
    void editorEvent(const OX_EditorParamCore::Event& event, const ParamInfo& info) override {
        if (!automatable(info)) return;
        const uint32_t id = static_cast<uint32_t>(info.automationIndex);
        const uint16_t type = clapEventType(event.kind);
        if (out)
            self.pushParameterValue(out, id, event.value, event.flags, type);
        else if (type == CLAP_EVENT_PARAM_VALUE)
            ++untoldValues;
        if (type == CLAP_EVENT_PARAM_GESTURE_END) {
            int32_t at = -1;
            for (int32_t i = 0; i < self.guiHeldCount && at < 0; ++i)
                if (self.guiHeld[i] == id) at = i;
            if (at < 0)
                self.deferredLog.post("GUI wasn't holding param %d anymore, so cannot drop!", static_cast<int32_t>(id));
            else
                self.guiHeld[at] = self.guiHeld[--self.guiHeldCount];
        } else if (type == CLAP_EVENT_PARAM_GESTURE_BEGIN) {
            if (self.isGuiHeld(id))
                self.deferredLog.post("GUI is already holding param %d, won't readd!", static_cast<int32_t>(id));
            else if (self.guiHeldCount < kListEntries)
                self.guiHeld[self.guiHeldCount++] = id;
            else
                self.listDrops.fetch_add(1, std::memory_order_relaxed);
        }
    }

    // Values that went into the engine without an output stream to tell the host.
    uint32_t untoldValues = 0;

private:
    OX_CLAP_Plugin& self;
    const clap_output_events_t* out;
};

OX_RESTING_PATH void OX_CLAP_Plugin::sendGuiParameterEvents(const clap_output_events_t* out) {
    EditorEventSink sink(*this, out);
    editorParams.drainToEngine(&sink);
}

bool OX_CLAP_Plugin::drainEditorOnMainThread() {
    EditorEventSink sink(*this, nullptr);
    editorParams.drainToEngine(&sink);
    return sink.untoldValues > 0;
}

bool OX_CLAP_Plugin::drainEditorWhileHeld() {
    if (!blockWatch.holdEngine()) return false;
    const bool untold = drainEditorOnMainThread();
    blockWatch.releaseEngine();
    return untold;
}

void OX_CLAP_Plugin::takeEditsBeforeSave() {
    if (!editorParams.hasQueuedEvents()) return;
    if (blockWatch.waitUntil([this] { return !editorParams.hasQueuedEvents(); })) return;
    if (drainEditorWhileHeld()) hostValuesStale = true;
}

// CLAP asks an inactive instance's host to flush on the main thread when
// asked to; a host that does not (some only flush an instance they process,
// some stop processing an active one without a word) would leave the edit in
// the ring and lose it. The host has a while to flush (its own flush tells
// it of the edit as it happens); after that the instance takes the edits
// itself.
void OX_CLAP_Plugin::drainEditorWhileIdle() {
    if (hostValuesStale) {
        hostValuesStale = false;
        rescanParameterValues();
    }
    if (!editorParams.hasQueuedEvents()) {
        idleDrainArmed = false;
        return;
    }
    // An active instance's blocks take the edits, unless its host has
    // stopped sending them without deactivating it; it, too, has a while to
    // flush.
    if (isActive() && !blockWatch.isStalled()) {
        idleDrainArmed = false;
        return;
    }
    // A headless editor's time is its manual clock, which its driver
    // advances: the wait is counted in that time, so a slow machine does not
    // shorten it.
    const double now = editorHeadless && editorViewMan ? editorViewMan->getManualDate() : clock_();
    const uint64_t drains = editorParams.getDrainCount();
    if (!idleDrainArmed || drains != idleDrainMark) {
        idleDrainArmed = true;
        idleDrainMark = drains;
        idleDrainSince = now;
        return;
    }
    if (now - idleDrainSince < kIdleDrainSeconds) return;
    idleDrainArmed = false;
    if (!(isActive() ? drainEditorWhileHeld() : drainEditorOnMainThread())) return;
    rescanParameterValues();
    tellHostStateChanged();
}

// --- remote controls ------------------------------------------------------------------------------

uint32_t OX_CLAP_remotePageCount(const std::vector<OX_ControllerLayoutPage>& layout) {
    uint32_t count = 0;
    for (const OX_ControllerLayoutPage& section : layout)
        for (const OX_ControllerLayoutPageSection& page : section.getSections())
            if (!page.getParameters().empty()) ++count;
    return count;
}

bool OX_CLAP_fillRemotePage(const std::vector<OX_ControllerLayoutPage>& layout, uint32_t index,
                            clap_remote_controls_page_t* out) {
    uint32_t n = 0;
    for (const OX_ControllerLayoutPage& section : layout) {
        for (const OX_ControllerLayoutPageSection& page : section.getSections()) {
            const auto& targets = page.getParameters();
            if (targets.empty()) continue;
            if (n++ != index) continue;
            std::memset(out, 0, sizeof *out);
            OX_CLAP_copyText(out->section_name, sizeof out->section_name, section.getName().c_str());
            OX_CLAP_copyText(out->page_name, sizeof out->page_name, page.getName().c_str());
            out->page_id = index;
            for (size_t j = 0; j < CLAP_REMOTE_CONTROLS_COUNT; ++j) {
                const ParamInfo* info = j < targets.size() ? targets[j].getParamInfo() : nullptr;
                out->param_ids[j] = info && automatable(*info) ? static_cast<clap_id>(info->automationIndex)
                                                               : CLAP_INVALID_ID;
            }
            return true;
        }
    }
    return false;
}

uint32_t OX_CLAP_Plugin::remoteControlsCount() {
    if (!engine) return 0;
    std::vector<OX_ControllerLayoutPage> layout;
    engine->getControllerLayout(kRemoteRequester, kRemotePageSize, &layout);
    return OX_CLAP_remotePageCount(layout);
}

bool OX_CLAP_Plugin::remoteControlsGet(uint32_t index, clap_remote_controls_page_t* page) {
    if (!engine) return false;
    std::vector<OX_ControllerLayoutPage> layout;
    engine->getControllerLayout(kRemoteRequester, kRemotePageSize, &layout);
    return OX_CLAP_fillRemotePage(layout, index, page);
}

// --- preset load --------------------------------------------------------------------------------------

bool OX_CLAP_Plugin::presetLoadFromLocation(uint32_t kind, const char* location, const char* loadKey) {
    wakeMainThreadService();
    if (kind != CLAP_PRESET_DISCOVERY_LOCATION_FILE || !location) {
        OX_STD::print("OX_CLAP_Plugin::presetLoadFromLocation failed because the location kind isn't a file on disk");
        return false;
    }
    if (!engine) {
        OX_STD::print("OX_CLAP_Plugin::presetLoadFromLocation failed because AudioMan is NULL");
        return false;
    }
    const bool loaded = engine->loadPreset(location);
    // The host learns the outcome through its own extension, as CLAP asks.
    if (canUsePresetLoad()) {
        if (loaded)
            hostPresetLoad_->loaded(host(), kind, location, loadKey);
        else
            hostPresetLoad_->on_error(host(), kind, location, loadKey, 0, "Could not load preset");
    }
    return loaded;
}
