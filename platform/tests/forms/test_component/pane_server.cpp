// A tiny component control for the design-data tests: a see-through surface with one piece, a
// late-bound interface whose puts tell the container, an event interface, and a property bag.
// It is opened by the real loader from the path that its own registration wrote.
#include <platform/com.h>
#include <platform/forms.h>

using namespace platform;
using namespace platform::com;
namespace forms = platform::forms;

// Serves one creatable control class from a loadable module. DllGetClassObject hands out a
// Factory, the Factory makes a Pane, and the Pane answers late-bound calls through handlers keyed
// by member id. The descriptors below are shared by the dispatcher, the event source, the class
// lookup and the registration, so a change to an id or type must be matched in the handlers.
// SetSite builds the surface, whose mouse events go out through the same event source as a call to
// Press.
#define PANE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

enum : DISPID { kCaption = 1, kLevel = 2, kPress = 0x60030001 };

const InterfaceDesc kPaneInterface{
    "_Pane",
    MakeGuid(0x7E5A0001, 0x31F0, 0x4A2B, 0x8C, 0x11, 0x5E, 0x01, 0x02, 0x03, 0x04, 0x05),
    TYPEFLAG_FDUAL | TYPEFLAG_FHIDDEN | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FOLEAUTOMATION,
    {
        {"Caption", kCaption, MemberKind::Property, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, VT_BSTR, {}},
        {"Level", kLevel, MemberKind::Property, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, VT_I2, {}},
        {"Press", kPress, MemberKind::Method, 0, VT_EMPTY, {{"X", VT_R4, false}}},
    }};

// Event ids are numbered apart from the main interface's: 1 is Pressed here but Caption there. The
// code that fires them passes 1 and 6 as literals, so renumbering here means changing those calls
// too.
const InterfaceDesc kPaneEvents{
    "__Pane",
    MakeGuid(0x7E5A0002, 0x31F0, 0x4A2B, 0x8C, 0x11, 0x5E, 0x01, 0x02, 0x03, 0x04, 0x05),
    TYPEFLAG_FHIDDEN | TYPEFLAG_FNONEXTENSIBLE,
    {
        {"Pressed", 1, MemberKind::Method, 0, VT_EMPTY, {{"X", VT_R4, true}}},
        {"Clicked", 6, MemberKind::Method, 0, VT_EMPTY, {}},
    }};

const CoClassDesc kPaneClass{"Pane", MakeGuid(0x7E5A0003, 0x31F0, 0x4A2B, 0x8C, 0x11, 0x5E, 0x01, 0x02, 0x03, 0x04, 0x05),
                             TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL, &kPaneInterface, &kPaneEvents};

const TypeLibDesc kLibrary{"panetest", "pane test library",
                           MakeGuid(0x7E5A0004, 0x31F0, 0x4A2B, 0x8C, 0x11, 0x5E, 0x01, 0x02, 0x03, 0x04, 0x05),
                           1, 0, 0x409, LIBFLAG_FCONTROL, {&kPaneInterface, &kPaneEvents}, {&kPaneClass}};

const char kProgId[] = "panetest.Pane";

class Pane final : public IDispatch, public IConnectionPointContainer, public IPersistPropertyBag,
                   public forms::IControl, public RefCounted {
 public:
  Pane() : dispatch_(kPaneInterface, &kLibrary), events_(kPaneEvents.iid) {
    dispatch_.on(kCaption, [this](std::uint16_t f, DispParams& a, Variant* r) {
      if (f == DISPATCH_PROPERTYGET) {
        *r = Variant::Str(caption_);
        return;
      }
      // The field is set before the notice, so a container that reads the property back from
      // OnChanged gets the new text. The old value is not compared, so putting the same text again
      // notifies too.
      caption_ = a.back().str();
      notify(kCaption);
    });
    dispatch_.on(kLevel, [this](std::uint16_t f, DispParams& a, Variant* r) {
      if (f == DISPATCH_PROPERTYGET) {
        *r = Variant::I2(level_);
        return;
      }
      level_ = a.back().i2();
      notify(kLevel);
    });
    // Press(2.5) raises Pressed with 2.5, just as a mouse press at x = 2.5 on the knob does.
    dispatch_.on(kPress, [this](auto, DispParams& a, Variant*) { fire(a[0].r4()); });
  }

  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    // IUnknown is answered with the IDispatch base, because COM identity needs the same pointer at
    // each query and the other bases may lie at other addresses.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == kPaneInterface.iid)
      *out = static_cast<IDispatch*>(this);
    else if (iid == IID_IConnectionPointContainer)
      *out = static_cast<IConnectionPointContainer*>(this);
    else if (iid == IID_IPersistPropertyBag)
      *out = static_cast<IPersistPropertyBag*>(this);
    else if (iid == IID_IOleControl)
      *out = static_cast<forms::IControl*>(this);
    else
      return *out = nullptr, E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  std::uint32_t AddRef() override { return AddRefImpl(); }
  std::uint32_t Release() override { return ReleaseImpl(); }

  HRESULT GetTypeInfo(ITypeInfo** out) override { return dispatch_.GetTypeInfo(out); }
  HRESULT GetIDsOfNames(const QString& name, DISPID* id) override { return dispatch_.GetIDsOfNames(name, id); }
  HRESULT Invoke(DISPID id, std::uint16_t flags, DispParams& params, Variant* result, ExcepInfo* excep) override {
    return dispatch_.Invoke(id, flags, params, result, excep);
  }

  HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** out) override {
    if (!out) return E_POINTER;
    if (iid != kPaneEvents.iid) return *out = nullptr, E_NOINTERFACE;
    *out = events_.point();
    (*out)->AddRef();
    return S_OK;
  }

  // Works once per object: a null site or a second call gets E_UNEXPECTED and changes nothing,
  // with surface_ as the mark that a site is set. The reference taken on the site is held until
  // the destructor.
  HRESULT SetSite(forms::IControlSite* site) override {
    if (!site || surface_) return E_UNEXPECTED;
    site_ = site;
    site_->AddRef();
    surface_ = site->ParentContainer()->Add<forms::UserControl>(site->ControlName());
    knob_ = surface_->Add<forms::PictureBox>("pic_Knob");
    // In twips: at 15 twips per pixel the knob is 20 x 20 pixels.
    knob_->Move(0, 0, 300, 300);
    knob_->Click = [this] { events_.Fire(6); };
    knob_->MouseDown = [this](std::int16_t, std::int16_t, float x, float) { fire(x); };
    return S_OK;
  }
  forms::UserControl* Surface() override { return surface_; }

  // The defaults "new pane" and 3 appear again in Load and Save, and the three places must agree.
  // The fields are set directly, so no change notice goes out.
  HRESULT InitNew() override {
    caption_ = QStringLiteral("new pane");
    level_ = 3;
    return S_OK;
  }
  // A property error becomes its HRESULT, as exceptions must not cross a COM call. Caption is
  // stored before Level is read, so an error on Level returns with the new caption and the old
  // level.
  HRESULT Load(IPropertyBag* bag) override {
    if (!bag) return E_POINTER;
    try {
      caption_ = ReadProperty(bag, "Caption", Variant::Str("new pane")).toStr();
      level_ = ReadProperty(bag, "Level", Variant::I2(3)).toI2();
    } catch (const Error& e) {
      return e.code();
    }
    return S_OK;
  }
  HRESULT Save(IPropertyBag* bag) override {
    if (!bag) return E_POINTER;
    try {
      // The default passed with each value must be the one Load falls back on; otherwise a value a
      // bag left out as default would come back different.
      WriteProperty(bag, "Caption", Variant::Str(caption_), Variant::Str("new pane"));
      WriteProperty(bag, "Level", Variant::I2(level_), Variant::I2(3));
    } catch (const Error& e) {
      return e.code();
    }
    return S_OK;
  }

  ~Pane() override {
    if (site_) site_->Release();
  }

 private:
  // Does nothing without a site or a sink, so values put before SetSite are stored silently.
  void notify(DISPID id) {
    if (site_ && site_->NotifySink()) site_->NotifySink()->OnChanged(id);
  }
  // The argument goes by reference to a local, which must live through the Fire call. Anything a
  // handler writes into it is dropped on return.
  void fire(float x) {
    Variant arg = Variant::R4(x);
    events_.Fire(1, {Variant::ByRef(&arg)});
  }

  Dispatcher dispatch_;
  EventSource events_;
  forms::IControlSite* site_ = nullptr;
  // Null until SetSite succeeds, and so is what Surface returns.
  forms::UserControl* surface_ = nullptr;
  forms::PictureBox* knob_ = nullptr;
  QString caption_;
  std::int16_t level_ = 0;
};

class Factory final : public IClassFactory, public RefCounted {
 public:
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid != IID_IUnknown && iid != IID_IClassFactory) return *out = nullptr, E_NOINTERFACE;
    *out = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  std::uint32_t AddRef() override { return AddRefImpl(); }
  std::uint32_t Release() override { return ReleaseImpl(); }
  HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // The pointer holds the new object only during the query. On success the caller's own
    // reference keeps it alive; for an interface Pane lacks, out stays null.
    ComPtr<Pane> p(new Pane);
    return p->QueryInterface(iid, out);
  }
};

// Registering and unregistering both build their record here, so they describe the same class.
ClassRegistration Registration() {
  ClassRegistration r;
  r.coclass = &kPaneClass;
  r.typeLib = &kLibrary;
  r.progId = QString::fromLatin1(kProgId);
  r.friendlyName = QStringLiteral("Pane test control");
  // The address of a constant inside this module identifies the file it was loaded from, so no
  // path is written in the code.
  r.modulePath = ModulePathOf(reinterpret_cast<const void*>(&kProgId));
  r.control = true;
  r.toolboxBitmap = 30000;
  r.miscStatus = 0x00020191;
  return r;
}

}  // namespace

PANE_EXPORT HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (clsid != kPaneClass.clsid) return CLASS_E_CLASSNOTAVAILABLE;
  ComPtr<Factory> f(new Factory);
  return f->QueryInterface(iid, out);
}

PANE_EXPORT HRESULT DllCanUnloadNow() {
  // S_OK tells the loader it may unload the module, S_FALSE that objects from it are still alive.
  return LiveObjectsIn(reinterpret_cast<const void*>(&kProgId)) == 0 ? S_OK : S_FALSE;
}

PANE_EXPORT HRESULT DllRegisterServer() {
  try {
    RegisterClass(Registration());
  } catch (const Error& e) {
    return e.code();
  }
  return S_OK;
}

PANE_EXPORT HRESULT DllUnregisterServer() {
  try {
    UnregisterClass(Registration());
  } catch (const Error& e) {
    return e.code();
  }
  return S_OK;
}

// The data is static, so the pointer stays valid while the module is loaded and the caller must
// not free it.
PANE_EXPORT const VersionData* DllGetVersionData() {
  static const VersionData data{{1, 0, 0, 0}, {1, 0, 0, 0}, "1.00", "1.00", true, "panetest", "Pane test control"};
  return &data;
}
