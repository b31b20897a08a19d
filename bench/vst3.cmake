velorin_bench(vst3 SOURCES vst3_bench.cpp ${PROJECT_SOURCE_DIR}/tests/OX_VST3/host/Vst3TestHost.cpp
              DEPS velorin_oxvst3 velorin_toolkit ${CMAKE_DL_LIBS})
target_include_directories(velorin_bench_vst3 PRIVATE ${PROJECT_SOURCE_DIR}/tests/OX_VST3/host)
