# The picture archive gra.mbm and the picture table compiled into the program, both made by
# vel-pack from one picture list, so that the table always agrees with the archive.
#
#   VEL_PICTURE_LIST  the names, one a line, in archive order
#   VEL_PICTURE_DIR   the folder of their BMP files; empty: the demo's generated pictures
#
# Sets VEL_ARCHIVE to the path of the archive and defines the library velpictable.

if(VEL_PICTURE_DIR)
  set(_vel_picture_dir "${VEL_PICTURE_DIR}")
  # Any file of the folder may be one of the listed pictures (names match without case).
  file(GLOB _vel_picture_depends CONFIGURE_DEPENDS "${VEL_PICTURE_DIR}/*")
else()
  set(_vel_picture_dir "${VEL_DEMO_ART_DIR}")
  set(_vel_picture_depends "${VEL_DEMO_ART_STAMP}")
endif()

set(_vel_generated "${CMAKE_BINARY_DIR}/generated")
set(VEL_ARCHIVE "${_vel_generated}/gra.mbm")
set(_vel_picture_table "${_vel_generated}/PictureTable.cpp")

add_custom_command(
  OUTPUT "${VEL_ARCHIVE}" "${_vel_picture_table}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${_vel_generated}"
  COMMAND vel-pack build "${VEL_PICTURE_LIST}" "${_vel_picture_dir}" "${VEL_ARCHIVE}"
          --table "${_vel_picture_table}"
  DEPENDS vel-pack "${VEL_PICTURE_LIST}" ${_vel_picture_depends}
  COMMENT "Packing the pictures of ${VEL_PICTURE_LIST} into gra.mbm"
  VERBATIM)

add_library(velpictable STATIC "${_vel_picture_table}")
target_link_libraries(velpictable PUBLIC velcore)
