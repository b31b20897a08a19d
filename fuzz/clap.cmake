velorin_fuzz(clap SOURCES clap_fuzz.cpp DEPS velorin_oxclap velorin_claphost)
