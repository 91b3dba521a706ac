# Squelm as a desktop program: the build description `squelm --version` prints, the icons made from
# the logo, and what `cmake --install` puts under the prefix (DESTDIR honoured): the binary with a
# private copy of the pinned WebGPU library, the desktop entry, the icons, the AppStream metainfo,
# the manual page, the XScreenSaver settings page and the licences of what is bundled. Included by
# the top-level CMakeLists.txt after the squelm target exists.
include(GNUInstallDirs)

# ---- build description ------------------------------------------------------
# Refreshed at every build (git describe changes without a reconfigure); the header is rewritten
# only when its text changes.
find_package(Git QUIET)
set(SQUELM_BUILD_INFO "${CMAKE_BINARY_DIR}/generated/squelm_build_info.h")
add_custom_target(squelm_build_info
  COMMAND ${CMAKE_COMMAND} "-DOUTPUT=${SQUELM_BUILD_INFO}" "-DVERSION=${PROJECT_VERSION}"
          "-DSOURCE_DIR=${CMAKE_SOURCE_DIR}" "-DGIT=${GIT_EXECUTABLE}"
          "-DLOCK=${CMAKE_SOURCE_DIR}/package-lock.json" "-DPACKAGE_DIR=${WEBGPU_DIR}"
          -P "${CMAKE_SOURCE_DIR}/cmake/build_info.cmake"
  BYPRODUCTS "${SQUELM_BUILD_INFO}"
  COMMENT "Describing the build"
  VERBATIM)
add_dependencies(squelm_app squelm_build_info)
target_include_directories(squelm_app PRIVATE "${CMAKE_BINARY_DIR}/generated")

# ---- icons ------------------------------------------------------------------
# The logo's drop on a dark rounded square: one SVG, rasterised to the sizes desktops ask for.
set(SQUELM_ICON_SIZES 16 32 48 64 128 256)
set(SQUELM_ICON_DIR "${CMAKE_BINARY_DIR}/icons")
add_executable(squelm_render_icons data/render_icons.cpp)
target_link_libraries(squelm_render_icons PRIVATE PkgConfig::RSVG)
set(SQUELM_ICON_FILES "${SQUELM_ICON_DIR}/hicolor/scalable/apps/squelm.svg")
foreach(size IN LISTS SQUELM_ICON_SIZES)
  list(APPEND SQUELM_ICON_FILES "${SQUELM_ICON_DIR}/hicolor/${size}x${size}/apps/squelm.png")
endforeach()
add_custom_command(
  OUTPUT ${SQUELM_ICON_FILES}
  # Leak checking off: in a sanitized build the tool would otherwise fail on what librsvg keeps.
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0
          $<TARGET_FILE:squelm_render_icons> "${CMAKE_SOURCE_DIR}/assets/images/zindle.svg"
          "${SQUELM_ICON_DIR}" ${SQUELM_ICON_SIZES}
  DEPENDS squelm_render_icons "${CMAKE_SOURCE_DIR}/assets/images/zindle.svg"
  COMMENT "Making the icons from the logo"
  VERBATIM)
add_custom_target(squelm_icons ALL DEPENDS ${SQUELM_ICON_FILES})

# ---- install ------------------------------------------------------------------
# The WebGPU library goes to a private folder the binary finds relative to itself, so the installed
# program runs wherever the prefix is.
set(SQUELM_PRIVATE_LIBDIR "${CMAKE_INSTALL_LIBDIR}/squelm")
file(RELATIVE_PATH squelm_bin_to_lib "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LIBDIR}/squelm")
set_target_properties(squelm PROPERTIES INSTALL_RPATH "$ORIGIN/${squelm_bin_to_lib}")

install(TARGETS squelm RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
# A shared library needs no execute bit to be loaded; Debian's policy wants it without one.
install(FILES "${WEBGPU_DIR}/libwebgpu_wrapper.so" DESTINATION "${SQUELM_PRIVATE_LIBDIR}")
install(FILES data/squelm.desktop DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES data/example.zindle.squelm.metainfo.xml DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")
install(FILES data/squelm.6 DESTINATION "${CMAKE_INSTALL_MANDIR}/man6")
# The wallpaper with the session: a systemd user unit (not enabled: `systemctl --user enable`), and
# an autostart entry a user copies into ~/.config/autostart (not into /etc/xdg/autostart, which
# would start it for every user of the machine).
# The unit names the binary by its full path under the prefix given at install time (`--prefix`).
install(CODE "
  set(SQUELM_INSTALLED_BINARY \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/squelm\")
  configure_file(\"${CMAKE_SOURCE_DIR}/data/squelm-wallpaper.service.in\"
                 \"${CMAKE_BINARY_DIR}/install-unit/squelm-wallpaper.service\" @ONLY)
")
install(FILES "${CMAKE_BINARY_DIR}/install-unit/squelm-wallpaper.service" DESTINATION "lib/systemd/user")
install(FILES data/squelm-wallpaper.desktop DESTINATION "${CMAKE_INSTALL_DATADIR}/squelm/autostart")
# The settings page XScreenSaver's dialog shows for the screen-saver mode.
install(FILES data/squelm.xml DESTINATION "${CMAKE_INSTALL_DATADIR}/xscreensaver/config")
install(DIRECTORY "${SQUELM_ICON_DIR}/hicolor" DESTINATION "${CMAKE_INSTALL_DATADIR}/icons")

# The licences of what the binary carries: the WebGPU library and the embedded Inter typeface.
set(SQUELM_DOCDIR "${CMAKE_INSTALL_DATADIR}/doc/squelm")
install(FILES "${WEBGPU_DIR}/LICENSE" DESTINATION "${SQUELM_DOCDIR}" RENAME webgpu-LICENSE)
set(INTER_COPYRIGHT "/usr/share/doc/fonts-inter/copyright" CACHE FILEPATH "Licence of the Inter font")
if(EXISTS "${INTER_COPYRIGHT}")
  install(FILES "${INTER_COPYRIGHT}" DESTINATION "${SQUELM_DOCDIR}" RENAME Inter-copyright)
endif()

# ---- install tests --------------------------------------------------------------
# Installs into a scratch DESTDIR and checks the result with the desktop's own validators; checks
# the XScreenSaver settings page; makes the Debian package and checks it.
if(SQUELM_TESTS)
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  add_test(NAME Install.DesktopEntryIconsMetainfoAndManualPage
    COMMAND Python3::Interpreter "${CMAKE_SOURCE_DIR}/tests/install/check_install.py"
            "${CMAKE_COMMAND}" "${CMAKE_BINARY_DIR}" "${CMAKE_SOURCE_DIR}")
  add_test(NAME Install.ScreenSaverSettingsPage
    COMMAND Python3::Interpreter "${CMAKE_SOURCE_DIR}/tests/install/check_screensaver_config.py"
            "${CMAKE_SOURCE_DIR}/data/squelm.xml")
  # The Debian package, made from this build tree and checked with lintian. Not for a sanitized
  # build, which is no build to ship.
  if(NOT SQUELM_SANITIZE)
    add_test(NAME Install.DebianPackage
      COMMAND Python3::Interpreter "${CMAKE_SOURCE_DIR}/tests/install/check_package.py"
              "${CMAKE_SOURCE_DIR}" "${CMAKE_BINARY_DIR}")
    set_tests_properties(Install.DebianPackage PROPERTIES SKIP_RETURN_CODE 77)
  endif()
endif()
