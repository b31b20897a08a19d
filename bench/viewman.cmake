velorin_bench(viewman SOURCES viewman_bench.cpp DEPS velorin_view velorin_viewregistry)
target_compile_definitions(velorin_bench_viewman PRIVATE VELORIN_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
