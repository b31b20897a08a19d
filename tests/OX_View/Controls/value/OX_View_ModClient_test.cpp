// The modulation client (through the knob) and the matrix slot table: the
// matrix spot's hit test and size, attaching and detaching, depth drags,
// wheel and reset, the "remove modulation" menu, and the slot searches.
#include <gtest/gtest.h>

#include <algorithm>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/value/OX_View_Knob.h"
#include "OX_View/OX_ModMatrixSlots.h"
#include "OrvexFrame/object/OX_Object.h"

using namespace controltest;

namespace {

// An assigner as the client sees it.
class FakeAssigner : public OX_Object, public OX_View_ModAssignerLink {
public:
    FakeAssigner() : OX_Object(nullptr) {}
    // As the assigner control does: its clients forget it.
    ~FakeAssigner() override {
        for (OX_View_ModClient* c : std::vector<OX_View_ModClient*>(clients)) c->assignerGone(this);
    }
    void addClient(OX_View_ModClient* c) override { clients.push_back(c); }
    void removeClient(OX_View_ModClient* c) override {
        clients.erase(std::remove(clients.begin(), clients.end(), c), clients.end());
    }
    OX_Colour* getBeamColour() override { return nullptr; }
    OX_Colour* getBeamHighlightColour() override { return nullptr; }
    bool showsMatrix() override { return show; }
    std::vector<OX_View_ModClient*> clients;
    bool show = true;
};

// A knob at (20, 20), 48 x 48 on Level; its spot centre is (63.2, 24.8).
struct ClientBench : Bench {
    ClientBench() {
        knob = add<OX_View_Knob>(OX_Rect{20, 20, 48, 48}, "Knob1");
        bind(knob, 0, vi.level);
        depth = vi.getParamInfo(vi.slotParam(3, "Depth2"), false);
    }
    void attach(FakeAssigner* from = nullptr) {
        knob->receive(from, OX_View_ModClient::kMsgModAttach, vi.level, const_cast<ParamInfo*>(depth));
    }
    OX_View_Knob* knob = nullptr;
    const ParamInfo* depth = nullptr;
};

class CircleContext : public OX_SoftwareContext {
public:
    void fillCircle(vec2 centre, float radius) override { circles.push_back({centre.x, centre.y, radius, 0}); }
    std::vector<OX_Rect> circles;
};

}  // namespace

TEST(ModClient, SpotHitTestTruncatesOffsetsAndIsStrict) {
    Quiet quiet;
    ClientBench b;
    const vec2 c{20 + 0.9f * 48, 20 + 0.1f * 48};
    struct Case {
        const char* active;
        float dx, dy;
        bool hits;
    } cases[] = {
        {"10", 6, 8, false},  // exactly on the circle
        {"10", 6, 7, true},   {"10", -6, -7, true}, {"5", 3.9f, 3.9f, true},  // counts as (3, 3)
        {"5", 4, 3, false},
    };
    for (const Case& t : cases) {
        b.knob->setProperty("MatrixSpot Active", 0, t.active);
        EXPECT_EQ(b.knob->hitsMatrixSpot(vec2{c.x + t.dx, c.y + t.dy}), t.hits) << t.active << " " << t.dx;
    }
}

TEST(ModClient, SpotRadiusFollowsTheWidthAndDrawsOnlyWhenAttached) {
    Quiet quiet;
    ClientBench b;
    auto* tall = b.add<OX_View_Knob>(OX_Rect{100, 0, 48, 200});
    b.bind(tall, 0, b.vi.level);
    CircleContext context;
    tall->drawMatrixSpot(&context);
    EXPECT_TRUE(context.circles.empty());
    tall->receive(nullptr, 29, b.vi.level, const_cast<ParamInfo*>(b.depth));
    tall->drawMatrixSpot(&context);
    ASSERT_EQ(context.circles.size(), 1u);
    EXPECT_FLOAT_EQ(context.circles[0].w, 3.84f);
    EXPECT_FLOAT_EQ(context.circles[0].x, 100 + 43.2f);
    EXPECT_FLOAT_EQ(context.circles[0].y, 20.0f);
}

TEST(ModClient, AttachingFollowsTheLastMessageAndDetachesOnNull) {
    Quiet quiet;
    ClientBench b;
    FakeAssigner assigner;
    const ParamInfo* other = b.vi.getParamInfo(b.vi.slotParam(1, "Depth1"), false);
    // Another parameter's id leaves the knob alone.
    b.knob->receive(&assigner, 29, b.vi.curved, const_cast<ParamInfo*>(other));
    EXPECT_EQ(b.knob->getMatrixTarget(), nullptr);
    b.knob->receive(&assigner, 29, b.vi.level, const_cast<ParamInfo*>(other));
    b.attach(&assigner);
    EXPECT_EQ(b.knob->getMatrixTarget(), b.depth);
    EXPECT_EQ(b.knob->getAssigner(), &assigner);
    // A non-null message with another id leaves the attachment.
    b.knob->receive(&assigner, 29, b.vi.curved, const_cast<ParamInfo*>(other));
    EXPECT_EQ(b.knob->getMatrixTarget(), b.depth);
    // (-1, null) detaches.
    b.knob->receive(&assigner, 29, -1, nullptr);
    EXPECT_EQ(b.knob->getMatrixTarget(), nullptr);
    EXPECT_EQ(b.knob->getAssigner(), nullptr);
    EXPECT_TRUE(assigner.clients.empty());
    // A sender that is no assigner attaches without registration.
    b.attach(nullptr);
    EXPECT_EQ(b.knob->getMatrixTarget(), b.depth);
    EXPECT_EQ(b.knob->getAssigner(), nullptr);
}

TEST(ModClient, ClientAndAssignerForgetEachOther) {
    Quiet quiet;
    FakeAssigner assigner;
    {
        ClientBench b;
        b.attach(&assigner);
        ASSERT_EQ(assigner.clients.size(), 1u);
        b.knob->destroyControl();
        EXPECT_TRUE(assigner.clients.empty()) << "a destroyed client leaves the assigner";
    }
    ClientBench b;
    b.attach(&assigner);
    assigner.clients.clear();  // the assigner goes: it drops its clients and tells them
    b.knob->assignerGone(&assigner);
    EXPECT_EQ(b.knob->getAssigner(), nullptr);
    EXPECT_EQ(b.knob->getMatrixTarget(), b.depth);
}

TEST(ModClient, DepthDragClampsUsesShiftFromThePressAndIsOneStep) {
    Quiet quiet;
    ClientBench b;
    b.attach();
    const int32_t depthId = b.depth->ParamID;
    b.vi.values[static_cast<size_t>(depthId)] = 10;
    b.press(63, 25);
    b.drag(63, 15);
    EXPECT_FLOAT_EQ(b.value(depthId), 20.0f);
    EXPECT_FLOAT_EQ(b.value(b.vi.level), 50.0f) << "the knob's own value is untouched";
    b.drag(63, -200);
    EXPECT_FLOAT_EQ(b.value(depthId), 100.0f);
    b.drag(63, 200);
    EXPECT_FLOAT_EQ(b.value(depthId), -100.0f);
    b.release(63, 200);
    EXPECT_EQ(b.undoNames().front(), "Change Parameter");  // the control base's record heads the group
    b.vm.undo();
    EXPECT_FLOAT_EQ(b.value(depthId), 10.0f);

    b.press(63, 25, 1);
    b.drag(63, 15);
    EXPECT_NEAR(b.value(depthId), 10.1f, 1e-4);
    b.release(63, 15);

    // Double-click in the spot resets the depth, not the value.
    b.doubleClick(63, 25);
    EXPECT_FLOAT_EQ(b.value(depthId), 0.0f);
    EXPECT_EQ(b.undoNames().front(), "Reset Parameter");

    // The wheel over the spot steps the depth; outside it the value.
    b.wheel(63, 25, 3);
    EXPECT_FLOAT_EQ(b.value(depthId), 3.0f);
    b.vm.setWheelEditControl(nullptr);
    b.wheel(44, 50, 1);
    EXPECT_FLOAT_EQ(b.value(depthId), 3.0f);
    EXPECT_FLOAT_EQ(b.value(b.vi.level), 51.0f);

    // In skin-edit mode the spot takes nothing.
    b.knob->setEditMode(true);
    vec2 spot{63, 25};
    EXPECT_EQ(b.knob->getControlInPoint(&spot, false, nullptr), b.knob);
    EXPECT_FALSE(b.knob->MC_mouseUp());
}

TEST(ModClient, RemoveModulationListsAndClearsDestinations) {
    Quiet quiet;
    ClientBench b;
    FakeAssigner assigner;
    b.vi.route(3, 2, 2, b.vi.level, 40);  // LFO1 -> Level via MM3 destination 2
    b.vi.route(1, 1, 4, b.vi.curved, 10);
    for (const char* n : {"Curve2", "Qntze2", "Rect2", "Slew2", "SH2"})
        b.vi.values[static_cast<size_t>(b.vi.slotParam(3, n))] = 3;
    b.attach(&assigner);
    b.menus.choose("remove modulation/LFO1 (MM3:2)");
    b.press(44, 44, 2);
    EXPECT_NE(b.menus.lastMenuText().find("remove modulation\n  LFO1 (MM3:2)\n"), std::string::npos)
        << b.menus.lastMenuText();
    for (const char* n : {"Dest2", "Depth2", "Curve2", "Qntze2", "Rect2", "Slew2", "SH2"})
        EXPECT_FLOAT_EQ(b.value(b.vi.slotParam(3, n)), 0.0f) << n;
    EXPECT_FLOAT_EQ(b.value(b.vi.slotParam(1, "Dest1")), static_cast<float>(b.vi.curved)) << "other slots stay";
    b.vm.undo();
    EXPECT_FLOAT_EQ(b.value(b.vi.slotParam(3, "Depth2")), 40.0f);
    EXPECT_FLOAT_EQ(b.value(b.vi.slotParam(3, "SH2")), 3.0f);

    // A parameter that no destination targets: no modulation entries.
    EXPECT_EQ(b.knob->MC_createMenu(b.vi.getParamInfo(b.vi.wide, false)), nullptr);
    EXPECT_EQ(b.knob->MC_createMenu(nullptr), nullptr);
}

TEST(ModMatrixSlots, SlotModulesAreNamedMMWithDigits) {
    Quiet quiet;
    viewtest::TestViewInterface vi;
    auto module = [&](const char* n, std::initializer_list<const char*> params) {
        const int32_t m = vi.addModule(n, n);
        for (const char* p : params) vi.addParameter(m, p, p, ParamInfo::kInteger, 0, 400, 0);
    };
    module("MM1", {"Source", "Via", "Dest1", "Dest2", "Dest4"});
    module("MM12", {"Source", "Via", "Dest1"});
    for (const char* bad : {"MM", "MMa", "xMM1", "MM1b"}) module(bad, {"Source", "Via", "Dest1"});
    module("MM3", {"Source", "Dest1"});  // no Via
    viewtest::TestViewMan vm(&vi);  // builds the interface's lookup tables
    OX_ModMatrixSlots slots(&vi);
    ASSERT_EQ(slots.size(), 2);
    EXPECT_STREQ(slots.getSlots()[0].moduleName(), "MM1");
    EXPECT_EQ(slots.getSlots()[0].getNumDestinations(), 2) << "Dest4 lies after a gap";
    EXPECT_STREQ(slots.getSlots()[1].moduleName(), "MM12");
    EXPECT_EQ(slots.getSlots()[0].destinationParameter(7, 0), nullptr);
    EXPECT_EQ(slots.getSlots()[0].destinationParameter(-1, 0), nullptr);
    EXPECT_NE(slots.getSlots()[0].destinationParameter(OX_ModMatrixSlot::kDest, 1), nullptr);
}

TEST(ModMatrixSlots, ClearingADestinationIsSevenUndoRecordsAndDanglingTargetsAreSkipped) {
    Quiet quiet;
    ControlInterface vi;
    vi.route(1, 2, 2, vi.level, 40);
    vi.values[static_cast<size_t>(vi.slotParam(1, "Curve2"))] = 3;
    viewtest::TestViewMan vm(&vi);
    OX_ModMatrixSlots slots(&vi);
    slots.getSlots()[0].clearDestination(1);
    // One open group: the first record and the six that joined it.
    OX_UndoObject* group = vm.getPendingUndo();
    ASSERT_NE(group, nullptr);
    EXPECT_STREQ(group->getName(), "Change Parameter");
    EXPECT_EQ(group->countChildren(), 6);
    for (const char* n : {"Dest2", "Depth2", "Curve2"})
        EXPECT_EQ(vi.values[static_cast<size_t>(vi.slotParam(1, n))], 0.0f) << n;
    vm.commitUndo();

    // A destination naming a parameter the engine lacks is left out.
    vi.route(2, 1, 4, 100000, 10);
    vi.route(3, 1, 4, vi.level, 10);
    ASSERT_EQ(slots.findSlotsWithSource(4).size(), 1u);
    EXPECT_STREQ(slots.findSlotsWithSource(4)[0].slot.moduleName(), "MM3");
}

TEST(ModMatrixSlots, SearchesBySourceAndByParameter) {
    Quiet quiet;
    ControlInterface vi;
    vi.route(1, 1, 2, vi.level, 10);
    vi.route(2, 2, 2, vi.curved, 20);
    vi.values[static_cast<size_t>(vi.slotParam(2, "Dest1"))] = 0;
    vi.route(3, 2, 3, vi.level, 30);
    viewtest::TestViewMan vm(&vi);
    OX_ModMatrixSlots slots(&vi);
    ASSERT_EQ(slots.size(), 3);
    const auto bySource = slots.findSlotsWithSource(2);
    ASSERT_EQ(bySource.size(), 2u) << "free destinations are skipped";
    EXPECT_STREQ(bySource[0].slot.moduleName(), "MM1");
    EXPECT_EQ(bySource[1].destinationIndex, 1);
    EXPECT_EQ(bySource[1].parameter->ParamID, vi.curved);
    EXPECT_STREQ(bySource[1].module->shortId, "Osc1");
    const auto byParameter = slots.findDestinationsOfParameter(vi.level);
    ASSERT_EQ(byParameter.size(), 2u);
    EXPECT_EQ(byParameter[1].sourceIndex, 3);
    EXPECT_STREQ(byParameter[1].slot.moduleName(), "MM3");
    // Index 0 lists exactly the free destinations: MM1:2, MM2:1, MM3:1.
    EXPECT_EQ(slots.findDestinationsOfParameter(0).size(), 3u);
    // Without a "Modulation" label list the modulator names answer.
    EXPECT_EQ(slots.sourceName(3), "LFO2");
    EXPECT_EQ(slots.sourceName(99), "");
}
