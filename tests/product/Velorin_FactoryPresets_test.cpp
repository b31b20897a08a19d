// The factory presets as a user meets them: each one loads through the
// engine's state path without a warning and plays a short phrase and a held
// chord that are audible, finite, at most -1 dBFS and free of DC, and
// sixteen notes at once that stay at most at full scale; every tag it
// carries and every claim of its description is true of its patch and of
// its render (a table of rules, each naming what in the patch or what
// measurement makes the tag true or false); and no two of them sound alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "OrvexFrame/engine/OX_GridCircuit.h"
#include "RenderHost.h"
#include "TestEnv.h"
#include "product/Velorin_AudioMan.h"

namespace {

namespace fs = boost::filesystem;
using velorin_render::Phrase;
using velorin_render::Result;

constexpr int32_t kRate = 48000;

// ---- the bank ---------------------------------------------------------------------------

std::vector<std::string> factoryPresetNames() {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(std::string(VELORIN_FACTORY_DATA) + "/Presets"))
        if (e.path().extension() == ".vxp") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string presetPath(const std::string& name) {
    return std::string(VELORIN_FACTORY_DATA) + "/Presets/" + name + ".vxp";
}

// A quoted meta value of the preset's text: the line after "key:".
std::string metaValue(const std::string& text, const std::string& key) {
    const size_t at = text.find("\n" + key + ":\n'");
    if (at == std::string::npos) return "";
    const size_t start = at + key.size() + 4;
    size_t end = start;
    while (end < text.size() && text[end] != '\'') end += text[end] == '\\' ? 2 : 1;
    return text.substr(start, end - start);
}

std::set<std::string> tagList(const std::string& value) {
    std::set<std::string> tags;
    std::stringstream in(value);
    for (std::string tag; std::getline(in, tag, ',');) {
        tag.erase(0, tag.find_first_not_of(' '));
        tag.erase(tag.find_last_not_of(' ') + 1);
        if (!tag.empty()) tags.insert(tag);
    }
    return tags;
}

// ---- the patch as the engine holds it -------------------------------------------------------

// The oscillator block's signals that module inputs read (a cord's value).
enum Signal : int {
    kNone = 0, kPink = 2, kWhite = 3, kOscRaw1 = 4, kOsc1 = 8, kLowpass1 = 12, kHighpass1 = 13, kLowpass2 = 14,
    kMultiple1 = 16, kInverter1 = 20, kRectifier1 = 22, kLag1A = 24, kSeq4 = 28, kSeq16 = 31, kADSR1 = 32,
    kADSR2 = 33, kADSR4 = 35, kLP6_1 = 46, kLP18_2 = 51, kLFO1Tri = 52, kLFO2Tri = 53, kQuantiser = 54,
    kSampleHold = 55, kLFO1Sqr = 56, kLFO2Rnd = 59, kFilter3LP = 60, kFilter4LP = 61, kFilter3BP = 64,
    kFilter4BP = 65, kMap1 = 66, kMap2 = 67, kRamp1 = 68, kRamp2 = 69,
};

// The filter (1..4) whose output a signal is; 0 for none.
int filterOf(int s) {
    if (s == 12 || s == 13 || s == 44 || s == 46 || s == 48 || s == 50) return 1;
    if (s == 14 || s == 15 || s == 45 || s == 47 || s == 49 || s == 51) return 2;
    if (s == 60 || s == 62 || s == 64) return 3;
    if (s == 61 || s == 63 || s == 65) return 4;
    return 0;
}

class Patch {
public:
    explicit Patch(const std::string& text) {
        std::stringstream in(text);
        std::string module;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("$$$$", 0) == 0) break;
            if (line.rfind("#ms=", 0) == 0) sources.push_back(line.substr(4));
            else if (line.rfind("#mv=", 0) == 0) amplitudeSources.push_back(line.substr(4));
            else if (line.rfind("#cm=", 0) == 0) module = line.substr(4);
            else if (!module.empty() && line.find('=') != std::string::npos && line[0] != '#')
                values[module][line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
        }
    }

    bool has(const std::string& module, const std::string& key) const {
        auto m = values.find(module);
        return m != values.end() && m->second.count(key);
    }
    double num(const std::string& module, const std::string& key) const {
        EXPECT_TRUE(has(module, key)) << module << ":" << key << " missing from the engine's patch";
        return has(module, key) ? std::atof(values.at(module).at(key).c_str()) : 0.0;
    }
    int integer(const std::string& module, const std::string& key) const {
        return static_cast<int>(std::lround(num(module, key)));
    }
    // The name of an engine modulation source a selector holds ("LFO1 Tri").
    std::string source(const std::string& module, const std::string& key) const {
        const int i = integer(module, key);
        return i >= 0 && i < static_cast<int>(sources.size()) ? sources[static_cast<size_t>(i)] : "";
    }

    std::vector<std::string> sources, amplitudeSources;
    std::map<std::string, std::map<std::string, std::string>> values;
};

// What the patch does, read the way its cords run: what reaches the outputs,
// which signals move, and the modulation routes beyond the default patch's.
struct Reading {
    explicit Reading(const Patch& p) : p(p) {
        for (const char* out : {"OutSrc1", "OutSrc2", "Out1B", "Out2B"}) audio(p.integer("Cordx", out));
        routes();
    }

    const Patch& p;
    std::set<int> audibleOscillators;  // 1..4
    std::set<int> filtersInPath;       // 1..4
    std::set<int> filterOutputs;       // the signals of filters that reach the outputs
    bool noise = false;                // white or pink noise reaches the outputs
    bool rectified = false;            // a rectifier in the audio path
    bool ringModulated = false;        // two audio signals multiplied
    std::vector<std::string> moving;   // the routes of moving sources beyond the default patch's
    std::set<int> audioVisited;

    static std::string n(const char* base, int i) { return base + std::to_string(i); }

    int multipleInput(int m, const char* key) const { return p.integer(n("Multi", m), key); }

    // The sound sources and processors behind an audio signal.
    void audio(int s) {
        if (s <= 0 || !audioVisited.insert(s).second) return;
        if (s == kPink || s == kWhite) noise = true;
        else if (s >= kOscRaw1 && s < kOscRaw1 + 4) audibleOscillators.insert(s - kOscRaw1 + 1);
        else if (s >= kOsc1 && s < kOsc1 + 4) audibleOscillators.insert(s - kOsc1 + 1);
        else if (s >= kMultiple1 && s < kMultiple1 + 4) {
            const int m = s - kMultiple1 + 1;
            for (const char* key : {"In1A", "In1B", "In2A", "In2B"}) audio(multipleInput(m, key));
            const int rm = multipleInput(m, "InRM");
            if (rm > 0 && carriesAudio(rm)) {
                ringModulated = true;
                audio(rm);
            }
        } else if (const int f = filterOf(s)) {
            filtersInPath.insert(f);
            filterOutputs.insert(s);
            audio(p.integer(n("Filt", f), "FMSrc"));
            audio(p.integer(n("Filt", f), "FBSrc"));
        } else if (s == kInverter1 || s == kInverter1 + 1) {
            audio(p.integer("Cordx", n("InvSrc", s - kInverter1 + 1)));
        } else if (s == kRectifier1 || s == kRectifier1 + 1) {
            rectified = true;
            audio(p.integer("Cordx", n("RecSrc", s - kRectifier1 + 1)));
        } else if (s >= kLag1A && s < kLag1A + 4) {
            audio(p.integer(n("Lag", (s - kLag1A) / 2 + 1), (s - kLag1A) % 2 ? "Input2" : "Input"));
        }
    }

    // Whether a signal is (or carries) an oscillator or noise.
    bool carriesAudio(int s, int depth = 0) const {
        if (s <= 0 || depth > 16) return false;
        if (s == kPink || s == kWhite || (s >= kOscRaw1 && s < kOscRaw1 + 8)) return true;
        if (s >= kMultiple1 && s < kMultiple1 + 4) {
            for (const char* key : {"In1A", "In1B", "In2A", "In2B", "InRM"})
                if (carriesAudio(multipleInput(s - kMultiple1 + 1, key), depth + 1)) return true;
            return false;
        }
        if (const int f = filterOf(s))
            return carriesAudio(p.integer(n("Filt", f), "FMSrc"), depth + 1) ||
                   carriesAudio(p.integer(n("Filt", f), "FBSrc"), depth + 1);
        return false;
    }

    // Whether a signal of the oscillator block moves in time on its own:
    // envelopes, LFOs, ramps, the sequencer, and what is made of them.
    bool moves(int s, int depth = 0) const {
        if (s <= 0 || depth > 16) return false;
        if ((s >= kADSR1 && s <= kADSR4) || (s >= kSeq4 && s <= kSeq16) || s == kRamp1 || s == kRamp2) return true;
        if (s == kLFO1Tri || s == kLFO2Tri || (s >= kLFO1Sqr && s <= kLFO2Rnd)) return true;
        if (s == kMap1 || s == kMap2) return sourceMoves(p.source(n("MMap", s - kMap1 + 1), "MSrc"));
        if (s == kSampleHold) return moves(p.integer("Cordx", "SHTrg1"), depth + 1);
        if (s == kQuantiser) return moves(p.integer("Cordx", "Qtz1S"), depth + 1);
        if (s == kInverter1 || s == kInverter1 + 1) return moves(p.integer("Cordx", n("InvSrc", s - kInverter1 + 1)), depth + 1);
        if (s == kRectifier1 || s == kRectifier1 + 1)
            return moves(p.integer("Cordx", n("RecSrc", s - kRectifier1 + 1)), depth + 1);
        if (s >= kLag1A && s < kLag1A + 4)
            return moves(p.integer(n("Lag", (s - kLag1A) / 2 + 1), (s - kLag1A) % 2 ? "Input2" : "Input"), depth + 1);
        if (s >= kMultiple1 && s < kMultiple1 + 4) {
            for (const char* key : {"In1A", "In1B", "In2A", "In2B", "InRM"})
                if (moves(multipleInput(s - kMultiple1 + 1, key), depth + 1)) return true;
        }
        return false;
    }

    // The same for an engine modulation source, by name.
    bool sourceMoves(const std::string& name) const {
        if (name.rfind("Env", 0) == 0 || name.rfind("LFO", 0) == 0 || name.rfind("Ramp", 0) == 0) return true;
        if (name == "MMap1" || name == "MMap2") return moves(name == "MMap1" ? kMap1 : kMap2);
        if (name == "CV1" || name == "CV2") return moves(p.integer("Cordx", name == "CV1" ? "CVSrc1" : "CVSrc2"));
        return false;
    }

    bool oscillatorUsed(int o) const {
        if (audibleOscillators.count(o)) return true;
        // As a modulator of something audible: any cord that reads it.
        for (const auto& [module, keys] : p.values)
            for (const auto& [key, value] : keys)
                if ((key.find("Src") != std::string::npos || key.rfind("In", 0) == 0) && module != "Cordx" &&
                    module.rfind("Osc", 0) == 0 && module != n("Osc", o)) {
                    const int s = std::atoi(value.c_str());
                    if (s == kOsc1 + o - 1 || s == kOscRaw1 + o - 1) return true;
                }
        for (int m = 1; m <= 4; ++m)
            for (const char* key : {"In1A", "In1B", "InRM", "In2A", "In2B"}) {
                const int s = multipleInput(m, key);
                if (s == kOsc1 + o - 1 || s == kOscRaw1 + o - 1) return true;
            }
        return false;
    }

    void route(const std::string& target, bool sourceMoving, double depth) {
        if (sourceMoving && depth != 0.0) moving.push_back(target);
    }

    void routes() {
        for (int o = 1; o <= 4; ++o) {
            if (!oscillatorUsed(o)) continue;
            const std::string osc = n("Osc", o);
            for (auto [src, dpt] : {std::pair{"PMSrc", "PMDpt"}, {"FMSrc", "FMDpt"}, {"PDSrc", "PDDpt"},
                                    {"VMSc", "VMDpt"}, {"FSrc", "FDpt"}})
                route(osc + ":" + src, moves(p.integer(osc, src)), p.num(osc, dpt));
        }
        for (int f : filtersInPath) {
            const std::string filt = n("Filt", f);
            if (f <= 2) {
                const int fm1 = p.integer(filt, "FMSrc1");
                // The default patch's own route: Env2 on the first filter's cutoff.
                if (!(f == 1 && fm1 == kADSR2)) route(filt + ":FMSrc1", moves(fm1), p.num(filt, "FMDpt1"));
                route(filt + ":FMSrc2", moves(p.integer(filt, "FMSrc2")), p.num(filt, "FMDpt2"));
                route(filt + ":ResSrc", moves(p.integer(filt, "ResSrc")), p.num(filt, "ResDpt"));
            } else {
                route(filt + ":FMSrc1", sourceMoves(p.source(filt, "FMSrc1")), p.num(filt, "FMDpt1"));
                route(filt + ":FMSrc2", sourceMoves(p.source(filt, "FMSrc2")), p.num(filt, "FMDpt2"));
            }
        }
        for (int m = 1; m <= 4; ++m)
            if (audioVisited.count(kMultiple1 + m - 1)) {
                const int rm = multipleInput(m, "InRM");
                route(n("Multi", m) + ":InRM", !carriesAudio(rm) && moves(rm), p.num(n("Multi", m), "Gain12"));
            }
        route("Cordx:VtoD", true, p.num("Cordx", "VtoD"));
        for (int e : amplitudeEnvelopes()) {
            const std::string env = n("ENV", e);
            route(env + ":RMSrc", sourceMoves(p.source(env, "RMSrc")), p.num(env, "RMod"));
            route(env + ":LMSrc", sourceMoves(p.source(env, "LMSrc")), p.num(env, "LMod"));
            route(env + ":Trig", p.integer(env, "Trig") > 1, 1.0);  // by an LFO or the sequencer
        }
        for (const char* vca : {"VCA1", "VCA2"})
            route(std::string(vca) + ":PanSrc", sourceMoves(p.source(vca, "PanSrc")), p.num(vca, "PanDpt"));
        if (readsSequencer()) route("Seq1:SnMS", moves(p.integer("Seq1", "SnMS")), p.num("Seq1", "SnMD"));
    }

    // The envelopes (1..4) that shape the level of the two voice mixers.
    std::set<int> amplitudeEnvelopes() const {
        std::set<int> envs;
        for (const char* vca : {"VCA1", "VCA2"}) {
            const int i = p.integer(vca, "VCA");
            const std::string name = i >= 0 && i < static_cast<int>(p.amplitudeSources.size())
                                         ? p.amplitudeSources[static_cast<size_t>(i)]
                                         : "";
            if (name.rfind("Env", 0) == 0) envs.insert(std::atoi(name.c_str() + 3));
        }
        return envs;
    }
    // The extreme of an amplitude envelope parameter over the voice mixers'
    // envelopes; 0 for the gate (a mixer without an envelope).
    double amplitude(const char* key, bool largest) const {
        std::set<int> envs = amplitudeEnvelopes();
        if (envs.empty()) return 0.0;
        double v = largest ? -1e9 : 1e9;
        for (int e : envs) v = largest ? std::max(v, p.num(n("ENV", e), key)) : std::min(v, p.num(n("ENV", e), key));
        return v;
    }

    // Whether a module input reads one of the sequencer's rows.
    bool readsSequencer() const {
        for (const auto& [module, keys] : p.values)
            for (const auto& [key, value] : keys) {
                if (module == "Seq1" || key.find("Src") == std::string::npos) continue;
                if (module.rfind("ENV", 0) == 0 || module.rfind("LFO", 0) == 0 || module.rfind("VCA", 0) == 0 ||
                    module.rfind("MMap", 0) == 0 || ((module == "Filt3" || module == "Filt4") && key != "FMSrc"))
                    continue;  // engine sources, not cords
                const int s = std::atoi(value.c_str());
                if (s >= kSeq4 && s <= kSeq16) return true;
            }
        for (int m = 1; m <= 4; ++m)
            for (const char* key : {"In1A", "In1B", "InRM", "In2A", "In2B"}) {
                const int s = multipleInput(m, key);
                if (s >= kSeq4 && s <= kSeq16) return true;
            }
        return false;
    }

    bool isMonoMode() const { return p.integer("VCC", "Mode") != 0; }
    // One voice for all keys: mono or legato (duo plays two).
    bool playsOneKey() const { return p.integer("VCC", "Mode") == 1 || p.integer("VCC", "Mode") == 2; }
    bool isLegato() const { return p.integer("VCC", "Mode") == 2; }
    bool isDuoMode() const { return p.integer("VCC", "Mode") == 3; }

    // The stack's tunings of the voices a key plays.
    std::vector<double> stack() const {
        std::vector<double> tunings;
        for (int v = 1; v <= std::clamp(p.integer("VCC", "Voicing"), 1, 8); ++v) tunings.push_back(p.num("VCC", n("Vc", v)));
        return tunings;
    }

    // An oscillator's frequency as a multiple of the key's: 0 when it is
    // not tied to the key (Hertz, clocked).
    double ratio(int o) const {
        const std::string osc = n("Osc", o);
        const double tune = p.num(osc, "Tune");
        switch (p.integer(osc, "TMode")) {
            case 0: return std::exp2(tune / 12.0);
            case 1: return std::max(1.0, tune + 1.0);
            case 2: return 1.0 / std::max(1.0, tune + 1.0);
            default: return 0.0;
        }
    }
    static bool harmonic(double r) {
        if (r <= 0.0) return false;
        const double x = r >= 1.0 ? r : 1.0 / r;
        return std::fabs(x - std::round(x)) < 0.01;
    }
};

// The effects the grid runs (below: its arrangement is a record of the
// patch's binary section, which no text line shows).
std::set<std::string> runningEffects(const std::string& text);

// ---- renders ------------------------------------------------------------------------------

// Three single notes, the second and third overlapping the one before (a
// legato move for the mono modes), then a four-note chord at velocity 100,
// held and let go.
constexpr double kChordOn = 0.5, kChordOff = 1.1, kEnd = 1.4;
Phrase shortPhrase() {
    Phrase p;
    const uint8_t melody[] = {60, 64, 67};
    for (int i = 0; i < 3; ++i) {
        p.add(0.02 + 0.15 * i, kRate, 0x90, melody[i], 100);
        p.add(0.02 + 0.15 * i + 0.17, kRate, 0x80, melody[i], 0);
    }
    for (uint8_t key : {48, 52, 55, 59}) {
        p.add(kChordOn, kRate, 0x90, key, 100);
        p.add(kChordOff, kRate, 0x80, key, 0);
    }
    p.seconds = kEnd;
    p.sort();
    return p;
}

struct Levels {
    double peak = 0.0, rms = 0.0, meanLeft = 0.0, meanRight = 0.0;
};
Levels levels(const Result& r, double from, double to) {
    const size_t a = static_cast<size_t>(from * kRate), b = std::min(r.left.size(), static_cast<size_t>(to * kRate));
    Levels l;
    double sum = 0.0;
    for (size_t i = a; i < b; ++i) {
        l.peak = std::max({l.peak, std::fabs(double(r.left[i])), std::fabs(double(r.right[i]))});
        sum += double(r.left[i]) * r.left[i] + double(r.right[i]) * r.right[i];
        l.meanLeft += r.left[i];
        l.meanRight += r.right[i];
    }
    const double n = std::max<double>(1.0, double(b - a));
    l.rms = std::sqrt(sum / (2.0 * n));
    l.meanLeft /= n;
    l.meanRight /= n;
    return l;
}
double dB(double v) { return 20.0 * std::log10(std::max(v, 1e-12)); }

void fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2.0 * M_PI / double(len));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0);
            for (size_t j = 0; j < len / 2; ++j, w *= step) {
                const std::complex<double> u = a[i + j], v = a[i + j + len / 2] * w;
                a[i + j] = u + v;
                a[i + j + len / 2] = u - v;
            }
        }
    }
}

// The power of the mid signal in third-octave bands from 50 Hz over a time
// span, windowed in frames of 2048.
std::vector<double> bandPowers(const Result& r, double from, double to) {
    constexpr size_t kFrame = 2048;
    std::vector<double> bands(24, 0.0);
    for (size_t s = static_cast<size_t>(from * kRate); s + kFrame <= static_cast<size_t>(to * kRate) && s + kFrame <= r.left.size();
         s += kFrame / 2) {
        std::vector<std::complex<double>> x(kFrame);
        for (size_t i = 0; i < kFrame; ++i)
            x[i] = 0.5 * (r.left[s + i] + r.right[s + i]) * (0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / (kFrame - 1)));
        fft(x);
        for (size_t k = 1; k < kFrame / 2; ++k) {
            const int band = static_cast<int>(std::floor(3.0 * std::log2(double(k) * kRate / kFrame / 50.0)));
            if (band >= 0 && band < 24) bands[static_cast<size_t>(band)] += std::norm(x[k]);
        }
    }
    return bands;
}

// The share of the chord's power above 1.5 kHz, in dB: how bright it sounds.
double brightness(const Result& r) {
    const std::vector<double> bands = bandPowers(r, kChordOn, kChordOff);
    double all = 1e-30, high = 0.0;
    for (size_t b = 0; b < bands.size(); ++b) {
        all += bands[b];
        if (50.0 * std::exp2(double(b) / 3.0) >= 1500.0) high += bands[b];
    }
    return 10.0 * std::log10(high / all + 1e-12);
}

// ---- measurements of the render --------------------------------------------------------------

// A Hann-windowed power spectrum of the mid signal: `n` samples from `from` s.
std::vector<double> spectrumAt(const Result& r, double from, size_t n) {
    std::vector<std::complex<double>> x(n);
    const size_t a = static_cast<size_t>(from * kRate);
    for (size_t i = 0; i < n && a + i < r.left.size(); ++i)
        x[i] = 0.5 * (r.left[a + i] + r.right[a + i]) * (0.5 - 0.5 * std::cos(2.0 * M_PI * double(i) / double(n - 1)));
    fft(x);
    std::vector<double> power(n / 2);
    for (size_t k = 0; k < n / 2; ++k) power[k] = std::norm(x[k]);
    return power;
}

// Peak to peak of what is left of a course after its straight-line fit: a
// steady rise or decay leaves nothing, a swing or a wobble is left.
double residualSpan(const std::vector<double>& course) {
    const double n = double(course.size());
    if (course.size() < 3) return 0.0;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (size_t i = 0; i < course.size(); ++i) {
        sx += double(i);
        sy += course[i];
        sxx += double(i) * double(i);
        sxy += double(i) * course[i];
    }
    const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx), start = (sy - slope * sx) / n;
    double lo = 1e9, hi = -1e9;
    for (size_t i = 0; i < course.size(); ++i) {
        const double d = course[i] - (start + slope * double(i));
        lo = std::min(lo, d);
        hi = std::max(hi, d);
    }
    return hi - lo;
}

// How a held note moves: its level, the shape of its spectrum and its
// balance, each in windows of 50 ms over a span in which it should hold
// still; windows more than 30 dB below the loudest (a note that dies away)
// are left out.
struct Movement {
    double swingDB = 0.0;     // the level's residual span
    double spectrumDB = 0.0;  // the largest RMS (over third-octave bands) of a window's residual from each band's line
    double balanceDB = 0.0;   // the span of left against right
};
Movement movementOf(const Result& r, double from, double to) {
    constexpr size_t kWindow = 4096;
    std::vector<double> level, balance;
    std::vector<std::vector<double>> bands;
    for (double t = from; t + double(kWindow) / kRate <= to; t += 0.05) {
        const size_t a = static_cast<size_t>(t * kRate), b = a + static_cast<size_t>(0.05 * kRate);
        double left = 1e-24, right = 1e-24;
        for (size_t i = a; i < b; ++i) {
            left += double(r.left[i]) * r.left[i];
            right += double(r.right[i]) * r.right[i];
        }
        level.push_back(10.0 * std::log10((left + right) / (2.0 * double(b - a))));
        balance.push_back(10.0 * std::log10(left / right));
        const std::vector<double> power = spectrumAt(r, t, kWindow);
        std::vector<double> row(24, 0.0);
        double all = 1e-30;
        for (size_t k = 1; k < power.size(); ++k) {
            const int band = static_cast<int>(std::floor(3.0 * std::log2(double(k) * kRate / kWindow / 50.0)));
            if (band >= 0 && band < 24) row[size_t(band)] += power[k];
            all += power[k];
        }
        for (double& v : row) v = std::max(-50.0, 10.0 * std::log10(v / all + 1e-30));
        bands.push_back(row);
    }
    const double loudest = *std::max_element(level.begin(), level.end());
    std::vector<double> keptLevel, keptBalance;
    std::vector<std::vector<double>> keptBands;
    for (size_t i = 0; i < level.size(); ++i)
        if (level[i] > loudest - 30.0) {
            keptLevel.push_back(level[i]);
            keptBalance.push_back(balance[i]);
            keptBands.push_back(bands[i]);
        }
    Movement m;
    m.swingDB = residualSpan(keptLevel);
    m.balanceDB = keptBalance.empty() ? 0.0
                                      : *std::max_element(keptBalance.begin(), keptBalance.end()) -
                                            *std::min_element(keptBalance.begin(), keptBalance.end());
    std::vector<double> worst(keptBands.size(), 0.0);
    for (size_t band = 0; band < 24 && keptBands.size() >= 3; ++band) {
        std::vector<double> course;
        for (const auto& row : keptBands) course.push_back(row[band]);
        // The residuals of this band against its line.
        const double n = double(course.size());
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (size_t i = 0; i < course.size(); ++i) {
            sx += double(i);
            sy += course[i];
            sxx += double(i) * double(i);
            sxy += double(i) * course[i];
        }
        const double slope = (n * sxy - sx * sy) / (n * sxx - sx * sx), start = (sy - slope * sx) / n;
        for (size_t i = 0; i < course.size(); ++i) {
            const double d = course[i] - (start + slope * double(i));
            worst[i] += d * d / 24.0;
        }
    }
    for (double w : worst) m.spectrumDB = std::max(m.spectrumDB, std::sqrt(w));
    return m;
}

// The share of power above `hz` over a span, in dB: averaged over windows.
double shareAbove(const Result& r, double hz, double from, double to) {
    constexpr size_t kWindow = 4096;
    double high = 1e-30, all = 1e-30;
    for (double t = from; t + double(kWindow) / kRate <= to; t += 0.04) {
        const std::vector<double> power = spectrumAt(r, t, kWindow);
        for (size_t k = 1; k < power.size(); ++k) {
            all += power[k];
            if (double(k) * kRate / kWindow > hz) high += power[k];
        }
    }
    return 10.0 * std::log10(high / all);
}

// The power of the first four partials of a pitch (within 25 cents) over a
// span of 0.34 s.
double partialPower(const Result& r, double hz, double from) {
    constexpr size_t kWindow = 16384;
    const std::vector<double> power = spectrumAt(r, from, kWindow);
    double sum = 0.0;
    for (int h = 1; h <= 4; ++h) {
        const double f = hz * h;
        for (size_t k = size_t(f * std::exp2(-25.0 / 1200) * kWindow / kRate);
             k <= size_t(f * std::exp2(25.0 / 1200) * kWindow / kRate) + 1 && k < power.size(); ++k)
            sum += power[k];
    }
    return sum;
}

// The pitch of the mid signal in cents from `hz`, within half an octave of
// it: the highest autocorrelation peak between those periods.
double pitchCents(const Result& r, double from, double length, double hz) {
    const size_t a = static_cast<size_t>(from * kRate), n = static_cast<size_t>(length * kRate);
    const double period = kRate / hz;
    const int lo = int(period / std::sqrt(2.0)), hi = int(period * std::sqrt(2.0)) + 1;
    std::vector<double> c(size_t(hi + 2), 0.0);
    for (int lag = lo - 1; lag <= hi + 1; ++lag) {
        double sum = 0, e1 = 0, e2 = 0;
        for (size_t i = 0; i + size_t(lag) < n; ++i) {
            const double x = r.left[a + i] + r.right[a + i];
            const double y = r.left[a + i + size_t(lag)] + r.right[a + i + size_t(lag)];
            sum += x * y;
            e1 += x * x;
            e2 += y * y;
        }
        c[size_t(lag)] = sum / std::sqrt(e1 * e2 + 1e-30);
    }
    int best = lo;
    for (int lag = lo; lag <= hi; ++lag)
        if (c[size_t(lag)] > c[size_t(best)]) best = lag;
    const double y0 = c[size_t(best - 1)], y1 = c[size_t(best)], y2 = c[size_t(best + 1)];
    const double shift = y0 - 2 * y1 + y2 != 0.0 ? 0.5 * (y0 - y2) / (y0 - 2 * y1 + y2) : 0.0;
    return 1200.0 * std::log2(kRate / (best + shift) / hz);
}

// Keys held at velocity 100 from 10 ms to `off`, the wheel at `wheel`
// (none: untouched), rendered for `seconds`.
Phrase heldKeys(std::initializer_list<uint8_t> keys, double off, double seconds, int wheel = -1) {
    Phrase p;
    if (wheel >= 0) p.add(0.0, kRate, 0xB0, 1, static_cast<uint8_t>(wheel));
    for (uint8_t key : keys) {
        p.add(0.01, kRate, 0x90, key, 100);
        p.add(off, kRate, 0x80, key, 0);
    }
    p.seconds = seconds;
    p.sort();
    return p;
}

// What the rules measure of a preset's render beyond the test phrase. The
// optimised tree renders them; the sanitizer trees (where sixteen voices
// render a second per minute) read the patch alone.
struct Measured {
    bool rendered = false;
    Movement held;            // a held C3 over 1.25..3.2 s
    int keysHeard = 0;        // of a three-note chord
    double dirtDB = 0.0;      // the distortion's gain of the share above 1 or 3 kHz
    double wheelDB = -200.0;  // the wheel's change of a held C3, relative to the C3
    double chordPeakDB = 0.0; // sixteen notes at velocity 100
    double firstNoteCents = 0.0;  // a C5 played first: its pitch 12 to 37 ms in against 0.3 s in
};

// Renders `phrase` for `seconds` from the preset; `beforePlay` may change the
// engine first.
Result playPreset(const std::string& text, const Phrase& phrase, double seconds,
                  const std::function<void(Velorin_AudioMan&)>& beforePlay = {}) {
    velorin_render::Settings settings;
    settings.sampleRate = kRate;
    settings.patchText = text;
    velorin_render::Session session(settings);
    if (beforePlay) beforePlay(const_cast<Velorin_AudioMan&>(session.getEngine()));
    Result r;
    session.run(phrase, static_cast<int64_t>(seconds * kRate), &r);
    return r;
}

Measured measure(const std::string& text, bool distortionRuns) {
    Measured m;
    m.rendered = true;
    const Result c3 = playPreset(text, heldKeys({48}, 3.3, 3.3), 3.3);
    m.held = movementOf(c3, 1.25, 3.2);

    // A key is heard when adding it to the other two raises its partials by
    // 6 dB or more: a mono voice plays one of the chord's keys, duo two.
    const uint8_t keys[] = {48, 54, 57};
    const double hz[] = {130.81, 185.0, 220.0};
    const auto chordWithout = [&](int left) {
        Phrase p;
        for (int k = 0; k < 3; ++k)
            if (k != left) {
                p.add(0.01, kRate, 0x90, keys[k], 100);
                p.add(0.7, kRate, 0x80, keys[k], 0);
            }
        p.seconds = 0.7;
        p.sort();
        return p;
    };
    const Result all = playPreset(text, chordWithout(-1), 0.7);
    for (int k = 0; k < 3; ++k) {
        const Result others = playPreset(text, chordWithout(k), 0.7);
        if (10.0 * std::log10(partialPower(all, hz[k], 0.15) / (partialPower(others, hz[k], 0.15) + 1e-30)) > 6.0)
            ++m.keysHeard;
    }

    if (distortionRuns) {
        const Phrase c3Second = heldKeys({48}, 1.0, 1.0);
        const Result on = playPreset(text, c3Second, 1.0);
        const Result off = playPreset(text, c3Second, 1.0, [](Velorin_AudioMan& e) {
            ASSERT_TRUE(e.getEffectGrid()->getStructure().at(0, 0).hasName("Dist1"));
            e.getEffectGrid()->setCellOn(0, 0, false);
        });
        for (double hzAbove : {1000.0, 3000.0})
            m.dirtDB = std::max(m.dirtDB, shareAbove(on, hzAbove, 0.3, 1.0) - shareAbove(off, hzAbove, 0.3, 1.0));
    }

    const Result still = playPreset(text, heldKeys({48}, 1.5, 1.5, 0), 1.5);
    const Result wheel = playPreset(text, heldKeys({48}, 1.5, 1.5, 127), 1.5);
    double change = 0.0, power = 1e-30;
    for (size_t i = size_t(0.5 * kRate); i < size_t(1.5 * kRate); ++i) {
        change += std::pow(double(wheel.left[i]) - still.left[i], 2) + std::pow(double(wheel.right[i]) - still.right[i], 2);
        power += double(still.left[i]) * still.left[i] + double(still.right[i]) * still.right[i];
    }
    m.wheelDB = 10.0 * std::log10(change / power + 1e-20);

    const Result chord = playPreset(text, velorin_render::heldNotesPhrase(kRate, velorin_render::heldKeys(16), 100, 3.0), 3.0);
    m.chordPeakDB = dB(levels(chord, 0.0, 3.0).peak);

    const Result first = playPreset(text, heldKeys({72}, 0.6, 0.6), 0.6);
    m.firstNoteCents = pitchCents(first, 0.012, 0.025, 523.25) - pitchCents(first, 0.3, 0.025, 523.25);
    return m;
}

// ---- the tag rules --------------------------------------------------------------------------

// What a rule sees: the patch as the engine holds it, its reading and
// figures of its render.
struct Facts {
    const Patch& p;
    const Reading& r;
    std::set<std::string> effects;
    double brightnessDB;
    const Measured& m;
};

// A held note holds still: its level swings at most 6 dB over the line of
// its decay, the shape of its spectrum at most 2.5 dB, its balance at most 3 dB.
std::string stillness(const Movement& held) {
    char why[160];
    std::snprintf(why, sizeof why, "a held C3 swings %.1f dB, its spectrum moves %.1f dB and its balance %.1f dB",
                  held.swingDB, held.spectrumDB, held.balanceDB);
    return held.swingDB <= 6.0 && held.spectrumDB <= 2.5 && held.balanceDB <= 3.0 ? "" : why;
}

// A rule answers "" when the tag is true of the patch, else what
// contradicts it.
using Rule = std::function<std::string(const Facts&)>;

std::string unless(bool holds, const std::string& why) { return holds ? "" : why; }

std::string joined(const std::vector<std::string>& parts) {
    std::string s;
    for (const std::string& p : parts) s += (s.empty() ? "" : ", ") + p;
    return s.empty() ? "none" : s;
}

bool anyAudible(const Facts& f, const std::function<bool(int)>& test) {
    for (int o : f.r.audibleOscillators)
        if (test(o)) return true;
    return false;
}

// Features: each is true exactly when the preset carries it, both ways.
const std::map<std::string, Rule>& featureRules() {
    static const std::map<std::string, Rule> rules = {
        {"Mono", [](const Facts& f) {
             if (!f.r.playsOneKey()) return std::string("its voice mode is not mono or legato");
             return unless(!f.m.rendered || f.m.keysHeard == 1,
                           "a three-note chord plays " + std::to_string(f.m.keysHeard) + " of its keys");
         }},
        {"Poly", [](const Facts& f) { return unless(!f.r.isMonoMode(), "its voice mode is mono, legato or duo"); }},
        {"Duo", [](const Facts& f) {
             if (!f.r.isDuoMode()) return std::string("its voice mode is not duo");
             return unless(!f.m.rendered || f.m.keysHeard == 2,
                           "a three-note chord plays " + std::to_string(f.m.keysHeard) + " of its keys");
         }},
        {"Glide", [](const Facts& f) {
             if (!(f.p.num("VCC", "Porta") > 0.0)) return std::string("its glide time is 0");
             // Legato glides between overlapping notes: a note on its own
             // starts at its pitch, whatever was played before the load.
             return unless(!f.m.rendered || !f.r.isLegato() || std::fabs(f.m.firstNoteCents) <= 25.0,
                           "its first note starts " + std::to_string(f.m.firstNoteCents) + " cents off its pitch");
         }},
        {"Chord", [](const Facts& f) {
             const std::vector<double> s = f.r.stack();
             const auto [lo, hi] = std::minmax_element(s.begin(), s.end());
             return unless(s.size() > 1 && *hi - *lo >= 1.0, "it stacks no voices a semitone or more apart");
         }},
    };
    return rules;
}

// Features a preset may carry or not: whether its held note moves, measured.
const std::map<std::string, Rule>& movementRules() {
    static const std::map<std::string, Rule> rules = {
        {"Modulated", [](const Facts& f) {
             return unless(!f.m.rendered || !stillness(f.m.held).empty(),
                           "a held C3 holds still (level, spectrum and balance)");
         }},
        {"Static", [](const Facts& f) { return f.m.rendered ? stillness(f.m.held) : std::string(); }},
    };
    return rules;
}

// Claims of a description, by the words that make them, and what proves
// them in the render.
const std::vector<std::pair<std::string, Rule>>& descriptionRules() {
    static const std::vector<std::pair<std::string, Rule>> rules = {
        {"mod wheel", [](const Facts& f) {
             return unless(!f.m.rendered || f.m.wheelDB > -20.0,
                           "the wheel changes a held C3 by " + std::to_string(f.m.wheelDB) + " dB of it (> -20)");
         }},
        {"auto-pan", [](const Facts& f) {
             return unless(!f.m.rendered || f.m.held.balanceDB >= 3.0,
                           "the balance of a held C3 moves " + std::to_string(f.m.held.balanceDB) + " dB (3 or more)");
         }},
        {"tremolo", [](const Facts& f) {
             return unless(!f.m.rendered || f.m.held.swingDB >= 2.0,
                           "the level of a held C3 swings " + std::to_string(f.m.held.swingDB) + " dB (2 or more)");
         }},
    };
    return rules;
}

// Characters: a tag the patch (or its render) contradicts is refused.
const std::map<std::string, Rule>& characterRules() {
    static const std::map<std::string, Rule> rules = {
        {"Bright", [](const Facts& f) {
             return unless(f.brightnessDB > -22.0, "only " + std::to_string(f.brightnessDB) +
                                                       " dB of the chord's power lies above 1.5 kHz (Bright: > -22)");
         }},
        {"Dark", [](const Facts& f) {
             return unless(f.brightnessDB < -36.0, std::to_string(f.brightnessDB) +
                                                       " dB of the chord's power lies above 1.5 kHz (Dark: < -36)");
         }},
        {"Soft", [](const Facts& f) {
             return unless(f.r.amplitude("Atk", false) >= 15.0, "its level envelope attacks at " +
                                                                   std::to_string(f.r.amplitude("Atk", false)) +
                                                                   " (Soft: 15 or slower)");
         }},
        {"Hard", [](const Facts& f) {
             return unless(f.r.amplitude("Atk", true) <= 8.0, "its level envelope attacks at " +
                                                                 std::to_string(f.r.amplitude("Atk", true)) +
                                                                 " (Hard: 8 or faster)");
         }},
        {"Dirty", [](const Facts& f) {
             if (!f.effects.count("Dist1")) return std::string("the distortion does not run");
             return unless(!f.m.rendered || f.m.dirtDB >= 3.0,
                           "the distortion adds " + std::to_string(f.m.dirtDB) +
                               " dB to the share of a held C3 above 1 or 3 kHz (3 or more)");
         }},
        {"Clean", [](const Facts& f) {
             return unless(!f.effects.count("Dist1") && !f.r.rectified && !f.r.ringModulated && !f.r.noise,
                           "its sound passes the distortion, a rectifier, a ring modulator or noise");
         }},
    };
    return rules;
}

bool resonantWave(const Patch& p, int o) { return p.integer("Osc" + std::to_string(o), "PDWv1") >= 5; }

// Categories ("Group:Sub"): a tag the patch contradicts is refused.
const std::map<std::string, Rule>& categoryRules() {
    static const std::map<std::string, Rule> rules = {
        {"Bass:Sub", [](const Facts& f) {
             return unless(f.r.isMonoMode() && !anyAudible(f, [&](int o) {
                               return f.p.num("Osc" + std::to_string(o), "PDVal") > 30.0 || resonantWave(f.p, o);
                           }),
                           "it is not mono with round waves (phase distortion 30 at most, no resonant wave)");
         }},
        {"Bass:Synth", [](const Facts& f) {
             return unless(f.r.audibleOscillators.size() >= 2 && !f.r.filtersInPath.empty(),
                           "it does not filter two oscillators or more");
         }},
        {"Bass:Acid", [](const Facts& f) {
             const bool envelope = f.p.integer("Filt1", "FMSrc1") >= kADSR1 && f.p.integer("Filt1", "FMSrc1") <= kADSR4;
             return unless(f.r.isMonoMode() && f.r.filtersInPath.count(1) && f.p.num("Filt1", "Res") >= 60.0 &&
                               envelope && f.p.num("Filt1", "FMDpt1") >= 30.0,
                           "it is not a mono line through a resonant (60+) filter with a deep (30+) envelope");
         }},
        {"Lead:Mono", [](const Facts& f) { return unless(f.r.isMonoMode(), "its voice mode is poly"); }},
        {"Lead:Poly", [](const Facts& f) { return unless(!f.r.isMonoMode(), "its voice mode is not poly"); }},
        {"Lead:Sync", [](const Facts& f) {
             return unless(anyAudible(f, [&](int o) {
                               const std::string osc = "Osc" + std::to_string(o);
                               return resonantWave(f.p, o) && f.r.moves(f.p.integer(osc, "PDSrc")) &&
                                      f.p.num(osc, "PDDpt") != 0.0;
                           }),
                           "no audible resonant wave has its amount swept (the synced sound)");
         }},
        {"Pad:Warm", [](const Facts& f) {
             const bool lowPass = std::any_of(f.r.filterOutputs.begin(), f.r.filterOutputs.end(), [](int s) {
                 return s == kLowpass1 || s == kLowpass2 || (s >= kLP6_1 && s <= kLP18_2) || s == kFilter3LP ||
                        s == kFilter4LP;
             });
             return unless(lowPass && f.brightnessDB <= -22.0, "it is not low-passed and mellow");
         }},
        {"Pad:Cold", [](const Facts& f) { return unless(f.brightnessDB > -22.0, "it is not bright"); }},
        {"Pad:Evolving", [](const Facts& f) { return unless(!f.r.moving.empty(), "nothing moves it"); }},
        {"Keys:Electric", [](const Facts& f) {
             return unless(f.r.amplitude("Atk", true) <= 8.0 && f.r.amplitude("Sus", true) < 50.0 &&
                               f.r.amplitude("Vel", false) >= 30.0,
                           "it does not strike fast, decay and follow velocity (30+)");
         }},
        {"Keys:Bell", [](const Facts& f) {
             bool inharmonic = false;
             for (int o = 1; o <= 4; ++o)
                 if (f.r.oscillatorUsed(o) && !Reading::harmonic(f.r.ratio(o))) inharmonic = true;
             return unless(inharmonic && f.r.amplitude("Sus", true) == 0.0 && f.r.amplitude("Rel", false) >= 40.0,
                           "it has no inharmonic oscillator or no ringing, decaying level");
         }},
        {"Keys:Organ", [](const Facts& f) {
             int harmonics = 0;
             for (int o : f.r.audibleOscillators)
                 if (Reading::harmonic(f.r.ratio(o)) && f.p.num("Osc" + std::to_string(o), "PDVal") <= 10.0) ++harmonics;
             return unless(harmonics >= 3 && f.r.amplitude("Sus", false) >= 90.0,
                           "it does not hold three or more pure harmonics at a steady level");
         }},
        {"Keys:Pluck", [](const Facts& f) {
             return unless(f.r.amplitude("Atk", true) <= 8.0 && f.r.amplitude("Sus", true) == 0.0,
                           "its level does not strike and die away");
         }},
        {"Sequence:Arp", [](const Facts& f) {
             bool pitch = false;
             for (int o : f.r.audibleOscillators) {
                 const int fm = f.p.integer("Osc" + std::to_string(o), "FMSrc");
                 if (fm >= kSeq4 && fm <= kSeq16 && f.p.num("Osc" + std::to_string(o), "FMDpt") != 0.0) pitch = true;
             }
             return unless(pitch, "the sequencer plays no oscillator's pitch");
         }},
        {"Sequence:Rhythmic", [](const Facts& f) {
             return unless(f.r.readsSequencer() && !f.r.moving.empty(), "the sequencer does not run its sound");
         }},
        {"Effect:Noise", [](const Facts& f) { return unless(f.r.noise, "no noise reaches its outputs"); }},
        {"Effect:Riser", [](const Facts& f) {
             bool rising = false;
             for (int ramp : {1, 2}) {
                 const std::string name = "Ramp" + std::to_string(ramp);
                 const int signal = ramp == 1 ? kRamp1 : kRamp2;
                 if (f.p.num(name, "Up") < 60.0) continue;
                 for (int o : f.r.audibleOscillators)
                     if (f.p.integer("Osc" + std::to_string(o), "FMSrc") == signal) rising = true;
                 for (int fl : f.r.filtersInPath)
                     if (fl <= 2 && f.p.integer("Filt" + std::to_string(fl), "FMSrc1") == signal) rising = true;
             }
             return unless(rising, "no slow ramp (Up 60+) lifts a pitch or a cutoff");
         }},
    };
    return rules;
}

// The arrangement of the effect grid is the "Grid" record of the binary
// section: decode the section and read which cells run.
std::set<std::string> runningEffects(const std::string& text) {
    std::set<std::string> running;
    const size_t marker = text.find("$$$$");
    if (marker == std::string::npos) return running;
    const size_t newline = text.find('\n', marker);
    const int count = std::atoi(text.c_str() + marker + 4);
    const size_t q = text.find('?', newline);
    const size_t eq = text.find('=', q);
    std::string body;
    for (size_t i = q + 1; i < eq; ++i)
        if (static_cast<unsigned char>(text[i]) > 32) body += text[i];
    size_t i = 0;
    std::vector<uint8_t> bytes;
    std::vector<std::vector<uint8_t>> longs;
    std::vector<int> nibbles;
    for (;;) {
        const char c = body[i++];
        if (c >= 'a') {
            nibbles.push_back(c - 'a');
            continue;
        }
        if (nibbles.size() == 2) bytes.push_back(static_cast<uint8_t>(nibbles[0] * 16 + nibbles[1]));
        if (nibbles.size() == 8) {
            std::vector<uint8_t> w;
            for (int k = 0; k < 4; ++k) w.push_back(static_cast<uint8_t>(nibbles[2 * k] * 16 + nibbles[2 * k + 1]));
            longs.push_back(w);
        }
        nibbles.clear();
        if (c == '!') break;
    }
    std::vector<uint8_t> data;
    while (i < body.size()) {
        const char c = body[i++];
        std::vector<uint8_t> value;
        if (c >= 'A' && c <= 'Z') value = {bytes[static_cast<size_t>(c - 'A')]};
        else if (c >= 'q' && c <= 'z') value = longs[static_cast<size_t>(c - 'q')];
        else if (c >= 'a' && c <= 'p') value = {static_cast<uint8_t>((c - 'a') * 16 + body[i++] - 'a')};
        else continue;
        size_t repeats = 0;
        while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) repeats = repeats * 10 + size_t(body[i++] - '0');
        for (size_t k = 0; k <= repeats; ++k) data.insert(data.end(), value.begin(), value.end());
    }
    EXPECT_EQ(static_cast<int>(data.size()), count) << "the binary section decodes to its announced size";
    // The records in order; the grid's is the one the "Grid" line names.
    const Patch p(text);
    const int grid = p.integer("FXGrid", "Grid");
    size_t at = 0;
    for (int record = 0; at + 16 <= data.size(); ++record) {
        uint32_t length;
        std::memcpy(&length, &data[at + 4], 4);
        if (record == grid && length >= 780) {
            for (int cell = 0; cell < 64; ++cell) {
                const uint8_t* c = &data[at + 16 + 12 + size_t(cell) * 12];
                uint32_t flags;
                std::memcpy(&flags, c + 8, 4);
                const std::string name(reinterpret_cast<const char*>(c), strnlen(reinterpret_cast<const char*>(c), 8));
                if (!name.empty() && (flags & 1)) running.insert(name);
            }
        }
        at += 16 + length;
    }
    return running;
}

// ---- one preset ---------------------------------------------------------------------------

// A preset loaded through the engine's state path and played.
struct Heard {
    std::string name, text;
    OX_PatchReport report;
    Result result;
    std::string enginePatch;
    Measured measured;

    explicit Heard(const std::string& presetName) : name(presetName), text(velorin::test::readFile(presetPath(name))) {
        velorin_render::Settings settings;
        settings.sampleRate = kRate;
        settings.patchText = text;
        velorin_render::Session session(settings);
        EXPECT_TRUE(session.ok()) << name << ": " << session.error();
        report = session.patchReport();
        session.run(shortPhrase(), static_cast<int64_t>(kEnd * kRate), &result);
        enginePatch = session.patchText();
        if (!velorin::test::kSanitizerTree) measured = measure(text, runningEffects(text).count("Dist1") != 0);
    }
};

// Every way the preset's tags contradict its patch, each naming the tag and
// what in the patch says otherwise; the tags are passed in, so that a test
// can put a wrong one in their place.
std::vector<std::string> contradictions(const Heard& h, const std::string& categoryTags,
                                        const std::string& featureTags, const std::string& characterTags,
                                        const std::string& description) {
    const Patch patch(h.enginePatch);
    const Reading reading(patch);
    const Facts facts{patch, reading, runningEffects(h.text), brightness(h.result), h.measured};
    std::vector<std::string> found;
    const auto check = [&](const std::map<std::string, Rule>& rules, const std::string& tag, const char* kind) {
        auto rule = rules.find(tag);
        if (rule == rules.end()) {
            found.push_back("no rule for the " + std::string(kind) + " '" + tag + "'");
            return;
        }
        const std::string why = rule->second(facts);
        if (!why.empty()) found.push_back(h.name + " is tagged '" + tag + "', but " + why);
    };
    const std::set<std::string> categories = tagList(categoryTags);
    if (categories.size() != 1) found.push_back(h.name + " has " + std::to_string(categories.size()) + " sub-categories");
    for (const std::string& tag : categories) check(categoryRules(), tag, "category");
    const std::set<std::string> features = tagList(featureTags);
    for (const std::string& tag : features)
        check(movementRules().count(tag) ? movementRules() : featureRules(), tag, "feature");
    for (const auto& [tag, rule] : featureRules())
        if (!features.count(tag) && rule(facts).empty()) found.push_back(h.name + " is not tagged '" + tag + "', but its patch is so");
    if (features.count("Static") && features.count("Modulated")) found.push_back(h.name + " is both Static and Modulated");
    for (const std::string& tag : tagList(characterTags)) check(characterRules(), tag, "character");
    for (const auto& [words, rule] : descriptionRules()) {
        if (description.find(words) == std::string::npos) continue;
        const std::string why = rule(facts);
        if (!why.empty()) found.push_back(h.name + "'s description names the " + words + ", but " + why);
    }
    return found;
}

class FactoryPreset : public ::testing::TestWithParam<std::string> {};

TEST_P(FactoryPreset, LoadsPlaysCleanlyAndIsWhatItsTagsSay) {
    const Heard h(GetParam());
    const std::string& name = h.name;
    ASSERT_FALSE(h.text.empty());
    EXPECT_EQ(h.report.entries, 0) << name << ": the patch reader could not use " << h.report.entries << " lines";
    for (const OX_PatchReport::Line& l : h.report.lines)
        ADD_FAILURE() << name << ":" << l.line << " [" << l.section << "] " << l.key << " " << l.value;
    // Every value as the file gives it: none clamped, none dropped.
    const Patch file(h.text), engine(h.enginePatch);
    for (const auto& [module, keys] : file.values)
        for (const auto& [key, value] : keys)
            EXPECT_EQ(engine.has(module, key) ? engine.values.at(module).at(key) : "(missing)", value)
                << name << ": " << module << ":" << key;

    ASSERT_EQ(h.result.frames(), static_cast<int64_t>(kEnd * kRate));
    for (size_t i = 0; i < h.result.left.size(); ++i)
        ASSERT_TRUE(std::isfinite(h.result.left[i]) && std::isfinite(h.result.right[i])) << name << ": frame " << i;
    const Levels melody = levels(h.result, 0.0, kChordOn), chord = levels(h.result, kChordOn, kChordOff),
                 all = levels(h.result, 0.0, kEnd);
    EXPECT_GT(dB(melody.rms), -55.0) << name << ": the single notes are silent";
    EXPECT_GT(dB(chord.rms), -55.0) << name << ": the chord is silent";
    EXPECT_LE(dB(all.peak), -1.0) << name << ": the phrase peaks above -1 dBFS";
    EXPECT_LT(std::max(std::fabs(all.meanLeft), std::fabs(all.meanRight)), 1e-3) << name << ": DC";

    EXPECT_EQ(metaValue(h.text, "Bank"), "Factory") << name;
    EXPECT_EQ(metaValue(h.text, "Author"), "Velorin Team") << name;
    EXPECT_FALSE(metaValue(h.text, "Description").empty()) << name;
    for (const std::string& why : contradictions(h, metaValue(h.text, "Categories"), metaValue(h.text, "Features"),
                                                 metaValue(h.text, "Character"), metaValue(h.text, "Description")))
        ADD_FAILURE() << why;
    std::printf("%-16s melody %6.1f dB  chord rms %6.1f  phrase peak %6.1f dB  dc %.1e  brightness %6.1f dB\n",
                name.c_str(), dB(melody.rms), dB(chord.rms), dB(all.peak),
                std::max(std::fabs(all.meanLeft), std::fabs(all.meanRight)), brightness(h.result));
    const Measured& m = h.measured;
    if (!m.rendered) return;
    EXPECT_LE(m.chordPeakDB, 0.0) << name << ": sixteen notes at velocity 100 clip";
    std::printf("%-16s held C3: swing %4.1f dB, spectrum %4.1f dB, balance %4.1f dB; keys heard %d of 3; "
                "distortion +%4.1f dB; wheel %6.1f dB; 16 notes peak %5.1f dBFS; first C5 %+5.0f cents\n",
                name.c_str(), m.held.swingDB, m.held.spectrumDB, m.held.balanceDB, m.keysHeard, m.dirtDB, m.wheelDB,
                m.chordPeakDB, m.firstNoteCents);
}

INSTANTIATE_TEST_SUITE_P(Bank, FactoryPreset, ::testing::ValuesIn(factoryPresetNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string id;
                             for (char c : info.param) id += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return id;
                         });

// The rules at work: tags and descriptions that the patches or their
// renders contradict, each refused with the tag's name or the words.
TEST(FactoryTagRules, ATagThePatchContradictsIsRefusedByName) {
    const struct {
        const char* preset;
        const char* categories;
        const char* features;
        const char* character;
        const char* description;
        std::vector<std::string> refused;  // by the patch: parts of the refusals expected, one each
        std::vector<std::string> heard;    // by the render (which the sanitizer trees leave out)
    } cases[] = {
        {"Deep Sub Bass", "Lead:Poly", "Poly, Glide, Modulated", "Bright, Dirty", "A bass with auto-pan.",
         {"tagged 'Lead:Poly'", "tagged 'Poly'", "not tagged 'Mono'", "tagged 'Bright'", "tagged 'Dirty'"},
         {"tagged 'Modulated'", "names the auto-pan"}},
        {"Solo Lead", "Lead:Sync", "Mono, Static, Chord", "Soft", "",
         {"tagged 'Lead:Sync'", "tagged 'Chord'", "not tagged 'Glide'", "tagged 'Soft'"}, {"tagged 'Static'"}},
        {"Fat Synth Bass", "Bass:Acid", "Mono, Static, Chord", "Clean, Bright", "",
         {"tagged 'Bass:Acid'", "tagged 'Chord'", "tagged 'Clean'", "tagged 'Bright'"}, {"tagged 'Static'"}},
        {"Warm Pad", "Keys:Organ", "Mono, Modulated", "Hard, Dark", "A pad that the mod wheel opens.",
         {"tagged 'Keys:Organ'", "tagged 'Mono'", "not tagged 'Poly'", "tagged 'Hard'"}, {"names the mod wheel"}},
        {"Sync Lead", "Lead:Sync", "Mono, Duo, Static, Modulated", "Bright, Hard, Dirty", "",
         {"tagged 'Mono'", "both Static and Modulated"}, {"tagged 'Modulated'"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        const Heard h(c.preset);
        const std::vector<std::string> found = contradictions(h, c.categories, c.features, c.character, c.description);
        std::vector<std::string> expected = c.refused;
        if (h.measured.rendered) expected.insert(expected.end(), c.heard.begin(), c.heard.end());
        for (const std::string& part : expected)
            EXPECT_EQ(std::count_if(found.begin(), found.end(),
                                    [&](const std::string& f) { return f.find(part) != std::string::npos; }),
                      1)
                << part << " among: " << joined(found);
        EXPECT_EQ(found.size(), expected.size()) << joined(found);
    }
}

// ---- the bank as a whole ----------------------------------------------------------------

// The cords of a patch: every signal of the oscillator block a module input
// reads, and every engine modulation source a selector reads.
std::set<int> signalsRead(const Patch& p) {
    std::set<int> read;
    const auto take = [&](const std::string& module, const char* key) {
        if (p.has(module, key)) read.insert(p.integer(module, key));
    };
    for (int o = 1; o <= 4; ++o)
        for (const char* key : {"PMSrc", "FMSrc", "PDSrc", "VMSc", "FSrc"}) take("Osc" + std::to_string(o), key);
    for (int m = 1; m <= 4; ++m)
        for (const char* key : {"In1A", "In1B", "InRM", "In2A", "In2B"}) take("Multi" + std::to_string(m), key);
    for (int f = 1; f <= 4; ++f) {
        for (const char* key : {"FMSrc", "FBSrc"}) take("Filt" + std::to_string(f), key);
        if (f <= 2)
            for (const char* key : {"FMSrc1", "FMSrc2", "ResSrc"}) take("Filt" + std::to_string(f), key);
    }
    for (const char* lag : {"Lag1", "Lag2"})
        for (const char* key : {"Input", "Input2"}) take(lag, key);
    for (const char* key : {"OutSrc1", "OutSrc2", "Out1B", "Out2B", "CVSrc1", "CVSrc2", "InvSrc1", "InvSrc2", "RecSrc1",
                            "RecSrc2", "SHSrc1", "SHTrg1", "Qtz1S"})
        take("Cordx", key);
    take("Seq1", "SnMS");
    read.erase(kNone);
    return read;
}

std::set<std::string> sourcesRead(const Patch& p, const Reading& r) {
    std::set<std::string> read;
    for (const char* f : {"Filt3", "Filt4"})
        for (const char* key : {"FMSrc1", "FMSrc2"}) read.insert(p.source(f, key));
    for (int e = 1; e <= 4; ++e)
        for (const char* key : {"RMSrc", "LMSrc"}) read.insert(p.source("ENV" + std::to_string(e), key));
    for (const char* lfo : {"LFO1", "LFO2"}) {
        if (p.num(lfo, "DMD1") != 0.0) read.insert(p.source(lfo, "DMS1"));
        if (p.num(lfo, "FMD1") != 0.0) read.insert(p.source(lfo, "FMS1"));
    }
    for (const char* vca : {"VCA1", "VCA2"}) read.insert(p.source(vca, "PanSrc"));
    for (const char* map : {"MMap1", "MMap2"}) read.insert(p.source(map, "MSrc"));
    for (int e : r.amplitudeEnvelopes()) read.insert("Env" + std::to_string(e));
    read.erase("none");
    read.erase("");
    return read;
}

// The bank shows the synthesizer: between them the presets play every
// voice mode, run every effect, sound every phase-distortion wave, fractal
// type and filter, and read every modulation module and utility.
TEST(FactoryBank, BetweenThemThePresetsUseTheWholeSynthesizer) {
    std::set<int> modes, waves, fractals, filters, signals;
    std::set<std::string> effects, sources, envelopeTriggers;
    bool glide = false, chord = false, tableWave = false, secondWave = false;
    for (const std::string& name : factoryPresetNames()) {
        const std::string text = velorin::test::readFile(presetPath(name));
        const Patch p(text);
        const Reading r(p);
        modes.insert(p.integer("VCC", "Mode"));
        const std::set<std::string> running = runningEffects(text);
        effects.insert(running.begin(), running.end());
        for (int o : r.audibleOscillators) {
            const std::string osc = "Osc" + std::to_string(o);
            waves.insert(p.integer(osc, "PDWv1"));
            if (p.integer(osc, "FType") > 0) fractals.insert(p.integer(osc, "FType"));
            tableWave = tableWave || p.integer("Cordx", "Map" + std::to_string(o)) > 0;
            secondWave = secondWave || p.integer(osc, "PDWv2") > 0;
        }
        filters.insert(r.filtersInPath.begin(), r.filtersInPath.end());
        const std::set<int> read = signalsRead(p);
        signals.insert(read.begin(), read.end());
        const std::set<std::string> engine = sourcesRead(p, r);
        sources.insert(engine.begin(), engine.end());
        for (int e = 1; e <= 4; ++e) envelopeTriggers.insert(std::to_string(p.integer("ENV" + std::to_string(e), "Trig")));
        glide = glide || p.num("VCC", "Porta") > 0.0;
        const std::vector<double> stack = r.stack();
        chord = chord || (stack.size() > 1 && *std::max_element(stack.begin(), stack.end()) -
                                                       *std::min_element(stack.begin(), stack.end()) >= 1.0);
    }
    EXPECT_EQ(modes, (std::set<int>{0, 1, 2, 3})) << "poly, mono, legato and duo";
    EXPECT_EQ(effects, (std::set<std::string>{"Dist1", "SpRev1", "Delay1", "Phase1"}));
    EXPECT_EQ(waves, (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7})) << "every phase-distortion wave sounds";
    EXPECT_EQ(fractals, (std::set<int>{1, 2, 3})) << "every fractal type";
    EXPECT_TRUE(tableWave) << "an oscillator reads a mod mapper's table";
    EXPECT_EQ(filters, (std::set<int>{1, 2, 3, 4}));
    EXPECT_TRUE(glide);
    EXPECT_TRUE(chord);
    const struct {
        int signal;
        const char* what;
    } used[] = {{kPink, "pink noise"},        {kWhite, "white noise"},     {kHighpass1, "a high-pass output"},
                {kFilter3BP, "a band-pass output"}, {kFilter4BP, "Filter 4"}, {kInverter1, "the inverter"},
                {kRectifier1, "the rectifier"}, {kLag1A, "Lag1"},          {kLag1A + 2, "Lag2"},
                {kSampleHold, "sample and hold"}, {kQuantiser, "the quantiser"}, {kSeq4, "a sequencer row"},
                {kADSR1 + 2, "Env3"},          {kLFO1Tri, "LFO1"},         {kLFO2Tri, "LFO2"},
                {kMap1, "MMap1"},              {kMap2, "MMap2"},           {kRamp1, "Ramp1"},
                {kRamp2, "Ramp2"},             {kMultiple1 + 3, "Multiple4"}};
    for (const auto& u : used)
        EXPECT_TRUE(signals.count(u.signal)) << "no factory preset reads " << u.what;
    for (const char* source : {"Env1", "Env4", "LFO1 Sine", "LFO2 Sine", "LFO1 Tri", "CV1", "KeyFollow", "ModWhl"})
        EXPECT_TRUE(sources.count(source)) << "no factory preset modulates through " << source;
    EXPECT_TRUE(envelopeTriggers.count("4")) << "the sequencer triggers an envelope";
    EXPECT_TRUE(secondWave) << "an oscillator plays two waves in one cycle";
}

// What a listener tells presets apart by, over the first 0.8 s of a held
// chord: the shape of the spectrum in third-octave bands and the course of
// the level in tenths of a second, both in dB relative to their own whole.
// Rendered at the oscillators' "Good" quality, which costs half.
constexpr double kPrintSeconds = 0.8;
std::vector<double> fingerprint(const std::string& text) {
    velorin_render::Settings settings;
    settings.sampleRate = kRate;
    settings.patchText = text;
    settings.quality = 0;
    velorin_render::Session session(settings);
    EXPECT_TRUE(session.ok()) << session.error();
    Phrase chord;
    for (uint8_t key : {48, 55, 64}) {
        chord.add(0.0, kRate, 0x90, key, 100);
        chord.add(kPrintSeconds, kRate, 0x80, key, 0);
    }
    chord.seconds = kPrintSeconds;
    chord.sort();
    Result r;
    session.run(chord, static_cast<int64_t>(kPrintSeconds * kRate), &r);
    std::vector<double> features;
    const std::vector<double> bands = bandPowers(r, 0.0, kPrintSeconds);
    double all = 1e-30;
    for (double b : bands) all += b;
    for (double b : bands) features.push_back(std::max(-60.0, 10.0 * std::log10(b / all + 1e-30)));
    std::vector<double> course;
    for (int t = 0; t < 8; ++t) course.push_back(levels(r, 0.1 * t, 0.1 * (t + 1)).rms);
    const double loudest = std::max(*std::max_element(course.begin(), course.end()), 1e-12);
    for (double c : course) features.push_back(std::max(-40.0, dB(c / loudest)));
    return features;
}

double distance(const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(sum / double(a.size()));
}

// Near-copies (the same patch with a cutoff, an attack or a level moved a
// little) come out within 2 dB of each other; distinct presets lie further
// apart.
constexpr double kDistinct = 2.5;

TEST(FactoryBank, NoTwoPresetsSoundAlike) {
    std::vector<std::string> names = factoryPresetNames();
    ASSERT_GE(names.size(), 16u);
    // The sanitizer trees compare every third preset with each other (a
    // print there costs some twenty times as much, and what their checks
    // find, a few renders of the measure show); the optimised tree compares
    // every pair of the bank.
    if (velorin::test::kSanitizerTree) {
        std::vector<std::string> some;
        for (size_t i = 0; i < names.size(); i += 3) some.push_back(names[i]);
        names = std::move(some);
    }
    std::vector<std::vector<double>> prints;
    for (const std::string& name : names) prints.push_back(fingerprint(velorin::test::readFile(presetPath(name))));
    double closest = 1e9;
    std::string pair;
    for (size_t i = 0; i < names.size(); ++i)
        for (size_t j = i + 1; j < names.size(); ++j) {
            const double d = distance(prints[i], prints[j]);
            if (d < closest) {
                closest = d;
                pair = names[i] + " and " + names[j];
            }
            EXPECT_GT(d, kDistinct) << names[i] << " and " << names[j] << " render alike";
        }
    std::printf("the closest presets, %s, lie %.2f dB apart\n", pair.c_str(), closest);
}

TEST(FactoryBank, ANearCopyIsToldApartFromNothing) {
    // The measure itself: a preset and the same preset with its cutoff moved
    // by three are near-copies, a bass and a pad are not.
    std::string text = velorin::test::readFile(presetPath("Poly Brass"));
    const std::vector<double> original = fingerprint(text);
    const size_t section = text.find("#cm=Filt1\n");
    ASSERT_NE(section, std::string::npos);
    const size_t cutoff = text.find("Cutoff=", section);
    const double value = std::atof(text.c_str() + cutoff + 7);
    text.replace(cutoff, text.find('\n', cutoff) - cutoff, "Cutoff=" + std::to_string(value + 3.0));
    EXPECT_LT(distance(original, fingerprint(text)), kDistinct);
    EXPECT_GT(distance(fingerprint(velorin::test::readFile(presetPath("Deep Sub Bass"))),
                       fingerprint(velorin::test::readFile(presetPath("Warm Pad")))),
              kDistinct);
}

}  // namespace
