#pragma once
// The voice tests' rig with the MIDI chain of the product's note expressions:
// the RPN and MPE links in the main circuit ahead of the voice circuit, whose
// first module is the expression helper with the product's eight
// expressions, then the sine voice and the two linked voice mixers.
#include <cmath>
#include <cstring>

#include "VoiceTestKit.h"
#include "OrvexFrame/voice/ModExpressionHelper.h"
#include "OrvexFrame/voice/OX_MIDI_RPNs.h"
#include "OrvexFrame/voice/OX_MPE_GlobalChannelProcessor.h"

namespace voicetest {

class ExpressionRig {
public:
    explicit ExpressionRig(bool multiCore = false)
        : base(options()), engine(base.engine), vcc(base.vcc), globals(base.globals) {
        base.setSetting(OX_VoiceCircuit::kVoices, 7);  // 16 voices
        base.setSetting(OX_VoiceCircuit::kMultiCore, multiCore ? 1.0f : 0.0f);
        base.span();  // the first pass applies the voice settings
    }

    void setMpe(bool on) { engine.setParameterValue(mpe->getParameterOffset(), false, on ? 1.0f : 0.0f); }

    void event(int32_t type, int32_t channel, float field1, float field2, int32_t noteId = -1, int32_t offset = 0) {
        base.event(type, channel, offset, field1, field2, noteId);
    }
    void noteOn(int32_t key, int32_t channel = 0, int32_t noteId = -1, int32_t offset = 0) {
        event(OXET_Note, channel, static_cast<float>(key), 100.0f, noteId, offset);
    }
    void noteOff(int32_t key, int32_t channel = 0) { event(OXET_Note, channel, static_cast<float>(key), 0.0f); }
    void span() { base.span(); }
    void spans(int32_t n) { base.spans(n); }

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

    // Made while the base rig builds the tree, so declared before it.
    OX_MIDI_RPNs* rpns = nullptr;
    OX_MPE_GlobalChannelProcessor* mpe = nullptr;
    ModExpressionHelper* modx = nullptr;
    VoiceRig base;
    enginetest::TestEngine& engine;
    OX_VoiceCircuit* vcc;
    OX_Globals* globals;

private:
    RigOptions options() {
        RigOptions o;
        o.beforeVoiceCircuit = [this](enginetest::TestEngine& e) {
            rpns = new OX_MIDI_RPNs(&e, "RPNs: RPNs");
            e.buildMainCircuit(rpns);
            mpe = new OX_MPE_GlobalChannelProcessor(&e, "MPE: MPE");
            e.buildMainCircuit(mpe);
        };
        o.firstVoiceModules = [this](enginetest::TestEngine& e, OX_VoiceCircuit* circuit) {
            modx = new ModExpressionHelper(&e, "ModX: ModX");
            modx->addStandardExpressions();
            circuit->add(modx);
        };
        return o;
    }
};

}  // namespace voicetest
