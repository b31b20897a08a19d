velorin_fuzz(midifile SOURCES midifile_fuzz.cpp DEPS velorin_midifile)
