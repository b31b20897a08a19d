# The order of the code in the optimised tree's bundle and programs: the
# functions cmake/code-order.txt names (written by scripts/code-order) go
# first, in its order, and every other function after them as before.
#
# A host's audio thread meets a resting instance with its caches and address
# translations gone (it slept since the last block), so a resting block pays
# for every 4 KB page of code it touches (BM_TouchAfterSleep in
# bench/product_bench.cpp): its few hundred lines, spread over the whole
# plug-in among the editor's and the patch loader's code, took 13-18 pages,
# and side by side they fill a few. The functions of a sounding block follow
# them.
#
# The Release tree compiles each function of the product into a section of
# its own (velorin_function_sections, cmake/VelorinTargets.cmake) and lld
# places the sections by the symbols the file names. A name the build no
# longer has (a function renamed or removed since the file was written) only
# drops out: the link does not warn of it. Other trees, and a machine without
# lld, link as before.
set(VELORIN_CODE_ORDER ${PROJECT_SOURCE_DIR}/cmake/code-order.txt)

# The same holds for the data a resting block touches: its vtables, constants
# and globals, a line or two each, lay on pages of their own among the
# editor's and the loader's. cmake/data-order.txt (kept by hand:
# scripts/code-order writes the functions only) names them, and the Release
# tree compiles each datum into a section of its own as well
# (velorin_function_sections), so the link moves that datum alone. lld takes
# one ordering file: the link reads the two joined, written again at configure
# time when either changed.
set(VELORIN_DATA_ORDER ${PROJECT_SOURCE_DIR}/cmake/data-order.txt)
set(VELORIN_SYMBOL_ORDER ${PROJECT_BINARY_DIR}/symbol-order.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VELORIN_CODE_ORDER} ${VELORIN_DATA_ORDER})
file(READ ${VELORIN_CODE_ORDER} _velorin_code_order)
file(READ ${VELORIN_DATA_ORDER} _velorin_data_order)
set(_velorin_symbol_order "${_velorin_code_order}\n${_velorin_data_order}")
set(_velorin_symbol_order_was "")
if(EXISTS ${VELORIN_SYMBOL_ORDER})
  file(READ ${VELORIN_SYMBOL_ORDER} _velorin_symbol_order_was)
endif()
if(NOT _velorin_symbol_order STREQUAL _velorin_symbol_order_was)
  file(WRITE ${VELORIN_SYMBOL_ORDER} "${_velorin_symbol_order}")
endif()

# velorin_code_order(<target>): links <target> in the order of the file.
function(velorin_code_order target)
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Release" OR NOT VELORIN_LLD)
    return()
  endif()
  # -O0: the constants the compiler pools (.rodata.cst4 and the like) stay
  # with their file's other constants instead of joining the pools of the
  # whole library, where the few a resting module reads lay on three pages
  # (the strings are not shared between files either: some 90 KB more).
  # separate-loadable-segments: each segment starts on a page of its own, so
  # the vtables, first in .data.rel.ro, start near a page's start and take
  # three pages, not four when the code before them ended late in a page.
  target_link_options(${target} PRIVATE -fuse-ld=lld
    -Wl,--symbol-ordering-file=${VELORIN_SYMBOL_ORDER} -Wl,--no-warn-symbol-ordering
    -Wl,-O0 -Wl,-z,separate-loadable-segments)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${VELORIN_SYMBOL_ORDER})
endfunction()

# The data file's names still come through and lie together at the start of
# their sections in the bundle (scripts/code-order --check-data): a vtable
# renamed or a global moved to another file would drop out of the order with
# no word from the link. Where the link orders (Release, lld), labelled like
# the generator's test in bench/CMakeLists.txt; a few seconds.
function(_velorin_data_order_test)
  if(VELORIN_BUILD_TESTS AND CMAKE_BUILD_TYPE STREQUAL "Release" AND VELORIN_LLD)
    add_test(NAME data_order_placed
      COMMAND ${PROJECT_SOURCE_DIR}/scripts/code-order ${PROJECT_BINARY_DIR} --check-data ${VELORIN_DATA_ORDER})
    set_tests_properties(data_order_placed PROPERTIES LABELS "whole;opt" TIMEOUT 120)
  endif()
endfunction()
cmake_language(DEFER CALL _velorin_data_order_test)
