# The layer of every library under src/, bottom to top: the one table of the
# layers (docs/ARCHITECTURE.md gives their rules; what each library holds is
# described once, in docs/GLOSSARY.md, "What each library folder holds"). A
# library links only libraries of lower layers: a link to its own layer or a
# higher one fails the configuration (velorin_check_library_graph), and so
# does an include of a library's header that the links do not reach.
#
# A new library gets its row here, above everything it links and below
# everything that links it. A link that needs a library to move up is a
# change of the architecture: move it here, in the open.
#
# Libraries outside src/ (tools, tests, benchmarks) may link any library;
# none under src/ may link them.

# velorin_layer(<layer> <libraries...>)
function(velorin_layer layer)
  foreach(lib ${ARGN})
    set_property(GLOBAL PROPERTY _VELORIN_LAYER_${lib} ${layer})
  endforeach()
endfunction()

# velorin_no_include(<library> <libraries...>): <library> links the others
# but includes none of their headers.
function(velorin_no_include lib)
  set_property(GLOBAL PROPERTY _VELORIN_NO_INCLUDE_${lib} ${ARGN})
endfunction()

velorin_layer(1 velorin_std velorin_platform_vecmath velorin_platform_clap velorin_platform_vst2 velorin_platform_vst3)
velorin_layer(2 velorin_object velorin_dsp velorin_spline_analysis velorin_platform_os velorin_platform_runloop
                velorin_platform_mtsesp)
velorin_layer(3 velorin_platform_fswatch)
velorin_layer(4 velorin_files)
velorin_layer(5 velorin_spline)
velorin_layer(6 velorin_guihost velorin_script)
velorin_layer(7 velorin_engine velorin_archives velorin_platform_x11)
velorin_layer(8 velorin_params velorin_clipboard)
velorin_layer(9 velorin_objectlibrary velorin_voice)
velorin_layer(10 velorin_manager velorin_tags)
velorin_layer(11 velorin_nks velorin_oxplugincore velorin_view)
velorin_layer(12 velorin_presets velorin_product velorin_platform_cairo velorin_viewcontrols)
velorin_layer(13 velorin_presetviews velorin_skin velorin_viewregistry)
velorin_layer(14 velorin_spline_io)
velorin_layer(15 velorin_spline_editor)
velorin_layer(16 velorin_platform_x11view)
velorin_layer(17 velorin_oxeditorbridge)
velorin_layer(18 velorin_oxclap velorin_oxvstcommon velorin_oxvst3)
# The format adapters reach the product only through the one plug-in
# interface (src/OX_PluginCore/OX_PluginProduct.h: its identity, its
# definition, an engine as OX_AudioMan). They link the product so that every
# binary they make holds its definitions of that interface.
foreach(adapter velorin_oxclap velorin_oxvstcommon velorin_oxvst3)
  velorin_no_include(${adapter} velorin_product)
endforeach()
velorin_layer(19 velorin_bundle)
