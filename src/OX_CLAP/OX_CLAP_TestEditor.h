#pragma once
// A private extension of the plug-in for test hosts: the editor opened
// headless (no host window), driven by injected input on a virtual clock, and
// its surface written as a PNG file. Plain C, so a host that knows the plug-in
// only through its entry can use it.
//
// Positions are surface pixels (the editor's size times its scale), top-left
// origin. Modifiers are the physical keys: Shift 1, Ctrl 2, Alt 4.
// Threads: every function [main thread].
#include <cstdint>

#include "platform/clap/ClapAbi.h"

extern "C" {

#define VELORIN_EXT_TEST_EDITOR "com.z-ka.velorin.test-editor/1"

enum velorin_test_editor_mouse {
    VELORIN_TEST_EDITOR_PRESS = 0,
    VELORIN_TEST_EDITOR_DRAG = 1,
    VELORIN_TEST_EDITOR_RELEASE = 2,
    VELORIN_TEST_EDITOR_MOVE = 3,
};

enum velorin_test_editor_answer {
    VELORIN_TEST_EDITOR_MENU = 0,    // a title path ("File/Save") or an index
    VELORIN_TEST_EDITOR_ALERT = 1,   // a button label
    VELORIN_TEST_EDITOR_DIALOG = 2,  // the action the dialog is left with
    VELORIN_TEST_EDITOR_FILE = 3,    // the file chosen in the next open panel; "" cancels it
    VELORIN_TEST_EDITOR_TEXT = 4,    // text typed into the next text input, then committed
    VELORIN_TEST_EDITOR_TEXT_CANCEL = 5,  // text typed into the next text input, then cancelled
};

typedef struct velorin_test_editor {
    // Creates the editor without a window at `scale` pixels per point; its
    // view timer runs on the virtual clock of `advance`. The surface size in
    // pixels. False when an editor exists already or it could not be made.
    bool (*open)(const clap_plugin_t* plugin, double scale, uint32_t* width, uint32_t* height);
    // A press (button 1 left, 2 right), drag, release or move.
    void (*mouse)(const clap_plugin_t* plugin, uint32_t kind, double x, double y, uint32_t button,
                  uint32_t modifiers);
    void (*wheel)(const clap_plugin_t* plugin, double x, double y, double dx, double dy, uint32_t modifiers);
    // A Latin-1 character or one of the view's key codes (arrows -1..-4,
    // Delete -5, BackSpace -6, Return -7, Escape -8, Tab -9); true when the
    // editor took it.
    bool (*key)(const clap_plugin_t* plugin, int32_t key, uint32_t modifiers);
    // The editor's window gains or loses the focus; a click outside it.
    void (*focus)(const clap_plugin_t* plugin, bool focused);
    void (*click_outside)(const clap_plugin_t* plugin);
    // Moves the virtual clock on: every view-timer tick that falls due runs
    // (each behind one pass of the main run loop). Answers the ticks run.
    uint32_t (*advance)(const clap_plugin_t* plugin, double seconds);
    // Queues the answer for the next menu, alert or dialog the editor shows;
    // a described dialog that is up is left at once through its button with
    // that action (false when it has none).
    bool (*answer)(const clap_plugin_t* plugin, uint32_t kind, const char* answer);
    // Writes the editor's surface (straight R,G,B,A) as a PNG file.
    bool (*write_png)(const clap_plugin_t* plugin, const char* path);
    // The name of the cursor the editor shows ("System.Arrow" for none);
    // valid until the next call. Null without a headless editor.
    const char* (*cursor)(const clap_plugin_t* plugin);
    // Text inputs that opened without a queued answer (and were cancelled).
    uint32_t (*unanswered_text_inputs)(const clap_plugin_t* plugin);
    // Files dragged from another application and dropped at (x, y) with the
    // modifiers; `operations` are the ones the source allows (copy 1, link 2,
    // generic 4, move 16). True when a control took the drop.
    bool (*drop_files)(const clap_plugin_t* plugin, const char* const* paths, uint32_t count, double x, double y,
                       uint32_t modifiers, uint32_t operations);
    // Turns skin editing (the edit-mode panels, keys and saving) on or off
    // for the editors opened from now on; false without an engine.
    bool (*set_skin_editing)(const clap_plugin_t* plugin, bool enabled);
    // The press under way ends without its release, as when another window
    // takes the pointer grab or the editor's window is unmapped.
    void (*pointer_lost)(const clap_plugin_t* plugin);
} velorin_test_editor_t;

}  // extern "C"
