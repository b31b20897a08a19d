#pragma once
// The platform's double-precision geometry (what the drawing and window
// layers take); the framework's own geometry is float.

namespace platform::os {

struct Point {
    double x = 0, y = 0;
};
struct Size {
    double width = 0, height = 0;
};
struct Rect {
    Point origin;
    Size size;
};

}  // namespace platform::os
