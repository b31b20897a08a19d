velorin_bench(engine SOURCES engine_bench.cpp DEPS velorin_manager)
