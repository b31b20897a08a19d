velorin_bench(wavefile SOURCES wavefile_bench.cpp DEPS velorin_script)
