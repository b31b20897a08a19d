#pragma once
// An engine with the MIDI chain of the product's note expressions: the RPN
// and MPE links in the main circuit ahead of the real voice circuit, whose
// first module is the expression helper with the product's eight
// expressions, then the sine voice and the two linked voice mixers of the
// voice tests. One span renders 64 samples after dispatching its events.
#include <cmath>
#include <cstring>
#include <vector>

#include "VoiceTestKit.h"
#include "OrvexFrame/voice/ModExpressionHelper.h"
#include "OrvexFrame/voice/OX_MIDI_RPNs.h"
#include "OrvexFrame/voice/OX_MPE_GlobalChannelProcessor.h"

namespace voicetest {

class ExpressionRig {
public:
    explicit ExpressionRig(bool multiCore = false) : engine(2, 0) {
        core = new enginetest::TestParamCore(&engine);
        engine.setParameterCore(core);
        rpns = new OX_MIDI_RPNs(&engine, "RPNs: RPNs");
        engine.buildMainCircuit(rpns);
        mpe = new OX_MPE_GlobalChannelProcessor(&engine, "MPE: MPE");
        engine.buildMainCircuit(mpe);
        vcc = new OX_VoiceCircuit(&engine, "VCC: VoiceCircuit", 16, 1, 2, 2);
        vcc->setStandardLayout();
        vcc->setVoiceCountFromTable(true);
        modx = new ModExpressionHelper(&engine, "ModX: ModX");
        modx->addStandardExpressions();
        vcc->add(modx);
        sine = new SineVoice(&engine, "Sine: Sine", vcc);
        vcc->add(sine);
        mix1 = new OX_SimpleVoiceMixer(&engine, "VCA1: VoiceMix1", 1, 0);
        mix2 = new OX_SimpleVoiceMixer(&engine, "VCA2: VoiceMix2", 1, 0);
        mix2->linkTo(1, mix1);
        vcc->add(mix1);
        vcc->add(mix2);
        engine.buildMainCircuit(vcc);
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
        mix1->getParameters()->vca = vcc->getFirstSecondOutput();
        mix2->getParameters()->vca = vcc->getFirstSecondOutput();
        engine.setEngaged();
        setSetting(OX_VoiceCircuit::kVoices, 7);  // 16 voices
        setSetting(OX_VoiceCircuit::kMultiCore, multiCore ? 1.0f : 0.0f);
        span();  // the first pass applies the voice settings
    }

    void setSetting(int32_t k, float value) {
        engine.setParameterValue(vcc->getParameterOffset() + vcc->getBaseParameterCount() + k, false, value);
    }
    void setMpe(bool on) { engine.setParameterValue(mpe->getParameterOffset(), false, on ? 1.0f : 0.0f); }

    void event(int32_t type, int32_t channel, float field1, float field2, int32_t noteId = -1, int32_t offset = 0) {
        OX_MidiEvent e;
        e.type = type;
        e.id = channel;
        e.field1 = field1;
        e.field2 = field2;
        e.timestamp = offset;
        const bool keyed = type != OXET_PitchBend && type != OXET_ControlA && type != OXET_Controller;
        e.note = keyed ? static_cast<int32_t>(std::floor(field1 + 0.5f)) : -1;
        e.controller = type == OXET_Controller ? static_cast<int32_t>(field1) : 0;
        e.channel = channel;
        e.noteId = noteId;
        e.preciseValue = field2;
        engine.processMidiEvent(&e, &offset);
    }
    void noteOn(int32_t key, int32_t channel = 0, int32_t noteId = -1, int32_t offset = 0) {
        event(OXET_Note, channel, static_cast<float>(key), 100.0f, noteId, offset);
    }
    void noteOff(int32_t key, int32_t channel = 0) { event(OXET_Note, channel, static_cast<float>(key), 0.0f); }

    void span() {
        engine.prepareBlockEvents();
        std::memset(globals->channelWorkBuffers, 0,
                    sizeof(float) * 64 * static_cast<size_t>(globals->numChannelWorkBuffers));
        globals->chunksInStep = 4;
        engine.dispatchEventsInRange(0, 64);
        int32_t first = 0;
        int32_t count = 4;
        entry.processFunction(&first, &count, &entry, globals);
        globals->chunkCounter += 4;
        engine.carryOverEvents(64);
    }
    void spans(int32_t n) {
        for (int32_t i = 0; i < n; ++i) span();
    }

    // The voice playing `key` on `channel`, or -1.
    int32_t voiceOf(int32_t key, int32_t channel = 0) const {
        for (int32_t v = 0; v < vcc->getMaxVoices(); ++v) {
            const voiceData* d = vcc->getVoiceData(v);
            if (d && d->playing && d->key == key && d->channel == channel) return v;
        }
        return -1;
    }
    // The modulation source an expression adds to.
    int32_t sourceOf(const char* name) const {
        for (int32_t i = 0; i < modx->getExpressionCount(); ++i)
            if (std::strcmp(modx->getExpression(i)->sourceName, name) == 0) return modx->getExpression(i)->sourceIndex;
        return -1;
    }
    // The last value of the voice's source in the span just rendered.
    float lane(int32_t voice, const char* name) const {
        const float* values = vcc->getVoiceLane(voice, sourceOf(name));
        return values ? values[15] : std::nanf("");
    }

    enginetest::TestEngine engine;
    enginetest::TestParamCore* core = nullptr;
    OX_MIDI_RPNs* rpns = nullptr;
    OX_MPE_GlobalChannelProcessor* mpe = nullptr;
    OX_VoiceCircuit* vcc = nullptr;
    ModExpressionHelper* modx = nullptr;
    SineVoice* sine = nullptr;
    OX_SimpleVoiceMixer* mix1 = nullptr;
    OX_SimpleVoiceMixer* mix2 = nullptr;
    OX_MainLoopCircuit* root = nullptr;
    OX_Globals* globals = nullptr;
    OX_ModuleEntry entry{};
};

}  // namespace voicetest
