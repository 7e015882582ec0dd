# Transfer benchmarks (POSIX): build with -DVELMORA_BUILD_BENCH=ON, run
# bench/run.sh <build dir>. Figures, never assertions.
include("${CMAKE_SOURCE_DIR}/bench/history.cmake")  # history and peer list, both builds
if(WIN32)
  return()
endif()
add_executable(velmora-bench "${CMAKE_SOURCE_DIR}/bench/bench_main.cpp")
target_link_libraries(velmora-bench PRIVATE velmora_core)
