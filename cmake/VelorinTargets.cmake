# Helpers that give every area the same shape: one static library per source
# folder (its .cpp files, not recursive) and one test executable per area.

# velorin_library(<area> [DEPS <targets...>] [CYCLE_DEPS <areas...>])
# CYCLE_DEPS are linked like DEPS but left out of the cycle check: a cycle
# that is known and waits to be untied, named where it is made.
function(velorin_library area)
  cmake_parse_arguments(A "" "" "DEPS;CYCLE_DEPS" ${ARGN})
  set_property(GLOBAL APPEND PROPERTY VELORIN_AREAS velorin_${area})
  set_property(GLOBAL PROPERTY VELORIN_AREA_DEPS_velorin_${area} "${A_DEPS}")
  list(APPEND A_DEPS ${A_CYCLE_DEPS})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT srcs)
    # An area whose sources are still to come.
    add_library(velorin_${area} INTERFACE)
    target_include_directories(velorin_${area} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(velorin_${area} INTERFACE ${A_DEPS})
    return()
  endif()
  add_library(velorin_${area} STATIC ${srcs})
  velorin_unity(velorin_${area})
  target_include_directories(velorin_${area} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(velorin_${area} PUBLIC ${A_DEPS})
endfunction()

add_custom_target(velorin_threads_tests)

# velorin_test(<area> DEPS <targets...>)
# Builds velorin_<area>_tests from the .cpp files of the current folder. Files
# named *_threads_test.cpp form a second executable, velorin_<area>_threads_tests,
# whose tests carry the label "threads" and also run in the ThreadSanitizer tree.
function(velorin_test area)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB thread_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_threads_test.cpp)
  if(thread_srcs)
    list(REMOVE_ITEM srcs ${thread_srcs})
  endif()
  if(srcs)
    _velorin_test_exe(velorin_${area}_tests "" "${srcs}" "${A_DEPS}")
  endif()
  if(thread_srcs)
    _velorin_test_exe(velorin_${area}_threads_tests threads "${thread_srcs}" "${A_DEPS}")
    add_dependencies(velorin_threads_tests velorin_${area}_threads_tests)
  endif()
endfunction()

function(_velorin_test_exe exe label srcs deps)
  add_executable(${exe} ${srcs})
  velorin_unity(${exe})
  target_link_libraries(${exe} PRIVATE ${deps} velorin_testmain)
  if(label)
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 600 LABELS ${label})
  else()
    gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                         PROPERTIES TIMEOUT 600)
  endif()
endfunction()

add_custom_target(velorin_benches)

# velorin_bench(<name> SOURCES <files...> DEPS <targets...>)
function(velorin_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(velorin_bench_${name} ${A_SOURCES})
  target_link_libraries(velorin_bench_${name} PRIVATE ${A_DEPS} benchmark::benchmark benchmark::benchmark_main)
  add_dependencies(velorin_benches velorin_bench_${name})
endfunction()

# velorin_check_area_cycles(): fails the configuration when the area
# libraries depend on each other in a cycle. The linker accepts cycles among
# static libraries, so without this check layers would knot together
# unnoticed; the message names the path that closes the cycle.
function(velorin_check_area_cycles)
  get_property(areas GLOBAL PROPERTY VELORIN_AREAS)
  foreach(area ${areas})
    _velorin_visit_area(${area} "")
  endforeach()
endfunction()

function(_velorin_visit_area area path)
  get_property(state GLOBAL PROPERTY _VELORIN_VISIT_${area})
  if(state STREQUAL "done")
    return()
  endif()
  set(next ${path})
  list(APPEND next ${area})
  if(state STREQUAL "open")
    list(FIND next ${area} first)
    list(SUBLIST next ${first} -1 cycle)
    string(REPLACE ";" " -> " chain "${cycle}")
    message(FATAL_ERROR "The area libraries depend on each other in a cycle: ${chain}")
  endif()
  set_property(GLOBAL PROPERTY _VELORIN_VISIT_${area} open)
  get_property(areas GLOBAL PROPERTY VELORIN_AREAS)
  get_property(deps GLOBAL PROPERTY VELORIN_AREA_DEPS_${area})
  foreach(dep ${deps})
    if(dep IN_LIST areas)
      _velorin_visit_area(${dep} "${next}")
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY _VELORIN_VISIT_${area} done)
endfunction()
