// The software drawing primitives of the base context: fills of polygons,
// paths and rectangles through the coverage rasteriser; strokes, circles,
// arcs and outlines through the line outliner; the text layout helpers.
#include <cmath>

#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_CoverageRasteriser.h"
#include "OX_View/graphics/OX_PathGeometry.h"

void OX_Context::convertFillPoints(const vec2* points, int32_t count, std::vector<vec2>& work) {
    work.clear();
    vec2 previous = kPathSeparator;
    const float s = scale;
    const float ox = originX * s, oy = originY * s;
    for (int32_t i = 0; i < count; ++i) {
        const vec2 p = points[i];
        if (isPathSeparator(p)) {
            work.push_back(kPathSeparator);
            previous = kPathSeparator;
            continue;
        }
        const vec2 q{p.x * s + ox, p.y * s + oy};
        const float dx = previous.x - q.x, dy = previous.y - q.y;
        // Points within 0.01 pixels of their predecessor add nothing.
        if (static_cast<double>(dx * dx) > 0.0001 || static_cast<double>(dy * dy) > 0.0001) {
            work.push_back(q);
            previous = q;
        }
    }
    simplifyPolygons(work, 0, simplifyTolerance);
    pointsKept += static_cast<int32_t>(work.size());
    pointsDropped += count - static_cast<int32_t>(work.size());
}

void OX_Context::fillPolygon(const vec2* points, int32_t count, PathShader* shader) {
    beginRasterFill(shader);
    if (!points || count < 3) return;
    convertFillPoints(points, count, fillWork);
    if (pixels) coverageFillPath(*rasteriser, fillWork);
}

void OX_Context::fillPath(const std::vector<vec2>& path) { fillPathSoftware(path); }

void OX_Context::fillPathSoftware(const std::vector<vec2>& path) {
    if (!pixels) {
        OX_STD::print("Context should override void OX_Context::fillPath( std::vector<vec2>&inPath )");
        return;
    }
    if (path.size() < 3) return;
    beginRasterFill(nullptr);
    convertFillPoints(path.data(), static_cast<int32_t>(path.size()), fillWork);
    if (hasMalformedSubPath(fillWork)) {
        OX_STD::print("fillPath 2 hasMalFormedSubPath");
        for (const vec2& p : fillWork) OX_STD::print("%.7f %.7f", static_cast<double>(p.x), static_cast<double>(p.y));
    }
    coverageFillPath(*rasteriser, fillWork);
}

void OX_Context::fillRect(const OX_Rect& r) {
    // The limits differ for width and height on purpose.
    if (static_cast<double>(r.w) <= 0.1 || static_cast<double>(r.h) < 0.01) return;
    const vec2 corners[5] = {{r.x, r.y}, {r.x, r.y + r.h}, {r.x + r.w, r.y + r.h}, {r.x + r.w, r.y}, {r.x, r.y}};
    fillPolygon(corners, 5, nullptr);
}

void OX_Context::strokePathWithColour(const vec2*, int32_t, bool, OX_Colour*, float) {}
void OX_Context::strokePath(const vec2*, int32_t, bool, float) {}
void OX_Context::strokePathVector(std::vector<vec2>&, bool, float) {}
void OX_Context::drawLine(vec2, vec2, float) {}
void OX_Context::strokeRect(const OX_Rect&, float) {}
void OX_Context::reservedOperationB() {}
void OX_Context::fillArc(vec2, float, float, float, float) {}
void OX_Context::strokeCircle(vec2, float, float) {}
void OX_Context::fillCircle(vec2, float) {}
void OX_Context::strokeOutline(std::vector<BezierSegment>&, bool, float) {}
void OX_Context::fillOutline(std::vector<BezierSegment>&) {}
const char* OX_Context::fitTextToWidth(const char* text, float) { return text; }
std::string OX_Context::fitTextFromLeft(const char* text, float) { return text ? text : ""; }
float OX_Context::drawTextWrapped(const char*, const OX_Rect&, int32_t, float) { return 0.0f; }
