velorin_bench(wires SOURCES wires_bench.cpp DEPS velorin_view velorin_viewcontrols)
