# Helpers that give every area the same shape: one static library per source
# folder (its .cpp files, not recursive) and one test executable per area.

# velorin_library(<area> [SUBDIRS <folders...>] [DEPS <targets...>])
# SUBDIRS: folders below the current one whose sources belong to the same
# library (the GUI framework's graphics and controls).
function(velorin_library area)
  cmake_parse_arguments(A "" "" "SUBDIRS;DEPS" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(dir ${A_SUBDIRS})
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  endforeach()
  file(GLOB srcs CONFIGURE_DEPENDS ${globs})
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

# velorin_embed_text(<target> <file> HEADER <include> NAMESPACE <name>)
# Compiles the bytes of <file> (relative to the project root) into <target>
# as <name>::text() and <name>::length(), declared in <include>: the build
# writes the source from the file whenever the file changes, so the file
# stays the one copy (the default patch is data/Default.vxp, nothing else).
function(velorin_embed_text target file)
  cmake_parse_arguments(A "" "HEADER;NAMESPACE" "" ${ARGN})
  set(in ${PROJECT_SOURCE_DIR}/${file})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/embedded/${A_NAMESPACE}.cpp)
  set(script ${PROJECT_SOURCE_DIR}/cmake/VelorinEmbedText.cmake)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DIN=${in} -DOUT=${out} -DHEADER=${A_HEADER} -DNAMESPACE=${A_NAMESPACE} -DNAME=${file}
            -P ${script}
    DEPENDS ${in} ${script}
    COMMENT "Embedding ${file}")
  target_sources(${target} PRIVATE ${out})
endfunction()

add_custom_target(velorin_threads_tests)

# velorin_test(<area> [FOLDERS <subfolders...>] DEPS <targets...>)
# Builds velorin_<area>_tests from the .cpp files of the current folder and of
# the FOLDERS named (subfolders without a CMakeLists.txt of their own). Files
# named *_threads_test.cpp form a second executable, velorin_<area>_threads_tests,
# whose tests carry the label "threads" and also run in the ThreadSanitizer tree.
function(velorin_test area)
  cmake_parse_arguments(A "" "" "DEPS;FOLDERS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB thread_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_threads_test.cpp)
  foreach(f ${A_FOLDERS})
    file(GLOB more CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${f}/*.cpp)
    file(GLOB more_threads CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${f}/*_threads_test.cpp)
    list(APPEND srcs ${more})
    list(APPEND thread_srcs ${more_threads})
  endforeach()
  if(thread_srcs)
    list(REMOVE_ITEM srcs ${thread_srcs})
  endif()
  if(srcs)
    _velorin_test_exe(velorin_${area}_tests "" "${srcs}" "${A_DEPS}")
    if(A_FOLDERS)
      # The group folders batch together, as one folder would.
      set_property(TARGET velorin_${area}_tests PROPERTY VELORIN_UNITY_ROOTS ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
  endif()
  if(thread_srcs)
    _velorin_test_exe(velorin_${area}_threads_tests threads "${thread_srcs}" "${A_DEPS}")
    if(A_FOLDERS)
      set_property(TARGET velorin_${area}_threads_tests PROPERTY VELORIN_UNITY_ROOTS ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    add_dependencies(velorin_threads_tests velorin_${area}_threads_tests)
  endif()
endfunction()

function(_velorin_test_exe exe label srcs deps)
  add_executable(${exe} ${srcs})
  velorin_unity(${exe})
  if(CMAKE_BUILD_TYPE STREQUAL "Release")
    # The optimised tree is there for the product's code, which its libraries
    # compile with the release flags. The tests' own code (GoogleTest's macros
    # above all) costs four times the compile time at -O2 as at -O1 and gains
    # nothing from it; -O1 still optimises, so what optimisation brings out in
    # a fixture shows.
    target_compile_options(${exe} PRIVATE -O1)
  endif()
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

# velorin_check_library_graph(): prints the graph of every library target of
# the project (made by velorin_library or not, under src/, tools/, tests/ and
# bench/) bottom to top and fails the configuration when two libraries depend
# on each other, directly or through others. The linker accepts cycles among
# static libraries, so without this check layers would knot together
# unnoticed; the message names the path that closes the cycle. Called once,
# after every folder has made its targets.
function(velorin_check_library_graph)
  _velorin_collect_targets("${PROJECT_SOURCE_DIR}" targets)
  set(libraries)
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type MATCHES "^(STATIC|SHARED|MODULE|OBJECT|INTERFACE)_LIBRARY$")
      list(APPEND libraries ${t})
    endif()
  endforeach()
  foreach(lib ${libraries})
    set(links)
    foreach(p LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(v ${lib} ${p})
      if(v)
        list(APPEND links ${v})
      endif()
    endforeach()
    set(deps)
    foreach(l ${links})
      # A static library's private links show as $<LINK_ONLY:...>.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
      if(l IN_LIST libraries AND NOT l STREQUAL lib AND NOT l IN_LIST deps)
        list(APPEND deps ${l})
      endif()
    endforeach()
    list(SORT deps)
    set_property(GLOBAL PROPERTY _VELORIN_DEPS_${lib} "${deps}")
  endforeach()
  foreach(lib ${libraries})
    _velorin_visit_library(${lib} "")
  endforeach()
  # Bottom to top: a library's level is one above the highest it links.
  set(lines)
  foreach(lib ${libraries})
    get_property(level GLOBAL PROPERTY _VELORIN_LEVEL_${lib})
    get_property(deps GLOBAL PROPERTY _VELORIN_DEPS_${lib})
    string(REPLACE ";" " " deps "${deps}")
    if(level LESS 10)
      set(level "0${level}")
    endif()
    list(APPEND lines "${level} ${lib}: ${deps}")
  endforeach()
  list(SORT lines)
  list(LENGTH libraries count)
  message(STATUS "Library graph, ${count} libraries, bottom to top (level, library: the libraries it links); no cycle:")
  foreach(line ${lines})
    message(STATUS "  ${line}")
  endforeach()
endfunction()

function(_velorin_collect_targets dir out)
  get_property(found DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    _velorin_collect_targets("${sub}" below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(_velorin_visit_library lib path)
  get_property(state GLOBAL PROPERTY _VELORIN_VISIT_${lib})
  if(state STREQUAL "done")
    return()
  endif()
  set(next ${path})
  list(APPEND next ${lib})
  if(state STREQUAL "open")
    list(FIND next ${lib} first)
    list(SUBLIST next ${first} -1 cycle)
    string(REPLACE ";" " -> " chain "${cycle}")
    message(FATAL_ERROR "The libraries depend on each other in a cycle: ${chain}")
  endif()
  set_property(GLOBAL PROPERTY _VELORIN_VISIT_${lib} open)
  get_property(deps GLOBAL PROPERTY _VELORIN_DEPS_${lib})
  set(level 0)
  foreach(dep ${deps})
    _velorin_visit_library(${dep} "${next}")
    get_property(below GLOBAL PROPERTY _VELORIN_LEVEL_${dep})
    if(below GREATER_EQUAL level)
      math(EXPR level "${below} + 1")
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY _VELORIN_LEVEL_${lib} ${level})
  set_property(GLOBAL PROPERTY _VELORIN_VISIT_${lib} done)
endfunction()
