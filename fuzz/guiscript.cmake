velorin_fuzz(guiscript SOURCES guiscript_fuzz.cpp DEPS velorin_view)
