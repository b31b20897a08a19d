#pragma once
// The subcommands of velorin-claphost, callable in-process by the tests.
// Each loads the .clap file itself, writes its report to `out` and its
// failures to `err`, and answers the process exit code (0 success, 1 failure,
// 2 usage). A thread-rule violation of the plug-in is a failure.
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "GestureLedger.h"

namespace claphost {

// Lists the entry, the plug-ins, the converters, the VST 3 and Audio Unit
// information, the preset-discovery factory, the entry's init/deinit
// balance and one instance's extensions and ports.
int runInfo(const std::string& pluginPath, std::ostream& out, std::ostream& err);

// Creates the first plug-in, optionally loads `inputState` (a state or a
// bare patch text) and writes its saved state to `outputPath`.
int runStateSave(const std::string& pluginPath, const std::string& outputPath, const std::string& inputState,
                 std::ostream& out, std::ostream& err);

// Creates the first plug-in, loads the state file and reports the program
// name; with `outputPath`, saves the state again there.
int runStateLoad(const std::string& pluginPath, const std::string& inputPath, const std::string& outputPath,
                 std::ostream& out, std::ostream& err);

struct RenderSettings {
    std::string patch;  // a state or patch text, or a ".vxp" preset (loaded through preset load)
    std::string midi;   // a standard MIDI file; empty: the built-in phrase
    std::string out = "velorin-demo.wav";  // empty: no file
    int32_t rate = 48000;
    int32_t block = 512;
    double seconds = 0.0;  // 0: the phrase's length
    int32_t held = 0;      // N held notes instead of the phrase
    double tempo = 120.0;
    int32_t program = -1;  // a MIDI program change at the start (0..127), or none
    // At stallAt seconds the host stops calling process for stallFor seconds
    // without deactivating the plug-in: the phrase's events of that time are
    // lost, the output is silent, the transport and steady time run on and
    // the host serves its main loop meanwhile. stallFor 0: no stall.
    double stallAt = 0.0;
    double stallFor = 0.0;
};

struct RenderResult {
    std::vector<float> left, right;
};

// Renders the phrase through the first plug-in: notes as CLAP note events,
// other MIDI messages as CLAP MIDI events and a playing transport, block by
// block on the host's audio thread; writes a 32-bit float stereo WAVE file
// and reports its duration, levels and render speed.
int runRender(const std::string& pluginPath, const RenderSettings& settings, std::ostream& out, std::ostream& err,
              RenderResult* result = nullptr);

// Lists every parameter (id, name, module, flags, range, value, text) and
// checks that each text reads back as the same value.
int runParams(const std::string& pluginPath, std::ostream& out, std::ostream& err);

// Indexes `folder` the way a host's preset indexer does: each provider of
// the preset-discovery factory is created and initialised (its file types
// and locations are listed), then every file of a declared type below the
// folder is described: name, plug-in ids, features, creators, description.
// Fails when the plug-in has no provider or a file could not be described.
int runPresets(const std::string& pluginPath, const std::string& folder, std::ostream& out, std::ostream& err);

struct EditorSettings {
    std::string out;        // the PNG file
    double scale = 1.0;     // pixels per point
    double seconds = 0.6;   // virtual time the editor runs after opening
    bool skinEdit = false;  // open with skin editing on (the edit panels, keys and saving)
    // Input after the opening time, steps separated by ';': "press X Y",
    // "drag X Y", "release X Y", "move X Y", "rpress X Y" and "rrelease X Y"
    // (the right button, which opens context menus), "wheel X Y DELTA", "key CODE",
    // "key CODE [MODIFIERS]" (Shift 1, Ctrl 2, Alt 4),
    // "advance SECONDS", "answer menu|alert|dialog|file TEXT" (X, Y in
    // pixels; an empty file answer cancels the open panel), "grab-lost" and
    // "unmap" (the press under way gets no release), "close" (the host
    // closes the editor; only "advance" may follow).
    std::string events;
};

struct EditorResult {
    uint32_t width = 0, height = 0;  // the surface in pixels
    uint32_t ticks = 0;              // view-timer ticks run
    // The editor's size at the end (get_size) and the size it last asked
    // the host for (request_resize; 0 x 0 when it asked for none), pixels.
    uint32_t finalWidth = 0, finalHeight = 0;
    uint32_t requestedWidth = 0, requestedHeight = 0;
    // The parameter events the plug-in sent at the host's flushes, one line
    // each: "begin ID", "value ID VALUE", "end ID".
    std::vector<std::string> parameterEvents;
    // The same begins and ends checked in pairs, up to the editor's close
    // at the end of the run (a run fails on an unpaired one).
    velorin_tool::GestureLedger gestures;
};

// Opens the first plug-in's editor headless through the plug-in's test
// extension, runs its view timer on a virtual clock, plays the input steps
// (flushing parameters whenever the plug-in asks), writes the surface and
// closes the editor; fails when a gesture the plug-in began or ended is
// unpaired.
int runEditor(const std::string& pluginPath, const EditorSettings& settings, std::ostream& out, std::ostream& err,
              EditorResult* result = nullptr);

struct WindowSettings {
    double scale = 1.0;
    // The loop runs this long after the editor opens, and again after the
    // steps (the idle stretch the cost is measured over).
    double seconds = 1.0;
    // Input through XTest at window coordinates, steps separated by ';':
    // "move X Y", "click X Y", "rclick X Y" (the right button), "press X Y"
    // and "release X Y" (the left button, a drag between), "key NAME"
    // (an X keysym name: Escape, Return, Down), "wait SECONDS", "shot FILE"
    // (what the screen shows over the window, a binary PPM file).
    std::string events;
    double stallSeconds = 0.05;  // a callback holding the loop longer is a stall
    // Off: the same run without the editor (no window, no steps), the idle
    // cost to compare with.
    bool editor = true;
};

struct WindowResult {
    uint32_t width = 0, height = 0;
    uint64_t callbacks = 0;
    double seconds = 0.0;             // the loop's time from opening to the end
    double secondsInCallbacks = 0.0;  // of which inside the plug-in's callbacks
    // The last stretch (the settle time after the steps), left alone: its
    // length, the process's CPU time and the time in callbacks meanwhile.
    double idleSeconds = 0.0, idleCpuSeconds = 0.0, idleSecondsInCallbacks = 0.0;
    uint64_t idleCallbacks = 0;
    std::string longest;              // the longest callback
    double longestSeconds = 0.0;
    std::vector<std::string> stalls;  // "what seconds" for each stall
};

// The real-window mode: opens the first plug-in's editor in a top-level
// window on $DISPLAY, runs the host's loop over its timers and descriptors,
// plays the steps and reports how long the plug-in's callbacks held the loop.
// Fails when one held it longer than the stall bound.
int runWindow(const std::string& pluginPath, const WindowSettings& settings, std::ostream& out, std::ostream& err,
              WindowResult* result = nullptr);

// The command line: argv without the program name.
int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace claphost
