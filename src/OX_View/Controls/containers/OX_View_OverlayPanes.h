#pragma once
// Pop-up views (the modulation beam, MIDI learn, assignment tables) hide the
// editor's overlay panes while they are up and show them again afterwards.
// Only panes that the caller hid come back: a pane hidden before, or shown
// again by someone else meanwhile, is left alone.
//
// Threads: [main thread] only.
class OX_ViewMan;

// The caller's memory of which panes it hid: "GeneralLinkOVL",
// "PresetBrowserOVL", "TagPane" (entries 0, 1, 2).
struct OX_OverlayMemory {
    bool hidden[3] = {false, false, false};
};

void hideOverlayPanesTemporarily(OX_OverlayMemory& memory, bool shown, OX_ViewMan* viewMan);
