# The Qt 6 Widgets program and what is built from the same sources.

# Options, folders and the single-copy lock: no window needed, so the unit tests cover them.
add_library(velstartup STATIC app/Preload.cpp app/Startup.cpp)
target_include_directories(velstartup PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(velstartup PUBLIC velcore Threads::Threads ${CMAKE_DL_LIBS})

if(NOT VEL_BUILD_SHELL)
  return()
endif()

find_package(Qt6 REQUIRED COMPONENTS DBus Gui Widgets PrintSupport)
# Qt TextToSpeech for read-aloud (its headers need the QML integration module of
# qt6-declarative-dev, which Debian 12's qt6-speech-dev does not pull in).
find_package(Qt6 REQUIRED COMPONENTS TextToSpeech)
find_package(OpenAL REQUIRED)

# The audio device over OpenAL Soft.
add_library(velaudio STATIC sound/OpenAlDevice.cpp)
target_include_directories(velaudio PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(velaudio PUBLIC velcore OpenAL::OpenAL)

# Frame, view, dialogs and start-up, shared by vel and vel-replay.
add_library(velshell STATIC
  app/FolderChooser.cpp
  app/FramePrinter.cpp
  app/Instance.cpp
  app/MainFrm.cpp
  app/Replay.cpp
  app/Screenshot.cpp
  app/Services.cpp
  app/Vel.cpp
  dialogs/AboutDlg.cpp
  dialogs/AppYesNo.cpp
  dialogs/ConfirmDialog.cpp
  dialogs/DataLoad.cpp
  dialogs/DialogHost.cpp
  dialogs/LoadYesNo.cpp
  dialogs/SaveData.cpp
  dialogs/SaveTesNo.cpp
  dialogs/SettingsDlg.cpp
  dialogs/SlotChooser.cpp
  dialogs/VelDialog.cpp
  gfx/DibDraw.cpp
  gfx/TextInk.cpp
  gfx/TextLayer.cpp
  gfx/VelView.cpp)
set_target_properties(velshell PROPERTIES AUTOMOC ON)
target_include_directories(velshell PUBLIC ${CMAKE_SOURCE_DIR})
target_link_libraries(velshell PUBLIC velcore velstartup velaudio Qt6::DBus Qt6::Gui
  Qt6::Widgets Qt6::PrintSupport Qt6::TextToSpeech)

add_executable(vel app/main.cpp)
target_link_libraries(vel PRIVATE velshell velpictable)
add_executable(vel-replay app/replay_main.cpp)
target_link_libraries(vel-replay PRIVATE velshell velpictable)
