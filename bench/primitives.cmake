velorin_bench(primitives SOURCES primitives_bench.cpp DEPS velorin_view)
