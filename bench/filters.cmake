velorin_bench(filters SOURCES filters_bench.cpp DEPS velorin_view velorin_viewcontrols)
