velorin_fuzz(presetmeta SOURCES presetmeta_fuzz.cpp DEPS velorin_presets)
