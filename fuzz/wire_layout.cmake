velorin_fuzz(wire_layout SOURCES wire_layout_fuzz.cpp DEPS velorin_view)
