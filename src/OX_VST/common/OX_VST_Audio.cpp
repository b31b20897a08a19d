// The audio side: speaker arrangements and pins fix how many channels the
// host passes; each block maps the host's channels and transport into the
// engine's render globals and renders; MIDI events become engine events.
//
// processReplacing16518 and processEvents run on the audio thread: no
// allocation, no lock, log lines only through the deferred log.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "OX_VST/common/OX_VST_base.h"
#include "OrvexFrame/engine/OX_Globals.h"
#include "OrvexFrame/engine/OX_MidiEvent.h"
#include "OrvexFrame/engine/OX_Transport.h"
#include "OrvexFrame/std/OX_STD.h"
#include "OrvexFrame/manager/OX_AudioMan.h"

using namespace vst2;

namespace {

constexpr int32_t kSlots = 16;
constexpr double kDefaultTempo = 120.0;

// The surround layout is logged once per process.
std::atomic<bool> gSurroundLogged{false};

int32_t channelsOf(const VstSpeakerArrangement* a) { return a ? a->numChannels : 0; }

void pinLabel(VstPinProperties* pin, const char* product, const char* label, char digit, bool stereo) {
    std::memset(pin, 0, sizeof *pin);
    std::snprintf(pin->label, sizeof pin->label, "%s", label);
    const size_t n = strnlen(product, 6);
    std::memcpy(pin->shortLabel, product, n);
    pin->shortLabel[n] = digit;
    pin->shortLabel[n + 1] = 0;
    pin->flags = kVstPinIsActive | (stereo ? kVstPinIsStereo : 0);
}

}  // namespace

int32_t OX_VST_base::fallbackArrangementType(int32_t channels) {
    switch (channels) {
        case 1: return kSpeakerArrMono;
        case 2: return kSpeakerArrStereo;
        case 3: return kSpeakerArr30Music;
        case 4: return kSpeakerArr40Music;
        case 5: return kSpeakerArr50;
        case 6: return kSpeakerArr51;
        case 7: return kSpeakerArr70Music;
        case 8: return kSpeakerArr71Music;
        case 9:
        case 10:
        case 11: return kSpeakerArr81Music;
        default: return channels >= 12 && channels <= 18 ? kSpeakerArr102 : kSpeakerArrStereo;
    }
}

// --- arrangements and pins ----------------------------------------------------------------------------

bool OX_VST_base::setSpeakerArrangement(VstSpeakerArrangement* in, VstSpeakerArrangement* out) {
    if (!engine) return true;
    if (!in || !out) return false;
    surroundAware = true;
    const OX_ProcessDescription* d = engine->getProcessDescription();
    const int32_t c = d->maxChannelsPerBus;
    OX_STD::print("OX_VST_base::setSpeakerArrangement, pluginInput->numChannels = %d, "
                  "ProcessDescription->channelsPerBus * ProcessDescription->inputBusses = %d",
                  in->numChannels, c * d->numInputBuses);
    const bool inputFits = in->numChannels >= 0 && in->numChannels <= c * d->numInputBuses;
    if (inputFits) {
        matchArrangement(&plugInput, in);
    } else if (allocateArrangement(&plugInput, c)) {
        plugInput->type = fallbackArrangementType(c);
    }
    const bool outputFits = out->numChannels >= 0 && out->numChannels <= c;
    if (outputFits) {
        matchArrangement(&plugOutput, out);
    } else if (allocateArrangement(&plugOutput, c)) {
        plugOutput->type = fallbackArrangementType(c);
    }
    OX_STD::print("resulting in SpeakerArrangement plugInput->numChannels %d - plugOutput->numChannels %d",
                  channelsOf(plugInput), channelsOf(plugOutput));
    return inputFits && outputFits;
}

bool OX_VST_base::getSpeakerArrangement(VstSpeakerArrangement** in, VstSpeakerArrangement** out) {
    if (in) *in = plugInput;
    if (out) *out = plugOutput;
    surroundAware = true;
    return true;
}

bool OX_VST_base::getInputProperties(int32_t index, VstPinProperties* pin) {
    if (!pin || !engine) return false;
    const OX_ProcessDescription* d = engine->getProcessDescription();
    if (index < 0 || index >= d->maxChannelsPerBus * d->numInputBuses) return false;
    char label[kVstMaxLabelLen];
    if (d->numInputBuses == 2 && index == 2 && d->numOutputBuses == 1)
        std::snprintf(label, sizeof label, "%s External Sidechain", d->productName);
    else
        std::snprintf(label, sizeof label, "%s-In%d", d->productName, index);
    const int32_t n = channelsOf(plugInput);
    const bool stereo = plugInput && plugInput->type == kSpeakerArrStereo && n > 0 && index % n == 0;
    pinLabel(pin, d->productName, label, static_cast<char>('0' + index), stereo);
    return true;
}

bool OX_VST_base::getOutputProperties(int32_t index, VstPinProperties* pin) {
    if (!pin || !engine) return false;
    const OX_ProcessDescription* d = engine->getProcessDescription();
    if (index < 0 || index >= d->maxChannelsPerBus * d->numOutputBuses) return false;
    char label[kVstMaxLabelLen];
    std::snprintf(label, sizeof label, "%s-Out%d", d->productName, index + 1);
    const int32_t n = channelsOf(plugOutput);
    const bool stereo = plugOutput && plugOutput->type == kSpeakerArrStereo && n > 0 && index % n == 0;
    pinLabel(pin, d->productName, label, static_cast<char>('1' + index), stereo);
    return true;
}

// --- the block ---------------------------------------------------------------------------------------------

void OX_VST_base::processReplacing(float** inputs, float** outputs, int32_t frames) {
    processReplacing16518(inputs, outputs, frames);
}

void OX_VST_base::process(float** inputs, float** outputs, int32_t frames) {
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true)) deferredLog.post("VST2.4 doesn't support process() anymore!");
    processReplacing16518(inputs, outputs, frames);
}

void OX_VST_base::processReplacing16518(float** in, float** out, int32_t frames) {
    if (frames < 1 || !engine || !out) return;
    OX_Globals* g = engine->getGlobals();
    if (!g) return;
    // The main thread holds the engine (the host had stopped sending blocks):
    // this block leaves it alone, and the next one starts afresh.
    if (!blockWatch.enterBlock()) {
        for (int32_t c = 0; c < getAeffect()->numOutputs; ++c)
            if (out[c]) std::fill_n(out[c], frames, 0.0f);
        return;
    }
    // The editor's edits first: the block renders with them.
    editorParams.drainToEngine(nullptr);

    // The render mode follows the host's process level: offline renders
    // with mode 1, the others with 0; a level the host cannot tell keeps
    // the mode. While offline the level is read again every block.
    // The flag is rarely up: looked at before it is taken.
    const bool stateChanged = processStateChanged.load(std::memory_order_relaxed) != 0 &&
                              processStateChanged.exchange(0, std::memory_order_relaxed) != 0;
    if (stateChanged || engine->getRenderMode() == 1) {
        const int32_t level = getCurrentProcessLevel();
        if (level == kVstProcessLevelOffline)
            engine->setRenderMode(1);
        else if (level >= kVstProcessLevelUser && level <= kVstProcessLevelPrefetch)
            engine->setRenderMode(0);
    }

    const OX_ProcessDescription* d = engine->getProcessDescription();
    const int32_t c = std::max(d->maxChannelsPerBus, 1);
    const int32_t buses = instrument ? 0 : std::max(channelsOf(plugInput) / c, 1);
    const bool haveIn = in != nullptr;
    if (!surroundAware) {
        g->sideChain[0] = g->sideChain[1] = nullptr;
        if (buses >= 1 && haveIn) {
            g->inputs[0] = in[0];
            g->inputs[1] = in[1];
            if (buses >= 2 && in[2]) {
                g->sideChain[0] = in[2];
                g->sideChain[1] = in[3];
            }
        } else {
            g->inputs[0] = g->inputs[1] = nullptr;
        }
        g->outputs[0] = out[0];
        g->outputs[1] = out[1];
    } else {
        const int32_t n = std::min(channelsOf(plugInput), 2 * kSlots);
        if (!gSurroundLogged.load(std::memory_order_relaxed)) {
            deferredLog.post("SurroundAware! numInputBusses = %d", buses);
            deferredLog.post("plugOutput->numChannels = %d", channelsOf(plugOutput));
            if (buses == 0) {
                deferredLog.post("ERROR?: SurroundAware but busses == 0? not sure we cover that case at the moment?");
            } else {
                deferredLog.post("VST2ProcessReplacing(): numInputBusses = %d, numChannels = %d", buses, n);
                if (buses == 2 && n == 4) deferredLog.post("yo, stereo input + stereo sidechain");
                if (buses == 1 && n == 2) deferredLog.post("hm, stereo input.. and nothing else.. thanks host.");
            }
        }
        if (buses == 0 || !haveIn) {
            g->inputs[0] = g->inputs[1] = nullptr;
        } else {
            const int32_t perBus = n / buses;
            for (int32_t i = 0; i < kSlots; ++i) g->inputs[i] = g->sideChain[i] = nullptr;
            for (int32_t i = 0; i < perBus && i < kSlots; ++i) g->inputs[i] = in[i];
            for (int32_t j = 0; perBus + j < n && j < kSlots; ++j) g->sideChain[j] = in[perBus + j];
            if (buses == 2 && n == 2) {
                g->inputs[1] = g->inputs[0];
                g->sideChain[1] = g->sideChain[0];
            }
        }
        gSurroundLogged.store(true, std::memory_order_relaxed);
        const int32_t m = std::min(channelsOf(plugOutput), kSlots);
        for (int32_t i = 0; i < kSlots; ++i) g->outputs[i] = i < m ? out[i] : nullptr;
        if (m == 1) g->outputs[1] = g->outputs[0];
    }

    double tempo = kDefaultTempo;
    float quartersPerBar = 4.0f;
    double position = 0.0;
    double barStart = 0.0;
    bool playing = false;
    OX_HostBlockWatch::BlockTime time;
    time.frames = static_cast<uint32_t>(frames);
    time.sampleRate = g->sampleRateD;
    if (const VstTimeInfo* t = getTimeInfo(kTimeInfoRequest)) {
        if (time.sampleRate > 0.0) time.songSeconds = t->samplePos / time.sampleRate;
        if (t->flags & kVstCyclePosValid) {
            g->loopStartQuarter = t->cycleStartPos;
            g->loopEndQuarter = t->cycleEndPos;
        }
        g->loopActive = (t->flags & kVstTransportCycleActive) ? 1 : 0;
        if (t->flags & kVstTransportChanged) engine->flagTransportChanged();
        // A signature the host left empty is 4/4; no division by zero.
        if (t->timeSigNumerator > 0 && t->timeSigDenominator > 0)
            quartersPerBar = static_cast<float>(t->timeSigNumerator) * 4.0f / static_cast<float>(t->timeSigDenominator);
        playing = (t->flags & kVstTransportPlaying) != 0;
        position = t->ppqPos;
        barStart = t->barStartPos;
        tempo = t->tempo;
    }
    // The transport starting resets the engine, as in the other formats: a
    // passage played again sounds as it did the first time, with nothing
    // left over from what played before.
    if (playing != transportPlaying) {
        transportPlaying = playing;
        engine->flagTransportChanged();
        if (playing) engine->reset();
    }
    // After a gap the notes that sounded before it lost their note-offs in
    // it: a reset ends them before the block renders.
    time.playing = playing;
    if (blockWatch.followsGap(time)) engine->reset();
    g->blockLength = frames;
    g->tempo = std::isfinite(tempo) && tempo > 0.0 ? tempo : kDefaultTempo;
    g->quartersPerBar = quartersPerBar;
    OX_Transport::setCurrentQuarter(g, playing, position, barStart);
    if (std::isfinite(barStart)) g->barStartQuarter = barStart;
    engine->render();
    blockWatch.leaveBlock();
}

// --- MIDI ----------------------------------------------------------------------------------------------------

int32_t OX_VST_base::processEvents(VstEvents* events) {
    if (!engine || !events) return 1;
    // Left out while the main thread holds the engine: the next block
    // follows a gap and starts afresh.
    if (!blockWatch.enterBlock()) return 1;
    struct Leave {
        OX_HostBlockWatch& watch;
        ~Leave() { watch.leaveBlock(false); }
    } leave{blockWatch};
    // The host's list runs numEvents long past the two places the struct
    // declares: read it through a pointer, not the array's declared bounds.
    VstEvent* const* list = events->events;
    for (int32_t i = 0; i < events->numEvents; ++i) {
        const VstEvent* event = list[i];
        if (!event || event->type != kVstMidiType) continue;
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        const uint8_t status = static_cast<uint8_t>(midi->midiData[0]);
        if (status < 0x80 || status > 0xEF) continue;
        const int32_t channel = status & 0x0F;
        const int32_t time = std::max(midi->deltaFrames, 0);
        const int32_t d1 = static_cast<uint8_t>(midi->midiData[1]) & 0x7F;
        const int32_t d2 = static_cast<uint8_t>(midi->midiData[2]) & 0x7F;
        switch (status & 0xF0) {
            case 0x80: engine->queueEvent(OXET_Note, channel, time, static_cast<float>(d1), 0.0f); break;
            case 0x90:
                engine->queueEvent(OXET_Note, channel, time, static_cast<float>(d1), static_cast<float>(d2));
                break;
            case 0xA0:
                engine->queueEvent(OXET_Pressure, channel, time, static_cast<float>(d1), static_cast<float>(d2) / 127.0f);
                break;
            case 0xB0: engine->processController(channel, d1, d2, time); break;
            case 0xC0: {
                // The engine's program path applies the snapshot its scan
                // took; the name reaches the host and the editor from the
                // main thread.
                NameSlot name{};
                if (engine->setMidiProgram(d1, name.data())) {
                    name.back() = 0;
                    programNames.push(name);
                }
                break;
            }
            case 0xD0: engine->queueEvent(OXET_Pressure, channel, time, -1.0f, static_cast<float>(d1) / 127.0f); break;
            case 0xE0:
                engine->queueEvent(OXET_PitchBend, channel, time, 0.0f,
                                   static_cast<float>(d2 * 128 + d1 - 8192) * (1.0f / 8192.0f));
                break;
            default: break;
        }
    }
    return 1;
}
