velorin_bench(effects SOURCES effects_bench.cpp DEPS velorin_product)
