# Graphics: regions and window shapes on real widgets, device contexts, BitBlt, pictures and
# bitmap resources.
ampelor_add_test(gdi_test
  SOURCES gdi/main.cpp gdi/region_test.cpp gdi/bitblt_test.cpp gdi/picture_test.cpp
    gdi/test_bitmaps.qrc
  LIBS platform Qt6::Gui Qt6::Widgets
  LABELS gdi
  QT)
