velorin_bench(std_text SOURCES std_text_bench.cpp DEPS velorin_std)
