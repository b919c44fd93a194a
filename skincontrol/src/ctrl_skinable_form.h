// ctrl_SkinableForm: the skin control that dresses a borderless host form in a skinned title bar,
// borders and window buttons, moves and resizes it, and offers a notification-area icon. Hosts
// reach it only through dispatch by identifier, its event source and its property bag.
#pragma once

#include <platform/com.h>
#include <platform/forms.h>
#include <platform/gdi.h>
#include <platform/shell.h>

#include <array>
#include <cstdint>
#include <memory>

namespace framique {

using platform::DISPID;
using platform::HRESULT;
using platform::OLE_COLOR;
using platform::VARIANT_BOOL;
namespace com = platform::com;
namespace forms = platform::forms;
namespace gdi = platform::gdi;

// The notification-area record as the control keeps it: the shell's layout, but with the tooltip
// held as 64 wide characters. Each shell call converts it to the 88-byte ANSI form and back.
struct TrayIconRecord {
  std::uint32_t cbSize = 0;
  std::int32_t hWnd = 0;
  std::uint32_t uID = 0;
  std::uint32_t uFlags = 0;
  std::uint32_t uCallbackMessage = 0;
  std::int32_t hIcon = 0;
  std::array<char16_t, 64> szTip{};
};

platform::shell::NOTIFYICONDATAA ToAnsiRecord(const TrayIconRecord& r, std::uint32_t codePage);
TrayIconRecord FromAnsiRecord(const platform::shell::NOTIFYICONDATAA& a, std::uint32_t codePage);

class SkinableForm final : public com::IDispatch,
                           public forms::IControl,
                           public com::IPersistPropertyBag,
                           public com::IConnectionPointContainer,
                           public com::RefCounted {
 public:
  static com::ComPtr<SkinableForm> Create();

  // IUnknown
  HRESULT QueryInterface(const com::IID& iid, void** out) override;
  std::uint32_t AddRef() override { return AddRefImpl(); }
  std::uint32_t Release() override { return ReleaseImpl(); }
  // IDispatch
  HRESULT GetTypeInfo(com::ITypeInfo** out) override;
  HRESULT GetIDsOfNames(const QString& name, platform::DISPID* id) override;
  HRESULT Invoke(platform::DISPID id, std::uint16_t flags, com::DispParams& params,
                 com::Variant* result, com::ExcepInfo* excep) override;
  // IControl
  HRESULT SetSite(forms::IControlSite* site) override;
  forms::UserControl* Surface() override { return surface_; }
  // IPersistPropertyBag
  HRESULT InitNew() override;
  HRESULT Load(com::IPropertyBag* bag) override;
  HRESULT Save(com::IPropertyBag* bag) override;
  // IConnectionPointContainer
  HRESULT FindConnectionPoint(const com::IID& iid, com::IConnectionPoint** out) override;

  // The methods of the default interface; each throws platform::Error to fail.
  void LoadSkin(com::ComPtr<com::IDispatch> m_Form);
  void Refresh();
  void pic_CenterCaption_MouseDown(std::int16_t Button, std::int16_t Shift, float X, float y);
  void pic_CenterCaption_MouseMove(std::int16_t Button, std::int16_t Shift, float X, float y);
  void AddSystemTrayIcon(com::IDispatch* m_Form, const QString& m_Tooltip);
  void RemoveSystemTrayIcon(com::IDispatch* m_Form);

 private:
  SkinableForm();
  ~SkinableForm() override;

  void BindDispatch();
  void BuildPieces();
  void BindHandlers();
  // The surface and its pieces belong to the host's form and go with it, while a host may still
  // hold the control: once they are gone the control forgets them (and the site that went too).
  void ForgetPiecesOfAGoneForm();

  void SetDefaults();
  void LoadProperties(com::IPropertyBag* bag);
  void SaveProperties(com::IPropertyBag* bag);
  void NotifyPropertyChanged(platform::DISPID id);

  com::IDispatch* Host() const;   // v_oForm, or the runtime's "object variable not set"
  void ApplyWindowRegion(com::IDispatch* form);
  // Steps 4 to 16 of the layout pass; LoadSkin runs them with loading set.
  void LayoutPass(bool loading);
  void CallTray(std::uint32_t message);

  // Handlers of the pieces.
  void CaptionPress(forms::Control* piece, std::int16_t Button, float X, float Y);
  void CaptionMove(std::int16_t Button, float X, float Y);
  void BorderPress(std::int16_t Button, float X, float Y);
  void pic_DownBorder_MouseMove(std::int16_t Button, float Y);
  void SideBorderMove(bool left, std::int16_t Button, float X);
  void BorderRelease();
  // Sets the host's WindowState; false when the form and the pieces went meanwhile.
  bool SetHostWindowState(std::int16_t state);
  void img_MaximizeBtn_Click();
  void img_RestoreBtn_Click();
  void img_MinimizeBtn_Click();
  void FireMouse(platform::DISPID id, std::int16_t Button, std::int16_t Shift, float X, float Y);

 public:
  // Instance data, in declaration order. The first fourteen are public members of the interface.
  VARIANT_BOOL v_bMaximizeBtn = 0;
  VARIANT_BOOL v_bMinimizeBtn = 0;
  QString v_sCaption;
  QString v_sSkinPath;
  OLE_COLOR v_oBackColor = 0;
  OLE_COLOR v_oForeColor = 0;
  std::int16_t v_iCaptionTop = 0;
  OLE_COLOR v_oCaptionColor = 0;
  VARIANT_BOOL v_bSystemIcon = 0;
  VARIANT_BOOL v_bAllowResizing = 0;
  com::Variant v_iMouseX;
  std::int16_t v_iMouseY = 0;
  VARIANT_BOOL v_bResizing = 0;
  com::ComPtr<com::IDispatch> v_oForm;

 private:
  TrayIconRecord v_tTrayIcon;
  std::int16_t v_iPressX = 0;
  std::int16_t v_iPressY = 0;

  com::Dispatcher dispatcher_;
  com::EventSource events_;
  // Not counted: the site owns the control, and counting it back would keep both alive forever.
  forms::IControlSite* site_ = nullptr;
  forms::UserControl* surface_ = nullptr;
  gdi::HWND surfaceWnd_ = 0;   // tells whether the surface still exists
  // The pieces' handlers outlive nothing they should not: they reach the control through this
  // token, which the destructor empties, since the surface belongs to the host's form. The token
  // and the handlers that hold it are the library's code: while one of them lives, it counts
  // against the library, which must stay loaded even when the control itself is gone.
  struct HandlerToken final : com::RefCounted {
    explicit HandlerToken(SkinableForm* c) : control(c) {}
    SkinableForm* control;
  };
  std::shared_ptr<HandlerToken> self_;

  forms::PictureBox* pic_DownBorder = nullptr;
  forms::PictureBox* pic_CenterCaption = nullptr;
  forms::Label* lbl_Caption = nullptr;
  forms::PictureBox* pic_RightCaption = nullptr;
  forms::Image* img_CloseBtn = nullptr;
  forms::Image* img_RestoreBtn = nullptr;
  forms::Image* img_MaximizeBtn = nullptr;
  forms::Image* img_MinimizeBtn = nullptr;
  forms::PictureBox* pic_LeftBorder = nullptr;
  forms::PictureBox* pic_Borders = nullptr;
  forms::PictureBox* pic_RightBorder = nullptr;
  forms::PictureBox* pic_LeftCaption = nullptr;
  forms::Image* img_Icon = nullptr;
  forms::Image* img_Logo = nullptr;
};

// The maker's about text: the caption of a new instance.
QString AboutText();
// The default of the "SkinPath" key: the library's folder followed by "\Skins\razud".
QString DefaultSkinPath();

}  // namespace framique
