#include "OX_PluginCore/OX_EditorParamCore.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_HotPath.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

// The core whose state this thread is restoring, if any.
thread_local const OX_EditorParamCore* tRestoring = nullptr;


bool differs(float a, float b) { return a != b && !(std::isnan(a) && std::isnan(b)); }

// The byte size of a data block: its maximum, within sane bounds.
int32_t blockSize(const ParamInfo& info) {
    return info.maxValue >= 1.0f && info.maxValue < 16777216.0f ? static_cast<int32_t>(info.maxValue) : 1;
}

}  // namespace

void OX_EditorParamCore::setEngine(OX_AudioMan* anEngine) {
    engine = anEngine;
    // An engine that arrives while an editor is open is shown by it.
    if (engine && isEditorOpen()) engine->setEditorShown(true);
}

void OX_EditorParamCore::setFlushRequest(FlushRequest request, void* context) {
    flushRequest = request;
    flushContext = context;
}

bool OX_EditorParamCore::savedWithPatch(const ParamInfo& info) {
    return !info.isMeter() && !info.isNeverSaved();
}

bool OX_EditorParamCore::isImmediate(const ParamInfo& info) { return info.isImmediate(); }

const ParamInfo* OX_EditorParamCore::infoOf(int32_t index) const {
    if (!engine || index < 0 || index >= engine->getNumParameters(false)) return nullptr;
    return engine->getParamInfo(index, false);
}

float OX_EditorParamCore::engineValue(int32_t index) const {
    return engine ? engine->getParameterValue(index, false) : 0.0f;
}

void OX_EditorParamCore::requestFlush() {
    if (flushRequest) flushRequest(flushContext);
}

// ---------------------------------------------------------------------------
// The editor's side

void OX_EditorParamCore::editorOpened() {
    editorSetUp = true;
    setValuesApplied(false);
    editorOpen.store(true, std::memory_order_release);
    if (engine) engine->setEditorShown(true);
}

void OX_EditorParamCore::editorReady() {
    editorSetUp = false;
    setValuesApplied(true);
}

void OX_EditorParamCore::editorClosed() {
    editorOpen.store(false, std::memory_order_release);
    if (engine) engine->setEditorShown(false);
    editorSetUp = false;
    setValuesApplied(true);
    // What the closing editor gathered still goes: the user's last turn of
    // a knob is kept, and every gesture it began ends.
    if (!deferredValues.empty() || !deferredGestureEnds.empty()) tick();
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        pendingValues.clear();
    }
    int32_t stale = 0;
    while (hostValues.pop(&stale)) {
    }
}

bool OX_EditorParamCore::editValue(int32_t index, const void* value) {
    const ParamInfo* info = infoOf(index);
    if (!info || !value) return false;
    if (info->baseKind() == ParamInfo::kComplex) {
        const int32_t size = blockSize(*info);
        const void* before = engine->getParameterValueComplex(index);
        const bool text = info->kind == ParamInfo::kKindText;
        const bool changed =
            !before || (text ? std::strncmp(static_cast<const char*>(before), static_cast<const char*>(value),
                                            static_cast<size_t>(size)) != 0
                             : std::memcmp(before, value, static_cast<size_t>(size)) != 0);
        engine->setParameterValueComplex(index, value, size);
        // The host sees no parameter for a block: it hears of the change
        // through its state.
        if (changed && !editorSetUp && savedWithPatch(*info)) noteUnpublishedEdit();
        return true;
    }
    const float newValue = *static_cast<const float*>(value);
    const Event event{static_cast<uint32_t>(index), newValue, true, 0, Kind::kValue};
    if (isImmediate(*info))
        push(event);
    else
        deferredValues[index] = event;
    if (editorSetUp) {
        // The editor's set-up: the engine takes its values at once.
        engine->setParameterValue(index, false, newValue);
        return true;
    }
    const float current = engineValue(index);
    std::lock_guard<std::mutex> lock(pendingMutex);
    if (differs(current, newValue))
        pendingValues[index] = Pending{newValue, current, 0, getDrainCount()};
    else
        // Back to the engine's value before an earlier edit reached it: that
        // edit's value is no longer the one to show.
        pendingValues.erase(index);
    return true;
}

bool OX_EditorParamCore::gesture(int32_t index, bool begin) {
    const ParamInfo* info = infoOf(index);
    if (!info || info->baseKind() == ParamInfo::kComplex) return false;
    const Event event{static_cast<uint32_t>(index), 0.0f, false, 0, begin ? Kind::kGestureBegin : Kind::kGestureEnd};
    // A gesture that begins again before its end went out is one gesture:
    // the end waits for the next one, and no second begin goes out.
    if (begin && deferredGestureEnds.erase(index) > 0) return true;
    if (begin || isImmediate(*info)) {
        push(event);
        return true;
    }
    // Sent at the next tick, behind the values gathered until then.
    deferredGestureEnds.emplace(index, event);
    return true;
}

void OX_EditorParamCore::push(const Event& event) {
    enqueue(event);
    requestFlush();
}

void OX_EditorParamCore::enqueue(const Event& event) {
    if (!backlog.empty() || !pushToRing(event)) addToBacklog(event);
}

void OX_EditorParamCore::addToBacklog(const Event& event) {
    auto lastOf = [this](uint32_t index, size_t before) -> long {
        for (size_t i = before; i-- > 0;)
            if (backlog[i].index == index) return static_cast<long>(i);
        return -1;
    };
    const long last = lastOf(event.index, backlog.size());
    if (event.kind == Kind::kValue) {
        if (last >= 0 && backlog[static_cast<size_t>(last)].kind == Kind::kValue) {
            backlog[static_cast<size_t>(last)].value = event.value;
            return;
        }
    } else if (event.kind == Kind::kGestureBegin && last >= 0) {
        // A gesture that ended and begins again while nothing reached the
        // audio side is one gesture: drop the end, skip the begin.
        long end = last;
        if (backlog[static_cast<size_t>(end)].kind == Kind::kValue) end = lastOf(event.index, static_cast<size_t>(end));
        if (end >= 0 && backlog[static_cast<size_t>(end)].kind == Kind::kGestureEnd) {
            backlog.erase(backlog.begin() + end);
            return;
        }
    }
    backlog.push_back(event);
}

void OX_EditorParamCore::drainBacklog() {
    size_t sent = 0;
    while (sent < backlog.size() && pushToRing(backlog[sent])) ++sent;
    backlog.erase(backlog.begin(), backlog.begin() + static_cast<long>(sent));
}

bool OX_EditorParamCore::queueGathered() {
    const bool hadWork = !backlog.empty() || !deferredValues.empty() || !deferredGestureEnds.empty();
    drainBacklog();
    // Parameter order keeps the event stream the same on every run.
    auto sorted = [](const std::unordered_map<int32_t, Event>& map) {
        std::vector<Event> events;
        events.reserve(map.size());
        for (const auto& entry : map) events.push_back(entry.second);
        std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) { return a.index < b.index; });
        return events;
    };
    for (const Event& event : sorted(deferredValues)) enqueue(event);
    deferredValues.clear();
    for (const Event& event : sorted(deferredGestureEnds)) enqueue(event);
    deferredGestureEnds.clear();
    return hadWork;
}

void OX_EditorParamCore::tick() {
    // One flush request per tick, however much waits.
    if (queueGathered()) requestFlush();

    const uint64_t drains = getDrainCount();
    std::lock_guard<std::mutex> lock(pendingMutex);
    for (auto pending = pendingValues.begin(); pending != pendingValues.end();) {
        const bool moved = differs(engineValue(pending->first), pending->second.engineAtChange);
        // An edit still waiting for the host is what the engine will get:
        // the engine's older value is not shown over it.
        const bool taken = drains != pending->second.drainsAtChange;
        if (moved || (taken && ++pending->second.ticks >= kPendingTicks))
            pending = pendingValues.erase(pending);
        else
            ++pending;
    }
}

float OX_EditorParamCore::shownValue(int32_t index, float value) {
    std::lock_guard<std::mutex> lock(pendingMutex);
    if (auto pending = pendingValues.find(index); pending != pendingValues.end()) return pending->second.value;
    return value;
}

const float* OX_EditorParamCore::valueCell(int32_t index, float value) {
    std::lock_guard<std::mutex> lock(pendingMutex);
    float& cell = cells[++cellPosition % kValueCells];
    cell = value;
    if (auto pending = pendingValues.find(index); pending != pendingValues.end()) cell = pending->second.value;
    return &cell;
}

size_t OX_EditorParamCore::getPendingValueCount() {
    std::lock_guard<std::mutex> lock(pendingMutex);
    return pendingValues.size();
}

// ---------------------------------------------------------------------------
// The audio side

OX_RESTING_PATH bool OX_EditorParamCore::drainToEngine(Sink* sink) {
    // Most blocks find nothing: no claim on the ring for them, nor a look
    // at its indices.
    if (!mayHoldRingEvents()) return true;
    if (draining.exchange(true, std::memory_order_acquire)) return false;
    ringPushes.markDrain();
    Event event;
    bool took = false;
    while (ring.pop(&event)) {
        took = true;
        const ParamInfo* info = infoOf(static_cast<int32_t>(event.index));
        if (!info) continue;
        if (event.kind == Kind::kValue) {
            const int32_t index = static_cast<int32_t>(event.index);
            if (!event.hasValue) event.value = engineValue(index);
            // An editor still setting itself up has set the engine already.
            if (valuesApplied.load(std::memory_order_acquire)) {
                if (!info->isAutomatable() && savedWithPatch(*info) && differs(engineValue(index), event.value))
                    noteUnpublishedEdit();
                engine->setParameterValue(index, false, event.value);
            }
            if (info->isModSourceSelector() || info->hasFlag(ParamInfo::kFlagModulation))
                modulatorActivity.store(true, std::memory_order_release);
        }
        if (sink) sink->editorEvent(event, *info);
    }
    if (took) drainCount.fetch_add(1, std::memory_order_acq_rel);
    draining.store(false, std::memory_order_release);
    return true;
}

OX_EditorParamCore::RestoreScope::RestoreScope(const OX_EditorParamCore& core) : previous(tRestoring) {
    tRestoring = &core;
}

OX_EditorParamCore::RestoreScope::~RestoreScope() { tRestoring = previous; }

bool OX_EditorParamCore::isRestoringOnThisThread() const { return tRestoring == this; }

void OX_EditorParamCore::noteHostValue(int32_t index) {
    if (editorOpen.load(std::memory_order_acquire)) hostValues.push(index);
}
