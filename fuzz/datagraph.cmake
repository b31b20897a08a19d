velorin_fuzz(datagraph SOURCES datagraph_fuzz.cpp DEPS velorin_view)
