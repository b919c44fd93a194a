/*
 * Builds, on first use, the tables that describe the control's two interfaces, its class and the
 * type library around them. Prop, Method and ByRef make single entries, which MakeDefault and
 * MakeEvents gather into one interface each. The public functions keep their tables in
 * function-local statics, so the first call builds a table and later calls return the same object.
 * TypeLibrary reaches the others while it is built, so one call to it builds everything. The
 * tables refer to each other by address, which holds because the statics never move.
 */
#include "interface_desc.h"

#include "framique_ids.h"

namespace framique {

using namespace platform::com;

namespace {

// The flags are bits: 2 | 4 gives 6. v_iMouseX adds DISPATCH_PROPERTYPUTREF (8) and gets 14, while
// v_oForm takes 2 | 8 = 10 and so has no plain put.
constexpr std::uint16_t kGetPut = DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT;

MemberDesc Prop(const char* name, DISPID id, std::uint16_t accessors, VARTYPE type) {
  MemberDesc m;
  m.name = QString::fromLatin1(name);
  m.dispid = id;
  m.kind = MemberKind::Property;
  m.accessors = accessors;
  m.valueType = type;
  return m;
}

// VT_EMPTY stands for no result. accessors is not set here and keeps MemberDesc's default, as it
// concerns properties.
MemberDesc Method(const char* name, DISPID id, std::vector<ParamDesc> params = {}) {
  MemberDesc m;
  m.name = QString::fromLatin1(name);
  m.dispid = id;
  m.kind = MemberKind::Method;
  m.valueType = VT_EMPTY;
  m.params = std::move(params);
  return m;
}

// type is the plain type without VT_BYREF; the trailing true carries the by-reference part.
ParamDesc ByRef(const char* name, VARTYPE type) { return ParamDesc{QString::fromLatin1(name), type, true}; }

// The one signature behind both pic_CenterCaption methods and the three mouse events, so a change
// here alters all five.
std::vector<ParamDesc> MouseParams() {
  return {ByRef("Button", VT_I2), ByRef("Shift", VT_I2), ByRef("X", VT_R4), ByRef("y", VT_R4)};
}

InterfaceDesc MakeDefault() {
  InterfaceDesc d;
  d.name = QStringLiteral("_ctrl_SkinableForm");
  d.iid = IID__ctrl_SkinableForm;
  // The dual and automation flags belong to this interface only; the event interface is described
  // as plain dispatch.
  d.flags = TYPEFLAG_FHIDDEN | TYPEFLAG_FDUAL | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FOLEAUTOMATION |
            TYPEFLAG_FDISPATCHABLE;
  // Colours travel as VT_I4 holding the 32-bit pattern.
  d.members = {
      Prop("v_bMaximizeBtn", DISPID_v_bMaximizeBtn, kGetPut, VT_BOOL),
      Prop("v_bMinimizeBtn", DISPID_v_bMinimizeBtn, kGetPut, VT_BOOL),
      Prop("v_sCaption", DISPID_v_sCaption, kGetPut, VT_BSTR),
      Prop("v_sSkinPath", DISPID_v_sSkinPath, kGetPut, VT_BSTR),
      Prop("v_oBackColor", DISPID_v_oBackColor, kGetPut, VT_I4),
      Prop("v_oForeColor", DISPID_v_oForeColor, kGetPut, VT_I4),
      Prop("v_iCaptionTop", DISPID_v_iCaptionTop, kGetPut, VT_I2),
      Prop("v_oCaptionColor", DISPID_v_oCaptionColor, kGetPut, VT_I4),
      Prop("v_bSystemIcon", DISPID_v_bSystemIcon, kGetPut, VT_BOOL),
      Prop("v_bAllowResizing", DISPID_v_bAllowResizing, kGetPut, VT_BOOL),
      Prop("v_iMouseX", DISPID_v_iMouseX, kGetPut | DISPATCH_PROPERTYPUTREF, VT_VARIANT),
      Prop("v_iMouseY", DISPID_v_iMouseY, kGetPut, VT_I2),
      Prop("v_bResizing", DISPID_v_bResizing, kGetPut, VT_BOOL),
      Prop("v_oForm", DISPID_v_oForm, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUTREF, VT_DISPATCH),
      Method("LoadSkin", DISPID_LoadSkin, {ByRef("m_Form", VT_DISPATCH)}),
      Method("Refresh", DISPID_Refresh),
      Prop("RESVV", DISPID_RESVV, DISPATCH_PROPERTYPUT, VT_BOOL),
      Prop("MaxVV", DISPID_MaxVV, DISPATCH_PROPERTYPUT, VT_BOOL),
      Prop("MaximizeBtn", DISPID_MaximizeBtn, kGetPut, VT_BOOL),
      Prop("MinimizeBtn", DISPID_MinimizeBtn, kGetPut, VT_BOOL),
      Prop("Caption", DISPID_Caption, kGetPut, VT_BSTR),
      Prop("SkinPath", DISPID_SkinPath, kGetPut, VT_BSTR),
      Prop("BackColor", DISPID_BackColor, kGetPut, VT_I4),
      Prop("ForeColor", DISPID_ForeColor, kGetPut, VT_I4),
      Prop("CaptionTop", DISPID_CaptionTop, kGetPut, VT_I2),
      Prop("CaptionColor", DISPID_CaptionColor, kGetPut, VT_I4),
      Prop("SystemIcon", DISPID_SystemIcon, kGetPut, VT_BOOL),
      Prop("AllowResizing", DISPID_AllowResizing, kGetPut, VT_BOOL),
      Method("pic_CenterCaption_MouseDown", DISPID_pic_CenterCaption_MouseDown, MouseParams()),
      Method("pic_CenterCaption_MouseMove", DISPID_pic_CenterCaption_MouseMove, MouseParams()),
      Method("AddSystemTrayIcon", DISPID_AddSystemTrayIcon,
             {ByRef("m_Form", VT_DISPATCH), ByRef("m_Tooltip", VT_BSTR)}),
      Method("RemoveSystemTrayIcon", DISPID_RemoveSystemTrayIcon, {ByRef("m_Form", VT_DISPATCH)}),
  };
  return d;
}

// Events are numbered 1 to 8 in a range of their own: Refresh is 8 here but DISPID_Refresh in the
// default interface.
InterfaceDesc MakeEvents() {
  InterfaceDesc d;
  d.name = QStringLiteral("__ctrl_SkinableForm");
  d.iid = DIID___ctrl_SkinableForm;
  d.flags = TYPEFLAG_FHIDDEN | TYPEFLAG_FNONEXTENSIBLE | TYPEFLAG_FDISPATCHABLE;
  d.members = {
      Method("Click", EVENT_Click),
      Method("MouseMove", EVENT_MouseMove, MouseParams()),
      Method("MouseDown", EVENT_MouseDown, MouseParams()),
      Method("MouseUp", EVENT_MouseUp, MouseParams()),
      Method("SysIconClick", EVENT_SysIconClick),
      Method("clClick", EVENT_clClick),
      Method("sysClick", EVENT_sysClick),
      Method("Refresh", EVENT_Refresh),
  };
  return d;
}

}  // namespace

// A local static is initialised on first call, even from several threads, and does not depend on
// the order in which source files are initialised.
const InterfaceDesc& DefaultInterface() {
  static const InterfaceDesc d = MakeDefault();
  return d;
}

const InterfaceDesc& EventInterface() {
  static const InterfaceDesc d = MakeEvents();
  return d;
}

const CoClassDesc& ControlClass() {
  static const CoClassDesc c{QString::fromLatin1(kClassName), CLSID_ctrl_SkinableForm,
                             TYPEFLAG_FCONTROL | TYPEFLAG_FCANCREATE, &DefaultInterface(),
                             &EventInterface()};
  return c;
}

const TypeLibDesc& TypeLibrary() {
  // Filling the table in a lambda called on the spot keeps lib const and the whole build inside
  // the static's one-time initialisation.
  static const TypeLibDesc lib = [] {
    TypeLibDesc l;
    l.name = QString::fromLatin1(kLibraryName);
    l.helpString = QStringLiteral("quillane");
    l.libid = LIBID_quillane;
    // The registry code spells this version out as the text 1.0, in key paths and Version values,
    // so both must change together.
    l.majorVersion = 1;
    l.minorVersion = 0;
    l.lcid = 0x409;
    l.flags = LIBFLAG_FCONTROL;
    // Registration and unregistration also walk this list: an interface dropped from it no longer
    // has its registry key removed.
    l.interfaces = {&DefaultInterface(), &EventInterface()};
    l.coclasses = {&ControlClass()};
    return l;
  }();
  return lib;
}

}  // namespace framique
