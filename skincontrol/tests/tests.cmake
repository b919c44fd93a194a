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
  # The registration test also reads the ids the library publishes.
  target_include_directories(framique_registration_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../src)
  target_compile_definitions(framique_registration_test PRIVATE
    FRAMIQUE_LIBRARY="$<TARGET_FILE:Framique>" REGSVR_PROGRAM="$<TARGET_FILE:regsvr>")
endif()
