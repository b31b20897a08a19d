#pragma once
// Counts heap allocations and blocking locks, so that a test can prove a
// real-time path (a render block, a voice pass, an effect's process call)
// allocates nothing and never waits for a lock.
// Arm a probe on the thread that runs the path, run it, and read the count.
//
// Every test program links the counter. Under AddressSanitizer and
// ThreadSanitizer it counts through the sanitizer's malloc hook (every
// malloc and operator new, with the sanitizer's own new/delete checks kept);
// in a plain build it replaces the global operator new and delete.
namespace velorin::test {

class AllocationProbe {
public:
    enum Scope {
        ThisThread,  // allocations of the thread that made the probe
        AllThreads,  // allocations of every thread (worker threads included)
    };

    explicit AllocationProbe(Scope scope = ThisThread);
    ~AllocationProbe();
    AllocationProbe(const AllocationProbe&) = delete;
    AllocationProbe& operator=(const AllocationProbe&) = delete;

    // Stops counting and answers the allocations counted since construction.
    long count();
    // Stops counting and answers the blocking locks (pthread mutexes and
    // read-write locks, so std::mutex and std::shared_mutex) taken since
    // construction. A try-lock never waits and is not counted.
    long locks();

private:
    Scope scope;
    bool armed = true;
};

}  // namespace velorin::test
