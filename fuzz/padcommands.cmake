velorin_fuzz(padcommands SOURCES padcommands_fuzz.cpp DEPS velorin_view)
