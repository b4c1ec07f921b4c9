# SPDX-License-Identifier: GPL-3.0-or-later
# Installing like a desktop program (cmake --install) and the Debian package
# (make package). Every destination is relative to the prefix, so the package
# built with the prefix /usr and an install to /usr/local use the same rules.
include(GNUInstallDirs)

set(_pkg_src ${CMAKE_SOURCE_DIR}/packaging)
set(_pkg_out ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${_pkg_out})

# The version as the program prints it: the minor number has two digits.
if(PROJECT_VERSION_MINOR LESS 10)
  set(CO2_VERSION_TEXT "${PROJECT_VERSION_MAJOR}.0${PROJECT_VERSION_MINOR}")
else()
  set(CO2_VERSION_TEXT "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}")
endif()
set(CO2_PACKAGE_RELEASE 1)
set(CO2_PACKAGE_VERSION "${CO2_VERSION_TEXT}-${CO2_PACKAGE_RELEASE}")

# Whoever publishes the package sets these two; the defaults only keep a
# build from a clone working and say so wherever they show.
set(_pkg_unset_maintainer "Maintainer not set (CO2_PACKAGE_MAINTAINER) <maintainer-not-set@example.org>")
set(_pkg_unset_screenshot "https://example.org/screenshot-url-not-set-see-CO2_SCREENSHOT_URL.png")
set(CO2_PACKAGE_MAINTAINER "${_pkg_unset_maintainer}" CACHE STRING
    "Maintainer of the Debian package: Name <address>")
set(CO2_SCREENSHOT_URL "${_pkg_unset_screenshot}" CACHE STRING
    "Where software centres find the screenshot (packaging/screenshot-main-window.png)")
if(CO2_PACKAGE_MAINTAINER STREQUAL _pkg_unset_maintainer OR CO2_SCREENSHOT_URL STREQUAL _pkg_unset_screenshot)
  message(STATUS "Package: set -DCO2_PACKAGE_MAINTAINER=\"Name <address>\" and "
                 "-DCO2_SCREENSHOT_URL=... before publishing the package")
endif()
# udev reads /usr/lib/udev/rules.d and /etc/udev/rules.d only: an install to
# another prefix either names the latter here or copies the rule by hand.
set(CO2_UDEV_RULES_DIR "lib/udev/rules.d" CACHE STRING
    "Folder of the udev rule, relative to the prefix or absolute")

# Honours SOURCE_DATE_EPOCH, so a rebuild of the same sources is the same.
string(TIMESTAMP CO2_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)

configure_file(${_pkg_src}/co2monitor.1 ${_pkg_out}/co2monitor.1 @ONLY)
configure_file(${_pkg_src}/changelog.Debian.in ${_pkg_out}/changelog.Debian @ONLY)
configure_file(${_pkg_src}/org.co2monitor.co2monitor.metainfo.xml.in
               ${_pkg_out}/org.co2monitor.co2monitor.metainfo.xml @ONLY)

# Debian wants the manual page and the changelog compressed, without a time
# stamp in the gzip header.
set(_pkg_built "")
foreach(_name co2monitor.1 changelog.Debian)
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
# The service units: one for the system, one for a user's own session.
install(FILES ${_pkg_src}/systemd/system/co2monitor.service DESTINATION lib/systemd/system)
install(FILES ${_pkg_src}/systemd/user/co2monitor.service DESTINATION lib/systemd/user)
install(FILES ${_pkg_src}/co2monitor.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${_pkg_out}/org.co2monitor.co2monitor.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${_pkg_src}/co2monitor.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# The service executable is described in the same page.
file(CREATE_LINK co2monitor.1.gz ${_pkg_out}/co2monitor-service.1.gz SYMBOLIC)
install(FILES ${_pkg_out}/co2monitor.1.gz ${_pkg_out}/co2monitor-service.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${_pkg_src}/copyright ${_pkg_out}/changelog.Debian.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME co2monitor)
set(CPACK_PACKAGE_VERSION ${CO2_VERSION_TEXT})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_PACKAGE_CONTACT "${CO2_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "monitor for a USB CO2 sensor")
# The summary above becomes the description's first line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Shows the CO2 concentration that a small USB HID carbon-dioxide sensor
(04d9:a052) measures, in very large digits, with the temperature, the time
and a warning lamp. It logs the readings with their statistics, saves the
log as CSV, and relays the readings over TCP to monitors on other machines.
It also runs without a window as a service (systemd units included) and
publishes the readings to an MQTT broker for home automation.
A udev rule lets the user at the machine, and the service's own
unprivileged user, open the sensor without root.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${CO2_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Fonts are not linked, so dpkg-shlibdeps cannot find them: the digits need
# Liberation Sans where Tahoma is missing; Japanese needs a CJK font only
# under a Japanese locale, and the toolkit's own Japanese texts come from
# its translations.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation2")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-translations-l10n")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${_pkg_src}/postinst ${_pkg_src}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)

# The package test needs the normal build; a sanitizer build is not shipped.
if(CO2_BUILD_TESTS AND NOT CO2_SANITIZE)
  add_test(NAME package_checks
           COMMAND ${CMAKE_SOURCE_DIR}/tests/package/check-package ${CMAKE_BINARY_DIR}
                   ${CMAKE_CPACK_COMMAND})
  set_tests_properties(package_checks PROPERTIES TIMEOUT 600)
endif()
