velorin_fuzz(modulegroups SOURCES modulegroups_fuzz.cpp DEPS velorin_view)
