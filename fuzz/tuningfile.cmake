velorin_fuzz(tuningfile SOURCES tuningfile_fuzz.cpp DEPS velorin_voice)
