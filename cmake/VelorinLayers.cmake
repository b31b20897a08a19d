# The layer of every library under src/, bottom to top (docs/ARCHITECTURE.md
# explains each). A library links only libraries of lower layers: a link to
# its own layer or a higher one fails the configuration
# (velorin_check_library_graph), and so does an include of a library's
# header that the links do not reach.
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

# The system stand-ins' base: text kit and log; vector maths; our own
# declarations of the plug-in interfaces.
velorin_layer(1 velorin_std velorin_platform_vecmath velorin_platform_clap velorin_platform_vst2 velorin_platform_vst3)
# The object model and parameter record; maths on plain data; the stand-ins
# for the system's folders, run loops and microtuning.
velorin_layer(2 velorin_object velorin_dsp velorin_spline_analysis velorin_platform_os velorin_platform_runloop
                velorin_platform_mtsesp)
velorin_layer(3 velorin_platform_fswatch)
# File names, product folders, locale, geometry.
velorin_layer(4 velorin_files)
# The curve model.
velorin_layer(5 velorin_spline)
# What the models need of an editor (dialog and menu hosts) and the GUI's
# platform seams (presenters); the scripts.
velorin_layer(6 velorin_guihost velorin_script)
# The engine framework; sound-set archives; the desktop's side of the GUI
# (its file chooser, the process pasteboard, text editing).
velorin_layer(7 velorin_engine velorin_archives velorin_platform_x11)
velorin_layer(8 velorin_params velorin_clipboard)
velorin_layer(9 velorin_objectlibrary velorin_voice)
# The engine manager; the preset tag vocabulary.
velorin_layer(10 velorin_manager velorin_tags)
# NKS files; the editor's parameter traffic every format shares; the GUI
# framework's core (GUI objects, view manager, control base, layouts,
# dialogs, software renderer), which names no concrete control.
velorin_layer(11 velorin_nks velorin_oxplugincore velorin_view)
# The preset system; the product's engine and modules; the GUI's back end
# for drawing; the GUI framework's controls.
velorin_layer(12 velorin_presets velorin_product velorin_platform_cairo velorin_viewcontrols)
# The preset browser's controls; the skin (its edit mode's controls use the
# skin-edit controls); the registrar that gives the controls' classes to the
# view manager's type table.
velorin_layer(13 velorin_presetviews velorin_skin velorin_viewregistry)
velorin_layer(14 velorin_spline_io)
velorin_layer(15 velorin_spline_editor)
# The editor's X11 window, shared by every format.
velorin_layer(16 velorin_platform_x11view)
# The editor bridge every format derives from, and the editor the VST
# formats embed in the host's window.
velorin_layer(17 velorin_oxeditorbridge)
# The format adapters, then the one shared object.
velorin_layer(18 velorin_oxclap velorin_oxvstcommon velorin_oxvst3)
velorin_layer(19 velorin_bundle)
