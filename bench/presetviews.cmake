velorin_bench(presetviews SOURCES presetviews_bench.cpp DEPS velorin_presetviews Boost::filesystem)
