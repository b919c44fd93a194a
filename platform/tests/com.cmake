# Tests of the component layer: conversions, dispatch, events, property bags, the registry, and
# test component libraries registered with the real regsvr and created through the real loader.

# The test component library and its variants; none is linked into the tests, the loader opens
# them by the path the registry holds.
set(widget_server_src ${CMAKE_CURRENT_LIST_DIR}/com/test_server/widget_server.cpp)
function(widget_server name)
  add_library(${name} MODULE ${widget_server_src})
  target_link_libraries(${name} PRIVATE platform)
  target_compile_definitions(${name} PRIVATE ${ARGN})
  set_target_properties(${name} PROPERTIES CXX_VISIBILITY_PRESET hidden PREFIX "lib")
endfunction()
widget_server(widget_server WIDGET_INDEX=0)
widget_server(widget_server_1 WIDGET_INDEX=1)
widget_server(widget_server_2 WIDGET_INDEX=2)
widget_server(widget_server_3 WIDGET_INDEX=3)
widget_server(widget_server_4 WIDGET_INDEX=4)
widget_server(widget_server_no_class_object WIDGET_INDEX=5 WIDGET_NO_CLASS_OBJECT)
widget_server(widget_server_no_mark WIDGET_INDEX=6 WIDGET_NO_MARK)
widget_server(widget_server_no_version WIDGET_INDEX=7 WIDGET_NO_VERSION)
set(widget_servers widget_server widget_server_1 widget_server_2 widget_server_3 widget_server_4
    widget_server_no_class_object widget_server_no_mark widget_server_no_version)

ampelor_add_test(com_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/com/variant_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/com/dispatcher_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/com/property_bag_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/com/registry_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/com/loader_test.cpp
  LIBS platform ${CMAKE_DL_LIBS}
  LABELS com)
add_dependencies(com_test regsvr ${widget_servers})
set(widget_defs REGSVR_PATH="$<TARGET_FILE:regsvr>")
foreach(s ${widget_servers})
  string(TOUPPER ${s} def)
  list(APPEND widget_defs ${def}_PATH="$<TARGET_FILE:${s}>")
endforeach()
target_compile_definitions(com_test PRIVATE ${widget_defs})
