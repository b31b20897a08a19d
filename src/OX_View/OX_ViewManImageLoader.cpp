// The image loader: one background thread per view manager that asks the
// graphics in use, pass by pass, to load their bitmaps (at most ten per pass,
// message 128 with a pass counter) until a pass loads nothing.
//
// Threads. The GUI thread takes a snapshot of the registered graphics before
// the loader starts; the loader only delivers message 128 to that snapshot
// (never walking the object host, which the GUI thread changes freely) and
// shares nothing else but the running flag and the repaint request, which
// the next timer tick serves on the GUI thread. Graphics are deleted only
// after stopImageLoader (beforeDelete does so).
#include <condition_variable>
#include <mutex>

#include "OX_View/OX_ViewManImpl.h"
#include "OX_View/OX_GuiObject.h"
#include "OX_View/graphics/OX_Graphic.h"

namespace {

// Sleeps unless a stop is requested; false when stopped.
bool interruptibleSleep(std::stop_token stop, int32_t ms) {
    if (ms <= 0) return !stop.stop_requested();
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait_for(lock, stop, std::chrono::milliseconds(ms), [] { return false; });
    return !stop.stop_requested();
}

}  // namespace

bool OX_ViewMan::isImageLoaderRunning() const { return impl->imageLoaderRunning.load(); }

void OX_ViewMan::setImageLoaderDelays(int32_t initialMs, int32_t passMs) {
    impl->loaderInitialDelayMs = initialMs;
    impl->loaderPassDelayMs = passMs;
}

void OX_ViewMan::startImageLoader() {
    if (!presetsReady || !imageLoadRequested) return;
    bool idle = false;
    if (!impl->imageLoaderRunning.compare_exchange_strong(idle, true)) return;

    if (colourProfileChangeCount > 0) {
        if (graphics) {
            OX_STD::print("ColorProfileUpdated %d times: unload graphics", colourProfileChangeCount);
            graphics->releaseCached(true);
        }
        colourProfileChangeCount = 0;
    }
    imageLoadRequested = false;

    // An earlier loader has cleared the running flag and is ending: join it
    // rather than leaving it to repaint on its own.
    if (impl->imageLoaderThread.joinable()) impl->imageLoaderThread.join();

    impl->loaderSnapshot.clear();
    for (int32_t i = 0; objectHost && i < objectHost->getCount(); ++i) {
        const OX_ObjectHost::Entry entry = objectHost->entryAt(i);
        if (entry.mask & OX_GuiObject::kGraphicFlag) impl->loaderSnapshot.push_back(entry.object);
    }
    impl->loaderRedraw = redrawAfterImageLoad;
    redrawAfterImageLoad = false;

    try {
        impl->imageLoaderThread = std::jthread([this](std::stop_token stop) {
            // Linux allows 15 characters for a thread name.
            pthread_setname_np(pthread_self(), "vlr-imgload");
            imageLoaderMain(stop);
        });
    } catch (const std::system_error& error) {
        OX_STD::print("ERROR: could not start the image loader (%s); retrying on a later tick", error.what());
        impl->imageLoaderRunning.store(false);
        imageLoadRequested = true;
        redrawAfterImageLoad = impl->loaderRedraw;
    }
}

void OX_ViewMan::imageLoaderMain(const std::stop_token& stop) {
    if (!interruptibleSleep(stop, impl->loaderInitialDelayMs)) return;
    for (;;) {
        if (!impl->imageLoaderRunning.load()) break;
        uint32_t counter = 0;
        if (!interruptibleSleep(stop, impl->loaderPassDelayMs)) return;
        if (impl->imageLoaderRunning.load()) {
            for (OX_Object* object : impl->loaderSnapshot) object->receive(this, kMsgLoadBitmap, 0, &counter);
        }
        if (counter == 0) break;
    }
    impl->imageLoaderRunning.exchange(false);
    if (impl->loaderRedraw) impl->loaderRepaintPending.store(true);
}

void OX_ViewMan::stopImageLoader() {
    if (!impl->imageLoaderRunning.load()) return;
    impl->imageLoaderRunning.exchange(false);
    // Also wakes a loader in one of its waits, so stopping never waits them out.
    impl->imageLoaderThread.request_stop();
    if (impl->imageLoaderThread.joinable()) impl->imageLoaderThread.join();
}

void OX_ViewMan::joinImageLoader() {
    if (impl->imageLoaderThread.joinable()) impl->imageLoaderThread.join();
}
