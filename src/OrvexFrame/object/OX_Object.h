#pragma once
// The root of the framework's object model.
//
// OX_Object   an object with a message mask that may be registered with one
//             object host and answers numbered messages through receive().
// OX_ObjectHost  a registry of live objects; broadcasts a message to every
//             registered object whose registered mask matches.
// OX_Tree     an OX_Object that is also a node of a named tree. A node owns
//             its first child and its next sibling: destroying a node destroys
//             its subtree and every sibling after it.
//
// Threads: a host and its objects are used from one thread at a time, with no
// lock, unless the host is made shared (OX_ObjectHost::Shared). A shared host
// serialises add, remove, broadcast and its own destruction under one
// recursive mutex, so a receiver may still add and remove objects during a
// broadcast on its own thread. A broadcast holds that mutex while it
// delivers, so a receiver must not wait for a thread that may be adding or
// removing objects. An object that may receive a broadcast from another
// thread must leave its host (setHost(nullptr)) at the start of its
// most-derived destructor, before its own members go away. A SingleThread
// host (the default) takes no lock and may be used on the audio thread.
#include <atomic>
#include <cstdint>

#include "OrvexFrame/std/OX_STD.h"
#include "OrvexFrame/object/OX_Messages.h"

class OX_ObjectHost;

class OX_Object {
public:
    OX_Object() = default;
    explicit OX_Object(OX_ObjectHost* host);
    // The copy takes the source's mask and host and registers itself there.
    OX_Object(const OX_Object& other);
    OX_Object& operator=(const OX_Object&) = delete;
    virtual ~OX_Object();

    // Leaves the current host (if any), then joins `newHost` (if not null),
    // even when it is the same host.
    virtual void setHost(OX_ObjectHost* newHost);

    // Broadcasts through the own host; does nothing without a host.
    virtual void send(uint32_t mask, int32_t message, int32_t argument, void* data);

    // The message handler. The base answers message 0 (the host goes away:
    // forget it), 1 (writes the user value to `data` as an int64_t when `data`
    // is not null) and 34 (reflect: calls sender->receive(this, argument, 34,
    // data) and returns its result); every other message gives 0.
    virtual intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data);

    virtual const char* getName();

    // Sets this object's host to the other object's host; returns this.
    OX_Object* takeHostOf(const OX_Object* other);

    OX_ObjectHost* getHost() const { return host; }

    int64_t getUserValue() const { return userValue; }
    void setUserValue(int64_t value) { userValue = value; }

    // Selects which broadcasts reach the object. The host copies the mask when
    // the object registers; a later change needs a new registration.
    uint32_t messageMask = 0;

    enum : int32_t {
        kMsgHostGoingAway = OX_ObjectMessage::kHostGoingAway,
        kMsgUserValue = OX_ObjectMessage::kUserValue,
        kMsgReflect = OX_ObjectMessage::kReflect,
    };

protected:
    OX_ObjectHost* host = nullptr;
    int64_t userValue = 0;

private:
    friend class OX_ObjectHost;
};

class OX_ObjectHost {
public:
    struct Entry {
        OX_Object* object;
        uint32_t mask;
    };

    enum Sharing { SingleThread, Shared };

    // Capacities above this do not grow any further; the host then refuses
    // registrations once its table is full.
    static constexpr int32_t kLastGrowingCapacity = 99999;

    explicit OX_ObjectHost(int32_t capacity, Sharing sharing = SingleThread);
    OX_ObjectHost(const OX_ObjectHost&) = delete;
    OX_ObjectHost& operator=(const OX_ObjectHost&) = delete;
    // Tells every object still registered that the host goes away (message
    // 0), logs "Object still alive while shutting down: <name>" for each and
    // frees the table. The objects themselves are not destroyed.
    virtual ~OX_ObjectHost();

    // Registers `object` with its current mask; returns the new count. A full
    // table grows (see the growth rule in the source); when it cannot grow the
    // object is refused with a log line and left without a host.
    virtual int32_t add(OX_Object* object);
    // Unregisters `object` (the last entry takes its slot) and clears its host
    // link, whether or not it was registered.
    virtual void remove(OX_Object* object);
    // Delivers the message to every registered object but the sender whose
    // registered mask shares a bit with `mask` (all of them for mask 0);
    // returns the count afterwards.
    virtual int32_t broadcast(OX_Object* sender, uint32_t mask, int32_t message, int32_t argument,
                              void* data);

    int32_t getCount() const;
    int32_t getCapacity() const;
    // The entry at `index` (0 .. count-1), or {nullptr, 0} outside.
    Entry entryAt(int32_t index) const;
    bool contains(const OX_Object* object) const;

    const char* getName() const { return name; }
    void setName(const char* newName);
    bool isShared() const { return lock != nullptr; }

protected:
    Entry* entries = nullptr;
    int32_t count = 0;
    int32_t capacity = 0;
    OX_String32 name;

private:
    class Lock;
    // Grows the table when no slot is left; false when it cannot.
    bool makeRoomLocked();
    Lock* lock = nullptr;
};

class OX_Tree : public OX_Object {
public:
    OX_Tree() = default;
    // Copies the OX_Object part (mask, host, registration); all links null.
    explicit OX_Tree(const OX_Object& object);
    OX_Tree(const OX_Tree& other);
    OX_Tree& operator=(const OX_Tree&) = delete;
    // Destroys the first child (with its subtree) and every following
    // sibling, then leaves the host. Does not unlink the node itself.
    ~OX_Tree() override;

    // Moves this node, its subtree and every following sibling (with their
    // subtrees) to `newHost`. A node that already has the host stops the walk.
    void setHost(OX_ObjectHost* newHost) override;
    const char* getName() override;

    // Links `node` (and the chain that follows it) after the last sibling of
    // this list; it takes the list's parent and host.
    virtual void appendSibling(OX_Tree* node);
    // Appends `node` at the end of the child list; it takes this node's host.
    virtual void addChild(OX_Tree* node);
    virtual int32_t countChildren();
    // Pre-order search of this node, its subtree and the following siblings
    // with theirs. Start at getFirstChild() to search only below a node.
    virtual OX_Tree* findByName(const char* text);
    // As findByName, comparing the first `length` characters (0: the length
    // of `text`).
    virtual OX_Tree* findByNamePrefix(const char* text, int32_t length);

    // Detaches the node from its list and parent; keeps children and host.
    void unlink();
    void moveAfter(OX_Tree* sibling);
    void moveBefore(OX_Tree* sibling);
    void moveToFirst();
    void moveToLast();
    // The first node of the top level of this node's tree.
    OX_Tree* getRoot();
    // A process-wide count that every change of any tree's shape advances
    // (links, unlinks, moves, destruction): answers derived from a tree's
    // shape stay valid while it holds still. Starts at 1. [any thread]
    static uint64_t shapeStamp() { return shapeEdits.load(std::memory_order_acquire) + 1; }
    // Advances the count; for other changes such answers depend on.
    static void noteShapeEdit() { shapeEdits.fetch_add(1, std::memory_order_acq_rel); }

    OX_Tree* getPrevious() const { return previous; }
    OX_Tree* getNext() const { return next; }
    OX_Tree* getParent() const { return parent; }
    OX_Tree* getFirstChild() const { return firstChild; }

protected:
    OX_Tree* previous = nullptr;
    OX_Tree* next = nullptr;
    OX_Tree* parent = nullptr;
    OX_Tree* firstChild = nullptr;

private:
    // The count less one: starting at zero it lies in .bss beside the other
    // globals every block reads, not alone on a page of .data.
    static inline std::atomic<uint64_t> shapeEdits{0};
};
