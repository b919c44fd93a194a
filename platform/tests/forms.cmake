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
  LIBS platform Qt6::Gui Qt6::Widgets Qt6::Test
  LABELS platform forms
  QT)
