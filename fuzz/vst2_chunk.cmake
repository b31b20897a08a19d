velorin_fuzz(vst2_chunk SOURCES vst2_chunk_fuzz.cpp DEPS velorin_oxvstcommon)
