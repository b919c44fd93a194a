# The skin control's tests create it as a host does: regsvr registers the built library into a
# registry of the test's own, and the control comes from the real loader by ProgID. They link the
# platform, never Framique. They are built once the platform's areas and regsvr exist.
set(FRAMIQUE_PLATFORM_READY TRUE)
foreach(area com gdi forms shell)
  file(GLOB area_sources ${PROJECT_SOURCE_DIR}/platform/${area}/*.cpp)
  if(NOT area_sources)
    set(FRAMIQUE_PLATFORM_READY FALSE)
  endif()
endforeach()
if(NOT TARGET regsvr)
  set(FRAMIQUE_PLATFORM_READY FALSE)
endif()

if(FRAMIQUE_PLATFORM_READY)
  add_library(framique_test_support STATIC ${CMAKE_CURRENT_LIST_DIR}/skin_host.cpp ${CMAKE_CURRENT_LIST_DIR}/skin_host.h)
  target_link_libraries(framique_test_support PUBLIC platform Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Test GTest::gtest)
  target_include_directories(framique_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
  target_compile_definitions(framique_test_support PRIVATE
    FRAMIQUE_LIBRARY="$<TARGET_FILE:Framique>"
    REGSVR_PROGRAM="$<TARGET_FILE:regsvr>"
    FRAMIQUE_BITMAP_DIR="${CMAKE_CURRENT_LIST_DIR}/../resources/bitmaps")
  add_dependencies(framique_test_support Framique regsvr)

  foreach(t registration object_model skin_layout interaction tray_icon)
    ampelor_add_test(framique_${t}_test
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/${t}_test.cpp
      LIBS framique_test_support ${CMAKE_DL_LIBS}
      LABELS framique
      QT)
    add_dependencies(framique_${t}_test Framique regsvr)
  endforeach()
  # A build of the library without the "max" bitmap, for the test of a missing resource.
  framique_bitmap_qrc(${CMAKE_CURRENT_BINARY_DIR}/framique_bitmaps_without_max.qrc WITHOUT MAX)
  add_library(FramiqueWithoutMax SHARED ${FRAMIQUE_SOURCES} ${CMAKE_CURRENT_BINARY_DIR}/framique_bitmaps_without_max.qrc)
  target_link_libraries(FramiqueWithoutMax PRIVATE platform Qt6::Core)
  ampelor_add_test(framique_missing_bitmap_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/missing_bitmap_test.cpp
    LIBS framique_test_support
    LABELS framique
    QT)
  target_compile_definitions(framique_missing_bitmap_test PRIVATE
    FRAMIQUE_WITHOUT_MAX="$<TARGET_FILE:FramiqueWithoutMax>")
  add_dependencies(framique_missing_bitmap_test FramiqueWithoutMax regsvr)

  # The registration test also reads the ids the library publishes.
  target_include_directories(framique_registration_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../src)
  target_compile_definitions(framique_registration_test PRIVATE
    FRAMIQUE_LIBRARY="$<TARGET_FILE:Framique>" REGSVR_PROGRAM="$<TARGET_FILE:regsvr>")
endif()

# The same control in a real X server, inside the end-to-end harness's private desktop.
if(FRAMIQUE_PLATFORM_READY)
  add_executable(framique_x11_test ${CMAKE_CURRENT_LIST_DIR}/x11_test.cpp)
  target_link_libraries(framique_x11_test PRIVATE framique_test_support GTest::gtest GTest::gtest_main)
  find_package(X11 QUIET)
  if(X11_FOUND AND X11_Xext_FOUND)
    target_link_libraries(framique_x11_test PRIVATE X11::X11 X11::Xext)
    target_compile_definitions(framique_x11_test PRIVATE FRAMIQUE_HAVE_XSHAPE=1)
  endif()
  add_dependencies(framique_x11_test Framique regsvr)
  add_test(NAME framique_x11 COMMAND ${PROJECT_SOURCE_DIR}/tests/e2e/xsession.sh -- $<TARGET_FILE:framique_x11_test>)
  set(framique_x11_env "E2E_BIN=${CMAKE_RUNTIME_OUTPUT_DIRECTORY}" "E2E_LIB=${CMAKE_LIBRARY_OUTPUT_DIRECTORY}")
  if(AMPELOR_SANITIZE)
    list(APPEND framique_x11_env "ASAN_OPTIONS=detect_leaks=0")
  endif()
  set_tests_properties(framique_x11 PROPERTIES LABELS "framique;e2e" SKIP_RETURN_CODE 77 TIMEOUT 300
    ENVIRONMENT "${framique_x11_env}")
endif()
