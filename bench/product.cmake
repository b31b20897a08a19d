# The engine stores its settings and presets under the XDG folders: the
# tests' environment points them at a temporary folder, so a run never
# touches the real home folder. The factory bank is read from the sources.
velorin_bench(product SOURCES product_bench.cpp ${PROJECT_SOURCE_DIR}/tests/support/TestEnv.cpp DEPS velorin_renderhost)
target_compile_definitions(velorin_bench_product PRIVATE VELORIN_FACTORY_DATA="${PROJECT_SOURCE_DIR}/data")
