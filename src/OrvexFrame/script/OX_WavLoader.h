#pragma once
// Runs one wave script (".zkm"): a small line-by-line program that builds a
// wavetable of up to 256 single-cycle frames of 2048 samples in three tables
// (main, aux1, aux2), and optionally a set of spline curves.
//
//   NumFrames=64
//   Wave "sin(2*pi*phase)"
//   Spectrum Lowest=3 Highest=3 Blend=add "0.5"
//   Move Start=0 End=3 To=10
//
// The owner constructs a loader, calls runWaveScript once, reads the tables,
// frameCount, message and curves, and destroys it. Result codes of a run:
//   0 every line ran; 8 a line was refused by the parser; 9 an expression
//   did not compile or its bin range was empty; 10 an expression gave NaN;
//   11 an expression gave an infinite value; an import's own code when an
//   import failed (6, 7, 12 or 13, see importFrames). message then holds
//   "Error in Line %d: %s (%s)". Warnings (an Info text too long, an
//   Interpolate span too short, an Export that failed) go into message the
//   same way, and the run goes on.
//
// Threads: a loader is used by one thread at a time; the run blocks its
// caller. Nothing here runs on the render path.
#include <cstdint>
#include <memory>
#include <vector>

#include "OrvexFrame/dsp/OX_FFT.h"
#include "OrvexFrame/script/OX_BlendWave.h"
#include "spline/UnoSpline_Array.h"

namespace zk_CLP {
class commandSet;
class argumentParser;
}

class OX_WavLoader {
public:
    static constexpr int32_t kSamplesPerFrame = 2048;  // the fixed frame stride of every command
    static constexpr int32_t kMaxFrames = 256;
    static constexpr int32_t kMaxCurves = 256;  // curves one run may build
    static constexpr int32_t kMaxLineChars = 1023;
    static constexpr int32_t kMaxFitRounds = 1000;  // FitCurve's MaxRounds is limited to this

    // Command ids and table codes: four characters, first in the highest byte.
    static constexpr uint32_t kTableMain = OX_Blend::fourCC('m', 'a', 'i', 'n');
    static constexpr uint32_t kTableAux1 = OX_Blend::fourCC('a', 'u', 'x', '1');
    static constexpr uint32_t kTableAux2 = OX_Blend::fourCC('a', 'u', 'x', '2');

    // Result codes of runWaveScript and the generators.
    enum Result : int32_t {
        kOk = 0,
        kParseRefused = 8,
        kExpressionError = 9,
        kExpressionNaN = 10,
        kExpressionInfinite = 11,
        kImportFewerFrames = 6,  // the source has fewer cycles than From
        kImportShortCycle = 7,   // the source's cycles are shorter than 2 samples
        kImportFailed = 12,      // the frames do not fit, or the source did not load
        kImportTooDeep = 13,     // imports nest deeper than 6 scripts
        kExportFailed = 14,      // the file was refused or could not be written
    };

    // One spectral peak of the Morph interpolations: a partial with the shape
    // of its region. After extraction the positions refer to the shape store.
    struct Peak {
        int32_t bin;          // harmonic of the maximum; then its place in the store
        float pitch;          // log2 of the peak position (may end in .5)
        float magnitude;      // at bin
        float leftStep;       // taper decrease per harmonic to the left
        float rightStep;      // taper decrease per harmonic to the right
        int32_t regionStart;  // first harmonic of the region; then its start in the store
        int32_t regionEnd;    // last harmonic of the region; then its end in the store
        int32_t sourceStart;  // regionStart before extraction
        int32_t matchCount;   // peaks of the other frame matched to this one
        float weightSum;      // sum of their weights
    };
    static constexpr int32_t kMaxPeaks = 520;

    // Adds the shape of peak r, read from `shape` and tapered by its steps,
    // into `out` at the fractional position x0 with gain g; `limit` bounds
    // both the positions written and the shape indexes read.
    static void addPeakShape(float* out, const float* shape, float x0, const Peak& r, float g, int32_t limit);

    // One state of the expression filters (16 per command).
    struct FilterSlot {
        float ic1eq, ic2eq;  // integrator states
        float g, a1, a2, a3, k;
        float pitchOffset;
    };

    OX_WavLoader();
    ~OX_WavLoader();
    OX_WavLoader(const OX_WavLoader&) = delete;
    OX_WavLoader& operator=(const OX_WavLoader&) = delete;

    // Runs the script text. frameCapacity (1..256) sizes the tables;
    // samplesPerFrame is accepted for its callers, who all pass 2048: the
    // tables always hold 2048 samples per frame. progress, when given, moves
    // from just above 0.2 to 0.8 as the lines run. [caller's thread]
    int32_t runWaveScript(int32_t frameCapacity, int32_t samplesPerFrame, const char* script, float* progress);

    // The table a code selects: aux1, aux2, or main for any other code.
    float* tableFor(uint32_t code) const;
    float* frameOf(uint32_t code, int32_t frame) const { return tableFor(code) + frame * kSamplesPerFrame; }

    // Commands; each works on the fields below, clamped by the runner.
    void moveFrames();
    void normalizeFrames();
    void scriptifyFrame();
    void fitCurve();
    // mode 0 Wave, 1 Spectrum, 2 Phase. Returns 0, 9, 10 or 11.
    int32_t generateFromExpression(const char* expression, int32_t mode);
    // Import: reads the file argument (a WAV file or a script, relative to
    // the script's folder), stretches each cycle from From on to one frame
    // and blends it into frames Start..End of the target table. Returns 0,
    // kImportFewerFrames, kImportShortCycle, kImportFailed or kImportTooDeep.
    int32_t importFrames();
    // Writes a table of frames as a wavetable file (writeWavFile); its result.
    static bool writeWavetable(const struct OX_WaveRef& ref, const char* path, const char* name, const float* frames);
    // Export: writes the source table's frames in use as a mono float WAV
    // file named after the file argument, in the script's folder, with
    // message as its name. Returns 0 or kExportFailed (logged): a file
    // argument that leaves the script's folder is refused.
    int32_t exportFrames();
    // Interpolate: fills the frames strictly between Start and End of the
    // target table from the two end frames, by interpolationType.
    void interpolateFrames();

    // The generator's envelope (the expression function env).
    double envelopeAt(double t) const;
    // One step of the script's random generator: [0, 1).
    float nextRandom();
    // Sets the generator and fills frameRandom and sampleRandom from it.
    void seedRandom(uint32_t a);

    // Export writes files only while this is set. Scripts pasted or dropped
    // into the editor run with it cleared: text from the clipboard must not
    // be able to write files.
    bool allowFileWriting = true;

    // --- script state (read by the owner after a run) ---
    char scriptPath[512] = {};
    char scriptName[256] = {};  // shown in error messages
    float* mainTable = nullptr;
    float* aux1Table = nullptr;
    float* aux2Table = nullptr;
    int32_t importDepth = 0;
    char message[256] = {};  // Info text, a warning, or the error that stopped the run
    int32_t frameCount = 0;
    int32_t frameCapacity = 0;
    const char* fileName = nullptr;
    uint32_t importMode = 0;
    uint32_t blendMode = OX_Blend::kReplace;
    uint32_t sourceTable = 0;
    uint32_t targetTable = 0;
    int32_t startFrame = 0;
    int32_t endFrame = 255;
    int32_t lowestBin = 1;
    int32_t highestBin = 1023;
    int32_t direction = 0;
    int32_t toFrame = 0;
    int32_t seed = 0;
    uint32_t interpolationType = 0;
    int32_t weighting = 1;
    float interpolationThreshold = -60.0f;
    int32_t snippets = 500;
    uint32_t normalizeMetric = 0;
    float normalizeLevel = 0.0f;
    uint32_t normalizeBase = 0;
    uint32_t envelopeCurve = 0;
    float envelopeTimes[8] = {};
    float envelopeLevels[9] = {};
    float frameRandom[kMaxFrames] = {};
    float sampleRandom[kSamplesPerFrame] = {};
    int32_t maxHarmonics = 32;
    float scriptifyThreshold = -60.0f;
    FilterSlot filterSlots[16] = {};
    int32_t filterCalls = 0;
    OX_FFT fft;
    uint32_t randomState[2] = {0, 0};  // a, b
    std::vector<std::unique_ptr<UnoSpline::Array>> curves;
    float morphPositions[100] = {};

    // Curve, PX and FitCurve variables of the current run.
    int32_t curveId = 1;
    float morphPosition = 0.0f;
    int32_t morphType = 0;
    const char* pointXY = nullptr;
    const char* pointIV = nullptr;
    const char* pointOV = nullptr;
    const char* pointMV = nullptr;
    int32_t fitMaxPoints = 15;
    int32_t fitSimplifyTo = 2048;
    int32_t fitMaxRounds = 100;
    float fitMaxError = 0.00001f;
    // Index in curves of the curve the last Curve line chose; -1 before any
    // Curve line (PX then adds to the last curve), kNoCurve after a Curve
    // line that could not create its curve (PX then adds nothing).
    static constexpr int32_t kNoCurve = -2;
    int32_t selectedCurve = -1;

    // The state of one Wave, Spectrum or Phase command (internal).
    struct Generator;

private:
    friend struct Generator;

    void releaseTables();
    void declareCommands(zk_CLP::commandSet& set);
    void lineError(int32_t line, const char* text);
    void selectCurve();
    void addPoint();
    UnoSpline::Array* appendCurve(uint32_t id);

    zk_CLP::argumentParser* curveCommand_ = nullptr;  // of the running script, for its usage text
    const char* infoText_ = nullptr;
    const char* expression_ = nullptr;
    int32_t lineNumber_ = 0;

    // 16-byte aligned rows for the transforms and the generator.
    alignas(16) float spectrumRow_[kSamplesPerFrame];
    alignas(16) float workRow_[kSamplesPerFrame];
    alignas(16) float scratchRow_[kSamplesPerFrame];
};
