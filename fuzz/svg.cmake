velorin_fuzz(svg SOURCES svg_fuzz.cpp DEPS velorin_skin)
