# The driver of the whole-system conversation test: a Windows console program
# that works a running copy of the messenger from outside.
if(WIN32)
  add_executable(velmora_drive "${CMAKE_SOURCE_DIR}/tests/chat/drive_main_win32.cpp")
  target_link_options(velmora_drive PRIVATE -municode)
  target_link_libraries(velmora_drive PRIVATE user32 kernel32)
endif()
