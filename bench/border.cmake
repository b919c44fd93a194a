# One border-drag step of the calculator window against one full repaint of it. Made once the
# calculator window's library is known (at the end of the configure step).
if(benchmark_FOUND)
  function(ampelor_bench_border)
    if(TARGET form1 AND TARGET Framique)
      add_executable(bench_border ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/border_bench.cpp)
      target_include_directories(bench_border PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
      target_link_libraries(bench_border PRIVATE form1 platform Qt6::Widgets benchmark::benchmark)
      add_dependencies(bench_border Framique)
    endif()
  endfunction()
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL ampelor_bench_border)
endif()
