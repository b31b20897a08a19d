#pragma once
// The cord-image worker: one thread per process renders the lit ("natural")
// look of queued cords into the sockets' cached pictures, so that repaints
// only copy pictures.
//
// A job is a plain copy of what the worker needs (points, colour, lighting,
// width, alpha, scale, rectangle): the worker reads no socket or view
// manager state. It writes only the socket's picture and busy flag, under
// the socket's own mutex. A socket has at most one waiting job (its latest
// cord); a socket being destroyed removes its jobs and stops the worker,
// which finishes the job in hand before it ends, so no job outlives its
// socket.
//
// Lock order: the queue mutex and a socket's picture mutex are never held
// together.
//
// Threads: request, remove, stop and the blit on the main thread; render on
// the worker ("Velorin WireCacheUpdater", cut to 15 characters as Linux
// thread names are).
#include <cstdint>

#include "OrvexFrame/files/OX_Geometry.h"

class OX_Context;
class OX_View_WireIn;
struct OX_WireLighting;

namespace OX_WireCache {

struct Job {
    OX_View_WireIn* socket = nullptr;
    int32_t count = 0;
    vec2 points[256] = {};
    float red = 0, green = 0, blue = 0, colourAlpha = 1;
    float width = 3;
    float alpha = 1;
    float scale = 1;
    float light[4] = {};
    OX_Rect rect{};
};

// [main thread] Queues the job, replacing the socket's waiting one, and
// starts the worker when none runs. False when the thread could not start
// (the caller keeps drawing directly).
bool request(const Job& job);
// [main thread] Removes every waiting job of the socket.
void removeJobsOf(const OX_View_WireIn* socket);
// [main thread] Removes the waiting jobs whose socket passes the test.
void removeJobsIf(bool (*test)(const OX_View_WireIn* socket, void* context), void* context);
// [main thread] Ends the worker after the job in hand; the queue stays.
void stop();
bool isRunning();
int32_t getSizeOfPaintWireJobQueue();
// Test seams: a paused worker takes no job; waitUntilIdle blocks until the
// queue is empty and no job is in hand (or the worker is paused or gone).
void setPaused(bool paused);
void waitUntilIdle();
// [any thread] Renders one job into its socket's picture (the worker's step).
void render(const Job& job);
// [main thread] The process's blitting context, recreated when the size
// differs; owned here, freed by releaseBlitContext.
OX_Context* blitContext(int32_t width, int32_t height, float scale);
void releaseBlitContext();

}  // namespace OX_WireCache
