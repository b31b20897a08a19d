velorin_bench(wavescript SOURCES wavescript_bench.cpp DEPS velorin_script)
