// The oscillator block as a module: its table, value names and source list,
// the fixed engine sources, the gate query and sequencer gates, the
// calibration and the choice of the render variant.
#include "product/Velorin_Osc.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>

#include "OrvexFrame/std/LogCapture.h"
#include "ObjectLibrary/OX_ModMapper.h"
#include "OscRig.h"

using producttest::OscRig;
using producttest::RecordingOsc;

// The counts and state sizes are pinned as literals, so a parameter or state field added to the
// module has to be matched here. A count of 37 makes 36 the last valid index, which is why 37 and
// -1 are the null cases further down.
TEST(VelorinOsc, LayoutTableAndDefaults) {
    OscRig rig;
    Velorin_Osc& osc = *rig.osc;
    EXPECT_EQ(osc.getNumParameters(), 37);
    EXPECT_EQ(osc.getNumChannels(), 2);
    EXPECT_EQ(osc.getNumModOutputs(), 2);
    // Masking with the constant itself checks that these bits are set and lets the other flag bits
    // vary.
    EXPECT_EQ(osc.getFlags() & 0x4040010u, 0x4040010u);
    EXPECT_EQ(osc.getStaticStateSize(), 5504);
    EXPECT_EQ(osc.getInstanceStateSize(), 1000);
    EXPECT_STREQ(osc.getShortId(), "Cordx");

    // A new instance: cosine maps, output 1 from "Osc1", quality "High".
    for (int32_t m = 0; m < 4; ++m) EXPECT_EQ(rig.P->map[m], 0);
    EXPECT_EQ(rig.P->outSource1, 8);
    EXPECT_EQ(rig.P->quality, 1);
    EXPECT_EQ(rig.P->filterHighPass, 2);

    struct Row {
        int32_t index;
        const char* shortName;
        int32_t kind;
        float minimum, maximum, defaultValue;
        uint32_t flags;
    };
    // A sample of the table picked by index, with the values in the order of Row's fields. The
    // OutSrc1 default of 8 is also the value the new instance showed in outSource1 above, so table
    // and state have to change together.
    const Row rows[] = {
        {0, "KeySrc", 0, 0, 0, 0, 0x20110},   {2, "VtoD", 1, 0, 100, 0, 15},
        {4, "Qtz1", 1, 1, 50, 1, 15},         {6, "OutSrc1", 0, 0, 74, 8, 4},
        {11, "FiltSat", 0, 0, 3, 3, 0x20},    {12, "Qly", 0, 0, 1, 1, 0x20},
        {18, "FiltPr", 0, 0, 1, 0, 0x80},     {19, "FTTmp", 1, 0, 100, 100, 0},
        {22, "WSeq", 0x604, 0, 2048, 0, 0x8000000}, {35, "StkSrc", 0, 0, 0, 0, 0x110},
        {36, "Cmap", 0x604, 0, 2048, 0, 0x8000000},
    };
    for (const Row& r : rows) {
        const ParamInfo* info = osc.getParameterInfo(r.index);
        // Stops the test on a missing entry, because the checks below dereference info.
        ASSERT_NE(info, nullptr) << r.shortName;
        EXPECT_STREQ(info->shortName, r.shortName);
        EXPECT_EQ(info->kind, r.kind) << r.shortName;
        EXPECT_EQ(info->minValue, r.minimum) << r.shortName;
        EXPECT_EQ(info->maxValue, r.maximum) << r.shortName;
        EXPECT_EQ(info->defaultValue, r.defaultValue) << r.shortName;
        EXPECT_EQ(info->flags, r.flags) << r.shortName;
    }
    EXPECT_EQ(osc.getParameterInfo(36)->flags2, 2048u);
    EXPECT_EQ(osc.getParameterInfo(37), nullptr);
    EXPECT_EQ(osc.getParameterPointer(37), nullptr);
    EXPECT_EQ(osc.getParameterPointer(-1), nullptr);
    // The cord texts are the module's own, kept as written.
    std::strcpy(static_cast<char*>(osc.getParameterPointer(Velorin_Osc::kWireSequence)), "Osc1>Filt1:");
    // The text went in through the raw parameter pointer and comes back through the accessor, so
    // both must reach the same buffer.
    EXPECT_STREQ(osc.wireSequence(), "Osc1>Filt1:");
    EXPECT_EQ(osc.getParameterPointer(Velorin_Osc::kWireColorMap), osc.wireColorMap());
    EXPECT_EQ(osc.getParameterPointer(Velorin_Osc::kQuality), &rig.P->quality);
    // The enumerator counts the maps from one and the array from zero, so kMap3 is map[2].
    EXPECT_EQ(osc.getParameterPointer(Velorin_Osc::kMap3), &rig.P->map[2]);
    EXPECT_EQ(osc.getParameterPointer(Velorin_Osc::kOutSource2B), &rig.P->outSource2B);
}

TEST(VelorinOsc, ValueNamesAndSourceList) {
    OscRig rig;
    Velorin_Osc& osc = *rig.osc;
    const OX_String32* names = nullptr;
    // The call returns the number of names and points names at the list. The count is asserted
    // because the next lines index into that list.
    ASSERT_EQ(osc.getValueNames(Velorin_Osc::kMap3, &names), 3);
    EXPECT_STREQ(names[0], "Cosine");
    EXPECT_STREQ(names[2], "TapMap2");
    // 75 names give the indices 0 to 74, the same range the OutSrc1 row has as its minimum and
    // maximum.
    ASSERT_EQ(osc.getValueNames(Velorin_Osc::kOutSource2, &names), 75);
    EXPECT_STREQ(names[0], "none");
    EXPECT_STREQ(names[16], "Multiple1");
    EXPECT_STREQ(names[55], "S&H1");
    EXPECT_STREQ(names[74], "StackIndex");
    ASSERT_EQ(osc.getValueNames(Velorin_Osc::kQuality, &names), 2);
    EXPECT_STREQ(names[1], "High");
    ASSERT_EQ(osc.getValueNames(Velorin_Osc::kFilterLink, &names), 3);
    EXPECT_STREQ(names[2], "Spread");
    EXPECT_EQ(osc.getValueNames(Velorin_Osc::kFilterSaturation, &names), 0);
    EXPECT_EQ(osc.getValueNames(Velorin_Osc::kSHTrigger, &names), 75);
    EXPECT_EQ(osc.getValueNames(Velorin_Osc::kVibratoDepth, &names), 0);
    // An index beyond the parameter table yields zero names, the same answer as for a parameter
    // without a name list.
    EXPECT_EQ(osc.getValueNames(500, &names), 0);
    EXPECT_EQ(osc.getSourceCount(), 75);
    EXPECT_EQ(osc.getSharedParameterCount(), 75);
    // Compares addresses: the shared table has to be the source name array itself, not a copy of
    // it.
    EXPECT_EQ(osc.getSharedParameterTable(), Velorin_Osc::getSourceNames());

    OX_ModSourceName entry{};
    osc.getModSourceName(1, &entry);
    EXPECT_STREQ(entry.name, "CV2");
    EXPECT_EQ(entry.flags, 3);
    EXPECT_EQ(entry.outputCount, 1);
    EXPECT_FALSE(osc.hasModSources());
}

TEST(VelorinOsc, InitStateWritesTheFixedEngineSources) {
    RecordingOsc osc(nullptr, "Cordx: Velorin");
    // These are the instance and static sizes from the layout test, which leaves room for one
    // voice record.
    producttest::AlignedBytes block(1000), records(5504);
    uint8_t* instanceCursor = block.data();
    uint8_t* staticCursor = records.data();
    // Both size passes run before assignStateMemory, the same order Block uses in the threads
    // test. Their results are dropped because the buffers above have fixed sizes.
    OX_AudioObject::instanceTreeSize(&osc);
    OX_AudioObject::staticTreeSize(&osc);
    osc.assignStateMemory(&staticCursor, &instanceCursor, nullptr);
    Velorin_OscParams* p = osc.params();
    // Set before initState runs; the pressure source expected below is 21, one above this value.
    p->velocitySource = 20;
    osc.initState(nullptr);
    EXPECT_EQ(p->envelopeSource, 13);
    EXPECT_EQ(p->modWheelSource, 1);
    EXPECT_EQ(p->pitchWheelSource, 2);
    EXPECT_EQ(p->breathSource, 3);
    EXPECT_EQ(p->expressionSource, 4);
    EXPECT_EQ(p->gateSource, 5);
    EXPECT_EQ(p->pressureSource, 21);
    EXPECT_EQ(osc.voiceRecord(0)->startFresh, 1);
    // Memory for a single record was handed over, so voice 1 has none and the accessor answers
    // null.
    EXPECT_EQ(osc.voiceRecord(1), nullptr);

    // stateReady: "Current" is 1, the map tables reach the block.
    OX_TapMapSlot map;
    osc.setMapTables(&map, nullptr);
    osc.stateReady();
    EXPECT_EQ(osc.voiceRecord(0)->bus[Velorin_Osc::kCurrent], 1.0f);
    EXPECT_EQ(p->mapSlot[0], &map);
    EXPECT_EQ(p->mapSlot[1], nullptr);
    for (int32_t o = 0; o < 4; ++o) {
        // The catch phase is checked by range, not by value: 0 is allowed and 1 is not.
        EXPECT_GE(osc.catchPhase(o), 0.0f);
        EXPECT_LT(osc.catchPhase(o), 1.0f);
    }
}

TEST(VelorinOsc, CalibrationByRateAndQuality) {
    OscRig rig;
    Velorin_Osc& osc = *rig.osc;
    {
        velorin::test::StderrPieces log;
        // calibrate returns true when it took over new settings. The log object lives in its own
        // scope so that each call is checked against its own output.
        EXPECT_TRUE(osc.calibrate(44100.0f));
        EXPECT_NE(log.text().find("calibrate( float inSampleRate ) - 44100"), std::string::npos);
    }
    EXPECT_EQ(osc.getCalibratedRate(), 44100.0f);
    EXPECT_EQ(osc.getCalibratedQuality(), 1);
    {
        velorin::test::StderrPieces log;
        EXPECT_FALSE(osc.calibrate(44100.0f));  // nothing new: no log either
        EXPECT_EQ(log.text(), "");
    }
    {
        velorin::test::StderrPieces log;
        // A rate below the 36000 limit is refused with a message, and the earlier calibration at
        // 44100 stays in force.
        EXPECT_FALSE(osc.calibrate(30000.0f));
        EXPECT_NE(log.text().find("inSampleRate < 36000.f "), std::string::npos);
    }
    EXPECT_EQ(osc.getCalibratedRate(), 44100.0f);

    // The curve's points are the formula coefficients of the measured tuned
    // notes at the oversampled rate.
    const auto& row = Velorin_OscFilter::kTuningData[1][0][10];  // High, 44.1 kHz, note 60
    // The table is indexed by quality, rate and note row, and row[1] goes into the formula. Four
    // times oversampling makes the rate 4 * 44100 = 176400.
    EXPECT_NEAR(osc.tuningCurve()[10].d, Velorin_OscFilter::formulaCoefficient(row[1], 4 * 44100.0f), 1e-7f);

    // A reset at a new rate calibrates and asks for the procedures again.
    rig.osc->messages.clear();
    rig.harness->setSampleRate(96000.0f);
    rig.harness->reset();
    // Asserted because the next line reads the first message.
    ASSERT_EQ(rig.osc->messages.size(), 1u);
    EXPECT_EQ(rig.osc->messages[0].id, 16);
    rig.osc->messages.clear();
    rig.harness->reset();  // the same rate: nothing new
    EXPECT_TRUE(rig.osc->messages.empty());

    // A quality change recalibrates; the procedure choice follows the rate.
    rig.P->quality = 0;
    EXPECT_TRUE(osc.calibrate(44100.0f));
    rig.harness->setSampleRate(30000.0f);
    // Here 30000 is raised to the 36000 minimum and the calibrated variant is still chosen, while
    // calibrate called directly refuses the same rate.
    EXPECT_EQ(osc.getProcessFunction(rig.globals()), &Velorin_OscVoice::renderCalibrated);
    EXPECT_EQ(osc.getCalibratedRate(), 36000.0f);
    EXPECT_EQ(rig.P->variantMarker, 0);
    rig.harness->setSampleRate(0.0f);
    // With a rate of zero the choice falls to the uncalibrated variant, and variantMarker in the
    // parameters records it as 1.
    EXPECT_EQ(osc.getProcessFunction(rig.globals()), &Velorin_OscVoice::renderUncalibrated);
    EXPECT_EQ(rig.P->variantMarker, 1);
}

TEST(VelorinOsc, GateQueryReadsTheRowOfAValidVoiceOnly) {
    OscRig rig;
    Velorin_Osc& osc = *rig.osc;
    Velorin_OscVoice* v = rig.voice();
    // Both values are exact in binary, so the comparisons below need no tolerance. A mask names
    // its row by bit position: M:4 is 1 << 2 and reads row 2, M:8 is 1 << 3 and reads row 3.
    v->rowValue[2] = 0.625f;
    v->rowValue[3] = -0.25f;
    float out = 0.0f;
    EXPECT_TRUE(osc.gate("GateOn V:0|M:4", &out));
    EXPECT_EQ(out, 0.625f);
    EXPECT_TRUE(osc.gate("GateOn V:0|M:3", &out));  // not a mask: the row number itself
    EXPECT_EQ(out, -0.25f);
    // Through the base class, as an envelope asks it.
    OX_AudioObject& object = osc;
    EXPECT_TRUE(object.gate("GateOn V:0|M:8", &out));
    EXPECT_EQ(out, -0.25f);

    // A marker value that a refused query must leave untouched; it is checked after the loop.
    out = 12345.0f;
    // M:16 would be row 4, past the last row 3. M:5 is neither a single bit nor a row number
    // within 0..3. The eleven-digit voice does not fit in 32 bits, and the last texts lack the
    // mask or its number.
    const char* refused[] = {"GateOff V:0|M:4", "Velocity", "GateOn V:1|M:4", "GateOn V:-1|M:1", "GateOn V:0|M:16",
                             "GateOn V:0|M:-8", "GateOn V:0|M:5", "GateOn V:0", "GateOn V:99999999999|M:1",
                             "GateOn V:0|M:", "GateOn"};
    for (const char* text : refused) EXPECT_FALSE(osc.gate(text, &out)) << text;
    EXPECT_FALSE(osc.gate(nullptr, &out));
    EXPECT_EQ(out, 12345.0f);
}

TEST(VelorinOsc, SequencerGatesSendTheirMasksAndANoteClosesThem) {
    OscRig rig;
    RecordingOsc& osc = *rig.osc;
    // The arguments end with voice and row, and the message carries 1 << row: row 1 sends mask 2,
    // row 3 sends mask 8.
    osc.setSequencerGate(1, 0, 1);
    osc.setSequencerGate(1, 0, 1);  // no change: nothing sent
    osc.setSequencerGate(1, 0, 3);
    ASSERT_EQ(osc.messages.size(), 2u);
    EXPECT_EQ(osc.messages[0].id, 81);
    EXPECT_EQ(osc.messages[0].mask, 2);
    EXPECT_EQ(osc.messages[1].mask, 8);
    // Cleared so that the 1 expected after the note can come from the note start alone.
    rig.voice()->startFresh = 0;

    osc.messages.clear();
    osc.noteStarted(0, 0);  // gate off: nothing
    EXPECT_TRUE(osc.messages.empty());
    EXPECT_EQ(rig.voice()->startFresh, 0);
    int32_t voice = 0, on = 1;
    // The gate fields arrive as pointers, and the two that are not needed may be null. A note with
    // its gate on closes the rows opened above with message 82, in row order, and marks the voice
    // to start fresh.
    osc.receiveGateFields(&voice, &on, nullptr, nullptr, rig.globals());
    ASSERT_EQ(osc.messages.size(), 2u);
    EXPECT_EQ(osc.messages[0].id, 82);
    EXPECT_EQ(osc.messages[0].voice, 0);
    EXPECT_EQ(osc.messages[0].mask, 2);
    EXPECT_EQ(osc.messages[1].mask, 8);
    EXPECT_EQ(rig.voice()->startFresh, 1);

    // Voices outside the records and rows outside 0..3 are ignored.
    osc.messages.clear();
    osc.noteStarted(2, 1);
    osc.setSequencerGate(1, 0, 4);
    osc.setSequencerGate(1, 5, 0);
    EXPECT_TRUE(osc.messages.empty());
}

TEST(VelorinOsc, FilterPreShapeChangeCapturesADeveloperRow) {
    OscRig rig;
    // recordCapture holds the values back; the change of kFilterPreShape below is what writes them
    // into the table. Rows are six notes apart, so note 60 lands in row 60 / 6 = 10.
    Velorin_Osc::recordCapture(60.0f, 57.5f, 0.0123f);
    int32_t index = Velorin_Osc::kFilterPreShape;
    float value = 1.0f, context = 0.0f;
    rig.osc->parameterChanged(&index, &value, &context);
    float note = 0, v = 0, extra = 0;
    Velorin_Osc::developerRow(10, &note, &v, &extra);
    EXPECT_EQ(note, 60.0f);
    EXPECT_EQ(v, 57.5f);
    EXPECT_EQ(extra, 0.0123f);
    Velorin_Osc::developerRow(11, &note, &v, &extra);
    // Row 11 belongs to note 66 and was not captured, so it still holds its own note and a zero
    // extra.
    EXPECT_EQ(v, 66.0f);
    EXPECT_EQ(extra, 0.0f);
    // Another index captures nothing; a new block resets the table.
    index = Velorin_Osc::kFilterHighPass;
    Velorin_Osc::recordCapture(66.0f, 1.0f, 1.0f);
    rig.osc->parameterChanged(&index, &value, &context);
    Velorin_Osc::developerRow(11, &note, &v, &extra);
    EXPECT_EQ(v, 66.0f);
    // The table is shared between blocks, so constructing this second one also undoes the capture
    // made through the first.
    Velorin_Osc other(nullptr, "Cordx: Velorin");
    Velorin_Osc::developerRow(10, &note, &v, &extra);
    EXPECT_EQ(v, 60.0f);
}

TEST(VelorinOsc, LiveObjectsAreCounted) {
    // Counted relative to the start, because other blocks may be alive already.
    const int32_t before = Velorin_Osc::liveObjects();
    {
        Velorin_Osc a(nullptr, "Cordx: Velorin");
        EXPECT_EQ(Velorin_Osc::liveObjects(), before + 1);
    }
    EXPECT_EQ(Velorin_Osc::liveObjects(), before);
}
