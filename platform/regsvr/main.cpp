// regsvr [-u] LIBRARY: registers an in-process component library for this user by calling its
// DllRegisterServer, or unregisters it (-u) by calling its DllUnregisterServer.
#include <platform/com.h>

#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// Whether the library's full name, as the system has it (under the current folder when the name
// given is relative), is text here. One that is not would turn into another name on its way to
// text, and the library would be reported missing although it is there. A current folder too deep
// to name is left to the loader, which says so.
bool NameIsText(const char* library) {
  QByteArray name(library);
  if (!name.startsWith('/')) {
    char* cwd = ::getcwd(nullptr, 0);
    if (!cwd) return true;
    name = QByteArray(cwd) + '/' + name;
    std::free(cwd);
  }
  return QFile::encodeName(QFile::decodeName(name)) == name;
}

// The usage goes to standard output when asked for, to standard error after a wrong command line.
int Usage(std::FILE* to = stderr) {
  std::fputs("usage: regsvr [-u] LIBRARY\n"
             "  registers the in-process component library LIBRARY for this user;\n"
             "  -u unregisters it.\n",
             to);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  bool unregister = false;
  const char* library = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-u") == 0 || std::strcmp(argv[i], "/u") == 0) {
      unregister = true;
    } else if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
      Usage(stdout);
      return 0;
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      std::fprintf(stderr, "regsvr: unknown option %s\n", argv[i]);
      return Usage();
    } else if (library) {
      std::fputs("regsvr: give one library\n", stderr);
      return Usage();
    } else {
      library = argv[i];
    }
  }
  if (!library) return Usage();

  // Beyond the file size limit, writing the registry fails and is reported like a full disk,
  // instead of the signal ending regsvr without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  // Another regsvr changing the registry (or one stopped with Ctrl+Z) holds it; say what is
  // awaited instead of seeming to hang.
  platform::com::Registry::setWaitNotice([](const QString& registry) {
    std::fprintf(stderr, "regsvr: waiting for another program to finish changing %s\n",
                 registry.toLocal8Bit().constData());
  });
  const QString path = QFileInfo(QString::fromLocal8Bit(library)).absoluteFilePath();
  if (!NameIsText(library)) {
    std::fprintf(stderr,
                 "regsvr: The library %s lies under a name that is not valid text on this system; "
                 "move it to a folder with a plain name (0x%08X)\n",
                 path.toLocal8Bit().constData(), static_cast<unsigned>(platform::ERROR_MOD_NOT_FOUND_HR));
    return 1;
  }
  try {
    if (unregister) platform::com::UnregisterServer(path);
    else platform::com::RegisterServer(path);
  } catch (const platform::Error& e) {
    std::fprintf(stderr, "regsvr: %s (0x%08X)\n", e.what(), static_cast<unsigned>(e.code()));
    return 1;
  }
  std::printf("%s %s in %s\n", unregister ? "Unregistered" : "Registered", path.toLocal8Bit().constData(),
              platform::com::Registry::FilePath().toLocal8Bit().constData());
  return 0;
}
