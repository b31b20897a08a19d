// The expression table and the voice mixer on their own: entries and their
// ageing, the parameters, the equal-power pan, the linked finish report and
// the fast-release fade.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "../engine/EngineTestKit.h"
#include "OrvexFrame/voice/ExpressionHandler.h"
#include "OrvexFrame/voice/OX_SimpleVoiceMixer.h"

// The arguments are key, channel, note id, chunk time and, for setValue, the value; -1 leaves a
// field open. The lookups below run through a key entry, a channel entry and a note id entry, then
// fall back to the default.
TEST(ExpressionHandler, MatchingAndReplacing) {
    ExpressionHandler table;
    table.setDefault(0.5);
    // An empty table answers with the default, so a caller needs no check for an entry first.
    EXPECT_EQ(table.getValue(60, 0, -1, 0), 0.5);
    table.setValue(60, 0, -1, 0, 0.1);
    table.setValue(-1, 1, -1, 0, 0.2);   // any key of channel 1
    table.setValue(62, 0, 77, 0, 0.3);   // note id 77
    EXPECT_EQ(table.getValue(60, 0, -1, 1), 0.1);
    EXPECT_EQ(table.getValue(60, 0, 5, 1), 0.1);   // a key entry matches any note id
    EXPECT_EQ(table.getValue(99, 1, -1, 1), 0.2);
    EXPECT_EQ(table.getValue(62, 0, -1, 1), 0.5);  // the note id entry needs the id
    // Key 1 on channel 9 fits neither field of the entry set for key 62 on channel 0; the note id
    // alone decides the match.
    EXPECT_EQ(table.getValue(1, 9, 77, 1), 0.3);
    // The same note id replaces its entry even at another key.
    table.setValue(63, 2, 77, 1, 0.4);
    // Still three entries: key 60, channel 1 and note id 77. A fourth would mean the old note id
    // entry had stayed beside the new one.
    EXPECT_EQ(table.getCount(), 3);
    EXPECT_EQ(table.getValue(0, 0, 77, 1), 0.4);
    // Everything at once replaces the table.
    table.setValue(-1, -1, -1, 2, 0.9);
    EXPECT_EQ(table.getCount(), 1);
    EXPECT_EQ(table.getValue(60, 0, 77, 2), 0.9);
    table.clear();
    EXPECT_EQ(table.getCount(), 0);
    // Clearing drops the entries but keeps the default set at the top of the test.
    EXPECT_EQ(table.getDefault(), 0.5);
}

// Chunk times are passed in by hand, so ageing can be tested without running an engine. Both a
// setValue and a matching getValue count as use of an entry.
TEST(ExpressionHandler, AgeingAndCapacity) {
    ExpressionHandler table;
    table.setValue(60, 0, -1, 0, 0.1);
    table.setValue(-1, 3, -1, 0, 0.2);  // key and note id -1: never ages
    table.setValue(61, 0, -1, 0, 0.3);
    // This read renews the entry: at chunk 26 it is 14 chunks old instead of 26, which is why it
    // outlives key 60 below.
    EXPECT_EQ(table.getValue(61, 0, -1, 12), 0.3);  // used at chunk 12
    table.setValue(70, 0, -1, 15, 0.4);
    EXPECT_EQ(table.getCount(), 4);  // 15 chunks unused is not yet too long
    table.setValue(71, 0, -1, 26, 0.5);
    // Key 60 was last touched at chunk 0 and has been dropped, so the default answers, which is
    // 0.0 in a table where none was set.
    EXPECT_EQ(table.getValue(60, 0, -1, 26), 0.0);
    EXPECT_EQ(table.getValue(99, 3, -1, 26), 0.2);
    EXPECT_EQ(table.getValue(61, 0, -1, 26), 0.3);
    // A 65th entry pushes out only the oldest.
    ExpressionHandler full;
    // All 65 entries carry the same chunk time, so age cannot choose between them and the order of
    // insertion does: key 0 goes, and keys 1 to 64 move to places 0 to 63.
    for (int32_t i = 0; i < 65; ++i) full.setValue(i, 0, -1, 0, i);
    EXPECT_EQ(full.getCount(), 64);
    EXPECT_EQ(full.getEntry(0).key, 1);
    EXPECT_EQ(full.getEntry(63).key, 64);
}

namespace {

// One mixer in an engine of its own, run on one voice record.
struct MixerRig {
    enginetest::TestEngine engine{4, 0};
    OX_SimpleVoiceMixer* mixer;
    OX_SimpleVoiceMixer* linked;
    OX_Globals* globals = nullptr;
    // A copy of the engine's entry. The tests change its state and input channel freely, while the
    // parameters and voice record it points to are still the engine's.
    OX_ModuleEntry entry{};
    OX_ModuleEntry linkedEntry{};
    // The lane of secondOutputBuffers that setEnvelope writes. The constructor sets it before its
    // first call to setEnvelope.
    int32_t envelope = 0;

    // The mixers are linked before the circuit is built. The entries are copied only after layout,
    // prepare and reset, because a copy would not see anything those steps changed later.
    explicit MixerRig(int32_t inputs = 1) {
        mixer = new OX_SimpleVoiceMixer(&engine, "VCA1: VoiceMix1", inputs, 0);
        linked = new OX_SimpleVoiceMixer(&engine, "VCA2: VoiceMix2", 1, 0);
        linked->linkTo(1, mixer);
        engine.buildMainCircuit(mixer);
        engine.buildMainCircuit(linked);
        engine.layoutObjectTree();
        globals = engine.getGlobals();
        enginetest::setSampleRate(globals, 48000.0f);
        engine.getRootCircuit()->prepareTree();
        engine.getRootCircuit()->resetTree();
        entry = *engine.getRootCircuit()->findEntry(mixer);
        // Input starts at row 2 to stay clear of output rows 0 and 1. The linked mixer adds its
        // row offset of 1 and so reads row 3.
        entry.inputChannel = 2;
        linkedEntry = *engine.getRootCircuit()->findEntry(linked);
        linkedEntry.inputChannel = 2;
        envelope = 1;  // lane 1 serves as the amplitude source
        mixer->getParameters()->vca = envelope;
        linked->getParameters()->vca = envelope;
        setEnvelope(1.0f, 1);
    }
    // Fills the 16 points of the lane and sets its activity flag. The two are separate: a mixer
    // reports the end of a sound because the flag is 0, not because the values are.
    void setEnvelope(float value, int32_t active) {
        for (int32_t i = 0; i < 16; ++i) globals->secondOutputBuffers[16 * envelope + i] = value;
        globals->secondOutputValues[envelope] = active;
    }
    // A row holds 64 samples, that is four chunks of 16. A lane has 16 points for the same span,
    // so one point covers four samples.
    float* row(int32_t r) { return globals->channelWorkBuffers + 64 * r; }
    // Plays one full block of four chunks. The input has to be written before each call because
    // the mixer zeroes it as it reads.
    void run(OX_ModuleEntry& e, OX_SimpleVoiceMixer* m, float input) {
        for (int32_t i = 0; i < 64; ++i) row(e.inputChannel + m->getParameters()->inputRowOffset)[i] = input;
        int32_t first = 0;
        int32_t count = 4;
        e.processFunction(&first, &count, &e, globals);
    }
    // Clears 128 floats, which are rows 0 and 1. The mixer adds to its outputs, so without this a
    // later call would be measured on top of the earlier ones.
    void clearOutputs() { std::memset(globals->channelWorkBuffers, 0, sizeof(float) * 128); }
};

}  // namespace

TEST(VoiceMixer, Parameters) {
    MixerRig rig;
    struct Row {
        const char* shortName;
        int32_t kind;
        float minimum, maximum, defaultValue;
        uint32_t flags;
    };
    // The position in this list is the parameter index, so a reordering in the module fails here.
    // Index 3 is the VCA, which the parameterChanged calls below rely on.
    const Row rows[9] = {{"Pan", 1, -100, 100, 0, 0x0F},  {"Vol", 1, 0, 100, 30, 0x0F},
                         {"Gate", 0, 0, 0, 0, 0x10110},   {"VCA", 0, 0, 0, 0, 0x500010},
                         {"ModSrc", 0, 0, 0, 0, 0x10},    {"ModDpt", 1, -100, 100, 0, 0x0F},
                         {"PanSrc", 0, 0, 0, 0, 0x10},    {"PanDpt", 1, -100, 100, 0, 0x0F},
                         {"AttS", 0, 0, 1, 1, 0}};
    for (int32_t i = 0; i < 9; ++i) {
        const ParamInfo* info = rig.mixer->getParameterInfo(i);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->shortName, rows[i].shortName);
        EXPECT_EQ(info->kind, rows[i].kind);
        EXPECT_EQ(info->maxValue, rows[i].maximum);
        EXPECT_EQ(info->defaultValue, rows[i].defaultValue);
        EXPECT_EQ(info->flags, rows[i].flags);
    }
    // Index 9 is the first one past the end; both lookups answer it with null.
    EXPECT_EQ(rig.mixer->getParameterInfo(9), nullptr);
    EXPECT_EQ(rig.mixer->getParameterPointer(9), nullptr);
    EXPECT_EQ(rig.mixer->getStaticStateSize(), 96);
    EXPECT_EQ(rig.mixer->getInstanceStateSize(), 52);
    const OX_String32* names = nullptr;
    EXPECT_EQ(rig.mixer->getValueNames(8, &names), 2);
    EXPECT_STREQ(names[1], "on");
    int32_t index = 3;
    float value = 2.5f;
    // Values for a selector are rounded to the nearest integer with halves going away from zero:
    // 2.5 gives 3 and -2.5 gives -3, where truncation would give 2 and -2.
    rig.mixer->parameterChanged(&index, &value, nullptr);
    EXPECT_EQ(rig.mixer->getParameters()->vca, 3);
    value = -2.5f;
    rig.mixer->parameterChanged(&index, &value, nullptr);
    EXPECT_EQ(rig.mixer->getParameters()->vca, -3);
    EXPECT_EQ(rig.linked->getParameters()->inputRowOffset, 1);
    // The pointers are compared, so the linked mixer must refer to the first one's own parameter
    // block. A copy would miss changes made after linking, such as the one just below.
    EXPECT_EQ(rig.linked->getLinkedParameters(), rig.mixer->getParameters());
    EXPECT_TRUE(rig.mixer->isUnlinked());
    // The second mixer follows the first one's attack smoothing.
    rig.mixer->getParameters()->attackSmooth = 0;
    // The linked mixer's own setting is deliberately the opposite, to show that it is ignored.
    rig.linked->getParameters()->attackSmooth = 1;
    EXPECT_FALSE(rig.linked->isAttackSmoothingOn());
}

TEST(VoiceMixer, EqualPowerPan) {
    struct Case {
        float pan;
        float left, right;
    };
    // The pan becomes a share q = 0.5 + pan / 200, with left = sqrt(1 - q) and right = sqrt(q).
    // For pan 50, q is 0.75, so left is sqrt(0.25) = 0.5 and right sqrt(0.75). The squares add up
    // to 1 at every position.
    const Case cases[] = {{0.0f, std::sqrt(0.5f), std::sqrt(0.5f)}, {-100.0f, 1.0f, 0.0f}, {100.0f, 0.0f, 1.0f},
                          {50.0f, 0.5f, std::sqrt(0.75f)}};
    for (const Case& c : cases) {
        MixerRig rig;
        // Without attack smoothing a new voice starts on its target gains instead of ramping up
        // from zero, so a single call is enough to read them.
        rig.mixer->getParameters()->attackSmooth = 0;
        rig.mixer->getParameters()->pan = c.pan;
        // At volume 100 the gain is 1 and the outputs are the pan factors themselves; the default
        // of 30 would scale them.
        rig.mixer->getParameters()->volume = 100.0f;
        rig.run(rig.entry, rig.mixer, 1.0f);
        EXPECT_NEAR(rig.row(0)[63], c.left, 1e-6f) << c.pan;
        EXPECT_NEAR(rig.row(1)[63], c.right, 1e-6f) << c.pan;
        EXPECT_EQ(rig.row(2)[10], 0.0f);  // the input is consumed
    }
}

TEST(VoiceMixer, FinishReportsAndTheFastReleaseFade) {
    MixerRig rig;
    rig.mixer->getParameters()->attackSmooth = 0;
    rig.run(rig.entry, rig.mixer, 1.0f);
    EXPECT_EQ(rig.entry.state & OX_ModuleEntry::kEndOfSound, 0);
    // The amplitude source goes quiet: the first mixer reports at once...
    rig.setEnvelope(0.0f, 0);
    rig.run(rig.entry, rig.mixer, 1.0f);
    EXPECT_NE(rig.entry.state & OX_ModuleEntry::kEndOfSound, 0);
    // ...the linked one only with the first one's report.
    rig.linkedEntry.state &= ~OX_ModuleEntry::kEndOfSound;
    rig.run(rig.linkedEntry, rig.linked, 1.0f);
    EXPECT_EQ(rig.linkedEntry.state & OX_ModuleEntry::kEndOfSound, 0);
    // Set by hand in place of the first mixer's report. With both conditions met, the linked mixer
    // may report as well.
    rig.linkedEntry.state |= OX_ModuleEntry::kEndOfSound;
    rig.run(rig.linkedEntry, rig.linked, 1.0f);
    EXPECT_NE(rig.linkedEntry.state & OX_ModuleEntry::kEndOfSound, 0);

    // A fast release fades the level over 28 chunks, then reports.
    rig.setEnvelope(1.0f, 1);
    int32_t voice = 0;
    int32_t type = OX_GateEvent::kNoteOn;
    // A note-on starts the voice afresh after the finish above, and the run that follows brings it
    // to its level before the release.
    rig.mixer->receiveGateFields(&voice, &type, nullptr, nullptr, rig.globals);
    rig.run(rig.entry, rig.mixer, 1.0f);
    type = OX_GateEvent::kFastRelease;
    rig.mixer->receiveGateFields(&voice, &type, nullptr, nullptr, rig.globals);
    // Higher than any output here can be, so the first comparison in the loop holds for any
    // falling level.
    float previous = 2.0f;
    // Seven calls of four chunks make the 28 chunks of the fade, so the report is due in the last
    // one, span 6, and not before.
    for (int32_t span = 0; span < 7; ++span) {
        // Cleared each time so that a flag seen after the call was raised by that call.
        rig.entry.state &= ~OX_ModuleEntry::kEndOfSound;
        rig.clearOutputs();
        rig.run(rig.entry, rig.mixer, 1.0f);
        EXPECT_LT(rig.row(0)[63], previous);
        previous = rig.row(0)[63];
        EXPECT_EQ((rig.entry.state & OX_ModuleEntry::kEndOfSound) != 0, span == 6) << span;
    }
    EXPECT_NEAR(previous, 0.0f, 1e-6f);
}

namespace {

// Reads one point of a lane. A lane outside the table, such as -1 for no source, reads as 0. The
// index is not checked, so the caller keeps it within 0 to 15.
float referenceModValue(const OX_Globals* g, int32_t source, int32_t index) {
    if (!g->secondOutputBuffers || source < 0 || source >= g->numSecondOutputs) return 0.0f;
    return g->secondOutputBuffers[16 * source + index];
}

// The mixer's procedure as it was written first: every running value
// summed sample by sample, every product formed one sample at a time. The
// module must give the same bits.
template <int Channels>
void referenceMix(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* g) {
    using Parameters = OX_SimpleVoiceMixer::Parameters;
    using VoiceRecord = OX_SimpleVoiceMixer::VoiceRecord;
    using VoiceIdentity = OX_SimpleVoiceMixer::VoiceIdentity;
    constexpr int32_t kFastReleaseChunks = OX_SimpleVoiceMixer::kFastReleaseChunks;
    constexpr int32_t kAttackSamples = OX_SimpleVoiceMixer::kAttackSamples;
    auto* mixer = static_cast<OX_SimpleVoiceMixer*>(entry->module);
    auto* p = static_cast<Parameters*>(entry->parameters);
    auto* record = static_cast<VoiceRecord*>(entry->staticRecord);
    const int32_t c = *firstChunk;
    const int32_t n = *chunkCount;
    // The chunks must lie within the block of four, so first 1 with count 3 is the longest call
    // from there. A refused call leaves the record, the state and the rows as they are.
    if (!mixer || !p || !record || !g || !g->channelWorkBuffers || n < 1 || c < 0 || c + n > 4) return;
    // Four points and 16 samples for each chunk. First 1 with count 2 gives 8 points, 32 samples
    // and a first point of 4.
    const int32_t points = 4 * n;
    const int32_t samples = 16 * n;
    const int32_t i0 = 4 * c;

    // The entry's tag picks the voice within the mixer, which is how voices sharing one mixer can
    // find different note expressions.
    const VoiceIdentity& id = mixer->getVoiceIdentity(entry->modulationTag);
    const uint64_t now = static_cast<uint64_t>(g->chunkCounter);
    // Both expressions are looked up once for the whole call, and the lookup also renews the entry
    // it finds. They can change from one call to the next but not inside one.
    const double panExpr = mixer->getPanExpressions().getValue(id.key, id.channel, id.noteId, now);
    const double volExpr = mixer->getVolumeExpressions().getValue(id.key, id.channel, id.noteId, now);

    // Pan position.
    float position = p->panDepthIsPan && p->panSource == 0 ? p->panDepth
                                                           : p->pan + p->panDepth * referenceModValue(g, p->panSource, i0);
    // With panDepthIsPan set and source 0, the depth is the position and pan is ignored. Otherwise
    // the sum can leave the range: 80 + 100 * 0.5 = 130 is held at 100, which keeps both square
    // roots below defined.
    position = std::clamp(position, -100.0f, 100.0f);
    float q = 0.5f + position / 200.0f;
    // Pan expression: 0 hard left, 0.5 unchanged, 1 hard right.
    if (panExpr < 0.5) q = std::clamp(q * 2.0f * static_cast<float>(panExpr), 0.0f, 1.0f);
    float r = 1.0f - q;
    if (panExpr > 0.5) {
        // The mirror case works on the left share: from the centre, 0.75 gives r = 0.5 * 2 * 0.25
        // = 0.25 and q = 0.75. At 1 the left share is 0.
        r = std::clamp(r * 2.0f * (1.0f - static_cast<float>(panExpr)), 0.0f, 1.0f);
        q = 1.0f - r;
    }
    // The order of the operations is part of the reference, since another grouping can round
    // differently. An expression of 0.2 with volume 70 gives 0.14.
    const float gain = static_cast<float>(volExpr) * p->volume / 100.0f;
    const float targetLeft = std::sqrt(r) * gain;
    const float targetRight = std::sqrt(q) * gain;
    const float depth = p->modDepth / 100.0f;

    int32_t envelope = p->vca;
    // With a selector table the VCA number is translated to a lane. A number outside it becomes
    // -1, which reads as a silent envelope and cannot cause an inactivity report below.
    if (g->sourceSelectorTable) envelope = p->vca >= 0 && p->vca < g->numModSources ? g->sourceSelectorTable[p->vca] : -1;
    // Saved now because the reset and the linked branch both clear this flag before it is used.
    const int32_t incoming = entry->state & OX_ModuleEntry::kEndOfSound;

    float stepLeft;
    float stepRight;
    float stepDepth = 0.0f;
    // The first call after a reset. The depth starts at its target, so stepDepth stays 0 and only
    // the gains, the level and the attack ramp have to build up.
    if (record->resetPending) {
        entry->state &= ~OX_ModuleEntry::kEndOfSound;
        record->gainLeft = record->gainRight = record->level = 0.0f;
        record->fadeChunks = 0;
        record->attackRamp = 0.0f;
        record->modDepthNow = depth;
        if (!mixer->isAttackSmoothingOn()) {
            record->gainLeft = targetLeft;
            record->gainRight = targetRight;
            // The level starts where the first point puts it, as does the gain, so there is no
            // fade-in at all. Depth 0.5, modulation 0.3 and envelope 0.8 give (0.15 + 1) * 0.8 =
            // 0.92.
            record->level = (depth * referenceModValue(g, p->modSource, i0) + 1.0f) * referenceModValue(g, envelope, i0);
            record->attackRamp = 1.0f;
            stepLeft = stepRight = 0.0f;
        } else {
            stepLeft = targetLeft / static_cast<float>(samples);
            stepRight = targetRight / static_cast<float>(samples);
        }
    } else {
        // The ramp spans the call whatever its length: from 0.2 to 0.6 over 64 samples the step is
        // 0.00625. It starts from the stored gain, so a rounding error in one call is taken up by
        // the next.
        stepLeft = (targetLeft - record->gainLeft) / static_cast<float>(samples);
        stepRight = (targetRight - record->gainRight) / static_cast<float>(samples);
        stepDepth = (depth - record->modDepthNow) / static_cast<float>(samples);
    }

    // A linked mixer reports a voice finished only when the first did.
    bool check = true;
    if (p->inputRowOffset != 0) {
        check = incoming != 0;
        // The first mixer's report must not pass through by itself. The flag comes back only if
        // the source is inactive too or a fast-release fade ends.
        entry->state &= ~OX_ModuleEntry::kEndOfSound;
    }

    // The envelope, faded out after a fast release.
    float* env = record->fadeBuffer;
    for (int32_t j = 0; j < points; ++j) env[j] = referenceModValue(g, envelope, i0 + j);
    if (record->fadeChunks > 0) {
        record->fadeChunks -= n;
        // A call may cover more chunks than are left: 1 left minus 4 gives -3, which is set to 0.
        // The end of the fade is reported without looking at check, so it holds for a linked mixer
        // as well.
        if (record->fadeChunks <= 0) {
            record->fadeChunks = 0;
            entry->state |= OX_ModuleEntry::kEndOfSound;
        }
        const float from = record->fadeLevel;
        // Four chunks lower the fade by 4 / 28, from 1 to about 0.857. The limit at 0 covers a
        // call that runs past the end.
        const float to = std::max(0.0f, from - static_cast<float>(n) / static_cast<float>(kFastReleaseChunks));
        for (int32_t j = 0; j < points; ++j) {
            // Using j + 1 makes the last point land on the new level, where the next call goes on.
            // The square bends the curve: halfway down, 0.5 leaves 0.25 of the envelope.
            const float fade = from + (to - from) * static_cast<float>(j + 1) / static_cast<float>(points);
            env[j] *= fade * fade;
        }
        record->fadeLevel = to;
    }

    // The amplitude source reports itself inactive.
    if (check && g->secondOutputValues && envelope >= 0 && envelope < g->numSecondOutputs &&
        g->secondOutputValues[envelope] == 0)
        entry->state |= OX_ModuleEntry::kEndOfSound;

    const int32_t inputRow = p->inputRowOffset + entry->inputChannel;
    const int32_t rows = g->numChannelWorkBuffers;
    if (inputRow < 0 || inputRow + Channels > rows || p->outputRow < 0 || p->outputRow + 2 > rows) {
        // The reset has already been applied above, so it is not left pending even though nothing
        // is mixed. The gains stay unramped and the input unconsumed, but the fade and the reports
        // have taken effect.
        record->resetPending = 0;
        return;
    }
    // With one channel both pointers name the same row; with two, the second is the row after it.
    float* in[2] = {g->channelWorkBuffers + 64 * inputRow + 16 * c,
                    g->channelWorkBuffers + 64 * (inputRow + Channels - 1) + 16 * c};
    float* outLeft = g->channelWorkBuffers + 64 * p->outputRow + 16 * c;
    float* outRight = g->channelWorkBuffers + 64 * (p->outputRow + 1) + 16 * c;
    // Decided once for the call. If the ramp reaches 1 halfway through, the rest of the call
    // multiplies by 1.
    const bool fadeIn = record->attackRamp < 1.0f;
    float gainLeft = record->gainLeft;
    float gainRight = record->gainRight;
    float level = record->level;
    float depthNow = record->modDepthNow;
    float ramp = record->attackRamp;
    for (int32_t j = 0; j < points; ++j) {
        // stepDepth is counted per sample, and a point stands for four of them.
        depthNow += 4.0f * stepDepth;
        const float target = (depthNow * referenceModValue(g, p->modSource, i0 + j) + 1.0f) * env[j];
        // The level moves a quarter of the way on each of the point's four samples: from 0 to 1 it
        // takes 0.25, 0.5, 0.75 and 1.
        const float levelStep = (target - level) * 0.25f;
        for (int32_t s = 4 * j; s < 4 * j + 4; ++s) {
            // Advanced before use, so the first sample of an attack is already at 1 /
            // kAttackSamples and not at 0.
            if (fadeIn) ramp = std::min(1.0f, ramp + 1.0f / kAttackSamples);
            gainLeft += stepLeft;
            gainRight += stepRight;
            level += levelStep;
            const float a = fadeIn ? ramp : 1.0f;
            if (Channels == 1) {
                // The input is read once and zeroed only after both outputs have used it. The
                // products run from left to right, since another grouping could change the last
                // bit.
                const float x = in[0][s];
                outLeft[s] += gainLeft * level * a * x;
                outRight[s] += gainRight * level * a * x;
                in[0][s] = 0.0f;
            } else {
                outLeft[s] += gainLeft * level * a * in[0][s];
                outRight[s] += gainRight * level * a * in[1][s];
                in[0][s] = 0.0f;
                in[1][s] = 0.0f;
            }
        }
    }
    // The summed values are stored, not the targets they aim at. Rounding may leave a small
    // difference, and the module has to carry the same one.
    record->gainLeft = gainLeft;
    record->gainRight = gainRight;
    record->level = level;
    record->modDepthNow = depthNow;
    record->attackRamp = ramp;
    record->resetPending = 0;
}

// One process call of a script: the settings written before it, the gate sent, the chunks covered
// and the input level. The envelope's 16 points travel beside it as an array.
struct MixStep {
    float pan, volume, modDepth;
    int32_t attackSmooth;
    int32_t gate;  // gate type sent before the call, 0 for none
    int32_t first, count;
    float modulation;    // the modulation lane, every point
    float input;
};

// Compares bytes rather than values, so 0 and -0 count as different, and the fade buffer is
// compared along with the running values.
bool sameRecord(const OX_SimpleVoiceMixer::VoiceRecord& a, const OX_SimpleVoiceMixer::VoiceRecord& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

// Attack fades, gain ramps after pan and volume changes (one gain moving
// beside one that holds among them), a level held still
// (where the module fills in what the serial sums would repeat), envelopes
// moving point by point, modulation depth ramps, fast releases, -0 gains and
// chunk splits: outputs, consumed input, record and report as the reference.
TEST(VoiceMixer, EveryCallPlaysTheSameBitsAsTheSerialReference) {
    auto flat = [](float v) {
        std::array<float, 16> e;
        e.fill(v);
        return e;
    };
    // Point i is from + step * i, so ramp(0.0f, 0.06f) ends at 0.9 on point 15.
    auto ramp = [](float from, float step) {
        std::array<float, 16> e;
        for (int32_t i = 0; i < 16; ++i) e[i] = from + step * float(i);
        return e;
    };
    // The steps run in order on the same pair of rigs, so each call begins from the record the one
    // before it left. Reordering them changes what is tested.
    struct Script {
        const char* name;
        std::vector<std::pair<MixStep, std::array<float, 16>>> steps;
    };
    auto step = [](float pan, float volume, float depth, int32_t smooth, int32_t gate, int32_t first, int32_t count,
                   float modulation, float input) {
        return MixStep{pan, volume, depth, smooth, gate, first, count, modulation, input};
    };
    // A pan of -100 keeps the right gain at 0 while volume moves the left one from 0.8 to 0.5. The
    // volume of -0 makes both gains aim at -0. The fast release covers 4 + 1 + 3 + 4 = 12 of its
    // 28 chunks and so stays inside the fade.
    const Script scripts[] = {
        {"fade in, then held",
         {{step(0, 30, 0, 1, OX_GateEvent::kNoteOn, 0, 4, 0, 0.5f), flat(0.8f)},
          {step(0, 30, 0, 1, 0, 0, 4, 0, 0.5f), flat(0.8f)},
          {step(0, 30, 0, 1, 0, 0, 4, 0, -0.25f), flat(0.8f)},
          {step(0, 30, 0, 1, 0, 0, 4, 0, 0.7f), flat(0.8f)},
          {step(0, 30, 0, 1, 0, 1, 2, 0, 0.7f), flat(0.8f)}}},
        {"no smoothing, pan and volume moves",
         {{step(-40, 80, 0, 0, OX_GateEvent::kNoteOn, 0, 4, 0, 1.0f), flat(1.0f)},
          {step(25, 80, 0, 0, 0, 0, 4, 0, 1.0f), flat(1.0f)},
          {step(25, 55, 0, 0, 0, 0, 3, 0, 1.0f), flat(1.0f)},
          {step(25, 55, 0, 0, 0, 3, 1, 0, 1.0f), flat(1.0f)},
          {step(100, 0, 0, 0, 0, 0, 4, 0, 1.0f), flat(1.0f)},
          {step(100, -0.0f, 0, 0, 0, 0, 4, 0, 1.0f), flat(1.0f)}}},
        {"one gain moves beside one that holds",
         {{step(-100, 80, 0, 0, OX_GateEvent::kNoteOn, 0, 4, 0, 1.0f), flat(1.0f)},
          {step(-100, 50, 0, 0, 0, 0, 4, 0, 1.0f), flat(1.0f)},
          {step(-100, 65, 0, 0, 0, 1, 3, 0, 1.0f), flat(1.0f)},
          {step(100, 65, 0, 0, 0, 0, 4, 0, 1.0f), flat(1.0f)},
          {step(100, 20, 0, 0, 0, 2, 1, 0, 1.0f), flat(1.0f)}}},
        {"moving envelope and modulation",
         {{step(10, 60, 50, 1, OX_GateEvent::kNoteOn, 0, 4, 0.3f, 0.9f), ramp(0.0f, 0.06f)},
          {step(10, 60, -75, 1, 0, 0, 4, -0.2f, 0.9f), ramp(0.9f, -0.05f)},
          {step(10, 60, -75, 1, 0, 0, 2, 0.6f, 0.9f), flat(0.4f)},
          {step(10, 60, -75, 1, 0, 2, 2, 0.6f, 0.9f), flat(0.4f)},
          {step(10, 60, -75, 1, 0, 0, 4, 0.6f, 0.9f), flat(-0.0f)},
          {step(10, 60, -75, 1, 0, 0, 4, 0.6f, 0.9f), ramp(1e-3f, 1e-3f)}}},
        {"fast release",
         {{step(0, 100, 0, 0, OX_GateEvent::kNoteOn, 0, 4, 0, 1.0f), flat(1.0f)},
          {step(0, 100, 0, 0, OX_GateEvent::kFastRelease, 0, 4, 0, 1.0f), flat(1.0f)},
          {step(0, 100, 0, 0, 0, 0, 1, 0, 1.0f), flat(1.0f)},
          {step(0, 100, 0, 0, 0, 1, 3, 0, 1.0f), ramp(1.0f, -0.01f)},
          {step(0, 100, 0, 0, 0, 0, 4, 0, 1.0f), flat(0.5f)}}},
    };
    for (int32_t inputs = 1; inputs <= 2; ++inputs) {
        for (const Script& script : scripts) {
            SCOPED_TRACE(testing::Message() << script.name << ", " << inputs << " input rows");
            // Two rigs with the same history: one is played by the module, the other by the
            // reference, and neither touches the other's memory.
            MixerRig module(inputs), reference(inputs);
            const int32_t modulation = module.envelope + 1;
            ASSERT_LT(modulation, module.globals->numSecondOutputs);
            int32_t call = 0;
            for (const auto& [s, envelope] : script.steps) {
                SCOPED_TRACE(testing::Message() << "call " << call++);
                for (MixerRig* rig : {&module, &reference}) {
                    auto* p = rig->mixer->getParameters();
                    p->pan = s.pan;
                    p->volume = s.volume;
                    p->modDepth = s.modDepth;
                    p->modSource = modulation;
                    p->attackSmooth = s.attackSmooth;
                    for (int32_t i = 0; i < 16; ++i) {
                        rig->globals->secondOutputBuffers[16 * rig->envelope + i] = envelope[size_t(i)];
                        rig->globals->secondOutputBuffers[16 * modulation + i] = s.modulation;
                    }
                    rig->globals->secondOutputValues[rig->envelope] = 1;
                    // The gate goes to the real mixer in both rigs. The reference replaces only
                    // the process function and depends on the mixer to prepare the record.
                    if (s.gate) {
                        int32_t voice = 0;
                        int32_t type = s.gate;
                        rig->mixer->receiveGateFields(&voice, &type, nullptr, nullptr, rig->globals);
                    }
                    // The two input rows differ, so swapped channels would show. The outputs start
                    // with values other than zero, so overwriting instead of adding would show
                    // too.
                    for (int32_t i = 0; i < 64; ++i) {
                        rig->row(2)[i] = s.input * (1.0f - float(i) / 64.0f);
                        rig->row(3)[i] = s.input * 0.5f - 0.003f * float(i);
                        rig->row(0)[i] = 0.01f * float(i % 7);
                        rig->row(1)[i] = -0.02f * float(i % 5);
                    }
                }
                int32_t first = s.first;
                int32_t count = s.count;
                module.entry.processFunction(&first, &count, &module.entry, module.globals);
                // Set again because the module was given pointers to both variables.
                first = s.first;
                count = s.count;
                if (inputs == 1)
                    referenceMix<1>(&first, &count, &reference.entry, reference.globals);
                else
                    referenceMix<2>(&first, &count, &reference.entry, reference.globals);
                // Rows 0 and 1 are the outputs, 2 and 3 the inputs. With one input row, row 3 must
                // come out untouched.
                for (int32_t r = 0; r < 4; ++r)
                    EXPECT_EQ(std::memcmp(module.row(r), reference.row(r), 64 * sizeof(float)), 0) << "row " << r;
                EXPECT_TRUE(sameRecord(*static_cast<OX_SimpleVoiceMixer::VoiceRecord*>(module.entry.staticRecord),
                                       *static_cast<OX_SimpleVoiceMixer::VoiceRecord*>(reference.entry.staticRecord)));
                EXPECT_EQ(module.entry.state, reference.entry.state);
            }
        }
    }
}

// Voices at different places (a fade-in, a held level, a moving envelope
// with a depth ramp, a fast release, a voice without smoothing, a voice
// whose rows are out of range) run as one group give each voice the bits
// it gets alone: rows, record and report.
TEST(VoiceMixer, AGroupOfVoicesPlaysTheBitsOfEachVoiceAlone) {
    constexpr int32_t kVoices = 6;
    for (int32_t inputs = 1; inputs <= 2; ++inputs) {
        SCOPED_TRACE(testing::Message() << inputs << " input rows");
        std::vector<std::unique_ptr<MixerRig>> grouped, alone;
        for (int32_t v = 0; v < kVoices; ++v) {
            // Each voice has a rig of its own here, with its own mixer, parameters and globals, so
            // nothing is common to the group.
            grouped.push_back(std::make_unique<MixerRig>(inputs));
            alone.push_back(std::make_unique<MixerRig>(inputs));
        }
        const OX_GroupProcessFunction group =
            grouped[0]->mixer->getGroupProcessFunction(grouped[0]->entry.processFunction);
        ASSERT_NE(group, nullptr);
        for (int32_t call = 0; call < 6; ++call) {
            SCOPED_TRACE(testing::Message() << "call " << call);
            // Call 3 covers only the two middle chunks, so the group must also respect a start
            // other than 0 and leave the rest of the rows alone.
            const int32_t first = call == 3 ? 1 : 0;
            const int32_t count = call == 3 ? 2 : 4;
            for (int32_t v = 0; v < kVoices; ++v)
                for (MixerRig* rig : {grouped[size_t(v)].get(), alone[size_t(v)].get()}) {
                    auto* p = rig->mixer->getParameters();
                    const int32_t modulation = rig->envelope + 1;
                    p->modSource = modulation;
                    // Voice 2 changes from 40 to -60 at call 2, which makes its depth ramp through
                    // zero while the other voices hold theirs.
                    p->modDepth = v == 2 ? (call < 2 ? 40.0f : -60.0f) : 0.0f;
                    p->attackSmooth = v == 4 ? 0 : 1;
                    p->pan = v == 4 ? float(20 * call - 50) : 0.0f;
                    p->outputRow = v == 5 ? 9 : 0;
                    for (int32_t i = 0; i < 16; ++i) {
                        // Rises from 0.1 to 0.85 in call 0 and gets to the limit of 1 early in
                        // call 1, so these voices go from a moving level to a held one.
                        const float moving = 0.1f + 0.05f * float(call * 16 + i);
                        rig->globals->secondOutputBuffers[16 * rig->envelope + i] =
                            v == 1 || v == 3 ? 0.8f : std::min(moving, 1.0f);
                        rig->globals->secondOutputBuffers[16 * modulation + i] = 0.3f - 0.02f * float(i);
                    }
                    rig->globals->secondOutputValues[rig->envelope] = 1;
                    int32_t voice = 0;
                    // Voice 3 is released at call 2 and then plays 4 + 2 + 4 + 4 = 14 chunks, half
                    // of its fade.
                    int32_t type = call == 0 ? OX_GateEvent::kNoteOn : v == 3 && call == 2 ? OX_GateEvent::kFastRelease : 0;
                    if (type) rig->mixer->receiveGateFields(&voice, &type, nullptr, nullptr, rig->globals);
                    for (int32_t i = 0; i < 64; ++i) {
                        rig->row(2)[i] = 0.9f * (1.0f - float(i) / 64.0f) - 0.1f * float(v);
                        rig->row(3)[i] = 0.45f - 0.003f * float(i + v);
                        rig->row(0)[i] = 0.01f * float(i % 7);
                        rig->row(1)[i] = -0.02f * float(i % 5);
                    }
                }
            OX_ModuleEntry* entries[kVoices];
            OX_Globals* globals[kVoices];
            for (int32_t v = 0; v < kVoices; ++v) {
                entries[v] = &grouped[size_t(v)]->entry;
                globals[v] = grouped[size_t(v)]->globals;
                int32_t f = first;
                int32_t c = count;
                alone[size_t(v)]->entry.processFunction(&f, &c, &alone[size_t(v)]->entry, alone[size_t(v)]->globals);
            }
            int32_t f = first;
            int32_t c = count;
            // The two arrays run in parallel: entry v is processed with globals v. Every voice
            // gets the same chunk range.
            group(&f, &c, entries, globals, kVoices);
            for (int32_t v = 0; v < kVoices; ++v) {
                SCOPED_TRACE(testing::Message() << "voice " << v);
                MixerRig& a = *grouped[size_t(v)];
                MixerRig& b = *alone[size_t(v)];
                for (int32_t r = 0; r < 4; ++r)
                    EXPECT_EQ(std::memcmp(a.row(r), b.row(r), 64 * sizeof(float)), 0) << "row " << r;
                EXPECT_TRUE(sameRecord(*static_cast<OX_SimpleVoiceMixer::VoiceRecord*>(a.entry.staticRecord),
                                       *static_cast<OX_SimpleVoiceMixer::VoiceRecord*>(b.entry.staticRecord)));
                EXPECT_EQ(a.entry.state, b.entry.state);
            }
        }
    }
}

// The voices of one mixer (its module and parameters, a record and globals
// each) run as a group give each voice the bits it gets alone, whether the
// group works their gains and lanes out once (a fixed pan, no expressions)
// or a voice's own values reach its gains (note expressions that differ, a
// pan a modulation lane moves), and whether a voice's globals differ from
// the first one's (fewer rows: it mixes nothing; another selector table).
TEST(VoiceMixer, VoicesOfOneMixerInAGroupPlayTheBitsOfEachAlone) {
    constexpr int32_t kVoices = 6;
    struct Case {
        const char* name;
        bool fixedPan;
        bool expressions;
    };
    const Case cases[] = {{"fixed pan", true, false}, {"note expressions", true, true}, {"modulated pan", false, false}};
    for (int32_t inputs = 1; inputs <= 2; ++inputs)
        for (const Case& k : cases) {
            SCOPED_TRACE(testing::Message() << k.name << ", " << inputs << " input rows");
            std::vector<std::unique_ptr<MixerRig>> grouped, alone;
            for (int32_t v = 0; v < kVoices; ++v) {
                grouped.push_back(std::make_unique<MixerRig>(inputs));
                alone.push_back(std::make_unique<MixerRig>(inputs));
            }
            // Entries separate from the rigs' own, so that they can be pointed at one shared mixer
            // while each keeps its rig's voice record.
            OX_ModuleEntry groupedEntries[kVoices], aloneEntries[kVoices];
            // A selector table of its own that maps the envelope to lane 3.
            int32_t otherSelectors[64];
            for (int32_t i = 0; i < 64; ++i) otherSelectors[i] = i == 1 ? 3 : i;
            for (auto* rigs : {&grouped, &alone}) {
                MixerRig& first = *(*rigs)[0];
                auto* p = first.mixer->getParameters();
                const int32_t modulation = first.envelope + 1;
                p->panDepthIsPan = 1;
                // Source 0 together with panDepthIsPan fixes the pan at panDepth, 40, and the -30
                // below goes unused. With the modulation lane it is -30 + 40 * value, so a value
                // of 0.3 gives -18.
                p->panSource = k.fixedPan ? 0 : modulation;
                p->panDepth = 40.0f;
                p->pan = -30.0f;
                p->volume = 70.0f;
                p->modSource = modulation;
                p->modDepth = 25.0f;
                if (k.expressions)
                    for (int32_t v = 0; v < kVoices; ++v) {
                        OX_GateEvent gate;
                        gate.voice = v;
                        gate.gateType = OX_GateEvent::kNoteOn;
                        gate.key = 60 + v;
                        first.mixer->receiveGate(&gate, first.globals);
                        // Voices 1, 3 and 5 get volumes of 0.2, 0.6 and 1.0, while the even ones
                        // stay at the default. Neighbours in the group therefore need different
                        // gains.
                        if (v % 2) first.mixer->getVolumeExpressions().setValue(60 + v, 0, -1, 0, 0.2 * v);
                    }
                for (int32_t v = 0; v < kVoices; ++v) {
                    MixerRig& rig = *(*rigs)[size_t(v)];
                    OX_ModuleEntry& e = (rigs == &grouped ? groupedEntries : aloneEntries)[v];
                    e = rig.entry;
                    // From here the voice uses the first rig's mixer and parameters. Its record,
                    // input channel and state are still those copied from its own rig.
                    e.module = first.mixer;
                    e.parameters = p;
                    // Selects the voice's identity in the shared mixer, and with it the key 60 + v
                    // that the expressions above were set for.
                    e.modulationTag = uint8_t(v);
                    int32_t voice = 0;
                    int32_t type = OX_GateEvent::kNoteOn;
                    // Sent to each rig's own mixer as voice 0, since the record to be reset
                    // belongs to that rig and not to the shared mixer's.
                    rig.mixer->receiveGateFields(&voice, &type, nullptr, nullptr, rig.globals);
                }
                (*rigs)[4]->globals->numChannelWorkBuffers = 2;
                (*rigs)[5]->globals->sourceSelectorTable = otherSelectors;
            }
            for (int32_t call = 0; call < 4; ++call) {
                SCOPED_TRACE(testing::Message() << "call " << call);
                const int32_t first = call == 2 ? 1 : 0;
                const int32_t count = call == 2 ? 3 : 4;
                for (auto* rigs : {&grouped, &alone})
                    for (int32_t v = 0; v < kVoices; ++v) {
                        MixerRig& rig = *(*rigs)[size_t(v)];
                        const int32_t modulation = rig.envelope + 1;
                        for (int32_t i = 0; i < 16; ++i) {
                            rig.globals->secondOutputBuffers[16 * rig.envelope + i] = 0.1f * float(v + 1) + 0.01f * float(i);
                            rig.globals->secondOutputBuffers[16 * modulation + i] = 0.3f - 0.02f * float(i + v);
                            // Lane 3 serves as envelope for voice 5 alone, whose selector table
                            // turns the shared VCA number 1 into 3. A group that reused the first
                            // voice's lane would play lane 1 there.
                            rig.globals->secondOutputBuffers[16 * 3 + i] = 0.5f;
                        }
                        rig.globals->secondOutputValues[rig.envelope] = 1;
                        for (int32_t i = 0; i < 64; ++i) {
                            rig.row(2)[i] = 0.9f * (1.0f - float(i) / 64.0f) - 0.1f * float(v);
                            rig.row(3)[i] = 0.45f - 0.003f * float(i + v);
                            rig.row(0)[i] = 0.01f * float(i % 7);
                            rig.row(1)[i] = -0.02f * float(i % 5);
                        }
                    }
                OX_ModuleEntry* entries[kVoices];
                OX_Globals* globals[kVoices];
                for (int32_t v = 0; v < kVoices; ++v) {
                    entries[v] = &groupedEntries[v];
                    globals[v] = grouped[size_t(v)]->globals;
                    int32_t f = first;
                    int32_t c = count;
                    // Run one at a time with the same shared mixer arrangement, so the only
                    // difference from the group is the way the voices are called.
                    aloneEntries[v].processFunction(&f, &c, &aloneEntries[v], alone[size_t(v)]->globals);
                }
                const OX_GroupProcessFunction group =
                    grouped[0]->mixer->getGroupProcessFunction(groupedEntries[0].processFunction);
                ASSERT_NE(group, nullptr);
                int32_t f = first;
                int32_t c = count;
                group(&f, &c, entries, globals, kVoices);
                for (int32_t v = 0; v < kVoices; ++v) {
                    SCOPED_TRACE(testing::Message() << "voice " << v);
                    MixerRig& a = *grouped[size_t(v)];
                    MixerRig& b = *alone[size_t(v)];
                    // Voice 4 is compared over all four rows as well, though its globals admit
                    // only two: its input must still be there and its outputs unchanged.
                    for (int32_t r = 0; r < 4; ++r)
                        EXPECT_EQ(std::memcmp(a.row(r), b.row(r), 64 * sizeof(float)), 0) << "row " << r;
                    EXPECT_TRUE(sameRecord(*static_cast<OX_SimpleVoiceMixer::VoiceRecord*>(groupedEntries[v].staticRecord),
                                           *static_cast<OX_SimpleVoiceMixer::VoiceRecord*>(aloneEntries[v].staticRecord)));
                    EXPECT_EQ(groupedEntries[v].state, aloneEntries[v].state);
                }
            }
            // The rigs' globals as their engines made them.
            for (auto* rigs : {&grouped, &alone}) {
                (*rigs)[4]->globals->numChannelWorkBuffers = (*rigs)[0]->globals->numChannelWorkBuffers;
                (*rigs)[5]->globals->sourceSelectorTable = (*rigs)[0]->globals->sourceSelectorTable;
            }
        }
}
