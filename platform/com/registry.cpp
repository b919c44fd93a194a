// The per-user registry of classes: one JSON file, changed under a lock by atomic replacement.
#include <platform/com.h>

#include "json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::com {

namespace {

constexpr const char* kFormat = "ampelor-registry";
constexpr std::int64_t kVersion = 1;

// The config home as the file system names it.
QByteArray ConfigHomeName() {
  // A relative XDG_CONFIG_HOME is to be ignored, as the base-directory rules say.
  QByteArray xdg = qgetenv("XDG_CONFIG_HOME");
  if (!xdg.isEmpty() && xdg.startsWith('/')) return xdg;
  // A relative HOME would put the registry wherever the program happens to be started.
  QByteArray home = qgetenv("HOME");
  if (!home.startsWith('/')) {
    if (const passwd* pw = getpwuid(getuid())) home = pw->pw_dir;
  }
  return home + "/.config";
}

QString ConfigHome() { return QFile::decodeName(ConfigHomeName()); }

// A config home whose name is not valid text here has no path as text: the one made from it names
// another folder, where the registry would be read and written unseen.
bool ConfigHomeIsText() {
  const QByteArray name = ConfigHomeName();
  return QFile::encodeName(QFile::decodeName(name)) == name;
}
constexpr const char* kNotText = "the name of its folder is not valid text on this system";

[[noreturn]] void ReadFailure(const QString& path, const QString& why) {
  throw Error(REGDB_E_READREGDB,
              QStringLiteral("The registry file %1 cannot be read: %2").arg(path, why).toStdString());
}

// Why the last change of this process could not be written, for a caller that gets only the
// status back (a library's registration entry point).
QString g_lastWriteFailure;

[[noreturn]] void WriteFailure(const QString& path, const QString& why) {
  g_lastWriteFailure = QStringLiteral("The registry file %1 cannot be written: %2").arg(path, why);
  throw Error(REGDB_E_WRITEREGDB, g_lastWriteFailure.toStdString());
}

QString Errno() { return QString::fromLocal8Bit(std::strerror(errno)); }

QStringList Components(const QString& keyPath) {
  return keyPath.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
}

struct KeyError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Adds a name to those seen, compared without case; false when it was there already.
bool AddFolded(QSet<QString>& seen, const QString& name) {
  const qsizetype before = seen.size();
  seen.insert(name.toCaseFolded());
  return seen.size() != before;
}

Registry::Key KeyFromJson(const QString& name, const json::Value& v, int depth) {
  if (v.kind != json::Value::Object) throw KeyError("key \"" + name.toStdString() + "\" is not an object");
  Registry::Key key;
  key.name = name;
  // Names already seen, folded as the registry compares them: a large file is read in time
  // proportional to its size, not to the square of a key's values or subkeys.
  QSet<QString> valueNames, keyNames;
  for (const auto& [member, value] : v.object) {
    if (member == QLatin1String("values")) {
      if (value.kind != json::Value::Object)
        throw KeyError("values of key \"" + name.toStdString() + "\" are not an object");
      for (const auto& [vname, vv] : value.object) {
        if (!AddFolded(valueNames, vname))
          throw KeyError("value \"" + vname.toStdString() + "\" of key \"" + name.toStdString() + "\" given twice");
        if (vv.kind == json::Value::String) {
          key.values[vname] = Variant::Str(vv.string);
        } else if (vv.kind == json::Value::Number && vv.integral && vv.integer >= INT32_MIN &&
                   vv.integer <= UINT32_MAX) {
          key.values[vname] = Variant::I4(static_cast<std::int32_t>(static_cast<std::uint32_t>(vv.integer)));
        } else {
          throw KeyError("value \"" + vname.toStdString() + "\" of key \"" + name.toStdString() +
                         "\" is neither a text nor a 32-bit number");
        }
      }
    } else if (member == QLatin1String("keys")) {
      if (value.kind != json::Value::Object)
        throw KeyError("subkeys of key \"" + name.toStdString() + "\" are not an object");
      for (const auto& [sub, sv] : value.object) {
        if (sub.isEmpty() || sub.contains(QLatin1Char('\\')))
          throw KeyError("key name \"" + sub.toStdString() + "\" is not allowed");
        if (!AddFolded(keyNames, sub))
          throw KeyError("key \"" + sub.toStdString() + "\" given twice");
        key.subkeys.push_back(KeyFromJson(sub, sv, depth + 1));
      }
    }
    // Other members are left for later versions of the format.
  }
  return key;
}

void KeyToJson(const Registry::Key& key, QByteArray& out, int indent) {
  const QByteArray pad(indent, ' ');
  out += "{";
  bool any = false;
  if (!key.values.empty()) {
    out += "\n" + pad + "  \"values\": {";
    bool first = true;
    for (const auto& [name, v] : key.values) {
      out += first ? "\n" : ",\n";
      first = false;
      out += pad + "    " + json::Quote(name) + ": ";
      if (v.vt() == VT_BSTR) out += json::Quote(v.str());
      else out += QByteArray::number(static_cast<std::uint32_t>(v.toI4()));
    }
    out += "\n" + pad + "  }";
    any = true;
  }
  if (!key.subkeys.empty()) {
    out += any ? ",\n" : "\n";
    out += pad + "  \"keys\": {";
    bool first = true;
    for (const auto& sub : key.subkeys) {
      out += first ? "\n" : ",\n";
      first = false;
      out += pad + "    " + json::Quote(sub.name) + ": ";
      KeyToJson(sub, out, indent + 4);
    }
    out += "\n" + pad + "  }";
    any = true;
  }
  if (any) out += "\n" + pad;
  out += "}";
}

// Far more than the classes of one user ever take; a larger file is no registry, and reading it
// whole could take all the memory there is. No change writes one: it could never be read again.
constexpr off_t kLargestFile = 16 << 20;

Registry::Key ReadFile(const QString& path) {
  QFile f(path);
  // No file yet is the empty registry; a path that cannot be looked at (too long, say) is no
  // answer to whether there is one.
  if (struct stat there {}; ::lstat(QFile::encodeName(path).constData(), &there) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    ReadFailure(path, Errno());
  }
  // Opened without waiting: a FIFO in the file's place would otherwise block the reader until
  // something writes into it, and a writer with it, holding the lock.
  int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    const QString why = Errno();
    // Listed, yet "no such file": say what is missing.
    if (const QFileInfo info(path); error == ENOENT && info.isSymLink())
      ReadFailure(path, QStringLiteral("it is a symbolic link to %1, which does not exist").arg(info.symLinkTarget()));
    ReadFailure(path, why);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const QString why = S_ISDIR(st.st_mode) ? QStringLiteral("it is a folder") : QStringLiteral("it is not a regular file");
    ::close(fd);
    ReadFailure(path, why);
  }
  if (st.st_size > kLargestFile) {
    ::close(fd);
    ReadFailure(path, QStringLiteral("it is larger than 16 MiB, far more than a registry holds"));
  }
  if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
    ::close(fd);
    ReadFailure(path, f.errorString());
  }
  QByteArray data = f.readAll();
  if (f.error() != QFileDevice::NoError) ReadFailure(path, f.errorString());
  try {
    return Registry::Parse(data);
  } catch (const Error& e) {
    ReadFailure(path, QString::fromStdString(e.what()));
  }
}

bool WriteAll(int fd, const QByteArray& data) {
  const char* p = data.constData();
  qsizetype left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, static_cast<size_t>(left));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= n;
  }
  return true;
}

// Makes the folder and its parents, as the user's umask allows (the file itself is 0600). When
// that fails, says why: which folder of the path is in the way, or cannot be made and why.
void MakeFolders(const QString& path, const QString& dir) {
  if (QDir().mkpath(dir)) return;
  QString made = dir;
  while (!QFileInfo::exists(made) && QFileInfo(made).path() != made) made = QFileInfo(made).path();
  if (!QFileInfo(made).isDir())
    WriteFailure(path, QStringLiteral("its folder cannot be made: %1 is not a folder").arg(made));
  // The rest one folder at a time, so that the one that fails is named with the system's reason
  // (a path grown too long as a whole fails only at its deepest folders).
  for (qsizetype end = made.size(); end >= 0 && end < dir.size();) {
    end = dir.indexOf(QLatin1Char('/'), end + 1);
    const QString next = end < 0 ? dir : dir.left(end);
    if (::mkdir(QFile::encodeName(next).constData(), 0777) != 0 && errno != EEXIST)
      WriteFailure(path, QStringLiteral("its folder %1 cannot be made: %2").arg(next, Errno()));
  }
  if (!QDir().mkpath(dir)) WriteFailure(path, QStringLiteral("its folder %1 cannot be made").arg(dir));
}

thread_local bool inModify = false;

}  // namespace

QString Registry::FilePath() { return ConfigHome() + QStringLiteral("/ampelor/registry.json"); }

Registry::Key Registry::Parse(const QByteArray& data) {
  json::Value doc;
  try {
    doc = json::Parse(data);
  } catch (const json::ParseError& e) {
    throw Error(REGDB_E_READREGDB, "malformed JSON at byte " + std::to_string(e.offset) + ": " + e.what());
  }
  if (doc.kind != json::Value::Object) throw Error(REGDB_E_READREGDB, "not a registry: no JSON object");
  bool format = false, version = false;
  for (const auto& [name, v] : doc.object) {
    if (name == QLatin1String("format")) format = v.kind == json::Value::String && v.string == QLatin1String(kFormat);
    if (name == QLatin1String("version")) version = v.kind == json::Value::Number && v.integral && v.integer == kVersion;
  }
  if (!format) throw Error(REGDB_E_READREGDB, "not a registry: the format mark is missing");
  if (!version) throw Error(REGDB_E_READREGDB, "a registry of an unknown version");
  try {
    Key root = KeyFromJson(QString(), doc, 0);
    return root;
  } catch (const KeyError& e) {
    throw Error(REGDB_E_READREGDB, e.what());
  }
}

QByteArray Registry::Serialize(const Key& root) {
  QByteArray body;
  KeyToJson(root, body, 0);
  // The root object carries the format mark before its values and keys.
  QByteArray out = "{\n  \"format\": \"" + QByteArray(kFormat) + "\",\n  \"version\": " +
                   QByteArray::number(kVersion);
  if (body.size() > 2) {
    out += ",";
    out += body.mid(1);  // drop the root's own "{"
  } else {
    out += "\n}";
  }
  out += "\n";
  return out;
}

Registry::Key Registry::Read() {
  if (!ConfigHomeIsText()) ReadFailure(FilePath(), QLatin1String(kNotText));
  return ReadFile(FilePath());
}

namespace {
void (*waitNotice)(const QString& path) = nullptr;
}  // namespace

void Registry::setWaitNotice(void (*notice)(const QString& path)) { waitNotice = notice; }

QString Registry::LastWriteFailure() { return g_lastWriteFailure; }

void Registry::Modify(const std::function<void(Key& root)>& change) {
  if (inModify) throw Error(E_UNEXPECTED, "a registry change started inside another one");
  g_lastWriteFailure.clear();
  const QString path = FilePath();
  if (!ConfigHomeIsText()) WriteFailure(path, QLatin1String(kNotText));
  const QString dir = QFileInfo(path).absolutePath();
  MakeFolders(path, dir);
  // A registry file that is a symbolic link is locked where it points, so that a program reaching
  // it through the link and one reaching the file itself (with another config home) take the same
  // lock. A link to nothing is locked beside the link; reading it below says what is wrong.
  QString lockBeside = path;
  if (const QFileInfo info(path); info.isSymLink()) {
    if (const QString resolved = info.canonicalFilePath(); !resolved.isEmpty()) lockBeside = resolved;
  }
  const QByteArray lockPath = QFile::encodeName(lockBeside + QStringLiteral(".lock"));
  int lockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lockFd < 0) WriteFailure(path, QStringLiteral("lock file: ") + Errno());
  struct Unlock {
    int fd;
    ~Unlock() { ::close(fd); }  // closing drops the lock
  } unlock{lockFd};
  if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) WriteFailure(path, QStringLiteral("lock: ") + Errno());
    if (errno == EWOULDBLOCK && waitNotice) waitNotice(path);
    while (::flock(lockFd, LOCK_EX) != 0) {
      if (errno != EINTR) WriteFailure(path, QStringLiteral("lock: ") + Errno());
    }
  }

  // Read afresh under the lock: what another writer wrote just before is kept.
  Key root = ReadFile(path);
  // A change that leaves the registry as it is (a library registered again, or one that was never
  // registered unregistered) writes nothing, so it succeeds where nothing could be written, on a
  // full disk say. A missing file reads as the empty registry, and stays missing.
  const QByteArray unchanged = Serialize(root);
  inModify = true;
  try {
    change(root);
  } catch (...) {
    inModify = false;
    throw;
  }
  inModify = false;
  const QByteArray data = Serialize(root);
  if (data == unchanged) return;
  if (data.size() > kLargestFile)
    WriteFailure(path, QStringLiteral("the change would make it larger than 16 MiB, more than a registry may hold"));
  // What is written must read back: a tree the reader does not follow (keys nested deeper than it
  // goes) would leave a registry that no program can read or change again.
  try {
    Parse(data);
  } catch (const Error& e) {
    WriteFailure(path, QStringLiteral("the change would not read back: %1").arg(QString::fromStdString(e.what())));
  }

  // A registry file that is a symbolic link (a configuration kept in another folder) is replaced
  // where it points, so the link stays and keeps what is registered.
  QString target = path;
  if (const QFileInfo info(path); info.isSymLink()) {
    target = info.canonicalFilePath();
    if (target.isEmpty()) WriteFailure(path, QStringLiteral("it is a symbolic link to nothing"));
  }
  const QByteArray targetName = QFile::encodeName(target);
  const QString targetDir = QFileInfo(target).absolutePath();

  // One fixed temporary name is enough under the lock. Whatever has that name goes first, a file
  // that a writer killed midway left behind or a link placed there, which the file is never
  // written through (that would truncate whatever it points to); the file is then made anew.
  const QString tmp = target + QStringLiteral(".tmp");
  const QByteArray tmpName = QFile::encodeName(tmp);
  ::unlink(tmpName.constData());
  int fd = ::open(tmpName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) WriteFailure(path, QStringLiteral("temporary file: ") + Errno());
  bool ok = WriteAll(fd, data) && ::fsync(fd) == 0;
  QString why = ok ? QString() : Errno();
  if (::close(fd) != 0 && ok) {
    ok = false;
    why = Errno();
  }
  if (!ok) {
    ::unlink(tmpName.constData());
    WriteFailure(path, why);
  }
  if (::rename(tmpName.constData(), targetName.constData()) != 0) {
    why = Errno();
    ::unlink(tmpName.constData());
    WriteFailure(path, why);
  }
  // The rename itself reaches the disk with the folder's entry.
  int dirFd = ::open(QFile::encodeName(targetDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
}

std::optional<Variant> Registry::GetValue(const QString& keyPath, const QString& valueName) {
  Key root = Read();
  const Key* k = FindKey(root, keyPath);
  if (!k) return std::nullopt;
  if (const Variant* v = FindValue(*k, valueName)) return *v;
  return std::nullopt;
}

bool Registry::KeyExists(const QString& keyPath) {
  Key root = Read();
  return FindKey(root, keyPath) != nullptr;
}

Registry::Key* Registry::FindKey(Key& root, const QString& keyPath) {
  return const_cast<Key*>(FindKey(static_cast<const Key&>(root), keyPath));
}

const Registry::Key* Registry::FindKey(const Key& root, const QString& keyPath) {
  const Key* k = &root;
  for (const QString& part : Components(keyPath)) {
    const Key* next = nullptr;
    for (const auto& sub : k->subkeys) {
      if (sub.name.compare(part, Qt::CaseInsensitive) == 0) {
        next = &sub;
        break;
      }
    }
    if (!next) return nullptr;
    k = next;
  }
  return k;
}

Registry::Key& Registry::CreateKey(Key& root, const QString& keyPath) {
  Key* k = &root;
  for (const QString& part : Components(keyPath)) {
    Key* next = nullptr;
    for (auto& sub : k->subkeys) {
      if (sub.name.compare(part, Qt::CaseInsensitive) == 0) {
        next = &sub;
        break;
      }
    }
    if (!next) {
      // Kept in order of name, so that the same registrations give the same file whatever the
      // order they were made in.
      auto at = std::find_if(k->subkeys.begin(), k->subkeys.end(), [&](const Key& s) {
        return s.name.compare(part, Qt::CaseInsensitive) > 0;
      });
      next = &*k->subkeys.insert(at, Key{part, {}, {}});
    }
    k = next;
  }
  return *k;
}

bool Registry::DeleteKeyTree(Key& root, const QString& keyPath) {
  QStringList parts = Components(keyPath);
  if (parts.isEmpty()) return false;  // the root itself stays
  QString last = parts.takeLast();
  Key* parent = FindKey(root, parts.join(QLatin1Char('\\')));
  if (!parent) return false;
  auto& subs = parent->subkeys;
  for (auto it = subs.begin(); it != subs.end(); ++it) {
    if (it->name.compare(last, Qt::CaseInsensitive) == 0) {
      subs.erase(it);
      return true;
    }
  }
  return false;
}

const Variant* Registry::FindValue(const Key& key, const QString& valueName) {
  for (const auto& [name, v] : key.values)
    if (name.compare(valueName, Qt::CaseInsensitive) == 0) return &v;
  return nullptr;
}

void Registry::SetValue(Key& key, const QString& valueName, const Variant& value) {
  const Variant& v = value.deref();
  if (v.vt() != VT_BSTR && v.vt() != VT_I4)
    throw Error(E_INVALIDARG, "a registry value is a text or a 32-bit number");
  for (auto& [name, existing] : key.values) {
    if (name.compare(valueName, Qt::CaseInsensitive) == 0) {
      existing = v;
      return;
    }
  }
  key.values[valueName] = v;
}

bool Registry::DeleteValue(Key& key, const QString& valueName) {
  for (auto it = key.values.begin(); it != key.values.end(); ++it) {
    if (it->first.compare(valueName, Qt::CaseInsensitive) == 0) {
      key.values.erase(it);
      return true;
    }
  }
  return false;
}

}  // namespace platform::com
