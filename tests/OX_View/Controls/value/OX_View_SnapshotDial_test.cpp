// The snapshot dial: which snapshot a ring click selects, turning by drag
// and wheel with automatic selection, the rebinding of other controls to a
// snapshot's copies, copy, paste and interpolation through the ring menu,
// the script form and the values it refuses, the edit-mode list, and the
// drawing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/value/OX_View_Knob.h"
#include "OX_View/Controls/value/OX_View_SnapshotDial.h"
#include "OX_View/OX_ViewMenu.h"

using namespace controltest;

namespace {

// Eight snapshots of "A" and "B" in Osc1, interleaved: A_k = first + 2k,
// B_k = first + 2k + 1 (stride 2).
class SnapshotDialInterface : public ControlInterface {
public:
    SnapshotDialInterface() {
        // The highest value of the position parameter is the number of snapshots on the ring: 8
        // here, 1 and 0 for the two parameters that test small rings.
        position = addParameter(1, "SPos", "Snapshot Position", ParamInfo::kContinuous, 0, 8, 0);
        edit = addParameter(1, "SEdit", "Edit Snapshot", ParamInfo::kInteger, 0, 7, 0);
        one = addParameter(1, "SOne", "One Snapshot", ParamInfo::kContinuous, 0, 1, 0);
        // Must stay directly before the loop: the edit menu test reaches it as a(0) - 1.
        none = addParameter(1, "SNone", "No Snapshot", ParamInfo::kContinuous, 0, 0, 0);
        for (int k = 0; k < 8; ++k) {
            // The dial finds the copies by counting ids, so A and B have to alternate without any
            // parameter between them. B7 is the last id in the table, which the test with missing
            // ends relies on.
            const int32_t a = addParameter(1, ("A" + std::to_string(k)).c_str(), ("Alpha " + std::to_string(k)).c_str(),
                                           ParamInfo::kContinuous, 0, 100, 0);
            addParameter(1, ("B" + std::to_string(k)).c_str(), ("Beta " + std::to_string(k)).c_str(),
                         ParamInfo::kContinuous, 0, 100, 0);
            if (k == 0) first = a;
        }
    }
    int32_t a(int k) const { return first + 2 * k; }
    int32_t b(int k) const { return first + 2 * k + 1; }
    int32_t position, edit, one, none, first = 0;
};

// A dot on a circle at the graphic's position (0..1 = once round clockwise
// from the top); the radius tells the graphics apart.
class RingDot : public OX_Graphic {
public:
    RingDot(OX_ViewMan* vm, const char* graphicName, uint32_t rgba, float radiusPart, float dot)
        : OX_Graphic(vm, 0), colour(rgba), part(radiusPart), size(dot) {
        setName(graphicName);
    }
    void draw(OX_Context* context, OX_Rect rect, int32_t, int32_t, float position, float, float) override {
        // Records the position the dial passed in, so a test can check it without reading pixels.
        positions.push_back(position);
        const float r = rect.w / 2 * part, angle = position * 6.2831853f;
        context->setColourComponents(colour);
        // Sine for x and minus cosine for y put position 0 at the top and run clockwise, as y
        // grows downwards. Position 0.25 has sine 1 and lies to the right of the centre.
        context->fillCircle(vec2{rect.x + rect.w / 2 + r * std::sin(angle), rect.y + rect.h / 2 - r * std::cos(angle)},
                            size);
    }
    uint32_t colour;
    float part, size;
    std::vector<float> positions;
};

// The dial at (10, 10), 129 x 129: centre (74.5, 74.5), ring beyond 34.8.
struct SnapshotDialBench : BenchOf<SnapshotDialInterface> {
    SnapshotDialBench() : BenchOf<SnapshotDialInterface>(150, 150) {
        dial = add<OX_View_SnapshotDial>(OX_Rect{10, 10, 129, 129}, "Snap");
        bind(dial, 0, vi.position);
        bind(dial, 2, vi.edit);
        // An entry needs two names: the parameter in snapshot 0 and its copy in snapshot 1. The
        // distance between their ids, 2 here, is the stride, and the copy for snapshot k is at the
        // first id + 2k.
        dial->setProperty("s_parameter", 0, "Osc1:A0");
        dial->setProperty("s_offset", 0, "Osc1:A1");
        dial->setProperty("s_parameter", 1, "Osc1:B0");
        dial->setProperty("s_offset", 1, "Osc1:B1");
    }
    // A point on the ring at `degrees` clockwise from the top.
    vec2 ring(float degrees) {
        const float r = degrees * 3.14159265f / 180;
        // A radius of 50 lies well between the ring's inner edge at 34.8 and the dial's rim at
        // 64.5, so rounding can't move a click off the ring.
        return {74.5f + 50 * std::sin(r), 74.5f - 50 * std::cos(r)};
    }
    void setValue(int32_t id, float v) { vi.values[static_cast<size_t>(id)] = v; }
    OX_View_SnapshotDial* dial;
};

}  // namespace

TEST(SnapshotDial, RingClicksSelectTheSnapshotUnderThePointer) {
    Quiet quiet;
    const struct {
        float degrees;
        // Eight snapshots are 45 degrees apart and the nearest wins: 24 / 45 = 0.53 gives 1, while
        // -20 and -21 are less than half a step before the top and give 0.
        int32_t snapshot;
    } rows[] = {{90, 2}, {180, 4}, {270, 6}, {-20, 0}, {24, 1}, {-21, 0}};
    for (const auto& row : rows) {
        SnapshotDialBench b;
        // Starts from a snapshot that no row expects, so every row has to make a real change, the
        // ones expecting 0 included.
        b.dial->selectEditSnapshot(5);
        const vec2 p = b.ring(row.degrees);
        b.press(p.x, p.y);
        b.release(p.x, p.y);
        EXPECT_EQ(b.dial->getEditSnapshot(), row.snapshot) << row.degrees;
        EXPECT_FLOAT_EQ(b.value(b.vi.edit), static_cast<float>(row.snapshot)) << row.degrees;
    }
    SnapshotDialBench b;
    EXPECT_EQ(b.dial->snapshotAt(vec2{74.5f + 0.54f * 64.5f, 74.5f}), -1) << "0.54 of the half width is the centre";
}

TEST(SnapshotDial, TurningByDragAndWheelSelectsTheNearestSnapshot) {
    Quiet quiet;
    SnapshotDialBench b;
    // (74, 74) is in the centre, where a press turns the dial. On the ring it would select a
    // snapshot.
    b.press(74, 74);
    b.drag(74, 32);
    EXPECT_FLOAT_EQ(b.dial->getDialValue(), 1) << "42 points are one snapshot";
    b.release(74, 32);
    EXPECT_EQ(b.dial->getEditSnapshot(), 1);
    EXPECT_FLOAT_EQ(b.value(b.vi.position), 1);
    b.wheel(74, 74, 1);
    EXPECT_FLOAT_EQ(b.dial->getDialValue(), 2);
    // From 2 three steps back give -1, which is 7 on a ring of 8.
    b.wheel(74, 74, -3);
    EXPECT_NEAR(b.dial->getDialValue(), 7, 1e-4) << "turning below 0 wraps";

    const struct {
        float value;
        int32_t snapshot;
    } rows[] = {{2.6f, 3}, {7.6f, 0}, {0.4f, 0}};
    for (const auto& row : rows) {
        b.dial->setParameterValue(0, &row.value);
        b.dial->mouseWheel(0, 1);  // a Shift step of nothing: only the selection
        EXPECT_EQ(b.dial->getEditSnapshot(), row.snapshot) << row.value;
    }
}

TEST(SnapshotDial, SelectingRebindsOtherControlsToTheCopies) {
    Quiet quiet;
    SnapshotDialBench b;
    auto* alpha = b.add<OX_View_Knob>(OX_Rect{0, 0, 8, 8}, "Alpha");
    auto* beta = b.add<OX_View_Knob>(OX_Rect{0, 0, 8, 8}, "Beta");
    b.bind(alpha, 0, b.vi.a(0));
    b.bind(beta, 0, b.vi.b(0));
    // Set before the selection. The knob can show 33 only if it reads the copy's current value
    // when it is bound to it.
    b.setValue(b.vi.a(2), 33);
    const vec2 p = b.ring(90);
    b.press(p.x, p.y);
    b.release(p.x, p.y);
    // Alpha was bound to A0 and is now on the parameter two strides further on, first + 4; Beta
    // moves the same way from B0.
    ASSERT_EQ(alpha->getParamInfo(0)->ParamID, b.vi.a(2));
    ASSERT_EQ(beta->getParamInfo(0)->ParamID, b.vi.b(2));
    EXPECT_FLOAT_EQ(alpha->getValue(0), 33);
    const float v = 12;
    beta->ParameterValueSet(0, &v);
    EXPECT_FLOAT_EQ(b.value(b.vi.b(2)), 12);
    EXPECT_FLOAT_EQ(b.value(b.vi.b(0)), 0);
    // Back to snapshot 0 through the engine's "Edit Snapshot", at the next tick.
    const float zero = 0;
    b.dial->setParameterValue(2, &zero);
    // A value coming from the engine is only noted at first, and the controls are bound anew on
    // the tick. Until then the old selection stands.
    EXPECT_EQ(b.dial->getEditSnapshot(), 2);
    b.tick();
    EXPECT_EQ(alpha->getParamInfo(0)->ParamID, b.vi.a(0));
}

TEST(SnapshotDial, InterpolationFillsTheSnapshotsBetweenInOneUndoGroup) {
    Quiet quiet;
    const struct {
        const char* item;
        // The clicked snapshot is 1 and the edited one 6. One direction goes 6, 7, 0, 1: three
        // steps from 10 to 40, 10 each, so 20 and 30. The other goes 1 to 6: five steps of -6 from
        // 40, so 34, 28, 22 and 16. The ends themselves are not written.
        std::vector<std::pair<int, float>> filled;
    } rows[] = {
        {"Interpolate <-", {{7, 20}, {0, 30}}},
        {"Interpolate ->", {{2, 34}, {3, 28}, {4, 22}, {5, 16}}},
    };
    for (const auto& row : rows) {
        SnapshotDialBench b;
        b.dial->selectEditSnapshot(6);
        b.setValue(b.vi.a(6), 10);
        b.setValue(b.vi.a(1), 40);
        const vec2 p = b.ring(45);
        // The answer has to be waiting before the press with modifier 2, which opens the ring menu
        // and acts on the choice.
        b.menus.choose(row.item);
        b.press(p.x, p.y, 2);
        b.release(p.x, p.y);
        // Closes the open undo group. All the filled snapshots must come out as a single step.
        b.vm.commitUndo();
        for (const auto& [k, v] : row.filled) EXPECT_NEAR(b.value(b.vi.a(k)), v, 1e-3) << row.item << " " << k;
        EXPECT_FLOAT_EQ(b.value(b.vi.a(6)), 10);
        EXPECT_FLOAT_EQ(b.value(b.vi.a(1)), 40);
        EXPECT_EQ(b.undoNames(), std::vector<std::string>{"Change Parameter"});
    }
    // Neighbours have nothing between them.
    SnapshotDialBench b;
    b.dial->selectEditSnapshot(2);
    // 135 degrees is snapshot 3, right beside the edited 2. With nothing written there must be no
    // undo step either.
    const vec2 p = b.ring(135);
    b.menus.choose("Interpolate <-");
    b.press(p.x, p.y, 2);
    b.vm.commitUndo();
    EXPECT_TRUE(b.undoNames().empty());
}

TEST(SnapshotDial, InterpolationSkipsEntriesWhoseEndsAreMissing) {
    Quiet quiet;
    SnapshotDialBench b;
    // Entry 0 from "SOne" with "B7" as its alias: from snapshot 2 on its
    // copies lie beyond the parameter table, so snapshot 6 has none.
    b.dial->setProperty("s_parameter", 0, "Osc1:SOne");
    b.dial->setProperty("s_offset", 0, "Osc1:B7");
    b.dial->selectEditSnapshot(6);
    const vec2 p = b.ring(45);
    b.menus.choose("Interpolate <-");
    b.press(p.x, p.y, 2);
    b.release(p.x, p.y);
    EXPECT_FLOAT_EQ(b.value(b.vi.one), 0) << "snapshot 0 lies between, but its start is missing";
    EXPECT_FLOAT_EQ(b.value(b.vi.b(0)), 0);
}

TEST(SnapshotDial, CopyAndPasteASnapshot) {
    Quiet quiet;
    SnapshotDialBench b;
    b.setValue(b.vi.a(3), 70);
    b.setValue(b.vi.b(3), 80);
    // 135 degrees is snapshot 3 and 225 degrees snapshot 5.
    const vec2 from = b.ring(135), to = b.ring(225);
    b.press(from.x, from.y, 2);
    EXPECT_NE(b.menus.lastMenuText().find("Paste"), std::string::npos);
    // A choice is made for each press. The values are held in the dial between the two menus, and
    // the paste writes both entries, A and B.
    b.menus.choose("Copy");
    b.press(from.x, from.y, 2);
    EXPECT_TRUE(b.dial->isScrapBookFilled());
    b.menus.choose("Paste");
    b.press(to.x, to.y, 2);
    EXPECT_FLOAT_EQ(b.value(b.vi.a(5)), 70);
    EXPECT_FLOAT_EQ(b.value(b.vi.b(5)), 80);
}

TEST(SnapshotDial, ScriptRoundTripAndRefusedValues) {
    SnapshotDialBench b;
    const std::string text = b.writePanel();
    EXPECT_NE(text.find("PROPERTY control='Snap' name='s_parameter' id='0' value='Osc1:A0'"), std::string::npos);
    EXPECT_NE(text.find("PROPERTY control='Snap' name='s_offset' id='1' value='Osc1:B1'"), std::string::npos);

    ::testing::internal::CaptureStderr();
    const struct {
        const char* property;
        int32_t id;
        const char* value;
    } refused[] = {{"s_parameter", 64, "Osc1:A0"},
                   {"s_parameter", -1, "Osc1:A0"},
                   {"s_offset", 1000000, "Osc1:A1"},
                   {"s_parameter", 5, "Osc1A0"},
                   {"s_parameter", 5, "ModuleNameTooLong:A0"},
                   {"s_parameter", 5, "Osc1:ParameterNameThatIsTooLong"}};
    for (const auto& row : refused) b.dial->setProperty(row.property, row.id, row.value);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("refusing s_parameter 64"), std::string::npos);
    // None of the refused lines may leave a trace: the count is still that of the two entries set
    // up by the bench.
    EXPECT_EQ(b.dial->getParamCount(), 2);
    // A name that is not found leaves a free entry and still counts.
    b.dial->setProperty("s_parameter", 3, "Osc1:Nothing");
    // The count is the highest entry used plus one, not the number of parameters found. Entry 3
    // makes it 4, and the skipped entry 2 reads as free.
    EXPECT_EQ(b.dial->getParamCount(), 4);
    EXPECT_EQ(b.dial->getParam(2), -1);
    EXPECT_EQ(b.dial->getParam(3), -1);
}

TEST(SnapshotDial, EditSnapshotValuesOutsideTheRingAreIgnored) {
    Quiet quiet;
    SnapshotDialBench b;
    // Binding leaves a value waiting for the next tick. Using it up here makes -1, nothing
    // pending, the starting point for the checks.
    b.tick();  // the value the port was bound with
    for (float v : {8.0f, -1.0f, 1e9f}) {
        b.dial->setParameterValue(2, &v);
        // The ring has snapshots 0 to 7, so 8 is already outside. Such a value is dropped on
        // arrival and does not wait for the tick.
        EXPECT_EQ(b.dial->getPendingEditSnapshot(), -1) << v;
    }
    const float v = 7;
    b.dial->setParameterValue(2, &v);
    b.tick();
    EXPECT_EQ(b.dial->getEditSnapshot(), 7);
}

TEST(SnapshotDial, EditMenuAddsRemovesAndAliasesEntries) {
    SnapshotDialBench b;
    OX_ViewMan::MenuEntry add;
    // The upper 16 bits of the id choose the action: 1 adds, 2 removes and 4 sets the alias.
    // Adding and aliasing take a ParamInfo pointer as user data.
    add.id = (1 << 16) | 5;
    add.userData = b.vi.param(b.vi.a(0) - 1);  // SNone
    b.dial->handleMenuItem(nullptr, 0x7fffffff, 1, &add);
    ASSERT_EQ(b.dial->getParamCount(), 3);
    // Removing the middle entry moves the last into its place.
    OX_ViewMan::MenuEntry remove;
    remove.id = (2 << 16) | 5;
    // Removing takes the parameter id itself, packed into the pointer, so it must not be
    // dereferenced.
    remove.userData = reinterpret_cast<void*>(static_cast<intptr_t>(b.vi.b(0)));
    b.dial->handleMenuItem(nullptr, 0x7fffffff, 1, &remove);
    ASSERT_EQ(b.dial->getParamCount(), 2);
    // Entry order is not kept: B0 was entry 1, and SNone moves down from entry 2 to fill the gap
    // without shifting anything else.
    EXPECT_EQ(b.dial->getParam(1), b.vi.a(0) - 1);
    EXPECT_EQ(b.dial->getParam(2), -1);
    OX_ViewMan::MenuEntry alias;
    alias.id = (4 << 16) | 5;
    // SNone has the id just before A0, so this alias gives first - (first - 1) = 1. It is stored
    // all the same; the difference from the other entries brings only a warning.
    alias.userData = b.vi.param(b.vi.a(0));  // a stride of 1 where the others have 2
    ::testing::internal::CaptureStderr();
    b.dial->handleMenuItem(nullptr, 0x7fffffff, 1, &alias);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(b.dial->getAlias(1), b.vi.a(0));
    EXPECT_NE(log.find("Offset assigned now: 1"), std::string::npos) << log;
    EXPECT_NE(log.find("WARNING! Snapshot offset seems off... is 1, should be 2 or -1"), std::string::npos) << log;
}

TEST(SnapshotDial, EditMenuListsModulesParametersAndAliases) {
    Quiet quiet;
    SnapshotDialBench b;
    // The choice is a path through the submenus: action, module, then parameter, by their long
    // names.
    b.menus.choose("Add SnapShotParam/Oscillator 1/Alpha 3");
    b.dial->performEditMenu(nullptr, true);
    ASSERT_EQ(b.dial->getParamCount(), 3);
    EXPECT_EQ(b.dial->getParam(2), b.vi.a(3));
    const std::string text = b.menus.lastMenuText();
    EXPECT_NE(text.find("Remove SnapShotParam"), std::string::npos) << text;
    EXPECT_NE(text.find("Set AliasParam"), std::string::npos) << text;
    // The alias list has no module level: the entry comes first, then the parameter that is its
    // copy in snapshot 1.
    b.menus.choose("Set AliasParam/Alpha 3/Alpha 4");
    b.dial->performEditMenu(nullptr, true);
    EXPECT_EQ(b.dial->getAlias(2), b.vi.a(4));
    b.menus.choose("Remove SnapShotParam/Alpha 0");
    b.dial->performEditMenu(nullptr, true);
    EXPECT_EQ(b.dial->getParamCount(), 2);
    EXPECT_EQ(b.dial->getParam(0), b.vi.a(3)) << "the last entry takes the removed one's place";
}

TEST(SnapshotDial, RingsOfOneOrNoSnapshots) {
    Quiet quiet;
    SnapshotDialBench b;
    auto* down = new RingDot(&b.vm, "Down", 0xffffffffu, 0.8f, 3);
    b.vm.addGraphic(down);
    b.dial->setGraphic(down, OX_View_SnapshotDial::kDialDownlite);
    b.bind(b.dial, 0, b.vi.one);
    // Binding a new position parameter changes the ring at once, as the number of snapshots is
    // taken from its maximum.
    EXPECT_FLOAT_EQ(b.dial->getNumSnapshots(), 1);
    b.vm.drawRegion(b.root->getRect());
    ASSERT_FALSE(down->positions.empty());
    // The downlite is placed at snapshot / (N - 1), which with one snapshot would be 0 / 0. The
    // dial has to pass a plain 0, or the graphic would get a position that is no number.
    EXPECT_FLOAT_EQ(down->positions.back(), 0) << "nothing to divide by";
    b.bind(b.dial, 0, b.vi.none);
    // Turning wraps around the number of snapshots, so a ring of 0 needs a replacement before the
    // wheel can be used.
    b.wheel(74, 74, 1);
    EXPECT_FLOAT_EQ(b.dial->getNumSnapshots(), 8) << "a ring of none is taken as eight";
}

TEST(SnapshotDial, DrawsRingSelectionMeterAndNeedle) {
    Quiet quiet;
    SnapshotDialBench b;
    b.root->setColour(b.vm.findColour("grey20"), 0);
    auto* face = new DiscGraphic(&b.vm, "Face", 0x30343cffu);
    // Each graphic has its own radius or dot size, so that in the picture they can be told apart
    // even where they share an angle.
    auto* select = new RingDot(&b.vm, "Select", 0x606878ffu, 0.8f, 6);
    auto* high = new RingDot(&b.vm, "High", 0x8090a8ffu, 0.8f, 3);
    auto* downlite = new RingDot(&b.vm, "Edit", 0xf0b030ffu, 0.8f, 7);
    auto* meter = new RingDot(&b.vm, "Meter", 0x40c060ffu, 0.55f, 4);
    auto* needle = new RingDot(&b.vm, "Needle", 0xf0f0f0ffu, 0.35f, 5);
    const std::pair<OX_Graphic*, int32_t> slots[] = {
        {face, OX_View_SnapshotDial::kDialBackground}, {select, OX_View_SnapshotDial::kSelectCirc},
        {high, OX_View_SnapshotDial::kDialHighlite},   {downlite, OX_View_SnapshotDial::kDialDownlite},
        {meter, OX_View_SnapshotDial::kDialMeter},     {needle, OX_View_SnapshotDial::kDialCirc}};
    for (const auto& [g, slot] : slots) {
        b.vm.addGraphic(g);
        b.dial->setGraphic(g, slot);
    }
    // 7 / (8 - 1) is 1, a full turn, so this dot is drawn where position 0 would be.
    b.dial->selectEditSnapshot(7);  // downlite at 7 / (N - 1): the top
    const float value = 2, meterValue = 5;
    // The value and the meter differ from each other and from the edited snapshot, so a mix-up of
    // the three sources would change the picture.
    b.dial->setParameterValue(0, &value);
    b.dial->setParameterValue(1, &meterValue);
    EXPECT_TRUE(b.golden("snapshot_dial.png"));
}
