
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

# The automatic stop on a real display: the window keeps its native window, and Escape still exits.
add_test(NAME e2e/autostop
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/test_autostop.py
          --program $<TARGET_FILE:veltrum> --source ${CMAKE_SOURCE_DIR})
set_tests_properties(e2e/autostop PROPERTIES TIMEOUT 300)

# The three project hours reports through the real save dialog, read back by openpyxl, pdftotext and as text; an
# existing file is asked about and an unwritable folder shows an error box. The screenshots stay under the build folder.
add_test(NAME e2e/exports
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/test_exports.py
          --program $<TARGET_FILE:veltrum> --source ${CMAKE_SOURCE_DIR}
          --shots ${CMAKE_BINARY_DIR}/screenshots/exports)
set_tests_properties(e2e/exports PROPERTIES TIMEOUT 600)

# Correcting recorded time through the keyboard, the first start's way to the project list, and the tray icon's
# menu in an XEmbed tray (trayer); the database checked with sqlite3, the screenshots under the build folder.
add_test(NAME e2e/correction
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/test_correction.py
          --program $<TARGET_FILE:veltrum> --source ${CMAKE_SOURCE_DIR}
          --shots ${CMAKE_BINARY_DIR}/screenshots/correction)
set_tests_properties(e2e/correction PROPERTIES TIMEOUT 600)

# The archive export and import through the real save and open dialogs: an export over the database refused, an
# archive read back by zipfile, a hostile archive and a full disk refused, a killed export cleaned up at the next start.
add_test(NAME e2e/archive
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/test_archive.py
          --program $<TARGET_FILE:veltrum> --source ${CMAKE_SOURCE_DIR}
          --shots ${CMAKE_BINARY_DIR}/screenshots/archive)
set_tests_properties(e2e/archive PROPERTIES TIMEOUT 600)

# Notifications: the test puts itself on a private session bus of its own (dbus-run-session) with a fake
# notification server. A notification that waited for the desktop's answer would run into this time-out.
set_tests_properties(shell/tst_notifications PROPERTIES TIMEOUT 60)

# One working day on a real display: a private session bus with a notification server of our own, the real
# save and open dialogs, every file the program writes read back by independent tools; pictures under the build.
if(TARGET Qt6::DBus)
  add_executable(veltrum_fake_notifier ${CMAKE_CURRENT_SOURCE_DIR}/e2e/fake_notifier.cpp)
  target_link_libraries(veltrum_fake_notifier PRIVATE Qt6::DBus)
  set_target_properties(veltrum_fake_notifier PROPERTIES AUTOMOC ON RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  add_test(NAME e2e/day
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/test_day.py
            --program $<TARGET_FILE:veltrum> --source ${CMAKE_SOURCE_DIR}
            --notifier $<TARGET_FILE:veltrum_fake_notifier> --shots ${CMAKE_BINARY_DIR}/screenshots/day)
  set_tests_properties(e2e/day PROPERTIES TIMEOUT 600)
endif()

# In a ThreadSanitizer tree (VELTRUM_SANITIZE=thread) every test gets, after the caller's own options, the
# suppressions for Qt's internals, which are not built for it. Tests start other programs through QProcess (sqlite3,
# python3, dbus-run-session, themselves), and the fixture's sqlite3 can be started by any widget test:
# die_after_fork=0 lets those children run instead of ThreadSanitizer ending them.
if(VELTRUM_SANITIZE MATCHES "thread")
  get_property(veltrum_tests DIRECTORY PROPERTY TESTS)
  foreach(test ${veltrum_tests})
    set(options "die_after_fork=0 suppressions=${CMAKE_CURRENT_SOURCE_DIR}/tsan.supp")
    if(test STREQUAL "shell/tst_notifications")
      # D-Bus hands its data between threads inside uninstrumented libraries; see the file for why.
      string(CONCAT options "die_after_fork=0 ignore_noninstrumented_modules=1 "
                            "suppressions=${CMAKE_CURRENT_SOURCE_DIR}/shell/tsan_notifications.supp")
    endif()
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT_MODIFICATION "TSAN_OPTIONS=string_append: ${options}")
  endforeach()
endif()

set_property(TEST shell/tst_notifications APPEND PROPERTY ENVIRONMENT_MODIFICATION
  "TSAN_OPTIONS=string_append: suppressions=${CMAKE_CURRENT_SOURCE_DIR}/shell/tsan_notifications.supp")

# Installation: `cmake --install` into a temporary tree, the installed command under its own Xvfb, and the .deb.
add_test(NAME e2e/install
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/test_install.py
          --build ${CMAKE_BINARY_DIR} --source ${CMAKE_SOURCE_DIR}
          --cmake ${CMAKE_COMMAND} --cpack ${CMAKE_CPACK_COMMAND})
set_tests_properties(e2e/install PROPERTIES TIMEOUT 600)
