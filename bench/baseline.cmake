# A minimal Qt Widgets window: the baseline of the start-up and memory benchmarks.
add_executable(baseline_window ${CMAKE_CURRENT_LIST_DIR}/baseline_window.cpp)
target_link_libraries(baseline_window PRIVATE Qt6::Widgets)

# The same window with one line of Chinese text: a yardstick for information only.
add_executable(text_window ${CMAKE_CURRENT_LIST_DIR}/text_window.cpp)
target_link_libraries(text_window PRIVATE Qt6::Widgets)
