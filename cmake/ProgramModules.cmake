# SPDX-License-Identifier: GPL-3.0-or-later
# The program's own modules (src/core/loadable_module.h): libraries loaded
# only when their part is first used. They are built into one folder of the
# build tree and installed into a private folder of the library folder; the
# executables, and every program built here, find them through their run
# path, which the install turns from the one to the other.
include(GNUInstallDirs)
set(CO2_MODULE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/co2monitor)
set(CO2_BUILD_MODULE_DIR ${CMAKE_BINARY_DIR}/modules)
list(APPEND CMAKE_BUILD_RPATH ${CO2_BUILD_MODULE_DIR})
# Whatever runs from the build tree may load any of them.
add_custom_target(co2_modules)

# co2_add_module(<target> <file name without lib and .so> sources...)
function(co2_add_module target output_name)
  add_library(${target} MODULE ${ARGN})
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${output_name}
    LIBRARY_OUTPUT_DIRECTORY ${CO2_BUILD_MODULE_DIR})
  # Only the entry is shown: the copies of the program's static libraries
  # linked in stay the module's own.
  target_link_options(${target} PRIVATE LINKER:--exclude-libs,ALL LINKER:-z,relro LINKER:-z,now)
  # Every symbol must be there at link time; under clang's sanitizers the
  # runtime is the executable's, so a module leaves its symbols open.
  if(NOT CO2_SANITIZE AND NOT CO2_FUZZ)
    target_link_options(${target} PRIVATE LINKER:--no-undefined)
  endif()
  install(TARGETS ${target} LIBRARY DESTINATION ${CO2_MODULE_INSTALL_DIR})
  add_dependencies(co2_modules ${target})
endfunction()

# For an installed executable: where its modules are.
function(co2_use_installed_modules target)
  set_target_properties(${target} PROPERTIES INSTALL_RPATH ${CMAKE_INSTALL_FULL_LIBDIR}/co2monitor)
  add_dependencies(${target} co2_modules)
endfunction()
