velorin_fuzz(propertylist SOURCES propertylist_fuzz.cpp DEPS velorin_files)
