/*
 * Records note-ons and note-offs in a pool of linked nodes that the constructor allocates and
 * later calls reuse in place. The pool forms a note list and an event queue; a key of -1 marks a
 * free node in both. putEvent first frees the consumed queue nodes, then stores a note-on in a
 * free one. A note-off withdraws a pending node from the note list or, failing that, is queued
 * when an earlier note-on is still unmatched.
 */
#include "OrvexFrame/voice/note_scheduler.h"

#include <cstring>

#include "OrvexFrame/std/OX_STD.h"
#include "OrvexFrame/std/OX_DeferredLog.h"

// The links stay untouched, so a blanked node keeps its place in its list and can be reused
// without relinking.
void noteNode::blank() {
    key = -1;
    velocity = 0;
    time = -1;
    status = -1;
    info1 = -1;
    info2 = -1;
    info3 = -1;
}

note_scheduler::note_scheduler() {
    for (int32_t i = 0; i < kNodes; ++i) nodes[i] = new noteNode;
    linkRange(nodes, 0, kListNodes, &noteListHead, &noteListTail);
    linkRange(nodes, kListNodes, kQueueNodes, &queueHead, &queueTail);
    for (noteNode* node : nodes) node->blank();
    checkLists();
}

note_scheduler::~note_scheduler() {
    // The chains are entered by their current heads, since putEvent can move another node in front
    // of nodes[0]. destroyNodeChain leaves the node it is given, which is why each head is deleted
    // afterwards.
    noteNode* heads[3] = {noteListHead, queueHead, nodes[kSpareNode]};
    for (noteNode* head : heads) {
        destroyNodeChain(head);
        delete head;
    }
}

void note_scheduler::linkRange(noteNode* const* all, int32_t first, int32_t count, noteNode** head, noteNode** tail) {
    for (int32_t i = 0; i < count; ++i) {
        noteNode* node = all[first + i];
        node->prev = i > 0 ? all[first + i - 1] : nullptr;
        node->next = i + 1 < count ? all[first + i + 1] : nullptr;
    }
    *head = all[first];
    *tail = all[first + count - 1];
}

void note_scheduler::destroyNodeChain(noteNode* node) {
    if (!node) return;
    noteNode* last = node;
    while (last->next) last = last->next;
    while (last != node) {
        noteNode* previous = last->prev;
        delete last;
        last = previous;
    }
    node->next = nullptr;
}

void note_scheduler::logText(const char* text, int32_t a, int32_t b) {
    if (log)
        log->post(text, a, b);
    else
        OX_STD::print(text, a, b);
}

// Walks both lists and sets each tail to the last node reached. The count ends the walk if the
// links form a loop: the queue has 64 nodes, so a 66th visit breaks off.
void note_scheduler::checkLists() {
    int32_t met = 0;
    for (noteNode* node = queueHead; node; node = node->next) {
        queueTail = node;
        if (++met > kQueueNodes + 1) {
            logText("circular queue - tweak for thread safety");
            break;
        }
    }
    met = 0;
    for (noteNode* node = noteListHead; node; node = node->next) {
        noteListTail = node;
        if (++met > kListNodes + 1) {
            logText("circular, again! -");
            break;
        }
    }
}

void note_scheduler::reset() {
    for (noteNode* node = noteListHead; node; node = node->next) node->blank();
    for (noteNode* node = queueHead; node; node = node->next) node->blank();
    timeOffset = 0;
    std::memset(listedCount, 0, sizeof listedCount);
    std::memset(keyOnCount, 0, sizeof keyOnCount);
    pedalMode = 0;
    checkLists();
}

void note_scheduler::setPedal(bool down) { pedalMode = down ? 1 : 2; }

void note_scheduler::putEvent(int32_t key, int32_t velocity, int32_t inTimeStamp, int32_t info1, int32_t info2,
                              int32_t info3) {
    // 1.
    if (static_cast<uint32_t>(inTimeStamp) < lastTimeSlice)
        logText("note_scheduler::putEvent lastTimeSlice %d > inTimeStamp %d", static_cast<int32_t>(lastTimeSlice),
                inTimeStamp);
    lastTimeSlice = static_cast<uint32_t>(inTimeStamp);
    busy = 1;
    const int32_t slot = key & 127;

    // 2. Free the consumed queue nodes; the candidate is the highest free one.
    noteNode* candidate = nullptr;
    for (int32_t i = kListNodes; i < kListNodes + kQueueNodes; ++i) {
        noteNode* node = nodes[i];
        if (node->status == 0) node->blank();
        if (node->key == -1) candidate = node;
    }

    // 3.
    int32_t t = inTimeStamp + timeOffset;

    if (velocity > 0) {
        // 4. A full queue drops the note-on.
        ++keyOnCount[slot];
        // The count above rises even when the event is dropped, so the decrement of the later
        // note-off still balances it.
        if (candidate) {
            candidate->key = key;
            candidate->velocity = velocity;
            candidate->time = t;
            candidate->status = -1;
            candidate->info1 = info1;
            candidate->info2 = info2;
            candidate->info3 = info3;
        }
        busy = 0;
        return;
    }

    // 5. A note-off.
    if (keyOnCount[slot] > 0) --keyOnCount[slot];
    int32_t n = 0;
    noteNode* pending = nullptr;
    for (noteNode* node = noteListHead; node; node = node->next) {
        if (node->key != key) continue;
        ++n;
        if (!pending && node->status == -1) pending = node;
    }
    int32_t ons = 0;
    int32_t offs = 1;
    noteNode* latest = nullptr;
    // Counts what the queue holds for this key up to time t; offs started at 1 for the note-off
    // being handled.
    for (noteNode* node = queueHead; node; node = node->next) {
        if (node->key != key || static_cast<uint32_t>(node->time) > static_cast<uint32_t>(t)) continue;
        if (node->velocity > 0) {
            ++ons;
            if (!latest || static_cast<uint32_t>(node->time) > static_cast<uint32_t>(latest->time)) latest = node;
        } else {
            ++offs;
        }
    }
    // With a note-on at 1000 and t at 1050 the gap is 50, so the note-off moves to 1128. latest is
    // not later than t, so the unsigned difference cannot wrap.
    if (latest && static_cast<uint32_t>(t - latest->time) < static_cast<uint32_t>(kMinimumNoteLength))
        t = latest->time + kMinimumNoteLength;

    // Withdrawing the pending note uses up the note-off, so nothing is queued for it.
    if (pending) {
        pending->blank();
        if (pending == noteListHead) {
            logText("self referencing insert_before...\n");
        } else {
            // Unlink and put it in front of the head.
            if (pending->prev) pending->prev->next = pending->next;
            if (pending->next) pending->next->prev = pending->prev;
            if (pending == noteListTail) noteListTail = pending->prev;
            pending->prev = nullptr;
            pending->next = noteListHead;
            noteListHead->prev = pending;
            noteListHead = pending;
        }
        if (listedCount[slot] > 0) --listedCount[slot];
        busy = 0;
        return;
    }

    // A note-off needs a note-on to match: one queued on and no queued off gives 1 <= 1 and
    // passes, while a further off gives 2 <= 1 and is ignored.
    if (offs <= ons + n && (n > 0 || ons > 0)) {
        noteNode* target = candidate;
        if (!target && latest) {
            // The pair cancels.
            latest->blank();
        } else {
            // Without a target here, the queue is full and holds no earlier note-on of this key:
            // the first queued note-on, in list order, gives up its node.
            if (!target)
                for (noteNode* node = queueHead; node && !target; node = node->next)
                    if (node->key != -1 && node->velocity > 0) target = node;
            if (target) {
                target->key = key;
                target->velocity = 0;
                target->time = t;
                target->status = -1;
                target->info1 = info1;
                target->info2 = info2;
                target->info3 = info3;
            } else {
                logText("You have to play slower for me!");
            }
        }
    }
    busy = 0;
}
