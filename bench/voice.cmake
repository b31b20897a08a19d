velorin_bench(voice SOURCES voice_bench.cpp DEPS velorin_voice velorin_manager)
