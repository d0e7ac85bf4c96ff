# The demo game's pictures and sounds, drawn and synthesised by vel-demo-art at build time, so that
# the repository holds no binary assets.
#
#   VEL_DEMO_ART_DIR    the folder the generator fills (BMP pictures, WAV sounds)
#   VEL_DEMO_ART_STAMP  written last by the generator; depend on it for the whole set
#   VEL_DEMO_SOUNDS     the names of the WAV files in VEL_DEMO_ART_DIR

# The painter and the drawings, shared by vel-demo-art, the icon's program (cmake/Install.cmake)
# and the unit tests.
add_library(veldemoart STATIC
  demo/art/Backgrounds.cpp
  demo/art/Canvas.cpp
  demo/art/Figures.cpp
  demo/art/Frames.cpp
  demo/art/Icon.cpp
  demo/art/Sounds.cpp)
target_include_directories(veldemoart PUBLIC "${CMAKE_SOURCE_DIR}")

add_executable(vel-demo-art demo/art/main.cpp)
target_link_libraries(vel-demo-art PRIVATE veldemoart)

set(VEL_DEMO_ART_DIR "${CMAKE_BINARY_DIR}/demo-art")
set(VEL_DEMO_ART_STAMP "${VEL_DEMO_ART_DIR}/art.stamp")
set(VEL_DEMO_SOUNDS BGM01.WAV BGM02.WAV SE01.WAV SE02.WAV SE03.WAV SE04.WAV)

file(STRINGS "${CMAKE_SOURCE_DIR}/demo/pictures.txt" _vel_demo_pictures ENCODING UTF-8)
set(_vel_demo_art_files "")
foreach(_name IN LISTS _vel_demo_pictures VEL_DEMO_SOUNDS)
  if(_name)
    list(APPEND _vel_demo_art_files "${VEL_DEMO_ART_DIR}/${_name}")
  endif()
endforeach()

add_custom_command(
  OUTPUT "${VEL_DEMO_ART_STAMP}"
  BYPRODUCTS ${_vel_demo_art_files}
  COMMAND vel-demo-art "${VEL_DEMO_ART_DIR}"
  DEPENDS vel-demo-art
  COMMENT "Drawing the demo's pictures and sounds"
  VERBATIM)
add_custom_target(vel-demo-art-files ALL DEPENDS "${VEL_DEMO_ART_STAMP}")
