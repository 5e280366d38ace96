# The Windows build's tests. CTest runs each test program under Wine (CMAKE_CROSSCOMPILING_EMULATOR is
# tests/windows/wine-run); the widget tests use Qt's offscreen platform there as on Linux.
get_property(veltrum_windows_tests DIRECTORY PROPERTY TESTS)
foreach(test ${veltrum_windows_tests})
  set_tests_properties(${test} PROPERTIES TIMEOUT 600 LABELS windows)
endforeach()

# The installer and the installed program under Wine on a private X server with openbox, driven by xdotool
# (scripts/build-windows makes the installer beside this build folder). The screenshots stay under the build folder.
set(VELTRUM_WINDOWS_SETUP ${CMAKE_BINARY_DIR}/../Veltrum-${PROJECT_VERSION}-setup.exe)
add_test(NAME e2e/windows
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/windows/test_windows.py
          --setup ${VELTRUM_WINDOWS_SETUP} --source ${CMAKE_SOURCE_DIR}
          --wine-run ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine-run
          --prefix ${CMAKE_BINARY_DIR}/wine-e2e --shots ${CMAKE_BINARY_DIR}/screenshots/windows)
set_tests_properties(e2e/windows PROPERTIES TIMEOUT 900 LABELS windows)
