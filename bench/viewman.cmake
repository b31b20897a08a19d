velorin_bench(viewman SOURCES viewman_bench.cpp DEPS velorin_view)
