# The Windows tests read the resources of the program file built beside them
# and its version information. sysprobe drives the program from outside for
# tests/extra/winver.sh.
if(WIN32 AND TARGET system_win32_tests)
  add_dependencies(system_win32_tests VelmoraLANMessenger)
  target_link_libraries(system_win32_tests PRIVATE version)
  add_executable(sysprobe "${CMAKE_SOURCE_DIR}/tests/system/sysprobe_win32.cpp")
  target_link_libraries(sysprobe PRIVATE user32)
  add_dependencies(system_win32_tests sysprobe)
endif()
