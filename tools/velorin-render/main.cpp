// velorin-render: renders a patch (the built-in default patch unless --patch)
// through the product engine with a MIDI phrase (a short built-in one unless
// --midi, --held or --notes) and writes the stereo result as a 32-bit float
// WAVE file. Everything the command line asks for is checked before the
// engine starts; the engine's log goes to a log file.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "OrvexFrame/manager/OX_AudioMan.h"
#include "RenderHost.h"
#include "ToolKit.h"
#include "WaveStream.h"

namespace {

using velorin_tool::kExitFailed;
using velorin_tool::kExitOk;
using velorin_tool::kExitUsage;

constexpr const char* kProgram = "velorin-render";
// Bounds both --held and the list given to --notes.
constexpr int32_t kMaxHeldNotes = 64;

// Reads a whole file of at most `limit` bytes; "" or why it cannot.
std::string readFile(const std::string& path, size_t limit, std::string* out) {
    // Opening at the end makes tellg() the file's size, so an empty or oversized file is refused
    // before any memory is allocated for it.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return "cannot be opened";
    const std::streamoff size = in.tellg();
    if (size < 0) return "cannot be read";
    if (size == 0) return "is empty";
    if (static_cast<uint64_t>(size) > limit) return "is larger than " + std::to_string(limit) + " bytes";
    out->resize(static_cast<size_t>(size));
    in.seekg(0);
    if (!in.read(out->data(), size)) return "cannot be read";
    return {};
}

// Replaces the file's content. The flush is part of the result because a full disk may show only
// when the buffered bytes go out.
bool writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    return out && out.write(text.data(), static_cast<std::streamsize>(text.size())) && out.flush();
}

// "48,52,55": MIDI keys 0..127, at most 64.
std::string parseKeys(const std::string& text, std::vector<uint8_t>* keys) {
    // On a refusal the keys parsed so far stay in the list, so it may be used only when the
    // returned reason is empty.
    keys->clear();
    const std::string why = "the notes must be MIDI keys 0..127 separated by commas, at most " +
                            std::to_string(kMaxHeldNotes);
    size_t at = 0;
    while (at <= text.size()) {
        // Without a further comma, find() gives npos, which is clamped to the text's length. For
        // "48,52" the first part ends at 2 and `at` becomes 3; the second ends at 5 and `at`
        // becomes 6, past the size, which ends the loop. After a trailing comma `at` equals the
        // size, so one more, empty part is read and refused.
        const size_t comma = std::min(text.find(',', at), text.size());
        const std::string part = text.substr(at, comma - at);
        char* end = nullptr;
        const long key = std::strtol(part.c_str(), &end, 10);
        // strtol gives 0 for an empty part and stops at its terminator, so emptiness needs its own
        // test; `*end` refuses trailing characters as in "48x". The size test comes before the
        // push, so the 65th key is refused.
        if (part.empty() || *end || key < 0 || key > 127 || keys->size() == kMaxHeldNotes) return why;
        keys->push_back(static_cast<uint8_t>(key));
        at = comma + 1;
    }
    return {};
}

// Sentence fragments that printPatchWarnings completes with the quoted name. The switch has no
// default; the return after it serves a value outside the four kinds.
const char* describe(OX_PatchReport::Kind kind) {
    switch (kind) {
        case OX_PatchReport::Kind::kUnknownSection: return "no module is named";
        case OX_PatchReport::Kind::kUnknownKey: return "no parameter is named";
        case OX_PatchReport::Kind::kUnknownValueName: return "no value is named";
        case OX_PatchReport::Kind::kOutsideSection: return "outside any \"#cm=\" section:";
    }
    return "";
}

// One warning per line the patch reader could not use, at most the report's
// few dozen, then how many more.
void printPatchWarnings(FILE* err, const std::string& path, const OX_PatchReport& report) {
    for (const OX_PatchReport::Line& l : report.lines) {
        std::string what;
        switch (l.kind) {
            case OX_PatchReport::Kind::kUnknownSection:
                what = std::string(describe(l.kind)) + " \"" + l.section + "\" (the section's " +
                       std::to_string(l.skipped) + (l.skipped == 1 ? " line" : " lines") + " skipped)";
                break;
            case OX_PatchReport::Kind::kUnknownKey:
                what = "[" + l.section + "] " + describe(l.kind) + " \"" + l.key + "\" (line skipped)";
                break;
            case OX_PatchReport::Kind::kUnknownValueName:
                what = "[" + l.section + "] " + l.key + ": " + describe(l.kind) + " " + l.value + " (0 used)";
                break;
            case OX_PatchReport::Kind::kOutsideSection:
                what = std::string(describe(l.kind)) + " \"" + l.key + "\" (line skipped)";
                break;
        }
        std::fprintf(err, "%s: warning: %s:%d: %s\n", kProgram, path.c_str(), l.line, what.c_str());
    }
    // `entries` counts what was found, `lines` holds only what was kept: 50 entries with 40 kept
    // lines print "10 more".
    const int32_t more = report.entries - static_cast<int32_t>(report.lines.size());
    if (more > 0) std::fprintf(err, "%s: warning: %s: %d more lines skipped\n", kProgram, path.c_str(), more);
    // With both flags set, only the cut-short wording appears.
    if (report.cutShort || report.damagedSection)
        std::fprintf(err,
                     "%s: warning: %s: the patch is %s: what came before is used, curves and other values "
                     "that are no numbers may be missing\n",
                     kProgram, path.c_str(),
                     report.cutShort ? "cut short (its binary section's check line is missing)"
                                     : "damaged (its binary section does not match its check line)");
}

}  // namespace

// Works in stages, each returning early on failure: parse the options, refuse bad combinations,
// test the destinations, open the log, read the patch and the phrase. Then it either saves the
// patch and stops, or streams the render into the file and prints the figures. Bad combinations
// return kExitUsage; later failures return kExitFailed.
int main(int argc, char** argv) {
    velorin_render::Settings settings;
    std::string patchPath, midiPath, outPath = "velorin-demo.wav", logPath, savePatchPath, notesText;
    bool stats = false, multicore = false, verbose = false;
    // -1 means not given: Settings then leaves the quality to the patch and the base latency to
    // the user's preference.
    int32_t heldNotes = 0, velocity = 100, quality = -1, baseLatency = -1;
    double seconds = 0.0, tail = 10.0, rate = 48000.0, warmup = 0.0;
    std::vector<uint8_t> keys;

    velorin_tool::Options options(
        kProgram, "[options]",
        "Renders a patch through the Velorin engine while a MIDI phrase plays and writes a\n"
        "stereo 32-bit float WAVE file; prints its length, levels and the render speed.");
    options.text("--patch", "FILE", "patch file to play (default: the built-in default patch)", &patchPath);
    options.text("--midi", "FILE", "standard MIDI file to play (default: a short built-in phrase)", &midiPath);
    options.integer("--held", "N",
                    "instead: hold N notes from C2 upwards, with a pitch bend and a\nmod-wheel sweep (1..64)",
                    "the number of held notes", 1, kMaxHeldNotes, &heldNotes);
    // The handler returns parseKeys' reason, empty when the list is good, and leaves the keys in
    // `keys` for the phrase built further down.
    options.custom("--notes", "K,K,...",
                   "instead: hold these MIDI keys (0..127, at most 64), e.g. 48,52,55,\nwith the same pitch bend "
                   "(up a whole bend range and back) and\nmod-wheel sweep",
                   [&](const std::string& v) {
                       notesText = v;
                       return parseKeys(v, &keys);
                   });
    options.integer("--velocity", "V", "velocity of the held notes (1..127, default 100)", "the velocity", 1, 127,
                    &velocity);
    options.number("--seconds", "S",
                   "length of the piece (0.001..3600; default: the phrase's, 10 for held\nnotes, which are released a "
                   "second before its end)",
                   "the length", 0.001, 3600.0, &seconds);
    options.number("--tail", "S",
                   "then go on while the sound rings, until it stays below -90 dBFS,\nfor at most S seconds (0..600, "
                   "default 10; 0 ends at the length)",
                   "the tail", 0.0, 600.0, &tail);
    options.number("--warmup", "S",
                   "first render S seconds of silence that are neither timed nor written\n(0..60, default 0): a "
                   "benchmark's warm-up",
                   "the warm-up", 0.0, 60.0, &warmup);
    options.number("--rate", "HZ", "sample rate (8000..384000, default 48000)", "the rate", 8000.0, 384000.0, &rate);
    // Written straight into the settings, whose initial 512 is the default named in the help text.
    options.integer("--block", "N", "host block size in samples (1..8192, default 512)", "the block size", 1, 8192,
                    &settings.blockSize);
    // The names stand in the order of the values 0 and 1 of Settings::quality; reordering them
    // would swap the meanings.
    options.choice("--quality", "oscillator quality (default: the patch's)", "the quality", {"good", "high"},
                   &quality);
    options.flag("--multicore", "render the voices on worker threads", &multicore);
    options.choice("--base-latency", "the 16-sample base latency buffer (default: the user's\npreference, on)",
                   "the base latency", {"off", "on"}, &baseLatency);
    options.text("--out", "FILE", "output WAVE file (default velorin-demo.wav)", &outPath);
    options.text("--save-patch", "FILE",
                 "write the patch as loaded (the default patch unless --patch) to FILE\nand stop: a patch file to "
                 "start from",
                 &savePatchPath);
    options.text("--log", "FILE", "the engine's log (default ~/.local/state/velorin/velorin-render.log)", &logPath);
    options.flag("--stats", "print the CPU time per voice per second of audio", &stats);
    options.flag("--verbose", "also show the engine's log on standard error", &verbose);

    int exitCode = kExitOk;
    // False does not have to mean an error: parse() sets the exit code that goes with the stop.
    if (!options.parse(argc, argv, stdout, stderr, &exitCode)) return exitCode;
    // Prints the reason and returns the exit code, so that a check can report and leave main in
    // one statement.
    auto usageError = [](const std::string& why) {
        std::fprintf(stderr, "%s: %s (%s --help lists the options)\n", kProgram, why.c_str(), kProgram);
        return kExitUsage;
    };
    const bool held = options.given("--held"), listed = options.given("--notes");
    if (held && listed) return usageError("--held and --notes exclude each other");
    if ((held || listed) && options.given("--midi"))
        return usageError(std::string(held ? "--held" : "--notes") + " and --midi exclude each other");
    // The value cannot tell whether the option was used, since 100 is also the default; given()
    // can.
    if (options.given("--velocity") && !held && !listed) return usageError("--velocity applies to held notes only");
    // An empty path later stands for the default patch or the built-in phrase, so an explicitly
    // empty name has to be refused here or it would silently play those instead.
    if (options.given("--patch") && patchPath.empty()) return usageError("--patch needs a file name");
    if (options.given("--midi") && midiPath.empty()) return usageError("--midi needs a file name");

    // Where the results go, before anything is rendered.
    if (logPath.empty()) logPath = velorin_tool::defaultLogPath(kProgram);
    // Each destination is tried in turn and the first that cannot be written ends the program.
    // Only the patch's may be empty, which means --save-patch was not asked for.
    for (const auto& [path, what] : {std::pair{outPath, "the output"}, {logPath, "the log"}, {savePatchPath, "the patch"}}) {
        if (path.empty() && std::string(what) == "the patch") continue;
        const std::string why = velorin_tool::whyNotWritable(path);
        if (!why.empty()) {
            std::fprintf(stderr, "%s: cannot write %s %s: %s\n", kProgram, what, path.c_str(), why.c_str());
            return kExitFailed;
        }
    }

    velorin_tool::EngineLog log;
    std::string error;
    if (!log.open(logPath, verbose, &error)) {
        std::fprintf(stderr, "%s: %s\n", kProgram, error.c_str());
        return kExitFailed;
    }
    // From here on messages go through the log's two streams and no longer directly to stdout and
    // stderr.
    FILE* out = log.out();
    FILE* err = log.err();

    // A fractional rate is cut to whole hertz: 44100.5 becomes 44100. The option's range fits the
    // 32-bit integer and lies within what WaveStream::open accepts.
    settings.sampleRate = static_cast<int32_t>(rate);
    settings.seconds = seconds;
    settings.quality = quality;
    settings.baseLatency = baseLatency;
    // The flag can only switch worker threads on; without it the patch's own setting stands.
    settings.multiCore = multicore ? 1 : -1;
    settings.tailSeconds = tail;
    settings.warmupSeconds = warmup;
    if (!patchPath.empty()) {
        // readFile refuses an empty file, which matters here: an empty patchText would select the
        // default patch instead of reporting the problem.
        const std::string why = readFile(patchPath, OX_AudioMan::kMaxStateBytes, &settings.patchText);
        if (!why.empty()) {
            std::fprintf(err, "%s: the patch %s %s\n", kProgram, patchPath.c_str(), why.c_str());
            return kExitFailed;
        }
    }
    // The built-in phrase is the fallback, replaced below by held notes or a MIDI file. Phrases
    // are built for a sample rate, so the settings' rate must be final by now.
    velorin_render::Phrase phrase = velorin_render::builtInPhrase(settings.sampleRate);
    if (held || listed) {
        // --notes has already filled `keys` while parsing; --held derives them from the count.
        // Without --seconds the phrase is 10 s long and its notes are released at 9 s.
        if (held) keys = velorin_render::heldKeys(heldNotes);
        phrase = velorin_render::heldNotesPhrase(settings.sampleRate, keys, static_cast<uint8_t>(velocity),
                                                 seconds > 0 ? seconds : 10.0);
    } else if (!midiPath.empty() && !velorin_render::readMidiFile(midiPath, settings.sampleRate, &phrase, &error)) {
        std::fprintf(err, "%s: %s\n", kProgram, error.c_str());
        return kExitFailed;
    }

    if (!savePatchPath.empty()) {
        // The patch writer's text of what the engine loaded; nothing renders.
        const velorin_render::Session session(settings);
        // Printed before ok() is tested, so that a patch that fails to load still gets its
        // line-by-line warnings.
        if (!patchPath.empty()) printPatchWarnings(err, patchPath, session.patchReport());
        if (!session.ok()) {
            std::fprintf(err, "%s: %s %s\n", kProgram, patchPath.c_str(), session.error().c_str());
            return kExitFailed;
        }
        std::string text = session.patchText();
        // With the binary section in the text, the zero bytes the writer
        // pads it with carry nothing: a text editor is better off without.
        if (text.find("$$$$") != std::string::npos)
            while (!text.empty() && text.back() == '\0') text.pop_back();
        if (!writeText(savePatchPath, text)) {
            std::fprintf(err, "%s: cannot write the patch %s\n", kProgram, savePatchPath.c_str());
            return kExitFailed;
        }
        std::fprintf(out, "wrote the patch %s\n", savePatchPath.c_str());
        return kExitOk;
    }
    // Called once the patch is loaded and before the first block, so the warnings come ahead of
    // the progress display's updates. The lambda holds references to main's locals, which outlive
    // the render call.
    settings.patchLoaded = [&](const velorin_render::Session& session) {
        if (!patchPath.empty()) printPatchWarnings(err, patchPath, session.patchReport());
    };
    // The output goes to the file as it comes: an hour of audio never sits
    // in memory.
    velorin_render::WaveStream wave;
    if (!wave.open(outPath, settings.sampleRate)) {
        std::fprintf(err, "%s: cannot write %s\n", kProgram, outPath.c_str());
        return kExitFailed;
    }
    // A failed write returns false, which makes render() stop with an error instead of going on
    // without a file.
    settings.sink = [&](const float* left, const float* right, int64_t frames) {
        return wave.write(left, right, frames);
    };
    velorin_tool::Progress progress(err, "rendering");
    settings.progress = [&](double done) { progress.update(done); };
    const velorin_render::Result result = velorin_render::render(settings, phrase);
    progress.finish();
    // Returning from here destroys `wave` unfinished, which removes the partial file and leaves an
    // earlier output file in place.
    if (!result.ok) {
        // The patch file is named only when the patch text is at fault, by holding no patch or one
        // of another product; other errors stand alone.
        if (!patchPath.empty() && (!result.patch.foundPatch() || result.patch.foreignProduct))
            std::fprintf(err, "%s: %s %s\n", kProgram, patchPath.c_str(), result.error.c_str());
        else
            std::fprintf(err, "%s: %s\n", kProgram, result.error.c_str());
        return kExitFailed;
    }
    // Until this succeeds the audio lies under the ".part" name with a header that says zero
    // frames, so success is reported only afterwards.
    if (!wave.finish()) {
        std::fprintf(err, "%s: cannot write %s\n", kProgram, outPath.c_str());
        return kExitFailed;
    }

    using velorin_tool::decibels;
    // Taken from what render() measured on the way: with a sink the result's sample vectors end up
    // empty, so measuring them here would find nothing.
    const velorin_render::Levels levels = result.levels;
    const velorin_render::Levels side = result.side;
    // Counts the frames that went to the sink, the tail included and the warm-up not: 360000
    // frames at 48000 Hz are 7.5 s.
    const double length = static_cast<double>(result.frames()) / settings.sampleRate;
    std::fprintf(out, "wrote %s: %.3f s, %d Hz, stereo, block %d\n", outPath.c_str(), length, settings.sampleRate,
                 settings.blockSize);
    std::fprintf(out, "peak %.4f (%.1f dBFS), RMS %.4f (%.1f dBFS)%s\n", levels.peak, decibels(levels.peak), levels.rms,
                 decibels(levels.rms), levels.finite ? "" : ", NOT FINITE");
    // A zero peak has no finite decibel value, so equal channels get words instead. Left 0.5 and
    // right 0.3 give a side sample of 0.1, which is -20 dBFS.
    if (side.peak > 0.0f)
        std::fprintf(out, "side (left - right) / 2: peak %.1f dBFS, RMS %.1f dBFS\n", decibels(side.peak),
                     decibels(side.rms));
    else
        std::fprintf(out, "side (left - right) / 2: none, the two channels are the same\n");
    // Only time inside the render calls counts, not the file writing: 7.5 s of audio in 0.25 s is
    // 30x. The test avoids a division by zero.
    std::fprintf(out, "speed %.1fx real time (%.3f s to render)\n",
                 result.wallSeconds > 0 ? length / result.wallSeconds : 0.0, result.wallSeconds);
    if (stats) {
        std::fprintf(out, "CPU %.3f s for %.3f s of audio: %.2f ms per second of audio\n", result.cpuSeconds, length,
                     1000.0 * result.cpuSeconds / length);
        // Divides the whole CPU time, silence and tail included, by the summed note lengths. Three
        // notes of 2 s make 6 voice-seconds, so 0.12 s of CPU gives 20 ms. A phrase without notes
        // has no such figure.
        if (result.noteSeconds > 0)
            std::fprintf(out, "held notes %.2f voice-seconds: %.2f ms CPU per voice per second of audio\n",
                         result.noteSeconds, 1000.0 * result.cpuSeconds / result.noteSeconds);
    }
    std::fprintf(out, "log %s\n", logPath.c_str());
    // The float file keeps samples above 1.0 as they are, so this is a warning and not a failure.
    // A peak of 2.0 reads +6.02 dBFS and needs 6.02 dB of headroom.
    if (levels.peak > 1.0f)
        std::fprintf(err, "%s: warning: the output peaks at %+.2f dBFS (%.4f): it needs %.2f dB more headroom to play "
                          "without clipping\n",
                     kProgram, decibels(levels.peak), levels.peak, decibels(levels.peak));
    // The file is complete up to the limit, and the exit code does not change.
    if (result.tailCut)
        std::fprintf(err, "%s: warning: the sound still rings after the %.1f s tail (--tail)\n", kProgram, tail);
    // A sample that is not a finite number fails the run even though the file is written and its
    // figures are printed, so a calling script can notice it.
    return levels.finite ? kExitOk : kExitFailed;
}
