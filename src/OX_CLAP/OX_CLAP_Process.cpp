// One CLAP process call: transport and channel pointers into the render
// globals, the block's host events pulled by the engine chunk by chunk
// through the event queue, the render, and what the engine reported during
// the block (changed meter parameters, ended voices) as output events.
//
// Everything here runs on the audio thread: no allocation, no lock, and log
// lines only through the deferred log.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "OX_CLAP/OX_CLAP_Plugin.h"
#include "OrvexFrame/engine/OX_ImmediateConstant.h"
#include "OrvexFrame/engine/OX_Globals.h"
#include "OrvexFrame/engine/OX_Transport.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/std/OX_HotPath.h"

// What a resting block never runs: out of line and cold, so that the
// compiler moves the calls out of the block's way too.
#define OX_COLD_PATH __attribute__((cold, noinline))

namespace {

constexpr double kBeatScale = 1.0 / static_cast<double>(CLAP_BEATTIME_FACTOR);
// Powers of two: the product is the quotient, bit for bit.
constexpr double kSecondsScale = 1.0 / static_cast<double>(CLAP_SECTIME_FACTOR);
static_assert((CLAP_BEATTIME_FACTOR & (CLAP_BEATTIME_FACTOR - 1)) == 0 &&
              (CLAP_SECTIME_FACTOR & (CLAP_SECTIME_FACTOR - 1)) == 0);
// Without a host timer, the instance asks for a main-thread callback about
// this often (seconds of processed audio), so the idle tick keeps running.
constexpr double kCallbackSeconds = 0.033;

using OX_Immediate::fromBits;

template <typename T>
const T* as(const clap_event_header_t* e) {
    return e->size >= sizeof(T) ? reinterpret_cast<const T*>(e) : nullptr;
}

// An engine event for one note (choke, expressions) at engine time `t`.
OX_MidiEvent noteEvent(int32_t type, int16_t channel, int16_t key, int32_t noteId, double value, int32_t t) {
    OX_MidiEvent m;
    m.type = type;
    m.id = channel;
    m.field1 = key;
    m.field2 = static_cast<float>(value);
    m.timestamp = t;
    m.note = key;
    m.channel = channel;
    m.noteId = noteId;
    m.preciseValue = value;
    return m;
}

void copyTo(const clap_output_events_t* out, const clap_event_header_t* e) {
    if (out && out->try_push) out->try_push(out, e);
}

}  // namespace

// The paths a resting block never takes: a host meets the block's code
// cold, and what it costs goes with the lines it touches.
OX_COLD_PATH clap_process_status OX_CLAP_Plugin::processWithoutEngine() {
    if (!engine) {
        if (!engineMissingLogged) {
            engineMissingLogged = true;
            deferredLog.post("OX_CLAP_Plugin::process failed because AudioMan is NULL");
            hostMisbehaving("OX_CLAP_Plugin::process failed because AudioMan is NULL");
        }
    } else if (!globalsMissingLogged) {
        globalsMissingLogged = true;
        deferredLog.post("OX_CLAP_Plugin::process failed because globals is NULL");
    }
    return CLAP_PROCESS_ERROR;
}

OX_COLD_PATH void OX_CLAP_Plugin::applyParameterEventsOnly() {
    if (!eventQueue.inputEvents) return;
    for (uint32_t i = 0; i < eventQueue.count; ++i) {
        const clap_event_header_t* e = eventQueue.inputEvents->get(eventQueue.inputEvents, i);
        if (e && e->space_id == CLAP_CORE_EVENT_SPACE_ID && e->type == CLAP_EVENT_PARAM_VALUE)
            if (const auto* v = as<clap_event_param_value_t>(e)) applyParameterValueEvent(v);
    }
}

OX_COLD_PATH void OX_CLAP_Plugin::reportParameterChanges(const clap_output_events_t* out) {
    for (int32_t i = 0; i < parameterChangeCount; ++i) {
        const ParameterChange& change = parameterChanges[i];
        if (change.index < 0 || change.index >= engine->getNumParameters(false)) continue;
        const ParamInfo* info = engine->getParamInfo(change.index, false);
        if (info && (info->flags & ParamInfo::kFlagAutomatable))
            pushParameterValue(out, static_cast<uint32_t>(info->automationIndex), change.value, 0,
                               CLAP_EVENT_PARAM_VALUE);
    }
    parameterChangeCount = 0;
}

OX_COLD_PATH void OX_CLAP_Plugin::reportNoteEnds(const clap_output_events_t* out) {
    for (int32_t i = 0; i < noteEndCount; ++i) {
        clap_event_note_t e{};
        e.header = {sizeof e, currentEventTime, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_NOTE_END, 0};
        e.note_id = -1;
        e.port_index = 0;
        e.channel = static_cast<int16_t>(noteEnds[i] >> 16);
        e.key = static_cast<int16_t>(noteEnds[i] & 0x7F);
        e.velocity = 0.0;
        copyTo(out, &e.header);
    }
    noteEndCount = 0;
}

OX_COLD_PATH clap_process_status OX_CLAP_Plugin::processHeldOff(const clap_process_t* p) {
    silenceOutputs(p);
    return CLAP_PROCESS_CONTINUE;
}

OX_RESTING_PATH clap_process_status OX_CLAP_Plugin::process(const clap_process_t* p) {
    OX_Globals* const g = engine ? engine->getGlobals() : nullptr;
    if (!g) [[unlikely]]
        return processWithoutEngine();

    // The main thread holds the engine (the host had stopped sending blocks):
    // this block leaves it alone, and the next one starts afresh.
    if (!blockWatch.enterBlock()) [[unlikely]]
        return processHeldOff(p);
    setProcessingThread(true);
    currentOutputEvents = p->out_events;
    currentEventTime = 0;
    if (p->transport) {
        handleClapTimingEvent(p->transport);
    } else {
        g->tempo = kDefaultTempo;
        g->quartersPerBar = kDefaultQuartersPerBar;
    }
    // After a gap the notes that sounded before it lost their note-offs in
    // it: a reset ends them before the block's own events.
    if (blockWatch.followsGap(blockTime(p, g->sampleRateD))) engine->reset();
    if (p->out_events) sendGuiParameterEvents(p->out_events);
    drainAudioRing();

    // The list stays the same through the call: its size is asked once,
    // and a block without events (most, at rest) has no list for the
    // engine's deliveries, each chunk's, to look at.
    const clap_input_events_t* in = p->in_events && p->in_events->size && p->in_events->get ? p->in_events : nullptr;
    eventQueue.count = in ? in->size(in) : 0;
    eventQueue.inputEvents = eventQueue.count > 0 ? in : nullptr;
    eventQueue.outputEvents = p->out_events;
    eventQueue.nextIndex = 0;
    eventQueue.instance = this;
    eventQueue.engine = engine.get();
    // The offset only places events: a block without any (most, at rest)
    // leaves the engine's preferences it is read from alone.
    eventQueue.timeOffset = eventQueue.inputEvents ? engine->getEventTimeOffset() : 0;
    // The final delivery of a block reaches up to this call's own end.
    eventQueue.blockLength = static_cast<int32_t>(std::min<uint32_t>(p->frames_count, INT32_MAX));
    // The engine's queue set-up and render are not virtual: direct calls,
    // not through the table, whose lines nothing else in a resting block reads.
    engine->setExternalEventQueue(&eventQueue);

    clap_process_status status = CLAP_PROCESS_CONTINUE;
    if (p->frames_count == 0) [[unlikely]] {
        // Nothing renders; parameter changes still apply.
        applyParameterEventsOnly();
    } else if (!setChannelPointers(p, g)) [[unlikely]] {
        status = CLAP_PROCESS_ERROR;
    } else {
        g->blockLength = eventQueue.blockLength;
        engine->render();
        currentEventTime = p->frames_count - 1;

        if (parameterChangeCount > 0) [[unlikely]]
            reportParameterChanges(p->out_events);
        if (noteEndCount > 0) [[unlikely]]
            reportNoteEnds(p->out_events);

        if (timerSupported) {
            // A block that took events looks at once; the others as often
            // as the main thread's own ticks would come: what a resting
            // block leaves for the main thread waits no longer than a tick,
            // and most small blocks keep out of the engine's idle books.
            framesSinceLook += p->frames_count;
            if (eventQueue.inputEvents ||
                framesSinceLook >= static_cast<int64_t>(fromBits(kCallbackSeconds) * g->sampleRateD)) {
                framesSinceLook = 0;
                askForMainThreadIfResting();
            }
        } else if (host()->request_callback) {
            framesSinceCallback += p->frames_count;
            if (framesSinceCallback >= static_cast<int64_t>(kCallbackSeconds * g->sampleRateD)) {
                framesSinceCallback = 0;
                if (!callbackRequested.exchange(true, std::memory_order_relaxed)) host()->request_callback(host());
            }
        }
    }

    engine->setExternalEventQueue(nullptr);
    currentOutputEvents = nullptr;
    setProcessingThread(false);
    blockWatch.leaveBlock();
    return status;
}

void OX_CLAP_Plugin::silenceOutputs(const clap_process_t* p) {
    for (uint32_t b = 0; p->audio_outputs && b < p->audio_outputs_count; ++b) {
        const clap_audio_buffer_t& out = p->audio_outputs[b];
        for (uint32_t c = 0; c < out.channel_count; ++c) {
            if (out.data32 && out.data32[c]) std::memset(out.data32[c], 0, sizeof(float) * p->frames_count);
            if (out.data64 && out.data64[c]) std::memset(out.data64[c], 0, sizeof(double) * p->frames_count);
        }
    }
}

OX_RESTING_PATH OX_HostBlockWatch::BlockTime OX_CLAP_Plugin::blockTime(const clap_process_t* p, double sampleRate) {
    OX_HostBlockWatch::BlockTime time;
    time.steadyTime = p->steady_time;
    time.frames = p->frames_count;
    time.sampleRate = sampleRate;
    time.songSeconds = fromBits(static_cast<double>(NAN));
    if (const clap_event_transport_t* t = p->transport) {
        time.playing = (t->flags & CLAP_TRANSPORT_IS_PLAYING) != 0;
        if (t->flags & CLAP_TRANSPORT_HAS_SECONDS_TIMELINE)
            time.songSeconds = static_cast<double>(t->song_pos_seconds) * fromBits(kSecondsScale);
        else if ((t->flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE) && (t->flags & CLAP_TRANSPORT_HAS_TEMPO) &&
                 OX_Immediate::isFinitePositive(t->tempo))
            time.songSeconds = static_cast<double>(t->song_pos_beats) * kBeatScale * 60.0 / t->tempo;
    }
    return time;
}

OX_COLD_PATH void OX_CLAP_Plugin::refuseUnusableBuffers(const clap_process_t* p, OX_Globals* g) {
    for (uint32_t c = 0; c < 16; ++c) g->inputs[c] = g->outputs[c] = g->sideChain[c] = nullptr;
    channelPointersSet = {0, 0, 0};
    silenceOutputs(p);
}

OX_RESTING_PATH bool OX_CLAP_Plugin::setChannelPointers(const clap_process_t* p, OX_Globals* g) {
    // A buffer that announces channels without 32-bit data cannot be used:
    // whatever output exists is silenced and the block fails.
    auto unusable = [](const clap_audio_buffer_t* b) { return b && b->channel_count > 0 && !b->data32; };
    if ((p->audio_inputs_count > 0 && unusable(&p->audio_inputs[0])) ||
        (p->audio_inputs_count > 1 && unusable(&p->audio_inputs[1])) ||
        (p->audio_outputs_count > 0 && unusable(&p->audio_outputs[0]))) [[unlikely]] {
        refuseUnusableBuffers(p, g);
        return false;
    }
    // Each list gets the host buffer's channels (it may carry fewer than the
    // configuration), and nulls as far as the last block set it: an
    // instrument's stereo block writes two output pointers and nothing else.
    auto place = [](float** target, uint8_t& set, const clap_audio_buffer_t* b, uint32_t configured) {
        const uint32_t n = b ? std::min({configured, b->channel_count, 16u}) : 0;
        for (uint32_t c = 0; c < n; ++c) target[c] = b->data32[c];
        if (n < set) [[unlikely]]
            for (uint32_t c = n; c < set; ++c) target[c] = nullptr;
        set = static_cast<uint8_t>(n);
    };
    const bool inputs = p->audio_inputs_count > 0 && p->audio_inputs;
    place(g->inputs, channelPointersSet.inputs, inputs ? &p->audio_inputs[0] : nullptr,
          mainInputChannels);
    place(g->sideChain, channelPointersSet.sideChain,
          inputs && p->audio_inputs_count > 1 ? &p->audio_inputs[1] : nullptr, mainInputChannels);
    place(g->outputs, channelPointersSet.outputs,
          p->audio_outputs_count > 0 && p->audio_outputs ? &p->audio_outputs[0] : nullptr,
          mainOutputChannels);
    return true;
}

OX_COLD_PATH void OX_CLAP_Plugin::timingWithoutGlobals() {
    deferredLog.post(engine ? "OX_CLAP_Plugin::handleClapTimingEvent failed because globals is NULL"
                            : "OX_CLAP_Plugin::handleClapTimingEvent failed because AudioMan is NULL");
}

OX_COLD_PATH void OX_CLAP_Plugin::transportStartedOrStopped(bool isPlaying) {
    playing = isPlaying;
    engine->flagTransportChanged();
    if (playing) engine->reset();
}

OX_RESTING_PATH void OX_CLAP_Plugin::handleClapTimingEvent(const clap_event_transport_t* t) {
    OX_Globals* g = engine ? engine->getGlobals() : nullptr;
    if (!g) [[unlikely]] {
        timingWithoutGlobals();
        return;
    }
    const bool isPlaying = (t->flags & CLAP_TRANSPORT_IS_PLAYING) != 0;
    if (isPlaying != playing) [[unlikely]]
        transportStartedOrStopped(isPlaying);
    // Only values the host marks as valid count; a zero denominator never
    // divides.
    const bool hasTempo = (t->flags & CLAP_TRANSPORT_HAS_TEMPO) && OX_Immediate::isFinitePositive(t->tempo);
    g->tempo = hasTempo ? t->tempo : fromBits(kDefaultTempo);
    const bool hasSignature = (t->flags & CLAP_TRANSPORT_HAS_TIME_SIGNATURE) && t->tsig_num > 0 && t->tsig_denom > 0;
    // tsig_num * 4 is exact either way: the quotient is the one of tsig_num * 4.0.
    g->quartersPerBar = hasSignature ? static_cast<float>(static_cast<double>(t->tsig_num * 4) / t->tsig_denom)
                                     : fromBits(kDefaultQuartersPerBar);
    if (t->flags & CLAP_TRANSPORT_HAS_BEATS_TIMELINE) {
        const double beatScale = fromBits(kBeatScale);
        OX_Transport::setCurrentQuarter(g, playing, static_cast<double>(t->song_pos_beats) * beatScale,
                                        static_cast<double>(t->bar_start) * beatScale);
        if (t->flags & CLAP_TRANSPORT_IS_LOOP_ACTIVE) {
            g->loopStartQuarter = static_cast<double>(t->loop_start_beats) * kBeatScale;
            g->loopEndQuarter = static_cast<double>(t->loop_end_beats) * kBeatScale;
            g->loopActive = 1;
        }
    }
    if (!(t->flags & CLAP_TRANSPORT_IS_LOOP_ACTIVE)) g->loopActive = 0;
}

// --- the event queue -----------------------------------------------------------------------------

OX_RESTING_PATH void OX_CLAP_Plugin::OX_CLAP_EventQueue::deliverEvents(int32_t from, int32_t to) {
    if (!inputEvents || !instance) return;
    const int32_t off = timeOffset;
    const int32_t lower = from >= off ? from - off : 0;
    int32_t upper;
    if (to != 0) {
        if (off > to) return;
        upper = to - off;
    } else {
        upper = blockLength;
    }
    // Engine time = host time - shift: relative to the start of [from, to),
    // or, for the final call, to the start of the next block.
    const int32_t shift = from - off;
    while (nextIndex < count) {
        const clap_event_header_t* e = inputEvents->get(inputEvents, nextIndex);
        if (!e) {
            ++nextIndex;
            continue;
        }
        const int64_t time = e->time;
        if (time >= upper) break;
        if (time < lower)
            instance->deferredLog.post("OX_CLAP_Plugin::OX_CLAP_EventQueue: out of order event %d - %d",
                                       static_cast<int32_t>(nextIndex), static_cast<int32_t>(time));
        if (e->space_id == CLAP_CORE_EVENT_SPACE_ID) instance->dispatchEvent(e, outputEvents, shift);
        ++nextIndex;
    }
}

void OX_CLAP_Plugin::dispatchEvent(const clap_event_header_t* e, const clap_output_events_t* out, int32_t shift) {
    const int32_t t = static_cast<int32_t>(e->time) - shift;
    currentEventTime = e->time;
    switch (e->type) {
        case CLAP_EVENT_NOTE_ON:
            if (const auto* n = as<clap_event_note_t>(e)) {
                const float velocity = std::clamp(static_cast<float>(n->velocity * 127.0), 1.0f, 127.0f);
                engine->queueEvent(OXET_Note, n->channel, t, n->key, velocity);
                copyTo(out, e);
            }
            break;
        case CLAP_EVENT_NOTE_OFF:
            if (const auto* n = as<clap_event_note_t>(e)) {
                engine->queueEvent(OXET_Note, n->channel, t, n->key, 0.0f);
                copyTo(out, e);
            }
            break;
        case CLAP_EVENT_NOTE_CHOKE:
            if (const auto* n = as<clap_event_note_t>(e)) {
                deferredLog.post("Choke %d", n->key);
                copyTo(out, e);
                OX_MidiEvent m = noteEvent(OXET_NoteChoke, n->channel, n->key, n->note_id, n->velocity, t);
                engine->processMidiEvent(&m, &t);
            }
            break;
        case CLAP_EVENT_NOTE_EXPRESSION:
            if (const auto* x = as<clap_event_note_expression_t>(e)) {
                copyTo(out, e);
                int32_t type = -1;
                switch (x->expression_id) {
                    case CLAP_NOTE_EXPRESSION_VOLUME: type = OXET_NoteExpression_Volume; break;
                    case CLAP_NOTE_EXPRESSION_PAN: type = OXET_NoteExpression_Pan; break;
                    case CLAP_NOTE_EXPRESSION_TUNING: type = OXET_NoteExpression_Tuning; break;
                    case CLAP_NOTE_EXPRESSION_VIBRATO: type = OXET_NoteExpression_Vibrato; break;
                    case CLAP_NOTE_EXPRESSION_EXPRESSION: type = OXET_NoteExpression_Expression; break;
                    case CLAP_NOTE_EXPRESSION_BRIGHTNESS:
                        type = OXET_NoteExpression_Brightness;
                        if (x->value > 1.0 || x->value < 0.0)
                            deferredLog.postFloat("CLAP_NOTE_EXPRESSION_BRIGHTNESS > 1.0 or < 0.0: %f", x->value);
                        break;
                    case CLAP_NOTE_EXPRESSION_PRESSURE:
                        engine->queueEvent(OXET_Pressure, x->channel, t, x->key, static_cast<float>(x->value));
                        break;
                    default:
                        break;
                }
                if (type >= 0) {
                    OX_MidiEvent m = noteEvent(type, x->channel, x->key, x->note_id, x->value, t);
                    engine->processMidiEvent(&m, &t);
                }
            }
            break;
        case CLAP_EVENT_PARAM_VALUE:
            if (const auto* v = as<clap_event_param_value_t>(e)) applyParameterValueEvent(v);
            break;
        case CLAP_EVENT_PARAM_MOD:
            if (const auto* m = as<clap_event_param_mod_t>(e)) {
                const ParamInfo* info = findPublished(m->param_id);
                if (!info) {
                    deferredLog.post("host automating unknown parameter %u", static_cast<int32_t>(m->param_id));
                    hostMisbehaving("host automating unknown parameter");
                } else if (std::isfinite(m->amount)) {
                    engine->setParameterModulation(info->ParamID, 0, m->channel, m->key, 0,
                                                   static_cast<float>(m->amount));
                }
            }
            break;
        case CLAP_EVENT_TRANSPORT:
            if (const auto* tr = as<clap_event_transport_t>(e)) handleClapTimingEvent(tr);
            break;
        case CLAP_EVENT_MIDI:
            if (const auto* m = as<clap_event_midi_t>(e)) {
                copyTo(out, e);
                dispatchMidi(m, t);
            }
            break;
        case CLAP_EVENT_MIDI_SYSEX:
        case CLAP_EVENT_MIDI2:
            copyTo(out, e);
            break;
        default:  // note end, gestures and unknown types
            break;
    }
}

void OX_CLAP_Plugin::dispatchMidi(const clap_event_midi_t* midi, int32_t time) {
    const uint8_t status = midi->data[0] & 0xF0;
    const int32_t channel = midi->data[0] & 0x0F;
    const uint8_t key = midi->data[1] & 0x7F;
    const uint8_t value = midi->data[2] & 0x7F;
    switch (status) {
        case 0x90:
            engine->queueEvent(OXET_Note, channel, time, key, value);  // velocity 0 releases
            break;
        case 0x80:
            engine->queueEvent(OXET_Note, channel, time, key, 0.0f);
            break;
        case 0xA0:
            engine->queueEvent(OXET_Pressure, channel, time, key, value / 127.0f);
            break;
        case 0xB0:
            controllerDispatch = true;
            engine->processController(channel, key, value, time);
            controllerDispatch = false;
            break;
        case 0xC0:
        case 0xD0:
        case 0xE0: {
            // A program change loads the program and tells the host that
            // every value changed; pressure and bend as the engine reads them.
            const uint8_t bytes[3] = {midi->data[0], key, value};
            engine->processMidiBytes(bytes, 3, time);
            break;
        }
        default:  // system messages
            break;
    }
}
