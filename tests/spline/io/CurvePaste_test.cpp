/*
 * Pastes clipboards, curve text and SVG into small curves, then checks the target's points, the
 * handler's calls and the messages on stderr. The table test builds a clipboard per row and pastes
 * it into a fresh two-point ramp. The other tests cover placement over a selection, the refusal to
 * export files, and the way from a curve to SVG and back. A log capture has to exist before the
 * paste whose messages it collects.
 */
#include "spline/io/UnoSpline_Paste.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvexFrame/std/LogCapture.h"
#include "spline/UnoSpline_CurveText.h"
#include "spline/UnoSpline_SVG.h"
#include "spline/io/UnoSpline_SVGRead.h"

namespace {

using OX_Clipboard::Clipboard;
using OX_Clipboard::Item;
using UnoSpline::Array;

// Coordinates are the hexadecimal bits of 32-bit floats: 3F000000 is 0.5 and 3F800000 is 1. The
// points are (0, 0.5), (0.5, 1) and (1, 0), one more than ramp() has, so the point count tells a
// paste from an untouched target.
const std::string kCurveText = "// z-ka Bezier Curve\n// Version 1.0\nCurve ID = 1\nPX XY = '0/3F000000'\n"
                               "PX XY = '3F000000/3F800000'\nPX XY = '3F800000/0'\n";

struct Handler final : UnoSpline::UNO_Edit_ZKM_Handler {
    std::vector<std::string> calls;
    bool pasteScript(const std::string& script, Array&) override {
        calls.push_back("script:" + script.substr(0, 6));
        return true;
    }
    bool pasteWave(const std::string& path, Array&) override {
        calls.push_back("wave:" + path);
        return true;
    }
};

struct Entry {
    OX_Clipboard::Type type;
    std::string text;
};

std::unique_ptr<Array> ramp() {
    auto a = std::make_unique<Array>();
    UnoSpline::Point p = UnoSpline::Point::makeDefault();
    a->insertPoint(p, -1);
    p.XY = {1, 1};
    a->insertPoint(p, -1);
    return a;
}

TEST(CurvePaste, EntriesAndMarkers) {
    using namespace OX_Clipboard;
    // An empty call demands that the handler was not called, whereas an empty log only leaves the
    // output unchecked.
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        bool withHandler;
        bool pasted;
        int32_t points;  // of the target afterwards (2 unchanged)
        const char* call;
        const char* log;
    };
    const std::string noVersion = "// z-ka Bezier Curve\nCurve ID = 1\nPX XY = '0/0'\nPX XY = '3F800000/0'\n";
    const std::string oneOfThree = "// z-ka Bezier Curve\n// Version 1.0\nCurve ID = 1\nPX XY = '0/0'\n";
    // Without a handler the wave entry is passed over and the script after it is pasted; with one
    // the wave is taken and the script is not offered. An SVG image that is turned down ends the
    // paste, even though valid curve text follows it.
    const Case cases[] = {
        {"wave and script, no handler", {{WavAudio, "/tmp/a.wav"}, {ZKMScript, kCurveText}}, false, true, 3, "", "pasteZKM SUCCESSFUL"},
        {"wave with handler", {{WavAudio, "/tmp/a.wav"}, {ZKMScript, kCurveText}}, true, true, 2, "wave:/tmp/a.wav",
         "Paste .wav into curve with 2 points"},
        {"script with handler", {{ZKMScript, kCurveText}}, true, true, 2, "script:// z-k", ""},
        {"curve text as text", {{Text, kCurveText}}, false, true, 3, "", "pasteZKM SUCCESSFUL"},
        {"no version line", {{Text, noVersion}}, false, false, 2, "", "Pasted Text looks like neither .svg nor .zkm"},
        {"fitting marker needs its blank", {{Text, "FitCurve\nMaxPoints 4\n"}}, false, false, 2, "",
         "Pasted Text looks like neither .svg nor .zkm"},
        {"fitting snippet", {{Text, "FitCurve MaxPoints 4\n"}}, false, false, 2, "", "pasteZKM not successful..."},
        {"svg image without xml version", {{SVGImage, "<svg version=\"1.2\"></svg>"}, {Text, kCurveText}}, false,
         false, 2, "", ""},
        {"one point", {{Text, oneOfThree}}, false, false, 2, "", "too few points"},
        {"svg text without shapes", {{Text, "<?xml version=\"1.0\"?><svg version=\"1.2\"></svg>"}}, false, false, 2,
         "", "too few points"},
        {"nothing of these types", {{Preset, "x"}}, false, false, 2, "", ""},
    };
    for (const Case& c : cases) {
        Clipboard clipboard;
        for (const Entry& e : c.entries) {
            Item item;
            if (e.type == WavAudio)
                item.addFile(e.text, e.type);
            else
                item.addText(e.text, e.type);
            clipboard.addItem(std::move(item));
        }
        Handler handler;
        std::unique_ptr<Array> target = ramp();
        velorin::test::StderrFile log;
        EXPECT_EQ(UnoSpline::pasteFromClipboard(clipboard, *target, c.withHandler ? &handler : nullptr), c.pasted)
            << c.name;
        const std::string text = log.text();
        EXPECT_EQ(target->numPoints, c.points) << c.name;
        if (*c.call) {
            // Asserted before the indexing below, which would be undefined on an empty list.
            ASSERT_EQ(handler.calls.size(), 1u) << c.name;
            EXPECT_EQ(handler.calls[0], c.call) << c.name;
        } else {
            EXPECT_TRUE(handler.calls.empty()) << c.name;
        }
        if (*c.log) {
            EXPECT_NE(text.find(c.log), std::string::npos) << c.name << "\n" << text;
        }
    }
}

TEST(CurvePaste, LaysTheCurveIntoTheSelection) {
    // Nothing selected: the pasted curve replaces the whole target.
    std::unique_ptr<Array> target = ramp();
    EXPECT_TRUE(UnoSpline::pasteZKM(*target, nullptr, kCurveText));
    ASSERT_EQ(target->numPoints, 3);
    EXPECT_EQ(target->points[1].XY, (UnoSpline::Float2{0.5f, 1.0f}));

    // A selected run of a wider curve receives the paste over its x range.
    auto wide = std::make_unique<Array>();
    for (int i = 0; i <= 4; ++i) {
        UnoSpline::Point p = UnoSpline::Point::makeDefault();
        p.XY = {float(i) / 4, 0};
        if (i == 1 || i == 2) p.flags |= UnoSpline::PF_SELECTED;
        wide->insertPoint(p, -1);
    }
    EXPECT_TRUE(UnoSpline::pasteZKM(*wide, nullptr, kCurveText));
    // The pasted range 0 to 1 is squeezed into 0.25 to 0.5, so its peak lands at 0.25 + 0.5 * 0.25
    // = 0.375. The point at 0.75 lies outside the selection and keeps its 0.
    EXPECT_NEAR(wide->evaluate(true, 0.375f), 1.0f, 1e-6);
    EXPECT_NEAR(wide->evaluate(true, 0.75f), 0.0f, 1e-6);
}

TEST(CurvePaste, PastedScriptsWriteNoFiles) {
    const std::string probe = "curve-paste-export-probe-" + std::to_string(::getpid()) + ".wav";
    Clipboard clipboard;
    Item item;
    item.addText(kCurveText + "Export \"" + probe + "\"\n", OX_Clipboard::ZKMScript);
    clipboard.addItem(std::move(item));
    std::unique_ptr<Array> target = ramp();
    velorin::test::StderrFile log;
    EXPECT_TRUE(UnoSpline::pasteFromClipboard(clipboard, *target, nullptr));
    EXPECT_NE(log.text().find("may not write files"), std::string::npos);
    // An expectation rather than an assertion, so that the unlink below still runs and removes a
    // probe that was written after all.
    EXPECT_NE(::access(probe.c_str(), F_OK), 0);
    ::unlink(probe.c_str());
}

TEST(CurvePaste, CopyAsSVGPastesBackWhole) {
    // The ramp comes back within the five-decimal rounding.
    std::unique_ptr<Array> ramp_ = ramp();
    std::string svg;
    UnoSpline::toSVG(svg, *ramp_, false, false, 100, 0);
    const Array back = UnoSpline::fromSVGText(svg);
    ASSERT_EQ(back.numPoints, 2);
    EXPECT_NEAR(back.points[1].XY.x, 1.0f, 1e-5);
    EXPECT_NEAR(back.points[1].XY.y, 1.0f, 1e-5);

    // Ten points with a selection in the middle: copied as SVG (which splits
    // the curve into groups) and pasted into a fresh target, whole again.
    auto source = std::make_unique<Array>();
    for (int i = 0; i < 10; ++i) {
        UnoSpline::Point p = UnoSpline::Point::makeDefault();
        // (i * 7) % 5 runs 0, 2, 4, 1, 3, which gives the heights 0.1, 0.5, 0.9, 0.3, 0.7, then
        // the same again. Neighbours differ, so swapped points show.
        p.XY = {float(i) / 9, 0.5f + 0.4f * float((i * 7) % 5 - 2) / 2};
        p.OV = {0.3f, 0.1f * float(i % 4)};
        if (i == 4 || i == 5) p.flags |= UnoSpline::PF_SELECTED;
        source->insertPoint(p, -1);
    }
    UnoSpline::toSVG(svg, *source, false, false, 100, 0);
    Clipboard clipboard;
    Item item;
    item.addText(svg, OX_Clipboard::Text);
    clipboard.addItem(std::move(item));
    std::unique_ptr<Array> target = ramp();
    ASSERT_TRUE(UnoSpline::pasteFromClipboard(clipboard, *target, nullptr));
    ASSERT_EQ(target->numPoints, 10);
    for (int32_t i = 0; i < 10; ++i) {
        EXPECT_NEAR(target->points[i].XY.x, source->points[i].XY.x, 1e-5) << i;
        EXPECT_NEAR(target->points[i].XY.y, source->points[i].XY.y, 1e-5) << i;
    }
    // Equal points do not prove equal handles, so the curve between them is sampled too: 0.47 to
    // 0.53 lie in the selected segment from 4/9 to 5/9, the other two in the first and last
    // segments.
    for (float x : {0.05f, 0.47f, 0.5f, 0.53f, 0.9f})
        EXPECT_NEAR(target->evaluate(true, x), source->evaluate(true, x), 1e-3) << x;

    // A picture not written by the curve writer: every path of every shape,
    // a path without id included.
    const Array other = UnoSpline::fromSVGText(
        "<?xml version=\"1.0\"?><svg version=\"1.2\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\">"
        "<path d=\"M0,10L3,10M5,0L8,0\"/><g id=\"Frame\"><path d=\"M10,5L10,5\"/></g></svg>");
    // The 10 by 10 view box becomes 0 to 1 with y turned upwards: (3,10) is read as (0.3, 0) and
    // (5,0) as (0.5, 1). The first path gives four points, the zero-length line at (10,5) only
    // one.
    ASSERT_EQ(other.numPoints, 5);
    EXPECT_NEAR(other.points[1].XY.x, 0.3f, 1e-6);
    EXPECT_NEAR(other.points[2].XY.y, 1.0f, 1e-6);
    EXPECT_NEAR(other.points[4].XY.y, 0.5f, 1e-6);
}

}  // namespace
