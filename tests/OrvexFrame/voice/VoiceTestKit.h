#pragma once
// A small engine with the real voice circuit for the voice tests and the
// voice bench: the test engine and parameter core of the engine tests, the
// voice circuit configured as the product configures it, one per-voice sine
// module driven by the KeyFollow source, and the two linked voice mixers.
// The render runs the main circuit's process function one 64-sample span at
// a time after dispatching the span's events, as the block render will.
#include <cmath>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "../engine/EngineTestKit.h"
#include "OrvexFrame/voice/OX_SimpleVoiceMixer.h"
#include "OrvexFrame/voice/OX_VoiceCircuit.h"

namespace voicetest {

// Writes a sine at the pitch of the voice's KeyFollow lane into its row.
class SineVoice : public OX_AudioObject {
public:
    SineVoice(OX_AudioMan* engine, const char* name, OX_VoiceCircuit* circuit)
        : OX_AudioObject(engine, name), circuit(circuit) {
        setLayout(0, 0, 1, 0, 0);
    }
    int32_t getStaticStateSize() override { return 16; }
    int32_t getInstanceStateSize() override { return 0; }
    OX_ProcessFunction getProcessFunction(OX_Globals*) override { return &run; }

private:
    static void run(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) {
        auto* self = static_cast<SineVoice*>(entry->module);
        auto* phase = static_cast<double*>(entry->staticRecord);
        const int32_t keyFollow = self->circuit->getFirstSecondOutput() + 3;
        const float* lane = globals->secondOutputBuffers + 16 * keyFollow;
        float* out = globals->channelWorkBuffers + 64 * entry->outputChannel;
        for (int32_t i = 16 * *firstChunk; i < 16 * (*firstChunk + *chunkCount); ++i) {
            const double pitch = lane[i / 4] * 64.0 + 64.0;
            const double frequency = 440.0 * std::exp2((pitch - 69.0) / 12.0);
            *phase += frequency * globals->samplePeriodD;
            *phase -= std::floor(*phase);
            out[i] = static_cast<float>(std::sin(6.283185307179586 * *phase));
        }
    }
    OX_VoiceCircuit* circuit;
};

struct RigOptions {
    int32_t maxVoices = 16;
    bool voiceTable = true;  // "Voices" picks from 2, 3, 4, 5, 6, 8, 12, 16
    bool withModules = true;
    // Room for this many matrix slots (the engine's control entries).
    int32_t controlEntries = 0;
    // A host thread pool: `refuseJobs` makes it answer false.
    bool hostPool = false;
    bool refuseJobs = false;
    // Called with the engine once the voice circuit is in the main circuit,
    // before the layout: room for further modules.
    std::function<void(enginetest::TestEngine&)> beforeLayout;
    // Called before the voice circuit joins the main circuit: room for links
    // that come before it in the MIDI chain.
    std::function<void(enginetest::TestEngine&)> beforeVoiceCircuit;
    // Called with the voice circuit before the sine and the mixers join it.
    std::function<void(enginetest::TestEngine&, OX_VoiceCircuit*)> firstVoiceModules;
};

// Counts the object messages it receives.
class MessageListener : public OX_AudioObject {
public:
    explicit MessageListener(OX_AudioMan* engine) : OX_AudioObject(engine, "Lstn: Listener") {}
    int32_t getStaticStateSize() override { return 0; }
    int32_t getInstanceStateSize() override { return 0; }
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override {
        if (message >= 0 && message < 128) ++counts[message];
        return OX_AudioObject::receive(sender, message, argument, data);
    }
    int32_t counts[128] = {};
};

class VoiceRig {
public:
    explicit VoiceRig(const RigOptions& options = RigOptions())
        : options(options), engine(2, options.controlEntries) {
        if (options.hostPool) engine.setHostPoolRequest(&VoiceRig::hostPoolRequest, this);
        core = new enginetest::TestParamCore(&engine);
        engine.setParameterCore(core);
        vcc = new OX_VoiceCircuit(&engine, "VCC: VoiceCircuit", options.maxVoices, 1, 2, 2);
        vcc->setStandardLayout();
        vcc->setVoiceCountFromTable(options.voiceTable);
        if (options.beforeVoiceCircuit) options.beforeVoiceCircuit(engine);
        if (options.firstVoiceModules) options.firstVoiceModules(engine, vcc);
        if (options.withModules) {
            sine = new SineVoice(&engine, "Sine: Sine", vcc);
            vcc->add(sine);
            mix1 = new OX_SimpleVoiceMixer(&engine, "VCA1: VoiceMix1", 1, 0);
            mix2 = new OX_SimpleVoiceMixer(&engine, "VCA2: VoiceMix2", 1, 0);
            mix2->linkTo(1, mix1);
            vcc->add(mix1);
            vcc->add(mix2);
        }
        engine.buildMainCircuit(vcc);
        if (options.beforeLayout) options.beforeLayout(engine);
        engine.setPreference(6, 1);  // events keep their stamps
        engine.layoutObjectTree();
        core->build();
        globals = engine.getGlobals();
        enginetest::setSampleRate(globals, 48000.0f);
        root = engine.getRootCircuit();
        root->prepareTree();
        root->resetTree();
        entry = enginetest::mainEntry(root, globals);
        root->buildRunList(&entry, 1);
        // The mixers' amplitude source is the voice circuit's Gate output.
        if (mix1) mix1->getParameters()->vca = gateSource();
        if (mix2) mix2->getParameters()->vca = gateSource();
        engine.setHostCallback(&VoiceRig::hostCallback, this);
        engine.setEngaged();
    }

    int32_t gateSource() const { return vcc->getFirstSecondOutput(); }
    int32_t source(int32_t output) const { return vcc->getFirstSecondOutput() + output; }
    int32_t settingIndex(int32_t k) const { return vcc->getParameterOffset() + vcc->getBaseParameterCount() + k; }
    void setSetting(int32_t k, float value) { engine.setParameterValue(settingIndex(k), false, value); }
    OX_VoiceParameters* params() const { return vcc->getVoiceParameters(); }
    voiceData& voice(int32_t v) const { return *vcc->getVoiceData(v); }

    // Queues an event for the next span at `offset` samples.
    void event(int32_t type, int32_t channel, int32_t offset, float field1, float field2, int32_t noteId = -1) {
        OX_MidiEvent e;
        e.type = type;
        e.id = channel;
        e.field1 = field1;
        e.field2 = field2;
        e.timestamp = offset;
        // Channel-wide controls name no key; a controller's number is field 1.
        const bool keyed = type != OXET_PitchBend && type != OXET_ControlA && type != OXET_Controller;
        e.note = keyed ? static_cast<int32_t>(std::floor(field1 + 0.5f)) : -1;
        e.controller = type == OXET_Controller ? static_cast<int32_t>(field1) : 0;
        e.channel = channel;
        e.noteId = noteId;
        e.preciseValue = field2;
        engine.processMidiEvent(&e, &offset);
    }
    void noteOn(int32_t key, int32_t velocity = 100, int32_t offset = 0, int32_t channel = 0, int32_t noteId = -1) {
        event(OXET_Note, channel, offset, static_cast<float>(key), static_cast<float>(velocity), noteId);
    }
    void noteOff(int32_t key, int32_t offset = 0, int32_t channel = 0) {
        event(OXET_Note, channel, offset, static_cast<float>(key), 0.0f);
    }

    // One 64-sample span: the span's events, then the main circuit's four
    // chunks. The output rows are appended to left and right.
    void span() {
        dispatch();
        render();
    }
    // The two halves of a span: the events, then the main circuit.
    void dispatch() {
        engine.prepareBlockEvents();
        std::memset(globals->channelWorkBuffers, 0, sizeof(float) * 64 * static_cast<size_t>(globals->numChannelWorkBuffers));
        globals->chunksInStep = 4;
        engine.dispatchEventsInRange(0, 64);
    }
    void render() {
        int32_t first = 0;
        int32_t count = 4;
        entry.processFunction(&first, &count, &entry, globals);
        left.insert(left.end(), globals->channelWorkBuffers, globals->channelWorkBuffers + 64);
        right.insert(right.end(), globals->channelWorkBuffers + 64, globals->channelWorkBuffers + 128);
        globals->chunkCounter += 4;
        engine.carryOverEvents(64);
    }
    // A shorter pass, as a small host block renders one: the main circuit's
    // chunks first .. first + count - 1 of the span (no rows appended).
    void renderChunks(int32_t first, int32_t count) {
        entry.processFunction(&first, &count, &entry, globals);
        globals->chunkCounter += count;
        engine.carryOverEvents(16 * count);
    }
    void spans(int32_t count) {
        for (int32_t i = 0; i < count; ++i) span();
    }

    int32_t countCallbacks(int32_t code) const {
        int32_t n = 0;
        for (const auto& c : callbacks) n += c.first == code ? 1 : 0;
        return n;
    }
    int32_t lastCallback(int32_t code) const {
        for (auto it = callbacks.rbegin(); it != callbacks.rend(); ++it)
            if (it->first == code) return it->second;
        return -1;
    }

    RigOptions options;
    enginetest::TestEngine engine;
    enginetest::TestParamCore* core = nullptr;
    OX_VoiceCircuit* vcc = nullptr;
    SineVoice* sine = nullptr;
    OX_SimpleVoiceMixer* mix1 = nullptr;
    OX_SimpleVoiceMixer* mix2 = nullptr;
    OX_MainLoopCircuit* root = nullptr;
    OX_Globals* globals = nullptr;
    OX_ModuleEntry entry{};
    std::vector<float> left;
    std::vector<float> right;
    std::vector<std::pair<int32_t, int32_t>> callbacks;
    int32_t jobRequests = 0;

private:
    static void hostCallback(int32_t code, int32_t value, void* context) {
        static_cast<VoiceRig*>(context)->callbacks.emplace_back(code, value);
    }
    // Runs the jobs last to first, to show their order does not matter.
    static bool hostPoolRequest(void* context, int32_t jobs) {
        auto* rig = static_cast<VoiceRig*>(context);
        ++rig->jobRequests;
        if (rig->options.refuseJobs) return false;
        for (int32_t i = jobs - 1; i >= 0; --i) rig->engine.runHostPoolJob(i);
        return true;
    }
};

}  // namespace voicetest
