#include "OX_PluginCore/OX_IdleEditorDrain.h"

#include "OX_PluginCore/OX_EditorParamCore.h"
#include "OX_PluginCore/OX_HostBlockWatch.h"

namespace OX_IdleEditorDrain {

void drainWhileIdle(OX_EditorParamCore& edits, OX_HostBlockWatch& watch, bool processing) {
    if (!processing) {
        edits.drainToEngine(nullptr);
        return;
    }
    if (!watch.isStalled() || !edits.hasQueuedEvents() || !watch.holdEngine()) return;
    edits.drainToEngine(nullptr);
    watch.releaseEngine();
}

void takeBeforeSave(OX_EditorParamCore& edits, OX_HostBlockWatch& watch, bool processing) {
    if (!processing) {
        edits.drainToEngine(nullptr);
        return;
    }
    if (!edits.hasQueuedEvents()) return;
    if (watch.waitUntil([&edits] { return !edits.hasQueuedEvents(); })) return;
    if (!watch.holdEngine()) return;
    edits.drainToEngine(nullptr);
    watch.releaseEngine();
}

}  // namespace OX_IdleEditorDrain
