velorin_bench(budget SOURCES budget_bench.cpp DEPS velorin_oxclap velorin_claphost Boost::filesystem ZLIB::ZLIB)
# The product's skin and factory presets, copied from the staged data folder.
add_dependencies(velorin_bench_budget velorin_data)
# The curve actions add the tests' curve editor overlay to a copy of the skin.
target_compile_definitions(velorin_bench_budget PRIVATE VELORIN_DATA_STAGE="${VELORIN_DATA_STAGE}"
                           VELORIN_PRESETS_STAGE="${VELORIN_PRESETS_STAGE}"
                           VELORIN_EDITOR_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures/editor")
target_include_directories(velorin_bench_budget PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
