velorin_fuzz(tagsdatabase SOURCES tagsdatabase_fuzz.cpp DEPS velorin_presets)
