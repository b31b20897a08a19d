#pragma once
// The editor's edits into the engine when the host's blocks do not take
// them, for the formats whose host tells no flush of its own (VST 2,
// VST 3): a block drains the editor's ring at its start; without blocks the
// main thread must, and it may only while no block can run. `processing`
// is the format's own word that the host processes (VST 2: resumed; VST 3:
// processing on): while it does not, no block comes and the main thread
// drains freely; while it does, only under the block watch's hold, once the
// watch found the host stopped.
//
// [main thread]
class OX_EditorParamCore;
class OX_HostBlockWatch;

namespace OX_IdleEditorDrain {

// The idle tick's part: the queued edits into the engine while the host
// does not process, or processes no more without saying so.
void drainWhileIdle(OX_EditorParamCore& edits, OX_HostBlockWatch& watch, bool processing);

// Before the state is taken for a save, so it holds the editor's last
// edits: a processing host's next block takes them within a few blocks'
// time, or this does (under the hold) when none comes.
void takeBeforeSave(OX_EditorParamCore& edits, OX_HostBlockWatch& watch, bool processing);

}  // namespace OX_IdleEditorDrain
