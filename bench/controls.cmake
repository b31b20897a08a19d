velorin_bench(controls SOURCES controls_bench.cpp DEPS velorin_view)
