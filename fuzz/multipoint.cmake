velorin_fuzz(multipoint SOURCES multipoint_fuzz.cpp DEPS velorin_view)
