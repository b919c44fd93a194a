# A tiny component control, opened by the real loader from its registration, never linked.
add_library(forms_pane_server MODULE ${CMAKE_CURRENT_LIST_DIR}/forms/test_component/pane_server.cpp)
target_link_libraries(forms_pane_server PRIVATE platform)
set_target_properties(forms_pane_server PROPERTIES CXX_VISIBILITY_PRESET hidden PREFIX "lib")

# Another copy of a program for the instance tests.
add_executable(forms_instance_probe ${CMAKE_CURRENT_LIST_DIR}/forms/instance_probe.cpp)
target_link_libraries(forms_instance_probe PRIVATE platform)

# The forms runtime on real widgets (offscreen): twips, the change and click rules of every
# control kind, mouse capture, forms, component surfaces, message boxes, instance detection and
# design data with a component created through the real loader.
ampelor_add_test(forms_test
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/forms/main.cpp
    ${CMAKE_CURRENT_LIST_DIR}/forms/twips_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/forms/controls_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/forms/mouse_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/forms/form_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/forms/surface_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/forms/app_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/forms/design_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/forms/x11_test.cpp
  LIBS platform Qt6::Gui Qt6::Widgets Qt6::Test
  LABELS platform forms
  QT)
if(TARGET X11::X11)
  target_link_libraries(forms_test PRIVATE X11::X11)
  target_compile_definitions(forms_test PRIVATE FORMS_TEST_XLIB=1)
endif()
add_dependencies(forms_test regsvr forms_pane_server forms_instance_probe)
target_compile_definitions(forms_test PRIVATE REGSVR_PATH="$<TARGET_FILE:regsvr>"
                                              PANE_SERVER_PATH="$<TARGET_FILE:forms_pane_server>"
                                              INSTANCE_PROBE_PATH="$<TARGET_FILE:forms_instance_probe>")

# Two screens, the primary one right of the other, for what depends on where the screens lie.
add_test(NAME forms_two_screens
  COMMAND forms_test --gtest_filter=DesignTest.ACentredForm*:Twips.*)
set_tests_properties(forms_two_screens PROPERTIES LABELS "platform" TIMEOUT 120
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_LIST_DIR}/forms/two_screens.json"
  ENVIRONMENT_MODIFICATION "XDG_RUNTIME_DIR=set:${CMAKE_BINARY_DIR}/xdg-runtime")

# The OnX cases skip on the offscreen platform; here they run on a real X server with a window
# manager, inside the end-to-end harness's private desktop. They race the window manager on
# purpose, and with a dozen other tests beside them on a loaded machine the window manager falls
# further behind than a user's ever does: each entry runs alone.
set(forms_x11_env "E2E_BIN=${CMAKE_RUNTIME_OUTPUT_DIRECTORY}" "E2E_LIB=${CMAKE_LIBRARY_OUTPUT_DIRECTORY}")
if(AMPELOR_SANITIZE)
  list(APPEND forms_x11_env "ASAN_OPTIONS=detect_leaks=0")
endif()
add_test(NAME forms_x11
  COMMAND ${PROJECT_SOURCE_DIR}/tests/e2e/xsession.sh --no-register --no-tray --
          $<TARGET_FILE:forms_test> --gtest_filter=OnX.*)
set_tests_properties(forms_x11 PROPERTIES RUN_SERIAL TRUE LABELS "forms;e2e" SKIP_RETURN_CODE 77 TIMEOUT 300
  ENVIRONMENT "${forms_x11_env}")
# The form's rectangle and the reports of its requests under a window manager that frames even a
# borderless window and states no extents for that frame (metacity): the toolkit's own measure of
# the frame is off there while a report is late.
add_test(NAME forms_x11_metacity
  COMMAND ${PROJECT_SOURCE_DIR}/tests/e2e/xsession.sh --no-register --no-tray --
          $<TARGET_FILE:forms_test>
          --gtest_filter=OnX.TheOuterRectangleIsTheRealWindow:OnX.AResize*:OnX.ReportsOfEarlier*:OnX.ALateReport*:OnX.QuickDrags*:OnX.AMoveTheWindowManagerKeepsOnTheScreen*)
set_tests_properties(forms_x11_metacity PROPERTIES RUN_SERIAL TRUE LABELS "forms;e2e" SKIP_RETURN_CODE 77 TIMEOUT 300
  ENVIRONMENT "${forms_x11_env};E2E_WM=metacity")
# Hiding and showing a form again right after its frame changed, under a window manager that maps
# the window once more as it takes it out of its old frame (metacity): each form ends hidden when
# hidden, and shown off the taskbar.
add_test(NAME forms_x11_metacity_reframed
  COMMAND ${PROJECT_SOURCE_DIR}/tests/e2e/xsession.sh --no-register --no-tray --
          $<TARGET_FILE:forms_test>
          --gtest_filter=OnX.StaysOffTheTaskbar*:OnX.HiddenAndShownAgainAtOnce*:OnX.HiddenRightAfterItsFrameChanged*)
set_tests_properties(forms_x11_metacity_reframed PROPERTIES RUN_SERIAL TRUE LABELS "forms;e2e" SKIP_RETURN_CODE 77 TIMEOUT 300
  ENVIRONMENT "${forms_x11_env};E2E_WM=metacity")
# A quick drag whose reports the window manager gives well after its last request, the last step's
# move told only by the server's report of the size (openbox): the form, and the toolkit, end with
# the window where it is. The window manager's moment varies from run to run: the drag is repeated.
add_test(NAME forms_x11_late_reports
  COMMAND ${PROJECT_SOURCE_DIR}/tests/e2e/xsession.sh --no-register --no-tray --
          $<TARGET_FILE:forms_test> --gtest_filter=OnX.ALateReportOfTheFirstStepOfALongDrag* --gtest_repeat=20)
set_tests_properties(forms_x11_late_reports PROPERTIES RUN_SERIAL TRUE LABELS "forms;e2e" SKIP_RETURN_CODE 77 TIMEOUT 300
  ENVIRONMENT "${forms_x11_env}")
# Without a window manager nobody but the server reports a move that comes with a resize.
add_test(NAME forms_x11_no_wm
  COMMAND ${PROJECT_SOURCE_DIR}/tests/e2e/xsession.sh --no-wm --no-register --no-tray --
          $<TARGET_FILE:forms_test>
          --gtest_filter=OnX.TheOuterRectangleIsTheRealWindow:OnX.AResizeGrantedElsewhere*:OnX.AnotherProgramsMoveAndResize*:OnX.QuickDrags*)
set_tests_properties(forms_x11_no_wm PROPERTIES RUN_SERIAL TRUE LABELS "forms;e2e" SKIP_RETURN_CODE 77 TIMEOUT 300
  ENVIRONMENT "${forms_x11_env}")
# A message box under a window manager that frames it a title bar lower than it asked, says so,
# and then moves it up to the asked position without a word (icewm): the program, and a screen
# reader, still have the box where it is.
add_test(NAME forms_x11_icewm
  COMMAND ${PROJECT_SOURCE_DIR}/tests/e2e/xsession.sh --no-register --no-tray --
          $<TARGET_FILE:forms_test> --gtest_filter=OnX.AMessageBox*)
set_tests_properties(forms_x11_icewm PROPERTIES RUN_SERIAL TRUE LABELS "forms;e2e" SKIP_RETURN_CODE 77 TIMEOUT 300
  ENVIRONMENT "${forms_x11_env};E2E_WM=icewm")
# The same at a scale of 1.5, where the server's pixels are not the program's coordinates.
add_test(NAME forms_x11_icewm_scaled
  COMMAND ${PROJECT_SOURCE_DIR}/tests/e2e/xsession.sh --no-register --no-tray --
          $<TARGET_FILE:forms_test> --gtest_filter=OnX.AMessageBox*)
set_tests_properties(forms_x11_icewm_scaled PROPERTIES RUN_SERIAL TRUE LABELS "forms;e2e" SKIP_RETURN_CODE 77 TIMEOUT 300
  ENVIRONMENT "${forms_x11_env};E2E_WM=icewm;QT_SCALE_FACTOR=1.5")
# Showing, hiding and frame changes under a window manager that takes a window in well after it
# was mapped and carries out a withdrawal it meets only after that (fluxbox): each form ends shown,
# managed and off the taskbar.
add_test(NAME forms_x11_fluxbox
  COMMAND ${PROJECT_SOURCE_DIR}/tests/e2e/xsession.sh --no-register --no-tray --
          $<TARGET_FILE:forms_test>
          --gtest_filter=OnX.OffTheTaskbarAndStillMinimisable:OnX.StaysOffTheTaskbar*:OnX.HiddenAndShownAgainAtOnce*)
set_tests_properties(forms_x11_fluxbox PROPERTIES RUN_SERIAL TRUE LABELS "forms;e2e" SKIP_RETURN_CODE 77 TIMEOUT 300
  ENVIRONMENT "${forms_x11_env};E2E_WM=fluxbox")
