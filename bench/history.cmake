# History and peer-list benchmarks: the tail read of a 100 MB history (both
# builds) and refreshList over 500 unchanged peers (Windows, under Wine).
add_executable(history_bench "${CMAKE_SOURCE_DIR}/bench/history_bench.cpp")
target_link_libraries(history_bench PRIVATE velmora_core)
if(WIN32)
  add_executable(history_win32_bench "${CMAKE_SOURCE_DIR}/bench/history_win32_bench.cpp")
  target_link_libraries(history_win32_bench PRIVATE velmora_gui)
  target_link_options(history_win32_bench PRIVATE -municode)
endif()
