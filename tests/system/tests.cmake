# The Windows tests read the resources of the program file built beside them
# and its version information.
if(WIN32 AND TARGET system_win32_tests)
  add_dependencies(system_win32_tests VelmoraLANMessenger)
  target_link_libraries(system_win32_tests PRIVATE version)
endif()
