// velorin-render: renders a patch (the built-in default patch unless --patch)
// through the product engine with a MIDI phrase (a short built-in one unless
// --midi) and writes the stereo result as a 32-bit float WAVE file.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/script/OX_WavFile.h"
#include "RenderHost.h"

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: velorin-render [options]\n"
                 "  --patch FILE     patch text to load (default: the built-in default patch)\n"
                 "  --midi FILE      standard MIDI file to play (default: a short built-in phrase)\n"
                 "  --held N         instead: N notes held from 0.5 s to a second before the end,\n"
                 "                   with a pitch bend and a mod-wheel sweep (1..64)\n"
                 "  --rate HZ        sample rate (default 48000)\n"
                 "  --block N        host block size in samples, 1..8192 (default 512)\n"
                 "  --seconds S      duration (default: the phrase's length)\n"
                 "  --out FILE       output WAVE file (default velorin-demo.wav)\n"
                 "  --quality Q      oscillator quality: good or high (default: the patch's)\n"
                 "  --multicore      render voices on worker threads\n"
                 "  --base-latency B the 16-sample base latency buffer: on or off (default: the\n"
                 "                   user's preference, on unless changed)\n"
                 "  --stats          print CPU time per voice per second of audio\n");
}

bool readNumber(const char* text, double low, double high, double* out) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (!end || *end || !std::isfinite(v) || v < low || v > high) return false;
    *out = v;
    return true;
}

bool readText(const std::string& path, std::string* out) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    const std::streamoff size = in.tellg();
    if (size <= 0 || size > OX_AudioMan::kMaxStateBytes) return false;
    out->resize(static_cast<size_t>(size));
    in.seekg(0);
    return static_cast<bool>(in.read(out->data(), size));
}

double decibels(double level) { return level > 0.0 ? 20.0 * std::log10(level) : -INFINITY; }

}  // namespace

int main(int argc, char** argv) {
    velorin_render::Settings settings;
    std::string patchPath, midiPath, outPath = "velorin-demo.wav";
    bool stats = false;
    int32_t heldNotes = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        double number = 0.0;
        if (arg == "--patch" && hasValue) {
            patchPath = argv[++i];
        } else if (arg == "--midi" && hasValue) {
            midiPath = argv[++i];
        } else if (arg == "--out" && hasValue) {
            outPath = argv[++i];
        } else if (arg == "--rate" && hasValue && readNumber(argv[++i], 8000, 384000, &number)) {
            settings.sampleRate = static_cast<int32_t>(number);
        } else if (arg == "--block" && hasValue && readNumber(argv[++i], 1, 8192, &number)) {
            settings.blockSize = static_cast<int32_t>(number);
        } else if (arg == "--seconds" && hasValue && readNumber(argv[++i], 0.001, 3600, &number)) {
            settings.seconds = number;
        } else if (arg == "--quality" && hasValue) {
            const std::string q = argv[++i];
            if (q != "good" && q != "high") {
                usage();
                return 2;
            }
            settings.quality = q == "high" ? 1 : 0;
        } else if (arg == "--held" && hasValue && readNumber(argv[++i], 1, 64, &number)) {
            heldNotes = static_cast<int32_t>(number);
        } else if (arg == "--base-latency" && hasValue) {
            const std::string b = argv[++i];
            if (b != "on" && b != "off") {
                usage();
                return 2;
            }
            settings.baseLatency = b == "on" ? 1 : 0;
        } else if (arg == "--multicore") {
            settings.multiCore = 1;
        } else if (arg == "--stats") {
            stats = true;
        } else if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else {
            usage();
            return 2;
        }
    }

    if (!patchPath.empty() && !readText(patchPath, &settings.patchText)) {
        std::fprintf(stderr, "velorin-render: cannot read the patch %s\n", patchPath.c_str());
        return 1;
    }
    velorin_render::Phrase phrase = velorin_render::builtInPhrase(settings.sampleRate);
    if (heldNotes > 0) {
        if (!midiPath.empty()) {
            std::fprintf(stderr, "velorin-render: --held and --midi exclude each other\n");
            return 2;
        }
        phrase = velorin_render::heldNotesPhrase(settings.sampleRate, heldNotes,
                                                 settings.seconds > 0 ? settings.seconds : 10.0);
    } else if (!midiPath.empty()) {
        std::string error;
        if (!velorin_render::readMidiFile(midiPath, settings.sampleRate, &phrase, &error)) {
            std::fprintf(stderr, "velorin-render: %s\n", error.c_str());
            return 1;
        }
    }

    const velorin_render::Result result = velorin_render::render(settings, phrase);
    if (!result.ok) {
        std::fprintf(stderr, "velorin-render: %s\n", result.error.c_str());
        return 1;
    }
    std::vector<float> interleaved(2 * result.left.size());
    for (size_t i = 0; i < result.left.size(); ++i) {
        interleaved[2 * i] = result.left[i];
        interleaved[2 * i + 1] = result.right[i];
    }
    if (!writeAudioWavFile(outPath.c_str(), interleaved.data(), result.left.size(), 2, settings.sampleRate)) {
        std::fprintf(stderr, "velorin-render: cannot write %s\n", outPath.c_str());
        return 1;
    }

    const velorin_render::Levels levels = velorin_render::measure(result);
    const double seconds = static_cast<double>(result.frames()) / settings.sampleRate;
    std::printf("wrote %s: %.3f s, %d Hz, stereo, block %d\n", outPath.c_str(), seconds, settings.sampleRate,
                settings.blockSize);
    std::printf("peak %.4f (%.1f dBFS), RMS %.4f (%.1f dBFS)%s\n", levels.peak, decibels(levels.peak), levels.rms,
                decibels(levels.rms), levels.finite ? "" : ", NOT FINITE");
    std::printf("speed %.1fx real time (%.3f s to render)\n", result.wallSeconds > 0 ? seconds / result.wallSeconds : 0.0,
                result.wallSeconds);
    if (stats) {
        std::printf("CPU %.3f s for %.3f s of audio: %.2f ms per second of audio\n", result.cpuSeconds, seconds,
                    1000.0 * result.cpuSeconds / seconds);
        if (result.noteSeconds > 0)
            std::printf("held notes %.2f voice-seconds: %.2f ms CPU per voice per second of audio\n",
                        result.noteSeconds, 1000.0 * result.cpuSeconds / result.noteSeconds);
    }
    return levels.finite ? 0 : 1;
}
