# Start-up and memory of a program against the baseline window, on a real X display.
find_package(X11 QUIET)
if(X11_FOUND AND X11_Xdamage_FOUND)
  add_executable(bench_startup_memory ${CMAKE_CURRENT_LIST_DIR}/startup_memory.cpp)
  target_link_libraries(bench_startup_memory PRIVATE X11::X11 X11::Xdamage)
else()
  message(STATUS "bench_startup_memory not built: needs the X11 damage extension headers (libxdamage-dev)")
endif()
