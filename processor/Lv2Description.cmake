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

# The step on descriptions of the expected shape and on shapes it must refuse.
add_test(NAME proc_lv2_scale_point_step
  COMMAND "${Python3_EXECUTABLE}" -B "${PROJECT_SOURCE_DIR}/tools/test_lv2_plain_scale_points.py")
set_tests_properties(proc_lv2_scale_point_step PROPERTIES LABELS "processor" TIMEOUT 60)
