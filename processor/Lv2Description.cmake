# Mends the LV2 description that JUCE's LV2 helper writes after every link of
# the LV2 target: its discrete parameters' scale points carry normalised
# values in a plain range, and are rewritten in plain values. The step fails
# the build, and leaves the file as it was, when the description is not what
# the script expects. Included after juce_add_plugin, so that it runs after
# the helper.
find_package(Python3 COMPONENTS Interpreter REQUIRED)

add_custom_command(TARGET Pelloran_LV2 POST_BUILD
  COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/tools/lv2-plain-scale-points.py"
          "$<TARGET_FILE_DIR:Pelloran_LV2>/dsp.ttl"
  COMMENT "Writing the LV2 scale points in plain values"
  VERBATIM)
