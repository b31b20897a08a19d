// The XY pad (drags, defaults, degenerate sizes, the wizard behind its
// product check), the meta range control (target binding and the offsets'
// range rewrite, markers, drags, the shared double-click cycle, slot entry)
// and the meta XY pad (group steps, drags, wheel undo, display modes, the
// edit menu's codes and the assignment from the selection).
#include <gtest/gtest.h>

#include <cstring>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/value/OX_View_MetaRange.h"
#include "OX_View/Controls/value/OX_View_MetaXY.h"
#include "OX_View/Controls/value/OX_View_Knob.h"
#include "OX_View/Controls/value/OX_View_XY.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OrvexFrame/engine/OX_EngineServices.h"

using namespace controltest;

namespace {

// "PCore" meta parameters for sources 1..8 and slots 1..8, the axes, four
// filters and a target of range 0..1; the product name is settable.
class MetaInterface : public ControlInterface {
public:
    // Sources and slots count from 1, and the two digits of a name are source then slot: MT34 is
    // source 3, slot 4. MT holds the id of a target parameter, with -1 for none; ML and MR hold
    // the upper and lower offset. The arrays keep the ids that addParameter returns, so tests
    // never depend on fixed numbers.
    MetaInterface() {
        // Odd sources are X axes and even ones Y axes, so pad n uses sources 2n-1 and 2n: axis[3]
        // and axis[4] are X_2 and Y_2, the second pad.
        const char* axes[] = {"X_1", "Y_1", "X_2", "Y_2", "X_3", "Y_3", "X_4", "Y_4"};
        for (int32_t s = 1; s <= 8; ++s) {
            axis[s] = addParameter(0, axes[s - 1], axes[s - 1], ParamInfo::kXYAxis, -100, 100, 0);
            for (int32_t t = 1; t <= 8; ++t) {
                char n[16];
                std::snprintf(n, sizeof n, "MT%d%d", s, t);
                mt[s][t] = addParameter(0, n, n, ParamInfo::kParamReference, -1, 4096, -1);
                std::snprintf(n, sizeof n, "ML%d%d", s, t);
                ml[s][t] = addParameter(0, n, n, ParamInfo::kContinuous, -100, 100, 50);
                std::snprintf(n, sizeof n, "MR%d%d", s, t);
                mr[s][t] = addParameter(0, n, n, ParamInfo::kContinuous, -100, 100, -50);
            }
        }
        unit = addParameter(1, "Unit", "Unit Target", ParamInfo::kContinuous, 0, 1, 0);
        bip = addParameter(1, "Bip", "Bipolar Target", ParamInfo::kContinuous, -50, 50, 0);
        // Minimum and maximum are equal, which gives the XY pad test a range that would divide by
        // zero if it were normalised without a check.
        flat = addParameter(1, "Flat", "Flat", ParamInfo::kContinuous, 3, 3, 3);
        wide200 = addParameter(1, "W200", "Wide", ParamInfo::kContinuous, 0, 200, 0);
        for (int32_t f = 1; f <= 4; ++f) {
            const std::string m = "VCF" + std::to_string(f);
            const int32_t id = addModule(m.c_str(), m.c_str());
            modules[static_cast<size_t>(id)].inheritedId |= static_cast<int32_t>(kModuleActiveFlag);
            // The defaults 80 and 20 matter: the wizard test expects offsets worked out from them,
            // so changing one here means recalculating the numbers there.
            res[f] = addParameter(id, "Res", "Resonance", ParamInfo::kContinuous, 0, 100, 80);
            cut[f] = addParameter(id, "Cut", "Cutoff", ParamInfo::kContinuous, 0, 100, 20);
        }
        const int32_t qmas = addModule("QMas", "Master");
        for (int32_t n = 1; n <= 4; ++n) {
            const int32_t l = addParameter(qmas, ("XY" + std::to_string(n) + "L").c_str(), "Label", 1540, 0, 32, 0);
            const int32_t t = addParameter(qmas, ("XY" + std::to_string(n) + "T").c_str(), "Title", 1540, 0, 32, 0);
            texts[l] = texts[t] = "";
            labels[n] = l;
            titles[n] = t;
        }
    }
    void getProcessDescription(OX_ProcessDescription* out) override {
        // Clearing the whole struct first and copying at most one byte less than the field keeps
        // the product name terminated, even if it is too long.
        std::memset(out, 0, sizeof *out);
        std::strncpy(out->productName, product.c_str(), sizeof out->productName - 1);
    }
    std::vector<std::pair<int32_t, float>> ranges;  // rescans asked for (id, maximum)
    // Records the call and then forwards it, so a test can count and order the range rewrites
    // while the ranges themselves still change.
    void changeParameterRange(int32_t index, float minimum, float maximum, float def) override {
        ranges.emplace_back(index, maximum);
        ControlInterface::changeParameterRange(index, minimum, maximum, def);
    }
    std::string product = "Velorin";
    // Element 0 of each of these arrays stays unused, because the constructor fills them from
    // index 1.
    int32_t axis[9] = {};
    int32_t mt[9][9] = {}, ml[9][9] = {}, mr[9][9] = {};
    int32_t unit = 0, bip = 0, flat = 0, wide200 = 0;
    int32_t res[5] = {}, cut[5] = {}, labels[5] = {}, titles[5] = {};
};
using MetaBench = BenchOf<MetaInterface>;

// Gives direct access to the stored float. Writing through it calls no setter, so a test that
// wants the change announced must also send it through the interface or let the bench tick.
float& at(MetaBench& b, int32_t id) { return b.vi.values[static_cast<size_t>(id)]; }

// A colour the view manager owns, set into a control's slot.
void paint(MetaBench& b, OX_ViewControl* c, const char* name, uint32_t rgba, const char* slot) {
    auto* colour = new OX_Colour(&b.vm, name, rgba);
    b.vm.addColour(colour);
    c->setColourByName(colour, slot);
}

}  // namespace

// ---------------------------------------------------------------------------
// XY pad

TEST(XYPad, PressesDragsClampAndDoubleClicksRestoreDefaults) {
    Quiet quiet;
    MetaBench b(300, 300);
    // A side of 107 leaves 100 units of travel, with the puck's zero position 3 units inside the
    // edge, so one unit of mouse movement is one percent of the range.
    auto* xy = b.add<OX_View_XY>(OX_Rect{20, 20, 107, 107});
    b.bind(xy, 0, b.vi.axis[3]);
    b.bind(xy, 1, b.vi.axis[4]);
    EXPECT_EQ(xy->getPadNumber(), 2);
    // The corner lies 3 units before the travel begins and is clamped to its start. Y runs
    // upwards, so the top left corner gives the X minimum and the Y maximum.
    b.press(20, 20);
    EXPECT_EQ(b.value(b.vi.axis[3]), -100.0f);
    EXPECT_EQ(b.value(b.vi.axis[4]), 100.0f);
    b.drag(400, 400);  // outside the pad: clamped
    EXPECT_EQ(b.value(b.vi.axis[3]), 100.0f);
    EXPECT_EQ(b.value(b.vi.axis[4]), -100.0f);
    // X is 50 of 100 units, and -100 + 200 * 0.5 = 0. Y is 25 units below the top, hence 0.75 of
    // the way up, and -100 + 200 * 0.75 = 50.
    b.drag(20 + 3 + 50, 20 + 3 + 25);  // (0.5, 0.75) of the travel
    b.release(20 + 3 + 50, 20 + 3 + 25);
    EXPECT_FLOAT_EQ(b.value(b.vi.axis[3]), 0.0f);
    EXPECT_FLOAT_EQ(b.value(b.vi.axis[4]), 50.0f);
    b.doubleClick(60, 60);
    EXPECT_EQ(b.value(b.vi.axis[3]), 0.0f);
    EXPECT_EQ(b.value(b.vi.axis[4]), 0.0f);
}

TEST(XYPad, PuckGoldenAndDegeneratePadsDrawNothing) {
    Quiet quiet;
    MetaBench b(140, 140);
    auto* xy = b.add<OX_View_XY>(OX_Rect{10, 10, 120, 120});
    paint(b, xy, "xy bg", 0x20242aff, "Background");
    paint(b, xy, "xy border", 0x6a717cff, "Border");
    paint(b, xy, "xy value", 0xffb347ff, "Value");
    b.bind(xy, 0, b.vi.axis[1]);
    b.bind(xy, 1, b.vi.axis[2]);
    // The values put the puck at (50 + 100) / 200 = 0.75 across and (-25 + 100) / 200 = 0.375 up.
    // They are stored first and then passed to extern_setParameter, since the plain store tells
    // nobody.
    at(b, b.vi.axis[1]) = 50;
    at(b, b.vi.axis[2]) = -25;
    b.vi.extern_setParameter(b.vi.axis[1], &at(b, b.vi.axis[1]), 0);
    b.vi.extern_setParameter(b.vi.axis[2], &at(b, b.vi.axis[2]), 0);
    EXPECT_TRUE(b.golden("xy_puck.png"));

    // A range without extent, or a pad of 7 units, has no puck position.
    for (const OX_Rect& r : {OX_Rect{10, 10, 120, 120}, OX_Rect{10, 10, 7, 7}}) {
        MetaBench d(140, 140);
        auto* pad = d.add<OX_View_XY>(r);
        // Background and Border stay unset in this loop, so pads of different size must both match
        // the same picture as long as no puck is drawn.
        paint(d, pad, "xy value", 0xffb347ff, "Value");
        // Each pass has a single cause of failure: the large pad gets the range 3..3, the small
        // pad an ordinary range but 7 - 7 = 0 units of travel.
        d.bind(pad, 0, r.w > 7 ? d.vi.flat : d.vi.axis[1]);
        d.bind(pad, 1, d.vi.axis[2]);
        EXPECT_TRUE(d.golden("xy_empty.png"));
        d.press(r.x + 3, r.y + 3);
        d.release(r.x + 3, r.y + 3);
        // A division by the missing extent during the press would leave infinity or NaN in the
        // range's value.
        EXPECT_TRUE(std::isfinite(pad->getXRange().value));
    }
}

TEST(XYPad, WizardOnlyForItsProductAndFillsThePadsSlots) {
    Quiet quiet;
    for (const char* product : {"Velorin", OX_View_XY::kWizardProduct}) {
        MetaBench b(300, 300);
        b.vi.product = product;
        auto* xy = b.add<OX_View_XY>(OX_Rect{20, 20, 107, 107});
        b.bind(xy, 0, b.vi.axis[3]);
        b.bind(xy, 1, b.vi.axis[4]);
        // The menu is set to be dismissed before the press opens it, so its text can be read
        // without any entry being carried out. The wizard is started by a direct call further down
        // instead.
        b.menus.dismiss();
        b.press(50, 50, 2);
        b.release(50, 50);
        const bool offered = b.menus.lastMenuText().find("Filters\nFilterMod\nEnvSpeed\nEnvDyn") != std::string::npos;
        EXPECT_EQ(offered, std::strcmp(product, "Velorin") != 0) << b.menus.lastMenuText();
        // Output collected so far is taken and dropped, so the message searched for next comes
        // from runXYWizard itself.
        Quiet::take();
        // Called for both products, whether or not the menu offered it, which shows that the
        // product check also guards the call. Index 0 is the first entry, Filters.
        xy->runXYWizard(0);
        if (!offered) {
            EXPECT_NE(Quiet::take().find("NO WIZARD SELECTED"), std::string::npos);
            EXPECT_EQ(b.value(b.vi.mt[3][1]), -1.0f);
            continue;
        }
        // The pad is bound to sources 3 and 4, so X slots receive the resonance ids and Y slots
        // the cutoff ids of filters 1 to 4. A target is stored as its parameter id converted to
        // float.
        for (int32_t slot = 1; slot <= 4; ++slot) {
            EXPECT_EQ(b.value(b.vi.mt[3][slot]), static_cast<float>(b.vi.res[slot])) << slot;
            EXPECT_EQ(b.value(b.vi.mt[4][slot]), static_cast<float>(b.vi.cut[slot])) << slot;
        }
        // Res at 80 of 0..100, upper 50 %: clamped at the maximum, 20 above.
        EXPECT_FLOAT_EQ(b.value(b.vi.ml[3][1]), 20.0f);
        // The lower offsets reach down to the target's minimum: 80 - 80 = 0 for resonance and 20 -
        // 20 = 0 for cutoff. The cutoff's upper offset keeps its full 50, because 20 + 50 = 70
        // still fits into 0..100.
        EXPECT_FLOAT_EQ(b.value(b.vi.mr[3][1]), -80.0f);
        EXPECT_FLOAT_EQ(b.value(b.vi.ml[4][1]), 50.0f);
        EXPECT_FLOAT_EQ(b.value(b.vi.mr[4][1]), -20.0f);
        // There are four filters for eight slots, so the rest must keep the -1 that means no
        // target.
        for (int32_t slot = 5; slot <= 8; ++slot) {
            EXPECT_EQ(b.value(b.vi.mt[3][slot]), -1.0f);
            EXPECT_EQ(b.value(b.vi.mt[4][slot]), -1.0f);
        }
        EXPECT_EQ(b.vi.texts[b.vi.labels[2]], "Filters");
        EXPECT_EQ(b.vi.texts[b.vi.titles[2]], "Cutoff & Resonance");
    }
}

// ---------------------------------------------------------------------------
// Meta range

namespace {

struct XYPadsRangeBench : MetaBench {
    XYPadsRangeBench() : MetaBench(300, 300) {}
    // A 167 x 167 control at (10, 10) on source 3 slot 4.
    OX_View_MetaRange* control(int32_t source = 3, int32_t slot = 4) {
        auto* r = add<OX_View_MetaRange>(OX_Rect{10, 10, 167, 167}, "Range");
        bind(r, OX_View_MetaRange::kUpper, vi.ml[source][slot]);
        bind(r, OX_View_MetaRange::kLower, vi.mr[source][slot]);
        bind(r, OX_View_MetaRange::kParam, vi.mt[source][slot]);
        return r;
    }
    // Sets the target as a view would, through view_setParameter instead of the raw store, and the
    // tests rely on the bound control having followed when this returns.
    void target(int32_t source, int32_t slot, int32_t id) {
        const float v = static_cast<float>(id);
        vi.view_setParameter(vi.mt[source][slot], &v);
    }
};

}  // namespace

TEST(MetaRange, BindingATargetRescalesTheOffsetsThroughTheInterface) {
    Quiet quiet;
    XYPadsRangeBench b;
    auto* r = b.control();
    // No axis is bound to the control. It finds its source from the bound offsets, where ML34
    // leads to the axis of source 3.
    EXPECT_EQ(r->getSource(), b.vi.getParamInfo(b.vi.axis[3], false));
    EXPECT_EQ(r->getTarget(), nullptr);
    // This 50 lies far outside the range that binding is about to set, so it shows that the old
    // value is clamped to 1 and not left as it was.
    at(b, b.vi.ml[3][4]) = 50;
    b.target(3, 4, b.vi.unit);
    EXPECT_EQ(r->getTarget(), b.vi.getParamInfo(b.vi.unit, false));
    // An offset may move the target across its whole extent in either direction, so a target of
    // 0..1 gives offsets of -1..1.
    EXPECT_EQ(r->getUpperRange().min, -1.0f);
    EXPECT_EQ(r->getUpperRange().max, 1.0f);
    EXPECT_EQ(r->getUpperRange().value, 1.0f) << "50 in units of the target is its whole range";
    const ParamInfo* upper = b.vi.getParamInfo(b.vi.ml[3][4], false);
    EXPECT_EQ(upper->minValue, -1.0f);
    EXPECT_EQ(upper->maxValue, 1.0f);
    EXPECT_EQ(upper->defaultValue, 0.0f);
    // Exactly one rewrite per offset, upper before lower; a repeated or reordered call fails this
    // comparison.
    EXPECT_EQ(b.vi.ranges, (std::vector<std::pair<int32_t, float>>{{b.vi.ml[3][4], 1.0f}, {b.vi.mr[3][4], 1.0f}}));
    EXPECT_FALSE(r->isBipolar());
    b.target(3, 4, b.vi.bip);
    EXPECT_TRUE(r->isBipolar());
    const float none = -1;
    b.vi.view_setParameter(b.vi.mt[3][4], &none);
    EXPECT_EQ(r->getTarget(), nullptr);
    EXPECT_EQ(r->getUpperRange().max, 100.0f);
}

TEST(MetaRange, SourcesAboveEightAreNotLookedUp) {
    Quiet quiet;
    MetaBench b(300, 300);
    // The parameter really exists and its name follows the scheme, so the missing source comes
    // from the number 9 and not from a failed binding.
    const int32_t ninth = b.vi.addParameter(0, "ML91", "ML91", ParamInfo::kContinuous, -100, 100, 50);
    auto* r = b.add<OX_View_MetaRange>(OX_Rect{10, 10, 167, 167});
    b.bind(r, OX_View_MetaRange::kUpper, ninth);
    EXPECT_EQ(r->getSource(), nullptr);
}

TEST(MetaRange, MarkersDragsAndTheSharedDoubleClickCycle) {
    Quiet quiet;
    XYPadsRangeBench b;
    // The cycle counter is static and outlives each control, so it is reset here to make the
    // result independent of tests that ran earlier.
    OX_View_MetaRange::setDoubleClickCycle(0);
    auto* r = b.control();
    at(b, b.vi.unit) = 0.25f;
    b.target(3, 4, b.vi.unit);
    // The 0.25 went straight into the store, so the control gets a tick before its copy of the
    // target value is read.
    b.tick();
    EXPECT_EQ(r->getTargetValue(), 0.25f);
    // Markers on one spot: the press takes the Lower marker.
    const float zero = 0;
    r->ParameterValueSet(0, &zero);
    r->ParameterValueSet(1, &zero);
    EXPECT_EQ(r->partAt(vec2{93.5f, 95}), OX_View_MetaRange::kNone);
    // Of the 167 units 160 are travel, and offset 0 of -1..1 lies at half of it, x = 93.5. Both
    // markers share that x and are told apart by height: Upper is hit near the top edge, Lower
    // near the bottom, and neither in the middle.
    const float xMid = 10 + 3.5f + 160 * 0.5f;
    EXPECT_EQ(r->partAt(vec2{xMid, 15}), OX_View_MetaRange::kUpperMarker);
    EXPECT_EQ(r->partAt(vec2{xMid, 170}), OX_View_MetaRange::kLowerMarker);
    // A normal drag of the Upper marker to the right end.
    b.press(xMid, 12);
    // 200 is beyond the end of the travel at 173.5, so the offset stops at its maximum of 1.
    b.drag(200, 12);
    b.release(200, 12);
    EXPECT_EQ(b.value(b.vi.ml[3][4]), 1.0f);
    // A fine drag moves a hundredth per unit.
    b.press(10 + 3.5f + 160, 12, 1);
    // Ten units to the left take off 10 * 0.01 = 0.1. A normal drag would take off 10 / 160 * 2 =
    // 0.125, so the expected 0.9 tells the two modes apart.
    b.drag(10 + 3.5f + 160 - 10, 12);
    b.release(10 + 3.5f + 160 - 10, 12);
    EXPECT_FLOAT_EQ(b.value(b.vi.ml[3][4]), 0.9f);

    // Three double clicks: defaults, (-0.25, 0.75), (0.75, -0.25), then defaults.
    const std::pair<float, float> expected[] = {{0, 0}, {-0.25f, 0.75f}, {0.75f, -0.25f}, {0, 0}};
    for (const auto& [upper, lower] : expected) {
        b.doubleClick(100, 100);
        EXPECT_FLOAT_EQ(b.value(b.vi.ml[3][4]), upper);
        EXPECT_FLOAT_EQ(b.value(b.vi.mr[3][4]), lower);
    }
    // The cycle is shared: another control continues it.
    auto* other = b.add<OX_View_MetaRange>(OX_Rect{190, 10, 100, 100});
    b.bind(other, 0, b.vi.ml[3][4]);
    b.bind(other, 1, b.vi.mr[3][4]);
    b.bind(other, 2, b.vi.mt[3][4]);
    // Four double clicks from 0 in a cycle of three leave the counter at 1, so the next click, on
    // whichever control, gives the -0.25 pair.
    EXPECT_EQ(OX_View_MetaRange::getDoubleClickCycle(), 1);
    b.doubleClick(240, 60);
    EXPECT_FLOAT_EQ(b.value(b.vi.ml[3][4]), -0.25f);
}

TEST(MetaRange, MarkersGolden) {
    Quiet quiet;
    XYPadsRangeBench b;
    auto* r = b.control(1, 1);
    paint(b, r, "mr bg", 0x20242aff, "Background");
    paint(b, r, "mr border", 0x6a717cff, "Border");
    paint(b, r, "mr value", 0xffb347ff, "Value");
    paint(b, r, "mr line", 0x4fa3e0ff, "MetaLine");
    at(b, b.vi.unit) = 0.5f;
    at(b, b.vi.axis[1]) = -50;
    b.target(1, 1, b.vi.unit);
    // Set after the target is bound, because binding rewrites the offsets' ranges and clamps their
    // values. In -1..1 the upper marker stands at 0.8 of the travel and the lower at its left end.
    const float upper = 0.6f, lower = -1.0f;
    r->ParameterValueSet(0, &upper);
    r->ParameterValueSet(1, &lower);
    b.tick();
    EXPECT_EQ(r->getSourceValue(), -50.0f);
    EXPECT_TRUE(b.golden("meta_range_markers.png"));
}

TEST(MetaRange, TypedSlotNumberRebindsInSkinEditMode) {
    Quiet quiet;
    XYPadsRangeBench b;
    OX_ScriptedDialogPresenter dialogs;
    b.vm.setDialogPresenter(&dialogs);
    auto* r = b.control(1, 1);
    r->setEditMode(true);
    // "9" lacks a slot digit, and "90" names source 9 and slot 0, both outside 1..8. Either must
    // leave all three ports on source 1 slot 1; "34" moves them together.
    for (const char* typed : {"9", "90", "34"}) {
        dialogs.answer("OK", {{"NameText", typed}});
        // In edit mode a double click asks for the slot number instead of stepping through the
        // offset cycle.
        r->doubleClick(nullptr, 0);
        const bool rebinds = std::strcmp(typed, "34") == 0;
        EXPECT_EQ(r->getParamInfo(0), b.vi.getParamInfo(rebinds ? b.vi.ml[3][4] : b.vi.ml[1][1], false)) << typed;
        EXPECT_EQ(r->getParamInfo(1), b.vi.getParamInfo(rebinds ? b.vi.mr[3][4] : b.vi.mr[1][1], false)) << typed;
        EXPECT_EQ(r->getParamInfo(2), b.vi.getParamInfo(rebinds ? b.vi.mt[3][4] : b.vi.mt[1][1], false)) << typed;
    }
    EXPECT_EQ(r->getSource(), b.vi.getParamInfo(b.vi.axis[3], false));
    r->setEditMode(false);
}

// ---------------------------------------------------------------------------
// Meta XY

namespace {

struct PadBench : MetaBench {
    PadBench() : MetaBench(300, 300) {}
    // A 100 x 100 pad at (50, 50).
    OX_View_MetaXY* pad() { return add<OX_View_MetaXY>(OX_Rect{50, 50, 100, 100}, "Pad"); }
};

}  // namespace

TEST(MetaXY, GroupStepsByRangeAndDragAmounts) {
    Quiet quiet;
    struct Case {
        int32_t target;
        float step;
        float coarsePerPixel, finePerPixel;
    };
    PadBench probe;
    // A coarse pixel moves half a step. A fine pixel moves a hundredth of a step for the two wide
    // ranges, but a quarter of a step for 0..1, where 0.04 / 4 = 0.01. The probe bench just
    // supplies ids, which match in the later benches because each interface is built in the same
    // order.
    const Case cases[] = {
        {probe.vi.level, 1, 0.5f, 0.01f},       // 0..100
        {probe.vi.unit, 0.04f, 0.02f, 0.01f},  // 0..1 (r < 8)
        {probe.vi.wide200, 4, 2, 0.04f},       // 0..200
    };
    for (const Case& c : cases) {
        for (bool fine : {false, true}) {
            // A new bench for each case keeps one drag's result from becoming the start of the
            // next.
            PadBench b;
            auto* p = b.pad();
            b.bind(p, 0, c.target);
            EXPECT_FLOAT_EQ(p->getStepX(), c.step);
            const float start = b.value(c.target);
            b.press(100, 100, fine ? 1 : 0);
            b.drag(110, 100);
            b.release(110, 100);
            // Ten pixels on the 0..100 target give 5 coarse and 0.1 fine. The start value is
            // subtracted, so the parameter's default does not matter.
            EXPECT_NEAR(b.value(c.target) - start, 10 * (fine ? c.finePerPixel : c.coarsePerPixel), 1e-4f)
                << c.target << (fine ? " fine" : " coarse");
        }
    }
}

TEST(MetaXY, GroupsMoveTogetherEachInItsRangeAndCommandInvertsOddPorts) {
    Quiet quiet;
    PadBench b;
    auto* p = b.pad();
    // Ports 0 to 3 form the X group and 4 to 7 the Y group, so this binds two parameters on each
    // axis.
    b.bind(p, 0, b.vi.spare[0]);
    b.bind(p, 1, b.vi.spare[1]);
    b.bind(p, 4, b.vi.spare[2]);
    b.bind(p, 5, b.vi.level);
    at(b, b.vi.spare[0]) = 10;
    at(b, b.vi.spare[1]) = 95;
    b.press(100, 100, 8);  // Command: ports 1 and 5 move the other way
    // Both directions move 20 pixels at 0.5 each, and upwards counts as positive for Y. Even ports
    // gain 10, while the odd ones lose 10: 95 becomes 85 and the level falls to 40.
    b.drag(120, 80);
    b.release(120, 80);
    EXPECT_FLOAT_EQ(b.value(b.vi.spare[0]), 20);
    EXPECT_FLOAT_EQ(b.value(b.vi.spare[1]), 85);
    EXPECT_FLOAT_EQ(b.value(b.vi.spare[2]), 10);
    EXPECT_FLOAT_EQ(b.value(b.vi.level), 40);
    b.press(100, 100);
    // Without Command both X ports gain 100 * 0.5 = 50. One goes from 20 to 70; the other would
    // reach 135 and is held at 100 without holding back its neighbour.
    b.drag(200, 100);
    b.release(200, 100);
    EXPECT_FLOAT_EQ(b.value(b.vi.spare[0]), 70);
    EXPECT_FLOAT_EQ(b.value(b.vi.spare[1]), 100) << "stops at its own maximum";
}

TEST(MetaXY, WheelMovesYOnlyAsOneUndoGroupPerGesture) {
    Quiet quiet;
    PadBench b;
    auto* p = b.pad();
    b.bind(p, 0, b.vi.spare[0]);
    b.bind(p, 4, b.vi.spare[1]);
    b.bind(p, 5, b.vi.spare[2]);
    at(b, b.vi.spare[1]) = at(b, b.vi.spare[2]) = 50;
    // Three notches of one step each, with Command held: port 4 climbs to 53 and port 5 drops to
    // 47, while the X port stays at 0.
    for (int k = 0; k < 3; ++k) b.wheel(100, 100, 1, 8);
    EXPECT_FLOAT_EQ(b.value(b.vi.spare[1]), 53);
    EXPECT_FLOAT_EQ(b.value(b.vi.spare[2]), 47);
    EXPECT_EQ(b.value(b.vi.spare[0]), 0.0f);
    // Without this call the undo group of the wheel gesture would still be open. The start values
    // were written directly to the store and so add no entry of their own to the list.
    b.vm.commitUndo();  // the gesture ends
    EXPECT_EQ(b.undoNames(), (std::vector<std::string>{"Change Parameter"}));
    b.vm.undo();
    EXPECT_EQ(b.value(b.vi.spare[1]), 50.0f);
    EXPECT_EQ(b.value(b.vi.spare[2]), 50.0f);
}

TEST(MetaXY, PanWidthBarGoldenAndDoubleClickToggle) {
    Quiet quiet;
    PadBench b;
    auto* p = b.pad();
    paint(b, p, "pan", 0x4fa3e0ff, "DisplayInfoColour");
    p->setProperty("displayMode", 0, "1");
    p->setProperty("displayLineWidth", 0, "2");
    p->setProperty("displayPaddingHigh", 0, "10");
    b.bind(p, 0, b.vi.axis[1]);   // -100..100 at 0
    b.bind(p, 4, b.vi.spare[0]);  // 0..100
    at(b, b.vi.spare[0]) = 50;
    // A range around zero reports 0 at its centre, not 0.5, while 50 in 0..100 reports 0.5.
    const vec2 pw = p->getPanWidth();
    EXPECT_FLOAT_EQ(pw.x, 0);
    EXPECT_FLOAT_EQ(pw.y, 0.5f);
    EXPECT_TRUE(b.golden("meta_xy_pan_width.png"));
    // From a value in between, the first double click goes to the maximum and the next to the
    // minimum.
    b.doubleClick(100, 100);
    EXPECT_EQ(b.value(b.vi.spare[0]), 100.0f);
    b.doubleClick(100, 100);
    EXPECT_EQ(b.value(b.vi.spare[0]), 0.0f);
    EXPECT_EQ(b.value(b.vi.axis[1]), 0.0f);
    // Both sensitivity spellings load; the six lines are written.
    p->setProperty("controlSensitivityY", 0, "2.5");
    EXPECT_EQ(p->getSensitivityY(), 2.5f);
    const std::string text = b.writePanel();
    EXPECT_NE(text.find("PROPERTY control='Pad' name='displayMode' id='0' value='1'"), std::string::npos) << text;
    EXPECT_NE(text.find("name='controlSensitivityY' id='0' value='2.500000'"), std::string::npos) << text;
}

TEST(MetaXY, GrabFeedbackRadiusAndFade) {
    Quiet quiet;
    PadBench b;
    auto* p = b.pad();
    b.bind(p, 0, b.vi.spare[0]);
    p->setProperty("displayMode", 0, "2");
    // Without a grab graphic the radius is 30: 40 from the centre does nothing.
    b.press(140, 100);
    EXPECT_FALSE(p->isMouseDown());
    b.release(140, 100);
    b.press(120, 100);
    EXPECT_TRUE(p->isMouseDown());
    b.release(120, 100);
    // The fade moves with the bench's ticks after the release, not with mouse events, and has
    // arrived at 1 after eleven of them.
    b.tick();
    EXPECT_FLOAT_EQ(p->getGrabFade(), 0.58f);
    b.tick(10);
    EXPECT_FLOAT_EQ(p->getGrabFade(), 1.0f);
}

TEST(MetaXY, EditMenuCodesKeepDisplayModesAndFormattersApart) {
    Quiet quiet;
    PadBench b;
    auto* p = b.pad();
    b.bind(p, 0, b.vi.spare[0]);
    b.bind(p, 4, b.vi.spare[1]);
    b.menus.choose("Display Mode/pan width");
    p->performEditMenu(nullptr, true);
    EXPECT_EQ(p->getDisplayMode(), 1);
    const std::string menu = b.menus.lastMenuText();
    // The text was captured when the menu opened, before the choice took effect, so the mark still
    // stands at "no display" although the mode is already 1.
    EXPECT_NE(menu.find("Display Mode\n  no display [x]\n  pan width\n  grab feedback\nSelection 2 X\nSelection 2 Y\n"),
              std::string::npos)
        << menu;
    // A Y formatter is the Y group's, and does not change the display mode.
    b.menus.choose("Value To String Y/generic");
    p->performEditMenu(nullptr, true);
    EXPECT_EQ(p->getDisplayMode(), 1);
    // The formatter is looked up on port 4, the first of the Y group; port 0 must stay empty, or
    // the two groups' menu codes have been mixed up.
    ASSERT_NE(p->getPort(4)->valueToString, nullptr);
    EXPECT_EQ(p->getPort(0)->valueToString, nullptr);
    // Opened once more without choosing anything, just to read where the mark now stands.
    b.menus.dismiss();
    p->performEditMenu(nullptr, true);
    EXPECT_NE(b.menus.lastMenuText().find("Value To String Y\n  None\n  generic [x]"), std::string::npos)
        << b.menus.lastMenuText();
    b.menus.choose("Value To String Y/None");
    p->performEditMenu(nullptr, true);
    EXPECT_EQ(p->getPort(4)->valueToString, nullptr);
}

TEST(MetaXY, SelectionTwoYBindsSelectedKnobsAndClearsTheRestOfTheGroup) {
    Quiet quiet;
    PadBench b;
    auto* p = b.pad();
    // Ports 6 and 7 are filled beforehand so that the test can see them emptied, and port 0 so
    // that it can see the X group left alone.
    b.bind(p, 6, b.vi.spare[0]);
    b.bind(p, 7, b.vi.spare[1]);
    b.bind(p, 0, b.vi.spare[2]);
    auto* k1 = b.add<OX_View_Knob>(OX_Rect{200, 10, 40, 40});
    auto* k2 = b.add<OX_View_Knob>(OX_Rect{200, 60, 40, 40});
    auto* unbound = b.add<OX_View_Knob>(OX_Rect{200, 110, 40, 40});
    b.bind(k1, 0, b.vi.level);
    b.bind(k2, 0, b.vi.curved);
    // The unbound knob and the pad itself are selected too. Neither may take up a port: the two
    // bound knobs must land on 4 and 5 with no gap. The flag is added with OR to keep the other
    // edit flags.
    for (OX_ViewControl* c : std::vector<OX_ViewControl*>{k1, k2, unbound, p})
        c->setEditFlags(c->getEditFlags() | OX_ViewControl::kEditSelected);
    b.menus.choose("Selection 2 Y");
    p->performEditMenu(nullptr, true);
    EXPECT_EQ(p->getParamInfo(4), b.vi.getParamInfo(b.vi.level, false));
    EXPECT_EQ(p->getParamInfo(5), b.vi.getParamInfo(b.vi.curved, false));
    EXPECT_EQ(p->getParamInfo(6), nullptr);
    EXPECT_EQ(p->getParamInfo(7), nullptr);
    EXPECT_EQ(p->getParamInfo(0), b.vi.getParamInfo(b.vi.spare[2], false)) << "the X group stays";
    // The axis being assigned is static state, so it has to be back at 0 after the command or it
    // would carry over to the next pad.
    EXPECT_EQ(OX_View_MetaXY::getAssignAxis(), 0);
}
