# The entry-sequence tests start the built program itself.
if(WIN32 AND TARGET app_win32_tests AND TARGET VelmoraLANMessenger)
  target_compile_definitions(app_win32_tests PRIVATE VELMORA_EXE="$<TARGET_FILE:VelmoraLANMessenger>")
  add_dependencies(app_win32_tests VelmoraLANMessenger)
endif()
