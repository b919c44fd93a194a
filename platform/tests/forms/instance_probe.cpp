// Another copy of a program, for the instance tests: asks whether another instance runs under the
// title given as its argument, prints 1 or 0, and runs until it is killed. With "--on-cue" it
// first prints "r" and waits until its standard input ends, so that many copies can be let go at
// one moment, as when they are started together.
#include <platform/forms.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc != 2 && !(argc == 3 && std::strcmp(argv[2], "--on-cue") == 0)) return 2;
  platform::forms::App::setTitle(QString::fromLocal8Bit(argv[1]));
  if (argc == 3) {
    std::printf("r");
    std::fflush(stdout);
    char c;
    while (::read(0, &c, 1) > 0) {
    }
  }
  std::printf("%d\n", platform::forms::App::PrevInstance() ? 1 : 0);
  std::fflush(stdout);
  for (;;) ::pause();
}
