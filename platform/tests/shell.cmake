# Shell: the notification-icon record, Shell_NotifyIconA and code pages.
ampelor_add_test(shell_test
  SOURCES shell/main.cpp shell/record_test.cpp shell/codepage_test.cpp shell/notify_test.cpp
  LIBS platform Qt6::Gui Qt6::Widgets
  LABELS shell
  QT)
