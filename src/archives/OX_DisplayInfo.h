#pragma once
// Progress of a background job as the editor's info display shows it: a line
// of text, a percentage, the item in work out of a total, and a done mark.
//
// Threads: one thread writes (the worker, or its creator before it starts
// it); any thread reads, without locks. Every value is atomic, and every text
// ever pushed stays stored at a fixed address until the object dies, so a
// pointer from getText stays readable while the writer pushes more.
#include <atomic>
#include <deque>
#include <string>

namespace OX_DisplayInfo {

class Progress {
public:
    virtual ~Progress() = default;
    // [writer] Makes `text` the current text (nothing when it equals the last one).
    virtual void pushText(const std::string& text) = 0;
    // [writer] The percentage, clamped to 0..100; NaN counts as 0.
    virtual void setProgress(float percent) = 0;
    // [writer] The work is over; final.
    virtual void markDone() = 0;
    // [writer] The item in work, counted from 1 (0 when none).
    virtual void setCurrent(int current) = 0;
    // [writer] The number of items (0 when none).
    virtual void setTotal(int total) = 0;
    // [any thread] The current text, zero-terminated; valid as long as the object.
    virtual const char* getText() const = 0;
    virtual float getProgress() const = 0;
    virtual bool isDone() const = 0;
    virtual int getCurrent() const = 0;
    virtual int getTotal() const = 0;
};

class SingleReporterProgress : public Progress {
public:
    SingleReporterProgress();
    void pushText(const std::string& text) override;
    void setProgress(float percent) override;
    void markDone() override { done_.store(true, std::memory_order_release); }
    void setCurrent(int current) override { current_.store(current, std::memory_order_relaxed); }
    void setTotal(int total) override { total_.store(total, std::memory_order_relaxed); }
    const char* getText() const override { return currentText_.load(std::memory_order_acquire); }
    float getProgress() const override { return progress_.load(std::memory_order_relaxed); }
    bool isDone() const override { return done_.load(std::memory_order_acquire); }
    int getCurrent() const override { return current_.load(std::memory_order_relaxed); }
    int getTotal() const override { return total_.load(std::memory_order_relaxed); }

    // [writer] Every text stored so far, in order (the first is the empty one).
    const std::deque<std::string>& texts() const { return texts_; }

private:
    // A deque never moves its elements when it grows at the end.
    std::deque<std::string> texts_;
    std::atomic<const char*> currentText_;
    std::atomic<float> progress_{0.0f};
    std::atomic<int> current_{0};
    std::atomic<int> total_{0};
    std::atomic<bool> done_{false};
};

// The whole percentage a display shows for `percent`: rounded half away from
// zero (49.5 shows 50, 49.4 shows 49).
int displayedPercent(float percent);

}  // namespace OX_DisplayInfo
