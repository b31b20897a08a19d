// The oscillator block and its views inside an engine with the real
// parameter core: every parameter is found by module and parameter name and
// set through the engine, and old patches get the phase-modulation
// adjustment after they load.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/engine/OX_MainLoopCircuit.h"
#include "OrvexFrame/params/OX_ParaMan.h"
#include "product/Velorin_Filter.h"
#include "product/Velorin_Lag.h"
#include "product/Velorin_ModOsc.h"
#include "product/Velorin_Multiple.h"
#include "product/Velorin_Osc.h"
#include "product/Velorin_Sequencer.h"

namespace {

// Builds an engine whose oscillator, multiple, filter, lag and sequencer views all share one
// Velorin_Osc block, each view holding its index into that block. A test turns a module and
// parameter name into a table index with indexOf, sets a value through that index, then reads it
// back from the view or from the block's own fields. The constructor's order matters: the core is
// attached first and the parameter table is built only once all modules are in the tree.
struct Engine {
    Engine() : engine(nullptr, 2, 0) {
        core = new OX_ParaMan(&engine, 0, 0, 0);
        engine.setParameterCore(core);
        osc = new Velorin_Osc(&engine, "Cordx: Velorin");
        engine.buildMainCircuit(osc);
        char name[32];
        for (int32_t i = 0; i < 4; ++i) {
            // The part before the colon is the short id that lookups use, so i = 0 gives the
            // module found as "Osc1".
            std::snprintf(name, sizeof name, "Osc%d: Oscillator%d", int(i + 1), int(i + 1));
            osc->add(oscs[i] = new Velorin_ModOsc(&engine, name, osc, i));
        }
        for (int32_t i = 0; i < 4; ++i) {
            std::snprintf(name, sizeof name, "Multi%d: Multiple%d", int(i + 1), int(i + 1));
            osc->add(new Velorin_Multiple<Velorin_OscParams>(&engine, name, osc, i));
        }
        for (int32_t i = 0; i < 4; ++i) {
            std::snprintf(name, sizeof name, "Filt%d: Filter%d", int(i + 1), int(i + 1));
            osc->add(new Velorin_Filter<Velorin_OscParams>(&engine, name, osc, i, i < 2 ? 256 : 1));
        }
        for (int32_t i = 0; i < 2; ++i) {
            std::snprintf(name, sizeof name, "Lag%d: Lag%d", int(i + 1), int(i + 1));
            osc->add(new Velorin_Lag(&engine, name, osc, i));
        }
        // The sequencer joins the main circuit beside the block instead of being added to it, so
        // lookups in the first test start at the root circuit.
        engine.buildMainCircuit(new Velorin_Sequencer(&engine, "Seq1: Sequencer1", osc, 0));
        engine.layoutObjectTree();
        core->buildParameterTable(engine.getGlobals());
        // The tests read fields straight after setting them, with no audio rendered in between.
        core->setImmediate(true);
    }
    // The internal index of a parameter found by names, or -1.
    int32_t indexOf(const char* module, const char* parameter) {
        const ParamInfo* info = engine.findParameter(module, parameter);
        // The subtraction holds only because findParameter points into this same table. Index 0 is
        // a valid parameter, hence -1 for a miss.
        return info ? int32_t(info - core->getParamInfoTable()) : -1;
    }

    OX_AudioMan engine;
    OX_ParaMan* core = nullptr;
    Velorin_Osc* osc = nullptr;
    // Kept so that a test can send a message to a single oscillator view.
    Velorin_ModOsc* oscs[4] = {};
};

}  // namespace

TEST(VelorinOscEngine, EveryViewParameterIsFoundByNameAndSetThroughTheEngine) {
    Engine e;
    const std::vector<std::string> modules = {"Osc1",  "Osc2",  "Osc3",  "Osc4",  "Multi1", "Multi2", "Multi3", "Multi4",
                                              "Filt1", "Filt2", "Filt3", "Filt4", "Lag1",   "Lag2",   "Seq1",   "Cordx"};
    int32_t checked = 0;
    for (const std::string& id : modules) {
        OX_AudioObject* module = e.engine.getRootCircuit()->findObjectByShortId(id.c_str());
        ASSERT_NE(module, nullptr) << id;
        for (int32_t i = 0; i < module->getNumParameters(); ++i) {
            const ParamInfo* own = module->getParameterInfo(i);
            ASSERT_NE(own, nullptr) << id << " " << i;
            const int32_t index = e.indexOf(id.c_str(), own->shortName);
            ASSERT_GE(index, 0) << id << ":" << own->shortName;
            const ParamInfo& info = e.core->getParamInfoTable()[index];
            // The table entry must lead back to the view's own numbering, or a value set by table
            // index would reach another parameter.
            EXPECT_EQ(info.localIndex, i) << id << ":" << own->shortName;
            const int32_t kind = info.baseKind();
            // Parameters of other kinds are checked for their lookup only.
            if (kind != ParamInfo::kInteger && kind != ParamInfo::kContinuous) continue;
            if (info.minValue == info.maxValue) continue;  // fixed engine-source selectors
            // A value inside the range that differs from the default.
            float value = info.minValue + 0.75f * (info.maxValue - info.minValue);
            // An integer range of 0 to 5 gives 3.75, floored to 3, so the exact comparison below
            // sees a whole number.
            if (kind == ParamInfo::kInteger) value = std::floor(value);
            if (value == info.defaultValue) value = info.minValue;
            e.engine.setParameterValue(index, false, value);
            EXPECT_EQ(module->getParameterValue(i), value) << id << ":" << own->shortName;
            ++checked;
        }
    }
    // Guards against a pass in which the loop skipped nearly everything.
    EXPECT_GT(checked, 300);
    // The field each name reaches in the block.
    Velorin_OscParams* p = e.osc->params();
    e.engine.setParameterValue(e.indexOf("Multi2", "Gain34"), false, 12.0f);
    EXPECT_EQ(p->gain34[1], 12.0f);
    e.engine.setParameterValue(e.indexOf("Filt3", "Res"), false, 33.0f);
    EXPECT_EQ(p->resonance[2], 33.0f);
    e.engine.setParameterValue(e.indexOf("Lag2", "Release"), false, 4.0f);
    // Lag 2's release is the fourth lag time.
    EXPECT_EQ(p->lagTime[3], 4.0f);
    e.engine.setParameterValue(e.indexOf("Seq1", "V3_4"), false, -20.0f);
    // Row 3, step 4 in rows of sixteen: index 35.
    EXPECT_EQ(e.osc->sequencer().stepValues[16 * 2 + 3], -20.0f);
    e.engine.setParameterValue(e.indexOf("Seq1", "Div"), false, 3.5f);
    EXPECT_EQ(p->seqDivide, 3.5f);
    e.engine.setParameterValue(e.indexOf("Osc4", "PMSrc"), false, 16.0f);
    EXPECT_EQ(p->pmSource[3], 16);
    // Names of other modules or unknown names find nothing.
    EXPECT_LT(e.indexOf("Filt3", "ResDpt"), 0);
    EXPECT_LT(e.indexOf("Lag1", "Gain12"), 0);
}

TEST(VelorinOscEngine, OldPatchesHalveLinearPhaseModulationAtGoodQuality) {
    struct Case {
        int32_t revision;
        int32_t resolution;
        int32_t quality;
        float depth;
    };
    // The first two rows halve 60 to 30. Each later row differs from the first in one value only
    // and keeps 60, which pins the limits: revision 2402 is adjusted but 2403 and 0 are not,
    // resolutions 2 and 5 are left alone, and so is quality 1.
    const Case cases[] = {{2402, 4, 0, 30.0f}, {1, 3, 0, 30.0f},   {2403, 4, 0, 60.0f}, {0, 4, 0, 60.0f},
                          {2402, 2, 0, 60.0f}, {2402, 4, 1, 60.0f}, {2402, 5, 0, 60.0f}};
    for (const Case& c : cases) {
        // A fresh engine per case, so a halved depth can't carry over.
        Engine e;
        e.engine.setParameterValue(e.indexOf("Osc2", "PMRes"), false, float(c.resolution));
        e.engine.setParameterValue(e.indexOf("Osc2", "PMDpt"), false, 60.0f);
        e.engine.setParameterValue(e.indexOf("Cordx", "Qly"), false, float(c.quality));
        // Stands in for the end of a patch load, so the resolution, depth and quality must already
        // be set when it arrives.
        e.oscs[1]->receive(nullptr, Velorin_ModOsc::kMsgPatchRead, c.revision, nullptr);
        EXPECT_EQ(e.osc->params()->pmDepth[1], c.depth) << c.revision << " " << c.resolution << " " << c.quality;
        // Oscillator 1 got no message and no depth, so its entry must stay at zero.
        EXPECT_EQ(e.osc->params()->pmDepth[0], 0.0f);
    }
}
