velorin_fuzz(patchtext SOURCES patchtext_fuzz.cpp DEPS velorin_params velorin_manager)
target_include_directories(velorin_fuzz_patchtext PRIVATE ${PROJECT_SOURCE_DIR}/tests/OrvexFrame/params)
