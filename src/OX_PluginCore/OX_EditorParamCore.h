#pragma once
// OX_EditorParamCore: the editor's parameter traffic of one plug-in instance,
// the same for every plug-in format. The instance owns one for its whole
// life (editors come and go); the format's editor bridge and its audio side
// call it, and the format only translates to and from its host's calls.
//
// Editor -> engine: the editor's value and gesture changes become events of
// a bounded lock-free ring that the audio side drains at the start of each
// block (or the main thread's tick while the audio side is idle), so every
// format sets engine values on the same thread, in order with the host's
// own automation of the block:
// - values of ordinary parameters are gathered per parameter and queued
//   once per editor tick (the last value of the tick); values of immediate
//   parameters (ParamInfo::kFlag2Immediate, e.g. note triggers) and gesture
//   begins go at once; a gesture end waits for the tick behind the values;
// - while an event waits, shownValue gives the value the user set (a
//   pending value) until the engine's value moves, at most kPendingTicks
//   after the host took it (however long the host leaves it waiting, the
//   value shown is the one that will reach the engine);
// - events the ring cannot take wait in a backlog, in order (values of one
//   parameter merged to the last, gestures of one parameter that end and
//   begin again merged into one), and go first at the next tick: nothing is
//   dropped, and the format is asked for one flush per tick;
// - data blocks (complex parameters, texts) are no audio-rate traffic: they
//   are copied into the engine on the main thread at once.
// An edit of a value the host knows no parameter for, but that the patch
// saves, raises the unpublished-edit notice; the format's idle tick tells
// its host that the state changed.
//
// Host / engine -> editor: a value that the host automated or the engine
// changed by itself is announced by index through a second lock-free ring
// [any thread]; the editor's tick takes the indexes and shows the engine's
// values [main thread].
//
// Threads: see each method. The audio thread only calls drainToEngine,
// noteHostValue and noteUnpublishedEdit, which allocate nothing, take no
// lock and make no system call.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "OrvexFrame/std/OX_MpscRing.h"

class OX_AudioMan;
struct ParamInfo;

class OX_EditorParamCore {
public:
    static constexpr uint32_t kRingSlots = 256;
    static constexpr uint32_t kHostValueSlots = 1024;
    static constexpr int32_t kValueCells = 1000;
    // A pending value the engine never takes over (rounded away, refused) is
    // retired after this many ticks.
    static constexpr int32_t kPendingTicks = 30;

    enum class Kind : uint16_t { kValue, kGestureBegin, kGestureEnd };
    struct Event {
        uint32_t index = 0;  // internal parameter index
        float value = 0.0f;
        bool hasValue = false;
        uint32_t flags = 0;  // the format's own event flags, passed through
        Kind kind = Kind::kValue;
    };

    // What the format does with each event the audio side takes, after a
    // value event set the engine (CLAP sends it to its host's output
    // stream; formats that tell their host from the editor's thread do
    // nothing). [the draining thread]
    class Sink {
    public:
        virtual ~Sink() = default;
        virtual void editorEvent(const Event& event, const ParamInfo& info) = 0;
    };

    // The format's main-thread services. [main thread]
    using FlushRequest = void (*)(void* context);

    OX_EditorParamCore() = default;
    OX_EditorParamCore(const OX_EditorParamCore&) = delete;
    OX_EditorParamCore& operator=(const OX_EditorParamCore&) = delete;

    // [main thread] The engine whose values travel (null: none yet).
    void setEngine(OX_AudioMan* engine);
    // [main thread] Called once per queued event group so the format can ask
    // its host for a chance to drain (a CLAP parameter flush).
    void setFlushRequest(FlushRequest request, void* context);

    // Whether the patch text keeps the parameter's value.
    static bool savedWithPatch(const ParamInfo& info);
    static bool isImmediate(const ParamInfo& info);

    // --- the editor's side [main thread] ------------------------------------------------
    // An editor opens (its set-up sets the engine itself until ready) or
    // closes (what it gathered is queued, so its last edit is kept); the
    // engine is told either way (OX_AudioMan::setEditorShown).
    void editorOpened();
    void editorReady();
    void editorClosed();
    bool isEditorOpen() const { return editorOpen.load(std::memory_order_acquire); }
    // A control's new value. Numbers are queued as described above; blocks
    // (`value` points at the parameter's whole buffer, a text may be
    // shorter) go into the engine at once. False for an unknown parameter.
    bool editValue(int32_t index, const void* value);
    // The start or end of a user's edit of a number parameter. False for an
    // unknown or complex parameter.
    bool gesture(int32_t index, bool begin);
    // Puts one event into the ring (behind the backlog) and asks for a flush.
    void push(const Event& event);
    // The editor's tick: backlog, gathered values, gesture ends, then the
    // pending values' retirement.
    void tick();
    // Queues what the editor gathered (backlog, values, gesture ends) without
    // waiting for the tick, so a state saved now can take it; false when
    // nothing was gathered.
    bool queueGathered();
    // Whether events wait in the ring or the backlog for the audio side.
    bool hasQueuedEvents() const { return ring.size() > 0 || !backlog.empty(); }
    // The engine's value, or the pending value while one waits. [any thread]
    float shownValue(int32_t index, float engineValue);
    // A value cell holding shownValue that stays valid for kValueCells - 1
    // further calls. [any thread]
    const float* valueCell(int32_t index, float engineValue);
    // Takes the next index announced by noteHostValue; false when none.
    bool takeHostValue(int32_t* index) { return hostValues.pop(index); }

    // --- the audio side [audio thread; the main thread while the audio side is idle] ------
    // Sets the engine from every queued event and hands each to `sink`
    // (null: none). One thread drains at a time: a second caller returns
    // false at once and leaves the events for the next call; with nothing
    // queued, true at once.
    bool drainToEngine(Sink* sink);
    // Counts the drains that took at least one event, so a format can tell
    // whether its host drained between two of its own looks. [any thread]
    uint64_t getDrainCount() const { return drainCount.load(std::memory_order_acquire); }

    // --- any thread ---------------------------------------------------------------------
    // The host automated, or the engine changed, a value the open editor
    // should show. Dropped without an open editor or when the ring is full
    // (the editor's next full refresh shows it anyway).
    void noteHostValue(int32_t index);
    void noteUnpublishedEdit() { unpublishedEdit.store(true, std::memory_order_release); }
    // True once after one or more unpublished edits. [main thread]
    bool takeUnpublishedEdit() { return unpublishedEdit.exchange(false, std::memory_order_acq_rel); }
    // Whether one waits for takeUnpublishedEdit. [any thread]
    bool hasUnpublishedEdit() const { return unpublishedEdit.load(std::memory_order_acquire); }
    // True once after the ring delivered a value of a modulation parameter.
    bool takeModulatorActivityRequest() { return modulatorActivity.exchange(false, std::memory_order_acq_rel); }
    // Whether ring values reach the engine: false from editorOpened to
    // editorReady (the set-up sets the engine itself then).
    void setValuesApplied(bool applied) { valuesApplied.store(applied, std::memory_order_release); }

    // --- restoring a state --------------------------------------------------------------
    // While a format puts a saved state back on this thread, the engine's
    // notices of changed values belong to the restore: the format shows them
    // in the editor and tells its host nothing (no rescan, automation or
    // dirty mark; the host restored the state itself). One scope per thread.
    class RestoreScope {
    public:
        explicit RestoreScope(const OX_EditorParamCore& core);
        ~RestoreScope();
        RestoreScope(const RestoreScope&) = delete;
        RestoreScope& operator=(const RestoreScope&) = delete;

    private:
        const OX_EditorParamCore* previous;
    };
    // Whether this thread is inside a RestoreScope of this core. [any thread]
    bool isRestoringOnThisThread() const;

    // --- inspection (tests) ---------------------------------------------------------------
    size_t getBacklogSize() const { return backlog.size(); }
    size_t getPendingValueCount();
    uint32_t getRingSize() const { return ring.size(); }
    // Whether events may wait in the ring: pushed since the last drain
    // began. Reads two words at the object's start instead of the ring's
    // indices, a page of their own past its slots. [any thread]
    bool mayHoldRingEvents() const {
        return ringPushes.mayHold();
    }
    // Queues an event without the backlog or a flush request; false when
    // the ring is full. [main thread]
    bool tryPush(const Event& event) { return pushToRing(event); }

private:
    const ParamInfo* infoOf(int32_t index) const;
    float engineValue(int32_t index) const;
    void enqueue(const Event& event);
    void addToBacklog(const Event& event);
    void drainBacklog();
    void requestFlush();
    // A push that counts in ringPushes once the event is in the ring.
    bool pushToRing(const Event& event) {
        if (!ring.push(event)) return false;
        ringPushes.counted();
        return true;
    }

    OX_AudioMan* engine = nullptr;
    FlushRequest flushRequest = nullptr;
    void* flushContext = nullptr;
    // Pushes into the ring, and their count when the last drain began: a
    // drain that finds them equal has nothing to take (most blocks) and
    // leaves the ring untouched. Beside the fields above, before the ring.
    OX_RingPushCount ringPushes;

    OX_MpscRing<Event, kRingSlots> ring;
    OX_MpscRing<int32_t, kHostValueSlots> hostValues;
    std::atomic<bool> draining{false};
    std::atomic<uint64_t> drainCount{0};
    std::atomic<bool> editorOpen{false};
    std::atomic<bool> valuesApplied{true};
    std::atomic<bool> unpublishedEdit{false};
    std::atomic<bool> modulatorActivity{false};
    bool editorSetUp = false;  // between editorOpened and editorReady

    // Main thread only.
    std::unordered_map<int32_t, Event> deferredValues;
    std::unordered_map<int32_t, Event> deferredGestureEnds;
    std::vector<Event> backlog;

    // The pending values, read from any thread.
    struct Pending {
        float value = 0.0f;
        float engineAtChange = 0.0f;
        int32_t ticks = 0;            // counted once the host took the edit
        uint64_t drainsAtChange = 0;  // drainCount when the edit was made
    };
    std::mutex pendingMutex;  // guards the pending values and the value cells
    std::unordered_map<int32_t, Pending> pendingValues;
    uint64_t cellPosition = 0;
    float cells[kValueCells] = {};
};
