velorin_fuzz(presetsearch SOURCES presetsearch_fuzz.cpp DEPS velorin_presets)
