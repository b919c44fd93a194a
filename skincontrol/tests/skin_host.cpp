/*
 * Drives the skin control from outside, as a real host would. Registration comes first, into a
 * temporary configuration folder; a Host then creates the control on a form, sites it, loads its
 * properties and connects a sink. After that, calls go in through IDispatch, while events and
 * property notices come back through the sink and the site, which record them in order of arrival.
 * FakeHost stands in for the form where a test needs a property missing or replaced, and the image
 * helpers read back what was drawn.
 */
#include "skin_host.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

namespace skintest {

using com::Variant;
using platform::Error;

QString LibraryPath() { return QStringLiteral(FRAMIQUE_LIBRARY); }
QString RegsvrPath() { return QStringLiteral(REGSVR_PROGRAM); }
QString BitmapDir() { return QStringLiteral(FRAMIQUE_BITMAP_DIR); }

// Uses the same pixel format as ImageOf, so that the two can be compared with ==. An unreadable
// file gives a null image, not an error.
QImage Bitmap(const char* name) {
  QImage img(BitmapDir() + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".bmp"));
  return img.convertToFormat(QImage::Format_RGB32);
}

// Gives -1 when the program does not start, crashes, or runs longer than 60 seconds.
int RunRegsvr(const QStringList& args) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedChannels);
  p.start(RegsvrPath(), args);
  if (!p.waitForFinished(60000)) return -1;
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Only the first call acts, so a library passed later is ignored and a failed registration is not
// tried again. The ASSERT merely returns from this function; the caller carries on.
void EnsureRegistered(const QString& library) {
  static bool done = false;
  if (done) return;
  done = true;
  static QTemporaryDir config;
  // Must be set before regsvr starts: the child process inherits the environment and so registers
  // into the temporary folder.
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  static int argc = 1;
  static char name[] = "framique_test";
  static char* argv[] = {name, nullptr};
  forms::Initialize(argc, argv);
  ASSERT_EQ(RunRegsvr({library}), 0) << "regsvr could not register " << library.toStdString();
}

// ---------------------------------------------------------------------------------------------

Host::Host(float width, float height, Start start, com::PropertyBag* bag) {
  EnsureRegistered();
  form_ = std::make_unique<forms::Form>(QStringLiteral("HostForm"));
  form_->setBorderless(true);
  form_->setLeft(1500);
  form_->setTop(1500);
  form_->setWidth(width);
  form_->setHeight(height);

  auto unk = com::CreateObject(QString::fromLatin1(kProgId));
  ctl_ = unk.As<com::IDispatch>(com::IID_IDispatch);
  if (!ctl_) throw Error(platform::E_NOINTERFACE, "the control offers no dispatch");
  auto control = unk.As<forms::IControl>(com::IID_IOleControl);
  if (!control) throw Error(platform::E_NOINTERFACE, "the control cannot be sited");
  site_ = com::ComPtr<TestSite>(new TestSite(form_.get(), QStringLiteral("ctrl_SkinableForm1")));
  HRESULT h = control->SetSite(site_.get());
  if (platform::FAILED(h)) throw Error(h, "SetSite failed");
  surface_ = control->Surface();
  surface_->Move(0, 0, 495, 375);

  persist_ = unk.As<com::IPersistPropertyBag>(com::IID_IPersistPropertyBag);
  if (!persist_) throw Error(platform::E_NOINTERFACE, "the control does not persist");
  com::ComPtr<com::PropertyBag> empty;
  // The local pointer keeps the empty bag alive until Load has returned. With Start::New a given
  // bag is ignored.
  if (start == Start::Load && !bag) {
    empty = com::PropertyBag::Create();
    bag = empty.get();
  }
  // The status is kept, not thrown, so a test can examine a load that failed.
  loadStatus_ = start == Start::New ? persist_->InitNew() : persist_->Load(bag);

  auto cpc = unk.As<com::IConnectionPointContainer>(com::IID_IConnectionPointContainer);
  if (!cpc) throw Error(platform::E_NOINTERFACE, "the control raises no events");
  // The event interface as the type information names it.
  com::ComPtr<com::ITypeInfo> info;
  ctl_->GetTypeInfo(info.put());
  if (!info || !info->Library() || info->Library()->coclasses.empty())
    throw Error(platform::E_FAIL, "no type library behind the control");
  const com::IID events = info->Library()->coclasses.front()->defaultSource->iid;
  h = cpc->FindConnectionPoint(events, point_.put());
  if (platform::FAILED(h)) throw Error(h, "no connection point for the event interface");
  // The arguments are read out before the by-reference ones are overwritten with -999, so the
  // recorded event keeps the values the control sent. The hook runs in between and sees them too.
  auto sink = com::MakeEventSink([this](DISPID id, com::DispParams& args) {
    Event e{id, {}};
    for (auto& a : args) e.args.push_back(a.deref());
    if (eventHook_) eventHook_(e);
    // A host that writes back into the arguments changes nothing of the control's.
    for (auto& a : args)
      if (a.isByRef()) a.deref() = Variant::I2(-999);
    events_.push_back(std::move(e));
  });
  // Connected only after the load, so events raised while loading are not recorded.
  point_->Advise(sink.get(), &cookie_);
  form_->Show();
}

// The sink holds a bare pointer to this object, so it is disconnected before anything else goes.
Host::~Host() {
  if (point_) point_->Unadvise(cookie_);
  point_.reset();
  persist_.reset();
  ctl_.reset();
  form_.reset();
  site_.reset();
}

std::vector<DISPID>& Host::notices() { return site_->notices; }
void Host::onNotice(std::function<void(DISPID)> f) { site_->hook = std::move(f); }

std::vector<DISPID> Host::eventIds() const {
  std::vector<DISPID> ids;
  for (const auto& e : events_) ids.push_back(e.id);
  return ids;
}

Variant Host::get(DISPID member) { return com::InvokeById(ctl_.get(), member, com::DISPATCH_PROPERTYGET); }
void Host::put(DISPID member, const Variant& v) {
  com::InvokeById(ctl_.get(), member, com::DISPATCH_PROPERTYPUT, {v});
}
void Host::putRef(DISPID member, const Variant& v) {
  com::InvokeById(ctl_.get(), member, com::DISPATCH_PROPERTYPUTREF, {v});
}
Variant Host::call(DISPID member, com::DispParams args) {
  return com::InvokeById(ctl_.get(), member, com::DISPATCH_METHOD, std::move(args));
}

// Reports failure as a status. For example, a member that raises overflow returns DISP_E_EXCEPTION
// with CTL_E_OVERFLOW in scode; any other status is copied to scode unchanged.
HRESULT Host::invoke(DISPID member, std::uint16_t flags, com::DispParams args, HRESULT* scode,
                     Variant* result) {
  com::ExcepInfo ex;
  Variant local;
  const HRESULT h = ctl_->Invoke(member, flags, args, result ? result : &local, &ex);
  if (scode) *scode = h == platform::DISP_E_EXCEPTION ? ex.scode : h;
  return h;
}

HRESULT Host::loadSkin(com::IDispatch* host, HRESULT* scode) {
  Variant form = Variant::Dispatch(com::ComPtr<com::IDispatch>(host ? host : form_->Dispatch().get()));
  return invoke(id::LoadSkin, com::DISPATCH_METHOD, {Variant::ByRef(&form)}, scode);
}

HRESULT Host::refresh(HRESULT* scode) { return invoke(id::Refresh, com::DISPATCH_METHOD, {}, scode); }

// ---------------------------------------------------------------------------------------------

com::ComPtr<FakeHost> FakeHost::Create(forms::Form* form, const QStringList& offered,
                                       std::map<QString, Variant> overrides) {
  com::ComPtr<FakeHost> h(new FakeHost(form, offered));
  h->values = std::move(overrides);
  return h;
}

// Identifiers count from 1 in the order offered: with "hWnd", "Width", "Height", Width is 2;
// without Width, Height becomes 2.
FakeHost::FakeHost(forms::Form* form, const QStringList& offered) : form_(form) {
  desc_.name = QStringLiteral("FakeHost");
  DISPID next = 1;
  for (const QString& n : offered) {
    com::MemberDesc m;
    m.name = n;
    m.dispid = next++;
    m.kind = com::MemberKind::Property;
    m.accessors = com::DISPATCH_PROPERTYGET | com::DISPATCH_PROPERTYPUT;
    m.valueType = com::VT_VARIANT;
    desc_.members.push_back(m);
  }
}

HRESULT FakeHost::QueryInterface(const com::IID& iid, void** out) {
  if (!out) return platform::E_POINTER;
  *out = nullptr;
  if (iid != com::IID_IUnknown && iid != com::IID_IDispatch) return platform::E_NOINTERFACE;
  *out = static_cast<com::IDispatch*>(this);
  AddRef();
  return platform::S_OK;
}

HRESULT FakeHost::GetTypeInfo(com::ITypeInfo** out) {
  *out = com::CreateTypeInfo(desc_).Detach();
  return platform::S_OK;
}

HRESULT FakeHost::GetIDsOfNames(const QString& name, DISPID* id) {
  if (const com::MemberDesc* m = desc_.find(name)) {
    *id = m->dispid;
    return platform::S_OK;
  }
  return platform::DISP_E_UNKNOWNNAME;
}

// Only offered names are found, so an override for any other name has no effect. An overridden
// property is read and written in values alone: a Width of 495000 is reported without resizing the
// real form.
HRESULT FakeHost::Invoke(DISPID id, std::uint16_t flags, com::DispParams& params, Variant* result,
                         com::ExcepInfo* excep) {
  const com::MemberDesc* m = desc_.find(id);
  if (!m) return platform::DISP_E_MEMBERNOTFOUND;
  try {
    if (flags & (com::DISPATCH_PROPERTYPUT | com::DISPATCH_PROPERTYPUTREF)) {
      // Recorded before the write is carried out, so a write that the form rejects is listed as
      // well.
      writes.emplace_back(m->name, params.back().deref());
      if (values.count(m->name)) values[m->name] = params.back().deref();
      else com::PutProperty(form_->Dispatch().get(), m->name, params.back().deref());
    } else if (result) {
      *result = values.count(m->name) ? values[m->name]
                                      : com::GetProperty(form_->Dispatch().get(), m->name);
    }
    return platform::S_OK;
  } catch (const Error& e) {
    if (excep) excep->scode = e.code();
    return platform::DISP_E_EXCEPTION;
  }
}

QImage ImageOf(forms::PictureBox* p) {
  QImage* img = gdi::ImageOfDC(p->hDC());
  return img ? img->convertToFormat(QImage::Format_RGB32) : QImage();
}

// The mask clears the top byte, so 0xDEADBEEF, returned when there is no image, can never equal a
// real pixel.
QRgb PixelOf(forms::PictureBox* p, int x, int y) {
  QImage* img = gdi::ImageOfDC(p->hDC());
  return img ? (img->pixel(x, y) & 0xFFFFFF) : 0xDEADBEEF;
}

}  // namespace skintest
