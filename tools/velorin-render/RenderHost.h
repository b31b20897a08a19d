#pragma once
// The engine's offline host: builds a product engine, loads a patch through
// the state path a host restore takes, plays a MIDI phrase into it block by
// block and collects the stereo output. velorin-render, the whole-engine
// tests and the benchmarks drive the engine through it.
//
// Threads: everything runs on the calling thread, which becomes the engine's
// main thread and its render thread (and the idle tick's, called by hand at a
// fixed interval of rendered audio).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MidiFile.h"
#include "OrvexFrame/params/OX_PatchReport.h"

class Velorin_AudioMan;
struct OX_Globals;

namespace velorin_render {

// The demonstration phrase from 0.5 s on: single notes, a chord, a pitch bend
// up and back and a mod-wheel sweep, then a second chord and its release:
// 7.5 s in all.
Phrase builtInPhrase(int32_t sampleRate);

// `notes` notes from C2 upwards held from 0.5 s (or a quarter of `seconds`
// when shorter; velocity 100), a pitch bend up and back and a mod-wheel
// sweep, released one second before the end of `seconds`.
Phrase heldNotesPhrase(int32_t sampleRate, int32_t notes, double seconds);
// The same with the given keys (each 0..127) at `velocity` (1..127).
Phrase heldNotesPhrase(int32_t sampleRate, const std::vector<uint8_t>& keys, uint8_t velocity, double seconds);
// The keys heldNotesPhrase holds for `notes` notes.
std::vector<uint8_t> heldKeys(int32_t notes);
// The level below which a tail counts as silence: -90 dBFS.
constexpr float kSilence = 3.1622776e-5f;

class Session;

struct Settings {
    int32_t sampleRate = 48000;
    int32_t blockSize = 512;
    double seconds = 0.0;       // 0: the phrase's length
    std::string patchText;      // empty: the built-in default patch (a text without a patch is refused)
    int32_t multiCore = -1;     // "VCC" "MuCore": -1 as the patch has it, else 0 or 1
    int32_t quality = -1;       // "Cordx" "Qly": -1 as the patch has it, 0 "Good", 1 "High"
    // The 16-sample base latency buffer for this engine: -1 as the user's
    // preference has it (on by default), 0 off (blocks that are no multiple
    // of 16 still go through it), 1 on.
    int32_t baseLatency = -1;
    bool idleTicks = true;      // an idle tick after each 50 ms of audio
    bool rest = true;           // the engine rests while silent (tests compare it off)
    // Silence rendered after the patch loads and before the phrase starts:
    // neither timed nor kept (a benchmark's warm-up; the phrase's frame 0
    // is the first frame after it).
    double warmupSeconds = 0.0;
    // After the duration, the render goes on while the sound rings (until a
    // whole second stays below kSilence), for at most this many seconds; the
    // file then ends a tenth of a second into that second.
    double tailSeconds = 0.0;
    // Called after the patch is loaded, before the first block. [the calling thread]
    std::function<void(const Session&)> patchLoaded;
    // Called between blocks with the rendered part of the duration, 0..1
    // (the tail counts as the end). [the calling thread]
    std::function<void(double)> progress;
    // Called right around each render call, on the render thread (a test
    // counts allocations there).
    std::function<void()> beforeRender, afterRender;
    // Where the output goes as it comes, when given: a long render keeps
    // only the last second and a little more (what the tail's end may still
    // drop), the result's levels are measured on the way, and its left and
    // right hold nothing at the end. False from the sink stops the render
    // with an error. [the calling thread]
    std::function<bool(const float* left, const float* right, int64_t frames)> sink;
};

// The largest absolute sample and the RMS level over both channels from
// `firstFrame` on; `finite` false when a sample is not a finite number.
struct Levels {
    float peak = 0.0f;
    double rms = 0.0;
    bool finite = true;
};

struct Result {
    bool ok = false;
    std::string error;
    // The frames kept: all of them, or with a sink only those not yet handed
    // to it (the first `handedOver` frames went there).
    std::vector<float> left, right;
    int64_t handedOver = 0;
    // With a sink: the levels of what it was handed, measured on the way.
    Levels levels, side;
    // Process CPU time spent in the engine's render calls, without the cost
    // of the clock reads around each call (their median, measured once).
    double cpuSeconds = 0.0;
    double wallSeconds = 0.0;   // wall-clock time of the render calls
    double noteSeconds = 0.0;   // seconds of held notes summed over the notes (at most 16 at once)
    double tailSeconds = 0.0;   // rendered after the duration
    bool tailCut = false;       // the tail limit ended the render while the sound still rang
    OX_PatchReport patch;       // what loading Settings::patchText could not use
    int64_t frames() const { return handedOver + static_cast<int64_t>(left.size()); }
};

// Renders the phrase. [the calling thread]
Result render(const Settings& settings, const Phrase& phrase);

// An engaged engine with its patch loaded, rendering on demand: the
// benchmarks keep one and time its blocks.
class Session {
public:
    explicit Session(const Settings& settings);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool ok() const { return failure.empty(); }
    const std::string& error() const { return failure; }
    // What loading the settings' patch text could not use.
    const OX_PatchReport& patchReport() const { return report; }
    // The engine's patch as the patch writer writes it (empty on failure).
    std::string patchText() const;
    // Renders the next `frames` frames in host blocks, delivering the
    // phrase's messages that fall due (each once), and appends the output
    // and the time spent to `out` when given.
    void run(const Phrase& phrase, int64_t frames, Result* out = nullptr);
    // Renders `frames` frames of silence in host blocks, outside the phrase's
    // time line: nothing is delivered, timed or kept.
    void warmUp(int64_t frames);
    int64_t getPosition() const { return position; }
    const Velorin_AudioMan& getEngine() const;
    // The engine and its render globals, for tests that change between
    // blocks what a host or an editor would (parameters, tempo, transport).
    Velorin_AudioMan& getEngine();
    OX_Globals* getGlobals() { return g; }

private:
    Settings s;
    std::string failure;
    OX_PatchReport report;
    std::unique_ptr<Velorin_AudioMan> engine;
    OX_Globals* g = nullptr;
    std::vector<float> outL, outR;
    int64_t position = 0;
    int64_t played = 0;  // messages before this frame went out
    size_t nextEvent = 0;
    int64_t idleFrames = 0;
    int64_t nextIdle = 0;
    double clockCost = -1.0;  // CPU seconds a pair of clock reads adds to a timed call; < 0 not measured yet

    void renderBlock(int32_t frames);
};

Levels measure(const Result& result, int64_t firstFrame = 0);
// The same of the side signal (left - right) / 2: 0 for a mono sound.
Levels measureSide(const Result& result, int64_t firstFrame = 0);

}  // namespace velorin_render
