velorin_bench(archives SOURCES archives_bench.cpp DEPS velorin_archives)
