velorin_bench(skin SOURCES skin_bench.cpp DEPS velorin_skin velorin_platform_cairo)
