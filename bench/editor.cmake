velorin_bench(editor SOURCES editor_bench.cpp DEPS velorin_oxclap velorin_claphost Boost::filesystem)
target_compile_definitions(velorin_bench_editor PRIVATE VELORIN_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
