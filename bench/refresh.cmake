# The skin control's layout pass against the raw tile copies it is made of.
if(TARGET benchmark::benchmark AND TARGET Framique)
  add_executable(bench_refresh ${CMAKE_CURRENT_LIST_DIR}/refresh_bench.cpp)
  target_link_libraries(bench_refresh PRIVATE benchmark::benchmark platform Qt6::Core Qt6::Gui)
  target_compile_definitions(bench_refresh PRIVATE FRAMIQUE_LIBRARY="$<TARGET_FILE:Framique>")
  add_dependencies(bench_refresh Framique)
endif()
