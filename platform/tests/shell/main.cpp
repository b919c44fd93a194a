// Widget tests need an application object; gtest's own main has none. CTest lists the tests by
// running the program without the test environment, so the offscreen platform is the default here
// too. With SHELL_TEST_PRINT_ACP set the program only prints the code page it sees: the locale
// tests start it that way under another locale.
#include <platform/shell.h>

#include <QApplication>

#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  if (qEnvironmentVariableIsSet("SHELL_TEST_PRINT_ACP")) {
    std::printf("ACP=%u\n", platform::shell::GetACP());
    return 0;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
