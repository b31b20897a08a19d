// MIDI controllers and MIDI learn: the engine events of a few controllers,
// the bank select, learning new assignments (and 14-bit controller pairs),
// and driving every parameter assigned to a controller in its mode.
//
// processController runs on the thread that delivers MIDI, normally the
// audio thread: it allocates nothing, writes no file, logs only through the
// service log and never waits for the assignment map's mutex. It tries the
// mutex once per call: when free, it makes the table changes of a learn and
// refreshes its own copy of the rows, which the dispatch reads; when taken,
// the changes wait for the idle tick and the dispatch reads the last copy.
// The assignment file and the bank cache are written by the idle tick.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "ObjectLibrary/OX_MIDIAssign.h"
#include "ObjectLibrary/OX_PreferencesAudio.h"
#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/manager/OX_MidiLearnState.h"
#include "OrvexFrame/engine/OX_ParameterInterface.h"
#include "OrvexFrame/object/OX_ValueLabelList.h"

namespace {

// Modes of an assignment.
constexpr int32_t kModeNone = 0;
// Normal and Integer both turn an encoder tick into steps of 1.0. They part afterwards, when
// Integer rounds the change to a whole number.
constexpr int32_t kModeNormal = 1;
constexpr int32_t kModeInteger = 2;
constexpr int32_t kModeFine = 3;
constexpr int32_t kModeOctaves = 4;
constexpr int32_t kModeSemitone = 5;
// The two selected modes ignore the parameter in their row and act on lastSetParameter, so one
// knob can follow whichever parameter was driven last. The dispatch turns them into Integer or
// Fine before it computes a value.
constexpr int32_t kModeSelected = 6;
constexpr int32_t kModeFineSelected = 7;
// The four page modes must stay consecutive and in this order: the dispatch subtracts
// kModePageLeft from the mode and uses the result, 0 to 3, as an index into the page's left,
// right, up and down neighbours.
constexpr int32_t kModePageLeft = 12;
constexpr int32_t kModePageRight = 13;
constexpr int32_t kModePageThird = 14;
constexpr int32_t kModePageFourth = 15;

// Controller types.
constexpr int32_t kEncoder127 = 0;
// Both encoder types are relative. This one counts from 64, so 65 is +1, 63 is -1 and 64 is no
// movement. The 127 type wraps instead: 1 is +1 and 127 is -1.
constexpr int32_t kEncoder64 = 1;
constexpr int32_t kContinuous7Bit = 2;
// Covers two controllers 32 apart with a single row: the row's own controller carries the upper
// seven bits and the one 32 above it the lower seven.
constexpr int32_t kContinuous14Bit = 3;

// The positions of a 7-bit and a 14-bit controller (126 x 128 is the top).
constexpr double kPositionSpan = 16128.0;

// Same controller, channel, parameter, mode and page: a second learn of it
// is refused whatever its controller type.
bool sameLearn(const MidiAssignEntry& a, const MidiAssignEntry& b) {
    return a.channel == b.channel && a.controller == b.controller && a.parameter == b.parameter && a.mode == b.mode &&
           a.page == b.page && a.pageOnly == b.pageOnly;
}

// Equal in every field that describes the assignment (not its accumulator).
bool sameAssignment(const MidiAssignEntry& a, const MidiAssignEntry& b) {
    // The type counts here, so a row that has become 14-bit in the meantime is no longer equal to
    // an older copy of it and takes no accumulator from that copy.
    return sameLearn(a, b) && a.type == b.type;
}

// Locks the map's mutex when it is free; never waits.
std::unique_lock<std::mutex> tryLockMap(MidiAssignMap* map) {
    // Without a map the returned lock owns nothing, just as when the mutex is taken, so the caller
    // needs only owns_lock() to know whether it may touch the table.
    if (!map) return {};
    std::unique_lock<std::mutex> lock(map->getMutex(), std::try_to_lock);
    return lock;
}

// Adds a learned assignment unless it exists. [caller holds the map's mutex]
enum class LearnResult { Added, Duplicate, Full };
LearnResult addLearnedLocked(MidiAssignMap* map, const MidiAssignEntry& entry) {
    const int32_t rows = std::clamp(map->getNumberOfMIDIassigns(), 0, MidiAssignMap::kMaxAssigns);
    const MidiAssignEntry* table = map->getAssignments();
    // The search comes before the capacity check: learning an existing assignment again with a
    // full table is reported as a duplicate, not as a full table.
    for (int32_t i = 0; i < rows; ++i)
        if (sameLearn(table[i], entry)) return LearnResult::Duplicate;
    if (rows >= MidiAssignMap::kMaxAssigns) return LearnResult::Full;
    map->addAssignment(entry);
    return LearnResult::Added;
}

// Makes every row equal to `entry` a 14-bit assignment; answers whether any
// changed. [caller holds the map's mutex]
bool upgradeTo14BitLocked(MidiAssignMap* map, const MidiAssignEntry& entry) {
    const int32_t rows = std::clamp(map->getNumberOfMIDIassigns(), 0, MidiAssignMap::kMaxAssigns);
    MidiAssignEntry* table = map->getAssignments();
    bool changed = false;
    for (int32_t i = 0; i < rows; ++i) {
        // Rows that are 14-bit already are passed over, so that `changed` reports real changes and
        // no file is written for nothing.
        if (!sameAssignment(table[i], entry) || table[i].type == kContinuous14Bit) continue;
        table[i].type = kContinuous14Bit;
        changed = true;
    }
    return changed;
}

// Tests one bit of the parameter's source mask, held as 32 sources to a word: source 37 is bit 5
// of word 1. A parameter without a mask allows every value; one with a mask refuses values outside
// 0 to 127.
bool allowsValue(const ParamInfo& info, int32_t value) {
    if (!info.sourceMaskSet) return true;
    if (value < 0 || value >= 128) return false;
    return ((info.sourceMask[value / 32] >> (value % 32)) & 1u) != 0;
}

// A modulation-source selector swept through the product's menu: the
// controller's value picks the k-th source the parameter allows, in menu
// order. Without a menu the value stays.
float sweepSources(const ParamInfo& info, float value, const char* product) {
    const OX_ValueLabelList* menu = OX_ValueLabelList::find("ModulationMenu", product);
    if (!menu) return value;
    // The allowed entries are counted first, because the controller's travel is divided over these
    // alone. Entries with a negative value are left out in both passes, which must use the same
    // test for k to point at the right entry.
    int32_t count = 0;
    for (const OX_ValueLabelList::Entry& entry : menu->getEntries())
        if (entry.value >= 0 && allowsValue(info, entry.value)) ++count;
    if (count == 0) return value;
    // A selector whose maximum is 0 has only its first source to offer.
    int32_t k = 0;
    if (count > 1 && info.maxValue > 0.0f) {
        // Rounds to the nearest of count positions. With 5 allowed sources, a maximum of 128 and a
        // value of 64 this gives floor(64 * 4 / 128 + 0.5) = 2, the third allowed source.
        const double position = std::floor(static_cast<double>(value) * (count - 1) / info.maxValue + 0.5);
        k = static_cast<int32_t>(std::clamp(position, 0.0, static_cast<double>(count - 1)));
    }
    for (const OX_ValueLabelList::Entry& entry : menu->getEntries()) {
        if (entry.value < 0 || !allowsValue(info, entry.value)) continue;
        // k counts down over the allowed entries only, so the match is the entry found when it
        // reaches 0.
        if (k-- == 0) return static_cast<float>(entry.value);
    }
    return value;
}

}  // namespace

// --- learn targets [main thread] ---------------------------------------------------

void OX_AudioMan::setMidiLearnTarget(int32_t parameter) {
    OX_MidiLearnState& s = *midiLearn;
    if (parameter >= 0) {
        // A learn is about to change the map: it must exist before the MIDI
        // thread, which cannot create it, learns.
        if (OX_PreferencesAudio* preferences = getSharedPreferences()) preferences->getMidiAssignMap();
        refreshMidiLearnCaches();
    }
    // The count goes to zero before the slots are rewritten and is raised again last. A control
    // change arriving in between finds no targets instead of a half-written list.
    s.targetCount.store(0, std::memory_order_release);
    s.targets[0].store(parameter >= 0 ? parameter : -1, std::memory_order_relaxed);
    for (int32_t i = 1; i < OX_MidiLearnState::kMaxTargets; ++i) s.targets[i].store(-1, std::memory_order_relaxed);
    if (parameter >= 0) s.targetCount.store(1, std::memory_order_release);
}

// A negative target leaves the count at zero and every slot at -1, which cancels a learn still
// waiting for its controller.
void OX_AudioMan::clearMidiLearnTargets() { setMidiLearnTarget(-1); }

// Appends a target, so that one control change can be assigned to several parameters at once.
// Negative parameters and additions beyond kMaxTargets are ignored without a message.
void OX_AudioMan::addMidiLearnTarget(int32_t parameter) {
    OX_MidiLearnState& s = *midiLearn;
    const int32_t count = s.targetCount.load(std::memory_order_acquire);
    if (parameter < 0 || count >= OX_MidiLearnState::kMaxTargets) return;
    if (OX_PreferencesAudio* preferences = getSharedPreferences()) preferences->getMidiAssignMap();
    refreshMidiLearnCaches();
    // The slot is filled before the count that makes it visible. The release here pairs with the
    // acquiring exchange in processController, which therefore reads the new parameter and not the
    // old -1.
    s.targets[count].store(parameter, std::memory_order_relaxed);
    s.targetCount.store(count + 1, std::memory_order_release);
}

int32_t OX_AudioMan::getMidiBankSelect() const { return midiLearn->bankSelect.load(std::memory_order_relaxed); }

int32_t OX_AudioMan::getMidiLearnTargetCount() const {
    return midiLearn->targetCount.load(std::memory_order_acquire);
}

// An installed map takes precedence over the one in the preferences. The refresh hands it to the
// MIDI thread at once instead of at the next idle tick.
void OX_AudioMan::useMidiAssignMap(MidiAssignMap* map) {
    midiLearn->installedMap.store(map, std::memory_order_release);
    refreshMidiLearnCaches();
}

// --- assignments [main thread] -------------------------------------------------------

void OX_AudioMan::removeMidiAssignments(int32_t parameter) {
    // Only an installed map is edited in place and followed by a write of the bank cache;
    // otherwise the removal goes through writeMidiAssignFile, with the parameter as its argument.
    if (MidiAssignMap* map = midiLearn->installedMap.load(std::memory_order_acquire)) {
        map->removeAssignmentsForParameter(parameter);
        writeMidiBankCache();
        return;
    }
    writeMidiAssignFile(parameter);
}

void OX_AudioMan::clearMidiAssignments() {
    if (MidiAssignMap* map = midiLearn->installedMap.load(std::memory_order_acquire)) {
        {
            // The lock has its own scope so that it is released before the cache is written: while
            // it is held, processController cannot take the mutex and has to queue its learns.
            std::lock_guard<std::mutex> lock(map->getMutex());
            map->setNumberOfMIDIassigns(0);
        }
        writeMidiBankCache();
        return;
    }
    reloadMidiAssignments();
}

// Searches the live map, not the copy the dispatch uses, and waits for its mutex, so it does not
// belong on the audio thread. Returns null, with a message, when there is no map or no page with
// that number.
const MidiControllerPage* OX_AudioMan::findControllerPage(int32_t page) {
    refreshMidiLearnCaches();
    if (MidiAssignMap* map = midiLearn->map.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(map->getMutex());
        const uint32_t pages = std::min<uint32_t>(map->getNumberOfPages(), MidiAssignMap::kPageTableSize);
        for (uint32_t i = 0; i < pages; ++i)
            if (map->getPages()[i].page == page) return &map->getPages()[i];
    }
    OX_STD::print("can't find page %d", page);
    return nullptr;
}

// --- caches and deferred work [main thread] -----------------------------------------

int32_t OX_AudioMan::findCoreParameterQuietly(const char* shortName) {
    if (!shortName) return -1;
    // The table is fetched only when the module exists and there are parameters. Otherwise it
    // stays null, the loop does not run and the answer is -1.
    const int32_t module = findModuleIndex("PCore");
    const int32_t count = getNumParameters(false);
    const ParamInfo* table = module >= 0 && count > 0 ? parameterCore->getParamInfoTable() : nullptr;
    // Every idle tick asks for a few names: a name without aliases that
    // starts with another letter cannot match, so it is passed over
    // without a string compare.
    for (int32_t i = 0; table && i < count; ++i) {
        const ParamInfo& info = table[i];
        if (info.moduleId != module || (!info.aliasList && info.shortName[0] != shortName[0])) continue;
        if (info.matchesShortName(shortName)) return i;
    }
    return -1;
}

// Looks up what processController needs but must not create or search for at length: the indices
// of four core parameters and the map. Before the globals and the parameter core exist, the
// indices keep their earlier values.
void OX_AudioMan::refreshMidiLearnCaches() {
    OX_MidiLearnState& s = *midiLearn;
    if (globals && parameterCore) {
        s.learnModeIndex.store(findCoreParameterQuietly("MidiL"), std::memory_order_relaxed);
        s.learnTypeIndex.store(findCoreParameterQuietly("MidiT"), std::memory_order_relaxed);
        s.controlAIndex.store(findCoreParameterQuietly("CtrlA"), std::memory_order_relaxed);
        s.controlBIndex.store(findCoreParameterQuietly("CtrlB"), std::memory_order_relaxed);
    }
    // The installed map is tried first, then one the preferences already hold. When neither exists
    // nothing is stored, so a map found earlier stays in use.
    MidiAssignMap* map = s.installedMap.load(std::memory_order_acquire);
    if (!map)
        if (OX_PreferencesAudio* preferences = getSharedPreferences()) map = preferences->existingMidiAssignMap();
    // The map of a product lives as long as the process's preferences.
    if (map) s.map.store(map, std::memory_order_release);
}

// Makes one table change that the MIDI thread could not make because the mutex was taken. This
// runs on the main thread, which may wait for the mutex and print directly.
void OX_AudioMan::applyPendingLearn(const MidiAssignEntry& entry, bool upgradeTo14Bit) {
    MidiAssignMap* map = midiLearn->map.load(std::memory_order_acquire);
    if (!map) return;
    bool changed = false;
    {
        std::lock_guard<std::mutex> lock(map->getMutex());
        if (upgradeTo14Bit) {
            changed = upgradeTo14BitLocked(map, entry);
        } else {
            switch (addLearnedLocked(map, entry)) {
                case LearnResult::Added: changed = true; break;
                case LearnResult::Duplicate: OX_STD::print("MIDI assign not added because controller is already used"); break;
                case LearnResult::Full: OX_STD::print("error: too many midi assigns. cannot set any more!"); break;
            }
        }
    }
    // Refused learns leave the flag alone, so only a real change of the table leads to a write.
    if (changed) midiLearn->filesDirty.store(1, std::memory_order_release);
}

void OX_AudioMan::serviceHostTasks() {
    // What the audio thread wrote comes first: it happened before.
    serviceLog.drain();
    // Has to come before the queued changes: applyPendingLearn takes the map from this cache, and
    // a change applied without a map is dropped.
    refreshMidiLearnCaches();

    OX_MidiLearnState& s = *midiLearn;
    // The reading side of a ring with one reader. Both counters run freely and are masked only
    // when a slot is addressed, so kPendingSlots must be a power of two. Changes are applied in
    // the order they were queued, a learn before the 14-bit upgrade that follows it.
    uint32_t read = s.pendingRead.load(std::memory_order_relaxed);
    const uint32_t written = s.pendingWrite.load(std::memory_order_acquire);
    for (; read != written; ++read) {
        const OX_MidiLearnState::Pending& change = s.pending[read & (OX_MidiLearnState::kPendingSlots - 1)];
        applyPendingLearn(change.entry, change.upgradeTo14Bit != 0);
    }
    // Published only after the slots have been read, since from here on the MIDI thread may
    // overwrite them.
    s.pendingRead.store(read, std::memory_order_release);
    // The flag is cleared before the write, not after it: a change that comes in during the write
    // sets it again and is saved by the next tick.
    if (s.filesDirty.exchange(0, std::memory_order_acq_rel)) writeMidiBankCache();

    if (const int32_t clamped = bypassDelays.takeClampedLatency())
        OX_STD::print("ALERT! sampleDelay::set(): inLen (%d) >= mask (%d)", clamped, sampleDelay::kSize - 1);
    applyRequestedMidiProgram();
    reclaimMidiPrograms(instanceRecordCache.load(std::memory_order_acquire));
    serviceLog.drain();
}

// --- one control change [any thread] ---------------------------------------------------

void OX_AudioMan::processController(int32_t channel, int32_t controller, int32_t value, int32_t time) {
    // Channels arrive as 0 to 15 but are stored in the rows as 1 to 16, because 0 in a row stands
    // for every channel. Comparisons with a row therefore use channel + 1.
    if (channel < 0 || channel > 15 || controller < 0 || controller > 127) return;
    value = std::clamp(value, 0, 127);
    OX_MidiLearnState& s = *midiLearn;
    OX_DeferredLog& log = serviceLog;
    // The index of control A stands for all four: as long as it is kUnknown none has been looked
    // up.
    if (s.controlAIndex.load(std::memory_order_relaxed) == OX_MidiLearnState::kUnknown && globals && parameterCore) {
        // Not looked up yet (no idle tick so far): the search neither logs
        // nor allocates.
        s.learnModeIndex.store(findCoreParameterQuietly("MidiL"), std::memory_order_relaxed);
        s.learnTypeIndex.store(findCoreParameterQuietly("MidiT"), std::memory_order_relaxed);
        s.controlAIndex.store(findCoreParameterQuietly("CtrlA"), std::memory_order_relaxed);
        s.controlBIndex.store(findCoreParameterQuietly("CtrlB"), std::memory_order_relaxed);
    }
    // Reads a core parameter as a whole number, or 0 when its index is not known. For control A
    // and B, 0 means no controller, so controller 0 cannot take either role.
    auto coreValue = [&](const std::atomic<int32_t>& index) -> int32_t {
        const int32_t i = index.load(std::memory_order_relaxed);
        return i >= 0 ? static_cast<int32_t>(getParameterValue(i, false)) : 0;
    };
    const float normalized = static_cast<float>(value) / 127.0f;
    const auto cc = static_cast<float>(controller);

    // Control A and B go on to the other handling.
    const int32_t controlA = coreValue(s.controlAIndex);
    if (controlA != 0 && controlA == controller) queueEvent(OXET_ControlA, channel, time, cc, normalized);
    const int32_t controlB = coreValue(s.controlBIndex);
    if (controlB != 0 && controlB == controller) queueEvent(OXET_ControlB, channel, time, cc, normalized);

    // Bank select, sustain and all notes off return here, so they can neither be learned nor drive
    // an assignment, and a waiting learn target stays for the next controller. The modulation
    // wheel goes on and is queued a second time as an ordinary controller.
    switch (controller) {
        case 0:
            s.bankSelect.store(value, std::memory_order_relaxed);
            log.post("MidiBankSelect %d", value);
            return;
        case 64:
            // Sustain and all notes off carry the raw value from 0 to 127, unlike the other
            // events, which carry it scaled to 0 to 1.
            queueEvent(OXET_Sustain, channel, time, cc, static_cast<float>(value));
            return;
        case 123:
            queueEvent(OXET_AllNotesOff, channel, time, cc, static_cast<float>(value));
            return;
        case 1:
            queueEvent(OXET_ModWheel, channel, time, cc, normalized);
            break;
        default:
            break;
    }
    queueEvent(OXET_Controller, channel, time, cc, normalized);

    MidiAssignMap* map = s.map.load(std::memory_order_acquire);
    std::unique_lock<std::mutex> lock = tryLockMap(map);
    const bool locked = lock.owns_lock();
    bool changed = false;
    // Engine time in seconds, counted in chunks of 16 samples: 3000 chunks at 48000 Hz are 1.0 s.
    // It serves only to measure the time between the two halves of a 14-bit pair.
    const double now = globals && globals->sampleRate > 0.0f
                           ? static_cast<double>(globals->chunkCounter) * 16.0 / globals->sampleRate
                           : 0.0;

    auto postPending = [&](const MidiAssignEntry& entry, uint8_t upgrade) {
        const uint32_t w = s.pendingWrite.load(std::memory_order_relaxed);
        // The unsigned difference is the number of waiting changes and stays right when the
        // counters wrap around. A full ring drops the new change, since this thread may not wait
        // for the idle tick.
        if (w - s.pendingRead.load(std::memory_order_acquire) >= OX_MidiLearnState::kPendingSlots) {
            log.post("ALERT! MIDI learn dropped: too many changes wait for the assignment map");
            return;
        }
        s.pending[w & (OX_MidiLearnState::kPendingSlots - 1)] = {entry, upgrade};
        // The release makes the entry written above visible to the idle tick before the counter
        // that announces it.
        s.pendingWrite.store(w + 1, std::memory_order_release);
    };

    // MIDI learn: the control change consumes every pending target.
    const int32_t targetCount =
        std::min(s.targetCount.exchange(0, std::memory_order_acq_rel), OX_MidiLearnState::kMaxTargets);
    for (int32_t t = 0; t < targetCount; ++t) {
        const int32_t target = s.targets[t].exchange(-1, std::memory_order_relaxed);
        if (target < 0) continue;
        log.post("Midi Learning %d", target);
        const int32_t modeIndex = s.learnModeIndex.load(std::memory_order_relaxed);
        if (modeIndex < 0) continue;
        const int32_t mode = static_cast<int32_t>(getParameterValue(modeIndex, false));
        log.post("mode %d", mode);
        const int32_t typeIndex = s.learnTypeIndex.load(std::memory_order_relaxed);
        // The target is already consumed here: with learn mode 0, an unknown learn type or no map
        // it is given up and not kept for the next controller.
        if (mode == kModeNone || typeIndex < 0 || !map) continue;

        const uint32_t pages = locked ? map->getNumberOfPages() : s.pageCount;
        // Page 0 means the assignment works on every page. It is used when no page is current or
        // the map has no pages; the upper limit of 255 keeps the number within the row's byte.
        const int32_t page = currentPage < 0 || pages == 0 ? 0 : std::min(currentPage, 255);
        MidiAssignEntry entry{};
        entry.channel = static_cast<uint8_t>(channel + 1);
        entry.controller = static_cast<uint8_t>(controller);
        entry.parameter = target;
        entry.mode = static_cast<uint8_t>(std::clamp(mode, 0, 255));
        entry.page = static_cast<uint8_t>(page);
        entry.type = static_cast<uint8_t>(std::clamp(coreValue(s.learnTypeIndex), 0, 255));
        entry.pageOnly = page > 0 ? 1 : 0;
        entry.accumulator = 0;
        log.post("ch %d, cc %d, page %d, mode %d, type %d, parameter %d", entry.channel, controller, page, mode,
                 entry.type, target);

        LearnResult result = LearnResult::Added;
        if (locked)
            result = addLearnedLocked(map, entry);
        else
            postPending(entry, 0);  // the idle tick adds it (or finds it used)
        if (result == LearnResult::Duplicate) {
            log.post("MIDI assign not added because controller is already used");
            continue;
        }
        if (result == LearnResult::Full) {
            log.post("error: too many midi assigns. cannot set any more!");
            continue;
        }
        changed = changed || locked;
        // Reached only when the learn was added or handed to the queue. A refused learn leaves the
        // earlier time and entry as they were.
        s.lastLearnTime = now;
        s.lastLearned = entry;
        log.post("updated timestamp for last MIDI learn");
    }

    // The other half of a 14-bit pair shortly after its learn.
    const MidiAssignEntry& last = s.lastLearned;
    // Example: controller 7 was learned and controller 39 follows on the same channel within
    // k14BitWindow seconds. The row of controller 7 then becomes 14-bit, and 39 drives its lower
    // half from this call on if the mutex was free.
    if (s.lastLearnTime >= 0.0 && (controller + 32 == last.controller || last.controller + 32 == controller) &&
        last.channel == channel + 1) {
        log.post("checking for 14 bit midi cc!");
        const double elapsed = now - s.lastLearnTime;
        if (elapsed <= OX_MidiLearnState::k14BitWindow) {
            log.post("14 bit midi cc detected!");
            if (locked)
                changed = upgradeTo14BitLocked(map, last) || changed;
            else
                postPending(last, 1);
        } else {
            log.postFloat("stop waiting for 14 bit cc. time passed since last learn %fs", elapsed);
        }
        // The first partner controller settles the question either way. A negative time means no
        // learn is waiting for its other half.
        s.lastLearnTime = -1.0;
    }

    if (locked) {
        // The accumulators this engine advanced go back to their rows (the
        // rows may have moved: only a row that is still the same takes one),
        // then the copy is taken afresh.
        const int32_t rows = std::clamp(map->getNumberOfMIDIassigns(), 0, MidiAssignMap::kMaxAssigns);
        MidiAssignEntry* table = map->getAssignments();
        if (s.accumulatorsChanged) {
            for (int32_t i = 0; i < rows && i < s.rowCount; ++i)
                if (sameAssignment(table[i], s.rows[i])) table[i].accumulator = s.rows[i].accumulator;
            s.accumulatorsChanged = 0;
        }
        // Copied after the learn and the upgrade above, so a controller learned in this call
        // already moves its parameter in this call.
        std::memcpy(s.rows, table, sizeof(MidiAssignEntry) * static_cast<size_t>(rows));
        s.rowCount = rows;
        s.pageCount = std::min<uint32_t>(map->getNumberOfPages(), MidiAssignMap::kPageTableSize);
        std::memcpy(s.pages, map->getPages(), sizeof(MidiControllerPage) * s.pageCount);
        // Released before the dispatch, which works on the copy alone and calls the host, so no
        // host code runs while the mutex is held.
        lock.unlock();
    }
    if (changed) s.filesDirty.store(1, std::memory_order_release);

    // Every assignment of this controller, in order.
    const int32_t numParameters = getNumParameters(false);
    ParamInfo* infos = numParameters > 0 ? parameterCore->getParamInfoTable() : nullptr;
    // When the mutex was taken, these are the rows of the last successful copy; before the first
    // one there are none to go through.
    for (int32_t r = 0; r < s.rowCount && infos; ++r) {
        MidiAssignEntry& row = s.rows[r];
        const bool lowHalf = row.type == kContinuous14Bit && row.controller + 32 == controller;
        if (row.controller != controller && !lowHalf) continue;
        if (row.channel != 0 && row.channel != channel + 1) continue;
        // A row with a page either works only while that page is current (pageOnly) or switches to
        // its page first and then acts.
        if (row.page != 0) {
            if (row.pageOnly) {
                log.post("if page %d selected - it is %d", row.page, currentPage);
                if (currentPage != row.page) continue;
            } else {
                setCurrentPage(row.page);
            }
        }

        // The lower controller of a pair is always handled as Fine, whatever mode was learned, so
        // that it changes only the lower seven bits in the 14-bit case below.
        int32_t mode = row.type == kContinuous14Bit && controller >= 32 && controller <= 63 ? kModeFine : row.mode;
        int32_t parameter = row.parameter;
        if (mode == kModeSelected || mode == kModeFineSelected) {
            parameter = lastSetParameter;
            if (parameter <= 0 || parameter >= numParameters) continue;
            const bool integer = infos[parameter].baseKind() == ParamInfo::kInteger;
            // Integer parameters have no use for steps of 0.01, so a fine selected mode falls back
            // to whole steps for them.
            mode = mode == kModeSelected || integer ? kModeInteger : kModeFine;
        } else {
            lastSetParameter = parameter;
        }

        if (mode >= kModePageLeft && mode <= kModePageFourth) {
            // Value 0 is ignored so that a button sending 0 on release moves one page per press
            // and not two.
            if (value == 0) continue;
            const MidiControllerPage* page = nullptr;
            for (uint32_t p = 0; p < s.pageCount && !page; ++p)
                if (s.pages[p].page == currentPage) page = &s.pages[p];
            if (!page) {
                log.post("can't find page %d", currentPage);
                setCurrentPage(1);
                continue;
            }
            char name[sizeof page->name + 1];
            // The page name need not end in a zero, so it is copied into a buffer one byte longer
            // that is closed by hand.
            std::memcpy(name, page->name, sizeof page->name);
            name[sizeof page->name] = 0;
            if (mode == kModePageLeft) log.postText("we are at page '%s' going LEFT to %d", name, page->left);
            if (mode == kModePageRight) log.postText("we are at page '%s' going RIGHT to %d", name, page->right);
            const uint8_t neighbours[4] = {page->left, page->right, page->up, page->down};
            const uint8_t next = neighbours[mode - kModePageLeft];
            // A neighbour of 0 means there is none in that direction, and the move ends on page 1.
            setCurrentPage(next != 0 ? next : 1);
            continue;
        }
        if (parameter < 0 || parameter >= numParameters) continue;

        const ParamInfo& info = infos[parameter];
        const double c = getParameterValue(parameter, false);
        const double minimum = info.minValue;
        const double maximum = info.maxValue;
        const double range = maximum - minimum;
        double next = c;
        if (mode == kModeNormal || mode == kModeInteger || mode == kModeFine || mode == kModeOctaves ||
            mode == kModeSemitone) {
            const double step = mode == kModeOctaves ? 12.0 : mode == kModeSemitone ? 0.1 : mode == kModeFine ? 0.01 : 1.0;
            switch (row.type) {
                case kEncoder127:
                case kEncoder64: {
                    const int32_t delta = row.type == kEncoder64 ? value - 64 : value < 64 ? value : value - 128;
                    if (step == 1.0) {
                        // Small ranges need several ticks a step.
                        const int32_t sum = row.accumulator + delta;
                        const double perStep = 128.0 / std::max(1.0, range);
                        // Example: a range of 20 gives 128 / 20 = 6.4, so 6 ticks make one step; a
                        // range of 1 is limited to 10 ticks and a range of 127 needs a single
                        // tick.
                        const int32_t divisor = std::clamp(perStep < 10.0 ? static_cast<int32_t>(perStep) : 10, 1, 10);
                        const int32_t steps = sum / divisor;
                        // The division truncates towards zero and the remainder keeps its sign: a
                        // sum of -7 with divisor 6 makes one step down and leaves -1, so slow
                        // turns add up in both directions.
                        row.accumulator = sum - steps * divisor;
                        s.accumulatorsChanged = 1;
                        next = c + steps;
                    } else {
                        next = c + step * delta;
                    }
                    break;
                }
                case kContinuous7Bit:
                    // Fine replaces the fraction and keeps the whole part: with c = 3.7 and value
                    // 64, 6400 / 127 is 50 in integer division and the result is 3.50. In the
                    // other modes value 63 is exactly the middle of the range, 126 the maximum,
                    // and 127 is capped to it.
                    if (mode == kModeFine)
                        next = std::floor(c) + (value * 100 / 127) * 0.01;
                    else
                        next = std::min(minimum + range * (value * 128) / kPositionSpan, maximum);
                    break;
                case kContinuous14Bit: {
                    int32_t q = 0;
                    if (range != 0.0)
                        q = static_cast<int32_t>(std::floor(std::clamp((c - minimum) / range, 0.0, 1.0) * kPositionSpan + 0.5));
                    // The half that did not arrive is recovered from the parameter's present
                    // value, so no half needs storing. With a range of 0 to 1 and c = 0.5, q is
                    // 8064; a lower half of 64 makes it 8128, about 0.504.
                    q = mode == kModeFine ? (q & ~127) | value : value * 128 + (q & 127);
                    next = std::min(minimum + range * q / kPositionSpan, maximum);
                    break;
                }
                default:
                    break;
            }
            if (mode == kModeInteger) {
                // Rounds the change and not the value, so a fraction already there survives: from
                // 2.3 towards 4.9 the change of 2.6 becomes 3 and the result is 5.3.
                next = c + std::floor(next - c + 0.5);
            } else if (mode == kModeOctaves) {
                // Moves by whole octaves and keeps the place within the octave: c = 7 and next =
                // 30 lie two multiples of 12 apart, which gives 31. A result outside the range is
                // discarded, since clamping it would change the note.
                next = c + 12.0 * (std::floor((next + 120.0) / 12.0) - std::floor((c + 120.0) / 12.0));
                if (next > maximum || next < minimum) next = c;
            } else if (mode == kModeSemitone && row.type != kEncoder127) {
                // Sweeps about 6 either side of the nearest multiple of 12. For c = 0 the base is
                // -6, and values 0, 64 and 127 give -5.9, 0.0 and 5.9. The result stays within the
                // same block of 12, so the next value starts from the same base.
                next = std::floor((c + 126.0) / 12.0) * 12.0 - 126.0 + (118 * value / 127 + 1) * 0.1;
                next = std::clamp(next, minimum, maximum);
            }
        }
        // A NaN would pass through the clamp, so it becomes the minimum. The inner max keeps the
        // upper bound from falling below the lower one, which std::clamp requires.
        float result = std::isnan(next) ? static_cast<float>(minimum)
                                        : static_cast<float>(std::clamp(next, minimum, std::max(minimum, maximum)));
        if (info.flags & ParamInfo::kFlagModSource) result = sweepSources(info, result, processDescription.productName);
        // An unchanged value is neither set nor reported, which spares the host repeated notices
        // while an encoder gathers ticks or a knob rests at its end.
        if (result == static_cast<float>(c)) continue;
        setParameterValue(parameter, false, result);
        if (hostCallback)
            callHost(OX_HostCode::kParameterChanged, parameter);
        else
            log.post("No Host-Callback!");
    }
}
