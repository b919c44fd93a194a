// Another copy of a program, for the instance tests: asks whether another instance runs under the
// title given as its argument, prints 1 or 0, and runs until it is killed.
#include <platform/forms.h>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  platform::forms::App::setTitle(QString::fromLocal8Bit(argv[1]));
  std::printf("%d\n", platform::forms::App::PrevInstance() ? 1 : 0);
  std::fflush(stdout);
  for (;;) ::pause();
}
