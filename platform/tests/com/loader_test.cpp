// Test component libraries registered with the real regsvr into a private registry and created
// by ProgID through the real loader: dispatch of every argument kind, events to a host sink,
// property bags, type information, each failure of creation, and unloading.
#include "registry_fixture.h"

#include <QDir>
#include <QProcess>

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

using namespace platform;
using namespace platform::com;

namespace {

struct RunResult {
  int exitCode;
  QString out, err;
};

// `inChild` runs in the child before regsvr starts (to set a limit of the process).
RunResult Regsvr(const QStringList& args, const std::function<void()>& inChild = {}) {
  QProcess p;
  if (inChild) p.setChildProcessModifier(inChild);
  p.start(QStringLiteral(REGSVR_PATH), args);
  // A regsvr still running after this long hangs; it must not pass for one that exited with 0.
  if (!p.waitForFinished(30000)) {
    p.kill();
    p.waitForFinished();
    return {-2, QString::fromLocal8Bit(p.readAllStandardOutput()), QStringLiteral("regsvr did not end")};
  }
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
          QString::fromLocal8Bit(p.readAllStandardOutput()), QString::fromLocal8Bit(p.readAllStandardError())};
}

// A late-bound host object with one text property, as a form is to a control.
const InterfaceDesc kHostForm{"HostForm", MakeGuid(0x7E57F001, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1), TYPEFLAG_FDISPATCHABLE,
                              {{"Text", 1, MemberKind::Property, DISPATCH_PROPERTYGET, VT_BSTR, {}}}};

class HostForm final : public IDispatch, public RefCounted {
 public:
  HostForm() : d_(kHostForm) {
    d_.on(1, [](auto, auto&, Variant* r) { *r = Variant::Str("Form1"); });
  }
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (iid != IID_IUnknown && iid != IID_IDispatch) return *out = nullptr, E_NOINTERFACE;
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  std::uint32_t AddRef() override { return AddRefImpl(); }
  std::uint32_t Release() override { return ReleaseImpl(); }
  HRESULT GetTypeInfo(ITypeInfo** out) override { return d_.GetTypeInfo(out); }
  HRESULT GetIDsOfNames(const QString& n, DISPID* id) override { return d_.GetIDsOfNames(n, id); }
  HRESULT Invoke(DISPID id, std::uint16_t f, DispParams& p, Variant* r, ExcepInfo* e) override {
    return d_.Invoke(id, f, p, r, e);
  }

 private:
  Dispatcher d_;
};

bool IsLoaded(const QString& path) {
  void* h = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}

// A copy of `library` at `path` cut short as a copy stopped midway leaves it: its headers are
// whole, the last part the loader maps is missing.
void CopyCutShort(const QString& library, const QString& path) {
  QFile in(library);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const QByteArray bytes = in.readAll();
  ElfW(Ehdr) header;
  ASSERT_GE(bytes.size(), static_cast<qsizetype>(sizeof header));
  std::memcpy(&header, bytes.constData(), sizeof header);
  qsizetype lastPart = 0;
  for (int i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) part;
    std::memcpy(&part, bytes.constData() + header.e_phoff + i * sizeof part, sizeof part);
    if (part.p_type == PT_LOAD && part.p_filesz > 0) lastPart = std::max<qsizetype>(lastPart, part.p_offset);
  }
  ASSERT_GT(lastPart, static_cast<qsizetype>(header.e_phoff + header.e_phnum * sizeof(ElfW(Phdr))));
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  ASSERT_EQ(out.write(bytes.left(lastPart)), lastPart);
}

// A copy of a library whose header says it is built for another kind of machine (as a library of
// another architecture's package would be): the machine number, and for `otherClass` the class.
void CopyForMachine(const QString& library, const QString& path, std::uint16_t machine, bool otherClass) {
  QFile in(library);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  QByteArray bytes = in.readAll();
  ASSERT_GT(bytes.size(), 20);
  bytes[18] = char(machine & 0xff);  // little-endian, as on this machine
  bytes[19] = char(machine >> 8);
  if (otherClass) bytes[EI_CLASS] = bytes[EI_CLASS] == ELFCLASS64 ? ELFCLASS32 : ELFCLASS64;
  QFile out(path);
  ASSERT_TRUE(out.open(QIODevice::WriteOnly));
  ASSERT_EQ(out.write(bytes), bytes.size());
}

class Loader : public PrivateRegistry {
 protected:
  void SetUp() override {
    PrivateRegistry::SetUp();
    RunResult r = Regsvr({WIDGET_SERVER_PATH});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  }
  ComPtr<IDispatch> NewWidget(const QString& progId = "widgettest.Widget") {
    return CreateObject(progId, IID_IDispatch).As<IDispatch>(IID_IDispatch);
  }
  // A copy of the library under a path of this test alone, so it loads and unloads afresh.
  QString CopyOfLibrary(const QString& name) {
    QString path = Dir() + "/" + name;
    EXPECT_TRUE(QFile::copy(WIDGET_SERVER_PATH, path));
    return path;
  }
};

}  // namespace

TEST_F(Loader, RegsvrWritesTheStandardEntries) {
  auto clsid = ClsidFromProgId("widgettest.Widget");
  ASSERT_TRUE(clsid);
  const QString base = ClsidKey(*clsid);
  const QString lib = QFileInfo(WIDGET_SERVER_PATH).canonicalFilePath();
  struct Entry { QString key, value, expected; };
  const Entry entries[] = {
      {base, "", "Widget test class"},
      {base + "\\ProgID", "", "widgettest.Widget"},
      {base + "\\InprocServer32", "", lib},
      {base + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {base + "\\ToolboxBitmap32", "", lib + ", 30000"},
      {base + "\\MiscStatus", "", "0"},
      {base + "\\MiscStatus\\1", "", "131473"},
      {base + "\\Version", "", "1.0"},
      {"widgettest.Widget\\CLSID", "", GuidToString(*clsid)},
  };
  for (const auto& e : entries) {
    auto v = Registry::GetValue(e.key, e.value);
    ASSERT_TRUE(v) << e.key.toStdString();
    EXPECT_EQ(v->toStr(), e.expected) << e.key.toStdString();
  }
  EXPECT_TRUE(Registry::KeyExists(base + "\\Control"));
  auto libid = Registry::GetValue(base + "\\TypeLib");
  ASSERT_TRUE(libid);
  EXPECT_EQ(Registry::GetValue("TypeLib\\" + libid->str() + "\\1.0\\0\\linux")->str(), lib);
  EXPECT_EQ(Registry::GetValue("TypeLib\\" + libid->str() + "\\1.0\\FLAGS")->str(), "2");
  // Both interfaces, bound to the type library.
  ComPtr<IDispatch> w = NewWidget();
  ComPtr<ITypeInfo> ti;
  ASSERT_EQ(w->GetTypeInfo(ti.put()), S_OK);
  for (const InterfaceDesc* i : ti->Library()->interfaces) {
    EXPECT_EQ(Registry::GetValue("Interface\\" + GuidToString(i->iid))->str(), i->name);
    EXPECT_EQ(Registry::GetValue("Interface\\" + GuidToString(i->iid) + "\\TypeLib")->str(), libid->str());
  }
  // Registering twice changes nothing.
  const QByteArray once = FileBytes();
  ASSERT_EQ(Regsvr({WIDGET_SERVER_PATH}).exitCode, 0);
  EXPECT_EQ(FileBytes(), once);
}

TEST_F(Loader, RegsvrSaysWhatItDidAndUnregisters) {
  RunResult r = Regsvr({WIDGET_SERVER_1_PATH});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_TRUE(r.out.startsWith("Registered ")) << r.out.toStdString();
  // One line naming the library and the registry file it went into, the library by its full path
  // also when it was given relative to the current folder.
  EXPECT_EQ(r.out.toStdString(), ("Registered " + QFileInfo(WIDGET_SERVER_1_PATH).absoluteFilePath() + " in " +
                                  Registry::FilePath() + "\n").toStdString());
  {
    QProcess p;
    p.setWorkingDirectory(QFileInfo(WIDGET_SERVER_1_PATH).absolutePath());
    p.start(QStringLiteral(REGSVR_PATH), {QFileInfo(WIDGET_SERVER_1_PATH).fileName()});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_EQ(QString::fromLocal8Bit(p.readAllStandardOutput()).toStdString(),
              ("Registered " + QFileInfo(WIDGET_SERVER_1_PATH).absoluteFilePath() + " in " + Registry::FilePath() +
               "\n").toStdString());
  }
  EXPECT_NE(r.out.indexOf(QFileInfo(WIDGET_SERVER_1_PATH).fileName()), -1);
  auto clsid = ClsidFromProgId("widgettest.Widget1");
  ASSERT_TRUE(clsid);
  EXPECT_TRUE(NewWidget("widgettest.Widget1"));
  r = Regsvr({"-u", WIDGET_SERVER_1_PATH});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.startsWith("Unregistered ")) << r.out.toStdString();
  EXPECT_FALSE(Registry::KeyExists("widgettest.Widget1"));
  EXPECT_FALSE(Registry::KeyExists(ClsidKey(*clsid)));
  EXPECT_EQ(CodeOf([&] { NewWidget("widgettest.Widget1"); }), CO_E_CLASSSTRING);
  // The other library's entries stay.
  EXPECT_TRUE(NewWidget("widgettest.Widget"));
}

// While another program holds the registry (a regsvr stopped with Ctrl+Z, say), regsvr says once
// what it waits for and carries on when the registry is free; a free registry is changed without a
// word on standard error.
TEST_F(Loader, RegsvrWaitingForAnotherProgramSaysSo) {
  for (const QStringList& args : {QStringList{WIDGET_SERVER_1_PATH}, QStringList{"-u", WIDGET_SERVER_1_PATH}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const QByteArray lockName = QFile::encodeName(Registry::FilePath() + ".lock");
    const int held = ::open(lockName.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    QProcess p;
    p.start(QStringLiteral(REGSVR_PATH), args);
    QString err;
    for (int i = 0; i < 300 && !err.contains('\n') && p.state() != QProcess::NotRunning; ++i) {
      p.waitForReadyRead(100);
      err += QString::fromLocal8Bit(p.readAllStandardError());
    }
    EXPECT_EQ(err.toStdString(),
              ("regsvr: waiting for another program to finish changing " + Registry::FilePath() + "\n").toStdString());
    EXPECT_EQ(p.state(), QProcess::Running) << "regsvr did not wait";
    ::close(held);
    ASSERT_TRUE(p.waitForFinished(30000)) << "regsvr did not end once the registry was free";
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(QString::fromLocal8Bit(p.readAllStandardError()).isEmpty());
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    EXPECT_TRUE(out.startsWith(args[0] == "-u" ? "Unregistered " : "Registered ")) << out.toStdString();
  }
  EXPECT_FALSE(Registry::KeyExists("widgettest.Widget1"));
  const RunResult free = Regsvr({WIDGET_SERVER_1_PATH});
  EXPECT_EQ(free.exitCode, 0);
  EXPECT_EQ(free.err.toStdString(), "");
  EXPECT_TRUE(Registry::KeyExists("widgettest.Widget1"));
}

TEST_F(Loader, RegsvrRefusesWithOneClearLine) {
  struct Case { QStringList args; int exitCode; const char* says; };
  const Case cases[] = {
      {{WIDGET_SERVER_NO_MARK_PATH}, 1, "self-registration"},
      {{WIDGET_SERVER_NO_VERSION_PATH}, 1, "self-registration"},
      {{"-u", WIDGET_SERVER_NO_MARK_PATH}, 1, "self-registration"},
      {{Dir() + "/missing.so"}, 1, "not found"},
      {{""}, 1, "no library: its name is empty"},
      {{"-u", ""}, 1, "no library: its name is empty"},
      {{REGSVR_PATH}, 1, "cannot be loaded"},  // not a library
      {{}, 2, "usage"},
      {{"-x", WIDGET_SERVER_PATH}, 2, "unknown option"},
      {{WIDGET_SERVER_PATH, WIDGET_SERVER_1_PATH}, 2, "one library"},
  };
  const QByteArray before = FileBytes();
  for (const auto& c : cases) {
    RunResult r = Regsvr(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString();
    EXPECT_NE(r.err.indexOf(c.says), -1) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    if (c.exitCode == 1) {
      EXPECT_EQ(r.err.trimmed().count('\n'), 0) << r.err.toStdString();
    }
  }
  EXPECT_EQ(FileBytes(), before);
  // Asked for, the usage goes to standard output, and that is no failure.
  for (const char* help : {"-h", "--help"}) {
    RunResult r = Regsvr({help});
    EXPECT_EQ(r.exitCode, 0) << help;
    EXPECT_NE(r.out.indexOf("usage: regsvr"), -1) << r.out.toStdString();
    EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
  }
  EXPECT_FALSE(Registry::KeyExists("widgettest.Widget6"));
  EXPECT_EQ(CodeOf([] { RegisterServer(WIDGET_SERVER_NO_MARK_PATH); }), CO_E_ERRORINDLL);
  for (auto call : {&RegisterServer, &UnregisterServer}) {
    std::string message;
    EXPECT_EQ(CodeOf([&] { call(QString()); }, &message), ERROR_MOD_NOT_FOUND_HR);
    EXPECT_NE(message.find("its name is empty"), std::string::npos) << message;
  }
}

TEST_F(Loader, RegsvrOnACorruptRegistryNamesTheFileAndLeavesIt) {
  const QByteArray corrupt = "{\"format\": \"ampelor-registry\", \"version\": 1, \"keys\": {";
  WriteFileBytes(corrupt);
  for (const QStringList& args : {QStringList{WIDGET_SERVER_1_PATH}, QStringList{"-u", WIDGET_SERVER_PATH}}) {
    RunResult r = Regsvr(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.indexOf(Registry::FilePath()), -1) << r.err.toStdString();
    EXPECT_NE(r.err.indexOf("0x80040150"), -1) << r.err.toStdString();
    EXPECT_EQ(FileBytes(), corrupt);
  }
}

// A registry that cannot be written (a full disk, a folder the user may not write): regsvr says
// which file and why, not only the status, and the file stays as it was.
TEST_F(Loader, RegsvrOnARegistryThatCannotBeWrittenSaysWhy) {
  const QByteArray before = FileBytes();
  // The writer's temporary file cannot be made where a folder of that name stands, even by root.
  ASSERT_TRUE(QDir().mkpath(Registry::FilePath() + ".tmp"));
  for (const QStringList& args : {QStringList{WIDGET_SERVER_1_PATH}, QStringList{"-u", WIDGET_SERVER_PATH}}) {
    RunResult r = Regsvr(args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.indexOf("0x80040151"), -1) << r.err.toStdString();
    EXPECT_NE(r.err.indexOf(Registry::FilePath() + " cannot be written: temporary file"), -1) << r.err.toStdString();
    EXPECT_EQ(FileBytes(), before);
  }
  ASSERT_TRUE(QDir(Registry::FilePath() + ".tmp").removeRecursively());
}

// Registering again what is registered already changes nothing and so writes nothing: on a full
// disk (here a file size limit below the registry's size) it still succeeds, so that a launcher
// that registers before every start still starts. A change that is needed still fails there.
TEST_F(Loader, RegsvrAgainWritesNothingAndSoWorksOnAFullDisk) {
  const auto smallFiles = [] {
    rlimit limit{1000, 1000};  // the registry holds more than this
    ::setrlimit(RLIMIT_FSIZE, &limit);
  };
  const QByteArray before = FileBytes();
  ASSERT_GT(before.size(), 1000);
  struct stat was {};
  ASSERT_EQ(::stat(QFile::encodeName(Registry::FilePath()).constData(), &was), 0);
  {
    RunResult r = Regsvr({WIDGET_SERVER_PATH}, smallFiles);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_NE(r.out.indexOf("Registered"), -1) << r.out.toStdString();
  }
  struct stat is {};
  ASSERT_EQ(::stat(QFile::encodeName(Registry::FilePath()).constData(), &is), 0);
  EXPECT_EQ(FileBytes(), before);
  EXPECT_EQ(is.st_ino, was.st_ino) << "the registry was written anew";
  RunResult r = Regsvr({WIDGET_SERVER_1_PATH}, smallFiles);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.indexOf("File too large"), -1) << r.err.toStdString();
  EXPECT_EQ(FileBytes(), before);
}

// Unregistering a library that was never registered changes nothing, and so makes no registry
// file where there was none; registering one then does.
TEST_F(Loader, UnregisteringWhatWasNeverRegisteredMakesNoRegistryFile) {
  const QString fresh = Dir() + "/fresh";
  ASSERT_TRUE(QDir().mkpath(fresh));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(fresh));
  const QString registry = Registry::FilePath();
  ASSERT_TRUE(registry.startsWith(fresh));
  RunResult r = Regsvr({"-u", WIDGET_SERVER_PATH});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_FALSE(QFileInfo::exists(registry));
  EXPECT_FALSE(QFileInfo::exists(registry + ".tmp"));
  r = Regsvr({WIDGET_SERVER_PATH});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_TRUE(QFileInfo::exists(registry));
  r = Regsvr({"-u", WIDGET_SERVER_PATH});
  EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_FALSE(Registry::KeyExists("widgettest.Widget"));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(Dir()));
}

// Files that are not what they should be, and limits of the process: regsvr ends with one line
// naming the file and why, status 1, and the registry as it was, nothing left beside it.
TEST_F(Loader, RegsvrOnFilesThatAreNotWhatTheySeemEndsWithOneLine) {
  const QString registry = Registry::FilePath();
  const QByteArray fifo = QFile::encodeName(Dir() + "/fifo");
  // A folder whose name is no valid text here (not UTF-8), reached through a link with a plain name.
  const QByteArray oddFolder = QFile::encodeName(Dir()) + "/odd\xff\xfe";
  const QString linked = Dir() + "/plain/libwidget_server_1.so";
  ASSERT_EQ(::mkdir(oddFolder.constData(), 0755), 0);
  ASSERT_EQ(::symlink(oddFolder.constData(), QFile::encodeName(Dir() + "/plain").constData()), 0);
  ASSERT_TRUE(QFile::copy(WIDGET_SERVER_1_PATH, linked));
  // The registry is put aside while a FIFO stands in its place.
  const QString aside = Dir() + "/aside.json";
  const auto fifoRegistry = [&] {
    ASSERT_TRUE(QFile::rename(registry, aside));
    ASSERT_EQ(::mkfifo(QFile::encodeName(registry).constData(), 0600), 0);
  };
  const auto realRegistry = [&] {
    ASSERT_TRUE(QFile::remove(registry));
    ASSERT_TRUE(QFile::rename(aside, registry));
  };
  // A current folder deeper than the system can name as a whole (PATH_MAX), holding under the
  // name of one library a link to another.
  const QByteArray deepStep(200, 'd');
  constexpr int kDeepSteps = 25;
  const QByteArray base = QFile::encodeName(Dir());
  {
    int fd = ::open(base.constData(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < kDeepSteps; ++i) {
      ASSERT_EQ(::mkdirat(fd, deepStep.constData(), 0755), 0);
      int next = ::openat(fd, deepStep.constData(), O_RDONLY | O_DIRECTORY);
      ::close(fd);
      fd = next;
    }
    ASSERT_EQ(::symlinkat(WIDGET_SERVER_2_PATH, fd, "libwidget_server_1.so"), 0);
    ::close(fd);
  }
  const auto deepFolder = [&] {
    if (::chdir(base.constData()) != 0) _exit(90);
    for (int i = 0; i < kDeepSteps; ++i)
      if (::chdir(deepStep.constData()) != 0) _exit(91);
  };
  const auto inOddFolder = [&] {
    if (::chdir(oddFolder.constData()) != 0) _exit(92);
  };
  const QByteArray oddLibrary = oddFolder + "/libwidget_server_1.so";
  const auto oddNameGiven = [&] {
    ::execl(REGSVR_PATH, REGSVR_PATH, oddLibrary.constData(), static_cast<char*>(nullptr));
    _exit(93);
  };
  const QString cutShort = Dir() + "/cut/libwidget_server_1.so";
  ASSERT_TRUE(QDir().mkpath(Dir() + "/cut"));
  CopyCutShort(WIDGET_SERVER_1_PATH, cutShort);
  const QString arm = Dir() + "/arm/libwidget_server_1.so", narrow = Dir() + "/narrow/libwidget_server_1.so";
  ASSERT_TRUE(QDir().mkpath(Dir() + "/arm"));
  ASSERT_TRUE(QDir().mkpath(Dir() + "/narrow"));
  CopyForMachine(WIDGET_SERVER_1_PATH, arm, EM_AARCH64, false);
  CopyForMachine(WIDGET_SERVER_1_PATH, narrow, EM_X86_64, true);
  const auto smallFiles = [] {
    rlimit limit{1000, 1000};  // the registry holds more than this
    ::setrlimit(RLIMIT_FSIZE, &limit);
  };
  struct Case {
    const char* what;
    std::function<void()> prepare, undo;
    QStringList args;
    std::function<void()> inChild;
    QStringList says;
  };
  const Case cases[] = {
      {"the registry is a FIFO", fifoRegistry, realRegistry, {WIDGET_SERVER_1_PATH}, {}, {registry, "not a regular file"}},
      {"the registry is a FIFO, unregistering", fifoRegistry, realRegistry, {"-u", WIDGET_SERVER_PATH}, {},
       {registry, "not a regular file"}},
      {"the file size limit", [] {}, [] {}, {WIDGET_SERVER_1_PATH}, smallFiles, {registry, "cannot be written", "File too large"}},
      {"the library is a folder", [] {}, [] {}, {Dir()}, {}, {Dir(), "not a file"}},
      {"the library is a FIFO", [&] { ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0); }, [&] { ::unlink(fifo.constData()); },
       {QFile::decodeName(fifo)}, {}, {QFile::decodeName(fifo), "not a file"}},
      {"the library is cut short", [] {}, [] {}, {cutShort}, {}, {cutShort, "cut short"}},
      {"the library is cut short, unregistering", [] {}, [] {}, {"-u", cutShort}, {}, {cutShort, "cut short"}},
      {"the library is for another machine", [] {}, [] {}, {arm}, {}, {arm, "another kind of machine (ARM, 64-bit)"}},
      {"the library is for another machine, unregistering", [] {}, [] {}, {"-u", arm}, {}, {arm, "another kind of machine"}},
      {"the library is a 32-bit one", [] {}, [] {}, {narrow}, {}, {narrow, "another kind of machine (x86-64, 32-bit)"}},
      {"the library's folder is no text", [] {}, [] {}, {linked}, {}, {linked, "not valid text"}},
      // The library is there, under a name that is not text: named from inside that folder, and
      // named as a whole (bytes no QProcess argument can carry, so the child starts regsvr itself).
      {"the current folder is no text", [] {}, [] {}, {"libwidget_server_1.so"}, inOddFolder,
       {"libwidget_server_1.so", "not valid text"}},
      {"the library's name is no text", [] {}, [] {}, {}, oddNameGiven, {"libwidget_server_1.so", "not valid text"}},
      {"the current folder is too deep to name", [] {}, [] {}, {"libwidget_server_1.so"}, deepFolder,
       {"libwidget_server_1.so", "full path"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QByteArray before = FileBytes();
    c.prepare();
    RunResult r = Regsvr(c.args, c.inChild);
    c.undo();
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    for (const QString& word : c.says) EXPECT_NE(r.err.indexOf(word), -1) << r.err.toStdString();
    EXPECT_EQ(r.err.trimmed().count('\n'), 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    EXPECT_EQ(FileBytes(), before);
    EXPECT_FALSE(QFile::exists(registry + ".tmp"));
  }
  EXPECT_FALSE(Registry::KeyExists("widgettest.Widget1"));
  EXPECT_TRUE(Registry::KeyExists("widgettest.Widget"));
  // The temporary folder cannot name what is inside the odd folder, so that goes here.
  ::unlink(QFile::encodeName(linked).constData());
  ::rmdir(oddFolder.constData());
  // Nor can it name what lies that deep: taken apart from the bottom up, one step at a time.
  std::vector<int> fds{::open(base.constData(), O_RDONLY | O_DIRECTORY)};
  for (int i = 0; i < kDeepSteps; ++i) fds.push_back(::openat(fds.back(), deepStep.constData(), O_RDONLY | O_DIRECTORY));
  ::unlinkat(fds.back(), "libwidget_server_1.so", 0);
  for (int i = kDeepSteps; i > 0; --i) {
    ::close(fds[i]);
    ::unlinkat(fds[i - 1], deepStep.constData(), AT_REMOVEDIR);
  }
  ::close(fds[0]);
}

TEST_F(Loader, EveryArgumentKindCrossesByDispatch) {
  ComPtr<IDispatch> w = NewWidget();
  ASSERT_TRUE(w);
  auto host = ComPtr<IDispatch>(new HostForm);
  struct Case { const char* name; Variant put; Variant expected; };
  const Case cases[] = {
      {"Flag", Variant::Bool(false), Variant::Bool(false)},
      {"Flag", Variant::I4(7), Variant::Bool(true)},  // non-zero is True, stored as -1
      {"Text", Variant::Str("电线截面"), Variant::Str("电线截面")},
      {"Text", Variant::R4(36.1f), Variant::Str("36.1")},
      {"Small", Variant::I2(-32768), Variant::I2(-32768)},
      {"Small", Variant::Str("2.5"), Variant::I2(2)},
      {"Count", Variant::I4(2147483647), Variant::I4(2147483647)},
      {"Ratio", Variant::R8(0.1), Variant::R4(0.1f)},
      {"Colour", Variant::Color(0x80000005), Variant::I4(static_cast<std::int32_t>(0x80000005))},
      {"Anything", Variant::R8(2.25), Variant::R8(2.25)},
  };
  for (const auto& c : cases) {
    PutProperty(w.get(), c.name, c.put);
    EXPECT_EQ(GetProperty(w.get(), c.name), c.expected) << c.name;
  }
  EXPECT_EQ(GetProperty(w.get(), "Colour").toColor(), 0x80000005u);
  // Object references go by putref, on an object property and on a variant one.
  PutRefProperty(w.get(), "Peer", Variant::Dispatch(host));
  EXPECT_EQ(GetProperty(w.get(), "Peer"), Variant::Dispatch(host));
  PutRefProperty(w.get(), "Anything", Variant::Dispatch(host));
  EXPECT_EQ(GetProperty(w.get(), "Anything"), Variant::Dispatch(host));
  Variant held = Variant::I2(11);  // a variant property takes a plain value by reference too
  PutRefProperty(w.get(), "Anything", Variant::ByRef(&held));
  EXPECT_EQ(GetProperty(w.get(), "Anything"), Variant::I2(11));
  PutRefProperty(w.get(), "Peer", Variant::Dispatch(nullptr));  // Nothing
  EXPECT_EQ(GetProperty(w.get(), "Peer"), Variant::Dispatch(nullptr));
  // A put-only property and a read-only one.
  PutProperty(w.get(), "Armed", Variant::Bool(true));
  EXPECT_EQ(CodeOf([&] { GetProperty(w.get(), "Armed"); }), DISP_E_MEMBERNOTFOUND);
  EXPECT_EQ(CodeOf([&] { PutProperty(w.get(), "Instances", Variant::I4(0)); }), DISP_E_MEMBERNOTFOUND);
  // The default member gives the object's value.
  PutProperty(w.get(), "Text", Variant::Str("shown"));
  EXPECT_EQ(Variant::Dispatch(w).toStr(), "shown");
  // Values that do not fit.
  EXPECT_EQ(CodeOf([&] { PutProperty(w.get(), "Small", Variant::I4(32768)); }), DISP_E_OVERFLOW);
  EXPECT_EQ(CodeOf([&] { PutProperty(w.get(), "Count", Variant::Str("many")); }), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(CodeOf([&] { PutRefProperty(w.get(), "Peer", Variant::I2(1)); }), DISP_E_TYPEMISMATCH);
}

TEST_F(Loader, MethodsTakeArgumentsByReferenceAndByValue) {
  ComPtr<IDispatch> w = NewWidget();
  Variant a = Variant::I2(1), b = Variant::I4(2);  // b coerced to the declared 16 bits
  CallMethod(w.get(), "Swap", {Variant::ByRef(&a), Variant::ByRef(&b)});
  EXPECT_EQ(a, Variant::I2(2));
  EXPECT_EQ(b, Variant::I2(1));

  auto host = ComPtr<IDispatch>(new HostForm);
  Variant form = Variant::Dispatch(host), tooltip = Variant::Str("tip");
  EXPECT_EQ(CallMethod(w.get(), "Describe", {Variant::ByRef(&form), Variant::ByRef(&tooltip)}),
            Variant::Str("tip on Form1"));
  EXPECT_EQ(tooltip, Variant::Str("seen"));
  Variant notAnObject = Variant::I2(3);
  EXPECT_EQ(CodeOf([&] { CallMethod(w.get(), "Describe", {Variant::ByRef(&notAnObject), Variant::ByRef(&tooltip)}); }),
            DISP_E_TYPEMISMATCH);

  EXPECT_EQ(CallMethod(w.get(), "Measure", {Variant::Str("four"), Variant::R8(2.5)}), Variant::I4(6));
  EXPECT_EQ(CodeOf([&] { CallMethod(w.get(), "Measure", {Variant::Str("x")}); }), DISP_E_BADPARAMCOUNT);

  std::string message;
  EXPECT_EQ(CodeOf([&] { CallMethod(w.get(), "Fail", {Variant::I4(CTL_E_INVALIDPROPERTYVALUE)}); }, &message),
            CTL_E_INVALIDPROPERTYVALUE);
  EXPECT_EQ(message, "Fail was asked to fail");
  DispParams args{Variant::I4(E_ACCESSDENIED)};
  ExcepInfo ex;
  EXPECT_EQ(w->Invoke(0x60030004, DISPATCH_METHOD, args, nullptr, &ex), DISP_E_EXCEPTION);
  EXPECT_EQ(ex.scode, E_ACCESSDENIED);
  EXPECT_EQ(ex.source, "_Widget");
}

TEST_F(Loader, EventsReachTheHostSinkByIdentifier) {
  ComPtr<IDispatch> w = NewWidget();
  // The host finds the event interface through the type information, never through a header.
  ComPtr<ITypeInfo> ti;
  ASSERT_EQ(w->GetTypeInfo(ti.put()), S_OK);
  ASSERT_TRUE(ti->Library());
  const CoClassDesc* cls = ti->Library()->coclasses.at(0);
  EXPECT_EQ(cls->clsid, *ClsidFromProgId("widgettest.Widget"));
  ComPtr<IConnectionPointContainer> cpc = w.As<IConnectionPointContainer>(IID_IConnectionPointContainer);
  ASSERT_TRUE(cpc);
  ComPtr<IConnectionPoint> cp;
  ASSERT_EQ(cpc->FindConnectionPoint(cls->defaultSource->iid, cp.put()), S_OK);
  EXPECT_EQ(cpc->FindConnectionPoint(IID_IPropertyBag, cp.put()), CONNECT_E_NOCONNECTION);
  ASSERT_EQ(cpc->FindConnectionPoint(cls->defaultSource->iid, cp.put()), S_OK);

  std::vector<std::pair<DISPID, QString>> seen;
  auto sink = MakeEventSink([&](DISPID id, DispParams& args) {
    QStringList parts;
    for (auto& a : args) {
      EXPECT_TRUE(a.isByRef());
      parts << a.toStr();
      a.deref() = Variant::I2(-99);  // written back, to be ignored by the control
    }
    seen.emplace_back(id, parts.join(' '));
  });
  std::uint32_t cookie = 0;
  ASSERT_EQ(cp->Advise(sink.get(), &cookie), S_OK);

  CallMethod(w.get(), "Click");
  Variant button = Variant::I2(1), shift = Variant::I2(4), x = Variant::R4(150.5f), y = Variant::R4(-15);
  CallMethod(w.get(), "Mouse", {Variant::ByRef(&button), Variant::ByRef(&shift), Variant::ByRef(&x), Variant::ByRef(&y)});
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::make_pair(DISPID(1), QString()));
  EXPECT_EQ(seen[1], std::make_pair(DISPID(2), QString("1 4 150.5 -15")));
  // The control saw its own values, not what the sink wrote back; its by-reference writes came home.
  EXPECT_EQ(GetProperty(w.get(), "Anything"), Variant::Str("1 4 150.5 -15"));
  EXPECT_EQ(x, Variant::R4(301.0f));
  EXPECT_EQ(y, Variant::R4(-30.0f));
  EXPECT_EQ(button, Variant::I2(1));

  ASSERT_EQ(cp->Unadvise(cookie), S_OK);
  CallMethod(w.get(), "Click");
  EXPECT_EQ(seen.size(), 2u);
}

TEST_F(Loader, TypeInformationMatchesDispatch) {
  ComPtr<IDispatch> w = NewWidget();
  ComPtr<ITypeInfo> ti;
  ASSERT_EQ(w->GetTypeInfo(ti.put()), S_OK);
  const InterfaceDesc& desc = ti->Desc();
  EXPECT_EQ(desc.name, "_Widget");
  EXPECT_TRUE(desc.flags & TYPEFLAG_FDUAL);
  EXPECT_EQ(ti->Library()->name, "widgettest");
  ASSERT_FALSE(desc.members.empty());
  const std::uint16_t accessors[] = {DISPATCH_PROPERTYGET, DISPATCH_PROPERTYPUT, DISPATCH_PROPERTYPUTREF};
  for (const auto& m : desc.members) {
    DISPID id = DISPID_UNKNOWN;
    ASSERT_EQ(w->GetIDsOfNames(m.name.toLower(), &id), S_OK) << m.name.toStdString();
    EXPECT_EQ(id, m.dispid) << m.name.toStdString();
    if (m.kind != MemberKind::Property) continue;
    // Every accessor the description lists answers; every other one is not found.
    for (std::uint16_t a : accessors) {
      DispParams args;
      if (a == DISPATCH_PROPERTYPUT) args = {m.valueType == VT_DISPATCH ? Variant() : Variant::I2(1)};
      if (a == DISPATCH_PROPERTYPUTREF) args = {Variant::Dispatch(nullptr)};
      Variant r;
      HRESULT h = w->Invoke(m.dispid, a, args, &r, nullptr);
      HRESULT want = (m.accessors & a) ? S_OK : DISP_E_MEMBERNOTFOUND;
      EXPECT_EQ(h, want) << m.name.toStdString() << " " << a;
    }
  }
  EXPECT_EQ(w->GetIDsOfNames("NoSuchMember", nullptr), E_POINTER);
}

TEST_F(Loader, PropertiesRoundTripThroughTheBag) {
  ComPtr<IDispatch> w = NewWidget();
  auto persist = w.As<IPersistPropertyBag>(IID_IPersistPropertyBag);
  ASSERT_TRUE(persist);
  ASSERT_EQ(persist->InitNew(), S_OK);
  auto bag = PropertyBag::Create();
  ASSERT_EQ(persist->Save(bag.get()), S_OK);
  EXPECT_TRUE(bag->Entries().empty()) << bag->ToJson().toStdString();  // all defaults: left out

  PutProperty(w.get(), "Flag", Variant::Bool(false));
  PutProperty(w.get(), "Text", Variant::Str("Ampelor"));
  PutProperty(w.get(), "Small", Variant::I2(0));
  PutProperty(w.get(), "Ratio", Variant::R4(0.3f));
  ASSERT_EQ(persist->Save(bag.get()), S_OK);
  EXPECT_EQ(bag->Entries().size(), 4u);  // Count and Colour kept their defaults

  // Into design data and back, into a fresh instance.
  auto again = PropertyBag::FromJson(bag->ToJson());
  ComPtr<IDispatch> w2 = NewWidget();
  ASSERT_EQ(w2.As<IPersistPropertyBag>(IID_IPersistPropertyBag)->Load(again.get()), S_OK);
  const char* names[] = {"Flag", "Text", "Small", "Count", "Ratio", "Colour"};
  for (const char* n : names) EXPECT_EQ(GetProperty(w2.get(), n), GetProperty(w.get(), n)) << n;
  EXPECT_EQ(GetProperty(w2.get(), "Colour").toColor(), 0x00FF8000u);

  // A bag that lacks every key loads the defaults.
  ComPtr<IDispatch> w3 = NewWidget();
  ASSERT_EQ(w3.As<IPersistPropertyBag>(IID_IPersistPropertyBag)->Load(PropertyBag::Create().get()), S_OK);
  EXPECT_EQ(GetProperty(w3.get(), "Small"), Variant::I2(195));
  EXPECT_EQ(GetProperty(w3.get(), "Flag"), Variant::Bool(true));
  EXPECT_EQ(GetProperty(w3.get(), "Text"), Variant::Str("hello"));

  // A value that does not convert ends the load: keys before it are loaded, keys after it not.
  auto bad = PropertyBag::FromJson(R"({"flag": 0, "TEXT": "early", "small": 40000, "count": 9})");
  ComPtr<IDispatch> w4 = NewWidget();
  EXPECT_EQ(w4.As<IPersistPropertyBag>(IID_IPersistPropertyBag)->Load(bad.get()), CTL_E_OVERFLOW);
  EXPECT_EQ(GetProperty(w4.get(), "Flag"), Variant::Bool(false));
  EXPECT_EQ(GetProperty(w4.get(), "Text"), Variant::Str("early"));
  EXPECT_EQ(GetProperty(w4.get(), "Count"), Variant::I4(0));
  auto notBool = PropertyBag::FromJson(R"({"flag": "maybe"})");
  EXPECT_EQ(w4.As<IPersistPropertyBag>(IID_IPersistPropertyBag)->Load(notBool.get()), CTL_E_TYPEMISMATCH);
}

TEST_F(Loader, EachFailureOfCreationSaysWhatIsMissing) {
  // A library that was registered and then deleted.
  const QString gone = CopyOfLibrary("libgone.so");
  ASSERT_EQ(Regsvr({gone}).exitCode, 0);
  ASSERT_TRUE(QFile::remove(gone));
  // A library without DllGetClassObject, registered by its own DllRegisterServer.
  ASSERT_EQ(Regsvr({WIDGET_SERVER_NO_CLASS_OBJECT_PATH}).exitCode, 0);
  // A copy of a library cut short after it was registered (here written into the registry).
  const QString cutShort = Dir() + "/libcut.so";
  CopyCutShort(WIDGET_SERVER_1_PATH, cutShort);
  // A copy of it for another kind of machine.
  const QString arm = Dir() + "/libarm.so";
  CopyForMachine(WIDGET_SERVER_1_PATH, arm, EM_AARCH64, false);
  // A class the registry places in a library that does not have it; a ProgID whose class has no
  // server; a ProgID whose class identity is no GUID.
  const QString ghost = "{7E570003-0C0D-4E11-9001-0000000000EE}";
  Registry::Modify([&](Registry::Key& root) {
    Registry::SetValue(Registry::CreateKey(root, "CLSID\\" + ghost + "\\InprocServer32"), "",
                       Variant::Str(QFileInfo(WIDGET_SERVER_PATH).canonicalFilePath()));
    Registry::SetValue(Registry::CreateKey(root, "widgettest.Ghost\\CLSID"), "", Variant::Str(ghost));
    Registry::SetValue(Registry::CreateKey(root, "widgettest.Serverless\\CLSID"), "",
                       Variant::Str("{7E570003-0C0D-4E11-9001-0000000000FF}"));
    Registry::SetValue(Registry::CreateKey(root, "widgettest.Garbled\\CLSID"), "", Variant::Str("not a guid"));
    // A server that is no library, one cut short, and one named by a relative path.
    const QString cut = "{7E570003-0C0D-4E11-9001-0000000000EC}";
    Registry::SetValue(Registry::CreateKey(root, "CLSID\\" + cut + "\\InprocServer32"), "", Variant::Str(cutShort));
    Registry::SetValue(Registry::CreateKey(root, "widgettest.CutShort\\CLSID"), "", Variant::Str(cut));
    const QString other = "{7E570003-0C0D-4E11-9001-0000000000E9}";
    Registry::SetValue(Registry::CreateKey(root, "CLSID\\" + other + "\\InprocServer32"), "", Variant::Str(arm));
    Registry::SetValue(Registry::CreateKey(root, "widgettest.OtherMachine\\CLSID"), "", Variant::Str(other));
    const QString broken = "{7E570003-0C0D-4E11-9001-0000000000EA}", relative = "{7E570003-0C0D-4E11-9001-0000000000EB}";
    Registry::SetValue(Registry::CreateKey(root, "CLSID\\" + broken + "\\InprocServer32"), "",
                       Variant::Str(Registry::FilePath()));
    Registry::SetValue(Registry::CreateKey(root, "widgettest.Broken\\CLSID"), "", Variant::Str(broken));
    Registry::SetValue(Registry::CreateKey(root, "CLSID\\" + relative + "\\InprocServer32"), "",
                       Variant::Str("libwidget_server.so"));
    Registry::SetValue(Registry::CreateKey(root, "widgettest.Relative\\CLSID"), "", Variant::Str(relative));
  });
  struct Case { QString progId; HRESULT code; QString mentions; };
  const Case cases[] = {
      {"widgettest.Nobody", CO_E_CLASSSTRING, "widgettest.Nobody"},
      {"widgettest.Garbled", CO_E_CLASSSTRING, "valid class identity"},
      {"widgettest.Serverless", REGDB_E_CLASSNOTREG, "{7E570003-0C0D-4E11-9001-0000000000FF}"},
      {"widgettest.Ghost", CLASS_E_CLASSNOTAVAILABLE, ghost},
      {"widgettest.Widget5", CO_E_ERRORINDLL, "DllGetClassObject"},
      {"widgettest.Broken", CO_E_ERRORINDLL, "cannot be loaded"},
      {"widgettest.CutShort", CO_E_ERRORINDLL, "cut short"},
      {"widgettest.OtherMachine", CO_E_ERRORINDLL, "another kind of machine (ARM, 64-bit), not for this one"},
      {"widgettest.Relative", CO_E_DLLNOTFOUND, "libwidget_server.so"},
  };
  for (const auto& c : cases) {
    std::string message;
    EXPECT_EQ(CodeOf([&] { CreateObject(c.progId); }, &message), c.code) << c.progId.toStdString() << ": " << message;
    EXPECT_NE(QString::fromStdString(message).indexOf(c.mentions), -1) << message;
  }
  // The deleted library: the copy registered the fixture's own class and ProgID again.
  std::string message;
  EXPECT_EQ(CodeOf([&] { CreateObject("widgettest.Widget"); }, &message), CO_E_DLLNOTFOUND);
  EXPECT_NE(message.find(gone.toStdString()), std::string::npos) << message;
  // Registered again from a library that is there, it is found, by a ProgID in any case.
  ASSERT_EQ(Regsvr({WIDGET_SERVER_PATH}).exitCode, 0);
  EXPECT_TRUE(CreateObject("WIDGETTEST.widget"));
  // An interface the class does not offer.
  EXPECT_EQ(CodeOf([&] { CreateObject("widgettest.Widget", IID_IClassFactory); }), E_NOINTERFACE);
}

TEST_F(Loader, DllCanUnloadNowIsHonoured) {
  const QString path = CopyOfLibrary("libunload.so");
  ASSERT_EQ(Regsvr({path}).exitCode, 0);
  ComPtr<IDispatch> w = NewWidget();
  ASSERT_TRUE(w);
  EXPECT_TRUE(IsLoaded(path));
  EXPECT_EQ(GetProperty(w.get(), "Instances"), Variant::I4(1));
  FreeUnusedLibraries();
  EXPECT_TRUE(IsLoaded(path)) << "unloaded while an object is alive";
  // Type information refers to the library's description: it keeps the library too.
  ComPtr<ITypeInfo> ti;
  ASSERT_EQ(w->GetTypeInfo(ti.put()), S_OK);
  w.reset();
  FreeUnusedLibraries();
  EXPECT_TRUE(IsLoaded(path)) << "unloaded while its type information is held";
  EXPECT_EQ(ti->Desc().name, "_Widget");
  // A second object comes from the same loaded library, not from a second load of it.
  ComPtr<IDispatch> second = NewWidget();
  EXPECT_EQ(GetProperty(second.get(), "Instances"), Variant::I4(2));  // it and the type information
  ti.reset();
  FreeUnusedLibraries();
  EXPECT_TRUE(IsLoaded(path));
  second.reset();
  EXPECT_GE(FreeUnusedLibraries(), 1);
  EXPECT_FALSE(IsLoaded(path)) << "one unload did not unload it: it was loaded more than once";
  // Created again, it loads again.
  w = NewWidget();
  ASSERT_TRUE(w);
  EXPECT_TRUE(IsLoaded(path));
  EXPECT_EQ(GetProperty(w.get(), "Small"), Variant::I2(0));
}

TEST_F(Loader, ConcurrentRegistrationsLoseNothing) {
  const char* libs[] = {WIDGET_SERVER_1_PATH, WIDGET_SERVER_2_PATH, WIDGET_SERVER_3_PATH, WIDGET_SERVER_4_PATH};
  for (int round = 0; round < 3; ++round) {
    std::vector<std::unique_ptr<QProcess>> procs;
    for (const char* lib : libs) {
      procs.push_back(std::make_unique<QProcess>());
      procs.back()->start(REGSVR_PATH, round == 1 ? QStringList{"-u", lib} : QStringList{lib});
    }
    for (auto& p : procs) {
      ASSERT_TRUE(p->waitForFinished(30000));
      EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
    }
    for (int i = 1; i <= 4; ++i) {
      const QString progId = QString("widgettest.Widget%1").arg(i);
      if (round == 1) {
        EXPECT_FALSE(ClsidFromProgId(progId)) << progId.toStdString();
      } else {
        ASSERT_TRUE(ClsidFromProgId(progId)) << progId.toStdString() << " round " << round;
        EXPECT_TRUE(Registry::KeyExists(ClsidKey(*ClsidFromProgId(progId)) + "\\InprocServer32"));
      }
    }
    EXPECT_TRUE(ClsidFromProgId("widgettest.Widget"));  // the fixture's registration survives
  }
}

// A ProgID is a key of its own at the top of the registry: one that names the registry's own
// trees, or reaches into one with a backslash, is refused by registration and unregistration
// alike, which then leave every other class's entries as they were.
TEST_F(Loader, AProgIdThatNamesAnotherTreeOfTheRegistryIsRefused) {
  static const InterfaceDesc iface{"_Odd", MakeGuid(0x7E57D001, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1), 0, {}};
  static const CoClassDesc odd{"Odd", MakeGuid(0x7E57D002, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1), 0, &iface, nullptr};
  static const TypeLibDesc lib{"oddlib", "odd", MakeGuid(0x7E57D003, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1), 1, 0, 0x409, 0,
                               {&iface}, {&odd}};
  const CLSID widget = *ClsidFromProgId("widgettest.Widget");
  const QByteArray before = FileBytes();
  const QString progIds[] = {"CLSID", "clsid", "Interface", "TYPELIB",
                             "CLSID\\" + GuidToString(widget), "TypeLib\\x"};
  for (const QString& progId : progIds) {
    ClassRegistration r;
    r.coclass = &odd;
    r.typeLib = &lib;
    r.progId = progId;
    r.modulePath = QFileInfo(WIDGET_SERVER_PATH).absoluteFilePath();
    EXPECT_EQ(CodeOf([&] { RegisterClass(r); }), E_INVALIDARG) << progId.toStdString();
    EXPECT_EQ(CodeOf([&] { UnregisterClass(r); }), E_INVALIDARG) << progId.toStdString();
    EXPECT_EQ(FileBytes(), before) << progId.toStdString();
    EXPECT_TRUE(CreateObject("widgettest.Widget")) << progId.toStdString();
  }
  // A class without a ProgID still unregisters its own entries.
  ClassRegistration none;
  none.coclass = &odd;
  EXPECT_EQ(CodeOf([&] { UnregisterClass(none); }), S_OK);
  EXPECT_TRUE(CreateObject("widgettest.Widget"));
}

// Unregistering a class removes its ProgID only while that ProgID still names it: a ProgID that
// another class has taken over since (a newer library under the old name) stays with that class.
TEST_F(Loader, UnregisteringLeavesAProgIdThatNamesAnotherClass) {
  static const InterfaceDesc iface{"_Old", MakeGuid(0x7E57D101, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1), 0, {}};
  static const CoClassDesc old{"Old", MakeGuid(0x7E57D102, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1), 0, &iface, nullptr};
  const CLSID widget = *ClsidFromProgId("widgettest.Widget");
  struct Case {
    const char* registeredAs;    // the ProgID the old class is registered under first, if any
    const char* unregisteredAs;  // the ProgID its unregistration names
    const char* probe;           // a ProgID looked up afterwards
    bool probeNamesWidget;       // whether it still names the widget's class (else nothing)
  };
  const Case cases[] = {
      // The widget's ProgID, named by a class that does not own it: it stays, in any case.
      {nullptr, "widgettest.Widget", "widgettest.Widget", true},
      {nullptr, "WIDGETTEST.WIDGET", "widgettest.Widget", true},
      // The old class's own ProgID goes with it, found regardless of case.
      {"oldtest.Shared", "OLDTEST.shared", "oldtest.Shared", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unregisteredAs);
    ClassRegistration r;
    r.coclass = &old;
    r.modulePath = QFileInfo(WIDGET_SERVER_PATH).absoluteFilePath();
    if (c.registeredAs) {
      r.progId = c.registeredAs;
      RegisterClass(r);
      ASSERT_EQ(ClsidFromProgId(c.registeredAs), old.clsid);
    }
    r.progId = c.unregisteredAs;
    UnregisterClass(r);
    EXPECT_FALSE(Registry::KeyExists(ClsidKey(old.clsid)));
    if (c.probeNamesWidget) {
      EXPECT_EQ(ClsidFromProgId(c.probe), widget);
      EXPECT_TRUE(CreateObject(c.probe));
    } else {
      EXPECT_FALSE(Registry::KeyExists(c.probe));
    }
  }
}

// Registering a class again writes its entries afresh: what an older registration wrote and this
// one does not (it is no control any more) is gone. Unregistering its only type library version
// removes the library's key as well.
TEST_F(Loader, RegisteringAgainLeavesNothingOfTheOlderRegistration) {
  static const InterfaceDesc iface{"_Again", MakeGuid(0x7E57D201, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1), 0, {}};
  static const CoClassDesc again{"Again", MakeGuid(0x7E57D202, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1), 0, &iface, nullptr};
  static const TypeLibDesc lib{"againlib", "again", MakeGuid(0x7E57D203, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1), 1, 0,
                               0x409, 0, {&iface}, {&again}};
  const QString cls = ClsidKey(again.clsid);
  const QString libKey = "TypeLib\\" + GuidToString(lib.libid);
  ClassRegistration r;
  r.coclass = &again;
  r.typeLib = &lib;
  r.progId = "againtest.Again";
  r.modulePath = QFileInfo(WIDGET_SERVER_PATH).absoluteFilePath();
  r.control = true;
  RegisterClass(r);
  for (const char* sub : {"\\Control", "\\ToolboxBitmap32", "\\MiscStatus"})
    EXPECT_TRUE(Registry::KeyExists(cls + sub)) << sub;
  r.control = false;
  RegisterClass(r);
  for (const char* sub : {"\\Control", "\\ToolboxBitmap32", "\\MiscStatus"})
    EXPECT_FALSE(Registry::KeyExists(cls + sub)) << sub;
  EXPECT_TRUE(Registry::KeyExists(cls + "\\InprocServer32"));
  EXPECT_TRUE(Registry::KeyExists(libKey + "\\1.0"));

  UnregisterClass(r);
  EXPECT_FALSE(Registry::KeyExists(cls));
  EXPECT_FALSE(Registry::KeyExists(libKey));
  EXPECT_FALSE(Registry::KeyExists("againtest.Again"));
  EXPECT_TRUE(CreateObject("widgettest.Widget"));
}

TEST(ModulePath, NamesTheFileOfTheCode) {
  const QString platformLib = ModulePathOf(reinterpret_cast<const void*>(&LiveObjects));
  EXPECT_TRUE(platformLib.endsWith("/libplatform.so")) << platformLib.toStdString();
  EXPECT_TRUE(QFileInfo(platformLib).isAbsolute());
  EXPECT_EQ(platformLib, QFileInfo(platformLib).canonicalFilePath());
  EXPECT_EQ(CodeOf([] { ModulePathOf(nullptr); }), E_FAIL);
  int onTheStack = 0;
  EXPECT_EQ(CodeOf([&] { ModulePathOf(&onTheStack); }), E_FAIL);
  EXPECT_EQ(ClsidKey(IID_IDispatch), "CLSID\\{00020400-0000-0000-C000-000000000046}");
}
