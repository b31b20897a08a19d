velorin_bench(modsrc SOURCES modsrc_bench.cpp DEPS velorin_product)
