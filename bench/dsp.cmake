velorin_bench(dsp SOURCES dsp_bench.cpp DEPS velorin_dsp)
