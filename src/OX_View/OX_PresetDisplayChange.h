#pragma once
#include <cstdint>

// A preset list's display change: what a list shows (its rows, names,
// marks, selected folder) changed, no parameter did. It travels as message
// 71 from the root control to the controls that show presets, each redrawing
// what it shows; the view manager, which reads 71 from anything else as a
// request to refresh every control from the engine (and repaint the whole
// editor), requests no refresh for it.
//
// Threads: the editor's main thread.
class OX_ViewMan;

// `argument` is the message's flag (1: the lists bring the current preset's
// row into view).
void broadcastPresetDisplayChange(OX_ViewMan& viewMan, const void* moduleName, int32_t argument = 0);
