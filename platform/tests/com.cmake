# Tests of the component layer: conversions, dispatch, events, property bags, the registry, and
# test component libraries registered with the real regsvr and created through the real loader.
ampelor_add_test(com_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/com/variant_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/com/dispatcher_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/com/property_bag_test.cpp
  LIBS platform
  LABELS platform com)
