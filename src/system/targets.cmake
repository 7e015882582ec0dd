# The native tool that writes Firewall_Allow.bat for the release folder.
if(NOT WIN32)
  add_executable(release_texts "${CMAKE_SOURCE_DIR}/tools/release_texts.cpp")
  target_link_libraries(release_texts PRIVATE velmora_core)
endif()
