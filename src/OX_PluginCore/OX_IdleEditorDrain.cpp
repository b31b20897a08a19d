#include "OX_PluginCore/OX_IdleEditorDrain.h"

#include "OX_PluginCore/OX_EditorParamCore.h"
#include "OX_PluginCore/OX_HostBlockWatch.h"

namespace OX_IdleEditorDrain {

namespace {

// The queued edits into the engine now: freely while the host does not
// process, else only under the block watch's hold (nothing while a block
// runs).
void drainNow(OX_EditorParamCore& edits, OX_HostBlockWatch& watch, bool processing) {
    if (!processing) {
        edits.drainToEngine(nullptr);
        return;
    }
    if (!watch.holdEngine()) return;
    edits.drainToEngine(nullptr);
    watch.releaseEngine();
}

}  // namespace

void drainWhileIdle(OX_EditorParamCore& edits, OX_HostBlockWatch& watch, bool processing) {
    if (processing && (!watch.isStalled() || !edits.hasQueuedEvents())) return;
    drainNow(edits, watch, processing);
}

void takeBeforeSave(OX_EditorParamCore& edits, OX_HostBlockWatch& watch, bool processing) {
    if (processing) {
        if (!edits.hasQueuedEvents()) return;
        if (watch.waitUntil([&edits] { return !edits.hasQueuedEvents(); })) return;
    }
    drainNow(edits, watch, processing);
}

}  // namespace OX_IdleEditorDrain
