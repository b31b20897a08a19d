#pragma once
// OX_Oscilloscope ("Scope1: Scope1"): turns a stretch of a signal (the mean
// of a channel pair, one channel, or a modulation source) into a plot of 512
// display points (average, maximum and minimum, one byte each), waits for a
// trigger of two threshold crossings before each sweep, and serves the plot
// as the data of its "Plot" parameter with an "Update" flag that tells the
// editor a new plot is ready.
//
// Only an editor shows the plot, so the scope draws only while one is open
// (setShown, an atomic flag each call reads once). A call without an editor
// only measures the frequency (when asked to) and marks the sweep to start
// afresh, so an editor that opens during a note sees the trace from its
// first call on; the published plots meanwhile stay the last ones shown.
//
// Threads: the procedure runs on the audio thread (main circuit). After a
// call that changed the shown record's plots it publishes them whole
// (OX_PublishedBlock): the editor's timer and a state saved meanwhile read
// that copy, never the plot being drawn. The frequency measurement logs no
// line from the audio thread: it publishes its last result, which
// reportFrequency logs from a thread that may.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/engine/OX_PublishedBlock.h"

class OX_Oscilloscope : public OX_AudioObject {
public:
    enum Parameter : int32_t {
        kMode = 0,
        kFrequency,
        kScale,
        kUpdate,
        kPlot,
        kInput,
        kCrossing1,
        kCrossing2,
        kPitchCrossings,
        kModSource,
        kParameterCount
    };
    enum DisplayMode : int32_t { kContinuous = 0, kBuffered = 1 };
    enum Input : int32_t { kMean = 0, kFirst, kSecond, kModulation };
    static constexpr int32_t kPoints = 512;
    static constexpr int32_t kPlotBytes = 3 * kPoints;  // averages, maxima, minima
    static constexpr uint8_t kZeroLine = 127;

    struct Parameters {
        int32_t mode;
        float frequency;
        float scale;
        int32_t input;
        float crossing1, crossing2;
        int32_t pitchCrossings;
        int32_t modSource;
    };
    static_assert(sizeof(Parameters) == 32, "the scope's parameter block is 32 bytes");

    struct Voice {
        uint8_t plot[2][kPlotBytes];
        int32_t selector;  // right after the plots: the two are published as they lie
        float maximum, minimum, sum;
        int32_t gathered;
        int32_t position;  // 0..512; 512: the sweep is complete, the trigger awaited
        float previous;
        int32_t armed;
        int32_t resetRequest;
        float previousFirst;
        int32_t crossings;
        int32_t samples;
    };
    static_assert(sizeof(Voice) == 3120, "the scope's record is 3120 bytes");

    // [engaging thread]
    OX_Oscilloscope(OX_EngineServices* engine, const char* name);
    ~OX_Oscilloscope() override;

    int32_t getStaticStateSize() override { return int32_t(sizeof(Voice)); }
    int32_t getInstanceStateSize() override { return int32_t(sizeof(Parameters)); }
    const ParamInfo* getParameterInfo(int32_t index) override;
    int32_t getValueNames(int32_t index, const OX_String32** names) override;
    void* getParameterPointer(int32_t index) override;
    // Index 4 ("Plot"): clears "Update" and answers the plot to show (in
    // "Buffered" mode never the buffer being drawn). [main thread]
    void* getParameterData(int32_t index) override;
    // Index 4 ("Plot"): as getParameterData, from the last published plots;
    // false before the first publication. [any thread except audio]
    bool readPublishedData(int32_t index, void* out, int32_t size) override;
    void parameterChanged(int32_t* index, float* value, float* context) override;
    OX_ProcessFunction getProcessFunction(OX_Globals* globals) override;
    void initState(OX_Globals* globals) override;
    void stateReady() override;
    // A note restarts the display at once. [audio thread]
    void receiveGateFields(int32_t* voice, int32_t* gateType, float* velocity, float* pitch,
                           OX_Globals* globals) override;

    // The plot byte of a value: 0 below -1, 254 above 1, else (y + 1) 127 rounded.
    // Inline: the drawing loop asks three of these per display point.
    static uint8_t plotByte(float y) {
        if (!(y >= -1.0f)) return 0;
        if (y > 1.0f) return 254;
        return uint8_t(int32_t((y + 1.0f) * 127.0f + 0.5f));
    }
    // out[i] = plotByte(y[i]) for `count` values, four at a time where the
    // processor has the lanes: a call's points are gathered first and made
    // into bytes together.
    static void plotBytes(const float* y, uint8_t* out, int32_t count);
    // Samples per display point: 2^frq fs / 512, at least 1.
    static int32_t samplesPerPoint(float frequencyParameter, float sampleRate);

    // The last frequency measured with "pc" above 0 (0: none yet), and the
    // number of measurements so far. [any thread]
    float getMeasuredFrequency() const { return measuredFrequency.load(std::memory_order_relaxed); }
    [[nodiscard]] uint32_t getMeasurementCount() const { return measurements.load(std::memory_order_relaxed); }
    // Logs "frequency %f" once per new measurement. [main thread]
    void reportFrequency();

    // Whether an editor shows the plot (false until one says so). [any thread]
    void setShown(bool on) { shown.store(on, std::memory_order_relaxed); }
    bool isShown() const { return shown.load(std::memory_order_relaxed); }

    float getUpdate() const { return std::atomic_ref<float>(const_cast<float&>(update)).load(std::memory_order_relaxed); }
    Parameters* params() const { return static_cast<Parameters*>(instanceState); }

    static void processScope(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* g);
    // A finished sweep waiting for a trigger its silent input cannot arm:
    // a call only counts the samples of the frequency measurement.
    RestKind restKind(OX_ModuleEntry* entry, OX_Globals* globals) override;
    void rest(int32_t firstChunk, int32_t chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) override;

private:
    void requestReset();
    // The frequency measurement over `count` values of the first channel
    // (or the source), 2^pitchCrossings rising zero crossings a result.
    // [audio thread]
    void measureFrequency(Voice* R, const float* first, int32_t count, int32_t pitchCrossings, float fs);
    // Publishes record `R`'s plots when it is the shown one (record 0).
    // [audio thread; the engaging thread before the render runs]
    void publishPlots(const Voice* R);

    // The shown record's two plots and its selector, as its last call that
    // changed them left them.
    struct Plots {
        uint8_t plot[2][kPlotBytes];
        int32_t selector;
    };
    static_assert(sizeof(Plots) % 4 == 0, "the published plots are whole words");
    static_assert(offsetof(Plots, selector) == offsetof(Voice, selector) && offsetof(Plots, plot) == offsetof(Voice, plot),
                  "a record's plots and selector lie as the published ones do");
    OX_PublishedBlock<int32_t(sizeof(Plots) / 4)> published;

    float update = 0.0f;  // "Update": 1 when a new plot is ready
    std::atomic<bool> shown{false};
    std::atomic<float> measuredFrequency{0.0f};
    std::atomic<uint32_t> measurements{0};
    uint32_t reportedMeasurements = 0;
};
