# vel-lint and the script checker behind it. The checker is a library of its own so that the unit
# tests can run it against their own picture table; the tool checks against the table compiled
# into the program.

add_library(vellint STATIC lint/ScriptLint.cpp)
target_link_libraries(vellint PUBLIC velcore)

add_executable(vel-lint tools/vel-lint.cpp)
target_link_libraries(vel-lint PRIVATE vellint velpictable)
