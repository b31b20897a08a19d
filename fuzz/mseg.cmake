velorin_fuzz(mseg SOURCES mseg_fuzz.cpp DEPS velorin_view velorin_viewcontrols)
