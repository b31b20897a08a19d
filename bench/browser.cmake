velorin_bench(browser SOURCES browser_bench.cpp DEPS velorin_oxclap velorin_claphost Boost::filesystem)
add_dependencies(velorin_bench_browser velorin_data)
target_compile_definitions(velorin_bench_browser PRIVATE VELORIN_DATA_STAGE="${VELORIN_DATA_STAGE}"
                           VELORIN_PRESETS_STAGE="${VELORIN_PRESETS_STAGE}")
