// The one description of ctrl_SkinableForm's interfaces (members, identifiers, kinds, parameter
// types) and of the quillane type library. The dispatch tables, the type information a host reads
// and the registration all come from here.
#pragma once

#include <platform/com.h>

namespace framique {

using platform::DISPID;

// Dispatch identifiers of _ctrl_SkinableForm.
enum Dispid : DISPID {
  DISPID_v_bMaximizeBtn = 0x40030001,
  DISPID_v_bMinimizeBtn = 0x40030002,
  DISPID_v_sCaption = 0x40030003,
  DISPID_v_sSkinPath = 0x40030004,
  DISPID_v_oBackColor = 0x40030005,
  DISPID_v_oForeColor = 0x40030006,
  DISPID_v_iCaptionTop = 0x40030007,
  DISPID_v_oCaptionColor = 0x40030008,
  DISPID_v_bSystemIcon = 0x40030009,
  DISPID_v_bAllowResizing = 0x4003000A,
  DISPID_v_iMouseX = 0x4003000B,
  DISPID_v_iMouseY = 0x4003000C,
  DISPID_v_bResizing = 0x4003000D,
  DISPID_v_oForm = 0x4003000E,
  DISPID_LoadSkin = 0x6003000C,
  DISPID_Refresh = 0x6003000D,
  DISPID_RESVV = 0x6803000B,
  DISPID_MaxVV = 0x6803000A,
  DISPID_MaximizeBtn = 0x68030009,
  DISPID_MinimizeBtn = 0x68030008,
  DISPID_Caption = 0x68030007,
  DISPID_SkinPath = 0x68030006,
  DISPID_BackColor = 0x68030005,
  DISPID_ForeColor = 0x68030004,
  DISPID_CaptionTop = 0x68030003,
  DISPID_CaptionColor = 0x68030002,
  DISPID_SystemIcon = 0x68030001,
  DISPID_AllowResizing = 0x68030000,
  DISPID_pic_CenterCaption_MouseDown = 0x6003001C,
  DISPID_pic_CenterCaption_MouseMove = 0x6003001D,
  DISPID_AddSystemTrayIcon = 0x60030030,
  DISPID_RemoveSystemTrayIcon = 0x60030031,
};

// Event identifiers of __ctrl_SkinableForm.
enum EventId : DISPID {
  EVENT_Click = 1,
  EVENT_MouseMove = 2,
  EVENT_MouseDown = 3,
  EVENT_MouseUp = 4,
  EVENT_SysIconClick = 5,
  EVENT_clClick = 6,
  EVENT_sysClick = 7,
  EVENT_Refresh = 8,
};

const platform::com::InterfaceDesc& DefaultInterface();   // _ctrl_SkinableForm
const platform::com::InterfaceDesc& EventInterface();     // __ctrl_SkinableForm
const platform::com::CoClassDesc& ControlClass();         // ctrl_SkinableForm
const platform::com::TypeLibDesc& TypeLibrary();          // quillane

// The design-time property pages the class names, in order. The library carries none of them.
inline constexpr const char* kPropertyPages[] = {"ppg_SFCustom", "StandardColor", "ppg_About"};

}  // namespace framique
