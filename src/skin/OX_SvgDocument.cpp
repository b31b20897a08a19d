// The SVG reader: libxml2 builds the tree (no network, no external DTD, no
// entity substitution), libsvgpp walks it and reports attributes and path
// events to the contexts below, which collect shapes in user coordinates and
// apply the transforms when an element ends. Gradients may be defined after
// their use, so paint references are resolved once the whole tree is read.
//
// This is the only file that includes svgpp (a large template library).
#include "skin/OX_SvgDocument.h"

// svg++'s libxml2 adapter needs the libxml2 headers first.
#include "OrvexFrame/files/OX_LibXml.h"

#include <boost/array.hpp>
#include <boost/mpl/fold.hpp>
#include <boost/mpl/insert.hpp>
#include <boost/mpl/set.hpp>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <svgpp/policy/xml/libxml2.hpp>
#include <svgpp/svgpp.hpp>

#include "OrvexFrame/std/OX_STD.h"

namespace OX_Svg {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Raised for bad path data: the whole picture is refused.
struct BadPathData : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Every number the picture is built from must be finite: an infinity or a NaN
// reaching the geometry would poison every point derived from it.
void requireFinite(std::initializer_list<double> values, const char* where) {
    for (double v : values)
        if (!std::isfinite(v)) throw BadPathData(std::string("a number that is not finite in ") + where);
}

// A number as the geometry keeps it, a float. One beyond the float range is
// refused before the conversion: converting it is undefined, and an
// optimising compiler may take the converted value to be finite.
float toFloat(double v, const char* where) {
    if (!(std::fabs(v) <= static_cast<double>(std::numeric_limits<float>::max())))
        throw BadPathData(std::string("a number that is not finite in ") + where);
    return static_cast<float>(v);
}

// x' = a x + c y + e, y' = b x + d y + f.
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

    // This transform after `inner`.
    Matrix operator*(const Matrix& inner) const {
        return Matrix{a * inner.a + c * inner.b,     b * inner.a + d * inner.b,     a * inner.c + c * inner.d,
                      b * inner.c + d * inner.d,     a * inner.e + c * inner.f + e, b * inner.e + d * inner.f + f};
    }
    vec2 apply(vec2 p, const char* where) const {
        return vec2{toFloat(a * p.x + c * p.y + e, where), toFloat(b * p.x + d * p.y + f, where)};
    }
    double scale() const { return std::sqrt(std::fabs(a * d - b * c)); }
};

// A paint as written: a colour, none, or a reference to resolve at the end.
struct PaintSpec {
    enum Kind { None, Colour, Reference } kind = None;
    uint32_t rgb = 0;
    std::string id;
};

struct GradientSpec {
    Paint::Kind kind = Paint::LinearGradient;
    std::string href;
    std::vector<Paint::Stop> stops;
};

// What the contexts share while one document is read.
struct Builder {
    Image image;
    size_t segments = 0;  // cubic segments produced so far (capped)
    std::map<std::string, GradientSpec> gradients;
    struct Reference {
        size_t shape;
        bool fill;
        std::string id;
    };
    std::vector<Reference> references;
    double width = -1, height = -1;
    bool haveViewBox = false;
    double viewBox[4] = {0, 0, 0, 0};
};


// The path events ask for arcs as they are written (relative ones made
// absolute); the reader turns them into cubics itself.
struct PathPolicy : svgpp::policy::path::minimal {
    static const bool arc_as_cubic_bezier = false;
};

using Range = boost::iterator_range<const char*>;

std::string text(const Range& r) { return std::string(r.begin(), r.end()); }

constexpr uint32_t rgbOf(int packed) { return static_cast<uint32_t>(packed) & 0xFFFFFFu; }

// The common base of the contexts, so that one error policy serves them all.
struct ContextBase {};

// Svg, groups, defs and shapes: the inherited style, the transform and the
// collected path.
class ElementContext : public ContextBase {
public:
    explicit ElementContext(Builder& b) : builder(b) { fill.kind = PaintSpec::Colour; }
    // A child element: inherits the style and the transform.
    ElementContext(ElementContext& parent)
        : builder(parent.builder),
          fill(parent.fill),
          stroke(parent.stroke),
          strokeWidth(parent.strokeWidth),
          evenOdd(parent.evenOdd),
          opacity(parent.opacity),
          groupId(parent.isGroup && !parent.id.empty() ? parent.id : parent.groupId),
          outer(parent.outer * parent.own),
          hidden(parent.hidden || parent.isDefs) {}

    void on_exit_element() {
        if (paths.empty() || hidden) return;
        const Matrix m = outer * own;
        Shape shape;
        shape.id = id.empty() ? groupId : id;
        shape.opacity = static_cast<float>(opacity);
        shape.strokeWidth = toFloat(strokeWidth * m.scale(), "a transformed stroke width");
        shape.evenOdd = evenOdd;
        const size_t index = builder.image.shapes.size();
        shape.fill = resolveLater(fill, index, true);
        shape.stroke = resolveLater(stroke, index, false);
        for (Path& p : paths) {
            for (vec2& point : p.points) {
                point = m.apply(point, "a transformed path");
            }
            shape.paths.push_back(std::move(p));
        }
        builder.image.shapes.push_back(std::move(shape));
    }

    // ---- Paint, style, identity --------------------------------------------
    void set(svgpp::tag::attribute::fill, svgpp::tag::value::none) { fill = PaintSpec{}; }
    void set(svgpp::tag::attribute::stroke, svgpp::tag::value::none) { stroke = PaintSpec{}; }
    void set(svgpp::tag::attribute::fill, svgpp::tag::value::currentColor) { fill = colour(0); }
    void set(svgpp::tag::attribute::stroke, svgpp::tag::value::currentColor) { stroke = colour(0); }
    void set(svgpp::tag::attribute::fill, int packed) { fill = colour(rgbOf(packed)); }
    void set(svgpp::tag::attribute::stroke, int packed) { stroke = colour(rgbOf(packed)); }
    template <class Icc>
    void set(svgpp::tag::attribute::fill, int packed, Icc const&) {
        fill = colour(rgbOf(packed));
    }
    template <class Icc>
    void set(svgpp::tag::attribute::stroke, int packed, Icc const&) {
        stroke = colour(rgbOf(packed));
    }
    // url(#id), with or without a fallback after it.
    template <class... Fallback>
    void set(svgpp::tag::attribute::fill, svgpp::tag::iri_fragment, Range const& ref, Fallback const&...) {
        fill = reference(ref);
    }
    template <class... Fallback>
    void set(svgpp::tag::attribute::stroke, svgpp::tag::iri_fragment, Range const& ref, Fallback const&...) {
        stroke = reference(ref);
    }
    // A reference into another document is not followed.
    template <class... Fallback>
    void set(svgpp::tag::attribute::fill, Range const&, Fallback const&...) {
        fill = PaintSpec{};
    }
    template <class... Fallback>
    void set(svgpp::tag::attribute::stroke, Range const&, Fallback const&...) {
        stroke = PaintSpec{};
    }
    void set(svgpp::tag::attribute::stroke_width, double width) {
        requireFinite({width}, "a stroke width");
        strokeWidth = width;
    }
    void set(svgpp::tag::attribute::opacity, double value) {
        requireFinite({value}, "an opacity");
        opacity *= std::fmax(0.0, std::fmin(1.0, value));
    }
    void set(svgpp::tag::attribute::fill_rule, svgpp::tag::value::evenodd) { evenOdd = true; }
    void set(svgpp::tag::attribute::fill_rule, svgpp::tag::value::nonzero) { evenOdd = false; }
    void set(svgpp::tag::attribute::id, Range const& value) { id = text(value); }
    // The outermost element's size and viewBox.
    void set(svgpp::tag::attribute::width, double value) {
        requireFinite({value}, "the width");
        builder.width = value;
    }
    void set(svgpp::tag::attribute::height, double value) {
        requireFinite({value}, "the height");
        builder.height = value;
    }
    void set(svgpp::tag::attribute::viewBox, double x, double y, double w, double h) {
        requireFinite({x, y, w, h}, "the viewBox");
        builder.haveViewBox = true;
        builder.viewBox[0] = x;
        builder.viewBox[1] = y;
        builder.viewBox[2] = w;
        builder.viewBox[3] = h;
    }
    // Everything else (stop and gradient attributes outside their elements,
    // inherit, icc colours without a colour) is not used.
    template <class... Args>
    void set(Args const&...) {}

    void transform_matrix(const boost::array<double, 6>& m) {
        requireFinite({m[0], m[1], m[2], m[3], m[4], m[5]}, "a transform");
        own = own * Matrix{m[0], m[1], m[2], m[3], m[4], m[5]};
        requireFinite({own.a, own.b, own.c, own.d, own.e, own.f}, "a transform");
    }

    // ---- Path events (absolute coordinates, quadratics as cubics) ----------
    void path_move_to(double x, double y, svgpp::tag::coordinate::absolute) {
        requireFinite({x, y}, "a path");
        finishSubPath();
        current = Path{};
        current.points.push_back(point(x, y));
        last = current.points.back();
        start = last;
        open = true;
    }
    void path_line_to(double x, double y, svgpp::tag::coordinate::absolute) {
        requireFinite({x, y}, "a path");
        ensureStarted();
        countSegment();
        const vec2 to = point(x, y);
        // A line as a cubic with its controls at a third and two thirds.
        current.points.push_back(last + (to - last) / 3.0f);
        current.points.push_back(to - (to - last) / 3.0f);
        current.points.push_back(to);
        last = to;
    }
    void path_cubic_bezier_to(double x1, double y1, double x2, double y2, double x, double y,
                              svgpp::tag::coordinate::absolute) {
        requireFinite({x1, y1, x2, y2, x, y}, "a path");
        ensureStarted();
        countSegment();
        current.points.push_back(point(x1, y1));
        current.points.push_back(point(x2, y2));
        current.points.push_back(point(x, y));
        last = current.points.back();
    }
    // An arc as the SVG rules define it: a zero radius makes it a straight
    // line, equal end points leave it out, radii too small for the end points
    // grow until they fit. At most five cubics.
    void path_elliptical_arc_to(double rx, double ry, double rotation, bool largeArc, bool sweep, double x, double y,
                                svgpp::tag::coordinate::absolute) {
        requireFinite({rx, ry, rotation, x, y}, "a path");
        ensureStarted();
        const double x1 = last.x, y1 = last.y;
        if (x1 == point(x, y).x && y1 == point(x, y).y) return;
        rx = std::fabs(rx);
        ry = std::fabs(ry);
        if (rx == 0 || ry == 0) return path_line_to(x, y, svgpp::tag::coordinate::absolute());

        const double phi = std::fmod(rotation, 360.0) * (kPi / 180.0);
        const double cosPhi = std::cos(phi), sinPhi = std::sin(phi);
        // The half chord in the ellipse's own axes, divided by the radii (so
        // huge radii cannot overflow a square).
        const double hx = (x1 - x) / 2, hy = (y1 - y) / 2;
        double a = (cosPhi * hx + sinPhi * hy) / rx;
        double b = (-sinPhi * hx + cosPhi * hy) / ry;
        const double lambda = a * a + b * b;
        if (!(lambda > 0) || !std::isfinite(lambda))  // the chord vanishes beside the radii
            return path_line_to(x, y, svgpp::tag::coordinate::absolute());
        double coefficient = 0;
        if (lambda > 1) {
            const double grow = std::sqrt(lambda);
            rx *= grow;
            ry *= grow;
            a /= grow;
            b /= grow;
        } else {
            coefficient = std::sqrt(std::fmax(0.0, (1 - lambda) / lambda));
            if (largeArc == sweep) coefficient = -coefficient;
        }
        // The centre, in the ellipse's axes divided by the radii, then in
        // user space.
        const double cu = coefficient * b, cv = -coefficient * a;
        const double cx = cosPhi * cu * rx - sinPhi * cv * ry + (x1 + x) / 2;
        const double cy = sinPhi * cu * rx + cosPhi * cv * ry + (y1 + y) / 2;
        const double theta1 = std::atan2(b - cv, a - cu);
        double delta = std::atan2(-b - cv, -a - cu) - theta1;
        if (sweep && delta < 0) delta += 2 * kPi;
        if (!sweep && delta > 0) delta -= 2 * kPi;
        if (!std::isfinite(cx + cy + theta1 + delta)) return path_line_to(x, y, svgpp::tag::coordinate::absolute());

        // One piece more than the whole quarter turns it spans (as drawn so
        // far: morph layers rely on the point counts), at most five. An arc
        // of whole quarters (a rounded corner) counts them whole, whatever
        // the rounding of its angles.
        const int pieces = std::clamp(static_cast<int>(std::fabs(delta) / (kPi / 2) + 1.0 + 1e-9), 1, 5);
        const double step = delta / pieces;
        const double handle = 4.0 / 3.0 * std::tan(step / 4);
        // A point of the ellipse and its derivative at angle t.
        const auto at = [&](double t, double& px, double& py, double& dx, double& dy) {
            const double c = std::cos(t), s = std::sin(t);
            px = cx + cosPhi * rx * c - sinPhi * ry * s;
            py = cy + sinPhi * rx * c + cosPhi * ry * s;
            dx = -cosPhi * rx * s - sinPhi * ry * c;
            dy = -sinPhi * rx * s + cosPhi * ry * c;
        };
        double px, py, dx, dy;
        at(theta1, px, py, dx, dy);
        for (int i = 1; i <= pieces; ++i) {
            double qx, qy, ex, ey;
            at(theta1 + step * i, qx, qy, ex, ey);
            if (i == pieces) {
                qx = x;
                qy = y;
            }
            path_cubic_bezier_to(px + handle * dx, py + handle * dy, qx - handle * ex, qy - handle * ey, qx, qy,
                                 svgpp::tag::coordinate::absolute());
            px = qx;
            py = qy;
            dx = ex;
            dy = ey;
        }
    }
    void path_close_subpath() {
        if (!open) return;
        current.closed = true;
        finishSubPath();
        // A command after the close starts from the sub-path's start.
        last = start;
    }
    void path_exit() { finishSubPath(); }

    Builder& builder;
    PaintSpec fill;
    PaintSpec stroke;
    double strokeWidth = 1.0;
    bool evenOdd = false;
    double opacity = 1.0;
    std::string id;
    std::string groupId;
    Matrix outer;  // the parents' transforms
    Matrix own;    // this element's transform
    bool hidden = false;
    bool isDefs = false;
    bool isGroup = false;

private:
    static PaintSpec colour(uint32_t rgb) {
        PaintSpec p;
        p.kind = PaintSpec::Colour;
        p.rgb = rgb;
        return p;
    }
    static PaintSpec reference(Range const& ref) {
        PaintSpec p;
        p.kind = PaintSpec::Reference;
        p.id = text(ref);
        return p;
    }
    Paint resolveLater(const PaintSpec& spec, size_t shape, bool isFill) {
        Paint paint;
        if (spec.kind == PaintSpec::Colour) {
            paint.kind = Paint::Colour;
            paint.rgb = spec.rgb;
        } else if (spec.kind == PaintSpec::Reference) {
            builder.references.push_back(Builder::Reference{shape, isFill, spec.id});
        }
        return paint;
    }
    static vec2 point(double x, double y) {
        return vec2{toFloat(x, "a path (a coordinate beyond the float range)"),
                    toFloat(y, "a path (a coordinate beyond the float range)")};
    }
    void countSegment() {
        if (++builder.segments > kMaxSvgSegments)
            throw BadPathData("more than " + std::to_string(kMaxSvgSegments) + " path segments");
    }
    void ensureStarted() {
        if (open) return;
        current = Path{};
        current.points.push_back(last);
        start = last;
        open = true;
    }
    void finishSubPath() {
        if (open && current.points.size() >= 4) paths.push_back(std::move(current));
        current = Path{};
        open = false;
    }

    std::vector<Path> paths;
    Path current;
    vec2 last{0, 0};
    vec2 start{0, 0};
    bool open = false;
};

// linearGradient and radialGradient: id, href and stops.
class GradientContext : public ContextBase {
public:
    explicit GradientContext(ElementContext& parent) : builder(parent.builder) {}

    void on_exit_element() {
        if (!id.empty()) builder.gradients[id] = spec;
    }
    void set(svgpp::tag::attribute::id, Range const& value) { id = text(value); }
    void set(svgpp::tag::attribute::xlink::href, svgpp::tag::iri_fragment, Range const& ref) { spec.href = text(ref); }
    template <class... Args>
    void set(Args const&...) {}
    void transform_matrix(const boost::array<double, 6>&) {}

    Builder& builder;
    GradientSpec spec;
    std::string id;
};

class StopContext : public ContextBase {
public:
    explicit StopContext(GradientContext& parent) : gradient(parent) {}

    void on_exit_element() {
        const float clamped = static_cast<float>(std::fmax(0.0, std::fmin(1.0, offset)));
        gradient.spec.stops.push_back(Paint::Stop{clamped, rgb});
    }
    void set(svgpp::tag::attribute::offset, double value) { offset = value; }
    void set(svgpp::tag::attribute::stop_color, int packed) { rgb = rgbOf(packed); }
    template <class Icc>
    void set(svgpp::tag::attribute::stop_color, int packed, Icc const&) {
        rgb = rgbOf(packed);
    }
    template <class... Args>
    void set(Args const&...) {}
    void transform_matrix(const boost::array<double, 6>&) {}

    GradientContext& gradient;
    double offset = 0;
    uint32_t rgb = 0;
};

// The context class of each element kind; each takes its parent's context.
// Groups and definitions share the shapes' context class, as the two
// gradient kinds share theirs, and differ only by what their element marks
// on it: the parser's templates are instantiated for every context class
// (its transform, paint and length grammars among them), so each class more
// costs the compiler a copy of them all.
template <class ElementTag>
struct ContextFor {
    using type = ElementContext;
};
template <>
struct ContextFor<svgpp::tag::element::linearGradient> {
    using type = GradientContext;
};
template <>
struct ContextFor<svgpp::tag::element::radialGradient> {
    using type = GradientContext;
};
template <>
struct ContextFor<svgpp::tag::element::stop> {
    using type = StopContext;
};

// What an element marks on its new context.
template <class Context, class ElementTag>
void markElement(Context&, ElementTag) {}
// A group: its id names the shapes inside that have none.
void markElement(ElementContext& c, svgpp::tag::element::g) { c.isGroup = true; }
// Definitions: what they hold is not drawn.
void markElement(ElementContext& c, svgpp::tag::element::defs) { c.isDefs = true; }
void markElement(GradientContext& c, svgpp::tag::element::linearGradient) { c.spec.kind = Paint::LinearGradient; }
void markElement(GradientContext& c, svgpp::tag::element::radialGradient) { c.spec.kind = Paint::RadialGradient; }

// A child element's context, on the stack while the element is read.
template <class ElementTag>
class ChildContext {
public:
    using type = typename ContextFor<ElementTag>::type;

    template <class ParentContext, class XMLElement>
    ChildContext(ParentContext& parent, XMLElement const&) : context_(parent) {
        markElement(context_, ElementTag());
    }
    ChildContext(const ChildContext&) = delete;
    ChildContext& operator=(const ChildContext&) = delete;

    type& get() { return context_; }
    void on_exit_element() { context_.on_exit_element(); }

private:
    type context_;
};

struct ContextFactories {
    template <class ParentContext, class ElementTag>
    struct apply {
        using type = ChildContext<ElementTag>;
    };
};

// Unknown elements and attributes are skipped, as are values that do not
// parse, except path data: a path that cannot be read refuses the picture.
struct LenientErrors {
    using context_type = ContextBase;
    template <class Context, class XMLElement, class Name>
    static bool unknown_element(Context const&, XMLElement const&, Name const&) {
        return true;
    }
    template <class Context, class XMLAttribute, class Name, class Namespace>
    static bool unknown_attribute(Context const&, XMLAttribute const&, Name const&, Namespace,
                                  svgpp::tag::source::attribute) {
        return true;
    }
    template <class Context, class XMLAttribute, class Name>
    static bool unknown_attribute(Context const&, XMLAttribute const&, Name const&, svgpp::tag::source::css) {
        return true;
    }
    template <class Context>
    static bool unexpected_attribute(Context const&, svgpp::detail::attribute_id, svgpp::tag::source::attribute) {
        return true;
    }
    template <class Context, class AttributeTag>
    static bool required_attribute_not_found(Context const&, AttributeTag) {
        return true;
    }
    template <class Context, class AttributeValue>
    static bool parse_failed(Context const&, svgpp::tag::attribute::d, AttributeValue const&) {
        throw BadPathData("bad path data");
    }
    template <class Context, class AttributeValue>
    static bool parse_failed(Context const&, svgpp::tag::attribute::points, AttributeValue const&) {
        throw BadPathData("bad list of points");
    }
    template <class Context, class AttributeTag, class AttributeValue>
    static bool parse_failed(Context const&, AttributeTag, AttributeValue const&) {
        return true;
    }
    template <class Context, class XMLElement>
    static bool unexpected_element(Context const&, XMLElement const&) {
        return true;
    }
    template <class Context, class AttributeTag>
    static bool negative_value(Context const&, AttributeTag) {
        return true;
    }
    using intercepted_exception_type = boost::exception;
    template <class XMLElement>
    static bool add_element_info(intercepted_exception_type&, XMLElement const&) {
        throw;
    }
};

using ProcessedElements =
    boost::mpl::set<svgpp::tag::element::svg, svgpp::tag::element::g, svgpp::tag::element::defs,
                    svgpp::tag::element::path, svgpp::tag::element::rect, svgpp::tag::element::circle,
                    svgpp::tag::element::ellipse, svgpp::tag::element::line, svgpp::tag::element::polyline,
                    svgpp::tag::element::polygon, svgpp::tag::element::linearGradient,
                    svgpp::tag::element::radialGradient, svgpp::tag::element::stop>::type;

using OwnAttributes =
    boost::mpl::set<svgpp::tag::attribute::transform, svgpp::tag::attribute::fill, svgpp::tag::attribute::stroke,
                    svgpp::tag::attribute::stroke_width, svgpp::tag::attribute::opacity,
                    svgpp::tag::attribute::fill_rule, svgpp::tag::attribute::id, svgpp::tag::attribute::offset,
                    svgpp::tag::attribute::stop_color, svgpp::tag::attribute::xlink::href,
                    boost::mpl::pair<svgpp::tag::element::svg, svgpp::tag::attribute::width>,
                    boost::mpl::pair<svgpp::tag::element::svg, svgpp::tag::attribute::height>,
                    boost::mpl::pair<svgpp::tag::element::svg, svgpp::tag::attribute::viewBox>>::type;

using ProcessedAttributes = boost::mpl::fold<svgpp::traits::shapes_attributes_by_element, OwnAttributes,
                                             boost::mpl::insert<boost::mpl::_1, boost::mpl::_2>>::type;

using Traversal = svgpp::document_traversal<
    svgpp::processed_elements<ProcessedElements>, svgpp::processed_attributes<ProcessedAttributes>,
    svgpp::path_policy<PathPolicy>, svgpp::context_factories<ContextFactories>,
    svgpp::error_policy<LenientErrors>>;

using OX_LibXml::ContextFree;
using OX_LibXml::DocFree;
using OX_LibXml::QuietGenericErrors;

// The stops of a gradient, following xlink:href when it has none of its own.
const GradientSpec* findGradient(const Builder& b, const std::string& id) {
    std::string current = id;
    for (int depth = 0; depth < 16; ++depth) {
        const auto it = b.gradients.find(current);
        if (it == b.gradients.end()) return nullptr;
        if (!it->second.stops.empty() || it->second.href.empty()) return &it->second;
        current = it->second.href;
    }
    return nullptr;
}

void resolveReferences(Builder& b) {
    for (const Builder::Reference& r : b.references) {
        Paint& paint = r.fill ? b.image.shapes[r.shape].fill : b.image.shapes[r.shape].stroke;
        const auto own = b.gradients.find(r.id);
        const GradientSpec* stops = findGradient(b, r.id);
        if (own == b.gradients.end() || !stops || stops->stops.empty()) continue;  // none
        paint.kind = own->second.kind;
        paint.stops = stops->stops;
        paint.rgb = paint.stops.front().rgb;
    }
}

// Maps the viewBox onto the size (centred, aspect kept) and settles the size.
void placeViewBox(Builder& b) {
    const double* vb = b.viewBox;
    const bool usableBox = b.haveViewBox && vb[2] > 0 && vb[3] > 0;
    double w = b.width, h = b.height;
    if (!(w > 0)) w = usableBox ? vb[2] : 0;
    if (!(h > 0)) h = usableBox ? vb[3] : 0;
    b.image.width = toFloat(w, "the size (beyond the float range)");
    b.image.height = toFloat(h, "the size (beyond the float range)");
    if (!usableBox || !(w > 0) || !(h > 0)) return;
    const double s = std::fmin(w / vb[2], h / vb[3]);
    const Matrix m{s, 0, 0, s, -vb[0] * s + (w - vb[2] * s) / 2, -vb[1] * s + (h - vb[3] * s) / 2};
    for (Shape& shape : b.image.shapes) {
        shape.strokeWidth = toFloat(shape.strokeWidth * s, "a stroke width in the viewBox");
        for (Path& p : shape.paths)
            for (vec2& point : p.points) {
                point = m.apply(point, "a path in the viewBox");
            }
    }
}

}  // namespace

namespace {

// One segment's box (widened by half the stroke) and the pieces it is drawn in.
struct SegmentBox {
    double left, right, top, bottom, pieces;
};

// Fenwick tree of weights over positions 0..n-1.
class WeightTree {
public:
    explicit WeightTree(size_t n) : sums_(n + 1, 0.0) {}
    void add(size_t at, double weight) {
        for (size_t i = at + 1; i < sums_.size(); i += i & (~i + 1)) sums_[i] += weight;
    }
    // The weights at positions below `end`.
    double below(size_t end) const {
        double sum = 0.0;
        for (size_t i = end; i > 0; i -= i & (~i + 1)) sum += sums_[i];
        return sum;
    }

private:
    std::vector<double> sums_;
};

// The weighted pairs of boxes that overlap, in one sweep from top to bottom:
// a box that starts meets every open box whose horizontal span meets its own
// (all of them but those wholly left or wholly right of it).
double overlappingPairs(const std::vector<SegmentBox>& boxes) {
    std::vector<double> lefts, rights;
    lefts.reserve(boxes.size());
    rights.reserve(boxes.size());
    for (const SegmentBox& b : boxes) {
        lefts.push_back(b.left);
        rights.push_back(b.right);
    }
    std::sort(lefts.begin(), lefts.end());
    std::sort(rights.begin(), rights.end());
    struct Event {
        double y;
        bool opens;
        size_t box;
    };
    std::vector<Event> events;
    events.reserve(2 * boxes.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        events.push_back({boxes[i].top, true, i});
        events.push_back({boxes[i].bottom, false, i});
    }
    // Boxes that touch count as meeting: at one height, openings come first.
    std::sort(events.begin(), events.end(),
              [](const Event& a, const Event& b) { return a.y < b.y || (a.y == b.y && a.opens && !b.opens); });
    const auto index = [](const std::vector<double>& sorted, double x) {
        return static_cast<size_t>(std::lower_bound(sorted.begin(), sorted.end(), x) - sorted.begin());
    };
    WeightTree byLeft(lefts.size()), byRight(rights.size());
    double open = 0.0, pairs = 0.0;
    for (const Event& e : events) {
        const SegmentBox& b = boxes[e.box];
        if (!e.opens) {
            byLeft.add(index(lefts, b.left), -b.pieces);
            byRight.add(index(rights, b.right), -b.pieces);
            open -= b.pieces;
            continue;
        }
        const double whollyLeft = byRight.below(index(rights, b.left));
        const double whollyRight = open - byLeft.below(static_cast<size_t>(
                                              std::upper_bound(lefts.begin(), lefts.end(), b.right) - lefts.begin()));
        pairs += b.pieces * std::fmax(0.0, open - whollyLeft - whollyRight);
        byLeft.add(index(lefts, b.left), b.pieces);
        byRight.add(index(rights, b.right), b.pieces);
        open += b.pieces;
    }
    return pairs;
}

}  // namespace

DrawCost DrawCost::scaled(double scale) const {
    // Rows grow with the scale, and so do the pieces of a curve (with its
    // square root) and with them the weighted pairs.
    const double s = std::fmax(1.0, scale);
    return DrawCost{reach * s, crossings * s, pieces * std::sqrt(s)};
}

bool DrawCost::within(double scale) const {
    const DrawCost c = scaled(scale);
    return c.reach <= kMaxSvgReach && c.crossings <= kMaxSvgCrossings && c.pieces <= kMaxSvgPieces;
}

DrawCost drawCost(const Image& image) {
    DrawCost cost;
    std::vector<SegmentBox> boxes;
    for (const Shape& shape : image.shapes) {
        const double stroke =
            std::isfinite(shape.strokeWidth) ? std::fabs(static_cast<double>(shape.strokeWidth)) : 0.0;
        for (const Path& path : shape.paths) {
            const std::vector<vec2>& p = path.points;
            for (size_t i = 0; i + 3 < p.size(); i += 3) {
                SegmentBox b{p[i].x, p[i].x, p[i].y, p[i].y, 1.0};
                for (size_t k = i + 1; k <= i + 3; ++k) {
                    b.left = std::fmin(b.left, p[k].x);
                    b.right = std::fmax(b.right, p[k].x);
                    b.top = std::fmin(b.top, p[k].y);
                    b.bottom = std::fmax(b.bottom, p[k].y);
                }
                const double reach = std::fmax(b.right - b.left, b.bottom - b.top) + 1.0;
                cost.reach += 2.0 * reach + stroke;
                // A line is one piece; a curve is flattened into more the
                // further it reaches (as the square root of its reach).
                const vec2 chord = p[i + 3] - p[i];
                const double length = std::hypot(chord.x, chord.y);
                const auto offLine = [&](vec2 q) {
                    const vec2 d = q - p[i];
                    return length > 0.0 ? std::fabs(d.x * chord.y - d.y * chord.x) / length : std::hypot(d.x, d.y);
                };
                if (offLine(p[i + 1]) > 0.25 || offLine(p[i + 2]) > 0.25) b.pieces = 1.0 + std::sqrt(reach) / 2.0;
                cost.pieces += b.pieces;
                const double margin = stroke / 2.0 + 0.5;
                b.left -= margin;
                b.right += margin;
                b.top -= margin;
                b.bottom += margin;
                boxes.push_back(b);
            }
        }
    }
    cost.crossings = overlappingPairs(boxes);
    return cost;
}

bool parseSvg(const char* svgText, size_t length, Image& image, std::string* error, const char* source) {
    image = Image{};
    const auto fail = [&](const std::string& why) {
        if (source && *source)
            OX_STD::print("ERROR: SVG not read: %s: %s", source, why.c_str());
        else
            OX_STD::print("ERROR: SVG not read: %s", why.c_str());
        if (error) *error = why;
        image = Image{};
        return false;
    };
    if (!svgText || length == 0) return fail("empty text");
    if (length > kMaxSvgBytes) return fail("text too large");

    xmlInitParser();
    QuietGenericErrors quiet;
    std::unique_ptr<xmlParserCtxt, ContextFree> context(xmlNewParserCtxt());
    if (!context) return fail("out of memory");
    // No network, no external DTD, no entity substitution.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    std::unique_ptr<xmlDoc, DocFree> doc(
        xmlCtxtReadMemory(context.get(), svgText, static_cast<int>(length), nullptr, nullptr, options));
    if (!doc) {
        const xmlError* last = xmlCtxtGetLastError(context.get());
        return fail(last && last->message ? std::string(last->message) : "not well-formed XML");
    }
    xmlNode* root = xmlDocGetRootElement(doc.get());
    if (!root || std::strcmp(reinterpret_cast<const char*>(root->name), "svg") != 0) return fail("no svg element");

    Builder builder;
    try {
        ElementContext rootContext(builder);
        if (!Traversal::load_document(root, rootContext)) return fail("the document could not be read");
        resolveReferences(builder);
        placeViewBox(builder);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    if (const DrawCost cost = drawCost(builder.image); !cost.within()) {
        char text[240];
        std::snprintf(text, sizeof text,
                      "too much to draw (segments reaching across %.0f pixels, at most %.0f; %.0f crossing pairs, "
                      "at most %.0f; %.0f pieces, at most %.0f)",
                      cost.reach, kMaxSvgReach, cost.crossings, kMaxSvgCrossings, cost.pieces, kMaxSvgPieces);
        return fail(text);
    }
    image = std::move(builder.image);
    return true;
}

}  // namespace OX_Svg
