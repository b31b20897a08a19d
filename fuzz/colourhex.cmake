velorin_fuzz(colourhex SOURCES colourhex_fuzz.cpp DEPS velorin_view)
