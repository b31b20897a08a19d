/*
 * Checks the curve text reader against the writer, on input it must refuse or repair, and on a
 * script that tries to export, then the form in which a curve is logged as code. The reader
 * returns an array and reports through a message string, so the tests look at both: a refusal
 * comes with an empty array.
 */
#include "spline/io/UnoSpline_CurveRead.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>

#include "OrvexFrame/std/LogCapture.h"
#include "spline/UnoSpline_CurveText.h"

namespace {

using UnoSpline::Array;
using UnoSpline::Point;

Array shapedCurve() {
    Array a;
    const float xs[] = {0.0f, 0.25f, 0.5f, 1.0f};
    const float ys[] = {-0.0f, 0.75f, 0.1f, 1.0f};
    for (int i = 0; i < 4; ++i) {
        Point p = Point::makeDefault();
        p.XY = {xs[i], ys[i]};
        p.IV = {0.6f + 0.01f * float(i), 0.2f};
        p.OV = {0.3f, 0.9f - 0.1f * float(i)};
        a.insertPoint(p, -1);
    }
    a.points[2].MV = {0.4f, 0.6f};
    a.points[2].flags |= UnoSpline::PF_MORPH_VECTOR;
    a.points[1].MV = {0.9f, 0.9f};  // without the flag: not written
    // Both differ from the 4 and 0 expected after reading, so the round trip would show it if they
    // travelled in the text.
    a.morphType = 1;
    a.options = UnoSpline::OPT_ENVELOPE;
    return a;
}

TEST(CurveRead, TextRoundTripIsBitExact) {
    const Array a = shapedCurve();
    std::string text;
    UnoSpline::writeCurveText(text, a, false, 5);
    std::string message;
    const Array b = UnoSpline::readCurveText(text.c_str(), message);
    EXPECT_EQ(message, "SUCCESS");
    ASSERT_EQ(b.numPoints, 4);
    for (int32_t i = 0; i < 4; ++i) {
        // The 8 bytes of both floats are compared because -0.0 == 0.0 holds and would hide a lost
        // sign.
        EXPECT_EQ(std::memcmp(&a.points[i].XY, &b.points[i].XY, 8), 0) << i;  // -0.0 too
        if (i > 0) {
            EXPECT_EQ(std::memcmp(&a.points[i].IV, &b.points[i].IV, 8), 0) << i;
        }
        if (i < 3) {
            EXPECT_EQ(std::memcmp(&a.points[i].OV, &b.points[i].OV, 8), 0) << i;
        }
    }
    EXPECT_TRUE(std::signbit(b.points[0].XY.y));
    // The first in-handle and the last out-handle are not written.
    EXPECT_EQ(b.points[0].IV.x, UnoSpline::twoThirds());
    EXPECT_EQ(b.points[3].OV.x, UnoSpline::oneThird());
    EXPECT_EQ(b.points[2].MV, (UnoSpline::Float2{0.4f, 0.6f}));
    EXPECT_EQ(b.points[1].MV, (UnoSpline::Float2{0, 0}));
    // The trailer is not part of the text; the id is the curve's.
    EXPECT_EQ(b.morphType, 4u);
    EXPECT_EQ(b.options, 0u);
    EXPECT_EQ(b.curveId, 5u);
}

TEST(CurveRead, RefusalsAndRepairs) {
    struct Case {
        const char* text;
        const char* message;
        int32_t points;
    };
    // 7FC00000 is the bit pattern of a NaN: that point still counts, but must come back with a
    // finite height. A header without a curve line is refused, while a curve without the header is
    // read.
    const Case cases[] = {
        {"// z-ka Bezier Curve\n// Version 1.0\n", "No Curve to deZkmify", 0},
        {"PX XY = '3F000000/3F800000'\n", "No Curve to deZkmify", 0},  // no curve to add to
        {"", "No Curve to deZkmify", 0},
        {"Curve ID = 1\nPX XY = '0/0'\nPX XY = '3F800000/3F800000'\n", "SUCCESS", 2},
        {"Curve ID = 1\nPX XY = '3F800000/7FC00000'\nPX XY = '0/0'\n", "SUCCESS", 2},  // NaN y
    };
    for (const Case& c : cases) {
        std::string message;
        const Array a = UnoSpline::readCurveText(c.text, message);
        EXPECT_EQ(message, c.message) << c.text;
        EXPECT_EQ(a.numPoints, c.points) << c.text;
        for (int32_t i = 0; i < a.numPoints; ++i) EXPECT_TRUE(std::isfinite(a.points[i].XY.y));
    }
    std::string message;
    // The unknown word discards the whole result, including the curve already begun on the first
    // line.
    const Array bad = UnoSpline::readCurveText("Curve ID = 1\nFrobnicate 7\n", message);
    EXPECT_NE(message.find("Error in Line"), std::string::npos) << message;
    EXPECT_EQ(bad.numPoints, 0);
    // The message still holds the error from above, so this also shows that it gets replaced; null
    // is answered like empty text.
    UnoSpline::readCurveText(nullptr, message);
    EXPECT_EQ(message, "No Curve to deZkmify");
}

TEST(CurveRead, ScriptsReadAsCurveTextWriteNoFiles) {
    // The process id keeps test programs running side by side in one directory from meeting each
    // other's probe.
    const std::string probe = "curve-read-export-probe-" + std::to_string(::getpid()) + ".wav";
    const std::string text = "Curve ID = 2\nPX XY = '0/0'\nPX XY = '3F800000/3F800000'\nExport \"" + probe + "\"\n";
    std::string message;
    velorin::test::StderrFile log;
    // The refused Export line is reported on stderr only: the read still succeeds and keeps both
    // points.
    const Array a = UnoSpline::readCurveText(text.c_str(), message);
    EXPECT_NE(log.text().find("may not write files"), std::string::npos);
    EXPECT_EQ(message, "SUCCESS");
    EXPECT_EQ(a.numPoints, 2);
    EXPECT_NE(::access(probe.c_str(), F_OK), 0);
    ::unlink(probe.c_str());
}

TEST(CurveRead, CodeForm) {
    Array a;
    Point p = Point::makeDefault();
    p.XY = {0.5f, 1.0f};
    a.insertPoint(p, -1);
    velorin::test::StderrFile log;
    // The handles stay at their defaults, two thirds and one third, which print as 0.67 and 0.33.
    // The name passed here is the prefix looked for below.
    UnoSpline::logCurveAsCode(a, "c");
    const std::string text = log.text();
    // The log's "%f" has two decimals.
    EXPECT_NE(text.find("c[ 0 ].set( vec2(0.50,1.00), vec2(0.67,0.67), vec2(0.33,0.33), vec2(0.00,0.00), true, "
                        "false, false, 0 );"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("c.numPoints = 1;"), std::string::npos);
}

}  // namespace
