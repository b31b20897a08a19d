#pragma once
// A log that the render path can use: the audio thread and the voice
// renderers post fixed messages (a format literal and up to four ints, or one
// float) into a bounded lock-free queue, and a non-real-time thread writes
// them to the ordinary log with drain(). Posting never allocates, locks or
// makes a system call; when the queue is full the message is counted and
// dropped.
#include <atomic>
#include <cstdint>

class OX_DeferredLog {
public:
    static constexpr uint32_t kSlots = 128;  // a power of two
    static constexpr uint32_t kTextBytes = 32;

    OX_DeferredLog();
    OX_DeferredLog(const OX_DeferredLog&) = delete;
    OX_DeferredLog& operator=(const OX_DeferredLog&) = delete;

    // `format` must be a string literal using only %d %u %x %X conversions
    // (at most six). [any thread; lock-free]
    void post(const char* format, int32_t a = 0, int32_t b = 0, int32_t c = 0, int32_t d = 0, int32_t e = 0,
              int32_t f = 0);
    // `format` must be a string literal with exactly one %f, optionally
    // followed by one %d for `a`. [any thread]
    void postFloat(const char* format, double value, int32_t a = 0);
    // `format` must be a string literal with exactly one %s, optionally
    // followed by one %d for `a`; at most kTextBytes - 1 bytes of `text` are
    // kept. [any thread]
    void postText(const char* format, const char* text, int32_t a = 0);
    // Writes every queued message to the log in posting order and answers
    // their number. [any thread except audio; one at a time]
    int32_t drain();
    // Whether no message waits for drain. [any thread]
    bool isEmpty() const {
        return writeIndex.load(std::memory_order_acquire) == readIndex.load(std::memory_order_acquire);
    }
    // Messages dropped because the queue was full.
    uint32_t droppedCount() const { return dropped.load(std::memory_order_relaxed); }

private:
    struct Slot {
        std::atomic<uint32_t> sequence;
        const char* format;
        int32_t args[6];
        double value;
        uint8_t isFloat;
        uint8_t isText;
        char text[kTextBytes];
    };
    Slot* claim();
    void publish(Slot* slot);

    Slot slots[kSlots];
    std::atomic<uint32_t> writeIndex{0};
    std::atomic<uint32_t> readIndex{0};
    std::atomic<uint32_t> dropped{0};
};
