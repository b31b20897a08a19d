velorin_fuzz(nks_file SOURCES nks_file_fuzz.cpp DEPS velorin_nks)
