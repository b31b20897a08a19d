/*
 * Copies a parsed SVG graphic into plain shapes, one per layer, and leaves building the curve to
 * fromSVGShapes; text is parsed first, then takes the same route.
 */
#include "spline/io/UnoSpline_SVGRead.h"

#include <memory>
#include <vector>

#include "skin/OX_View_SVG.h"
#include "spline/UnoSpline_SVG.h"

namespace UnoSpline {

Array fromSVGShape(const OX_View_SVG& svg) {
    std::vector<SVGShape> shapes;
    for (const OX_View_SVG::Layer& layer : svg.getLayers()) {
        // A layer without paths still adds its named, empty shape.
        SVGShape& shape = shapes.emplace_back();
        shape.name = layer.name;
        for (const OX_View_SVG::Path& path : layer.paths) shape.paths.push_back(path.points);
    }
    return fromSVGShapes(shapes, svg.getImageHeight());
}

Array fromSVGText(const std::string& text) {
    // The graphic lives only while its shapes are read.
    const auto svg = std::make_unique<OX_View_SVG>(text);
    return fromSVGShape(*svg);
}

}  // namespace UnoSpline
