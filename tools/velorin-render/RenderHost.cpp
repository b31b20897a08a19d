/*
 * Plays a timed MIDI phrase through one synthesizer engine, block by block, and gathers stereo
 * audio, timings and levels. render() checks the settings, builds a Session that sets up the
 * engine and its patch, warms it up, then runs the phrase in slices and, if asked, follows the
 * tail into silence. Session carries its frame position and next event from one run() to the next,
 * so a phrase must be sorted and stay the same between calls. With a sink, audio leaves the front
 * of the result as it is made, and levels are summed on the way out.
 */
#include "RenderHost.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

#include "OrvexFrame/engine/OX_Globals.h"
#include "OrvexFrame/engine/OX_MidiEvent.h"
#include "OrvexFrame/params/OX_ParaMan.h"
#include "product/Velorin_AudioMan.h"

namespace velorin_render {

namespace {

// Spacing of the idle ticks in rendered audio, not in real time: 2400 frames at 48 kHz.
constexpr double kIdleSeconds = 0.05;
// The message in checkSettings() spells this limit out, so the two change together.
constexpr int32_t kMaxBlock = 8192;
// Caps the note count in heldNoteSeconds(); it does not set a limit in the engine.
constexpr int32_t kVoiceLimit = 16;
// Where the built-in phrases start: a moment of silence before the first
// note (a note at the very first frame sounds as well).
constexpr double kLeadIn = 0.5;

// CPU time of the whole process, so work done on other threads is counted too and the figure can
// exceed the wall time.
double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The process CPU clock is a system call: part of each read lands inside the
// interval it bounds. The median of back-to-back pairs is that part.
double clockReadCost() {
    // An odd count gives a true middle element, index 200, and the median ignores the few pairs
    // that were interrupted.
    constexpr int kPairs = 401;
    double d[kPairs];
    for (double& v : d) {
        const double a = processCpuSeconds();
        v = processCpuSeconds() - a;
    }
    std::nth_element(d, d + kPairs / 2, d + kPairs);
    return d[kPairs / 2];
}

// A parameter the settings override, through the engine as a host sets it.
void overrideParameter(Velorin_AudioMan& engine, const char* module, const char* name, int32_t value) {
    // A negative setting means that the value from the patch stays. A name the engine does not
    // find is passed over silently.
    if (value < 0) return;
    const int32_t index = engine.findParameterIndex(module, name);
    if (index >= 0) engine.setParameterValue(index, false, static_cast<float>(value));
}

// Hands one message to the engine `offset` samples into the next block.
void deliver(Velorin_AudioMan& engine, const TimedMidi& m, int32_t offset) {
    // The mod wheel goes in as the engine's own event, so the phrase means
    // the same whatever controller assignments the user's preferences hold.
    if ((m.bytes[0] & 0xF0) == 0xB0 && m.bytes[1] == 1 && m.length == 3) {
        engine.queueEvent(OXET_ModWheel, m.bytes[0] & 15, offset, 1.0f, static_cast<float>(m.bytes[2]) / 127.0f);
        return;
    }
    engine.processMidiBytes(m.bytes, m.length, offset);
}

// Seconds of held notes summed over the notes, at most 16 at once.
double heldNoteSeconds(const Phrase& phrase, int64_t frames, int32_t sampleRate) {
    // One sweep over the sorted events adds (notes held) x (frames since the previous event). At
    // 48 kHz, a note over frames 0 to 48000 and a second from 24000 to 48000 give 24000 + 2 x
    // 24000 = 72000 note frames, or 1.5 seconds.
    bool held[16][128] = {};
    int32_t count = 0;
    int64_t last = 0;
    double noteFrames = 0.0;
    for (const TimedMidi& m : phrase.events) {
        // Events past the end collapse onto the last frame and so add no time.
        const int64_t at = std::clamp<int64_t>(m.frame, 0, frames);
        noteFrames += static_cast<double>(std::min(count, kVoiceLimit)) * static_cast<double>(at - last);
        last = at;
        const int32_t kind = m.bytes[0] & 0xF0, channel = m.bytes[0] & 15, key = m.bytes[1] & 127;
        const bool on = kind == 0x90 && m.bytes[2] > 0;
        const bool off = kind == 0x80 || (kind == 0x90 && m.bytes[2] == 0);
        // A repeated note-on does not count twice and a stray note-off cannot push the count below
        // zero. The count itself is not capped, only its use is: going from 20 held notes to 17
        // still counts as 16.
        if (on && !held[channel][key]) ++count;
        if (off && held[channel][key]) --count;
        if (on || off) held[channel][key] = on;
    }
    // Notes without a note-off are held up to the last frame.
    noteFrames += static_cast<double>(std::min(count, kVoiceLimit)) * static_cast<double>(frames - last);
    return noteFrames / sampleRate;
}

}  // namespace

namespace {

// The first half of `length` carries the bend and the second half the wheel, 51 messages each.
// Both end at rest, so the notes that follow are not bent or modulated.
void addBendAndWheel(Phrase& p, int32_t rate, double start, double length) {
    // Pitch bend up a whole bend range and back, then the mod wheel up and down.
    const int32_t steps = 25;
    for (int32_t i = 0; i <= 2 * steps; ++i) {
        const double x = i <= steps ? double(i) / steps : double(2 * steps - i) / steps;
        // Pitch bend is a 14-bit value centred on 8192, sent low seven bits first: x = 0 gives
        // bytes 0, 64 and x = 1 gives 16383, bytes 127, 127.
        const int32_t bend = 8192 + static_cast<int32_t>(std::lround(x * 8191.0));
        p.add(start + 0.5 * length * i / (2 * steps), rate, 0xE0, uint8_t(bend & 127), uint8_t(bend >> 7));
    }
    for (int32_t i = 0; i <= 2 * steps; ++i) {
        const double x = i <= steps ? double(i) / steps : double(2 * steps - i) / steps;
        p.add(start + 0.5 * length + 0.5 * length * i / (2 * steps), rate, 0xB0, 1,
              uint8_t(std::lround(x * 127.0)));
    }
}

}  // namespace

// Four melody notes from 0.5 s, a chord from 2.1 to 4.5 s with bend and wheel moving inside it,
// and a second chord from 4.7 to 6.3 s. The end at 7.5 s leaves 1.2 s for the release.
Phrase builtInPhrase(int32_t rate) {
    Phrase p;
    const uint8_t melody[] = {60, 64, 67, 72};
    for (int32_t i = 0; i < 4; ++i) {
        p.add(kLeadIn + 0.4 * i, rate, 0x90, melody[i], 100);
        p.add(kLeadIn + 0.4 * i + 0.35, rate, 0x80, melody[i], 0);
    }
    const uint8_t chord1[] = {48, 60, 64, 67, 72};
    for (uint8_t key : chord1) {
        p.add(kLeadIn + 1.6, rate, 0x90, key, 90);
        p.add(kLeadIn + 4.0, rate, 0x80, key, 0);
    }
    addBendAndWheel(p, rate, kLeadIn + 2.0, 1.8);
    const uint8_t chord2[] = {41, 57, 60, 65, 69};
    for (uint8_t key : chord2) {
        p.add(kLeadIn + 4.2, rate, 0x90, key, 80);
        p.add(kLeadIn + 5.8, rate, 0x80, key, 0);
    }
    p.seconds = kLeadIn + 7.0;
    // Needed because the events were added part by part: the first chord's note-offs precede the
    // bend messages in the list but come later in time.
    p.sort();
    return p;
}

std::vector<uint8_t> heldKeys(int32_t notes) {
    // Spread over five octaves from C2 so that the chord stays playable.
    static const uint8_t kSteps[] = {0, 4, 7, 11, 14, 16, 19, 23, 26, 28, 31, 35, 38, 40, 43, 47};
    std::vector<uint8_t> keys;
    // Every 16 notes the step table starts over an octave higher: n = 15 gives 36 + 47 = 83 and n
    // = 16 gives 36 + 0 + 12 = 48. The highest key, at n = 63, is 119.
    for (int32_t n = 0; n < std::clamp(notes, 0, 64); ++n)
        keys.push_back(uint8_t(std::min(36 + kSteps[n % 16] + 12 * (n / 16), 127)));
    return keys;
}

Phrase heldNotesPhrase(int32_t rate, int32_t notes, double seconds) {
    return heldNotesPhrase(rate, heldKeys(notes), 100, seconds);
}

Phrase heldNotesPhrase(int32_t rate, const std::vector<uint8_t>& keys, uint8_t velocity, double seconds) {
    Phrase p;
    // Phrases shorter than two seconds get a shorter lead-in: one second starts its notes at 0.25
    // s.
    const double start = std::min(kLeadIn, 0.25 * seconds);
    for (const uint8_t key : keys) {
        // Velocity is kept at 1 or more because a note-on with velocity 0 means note-off.
        p.add(start, rate, 0x90, key & 127, std::clamp<uint8_t>(velocity, 1, 127));
        // Notes end a second before the phrase does, but not before they start. In a one-second
        // phrase both land on the same frame, and the stable sort keeps the note-on first because
        // it was added first.
        p.add(std::max(start, seconds - 1.0), rate, 0x80, key & 127, 0);
    }
    addBendAndWheel(p, rate, start + 0.1 * seconds, 0.4 * seconds);
    p.seconds = seconds;
    p.sort();
    return p;
}

std::string checkSettings(const Settings& s) {
    if (s.sampleRate < 8000 || s.sampleRate > 384000) return "sample rate outside 8000..384000";
    if (s.blockSize < 1 || s.blockSize > kMaxBlock) return "block size outside 1..8192";
    // Written as a negated range so that NaN, which fails both comparisons, is refused as well.
    if (!(s.warmupSeconds >= 0.0 && s.warmupSeconds <= 3600.0)) return "warm-up outside 0..3600 seconds";
    return {};
}

// Each failure returns early with `failure` set. After refused settings there is no engine at all,
// which is why the destructor and patchText() test for it.
Session::Session(const Settings& settings) : s(settings) {
    failure = checkSettings(s);
    if (!failure.empty()) return;
    engine = std::make_unique<Velorin_AudioMan>(Velorin_AudioMan::kPlugInID);
    engine->engage();
    g = engine->getGlobals();
    if (!g) {
        failure = "the engine did not engage";
        return;
    }
    g->setSampleRate(s.sampleRate);
    if (s.patchText.empty()) {
        engine->loadDefaultPatch();
    } else {
        auto* core = dynamic_cast<OX_ParaMan*>(engine->getParameterCore());
        // The report is attached for this one load and detached right after, so later loads do not
        // write into it.
        if (core) core->setPatchReport(&report);
        engine->setStateInfo(s.patchText.data(), static_cast<int32_t>(s.patchText.size()), 0);
        if (core) core->setPatchReport(nullptr);
        // Tested before the general check so that a patch of another product is reported by that
        // product's name.
        if (report.foreignProduct) {
            failure = "is a patch of \"" + report.product + "\", not of Velorin";
            return;
        }
        if (!report.foundPatch()) {
            failure = "is not a patch: no \"#cm=\" line names a module of Velorin";
            return;
        }
    }
    // These come after the patch has loaded, since the load would otherwise overwrite them.
    overrideParameter(*engine, "VCC", "MuCore", s.multiCore);
    overrideParameter(*engine, "Cordx", "Qly", s.quality);
    if (s.baseLatency >= 0) engine->setPreferenceValue(1, s.baseLatency ? 1 : 0);
    engine->setRestAllowed(s.rest);
    // The modules take the sample rate when the next block starts.
    engine->reset();
    // Sized once for the largest block; a shorter last block fills only the front.
    outL.resize(static_cast<size_t>(s.blockSize));
    outR.resize(static_cast<size_t>(s.blockSize));
    idleFrames = static_cast<int64_t>(kIdleSeconds * s.sampleRate);
    nextIdle = idleFrames;
}

std::string Session::patchText() const {
    if (!engine || !ok()) return {};
    int32_t length = 0;
    const char* text = engine->getStateInfo(&length, 0, nullptr);
    return text && length > 0 ? std::string(text, static_cast<size_t>(length)) : std::string();
}

Session::~Session() {
    if (engine) engine->disengage();
}

void Session::renderBlock(int32_t n) {
    // All sixteen slots are cleared for each block, then two outputs are set, so the engine sees
    // no input or side chain and no pointer left from earlier.
    for (int32_t c = 0; c < 16; ++c) g->inputs[c] = g->outputs[c] = g->sideChain[c] = nullptr;
    g->outputs[0] = outL.data();
    g->outputs[1] = outR.data();
    g->blockLength = n;
    if (s.beforeRender) s.beforeRender();
    engine->render();
    if (s.afterRender) s.afterRender();
}

void Session::run(const Phrase& phrase, int64_t frames, Result* out) {
    if (!ok() || frames <= 0) return;
    // A negative clockCost means not measured yet; the cost is found once, and only when a caller
    // wants timings.
    if (out && clockCost < 0.0) clockCost = clockReadCost();
    const int64_t end = position + frames;
    while (position < end) {
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(s.blockSize, end - position));
        // Takes the events before the end of this block. With position 512 and n = 256, a message
        // at frame 600 is delivered at offset 88.
        while (nextEvent < phrase.events.size() && phrase.events[nextEvent].frame < position + n) {
            const TimedMidi& m = phrase.events[nextEvent++];
            // Messages from before the point where the previous run ended are consumed without
            // being played.
            if (m.frame >= played) deliver(*engine, m, static_cast<int32_t>(std::max<int64_t>(m.frame - position, 0)));
        }
        // The CPU readings enclose the wall readings, so the slow CPU clock call does not inflate
        // the wall time.
        const double cpu0 = out ? processCpuSeconds() : 0.0;
        const auto wall0 = std::chrono::steady_clock::now();
        renderBlock(n);
        if (out) {
            out->wallSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
            // On a very short block the subtracted clock cost can exceed the measured time, hence
            // the floor at zero.
            out->cpuSeconds += std::max(processCpuSeconds() - cpu0 - clockCost, 0.0);
            out->left.insert(out->left.end(), outL.begin(), outL.begin() + n);
            out->right.insert(out->right.end(), outR.begin(), outR.begin() + n);
        }
        position += n;
        // Runs after the timings are taken, so idle work is not charged to rendering. At most one
        // tick follows a block, even if the block spans several intervals.
        if (s.idleTicks && position >= nextIdle) {
            engine->processIdleTick();
            nextIdle += idleFrames;
        }
    }
    played = position;
}

const Velorin_AudioMan& Session::getEngine() const { return *engine; }

Velorin_AudioMan& Session::getEngine() { return *engine; }

// Renders without events and drops the audio. Neither the position nor nextIdle moves, so frame 0
// of the phrase is still the first frame of the following run().
void Session::warmUp(int64_t frames) {
    if (!ok()) return;
    int64_t idleDue = idleFrames;
    for (int64_t done = 0; done < frames;) {
        const int32_t n = static_cast<int32_t>(std::min<int64_t>(s.blockSize, frames - done));
        renderBlock(n);
        done += n;
        if (s.idleTicks && done >= idleDue) {
            engine->processIdleTick();
            idleDue += idleFrames;
        }
    }
}

namespace {

// Peak and RMS over the frames handed to a sink, as measure() and
// measureSide() give them over a whole result.
struct LevelMeter {
    Levels levels;
    double sum = 0.0;
    int64_t count = 0;
    // Non-finite samples only clear the flag; letting one into the sum would turn the whole RMS
    // into NaN or infinity.
    void add(float v) {
        if (!std::isfinite(v)) {
            levels.finite = false;
            return;
        }
        levels.peak = std::max(levels.peak, std::fabs(v));
        sum += static_cast<double>(v) * v;
        ++count;
    }
    Levels result() const {
        Levels l = levels;
        l.rms = count ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
        return l;
    }
};

}  // namespace

Result render(const Settings& s, const Phrase& phrase) {
    Result result;
    // A duration of zero or less in the settings means the phrase's own length.
    const double seconds = s.seconds > 0.0 ? s.seconds : phrase.seconds;
    result.error = checkSettings(s);
    if (result.error.empty() && (!(seconds > 0.0) || seconds > 3600.0)) result.error = "duration outside 0..3600 seconds";
    if (result.error.empty() && !(s.tailSeconds >= 0.0 && s.tailSeconds <= 3600.0))
        result.error = "tail outside 0..3600 seconds";
    if (!result.error.empty()) return result;
    int64_t total = static_cast<int64_t>(std::llround(seconds * s.sampleRate));
    // Zero means no tail. Otherwise the total is rounded up to whole blocks: 48000 frames at a
    // block size of 512 become 94 blocks, 48128 frames.
    const int64_t tailLimit = static_cast<int64_t>(std::llround(s.tailSeconds * s.sampleRate));
    // With a tail the render goes on in whole blocks, so the duration ends
    // on a block boundary.
    if (tailLimit > 0) total = (total + s.blockSize - 1) / s.blockSize * s.blockSize;
    Session session(s);
    // Copied before the check below, so a caller also gets the report for a patch that was
    // refused.
    result.patch = session.patchReport();
    if (!session.ok()) {
        result.error = session.error();
        return result;
    }
    if (s.patchLoaded) s.patchLoaded(session);
    session.warmUp(static_cast<int64_t>(std::llround(s.warmupSeconds * s.sampleRate)));
    // Slices of whole host blocks (about a twentieth of a second) between
    // progress reports; the blocks are the same as in one run.
    const int64_t slice = std::max<int64_t>(1, (s.sampleRate / 20 + s.blockSize - 1) / s.blockSize) * s.blockSize;
    // The tail ends within its last quiet second: with a sink, that second
    // and a slice more are held back until the end is known; the rest goes.
    const int64_t window = s.sampleRate;
    // At 48 kHz and 512-frame blocks a slice is 5 blocks, 2560 frames, so 50560 frames are held
    // back.
    const int64_t holdBack = window + slice;
    if (!s.sink) {
        result.left.reserve(static_cast<size_t>(total));
        result.right.reserve(static_cast<size_t>(total));
    }
    LevelMeter main, side;
    bool sinkFailed = false;
    // Hands the kept frames before `end` to the sink; while rendering only
    // once a few held-back lengths have gathered (each hand-over moves what
    // stays to the front).
    const auto handOver = [&](int64_t end, bool last = false) {
        const int64_t n = end - result.handedOver;
        // Waiting for three held-back lengths keeps the cost of moving the remainder low; `last`
        // skips that wait for the final hand-over.
        if (!s.sink || n <= 0 || sinkFailed || (!last && n < 3 * holdBack)) return;
        const auto count = static_cast<size_t>(n);
        for (size_t i = 0; i < count; ++i) {
            // Levels are taken here because these frames are erased just below.
            main.add(result.left[i]);
            main.add(result.right[i]);
            side.add(0.5f * (result.left[i] - result.right[i]));
        }
        if (!s.sink(result.left.data(), result.right.data(), n)) sinkFailed = true;
        result.left.erase(result.left.begin(), result.left.begin() + static_cast<std::ptrdiff_t>(count));
        result.right.erase(result.right.begin(), result.right.begin() + static_cast<std::ptrdiff_t>(count));
        result.handedOver = end;
    };
    // Frame numbers count from the start of the render, while the vectors begin at handedOver; an
    // earlier frame is no longer there to read.
    const auto left = [&](int64_t frame) { return result.left[static_cast<size_t>(frame - result.handedOver)]; };
    const auto right = [&](int64_t frame) { return result.right[static_cast<size_t>(frame - result.handedOver)]; };
    // The frame after the last one not below -90 dBFS, among those scanned.
    int64_t quietFrom = 0;
    // Looks at the new frames only. The negated comparison makes a NaN sample count as loud, so it
    // cannot pass for silence.
    const auto scan = [&](int64_t from) {
        for (int64_t i = std::max(from, result.handedOver); i < result.frames(); ++i)
            if (!(std::fabs(left(i)) < kSilence && std::fabs(right(i)) < kSilence)) quietFrom = i + 1;
    };
    while (session.getPosition() < total && !sinkFailed) {
        const int64_t before = result.frames();
        session.run(phrase, std::min(slice, total - session.getPosition()), &result);
        // Scanning has to come before the hand-over, which may erase frames.
        if (tailLimit > 0) scan(before);
        handOver(result.frames() - holdBack);
        if (s.progress) s.progress(static_cast<double>(session.getPosition()) / static_cast<double>(total));
    }
    result.noteSeconds = heldNoteSeconds(phrase, total, s.sampleRate);

    // Silence that began before the end of the piece counts towards the quiet second, so the tail
    // may need little or no extra rendering.
    if (tailLimit > 0 && !sinkFailed) {
        // The tail: until a whole second stays below -90 dBFS.
        while (result.frames() - quietFrom < window && result.frames() - total < tailLimit && !sinkFailed) {
            const int64_t before = result.frames();
            session.run(phrase, std::min(slice, total + tailLimit - before), &result);
            scan(before);
            handOver(result.frames() - holdBack);
        }
        if (result.frames() - quietFrom >= window) {
            // Keeps a tenth of a second after the last loud frame but never cuts into the piece
            // itself: loud up to frame 60000 at 48 kHz ends at 64800. The hold-back guarantees
            // that the frames being trimmed have not gone to the sink.
            const int64_t end = std::max(total, quietFrom + s.sampleRate / 10);
            result.left.resize(static_cast<size_t>(end - result.handedOver));
            result.right.resize(static_cast<size_t>(end - result.handedOver));
        } else {
            // The tail limit came before a full quiet second, so nothing is trimmed.
            result.tailCut = true;
        }
        result.tailSeconds = static_cast<double>(result.frames() - total) / s.sampleRate;
        if (s.progress) s.progress(1.0);
    }
    if (s.sink) {
        handOver(result.frames(), true);
        result.levels = main.result();
        result.side = side.result();
        if (sinkFailed) {
            result.error = "the output could not be written";
            return result;
        }
    }
    result.ok = true;
    return result;
}

// Both channels go into one peak and one RMS. A negative firstFrame means the start, and one past
// the end gives zero levels.
Levels measure(const Result& r, int64_t firstFrame) {
    Levels levels;
    double sum = 0.0;
    int64_t count = 0;
    for (const std::vector<float>* channel : {&r.left, &r.right})
        for (size_t i = static_cast<size_t>(std::max<int64_t>(firstFrame, 0)); i < channel->size(); ++i) {
            const float v = (*channel)[i];
            if (!std::isfinite(v)) {
                levels.finite = false;
                continue;
            }
            levels.peak = std::max(levels.peak, std::fabs(v));
            sum += static_cast<double>(v) * v;
            ++count;
        }
    levels.rms = count ? std::sqrt(sum / static_cast<double>(count)) : 0.0;
    return levels;
}

Levels measureSide(const Result& r, int64_t firstFrame) {
    Result side;
    const size_t from = static_cast<size_t>(std::clamp<int64_t>(firstFrame, 0, r.frames()));
    side.left.resize(r.left.size() - from);
    // Half the difference of the channels: equal samples give 0, while 0.5 and -0.5 give 0.5. The
    // right channel of `side` stays empty, so measure() sees these values alone.
    for (size_t i = from; i < r.left.size(); ++i) side.left[i - from] = 0.5f * (r.left[i] - r.right[i]);
    return measure(side);
}

}  // namespace velorin_render
