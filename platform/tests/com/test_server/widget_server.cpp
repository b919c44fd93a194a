// A small in-process component library for the loader tests: one class with a property of every
// argument kind a control uses, by-reference methods, an event interface and a property bag.
// Built in several variants (see com.cmake): WIDGET_INDEX gives each its own class identity,
// WIDGET_NO_CLASS_OBJECT leaves out DllGetClassObject, WIDGET_NO_MARK clears the
// self-registration mark, WIDGET_NO_VERSION leaves out the version data altogether.
#include <platform/com.h>

using namespace platform;
using namespace platform::com;

#ifndef WIDGET_INDEX
// A build that sets no index takes 0, which also gives the plain program id without a number.
#define WIDGET_INDEX 0
#endif

#define WIDGET_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// The index becomes the last byte of each GUID below, so two variants with different indexes share
// no class, interface or library identity. It has to stay within 0 to 255: 256 would wrap to 0 and
// repeat the identities of the default build.
constexpr std::uint8_t kIndex = WIDGET_INDEX;

// The two runs count up from their first value, so kInstances is 10 and kMeasure is 0x60030006. A
// name inserted in the middle shifts the ids after it, and a caller that kept an old id would then
// reach a different member.
enum : DISPID {
  kValue = DISPID_VALUE,
  kFlag = 1, kText, kSmall, kCount, kRatio, kColour, kPeer, kAnything, kArmed, kInstances,
  kSwap = 0x60030001, kMouse, kDescribe, kFail, kClick, kMeasure,
};

// The ids here are matched by the handlers set up in Widget's constructor, so a new row needs a
// handler there too. A parameter marked true is passed by reference, which is what lets Swap,
// Mouse and Describe write into the caller's variables.
const InterfaceDesc kWidgetInterface{
    "_Widget",
    MakeGuid(0x7E570001, 0x0C0D, 0x4E11, 0x90, 0x01, 0, 0, 0, 0, 0, kIndex),
    TYPEFLAG_FDUAL | TYPEFLAG_FHIDDEN | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FOLEAUTOMATION,
    {
        {"Value", kValue, MemberKind::Property, DISPATCH_PROPERTYGET, VT_BSTR, {}},
        {"Flag", kFlag, MemberKind::Property, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, VT_BOOL, {}},
        {"Text", kText, MemberKind::Property, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, VT_BSTR, {}},
        {"Small", kSmall, MemberKind::Property, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, VT_I2, {}},
        {"Count", kCount, MemberKind::Property, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, VT_I4, {}},
        {"Ratio", kRatio, MemberKind::Property, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, VT_R4, {}},
        {"Colour", kColour, MemberKind::Property, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, VT_I4, {}},
        {"Peer", kPeer, MemberKind::Property, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUTREF, VT_DISPATCH, {}},
        {"Anything", kAnything, MemberKind::Property,
         DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF, VT_VARIANT, {}},
        {"Armed", kArmed, MemberKind::Property, DISPATCH_PROPERTYPUT, VT_BOOL, {}},
        {"Instances", kInstances, MemberKind::Property, DISPATCH_PROPERTYGET, VT_I4, {}},
        {"Swap", kSwap, MemberKind::Method, 0, VT_EMPTY, {{"a", VT_I2, true}, {"b", VT_I2, true}}},
        {"Mouse", kMouse, MemberKind::Method, 0, VT_EMPTY,
         {{"Button", VT_I2, true}, {"Shift", VT_I2, true}, {"X", VT_R4, true}, {"y", VT_R4, true}}},
        {"Describe", kDescribe, MemberKind::Method, 0, VT_BSTR,
         {{"m_Form", VT_DISPATCH, true}, {"m_Tooltip", VT_BSTR, true}}},
        {"Fail", kFail, MemberKind::Method, 0, VT_EMPTY, {{"code", VT_I4, false}}},
        {"Click", kClick, MemberKind::Method, 0, VT_EMPTY, {}},
        {"Measure", kMeasure, MemberKind::Method, 0, VT_I4, {{"text", VT_BSTR, false}, {"extra", VT_I2, false}}},
    }};

// Event ids are numbered apart from the member ids above: 2 is MouseMove here but Text in
// kWidgetInterface. The constructor's Fire calls use these numbers, and the four by-reference
// parameters match the arguments that Mouse passes.
const InterfaceDesc kWidgetEvents{
    "__Widget",
    MakeGuid(0x7E570002, 0x0C0D, 0x4E11, 0x90, 0x01, 0, 0, 0, 0, 0, kIndex),
    TYPEFLAG_FHIDDEN | TYPEFLAG_FNONEXTENSIBLE,
    {
        {"Click", 1, MemberKind::Method, 0, VT_EMPTY, {}},
        {"MouseMove", 2, MemberKind::Method, 0, VT_EMPTY,
         {{"Button", VT_I2, true}, {"Shift", VT_I2, true}, {"X", VT_R4, true}, {"y", VT_R4, true}}},
    }};

const CoClassDesc kWidgetClass{"Widget", MakeGuid(0x7E570003, 0x0C0D, 0x4E11, 0x90, 0x01, 0, 0, 0, 0, 0, kIndex),
                               TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL, &kWidgetInterface, &kWidgetEvents};

const TypeLibDesc kLibrary{"widgettest",
                           "widget test library",
                           MakeGuid(0x7E570004, 0x0C0D, 0x4E11, 0x90, 0x01, 0, 0, 0, 0, 0, kIndex),
                           1,
                           0,
                           0x409,
                           LIBFLAG_FCONTROL,
                           {&kWidgetInterface, &kWidgetEvents},
                           {&kWidgetClass}};

// Index 0 gives "widgettest.Widget" and index 2 gives "widgettest.Widget2". The function's address
// has a second use: it marks this module in the calls to LiveObjectsIn and ModulePathOf, so it
// must stay defined inside this library.
QString ProgId() {
  return kIndex == 0 ? QStringLiteral("widgettest.Widget") : QStringLiteral("widgettest.Widget%1").arg(kIndex);
}

// Stored properties: key, default.
const Variant kDefaults[] = {Variant::Bool(true), Variant::Str("hello"), Variant::I2(195),
                             Variant::I4(0), Variant::R4(1.5f), Variant::Color(0x00FF8000)};
// Position ties the keys to kDefaults and to the member lists in InitNew, Load and Save. A new
// stored property has to go into all of them at the same place, with the loop bound of 6 raised.
const char* const kKeys[] = {"Flag", "Text", "Small", "Count", "Ratio", "Colour"};

// Calls by id go through dispatch_, whose handlers work directly on the Variant members, while
// persistence reads and writes six of those same members through the lists in InitNew, Load and
// Save.
class Widget final : public IDispatch, public IConnectionPointContainer, public IPersistPropertyBag,
                     public RefCounted {
 public:
  // The handlers capture this object or references to its members, so they are valid only while it
  // stays alive at the same address.
  Widget() : dispatch_(kWidgetInterface, &kLibrary), events_(kWidgetEvents.iid) {
    // One handler serves reading and both kinds of writing: whatever is not a get, including a put
    // by reference for Peer and Anything, stores the last argument, which is the new value.
    auto property = [this](DISPID id, Variant& member) {
      dispatch_.on(id, [&member](std::uint16_t f, DispParams& a, Variant* r) {
        if (f == DISPATCH_PROPERTYGET) *r = member;
        else member = a.back();
      });
    };
    property(kFlag, flag_);
    property(kText, text_);
    property(kSmall, small_);
    property(kCount, count_);
    property(kRatio, ratio_);
    property(kColour, colour_);
    property(kPeer, peer_);
    property(kAnything, anything_);
    // Value has no storage of its own, so it follows each change of Text.
    dispatch_.on(kValue, [this](auto, auto&, Variant* r) { *r = text_; });
    dispatch_.on(kArmed, [this](auto, DispParams& a, Variant*) { armed_ = a.back().boolVal() != 0; });
    // The count is asked for the whole module rather than kept in this object. DllCanUnloadNow
    // decides by the same number.
    dispatch_.on(kInstances, [](auto, auto&, Variant* r) {
      *r = Variant::I4(static_cast<std::int32_t>(LiveObjectsIn(reinterpret_cast<const void*>(&ProgId))));
    });
    // Swapping the dereferenced values changes the caller's own variables: 3 and 7 come back as 7
    // and 3.
    dispatch_.on(kSwap, [](auto, DispParams& a, Variant*) { std::swap(a[0].deref(), a[1].deref()); });
    // Arguments are indexed in declared order, so a[0] is Button and a[3] is y. The event is
    // raised first, then Anything records the values as they came in, and only then are X and y
    // doubled. With 1, 0, 1.5 and 2, Anything becomes "1 0 1.5 2" and the caller gets back 3 and
    // 4.
    dispatch_.on(kMouse, [this](auto, DispParams& a, Variant*) {
      // Raised with copies: what a host writes back into the event's arguments is ignored.
      Variant button = a[0].deref(), shift = a[1].deref(), x = a[2].deref(), y = a[3].deref();
      // The references point at locals of this handler, so a sink may use them during the call but
      // must not keep them.
      events_.Fire(2, {Variant::ByRef(&button), Variant::ByRef(&shift), Variant::ByRef(&x), Variant::ByRef(&y)});
      anything_ = Variant::Str(QStringLiteral("%1 %2 %3 %4").arg(a[0].toStr(), a[1].toStr(), a[2].toStr(), a[3].toStr()));
      a[2].deref() = Variant::R4(a[2].r4() * 2);
      a[3].deref() = Variant::R4(a[3].r4() * 2);
    });
    dispatch_.on(kDescribe, [](auto, DispParams& a, Variant* r) {
      ComPtr<IDispatch> form = a[0].dispatch();
      QString caption = GetProperty(form.get(), "Text").toStr();  // late-bound back into the host
      *r = Variant::Str(a[1].str() + QStringLiteral(" on ") + caption);
      // This has to follow the building of the result, which still needs the old tooltip. "Tip"
      // and a form whose Text is "Main" give "Tip on Main", and the caller's tooltip then reads
      // "seen".
      a[1].deref() = Variant::Str("seen");
    });
    dispatch_.on(kFail, [](auto, DispParams& a, Variant*) {
      // The caller's number becomes the error's code unchanged, so the caller chooses which
      // failure is raised.
      throw Error(a[0].i4(), "Fail was asked to fail");
    });
    dispatch_.on(kClick, [this](auto, auto&, Variant*) { events_.Fire(1); });
    // The length counts UTF-16 units, so "abc" with an extra of 2 gives 5.
    dispatch_.on(kMeasure, [](auto, DispParams& a, Variant* r) {
      *r = Variant::I4(static_cast<std::int32_t>(a[0].str().size()) + a[1].i2());
    });
  }

  // Each interface is a separate base at its own address, so the pointer must be cast to the one
  // asked for before it is stored as void. IUnknown goes through IDispatch every time, because COM
  // compares that pointer to tell whether two interfaces belong to one object.
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == kWidgetInterface.iid)
      *out = static_cast<IDispatch*>(this);
    else if (iid == IID_IConnectionPointContainer)
      *out = static_cast<IConnectionPointContainer*>(this);
    else if (iid == IID_IPersistPropertyBag)
      *out = static_cast<IPersistPropertyBag*>(this);
    else
      return *out = nullptr, E_NOINTERFACE;
    // Reached only on success. The new reference belongs to the caller, and a refused interface
    // leaves the count alone.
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
    // There is one connection point, for this variant's own event interface. The pointer handed
    // out carries a reference that the caller has to release.
    if (iid != kWidgetEvents.iid) return *out = nullptr, CONNECT_E_NOCONNECTION;
    *out = events_.point();
    (*out)->AddRef();
    return S_OK;
  }

  // Resets the six stored properties only; Peer, Anything and Armed keep what they had.
  // Construction does not apply these defaults, so until this or Load runs, Ratio is 0 rather than
  // 1.5 and Text is empty.
  HRESULT InitNew() override {
    Variant* members[] = {&flag_, &text_, &small_, &count_, &ratio_, &colour_};
    for (int i = 0; i < 6; ++i) *members[i] = kDefaults[i];
    return S_OK;
  }
  // The first value that cannot be converted ends the load; what came before stays loaded.
  HRESULT Load(IPropertyBag* bag) override {
    if (!bag) return E_POINTER;
    Variant* members[] = {&flag_, &text_, &small_, &count_, &ratio_, &colour_};
    // The target types stand in the order of the members. Colour is loaded as VT_I4, the type a
    // colour has inside a Variant.
    const VARTYPE types[] = {VT_BOOL, VT_BSTR, VT_I2, VT_I4, VT_R4, VT_I4};
    try {
      // If Small cannot be converted, Flag and Text already hold their new values, while Small,
      // Count, Ratio and Colour keep the old ones.
      for (int i = 0; i < 6; ++i) {
        *members[i] = ReadProperty(bag, QString::fromLatin1(kKeys[i]), kDefaults[i]).changeType(types[i]);
      }
    } catch (const Error& e) {
      return e.code();
    }
    return S_OK;
  }
  HRESULT Save(IPropertyBag* bag) override {
    if (!bag) return E_POINTER;
    const Variant* members[] = {&flag_, &text_, &small_, &count_, &ratio_, &colour_};
    try {
      // Each value goes out together with its default. Nothing here takes back the values written
      // before a failure.
      for (int i = 0; i < 6; ++i) WriteProperty(bag, QString::fromLatin1(kKeys[i]), *members[i], kDefaults[i]);
    } catch (const Error& e) {
      return e.code();
    }
    return S_OK;
  }

 private:
  Dispatcher dispatch_;
  EventSource events_;
  Variant flag_, text_, small_ = Variant::I2(0), count_ = Variant::I4(0), ratio_ = Variant::R4(0),
      colour_ = Variant::I4(0), peer_, anything_;
  bool armed_ = false;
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
    // Widget keeps its own reference count and cannot hand it over to an outer object, so
    // aggregation is refused.
    if (outer) return CLASS_E_NOAGGREGATION;
    // The smart pointer keeps the new object alive while QueryInterface checks the interface and
    // adds the caller's reference.
    ComPtr<Widget> w(new Widget);
    return w->QueryInterface(iid, out);
  }
};

// Registering and unregistering both build their record here, so the two describe the same class.
ClassRegistration Registration() {
  ClassRegistration r;
  r.coclass = &kWidgetClass;
  r.typeLib = &kLibrary;
  r.progId = ProgId();
  r.friendlyName = QStringLiteral("Widget test class");
  // The path is looked up from an address in this library, which yields the variant's own file
  // rather than that of the program that loaded it.
  r.modulePath = ModulePathOf(reinterpret_cast<const void*>(&ProgId));
  r.control = true;
  r.toolboxBitmap = 30000;
  r.miscStatus = 0x00020191;
  return r;
}

}  // namespace

#ifndef WIDGET_NO_CLASS_OBJECT
WIDGET_EXPORT HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Each variant answers for its own class id alone; the id of a variant with another index is
  // turned down here.
  if (clsid != kWidgetClass.clsid) return CLASS_E_CLASSNOTAVAILABLE;
  ComPtr<Factory> f(new Factory);
  return f->QueryInterface(iid, out);
}
#endif

WIDGET_EXPORT HRESULT DllCanUnloadNow() {
  // S_FALSE asks the host to keep the library loaded, since its code is still needed by live
  // objects.
  return LiveObjectsIn(reinterpret_cast<const void*>(&ProgId)) == 0 ? S_OK : S_FALSE;
}

WIDGET_EXPORT HRESULT DllRegisterServer() {
  try {
    // A failure is thrown as an Error and becomes a plain result code here, because callers of
    // this C entry point expect an HRESULT.
    RegisterClass(Registration());
  } catch (const Error& e) {
    return e.code();
  }
  return S_OK;
}

WIDGET_EXPORT HRESULT DllUnregisterServer() {
  try {
    UnregisterClass(Registration());
  } catch (const Error& e) {
    return e.code();
  }
  return S_OK;
}

#ifndef WIDGET_NO_VERSION
WIDGET_EXPORT const VersionData* DllGetVersionData() {
  // Built on the first call and kept in the library, so the caller must not free it or use it
  // after unloading.
  static const VersionData data{{2, 0, 0, 0}, {2, 0, 0, 0}, "2.00", "2.00",
#ifdef WIDGET_NO_MARK
                                false,
#else
                                true,
#endif
                                "widgettest", "Widget test library"};
  return &data;
}
#endif
