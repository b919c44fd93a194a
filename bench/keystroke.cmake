# A keystroke in the calculator's current box against three plain text-box writes. Made once the
# calculator window's library is known (at the end of the configure step).
if(benchmark_FOUND)
  function(ampelor_bench_keystroke)
    if(TARGET form1 AND TARGET Framique)
      add_executable(bench_keystroke ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/keystroke_bench.cpp)
      target_include_directories(bench_keystroke PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
      target_link_libraries(bench_keystroke PRIVATE form1 platform Qt6::Widgets benchmark::benchmark)
      add_dependencies(bench_keystroke Framique)
    endif()
  endfunction()
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL ampelor_bench_keystroke)
endif()
