velorin_bench(editor SOURCES editor_bench.cpp DEPS velorin_oxclap velorin_claphost Boost::filesystem)
target_compile_definitions(velorin_bench_editor PRIVATE VELORIN_DATA_STAGE="${VELORIN_DATA_STAGE}"
                                                        VELORIN_PRESETS_STAGE="${VELORIN_PRESETS_STAGE}")
add_dependencies(velorin_bench_editor velorin_data)
