// Gestures the product's editor opens with its host, counted by the CLAP
// test host's gesture ledger through every editing path (the scripted
// session of GestureSession.h) at scales 1 and 2: every begin is ended
// exactly once, whatever ends it. The count of pairs is the session's
// record for this format.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "ClapTestKit.h"
#include "Commands.h"
#include "GestureSession.h"
#include "ProductEditor.h"

namespace {

using clap_test::MachineFolder;

// The session resolved on the product's panel at `scale`.
std::string sessionAt(double scale) {
    clap_test::ProductEditor editor;
    if (!editor.opened) return {};
    return velorin::test::resolveSession(
        velorin::test::kGestureSession,
        [&](const std::string& name) -> std::optional<std::pair<double, double>> {
            OX_ViewControl* c = editor.control(name.c_str());
            if (!c) return std::nullopt;
            const OX_Rect& r = *c->getRect();
            return std::pair<double, double>{r.x + r.w / 2, r.y + r.h / 2};
        },
        scale);
}

}  // namespace

TEST(ClapGestures, EveryEditingPathEndsEachGestureItBeganOnce) {
    MachineFolder machine;
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const std::string steps = sessionAt(scale);
        ASSERT_FALSE(steps.empty()) << "a control of the session is missing from the panel";
        claphost::EditorSettings settings;
        settings.scale = scale;
        settings.events = steps;
        claphost::EditorResult result;
        std::ostringstream out, err;
        EXPECT_EQ(claphost::runEditor(VELORIN_CLAP_PATH, settings, out, err, &result), 0) << err.str() << out.str();
        EXPECT_TRUE(result.gestures.balanced()) << result.gestures.summary();
        // Drag, wheel, typing (one with the click before it: a gesture
        // that begins again in the same tick stays one here), disconnect,
        // the cord, the knob whose grab was lost and the next click,
        // Escape, the close. The sequencer's steps have no host parameter.
        EXPECT_GE(result.gestures.pairs(), 9u) << steps << "\n" << out.str();
        RecordProperty(scale == 1.0 ? "gesture_pairs_scale1" : "gesture_pairs_scale2",
                       static_cast<int>(result.gestures.pairs()));
        std::printf("CLAP session at scale %g: %s\n", scale, result.gestures.summary().c_str());
    }
}
