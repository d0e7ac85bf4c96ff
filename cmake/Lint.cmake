# vel-lint and the script checker behind it. The checker is a library of its own so that the unit
# tests can run it against their own picture table; the tool checks against the table compiled
# into the program.

file(GLOB VEL_LINT_SOURCES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/lint/*.cpp")
add_library(vellint STATIC ${VEL_LINT_SOURCES})
target_link_libraries(vellint PUBLIC velcore)
target_link_libraries(vel-lint PRIVATE vellint velpictable)

# The unit tests and the demo are defined after this file is read.
function(_vel_lint_link_late)
  if(TARGET vel-unit-tests)
    target_link_libraries(vel-unit-tests PRIVATE vellint)
    target_compile_definitions(vel-unit-tests PRIVATE VEL_LINT="$<TARGET_FILE:vel-lint>")
    add_dependencies(vel-unit-tests vel-lint)
  endif()
  if(TARGET vel-demo)
    add_test(NAME demo-lint
             COMMAND vel-lint --root ${CMAKE_BINARY_DIR}/demo ${CMAKE_BINARY_DIR}/demo/IPTXT.DAT)
  endif()
endfunction()
cmake_language(DEFER CALL _vel_lint_link_late)
