velorin_bench(product SOURCES product_bench.cpp DEPS velorin_renderhost)
