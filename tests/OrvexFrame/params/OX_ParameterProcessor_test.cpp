// The parameter processor and the polyphonic modulator over a real engine
// tree, and the stand-alone parameters.
#include "OrvexFrame/params/OX_ParameterProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "OrvexFrame/params/OX_StandAloneParams.h"
#include "OrvexFrame/std/LogCapture.h"
#include "ParaManRig.h"

using namespace params_test;

namespace {

using Value = OX_ParaMod::PModValue;

// Stands in for the engine's voice manager: any voice from 0 up has the channel and key set in the
// fields, while a negative voice is unknown, with both outputs at -1 and false returned.
struct Voices : iProcessableParamVoiceManager {
    int32_t channel = 2;
    int32_t key = 60;
    bool getVoiceChannelAndKey(int32_t voice, int32_t* c, int32_t* k, int32_t* third) override {
        *third = 0;
        if (voice < 0) {
            *c = -1;
            *k = -1;
            return false;
        }
        *c = channel;
        *k = key;
        return true;
    }
};

// Gives "channel/key=amount" texts in list order, so comparisons check the order too. Cutting to
// four characters makes 0.1f into 0.10; a negative amount would lose a decimal to its sign.
std::vector<std::string> describeParaMod(const OX_ParaMod& m) {
    std::vector<std::string> out;
    for (const Value& v : m.getValues())
        out.push_back(std::to_string(v.channel) + "/" + std::to_string(v.key) + "=" + std::to_string(v.amount).substr(0, 4));
    return out;
}

// An engine with a target module and a modulator aimed at one of its
// parameters.
struct ProcessorRig : params_test::Rig {
    // Both objects go into the engine before build(). Cut runs from 0 to 10 and starts at 5, Res
    // has a range symmetric about zero, Int is the one the modulator refuses, and Hst is an
    // integer it accepts.
    ProcessorRig() {
        target = add(new TestModule(&engine, "Flt: Filter",
                                    {floatParam("Cut", "Cutoff", 0, 10, 5, 0x8), floatParam("Res", "Resonance", -1, 1, 0, 0x8),
                                     intParam("Int", "Plain Int", 0, 10, 0),
                                     intParam("Hst", "Host Int", 0, 10, 4, 0x4).withFlags2(0x20)}));
        mod = new OX_ParaMod(&engine, "PMod1: ParaMod 1", nullptr);
        engine.buildMainCircuit(mod);
        build();
    }
    // Connects the modulator to `parameter` (a new parameter clears its
    // values) and applies `amount` to a working copy of the target's
    // parameters.
    std::vector<uint8_t> modulate(int32_t parameter, float amount, int32_t voice = 0) {
        // The order matters: assigning clears old values, so the amount comes after it, and the
        // link is looked up once the targets are connected. Channel and key -1 make the amount
        // apply to whatever voice is asked for.
        mod->assignParameter(parameter);
        mod->setModValue(-1, -1, amount, 1);
        mod->connectTargets(++generation);
        // Modulation goes into this copy. The modulator remembers where it wrote, and a later
        // restoreValues undoes the change there; that works on the returned vector because
        // returning it moves or elides it, which keeps the buffer at the same address.
        std::vector<uint8_t> copy(static_cast<uint8_t*>(target->getInstanceState()),
                                  static_cast<uint8_t*>(target->getInstanceState()) + target->getInstanceStateSize());
        OX_ModulationLink* link = target->getFirstModulation();
        if (link) mod->applyModulation(link, voice, 0, engine.getGlobals(), copy.data());
        return copy;
    }
    float floatIn(const std::vector<uint8_t>& copy, int32_t local) {
        float v;
        std::memcpy(&v, copy.data() + target->offsets[static_cast<size_t>(local)], 4);
        return v;
    }
    TestModule* target = nullptr;
    OX_ParaMod* mod = nullptr;
    uintptr_t generation = 100;
};

}  // namespace

// An entry goes when a new one covers it, -1 standing for all channels or keys. A broader entry
// stays when a narrower one follows, so entries of different width can stand side by side.
TEST(ParaMod, NewValuesReplaceTheValuesTheyCover) {
    ProcessorRig r;
    OX_ParaMod& m = *r.mod;
    m.setModValue(1, 60, 0.1f, 5);
    m.setModValue(2, 61, 0.2f, 6);
    m.setModValue(-1, 62, 0.3f, 7);
    m.setModValue(-1, -1, 0.5f, 8);
    EXPECT_EQ(describeParaMod(m), (std::vector<std::string>{"-1/-1=0.50"}));
    EXPECT_EQ(m.getLastTime(), 8u);

    m.setModValue(2, 60, 0.1f, 9);
    m.setModValue(2, 61, 0.2f, 9);
    m.setModValue(3, 61, 0.3f, 9);
    // Removes 2/60 and 2/61 but leaves 3/61, which is on another channel. The -1/61 set below then
    // removes 3/61 and leaves 2/-1, which is not bound to that key.
    m.setModValue(2, -1, 0.4f, 10);
    EXPECT_EQ(describeParaMod(m), (std::vector<std::string>{"-1/-1=0.50", "3/61=0.30", "2/-1=0.40"}));
    m.setModValue(-1, 61, 0.6f, 11);
    EXPECT_EQ(describeParaMod(m), (std::vector<std::string>{"-1/-1=0.50", "2/-1=0.40", "-1/61=0.60"}));
    // The list now has one entry bound to a channel, one to a key and one to neither. None names
    // both, so asking for both finds nothing.
    EXPECT_TRUE(m.hasValues(true, false));
    EXPECT_TRUE(m.hasValues(false, true));
    EXPECT_FALSE(m.hasValues(true, true));

    // The list never grows beyond its room on the audio thread.
    for (int32_t c = 0; c < 16; ++c)
        for (int32_t k = 0; k < 128; ++k) m.setModValue(c, k, 1.0f, 12);
    // The loops offered 2048 pairs. The capacity is checked as well, since a list that had grown
    // would have reallocated.
    EXPECT_LE(m.getValues().size(), OX_ParaMod::kMaxValues);
    EXPECT_EQ(m.getValues().capacity(), OX_ParaMod::kMaxValues);
}

// Each case is asked twice: with a resolver, the voice's channel and key pick the best match;
// without one, the value set last is returned.
TEST(ParaMod, TheMostSpecificValueWins) {
    ProcessorRig r;
    Voices voices;
    OX_ParaMod& m = *r.mod;
    struct Case {
        const char* what;
        // The initialisers run amount, key, channel, the reverse of setModValue's order: {0.3f,
        // 60, 2} is channel 2, key 60.
        std::vector<Value> values;  // set in order
        int32_t channel, key;
        float expected;
    };
    const Case cases[] = {
        {"a specific key outweighs any", {{0.1f, -1, -1}, {0.3f, 60, 2}}, 2, 60, 0.3f},
        {"a key outweighs a channel", {{0.2f, 60, -1}, {0.4f, -1, 2}}, 2, 60, 0.2f},
        {"a channel outweighs any", {{0.6f, -1, -1}, {0.4f, -1, 2}}, 2, 60, 0.4f},
        {"another channel or key never applies", {{0.7f, -1, 3}, {0.8f, 61, -1}}, 2, 60, 0.0f},
        {"nothing set", {}, 2, 60, 0.0f},
    };
    for (const Case& c : cases) {
        m.stateReady();
        for (const Value& v : c.values) m.setModValue(v.channel, v.key, v.amount, 1);
        voices.channel = c.channel;
        voices.key = c.key;
        m.setVoiceResolver(&voices);
        EXPECT_FLOAT_EQ(m.getModulationValue(r.target, 0, 0, 0), c.expected) << c.what;
        m.setVoiceResolver(nullptr);
        EXPECT_FLOAT_EQ(m.getModulationValue(r.target, 0, 0, 0), c.values.empty() ? 0.0f : c.values.back().amount)
            << c.what << ": without a resolver the last value";
    }
    // The last case left the list empty, so it gets just these two entries. Neither matches
    // channel 2, key 60; for voice -1 the resolver returns false, and the value set last, 0.8,
    // comes back.
    m.setVoiceResolver(&voices);
    m.setModValue(3, -1, 0.7f, 1);
    m.setModValue(-1, 61, 0.8f, 1);
    EXPECT_FLOAT_EQ(m.getModulationValue(r.target, -1, 0, 0), 0.8f) << "a voice the resolver does not know";
}

// Entries of amount 0 are dropped. The answer is true when that empties the list and a value was
// set at a non-zero time since the reset: first 0.5 survives, then the times are all 0, and time 3
// finally gives true.
TEST(ParaMod, PurgingZeroValues) {
    ProcessorRig r;
    OX_ParaMod& m = *r.mod;
    m.setModValue(1, 1, 0.0f, 0);
    m.setModValue(1, 2, 0.0f, 0);
    m.setModValue(1, 3, 0.5f, 0);
    EXPECT_FALSE(m.purgeZeroValues());
    EXPECT_EQ(describeParaMod(m), (std::vector<std::string>{"1/3=0.50"}));
    m.stateReady();
    m.setModValue(1, 1, 0.0f, 0);
    m.setModValue(1, 2, 0.0f, 0);
    EXPECT_FALSE(m.purgeZeroValues()) << "never set after a reset";
    m.setModValue(1, 1, 0.0f, 3);
    EXPECT_TRUE(m.purgeZeroValues());
    EXPECT_TRUE(m.getValues().empty());
}

// The amount is in the parameter's own units and is added to the value: 5 + 2.5 = 7.5. The slot
// saves the unmodulated 5, and the range step is a hundredth of the range, 10 / 100 = 0.1.
TEST(ParaMod, ModulatesTheWorkingCopyAndRestoresIt) {
    ProcessorRig r;
    const int32_t cutoff = r.target->global(0);
    std::vector<uint8_t> copy = r.modulate(cutoff, 2.5f);
    EXPECT_EQ(r.mod->getTargetParameter(), cutoff);
    EXPECT_EQ(r.mod->getSlot(0).target, r.target);
    EXPECT_TRUE(r.target->isModulated());
    EXPECT_FLOAT_EQ(r.floatIn(copy, 0), 7.5f);
    EXPECT_FLOAT_EQ(r.mod->getSavedValue(0), 5.0f);
    EXPECT_FLOAT_EQ(r.mod->getRangeStep(0), 0.1f);
    // The copy is not passed in: the saved 5 goes back to the address that was modulated, so the
    // vector must still own that buffer.
    r.mod->restoreValues(r.target);
    EXPECT_FLOAT_EQ(r.floatIn(copy, 0), 5.0f);

    // Clamped to the maximum; a symmetric range halves the step.
    copy = r.modulate(cutoff, 20.0f);
    EXPECT_FLOAT_EQ(r.floatIn(copy, 0), 10.0f);
    copy = r.modulate(r.target->global(1), 20.0f);
    EXPECT_FLOAT_EQ(r.floatIn(copy, 1), 1.0f);
    // A range of 2 would give 0.02, which is halved here to 0.01.
    EXPECT_FLOAT_EQ(r.mod->getRangeStep(0), 0.01f);

    // A NaN amount leaves the value alone.
    copy = r.modulate(cutoff, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(r.floatIn(copy, 0), 5.0f);

    // A host-modulatable integer is modulated as an integer.
    copy = r.modulate(r.target->global(3), 2.6f);
    int32_t stored;
    std::memcpy(&stored, copy.data() + r.target->offsets[3], 4);
    // 4 + 2.6 = 6.6 is rounded to 7, not cut to 6.
    EXPECT_EQ(stored, 7);
    r.mod->restoreValues(r.target);
    std::memcpy(&stored, copy.data() + r.target->offsets[3], 4);
    EXPECT_EQ(stored, 4);
}

TEST(ParaMod, RefusedTargetsAndParametersOutsideTheData) {
    ProcessorRig r;
    velorin::test::StderrPieces log;
    r.modulate(r.target->global(2), 1.0f);
    EXPECT_EQ(r.mod->getSlot(0).target, nullptr);
    EXPECT_EQ(r.target->getFirstModulation(), nullptr);
    const std::string text = log.text();
    EXPECT_NE(text.find("ALERT! - Wrong parameter for OX_ParameterProcessor 0 1 1"), std::string::npos) << text;

    // A parameter whose storage lies outside the module's data (or reaches
    // past its end) is not touched.
    r.target->withoutStorage = {0};
    velorin::test::StderrPieces log2;
    std::vector<uint8_t> copy = r.modulate(r.target->global(0), 1.0f);
    std::vector<uint8_t> original(static_cast<uint8_t*>(r.target->getInstanceState()),
                                  static_cast<uint8_t*>(r.target->getInstanceState()) + r.target->getInstanceStateSize());
    // Comparing the whole state shows a write anywhere in the block, not just one at the
    // parameter's offset.
    EXPECT_EQ(copy, original);
    EXPECT_NE(log2.text().find("is outside param data struct"), std::string::npos);
}

TEST(ParaMod, ProcessorsFormAChainAndRegisterOnce) {
    params_test::Rig rig;
    auto* p1 = new OX_ParaMod(&rig.engine, "PMod1: ParaMod 1", nullptr);
    auto* p2 = new OX_ParaMod(&rig.engine, "PMod2: ParaMod 2", p1);
    // Names p1 as its predecessor just as p2 does, but p1 has one next processor, and after the
    // build that is p2.
    auto* p3 = new OX_ParaMod(&rig.engine, "PMod3: ParaMod 3", p1);
    for (OX_AudioObject* p : {static_cast<OX_AudioObject*>(p1), static_cast<OX_AudioObject*>(p2),
                              static_cast<OX_AudioObject*>(p3)})
        rig.engine.buildMainCircuit(p);
    rig.build();
    EXPECT_EQ(p1->getNextProcessor(), p2);
    EXPECT_EQ(p3->getPrevious(), p1);
    // The qualified name calls the base version directly, without virtual dispatch. Joining and
    // registering take a call each: the first puts p3 behind p2, the second finds it in place and
    // registers it.
    p3->OX_ParameterProcessor::stateReady();
    EXPECT_EQ(p2->getNextProcessor(), p3) << "appended at the chain's end";
    EXPECT_EQ(p3->getPrevious(), p2);
    EXPECT_FALSE(p3->isRegistered()) << "joining the chain ends the call";
    p3->OX_ParameterProcessor::stateReady();
    EXPECT_TRUE(p3->isRegistered());
    EXPECT_EQ(p3->getPrevious(), p2);
    EXPECT_EQ(p1->getModulationProcessor(), p1);
    EXPECT_EQ(p1->getProcessFunction(nullptr), nullptr);
    EXPECT_EQ(p1->getInstanceStateSize(), 128);
    EXPECT_EQ(p1->getStaticStateSize(), 1);
    EXPECT_EQ(p1->getParameterInfo(0), nullptr);
}

TEST(StandAloneParams, TwoParametersInTheInstanceState) {
    params_test::Rig rig;
    auto* params = new OX_StandAloneParams(&rig.engine, "StdAlne: StandAloneParams");
    rig.engine.buildMainCircuit(params);
    int marker = 0;
    params->setStandAloneData(&marker);
    rig.build();
    EXPECT_STREQ(params->getShortId(), "StdAlne");
    EXPECT_EQ(params->getStandAloneData(), &marker);
    EXPECT_EQ(params->getParameterPointer(2), nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(params->getParameterPointer(1)), static_cast<uint8_t*>(params->getParameterPointer(0)) + 4);
    EXPECT_EQ(params->getParameterData(0), nullptr);
    EXPECT_STREQ(static_cast<const char*>(params->getParameterData(1)), "comma separated,list");
    const ParamInfo* list = params->getParameterInfo(1);
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->shortName, "IFList");
    EXPECT_EQ(list->kind, 0x604);
    EXPECT_EQ(list->maxValue, 2048);
    EXPECT_TRUE(list->hasFlag(ParamInfo::kFlagReportsChange | ParamInfo::kFlagHidden));
    EXPECT_STREQ(params->getParameterInfo(0)->longName, "Audio Interface");
    EXPECT_EQ(params->getParameterInfo(2), nullptr);
    *static_cast<int32_t*>(params->getParameterPointer(0)) = 3;
    // The 3 was written straight into the storage, so the 0 expected next has to come from
    // initState.
    params->initState(rig.engine.getGlobals());
    EXPECT_EQ(*static_cast<int32_t*>(params->getParameterPointer(0)), 0);
    // Through the core: the list is a text the host may write.
    const int32_t listIndex = params->getParameterOffset() + 1;
    rig.core->setParameterValueComplex(listIndex, "Built-in,USB", 13);
    EXPECT_STREQ(static_cast<const char*>(params->getParameterPointer(1)), "Built-in,USB");
}
