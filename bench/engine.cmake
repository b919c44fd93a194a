# The engine's conversions against the cost of only formatting their results.
if(TARGET benchmark::benchmark)
  add_executable(engine_bench ${CMAKE_CURRENT_LIST_DIR}/engine_bench.cpp)
  target_link_libraries(engine_bench PRIVATE ampacity_engine benchmark::benchmark)
endif()
