/*
 * Implements the skin control as a COM object whose fields hold the state and whose child widgets
 * show it. The constructor fills a dispatch table that maps identifiers to fields and methods, and
 * host calls reach it through Invoke. SetSite then builds the widget tree on the host's form,
 * while Load and Save move the same fields to and from a property bag. The form owns the widgets,
 * so the piece pointers are borrowed: they are null before siting, and Invoke, SetSite and Load
 * drop them once the surface window is gone.
 */
#include "ctrl_skinable_form.h"

#include "framique_ids.h"
#include "interface_desc.h"

#include <QFileInfo>


namespace framique {

using namespace platform;
using com::Variant;

namespace {

// Tested as a bit, not for equality, because a caller may combine the get flag with the method
// flag; such a call counts as a read.
constexpr std::uint16_t kGet = com::DISPATCH_PROPERTYGET;

// A variant holding an object reference, or nothing; anything else is the runtime's mismatch.
com::ComPtr<com::IDispatch> ToDispatch(const Variant& v) {
  const Variant& d = v.deref();
  if (d.vt() == com::VT_EMPTY || d.vt() == com::VT_NULL) return nullptr;
  // A bare IUnknown has to be asked for its IDispatch side, while a null one passes through as "no
  // object".
  if (d.vt() == com::VT_UNKNOWN) {
    auto u = d.unknown();
    return u ? u.As<com::IDispatch>(com::IID_IDispatch) : nullptr;
  }
  return d.dispatch();
}

}  // namespace

QString AboutText() {
  return QStringLiteral("Framique skin control 2.00 - a skinned frame for borderless windows");
}

QString DefaultSkinPath() {
  // The address of a function in this library finds the module that holds this code, not the
  // host's executable. A library at C:/Apps/ctl.dll gives C:/Apps\Skins\razud.
  const QString lib = com::ModulePathOf(reinterpret_cast<const void*>(&AboutText));
  return QFileInfo(lib).absolutePath() + QStringLiteral("\\Skins\\razud");
}

// The constructor is private, so outside code gets an instance only here: on the heap and held by
// a counted pointer.
com::ComPtr<SkinableForm> SkinableForm::Create() { return com::ComPtr<SkinableForm>(new SkinableForm); }

SkinableForm::SkinableForm()
    : dispatcher_(DefaultInterface(), &TypeLibrary()),
      events_(DIID___ctrl_SkinableForm),
      self_(std::make_shared<HandlerToken>(this)) {
  // The table's handlers capture this object and references to its fields, so they hold only for
  // this instance at this address. The fields they refer to are already initialised when the body
  // runs.
  BindDispatch();
}

SkinableForm::~SkinableForm() {
  // The surface and its pieces stay with the host's form; their handlers now find no control.
  self_->control = nullptr;
}

// Each interface sits in its own base subobject, so the cast must name the right base before the
// pointer becomes void*. IUnknown is answered through the IDispatch base every time, which keeps
// the object's COM identity stable.
HRESULT SkinableForm::QueryInterface(const com::IID& iid, void** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid == com::IID_IUnknown || iid == com::IID_IDispatch || iid == IID__ctrl_SkinableForm)
    *out = static_cast<com::IDispatch*>(this);
  else if (iid == com::IID_IOleControl)
    *out = static_cast<forms::IControl*>(this);
  else if (iid == com::IID_IPersistPropertyBag)
    *out = static_cast<com::IPersistPropertyBag*>(this);
  else if (iid == com::IID_IConnectionPointContainer)
    *out = static_cast<com::IConnectionPointContainer*>(this);
  else
    return E_NOINTERFACE;
  // The pointer handed out carries a reference of its own, which the caller must release.
  AddRef();
  return S_OK;
}

HRESULT SkinableForm::GetTypeInfo(com::ITypeInfo** out) { return dispatcher_.GetTypeInfo(out); }

HRESULT SkinableForm::GetIDsOfNames(const QString& name, DISPID* id) {
  return dispatcher_.GetIDsOfNames(name, id);
}

HRESULT SkinableForm::Invoke(DISPID id, std::uint16_t flags, com::DispParams& params,
                             Variant* result, com::ExcepInfo* excep) {
  // Has to come before the dispatch: handlers test the piece pointers only for null, so a pointer
  // left over from a destroyed form would pass the test and be used.
  ForgetPiecesOfAGoneForm();
  return dispatcher_.Invoke(id, flags, params, result, excep);
}

void SkinableForm::ForgetPiecesOfAGoneForm() {
  // The window handle is looked up instead of asking surface_, because surface_ may already point
  // at a destroyed object. With no surface, or a live one, nothing changes.
  if (!surface_ || gdi::WidgetOfHandle(surfaceWnd_)) return;
  site_ = nullptr;
  surface_ = nullptr;
  surfaceWnd_ = 0;
  // Drops pointers without deleting anything, since the form owned the pieces. The v_ fields keep
  // their values, and with surface_ null SetSite can build a new set. A piece added to the class
  // needs clearing here too.
  for (forms::PictureBox** p : {&pic_DownBorder, &pic_CenterCaption, &pic_RightCaption, &pic_LeftBorder,
                                &pic_Borders, &pic_RightBorder, &pic_LeftCaption})
    *p = nullptr;
  for (forms::Image** i : {&img_CloseBtn, &img_RestoreBtn, &img_MaximizeBtn, &img_MinimizeBtn, &img_Icon, &img_Logo})
    *i = nullptr;
  lbl_Caption = nullptr;
}

HRESULT SkinableForm::FindConnectionPoint(const com::IID& iid, com::IConnectionPoint** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Hosts that only know they want events may ask for plain dispatch.
  if (iid != DIID___ctrl_SkinableForm && iid != com::IID_IDispatch) return E_NOINTERFACE;
  *out = events_.point();
  (*out)->AddRef();
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Dispatch table

void SkinableForm::BindDispatch() {
  // Many fields are reachable by two identifiers. The v_ members write the field and do nothing
  // more, while the property accessors further down also notify the container. Writing
  // DISPID_v_sCaption, for example, leaves the label's text alone, whereas DISPID_Caption updates
  // it.
  auto& d = dispatcher_;
  auto boolMember = [&d](DISPID id, VARIANT_BOOL& m) {
    // m refers to the field itself, so this capture stays valid after the helper and BindDispatch
    // have returned.
    d.on(id, [&m](std::uint16_t f, com::DispParams& a, Variant* r) {
      // A read without a result slot is accepted and does nothing. In a write, back() is the last
      // argument, which is the new value.
      if (f & kGet) { if (r) *r = Variant::Bool(m != 0); }
      else m = ToVariantBool(a.back().deref().toBool());
    });
  };
  auto textMember = [&d](DISPID id, QString& m) {
    d.on(id, [&m](std::uint16_t f, com::DispParams& a, Variant* r) {
      if (f & kGet) { if (r) *r = Variant::Str(m); }
      else m = a.back().deref().toStr();
    });
  };
  auto colorMember = [&d](DISPID id, OLE_COLOR& m) {
    d.on(id, [&m](std::uint16_t f, com::DispParams& a, Variant* r) {
      if (f & kGet) { if (r) *r = Variant::Color(m); }
      else m = a.back().deref().toColor();
    });
  };
  auto shortMember = [&d](DISPID id, std::int16_t& m) {
    d.on(id, [&m](std::uint16_t f, com::DispParams& a, Variant* r) {
      if (f & kGet) { if (r) *r = Variant::I2(m); }
      else m = a.back().deref().toI2();
    });
  };

  boolMember(DISPID_v_bMaximizeBtn, v_bMaximizeBtn);
  boolMember(DISPID_v_bMinimizeBtn, v_bMinimizeBtn);
  textMember(DISPID_v_sCaption, v_sCaption);
  textMember(DISPID_v_sSkinPath, v_sSkinPath);
  colorMember(DISPID_v_oBackColor, v_oBackColor);
  colorMember(DISPID_v_oForeColor, v_oForeColor);
  shortMember(DISPID_v_iCaptionTop, v_iCaptionTop);
  colorMember(DISPID_v_oCaptionColor, v_oCaptionColor);
  boolMember(DISPID_v_bSystemIcon, v_bSystemIcon);
  boolMember(DISPID_v_bAllowResizing, v_bAllowResizing);
  // Kept as a variant, so the value retains the type the caller passed. deref() strips a
  // by-reference wrapper first, so the stored copy does not depend on the caller's variable.
  d.on(DISPID_v_iMouseX, [this](std::uint16_t f, com::DispParams& a, Variant* r) {
    if (f & kGet) { if (r) *r = v_iMouseX; }
    else v_iMouseX = a.back().deref();
  });
  shortMember(DISPID_v_iMouseY, v_iMouseY);
  boolMember(DISPID_v_bResizing, v_bResizing);
  d.on(DISPID_v_oForm, [this](std::uint16_t f, com::DispParams& a, Variant* r) {
    if (f & kGet) { if (r) *r = Variant::Dispatch(v_oForm); }
    else v_oForm = ToDispatch(a.back());
  });

  d.on(DISPID_LoadSkin, [this](std::uint16_t, com::DispParams& a, Variant*) {
    LoadSkin(ToDispatch(a.at(0)));
  });
  d.on(DISPID_Refresh, [this](std::uint16_t, com::DispParams&, Variant*) { Refresh(); });
  // Changes only the button's visibility and leaves v_bMaximizeBtn as it is, so the effect is not
  // saved. The argument is converted first, so a bad value is reported ahead of a missing site.
  d.on(DISPID_RESVV, [this](std::uint16_t, com::DispParams& a, Variant*) {
    const bool v = a.back().deref().toBool();
    if (!img_RestoreBtn) throw Error(E_UNEXPECTED, "RESVV: the control has no site yet");
    img_RestoreBtn->setVisible(v);
  });
  d.on(DISPID_MaxVV, [this](std::uint16_t, com::DispParams& a, Variant*) {
    const bool v = a.back().deref().toBool();
    if (!img_MaximizeBtn) throw Error(E_UNEXPECTED, "MaxVV: the control has no site yet");
    img_MaximizeBtn->setVisible(v);
  });

  // The ten property accessors: store, then tell the container.
  auto boolProp = [this, &d](DISPID id, VARIANT_BOOL& m) {
    d.on(id, [this, id, &m](std::uint16_t f, com::DispParams& a, Variant* r) {
      if (f & kGet) { if (r) *r = Variant::Bool(m != 0); return; }
      m = ToVariantBool(a.back().deref().toBool());
      // Comes after the store because a sink may read the property back while it is being
      // notified.
      NotifyPropertyChanged(id);
    });
  };
  auto colorProp = [this, &d](DISPID id, OLE_COLOR& m) {
    d.on(id, [this, id, &m](std::uint16_t f, com::DispParams& a, Variant* r) {
      if (f & kGet) { if (r) *r = Variant::Color(m); return; }
      m = a.back().deref().toColor();
      NotifyPropertyChanged(id);
    });
  };
  boolProp(DISPID_MaximizeBtn, v_bMaximizeBtn);
  boolProp(DISPID_MinimizeBtn, v_bMinimizeBtn);
  d.on(DISPID_Caption, [this](std::uint16_t f, com::DispParams& a, Variant* r) {
    if (f & kGet) { if (r) *r = Variant::Str(v_sCaption); return; }
    v_sCaption = a.back().deref().toStr();
    // The label exists only once the control is sited; before that the text is just kept in the
    // field.
    if (lbl_Caption) lbl_Caption->setCaption(v_sCaption);
    NotifyPropertyChanged(DISPID_Caption);
  });
  d.on(DISPID_SkinPath, [this](std::uint16_t f, com::DispParams& a, Variant* r) {
    if (f & kGet) { if (r) *r = Variant::Str(v_sSkinPath); return; }
    // Only records the path; no piece changes at this point.
    v_sSkinPath = a.back().deref().toStr();
    NotifyPropertyChanged(DISPID_SkinPath);
  });
  // Unlike Caption, these accessors store and notify without touching a piece.
  colorProp(DISPID_BackColor, v_oBackColor);
  colorProp(DISPID_ForeColor, v_oForeColor);
  d.on(DISPID_CaptionTop, [this](std::uint16_t f, com::DispParams& a, Variant* r) {
    if (f & kGet) { if (r) *r = Variant::I2(v_iCaptionTop); return; }
    v_iCaptionTop = a.back().deref().toI2();
    NotifyPropertyChanged(DISPID_CaptionTop);
  });
  colorProp(DISPID_CaptionColor, v_oCaptionColor);
  boolProp(DISPID_SystemIcon, v_bSystemIcon);
  boolProp(DISPID_AllowResizing, v_bAllowResizing);

  auto mouseArgs = [](com::DispParams& a, std::int16_t& b, std::int16_t& s, float& x, float& y) {
    b = a.at(0).deref().toI2();
    s = a.at(1).deref().toI2();
    x = a.at(2).deref().toR4();
    y = a.at(3).deref().toR4();
  };
  // mouseArgs is captured by copy: it is a local of BindDispatch, and a reference to it would
  // dangle by the time a host calls.
  d.on(DISPID_pic_CenterCaption_MouseDown, [this, mouseArgs](std::uint16_t, com::DispParams& a, Variant*) {
    std::int16_t b, s; float x, y;
    mouseArgs(a, b, s, x, y);
    pic_CenterCaption_MouseDown(b, s, x, y);
  });
  d.on(DISPID_pic_CenterCaption_MouseMove, [this, mouseArgs](std::uint16_t, com::DispParams& a, Variant*) {
    std::int16_t b, s; float x, y;
    mouseArgs(a, b, s, x, y);
    pic_CenterCaption_MouseMove(b, s, x, y);
  });
  d.on(DISPID_AddSystemTrayIcon, [this](std::uint16_t, com::DispParams& a, Variant*) {
    // The local counted pointer keeps the form alive for the whole call, since the method receives
    // only a raw pointer. An empty argument arrives there as null.
    auto form = ToDispatch(a.at(0));
    AddSystemTrayIcon(form.get(), a.at(1).deref().toStr());
  });
  d.on(DISPID_RemoveSystemTrayIcon, [this](std::uint16_t, com::DispParams& a, Variant*) {
    auto form = ToDispatch(a.at(0));
    RemoveSystemTrayIcon(form.get());
  });
}

void SkinableForm::NotifyPropertyChanged(DISPID id) {
  // Without a site or a sink the change goes unannounced. Loading and defaulting assign the fields
  // directly and so never come through here.
  if (!site_) return;
  if (auto* sink = site_->NotifySink()) sink->OnChanged(id);
}

// ---------------------------------------------------------------------------------------------
// The surface and its pieces

HRESULT SkinableForm::SetSite(forms::IControlSite* site) {
  if (!site) return E_POINTER;
  // Runs before the surface test so that a control whose form was destroyed can be sited again. A
  // control whose surface still lives is refused.
  ForgetPiecesOfAGoneForm();
  if (surface_) return E_UNEXPECTED;
  // Exceptions must not cross a COM interface, so failures of the library leave as result codes.
  try {
    forms::Container* parent = site->ParentContainer();
    if (!parent) return E_INVALIDARG;
    site_ = site;
    surface_ = parent->Add<forms::UserControl>(site->ControlName());
    // Recorded while the surface is known to exist; ForgetPiecesOfAGoneForm later judges by this
    // handle alone.
    surfaceWnd_ = surface_->hWnd();
    surface_->Move(surface_->Left(), surface_->Top(), 6390, 5310);
    // The pieces must exist before handlers can be attached to them.
    BuildPieces();
    BindHandlers();
    return S_OK;
  } catch (const Error& e) {
    return e.code();
  }
}

void SkinableForm::BuildPieces() {
  // Siblings created later lie on top, so the pieces are made from the bottom of the stack up:
  // pic_DownBorder, made last, is topmost.
  img_Logo = surface_->Add<forms::Image>(QStringLiteral("img_Logo"));
  img_Logo->setStretch(false);
  {
    auto logo = gdi::LoadResPicture(QString::fromLatin1(kBitmapPrefix), QStringLiteral("logo"));
    img_Logo->setPicture(gdi::Picture::Create(logo->Image(), gdi::Picture::Icon, 24));
  }
  img_Logo->Move(0, 0, 480, 480);

  pic_LeftCaption = surface_->Add<forms::PictureBox>(QStringLiteral("pic_LeftCaption"));
  pic_LeftCaption->setBorder(false);
  pic_LeftCaption->Move(0, 1680, 1200, 720);
  // All seven picture boxes start hidden, which leaves the logo as the only visible piece directly
  // on the surface.
  pic_LeftCaption->setVisible(false);
  // A child of pic_LeftCaption, so its position is relative to that box and it cannot show while
  // the box is hidden.
  img_Icon = pic_LeftCaption->Add<forms::Image>(QStringLiteral("img_Icon"));
  img_Icon->setStretch(true);
  img_Icon->Move(0, 360, 240, 240);
  img_Icon->setVisible(false);

  pic_RightBorder = surface_->Add<forms::PictureBox>(QStringLiteral("pic_RightBorder"));
  pic_RightBorder->setBorder(false);
  pic_RightBorder->Move(5565, 2085, 840, 1245);
  pic_RightBorder->setVisible(false);

  pic_Borders = surface_->Add<forms::PictureBox>(QStringLiteral("pic_Borders"));
  pic_Borders->setBorder(true);
  pic_Borders->Move(1560, 720, 1215, 495);
  pic_Borders->setVisible(false);

  pic_LeftBorder = surface_->Add<forms::PictureBox>(QStringLiteral("pic_LeftBorder"));
  pic_LeftBorder->setBorder(false);
  pic_LeftBorder->Move(0, 3285, 135, 1050);
  pic_LeftBorder->setVisible(false);

  pic_RightCaption = surface_->Add<forms::PictureBox>(QStringLiteral("pic_RightCaption"));
  pic_RightCaption->setBorder(false);
  pic_RightCaption->Move(2400, 0, 1440, 720);
  pic_RightCaption->setVisible(false);
  auto button = [this](const char* name, float left) {
    auto* img = pic_RightCaption->Add<forms::Image>(QString::fromLatin1(name));
    img->setStretch(false);
    img->Move(left, 225, 285, 300);
    return img;
  };
  // The buttons are 270 apart but 285 wide, so neighbours overlap by 15: Close spans 0 to 285 and
  // Restore starts at 270. Being created later, the left one of each pair lies on top in the
  // shared strip.
  img_MinimizeBtn = button("img_MinimizeBtn", 810);
  img_MaximizeBtn = button("img_MaximizeBtn", 540);
  img_RestoreBtn = button("img_RestoreBtn", 270);
  img_CloseBtn = button("img_CloseBtn", 0);

  pic_CenterCaption = surface_->Add<forms::PictureBox>(QStringLiteral("pic_CenterCaption"));
  pic_CenterCaption->setBorder(false);
  pic_CenterCaption->Move(3840, 0, 1215, 720);
  pic_CenterCaption->setVisible(false);
  lbl_Caption = pic_CenterCaption->Add<forms::Label>(QStringLiteral("lbl_Caption"));
  // Transparent, so the caption box's picture shows behind the text.
  lbl_Caption->setBackStyleOpaque(false);
  lbl_Caption->setFont(QStringLiteral("Tahoma"), 8.25, 400, false);
  lbl_Caption->setAlignment(0);
  // Placeholder until the Caption property is written or loaded with the label in place.
  lbl_Caption->setCaption(QStringLiteral("Caption"));
  lbl_Caption->Move(0, 100, 555, 195);

  pic_DownBorder = surface_->Add<forms::PictureBox>(QStringLiteral("pic_DownBorder"));
  pic_DownBorder->setBorder(false);
  pic_DownBorder->Move(2055, 5070, 1215, 150);
  pic_DownBorder->setVisible(false);
}

// ---------------------------------------------------------------------------------------------
// Persistence

HRESULT SkinableForm::InitNew() {
  try {
    SetDefaults();
    return S_OK;
  } catch (const Error& e) {
    return e.code();
  }
}

HRESULT SkinableForm::Load(com::IPropertyBag* bag) {
  if (!bag) return E_POINTER;
  // Load is called directly, not through Invoke, so it needs its own check before LoadProperties
  // touches the pieces. Save reads only fields and can do without.
  ForgetPiecesOfAGoneForm();
  try {
    // There is no rollback: if a key fails, the values read before it stay in the fields and
    // pieces.
    LoadProperties(bag);
    return S_OK;
  } catch (const Error& e) {
    return e.code();
  }
}

HRESULT SkinableForm::Save(com::IPropertyBag* bag) {
  if (!bag) return E_POINTER;
  try {
    SaveProperties(bag);
    return S_OK;
  } catch (const Error& e) {
    return e.code();
  }
}

void SkinableForm::SetDefaults() {
  // Sets fields only, never pieces. v_sSkinPath and v_iCaptionTop are left alone, so a new
  // instance has an empty path and a top of 0, not the key defaults that LoadProperties uses.
  v_bMaximizeBtn = VARIANT_TRUE;
  v_bMinimizeBtn = VARIANT_TRUE;
  v_sCaption = AboutText();
  v_oBackColor = 0;
  v_oForeColor = 0;
  v_oCaptionColor = 0;
  v_bSystemIcon = VARIANT_TRUE;
  v_bAllowResizing = VARIANT_TRUE;
}

namespace {

// The default stands in for a missing key only; any other failure of the bag ends the load.
Variant ReadProperty(com::IPropertyBag* bag, const char* key, const Variant& def) {
  return com::ReadProperty(bag, QString::fromLatin1(key), def).deref();
}

void WriteProperty(com::IPropertyBag* bag, const char* key, const Variant& value, const Variant& def) {
  // The container's own bag knows how to leave defaults out (and drop a stale stored value);
  // any other bag gets only the values that differ from their defaults.
  if (auto* own = dynamic_cast<com::PropertyBag*>(bag)) {
    own->WriteProperty(QString::fromLatin1(key), value, def);
    return;
  }
  // Leaving the value out loses nothing, because loading a missing key yields the same default. A
  // CaptionTop of 195 is skipped, while 200 is written.
  if (value == def) return;
  const HRESULT h = bag->Write(QString::fromLatin1(key), value);
  if (FAILED(h)) throw Error(h, std::string("cannot write the property ") + key);
}

}  // namespace

void SkinableForm::LoadProperties(com::IPropertyBag* bag) {
  v_bMaximizeBtn = ToVariantBool(ReadProperty(bag, "MaximizeBtn", Variant::Bool(true)).toBool());
  // One pointer speaks for all the pieces used in this block, since they are built together and
  // forgotten together.
  if (img_MaximizeBtn) {
    if (v_bMaximizeBtn) {
      img_MaximizeBtn->setVisible(true);
      img_RestoreBtn->setVisible(false);
      // Counts back from the right edge, leaving room for Close and Maximize plus a margin of 75.
      // With the sizes from BuildPieces that is 1440 - 285 - 285 - 285 - 75 = 510.
      img_MinimizeBtn->setLeft(pic_RightCaption->Width() - img_MinimizeBtn->Width() -
                               img_CloseBtn->Width() - img_MaximizeBtn->Width() - 75);
    } else {
      img_MaximizeBtn->setVisible(false);
      img_RestoreBtn->setVisible(false);
      // Without Maximize its width is not reserved, so Minimize moves right by 285, to 795 with
      // the built sizes.
      img_MinimizeBtn->setLeft(pic_RightCaption->Width() - img_MinimizeBtn->Width() -
                               img_CloseBtn->Width() - 75);
    }
  }
  v_bMinimizeBtn = ToVariantBool(ReadProperty(bag, "MinimizeBtn", Variant::Bool(true)).toBool());
  if (img_MinimizeBtn) img_MinimizeBtn->setVisible(v_bMinimizeBtn != 0);
  v_sCaption = ReadProperty(bag, "Caption", Variant::Str(AboutText())).toStr();
  if (lbl_Caption) lbl_Caption->setCaption(v_sCaption);
  // The default is worked out at load time from the library's present folder. A path equal to the
  // default is not stored, so it follows the library when that is moved.
  v_sSkinPath = ReadProperty(bag, "SkinPath", Variant::Str(DefaultSkinPath())).toStr();
  v_oBackColor = ReadProperty(bag, "BackColor", Variant::Color(0)).toColor();
  v_oForeColor = ReadProperty(bag, "ForeColor", Variant::Color(0)).toColor();
  if (lbl_Caption) lbl_Caption->setForeColor(v_oForeColor);
  v_iCaptionTop = ReadProperty(bag, "CaptionTop", Variant::I2(195)).toI2();
  if (lbl_Caption) lbl_Caption->setTop(v_iCaptionTop);
  v_oCaptionColor = ReadProperty(bag, "CaptionColor", Variant::Color(0)).toColor();
  // Replaces the ForeColor applied a few lines up, so the caption colour wins and the order
  // matters. A missing CaptionColor sets the label to 0 even if a ForeColor was stored.
  if (lbl_Caption) lbl_Caption->setForeColor(v_oCaptionColor);
  v_bSystemIcon = ToVariantBool(ReadProperty(bag, "SystemIcon", Variant::Bool(true)).toBool());
  // Sets the icon's own flag; it still appears only while pic_LeftCaption is visible.
  if (img_Icon) img_Icon->setVisible(v_bSystemIcon != 0);
  v_bAllowResizing = ToVariantBool(ReadProperty(bag, "AllowResizing", Variant::Bool(true)).toBool());
}

void SkinableForm::SaveProperties(com::IPropertyBag* bag) {
  // Every key and default here must match its partner in LoadProperties. If the two defaults
  // differed, a value left out as default would come back as something else.
  WriteProperty(bag, "MaximizeBtn", Variant::Bool(v_bMaximizeBtn != 0), Variant::Bool(true));
  WriteProperty(bag, "MinimizeBtn", Variant::Bool(v_bMinimizeBtn != 0), Variant::Bool(true));
  WriteProperty(bag, "Caption", Variant::Str(v_sCaption), Variant::Str(AboutText()));
  WriteProperty(bag, "SkinPath", Variant::Str(v_sSkinPath), Variant::Str(DefaultSkinPath()));
  WriteProperty(bag, "BackColor", Variant::Color(v_oBackColor), Variant::Color(0));
  WriteProperty(bag, "ForeColor", Variant::Color(v_oForeColor), Variant::Color(0));
  WriteProperty(bag, "CaptionTop", Variant::I2(v_iCaptionTop), Variant::I2(195));
  WriteProperty(bag, "CaptionColor", Variant::Color(v_oCaptionColor), Variant::Color(0));
  WriteProperty(bag, "SystemIcon", Variant::Bool(v_bSystemIcon != 0), Variant::Bool(true));
  WriteProperty(bag, "AllowResizing", Variant::Bool(v_bAllowResizing != 0), Variant::Bool(true));
}

}  // namespace framique
