velorin_bench(osc SOURCES osc_bench.cpp DEPS velorin_product)
