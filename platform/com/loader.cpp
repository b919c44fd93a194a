// Creating objects by class identity from registered in-process libraries, unloading them when
// they allow it, and the self-registration calls behind regsvr.
#include <platform/com.h>

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>

extern "C" const ElfW(Ehdr) __ehdr_start;  // the linker's name for the loaded file's own header

namespace platform::com {

namespace {

[[noreturn]] void Throw(HRESULT code, const QString& text) { throw Error(code, text.toStdString()); }

QString Hex(HRESULT h) {
  return QStringLiteral("0x%1").arg(static_cast<std::uint32_t>(h), 8, 16, QLatin1Char('0'));
}

QString DlError() {
  const char* e = dlerror();
  return e ? QString::fromLocal8Bit(e) : QStringLiteral("unknown reason");
}

struct Loaded {
  QString path;
  void* handle;
};

struct Libraries {
  std::recursive_mutex mutex;
  std::vector<Loaded> list;
};

Libraries& Libs() {
  static auto* libs = new Libraries;  // outlives static destruction of the modules it loaded
  return *libs;
}

// What kind of machine an ELF file's header says it is built for, by its machine number and class.
QString MachineName(unsigned machine, unsigned char elfClass) {
  static constexpr struct {
    unsigned number;
    const char* name;
  } kKnown[] = {{EM_386, "x86"},     {EM_X86_64, "x86-64"}, {EM_ARM, "ARM"},   {EM_AARCH64, "ARM"},
                {EM_RISCV, "RISC-V"}, {EM_PPC, "PowerPC"},  {EM_PPC64, "PowerPC"}, {EM_S390, "IBM Z"},
                {EM_MIPS, "MIPS"}};
  QString name = QStringLiteral("machine type %1").arg(machine);
  for (const auto& k : kKnown)
    if (k.number == machine) name = QLatin1String(k.name);
  return name + (elfClass == ELFCLASS64 ? QStringLiteral(", 64-bit") : QStringLiteral(", 32-bit"));
}

// When the file is a library for another kind of machine than this program's, what it says: the
// system's loader passes such a file over with "No such file or directory", as if it were not
// there. Empty for every other file, which dlopen judges.
QString OtherMachineText(const QString& path) {
  // This library's own header, mapped with it, says what this machine runs.
  const unsigned machineHere = __ehdr_start.e_machine;
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return QString();
  unsigned char head[EI_NIDENT + 4];  // the identification, the file type and the machine
  if (f.read(reinterpret_cast<char*>(head), sizeof head) != static_cast<qint64>(sizeof head)) return QString();
  if (std::memcmp(head, ELFMAG, SELFMAG) != 0) return QString();
  const unsigned char elfClass = head[EI_CLASS], data = head[EI_DATA];
  if ((elfClass != ELFCLASS32 && elfClass != ELFCLASS64) || (data != ELFDATA2LSB && data != ELFDATA2MSB))
    return QString();
  const unsigned machine = data == ELFDATA2LSB ? head[EI_NIDENT + 2] | head[EI_NIDENT + 3] << 8
                                               : head[EI_NIDENT + 2] << 8 | head[EI_NIDENT + 3];
  constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
  constexpr unsigned char kData = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? ELFDATA2LSB : ELFDATA2MSB;
  if (machine == machineHere && elfClass == kClass && data == kData) return QString();
  return QStringLiteral("it is built for another kind of machine (%1), not for this one (%2); "
                        "install the library built for this one")
      .arg(MachineName(machine, elfClass), MachineName(machineHere, kClass));
}

// The size a library file must have to hold every part the loader maps from it, when the file is
// shorter than that (a copy or an installation stopped midway), else 0. The loader maps those
// parts without looking at the file's size, and the first touch of a part the file does not hold
// ends the program with a bus error. A file that is no library of this machine is left to dlopen,
// which says why it is none.
quint64 SizeNeededWhenCutShort(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const quint64 size = static_cast<quint64>(f.size());
  ElfW(Ehdr) header{};
  if (f.read(reinterpret_cast<char*>(&header), sizeof header) != static_cast<qint64>(sizeof header)) return 0;
  constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
  constexpr unsigned char kData = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? ELFDATA2LSB : ELFDATA2MSB;
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != kClass ||
      header.e_ident[EI_DATA] != kData || header.e_phentsize != sizeof(ElfW(Phdr)))
    return 0;
  quint64 needed = header.e_phoff + quint64{header.e_phnum} * sizeof(ElfW(Phdr));
  if (needed > size) return needed;
  if (!f.seek(static_cast<qint64>(header.e_phoff))) return 0;
  for (int i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) part{};
    if (f.read(reinterpret_cast<char*>(&part), sizeof part) != static_cast<qint64>(sizeof part)) return 0;
    if (part.p_type == PT_LOAD) needed = std::max<quint64>(needed, part.p_offset + part.p_filesz);
  }
  return needed > size ? needed : 0;
}

QString CutShortText(const QString& path, quint64 needed) {
  return QStringLiteral("the file is cut short (%1 bytes of the %2 it needs); copy or install it again")
      .arg(QFileInfo(path).size())
      .arg(needed);
}

// Loads `path` once per process for the class `what`; later calls give the same handle.
void* LoadLibraryFor(const QString& path, const QString& what) {
  auto& libs = Libs();
  std::lock_guard lock(libs.mutex);
  for (const auto& l : libs.list)
    if (l.path == path) return l.handle;
  if (!QFileInfo(path).isAbsolute())
    Throw(CO_E_DLLNOTFOUND, QStringLiteral("The library %1 of %2 is not an absolute path").arg(path, what));
  if (!QFileInfo::exists(path))
    Throw(CO_E_DLLNOTFOUND, QStringLiteral("The library %1 of %2 is not found").arg(path, what));
  // dlopen would wait forever on a FIFO in the library's place.
  if (!QFileInfo(path).isFile())
    Throw(CO_E_ERRORINDLL, QStringLiteral("The library %1 of %2 is not a file").arg(path, what));
  if (const QString other = OtherMachineText(path); !other.isEmpty())
    Throw(CO_E_ERRORINDLL, QStringLiteral("The library %1 of %2 cannot be loaded: %3").arg(path, what, other));
  if (const quint64 needed = SizeNeededWhenCutShort(path))
    Throw(CO_E_ERRORINDLL,
          QStringLiteral("The library %1 of %2 cannot be loaded: %3").arg(path, what, CutShortText(path, needed)));
  dlerror();
  void* h = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
  if (!h) Throw(CO_E_ERRORINDLL, QStringLiteral("The library %1 of %2 cannot be loaded: %3").arg(path, what, DlError()));
  libs.list.push_back({path, h});
  return h;
}

// The library file itself, for regsvr: its own handle, closed again after the call.
struct TempLibrary {
  void* handle = nullptr;
  QString path;
  explicit TempLibrary(const QString& p) : path(QFileInfo(p).absoluteFilePath()) {
    // An empty name has no absolute form either; it is not a folder too deep to name.
    if (p.isEmpty()) Throw(ERROR_MOD_NOT_FOUND_HR, QStringLiteral("There is no library: its name is empty"));
    const QFileInfo info(path);
    // Without a full path (the current folder lies deeper than the system can name) dlopen would
    // look the bare name up in the library search path and load another library of that name.
    if (!info.isAbsolute())
      Throw(ERROR_MOD_NOT_FOUND_HR,
            QStringLiteral("The library %1 has no full path here: its folder lies too deep to be named").arg(path));
    if (info.exists() && !info.isFile())
      Throw(ERROR_MOD_NOT_FOUND_HR, QStringLiteral("The library %1 is not a file").arg(path));
    if (!info.isFile())
      Throw(ERROR_MOD_NOT_FOUND_HR, QStringLiteral("The library %1 is not found").arg(path));
    // The library records where it lies as text; a folder name that is not valid text here would
    // be recorded mangled and the library then never found.
    const QByteArray name = QFile::encodeName(path);
    char resolved[PATH_MAX];
    if (realpath(name.constData(), resolved) && QFile::encodeName(QFile::decodeName(resolved)) != resolved)
      Throw(ERROR_MOD_NOT_FOUND_HR,
            QStringLiteral("The library %1 lies under a name that is not valid text on this system; "
                           "move it to a folder with a plain name").arg(path));
    if (const QString other = OtherMachineText(path); !other.isEmpty())
      Throw(ERROR_MOD_NOT_FOUND_HR, QStringLiteral("The library %1 cannot be loaded: %2").arg(path, other));
    if (const quint64 needed = SizeNeededWhenCutShort(path))
      Throw(ERROR_MOD_NOT_FOUND_HR,
            QStringLiteral("The library %1 cannot be loaded: %2").arg(path, CutShortText(path, needed)));
    dlerror();
    handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
      Throw(ERROR_MOD_NOT_FOUND_HR, QStringLiteral("The library %1 cannot be loaded: %2").arg(path, DlError()));
  }
  ~TempLibrary() {
    if (handle) dlclose(handle);
  }
  void* Symbol(const char* name) const { return dlsym(handle, name); }
};

void CallRegistrationEntry(const QString& libraryPath, const char* entry) {
  TempLibrary lib(libraryPath);
  auto version = reinterpret_cast<DllGetVersionDataFn>(lib.Symbol("DllGetVersionData"));
  const VersionData* data = version ? version() : nullptr;
  if (!data || !data->selfRegister)
    Throw(CO_E_ERRORINDLL,
          QStringLiteral("The library %1 is not self-registering: its version data has no "
                         "self-registration mark").arg(lib.path));
  auto fn = reinterpret_cast<DllRegisterServerFn>(lib.Symbol(entry));
  if (!fn)
    Throw(ERROR_PROC_NOT_FOUND_HR,
          QStringLiteral("The library %1 has no entry point %2").arg(lib.path, QLatin1String(entry)));
  HRESULT h;
  try {
    h = fn();
  } catch (const Error& e) {
    Throw(e.code(), QStringLiteral("%1 of %2 failed: %3").arg(QLatin1String(entry), lib.path,
                                                             QString::fromStdString(e.what())));
  } catch (const std::exception& e) {
    Throw(E_FAIL, QStringLiteral("%1 of %2 failed: %3").arg(QLatin1String(entry), lib.path,
                                                           QString::fromStdString(e.what())));
  }
  if (FAILED(h)) {
    QString text = QStringLiteral("%1 of %2 failed with %3").arg(QLatin1String(entry), lib.path, Hex(h));
    // An entry point has only its status to give; for a registry that cannot be read or written,
    // say which file and why, as the entry point itself saw it: reading fails again for the same
    // reason while that reason lasts, and the write's failure is kept.
    if (h == REGDB_E_READREGDB) {
      try {
        Registry::Read();
      } catch (const Error& e) {
        text += QStringLiteral(": ") + QString::fromStdString(e.what());
      }
    } else if (h == REGDB_E_WRITEREGDB && !Registry::LastWriteFailure().isEmpty()) {
      text += QStringLiteral(": ") + Registry::LastWriteFailure();
    }
    Throw(h, text);
  }
}

// A ProgID is one key at the top of the registry, beside the registry's own trees: a name with a
// backslash would reach into another key, and one of those trees' names would be taken for the
// tree, so that writing or removing "the ProgID" would remove every class, interface or library.
bool IsProgIdKey(const QString& progId) {
  if (progId.isEmpty() || progId.contains(QLatin1Char('\\'))) return false;
  for (const char* tree : {"CLSID", "Interface", "TypeLib"})
    if (progId.compare(QLatin1String(tree), Qt::CaseInsensitive) == 0) return false;
  return true;
}

}  // namespace

QString ClsidKey(const CLSID& clsid) { return QStringLiteral("CLSID\\") + GuidToString(clsid); }

std::optional<CLSID> ClsidFromProgId(const QString& progId) {
  if (!IsProgIdKey(progId)) return std::nullopt;
  auto v = Registry::GetValue(progId + QStringLiteral("\\CLSID"));
  if (!v || v->vt() != VT_BSTR) return std::nullopt;
  return GuidFromString(v->str());
}

ComPtr<IUnknown> CreateObject(const QString& progId, const IID& iid) {
  auto clsid = ClsidFromProgId(progId);
  if (!clsid) {
    if (Registry::KeyExists(progId + QStringLiteral("\\CLSID")))
      Throw(CO_E_CLASSSTRING, QStringLiteral("The ProgID %1 is registered without a valid class identity").arg(progId));
    Throw(CO_E_CLASSSTRING, QStringLiteral("The ProgID %1 is not registered").arg(progId));
  }
  try {
    return CreateObjectByClsid(*clsid, iid);
  } catch (const Error& e) {
    Throw(e.code(), QStringLiteral("%1 (ProgID %2)").arg(QString::fromStdString(e.what()), progId));
  }
}

ComPtr<IUnknown> CreateObjectByClsid(const CLSID& clsid, const IID& iid) {
  const QString what = QStringLiteral("class %1").arg(GuidToString(clsid));
  auto server = Registry::GetValue(ClsidKey(clsid) + QStringLiteral("\\InprocServer32"));
  if (!server || server->vt() != VT_BSTR || server->str().isEmpty()) {
    if (!Registry::KeyExists(ClsidKey(clsid)))
      Throw(REGDB_E_CLASSNOTREG, QStringLiteral("The %1 is not registered").arg(what));
    Throw(REGDB_E_CLASSNOTREG, QStringLiteral("The %1 has no in-process server registered").arg(what));
  }
  const QString path = server->str();
  void* h = LoadLibraryFor(path, what);
  auto get = reinterpret_cast<DllGetClassObjectFn>(dlsym(h, "DllGetClassObject"));
  if (!get)
    Throw(CO_E_ERRORINDLL, QStringLiteral("The library %1 of %2 has no entry point DllGetClassObject").arg(path, what));
  ComPtr<IClassFactory> factory;
  HRESULT r = get(clsid, IID_IClassFactory, factory.put_void());
  if (r == CLASS_E_CLASSNOTAVAILABLE)
    Throw(CLASS_E_CLASSNOTAVAILABLE, QStringLiteral("The library %1 does not contain the %2").arg(path, what));
  if (FAILED(r) || !factory)
    Throw(FAILED(r) ? r : E_POINTER,
          QStringLiteral("DllGetClassObject of %1 failed for the %2 with %3").arg(path, what, Hex(r)));
  ComPtr<IUnknown> obj;
  r = factory->CreateInstance(nullptr, iid, obj.put_void());
  if (FAILED(r) || !obj)
    Throw(FAILED(r) ? r : E_POINTER,
          QStringLiteral("The %1 from %2 could not be created (%3)").arg(what, path, Hex(r)));
  return obj;
}

int FreeUnusedLibraries() {
  auto& libs = Libs();
  std::lock_guard lock(libs.mutex);
  int freed = 0;
  for (auto it = libs.list.begin(); it != libs.list.end();) {
    auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(dlsym(it->handle, "DllCanUnloadNow"));
    // A library without the entry point cannot say, so it stays.
    if (canUnload && canUnload() == S_OK) {
      dlclose(it->handle);
      it = libs.list.erase(it);
      ++freed;
    } else {
      ++it;
    }
  }
  return freed;
}

void RegisterServer(const QString& libraryPath) { CallRegistrationEntry(libraryPath, "DllRegisterServer"); }

void UnregisterServer(const QString& libraryPath) { CallRegistrationEntry(libraryPath, "DllUnregisterServer"); }

QString ModulePathOf(const void* address) {
  Dl_info info{};
  if (!address || !dladdr(address, &info) || !info.dli_fname || !*info.dli_fname)
    throw Error(E_FAIL, "the module of this address cannot be found");
  char resolved[PATH_MAX];
  if (realpath(info.dli_fname, resolved)) {
    QString path = QFile::decodeName(resolved);
    if (QFile::encodeName(path) != resolved)
      throw Error(E_FAIL, std::string("the file name of module ") + resolved + " is not valid text on this system");
    return path;
  }
  throw Error(E_FAIL, std::string("the file of module ") + info.dli_fname + " cannot be found");
}

// ---------------------------------------------------------------------------------------------
// Standard registration entries

void RegisterClass(const ClassRegistration& r) {
  if (!r.coclass) throw Error(E_INVALIDARG, "a class registration without a class");
  if (!IsProgIdKey(r.progId)) throw Error(E_INVALIDARG, "a class registration without a valid ProgID");
  if (!QFileInfo(r.modulePath).isAbsolute())
    throw Error(E_INVALIDARG, "a class registration without the library's absolute path");
  const QString clsid = GuidToString(r.coclass->clsid);
  const QString name = r.friendlyName.isEmpty() ? r.progId : r.friendlyName;
  Registry::Modify([&](Registry::Key& root) {
    const QString base = ClsidKey(r.coclass->clsid);
    Registry::DeleteKeyTree(root, base);  // nothing left over from an older registration
    Registry::SetValue(Registry::CreateKey(root, base), {}, Variant::Str(name));
    Registry::SetValue(Registry::CreateKey(root, base + "\\ProgID"), {}, Variant::Str(r.progId));
    auto& inproc = Registry::CreateKey(root, base + "\\InprocServer32");
    Registry::SetValue(inproc, {}, Variant::Str(r.modulePath));
    Registry::SetValue(inproc, "ThreadingModel", Variant::Str("Apartment"));
    if (r.control) {
      Registry::CreateKey(root, base + "\\Control");
      Registry::SetValue(Registry::CreateKey(root, base + "\\ToolboxBitmap32"), {},
                         Variant::Str(QStringLiteral("%1, %2").arg(r.modulePath).arg(r.toolboxBitmap)));
      Registry::SetValue(Registry::CreateKey(root, base + "\\MiscStatus"), {}, Variant::Str("0"));
      Registry::SetValue(Registry::CreateKey(root, base + "\\MiscStatus\\1"), {},
                         Variant::Str(QString::number(r.miscStatus)));
    }
    Registry::DeleteKeyTree(root, r.progId);
    Registry::SetValue(Registry::CreateKey(root, r.progId), {}, Variant::Str(name));
    Registry::SetValue(Registry::CreateKey(root, r.progId + "\\CLSID"), {}, Variant::Str(clsid));
    if (const TypeLibDesc* lib = r.typeLib) {
      const QString libid = GuidToString(lib->libid);
      const QString version = QStringLiteral("%1.%2").arg(lib->majorVersion).arg(lib->minorVersion);
      Registry::SetValue(Registry::CreateKey(root, base + "\\TypeLib"), {}, Variant::Str(libid));
      Registry::SetValue(Registry::CreateKey(root, base + "\\Version"), {}, Variant::Str(version));
      const QString libKey = "TypeLib\\" + libid + "\\" + version;
      Registry::SetValue(Registry::CreateKey(root, libKey), {}, Variant::Str(lib->helpString));
      Registry::SetValue(Registry::CreateKey(root, libKey + "\\0\\linux"), {}, Variant::Str(r.modulePath));
      Registry::SetValue(Registry::CreateKey(root, libKey + "\\FLAGS"), {},
                         Variant::Str(QString::number(lib->flags)));
      for (const InterfaceDesc* i : lib->interfaces) {
        const QString key = "Interface\\" + GuidToString(i->iid);
        Registry::SetValue(Registry::CreateKey(root, key), {}, Variant::Str(i->name));
        auto& tl = Registry::CreateKey(root, key + "\\TypeLib");
        Registry::SetValue(tl, {}, Variant::Str(libid));
        Registry::SetValue(tl, "Version", Variant::Str(version));
      }
    }
  });
}

void UnregisterClass(const ClassRegistration& r) {
  if (!r.coclass) throw Error(E_INVALIDARG, "a class registration without a class");
  if (!r.progId.isEmpty() && !IsProgIdKey(r.progId))
    throw Error(E_INVALIDARG, "a class registration without a valid ProgID");
  Registry::Modify([&](Registry::Key& root) {
    Registry::DeleteKeyTree(root, ClsidKey(r.coclass->clsid));
    // The ProgID goes only when it still names this class.
    const Registry::Key* prog = Registry::FindKey(root, r.progId + "\\CLSID");
    const Variant* v = prog ? Registry::FindValue(*prog, {}) : nullptr;
    if (!r.progId.isEmpty() && (!v || (v->vt() == VT_BSTR && GuidFromString(v->str()) == r.coclass->clsid)))
      Registry::DeleteKeyTree(root, r.progId);
    if (const TypeLibDesc* lib = r.typeLib) {
      const QString libid = GuidToString(lib->libid);
      const QString version = QStringLiteral("%1.%2").arg(lib->majorVersion).arg(lib->minorVersion);
      Registry::DeleteKeyTree(root, "TypeLib\\" + libid + "\\" + version);
      if (const Registry::Key* k = Registry::FindKey(root, "TypeLib\\" + libid); k && k->subkeys.empty())
        Registry::DeleteKeyTree(root, "TypeLib\\" + libid);
      for (const InterfaceDesc* i : lib->interfaces)
        Registry::DeleteKeyTree(root, "Interface\\" + GuidToString(i->iid));
    }
  });
}

}  // namespace platform::com
