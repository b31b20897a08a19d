velorin_bench(params SOURCES params_bench.cpp DEPS velorin_params velorin_manager)
