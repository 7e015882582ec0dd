# velmora-cli: its logic as a GoogleTest program, and natively the program
# itself exchanging with a copy of itself in a network namespace of its own.
add_executable(cli_tests "${CMAKE_SOURCE_DIR}/tests/cli/cli_test.cpp" "${CMAKE_SOURCE_DIR}/tests/test_main.cpp")
target_include_directories(cli_tests PRIVATE "${CMAKE_SOURCE_DIR}/tests")
target_link_libraries(cli_tests PRIVATE velmora_cli_lib ${GTEST_LIBS})
if(WIN32)
  add_test(NAME cli_tests COMMAND cli_tests)
  set_tests_properties(cli_tests PROPERTIES TIMEOUT 900 LABELS wine)
else()
  gtest_discover_tests(cli_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS native)
  add_test(NAME cli_run COMMAND bash "${CMAKE_SOURCE_DIR}/tests/cli/cli_run.sh" $<TARGET_FILE:velmora-cli>)
  set_tests_properties(cli_run PROPERTIES TIMEOUT 180 LABELS native SKIP_RETURN_CODE 77)
endif()
