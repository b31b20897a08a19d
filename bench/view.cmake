velorin_bench(view SOURCES view_bench.cpp DEPS velorin_view)
