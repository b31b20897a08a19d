velorin_fuzz(dialogs SOURCES dialogs_fuzz.cpp DEPS velorin_view velorin_viewregistry)
