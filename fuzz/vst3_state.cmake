velorin_fuzz(vst3_state SOURCES vst3_state_fuzz.cpp DEPS velorin_oxvst3)
