velorin_bench(render SOURCES render_bench.cpp DEPS velorin_manager)
