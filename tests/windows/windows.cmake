# The Windows build's tests. CTest runs each test program under Wine (CMAKE_CROSSCOMPILING_EMULATOR is
# tests/windows/wine-run); the widget tests use Qt's offscreen platform there as on Linux.
get_property(veltrum_windows_tests DIRECTORY PROPERTY TESTS)
foreach(test ${veltrum_windows_tests})
  set_tests_properties(${test} PROPERTIES TIMEOUT 600 LABELS windows)
endforeach()

# Widget tests that wait for a window to be exposed or active: Qt for Windows reports neither on the offscreen
# platform, so these run with the windows platform on an X server and Wine prefix of their own.
set(veltrum_display_tests
  tracking/tst_autocomplete_combobox tracking/tst_ui_keys review/tst_correction_window tracking/tst_ui_tracking
  review/tst_gestio_hores_dies
  review/tst_gestio_hores_projectes review/tst_gestio_projectes review/tst_review_accessibility review/tst_review_look
  shell/tst_dialogs shell/tst_ico_icon shell/tst_when_shown)
foreach(test ${veltrum_display_tests})
  if(TEST ${test})
    set_tests_properties(${test} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=windows;VELTRUM_WINE_DISPLAY=xvfb")
  endif()
endforeach()
# The longest of them first, so that a run in parallel is not left waiting on one at its end.
set_tests_properties(tracking/tst_ui_tracking PROPERTIES COST 1000)

# The tests that do not run under Wine, each with its reason: neither built nor run there (CTest lists them as
# disabled). This is the one place a test is left out of the Windows build.
set(veltrum_not_on_windows
  # POSIX calls: a child process ended half-way (fork, waitpid, kill), resource limits, mounts.
  db/tst_leftovers safety/tst_pre_update_copy tracking/tst_checkpoint shell/tst_ini
  # A lock held by flock(1) as an independent holder, and a holder killed.
  shell/tst_file_lock
  # POSIX file kinds and modes: FIFOs, hard and symbolic links, folders made unwritable (meaningless as root).
  shell/tst_files shell/tst_texts shell/tst_variables safety/tst_own_files review/tst_reports
  # The standard error stream redirected with dup2 to read what the program told.
  tracking/tst_ui_menu
  # A local server on a POSIX socket answering the version request.
  safety/tst_version_check
  # Notifications on a private D-Bus session bus.
  shell/tst_notifications
  # Helpers of Linux: the zip and unzip tools, a local HTTP server in Python.
  tracking/tst_ui_database safety/tst_backup
  # The Linux launcher script (on Windows the installer prepares the working folder; e2e/windows).
  shell/tst_launch
  # Linked as the program is, taking symbols from the executable: on Windows a module takes them from veltrum.exe
  # itself, so there it runs only with the program.
  tracking/tst_modules)
foreach(test ${veltrum_not_on_windows})
  if(NOT TEST ${test})
    message(FATAL_ERROR "windows.cmake leaves out ${test}, which is not a test")
  endif()
  get_filename_component(target ${test} NAME)
  set_target_properties(${target} PROPERTIES EXCLUDE_FROM_ALL ON)
  set_tests_properties(${test} PROPERTIES DISABLED ON)
endforeach()

# Tray notifications with Qt's windows platform under Wine, on an X server of their own. The tray icon's
# picture is img/veltrum.ico beside the test program, as beside the program.
add_executable(tst_tray_notifications ${CMAKE_CURRENT_SOURCE_DIR}/windows/tray_notifications.cpp)
target_link_libraries(tst_tray_notifications PRIVATE veltrum_shell_widgets Qt6::Test)
set_target_properties(tst_tray_notifications PROPERTIES AUTOMOC ON RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
add_custom_command(TARGET tst_tray_notifications POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${CMAKE_SOURCE_DIR}/data/img ${CMAKE_BINARY_DIR}/tests/img)
add_test(NAME windows/tst_tray_notifications COMMAND tst_tray_notifications)
set_tests_properties(windows/tst_tray_notifications PROPERTIES TIMEOUT 300 LABELS windows
  ENVIRONMENT "VELTRUM_WINE_DISPLAY=xvfb")

# A program holding a file open as an office program does (read, shared for reading only).
add_executable(hold_file ${CMAKE_CURRENT_SOURCE_DIR}/windows/hold_file.cpp)
target_link_options(hold_file PRIVATE -municode -static)
set_target_properties(hold_file PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)

# The installer and the installed program under Wine on a private X server with openbox, driven by xdotool
# (scripts/build-windows makes the installer beside this build folder). The screenshots stay under the build folder.
set(VELTRUM_WINDOWS_SETUP ${CMAKE_BINARY_DIR}/../Veltrum-${PROJECT_VERSION}-setup.exe)
add_test(NAME e2e/windows
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/windows/test_windows.py
          --setup ${VELTRUM_WINDOWS_SETUP} --source ${CMAKE_SOURCE_DIR}
          --wine-run ${CMAKE_CURRENT_SOURCE_DIR}/windows/wine-run
          --prefix ${CMAKE_BINARY_DIR}/wine-e2e --shots ${CMAKE_BINARY_DIR}/screenshots/windows
          --hold-file $<TARGET_FILE:hold_file> --version-file ${CMAKE_BINARY_DIR}/version)
set_tests_properties(e2e/windows PROPERTIES TIMEOUT 900 LABELS windows)
