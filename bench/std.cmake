velorin_bench(std SOURCES std_bench.cpp DEPS velorin_std)
