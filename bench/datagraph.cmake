velorin_bench(datagraph SOURCES datagraph_bench.cpp DEPS velorin_view)
