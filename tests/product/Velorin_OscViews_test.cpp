// The oscillator block's parameter-only modules: oscillators, lags,
// multiples, filters and the sequencer, their tables, value names and the
// fields they point at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OrvexFrame/std/LogCapture.h"
#include "OscRig.h"
#include "product/Velorin_Sequencer.h"

using producttest::OscRig;
using Osc = Velorin_Osc;
using ModOsc = Velorin_ModOsc;
using Multi = Velorin_Multiple<Velorin_OscParams>;
using Filter = Velorin_Filter<Velorin_OscParams>;

// The views hold no parameter values of their own: rig.oscs[2] stands for oscillator 3, and each
// parameter pointer checked here except the label's is the address of element 2 of an array in the
// rig's block rig.P. That is why both state sizes are 0 and the parametersInParent flag is set.
TEST(VelorinOscViews, OscillatorViewTableNamesAndFields) {
    OscRig rig;
    ModOsc& osc3 = *rig.oscs[2];
    EXPECT_EQ(osc3.getNumParameters(), 25);
    EXPECT_TRUE(osc3.hasFlag(OX_AudioObject::parametersInParent));
    EXPECT_EQ(osc3.getStaticStateSize(), 0);
    EXPECT_EQ(osc3.getInstanceStateSize(), 0);
    EXPECT_STREQ(osc3.getLabel(), "OSC 3");
    // Compared as addresses, not as text: the label parameter must hand out the very storage
    // getLabel() returns, so a copy with equal text would fail.
    EXPECT_EQ(osc3.getParameterPointer(ModOsc::kLabel), osc3.getLabel());
    EXPECT_EQ(osc3.getParameterPointer(ModOsc::kVolume), &rig.P->volume[2]);
    EXPECT_EQ(osc3.getParameterPointer(ModOsc::kTuneMode), &rig.P->tuneMode[2]);
    EXPECT_EQ(osc3.getParameterPointer(ModOsc::kPMSource), &rig.P->pmSource[2]);
    EXPECT_EQ(osc3.getParameterPointer(ModOsc::kFractalDepth), &rig.P->fractalModDepth[2]);
    // With 25 parameters the valid indices are 0 to 24, so 25 is the first index past the table
    // and -1 the one before it. Both must give null.
    EXPECT_EQ(osc3.getParameterPointer(25), nullptr);
    EXPECT_EQ(osc3.getParameterPointer(-1), nullptr);
    EXPECT_EQ(rig.P->volume[2], 50.0f);  // the default reached the block
    EXPECT_EQ(rig.P->phaseReset[2], 1);
    EXPECT_EQ(rig.P->pmResolution[2], 2);

    // Selectors answer with the block's 74, the others with their table.
    const ParamInfo* pm = osc3.getParameterInfo(ModOsc::kPMSource);
    EXPECT_EQ(pm->maxValue, 74.0f);
    EXPECT_EQ(pm->ParamID, ModOsc::kPMSource);
    const ParamInfo* depth = osc3.getParameterInfo(ModOsc::kPMDepth);
    EXPECT_EQ(depth->minValue, -100.0f);
    EXPECT_EQ(depth->maxValue, 100.0f);
    // Each index keeps its own record: later calls change no earlier answer.
    osc3.getParameterInfo(ModOsc::kFMSource);
    EXPECT_STREQ(pm->shortName, "PMSrc");
    EXPECT_EQ(osc3.getParameterInfo(ModOsc::kPMSource), pm);
    // The record belongs to one view, not to the class: the same parameter of oscillator 1 has its
    // record at another address.
    EXPECT_NE(rig.oscs[0]->getParameterInfo(ModOsc::kPMSource), pm);
    EXPECT_EQ(osc3.getParameterInfo(25), nullptr);

    // A list is checked by its length and both ends, which shows a table that is shifted, cut
    // short or swapped with another one.
    struct Names {
        int32_t index, count;
        const char* first;
        const char* last;
    };
    const Names lists[] = {{ModOsc::kTuneMode, 5, "Semitone", "Clocked"},  {ModOsc::kFineType, 4, "Cents", "Multiply"},
                           {ModOsc::kPhaseReset, 3, "random", "catch"},    {ModOsc::kPMResolution, 7, "PM fine", "rel coarse"},
                           {ModOsc::kFMResolution, 3, "Cents", "50 Semi"}, {ModOsc::kPDWave1, 8, "Saw", "Res III"},
                           {ModOsc::kPDWave2, 9, "Same", "Res III"},       {ModOsc::kFractalType, 4, "off", "Max"},
                           {ModOsc::kFractalSource, 75, "none", "StackIndex"}};
    for (const Names& n : lists) {
        const OX_String32* names = nullptr;
        // This is an ASSERT because the lines below read names[0] and names[n.count - 1]. With a
        // wrong count or an unset pointer they would read outside the list.
        ASSERT_EQ(osc3.getValueNames(n.index, &names), n.count) << n.index;
        EXPECT_STREQ(names[0], n.first);
        EXPECT_STREQ(names[n.count - 1], n.last);
    }
    const OX_String32* names = nullptr;
    // Two ways to have no names: a parameter with a plain number range, and an index past the 25
    // parameters. Both answer with a count of 0.
    EXPECT_EQ(osc3.getValueNames(ModOsc::kVolume, &names), 0);
    EXPECT_EQ(osc3.getValueNames(40, &names), 0);
}

// One lag view covers two lags, so view v uses elements 2v and 2v + 1 of lagTime and lagInput. For
// lag2, v is 1: kAttack reaches lagTime[2], kRelease lagTime[3] and kInput2 lagInput[3].
TEST(VelorinOscViews, LagViewCountsFourParametersAndKeepsItsLabelBehind) {
    OscRig rig;
    Velorin_Lag& lag2 = *rig.lags[1];
    EXPECT_EQ(lag2.getNumParameters(), 4);
    EXPECT_EQ(lag2.getParameterPointer(Velorin_Lag::kRelease), &rig.P->lagTime[3]);
    EXPECT_EQ(lag2.getParameterPointer(Velorin_Lag::kAttack), &rig.P->lagTime[2]);
    EXPECT_EQ(lag2.getParameterPointer(Velorin_Lag::kInput2), &rig.P->lagInput[3]);
    EXPECT_EQ(rig.lags[0]->getParameterPointer(Velorin_Lag::kInput), &rig.P->lagInput[0]);
    // Index 4 is outside the count of 4 yet still answers, with the label's text. The first index
    // that gives null is therefore 5, not 4 as the count alone would suggest.
    EXPECT_STREQ(static_cast<const char*>(lag2.getParameterPointer(4)), "Lag 2");
    EXPECT_EQ(lag2.getParameterPointer(5), nullptr);
    EXPECT_EQ(lag2.getParameterInfo(1)->maxValue, 74.0f);
    EXPECT_EQ(lag2.getParameterInfo(2)->maxValue, 10.0f);
    const OX_String32* names = nullptr;
    // A selector's values run from 0 to 74 inclusive, hence 75 names. The times, such as index 2
    // with its maximum of 10, have none.
    EXPECT_EQ(lag2.getValueNames(0, &names), 75);
    EXPECT_EQ(lag2.getValueNames(2, &names), 0);
    // The count covers lags alive anywhere in the process, the rig's included, so the test
    // compares with the number found here instead of a fixed one. The inner braces end the extra
    // lag's life before the count is read again.
    const int32_t before = Velorin_Lag::liveObjects();
    { Velorin_Lag extra(nullptr, "Lag3: Lag3", rig.osc, 0); EXPECT_EQ(Velorin_Lag::liveObjects(), before + 1); }
    EXPECT_EQ(Velorin_Lag::liveObjects(), before);
}

TEST(VelorinOscViews, MultipleViewsReachTheirElement) {
    OscRig rig;
    Multi& multi2 = *rig.multiples[1];
    EXPECT_EQ(multi2.getNumParameters(), 8);
    EXPECT_EQ(multi2.getParameterPointer(Multi::kGain34), &rig.P->gain34[1]);
    // Writes through the view and then reads back both ways, from the block's field and from the
    // view, so the two paths must meet at element 1.
    OscRig::set(&multi2, Multi::kGain34, 42.0f);
    EXPECT_EQ(rig.P->gain34[1], 42.0f);
    EXPECT_EQ(multi2.getParameterValue(Multi::kGain34), 42.0f);
    EXPECT_EQ(multi2.getParameterPointer(Multi::kInRM), &rig.P->inRM[1]);
    EXPECT_STREQ(static_cast<const char*>(multi2.getParameterPointer(Multi::kLabel)), "Multiple 2");
    EXPECT_EQ(multi2.getParameterPointer(Multi::kParameterCount), nullptr);
    // Element 3 belongs to the fourth multiple, which nothing above has written, so it still shows
    // the default.
    EXPECT_EQ(rig.P->gain12[3], 100.0f);  // default

    const ParamInfo* in = multi2.getParameterInfo(Multi::kIn2B);
    EXPECT_EQ(in->maxValue, 74.0f);
    EXPECT_EQ(in->ParamID, Multi::kIn2B);
    EXPECT_EQ(multi2.getParameterInfo(Multi::kGain12)->flags, 0xFu);
    // A selector set to 16 shows "Multiple1".
    OscRig::set(&multi2, Multi::kIn1A, 16.0f);
    const OX_String32* names = nullptr;
    ASSERT_EQ(multi2.getValueNames(Multi::kIn1A, &names), 75);
    // The selector is kept as a float, so it is cast to an integer before it indexes the list. The
    // ASSERT above has made sure that 16 lies within the 75 names.
    EXPECT_STREQ(names[int32_t(multi2.getParameterValue(Multi::kIn1A))], "Multiple1");
    EXPECT_EQ(multi2.getValueNames(Multi::kGain12, &names), 0);
}

TEST(VelorinOscViews, FilterViewsByFilterWordAndIndex) {
    OscRig rig;
    Filter& filt1 = *rig.filters[0];
    Filter& filt2 = *rig.filters[1];
    Filter& filt3 = *rig.filters[2];
    EXPECT_EQ(filt1.getNumParameters(), 14);
    EXPECT_EQ(filt3.getNumParameters(), 13);
    const OX_String32* names = nullptr;
    // Filt3's modulation selectors name engine sources: range 0..0, flags 0x14.
    for (int32_t k : {Filter::kFmSource1, Filter::kFmSource2}) {
        const ParamInfo* info = filt3.getParameterInfo(k);
        EXPECT_EQ(info->minValue, 0.0f);
        EXPECT_EQ(info->maxValue, 0.0f);
        EXPECT_EQ(info->flags, 0x14u);
        EXPECT_EQ(filt3.getValueNames(k, &names), 0);
        EXPECT_EQ(filt1.getParameterInfo(k)->maxValue, 74.0f);
        ASSERT_EQ(filt1.getValueNames(k, &names), 75);
        EXPECT_STREQ(names[12], "Lowpass1");
    }
    // Only the two FM selectors of this filter lose their list of names. Its input still selects
    // from the block's 75 signals, as the other selectors do.
    EXPECT_EQ(filt3.getValueNames(Filter::kInput, &names), 75);
    EXPECT_EQ(filt3.getValueNames(Filter::kDcBlock, &names), 0);
    // Filt2's cutoff runs -150..150 from 0; the others 0..150 from 150.
    EXPECT_EQ(filt2.getParameterInfo(Filter::kCutoff)->minValue, -150.0f);
    EXPECT_EQ(filt2.getParameterInfo(Filter::kCutoff)->defaultValue, 0.0f);
    // The default in a filter's parameter record must also be the value its element of the block
    // starts with: 0 for the second filter here, 150 for the third below.
    EXPECT_EQ(rig.P->cutoff[1], 0.0f);
    for (Filter* f : {&filt1, &filt3, rig.filters[3]}) {
        EXPECT_EQ(f->getParameterInfo(Filter::kCutoff)->minValue, 0.0f);
        EXPECT_EQ(f->getParameterInfo(Filter::kCutoff)->defaultValue, 150.0f);
    }
    EXPECT_EQ(rig.P->cutoff[2], 150.0f);
    EXPECT_EQ(filt3.getParameterPointer(Filter::kResonance), &rig.P->resonance[2]);
    EXPECT_EQ(filt3.getParameterPointer(Filter::kFmSource2), &rig.P->filterFmSource2[2]);
    // The third filter has no resonance depth, which is the difference between its 13 parameters
    // and the first filter's 14. Asking for it gives null instead of a neighbour's field, while
    // the first filter reaches its own element.
    EXPECT_EQ(filt3.getParameterPointer(Filter::kResonanceDepth), nullptr);
    EXPECT_EQ(filt1.getParameterPointer(Filter::kResonanceDepth), &rig.P->resonanceModDepth[0]);
    EXPECT_EQ(filt2.getParameterPointer(Filter::kInputGain), &rig.P->filterInputGain[1]);
    EXPECT_STREQ(filt1.getParameterInfo(Filter::kInputGain)->longName, "InputGain");
    EXPECT_STREQ(static_cast<const char*>(filt3.getParameterPointer(Filter::kLabel)), "Filter 3");
    EXPECT_EQ(filt3.getFilterWord(), 1);
    EXPECT_EQ(filt1.getFilterWord(), 256);
}

TEST(VelorinOscViews, FiltersWithEngineModulationLeaveOutOnlyTheParametersTheyName) {
    // Filt3 and Filt4 have Filt1's parameters in Filt1's order, less exactly
    // the ones the class names; each module index reaches the field of its
    // own parameter, whatever the enum's order.
    OscRig rig;
    Filter& filt1 = *rig.filters[0];
    std::vector<std::string> expected;
    for (int32_t i = 0; i < filt1.getNumParameters(); ++i) {
        // The loop uses i both as the first filter's module index and as the parameter it compares
        // with the left-out list. That holds only while the two numberings agree, so a difference
        // stops the test here.
        ASSERT_EQ(filt1.parameterAt(i), i) << "Filt1 has every parameter in the enum's order";
        bool leftOut = false;
        for (int32_t p : Filter::kWithoutEngineModulation) leftOut = leftOut || p == i;
        if (!leftOut) expected.push_back(filt1.getParameterInfo(i)->shortName);
    }
    ASSERT_EQ(filt1.getNumParameters(), Filter::kParameterCount);
    for (Filter* f : {rig.filters[2], rig.filters[3]}) {
        ASSERT_TRUE(f->hasEngineModulation());
        std::vector<std::string> names;
        for (int32_t i = 0; i < f->getNumParameters(); ++i) {
            names.push_back(f->getParameterInfo(i)->shortName);
            // parameterAt turns a module index into a parameter and indexOf turns it back, so the
            // round trip must end where it began.
            EXPECT_EQ(f->indexOf(f->parameterAt(i)), i);
            // The first filter can be asked with the parameter itself as the index, since the loop
            // above proved its two numberings equal.
            const ParamInfo* own = filt1.getParameterInfo(f->parameterAt(i));
            EXPECT_STREQ(f->getParameterInfo(i)->shortName, own->shortName) << i;
        }
        // Comparing whole lists checks order and length together, so an extra, missing or moved
        // parameter fails even where the names checked one by one agree.
        EXPECT_EQ(names, expected) << f->getName();
        EXPECT_EQ(f->getParameterInfo(f->getNumParameters()), nullptr);
        // Past the end the three lookups differ: the record is null, parameterAt gives -1, and
        // indexOf gives -1 for a parameter this filter leaves out.
        EXPECT_EQ(f->parameterAt(f->getNumParameters()), -1);
        for (int32_t p : Filter::kWithoutEngineModulation) EXPECT_EQ(f->indexOf(p), -1);
    }
}

// The 171 indices are laid out in runs: 0 to 10 are the controls and the snapshot meter, 11 to 26
// the 16 step meters, 27 to 42 the 16 step lights, and from 43 on 8 snapshots of 16 step values.
// 43 + 8 * 16 = 171.
TEST(VelorinOscViews, SequencerTableAndStorage) {
    OscRig rig;
    Velorin_Sequencer seq(nullptr, "Seq1: Sequencer1", rig.osc, 0);
    EXPECT_EQ(seq.getNumParameters(), 171);
    EXPECT_EQ(seq.getInstanceStateSize(), 8);
    EXPECT_EQ(seq.getStaticStateSize(), 0);
    EXPECT_STREQ(seq.getLabel(), "Sequencer 1");
    struct Row {
        int32_t index;
        const char* name;
        int32_t kind;
        float minimum, maximum, defaultValue;
    };
    // The rows sit at the edges of the runs. "V1_16" at 58 followed by "V2_1" at 59 shows where
    // one snapshot's 16 values end and the next one's begin.
    const Row rows[] = {{0, "Time", 0, 0, 2, 0},      {1, "Div", 1, 1, 16, 1},    {2, "gate", 0, 0, 2, 2},
                        {6, "Mul4", 0, 1, 16, 1},     {7, "SnMo", 1, 0, 8, 0},    {8, "SnMS", 0, 0, 74, 0},
                        {9, "SnMD", 1, -8, 8, 0},     {10, "SnpM", 3, 0, 8, 0},   {11, "SVM1", 3, -1, 1, 0},
                        {42, "SRL16", 3, 0, 1, 0},    {43, "V1_1", 1, -100, 100, 0}, {58, "V1_16", 1, -100, 100, 0},
                        {59, "V2_1", 1, -100, 100, 0}, {170, "V8_16", 1, -100, 100, 0}};
    for (const Row& r : rows) {
        const ParamInfo* info = seq.getParameterInfo(r.index);
        ASSERT_NE(info, nullptr) << r.index;
        EXPECT_STREQ(info->shortName, r.name);
        // From index 11 on the long name must equal the short one. For earlier rows the long name
        // is compared with itself, so any long name passes there.
        EXPECT_STREQ(info->longName, r.index >= 11 ? r.name : info->longName);
        EXPECT_EQ(info->baseKind(), r.kind) << r.name;
        EXPECT_EQ(info->minValue, r.minimum) << r.name;
        EXPECT_EQ(info->maxValue, r.maximum) << r.name;
        EXPECT_EQ(info->defaultValue, r.defaultValue) << r.name;
    }
    // The kind checked above for this parameter is 1, which is not its whole flags word, so the
    // full word is checked on its own.
    EXPECT_EQ(seq.getParameterInfo(7)->flags, 0x207u);
    EXPECT_EQ(seq.getParameterInfo(171), nullptr);

    const OX_String32* names = nullptr;
    ASSERT_EQ(seq.getValueNames(0, &names), 3);
    EXPECT_STREQ(names[2], "1s");
    ASSERT_EQ(seq.getValueNames(2, &names), 3);
    EXPECT_STREQ(names[1], "sync");
    EXPECT_EQ(seq.getValueNames(8, &names), 75);
    EXPECT_EQ(seq.getValueNames(1, &names), 0);

    // "Div" is a float in the block as the sequencer publishes it.
    OscRig::set(&seq, Velorin_Sequencer::kDivide, 2.5f);
    // The fraction is the point of the value 2.5: an integer field would have kept 2.
    EXPECT_EQ(rig.P->seqDivide, 2.5f);
    EXPECT_EQ(seq.getParameterPointer(Velorin_Sequencer::kMultiply1 + 2), &rig.P->seqMultiply[2]);
    EXPECT_EQ(seq.getParameterPointer(Velorin_Sequencer::kSnapshotModSource), &rig.P->snapshotModSource);
    EXPECT_EQ(seq.getParameterPointer(Velorin_Sequencer::kSnapshotModDepth), &rig.P->snapshotModDepth);
    Velorin_Osc::SequencerValues& s = rig.osc->sequencer();
    // "V2_3" writes step 3 of snapshot 2; "SVM5" and "SRL16" read the display.
    OscRig::set(&seq, 43 + 16 + 2, -37.0f);
    // Index 43 + 16 + 2 = 61 lies 18 places into the step values: 16 * 1 + 2, snapshot 2 and step
    // 3 counted from 1.
    EXPECT_EQ(s.stepValues[18], -37.0f);
    s.stepMeters[4] = 0.25f;
    s.stepLights[15] = 1.0f;
    // The meters and lights were written straight into the sequencer's values, and the module's
    // parameters read them there: 11 + 4 is meter 5, and 42 = 27 + 15 is light 16.
    EXPECT_EQ(seq.getParameterValue(11 + 4), 0.25f);
    EXPECT_EQ(seq.getParameterValue(42), 1.0f);
    EXPECT_EQ(seq.getParameterPointer(10), &s.snapshotMeter);
    EXPECT_EQ(seq.getParameterPointer(171), nullptr);
}

TEST(VelorinOscViews, SequencerDisplayFollowsTheMorphWhileNoVoiceRenders) {
    OscRig rig;
    auto* seq = new Velorin_Sequencer(nullptr, "Seq1: Sequencer1", rig.osc, 0);
    producttest::ModuleHarness h(seq);  // stateReady stores the controller
    Velorin_Osc::SequencerValues& s = rig.osc->sequencer();
    // Step values are stored in percent and shown divided by 100, so 100 here appears as 1 on the
    // meter.
    s.stepValues[16 * 0 + 0] = 100.0f;  // snapshot 1 step 1
    s.stepValues[16 * 7 + 0] = 100.0f;  // snapshot 8 step 1
    s.stepValues[16 * 0 + 1] = -100.0f;
    s.stepValues[16 * 1 + 1] = -100.0f;
    s.stepValues[16 * 2 + 2] = 50.0f;
    h.globals()->chunkCounter = 100;

    // The expected meters follow from the blend of two neighbouring snapshots. At morph 1.5,
    // halfway between snapshots 2 and 3, step 2 goes from -100 to 0 and shows -0.5, while step 3
    // goes from 0 to 50 and shows 0.25.
    struct Case {
        float morph;
        float meter, step1, step2, step3;
    };
    // Morph 8 shows snapshot 1 again (the morph wraps between 7 and 8).
    const Case cases[] = {{0.0f, 0.0f, 1.0f, -1.0f, 0.0f},
                          {1.5f, 1.5f, 0.0f, -0.5f, 0.25f},
                          {7.5f, 7.5f, 1.0f, -0.5f, 0.0f},
                          {8.0f, 0.0f, 1.0f, -1.0f, 0.0f}};
    for (const Case& c : cases) {
        rig.P->snapshotMorph = c.morph;
        // Moves time on by more than the 8 chunks for which a voice's update is respected, so that
        // the module writes the display again for each morph.
        h.globals()->chunkCounter += 20;
        h.call(0, 4);
        EXPECT_FLOAT_EQ(s.snapshotMeter, c.meter) << c.morph;
        EXPECT_FLOAT_EQ(s.stepMeters[0], c.step1) << c.morph;
        EXPECT_FLOAT_EQ(s.stepMeters[1], c.step2) << c.morph;
        EXPECT_FLOAT_EQ(s.stepMeters[2], c.step3) << c.morph;
    }
    // A voice that updated the display within the last 8 chunks keeps it.
    s.displayStamp = h.globals()->chunkCounter + 2;
    s.stepMeters[0] = 0.5f;
    // The stamp was set 2 chunks ahead, so after this step it is 2 chunks old and still counts as
    // recent. The 0.5 must survive, where an update at morph 8 would have written 1.
    h.globals()->chunkCounter += 4;
    h.call(0, 4);
    EXPECT_EQ(s.stepMeters[0], 0.5f);
}

// The voice the display follows shows, after each call, every step's value
// at the morph (between snapshots 2 and 3 here) and a light at each running
// row's current step, wherever in its row that step lies: rows 1 and 2 of
// four steps (read by the control outputs) and the last row of the eight
// left, stepped through by hand.
TEST(VelorinOscViews, TheCurrentVoiceShowsEveryStepsValueAndItsRowsSteps) {
    OscRig rig;
    rig.setBlock(Osc::kCVSource1, float(Osc::kSeq4));
    rig.setBlock(Osc::kCVSource2, float(Osc::kSeq4 + 1));
    rig.P->snapshotMorph = 1.25f;
    Velorin_Osc::SequencerValues& s = rig.osc->sequencer();
    for (int32_t l = 0; l < 16; ++l) {
        // A straight line and a parabola give a blend that rises from step to step, so no two
        // steps share a value and a meter showing another step's value fails. For l = 4: A = -30,
        // B = -42, and the meter shows -0.33.
        s.stepValues[16 * 1 + l] = 10.0f * float(l) - 70.0f;
        s.stepValues[16 * 2 + l] = 3.0f * float(l * l) - 90.0f;
    }
    rig.render(64);  // the note's start
    Velorin_OscVoice* V = rig.voice();
    for (int32_t round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        // Each row at its own step of the round (the row's phase moves on
        // by less than a step in a call).
        V->rowPhase[0] = double(round % 4);
        // The second row runs against the first, so the two are at different places within their
        // rows in every round.
        V->rowPhase[1] = double(3 - round % 4);
        // The last row is record 3 and has eight steps here, which is why there are eight rounds.
        V->rowPhase[3] = double(round);
        // A marker the voice must overwrite. Without it, values left from the round before could
        // pass for an update made in this call.
        s.displayStamp = -1;
        rig.globals()->chunkCounter += 4;
        rig.render(64);
        ASSERT_NE(s.displayStamp, -1);
        // Positions on the display are the row's first step plus its current step; the rows start
        // at 0, 4 and 8. In round 5 the lit steps are 1, 6 and 13.
        const int32_t lit[3] = {round % 4, 4 + 3 - round % 4, 8 + round};
        for (int32_t l = 0; l < 16; ++l) {
            const float A = s.stepValues[16 + l], B = s.stepValues[32 + l];
            // Compared exactly, so the expression has to keep the order of operations that gives
            // the shown value; a rearranged form could round differently.
            EXPECT_EQ(s.stepMeters[l], (A + (B - A) * 0.25f) * 0.01f) << l;
            const bool on = l == lit[0] || l == lit[1] || l == lit[2];
            EXPECT_EQ(s.stepLights[l], on ? 1.0f : 0.0f) << l;
        }
        EXPECT_FLOAT_EQ(s.snapshotMeter, 1.25f);
    }
}

TEST(VelorinOscViews, SequencerWithoutControllerLogsOnce) {
    OscRig rig;
    Velorin_Sequencer seq(nullptr, "Seq1: Sequencer1", rig.osc, 0);
    // The parameters are built by hand with a null controller and passed straight to showSnapshot,
    // because the harness used in the test above would have stored a controller there.
    Velorin_Sequencer::Parameters none{nullptr};
    OX_ModuleEntry entry{};
    entry.parameters = &none;
    entry.module = &seq;
    int32_t first = 0, count = 4;
    velorin::test::StderrPieces log;
    for (int i = 0; i < 5; ++i) Velorin_Sequencer::showSnapshot(&first, &count, &entry, rig.globals());
    const std::string text = log.text();
    const size_t at = text.find("no controller...");
    // Once per process at most (another test may have logged it already).
    EXPECT_TRUE(at == std::string::npos || text.find("no controller...", at + 1) == std::string::npos);
}
