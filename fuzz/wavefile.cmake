velorin_fuzz(wavefile SOURCES wavefile_fuzz.cpp DEPS velorin_script)
