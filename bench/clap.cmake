velorin_bench(clap SOURCES clap_bench.cpp DEPS velorin_oxclap velorin_claphost)
add_dependencies(velorin_bench_clap velorin_bundle)
target_compile_definitions(velorin_bench_clap PRIVATE VELORIN_CLAP_PATH="$<TARGET_FILE:velorin_bundle>")
