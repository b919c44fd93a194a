// What the skin control's tests share: a registry of their own with Framique registered by the
// real regsvr, and a host form of the tests' own that creates the control by ProgID, sites it,
// listens to its events and property notices, and drives it by dispatch identifier.
#pragma once

#include <platform/com.h>
#include <platform/forms.h>
#include <platform/gdi.h>

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace skintest {

namespace com = platform::com;
namespace forms = platform::forms;
namespace gdi = platform::gdi;
using platform::DISPID;
using platform::HRESULT;

// Identifiers as hosts are built against them (the component's published table).
namespace id {
enum : DISPID {
  v_bMaximizeBtn = 0x40030001, v_bMinimizeBtn = 0x40030002, v_sCaption = 0x40030003,
  v_sSkinPath = 0x40030004, v_oBackColor = 0x40030005, v_oForeColor = 0x40030006,
  v_iCaptionTop = 0x40030007, v_oCaptionColor = 0x40030008, v_bSystemIcon = 0x40030009,
  v_bAllowResizing = 0x4003000A, v_iMouseX = 0x4003000B, v_iMouseY = 0x4003000C,
  v_bResizing = 0x4003000D, v_oForm = 0x4003000E, LoadSkin = 0x6003000C, Refresh = 0x6003000D,
  RESVV = 0x6803000B, MaxVV = 0x6803000A, MaximizeBtn = 0x68030009, MinimizeBtn = 0x68030008,
  Caption = 0x68030007, SkinPath = 0x68030006, BackColor = 0x68030005, ForeColor = 0x68030004,
  CaptionTop = 0x68030003, CaptionColor = 0x68030002, SystemIcon = 0x68030001,
  AllowResizing = 0x68030000, pic_CenterCaption_MouseDown = 0x6003001C,
  pic_CenterCaption_MouseMove = 0x6003001D, AddSystemTrayIcon = 0x60030030,
  RemoveSystemTrayIcon = 0x60030031,
};
enum : DISPID { Click = 1, MouseMove = 2, MouseDown = 3, MouseUp = 4, SysIconClick = 5,
                clClick = 6, sysClick = 7, RefreshEvent = 8 };
}  // namespace id

inline constexpr const char* kProgId = "quillane.ctrl_SkinableForm";

QString LibraryPath();   // the built libFramique.so
QString RegsvrPath();    // the built regsvr
QString BitmapDir();     // the skin's bitmap files in the source tree
// The committed bitmap `name` (upper case, without .bmp) as 32-bit RGB.
QImage Bitmap(const char* name);
// Runs regsvr with `args`; its exit status.
int RunRegsvr(const QStringList& args);

// Points XDG_CONFIG_HOME at a fresh folder for the test program, sets up the toolkit and
// registers Framique (or another build of it) there with the real regsvr. Idempotent.
void EnsureRegistered(const QString& library = LibraryPath());

// One event as the host's sink received it, by-reference arguments read out.
struct Event {
  DISPID id;
  std::vector<com::Variant> args;
};

// A site on a container of the test's own, hearing the control's property notices.
class TestSite final : public forms::IControlSite, public com::IPropertyNotifySink, public com::RefCounted {
 public:
  TestSite(forms::Container* parent, QString name) : parent_(parent), name_(std::move(name)) {}
  HRESULT QueryInterface(const com::IID& iid, void** out) override {
    if (!out) return platform::E_POINTER;
    *out = nullptr;
    if (iid == com::IID_IUnknown) *out = static_cast<forms::IControlSite*>(this);
    else if (iid == com::IID_IPropertyNotifySink) *out = static_cast<com::IPropertyNotifySink*>(this);
    else return platform::E_NOINTERFACE;
    AddRef();
    return platform::S_OK;
  }
  std::uint32_t AddRef() override { return AddRefImpl(); }
  std::uint32_t Release() override { return ReleaseImpl(); }
  forms::Container* ParentContainer() override { return parent_; }
  com::IPropertyNotifySink* NotifySink() override { return this; }
  QString ControlName() override { return name_; }
  HRESULT OnChanged(DISPID id) override {
    if (hook) hook(id);
    notices.push_back(id);
    return platform::S_OK;
  }
  std::vector<DISPID> notices;
  std::function<void(DISPID)> hook;

 private:
  forms::Container* parent_;
  QString name_;
};

// A borderless host form of the given outer size (twips) carrying one ctrl_SkinableForm.
class Host {
 public:
  enum class Start { New, Load };
  // Start::Load with no bag loads an empty bag, as every run of a host does.
  explicit Host(float width = 6690, float height = 6510, Start start = Start::Load,
                com::PropertyBag* bag = nullptr);
  ~Host();

  forms::Form& form() { return *form_; }
  com::IDispatch* ctl() { return ctl_.get(); }
  forms::UserControl* surface() { return surface_; }
  template <class T>
  T* piece(const char* name) { return surface_->Get<T>(QString::fromLatin1(name)); }
  forms::PictureBox* pic(const char* name) { return piece<forms::PictureBox>(name); }
  forms::Image* img(const char* name) { return piece<forms::Image>(name); }
  forms::Label* label() { return piece<forms::Label>("lbl_Caption"); }

  com::Variant get(DISPID member);
  void put(DISPID member, const com::Variant& v);
  void putRef(DISPID member, const com::Variant& v);
  com::Variant call(DISPID member, com::DispParams args = {});
  // A raw call: its status, and in `scode` the error the member raised (for DISP_E_EXCEPTION).
  HRESULT invoke(DISPID member, std::uint16_t flags, com::DispParams args, HRESULT* scode = nullptr,
                 com::Variant* result = nullptr);

  // LoadSkin with `host` (default: this form) passed by reference, as a host does.
  HRESULT loadSkin(com::IDispatch* host = nullptr, HRESULT* scode = nullptr);
  HRESULT refresh(HRESULT* scode = nullptr);

  std::vector<DISPID>& notices();
  // Called at each property notice, before it is recorded.
  void onNotice(std::function<void(DISPID)> f);
  HRESULT loadStatus() const { return loadStatus_; }
  com::IPersistPropertyBag* persist() { return persist_.get(); }
  std::vector<Event>& events() { return events_; }
  // Called as each event arrives, before it is recorded.
  void onEvent(std::function<void(const Event&)> f) { eventHook_ = std::move(f); }
  std::vector<DISPID> eventIds() const;

  static float Tx() { return forms::Screen::TwipsPerPixelX(); }
  static float Ty() { return forms::Screen::TwipsPerPixelY(); }

 private:
  std::unique_ptr<forms::Form> form_;
  com::ComPtr<TestSite> site_;
  com::ComPtr<com::IDispatch> ctl_;
  forms::UserControl* surface_ = nullptr;
  com::ComPtr<com::IConnectionPoint> point_;
  std::uint32_t cookie_ = 0;
  HRESULT loadStatus_ = 0;
  com::ComPtr<com::IPersistPropertyBag> persist_;
  std::vector<Event> events_;
  std::function<void(const Event&)> eventHook_;
};

// A late-bound object that offers some of a form's properties and forwards them to a real form:
// a host that lacks what the control needs, or a host too wide for any screen.
class FakeHost : public com::IDispatch, public com::RefCounted {
 public:
  // Properties offered, by name, with their value; "hWnd" and the rest forward to `form` unless
  // overridden here.
  static com::ComPtr<FakeHost> Create(forms::Form* form, const QStringList& offered,
                                      std::map<QString, com::Variant> overrides = {});
  HRESULT QueryInterface(const com::IID& iid, void** out) override;
  std::uint32_t AddRef() override { return AddRefImpl(); }
  std::uint32_t Release() override { return ReleaseImpl(); }
  HRESULT GetTypeInfo(com::ITypeInfo** out) override;
  HRESULT GetIDsOfNames(const QString& name, DISPID* id) override;
  HRESULT Invoke(DISPID id, std::uint16_t flags, com::DispParams& params, com::Variant* result,
                 com::ExcepInfo* excep) override;
  // Writes made through it, in order: name and value.
  std::vector<std::pair<QString, com::Variant>> writes;
  std::map<QString, com::Variant> values;

 private:
  FakeHost(forms::Form* form, const QStringList& offered);
  forms::Form* form_;
  com::InterfaceDesc desc_;
};

// The pixel (RGB, no alpha) at x, y of a picture surface's retained image.
QRgb PixelOf(forms::PictureBox* p, int x, int y);
QImage ImageOf(forms::PictureBox* p);

}  // namespace skintest
