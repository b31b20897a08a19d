// Voice allocation and stealing: which voices a note-on takes, how a note-off
// releases them, how clusters are fast-released when more notes sound than
// the voice budget allows, the mono modes' note priority and the queries
// about voices. Everything here only marks voice records; the render pass
// turns the marks into sound at the right chunk.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "OrvexFrame/voice/OX_VoiceCircuit.h"
#include "OrvexFrame/voice/note_scheduler.h"

namespace {

// Voice budgets picked by `appliedVoices` while `voiceCountFromTable` is set: setting 5, for
// example, allows 8 voices.
constexpr int32_t kVoiceTable[8] = {2, 3, 4, 5, 6, 8, 12, 16};

// Halves round up: 60.5 becomes 61 and 60.4 becomes 60.
int32_t roundedPitch(float pitch) { return static_cast<int32_t>(std::floor(pitch + 0.5f)); }

// Keeps a key usable as an index into the 128-entry key arrays: 130 becomes 127 and -3 becomes 0.
int32_t keySlot(int32_t key) { return std::clamp(key, 0, 127); }

int32_t channelSlot(int32_t channel) { return channel & 15; }

// Whether the lead's pending event carries `pitch` on `channel`.
bool carriesNote(const voiceData& d, int32_t channel, float pitch) {
    // Only ordinal 0, the lead of a cluster, can match, so a cluster counts once however many
    // voices it has. The pitch comparison is exact, without rounding.
    const OX_VoiceEvent& e = d.current();
    return (e.pitch == pitch || e.pitch2 == pitch) && e.ordinal == 0 && e.channel == channel;
}

}  // namespace

// --- budget ---------------------------------------------------------------------------------

int32_t OX_VoiceCircuit::getVoiceLimit() {
    if (voiceCountFromTable) return kVoiceTable[std::clamp(appliedVoices, 0, 7)];
    // Without the table the setting halves the array: with 16 voices, 0 gives 4, 1 gives 8 and 2
    // or more gives 16.
    return maxVoices >> (2 - std::clamp(appliedVoices, 0, 2));
}

// The number of neighbouring voices one note occupies. The voicing is cut to the budget, so a
// voicing of 12 with a limit of 8 gives clusters of 8. The result is the stride with which the
// loops here step from lead to lead.
int32_t OX_VoiceCircuit::getVoicesPerCluster() {
    const int32_t budget = std::min(maxVoices, std::max(2, getVoiceLimit()));
    return std::min(std::max(appliedVoicing, 1), budget);
}

// How many clusters may sound at once, which can be fewer than the array holds. A budget of 8 with
// a voicing of 3 gives 2, and the result is at least 1 even when the voicing exceeds the budget.
int32_t OX_VoiceCircuit::getActiveVoiceClusters() {
    const int32_t budget = std::min(maxVoices, std::max(2, getVoiceLimit()));
    return std::max(1, budget / std::max(appliedVoicing, 1));
}

// How many clusters the array is divided into. What exceeds `getActiveVoiceClusters` is spare room
// in which stolen notes can fade while new ones start. With `continuousEnv` the two counts are
// equal, so no spare room exists.
int32_t OX_VoiceCircuit::getMaxVoiceClusters() {
    const OX_VoiceParameters* p = getVoiceParameters();
    if (p && p->continuousEnv) return getActiveVoiceClusters();
    const int32_t voicing = std::max(appliedVoicing, 1);
    const int32_t clusters = maxVoices / voicing;
    if (clusters < 1) renderLog.post("ALERT: OX_VoiceCircuit::getMaxVoiceClusters() k < 1 - %d / %d", maxVoices, voicing);
    return clusters;
}

// Without parameters both this and `isPolyMode` return false, so a caller can't take one as the
// negation of the other.
bool OX_VoiceCircuit::isMonoMode() {
    const OX_VoiceParameters* p = getVoiceParameters();
    return p && (p->voiceMode == kMono || p->voiceMode == kLegato || p->voiceMode == kDuo);
}

bool OX_VoiceCircuit::isPolyMode() {
    const OX_VoiceParameters* p = getVoiceParameters();
    return p && (p->voiceMode == kPoly || p->voiceMode == kUnison || p->voiceMode == kPoly2);
}

// A smaller age means an older voice. A stamp of 0 is not stored, so the voice then keeps the age
// it had.
void OX_VoiceCircuit::stampVoice(voiceData& v) {
    const uint32_t stamp = eventCounter++;
    if (stamp != 0) v.age = stamp;
}

// --- candidates -----------------------------------------------------------------------------

void OX_VoiceCircuit::collectVoiceCandidates() {
    // Rebuilds the whole record from the current voice states. It is a snapshot: after states
    // change it must be collected again before its counts or candidates are used.
    StealCandidates& sc = stealCandidates;
    std::memset(&sc, 0, sizeof sc);
    if (!voiceDataArray) return;
    // Voice `i * n` leads cluster i. Only leads are examined, so the counts below are clusters,
    // not voices.
    const int32_t n = getVoicesPerCluster();
    const int32_t clusters = getMaxVoiceClusters();
    if (clusters < 1 || n < 1) return;
    int32_t doubled = 0;  // the highest number of matches seen (D)
    for (int32_t i = 0; i < clusters && i * n < maxVoices; ++i) {
        voiceData* lead = &voiceDataArray[i * n];
        const int32_t s = lead->state;
        if (s < 0 || s >= StealCandidates::kStates) continue;
        sc.count[s] += 1;
        // The null test is needed because the cleared age of 0 would otherwise beat every real
        // one. Equal ages leave the earlier cluster in place.
        if (!sc.oldest[s] || lead->age < sc.oldestAge[s]) {
            sc.oldestAge[s] = lead->age;
            sc.oldest[s] = lead;
            sc.oldestIndex[s] = i * n;
        }
        if (!sc.newest[s] || lead->age > sc.newestAge[s]) {
            sc.newestAge[s] = lead->age;
            sc.newest[s] = lead;
            sc.newestIndex[s] = i * n;
        }
        // Only a sounding lead can open a group of doubled notes or count as pedal-held.
        if (s != voiceData::active) continue;

        // Doubled notes: the oldest cluster of the most doubled note.
        voiceData* choice = lead;
        // Matches found so far for this lead, while `choice` follows the oldest of them. Three
        // clusters on one key with ages 5, 9 and 3 first record age 5 with D = 1, then age 3 with
        // D = 2.
        int32_t k = 0;
        for (int32_t j = i + 1; j < clusters && j * n < maxVoices; ++j) {
            voiceData* other = &voiceDataArray[j * n];
            // A voice that is silent or already fading out doubles nothing:
            // taking it frees no voice, and it keeps the key of its old note.
            // A voice waiting for its note doubles with that note.
            if (other->state == voiceData::idle || other->state == voiceData::scheduleFastRelease ||
                other->state == voiceData::fastReleasing)
                continue;
            // A waiting voice still has the key and channel of its previous note in its own
            // fields, so the pending event is asked instead.
            const bool waiting = other->state == voiceData::scheduleNoteOn;
            const int32_t otherChannel = waiting ? other->current().channel : other->channel;
            const int32_t otherKey = waiting ? other->current().key : other->key;
            if (otherChannel != lead->channel || otherKey != lead->key) continue;
            if (other->age < choice->age) choice = other;
            // More matches than any note before: this replaces the recorded candidate whatever its
            // age, including a pedal-held one.
            if (k >= doubled) {
                sc.held.voice = choice;
                sc.held.index = choice->index;
                sc.held.age = choice->age;
                doubled = k + 1;
            } else if (k + 1 == doubled && choice->age < sc.held.age) {
                // A note doubled as often as the recorded one: the older wins.
                sc.held.voice = choice;
                sc.held.index = choice->index;
                sc.held.age = choice->age;
            }
            ++k;
        }
        // Pedal-held notes: no finger holds the key.
        if (doubled == 0) {
            // Equal counts mean that every press of the key is held by the pedal alone; two counts
            // of 0 also qualify. The oldest such lead is kept, but only until a doubled note has
            // been found.
            const int32_t c = channelSlot(lead->channel);
            const int32_t key = keySlot(lead->key);
            if (sustainedKeys[c][key] == keysDown[c][key] && (!sc.held.voice || lead->age < sc.held.age)) {
                sc.held.voice = lead;
                sc.held.index = i * n;
                sc.held.age = lead->age;
            }
        }
    }
}

// Groups the active clusters by key, keeps the largest groups and returns the lead index of the
// oldest voice in the one nearest to `key`. With two clusters on 60, two on 64 and one on 72, key
// 65 picks 64. If no key is doubled, the nearest sounding key is taken. Channels are not told
// apart, and -1 means that no cluster is active.
int32_t OX_VoiceCircuit::findNearestDoubledVoice(int32_t key) {
    if (!voiceDataArray) return -1;
    struct Group {
        int32_t key;
        int32_t size;
        int32_t oldestVoice;
        uint32_t oldestAge;
    };
    Group groups[kMaxVoices];
    int32_t groupCount = 0;
    const int32_t n = getVoicesPerCluster();
    const int32_t clusters = getMaxVoiceClusters();
    for (int32_t i = 0; i < clusters && n > 0 && i * n < maxVoices; ++i) {
        const voiceData& lead = voiceDataArray[i * n];
        if (lead.state != voiceData::active) continue;
        int32_t g = 0;
        while (g < groupCount && groups[g].key != lead.key) ++g;
        if (g == groupCount) {
            if (groupCount == kMaxVoices) continue;
            // The size starts at 0 because the shared code below counts this lead as well.
            groups[groupCount++] = {lead.key, 0, i * n, lead.age};
        }
        Group& group = groups[g];
        ++group.size;
        if (lead.age < group.oldestAge) {
            group.oldestAge = lead.age;
            group.oldestVoice = i * n;
        }
    }
    if (groupCount == 0) return -1;
    int32_t largest = 0;
    for (int32_t g = 0; g < groupCount; ++g) largest = std::max(largest, groups[g].size);
    int32_t pick = -1;
    for (int32_t g = 0; g < groupCount; ++g) {
        if (groups[g].size != largest) continue;
        // The strict comparison lets the group met first in voice order win when two are equally
        // near.
        if (pick < 0 || std::abs(groups[g].key - key) < std::abs(groups[pick].key - key)) pick = g;
    }
    return groups[pick].oldestVoice;
}

// Picks the cluster whose loss should be heard least: idle first, then fading, then released, then
// a doubled or pedal-held note, then the nearest sounding one. It also leaves `stealCandidates`
// fresh, which `noteOnOff` and `findMonoVoice` read afterwards.
voiceData* OX_VoiceCircuit::chooseVoiceToSteal(int32_t key) {
    collectVoiceCandidates();
    StealCandidates& sc = stealCandidates;
    for (int32_t s : {voiceData::idle, voiceData::fastReleasing, voiceData::scheduleFastRelease, voiceData::releasing,
                      voiceData::scheduleRelease})
        if (sc.oldest[s]) return sc.oldest[s];
    if (sc.held.voice) {
        renderLog.post("holding candidate: Voice %d, Note %d", sc.held.index, sc.held.voice->key);
        return sc.held.voice;
    }
    const int32_t nearest = findNearestDoubledVoice(key);
    if (nearest >= 0) return &voiceDataArray[nearest];
    renderLog.post("ALERT! Voice To steal can't find nearest!");
    if (sc.oldest[voiceData::active]) return sc.oldest[voiceData::active];
    if (sc.oldest[voiceData::scheduleNoteOn]) {
        renderLog.post("found triggered");
        return sc.oldest[voiceData::scheduleNoteOn];
    }
    // Reached when no cluster could be collected at all, for example without a voice array;
    // `noteOnOff` then drops the note.
    return nullptr;
}

// Brings the number of sounding clusters back within the budget by marking surplus ones for a fast
// release. With 16 voices, a voicing of 1 and a budget of 8, a ninth busy cluster makes one go.
// `key` only steers the choice among active notes.
void OX_VoiceCircuit::releaseOldest(int32_t key) {
    // Without spare clusters there is no surplus to remove, since a new note has already taken
    // over an existing one.
    if (getActiveVoiceClusters() >= getMaxVoiceClusters()) return;
    collectVoiceCandidates();
    const int32_t n = getVoicesPerCluster();
    StealCandidates& sc = stealCandidates;
    // Each round takes one busy cluster away, so the rounds are bounded.
    for (int32_t round = 0; round <= maxVoices; ++round) {
        // Clusters marked for a fast release or already fading are left out, so marking one lowers
        // this sum at the next count.
        const int32_t busy = sc.count[voiceData::scheduleNoteOn] + sc.count[voiceData::active] +
                             sc.count[voiceData::scheduleRelease] + sc.count[voiceData::releasing];
        if (busy <= getActiveVoiceClusters()) return;
        int32_t chosen = -1;
        if (sc.oldest[voiceData::releasing]) {
            chosen = sc.oldestIndex[voiceData::releasing];
        } else if (sc.oldest[voiceData::scheduleRelease]) {
            chosen = sc.oldestIndex[voiceData::scheduleRelease];
        } else if (sc.held.voice) {
            chosen = sc.held.index;
        } else if (sc.oldest[voiceData::active]) {
            chosen = findNearestDoubledVoice(key);
            if (chosen < 0) {
                renderLog.post("ALERT! Can't find doublette? (voiceForfastGateOff)");
                chosen = sc.oldestIndex[voiceData::active];
            }
        } else if (sc.oldest[voiceData::scheduleNoteOn]) {
            // A note that has not started yet is given up only when there is no other candidate.
            chosen = sc.oldestIndex[voiceData::scheduleNoteOn];
        } else {
            renderLog.post("OX_VoiceCircuit::releaseOldest() can't find a voice to fastGate ");
            renderLog.post("ALERT! void OX_VoiceCircuit::fastReleaseOldest() can't find release candidate");
            return;
        }
        if (chosen < 0) {
            renderLog.post("ALERT! void OX_VoiceCircuit::fastReleaseOldest() can't find release candidate");
            return;
        }
        // The whole cluster goes together, because `chosen` is the index of its lead.
        for (int32_t j = 0; j < n; ++j) {
            const int32_t v = chosen + j;
            if (v >= maxVoices) continue;
            voiceData& d = voiceDataArray[v];
            const uint32_t stamp = eventCounter++;
            // A voice that isn't playing has nothing to fade, so it becomes idle at once and its
            // pending event time is cleared. A playing voice keeps its event time.
            if (d.playing == 0) {
                d.state = voiceData::idle;
                d.chunksTillNextEvent = voiceData::kNoEvent;
            } else {
                d.state = voiceData::scheduleFastRelease;
            }
            if (stamp != 0) d.age = stamp;
        }
        // `sc` refers to the shared record, so this refreshes both the busy count and the
        // candidates for the next round.
        collectVoiceCandidates();
    }
}

// --- note-on and note-off ----------------------------------------------------------------------

void OX_VoiceCircuit::noteOnOff(int32_t channel, int32_t sampleOffset, float pitch, float velocity, int32_t noteId) {
    // A velocity above 0 is a note-on, anything else a note-off. Both only mark voices with a
    // state and a chunk at which it takes effect.
    OX_VoiceParameters* p = getVoiceParameters();
    if (!p || !voiceDataArray || channel < 0 || channel >= kMidiChannels) return;
    ++eventCounter;
    const int32_t n = getVoicesPerCluster();
    // Event times count chunks of 16 samples, so offset 100 falls into chunk 6.
    const int32_t t = static_cast<int32_t>(static_cast<uint32_t>(sampleOffset) / 16u);
    const int32_t priority = appliedPriority;
    const bool mono = isMonoMode();
    const bool legatoLine = p->voiceMode == kLegato || p->voiceMode == kDuo;

    if (velocity > 0.0f) {
        // 1. The mono modes follow the note of highest priority.
        if (mono) {
            // `kDuo` skips this test. With priority 1 (lowest) and 48 still held, pressing 60
            // changes nothing; with priority 2 (highest), a held 72 blocks 60 in the same way.
            if (p->voiceMode == kMono || p->voiceMode == kLegato) {
                const NoteHistoryEntry* e = findPriorityNote(channel, nullptr);
                if (e && ((priority == 1 && e->note < pitch) || (priority == 2 && pitch < e->note))) return;
            }
            // Clears the channel before the new note is placed. It visits every voice, not just
            // the leads, and has to run before the candidates are collected so that step 5 can
            // find the voices marked here.
            for (int32_t v = 0; v < maxVoices; ++v) {
                voiceData& d = voiceDataArray[v];
                const bool eventHere = d.current().channel == channel;
                // A note that was still waiting is dropped without a sound, unless the voice
                // belongs to a held legato line or `continuousEnv` keeps voices running.
                if (eventHere && d.state == voiceData::scheduleNoteOn && !d.legatoHold && !p->continuousEnv) {
                    d.state = voiceData::idle;
                    d.playing = 0;
                    d.chunksTillNextEvent = voiceData::kMonoDropped;
                }
                // A voice waiting for a note of another channel is left alone even if its last
                // note was on this one. A voice made idle just above passes through both branches
                // unchanged.
                if ((eventHere || d.state != voiceData::scheduleNoteOn) && d.channel == channel) {
                    // Already on its way out: the state and age stay, only the event time is
                    // replaced.
                    if (d.state == voiceData::scheduleFastRelease || d.state == voiceData::fastReleasing) {
                        d.chunksTillNextEvent = voiceData::kMonoReleased;
                    } else if (d.state != voiceData::idle) {
                        const uint32_t stamp = eventCounter++;
                        if (d.playing == 0) {
                            d.state = voiceData::idle;
                        } else {
                            d.state = voiceData::scheduleFastRelease;
                            // `findMonoVoice` tests for exactly 1 before it adopts a voice as the
                            // legato voice.
                            d.playing = 1;
                        }
                        if (stamp != 0) d.age = stamp;
                        // The legato modes keep the flag, because `findMonoVoice` uses it to
                        // recognise the voice that carries the line.
                        if (!legatoLine) d.legatoHold = 0;
                        // The fade is timed to the chunk in which the new note begins.
                        d.chunksTillNextEvent = t;
                    }
                }
            }
        }

        // 2.
        float pitch1 = pitch;
        // With a priority set, a mono note sounds the extreme of the note history instead of its
        // own pitch: 60 and 67 in the history with priority 2 give 67. If the history has nothing
        // for the channel, the played pitch stands.
        float pitch2 = pitch;
        if (mono && priority != 0) {
            float lowest = 128.0f;
            float highest = 0.0f;
            if (getHistoryNoteRange(channel, &lowest, &highest)) pitch1 = pitch2 = priority == 1 ? lowest : highest;
        }

        // 3.
        const int32_t key = static_cast<int32_t>(pitch);
        // Steps 3 to 5 each may replace the choice: the general one first, then the newest
        // released cluster for `kPoly2`, then the mono voice.
        voiceData* v = chooseVoiceToSteal(key);
        // `kPoly2` prefers the note let go last, even if idle clusters exist; one whose release is
        // still pending comes before one already releasing.
        if (p->voiceMode == kPoly2) {
            if (stealCandidates.newest[voiceData::scheduleRelease])
                v = stealCandidates.newest[voiceData::scheduleRelease];
            else if (stealCandidates.newest[voiceData::releasing])
                v = stealCandidates.newest[voiceData::releasing];
        }
        // 4.
        if (v && n > 0 && !legatoLine)
            for (int32_t j = 0; j < n && v->index + j < maxVoices; ++j) voiceDataArray[v->index + j].legatoHold = 0;
        // 5.
        if (mono)
            if (voiceData* monoChoice = findMonoVoice(channel)) v = monoChoice;
        // 6.
        if (!v) return;
        const int32_t lead = static_cast<int32_t>(v - voiceDataArray);
        for (int32_t j = 0; j < n && lead + j < maxVoices; ++j) {
            voiceData& d = voiceDataArray[lead + j];
            const uint32_t stamp = eventCounter++;
            // A release left over from the previous note must not end the new one.
            d.deferredRelease = 0;
            d.state = voiceData::scheduleNoteOn;
            if (stamp != 0) d.age = stamp;
            d.chunksTillNextEvent = t;
            OX_VoiceEvent& e = d.current();
            // The position within the cluster; `carriesNote` relies on the lead having 0.
            e.ordinal = j;
            e.channel = channel;
            e.pitch = pitch1;
            e.pitch2 = pitch2;
            e.key = keySlot(roundedPitch(pitch1));
            e.key2 = keySlot(roundedPitch(pitch2));
            e.velocity = static_cast<int32_t>(velocity);
            e.noteId = noteId;
        }
        // Runs after the marking so that the new cluster is included in the busy count.
        releaseOldest(key);
        return;
    }

    // Note-off. 1. Still held often enough?
    int32_t carrying = 0;
    // Counts the clusters that wait for or play this note, to be compared with the presses still
    // down. One press left and two clusters lets one go; one press left and one cluster keeps it
    // sounding.
    for (int32_t v = 0; v < maxVoices; ++v) {
        const voiceData& d = voiceDataArray[v];
        if ((d.state == voiceData::scheduleNoteOn || d.state == voiceData::active) && carriesNote(d, channel, pitch))
            ++carrying;
    }
    const int32_t truncated = keySlot(static_cast<int32_t>(pitch));
    if (keysDown[channel][truncated] > 0 && carrying <= keysDown[channel][truncated]) return;
    // 2.
    collectVoiceCandidates();
    // 3.
    if (mono && retriggerPreviousNote(channel, sampleOffset, pitch)) return;
    const int32_t clusters = getMaxVoiceClusters();
    // 4. A stolen cluster still waiting for this note does not start it.
    for (int32_t i = 0; i < clusters && n > 0 && i * n < maxVoices; ++i) {
        voiceData& lead = voiceDataArray[i * n];
        if (lead.state == voiceData::scheduleFastRelease && lead.current().velocity != 0 &&
            carriesNote(lead, channel, pitch)) {
            // The fade of the old note goes on; only the event waiting behind it is emptied.
            // Returning here makes one note-off end one cluster at most.
            lead.current().velocity = 0;
            return;
        }
    }
    // 5.
    voiceData* found = nullptr;
    // Of several clusters with this note, the one with the greater state value is released, and
    // the older one if the states are equal.
    for (int32_t i = 0; i < clusters && n > 0 && i * n < maxVoices; ++i) {
        voiceData& lead = voiceDataArray[i * n];
        if (lead.state != voiceData::scheduleNoteOn && lead.state != voiceData::active) continue;
        if (!carriesNote(lead, channel, pitch)) continue;
        if (!found || lead.state > found->state || (lead.state == found->state && lead.age < found->age))
            found = &lead;
    }
    if (!found) return;
    // 6.
    const int32_t lead = static_cast<int32_t>(found - voiceDataArray);
    for (int32_t j = 0; j < n && lead + j < maxVoices; ++j) {
        voiceData& d = voiceDataArray[lead + j];
        const uint32_t stamp = eventCounter++;
        if (d.state == voiceData::scheduleNoteOn) {
            d.deferredRelease = 1;
            // The note has not begun, so its release is stored as a distance from its start, at
            // least 4 chunks. A start at chunk 3 and a note-off at 10 give 7, while a note-off at
            // 5 gives 4.
            d.deferredReleaseChunks = std::max(4, t - d.chunksTillNextEvent);
        } else {
            d.state = voiceData::scheduleRelease;
            if (stamp != 0) d.age = stamp;
            // An event velocity of 0 marks the note as ended; the early exit in step 4 tests the
            // same field.
            d.current().velocity = 0;
            d.chunksTillNextEvent = t;
            d.deferredRelease = 0;
            d.deferredReleaseChunks = 0;
        }
    }
    // 7.
    collectVoiceCandidates();
}

// --- mono modes ------------------------------------------------------------------------------

OX_VoiceCircuit::NoteHistoryEntry* OX_VoiceCircuit::findPriorityNote(int32_t channel, int32_t* tieCount) {
    // Finds the held note with the lowest (1) or highest (2) pitch; other priorities have no such
    // note and give null. `tieCount` receives the number of entries with that pitch, the returned
    // one included.
    if (tieCount) *tieCount = 0;
    if (appliedPriority != 1 && appliedPriority != 2) return nullptr;
    const bool lowest = appliedPriority == 1;
    const int32_t c = channelSlot(channel);
    NoteHistoryEntry* best = nullptr;
    // Walks the ring from the newest entry backwards. The mask wraps 0 to the last slot, which
    // needs `kHistorySize` to be a power of two.
    for (int32_t i = 0, at = noteHistoryHead; i < kHistorySize; ++i, at = (at - 1) & (kHistorySize - 1)) {
        NoteHistoryEntry& e = noteHistory[at];
        if (e.velocity <= 0.0f || e.channel != channel) continue;
        // Searching also tidies up: an entry whose key is no longer down loses its velocity and is
        // ignored from then on.
        if (keysDown[c][keySlot(roundedPitch(e.note))] == 0) {
            e.velocity = 0.0f;
            continue;
        }
        // The strict comparisons keep the newest entry when several have the same pitch.
        if (!best || (lowest ? e.note < best->note : e.note > best->note)) best = &e;
    }
    if (best && tieCount) {
        for (const NoteHistoryEntry& e : noteHistory)
            if (e.velocity > 0.0f && e.channel == channel && e.note == best->note) ++*tieCount;
    }
    return best;
}

// Looks at the history alone, without checking the keys. With priority 1 or 2 in `kMono` and
// `kLegato`, `noteOnOff` has called `findPriorityNote` before, so entries of raised keys are
// already gone. An empty range returns false with 128 and 0.
bool OX_VoiceCircuit::getHistoryNoteRange(int32_t channel, float* lowest, float* highest) {
    float low = 128.0f;
    float high = 0.0f;
    bool any = false;
    for (const NoteHistoryEntry& e : noteHistory) {
        if (e.velocity <= 0.0f || e.channel != channel) continue;
        any = true;
        low = std::min(low, e.note);
        high = std::max(high, e.note);
    }
    if (lowest) *lowest = low;
    if (highest) *highest = high;
    return any;
}

// The same range taken from the keys that are down, in whole key numbers. With no key down it
// returns false and leaves 128 as lowest and 0 as highest.
bool OX_VoiceCircuit::getHeldKeyRange(int32_t channel, int32_t* lowest, int32_t* highest) {
    int32_t low = 128;
    int32_t high = 0;
    bool any = false;
    const int32_t c = channelSlot(channel);
    for (int32_t k = 0; k < 128; ++k) {
        if (keysDown[c][k] == 0) continue;
        any = true;
        low = std::min(low, k);
        high = std::max(high, k);
    }
    if (lowest) *lowest = low;
    if (highest) *highest = high;
    return any;
}

// Called when a mono note ends, to go back to another held note. True means that note was sent as
// a new event and `noteOnOff` must not release anything; false lets the ordinary release follow.
bool OX_VoiceCircuit::retriggerPreviousNote(int32_t channel, int32_t sampleOffset, float releasedPitch) {
    if (!voiceDataArray) return false;
    // 1. Is the released note sounding, or waiting to sound, on the channel?
    int32_t a = roundedPitch(releasedPitch);
    // Both start as the released key and become the two keys of the cluster that carries it, so
    // that step 3 can skip both.
    int32_t b = a;
    bool found = false;
    const int32_t n = getVoicesPerCluster();
    const int32_t clusters = getMaxVoiceClusters();
    for (int32_t i = 0; i < clusters && n > 0 && i * n < maxVoices; ++i) {
        const voiceData& lead = voiceDataArray[i * n];
        const bool live = lead.state == voiceData::scheduleNoteOn || lead.state == voiceData::active;
        if (live && lead.channel == channel && (lead.key == a || lead.key2 == b)) {
            found = true;
            a = lead.key;
            b = lead.key2;
        } else if (!found && lead.state == voiceData::scheduleNoteOn && lead.channel == channel &&
                   (lead.current().key == a || lead.current().key2 == b)) {
            // The cluster has not taken over its new note yet, so the keys come from the pending
            // event.
            found = true;
            a = lead.current().key;
            b = lead.current().key2;
        }
    }
    if (!found) return false;
    const int32_t c = channelSlot(channel);
    auto retrigger = [&](NoteHistoryEntry* e) {
        // Both values are copied out before the entry is cleared, so the event doesn't depend on
        // what clearing leaves behind.
        const float note = e->note;
        const float velocity = e->velocity;
        clearHeldNoteEntry(e);
        processEvent(OXET_Note, channel, sampleOffset, note, velocity);
    };
    if (appliedPriority == 1 || appliedPriority == 2) {
        // 2.
        for (int32_t guard = 0; guard < kHistorySize; ++guard) {
            NoteHistoryEntry* e = findPriorityNote(channel, nullptr);
            // No other note is held, so the caller goes on to release the voice.
            if (!e) return false;
            if (keysDown[c][keySlot(roundedPitch(e->note))] != 0) {
                retrigger(e);
                return true;
            }
            e->velocity = 0.0f;
        }
        return false;
    }
    // 3. Priority last: the newest other note still held.
    for (int32_t i = 0, at = noteHistoryHead; i < kHistorySize; ++i, at = (at - 1) & (kHistorySize - 1)) {
        NoteHistoryEntry& e = noteHistory[at];
        if (e.velocity <= 0.0f || e.channel != channel) continue;
        const int32_t key = roundedPitch(e.note);
        // The ended note must not retrigger itself; its entry is passed over without being
        // cleared.
        if (key == a || key == b) continue;
        if (keysDown[c][keySlot(key)] != 0) {
            retrigger(&e);
            return true;
        }
        // The key is up, so the entry is retired and later searches skip it.
        e.velocity = 0.0f;
    }
    return false;
}

// Chooses the voice a mono line continues on, or null to keep the choice made before. It relies on
// `stealCandidates` having been collected after the channel's voices were marked for release.
voiceData* OX_VoiceCircuit::findMonoVoice(int32_t channel) {
    const OX_VoiceParameters* p = getVoiceParameters();
    if (!p || !voiceDataArray) return nullptr;
    const int32_t c = channelSlot(channel);
    voiceData* released = stealCandidates.newest[voiceData::scheduleFastRelease];
    // 1.
    if (p->voiceMode == kLegato || p->voiceMode == kDuo) {
        // Once a channel has its legato voice, later notes return to it directly.
        if (monoVoice[c] >= 0 && monoVoice[c] < maxVoices) return &voiceDataArray[monoVoice[c]];
        if (released) {
            if (released->legatoHold) return released;
            // No voice is remembered yet: a sounding voice of this channel that was just marked
            // for release is adopted, and the flag is set on its whole cluster so that the next
            // note-on doesn't drop it while waiting.
            if (released->channel == channel && released->triggered != 0 && released->current().velocity > 0 &&
                released->playing == 1) {
                const int32_t lead = static_cast<int32_t>(released - voiceDataArray);
                monoVoice[c] = lead;
                const int32_t n = getVoicesPerCluster();
                for (int32_t j = 0; j < n && lead + j < maxVoices; ++j) voiceDataArray[lead + j].legatoHold = 1;
                return released;
            }
        }
    }
    // 2.
    if (!p->continuousEnv) return nullptr;
    // 3.
    if (released && released->channel == channel) return released;
    // May be null if no cluster is idle, in which case `noteOnOff` keeps its earlier choice.
    return stealCandidates.newest[voiceData::idle];
}

// --- release of voices whose key went up ------------------------------------------------------------

void OX_VoiceCircuit::releaseIfKeyUp(int32_t voice) {
    // Ends a voice whose key is no longer held. In the poly and mono modes it marks the voice like
    // a note-off does; otherwise it sends the gate itself.
    voiceData* d = getVoiceData(voice);
    if (!d || !stateBlock) return;
    const int32_t k = d->current().key & 127;
    if (isPolyMode() || isMonoMode()) {
        // A voice with an event due in fewer than 65536 chunks is left alone, since that event
        // will decide what happens to it.
        if (d->playing != 0 && d->triggered > 0 && stateBlock->heldKeyCount[k] == 0 && d->chunksTillNextEvent >= 65536) {
            const uint32_t stamp = eventCounter++;
            if (d->state == voiceData::scheduleNoteOn) {
                // As in `noteOnOff`, a note still waiting is allowed to start and is released 4
                // chunks later.
                d->deferredRelease = 1;
                d->deferredReleaseChunks = 4;
            } else {
                d->deferredRelease = 0;
                d->deferredReleaseChunks = 0;
                d->state = voiceData::scheduleRelease;
                if (stamp != 0) d->age = stamp;
                d->current().velocity = 0;
                // Due at once, as there is no sample offset to honour here.
                d->chunksTillNextEvent = 0;
            }
        }
        return;
    }
    // The arpeggiator: the scheduler's pedal hold or a key it still holds
    // keeps the voice.
    if (noteScheduler->pedalMode == 1 || noteScheduler->listedCount[k] != 0 || d->triggered < 1) return;
    d->fadeStep = 1.0f / 448.0f;
    d->fadeLength = 111;
    // `triggered` is cleared right after the note-off, so a repeated call returns early and
    // doesn't send a second one.
    sendGate(voice, OX_GateEvent::kNoteOff, 0.0f, k, d->channel, static_cast<float>(k), d->noteId);
    d->triggered = 0;
    settleRestedChunks();
    d->chunksSinceRelease = 1;
}

// --- queries --------------------------------------------------------------------------------------

int32_t OX_VoiceCircuit::countVoicesOfKey(int32_t channel, int32_t key) {
    // With key -1 this counts single voices that play in `scheduleRelease` or a later state, and
    // channel -1 then means every channel. With a given key it counts clusters, and the channel
    // has to match exactly.
    if (!voiceDataArray) return 0;
    int32_t count = 0;
    if (key == -1) {
        for (int32_t v = 0; v < maxVoices; ++v) {
            const voiceData& d = voiceDataArray[v];
            if (d.playing != 0 && d.state >= voiceData::scheduleRelease && (channel == -1 || d.channel == channel))
                ++count;
        }
        return count;
    }
    // The mono modes start from the number of presses, as several held keys share one voice. Only
    // clusters from `scheduleRelease` on are then added, so a key held once with its cluster
    // active gives 1, not 2.
    const bool mono = isMonoMode();
    if (mono && channel >= 0 && channel < kMidiChannels && key >= 0 && key < 128) count = keysDown[channel][key];
    const int32_t n = getVoicesPerCluster();
    const int32_t clusters = getMaxVoiceClusters();
    for (int32_t i = 0; i < clusters && n > 0 && i * n < maxVoices; ++i) {
        const voiceData& lead = voiceDataArray[i * n];
        if (lead.channel != channel || lead.key != key || lead.playing == 0) continue;
        if (!mono || lead.state >= voiceData::scheduleRelease) ++count;
    }
    return std::max(count, 0);
}

// The result only tells whether `voice` differs from -1. An index without a record also returns
// true, with -1, -1 and 0 written, so the outputs must be checked as well.
bool OX_VoiceCircuit::getVoiceInfo(int32_t voice, int32_t* channel, int32_t* key, int32_t* triggered) {
    const voiceData* d = voice == -1 ? nullptr : getVoiceData(voice);
    if (channel) *channel = d ? d->channel : -1;
    if (key) *key = d ? d->key : -1;
    if (triggered) *triggered = d ? d->triggered : 0;
    return voice != -1;
}

// With key -1 this asks whether any voice of the channel is still sounding in its release, not
// whether a key is held.
bool OX_VoiceCircuit::isKeyPlaying(int32_t channel, int32_t key) { return countVoicesOfKey(channel, key) > 0; }
