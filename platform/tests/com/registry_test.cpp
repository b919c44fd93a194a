// The per-user registry file: where it lives, case-blind keys, whole-file transactions under a
// lock that several processes share, a writer killed at any moment, and corrupt files.
#include "registry_fixture.h"

#include <QDirIterator>

#include <climits>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <pwd.h>
#include <random>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using namespace platform::com;

namespace {

// Runs `body` in a child process; the child's exit status is 0 when body returns normally.
pid_t Spawn(const std::function<void()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    int code = 0;
    try {
      body();
    } catch (...) {
      code = 3;
    }
    _exit(code);
  }
  return pid;
}

int WaitFor(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

// Writer w's changes, one registry change for each entry.
void WriteEntries(int w, int each) {
  for (int i = 0; i < each; ++i)
    Registry::Modify([&](Registry::Key& root) {
      Registry::SetValue(Registry::CreateKey(root, QString("Writer%1\\Entry%2").arg(w).arg(i)), "",
                         Variant::I4(i));
    });
}

// How many of the entries of that many writers the registry holds.
int EntriesFound(int writers, int each) {
  Registry::Key root = Registry::Read();
  int found = 0;
  for (int w = 0; w < writers; ++w)
    for (int i = 0; i < each; ++i)
      if (Registry::FindKey(root, QString("writer%1\\entry%2").arg(w).arg(i))) ++found;
  return found;
}

}  // namespace

using RegistryFile = PrivateRegistry;

TEST_F(RegistryFile, LivesUnderTheConfigHome) {
  EXPECT_EQ(Registry::FilePath(), Dir() + "/ampelor/registry.json");
  QByteArray home = qgetenv("HOME");
  setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  EXPECT_EQ(Registry::FilePath(), QString::fromLocal8Bit(home) + "/.config/ampelor/registry.json");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(Registry::FilePath(), QString::fromLocal8Bit(home) + "/.config/ampelor/registry.json");
  // A HOME that is unset, empty or relative gives the home folder of the user's account, never a
  // registry that moves with the folder a program is started in.
  const QString account = QFile::decodeName(getpwuid(getuid())->pw_dir) + "/.config/ampelor/registry.json";
  for (const char* value : {static_cast<const char*>(nullptr), "", "relative/home", "."}) {
    SCOPED_TRACE(value ? value : "(unset)");
    if (value) setenv("HOME", value, 1);
    else unsetenv("HOME");
    EXPECT_EQ(Registry::FilePath(), account);
  }
  setenv("HOME", home.constData(), 1);
}

// A config home whose name is not valid text here cannot be named by the registry's path: the
// registry is neither read nor written, rather than kept in another folder that its name turns into.
TEST_F(RegistryFile, AConfigHomeThatIsNotValidTextIsAnErrorNamingWhy) {
  const QByteArray home = QFile::encodeName(Dir()) + "/conf\xff";
  ASSERT_EQ(mkdir(home.constData(), 0700), 0);
  setenv("XDG_CONFIG_HOME", home.constData(), 1);
  std::string message;
  EXPECT_EQ(CodeOf([] { Registry::Modify([](Registry::Key& r) { Registry::CreateKey(r, "X"); }); }, &message),
            REGDB_E_WRITEREGDB);
  EXPECT_NE(message.find("not valid text"), std::string::npos) << message;
  EXPECT_EQ(CodeOf([] { Registry::Read(); }, &message), REGDB_E_READREGDB);
  EXPECT_NE(message.find("not valid text"), std::string::npos) << message;
  EXPECT_EQ(CodeOf([] { CreateObject("widgettest.Widget"); }), REGDB_E_READREGDB);
  // Nothing was made, neither in the config home nor beside it. (The names are listed as bytes:
  // the toolkit's listing leaves out a name that is not valid text.)
  auto names = [](const QByteArray& dir) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.constData())) {
      while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) out.push_back(e->d_name);
      closedir(d);
    }
    return out;
  };
  EXPECT_TRUE(names(home).empty());
  EXPECT_EQ(names(QFile::encodeName(Dir())), std::vector<std::string>{"conf\xff"});
  // A HOME of that kind likewise, when it is the one that names the registry.
  unsetenv("XDG_CONFIG_HOME");
  const QByteArray savedHome = qgetenv("HOME");
  setenv("HOME", home.constData(), 1);
  EXPECT_EQ(CodeOf([] { Registry::Modify([](Registry::Key& r) { Registry::CreateKey(r, "X"); }); }), REGDB_E_WRITEREGDB);
  setenv("HOME", savedHome.constData(), 1);
  EXPECT_TRUE(names(home).empty());
  EXPECT_EQ(names(QFile::encodeName(Dir())), std::vector<std::string>{"conf\xff"});
}

// A registry file that is a symbolic link, as when the configuration is kept in another folder:
// a change goes into the file it points to, and the link stays.
TEST_F(RegistryFile, ALinkedFileIsChangedWhereItPoints) {
  ASSERT_TRUE(QDir().mkpath(Dir() + "/ampelor"));
  ASSERT_TRUE(QDir().mkpath(Dir() + "/kept"));
  const QString kept = Dir() + "/kept/registry.json";
  Registry::Modify([](Registry::Key& root) { Registry::CreateKey(root, "first"); });
  ASSERT_TRUE(QFile::rename(Registry::FilePath(), kept));
  ASSERT_TRUE(QFile::link(kept, Registry::FilePath()));
  Registry::Modify([](Registry::Key& root) { Registry::CreateKey(root, "second"); });
  EXPECT_TRUE(QFileInfo(Registry::FilePath()).isSymLink());
  EXPECT_EQ(QFileInfo(Registry::FilePath()).symLinkTarget(), kept);
  EXPECT_TRUE(Registry::KeyExists("first"));
  EXPECT_TRUE(Registry::KeyExists("second"));
  EXPECT_FALSE(QFile::exists(kept + ".tmp"));
  EXPECT_FALSE(QFile::exists(Registry::FilePath() + ".tmp"));
}

// A registry file that is a link to a file that is not there (its folder moved away, say) is an
// error that says so and where the link points, not "no such file" beside a file that is listed.
TEST_F(RegistryFile, ALinkToNothingIsAnErrorSayingWhereItPoints) {
  ASSERT_TRUE(QDir().mkpath(Dir() + "/ampelor"));
  const QString nowhere = Dir() + "/gone/registry.json";
  ASSERT_TRUE(QFile::link(nowhere, Registry::FilePath()));
  const std::function<void()> calls[] = {
      [] { Registry::Read(); },
      [] { Registry::Modify([](Registry::Key& root) { Registry::CreateKey(root, "first"); }); },
  };
  for (const auto& call : calls) {
    std::string message;
    EXPECT_EQ(CodeOf(call, &message), REGDB_E_READREGDB);
    EXPECT_NE(message.find(Registry::FilePath().toStdString()), std::string::npos) << message;
    EXPECT_NE(message.find("symbolic link to " + nowhere.toStdString() + ", which does not exist"),
              std::string::npos) << message;
  }
  EXPECT_EQ(QFileInfo(Registry::FilePath()).symLinkTarget(), nowhere);
  EXPECT_FALSE(QFileInfo::exists(nowhere));
}

// Whatever has the temporary file's name when a change is written, a file left by a writer killed
// midway or a link placed there, goes: the change is never written through a link into the file
// it points to. A leftover plain file is the control row.
TEST_F(RegistryFile, ALinkWhereTheTemporaryFileGoesIsNeverWrittenThrough) {
  Registry::Modify([](Registry::Key& root) { Registry::CreateKey(root, "first"); });
  const QString tmp = Registry::FilePath() + ".tmp";
  const QString other = Dir() + "/other.txt";
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "a link to another file" : "a file left behind");
    {
      QFile f(link ? other : tmp);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write("kept as it is\n");
    }
    if (link) {
      ASSERT_TRUE(QFile::link(other, tmp));
    }
    // Each round changes something: a change that changes nothing writes nothing.
    const QString added = link ? QStringLiteral("third") : QStringLiteral("second");
    Registry::Modify([&](Registry::Key& root) { Registry::CreateKey(root, added); });
    EXPECT_TRUE(Registry::KeyExists("first"));
    EXPECT_TRUE(Registry::KeyExists(added));
    EXPECT_FALSE(QFileInfo::exists(tmp) || QFileInfo(tmp).isSymLink());
    EXPECT_FALSE(QFileInfo(Registry::FilePath()).isSymLink());
    if (link) {
      QFile f(other);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      EXPECT_EQ(f.readAll(), QByteArray("kept as it is\n"));
    }
  }
}

TEST_F(RegistryFile, MissingFileIsAnEmptyTree) {
  Registry::Key root = Registry::Read();
  EXPECT_TRUE(root.subkeys.empty());
  EXPECT_TRUE(root.values.empty());
  EXPECT_FALSE(Registry::KeyExists("CLSID"));
  EXPECT_FALSE(Registry::GetValue("CLSID\\x"));
}

TEST_F(RegistryFile, KeysAndValuesAreFoundRegardlessOfCaseAndKeepTheirCase) {
  Registry::Modify([](Registry::Key& root) {
    auto& k = Registry::CreateKey(root, "CLSID\\{ABCDEF01-0000-0000-0000-000000000000}\\InprocServer32");
    Registry::SetValue(k, "", Variant::Str("/lib/x.so"));
    Registry::SetValue(k, "ThreadingModel", Variant::Str("Apartment"));
    Registry::SetValue(k, "THREADINGMODEL", Variant::Str("Both"));  // the same value
    Registry::CreateKey(root, "clsid\\{abcdef01-0000-0000-0000-000000000000}\\Control");  // the same key
  });
  Registry::Key root = Registry::Read();
  ASSERT_EQ(root.subkeys.size(), 1u);
  EXPECT_EQ(root.subkeys[0].name, "CLSID");
  const Registry::Key* cls = Registry::FindKey(root, "Clsid\\{ABCDEF01-0000-0000-0000-000000000000}");
  ASSERT_TRUE(cls);
  EXPECT_EQ(cls->subkeys.size(), 2u);
  EXPECT_EQ(cls->name, "{ABCDEF01-0000-0000-0000-000000000000}");
  auto v = Registry::GetValue("clsid\\{abcdef01-0000-0000-0000-000000000000}\\INPROCSERVER32", "threadingmodel");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->str(), "Both");
  EXPECT_EQ(Registry::FindKey(root, "CLSID\\{ABCDEF01-0000-0000-0000-000000000000}\\InprocServer32")->values.size(), 2u);
  EXPECT_EQ(Registry::GetValue("CLSID\\{ABCDEF01-0000-0000-0000-000000000000}\\InprocServer32")->str(), "/lib/x.so");
  EXPECT_TRUE(Registry::KeyExists("CLSID\\\\{ABCDEF01-0000-0000-0000-000000000000}\\"));  // empty parts ignored
  Registry::Modify([](Registry::Key& root) {
    EXPECT_TRUE(Registry::DeleteKeyTree(root, "CLSID\\{abcdef01-0000-0000-0000-000000000000}"));
    EXPECT_FALSE(Registry::DeleteKeyTree(root, "CLSID\\{abcdef01-0000-0000-0000-000000000000}"));
    EXPECT_FALSE(Registry::DeleteKeyTree(root, ""));
  });
  EXPECT_TRUE(Registry::KeyExists("CLSID"));
  EXPECT_FALSE(Registry::KeyExists("CLSID\\{ABCDEF01-0000-0000-0000-000000000000}"));
}

// A value is removed by its name in any case, and only that value goes.
TEST_F(RegistryFile, AValueIsDeletedByItsNameInAnyCase) {
  Registry::Modify([](Registry::Key& root) {
    auto& k = Registry::CreateKey(root, "Widget\\CLSID");
    Registry::SetValue(k, "", Variant::Str("{ABCDEF01-0000-0000-0000-000000000000}"));
    Registry::SetValue(k, "ThreadingModel", Variant::Str("Apartment"));
  });
  Registry::Modify([](Registry::Key& root) {
    Registry::Key* k = Registry::FindKey(root, "WIDGET\\clsid");
    ASSERT_TRUE(k);
    EXPECT_TRUE(Registry::DeleteValue(*k, "THREADINGMODEL"));
    EXPECT_FALSE(Registry::DeleteValue(*k, "threadingmodel"));
  });
  EXPECT_FALSE(Registry::GetValue("Widget\\CLSID", "ThreadingModel"));
  ASSERT_TRUE(Registry::GetValue("Widget\\CLSID"));
  EXPECT_EQ(Registry::GetValue("Widget\\CLSID")->str(), "{ABCDEF01-0000-0000-0000-000000000000}");
}

TEST_F(RegistryFile, TextFormRoundTrips) {
  Registry::Key root;
  auto& k = Registry::CreateKey(root, "A\\B \"quoted\"\\电线");
  Registry::SetValue(k, "", Variant::Str("default \\ value\n"));
  Registry::SetValue(k, "Flags", Variant::I4(-1));
  Registry::SetValue(Registry::CreateKey(root, "A"), "n", Variant::I4(131473));
  Registry::CreateKey(root, "Empty");
  QByteArray text = Registry::Serialize(root);
  Registry::Key back = Registry::Parse(text);
  EXPECT_EQ(Registry::Serialize(back), text);
  const Registry::Key* kb = Registry::FindKey(back, "a\\b \"QUOTED\"\\电线");
  ASSERT_TRUE(kb);
  EXPECT_EQ(Registry::FindValue(*kb, "")->str(), "default \\ value\n");
  EXPECT_EQ(Registry::FindValue(*kb, "flags")->i4(), -1);
  EXPECT_TRUE(Registry::FindKey(back, "empty"));
  EXPECT_THROW(Registry::SetValue(k, "x", Variant::R8(1.5)), Error);
}

TEST_F(RegistryFile, ChangesAreWholeFileReplacements) {
  Registry::Modify([](Registry::Key& root) { Registry::SetValue(Registry::CreateKey(root, "First"), "", Variant::Str("1")); });
  const QByteArray before = FileBytes();
  ASSERT_FALSE(before.isEmpty());
  // A change that fails midway writes nothing.
  EXPECT_EQ(CodeOf([] {
              Registry::Modify([](Registry::Key& root) {
                Registry::CreateKey(root, "Second");
                throw Error(E_FAIL, "changed my mind");
              });
            }),
            E_FAIL);
  EXPECT_EQ(FileBytes(), before);
  // A change inside a change would deadlock on the lock; it is refused.
  EXPECT_EQ(CodeOf([] { Registry::Modify([](Registry::Key&) { Registry::Modify([](Registry::Key&) {}); }); }),
            E_UNEXPECTED);
  // No temporary file stays behind after a transaction.
  Registry::Modify([](Registry::Key& root) { Registry::CreateKey(root, "Third"); });
  QStringList left;
  for (QDirIterator it(Dir() + "/ampelor", QDir::Files); it.hasNext();) left << QFileInfo(it.next()).fileName();
  left.sort();
  EXPECT_EQ(left, (QStringList{"registry.json", "registry.json.lock"}));
  EXPECT_TRUE(Registry::KeyExists("first"));
  EXPECT_FALSE(Registry::KeyExists("second"));
  EXPECT_TRUE(Registry::KeyExists("third"));
}

// The message names the registry file and says why its folder cannot be made.
TEST_F(RegistryFile, AFolderThatCannotBeMadeIsAWriteError) {
  QFile blocker(Dir() + "/ampelor");  // a file where the folder should be
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  const QByteArray longName(300, 'x');  // longer than a folder's name may be
  struct Case {
    QString configHome;
    QString says;
  };
  // Folders of ordinary names, but so many that the path grows longer than any path may be: the
  // first folder past that length is the one named.
  QString deep = Dir(), tooLong;
  while (deep.size() < 4200) {
    deep += "/" + QString(200, QLatin1Char('y'));
    if (tooLong.isEmpty() && QFile::encodeName(deep).size() >= PATH_MAX) tooLong = deep;
  }
  const Case cases[] = {
      {Dir(), blocker.fileName() + " is not a folder"},
      {Dir() + "/" + longName + "/config", Dir() + "/" + longName + " cannot be made: File name too long"},
      {deep, tooLong + " cannot be made: File name too long"},
  };
  for (const Case& c : cases) {
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(c.configHome));
    std::string message;
    EXPECT_EQ(CodeOf([] { Registry::Modify([](Registry::Key& r) { Registry::CreateKey(r, "X"); }); }, &message),
              REGDB_E_WRITEREGDB);
    EXPECT_NE(message.find(Registry::FilePath().toStdString()), std::string::npos) << message;
    EXPECT_NE(message.find(c.says.toStdString()), std::string::npos) << message;
  }
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(Dir()));
}

// Where the file's path cannot even be looked at, reading says why rather than finding no
// registry, which would have the user register what is registered already.
TEST_F(RegistryFile, APathTooLongToLookAtIsAReadError) {
  QString deep = Dir();
  while (QFile::encodeName(deep).size() < PATH_MAX) deep += "/" + QString(200, QLatin1Char('y'));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(deep));
  std::string message;
  EXPECT_EQ(CodeOf([] { Registry::Read(); }, &message), REGDB_E_READREGDB);
  EXPECT_NE(message.find(Registry::FilePath().toStdString() + " cannot be read: File name too long"), std::string::npos)
      << message;
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(Dir()));
}

TEST_F(RegistryFile, ConcurrentWritersLoseNothing) {
  constexpr int kWriters = 8, kEach = 25;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    children.push_back(Spawn([w] { WriteEntries(w, kEach); }));
  }
  for (pid_t p : children) EXPECT_EQ(WaitFor(p), 0);
  EXPECT_EQ(EntriesFound(kWriters, kEach), kWriters * kEach);
}

// Programs with different config homes can reach one registry file, some through a link to it and
// some by its own name: they still take turns, and no change is lost.
TEST_F(RegistryFile, WritersThroughALinkAndThroughTheFileItselfLoseNothing) {
  const QString kept = Dir() + "/kept";
  ASSERT_TRUE(QDir().mkpath(kept + "/ampelor"));
  ASSERT_TRUE(QDir().mkpath(Dir() + "/ampelor"));
  ASSERT_TRUE(QFile::link(kept + "/ampelor/registry.json", Registry::FilePath()));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(kept));
  Registry::Modify([](Registry::Key& root) { Registry::CreateKey(root, "first"); });
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(Dir()));
  constexpr int kWriters = 8, kEach = 25;
  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    const bool throughLink = w % 2 == 0;
    children.push_back(Spawn([w, throughLink, kept] {
      if (!throughLink) qputenv("XDG_CONFIG_HOME", QFile::encodeName(kept));
      WriteEntries(w, kEach);
    }));
  }
  for (pid_t p : children) EXPECT_EQ(WaitFor(p), 0);
  EXPECT_TRUE(QFileInfo(Registry::FilePath()).isSymLink());
  EXPECT_EQ(EntriesFound(kWriters, kEach), kWriters * kEach);
}

TEST_F(RegistryFile, AWriterKilledAtAnyMomentLeavesAWholeFile) {
  // Every transaction keeps one invariant: the counter equals the number of items. A file that
  // is whole keeps it; a torn or half-written file would not parse or would break it.
  const QString payload(20000, QChar(u'x'));
  std::mt19937 random(12345);
  std::int32_t lastCount = 0;
  for (int round = 0; round < 25; ++round) {
    pid_t child = Spawn([&] {
      for (;;)
        Registry::Modify([&](Registry::Key& root) {
          auto& items = Registry::CreateKey(root, "Items");
          const Variant* n = Registry::FindValue(items, "count");
          std::int32_t next = n ? n->i4() + 1 : 1;
          Registry::SetValue(Registry::CreateKey(items, QString("Item%1").arg(next)), "", Variant::Str(payload));
          Registry::SetValue(items, "count", Variant::I4(next));
        });
    });
    // Mostly short lives, killed anywhere in a transaction; every fifth one long enough that a
    // loaded machine still finishes some transactions.
    usleep(round % 5 == 4 ? 60000 : std::uniform_int_distribution<int>(200, 15000)(random));
    kill(child, SIGKILL);
    WaitFor(child);
    Registry::Key root;
    ASSERT_EQ(CodeOf([&] { root = Registry::Read(); }), S_OK) << "round " << round;
    const Registry::Key* items = Registry::FindKey(root, "Items");
    if (!items) continue;  // killed before the first transaction finished
    std::int32_t count = Registry::FindValue(*items, "count")->i4();
    EXPECT_EQ(static_cast<std::int32_t>(items->subkeys.size()), count) << "round " << round;
    EXPECT_GE(count, lastCount);
    lastCount = count;
  }
  EXPECT_GT(lastCount, 0) << "no writer ever finished a transaction";
  // The next writer still works after all those kills.
  Registry::Modify([](Registry::Key& root) { Registry::CreateKey(root, "After"); });
  EXPECT_TRUE(Registry::KeyExists("after"));
}

TEST_F(RegistryFile, ACorruptFileIsAnErrorNamingTheFileAndIsNotOverwritten) {
  const char* corrupt[] = {
      "",
      "not json at all",
      "{\"format\": \"ampelor-registry\", \"version\": 1, \"keys\": {\"A\": {}",  // cut short
      "{\"version\": 1}",                                                        // no format mark
      "{\"format\": \"ampelor-registry\", \"version\": 99}",
      "{\"format\": \"ampelor-registry\", \"version\": 1, \"keys\": {\"A\": 5}}",
      "{\"format\": \"ampelor-registry\", \"version\": 1, \"keys\": {\"A\": {}, \"a\": {}}}",
      // Names differing in case only, as the registry finds them: keys or values given twice.
      "{\"format\": \"ampelor-registry\", \"version\": 1, \"keys\": {\"\u00c4x\": {}, \"\u00e4X\": {}}}",
      "{\"format\": \"ampelor-registry\", \"version\": 1, \"values\": {\"Name\": \"1\", \"nAME\": \"2\"}}",
      "{\"format\": \"ampelor-registry\", \"version\": 1, \"values\": {\"x\": 1.5}}",
      "{\"format\": \"ampelor-registry\", \"version\": 1, \"values\": {\"x\": [\"1\"]}}",
      "{\"format\": \"ampelor-registry\", \"version\": 1, \"values\": {\"x\": 99999999999}}",
      "{\"format\": \"ampelor-registry\", \"version\": 1, \"keys\": {\"A\\\\B\": {}}}",
      "\x89PNG\r\n\x1a\n\0\0",
  };
  for (const char* c : corrupt) {
    QByteArray bytes(c, c[0] == '\x89' ? 10 : static_cast<qsizetype>(strlen(c)));
    WriteFileBytes(bytes);
    std::string message;
    EXPECT_EQ(CodeOf([] { Registry::Read(); }, &message), REGDB_E_READREGDB) << c;
    EXPECT_NE(message.find(Registry::FilePath().toStdString()), std::string::npos) << message;
    EXPECT_EQ(CodeOf([] { Registry::Modify([](Registry::Key& r) { Registry::CreateKey(r, "X"); }); }), REGDB_E_READREGDB);
    EXPECT_EQ(CodeOf([] { CreateObject("widgettest.Widget"); }), REGDB_E_READREGDB);
    EXPECT_EQ(FileBytes(), bytes) << c;
  }
}

// A file far larger than any registry (here a sparse one, of no disk space) is refused unread,
// where reading it whole could take all the memory; one of 16 MiB is still read.
TEST_F(RegistryFile, AFileLargerThanAnyRegistryIsRefusedUnread) {
  WriteFileBytes("{\"format\": \"ampelor-registry\", \"version\": 1}");
  QFile file(Registry::FilePath());
  ASSERT_TRUE(file.resize(16 << 20));  // padded with NUL bytes: no registry, but read
  std::string message;
  EXPECT_EQ(CodeOf([] { Registry::Read(); }, &message), REGDB_E_READREGDB);
  EXPECT_EQ(message.find("larger"), std::string::npos) << message;
  ASSERT_TRUE(file.resize((16 << 20) + 1));
  EXPECT_EQ(CodeOf([] { Registry::Read(); }, &message), REGDB_E_READREGDB);
  EXPECT_NE(message.find(Registry::FilePath().toStdString() + " cannot be read: it is larger than 16 MiB"),
            std::string::npos)
      << message;
  EXPECT_EQ(CodeOf([] { Registry::Modify([](Registry::Key& r) { Registry::CreateKey(r, "X"); }); }),
            REGDB_E_READREGDB);
  EXPECT_EQ(QFileInfo(Registry::FilePath()).size(), (16 << 20) + 1);
}

// A change that would take the file past what a reader accepts is refused and writes nothing:
// written, it would leave a registry that no program can read or change again.
TEST_F(RegistryFile, AChangeTooLargeToReadBackIsRefusedAndWritesNothing) {
  Registry::Modify([](Registry::Key& r) { Registry::SetValue(Registry::CreateKey(r, "Kept"), "", Variant::Str("yes")); });
  const QByteArray before = FileBytes();
  std::string message;
  EXPECT_EQ(CodeOf([] {
              Registry::Modify([](Registry::Key& r) {
                Registry::SetValue(Registry::CreateKey(r, "Huge"), "", Variant::Str(QString(16 << 20, QLatin1Char('x'))));
              });
            }, &message),
            REGDB_E_WRITEREGDB);
  EXPECT_NE(message.find(Registry::FilePath().toStdString() + " cannot be written"), std::string::npos) << message;
  EXPECT_TRUE(FileBytes() == before) << "the file changed";
  EXPECT_EQ(Registry::GetValue("kept"), Variant::Str("yes"));
  EXPECT_FALSE(Registry::KeyExists("Huge"));
  // Just under the limit is still written and read back.
  Registry::Modify([](Registry::Key& r) {
    Registry::SetValue(Registry::CreateKey(r, "Large"), "", Variant::Str(QString((16 << 20) - 4096, QLatin1Char('y'))));
  });
  EXPECT_EQ(Registry::GetValue("large")->str().size(), (16 << 20) - 4096);
  EXPECT_EQ(Registry::GetValue("kept"), Variant::Str("yes"));
}

// Likewise a key nested deeper than the reader follows: the change is refused, the file stays.
TEST_F(RegistryFile, AKeyNestedTooDeepToReadBackIsRefusedAndWritesNothing) {
  auto path = [](int levels) {
    QStringList parts;
    for (int i = 0; i < levels; ++i) parts << QStringLiteral("K%1").arg(i);
    return parts.join(QLatin1Char('\\'));
  };
  Registry::Modify([&](Registry::Key& r) { Registry::SetValue(Registry::CreateKey(r, path(40)), "v", Variant::I4(40)); });
  EXPECT_EQ(Registry::GetValue(path(40), "v"), Variant::I4(40));
  const QByteArray before = FileBytes();
  std::string message;
  EXPECT_EQ(CodeOf([&] {
              Registry::Modify([&](Registry::Key& r) { Registry::SetValue(Registry::CreateKey(r, path(100)), "v", Variant::I4(100)); });
            }, &message),
            REGDB_E_WRITEREGDB);
  EXPECT_NE(message.find(Registry::FilePath().toStdString() + " cannot be written"), std::string::npos) << message;
  EXPECT_TRUE(FileBytes() == before) << "the file changed";
  EXPECT_EQ(Registry::GetValue(path(40), "v"), Variant::I4(40));
}

TEST(RegistryParser, AnyBytesGiveATreeOrAnError) {
  // Mutations of a real file: flipped, cut, duplicated and inserted bytes.
  Registry::Key root;
  auto& k = Registry::CreateKey(root, "CLSID\\{7E570003-0C0D-4E11-9001-000000000000}\\InprocServer32");
  Registry::SetValue(k, "", Variant::Str("/usr/lib/libx.so"));
  Registry::SetValue(k, "ThreadingModel", Variant::Str("Apartment"));
  Registry::SetValue(Registry::CreateKey(root, "widgettest.Widget\\CLSID"), "", Variant::Str("{7E570003-0C0D-4E11-9001-000000000000}"));
  const QByteArray good = Registry::Serialize(root);
  std::mt19937 random(7);
  int parsed = 0, refused = 0;
  for (int i = 0; i < 20000; ++i) {
    QByteArray m = good;
    int edits = 1 + static_cast<int>(random() % 4);
    for (int e = 0; e < edits && !m.isEmpty(); ++e) {
      qsizetype at = static_cast<qsizetype>(random() % m.size());
      switch (random() % 4) {
        case 0: m[at] = static_cast<char>(random()); break;
        case 1: m.truncate(at); break;
        case 2: m.insert(at, m.mid(at, static_cast<qsizetype>(random() % 40))); break;
        case 3: m.remove(at, 1 + static_cast<qsizetype>(random() % 8)); break;
      }
    }
    try {
      Registry::Key r = Registry::Parse(m);
      ++parsed;
      EXPECT_EQ(Registry::Serialize(Registry::Parse(Registry::Serialize(r))), Registry::Serialize(r));
    } catch (const Error& e) {
      ASSERT_EQ(e.code(), REGDB_E_READREGDB);
      ++refused;
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(parsed, 0);
}
