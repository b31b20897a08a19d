#pragma once
// Helpers of the renderer tests: reading pixels and comparing whole surfaces
// with golden PNGs.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "GoldenImage.h"
#include "OX_View/graphics/OX_Context.h"

namespace velorin::test {

struct Pixel {
    int r, g, b, a;
    bool operator==(const Pixel&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Pixel& p) {
    return os << "(" << p.r << "," << p.g << "," << p.b << "," << p.a << ")";
}

inline Pixel pixelAt(OX_Context& c, int x, int y) {
    const OX_PackedColour p = c.getPixels()[y * c.getRowLength() + x];
    return Pixel{p.r, p.g, p.b, p.a};
}

inline SurfaceView viewOf(OX_Context& c) {
    return SurfaceView{reinterpret_cast<const uint8_t*>(c.getPixels()), c.getWidth(), c.getHeight(),
                       c.getRowLength()};
}

// Appends a gradient element to `gradient` and returns it.
inline OX_Colour* addGradientElement(OX_Colour* gradient, const char* name, uint32_t rgba, float location) {
    auto* element = new OX_Colour(gradient->getViewMan(), name, rgba);
    element->setElement(true);
    element->setLocation(location);
    gradient->addChild(element);
    return element;
}

// The golden comparison of the renderer's tests: fixtures under "gfx/".
inline ::testing::AssertionResult looksLike(OX_Context& c, const std::string& name, int tolerance = 2) {
    return matchesGolden(viewOf(c), "gfx/" + name + ".png", tolerance);
}

}  // namespace velorin::test
