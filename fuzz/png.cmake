velorin_fuzz(png SOURCES png_fuzz.cpp DEPS velorin_platform_cairo)
