# Unity batches: each target's sources are compiled a few at a time through
# generated batch files that #include them, so the headers they share (the
# product's own, GoogleTest's, the standard library's) are parsed once per
# batch instead of once per file. On a cold two-core build this is most of the
# time a test object takes.
#
# The batch files live in the build tree and include their sources by a path
# relative to the batch file, so their text is the same in every clone of the
# repository: the compiler cache (with CCACHE_BASEDIR at the clone's root)
# hits across clone folders just as it does for single files.
#
# Batches never cross folders, except below a folder the target names in its
# VELORIN_UNITY_ROOTS property: the subfolders of such a root batch together
# as one folder would (a library whose files are grouped into many small
# folders keeps the batch count of one big folder).
#
# A source stays out of every batch (and is
# compiled on its own) when:
#   - it has its own compile settings (COMPILE_OPTIONS, COMPILE_DEFINITIONS,
#     COMPILE_FLAGS or INCLUDE_DIRECTORIES on the source file);
#   - its folder sets SKIP_UNITY_BUILD_INCLUSION on it before the target is
#     made: set_source_files_properties(X.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON);
#   - it is named in VELORIN_UNITY_SEPARATE below, for folders whose lists are
#     better left alone.
# The rule for file-local names: a batch is one translation unit, so every
# file's anonymous namespace is one and the same namespace there, and a
# static function, a constant or a macro of one file is seen by the files
# after it. An anonymous namespace therefore does not keep a name to its
# file. Give every file-local helper, constant, type and macro a name that is
# unique in its folder: say what it is for (kFilterParameters, not
# kParameters; PatchReaderRig, not Rig), or put the file's helpers in a
# namespace named after the file and qualify them. The files listed in
# VELORIN_UNITY_SEPARATE predate the rule; add none, and take a file off the
# list once its helpers have names of their own. Which name clashed shows as
# "redefinition of", "conflicting declaration" or "is ambiguous" in a batch
# file (build/<tree>/**/unity/*.cpp).
# -DVELORIN_UNITY=OFF compiles every file on its own (handy when one test file
# is edited over and over).

option(VELORIN_UNITY "Compile each folder's sources in batches (unity build)" ON)
set(VELORIN_UNITY_BATCH 8 CACHE STRING "Sources per unity batch")

# Sources (relative to the project root) compiled on their own: their
# file-local names clash with a neighbour's in the same batch (see the rule
# above; the list only shrinks).
set(VELORIN_UNITY_SEPARATE
  src/OX_View/Controls/skinedit/OX_Edit_CursorsList.cpp
  src/OX_View/Controls/displays/OX_ViewPrimitive.cpp
  src/OX_View/Controls/buttons/OX_View_Button.cpp
  src/OX_View/Controls/buttons/OX_View_ButtonMenus.cpp
  src/OX_View/Controls/value/OX_View_ControlLink.cpp
  src/OX_View/Controls/graphs/OX_View_DataGraph.cpp
  src/OX_View/Controls/displays/OX_View_DisplayTarget.cpp
  src/OX_View/Controls/eq/OX_View_EQ6_View.cpp
  src/OX_View/Controls/eq/OX_View_EQView.cpp
  src/OX_View/Controls/skinedit/OX_View_EditMenus.cpp
  src/OX_View/Controls/value/OX_View_EncoderRGB.cpp
  src/OX_View/Controls/value/OX_View_FaderBox.cpp
  src/OX_View/Controls/buttons/OX_View_GSwitch.cpp
  src/OX_View/Controls/editors/OX_View_GenericStep.cpp
  src/OX_View/Controls/editors/OX_View_GenericStepMenu.cpp
  src/OX_View/Controls/graphs/OX_View_GraphicsPlotter.cpp
  src/OX_View/Controls/grid/OX_View_Grid.cpp
  src/OX_View/Controls/grid/OX_View_GridMenus.cpp
  src/OX_View/Controls/grid/OX_View_GridMouse.cpp
  src/OX_View/Controls/displays/OX_View_Header.cpp
  src/OX_View/Controls/displays/OX_View_Hotspot.cpp
  src/OX_View/Controls/value/OX_View_Keyboard.cpp
  src/OX_View/Controls/value/OX_View_KeyboardV2.cpp
  src/OX_View/Controls/value/OX_View_Knob.cpp
  src/OX_View/Controls/value/OX_View_KnobInt.cpp
  src/OX_View/Controls/displays/OX_View_Label.cpp
  src/OX_View/Controls/value/OX_View_LayerSelectionExtension.cpp
  src/OX_View/Controls/value/OX_View_LayerSelector.cpp
  src/OX_View/Controls/value/OX_View_MetaRange.cpp
  src/OX_View/Controls/value/OX_View_MetaXY.cpp
  src/OX_View/Controls/displays/OX_View_Meter.cpp
  src/OX_View/Controls/buttons/OX_View_ModAssigner.cpp
  src/OX_View/Controls/tables/OX_View_ModulationTable.cpp
  src/OX_View/Controls/grid/OX_View_ModuleSelector.cpp
  src/OX_View/Controls/graphs/OX_View_MultiDataGraph.cpp
  src/OX_View/Controls/editors/OX_View_MultiOrder.cpp
  src/OX_View/Controls/editors/OX_View_MultiStage.cpp
  src/OX_View/Controls/editors/OX_View_MultiStageEdit.cpp
  src/OX_View/Controls/skinedit/OX_View_NodeView.cpp
  src/OX_View/Controls/displays/OX_View_PNoise.cpp
  src/OX_View/Controls/skinedit/OX_View_Palette.cpp
  src/OX_View/Controls/containers/OX_View_Pane.cpp
  src/OX_View/Controls/buttons/OX_View_PresetSaver.cpp
  src/OX_View/Controls/containers/OX_View_Rack.cpp
  src/OX_View/Controls/buttons/OX_View_Radio.cpp
  src/OX_View/Controls/value/OX_View_RadiusDial.cpp
  src/OX_View/Controls/value/OX_View_RangeSlider.cpp
  src/OX_View/Controls/value/OX_View_Rec_Knob.cpp
  src/OX_View/Controls/editors/OX_View_Scale4.cpp
  src/OX_View/Controls/containers/OX_View_ScrollView.cpp
  src/OX_View/Controls/editors/OX_View_SegmentEnvelope.cpp
  src/OX_View/Controls/editors/OX_View_SegmentSelector.cpp
  src/OX_View/Controls/value/OX_View_Slider.cpp
  src/OX_View/Controls/value/OX_View_SnapshotDial.cpp
  src/OX_View/Controls/eq/OX_View_SplineEQ.cpp
  src/OX_View/Controls/containers/OX_View_StackedRack.cpp
  src/OX_View/Controls/containers/OX_View_Surface.cpp
  src/OX_View/Controls/displays/OX_View_TextInput.cpp
  src/OX_View/Controls/skinedit/OX_View_TreeGraph.cpp
  src/OX_View/Controls/displays/OX_View_ValueDisplay.cpp
  src/OX_View/Controls/buttons/OX_View_WavetableSelector.cpp
  src/OX_View/Controls/grid/OX_View_Wires.cpp
  src/OX_View/Controls/value/OX_View_XY.cpp
  src/OX_View/Controls/PresetViews/OX_View_PresetManager.cpp
  src/OX_View/Controls/PresetViews/OX_View_PresetSelector.cpp
  src/OX_View/Controls/PresetViews/OX_View_PresetSelectorCommands.cpp
  src/OX_View/Controls/PresetViews/OX_View_PresetTagger.cpp
  src/OX_View/Controls/PresetViews/OX_View_TagFilter.cpp
  src/OX_View/Controls/PresetViews/OX_View_TagFilterContent.cpp
  src/OX_View/OX_ViewControlParamMenu.cpp
  src/OX_View/OX_ViewControlPorts.cpp
  src/OX_View/OX_ViewControlTree.cpp
  src/OX_View/OX_ViewControlUndo.cpp
  src/OX_View/OX_ViewManKeys.cpp
  src/OX_View/OX_ViewManScale.cpp
  src/OX_View/graphics/OX_Graphic.cpp
  src/OX_View/graphics/OX_SplineArray.cpp
  src/OrvexFrame/manager/OX_AudioMan_Settings.cpp
  src/OrvexFrame/params/OX_ParaMan_Data.cpp
  src/OrvexFrame/params/OX_ParaMan_PatchReader.cpp
  src/OrvexFrame/params/OX_ParaMan_Values.cpp
  src/OrvexFrame/params/OX_ParameterProcessor.cpp
  src/OrvexFrame/script/OX_WavLoader_Commands.cpp
  src/platform/x11/view/OX_X11ViewManText.cpp
  src/platform/x11/view/X11Window.cpp
  src/presets/OX_ModulePresetList_Save.cpp
  src/presets/OX_PresetDatabase_Scan.cpp
  src/presets/OX_PresetFormats.cpp
  src/product/Corella_Phaser.cpp
  src/product/KAV_Ramp.cpp
  src/product/OX_Distortion.cpp
  src/product/OX_Oscilloscope.cpp
  src/product/OX_SpringReverb.cpp
  src/product/Velorin_ADSR.cpp
  src/product/Velorin_Filter.cpp
  src/product/Velorin_Lag.cpp
  src/product/Velorin_ModOsc.cpp
  src/product/Velorin_Multiple.cpp
  src/product/Velorin_Osc.cpp
  src/product/Velorin_OscVoice.cpp
  src/skin/OX_ShapeStar.cpp
  src/skin/OX_View_ShapeView.cpp
  src/skin/OX_View_ShapeViewDraw.cpp
  src/skin/OX_View_ShapeViewMenus.cpp
  src/skin/OX_View_StackGraphic.cpp
  src/spline/UnoSpline_Selection.cpp
  src/spline/UnoSpline_Simplify.cpp
  src/spline/editor/OX_UnorderedSplineEditor.cpp
  src/spline/editor/OX_View_UnoSplineSelect.cpp
  src/spline/editor/UNO_TransformTools.cpp
  tests/OX_CLAP/OX_CLAP_Skin_test.cpp
  tests/OX_CLAP/OX_CLAP_SoundsetDrop_test.cpp
  tests/OX_CLAP/OX_CLAP_View_Interface_test.cpp
  tests/OX_VST/common/OX_VST_View_Interface_test.cpp
  tests/OX_View/Controls/eq/OX_View_BandEQ_test.cpp
  tests/OX_View/Controls/eq/OX_View_GenericEQ_test.cpp
  tests/OX_View/Controls/value/OX_View_Keyboard_test.cpp
  tests/OX_View/Controls/editors/OX_View_MultiStage_test.cpp
  tests/OX_View/Controls/editors/OX_View_Multipoint_test.cpp
  tests/OX_View/Controls/skinedit/OX_View_NodeView_test.cpp
  tests/OX_View/Controls/skinedit/OX_View_Palette_test.cpp
  tests/OX_View/Controls/containers/OX_View_PaneMenus_test.cpp
  tests/OX_View/Controls/eq/OX_View_SplineEQ_test.cpp
  tests/OX_View/Controls/containers/OX_View_StackedRack_test.cpp
  tests/OX_View/Controls/containers/OX_View_Surface_test.cpp
  tests/OX_View/Controls/PresetViews/OX_View_PresetSelector_test.cpp
  tests/OX_View/OX_Layout_test.cpp
  tests/OX_View/OX_ViewControlKeys_test.cpp
  tests/OX_View/OX_ViewControlMenu_test.cpp
  tests/OX_View/OX_ViewControlParamMenu_test.cpp
  tests/OX_View/OX_ViewControlPropertyPanel_test.cpp
  tests/OX_View/OX_ViewControl_test.cpp
  tests/OX_View/OX_ViewManAccessors_test.cpp
  tests/OX_View/OX_ViewManInit_test.cpp
  tests/OX_View/OX_ViewManInput_test.cpp
  tests/OX_View/OX_ViewManPainting_test.cpp
  tests/OX_View/OX_ViewManRegistry_test.cpp
  tests/OX_View/OX_ViewManScript_test.cpp
  tests/OX_View/OX_ViewManSkinEdit_test.cpp
  tests/OX_View/OX_ViewManTimer_test.cpp
  tests/OX_View/OX_ViewManUndoMenus_test.cpp
  tests/OX_View/OX_ViewManWriter_test.cpp
  tests/OX_View/OX_View_ImageFilter_test.cpp
  tests/OX_View/OX_View_Pane_test.cpp
  tests/OX_View/OX_View_PreferencesMenu_test.cpp
  tests/OX_View/graphics/OX_LineOutliner_test.cpp
  tests/OrvexFrame/files/OX_PathGeometry_test.cpp
  tests/OX_View/graphics/OX_ShapeHexaRect_test.cpp
  tests/OX_View/graphics/OX_SplineArray_test.cpp
  tests/OrvexFrame/dsp/OX_math_test.cpp
  tests/OrvexFrame/engine/OX_AudioManAccess_test.cpp
  tests/OrvexFrame/engine/OX_AudioManIdle_test.cpp
  tests/OrvexFrame/engine/OX_AudioManState_test.cpp
  tests/OrvexFrame/engine/OX_AudioManTree_test.cpp
  tests/OrvexFrame/engine/OX_AudioMan_test.cpp
  tests/OrvexFrame/engine/OX_BlockRender_threads_test.cpp
  tests/OrvexFrame/engine/OX_InterComObject_test.cpp
  tests/OrvexFrame/engine/OX_MultiChannelRenderer_test.cpp
  tests/OrvexFrame/files/OX_ProductFolders_test.cpp
  tests/OrvexFrame/params/OX_ParaManData_test.cpp
  tests/OrvexFrame/params/OX_ParaMan_test.cpp
  tests/OrvexFrame/params/OX_ParameterProcessor_test.cpp
  tests/OrvexFrame/params/OX_PatchHostile_test.cpp
  tests/OrvexFrame/params/OX_PatchScript_test.cpp
  tests/OrvexFrame/params/OX_PatchText_test.cpp
  tests/OrvexFrame/script/WaveImport_test.cpp
  tests/OrvexFrame/script/WaveInterpolate_test.cpp
  tests/OrvexFrame/script/WaveScriptMutation_test.cpp
  tests/platform/x11/view/OX_X11DragDrop_test.cpp
  tests/platform/x11/view/OX_X11Pasteboard_test.cpp
  tests/platform/x11/view/OX_X11Services_test.cpp
  tests/platform/x11/view/OX_X11View_test.cpp
  tests/platform/x11/view/OX_DialogInEditor_test.cpp
  tests/platform/x11/view/X11Window_test.cpp
  tests/presets/OX_PresetFileFolder_test.cpp
  tests/presets/OX_PresetManager_test.cpp
  tests/presets/OX_PresetMetaDataFolders_test.cpp
  tests/product/Corella_Phaser_test.cpp
  tests/product/ModSourcesHostileInput_test.cpp
  tests/spline/editor/CurveEditController_test.cpp
  tests/spline/editor/CurveSelect_test.cpp
  tests/spline/editor/EditController_test.cpp
  tests/spline/editor/MorphController_test.cpp
  tests/spline/editor/ShapingTools_test.cpp
  tests/spline/editor/SinOMatic_test.cpp
  tests/spline/editor/SplineEditorPalette_test.cpp
  tests/spline/editor/SplineEditor_test.cpp
  tests/tools/velorin-render/MidiFile_test.cpp
  tests/tools/velorin-render/RenderHost_test.cpp
)

# velorin_unity(<target>): batches the target's sources at the end of the
# current folder's list, so source properties set after the target is made
# are seen.
function(velorin_unity target)
  if(NOT VELORIN_UNITY)
    return()
  endif()
  cmake_language(EVAL CODE "cmake_language(DEFER CALL _velorin_unity_apply [[${target}]])")
endfunction()

function(_velorin_unity_apply target)
  get_target_property(srcs ${target} SOURCES)
  get_target_property(srcdir ${target} SOURCE_DIR)
  get_target_property(bindir ${target} BINARY_DIR)
  get_target_property(roots ${target} VELORIN_UNITY_ROOTS)
  if(NOT roots)
    set(roots)
  endif()
  set(kept)
  set(folders)
  foreach(s ${srcs})
    get_filename_component(abs "${s}" ABSOLUTE BASE_DIR "${srcdir}")
    set(alone FALSE)
    if(s MATCHES "^\\$<")
      list(APPEND kept "${s}")
      continue()
    endif()
    if(NOT abs MATCHES "\\.cpp$")
      set(alone TRUE)
    else()
      foreach(p COMPILE_OPTIONS COMPILE_DEFINITIONS COMPILE_FLAGS INCLUDE_DIRECTORIES SKIP_UNITY_BUILD_INCLUSION)
        get_source_file_property(v "${abs}" ${p})
        if(v)
          set(alone TRUE)
        endif()
      endforeach()
      file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}" "${abs}")
      if(rel IN_LIST VELORIN_UNITY_SEPARATE)
        set(alone TRUE)
      endif()
    endif()
    if(alone)
      list(APPEND kept "${abs}")
    else()
      get_filename_component(dir "${abs}" DIRECTORY)
      foreach(r ${roots})
        string(FIND "${dir}/" "${r}/" at)
        if(at EQUAL 0)
          set(dir "${r}")
        endif()
      endforeach()
      string(MD5 key "${dir}")
      if(NOT key IN_LIST folders)
        list(APPEND folders ${key})
        set(files_${key})
        set(dir_${key} "${dir}")
      endif()
      list(APPEND files_${key} "${abs}")
    endif()
  endforeach()

  set(outdir "${bindir}/unity")
  set(batches)
  set(index 0)
  foreach(key ${folders})
    # By file name: below a root the batches are those of one flat folder,
    # whatever subfolders the files sit in.
    set(named)
    foreach(f ${files_${key}})
      get_filename_component(n "${f}" NAME)
      list(APPEND named "${n}|${f}")
    endforeach()
    list(SORT named)
    list(TRANSFORM named REPLACE "^[^|]*[|]" "")
    set(files_${key} ${named})
    list(LENGTH files_${key} n)
    if(n LESS 2)
      list(APPEND kept ${files_${key}})
      continue()
    endif()
    # Even batches: 9 files make batches of 5 and 4, not 8 and 1.
    math(EXPR nbatches "(${n} + ${VELORIN_UNITY_BATCH} - 1) / ${VELORIN_UNITY_BATCH}")
    math(EXPR per "(${n} + ${nbatches} - 1) / ${nbatches}")
    set(i 0)
    while(i LESS n)
      math(EXPR end "${i} + ${per}")
      if(end GREATER n)
        set(end ${n})
      endif()
      set(text "// Generated by the build: a unity batch of ${target}.\n")
      while(i LESS end)
        list(GET files_${key} ${i} f)
        file(RELATIVE_PATH rel "${outdir}" "${f}")
        string(APPEND text "#include \"${rel}\"\n")
        math(EXPR i "${i} + 1")
      endwhile()
      set(batch "${outdir}/${target}_${index}.cpp")
      # Rewritten only when its text changes, so a reconfigure recompiles nothing.
      file(CONFIGURE OUTPUT "${batch}" CONTENT "${text}" @ONLY)
      list(APPEND batches "${batch}")
      math(EXPR index "${index} + 1")
    endwhile()
  endforeach()
  if(batches AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # A type of the anonymous namespace is only expected in the main file; in
    # a batch every source is an included one (gtest's TEST_F classes derive
    # from such fixtures). g++ only: clang has no such warning.
    set_source_files_properties(${batches} PROPERTIES COMPILE_OPTIONS -Wno-subobject-linkage)
  endif()
  set_property(TARGET ${target} PROPERTY SOURCES ${kept} ${batches})
endfunction()
