# GUI tests of the built plug-in as a user meets it: its editor inside the
# VST3 and LV2 bundles (test_editor_hosted) and the Standalone app
# (editor_gui.standalone), plus the Standalone launcher's refusals.
# Included from the top level once the plug-in targets exist; like the
# other GUI tests they belong to the plain build only (see gui_tests.cmake).

if(NOT ABDEC_SANITIZER STREQUAL "")
  return()
endif()

include("${PROJECT_SOURCE_DIR}/tests/gui/gui_tests.cmake")
find_package(X11 REQUIRED)

# The Standalone launcher with stand-in apps: its refusals (a missing app,
# no display; no X server needed) and, on a display, an app that shows no
# window (it must end that app, and nothing else).
set(PELLORAN_OPEN_STANDALONE "${PROJECT_SOURCE_DIR}/tools/open-standalone.sh")
add_test(NAME editor_gui.standalone_refusals
  COMMAND bash "${PELLORAN_GUI_TEST_DIR}/test_open_standalone.sh" "${PELLORAN_OPEN_STANDALONE}" refusals)
set_tests_properties(editor_gui.standalone_refusals PROPERTIES LABELS tools TIMEOUT 60)
add_test(NAME editor_gui.standalone_no_window
  COMMAND "${PROJECT_SOURCE_DIR}/tools/with-xvfb.sh"
          bash "${PELLORAN_GUI_TEST_DIR}/test_open_standalone.sh" "${PELLORAN_OPEN_STANDALONE}" no-window)
set_tests_properties(editor_gui.standalone_no_window PROPERTIES LABELS gui TIMEOUT 60)

# The editor in the built bundles, loaded as the hosted tests load them
# (tests/processor/hosted_plugin.h, the hosting copy of
# juce_audio_processors).
pelloran_add_gui_program(test_editor_hosted
  SOURCES "${PELLORAN_GUI_TEST_DIR}/test_editor_hosted.cpp"
          "${PELLORAN_GUI_TEST_DIR}/foreign_windows.cpp"
          "${PROJECT_SOURCE_DIR}/processor/ParameterText.cpp"
  LIBS pelloran_juce_host X11::X11)
target_include_directories(test_editor_hosted PRIVATE
  "${PROJECT_SOURCE_DIR}/tests/processor" "${PROJECT_BINARY_DIR}/processor/generated")
add_dependencies(test_editor_hosted Pelloran_VST3 Pelloran_LV2)

foreach(_format VST3 LV2)
  pelloran_add_gui_test(test_editor_hosted.${_format} test_editor_hosted "*/${_format}")
  set_property(TEST test_editor_hosted.${_format} APPEND PROPERTY LABELS hosted)
endforeach()

# The Standalone app on a display of its own, captured once its window is up.
add_test(NAME editor_gui.standalone
  COMMAND "${PROJECT_SOURCE_DIR}/tools/with-xvfb.sh" "${PELLORAN_OPEN_STANDALONE}"
          --screenshot "${PELLORAN_TEST_ARTEFACTS}/standalone.png")
set_tests_properties(editor_gui.standalone PROPERTIES
  LABELS gui
  RESOURCE_LOCK gl
  ENVIRONMENT "LP_NUM_THREADS=2;PELLORAN_STANDALONE=$<TARGET_FILE:Pelloran_Standalone>"
  TIMEOUT 120)
