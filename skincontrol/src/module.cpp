// The library's entry points: the class factory, self-registration into the per-user class
// registry, the unload answer and the version data.
#include "ctrl_skinable_form.h"
#include "framique_ids.h"
#include "interface_desc.h"


using namespace platform;
using namespace framique;
using com::Registry;
using com::Variant;

namespace {

// Hands out controls to COM callers. Reference counting comes from RefCounted; the two overrides
// only forward to it, because IClassFactory declares them as its own.
class ClassFactory final : public com::IClassFactory, public com::RefCounted {
 public:
  HRESULT QueryInterface(const com::IID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != com::IID_IUnknown && iid != com::IID_IClassFactory) return E_NOINTERFACE;
    *out = static_cast<com::IClassFactory*>(this);
    // The pointer handed out is a reference the caller must release, so it is counted before
    // returning.
    AddRef();
    return S_OK;
  }
  std::uint32_t AddRef() override { return AddRefImpl(); }
  std::uint32_t Release() override { return ReleaseImpl(); }
  HRESULT CreateInstance(com::IUnknown* outer, const com::IID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The control cannot be built as part of an outer object, so a non-null outer is refused
    // before anything is created.
    if (outer) return CLASS_E_NOAGGREGATION;
    try {
      // obj holds the control during the query. On success the caller has its own reference; with
      // an unsupported iid the new control goes when obj does.
      auto obj = SkinableForm::Create();
      return obj->QueryInterface(iid, out);
    } catch (const Error& e) {
      // Callers of a COM method read a result code, so an Error from building the control is
      // turned into its HRESULT here.
      return e.code();
    }
  }
};

QString Guid(const com::GUID& g) { return com::GuidToString(g); }

// The address of a function in this library identifies the module, so the path is the library's
// own and not that of the program that loaded it.
QString LibraryPath() { return com::ModulePathOf(reinterpret_cast<const void*>(&Guid)); }

QString TypeLibKey() { return QStringLiteral("TypeLib\\") + Guid(LIBID_quillane); }
// The 1.0 has to match majorVersion and minorVersion in TypeLibrary().
QString TypeLibVersionKey() { return TypeLibKey() + QStringLiteral("\\1.0"); }
QString InterfaceKey(const com::IID& iid) { return QStringLiteral("Interface\\") + Guid(iid); }

// Value names are found regardless of case: an entry written in other case is replaced, never
// doubled (a doubled name would make the whole registry unreadable).
void SetDefault(Registry::Key& root, const QString& path, const QString& value) {
  // An empty value name addresses the key's default value.
  Registry::SetValue(Registry::CreateKey(root, path), QString(), Variant::Str(value));
}

const com::VersionData kVersion = {
    {2, 0, 0, 0}, {2, 0, 0, 0}, "2.00", "2.00", true, "Framique",
    "Framique: a skin control for borderless windows"};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) HRESULT DllGetClassObject(const com::CLSID& clsid,
                                                                  const com::IID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (clsid != CLSID_ctrl_SkinableForm) return CLASS_E_CLASSNOTAVAILABLE;
  // f keeps the factory alive across the query, so a refused iid leaves nothing behind for the
  // caller to release.
  com::ComPtr<ClassFactory> f(new ClassFactory);
  return f->QueryInterface(iid, out);
}

__attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
  // Controls, factories and the type information handed out all count against this library.
  return com::LiveObjectsIn(reinterpret_cast<const void*>(&DllCanUnloadNow)) == 0 ? S_OK : S_FALSE;
}

// Writes the class, ProgID, type library and interface entries in one Modify call. Names and
// members come from the same tables the control uses at run time.
__attribute__((visibility("default"))) HRESULT DllRegisterServer() {
  try {
    const QString path = LibraryPath();
    const QString progId = QString::fromLatin1(kProgId);
    const QString clsid = Guid(CLSID_ctrl_SkinableForm);
    const QString libid = Guid(LIBID_quillane);
    Registry::Modify([&](Registry::Key& root) {
      const QString key = com::ClsidKey(CLSID_ctrl_SkinableForm);
      SetDefault(root, key, progId);
      SetDefault(root, key + QStringLiteral("\\ProgID"), progId);
      // Two values go under this key, so the reference is kept; both are written before another
      // key is created.
      auto& inproc = Registry::CreateKey(root, key + QStringLiteral("\\InprocServer32"));
      Registry::SetValue(inproc, QString(), Variant::Str(path));
      Registry::SetValue(inproc, QStringLiteral("ThreadingModel"), Variant::Str(QStringLiteral("Apartment")));
      // The key has no value: its presence alone marks the class as a control.
      Registry::CreateKey(root, key + QStringLiteral("\\Control"));
      SetDefault(root, key + QStringLiteral("\\ToolboxBitmap32"),
                 path + QStringLiteral(", ") + QString::number(kToolboxBitmapId));
      SetDefault(root, key + QStringLiteral("\\MiscStatus"), QStringLiteral("0"));
      // The subkey 1 is the content aspect (DVASPECT_CONTENT); the 0 on the parent key answers for
      // the other aspects.
      SetDefault(root, key + QStringLiteral("\\MiscStatus\\1"), QString::number(kMiscStatus));
      SetDefault(root, key + QStringLiteral("\\TypeLib"), libid);
      SetDefault(root, key + QStringLiteral("\\Version"), QStringLiteral("1.0"));

      SetDefault(root, progId, progId);
      // DllUnregisterServer reads this value back to decide whether the ProgID still belongs to
      // this class.
      SetDefault(root, progId + QStringLiteral("\\CLSID"), clsid);

      const com::TypeLibDesc& lib = TypeLibrary();
      SetDefault(root, TypeLibVersionKey(), lib.helpString);
      SetDefault(root, TypeLibVersionKey() + QStringLiteral("\\0\\linux"), path);
      SetDefault(root, TypeLibVersionKey() + QStringLiteral("\\FLAGS"), QString::number(lib.flags));

      // Each interface key points back to the library by identifier and version, which is how its
      // description is found from the interface alone.
      for (const com::InterfaceDesc* itf : lib.interfaces) {
        SetDefault(root, InterfaceKey(itf->iid), itf->name);
        auto& tl = Registry::CreateKey(root, InterfaceKey(itf->iid) + QStringLiteral("\\TypeLib"));
        Registry::SetValue(tl, QString(), Variant::Str(libid));
        Registry::SetValue(tl, QStringLiteral("Version"), Variant::Str(QStringLiteral("1.0")));
      }
    });
    return S_OK;
  } catch (const Error& e) {
    return e.code();
  }
}

__attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
  try {
    Registry::Modify([&](Registry::Key& root) {
      Registry::DeleteKeyTree(root, com::ClsidKey(CLSID_ctrl_SkinableForm));
      // The ProgID goes only while it names this class: another library registered since under
      // the same name keeps it.
      const QString progId = QString::fromLatin1(kProgId);
      // prog and named point into the registry tree, so they must not be used once the ProgID key
      // is deleted.
      const Registry::Key* prog = Registry::FindKey(root, progId + QStringLiteral("\\CLSID"));
      const Variant* named = prog ? Registry::FindValue(*prog, QString()) : nullptr;
      // The key goes when its CLSID is absent or names this class. A value of another type, or
      // another class's identifier, keeps it. Identifiers are compared as GUIDs, not as text.
      if (!named || (named->vt() == com::VT_BSTR && com::GuidFromString(named->str()) == CLSID_ctrl_SkinableForm))
        Registry::DeleteKeyTree(root, progId);
      // This has to come before the check below: while the 1.0 subkey exists, the library key's
      // subkeys are not empty and it would stay.
      Registry::DeleteKeyTree(root, TypeLibVersionKey());
      // The library's key goes too once no other version of it is registered.
      if (const Registry::Key* lib = Registry::FindKey(root, TypeLibKey());
          lib && lib->subkeys.empty() && lib->values.empty())
        Registry::DeleteKeyTree(root, TypeLibKey());
      for (const com::InterfaceDesc* itf : TypeLibrary().interfaces)
        Registry::DeleteKeyTree(root, InterfaceKey(itf->iid));
    });
    return S_OK;
  } catch (const Error& e) {
    return e.code();
  }
}

// The caller gets a pointer to a constant inside the library: it must not free it, nor use it
// after the library is unloaded.
__attribute__((visibility("default"))) const com::VersionData* DllGetVersionData() { return &kVersion; }

}  // extern "C"
