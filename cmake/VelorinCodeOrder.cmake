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

# velorin_code_order(<target>): links <target> in the order of the file.
function(velorin_code_order target)
  if(NOT CMAKE_BUILD_TYPE STREQUAL "Release" OR NOT VELORIN_LLD)
    return()
  endif()
  target_link_options(${target} PRIVATE -fuse-ld=lld
    -Wl,--symbol-ordering-file=${VELORIN_CODE_ORDER} -Wl,--no-warn-symbol-ordering)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${VELORIN_CODE_ORDER})
endfunction()
