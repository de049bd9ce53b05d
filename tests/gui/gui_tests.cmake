# GUI tests on a live display: JUCE applications (tests/gui/gui_application.cpp)
# that run GoogleTest under a private Xvfb with Mesa's llvmpipe, started for
# each test by tools/with-xvfb.sh. They run in the normal ctest pass of the
# build folder, label gui:
# - a plain build (ABDEC_SANITIZER empty) registers every GUI test;
# - build/asan only those marked ASAN, with LeakSanitizer's suppressions for
#   X11 and Mesa;
# - build/tsan none (this file is not included there).
# Tests hold RESOURCE_LOCK gl, since llvmpipe starts threads on the cores it
# may use, and run with LP_NUM_THREADS=2. Their files (screenshots) go to
# <build folder>/test-artefacts.

# Mesa's software driver, which the programs keep loaded (see
# gui_application.cpp).
find_file(PELLORAN_GL_DRIVER swrast_dri.so
  PATHS "/usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/dri"
  NO_DEFAULT_PATH)
if(NOT PELLORAN_GL_DRIVER)
  message(FATAL_ERROR "libgl1-mesa-dri is not installed (swrast_dri.so not found)")
endif()

set(PELLORAN_GUI_TEST_DIR "${PROJECT_SOURCE_DIR}/tests/gui")
set(PELLORAN_TEST_ARTEFACTS "${CMAKE_BINARY_DIR}/test-artefacts")

# pelloran_add_gui_program(<target> SOURCES <files...> LIBS <targets...>)
# A GUI test program: the sources with the application entry point, linked
# with GoogleTest (not gtest_main) and the allocation counter.
function(pelloran_add_gui_program target)
  cmake_parse_arguments(G "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${target} ${G_SOURCES} "${PELLORAN_GUI_TEST_DIR}/gui_application.cpp")
  target_link_libraries(${target} PRIVATE ${G_LIBS} abdec test_support GTest::gtest ${CMAKE_DL_LIBS})
  target_include_directories(${target} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_compile_options(${target} PRIVATE -ffp-contract=off)
  target_compile_definitions(${target} PRIVATE
    PELLORAN_GL_DRIVER="${PELLORAN_GL_DRIVER}"
    PELLORAN_TEST_ARTEFACTS="${PELLORAN_TEST_ARTEFACTS}")
endfunction()

# pelloran_add_gui_test(<name> <program> <gtest filter> [ASAN])
# One test: the program's cases matching the filter on a display of their
# own. ASAN also registers it in the AddressSanitizer build.
function(pelloran_add_gui_test name program filter)
  cmake_parse_arguments(G "ASAN" "" "" ${ARGN})
  if(ABDEC_SANITIZER STREQUAL "asan" AND NOT G_ASAN)
    return()
  endif()
  add_test(NAME ${name}
    COMMAND "${PROJECT_SOURCE_DIR}/tools/with-xvfb.sh" $<TARGET_FILE:${program}> --gtest_filter=${filter})
  pelloran_set_gui_test_properties(${name})
endfunction()

# pelloran_add_gui_script(<name> <script> [ARGS <arguments...>])
# A bash script on a display of its own, with the same properties; plain
# builds only (the script drives a program of the build).
function(pelloran_add_gui_script name script)
  cmake_parse_arguments(G "" "" "ARGS" ${ARGN})
  if(ABDEC_SANITIZER)
    return()
  endif()
  add_test(NAME ${name}
    COMMAND "${PROJECT_SOURCE_DIR}/tools/with-xvfb.sh" bash "${script}" ${G_ARGS})
  pelloran_set_gui_test_properties(${name})
endfunction()

function(pelloran_set_gui_test_properties name)
  set(environment "LP_NUM_THREADS=2")
  if(ABDEC_SANITIZER STREQUAL "asan")
    list(APPEND environment "LSAN_OPTIONS=suppressions=${PELLORAN_GUI_TEST_DIR}/lsan_mesa_x11.supp")
  endif()
  set_tests_properties(${name} PROPERTIES
    LABELS gui
    RESOURCE_LOCK gl
    ENVIRONMENT "${environment}"
    TIMEOUT 120)
endfunction()
