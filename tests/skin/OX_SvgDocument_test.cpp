#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include <random>

#include "OrvexFrame/std/LogCapture.h"
#include "HostileSvg.h"
#include "skin/OX_SvgDocument.h"

namespace {

OX_Svg::Image parse(const std::string& body, const std::string& svgAttributes = "width='100' height='100'") {
    const std::string text = "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' " +
                             svgAttributes + ">" + body + "</svg>";
    OX_Svg::Image image;
    std::string error;
    EXPECT_TRUE(OX_Svg::parseSvg(text.data(), text.size(), image, &error)) << error << " in " << body;
    return image;
}

bool refused(const std::string& text, std::string* why = nullptr) {
    OX_Svg::Image image;
    velorin::test::StderrPieces quiet;
    const bool ok = OX_Svg::parseSvg(text.data(), text.size(), image, why);
    return !ok && image.shapes.empty() && image.width == 0.0f;
}

void expectPoints(const std::vector<vec2>& got, const std::vector<vec2>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-4) << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-4) << i;
    }
}

const float kThird = 1.0f / 3.0f;

}  // namespace

TEST(SvgDocument, EveryElementKindGivesCubics) {
    struct Case {
        const char* element;
        bool closed;
        std::vector<vec2> points;
    } cases[] = {
        {"<line x1='0' y1='0' x2='30' y2='0'/>", false, {{0, 0}, {10, 0}, {20, 0}, {30, 0}}},
        {"<polyline points='0,0 30,0 30,30'/>", false, {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {30, 10}, {30, 20}, {30, 30}}},
        {"<polygon points='0,0 30,0 30,30'/>", true, {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {30, 10}, {30, 20}, {30, 30}}},
        {"<rect x='10' y='20' width='30' height='40'/>",
         true,
         {{10, 20}, {20, 20}, {30, 20}, {40, 20}, {40, 20 + 40 * kThird}, {40, 60 - 40 * kThird}, {40, 60}, {30, 60},
          {20, 60}, {10, 60}}},
    };
    for (const Case& c : cases) {
        const OX_Svg::Image image = parse(c.element);
        ASSERT_EQ(image.shapes.size(), 1u) << c.element;
        ASSERT_EQ(image.shapes[0].paths.size(), 1u) << c.element;
        EXPECT_EQ(image.shapes[0].paths[0].closed, c.closed) << c.element;
        expectPoints(image.shapes[0].paths[0].points, c.points);
    }

    // Circles, ellipses and rounded corners: every anchor on the curve, and
    // the middle of every segment too.
    struct Round {
        const char* element;
        float cx, cy, rx, ry;
    } rounds[] = {{"<circle cx='50' cy='50' r='10'/>", 50, 50, 10, 10},
                  {"<ellipse cx='50' cy='40' rx='20' ry='10'/>", 50, 40, 20, 10}};
    for (const Round& r : rounds) {
        const OX_Svg::Image image = parse(r.element);
        const OX_Svg::Path& p = image.shapes.at(0).paths.at(0);
        EXPECT_TRUE(p.closed);
        ASSERT_EQ((p.points.size() - 1) % 3, 0u);
        EXPECT_GE(p.points.size(), 13u);
        for (size_t i = 0; i + 3 < p.points.size(); i += 3) {
            for (float t : {0.0f, 0.5f, 1.0f}) {
                const float u = 1 - t;
                const vec2 q = p.points[i] * (u * u * u) + p.points[i + 1] * (3 * u * u * t) +
                               p.points[i + 2] * (3 * u * t * t) + p.points[i + 3] * (t * t * t);
                const float dx = (q.x - r.cx) / r.rx, dy = (q.y - r.cy) / r.ry;
                EXPECT_NEAR(dx * dx + dy * dy, 1.0f, 2e-3f) << r.element << " " << i << " " << t;
            }
        }
    }
    const OX_Svg::Image roundedImage = parse("<rect x='10' y='20' width='30' height='40' rx='5'/>");
    const OX_Svg::Path& rounded = roundedImage.shapes.at(0).paths.at(0);
    EXPECT_EQ(rounded.points.front(), (vec2{15, 20}));
    EXPECT_NEAR(rounded.points.back().x, 15, 1e-4);
    EXPECT_NEAR(rounded.points.back().y, 20, 1e-4);
    EXPECT_EQ(rounded.points[9], (vec2{40, 25}));
}

TEST(SvgDocument, PathDataCommands) {
    const OX_Svg::Image image =
        parse("<path d='M10 10 h 10 v 10 Q 0 20 0 0 z m 1 1 l 2 2 A 5 5 0 0 1 23 3 C 1 2 3 4 5 6 S 9 9 10 10'/>");
    ASSERT_EQ(image.shapes.size(), 1u);
    const auto& paths = image.shapes[0].paths;
    ASSERT_EQ(paths.size(), 2u);
    // Relative and absolute lines as cubics, a quadratic raised to a cubic.
    expectPoints(paths[0].points, {{10, 10},
                                   {10 + 10 * kThird, 10},
                                   {20 - 10 * kThird, 10},
                                   {20, 10},
                                   {20, 10 + 10 * kThird},
                                   {20, 20 - 10 * kThird},
                                   {20, 20},
                                   {20 - 20 * 2 * kThird, 20},
                                   {0, 20 * 2 * kThird},
                                   {0, 0}});
    EXPECT_TRUE(paths[0].closed);
    // After the close a relative move starts from the sub-path's start.
    EXPECT_EQ(paths[1].points.front(), (vec2{11, 11}));
    EXPECT_FALSE(paths[1].closed);
    // The arc ends where it should; the smooth cubic reflects the last control.
    const std::vector<vec2>& q = paths[1].points;
    EXPECT_EQ(q[3], (vec2{13, 13}));
    const vec2 last = q.back();
    EXPECT_EQ(last, (vec2{10, 10}));
    EXPECT_EQ(q[q.size() - 3], (vec2{7, 8}));  // the reflection of (3, 4) about (5, 6)
}

TEST(SvgDocument, TransformsStylesAndPaints) {
    const OX_Svg::Image image = parse(
        "<g transform='translate(10,20) scale(2)' opacity='0.5'>"
        "  <path d='M1 0 L2 0' transform='rotate(90)' stroke='red' stroke-width='3' fill='none' opacity='0.5'/>"
        "</g>"
        "<path style='fill:#00ff00;stroke:blue;stroke-width:2;fill-rule:evenodd;fill-opacity:0.5' d='M0 0 L1 1 L0 1 z'/>"
        "<path d='M0 0 L1 1 L0 1 z'/>");
    ASSERT_EQ(image.shapes.size(), 3u);
    const OX_Svg::Shape& a = image.shapes[0];
    expectPoints(a.paths[0].points, {{10, 22}, {10, 22 + 2 * kThird}, {10, 24 - 2 * kThird}, {10, 24}});
    EXPECT_FLOAT_EQ(a.strokeWidth, 6);
    EXPECT_EQ(a.stroke.kind, OX_Svg::Paint::Colour);
    EXPECT_EQ(a.stroke.rgb, 0xFF0000u);
    EXPECT_EQ(a.fill.kind, OX_Svg::Paint::None);
    EXPECT_FLOAT_EQ(a.opacity, 0.25f);
    const OX_Svg::Shape& b = image.shapes[1];
    EXPECT_EQ(b.fill.rgb, 0x00FF00u);  // the fill's opacity is not kept
    EXPECT_EQ(b.stroke.rgb, 0x0000FFu);
    EXPECT_FLOAT_EQ(b.strokeWidth, 2);
    EXPECT_TRUE(b.evenOdd);
    const OX_Svg::Shape& c = image.shapes[2];  // defaults: black fill, no stroke, width 1
    EXPECT_EQ(c.fill.kind, OX_Svg::Paint::Colour);
    EXPECT_EQ(c.fill.rgb, 0u);
    EXPECT_EQ(c.stroke.kind, OX_Svg::Paint::None);
    EXPECT_FLOAT_EQ(c.strokeWidth, 1);
}

TEST(SvgDocument, GradientsByReference) {
    const OX_Svg::Image image = parse(
        "<rect width='10' height='10' fill='url(#b)' stroke='url(#missing)'/>"
        "<defs>"
        "  <linearGradient id='a'><stop offset='0' stop-color='red'/><stop offset='100%' stop-color='#0000ff'/>"
        "  </linearGradient>"
        "  <radialGradient id='b' xlink:href='#a'/>"
        "  <path d='M0 0 L5 5 L0 5 z'/>"
        "</defs>"
        "<circle r='3' fill='url(#a)' style='stop-color:red'/>");
    ASSERT_EQ(image.shapes.size(), 2u);  // the path inside defs is not drawn
    const OX_Svg::Paint& fill = image.shapes[0].fill;
    EXPECT_EQ(fill.kind, OX_Svg::Paint::RadialGradient);
    ASSERT_EQ(fill.stops.size(), 2u);
    EXPECT_EQ(fill.stops[0].rgb, 0xFF0000u);
    EXPECT_FLOAT_EQ(fill.stops[0].offset, 0.0f);
    EXPECT_EQ(fill.stops[1].rgb, 0x0000FFu);
    EXPECT_FLOAT_EQ(fill.stops[1].offset, 1.0f);
    EXPECT_EQ(image.shapes[0].stroke.kind, OX_Svg::Paint::None);
    EXPECT_EQ(image.shapes[1].fill.kind, OX_Svg::Paint::LinearGradient);
}

TEST(SvgDocument, IdsComeFromTheShapeOrItsGroup) {
    const OX_Svg::Image image = parse(
        "<g id='g1'><path d='M0 0 L1 1 L0 1 z'/><path d='M0 0 L1 1 L0 1 z'/><path d='M0 0 L1 1 L0 1 z'/></g>"
        "<path d='M0 0 L1 1 L0 1 z'/><g><path id='own' d='M0 0 L1 1 L0 1 z'/></g>",
        "id='root' width='10' height='10'");
    ASSERT_EQ(image.shapes.size(), 5u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(image.shapes[i].id, "g1");
    EXPECT_EQ(image.shapes[3].id, "");  // the outermost svg's id is not a group's
    EXPECT_EQ(image.shapes[4].id, "own");
}

TEST(SvgDocument, SizeAndViewBox) {
    OX_Svg::Image image = parse("<path d='M0 0 L10 0 L10 10 z' stroke-width='1'/>", "width='2in' height='48pt'");
    EXPECT_FLOAT_EQ(image.width, 192);
    EXPECT_FLOAT_EQ(image.height, 64);
    image = parse("<path d='M0 0 L10 0 L10 10 z'/>", "viewBox='0 0 50 20'");
    EXPECT_FLOAT_EQ(image.width, 50);
    EXPECT_FLOAT_EQ(image.height, 20);
    // The viewBox maps onto the size: doubled here, stroke widths too.
    image = parse("<path d='M5 5 L10 5 L10 10 z' stroke='red' stroke-width='1'/>",
                  "width='100' height='100' viewBox='5 5 50 50'");
    EXPECT_EQ(image.shapes[0].paths[0].points[0], (vec2{0, 0}));
    EXPECT_EQ(image.shapes[0].paths[0].points[3], (vec2{10, 0}));
    EXPECT_FLOAT_EQ(image.shapes[0].strokeWidth, 2);
}

TEST(SvgDocument, HostileInputGivesNoPicture) {
    std::string why;
    EXPECT_TRUE(refused("<svg", &why));
    EXPECT_FALSE(why.empty());
    EXPECT_TRUE(refused("<notsvg/>"));
    EXPECT_TRUE(refused("<svg xmlns='http://www.w3.org/2000/svg'><path d='M 10 10 L x'/></svg>"));
    EXPECT_TRUE(refused("<svg xmlns='http://www.w3.org/2000/svg'><polygon points='1,2,3'/></svg>"));
    EXPECT_TRUE(refused(std::string(OX_Svg::kMaxSvgBytes + 1, ' ')));
    EXPECT_TRUE(refused(""));
    {
        velorin::test::StderrPieces log;
        OX_Svg::Image image;
        OX_Svg::parseSvg("<svg", 4, image);
        EXPECT_NE(log.text().find("ERROR: SVG not read"), std::string::npos);
    }

    // External entities are neither fetched nor substituted; unknown elements
    // and attributes are skipped.
    const std::string entity =
        "<!DOCTYPE svg [<!ENTITY secret SYSTEM 'file:///etc/hostname'>]>"
        "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><g id='&secret;'>"
        "<unknown/><path d='M0 0 L1 1 L0 1 z' data-x='1' bogus='2'/></g></svg>";
    OX_Svg::Image image;
    velorin::test::StderrFile quiet;  // a log line for every refused document below
    if (OX_Svg::parseSvg(entity.data(), entity.size(), image)) {
        for (const auto& s : image.shapes) EXPECT_EQ(s.id.find_first_not_of("&secret;"), std::string::npos);
    }

    // Corrupted documents never crash and give whole records.
    const std::string good =
        "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 40 40'><g id='a' fill='#123456'>"
        "<path d='M1 1 C 5 5 10 0 20 20 A 4 4 0 0 1 30 30 Z'/><rect x='1' y='2' width='3' height='4' rx='1'/>"
        "</g><circle cx='20' cy='20' r='5' style='stroke:url(#g);stroke-width:2'/>"
        "<linearGradient id='g'><stop offset='0.5' stop-color='red'/></linearGradient></svg>";
    std::mt19937 random(99);
    for (int round = 0; round < 400; ++round) {
        std::string mutated = good;
        for (int k = 0; k < 3; ++k) mutated[random() % mutated.size()] = static_cast<char>(random() % 96 + 32);
        OX_Svg::Image out;
        if (OX_Svg::parseSvg(mutated.data(), mutated.size(), out)) {
            for (const auto& s : out.shapes)
                for (const auto& p : s.paths) EXPECT_EQ((p.points.size() - 1) % 3, 0u);
        }
    }
}


// Arcs as the SVG rules define them, each checked against the circle it lies
// on (anchors and the middles of the cubics).
TEST(SvgDocument, ArcsFollowTheSvgRules) {
    // A zero radius (either one) is a straight line; so is a radius so large
    // beside the chord that the arc cannot bend.
    for (const char* d : {"M 20 6 A 0 3 0 0 1 20 14", "M 20 6 A 3 0 0 0 1 20 14", "m 20 6 a 0 0 45 1 0 0 8",
                          "M 20 6 A 1e300 1e300 0 0 1 20 14"}) {
        const OX_Svg::Image image = parse(std::string("<path d='") + d + "'/>");
        ASSERT_EQ(image.shapes.size(), 1u) << d;
        expectPoints(image.shapes[0].paths.at(0).points, {{20, 6}, {20, 6 + 8 * kThird}, {20, 14 - 8 * kThird}, {20, 14}});
    }
    // Equal end points: the arc is left out, the path goes on.
    const OX_Svg::Image same = parse("<path d='M 5 5 A 3 3 0 0 1 5 5 L 8 5'/>");
    expectPoints(same.shapes.at(0).paths.at(0).points, {{5, 5}, {6, 5}, {7, 5}, {8, 5}});

    struct Case {
        const char* d;
        size_t cubics;
        vec2 centre;
        float radius;
        vec2 through;  // a point the arc passes
    } cases[] = {
        // A half circle over the top (y grows downwards).
        {"M 0 10 A 10 10 0 0 1 20 10", 3, {10, 10}, 10, {10, 0}},
        // The other sweep goes under.
        {"M 0 10 A 10 10 0 0 0 20 10", 3, {10, 10}, 10, {10, 20}},
        // Radii too small for the chord grow until they fit: the same half circle.
        {"M 0 10 A 1 1 0 0 1 20 10", 3, {10, 10}, 10, {10, 0}},
        // The large arc of three quarters.
        {"M 20 10 A 10 10 0 1 1 10 0", 4, {10, 10}, 10, {0, 10}},
        // The small arcs between the same points, a quarter each, the other
        // sweep around the other centre.
        {"M 20 10 A 10 10 0 0 0 10 0", 2, {10, 10}, 10, {10, 0}},
        {"M 20 10 A 10 10 0 0 1 10 0", 2, {20, 0}, 10, {10, 0}},
    };
    for (const Case& c : cases) {
        const OX_Svg::Image image = parse(std::string("<path d='") + c.d + "'/>");
        const std::vector<vec2>& p = image.shapes.at(0).paths.at(0).points;
        ASSERT_EQ(p.size(), 1 + 3 * c.cubics) << c.d;
        float nearest = 1e9f;
        for (size_t i = 0; i + 3 < p.size(); i += 3) {
            for (int k = 0; k <= 16; ++k) {
                const float t = k / 16.0f, u = 1 - t;
                const vec2 q = p[i] * (u * u * u) + p[i + 1] * (3 * u * u * t) + p[i + 2] * (3 * u * t * t) +
                               p[i + 3] * (t * t * t);
                EXPECT_NEAR(std::hypot(q.x - c.centre.x, q.y - c.centre.y), c.radius, 0.01f) << c.d << " " << i;
                nearest = std::min(nearest, std::hypot(q.x - c.through.x, q.y - c.through.y));
            }
        }
        EXPECT_LT(nearest, 0.5f) << c.d << ": the arc runs on the other side";
    }
}

// A number that is not finite, or that leaves the float range, refuses the
// picture with a log line naming the file; so does a path with too many
// segments.
TEST(SvgDocument, NonFiniteNumbersAndEndlessPathsAreRefused) {
    const auto svg = [](const std::string& body, const std::string& attributes = "width='10' height='10'") {
        return "<svg xmlns='http://www.w3.org/2000/svg' " + attributes + ">" + body + "</svg>";
    };
    for (const std::string& text : {
             svg("<path d='M 0 0 L 1e39 0'/>"),
             svg("<path d='M 0 0 A 5 5 0 0 1 1e39 0'/>"),
             svg("<path d='M0 0 L1 1' transform='scale(1e300) scale(1e300)'/>"),
             svg("<g transform='scale(1e30)'><path d='M0 0 L1e10 1'/></g>"),
             svg("<path d='M0 0 L1 1' stroke-width='1e300'/>"),
             svg("<circle r='1e39'/>"),
             svg("<path d='M0 0 L1 1'/>", "width='1e300' height='10'"),
             svg("<path d='M0 0 L1 1'/>", "width='10' height='10' viewBox='0 0 1e-300 1e-300'"),
         }) {
        std::string why;
        EXPECT_TRUE(refused(text, &why)) << text;
        EXPECT_NE(why.find("finite"), std::string::npos) << why;
    }
    std::string many = "M0 0";
    for (size_t i = 0; i <= OX_Svg::kMaxSvgSegments; ++i) many += " L1 1";
    std::string why;
    EXPECT_TRUE(refused(svg("<path d='" + many + "'/>"), &why));
    EXPECT_NE(why.find("segments"), std::string::npos) << why;

    velorin::test::StderrPieces log;
    const std::string text = svg("<path d='M 0 0 L 1e39 0'/>");
    OX_Svg::Image image;
    EXPECT_FALSE(OX_Svg::parseSvg(text.data(), text.size(), image, nullptr, "/skins/Images/Bad.svg"));
    EXPECT_NE(log.text().find("ERROR: SVG not read: /skins/Images/Bad.svg: "), std::string::npos) << log.text();
}

// Pictures that would take long to draw are refused under the segment cap:
// segments that each cross the whole picture (too much reach, or too many
// crossing pairs in a small picture) and too many pieces in all. A detailed
// drawing of short segments and the same count of crossing lines in a
// smaller number pass; the costs grow as documented with the scale.
TEST(SvgDocument, PicturesTooCostlyToDrawAreRefused) {
    const auto picture = [](int size, size_t segments, bool crossing) {
        std::string d = "M0 0";
        for (size_t i = 0; i < segments; ++i) {
            const int a = static_cast<int>((i * 7919) % static_cast<size_t>(size));
            d += crossing ? " L" + std::to_string(i & 1 ? 0 : size) + " " + std::to_string(a)
                          : " L" + std::to_string(i % 100 + (i & 1) * 3) + " " + std::to_string((i / 100) % 100 + (i & 2));
        }
        return "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(size) + "' height='" +
               std::to_string(size) + "'><path d='" + d + "' fill='#808080' stroke='#000000'/></svg>";
    };
    // Short curves: more than one piece each.
    const auto curves = [](size_t segments) {
        std::string d = "M0 0";
        for (size_t i = 0; i < segments; ++i) d += " c2 3 4 3 6 0";
        return "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'><path d='" + d +
               "' fill='none' stroke='#000000'/></svg>";
    };
    const struct {
        const char* what;
        std::string text;
        const char* why;  // null: accepted
    } cases[] = {
        {"1,000 lines across 512 pixels", picture(512, 1000, true), "reaching across"},
        {"400 lines across 512 pixels", picture(512, 400, true), nullptr},
        {"12,000 lines across 16 pixels", picture(16, 12000, true), "crossing pairs"},
        {"2,000 lines across 16 pixels", picture(16, 2000, true), nullptr},
        {"39,000 short curves", curves(39000), "pieces"},
        {"30,000 short lines", picture(100, 30000, false), nullptr},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(refused(c.text, &why), c.why != nullptr) << c.what << ": " << why;
        if (c.why) {
            EXPECT_NE(why.find("too much to draw"), std::string::npos) << why;
            EXPECT_NE(why.find(c.why), std::string::npos) << why;
        }
    }

    // A line is one piece, a curve more the further it reaches; crossing
    // pairs count overlapping boxes, touching ones too.
    const OX_Svg::DrawCost lines =
        OX_Svg::drawCost(parse("<path d='M0 0 L10 10 L20 0' stroke-width='2'/>", "width='20' height='20'"));
    EXPECT_DOUBLE_EQ(lines.pieces, 2.0);
    EXPECT_DOUBLE_EQ(lines.reach, 2 * (2.0 * 11.0 + 2.0));
    EXPECT_DOUBLE_EQ(lines.crossings, 1.0);
    const OX_Svg::DrawCost curve = OX_Svg::drawCost(parse("<path d='M0 0 C0 99 99 99 99 0'/>"));
    EXPECT_DOUBLE_EQ(curve.pieces, 1.0 + std::sqrt(100.0) / 2.0);
    const OX_Svg::DrawCost twice = curve.scaled(2.0);
    EXPECT_DOUBLE_EQ(twice.reach, 2.0 * curve.reach);
    EXPECT_DOUBLE_EQ(twice.pieces, std::sqrt(2.0) * curve.pieces);
    EXPECT_TRUE(curve.within(2.0));
}

// Pictures that once drew for seconds though the reader took them, and the
// reader's answer to each now: lines all through one point are refused once
// there are more than a small picture can draw quickly, tens of thousands
// of thin strokes and a tiny viewBox (whose stroke is drawn thousands of
// times wider) are taken (the software surface draws them in linear time),
// and a path at the old segment cap is refused at its first segment over
// the pieces bound, before the rest is read. Timings: bench/skin_bench.cpp.
TEST(SvgDocument, HostilePicturesAreDecidedByTheirDrawingCost) {
    namespace svg = velorin::test::svg;
    const struct {
        const char* what;
        std::string text;
        const char* why;  // null: accepted
    } cases[] = {
        {"5,000 lines through one point", svg::starLines(5000), "reaching across"},
        {"1,000 lines through one point", svg::starLines(1000), nullptr},
        {"39,000 thin strokes", svg::thinStrokes(39000), nullptr},
        {"tiny viewBox", svg::tinyViewBox(), nullptr},
        {"a tiny viewBox with many segments", svg::tinyViewBox(60), "reaching across"},
        {"199,999 crossing lines", svg::capLines(199999), "more than 40000 path segments"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(refused(c.text, &why), c.why != nullptr) << c.what << ": " << why;
        if (c.why) {
            EXPECT_NE(why.find(c.why), std::string::npos) << c.what << ": " << why;
        }
    }
}
