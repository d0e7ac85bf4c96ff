# The Qt 6 Widgets program and what is built from the same sources.

# Options, folders and the single-copy lock: no window needed, so the unit tests cover them.
add_library(velstartup STATIC app/Startup.cpp)
target_include_directories(velstartup PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(velstartup PUBLIC velcore)
function(_vel_link_startup_tests)
  if(TARGET vel-unit-tests)
    target_link_libraries(vel-unit-tests PRIVATE velstartup)
  endif()
endfunction()
# The unit tests are defined later, in tests/.
cmake_language(DEFER CALL _vel_link_startup_tests)

if(NOT VEL_BUILD_SHELL)
  return()
endif()

find_package(Qt6 REQUIRED COMPONENTS Gui Widgets Network PrintSupport)
find_package(OpenAL REQUIRED)

# The audio device over OpenAL Soft.
file(GLOB VELAUDIO_SOURCES CONFIGURE_DEPENDS sound/OpenAl*.cpp)
if(VELAUDIO_SOURCES)
  add_library(velaudio STATIC ${VELAUDIO_SOURCES})
  target_include_directories(velaudio PUBLIC ${CMAKE_SOURCE_DIR} ${OPENAL_INCLUDE_DIR})
  target_link_libraries(velaudio PUBLIC velcore ${OPENAL_LIBRARY})
endif()

# Frame, view, dialogs and start-up, shared by vel and vel-replay.
file(GLOB VELSHELL_SOURCES CONFIGURE_DEPENDS
  app/*.cpp gfx/VelView*.cpp gfx/DibDraw*.cpp gfx/TextLayer*.cpp dialogs/*.cpp)
list(FILTER VELSHELL_SOURCES EXCLUDE REGEX ".*/app/(main|replay_main|Startup)\\.cpp$")
if(VELSHELL_SOURCES)
  set(CMAKE_AUTOMOC ON)
  add_library(velshell STATIC ${VELSHELL_SOURCES})
  target_include_directories(velshell PUBLIC ${CMAKE_SOURCE_DIR})
  target_link_libraries(velshell PUBLIC velcore velstartup Qt6::Gui Qt6::Widgets Qt6::Network
    Qt6::PrintSupport)
  if(TARGET velaudio)
    target_link_libraries(velshell PUBLIC velaudio)
  endif()
  set(CMAKE_AUTOMOC OFF)
endif()

if(EXISTS ${CMAKE_SOURCE_DIR}/app/main.cpp)
  add_executable(vel app/main.cpp)
  target_link_libraries(vel PRIVATE velshell velpictable)
endif()
if(EXISTS ${CMAKE_SOURCE_DIR}/app/replay_main.cpp)
  add_executable(vel-replay app/replay_main.cpp)
  target_link_libraries(vel-replay PRIVATE velshell velpictable)
endif()
