velorin_fuzz(skinscript SOURCES skinscript_fuzz.cpp DEPS velorin_skin)
