velorin_bench(script SOURCES script_bench.cpp DEPS velorin_script)
