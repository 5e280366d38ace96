# A part of the program that the program loads as a module on first use, while tests and tools link it as it is.
#
#   veltrum_loaded_module(<name> CODE <source> [COMMON <source>...] ENTRY <source> LOADER <source>
#                         LOGIC <library> LIBRARY <target> FILE <file name> MACRO <definition>)
#
# makes, from the one source CODE (the only user of the outside LIBRARY, linked on top of the logic library LOGIC):
#   <name>          the code linked as it is, for tests and tools;
#   <name>_module   the module the program loads, the code with its entry point ENTRY, named FILE (no "lib")
#                   beside the executable; what it uses of the program's own it takes from the executable;
#   <name>_loader   the program's side, LOADER, which finds the module by the file name it is given as MACRO;
#   <name>_use      the one to link: the loader for a target that sets VELTRUM_LOADS_MODULES, the code otherwise.
# The code is compiled once, position-independent and with hidden symbols, for both <name> and <name>_module.
# COMMON sources, which reach the code only through the functions the loader has too, go with the code into
# <name> and <name>_module and with the loader into <name>_loader: the program has them without loading the module.
include_guard(GLOBAL)

function(veltrum_loaded_module name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "CODE;ENTRY;LOADER;LOGIC;LIBRARY;FILE;MACRO" "COMMON")
  foreach(key CODE ENTRY LOADER LOGIC LIBRARY FILE MACRO)
    if(NOT arg_${key})
      message(FATAL_ERROR "veltrum_loaded_module(${name}): ${key} is missing")
    endif()
  endforeach()

  add_library(${name}_objects OBJECT ${arg_CODE} ${arg_COMMON})
  target_link_libraries(${name}_objects PUBLIC ${arg_LOGIC} PRIVATE ${arg_LIBRARY})
  set_target_properties(${name}_objects PROPERTIES
    POSITION_INDEPENDENT_CODE ON CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)

  add_library(${name} STATIC $<TARGET_OBJECTS:${name}_objects>)
  target_link_libraries(${name} PUBLIC ${arg_LOGIC} PRIVATE ${arg_LIBRARY})

  add_library(${name}_module MODULE ${arg_ENTRY} $<TARGET_OBJECTS:${name}_objects>)
  target_include_directories(${name}_module PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name}_module PRIVATE Qt6::Core ${arg_LIBRARY})
  set_target_properties(${name}_module PROPERTIES
    PREFIX "" OUTPUT_NAME ${arg_FILE}
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR} RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

  add_library(${name}_loader STATIC ${arg_LOADER} ${arg_COMMON})
  target_link_libraries(${name}_loader PUBLIC ${arg_LOGIC})
  target_compile_definitions(${name}_loader PRIVATE ${arg_MACRO}="$<TARGET_FILE_NAME:${name}_module>")

  add_library(${name}_use INTERFACE)
  target_link_libraries(${name}_use INTERFACE
    "$<IF:$<BOOL:$<TARGET_PROPERTY:VELTRUM_LOADS_MODULES>>,${name}_loader,${name}>")
endfunction()
