velorin_bench(patchtext SOURCES patchtext_bench.cpp DEPS velorin_params velorin_manager)
target_include_directories(velorin_bench_patchtext PRIVATE ${PROJECT_SOURCE_DIR}/tests/OrvexFrame/params)
