include(GoogleTest)

# ampelor_add_test(NAME SOURCES... [LIBS ...] [LABELS label] [QT])
# One GoogleTest program per module. QT marks a widget test: it runs on the offscreen platform.
function(ampelor_add_test name)
  cmake_parse_arguments(T "QT" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main ${T_LIBS})
  # Empty values would shift the property list, so only set what is given.
  set(props TIMEOUT 120)
  if(T_QT)
    file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/xdg-runtime)
    file(CHMOD ${CMAKE_BINARY_DIR}/xdg-runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
    list(APPEND props ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
         ENVIRONMENT_MODIFICATION "XDG_RUNTIME_DIR=set:${CMAKE_BINARY_DIR}/xdg-runtime")
  endif()
  if(T_LABELS)
    # The discovered tests take one label: a list would be split on its way through discovery.
    list(GET T_LABELS 0 label)
    list(APPEND props LABELS ${label})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES ${props})
endfunction()
