#include "OrvexFrame/object/OX_Object.h"
#include "OrvexFrame/std/OX_Memory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

// The one place the registration table is allocated and freed: a zeroed raw
// block from the tagged allocator. Past its `capacity` entries the block
// holds a copy of their masks, one word each: a masked broadcast walks the
// masks alone, a quarter of the entries' lines, and reads the entries it
// delivers to (an engine's free-running modulator broadcasts its edges to a
// table of some hundred objects, a few of which listen).
OX_ObjectHost::Entry* allocTable(int32_t entries) {
    const size_t n = static_cast<size_t>(entries > 0 ? entries : 1);
    const size_t bytes = n * (sizeof(OX_ObjectHost::Entry) + sizeof(uint32_t));
    auto* table = static_cast<OX_ObjectHost::Entry*>(
        OX_STD::allocateArray(bytes, 1, 16, "OrvexFrame/OX_Object", __LINE__));
    if (table) std::memset(table, 0, bytes);
    return table;
}

// The masks' copy of a table of `capacity` entries.
uint32_t* masksOf(OX_ObjectHost::Entry* table, int32_t capacity) {
    return reinterpret_cast<uint32_t*>(table + (capacity > 0 ? capacity : 1));
}

void freeTable(OX_ObjectHost::Entry* table) {
    if (table) OX_STD::deallocate(table, "OrvexFrame/OX_Object", __LINE__);
}

// How much a full table grows; 0 when it does not grow any more.
int32_t growthStep(int32_t capacity) {
    if (capacity <= 99) return 10;
    if (capacity <= 999) return 100;
    if (capacity <= 9999) return 1000;
    if (capacity <= OX_ObjectHost::kLastGrowingCapacity) return 10000;
    return 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// OX_Object

OX_Object::OX_Object(OX_ObjectHost* newHost) : host(newHost) {
    if (host) host->add(this);
}

OX_Object::OX_Object(const OX_Object& other)
    : messageMask(other.messageMask), host(other.host), userValue(other.userValue) {
    if (host) host->add(this);
}

OX_Object::~OX_Object() {
    if (host) host->remove(this);
}

void OX_Object::setHost(OX_ObjectHost* newHost) {
    if (host) host->remove(this);
    host = newHost;
    if (newHost) newHost->add(this);
}

void OX_Object::send(uint32_t mask, int32_t message, int32_t argument, void* data) {
    if (!host) return;
    host->broadcast(this, mask, message, argument, data);
}

intptr_t OX_Object::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    switch (message) {
        case kMsgHostGoingAway:
            host = nullptr;
            return 0;
        case kMsgUserValue:
            if (data) std::memcpy(data, &userValue, sizeof userValue);
            return 0;
        case kMsgReflect:
            if (!sender) return 0;
            return sender->receive(this, argument, kMsgReflect, data);
        default:
            return 0;
    }
}

const char* OX_Object::getName() { return "Object"; }

OX_Object* OX_Object::takeHostOf(const OX_Object* other) {
    if (other) setHost(other->host);
    return this;
}

// ---------------------------------------------------------------------------
// OX_ObjectHost

class OX_ObjectHost::Lock {
public:
    std::recursive_mutex mutex;
};

namespace {
// Holds a shared host's mutex for one operation; does nothing otherwise.
class HostGuard {
public:
    explicit HostGuard(std::recursive_mutex* m) : mutex(m) {
        if (mutex) mutex->lock();
    }
    ~HostGuard() {
        if (mutex) mutex->unlock();
    }
    HostGuard(const HostGuard&) = delete;
    HostGuard& operator=(const HostGuard&) = delete;

private:
    std::recursive_mutex* mutex;
};
}  // namespace

#define OX_HOST_GUARD() HostGuard guard(lock ? &lock->mutex : nullptr)

OX_ObjectHost::OX_ObjectHost(int32_t initialCapacity, Sharing sharing) {
    capacity = initialCapacity > 0 ? initialCapacity : 0;
    entries = allocTable(capacity);
    if (!entries) capacity = 0;
    OX_STD::Strcpy32(name, "ObjectHost");
    if (sharing == Shared) lock = new Lock;
}

OX_ObjectHost::~OX_ObjectHost() {
    {
        OX_HOST_GUARD();
        // Detach the table first: a receiver that still calls remove() or
        // add() while it forgets this host must not disturb the walk.
        Entry* table = entries;
        const int32_t used = count;
        entries = nullptr;
        count = 0;
        capacity = 0;
        for (int32_t i = 0; i < used; ++i) {
            OX_Object* object = table[i].object;
            object->receive(nullptr, OX_Object::kMsgHostGoingAway, 0, this);
            OX_STD::print("Object still alive while shutting down: %s", object->getName());
        }
        freeTable(table);
        freeTable(entries);
        entries = nullptr;
        count = 0;
    }
    delete lock;
}

bool OX_ObjectHost::makeRoomLocked() {
    if (count < capacity - 1) return true;
    std::printf("Number of Objects exceeded %d. Please increase initial size in OX_Host!\n", capacity);
    std::fflush(stdout);
    const int32_t step = growthStep(capacity);
    if (step > 0) {
        Entry* grown = allocTable(capacity + step);
        if (grown) {
            if (count > 0) {
                std::memcpy(grown, entries, static_cast<size_t>(count) * sizeof(Entry));
                std::memcpy(masksOf(grown, capacity + step), masksOf(entries, capacity),
                            static_cast<size_t>(count) * sizeof(uint32_t));
            }
            freeTable(entries);
            entries = grown;
            capacity += step;
        }
    }
    return count < capacity;
}

int32_t OX_ObjectHost::add(OX_Object* object) {
    OX_HOST_GUARD();
    if (!object) return count;
    if (!makeRoomLocked()) {
        // A table this large no longer grows: refuse instead of writing past it.
        OX_STD::print("ERROR: %s is full with %d objects; %s was not registered", name, count,
                      object->getName());
        if (object->host == this) object->host = nullptr;
        return count;
    }
    entries[count].object = object;
    entries[count].mask = object->messageMask;
    masksOf(entries, capacity)[count] = object->messageMask;
    return ++count;
}

void OX_ObjectHost::remove(OX_Object* object) {
    OX_HOST_GUARD();
    if (!object) return;
    for (int32_t i = 0; i < count; ++i) {
        if (entries[i].object == object) {
            entries[i] = entries[count - 1];
            uint32_t* masks = masksOf(entries, capacity);
            masks[i] = masks[count - 1];
            --count;
            break;
        }
    }
    object->host = nullptr;
}

int32_t OX_ObjectHost::broadcast(OX_Object* sender, uint32_t mask, int32_t message,
                                 int32_t argument, void* data) {
    OX_HOST_GUARD();
    // The count and the table are read again after every delivery: receivers
    // may register or unregister objects while the pass runs.
    for (int32_t i = 0; i < count; ++i) {
        if (mask != 0 && (masksOf(entries, capacity)[i] & mask) == 0) continue;
        const Entry entry = entries[i];
        if (entry.object == sender) continue;
        entry.object->receive(sender, message, argument, data);
    }
    return count;
}

int32_t OX_ObjectHost::getCount() const {
    OX_HOST_GUARD();
    return count;
}

int32_t OX_ObjectHost::getCapacity() const {
    OX_HOST_GUARD();
    return capacity;
}

OX_ObjectHost::Entry OX_ObjectHost::entryAt(int32_t index) const {
    OX_HOST_GUARD();
    if (index < 0 || index >= count) return Entry{nullptr, 0};
    return entries[index];
}

bool OX_ObjectHost::contains(const OX_Object* object) const {
    OX_HOST_GUARD();
    for (int32_t i = 0; i < count; ++i)
        if (entries[i].object == object) return true;
    return false;
}

void OX_ObjectHost::setName(const char* newName) {
    OX_HOST_GUARD();
    OX_STD::Strcpy32(name, newName ? newName : "");
}

#undef OX_HOST_GUARD

// ---------------------------------------------------------------------------
// OX_Tree

namespace {

// Long sibling lists are walked in a loop rather than by one nested call per
// sibling. Each sibling still gets its own virtual call; these markers tell
// that call that the loop, not the sibling, carries the walk on.

// setHost: the node that the running walk is calling, and whether its
// setHost went all the way (a node that already has the host, or an override
// that does not pass the host on, ends the walk there).
struct SiblingWalk {
    const OX_Tree* node;
    bool passedOn;
};
thread_local SiblingWalk* tlsHostWalk = nullptr;

// Destruction: the sibling whose destruction the running sweep has started.
thread_local const OX_Tree* tlsSweptNode = nullptr;

}  // namespace

OX_Tree::OX_Tree(const OX_Object& object) : OX_Object(object) {}

OX_Tree::OX_Tree(const OX_Tree& other) : OX_Object(other) {}

OX_Tree::~OX_Tree() {
    noteShapeEdit();
    const bool sweptByList = (tlsSweptNode == this);
    if (sweptByList) tlsSweptNode = nullptr;

    if (firstChild) delete firstChild;
    firstChild = nullptr;

    if (!sweptByList) {
        OX_Tree* sibling = next;
        while (sibling) {
            OX_Tree* after = sibling->next;
            // Its previous sibling is already gone (or is this node, going).
            sibling->previous = nullptr;
            const OX_Tree* saved = tlsSweptNode;
            tlsSweptNode = sibling;
            delete sibling;
            tlsSweptNode = saved;
            sibling = after;
        }
    }
    next = nullptr;
    // The OX_Object part leaves the host.
}

void OX_Tree::setHost(OX_ObjectHost* newHost) {
    SiblingWalk* walk = tlsHostWalk;
    const bool calledByWalk = walk && walk->node == this;
    if (calledByWalk) tlsHostWalk = nullptr;  // the subtree starts walks of its own

    if (newHost == host) return;
    if (host) host->remove(this);
    host = newHost;
    if (newHost) newHost->add(this);
    if (firstChild) firstChild->setHost(newHost);

    if (calledByWalk) {
        walk->passedOn = true;
        return;
    }
    for (OX_Tree* sibling = next; sibling; sibling = sibling->next) {
        SiblingWalk frame{sibling, false};
        SiblingWalk* saved = tlsHostWalk;
        tlsHostWalk = &frame;
        sibling->setHost(newHost);
        tlsHostWalk = saved;
        if (!frame.passedOn) break;
    }
}

const char* OX_Tree::getName() { return "Tree Object"; }

void OX_Tree::appendSibling(OX_Tree* node) {
    if (!node) return;
    OX_Tree* last = this;
    while (last->next) last = last->next;
    if (last != this) {
        last->appendSibling(node);
        return;
    }
    if (node == this) {
        OX_STD::print("ERROR: OX_Tree::appendSibling - %s cannot follow itself", getName());
        return;
    }
    next = node;
    node->previous = this;
    noteShapeEdit();
    // Every node of one list has the same parent, also when a whole chain is
    // appended at once.
    for (OX_Tree* n = node; n; n = n->next) n->parent = parent;
    if (host) node->setHost(host);
}

void OX_Tree::addChild(OX_Tree* node) {
    if (!node) return;
    if (firstChild) {
        firstChild->appendSibling(node);
        return;
    }
    if (node == this) {
        OX_STD::print("ERROR: OX_Tree::addChild - %s cannot be its own child", getName());
        return;
    }
    firstChild = node;
    noteShapeEdit();
    for (OX_Tree* n = node; n; n = n->next) n->parent = this;
    if (host) node->setHost(host);
}

int32_t OX_Tree::countChildren() {
    int32_t n = 0;
    for (OX_Tree* c = firstChild; c; c = c->next) ++n;
    return n;
}

OX_Tree* OX_Tree::findByName(const char* text) {
    if (!text) return nullptr;
    for (OX_Tree* n = this; n; n = n->next) {
        const char* name = n->getName();
        if (name && std::strcmp(name, text) == 0) return n;
        if (n->firstChild) {
            if (OX_Tree* hit = n->firstChild->findByName(text)) return hit;
        }
    }
    return nullptr;
}

OX_Tree* OX_Tree::findByNamePrefix(const char* text, int32_t length) {
    if (!text) return nullptr;
    const size_t len = length > 0 ? static_cast<size_t>(length) : std::strlen(text);
    for (OX_Tree* n = this; n; n = n->next) {
        const char* name = n->getName();
        if (name && std::strncmp(text, name, len) == 0) return n;
        if (n->firstChild) {
            if (OX_Tree* hit = n->firstChild->findByNamePrefix(text, static_cast<int32_t>(len)))
                return hit;
        }
    }
    return nullptr;
}

void OX_Tree::unlink() {
    noteShapeEdit();
    if (previous) {
        previous->next = next;
        if (next) next->previous = previous;
    } else {
        if (next) next->previous = nullptr;
        if (parent) parent->firstChild = next;
    }
    previous = nullptr;
    next = nullptr;
    parent = nullptr;
}

void OX_Tree::moveAfter(OX_Tree* sibling) {
    if (!sibling || sibling == this) return;
    unlink();
    previous = sibling;
    next = sibling->next;
    parent = sibling->parent;
    sibling->next = this;
    if (next) next->previous = this;
    noteShapeEdit();
}

void OX_Tree::moveBefore(OX_Tree* sibling) {
    if (!sibling || sibling == this) return;
    unlink();
    previous = sibling->previous;
    parent = sibling->parent;
    next = sibling;
    sibling->previous = this;
    if (previous)
        previous->next = this;
    else if (parent)
        parent->firstChild = this;
    noteShapeEdit();
}

void OX_Tree::moveToFirst() {
    while (previous) previous->moveAfter(this);
}

void OX_Tree::moveToLast() {
    while (next) next->moveBefore(this);
}

OX_Tree* OX_Tree::getRoot() {
    OX_Tree* n = this;
    for (;;) {
        if (n->parent)
            n = n->parent;
        else if (n->previous)
            n = n->previous;
        else
            return n;
    }
}
