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
    _velorin_record_folders(velorin_${area} "${A_SUBDIRS}")
    return()
  endif()
  add_library(velorin_${area} STATIC ${srcs})
  velorin_unity(velorin_${area})
  velorin_function_sections(velorin_${area})
  target_include_directories(velorin_${area} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(velorin_${area} PUBLIC ${A_DEPS})
  _velorin_record_folders(velorin_${area} "${A_SUBDIRS}")
endfunction()

# velorin_function_sections(<target>): in the Release tree (the one users
# get), where lld links, every function and every datum of the target's
# sources goes into a section of its own, so that the link can place the
# functions a resting block runs side by side, and the globals and constants
# it reads (cmake/VelorinCodeOrder.cmake), and
# VELORIN_LINK_ORDERS_CODE tells the sources so (OrvexFrame/std/OX_HotPath.h:
# no shared section then). Deferred like the unity batches, so it
# sees the batches and the source properties the folder sets after making the
# target: a source with VELORIN_WHOLE_TEXT set keeps one text section (the
# oscillator kernel's group files, minutes each to compile, whose instances
# are templates with sections of their own anyway; a change of their flags
# would compile them all again).
function(velorin_function_sections target)
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Release" OR NOT VELORIN_LLD)
    return()
  endif()
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _velorin_function_sections_apply [[${target}]])")
endfunction()

function(_velorin_function_sections_apply target)
  get_target_property(srcs ${target} SOURCES)
  get_target_property(srcdir ${target} SOURCE_DIR)
  foreach(s ${srcs})
    if(s MATCHES "^\\$<" OR NOT s MATCHES "\\.(c|cpp)$")
      continue()
    endif()
    get_filename_component(abs "${s}" ABSOLUTE BASE_DIR "${srcdir}")
    get_source_file_property(whole "${abs}" VELORIN_WHOLE_TEXT)
    if(NOT whole)
      set_property(SOURCE "${abs}" APPEND PROPERTY COMPILE_OPTIONS -ffunction-sections -fdata-sections)
      set_property(SOURCE "${abs}" APPEND PROPERTY COMPILE_DEFINITIONS VELORIN_LINK_ORDERS_CODE)
    endif()
  endforeach()
endfunction()

# The folders whose headers and sources make the library (for the include
# check of velorin_check_library_graph).
function(_velorin_record_folders target subdirs)
  set(folders ${CMAKE_CURRENT_SOURCE_DIR})
  foreach(dir ${subdirs})
    list(APPEND folders ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
  endforeach()
  set_property(TARGET ${target} PROPERTY VELORIN_FOLDERS ${folders})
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
add_custom_target(velorin_golden_tests)
# The test programs whose results can change with optimisation (label "opt"):
# the optimised tree of scripts/test builds and runs only these.
add_custom_target(velorin_opt_tests)
# "opt" leaves the other test programs out of the default build (they stay
# targets, built on request): the optimised tree of scripts/test, whose CTest
# runs only the tests labelled "opt".
set(VELORIN_TEST_PROGRAMS "all" CACHE STRING "Test programs the default build makes: all, or opt (those labelled opt)")
set_property(CACHE VELORIN_TEST_PROGRAMS PROPERTY STRINGS all opt)
if(NOT VELORIN_TEST_PROGRAMS MATCHES "^(all|opt)$")
  message(FATAL_ERROR "VELORIN_TEST_PROGRAMS is all or opt, not '${VELORIN_TEST_PROGRAMS}'")
endif()

# velorin_test(<area> [OPTIMISED] [FOLDERS <subfolders...>] DEPS <targets...>
#              [NOT_THREADS <targets...>])
# Builds velorin_<area>_tests from the .cpp files of the current folder and of
# the FOLDERS named (subfolders without a CMakeLists.txt of their own). Files
# named *_threads_test.cpp form a second executable, velorin_<area>_threads_tests,
# whose tests carry the label "threads" and also run in the ThreadSanitizer tree.
# It links DEPS but those named in NOT_THREADS: libraries only the other
# program uses, which the ThreadSanitizer tree (it builds the threads
# programs alone) would otherwise compile for nothing.
#
# OPTIMISED: the program's results can depend on optimisation (numerics,
# renders, host behaviour, timing): its tests carry the label "opt" and run
# in the optimised tree as well. Programs comparing golden pictures and the
# threads programs carry it too (pictures and races are what optimisation
# changes first). docs/BUILD-AND-TEST.md, "Test labels".
function(velorin_test area)
  cmake_parse_arguments(A "OPTIMISED" "" "DEPS;FOLDERS;NOT_THREADS" ${ARGN})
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
  set(opt)
  if(A_OPTIMISED)
    set(opt opt)
  endif()
  if(srcs)
    _velorin_test_exe(velorin_${area}_tests "${opt}" "${srcs}" "${A_DEPS}")
    if(A_FOLDERS)
      # The group folders batch together, as one folder would.
      set_property(TARGET velorin_${area}_tests PROPERTY VELORIN_UNITY_ROOTS ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
  endif()
  if(thread_srcs)
    set(thread_deps ${A_DEPS})
    foreach(dep ${A_NOT_THREADS})
      if(NOT dep IN_LIST A_DEPS)
        message(FATAL_ERROR "velorin_test(${area}): NOT_THREADS names ${dep}, which is not in DEPS")
      endif()
      list(REMOVE_ITEM thread_deps ${dep})
    endforeach()
    _velorin_test_exe(velorin_${area}_threads_tests "threads;opt" "${thread_srcs}" "${thread_deps}")
    if(A_FOLDERS)
      set_property(TARGET velorin_${area}_threads_tests PROPERTY VELORIN_UNITY_ROOTS ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    add_dependencies(velorin_threads_tests velorin_${area}_threads_tests)
  endif()
endfunction()

function(_velorin_test_exe exe label srcs deps)
  add_executable(${exe} ${srcs})
  set_property(TARGET ${exe} PROPERTY VELORIN_UNITY_BATCH ${VELORIN_UNITY_TEST_BATCH})
  velorin_unity(${exe})
  if(CMAKE_BUILD_TYPE STREQUAL "Release")
    # The optimised tree is there for the product's code, which its libraries
    # compile with the release flags. The tests' own code (GoogleTest's macros
    # above all) gains nothing from it and compiles at -Og: a third less
    # compile time than -O1 (a batch of the CLAP tests 31.6 -> 22.2 CPU s),
    # no more than -O0, while the fixtures' loops still run optimised.
    target_compile_options(${exe} PRIVATE -Og)
  endif()
  if(VELORIN_SANITIZE STREQUAL "address")
    # The address checker's use-after-scope guards poison and unpoison every
    # scoped local; GoogleTest's assertions make a temporary scope of each,
    # so in a test batch they are a fifth of the compile time (two fifths in
    # the largest control-test batch). The tests' own code goes without
    # them; the product's libraries keep them, and every other check
    # (heap, stack and global overflows, use after free, leaks) stays.
    target_compile_options(${exe} PRIVATE -fno-sanitize-address-use-after-scope)
  endif()
  target_link_libraries(${exe} PRIVATE ${deps} velorin_testmain)
  set(labels ${label})
  if("velorin_testgolden" IN_LIST deps)
    # Its tests compare pictures with golden PNGs, which scripts/regen
    # rewrites (ctest -L golden with VELORIN_UPDATE_GOLDEN=1).
    list(APPEND labels golden opt)
    add_dependencies(velorin_golden_tests ${exe})
  endif()
  list(REMOVE_DUPLICATES labels)
  velorin_test_program(${exe} TIMEOUT 600 LABELS ${labels})
endfunction()

# velorin_test_program(<exe> TIMEOUT <seconds> [LABELS <labels...>])
# Makes CTest's tests of a GoogleTest program: one test per case (discovered
# when CTest starts), labelled LABELS, and "<exe>.whole", every case in one
# process, labelled "whole" only (so "ctest -L <label>" runs each case once).
# scripts/test runs every tree's programs whole: a program's start and exit
# cost more than most of its cases (under the address checker several times
# more), and a case that fails on state an earlier one left shows there; the
# optimised tree runs them in a shuffled order, where a case that passes only
# on state an earlier one left shows too. A program labelled "opt" joins the
# target velorin_opt_tests.
function(velorin_test_program exe)
  cmake_parse_arguments(A "" "TIMEOUT" "LABELS" ${ARGN})
  set(labels ${A_LABELS})
  set(built_by_default TRUE)
  if("opt" IN_LIST labels)
    add_dependencies(velorin_opt_tests ${exe})
  elseif(VELORIN_TEST_PROGRAMS STREQUAL "opt")
    set_property(TARGET ${exe} PROPERTY EXCLUDE_FROM_ALL TRUE)
    set(built_by_default FALSE)
  endif()
  # The labels go to every test's environment as well: a golden comparison
  # run by CTest in a test without the "golden" label fails
  # (tests/support/GoldenImage.cpp), so no golden escapes scripts/regen.
  list(JOIN labels "," label_text)
  gtest_discover_tests(${exe} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT ${A_TIMEOUT} ENVIRONMENT "VELORIN_TEST_LABELS=${label_text}")
  # The whole run carries its program's labels in the environment (its
  # goldens compare as in a "golden" test) but not as CTest labels. A tree
  # that leaves the program out of its build has no whole run of it, so
  # "ctest -L whole" runs exactly the programs the tree built.
  if(built_by_default)
    add_test(NAME ${exe}.whole COMMAND ${exe})
    set_tests_properties(${exe}.whole PROPERTIES LABELS whole TIMEOUT 3600
                         ENVIRONMENT "VELORIN_TEST_LABELS=whole,${label_text}")
  endif()
  if(labels)
    # The labels are set once the tests are discovered, not through
    # PROPERTIES above, which loses a list's second item (a threads program's
    # goldens lost their "golden" label that way, and scripts/regen passed
    # while the cord tests failed). This file runs after the discovery's.
    set(label_file "${CMAKE_CURRENT_BINARY_DIR}/${exe}_labels.cmake")
    file(WRITE "${label_file}"
         "if(${exe}_TESTS)\n  set_tests_properties(\${${exe}_TESTS} PROPERTIES LABELS \"${labels}\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${label_file}")
  endif()
endfunction()

add_custom_target(velorin_benches)

# velorin_bench(<name> SOURCES <files...> DEPS <targets...>)
function(velorin_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(velorin_bench_${name} ${A_SOURCES})
  target_link_libraries(velorin_bench_${name} PRIVATE ${A_DEPS} benchmark::benchmark benchmark::benchmark_main)
  add_dependencies(velorin_benches velorin_bench_${name})
  # Timed with the product's code laid out as in the bundle.
  velorin_code_order(velorin_bench_${name})
endfunction()

# velorin_check_library_graph(): prints the graph of every library target of
# the project (made by velorin_library or not, under src/, tools/, tests/ and
# bench/) bottom to top and fails the configuration when
#   - two libraries depend on each other, directly or through others (the
#     linker accepts cycles among static libraries, so without this check
#     layers would knot together unnoticed; the message names the path that
#     closes the cycle);
#   - a library under src/ has no layer in cmake/VelorinLayers.cmake, or
#     links a library of its own layer or a higher one, or one outside src/;
#   - a source or header of a library under src/ includes a header of
#     another library under src/ that its links do not reach (directly or
#     through others), or one of a library it is barred from including
#     (velorin_no_include).
# Called once, after every folder has made its targets.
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
  # Bottom to top by the layers declared in cmake/VelorinLayers.cmake (1 to
  # 19); the libraries outside src/ have none ("--") and come last.
  set(lines)
  set(unlayered)
  foreach(lib ${libraries})
    get_property(layer GLOBAL PROPERTY _VELORIN_LAYER_${lib})
    get_property(deps GLOBAL PROPERTY _VELORIN_DEPS_${lib})
    string(REPLACE ";" " " deps "${deps}")
    if("${layer}" STREQUAL "")
      list(APPEND unlayered "-- ${lib}: ${deps}")
    elseif(layer LESS 10)
      list(APPEND lines "0${layer} ${lib}: ${deps}")
    else()
      list(APPEND lines "${layer} ${lib}: ${deps}")
    endif()
  endforeach()
  list(SORT lines)
  list(SORT unlayered)
  list(APPEND lines ${unlayered})
  list(LENGTH libraries count)
  message(STATUS "Library graph, ${count} libraries, bottom to top (layer, library: the libraries it links); "
                 "no cycle:")
  foreach(line ${lines})
    message(STATUS "  ${line}")
  endforeach()
  _velorin_check_layers("${libraries}")
endfunction()

# The layers (cmake/VelorinLayers.cmake) of the libraries under src/, and the
# includes of their files against their links.
function(_velorin_check_layers libraries)
  set(src ${PROJECT_SOURCE_DIR}/src)
  set(layered)
  set(problems)
  foreach(lib ${libraries})
    get_target_property(dir ${lib} SOURCE_DIR)
    string(FIND "${dir}/" "${src}/" at)
    if(at EQUAL 0)
      list(APPEND layered ${lib})
    endif()
  endforeach()
  foreach(lib ${layered})
    get_property(layer GLOBAL PROPERTY _VELORIN_LAYER_${lib})
    if("${layer}" STREQUAL "")
      list(APPEND problems "${lib} has no layer: give it one in cmake/VelorinLayers.cmake")
      continue()
    endif()
    get_property(deps GLOBAL PROPERTY _VELORIN_DEPS_${lib})
    foreach(dep ${deps})
      if(NOT dep IN_LIST layered)
        list(APPEND problems "${lib} links ${dep}, which is no library of src/")
        continue()
      endif()
      get_property(below GLOBAL PROPERTY _VELORIN_LAYER_${dep})
      if(NOT "${below}" STREQUAL "" AND NOT below LESS layer)
        list(APPEND problems "${lib} (layer ${layer}) links ${dep} (layer ${below}): a library links only lower layers")
      endif()
    endforeach()
  endforeach()

  # Which library each folder's headers belong to, by path below src/.
  foreach(lib ${layered})
    get_target_property(folders ${lib} VELORIN_FOLDERS)
    if(NOT folders)
      get_target_property(folders ${lib} SOURCE_DIR)
    endif()
    set_property(GLOBAL PROPERTY _VELORIN_FOLDERS_${lib} "${folders}")
    foreach(folder ${folders})
      file(RELATIVE_PATH rel ${src} ${folder})
      set_property(GLOBAL PROPERTY _VELORIN_OWNER_${rel} ${lib})
    endforeach()
  endforeach()
  set(edges 0)
  foreach(lib ${layered})
    _velorin_closure(${lib} reach)
    get_property(folders GLOBAL PROPERTY _VELORIN_FOLDERS_${lib})
    set(globs)
    foreach(folder ${folders})
      list(APPEND globs ${folder}/*.cpp ${folder}/*.h)
    endforeach()
    file(GLOB files ${globs})
    set(seen)
    foreach(f ${files})
      file(STRINGS ${f} includes REGEX "^#include \"[^\"]+/[^\"/]+\"")
      foreach(line ${includes})
        string(REGEX REPLACE "^#include \"(.+)/[^/\"]+\".*$" "\\1" folder "${line}")
        get_property(owner GLOBAL PROPERTY _VELORIN_OWNER_${folder})
        get_property(barred GLOBAL PROPERTY _VELORIN_NO_INCLUDE_${lib})
        if(NOT "${owner}" STREQUAL "" AND owner IN_LIST barred)
          file(RELATIVE_PATH file ${PROJECT_SOURCE_DIR} ${f})
          list(APPEND problems "${file} (${lib}) includes a header of ${owner}, which ${lib} may reach only "
                               "through the interface cmake/VelorinLayers.cmake names")
          continue()
        endif()
        if("${owner}" STREQUAL "" OR owner STREQUAL lib OR "${lib}>${owner}" IN_LIST seen)
          continue()
        endif()
        list(APPEND seen "${lib}>${owner}")
        if(owner IN_LIST reach)
          math(EXPR edges "${edges} + 1")
        else()
          file(RELATIVE_PATH file ${PROJECT_SOURCE_DIR} ${f})
          list(APPEND problems "${file} (${lib}) includes a header of ${owner}, which ${lib} does not link")
        endif()
      endforeach()
    endforeach()
  endforeach()
  if(problems)
    list(JOIN problems "\n  " text)
    message(FATAL_ERROR "The libraries break their layers (cmake/VelorinLayers.cmake):\n  ${text}")
  endif()
  list(LENGTH layered count)
  message(STATUS "Layers: the ${count} libraries of src/ link only lower layers; their ${edges} includes of other "
                 "libraries' headers are all reached by links")
endfunction()

# Every library `lib` links, directly or through others.
function(_velorin_closure lib out)
  get_property(done GLOBAL PROPERTY _VELORIN_CLOSURE_DONE_${lib})
  if(NOT done)
    set(all)
    get_property(deps GLOBAL PROPERTY _VELORIN_DEPS_${lib})
    foreach(dep ${deps})
      _velorin_closure(${dep} below)
      list(APPEND all ${dep} ${below})
    endforeach()
    list(REMOVE_DUPLICATES all)
    set_property(GLOBAL PROPERTY _VELORIN_CLOSURE_${lib} "${all}")
    set_property(GLOBAL PROPERTY _VELORIN_CLOSURE_DONE_${lib} TRUE)
  endif()
  get_property(all GLOBAL PROPERTY _VELORIN_CLOSURE_${lib})
  set(${out} "${all}" PARENT_SCOPE)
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
  foreach(dep ${deps})
    _velorin_visit_library(${dep} "${next}")
  endforeach()
  set_property(GLOBAL PROPERTY _VELORIN_VISIT_${lib} done)
endfunction()
