# SPDX-License-Identifier: GPL-3.0-or-later
# Installing like a desktop program (cmake --install) and the Debian package
# (make package). Every destination is relative to the prefix, so the package
# built with the prefix /usr and an install to /usr/local use the same rules.
include(GNUInstallDirs)

set(_pkg_src ${CMAKE_SOURCE_DIR}/packaging)
set(_pkg_out ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${_pkg_out})

# The version as the program prints it: the minor number has two digits.
# debian/changelog carries the same version.
if(PROJECT_VERSION_MINOR LESS 10)
  set(CO2_VERSION_TEXT "${PROJECT_VERSION_MAJOR}.0${PROJECT_VERSION_MINOR}")
else()
  set(CO2_VERSION_TEXT "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
endif()

# Whoever publishes the package sets this; the default only keeps a build
# from a clone working and says so wherever it shows. The package's version,
# maintainer and history are in debian/changelog and debian/control.
set(_pkg_unset_screenshot "https://example.org/screenshot-url-not-set-see-CO2_SCREENSHOT_URL.png")
set(CO2_SCREENSHOT_URL "${_pkg_unset_screenshot}" CACHE STRING
    "Where software centres find the screenshot (packaging/screenshot-main-window.png)")
if(CO2_SCREENSHOT_URL STREQUAL _pkg_unset_screenshot)
  message(STATUS "Package: set -DCO2_SCREENSHOT_URL=... before publishing the package")
endif()
# udev reads /usr/lib/udev/rules.d and /etc/udev/rules.d only: an install to
# another prefix either names the latter here or copies the rule by hand.
set(CO2_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING
    "Folder of the udev rule, relative to the prefix or absolute")
set(CO2_SYSTEMD_SYSTEM_UNIT_DIR "lib/systemd/system" CACHE STRING
    "Folder of the system service unit, relative to the prefix or absolute")

configure_file(${_pkg_src}/co2monitor.1 ${_pkg_out}/co2monitor.1 @ONLY)
configure_file(${_pkg_src}/org.co2monitor.co2monitor.metainfo.xml.in
               ${_pkg_out}/org.co2monitor.co2monitor.metainfo.xml @ONLY)

# The manual page compressed, without a time stamp in the gzip header.
set(_pkg_built "")
foreach(_name co2monitor.1)
  add_custom_command(OUTPUT ${_pkg_out}/${_name}.gz
    COMMAND gzip -9 -n -c ${_pkg_out}/${_name} > ${_pkg_out}/${_name}.gz
    DEPENDS ${_pkg_out}/${_name} VERBATIM)
  list(APPEND _pkg_built ${_pkg_out}/${_name}.gz)
endforeach()

# Menus and panels still ask for bitmaps; they are rendered from the one SVG.
set(CO2_ICON_SIZES 16 22 24 32 48 64 128 256)
find_program(RSVG_CONVERT rsvg-convert)
if(RSVG_CONVERT)
  foreach(_size ${CO2_ICON_SIZES})
    set(_png ${_pkg_out}/icons/${_size}x${_size}/co2monitor.png)
    add_custom_command(OUTPUT ${_png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_pkg_out}/icons/${_size}x${_size}
      COMMAND ${RSVG_CONVERT} -w ${_size} -h ${_size} -o ${_png} ${_pkg_src}/co2monitor.svg
      DEPENDS ${_pkg_src}/co2monitor.svg VERBATIM)
    list(APPEND _pkg_built ${_png})
    install(FILES ${_png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${_size}x${_size}/apps)
  endforeach()
else()
  message(WARNING "rsvg-convert (Debian package librsvg2-bin) not found: "
                  "only the scalable icon is installed")
endif()
add_custom_target(co2monitor_package_files ALL DEPENDS ${_pkg_built})

if(TARGET co2monitor)
  # The service executable must stay beside the window's: `co2monitor
  # --headless` looks for it in its own folder.
  install(TARGETS co2monitor co2monitor-service RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # As Debian builds its programs: relocations resolved at start and then
  # made read-only.
  target_link_options(co2monitor PRIVATE LINKER:-z,relro LINKER:-z,now)
  target_link_options(co2monitor-service PRIVATE LINKER:-z,relro LINKER:-z,now)
endif()
install(FILES ${_pkg_src}/70-co2monitor.rules DESTINATION ${CO2_UDEV_RULES_DIR})
# The system service's user and group, made by systemd-sysusers at boot and
# by the package's postinst.
install(FILES ${_pkg_src}/co2monitor.sysusers DESTINATION lib/sysusers.d RENAME co2monitor.conf)
# The service units: one for the system, one for a user's own session, and
# beside each a template whose instance names the settings file, for a
# second sensor on the same machine. Both are made from one source.
foreach(_unit_kind system user)
  set(CO2_UNIT_DESCRIPTION "")
  set(CO2_UNIT_SETTINGS "")
  configure_file(${_pkg_src}/systemd/${_unit_kind}/co2monitor.service.in
                 ${_pkg_out}/systemd/${_unit_kind}/co2monitor.service @ONLY)
  set(CO2_UNIT_DESCRIPTION ", settings %i.ini")
  set(CO2_UNIT_SETTINGS " %i.ini")
  configure_file(${_pkg_src}/systemd/${_unit_kind}/co2monitor.service.in
                 ${_pkg_out}/systemd/${_unit_kind}/co2monitor@.service @ONLY)
endforeach()
install(FILES ${_pkg_out}/systemd/system/co2monitor.service ${_pkg_out}/systemd/system/co2monitor@.service
        DESTINATION ${CO2_SYSTEMD_SYSTEM_UNIT_DIR})
install(FILES ${_pkg_out}/systemd/user/co2monitor.service ${_pkg_out}/systemd/user/co2monitor@.service
        DESTINATION lib/systemd/user)
install(FILES ${_pkg_src}/co2monitor.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_pkg_out}/org.co2monitor.co2monitor.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_pkg_src}/co2monitor.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The service executable is described in the same page.
file(CREATE_LINK co2monitor.1.gz ${_pkg_out}/co2monitor-service.1.gz SYMBOLIC)
install(FILES ${_pkg_out}/co2monitor.1.gz ${_pkg_out}/co2monitor-service.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The package adds its copyright file and changelog (debian/) and compresses
# the README.
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The package test builds the package from these sources with
# dpkg-buildpackage (in CO2_PACKAGE_DIR, where "make package" builds it too,
# so that each rebuilds only what changed) and checks it; a sanitizer
# build is not shipped.
set(CO2_PACKAGE_DIR "${CMAKE_SOURCE_DIR}/build-package" CACHE PATH
    "Where the package test builds the Debian package")
if(CO2_BUILD_TESTS AND NOT CO2_SANITIZE)
  add_test(NAME package_checks
           COMMAND ${CMAKE_SOURCE_DIR}/tests/package/check-package ${CO2_PACKAGE_DIR})
  set_tests_properties(package_checks PROPERTIES TIMEOUT 1200)
endif()
