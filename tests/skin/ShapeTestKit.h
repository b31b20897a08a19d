#pragma once
// Helpers of the shape tests: a recording context and the script block a
// graphic writes.
//
// A software context that records the drawing calls shapes make (with the
// colour they were made in) and then draws them as usual. Calls the context
// makes of itself while drawing one are not recorded.
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OX_View/graphics/OX_SplineArray.h"
#include "OX_View/OX_ViewMan.h"
#include "skin/OX_RoundRect.h"

class ShapeRecorder : public OX_SoftwareContext {
public:
    struct Call {
        std::string kind;  // "fillPolygon", "strokePath", "fillRect", "strokeRect", "fillArc", "drawLine", "fillOutline"
        std::vector<vec2> points;
        OX_Rect rect{};
        float width = 0;
        bool closed = false;
        float a = 0, b = 0;  // fillArc start and end angles
        uint32_t rgba = 0;
    };
    std::vector<Call> calls;
    int32_t depth = 0;

    void record(Call call) {
        if (depth == 0) calls.push_back(std::move(call));
    }
    // Runs the base drawing with recording paused.
    template <class F>
    void forward(F&& f) {
        ++depth;
        f();
        --depth;
    }

    ShapeRecorder(int32_t w = 100, int32_t h = 100) { setSurfaceSize(w, h); }

    std::vector<Call> of(const std::string& kind) const {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.kind == kind) out.push_back(c);
        return out;
    }

    uint32_t rgba() const {
        const OX_Colour* c = getCurrentColour();
        return c ? (uint32_t(colourChannelByte(c->red)) << 24) | (uint32_t(colourChannelByte(c->green)) << 16) |
                       (uint32_t(colourChannelByte(c->blue)) << 8) | colourChannelByte(c->alpha)
                 : 0;
    }

    void fillPolygon(const vec2* p, int32_t n, PathShader* shader) override {
        record(Call{"fillPolygon", std::vector<vec2>(p, p + n), {}, 0, true, 0, 0, rgba()});
        forward([&] { OX_SoftwareContext::fillPolygon(p, n, shader); });
    }
    void strokePath(const vec2* p, int32_t n, bool closed, float width) override {
        record(Call{"strokePath", std::vector<vec2>(p, p + n), {}, width, closed, 0, 0, rgba()});
        forward([&] { OX_SoftwareContext::strokePath(p, n, closed, width); });
    }
    void fillRect(const OX_Rect& r) override {
        record(Call{"fillRect", {}, r, 0, false, 0, 0, rgba()});
        forward([&] { OX_SoftwareContext::fillRect(r); });
    }
    void strokeRect(const OX_Rect& r, float width) override {
        record(Call{"strokeRect", {}, r, width, true, 0, 0, rgba()});
        forward([&] { OX_SoftwareContext::strokeRect(r, width); });
    }
    void fillArc(vec2 c, float inner, float outer, float start, float end) override {
        record(Call{"fillArc", {c}, OX_Rect{0, 0, inner, outer}, 0, false, start, end, rgba()});
        forward([&] { OX_SoftwareContext::fillArc(c, inner, outer, start, end); });
    }
    void drawLine(vec2 a, vec2 b, float width) override {
        record(Call{"drawLine", {a, b}, {}, width, false, 0, 0, rgba()});
        forward([&] { OX_SoftwareContext::drawLine(a, b, width); });
    }
    void fillOutline(std::vector<BezierSegment>& s) override {
        Call call{"fillOutline", {}, {}, 0, true, 0, 0, rgba()};
        for (const BezierSegment& b : s) call.points.insert(call.points.end(), {b.p0, b.c1, b.c2, b.p3});
        record(call);
        forward([&] { OX_SoftwareContext::fillOutline(s); });
    }
};

// Everything written into a temporary file, which is closed.
inline std::string takeText(FILE* f) {
    std::rewind(f);
    std::string text;
    char buf[1024];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    return text;
}

// The text `writeGraphic` (and, for stacks, `endWriteGraphic`) produces.
inline std::string writtenBlock(OX_Graphic& g) {
    FILE* f = std::tmpfile();
    g.writeGraphic(f);
    g.endWriteGraphic(f);
    return takeText(f);
}

// A plain filled rectangle graphic of one new colour, w x h, registered with
// the view manager (which owns both).
inline OX_RoundRect* solidRect(OX_ViewMan& vm, const char* name, uint32_t rgba, float w, float h) {
    auto* colour = new OX_Colour(&vm, name, rgba);
    vm.addColour(colour);
    auto* r = new OX_RoundRect(&vm, 0);
    r->setName(name);
    r->border = 0;
    r->radius = 0;
    r->setColour(0, colour);
    r->setWidth(w);
    r->setHeight(h);
    vm.addGraphic(r);
    return r;
}
