
# The real program under its own Xvfb and openbox: start-up, refused starts and the two ways to end it.
add_test(NAME e2e/startup
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/test_startup.py
          --program $<TARGET_FILE:veltrum> --source ${CMAKE_SOURCE_DIR})
set_tests_properties(e2e/startup PROPERTIES TIMEOUT 600)
