# The Windows build's tests. CTest runs each test program under Wine (CMAKE_CROSSCOMPILING_EMULATOR is
# tests/windows/wine-run); the widget tests use Qt's offscreen platform there as on Linux.
get_property(veltrum_windows_tests DIRECTORY PROPERTY TESTS)
foreach(test ${veltrum_windows_tests})
  set_tests_properties(${test} PROPERTIES TIMEOUT 600 LABELS windows)
endforeach()
