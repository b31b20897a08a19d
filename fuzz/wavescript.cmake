velorin_fuzz(wavescript SOURCES wavescript_fuzz.cpp DEPS velorin_script)
