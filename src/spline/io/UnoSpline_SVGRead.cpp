#include "spline/io/UnoSpline_SVGRead.h"

#include <memory>
#include <vector>

#include "skin/OX_View_SVG.h"
#include "spline/UnoSpline_SVG.h"

namespace UnoSpline {

Array fromSVGText(const std::string& text) {
    std::vector<SVGShape> shapes;
    float height = 0.0f;
    {
        // The graphic lives only while its shapes are copied out.
        const auto svg = std::make_unique<OX_View_SVG>(text);
        height = svg->getImageHeight();
        for (const OX_View_SVG::Layer& layer : svg->getLayers()) {
            SVGShape& shape = shapes.emplace_back();
            shape.name = layer.name;
            for (const OX_View_SVG::Path& path : layer.paths) shape.paths.push_back(path.points);
        }
    }
    return fromSVGShapes(shapes, height);
}

}  // namespace UnoSpline
