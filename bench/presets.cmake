velorin_bench(presets SOURCES presets_bench.cpp DEPS velorin_presets)
