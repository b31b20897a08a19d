// The audio side: bus negotiation, processing set-up and the block: the
// host's parameter changes, note events and transport go to the engine, the
// engine renders into the host's buffers, and the values it changed during
// the block go back to the host in the same call.
//
// process runs on the audio thread: no allocation, no lock, log lines only
// through the deferred log.
#include <algorithm>
#include <cmath>

#include "OX_VST3/OX_VST3_Processor.h"
#include "OX_VST3/ZkaParameter.h"
#include "OrvexFrame/engine/OX_Globals.h"
#include "OrvexFrame/engine/OX_MidiEvent.h"
#include "OrvexFrame/engine/OX_Transport.h"
#include "OrvexFrame/std/OX_STD.h"
#include "OrvexFrame/manager/OX_AudioMan.h"

using namespace vst3;

namespace {

// setChannelPointers clears this many slots in each of the engine's three pointer arrays and fills
// no more than this, so those arrays must hold at least 16 entries.
constexpr int32_t kMaxBusChannels = 16;

// A channel out of range becomes 0, not the nearest valid one: both -1 and 16 give 0.
int32_t clampChannel(int32_t channel) { return channel >= 0 && channel <= 15 ? channel : 0; }

// Callers add the tuning after the clamp, so a queued pitch can lie slightly outside: 127 with 50
// cents becomes 127.5.
float clampPitch(int32_t pitch) { return static_cast<float>(std::clamp(pitch, 0, 127)); }

// A bus the host passed with 32-bit channel buffers.
bool usableBus(const AudioBusBuffers* buses, int32 count, int32 index) {
    // The count is tested before the entry is read. Single channel pointers are not checked here
    // and may still be null.
    return buses && count > index && buses[index].numChannels > 0 && buses[index].channelBuffers32;
}

}  // namespace

// --- buses ---------------------------------------------------------------------------------------

tresult OX_VST3_Processor::setBusArrangements(SpeakerArrangement* inputs, int32 numIns, SpeakerArrangement* outputs,
                                              int32 numOuts) {
    if (!engine) {
        OX_STD::print("AudioMan == NULL in OX_VST3_Processor::setBusArrangements");
        return kResultFalse;
    }
    if (numIns < 0 || numOuts < 0 || (numIns > 0 && !inputs) || (numOuts > 0 && !outputs)) return kInvalidArgument;
    const OX_ProcessDescription* d = engine->getProcessDescription();
    OX_STD::print("OX_VST3_Processor::setBusArrangements %d %d vs %d %d", numIns, numOuts, d->numInputBuses,
                  d->numOutputBuses);
    if (numIns == d->numInputBuses && numOuts == d->numOutputBuses) {
        // With limits of 1 and 2 channels, mono and stereo pass while six speakers fail. An
        // arrangement without speakers passes only when the minimum is 0.
        auto acceptable = [d](SpeakerArrangement a) {
            const int32_t speakers = SpeakerArr::getChannelCount(a);
            if (speakers > 0 && speakers > d->maxChannelsPerBus) return false;
            return speakers >= d->minChannelsPerBus;
        };
        // Both directions are checked in full before anything is stored, so a refusal leaves the
        // present arrangements untouched.
        for (int32 i = 0; i < numIns; ++i)
            if (!acceptable(inputs[i])) return kResultFalse;
        for (int32 i = 0; i < numOuts; ++i)
            if (!acceptable(outputs[i])) return kResultFalse;
        for (int32 i = 0; i < numIns && i < static_cast<int32>(audioInputs.size()); ++i)
            audioInputs[static_cast<size_t>(i)].arrangement = inputs[i];
        for (int32 i = 0; i < numOuts && i < static_cast<int32>(audioOutputs.size()); ++i)
            audioOutputs[static_cast<size_t>(i)].arrangement = outputs[i];
        return kResultOk;
    }
    // Reached when the bus counts differ from the engine's; nothing is stored on this path. For an
    // engine with no input and one output, a request of 0 in and 2 out is accepted, and 1 in and 2
    // out is refused.
    if (numOuts != 1 && numOuts != 2 && d->numOutputBuses != 0) return kResultFalse;
    if (d->numInputBuses == 0) return numIns == 0 ? kResultOk : kResultFalse;
    return numIns <= 2 ? kResultOk : kResultFalse;
}

tresult OX_VST3_Processor::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arrangement) {
    // A direction that is neither input nor output yields no list and is refused below, with the
    // caller's arrangement left as it was.
    const std::vector<AudioBus>* list = dir == kInput ? &audioInputs : dir == kOutput ? &audioOutputs : nullptr;
    if (!list || index < 0 || index >= static_cast<int32>(list->size())) return kResultFalse;
    arrangement = (*list)[static_cast<size_t>(index)].arrangement;
    return kResultOk;
}

tresult OX_VST3_Processor::setupProcessing(ProcessSetup& setup) {
    if (setup.symbolicSampleSize != kSample32) return kResultFalse;
    if (!engine) return kNotInitialized;
    // Every mode other than realtime counts as 1, so prefetch and offline rendering are treated
    // alike.
    engine->setRenderMode(setup.processMode != kRealtime ? 1 : 0);
    if (!OX_Transport::setSampleRate(engine->getGlobals(), setup.sampleRate))
        OX_STD::print("OX_VST3_Processor::setupProcessing: sample rate %f refused", setup.sampleRate);
    // The reset follows the new sample rate, so that the engine does not restart on the old one.
    engine->reset();
    // The watch gets the longest block's duration in seconds: 512 samples at 48000 Hz are about
    // 0.0107. A rate of zero or less gives 0 instead of a division by zero.
    blockWatch.restart(setup.sampleRate > 0.0 ? setup.maxSamplesPerBlock / setup.sampleRate : 0.0);
    return AudioEffect::setupProcessing(setup);
}

// --- the block ---------------------------------------------------------------------------------------

tresult OX_VST3_Processor::process(ProcessData& data) { return process16518(data); }

// Runs one block in a fixed order: editor edits, host parameters, events, transport, a reset after
// a gap, rendering, then the report of changed values. Each exit returns kResultOk, even when
// nothing was rendered.
tresult OX_VST3_Processor::process16518(ProcessData& data) {
    if (!engine || !engine->getGlobals()) {
        // The flag limits the message to once per instance; otherwise every block would post it
        // again.
        if (!engineMissingLogged) {
            engineMissingLogged = true;
            deferredLog.post("OX_VST3_Processor::process without an engine");
        }
        return kResultOk;
    }
    // The main thread holds the engine (the host had stopped sending blocks):
    // this block leaves it alone, and the next one starts afresh.
    if (!blockWatch.enterBlock()) {
        silenceOutputs(data);
        return kResultOk;
    }
    // The destructor covers the early return as well as the normal end. It clears the thread mark
    // before leaving the block, so the main thread cannot take the engine while this thread is
    // still marked as processing.
    struct ProcessingScope {
        explicit ProcessingScope(OX_VST3_Processor* p) : self(p) { self->setProcessingThread(true); }
        ~ProcessingScope() {
            self->setProcessingThread(false);
            self->blockWatch.leaveBlock();
        }
        OX_VST3_Processor* self;
    } scope(this);
    const int32_t numSamples = std::max<int32_t>(data.numSamples, 0);

    // The editor's edits first: the host's changes of the block come after.
    editorParams.drainToEngine(nullptr);
    // Parameters go in before events, so a note that starts in this block already sees the new
    // values.
    if (data.inputParameterChanges) applyInputParameters(data.inputParameterChanges, numSamples);
    if (data.inputEvents) applyInputEvents(data.inputEvents, numSamples);
    // Called even without a context, because it also sets the block length and the default tempo
    // and signature.
    applyTransport(data.processContext, numSamples);
    // After a gap the notes that sounded before it lost their note-offs in
    // it: a reset ends them before the block renders.
    if (blockWatch.followsGap(blockTime(data))) engine->reset();

    // A block of no samples renders nothing; what step 1 changed is still
    // reported. A block without an output to render into keeps its reports
    // for the next one.
    if (numSamples > 0) {
        if (!setChannelPointers(data)) return kResultOk;
        engine->render();
    }
    reportOutputChanges(data.outputParameterChanges);
    return kResultOk;
}

void OX_VST3_Processor::applyInputParameters(IParameterChanges* changes, int32_t numSamples) {
    const int32 queues = changes->getParameterCount();
    for (int32 q = 0; q < queues; ++q) {
        IParamValueQueue* queue = changes->getParameterData(q);
        if (!queue) continue;
        const int32 points = queue->getPointCount();
        if (points <= 0) continue;
        int32 offset = 0;
        ParamValue value = 0.0;
        // Only the last point of each queue is used: with 0.2 at sample 0 and 0.8 at sample 256,
        // the whole block gets 0.8.
        if (queue->getPoint(points - 1, offset, value) != kResultOk) continue;
        // This has to precede the clamp, which would let a NaN through.
        if (!std::isfinite(value)) continue;
        value = std::clamp(value, 0.0, 1.0);
        // In a block of 512 samples an offset of 600 becomes 511. With no samples the upper bound
        // is held at 0, so the clamp's limits stay in order.
        const int32_t time = std::clamp<int32_t>(offset, 0, std::max(numSamples - 1, 0));
        const ParamID id = queue->getParameterId();

        // Ids below the proxy base are looked up as published parameters; the special ids are told
        // apart only after that.
        if (id < static_cast<ParamID>(kProxyIdBase)) {
            const ParamInfo* info = ZkaParameter::findInfo(*engine, id);
            if (!info) {
                deferredLog.post("VST3 got bad parameter %d", static_cast<int32_t>(id));
                continue;
            }
            const ZkaParameter parameter(*info, &deferredLog);
            engine->setParameterValue(info->ParamID, false, static_cast<float>(parameter.toPlain(value)));
            // The editor is not touched from the audio thread. The index is left for drainViewRing
            // to pick up on the main thread.
            queueForView(info->ParamID);
        } else if (isProxyId(id)) {
            const int32_t position = static_cast<int32_t>(id) - kProxyIdBase;
            applyProxy(position, value, time);
            // The flag is only collected here; flushRestartFlags passes it to the host's component
            // handler later.
            if (position >= 1 && position <= 31) addRestartFlags(kParamTitlesChanged);
        } else if (id == static_cast<ParamID>(kBypassId)) {
            engine->setBypass(value > 0.5);
        } else if (id == static_cast<ParamID>(kProgramId) && !cubaseHost) {
            // Read before applyProgram, so that the log line can show the old program beside the
            // new one.
            const int32_t before = currentProgram.load(std::memory_order_relaxed);
            if (applyProgram(value)) {
                deferredLog.post("Program %d -> %d", before, currentProgram.load(std::memory_order_relaxed));
                // The audio thread leaves a request instead of calling the editor as
                // setParamNormalized does; drainViewRing takes it on the main thread.
                viewPresetRefresh.store(true, std::memory_order_release);
                addRestartFlags(kParamValuesChanged | kParamTitlesChanged);
            }
        } else {
            deferredLog.post("VST3 got bad parameter %d", static_cast<int32_t>(id));
        }
    }
}

void OX_VST3_Processor::applyInputEvents(IEventList* events, int32_t numSamples) {
    const int32 count = events->getEventCount();
    for (int32 i = 0; i < count; ++i) {
        Event e{};
        if (events->getEvent(i, e) != kResultOk) continue;
        const int32_t time = std::clamp<int32_t>(e.sampleOffset, 0, std::max(numSamples - 1, 0));
        switch (e.type) {
            case Event::kNoteOnEvent: {
                // VST 3 gives tuning in cents and the engine takes fractions of a semitone: pitch
                // 60 with 25 cents becomes 60.25. Velocity 0.5 becomes 63.5. A non-finite tuning
                // or velocity counts as 0.
                const float tuning = std::isfinite(e.noteOn.tuning) ? e.noteOn.tuning / 100.0f : 0.0f;
                const float velocity = std::isfinite(e.noteOn.velocity) ? e.noteOn.velocity * 127.0f : 0.0f;
                engine->queueEvent(OXET_Note, clampChannel(e.noteOn.channel), time,
                                   clampPitch(e.noteOn.pitch) + tuning, velocity);
                break;
            }
            case Event::kNoteOffEvent: {
                // A note-off is queued as the same note event with velocity 0. The tuning is added
                // exactly as for the note-on, so both carry the same pitch when the host sends the
                // same tuning.
                const float tuning = std::isfinite(e.noteOff.tuning) ? e.noteOff.tuning / 100.0f : 0.0f;
                engine->queueEvent(OXET_Note, clampChannel(e.noteOff.channel), time,
                                   clampPitch(e.noteOff.pitch) + tuning, 0.0f);
                break;
            }
            case Event::kPolyPressureEvent: {
                // Pressure keeps the host's scale; the factor of 127 used for velocity is not
                // applied.
                const float pressure = std::isfinite(e.polyPressure.pressure) ? e.polyPressure.pressure : 0.0f;
                engine->queueEvent(OXET_Pressure, std::clamp<int32_t>(e.polyPressure.channel, 0, 15), time,
                                   clampPitch(e.polyPressure.pitch), pressure);
                break;
            }
            default:
                break;
        }
    }
}

// Without a context the engine gets the default tempo, 4/4 and a stopped transport at position 0.
// The playing member then keeps its last state, so such a block is not taken as a stop.
void OX_VST3_Processor::applyTransport(const ProcessContext* context, int32_t numSamples) {
    OX_Globals* g = engine->getGlobals();
    g->blockLength = numSamples;
    double tempo = kDefaultTempo;
    int32_t numerator = 4;
    int32_t denominator = 4;
    double projectTime = 0.0;
    double barPosition = 0.0;
    bool isPlaying = false;
    if (context) {
        tempo = context->tempo;
        // The signature is checked further down, where 6/8 becomes 6 * 4 / 8 = 3 quarters per bar.
        numerator = context->timeSigNumerator;
        denominator = context->timeSigDenominator;
        projectTime = context->projectTimeMusic;
        barPosition = context->barPositionMusic;
        isPlaying = (context->state & ProcessContext::kPlaying) != 0;
        // Starting and stopping are both flagged to the engine, but only a start resets it.
        if (isPlaying != playing) {
            playing = isPlaying;
            engine->flagTransportChanged();
            if (playing) engine->reset();
        }
    }
    g->tempo = std::isfinite(tempo) && tempo > 0.0 ? tempo : kDefaultTempo;
    // A signature the host left empty is 4/4; no division by zero.
    g->quartersPerBar = numerator > 0 && denominator > 0
                            ? static_cast<float>(numerator) * 4.0f / static_cast<float>(denominator)
                            : 4.0f;
    OX_Transport::setCurrentQuarter(g, isPlaying, projectTime, barPosition);
    // A non-finite bar position is not written to barStartQuarter.
    if (std::isfinite(barPosition)) g->barStartQuarter = barPosition;
}

// Collects the clocks by which blockWatch recognises a gap between blocks. Clocks the host does
// not supply keep their initial values.
OX_HostBlockWatch::BlockTime OX_VST3_Processor::blockTime(const ProcessData& data) const {
    OX_HostBlockWatch::BlockTime time;
    time.frames = static_cast<uint32_t>(std::max<int32_t>(data.numSamples, 0));
    const OX_Globals* g = engine->getGlobals();
    time.sampleRate = g ? g->sampleRateD : 0.0;
    if (const ProcessContext* context = data.processContext) {
        // The steady clock is read only when the host marks it valid.
        if (context->state & ProcessContext::kContTimeValid) time.steadyTime = context->continousTimeSamples;
        time.playing = (context->state & ProcessContext::kPlaying) != 0;
        // Sample 96000 at 48000 Hz is 2 seconds. The check on the rate prevents a division by
        // zero.
        if (time.sampleRate > 0.0) time.songSeconds = static_cast<double>(context->projectTimeSamples) / time.sampleRate;
    }
    return time;
}

void OX_VST3_Processor::silenceOutputs(ProcessData& data) {
    // The engine does not render this block, so zeros replace whatever the host's buffers held.
    // Missing buses and channels are skipped.
    for (int32 b = 0; data.outputs && b < data.numOutputs; ++b) {
        const AudioBusBuffers& bus = data.outputs[b];
        for (int32 c = 0; bus.channelBuffers32 && c < bus.numChannels; ++c)
            if (bus.channelBuffers32[c] && data.numSamples > 0)
                std::fill_n(bus.channelBuffers32[c], data.numSamples, 0.0f);
    }
}

bool OX_VST3_Processor::setChannelPointers(const ProcessData& data) {
    OX_Globals* g = engine->getGlobals();
    // The host may pass other buffers with each block. Clearing first ensures that no pointer from
    // an earlier block remains, even when one of the returns below is taken.
    for (int32_t c = 0; c < kMaxBusChannels; ++c) g->inputs[c] = g->outputs[c] = g->sideChain[c] = nullptr;
    if (data.symbolicSampleSize != kSample32) return false;
    if (!usableBus(data.outputs, data.numOutputs, 0)) return false;
    const OX_ProcessDescription* d = engine->getProcessDescription();
    auto take = [](float** slots, const AudioBusBuffers& bus, const std::vector<AudioBus>& list, size_t index) {
        const int32_t n = std::min(bus.numChannels, kMaxBusChannels);
        for (int32_t c = 0; c < n; ++c) slots[c] = bus.channelBuffers32[c];
        // A mono bus feeds both of the first two slots from one buffer, so an engine that uses a
        // stereo pair finds a pointer in the second slot too. Beyond the first two slots, those
        // past the bus's channels stay null.
        const bool mono = bus.numChannels == 1 || (index < list.size() && list[index].arrangement == SpeakerArr::kMono);
        if (mono) slots[1] = slots[0];
    };
    // An input is connected only when the engine has the bus and the host supplied it; otherwise
    // its slots stay null.
    if (d->numInputBuses >= 1 && usableBus(data.inputs, data.numInputs, 0))
        take(g->inputs, data.inputs[0], audioInputs, 0);
    if (d->numInputBuses >= 2 && usableBus(data.inputs, data.numInputs, 1))
        take(g->sideChain, data.inputs[1], audioInputs, 1);
    take(g->outputs, data.outputs[0], audioOutputs, 0);
    return true;
}

void OX_VST3_Processor::reportOutputChanges(IParameterChanges* changes) {
    // Without a list from the host the queued values are dropped, since the count is cleared below
    // either way.
    if (changes && outputCount > 0) {
        const int32_t internalCount = engine->getNumParameters(false);
        for (int32_t i = 0; i < outputCount; ++i) {
            const OutputChange& change = outputQueue[i];
            if (change.index < 0 || change.index >= internalCount) continue;
            const ParamInfo* info = engine->getParamInfo(change.index, false);
            // Parameters without the automatable flag are not reported to the host.
            if (!info || !(info->flags & ParamInfo::kFlagAutomatable)) continue;
            const ZkaParameter parameter(*info, &deferredLog);
            // The queue holds internal indexes, while the host knows the parameter by the id in
            // its description.
            const ParamID id = parameter.getInfo().id;
            int32 queueIndex = 0;
            IParamValueQueue* queue = changes->addParameterData(id, queueIndex);
            if (!queue) continue;
            int32 pointIndex = 0;
            // The queue records no time within the block, so each value is reported at sample 0,
            // converted to the host's normalised scale.
            queue->addPoint(0, parameter.toNormalized(change.value), pointIndex);
        }
    }
    // Emptied on every call, so that old entries do not take up the fixed queue and crowd out the
    // next block's changes.
    outputCount = 0;
}

// The same flag that reportOutputChanges demands before it reports a value.
uint32_t OX_VST3_Processor::heardMeterFlags() const { return ParamInfo::kFlagAutomatable; }

void OX_VST3_Processor::parameterChanged(int32_t index, float value) {
    // A full queue drops the newest change instead of growing, which keeps the audio thread free
    // of allocation. Entries from a block that had no usable output still count towards the limit.
    if (outputCount < kOutputQueueSize) outputQueue[outputCount++] = {index, value};
}
