/*
 * Renders queued cord jobs on a background thread and hands the main thread a reusable context for
 * copying the finished pictures to the screen. A request stores its job and, if needed, starts the
 * worker; the worker pops the front job under the queue mutex, lets go of the mutex, renders, and
 * then signals that it is idle. That mutex guards the job list, both flags and the thread pointer,
 * so callers touch them only while holding it. Stopping leaves waiting jobs in the list, and the
 * next request starts a new worker that takes them up.
 */
#include "OX_View/Controls/grid/OX_View_WireCache.h"

#include <cmath>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <thread>

#include "OX_View/Controls/grid/OX_View_Wires.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"

namespace OX_WireCache {
namespace {

constexpr const char* kThreadName = "Velorin WireCacheUpdater";

struct Queue {
    std::mutex mutex;
    // The _any variant has a wait that takes a stop token, so request_stop wakes a sleeping worker
    // without a separate notify.
    std::condition_variable_any wake;
    std::condition_variable_any idle;
    std::deque<Job> jobs;
    bool paused = false;
    // Set under the same lock that pops the job, so an empty list with this flag false means
    // nothing is being rendered.
    bool inHand = false;
    std::unique_ptr<std::jthread> worker;
};

Queue& queue() {
    static Queue q;
    return q;
}

void workerLoop(std::stop_token stop) {
    OX_STD::setThreadName(kThreadName);
    OX_STD::print("%s started", kThreadName);
    Queue& q = queue();
    for (;;) {
        Job job;
        {
            std::unique_lock lock(q.mutex);
            q.wake.wait(lock, stop, [&q] { return !q.paused && !q.jobs.empty(); });
            // A stop request ends the wait even when the list is empty, so this test must come
            // before front().
            if (stop.stop_requested()) break;
            job = q.jobs.front();
            q.jobs.pop_front();
            q.inHand = true;
        }
        render(job);
        {
            std::lock_guard lock(q.mutex);
            q.inHand = false;
        }
        q.idle.notify_all();
    }
    OX_STD::print("WireCacheUpdater interrupted");
    q.idle.notify_all();
}

std::unique_ptr<OX_SoftwareContext>& blitHolder() {
    static std::unique_ptr<OX_SoftwareContext> context;
    return context;
}

}  // namespace

bool request(const Job& job) {
    Queue& q = queue();
    {
        std::lock_guard lock(q.mutex);
        if (!q.worker) {
            OX_STD::print("start new WireCacheUpdater thread");
            try {
                // If the constructor throws, worker stays null and the job is not queued; a later
                // request tries again.
                q.worker = std::make_unique<std::jthread>(workerLoop);
            } catch (const std::system_error& e) {
                OX_STD::print("could not start %s: %s", kThreadName, e.what());
                return false;
            }
        }
        for (auto it = q.jobs.rbegin(); it != q.jobs.rend(); ++it) {
            if (it->socket == job.socket) {
                // next(it).base() is the forward iterator to the element that it refers to.
                // Erasing invalidates the iterators, hence the break. With A, B waiting, a new A
                // gives B, A.
                q.jobs.erase(std::next(it).base());
                break;
            }
        }
        q.jobs.push_back(job);
    }
    q.wake.notify_all();
    return true;
}

void removeJobsOf(const OX_View_WireIn* socket) {
    Queue& q = queue();
    std::lock_guard lock(q.mutex);
    std::erase_if(q.jobs, [socket](const Job& j) { return j.socket == socket; });
}

void removeJobsIf(bool (*test)(const OX_View_WireIn*, void*), void* context) {
    Queue& q = queue();
    std::lock_guard lock(q.mutex);
    // The test runs with the queue mutex held, so it must not call back into the functions here
    // that lock it.
    std::erase_if(q.jobs, [&](const Job& j) { return test(j.socket, context); });
}

void stop() {
    Queue& q = queue();
    std::unique_ptr<std::jthread> worker;
    {
        std::lock_guard lock(q.mutex);
        // The pointer is taken under the lock but joined outside it: the worker needs the mutex to
        // clear inHand, and joining while holding it would deadlock.
        worker = std::move(q.worker);
    }
    if (!worker) return;
    OX_STD::print("killing wirePaintWorker thread");
    worker->request_stop();
    worker->join();
    OX_STD::print("WirePaintWorker killed");
}

bool isRunning() {
    Queue& q = queue();
    std::lock_guard lock(q.mutex);
    return q.worker != nullptr;
}

int32_t getSizeOfPaintWireJobQueue() {
    Queue& q = queue();
    std::lock_guard lock(q.mutex);
    return static_cast<int32_t>(q.jobs.size());
}

void setPaused(bool paused) {
    Queue& q = queue();
    {
        std::lock_guard lock(q.mutex);
        q.paused = paused;
    }
    q.wake.notify_all();
}

void waitUntilIdle() {
    Queue& q = queue();
    std::unique_lock lock(q.mutex);
    q.idle.wait(lock, [&q] { return !q.inHand && (q.jobs.empty() || q.paused || !q.worker); });
}

void render(const Job& job) {
    if (!job.socket) return;
    const float s = job.scale > 0 ? job.scale : 1.0f;
    const int32_t w = OX_Context::surfaceSide(job.rect.w, s);
    const int32_t h = OX_Context::surfaceSide(job.rect.h, s);
    std::unique_ptr<OX_SoftwareContext> context;
    if (w > 0 && h > 0) {
        context = std::make_unique<OX_SoftwareContext>();
        context->setSurfaceSize(w, h);
        if (!context->getPixels()) context.reset();
    }
    if (context) {
        context->setScale(s);
        context->clearSurface();
        context->setOrigin(-job.rect.x, -job.rect.y);
        OX_Colour colour;
        colour.setRGBA(job.red, job.green, job.blue, job.colourAlpha);
        const OX_WireLighting light{job.light[0], job.light[1], job.light[2], job.light[3]};
        OX_Wires::paintWireUsingFillPath(context.get(), job.points, job.count, colour, true, job.width, job.alpha,
                                         light);
        // The painting is already done here, so a main-thread copy waits for the encoding at most.
        std::lock_guard lock(job.socket->cordImageMutex());
        OX_ViewCompressedImageData& image = job.socket->cordImageData();
        image.clear();
        image.encode(context.get());
    }
    // Also reached when no context could be made, so the socket does not stay busy.
    job.socket->setImageBusy(false);
}

OX_Context* blitContext(int32_t width, int32_t height, float scale) {
    std::unique_ptr<OX_SoftwareContext>& context = blitHolder();
    const int32_t pw = OX_Context::surfaceSide(static_cast<float>(width), scale);
    const int32_t ph = OX_Context::surfaceSide(static_cast<float>(height), scale);
    // Sizes are compared in pixels. A kept context still holds the previous cord, so the caller
    // clears it first.
    if (context && (context->getWidth() != pw || context->getHeight() != ph)) context.reset();
    if (!context && pw > 0 && ph > 0) {
        context = std::make_unique<OX_SoftwareContext>();
        context->setSurfaceSize(pw, ph);
        context->setScale(scale);
    }
    return context.get();
}

void releaseBlitContext() { blitHolder().reset(); }

}  // namespace OX_WireCache
