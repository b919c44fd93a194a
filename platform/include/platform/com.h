// The component layer: GUIDs, variants, reference-counted interfaces, dispatch by identifier with
// type information, event sources, property bags, the per-user class registry and creating an
// object by ProgID from a registered in-process library.
#pragma once

#include <platform/types.h>

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::com {

// ---------------------------------------------------------------------------------------------
// GUIDs

struct GUID {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::uint8_t Data4[8] = {};
  friend bool operator==(const GUID&, const GUID&) = default;
  friend auto operator<=>(const GUID&, const GUID&) = default;
};
using IID = GUID;
using CLSID = GUID;

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
QString GuidToString(const GUID& g);
// Accepts the braced form in any case; nullopt for anything else.
std::optional<GUID> GuidFromString(const QString& s);

constexpr GUID MakeGuid(std::uint32_t d1, std::uint16_t d2, std::uint16_t d3,
                        std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d,
                        std::uint8_t e, std::uint8_t f, std::uint8_t g, std::uint8_t h) {
  return GUID{d1, d2, d3, {a, b, c, d, e, f, g, h}};
}

// ---------------------------------------------------------------------------------------------
// Reference-counted interfaces

struct IUnknown {
  virtual HRESULT QueryInterface(const IID& iid, void** out) = 0;
  virtual std::uint32_t AddRef() = 0;
  virtual std::uint32_t Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

extern const IID IID_IUnknown;
extern const IID IID_IDispatch;
extern const IID IID_IClassFactory;
extern const IID IID_IConnectionPointContainer;
extern const IID IID_IConnectionPoint;
extern const IID IID_IPropertyNotifySink;
extern const IID IID_IPropertyBag;
extern const IID IID_IPersistPropertyBag;
extern const IID IID_IOleControl;        // a visual control that a form can host (IControl)

// Owning smart pointer over AddRef/Release.
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}
  // Takes a new reference.
  ComPtr(T* p) : p_(p) { if (p_) p_->AddRef(); }
  ComPtr(const ComPtr& o) : p_(o.p_) { if (p_) p_->AddRef(); }
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U>
  ComPtr(const ComPtr<U>& o) : p_(o.get()) { if (p_) p_->AddRef(); }
  ~ComPtr() { reset(); }
  ComPtr& operator=(ComPtr o) noexcept { std::swap(p_, o.p_); return *this; }
  // Adopts a reference the caller already owns (an out parameter of QueryInterface, say).
  static ComPtr Attach(T* p) { ComPtr c; c.p_ = p; return c; }
  T* Detach() { return std::exchange(p_, nullptr); }
  void reset() { if (auto* p = std::exchange(p_, nullptr)) p->Release(); }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // For out parameters: releases what is held and hands out the slot.
  T** put() { reset(); return &p_; }
  void** put_void() { reset(); return reinterpret_cast<void**>(&p_); }
  template <class U>
  ComPtr<U> As(const IID& iid) const {
    ComPtr<U> out;
    if (p_) p_->QueryInterface(iid, out.put_void());
    return out;
  }

 private:
  T* p_ = nullptr;
};

// Implements AddRef/Release for a class; QueryInterface is the class's own. Counts live objects of
// each module so that DllCanUnloadNow can answer: an object counts against the module whose code
// constructed it (the module of the derived class's constructor), from construction to destruction.
class RefCounted {
 public:
  std::uint32_t AddRefImpl() { return ++refs_; }
  std::uint32_t ReleaseImpl();
  RefCounted(const RefCounted&) = delete;
  RefCounted& operator=(const RefCounted&) = delete;

 protected:
  RefCounted();
  // Counts the object against the module that holds `countAgainst` instead (say, the static
  // description an object of the platform refers to, so the library stays loaded meanwhile).
  explicit RefCounted(const void* countAgainst);
  virtual ~RefCounted();

 private:
  std::atomic<std::uint32_t> refs_{0};
  const void* module_ = nullptr;
};

// Reference-counted objects alive in the whole process.
std::size_t LiveObjects();
// Reference-counted objects alive that code of the module containing `addressInModule` made. A
// library's DllCanUnloadNow passes the address of one of its own functions.
std::size_t LiveObjectsIn(const void* addressInModule);

// ---------------------------------------------------------------------------------------------
// Variants

enum VARTYPE : std::uint16_t {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_UI1 = 17,
  VT_BYREF = 0x4000,
};
// OLE_COLOR travels as VT_I4 holding the 32-bit pattern.

struct IDispatch;

class Variant {
 public:
  Variant() = default;
  static Variant Empty() { return {}; }
  static Variant I2(std::int16_t v);
  static Variant I4(std::int32_t v);
  static Variant R4(float v);
  static Variant R8(double v);
  static Variant Bool(bool v);
  static Variant Str(const QString& v);
  static Variant Color(OLE_COLOR v) { return I4(static_cast<std::int32_t>(v)); }
  static Variant Dispatch(const ComPtr<IDispatch>& v);
  static Variant Unknown(const ComPtr<IUnknown>& v);
  static Variant Error(HRESULT scode);
  // A by-reference argument: reads and writes go to *target, which must outlive the call.
  static Variant ByRef(Variant* target);

  VARTYPE vt() const { return vt_; }
  bool isByRef() const { return vt_ == VT_BYREF; }
  // Follows a by-reference variant to what it refers to (itself otherwise).
  Variant& deref();
  const Variant& deref() const;

  // Typed reads of the exact type; a type mismatch throws Error(DISP_E_TYPEMISMATCH).
  std::int16_t i2() const;
  std::int32_t i4() const;
  float r4() const;
  double r8() const;
  VARIANT_BOOL boolVal() const;
  const QString& str() const;
  ComPtr<IDispatch> dispatch() const;
  ComPtr<IUnknown> unknown() const;
  HRESULT scode() const;

  // Converted reads, automation rules: numbers round halves to even into integers with an
  // overflow error past the range; a boolean from any number (non-zero True) or from "True"/"False"
  // texts; numbers from texts that hold a number ("abc" is a type mismatch; "&H" and "0x" give a
  // hexadecimal 32-bit pattern; one beyond a double's range overflows, or is 0 when too small to
  // hold); an object's default member (identifier 0) read when a value is
  // wanted. Throw Error on failure, with the runtime's codes: CTL_E_OVERFLOW ("Overflow"),
  // CTL_E_TYPEMISMATCH ("Type mismatch"), CTL_E_OBJECTREQUIRED for an empty object reference.
  std::int16_t toI2() const;
  std::int32_t toI4() const;
  float toR4() const;
  double toR8() const;
  bool toBool() const;
  QString toStr() const;
  OLE_COLOR toColor() const { return static_cast<OLE_COLOR>(toI4()); }
  Variant changeType(VARTYPE vt) const;

  // Equal type and value (objects by identity). By-reference variants compare what they refer to.
  friend bool operator==(const Variant& a, const Variant& b);

 private:
  VARTYPE vt_ = VT_EMPTY;
  union {
    std::int16_t i2;
    std::int32_t i4;
    float r4;
    double r8;
    Variant* ref;
  } u_{};
  QString s_;
  ComPtr<IUnknown> obj_;  // VT_DISPATCH holds an IDispatch, stored through its IUnknown
};

// Arguments of a dispatch call, in the declared order of the member's parameters (first parameter
// first). A by-reference parameter receives a Variant::ByRef.
using DispParams = std::vector<Variant>;

// ---------------------------------------------------------------------------------------------
// Type information and dispatch

enum DispatchFlags : std::uint16_t {
  DISPATCH_METHOD = 1,
  DISPATCH_PROPERTYGET = 2,
  DISPATCH_PROPERTYPUT = 4,
  DISPATCH_PROPERTYPUTREF = 8,
};
constexpr DISPID DISPID_VALUE = 0;
constexpr DISPID DISPID_UNKNOWN = -1;

struct ExcepInfo {
  HRESULT scode = S_OK;
  QString source;
  QString description;
};

struct ParamDesc {
  QString name;
  VARTYPE type = VT_VARIANT;  // declared type (VT_BOOL, VT_BSTR, VT_I2, VT_I4 for colours, ...)
  bool byRef = false;
};

enum class MemberKind { Method, Property };

struct MemberDesc {
  QString name;
  DISPID dispid = 0;
  MemberKind kind = MemberKind::Method;
  std::uint16_t accessors = 0;   // for properties: DISPATCH_PROPERTYGET | PUT | PUTREF
  VARTYPE valueType = VT_EMPTY;  // property value type; VT_EMPTY for a method without result
  std::vector<ParamDesc> params;  // method parameters
};

enum TypeFlags : std::uint32_t {
  TYPEFLAG_FCONTROL = 0x20,
  TYPEFLAG_FHIDDEN = 0x10,
  TYPEFLAG_FDUAL = 0x40,
  TYPEFLAG_FNONEXTENSIBLE = 0x80,
  TYPEFLAG_FOLEAUTOMATION = 0x100,
  TYPEFLAG_FDISPATCHABLE = 0x1000,
  TYPEFLAG_FCANCREATE = 0x2,
};

struct InterfaceDesc {
  QString name;
  IID iid;
  std::uint32_t flags = 0;
  std::vector<MemberDesc> members;
  // Case-insensitive lookup by name; nullptr when absent.
  const MemberDesc* find(const QString& name) const;
  const MemberDesc* find(DISPID id) const;
};

struct CoClassDesc {
  QString name;
  CLSID clsid;
  std::uint32_t flags = 0;
  const InterfaceDesc* defaultInterface = nullptr;
  const InterfaceDesc* defaultSource = nullptr;
};

enum LibFlags : std::uint32_t { LIBFLAG_FCONTROL = 0x2 };

struct TypeLibDesc {
  QString name;
  QString helpString;
  GUID libid;
  std::uint16_t majorVersion = 1;
  std::uint16_t minorVersion = 0;
  LCID lcid = 0x409;
  std::uint32_t flags = 0;
  std::vector<const InterfaceDesc*> interfaces;
  std::vector<const CoClassDesc*> coclasses;
};

// Type information of one interface, handed out by IDispatch::GetTypeInfo.
struct ITypeInfo : IUnknown {
  virtual const InterfaceDesc& Desc() = 0;
  virtual const TypeLibDesc* Library() = 0;  // may be null
};
ComPtr<ITypeInfo> CreateTypeInfo(const InterfaceDesc& desc, const TypeLibDesc* lib = nullptr);

struct IDispatch : IUnknown {
  virtual HRESULT GetTypeInfo(ITypeInfo** out) = 0;
  // Case-insensitive; DISP_E_UNKNOWNNAME for a name the object does not have.
  virtual HRESULT GetIDsOfNames(const QString& name, DISPID* id) = 0;
  // result may be null. On DISP_E_EXCEPTION, excep (when given) says what failed.
  virtual HRESULT Invoke(DISPID id, std::uint16_t flags, DispParams& params, Variant* result,
                         ExcepInfo* excep) = 0;
};

// Table-driven dispatch: one InterfaceDesc, and a handler per member. The handler receives the
// arguments already coerced to the declared parameter types (by-reference ones still ByRef, their
// targets coerced) and, for a put, the new value as the last argument. Argument count and type
// errors are answered before a handler runs. Handlers throw Error to fail; Invoke turns that into
// its status (and ExcepInfo). GetIDsOfNames and GetTypeInfo come from the same InterfaceDesc.
class Dispatcher {
 public:
  using Handler = std::function<void(std::uint16_t flags, DispParams& args, Variant* result)>;
  explicit Dispatcher(const InterfaceDesc& desc, const TypeLibDesc* lib = nullptr);
  void on(DISPID id, Handler h);
  const InterfaceDesc& desc() const { return desc_; }

  HRESULT GetTypeInfo(ITypeInfo** out);
  HRESULT GetIDsOfNames(const QString& name, DISPID* id);
  HRESULT Invoke(DISPID id, std::uint16_t flags, DispParams& params, Variant* result,
                 ExcepInfo* excep);

 private:
  const InterfaceDesc& desc_;
  const TypeLibDesc* lib_;
  std::map<DISPID, Handler> handlers_;
};

// Late-bound helpers for clients: find the identifier by name, then call. Throw Error on failure,
// with a description that names the member.
Variant GetProperty(IDispatch* obj, const QString& name);
void PutProperty(IDispatch* obj, const QString& name, const Variant& value);
void PutRefProperty(IDispatch* obj, const QString& name, const Variant& value);
Variant CallMethod(IDispatch* obj, const QString& name, DispParams args = {});
Variant InvokeById(IDispatch* obj, DISPID id, std::uint16_t flags, DispParams args = {});

// ---------------------------------------------------------------------------------------------
// Events: a source raises events by identifier to the sinks that hosts advised.

struct IConnectionPoint : IUnknown {
  virtual HRESULT GetConnectionInterface(IID* iid) = 0;
  virtual HRESULT Advise(IDispatch* sink, std::uint32_t* cookie) = 0;
  virtual HRESULT Unadvise(std::uint32_t cookie) = 0;
};

struct IConnectionPointContainer : IUnknown {
  virtual HRESULT FindConnectionPoint(const IID& iid, IConnectionPoint** out) = 0;
};

// A ready connection point for an object's event interface. Fire calls every sink's Invoke with
// DISPATCH_METHOD, synchronously, in the order they were advised; what sinks write back into
// by-reference arguments is theirs to ignore. A failing sink does not stop the others.
class EventSource {
 public:
  explicit EventSource(const IID& eventIid);
  ~EventSource();
  IConnectionPoint* point();
  void Fire(DISPID id, DispParams args = {});

 private:
  struct Point;
  Point* point_;
};

// A host-side sink that routes events by identifier to a callback.
ComPtr<IDispatch> MakeEventSink(std::function<void(DISPID id, DispParams& args)> handler);

// ---------------------------------------------------------------------------------------------
// Property bags and persistence

struct IPropertyBag : IUnknown {
  // S_OK with the value, or E_INVALIDARG when the key is missing.
  virtual HRESULT Read(const QString& name, Variant* value) = 0;
  virtual HRESULT Write(const QString& name, const Variant& value) = 0;
};

// The container's store: keys kept in lower case and found regardless of case; values as variants
// (texts, numbers, booleans). ReadProperty gives the default for a missing key; WriteProperty
// leaves a value out when it equals its default (and removes a stored value then).
class PropertyBag : public IPropertyBag, public RefCounted {
 public:
  static ComPtr<PropertyBag> Create();
  HRESULT QueryInterface(const IID& iid, void** out) override;
  std::uint32_t AddRef() override { return AddRefImpl(); }
  std::uint32_t Release() override { return ReleaseImpl(); }
  HRESULT Read(const QString& name, Variant* value) override;
  HRESULT Write(const QString& name, const Variant& value) override;

  Variant ReadProperty(const QString& name, const Variant& defaultValue);
  void WriteProperty(const QString& name, const Variant& value, const Variant& defaultValue);
  bool Contains(const QString& name) const;
  // Stored entries in the order they were first written (keys in lower case).
  const std::vector<std::pair<QString, Variant>>& Entries() const { return entries_; }

  // Readable text form used inside design data: a JSON object, key -> value (string, number,
  // boolean). FromJson throws Error(E_INVALIDARG) naming the key for a value it cannot hold.
  QByteArray ToJson() const;
  static ComPtr<PropertyBag> FromJson(const QByteArray& json);

 private:
  PropertyBag() = default;
  std::vector<std::pair<QString, Variant>> entries_;
};

// What a control calls on whatever bag its container hands it: the container's PropertyBag
// decides equality with the default itself; for any other bag the value is compared here, so a
// value equal to its default is never written. Read gives the default for a missing key and
// throws the bag's status for any other failure.
Variant ReadProperty(IPropertyBag* bag, const QString& name, const Variant& defaultValue);
void WriteProperty(IPropertyBag* bag, const QString& name, const Variant& value, const Variant& defaultValue);

// A control's side of persistence, asked by its container.
struct IPersistPropertyBag : IUnknown {
  virtual HRESULT InitNew() = 0;                  // a new instance: set the defaults
  virtual HRESULT Load(IPropertyBag* bag) = 0;    // stored properties into the instance
  virtual HRESULT Save(IPropertyBag* bag) = 0;    // the instance's properties into the bag
};

// The container's sink for "this property changed" notices.
struct IPropertyNotifySink : IUnknown {
  virtual HRESULT OnChanged(DISPID id) = 0;
};

// ---------------------------------------------------------------------------------------------
// Class factories and in-process libraries

struct IClassFactory : IUnknown {
  virtual HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** out) = 0;
};

// Entry points an in-process library exports with C linkage, under these names.
using DllGetClassObjectFn = HRESULT (*)(const CLSID& clsid, const IID& iid, void** out);
using DllCanUnloadNowFn = HRESULT (*)();
using DllRegisterServerFn = HRESULT (*)();
using DllUnregisterServerFn = HRESULT (*)();
// Version data: a library also exports "DllGetVersionData" returning this, static storage.
struct VersionData {
  std::uint16_t fileVersion[4];
  std::uint16_t productVersion[4];
  const char* fileVersionText;      // "2.00"
  const char* productVersionText;   // "2.00"
  bool selfRegister;                // the self-registration marker ("OLESelfRegister")
  const char* productName;
  const char* fileDescription;
};
using DllGetVersionDataFn = const VersionData* (*)();

// The path of the shared library that contains `address` (used by DllRegisterServer to record the
// library's own file). Throws Error when it cannot be found.
QString ModulePathOf(const void* address);

// ---------------------------------------------------------------------------------------------
// The registry of classes: one per-user file, $XDG_CONFIG_HOME/ampelor/registry.json (default
// ~/.config; a relative XDG_CONFIG_HOME is ignored; one whose name is not valid text makes every
// read and change fail), a tree of keys with named values. Key names are found regardless of case and keep the case they
// were created with. Every change is one transaction: the file is locked, read afresh, changed and
// replaced atomically (temporary file and rename), so concurrent writers lose nothing and a writer
// killed midway leaves the previous whole file.

class Registry {
 public:
  // Path of the registry file for the current environment.
  static QString FilePath();

  struct Key {
    QString name;
    std::map<QString, Variant> values;   // "" is the key's default value; names found without case
    std::vector<Key> subkeys;
  };

  // Read-only snapshot of the whole tree (an empty tree when the file does not exist). A corrupt
  // or unreadable file throws Error(REGDB_E_READREGDB) naming the file.
  static Key Read();
  // Applies `change` to the tree under the lock and writes it back atomically (temporary file,
  // fsync, rename). A change that throws writes nothing; a corrupt file is never overwritten; a
  // change may not start another (E_UNEXPECTED). Write failures are Error(REGDB_E_WRITEREGDB),
  // among them a change that would make a file the reader refuses (larger than 16 MiB, or keys
  // nested deeper than it follows): such a change writes nothing.
  static void Modify(const std::function<void(Key& root)>& change);
  // Called once, with the registry file's path, by a change that finds another program changing
  // the registry and has to wait for it to finish; a program with a user to tell sets it. The
  // wait itself has no end: the other program may be stopped, and killing it ends the wait.
  static void setWaitNotice(void (*notice)(const QString& path));
  // Why the last change of this process could not be written, or nothing.
  static QString LastWriteFailure();

  // Paths are backslash-separated, relative to the root: "CLSID\\{...}\\InprocServer32".
  static std::optional<Variant> GetValue(const QString& keyPath, const QString& valueName = {});
  static bool KeyExists(const QString& keyPath);
  // Helpers over Key trees, used inside Modify.
  static Key* FindKey(Key& root, const QString& keyPath);
  static const Key* FindKey(const Key& root, const QString& keyPath);
  static Key& CreateKey(Key& root, const QString& keyPath);
  static bool DeleteKeyTree(Key& root, const QString& keyPath);
  // Value names are found regardless of case too: these keep one entry per name, in the case it
  // was first written with.
  static const Variant* FindValue(const Key& key, const QString& valueName);
  static void SetValue(Key& key, const QString& valueName, const Variant& value);
  static bool DeleteValue(Key& key, const QString& valueName);

  // Text form of a tree (the file's format) and its parser; the parser throws
  // Error(REGDB_E_READREGDB) for malformed input and never crashes.
  static QByteArray Serialize(const Key& root);
  static Key Parse(const QByteArray& data);
};

// Standard entries of an in-process class, written by a library's DllRegisterServer:
//   CLSID\{clsid}                      = friendly name
//   CLSID\{clsid}\ProgID               = progid
//   CLSID\{clsid}\InprocServer32       = library path; ThreadingModel = "Apartment"
//   CLSID\{clsid}\Control
//   CLSID\{clsid}\ToolboxBitmap32      = "<path>, 30000"
//   CLSID\{clsid}\MiscStatus           = "0"; MiscStatus\1 = "131473"
//   CLSID\{clsid}\TypeLib              = {libid};  CLSID\{clsid}\Version = "1.0"
//   <progid>                           = friendly name;  <progid>\CLSID = {clsid}
//   TypeLib\{libid}\1.0                = help string; \0\linux = path; \FLAGS = "2"
//   Interface\{iid}                    = name; \TypeLib = {libid}, Version = "1.0"
// Helpers so that the library and its tests agree on these paths.
QString ClsidKey(const CLSID& clsid);

// What a library's DllRegisterServer writes for one class, taken from its one description.
struct ClassRegistration {
  const CoClassDesc* coclass = nullptr;
  const TypeLibDesc* typeLib = nullptr;  // may be null: no TypeLib and Interface entries then
  QString progId;
  QString friendlyName;
  QString modulePath;                    // ModulePathOf(a function of the library)
  bool control = false;                  // writes Control, ToolboxBitmap32, MiscStatus
  int toolboxBitmap = 0;                 // resource number, written when control
  std::uint32_t miscStatus = 0;          // written when control
};
// Writes (or removes) the standard entries above in one registry transaction. A ProgID that holds
// a backslash or names one of the trees CLSID, Interface and TypeLib (in any case) is refused with
// E_INVALIDARG, as is an empty one for registering; nothing is written then.
void RegisterClass(const ClassRegistration& r);
void UnregisterClass(const ClassRegistration& r);

// ---------------------------------------------------------------------------------------------
// Creating objects

// Looks the ProgID up in the registry, loads the library the class's InprocServer32 names (once
// per process), asks its DllGetClassObject for the factory and creates an instance. Fails with a
// status and a message that says what was missing: an unregistered ProgID (CO_E_CLASSSTRING), a
// class without a server (REGDB_E_CLASSNOTREG), a library file that is gone (CO_E_DLLNOTFOUND), a
// missing entry point (CO_E_ERRORINDLL), a class that library does not have
// (CLASS_E_CLASSNOTAVAILABLE). Throws Error.
ComPtr<IUnknown> CreateObject(const QString& progId, const IID& iid = IID_IUnknown);
ComPtr<IUnknown> CreateObjectByClsid(const CLSID& clsid, const IID& iid = IID_IUnknown);
std::optional<CLSID> ClsidFromProgId(const QString& progId);

// Unloads every loaded library whose DllCanUnloadNow answers S_OK. Returns how many were unloaded.
int FreeUnusedLibraries();

// Loads a library file and calls one of its registration entry points, as regsvr does. Refuses a
// library whose version data lacks the self-registration marker. Throws Error.
void RegisterServer(const QString& libraryPath);
void UnregisterServer(const QString& libraryPath);

}  // namespace platform::com
