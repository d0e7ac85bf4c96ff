# The demo game as a complete game folder, ${CMAKE_BINARY_DIR}/demo:
#
#   IPTXT.DAT     demo/script.txt in Shift-JIS, every byte inverted
#   IP_TEXT.TXT   the same text, plain
#   data/gra.mbm  the picture archive
#   sound/*.WAV   the generated sounds
#   SVDAT.SAV     an empty save file, made only when there is none, so that saves survive builds
#
# Run with -P (VEL_SAVE_TOOL and VEL_SAVE_FILE set), this file makes the save file if it is missing.

if(CMAKE_SCRIPT_MODE_FILE)
  if(NOT EXISTS "${VEL_SAVE_FILE}")
    execute_process(COMMAND "${VEL_SAVE_TOOL}" create "${VEL_SAVE_FILE}" RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      message(FATAL_ERROR "Could not create ${VEL_SAVE_FILE}")
    endif()
  endif()
  return()
endif()

set(VEL_DEMO_DIR "${CMAKE_BINARY_DIR}/demo")
set(_vel_demo_script "${CMAKE_SOURCE_DIR}/demo/script.txt")
set(_vel_demo_files "")

add_custom_command(
  OUTPUT "${VEL_DEMO_DIR}/IPTXT.DAT"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${VEL_DEMO_DIR}"
  COMMAND vel-script encode --utf8 "${_vel_demo_script}" "${VEL_DEMO_DIR}/IPTXT.DAT"
  DEPENDS vel-script "${_vel_demo_script}"
  COMMENT "Encoding the demo script"
  VERBATIM)
add_custom_command(
  OUTPUT "${VEL_DEMO_DIR}/IP_TEXT.TXT"
  COMMAND vel-script decode "${VEL_DEMO_DIR}/IPTXT.DAT" "${VEL_DEMO_DIR}/IP_TEXT.TXT"
  DEPENDS vel-script "${VEL_DEMO_DIR}/IPTXT.DAT"
  VERBATIM)
list(APPEND _vel_demo_files "${VEL_DEMO_DIR}/IPTXT.DAT" "${VEL_DEMO_DIR}/IP_TEXT.TXT")

add_custom_command(
  OUTPUT "${VEL_DEMO_DIR}/data/gra.mbm"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${VEL_DEMO_DIR}/data"
  COMMAND ${CMAKE_COMMAND} -E copy "${VEL_ARCHIVE}" "${VEL_DEMO_DIR}/data/gra.mbm"
  DEPENDS "${VEL_ARCHIVE}"
  VERBATIM)
list(APPEND _vel_demo_files "${VEL_DEMO_DIR}/data/gra.mbm")

foreach(_sound IN LISTS VEL_DEMO_SOUNDS)
  add_custom_command(
    OUTPUT "${VEL_DEMO_DIR}/sound/${_sound}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${VEL_DEMO_DIR}/sound"
    COMMAND ${CMAKE_COMMAND} -E copy "${VEL_DEMO_ART_DIR}/${_sound}" "${VEL_DEMO_DIR}/sound/${_sound}"
    DEPENDS "${VEL_DEMO_ART_STAMP}"
    VERBATIM)
  list(APPEND _vel_demo_files "${VEL_DEMO_DIR}/sound/${_sound}")
endforeach()

# Runs at every build and does nothing while the save file is there.
add_custom_target(vel-demo ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory "${VEL_DEMO_DIR}"
  COMMAND ${CMAKE_COMMAND} "-DVEL_SAVE_TOOL=$<TARGET_FILE:vel-save>"
          "-DVEL_SAVE_FILE=${VEL_DEMO_DIR}/SVDAT.SAV" -P "${CMAKE_CURRENT_LIST_FILE}"
  DEPENDS ${_vel_demo_files} vel-save
  COMMENT "Demo game folder ${VEL_DEMO_DIR}"
  VERBATIM)
