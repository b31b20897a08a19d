velorin_fuzz(curves SOURCES curves_fuzz.cpp DEPS velorin_spline_io)
