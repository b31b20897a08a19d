velorin_fuzz(eqframes SOURCES eqframes_fuzz.cpp DEPS velorin_spline_editor)
