# Installation and the Debian package.
#
# The program finds config.ini, lang/, img/ and bd/ in its working folder, and the main window's icon in img/
# beside its own executable. So the executable lives in a folder of its own with img/ beside it, the shipped data
# lives in the data folder, and the `veltrum` command prepares the user's working folder from that data and
# starts the program there (packaging/launch, which scripts/run uses as well). The version file the command's
# --version reads lies beside the program, as in the build folder.
include(GNUInstallDirs)

set(VELTRUM_LIBEXEC_DIR ${CMAKE_INSTALL_LIBEXECDIR}/veltrum)
set(VELTRUM_DATA_DIR ${CMAKE_INSTALL_DATADIR}/veltrum)

# No search path of our own in the installed program (Qt's project set-up would add one beside it); only the
# folders of libraries linked from outside the system's own.
set_target_properties(veltrum PROPERTIES INSTALL_RPATH "" INSTALL_RPATH_USE_LINK_PATH ON)
install(TARGETS veltrum RUNTIME DESTINATION ${VELTRUM_LIBEXEC_DIR})
# The version request's helper is found beside the program's executable.
set_target_properties(veltrum_version_helper PROPERTIES INSTALL_RPATH "" INSTALL_RPATH_USE_LINK_PATH ON)
install(TARGETS veltrum_version_helper RUNTIME DESTINATION ${VELTRUM_LIBEXEC_DIR})
# The modules loaded on first use, beside the executable as well.
set_target_properties(veltrum_archive_module veltrum_xlsx_module veltrum_instance_module PROPERTIES
  INSTALL_RPATH "" INSTALL_RPATH_USE_LINK_PATH ON)
install(TARGETS veltrum_archive_module veltrum_xlsx_module veltrum_instance_module
  LIBRARY DESTINATION ${VELTRUM_LIBEXEC_DIR} RUNTIME DESTINATION ${VELTRUM_LIBEXEC_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/img DESTINATION ${VELTRUM_LIBEXEC_DIR})
install(FILES ${CMAKE_BINARY_DIR}/version DESTINATION ${VELTRUM_LIBEXEC_DIR})
install(FILES ${CMAKE_SOURCE_DIR}/data/config.ini DESTINATION ${VELTRUM_DATA_DIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/lang ${CMAKE_SOURCE_DIR}/data/img DESTINATION ${VELTRUM_DATA_DIR})

# Qt's own texts (the buttons of boxes, the file dialogs and their questions) in the program's two languages:
# Debian's qt6-translations-l10n, or a folder of the same files given as VELTRUM_QT_TRANSLATIONS. They go to
# "translations" beside the program, in the build folder and in an installation alike (also on Windows, where the
# same files serve: a .qm file is the same on every platform).
set(VELTRUM_QT_TRANSLATION_FILES qtbase_ca.qm qtbase_es.qm)
set(VELTRUM_QT_TRANSLATIONS "" CACHE PATH "Folder with Qt's qtbase_ca.qm and qtbase_es.qm (default: Qt's own)")
if(NOT VELTRUM_QT_TRANSLATIONS)
  set(candidates)
  if(QT6_INSTALL_PREFIX AND QT6_INSTALL_TRANSLATIONS)
    list(APPEND candidates ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_TRANSLATIONS})
  endif()
  list(APPEND candidates /usr/share/qt6/translations)
  foreach(folder ${candidates})
    if(EXISTS ${folder}/qtbase_ca.qm AND EXISTS ${folder}/qtbase_es.qm)
      set(VELTRUM_QT_TRANSLATIONS ${folder})
      break()
    endif()
  endforeach()
endif()
set(VELTRUM_QT_TRANSLATION_PATHS)
foreach(name ${VELTRUM_QT_TRANSLATION_FILES})
  if(NOT EXISTS ${VELTRUM_QT_TRANSLATIONS}/${name})
    message(FATAL_ERROR "Qt's translation ${name} was not found (Debian: install qt6-translations-l10n, as "
                        "scripts/install-deps does; or set VELTRUM_QT_TRANSLATIONS to a folder that has it)")
  endif()
  list(APPEND VELTRUM_QT_TRANSLATION_PATHS ${VELTRUM_QT_TRANSLATIONS}/${name})
endforeach()
# Beside the program and beside the test programs (build/tests), which start up as the program does.
add_custom_target(veltrum_qt_translations ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/translations ${CMAKE_BINARY_DIR}/tests/translations
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${VELTRUM_QT_TRANSLATION_PATHS} ${CMAKE_BINARY_DIR}/translations
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${VELTRUM_QT_TRANSLATION_PATHS} ${CMAKE_BINARY_DIR}/tests/translations
  COMMENT "Qt's translations beside the program"
  VERBATIM)
add_dependencies(veltrum veltrum_qt_translations)
install(FILES ${VELTRUM_QT_TRANSLATION_PATHS} DESTINATION ${VELTRUM_LIBEXEC_DIR}/translations)

if(UNIX AND NOT APPLE)
  # The command finds the rest relative to itself; these paths hold for any prefix and for a DESTDIR tree.
  file(RELATIVE_PATH VELTRUM_BIN_TO_LIBEXEC
    ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBEXECDIR}/veltrum)
  file(RELATIVE_PATH VELTRUM_BIN_TO_DATA
    ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_DATADIR}/veltrum)
  configure_file(${CMAKE_SOURCE_DIR}/packaging/veltrum.in ${CMAKE_BINARY_DIR}/packaging/veltrum @ONLY)
  install(PROGRAMS ${CMAKE_BINARY_DIR}/packaging/veltrum DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(PROGRAMS ${CMAKE_SOURCE_DIR}/packaging/launch DESTINATION ${VELTRUM_LIBEXEC_DIR})
  install(FILES ${CMAKE_SOURCE_DIR}/packaging/veltrum.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

  # The launcher icon: every size of the program's own .ico, in the icon theme's layout.
  add_executable(veltrum_ico_to_png ${CMAKE_SOURCE_DIR}/packaging/ico_to_png.cpp)
  target_link_libraries(veltrum_ico_to_png PRIVATE Qt6::Gui)
  set(VELTRUM_ICON_DIR ${CMAKE_BINARY_DIR}/packaging/icons/hicolor)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/packaging/icons.stamp
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${VELTRUM_ICON_DIR}
    COMMAND veltrum_ico_to_png ${CMAKE_SOURCE_DIR}/data/img/veltrum.ico ${VELTRUM_ICON_DIR} veltrum
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/packaging/icons.stamp
    DEPENDS veltrum_ico_to_png ${CMAKE_SOURCE_DIR}/data/img/veltrum.ico
    COMMENT "Launcher icons from data/img/veltrum.ico"
    VERBATIM)
  add_custom_target(veltrum_icons ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/icons.stamp)
  # A build of the program alone (scripts/run) can be installed as well.
  add_dependencies(veltrum veltrum_icons)
  install(DIRECTORY ${VELTRUM_ICON_DIR} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)
endif()

set(CPACK_PACKAGE_NAME veltrum)
set(CPACK_PACKAGE_VENDOR "Veltrum")
set(CPACK_PACKAGE_CONTACT "Veltrum developers <dev@veltrum.example.com>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Desktop time tracker for projects and working days")
set(CPACK_PACKAGE_DESCRIPTION
  "Veltrum keeps a list of projects; pick one and press Start, and it measures the session and the whole day's\
 working time, recording both in a local SQLite database. A running session stops by itself after a while\
 without mouse movement. The interface speaks Catalan and Spanish.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://veltrum.example.com/")
set(CPACK_RESOURCE_FILE_README ${CMAKE_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The libraries come from the scan of the executable (Qt's X11 platform plugin and its .ico reader ship with its
# Gui library); the fonts stand in for Arial.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2")
include(CPack)
