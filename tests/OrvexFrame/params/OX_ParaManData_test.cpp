// The parameter core's compact state: packets, complex-data chunks, meter
// polling, "Levels" and "updCplx", XY targets and matrix slots.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "OrvexFrame/params/OX_ChunkCodec.h"
#include "OrvexFrame/params/OX_ParameterChangeListener.h"
#include "OrvexFrame/std/LogCapture.h"
#include "PatchRig.h"

using namespace params_test;

namespace {

// Leaves only `module`'s parameters writable into packets.
void onlyModuleWritable(params_test::Rig& r, TestModule* module) {
    // Flag 0x100 keeps the records of the other modules out of a packet, so the byte counts below
    // depend on the test module alone. The info table exists only after the rig is built; calling
    // this earlier would work on a null table.
    ParamInfo* infos = r.core->getParamInfoTable();
    for (int32_t g = 0; g < r.core->getParameterCount(false); ++g)
        if (infos[g].moduleId != module->getObjectId()) infos[g].flags |= 0x100;
}

// Low byte first, as the packet stores sizes and indexes: 4 becomes 04 00.
std::vector<uint8_t> le16(uint32_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)}; }
// Takes the four bytes in the order the machine holds them, so it matches a little-endian packet
// only on a little-endian machine.
std::vector<uint8_t> le32(const void* p) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    return {b[0], b[1], b[2], b[3]};
}
void append(std::vector<uint8_t>& to, const std::vector<uint8_t>& more) { to.insert(to.end(), more.begin(), more.end()); }

// Keeps each reported change in order of arrival; the tests compare counts before and after a poll
// instead of clearing the list.
struct CountingListener : OX_ParameterChangeListener {
    std::vector<std::pair<int32_t, float>> calls;
    void parameterChanged(int32_t index, float value) override { calls.push_back({index, value}); }
    int32_t countFor(int32_t index) const {
        int32_t n = 0;
        for (const auto& c : calls) n += c.first == index;
        return n;
    }
};

}  // namespace

// A record is a 2-byte payload size, a 2-byte parameter index and the payload. The product version
// comes first under index 0xFFFF, then one record per writable parameter, and a size of 0 ends the
// packet.
TEST(ParaManData, PacketOfTwoFloatsIsByteExact) {
    params_test::Rig r;
    TestModule* m = r.add(new TestModule(&r.engine, "Two: Floats", {floatParam("A", "A", 0, 10, 1.5f), floatParam("B", "B", -1, 1, -0.25f)}));
    m->enabledState = 1;
    r.build();
    onlyModuleWritable(r, m);
    const int32_t version = r.engine.getGlobals()->productVersion;
    int32_t size = 0;
    const uint8_t* packet = r.core->writeParameterPacket(&size);
    ASSERT_NE(packet, nullptr);
    std::vector<uint8_t> expected;
    append(expected, le16(4));
    append(expected, le16(0xFFFF));
    append(expected, le32(&version));
    const float a = 1.5f, b = -0.25f;
    append(expected, le16(4));
    append(expected, le16(static_cast<uint32_t>(m->global(0))));
    append(expected, le32(&a));
    append(expected, le16(4));
    append(expected, le16(static_cast<uint32_t>(m->global(1))));
    append(expected, le32(&b));
    append(expected, le16(0));
    EXPECT_EQ(std::vector<uint8_t>(packet, packet + expected.size()), expected);
    // Three records of 4 + 4 bytes make 24. The ending zero size is not counted there; it lies
    // within the 20 bytes that the reported size adds.
    EXPECT_EQ(size, 24 + 20);

    // A disabled module writes nothing.
    m->enabledState = 0;
    r.core->writeParameterPacket(&size);
    // The version record of 8 bytes is still written when no module contributes.
    EXPECT_EQ(size, 8 + 20);
}

TEST(ParaManData, PacketsCarryComplexDataAndAreReadSafely) {
    params_test::Rig r;
    TestModule* m = r.add(new TestModule(&r.engine, "Cx: Complex",
                                         {ParamInfo("Six", "Six", 0x104, 0, 0, 6, 0), floatParam("F", "F", 0, 10, 2),
                                          floatParam("L", "Locked", 0, 10, 3)}));
    m->enabledState = 1;
    r.build();
    onlyModuleWritable(r, m);
    r.core->setParameterValueComplex(m->global(0), "abcdef", 6);
    int32_t size = 0;
    const uint8_t* written = r.core->writeParameterPacket(&size);
    // Drops the 20 extra bytes, so the copy ends right behind the last record and the tests below
    // can append or cut at exact offsets.
    std::vector<uint8_t> packet(written, written + size - 20);
    // The 6-byte record takes 12 bytes; the next starts 8 bytes after its payload.
    EXPECT_EQ(packet[8], 6);
    // The version fills offsets 0 to 7, so this record has its size at 8, its index at 10 and its
    // payload at 12 to 17. Header and payload take 10 bytes, and two more follow before the next
    // record at 20.
    EXPECT_EQ(std::string(packet.begin() + 12, packet.begin() + 18), "abcdef");
    EXPECT_EQ(packet[20], 4) << "the float record follows at 8 + 12";
    EXPECT_EQ(packet.size(), 8u + 12u + 8u + 8u);

    // The values are changed after the packet was written, so reading it back has something to
    // restore. "Locked" gets its 7 before flag 0x800 is set, while the packet carries 3 for it.
    r.core->setParameterValueComplex(m->global(0), "zzzzzz", 6);
    r.core->setParameterValue(m->global(1), true, 9, 44100);
    r.core->setParameterValue(m->global(2), true, 7, 44100);
    r.core->getParamInfoTable()[m->global(2)].flags |= 0x800;
    // A reserved record is skipped.
    std::vector<uint8_t> withReserved = packet;
    // A record with a 4-byte payload under index 0xFFF5, put between the version and the text. If
    // the reader failed to step over its payload, it would lose its place and "abcdef" would not
    // arrive.
    withReserved.insert(withReserved.begin() + 8, {4, 0, 0xF5, 0xFF, 1, 2, 3, 4});
    // Two zero bytes form the ending size, since the copy lost its own with the tail.
    withReserved.push_back(0);
    withReserved.push_back(0);
    r.core->readParameterPacket(withReserved.data(), static_cast<int32_t>(withReserved.size()));
    EXPECT_EQ(std::string(m->textAt(0), 6), "abcdef");
    EXPECT_FLOAT_EQ(r.core->getParameterValue(m->global(1), false), 2);
    EXPECT_FLOAT_EQ(r.core->getParameterValue(m->global(2), false), 7) << "a locked parameter keeps its value";

    // Damaged packets: a record leaving the packet, an unknown index, a
    // short payload, a null packet. What precedes the damage applies.
    r.core->setParameterValue(m->global(1), true, 9, 44100);
    velorin::test::StderrPieces log;
    // Byte 26 falls inside the float record that starts at 20: its header is complete, but only
    // two of the four payload bytes remain. The parameter must keep its 9 rather than take half a
    // value.
    std::vector<uint8_t> cut(packet.begin(), packet.begin() + 26);
    r.core->readParameterPacket(cut.data(), static_cast<int32_t>(cut.size()));
    // The index bytes 00 7F read low byte first give 0x7F00, which is the 32512 in the message.
    std::vector<uint8_t> unknown = {4, 0, 0x00, 0x7F, 0, 0, 0, 0, 0, 0};
    r.core->readParameterPacket(unknown.data(), static_cast<int32_t>(unknown.size()));
    // The index is valid here, but a payload of 2 bytes is too short for a float and must not be
    // applied.
    std::vector<uint8_t> shortPayload = {2, 0, static_cast<uint8_t>(m->global(1)), 0, 0, 0, 0, 0};
    r.core->readParameterPacket(shortPayload.data(), static_cast<int32_t>(shortPayload.size()));
    r.core->readParameterPacket(nullptr, 100);
    const std::string text = log.text();
    EXPECT_NE(text.find("leaves the packet"), std::string::npos);
    EXPECT_NE(text.find("packet names parameter 32512"), std::string::npos);
    EXPECT_NE(text.find("carries 2 bytes"), std::string::npos);
    EXPECT_FLOAT_EQ(r.core->getParameterValue(m->global(1), false), 9);
}

// The size field of a record has 16 bits and ends at 65535, so 70000 bytes cannot be described.
// The parameter is left out with a log line and the ones after it are still written.
TEST(ParaManData, ComplexDataTooLargeForAPacketIsSkipped) {
    params_test::Rig r;
    TestModule* m = r.add(new TestModule(&r.engine, "Big: Big", {ParamInfo("Huge", "Huge", 0x104, 0, 0, 70000, 0),
                                                                 floatParam("F", "F", 0, 10, 4)}));
    m->enabledState = 1;
    r.build();
    onlyModuleWritable(r, m);
    velorin::test::StderrPieces log;
    int32_t size = 0;
    const uint8_t* packet = r.core->writeParameterPacket(&size);
    EXPECT_NE(log.text().find("Huge holds 70000 bytes, more than a packet record can carry"), std::string::npos);
    EXPECT_EQ(size, 16 + 20) << "the version and the float";
    // With the large record gone, the float follows the version at offset 8 and its index starts
    // at 10. Comparing a single byte works because the index is below 256 in this small rig.
    EXPECT_EQ(packet[10], m->global(1));
}

TEST(ParaManData, ChunksOfOneModule) {
    PatchRig r;
    ParamInfo* infos = r.core->getParamInfoTable();
    for (int32_t g = 0; g < r.core->getParameterCount(false); ++g)
        if (infos[g].baseKind() == ParamInfo::kComplex && !infos[g].isNeverSaved()) infos[g].flags |= ParamInfo::kFlagMarked;
    // The writer takes the module from this selection: all saved complex parameters were marked
    // above, yet just the selected module's records come out and lose their marks.
    r.setCore(Core::kCoreSelectModule, static_cast<float>(r.data->getObjectId()));
    r.setBytes(r.data, kRaw, "ABCDEFGH");
    std::vector<uint8_t> out(4096);
    const int32_t n = r.core->writeComplexParameterChunks(out.data(), static_cast<int32_t>(out.size()));
    // Each record has a 16-byte header before its payload, so the three payloads of 32, 22 and 8
    // bytes make 48 + 62 = 110.
    EXPECT_EQ(n, 3 * 16 + 32 + 22 + 8) << "only the data module's three complex parameters";
    int32_t length = 0;
    const uint8_t* raw = Core::findComplexChunk(out.data(), n, 2, &length, true);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(length, 8);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw), 8), "ABCDEFGH");
    EXPECT_FALSE(infos[r.data->global(kName)].hasFlag(ParamInfo::kFlagMarked)) << "written marks are cleared";
    EXPECT_TRUE(infos[r.coreIndex(Core::kCorePatchFile)].hasFlag(ParamInfo::kFlagMarked)) << "other modules keep theirs";
    EXPECT_EQ(r.core->writeComplexParameterChunks(out.data(), 40), 0) << "no room, no record";
}

// Polls add their sample counts until the interval of 2048 is reached, which four blocks of 512
// do. A report also needs a changed value, so the loop raises the meter after each one; without
// that, the second interval would pass in silence.
TEST(ParaManData, MetersAreReportedPerInterval) {
    PatchRig r;
    CountingListener listener;
    r.core->setMeterListener(&listener);
    const int32_t lvl = r.meter->global(0);
    r.meter->floatAt(0) = 0.5f;
    int32_t reports = 0;
    for (int32_t call = 1; call <= 8; ++call) {
        r.core->pollMeters(512);
        if (listener.countFor(lvl) > reports) {
            EXPECT_EQ(call % 4, 0) << "every fourth block of 512";
            reports = listener.countFor(lvl);
            r.meter->floatAt(0) += 0.25f;
        }
    }
    EXPECT_EQ(reports, 2);
    r.core->pollMeters(5000);
    // The eight blocks above used up exactly two intervals and left 0. Of the 5000 samples two
    // more intervals take 4096, and the remaining 904 carry over to the next poll.
    EXPECT_EQ(r.core->getMeterCounter(), 904);
    const int32_t before = listener.countFor(lvl);
    r.core->pollMeters(5000);
    EXPECT_EQ(listener.countFor(lvl), before) << "an unchanged meter is reported once";
    // An interval of zero or less is refused and the old one stays in force.
    EXPECT_FALSE(r.core->setMeterInterval(0));
    EXPECT_FALSE(r.core->setMeterInterval(-5));
    EXPECT_EQ(r.core->getMeterInterval(), 2048);
    // The listener is declared after the rig and so is destroyed before it. Detaching it here
    // leaves the core without a pointer to a dead object.
    r.core->setMeterListener(nullptr);
}

// A listener that hears only automatable meters: the polls read no other,
// whether the listener or the meter list came first; without a listener
// they read none, and a listener of every meter hears every one again.
TEST(ParaManData, PollsReadOnlyTheMetersTheListenerHears) {
    // The mask returned here picks the meters by their flags; a meter without the automatable flag
    // is dropped from the polled list when the listener is set.
    struct AutomatableOnly : CountingListener {
        uint32_t heardMeterFlags() const override { return ParamInfo::kFlagAutomatable; }
    };
    params_test::Rig r;
    TestModule* m = r.add(new TestModule(
        &r.engine, "Met: Meter",
        {ParamInfo("Out", "Host Meter", ParamInfo::kMeter, 0, -100, 6, 0).withFlags(ParamInfo::kFlagAutomatable),
         ParamInfo("Lvl", "Level Meter", ParamInfo::kMeter, 0, -100, 6, 0)}));
    r.build();
    const int32_t heard = m->global(0);
    const int32_t unheard = m->global(1);
    const int32_t interval = r.core->getMeterInterval();

    AutomatableOnly automatable;
    r.core->setMeterListener(&automatable);
    const int32_t polled = r.core->getNumPolledMeters();
    EXPECT_GE(polled, 1);
    EXPECT_LT(polled, r.core->getNumMeters());
    m->floatAt(0) = 0.5f;
    m->floatAt(1) = 0.5f;
    r.core->pollMeters(interval);
    EXPECT_EQ(automatable.countFor(heard), 1);
    EXPECT_EQ(automatable.countFor(unheard), 0) << "a meter the host never sees is not read";

    // A new meter list keeps the listener's choice.
    r.core->collectMeters();
    EXPECT_EQ(r.core->getNumPolledMeters(), polled);
    m->floatAt(0) = 0.75f;
    r.core->pollMeters(interval);
    EXPECT_EQ(automatable.countFor(heard), 2);

    r.core->setMeterListener(nullptr);
    EXPECT_EQ(r.core->getNumPolledMeters(), 0);
    r.core->pollMeters(interval);
    EXPECT_EQ(r.core->getMeterCounter(), 0) << "the interval still runs";

    CountingListener every;
    r.core->setMeterListener(&every);
    EXPECT_EQ(r.core->getNumPolledMeters(), r.core->getNumMeters());
    m->floatAt(1) = 0.25f;
    r.core->pollMeters(interval);
    EXPECT_EQ(every.countFor(unheard), 1);
    r.core->setMeterListener(nullptr);
}

TEST(ParaManData, LevelsAndPendingComplexIndexes) {
    PatchRig r;
    r.environment.levelsSet = true;
    r.environment.levels[0][0] = 0.5f;
    r.environment.levels[0][1] = -1.0f;
    r.environment.levels[1][0] = 0.0005f;
    r.environment.levels[1][1] = 2.0f;
    const auto* levels = static_cast<const uint8_t*>(r.engine.getParameterValueComplex(r.coreIndex(Core::kCoreLevels)));
    ASSERT_NE(levels, nullptr);
    EXPECT_EQ(levels[0], 0x80);
    EXPECT_EQ(levels[1], 0x1F);
    EXPECT_EQ(levels[2], 0x11);

    const int32_t update = r.coreIndex(Core::kCoreUpdateComplex);
    // The second 7 adds no entry while the first still waits, so the three reads serve 7, 9 and 0.
    // Each read removes what it serves.
    for (int32_t id : {7, 9, 7, 0}) r.core->addPendingId(id);
    std::vector<int32_t> served;
    for (int32_t k = 0; k < 3; ++k) served.push_back(*static_cast<const int32_t*>(r.engine.getParameterValueComplex(update)));
    EXPECT_EQ(served, (std::vector<int32_t>{7, 9, 0}));
    // Once the queue is full, a further id overwrites entry 0. The last id, 33, therefore stands
    // at the front and is served in place of the 1 that was queued first.
    for (int32_t id = 1; id <= 33; ++id) r.core->addPendingId(id);
    EXPECT_EQ(*static_cast<const int32_t*>(r.engine.getParameterValueComplex(update)), 33) << "a full queue replaces entry 0";
    EXPECT_EQ(r.core->getParameterData(0), nullptr);
}

TEST(ParaManData, XYTargetsTakeTheirTargetsRange) {
    params_test::Rig rig(1, 2, 0);
    TestModule* target = rig.add(new TestModule(&rig.engine, "Tgt: Target",
                                                 {floatParam("T", "Target", 0, 10, 3), intParam("I", "Integer", 0, 5, 1)}));
    rig.build();
    Core& core = *rig.core;
    const int32_t offset = core.getParameterOffset();
    // An axis parameter comes first, followed by three parameters per slot: the target and its two
    // amounts. Slot 0 of axis 0 thus occupies offset + 1 to offset + 3.
    const int32_t mt = offset + 1, ml = offset + 2, mr = offset + 3;  // axis 0, slot 0
    OX_XYTargetCell* cell = core.getXYTarget(0, 0);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->target, -1);
    EXPECT_FLOAT_EQ(cell->upAmount, 50.0f) << "the amounts live in the cell";

    // The amount is set while the slot has no target, so 40 is accepted. Choosing the target then
    // narrows both amounts to the width of its range: 0 to 10 gives -10 to 10, which pulls 40 down
    // to 10 and the default of -50 up to -10.
    core.setParameterValue(ml, true, 40, 44100);
    core.setParameterValue(mt, true, static_cast<float>(target->global(0)), 44100);
    EXPECT_EQ(cell->target, target->global(0));
    EXPECT_FLOAT_EQ(rig.info(ml).minValue, -10);
    EXPECT_FLOAT_EQ(rig.info(ml).maxValue, 10);
    EXPECT_FLOAT_EQ(cell->upAmount, 10) << "40 clamped into the target's range";
    EXPECT_FLOAT_EQ(cell->downAmount, -10);

    core.setParameterValue(offset, true, 50, 44100);
    rig.chunks(2);
    // The axis stands at 50 of 100, so half of the up amount of 10 is added to the target's own 3.
    EXPECT_FLOAT_EQ(target->floatAt(0), 3 + 5);
    EXPECT_FLOAT_EQ(core.getParameterValue(mt, false), static_cast<float>(target->global(0)));

    // A target that is no float is refused and the value rewritten.
    core.setParameterValue(mt, true, static_cast<float>(target->global(1)), 44100);
    EXPECT_EQ(cell->target, -1);
    EXPECT_FLOAT_EQ(core.getParameterValue(mt, false), -1);
    EXPECT_FLOAT_EQ(target->floatAt(0), 3) << "the old target's storage is its table value again";
    // Losing its target leaves this request raised; it is taken up when the next chunk is
    // processed.
    EXPECT_EQ(core.getTable()->metaUpdateRequested, 1);

    core.setXYTarget(0, 1, target->global(0));
    core.clearXYTargets();
    EXPECT_EQ(core.getXYTarget(0, 1)->target, -1);
    // The rig was made with one axis, so axis 1 has no cells and the answer is null.
    EXPECT_EQ(core.getXYTarget(1, 0), nullptr);
    (void)mr;
}

TEST(ParaManData, MatrixSlotsLiveInTheControlEntries) {
    params_test::Rig rig(0, 0, 2);
    TestModule* target = rig.add(new TestModule(&rig.engine, "Tgt: Target", {floatParam("T", "Target", 0, 10, 3)}));
    TestModule* stray = rig.add(new TestModule(&rig.engine, "Str: Stray", {floatParam("S", "Stray", 0, 10, 3)}));
    rig.build();
    target->setInheritedId(0, false, false);
    Core& core = *rig.core;
    // The slots follow the two usage parameters. Each slot has five parameters, in the order
    // target, source, depth, via source and via depth, so the depth of the second slot is at 5 + 2
    // = 7.
    const int32_t first = core.getParameterOffset() + core.getUsageIndex() + 2;
    OX_ControlEntry* slots = rig.engine.getGlobals()->controlEntryBuffers;
    ASSERT_NE(slots, nullptr);
    const float source = rig.info(first + 1).maxValue;
    ASSERT_GT(source, 0);
    core.setParameterValue(first + 1, true, source, 44100);  // MMS1
    core.setParameterValue(first + 2, true, 33, 44100);   // MMD1
    core.setParameterValue(first + 7, true, -12, 44100);  // MMD2
    EXPECT_EQ(slots[0].source, static_cast<int32_t>(source));
    EXPECT_FLOAT_EQ(slots[0].depth, 33);
    EXPECT_FLOAT_EQ(slots[1].depth, -12);

    // Takes away a request left by the earlier steps, so the one found below must come from
    // setting the target.
    rig.engine.takeRedrawRequest();
    core.setParameterValue(first, true, static_cast<float>(target->global(0)), 44100);
    EXPECT_EQ(slots[0].targetIndex, target->global(0));
    EXPECT_TRUE(rig.engine.takeRedrawRequest());
    stray->setInheritedId(-1, false, false);
    core.setParameterValue(first, true, static_cast<float>(stray->global(0)), 44100);
    // The refusal reaches both places: the control entry has no target and the parameter itself is
    // rewritten to -1, so the two cannot disagree.
    EXPECT_EQ(slots[0].targetIndex, -1) << "a module without an inherited id";
    EXPECT_FLOAT_EQ(core.getParameterValue(first, false), -1);
}
