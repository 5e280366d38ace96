
# The real program under its own Xvfb and openbox: start-up, refused starts and the two ways to end it.
add_test(NAME e2e/startup
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/test_startup.py
          --program $<TARGET_FILE:veltrum> --source ${CMAKE_SOURCE_DIR})
set_tests_properties(e2e/startup PROPERTIES TIMEOUT 600)

# The project selector typed at with real key events (xdotool); its pictures stay under the build folder.
add_test(NAME e2e/keys
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/test_keys.py
          --program $<TARGET_FILE:veltrum> --source ${CMAKE_SOURCE_DIR}
          --shots ${CMAKE_BINARY_DIR}/screenshots/keys)
set_tests_properties(e2e/keys PROPERTIES TIMEOUT 600)

# The session timer runs under ThreadSanitizer too; keep the caller's options and add our suppressions.
set_property(TEST tracking/tst_timer_service APPEND PROPERTY ENVIRONMENT_MODIFICATION
  "TSAN_OPTIONS=string_append: suppressions=${CMAKE_CURRENT_SOURCE_DIR}/tracking/tsan.supp")

# Notifications: the test puts itself on a private session bus of its own (dbus-run-session) with a fake
# notification server. A notification that waited for the desktop's answer would run into this time-out.
set_tests_properties(shell/tst_notifications PROPERTIES TIMEOUT 60)
set_property(TEST shell/tst_notifications APPEND PROPERTY ENVIRONMENT_MODIFICATION
  "TSAN_OPTIONS=string_append: suppressions=${CMAKE_CURRENT_SOURCE_DIR}/shell/tsan_notifications.supp")

# Installation: `cmake --install` into a temporary tree, the installed command under its own Xvfb, and the .deb.
add_test(NAME e2e/install
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/test_install.py
          --build ${CMAKE_BINARY_DIR} --source ${CMAKE_SOURCE_DIR}
          --cmake ${CMAKE_COMMAND} --cpack ${CMAKE_CPACK_COMMAND})
set_tests_properties(e2e/install PROPERTIES TIMEOUT 600)
