velorin_bench(spline SOURCES spline_bench.cpp DEPS velorin_spline)
