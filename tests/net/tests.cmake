# netpeer: a command-line discovery copy for the several-computers suite
# (tests/extra/netns_discovery.sh, as root in network namespaces). Not a test
# of its own: nothing here needs root in the normal ctest run.
if(NOT WIN32)
  add_executable(netpeer "${CMAKE_CURRENT_LIST_DIR}/netpeer_main.cpp")
  target_link_libraries(netpeer PRIVATE velmora_core)
endif()
