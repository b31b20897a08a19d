velorin_bench(spline_editor SOURCES spline_editor_bench.cpp
              DEPS velorin_spline_editor velorin_view velorin_viewregistry)
