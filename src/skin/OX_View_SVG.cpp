/*
 * Turns parsed SVG shapes into layers and paints them as Bezier outlines. The constructors and
 * reloadFromText share one order: build the layers, then mark the morph layers, which needs the
 * finished names and paths. Placement parameters are added in the constructors alone, so a reload
 * keeps their values. Each layer owns a working and a parsed copy of its two colours. drawShape
 * has refreshColours rebuild the working copies when they are dirty or the alpha changed, then
 * fits the picture, checks its cost and paints layer by layer.
 */
#include "skin/OX_View_SVG.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_SplineArray.h"
#include "OrvexFrame/std/OX_Scan.h"
#include "OrvexFrame/std/OX_StringUtils.h"
#include "skin/OX_SvgDocument.h"

namespace {

// The order must match the Placement enum: addParameters stores the values in this order and
// drawShape reads them by enum index.
constexpr const char* kPlacementNames[OX_View_SVG::kPlacementCount] = {"borderX", "borderY", "shiftX", "shiftY",
                                                                       "flexRatio"};

// One paint as a colour: a plain colour or a gradient whose stops are its
// elements, all opaque. Answers whether the SVG gives that paint.
bool convertPaint(const OX_Svg::Paint& paint, OX_Colour& colour) {
    // Shifts the 24-bit colour up and puts full alpha into the low byte: 0x112233 becomes
    // 0x112233FF.
    const auto setRgb = [](OX_Colour& c, uint32_t rgb) { c.setRGBAHex((rgb << 8) | 0xFFu); };
    switch (paint.kind) {
        case OX_Svg::Paint::Colour: setRgb(colour, paint.rgb); return true;
        case OX_Svg::Paint::LinearGradient:
        case OX_Svg::Paint::RadialGradient: {
            // A gradient without stops counts as no paint and ends in the transparent colour
            // below.
            if (paint.stops.empty()) break;
            setRgb(colour, paint.stops[0].rgb);
            colour.setLocation(paint.stops[0].offset);
            // The first stop is the colour itself, so only the stops from the second on become
            // child elements. A gradient of three stops gives one colour with two children.
            for (size_t i = 1; i < paint.stops.size(); ++i) {
                auto* element = new OX_Colour();
                setRgb(*element, paint.stops[i].rgb);
                element->setLocation(paint.stops[i].offset);
                element->setElement(true);
                element->setDetached(false);
                colour.addChild(element);
            }
            return true;
        }
        default: break;
    }
    colour.setRGBA(0, 0, 0, 0);
    return false;
}

// A colour owned by the graphic: not a temporary, so a gradient paints.
OX_Colour* ownedColour() {
    auto* c = new OX_Colour();
    c->setDetached(false);
    return c;
}

// The orientation sum over the anchors P0, P3, P6, ...
bool orientationPositive(const std::vector<vec2>& p) {
    // Treats the path as a polygon through its anchors and ignores the control points. The square
    // (0,0), (1,0), (1,1), (0,1) gives 0 + 0 - 2 + 0 = -2, so false; the reverse direction gives
    // +2, so true.
    double sum = 0.0;
    for (size_t i = 0; i + 3 < p.size(); i += 3)
        sum += static_cast<double>(p[i + 3].x - p[i].x) * (p[i].y + p[i + 3].y);
    // Adds the edge back to the start when the path does not end there, so open and closed paths
    // are summed alike.
    if (!p.empty() && p.back() != p.front())
        sum += static_cast<double>(p.front().x - p.back().x) * (p.back().y + p.front().y);
    return sum > 0.0;
}

// The cubic segments of one path, through `place`, closed when asked and the
// end does not meet the start; then a separator record.
template <class Place>
void appendOutline(std::vector<BezierSegment>& out, const vec2* points, size_t count, bool closed, Place&& place) {
    // Fewer than four points hold no whole segment, so nothing is added, not even a separator.
    if (count < 4) return;
    for (size_t i = 3; i < count; i += 3)
        out.push_back(BezierSegment{place(points[i - 3]), place(points[i - 2]), place(points[i - 1]), place(points[i])});
    const vec2 first = place(points[0]);
    // Index of the last anchor that ends a whole segment. With 8 points it is 7 / 3 * 3 = 6, so a
    // stray eighth point is ignored here just as in the loop above.
    const vec2 last = place(points[(count - 1) / 3 * 3]);
    if (closed && last != first) out.push_back(straightSegment(last, first));
    out.push_back(separatorRecord());
}

}  // namespace

OX_View_SVG::OX_View_SVG(OX_ViewMan* vm, int32_t index, const std::string& path) : OX_Shape(vm, index) {
    std::string leaf = path;
    // "a/b.svg" gives "b.svg"; a path that ends in a slash gives ".".
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos) leaf = slash + 1 < path.size() ? path.substr(slash + 1) : ".";
    OX_GuiObject::setName(leaf.c_str());
    loadFile(path);
    checkMorphLayers();
    addParameters();
}

OX_View_SVG::OX_View_SVG(const std::string& svgText) : OX_Shape(nullptr, 0) {
    OX_GuiObject::setName("tmp");
    buildFromText(svgText);
    checkMorphLayers();
    addParameters();
}

OX_View_SVG::~OX_View_SVG() { clearLayers(); }

void OX_View_SVG::reloadFromText(const std::string& svgText) {
    clearLayers();
    buildFromText(svgText);
    checkMorphLayers();
}

void OX_View_SVG::loadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        OX_STD::print("ERROR: can't open SVG file %s", path.c_str());
        // An empty image still sets the size, the cost and the log flag, so the object is complete
        // but has no layers to draw.
        buildLayers(OX_Svg::Image{});
        return;
    }
    std::string text;
    char chunk[65536];
    // The last read usually comes up short and sets the fail state, yet its bytes are in the
    // chunk. The gcount test lets them through before the loop ends.
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        text.append(chunk, static_cast<size_t>(in.gcount()));
        if (text.size() > OX_Svg::kMaxSvgBytes) break;  // refused by the reader
    }
    buildFromText(text, path.c_str());
}

void OX_View_SVG::buildFromText(const std::string& text, const char* source) {
    OX_Svg::Image image;
    OX_Svg::parseSvg(text.data(), text.size(), image, nullptr, source);
    buildLayers(image);
}

// Appends to the layers it finds, so reloadFromText has to call clearLayers first.
void OX_View_SVG::buildLayers(const OX_Svg::Image& image) {
    imageWidth = image.width;
    imageHeight = image.height;
    drawCost = OX_Svg::drawCost(image);
    // A new picture may report once more that it is too large.
    tooLargeLogged = false;
    setWidth(image.width);
    setHeight(image.height);
    for (const OX_Svg::Shape& shape : image.shapes) {
        std::string layerName = shape.id;
        // The number is the current layer count. Two unnamed shapes in a row therefore get
        // different names, such as "SVG Shape 0" and "SVG Shape 1", and stay separate layers.
        if (layerName.empty()) layerName = "SVG Shape " + std::to_string(layers.size());
        // The cut comes before the comparison below, so ids that share their first 63 characters
        // count as the same name.
        if (layerName.size() > 63) layerName.resize(63);
        OX_Colour* fill = ownedColour();
        OX_Colour* stroke = ownedColour();
        const bool hasFill = convertPaint(shape.fill, *fill);
        const bool hasStroke = convertPaint(shape.stroke, *stroke);
        // Compares with the last layer only. Joining a shape to an earlier layer would move it
        // beneath the layers between and change the painting order.
        const bool merge = !layers.empty() && layers.back().name == layerName &&
                           layers.back().strokeWidth == shape.strokeWidth && layers.back().opacity == shape.opacity &&
                           layers.back().hasFill == hasFill && layers.back().hasStroke == hasStroke &&
                           layers.back().evenOdd == shape.evenOdd && layers.back().fill->equalsRGBA(*fill) &&
                           layers.back().stroke->equalsRGBA(*stroke);
        if (merge) {
            // The last layer already owns equal colours, so the new pair has no owner and is freed
            // here.
            delete fill;
            delete stroke;
        } else {
            Layer layer;
            layer.name = layerName;
            layer.fill = fill;
            layer.stroke = stroke;
            // Copies taken before any adjustment; refreshColours starts from them each time.
            layer.fillParsed = new OX_Colour(*fill, nullptr);
            layer.strokeParsed = new OX_Colour(*stroke, nullptr);
            layer.strokeWidth = shape.strokeWidth;
            layer.opacity = shape.opacity;
            layer.hasFill = hasFill;
            layer.hasStroke = hasStroke;
            layer.evenOdd = shape.evenOdd;
            // Layer has no destructor that frees its colours, so the emptied local may go out of
            // scope without harm. The colours are freed in clearLayers.
            layers.push_back(std::move(layer));
        }
        // layers.back() is either the layer just added or the one the shape was merged into.
        for (const OX_Svg::Path& p : shape.paths)
            layers.back().paths.push_back(Path{p.points, p.closed, orientationPositive(p.points)});
    }
}

void OX_View_SVG::clearLayers() {
    for (Layer& layer : layers) {
        delete layer.fill;
        delete layer.stroke;
        delete layer.fillParsed;
        delete layer.strokeParsed;
    }
    layers.clear();
}

void OX_View_SVG::checkMorphLayers() {
    for (Layer& layer : layers) {
        if (OX_STD::findString("morph", layer.name.c_str()) < 0) continue;
        layer.morph = true;
        // Ends as the smallest point count of the layer's paths: 13, 10 and 13 points give 10.
        // drawShape indexes two frames up to this count without another check, so it must not
        // exceed the size of any path.
        layer.morphPointCount = layer.paths.empty() ? 0 : static_cast<int32_t>(layer.paths[0].points.size());
        for (const Path& p : layer.paths) {
            const int32_t n = static_cast<int32_t>(p.points.size());
            if (n == layer.morphPointCount) continue;
            OX_STD::print("WARNING: %s has morph layer with paths of different size - some poinst will be discarted",
                          name);
            if (n < layer.morphPointCount) layer.morphPointCount = n;
        }
    }
}

void OX_View_SVG::addParameters() {
    for (const char* n : kPlacementNames) {
        parameterNames.emplace_back(n);
        parameterValues.push_back(0.0f);
    }
}

float OX_View_SVG::getParameter(int32_t index) const {
    return index >= 0 && index < static_cast<int32_t>(parameterValues.size()) ? parameterValues[index] : 0.0f;
}

bool OX_View_SVG::purgeCached(bool withSiblings) {
    // Only marks the colours; they are recomputed in the next drawShape, which also knows the
    // alpha.
    coloursDirty = true;
    announceChange();
    return OX_Graphic::purgeCached(withSiblings);
}

void OX_View_SVG::writeGraphic(FILE* file) {
    if (!file) return;
    OX_Shape::writeGraphic(file);
    for (size_t i = 0; i < parameterNames.size(); ++i)
        std::fprintf(file, "\nGR_PROPERTY graphic='%s' name='%s' id='0' value='%.2f'", name, parameterNames[i].c_str(),
                     static_cast<double>(parameterValues[i]));
}

void OX_View_SVG::setProperty(const char* propertyName, int32_t id, const char* value) {
    // The base class gets every property first, including the placement ones. The id plays no part
    // in finding a placement parameter, and the number is stored as read, without editParameter's
    // clamp to 0..1.
    OX_Shape::setProperty(propertyName, id, value);
    if (!propertyName || !value) return;
    for (size_t i = 0; i < parameterNames.size(); ++i) {
        if (parameterNames[i] != propertyName) continue;
        float v = 0.0f;  // not a number: 0
        OX_STD::SScanf(value, "%f", &v);
        parameterValues[i] = v;
    }
}

int32_t OX_View_SVG::colourCount() {
    // Two slots per layer, capped at the number of slots: three layers give 6. Layers past the cap
    // are still drawn, but with their own colours, as drawShape tests against this count before it
    // reads an override.
    const size_t n = 2 * layers.size();
    return n > kColourSlots ? kColourSlots : static_cast<int32_t>(n);
}

bool OX_View_SVG::hasOwnColour(int32_t index) {
    if (index < 0 || static_cast<size_t>(index / 2) >= layers.size()) return false;
    // Even slots are strokes and odd ones fills: index 5 is the fill of layer 2.
    const Layer& layer = layers[static_cast<size_t>(index / 2)];
    return index % 2 == 0 ? layer.hasStroke : layer.hasFill;
}

void OX_View_SVG::colourName(int32_t index, char* buffer, int32_t size) {
    if (!buffer || size <= 0) return;
    if (index < 0 || static_cast<size_t>(index / 2) >= layers.size()) {
        buffer[0] = '\0';
        return;
    }
    const std::string layerName = layers[static_cast<size_t>(index / 2)].name.substr(0, 22);
    std::snprintf(buffer, static_cast<size_t>(size), hasOwnColour(index) ? "%s %s*" : "%s %s", layerName.c_str(),
                  index % 2 == 0 ? "stroke" : "fill");
}

int32_t OX_View_SVG::parameterCount() { return static_cast<int32_t>(parameterNames.size()); }

const char* OX_View_SVG::parameterName(int32_t index) {
    return index >= 0 && index < parameterCount() ? parameterNames[static_cast<size_t>(index)].c_str() : "none";
}

void OX_View_SVG::editParameter(int32_t index, float delta) {
    OX_ViewStatusInfo* status = viewMan ? viewMan->getStatusInfo(1) : nullptr;
    if (status) {
        status->owner = this;
        status->setLabel("RRParam");
    }
    if (index >= 0 && index < parameterCount()) {
        float& v = parameterValues[static_cast<size_t>(index)];
        // A delta of 10 moves 0.50 to 0.60. A delta of 0 leaves a value in range as it is and just
        // shows it in the status record.
        const double moved = static_cast<double>(v) + static_cast<double>(delta) * 0.01;
        v = static_cast<float>(moved);
        // Written as a negated test so that NaN also becomes 0.
        if (!(v > 0.0f)) v = 0.0f;
        if (v > 1.0f) v = 1.0f;
        if (status) {
            char text[80];
            std::snprintf(text, sizeof text, "%s: %.2f", parameterNames[static_cast<size_t>(index)].c_str(),
                          static_cast<double>(v));
            status->setText(text);
        }
    }
    if (viewMan) {
        viewMan->setStatusInfoState(1, 0);
        announceChange();
    }
}

void OX_View_SVG::refreshColours() {
    const bool active = logAdjustments();
    // With no adjustment now or at the last refresh there is nothing to do. The remembered flag
    // gives one more pass after adjustments are switched off, which brings the parsed colours
    // back.
    if (!active && !adjustmentsWereActive) return;
    float adjust[kAdjustmentCount];
    for (int32_t i = 0; i < kAdjustmentCount; ++i) adjust[i] = getEffectiveAdjustment(i);
    const auto refresh = [&](OX_Colour*& colour, OX_Colour*& parsed) {
        if (!parsed) parsed = new OX_Colour(*colour, nullptr);
        // Starting from the parsed colour keeps the changes from piling up: an alpha of 0.5
        // applied to its own result would give 0.25 the second time.
        colour->copyFrom(parsed, true);
        colour->applyAdjustments(adjust[0], adjust[1], adjust[2], adjust[3], adjust[4], adjust[5]);
        colour->scaleAlpha(appliedAlpha);
    };
    for (Layer& layer : layers) {
        refresh(layer.fill, layer.fillParsed);
        refresh(layer.stroke, layer.strokeParsed);
    }
    adjustmentsWereActive = logAdjustments();
}

void OX_View_SVG::setDrawOnePath(int32_t index) { drawOnePath = index; }

void OX_View_SVG::drawShape(OX_Context* context, const OX_Rect& bounds, OX_Colour*, OX_Colour*, float value, float,
                            float alpha) {
    if (!context) return;
    if (coloursDirty || alpha != appliedAlpha) {
        // Forces refreshColours past its early return, since a changed alpha has to reach the
        // colours even with no adjustment active.
        adjustmentsWereActive = true;
        appliedAlpha = alpha;
        refreshColours();
        coloursDirty = false;
    }
    const float W = imageWidth, H = imageHeight;
    // The sizes are divisors below; the negated tests reject zero, negative values and NaN.
    if (!(W > 0.0f) || !(H > 0.0f)) return;
    const float borderX = getParameter(kBorderX), borderY = getParameter(kBorderY);
    // Scale per axis. A 100 x 50 picture in 200 x 200 bounds without borders gives sx = 2, sy = 4
    // and m = 2, so it is drawn 200 x 100, or 200 x 200 with flexRatio set.
    const float sx = bounds.w / ((1.0f + borderX) * W), sy = bounds.h / ((1.0f + borderY) * H);
    const float m = std::fmin(sx, sy);
    const bool flex = getParameter(kFlexRatio) != 0.0f;
    const float kx = flex ? sx : m, ky = flex ? sy : m;
    float ox = bounds.x + (getParameter(kShiftX) - borderX) * sx;
    float oy = bounds.y + (getParameter(kShiftY) - borderY) * sy;
    // Free space, half of which centres the picture; in the example above ey is 100, so oy moves
    // down by 50. The border terms cancel the border offset in ox and oy. With borderX = 1, sx and
    // kx are 1, ox starts at -1, ex is 102, and the picture begins at 50 of 200.
    const float ex = bounds.w + 2.0f * borderX * sx - W * kx;
    const float ey = bounds.h + 2.0f * borderY * sy - H * ky;
    if (ex > 0.0f) ox += ex / 2.0f;
    if (ey > 0.0f) oy += ey / 2.0f;
    const auto place = [=](vec2 p) { return vec2{ox + p.x * kx, oy + p.y * ky}; };
    // Drawn larger than its own size, a picture costs more with the scale.
    // The reader's bounds hold up to twice the size (the largest interface
    // scale); beyond, a picture near them is left out rather than holding
    // the editor up.
    const double scale = std::fmax(std::fabs(static_cast<double>(kx)), std::fabs(static_cast<double>(ky)));
    if (!drawCost.within(scale / 2.0)) {
        if (!tooLargeLogged)
            OX_STD::print("ERROR: SVG '%s' not drawn: too much to draw at %.1f times its size", getName(), scale);
        // Stays set until buildLayers runs again, so repeated drawing logs the message once per
        // picture.
        tooLargeLogged = true;
        return;
    }

    context->setColourComponents(0xFFFFFFFFu);
    // A morph value outside 0..1 would address key frames that do not exist.
    const float v = !(value > 0.0f) ? 0.0f : (value > 1.0f ? 1.0f : value);
    std::vector<BezierSegment> outline, fillWork;
    std::vector<vec2> mixed;
    for (size_t k = 0; k < layers.size(); ++k) {
        if (drawOnePath >= 0 && static_cast<size_t>(drawOnePath) != k) continue;
        const Layer& layer = layers[k];
        outline.clear();
        // One open path makes the whole layer count as open when it is stroked.
        bool closed = true;
        if (!layer.morph || layer.paths.size() < 2) {
            for (const Path& p : layer.paths) {
                appendOutline(outline, p.points.data(), p.points.size(), p.closed, place);
                if (!p.closed) closed = false;
            }
        } else {
            const size_t frames = layer.paths.size();
            // With three frames and v = 0.75, t is 1.5: i is 1, f is 0.5, and the outline lies
            // halfway between the second and third path.
            const float t = static_cast<float>(frames - 1) * v;
            const size_t i = std::min(static_cast<size_t>(std::floor(t)), frames - 1);
            const float f = t - static_cast<float>(i);
            const Path& a = layer.paths[i];
            // At the last frame there is no next one, so b is a itself and the mix returns that
            // frame unchanged.
            const Path& b = v < 1.0f && i + 1 < frames ? layer.paths[i + 1] : a;
            const size_t n = static_cast<size_t>(layer.morphPointCount);
            mixed.resize(n);
            for (size_t j = 0; j < n; ++j) mixed[j] = a.points[j] + (b.points[j] - a.points[j]) * f;
            closed = a.closed && b.closed;
            appendOutline(outline, mixed.data(), n, closed, place);
        }
        const size_t fillSlot = 2 * k + 1, strokeSlot = 2 * k;
        // An override paints even where the SVG gives no fill. It receives alpha in the call,
        // whereas the layer's own colour already had it applied in refreshColours.
        OX_Colour* fillOverride = fillSlot < static_cast<size_t>(colourCount()) ? colours[fillSlot] : nullptr;
        // The fill closes every sub-path of what it is given: it gets a copy,
        // so the stroke keeps open paths open.
        if (fillOverride || layer.hasFill) {
            fillWork = outline;
            if (fillOverride)
                context->setColourFromGradient(fillOverride, 0.0f, alpha);
            else
                context->setColour(layer.fill);
            context->fillOutline(fillWork);
        }
        // Stroked after the fill, so the line lies on top of it.
        OX_Colour* strokeOverride = strokeSlot < static_cast<size_t>(colourCount()) ? colours[strokeSlot] : nullptr;
        if (strokeOverride) {
            context->setColourFromGradient(strokeOverride, 0.0f, alpha);
            // The width uses the smaller scale even when flexRatio stretches the axes apart, so
            // the line has one thickness: width 3 at sx = 2 and sy = 4 is drawn as 6.
            context->strokeOutline(outline, closed, layer.strokeWidth * m);
        } else if (layer.hasStroke) {
            context->setColour(layer.stroke);
            context->strokeOutline(outline, closed, layer.strokeWidth * m);
        }
    }
}
