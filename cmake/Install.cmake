# What `cmake --install build --prefix P` puts where, and the Debian package made of the same
# (scripts/package):
#
#   P/bin/                                    vel and the tools
#   P/share/vel/demo/                         the demo game folder, without a save file
#   P/share/applications/ID.desktop           the desktop entry: vel --demo
#   P/share/icons/hicolor/NxN/apps/ID.png     the icon, drawn by vel-icon, 16 to 256 pixels
#   P/share/metainfo/ID.metainfo.xml          the AppStream description
#   P/share/man/man6/vel.6.gz, man1/*.1.gz    the manual pages, made from each program's --help
#   P/share/doc/vel/README.md
#
# The folders are fixed rather than taken from GNUInstallDirs: `vel --demo` finds the demo at
# <folder of the program>/../share/vel/demo, whatever the prefix.

if(NOT VEL_BUILD_SHELL)
  return()
endif()

set(VEL_APP_ID "org.example.vel" CACHE STRING
    "Reverse-DNS id of the desktop entry, the icon and the AppStream component")
set(VEL_HOMEPAGE_URL "https://vel.example.org" CACHE STRING "The project's home page")
set(VEL_SCREENSHOT_URL "${VEL_HOMEPAGE_URL}/screenshot.png" CACHE STRING
    "The screenshot the AppStream description names (docs/screenshot.png, published)")
set(VEL_PACKAGE_CONTACT "Vel developers <vel@example.org>" CACHE STRING
    "The Maintainer of the Debian package")

# Wayland compositors match the window to its desktop entry, and so to its icon, by this id.
target_compile_definitions(velshell PRIVATE VEL_APP_ID="${VEL_APP_ID}")

set(_vel_programs vel vel-replay vel-script vel-lint vel-pack vel-save)
set(_vel_res "${CMAKE_SOURCE_DIR}/res")
set(_vel_out "${CMAKE_BINARY_DIR}/install-files")

# ---- programs and the demo game ----
install(TARGETS ${_vel_programs} RUNTIME DESTINATION bin)
install(FILES "${VEL_DEMO_DIR}/IPTXT.DAT" "${VEL_DEMO_DIR}/IP_TEXT.TXT"
        DESTINATION share/vel/demo)
install(FILES "${VEL_DEMO_DIR}/data/gra.mbm" DESTINATION share/vel/demo/data)
foreach(_sound IN LISTS VEL_DEMO_SOUNDS)
  install(FILES "${VEL_DEMO_DIR}/sound/${_sound}" DESTINATION share/vel/demo/sound)
endforeach()
install(FILES "${CMAKE_SOURCE_DIR}/README.md" DESTINATION share/doc/vel)

# ---- desktop entry and AppStream description ----
configure_file("${_vel_res}/vel.desktop.in" "${_vel_out}/${VEL_APP_ID}.desktop" @ONLY)
configure_file("${_vel_res}/vel.metainfo.xml.in" "${_vel_out}/${VEL_APP_ID}.metainfo.xml" @ONLY)
install(FILES "${_vel_out}/${VEL_APP_ID}.desktop" DESTINATION share/applications)
install(FILES "${_vel_out}/${VEL_APP_ID}.metainfo.xml" DESTINATION share/metainfo)

# ---- the icon: a lantern of the demo's festival, drawn by the demo's painter ----
find_package(Qt6 REQUIRED COMPONENTS Gui)
add_executable(vel-icon demo/art/icon_main.cpp)
target_link_libraries(vel-icon PRIVATE veldemoart Qt6::Gui)
set(VEL_ICON_SIZES 16 22 24 32 48 64 128 256)
set(_vel_icons "")
foreach(_size IN LISTS VEL_ICON_SIZES)
  list(APPEND _vel_icons "${_vel_out}/icons/${_size}x${_size}/apps/${VEL_APP_ID}.png")
endforeach()
add_custom_command(
  OUTPUT ${_vel_icons}
  COMMAND vel-icon "${_vel_out}/icons" "${VEL_APP_ID}"
  DEPENDS vel-icon
  COMMENT "Drawing the icon"
  VERBATIM)
add_custom_target(vel-icons ALL DEPENDS ${_vel_icons})
foreach(_size IN LISTS VEL_ICON_SIZES)
  install(FILES "${_vel_out}/icons/${_size}x${_size}/apps/${VEL_APP_ID}.png"
          DESTINATION share/icons/hicolor/${_size}x${_size}/apps)
endforeach()

# ---- manual pages: each program's --help and --version, and res/man/NAME.h2m for the rest ----
find_program(VEL_HELP2MAN help2man)
find_program(VEL_GZIP gzip)
if(VEL_HELP2MAN AND VEL_GZIP)
  set(_vel_pages "")
  foreach(_program IN LISTS _vel_programs)
    set(_section 1)
    if(_program STREQUAL "vel")
      set(_section 6)  # a game
    endif()
    set(_page "${_vel_out}/man/${_program}.${_section}")
    add_custom_command(
      OUTPUT "${_page}.gz"
      COMMAND ${CMAKE_COMMAND} -E make_directory "${_vel_out}/man"
      COMMAND "${VEL_HELP2MAN}" --no-info --section=${_section} --manual=Vel
              "--source=Vel ${PROJECT_VERSION}" "--include=${_vel_res}/man/${_program}.h2m"
              "--output=${_page}"
              "sh '${_vel_res}/man/help2man-input.sh' ${_program} '$<TARGET_FILE:${_program}>'"
      COMMAND "${VEL_GZIP}" -9nf "${_page}"
      DEPENDS ${_program} "${_vel_res}/man/${_program}.h2m" "${_vel_res}/man/help2man-input.sh"
      COMMENT "Manual page ${_program}(${_section})"
      VERBATIM)
    list(APPEND _vel_pages "${_page}.gz")
    install(FILES "${_page}.gz" DESTINATION share/man/man${_section})
  endforeach()
  add_custom_target(vel-manpages ALL DEPENDS ${_vel_pages})
else()
  message(STATUS "help2man or gzip not found: the manual pages are not built")
endif()

# ---- the Debian package (scripts/package) ----
set(CPACK_GENERATOR DEB)
set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_NAME vel)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${VEL_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "runtime for Japanese visual novels, with a demo game")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Vel plays Japanese visual novels written for it in one 640 x 480 window, with the tools
to encode and check their scripts, pack their pictures, inspect their save files and
replay a session without a window. It comes with a short game of its own,
\"Summer Lights\": two friends at a summer lantern festival.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${VEL_HOMEPAGE_URL}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Found through fontconfig at run time, so dpkg-shlibdeps cannot see it.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-ipafont-gothic")
include(CPack)
